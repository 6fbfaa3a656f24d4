// Inbox, messages, gifts, groups and requests of "Online.SocialFramework" over the social
// framework's real objects, with the received messages and requests that go first.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/online/bindings/social_class_defs.h"
#include "game/online/bindings/social_framework_classes.h"
#include "game/online/bindings/tests/online_bindings_test_support.h"
#include "libs/zkwebtools/json.h"
#include "social_framework/group.h"
#include "social_framework/inbox.h"
#include "social_framework/message.h"
#include "social_framework/request_box.h"
#include "social_framework/user_manager.h"
#include "social_framework/user_maravel.h"

namespace {

using namespace online_bindings_test;

constexpr const char* kPackage = "Online.SocialFramework";

// An inbox whose received list the test fills and reloads; nothing goes to a server.
class TestInbox : public socialframework::Inbox {
 public:
  TestInbox() : Inbox(nullptr) {}
  // The inbox takes the message over. Wrappers that scripts get from it only borrow the message,
  // so they answer for it only as long as the inbox keeps it.
  void Receive(std::unique_ptr<socialframework::MessageIn> message) { AddReceived(std::move(message)); }
  // Drops the received messages at once, as a reload would, while the script side may still hold
  // wrappers on them.
  void Reload() { ClearReceived(); }

 protected:
  void SendOne(socialframework::MessageOut&) override {}
  void RemoveOne(socialframework::MessageIn&) override {}
  void DoLoadStorable() override {}
  void DoUnloadStorable() override {}
  void DoCancelLoadStorable() override {}
};

// The body travels as bytes with an explicit length and no terminator, so "hello" has a size of 5,
// which is what GetBodySize is checked against.
std::unique_ptr<socialframework::MessageIn> Plain(const char* id, const char* body) {
  const std::string text = body;
  return std::make_unique<socialframework::MessageIn>(id, 17, "facebook:3", "me",
                                                      reinterpret_cast<const uint8_t*>(text.data()),
                                                      static_cast<int32_t>(text.size()), nullptr, 0, 1);
}

// The payload is parsed here, so its outer level must be valid JSON. Its "body" is a text that
// holds JSON of its own, which is why the gifts in the tests are escaped twice. "m3" has a good
// outer level and an unreadable body, and so tests the inner level alone.
std::unique_ptr<socialframework::MessageIn> Secure(const char* id, const char* payload) {
  Json::Value value;
  Json::Reader reader;
  reader.parse(payload, value);
  return std::make_unique<socialframework::SecureMessageIn>(id, "me", 18, value);
}

class SocialMessageClassesTest : public OnlineBindingsTest {
 protected:
  // The last argument, false, makes the wrapper borrow the inbox. The test keeps ownership, and
  // declares the inbox before the wrapper so that the wrapper goes first at the end of the scope.
  flinta::ASValue WrapInbox(socialframework::Inbox* inbox) {
    flinta::ASValue value;
    CreateNativeObject(&value, player.get(), kPackage, "Inbox", SocialLoadablePointers("Inbox", inbox), false);
    return value;
  }
  // Returns a bare pointer to an element of a script array. The cast is unchecked, so the value
  // passed must really be an array, and the index must name an element that is an object.
  flinta::ASObject* At(const flinta::ASValue& array, int index) {
    flinta::ASValue element;
    static_cast<flinta::ASArray*>(array.toObject())->getAt(index, &element);
    // The local value gives up its reference on return. This extra one keeps the object alive, so
    // the bare pointer can be used in the same expression or later.
    held_.push_back(element.toObject());
    return element.toObject();
  }

