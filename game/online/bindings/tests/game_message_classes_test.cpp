// GameMessage of "Online.GameSpecific" over a received social framework message: the record reads
// the message's body, hands out its gifts as Gift objects of their own, takes gifts back and shares
// each outgoing message it makes with the MessageOut object it returns.

#include <gtest/gtest.h>

#include <string>

#include "game/online/bindings/social_class_defs.h"
#include "game/online/bindings/social_framework_classes.h"
#include "game/online/bindings/tests/online_bindings_test_support.h"
#include "social_framework/message.h"

namespace {

using namespace online_bindings_test;
using socialframework::Message;
using socialframework::MessageIn;
using socialframework::MessageOut;

constexpr const char kPackage[] = "Online.GameSpecific";

class GameMessageClassesTest : public OnlineBindingsTest {
 protected:
  // A borrowed MessageIn object over a received message with the body.
  flinta::ASValue Received(const std::string& body) {
    message = std::make_unique<MessageIn>("m1", 5, "user:3", "user:9", reinterpret_cast<const uint8_t*>(body.data()),
                                          static_cast<int32_t>(body.size()), nullptr, 0, 0);
    flinta::ASValue value;
    CreateNativeObject(&value, player.get(), kSocialPackage, "MessageIn",
                       {static_cast<Message*>(message.get()), message.get()}, false);
    return value;
  }
  std::unique_ptr<MessageIn> message;
};

TEST_F(GameMessageClassesTest, AReceivedMessageGivesItsFieldsAndGifts) {
  const flinta::ASValue in = Received(
      R"({"type": "Gift", "message": "for you", "challengerScore": 70,
          "gifts": [{"name": "coins", "value": "50"}, 7, {"name": "cash", "value": "2"}]})");
  flinta::smart_ptr<flinta::ASObject> record = Construct(kPackage, "GameMessage", {in});
  const struct {
    const char* member;
    const char* answer;
  } kReads[] = {
      {"IsValid", "true"},        {"GetType", "\"Gift\""},        {"GetEnumType", "1"},
      {"GetMessage", "\"for you\""}, {"GetChallengerScore", "70"}, {"GetChallengeResponseCar", "\"\""},
  };
  for (const auto& read : kReads) EXPECT_EQ(Call(record.get(), read.member), read.answer) << read.member;

  // Each call makes new gifts (elements that are no objects are skipped); one given back is added.
  const flinta::ASValue gifts = CallValue(record.get(), "GetGifts", {});
  ASSERT_TRUE(gifts.isObject());
  auto* list = static_cast<flinta::ASArray*>(gifts.toObject());
  ASSERT_EQ(list->size(), 2);
  flinta::ASValue cash;
  list->getAt(1, &cash);
  EXPECT_EQ(Call(cash.toObject(), "GetName"), "\"cash\"");
  EXPECT_EQ(Call(cash.toObject(), "GetValue"), "\"2\"");
  Call(record.get(), "AddGift", {cash});
  Call(record.get(), "AddGift", {in});
  Call(record.get(), "AddGift", {N(3)});
  const flinta::ASValue after = CallValue(record.get(), "GetGifts", {});
  EXPECT_EQ(static_cast<flinta::ASArray*>(after.toObject())->size(), 3) << "only a Gift is added";

  // A message that was no object of the kind gives an empty record; so does a body that is no
  // JSON object.
  EXPECT_EQ(Call(Construct(kPackage, "GameMessage", {N(4)}).get(), "GetType"), "\"\"");
  EXPECT_EQ(Call(Construct(kPackage, "GameMessage", {Received("[1, 2]")}).get(), "GetEnumType"), "0");
  // Without this object nothing is read; GetGifts still answers an Array.
  EXPECT_EQ(Call(Class(kPackage, "GameMessage"), "GetType"), "undefined");
  EXPECT_EQ(Call(Class(kPackage, "GameMessage"), "GetGifts"), "[]");
}

TEST_F(GameMessageClassesTest, OutgoingMessagesAreSharedWithTheRecord) {
  flinta::smart_ptr<flinta::ASObject> record = Construct(kPackage, "GameMessage", {});
  Call(record.get(), "SetEnumType", {N(3)});
  Call(record.get(), "SetChallengeResponseScore", {N(12)});
  MessageOut* first = nullptr;
  {
    const flinta::ASValue out = CallValue(record.get(), "ToMessageOut", {S("user:4")});
    ASSERT_TRUE(out.isObject());
    EXPECT_EQ(Call(out.toObject(), "GetTo"), "\"user:4\"");
    first = static_cast<MessageOut*>(static_cast<NativeObject*>(out.toObject())->Get(SocialKind("MessageOut")));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetReferenceCount(), 2) << "the record's and the object's";
    EXPECT_EQ(first->GetBody().substr(0, first->GetBody().find('\n')),
              R"({"challengeResponseScore":12,"type":"challengeResponse"})");
  }
  Collect();
  EXPECT_EQ(first->GetReferenceCount(), 1) << "the object gave its count back; the record keeps the message";
  // A later message takes the record's place; the first goes with the last count (ASan sees it).
  const flinta::ASValue second = CallValue(record.get(), "ToMessageOut", {S("user:5")});
  EXPECT_EQ(Call(second.toObject(), "GetTo"), "\"user:5\"");
}

}  // namespace
