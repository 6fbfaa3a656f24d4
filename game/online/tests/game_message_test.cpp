/*
 * Exercises the game's message record in both directions: a received inbox body is parsed and read
 * through typed getters, and setters build a JSON document that leaves as an outgoing message.
 * Each record starts either over an InboxMessage or empty, and is checked through its getters or
 * its serialized body. Input that does not fit, such as a body that is not JSON or a gift that is
 * no object, has to give empty values or be skipped.
 */
#include "game/online/game_message.h"

#include <gtest/gtest.h>

namespace kovo::online {
namespace {

// The record is built from a pointer to this message, so the tests keep the returned value in a
// local that outlives the record.
InboxMessage WithBody(const std::string& body) {
  InboxMessage message;
  message.id = "m1";
  message.body = body;
  return message;
}

TEST(GameMessageTest, ReadsTypeIgnoringCaseAndKeepsTheTextAsWritten) {
  struct Case {
    const char* body;
    int32_t type;
    const char* typeText;
    const char* why;
  };
  // The number and the text are separate results: "gifts" matches no type and gives 0, yet its
  // text is still readable.
  const Case cases[] = {
      {R"({"type":"Challenge","challengerScore":1200})", 2, "Challenge", "capital C still a challenge"},
      {R"({"type":"GIFT"})", 1, "GIFT", "all capitals"},
      {R"({"type":"challengeresponse"})", 3, "challengeresponse", "all small"},
      {R"({"type":"gifts"})", 0, "gifts", "longer text is no match"},
      {R"({"type":7})", 0, "", "a number is no type text"},
      {"not json", 0, "", "a body that is not JSON: empty record"},
      {R"([1,2])", 0, "", "an array is no record"},
      {R"(/* sent by */ {"type":"gift"})", 1, "gift", "comments allowed"},
  };
  for (const Case& c : cases) {
    const InboxMessage message = WithBody(c.body);
    GameMessage record(&message);
    EXPECT_EQ(record.GetEnumType(), c.type) << c.why;
    EXPECT_EQ(record.GetType(), c.typeText) << c.why;
  }
  const InboxMessage challenge = WithBody(R"({"type":"Challenge","challengerScore":1200,"message":"beat me"})");
  GameMessage record(&challenge);
  EXPECT_EQ(record.GetChallengerScore(), 1200);
  EXPECT_EQ(record.GetMessage(), "beat me");
  EXPECT_EQ(record.GetChallengerCar(), "");
  EXPECT_EQ(record.GetChallengeResponseScore(), 0);
}

TEST(GameMessageTest, SettersWriteTheJsonAndOutgoingBodyIsCompactSorted) {
  GameMessage record;
  EXPECT_EQ(record.GetEnumType(), 0);
  record.SetEnumType(3);
  EXPECT_EQ(record.GetType(), "challengeResponse");
  record.SetEnumType(0);  // no type text: nothing changes
  // 4 has no type text either, so the record stays at 3.
  record.SetEnumType(4);
  EXPECT_EQ(record.GetEnumType(), 3);
  EXPECT_EQ(record.GetType(), "challengeResponse");
  record.SetType("gift");
  EXPECT_EQ(record.GetEnumType(), 1);
  record.SetMessage("hi");
  record.SetChallengerCar("Ferrum");
  record.SetChallengerScore(10);
  record.AddGift({"cash", "50"});
  record.AddGift({"coins", "1000"});

  const std::vector<Gift> gifts = record.GetGifts();
  ASSERT_EQ(gifts.size(), 2u);
  EXPECT_EQ(gifts[0].name, "cash");
  EXPECT_EQ(gifts[1].value, "1000");

  const std::shared_ptr<MessageOut> first = record.ToMessageOut("facebook:1");
  // Keys come out sorted whatever the order of the setters, while gifts keep the order they were
  // added in.
  const std::string expected =
      R"({"challengerCar":"Ferrum","challengerScore":10,"gifts":[{"name":"cash","value":"50"},)"
      R"({"name":"coins","value":"1000"}],"message":"hi","type":"gift"})"
      "\n";
  EXPECT_EQ(first->body, expected);
  // The size is one more than the body's length, which already counts the closing newline.
  EXPECT_EQ(first->size, expected.size() + 1);
  EXPECT_EQ(first->recipient, "facebook:1");
  const std::shared_ptr<MessageOut> second = record.ToMessageOut("facebook:2");
  EXPECT_NE(first, second);
  EXPECT_EQ(record.GetLastMessageOut(), second);
}

TEST(GameMessageTest, UnknownKeysOfAReceivedBodySurviveAndBadGiftsAreSkipped) {
  const InboxMessage message = WithBody(R"({"type":"gift","extra":{"a":1},"gifts":[{"name":"xp","value":"5"},3]})");
  GameMessage record(&message);
  EXPECT_EQ(record.GetGifts().size(), 1u);
  // Writing a field after parsing must change the received document in place; a body rebuilt from
  // the known fields would lose "extra".
  record.SetMessage("m");
  EXPECT_NE(record.ToMessageOut("x")->body.find(R"("extra":{"a":1})"), std::string::npos);
  GameMessage empty;
  EXPECT_TRUE(empty.GetGifts().empty());
  EXPECT_EQ(empty.ToMessageOut("x")->body, "{}\n");
}

}  // namespace
}  // namespace kovo::online