 private:
  // Grows by one reference with each At call and is emptied only with the fixture, so pointers
  // from At stay good for the whole test.
  std::vector<flinta::smart_ptr<flinta::ASObject>> held_;
};

TEST_F(SocialMessageClassesTest, InboxesHandOutTheirMessagesWhileTheyLive) {
  TestInbox inbox;
  inbox.Receive(Plain("m1", "hello"));
  inbox.Receive(Secure("m2", R"({"type":"gift","body":"{\"gifts\":[{\"name\":\"coins\",\"value\":\"50\"}]}"})"));
  inbox.Receive(Secure("m3", R"({"type":"gift","body":"not json"})"));
  flinta::ASValue wrapped = WrapInbox(&inbox);
  flinta::ASObject* box = wrapped.toObject();
  EXPECT_EQ(Call(box, "GetNumMessages"), "3");
  // With three messages the good indexes are 0 to 2, so -1 and 3 are the nearest bad ones on
  // either side. Both give an object that answers IsValid with false, so a script can call a
  // method on the result without testing for null first.
  for (int index : {-1, 3}) {
    EXPECT_EQ(Call(CallValue(box, "GetMsg", {N(index)}).toObject(), "IsValid"), "false") << index;
  }
  flinta::ASValue plain = CallValue(box, "FindMsgByMsgId", {S("m1")});
  EXPECT_EQ(Call(plain.toObject(), "GetBody"), "\"hello\"");
  EXPECT_EQ(Call(plain.toObject(), "GetBodySize"), "5");
  EXPECT_EQ(Call(plain.toObject(), "IsInvite"), "true");
  EXPECT_EQ(Call(plain.toObject(), "GetUserId"), "\"facebook:3\"");
  EXPECT_EQ(Call(plain.toObject(), "GetDate"), "17");
  // A message that is not secure gives an empty array and not undefined, so a menu can loop over
  // the answer for either kind.
  EXPECT_EQ(Call(plain.toObject(), "GetSecureGifts"), "[]");
  EXPECT_EQ(Call(CallValue(box, "FindMsgByMsgId", {S("none")}).toObject(), "IsValid"), "false");

  // The gifts of a secure message: new, owned, independent copies each call.
  flinta::ASValue secure = CallValue(box, "FindMsgByMsgId", {S("m2")});
  EXPECT_EQ(Call(secure.toObject(), "GetSecureType"), "\"gift\"");
  flinta::ASValue first = CallValue(secure.toObject(), "GetSecureGifts", {});
  flinta::ASValue second = CallValue(secure.toObject(), "GetSecureGifts", {});
  // Each At call fetches the element again, so reading "cash" back through a new fetch shows that
  // the gift in the array was changed, while the array of the second call still says "coins".
  Call(At(first, 0), "SetName", {S("cash")});
  EXPECT_EQ(Call(At(first, 0), "GetName"), "\"cash\"");
  EXPECT_EQ(Call(At(second, 0), "GetName"), "\"coins\"");
  EXPECT_EQ(Call(At(second, 0), "GetValue"), "\"50\"");
  EXPECT_EQ(Call(CallValue(box, "FindMsgByMsgId", {S("m3")}).toObject(), "GetSecureGifts"), "[]") << "body not JSON";

  // Removal: an index past the list changes nothing; a good one marks the inbox unsaved.
  Call(box, "RemoveMsg", {N(3)});
  EXPECT_EQ(Call(box, "GetNumMessages"), "3");
  EXPECT_EQ(Call(box, "GetSaveStatus"), "0");
  // Despite its name, the method is given the message's wrapper here and not an id text. It takes
  // "m1" out, so the count goes from 3 to 2.
  Call(box, "RemoveMsgByMsgId", {plain});
  EXPECT_EQ(Call(box, "GetNumMessages"), "2");
  EXPECT_EQ(Call(box, "GetSaveStatus"), "3");
  // The inbox reloads: its messages go, and the wrappers that borrowed them answer nothing.
  inbox.Reload();
  EXPECT_EQ(Call(secure.toObject(), "IsValid"), "false");
  EXPECT_EQ(Call(secure.toObject(), "GetId"), "undefined");
  EXPECT_EQ(Call(secure.toObject(), "GetBody"), "undefined") << "the base level goes with it";
  EXPECT_EQ(Call(At(first, 0), "GetName"), "\"cash\"") << "owned gifts stay";
}

// The cases share one inbox, so the expected counts and states add up from row to row.
TEST_F(SocialMessageClassesTest, OnlyAMessageWithRecipientAndBodyIsQueued) {
  TestInbox inbox;
  flinta::ASValue wrapped = WrapInbox(&inbox);
  const std::string body = "hi";
  struct Case {
    const char* why;
    const char* to;
    int32_t bodySize;
    size_t queued;
    const char* saveStatus;
  };
  // The accepted message has to come last: the refused rows expect 0 queued and state "0", which
  // would no longer hold once a message was in. The "no body" row still passes a pointer to "hi",
  // so the size of 0 alone decides.
  const Case cases[] = {{"no recipient", "", 2, 0, "0"}, {"no body", "facebook:1", 0, 0, "0"},
                        {"recipient and body", "facebook:1", 2, 1, "3"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    socialframework::MessageOutRef message = socialframework::MessageOut::Create(
        c.to, reinterpret_cast<const uint8_t*>(body.data()), c.bodySize, nullptr, 0, 0, 0);
    // The wrapper owns a count of its own.
    message->AddRef();
    flinta::ASValue out;
    // The list has a pointer for each class level, base first, and the cast makes the first entry
    // the address of the Message part. The last argument, true, makes this wrapper an owner,
    // unlike the inbox's.
    CreateNativeObject(&out, player.get(), kPackage, "MessageOut",
                       {static_cast<socialframework::Message*>(message.Get()), message.Get()}, true);
    EXPECT_EQ(Call(out.toObject(), "GetTo"), "\"" + std::string(c.to) + "\"");
    Call(wrapped.toObject(), "SendMsg", {out});
    EXPECT_EQ(inbox.GetOutgoingCount(), c.queued);
    EXPECT_EQ(Call(wrapped.toObject(), "GetSaveStatus"), c.saveStatus);
  }
  // A number in place of a message object is ignored, so the count stays at the 1 left by the last
  // case.
  Call(wrapped.toObject(), "SendMsg", {N(1)});
  EXPECT_EQ(inbox.GetOutgoingCount(), 1u) << "no message";
}

TEST_F(SocialMessageClassesTest, GroupsMadeByTheMenusJoinTheRegistry) {
  // The groups are never handed this registry, yet Find on it returns them, so it is declared
  // before the first group is made.
  socialframework::GroupRegistry registry;
  flinta::smart_ptr<flinta::ASObject> first = Construct(kPackage, "Group", {S("g1")});
  flinta::smart_ptr<flinta::ASObject> second = Construct(kPackage, "Group", {S("g1")});
  EXPECT_EQ(Call(second.get(), "IsValid"), "true");
  // Both groups were made with the id "g1". The name set through the second wrapper shows up on
  // this pointer, which proves that the later group took the entry over from the first.
  socialframework::Group* latest = registry.Find("g1");
  ASSERT_NE(latest, nullptr);
  Call(second.get(), "SetName", {S("Racers")});
  EXPECT_EQ(latest->GetName(), "Racers") << "the second group holds the entry";
  EXPECT_EQ(Call(second.get(), "GetSaveStatus"), "3") << "a text set is unsaved";
  // A new id also moves the group in the registry: it can then be found under "g2" without being
  // made again.
  Call(first.get(), "SetId", {S("g2")});
  EXPECT_EQ(Call(first.get(), "GetId"), "\"g2\"");
  EXPECT_NE(registry.Find("g2"), nullptr);
  // A new group has neither members nor owner. Both getters still return objects, an empty list
  // and an invalid user, so chained calls work.
  EXPECT_EQ(Call(CallValue(first.get(), "GetMembers", {}).toObject(), "ToArray"), "[]");
  EXPECT_EQ(Call(CallValue(first.get(), "GetGroupOwner", {}).toObject(), "IsValid"), "false");
  Call(first.get(), "SetMembership", {N(2)});
  EXPECT_EQ(Call(first.get(), "GetMembership"), "2");
  // These are read from the class itself and not from an instance, as scripts do with constants.
  EXPECT_EQ(Member(Class(kPackage, "Request"), "CANCELLED"), "4");
  EXPECT_EQ(Member(Class(kPackage, "Request"), "GROUP_INVITATION"), "2");
}

TEST_F(SocialMessageClassesTest, RequestsAnswerThroughTheirKinds) {
  socialframework::UserManager users;
  socialframework::GroupRegistry registry;
  // The invitation below gets only the text "g7", so the registry and this group are set up first
  // for GetGroup to find.
  socialframework::Group group("g7");
  socialframework::UserMaravel* me = users.GetPlayer();
  // The only user here is the player, who is passed twice, so GetConnector must lead to a user
  // whose IsPlayer is true.
  auto connection = std::make_unique<socialframework::ConnectionRequest>(
      "r1", me, socialframework::Request::RECEIVED, "2026-01-01", nullptr, "friend", me);
  auto invitation = std::make_unique<socialframework::GroupRequest>(
      "r2", me, socialframework::Request::GROUP_INVITATION, socialframework::Request::RECEIVED, "", nullptr, "g7");
  flinta::ASValue wrappedConnection;
  CreateNativeObject(&wrappedConnection, player.get(), kPackage, "RequestConnection",
                     {static_cast<socialframework::Request*>(connection.get()), connection.get()}, false);
  EXPECT_EQ(Call(wrappedConnection.toObject(), "GetConnectionType"), "\"friend\"");
  EXPECT_EQ(Call(wrappedConnection.toObject(), "GetId"), "\"r1\"") << "a Request's method";
  EXPECT_EQ(Call(wrappedConnection.toObject(), "GetRequestStatus"), "1");
  EXPECT_EQ(Call(CallValue(wrappedConnection.toObject(), "GetConnector", {}).toObject(), "IsPlayer"), "true");
  // A request no box lists: Accept changes nothing.
  Call(wrappedConnection.toObject(), "Accept");
  EXPECT_EQ(Call(wrappedConnection.toObject(), "GetResponse"), "0");
  flinta::ASValue wrappedInvitation;
  CreateNativeObject(&wrappedInvitation, player.get(), kPackage, "RequestGroup",
                     {static_cast<socialframework::Request*>(invitation.get()), invitation.get()}, false);
  flinta::ASValue found = CallValue(wrappedInvitation.toObject(), "GetGroup", {});
  EXPECT_EQ(Call(found.toObject(), "GetId"), "\"g7\"");
  // The box reloads: its requests go.
  connection.reset();
  EXPECT_EQ(Call(wrappedConnection.toObject(), "IsValid"), "false");
  EXPECT_EQ(Call(wrappedConnection.toObject(), "GetConnectionType"), "undefined");
  // A Request made by new does nothing.
  EXPECT_EQ(Call(New(kPackage, "Request").get(), "Accept"), "undefined");
  // The main player's box: empty lists, and a friend request waits among the pending changes.
  flinta::ASValue box;
  CreateNativeObject(&box, player.get(), kPackage, "RequestBox", SocialLoadablePointers("RequestBox", me->GetRequestBox()),
                     false);
  EXPECT_EQ(Call(box.toObject(), "GetReceivedRequests"), "[]");
  flinta::ASValue other;
  CreateNativeObject(&other, player.get(), kPackage, "UserMaravel",
                     SocialUserPointers(users.GetUserMaravel("facebook:44")), false);
  // The request is only noted as a pending change: one entry is pending and the box is unsaved,
  // state "3", while the list of sent requests stays empty.
  Call(box.toObject(), "SendFriendRequest", {other});
  EXPECT_EQ(Call(box.toObject(), "GetSentRequests"), "[]");
  EXPECT_EQ(me->GetRequestBox()->GetPending().size(), 1u);
  EXPECT_EQ(Call(box.toObject(), "GetSaveStatus"), "3");
}

}  // namespace
