/*
 * Feeds JSON answers straight to RenrenAnswers and checks what it writes into a request: status,
 * text, id strings, user data and names. Parse turns a case's text into a value and Running makes
 * a request that is already under way, so neither a service nor the request queue takes part. Two
 * tables cover reading ids and the answer to each request type. The last test covers failures,
 * cancellations and share results, and shows that a request of another network stays untouched.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "libs/zksociallib_development/renren_answers.h"
#include "libs/zksociallib_development/sns_types.h"
#include "libs/zksociallib_development/sns_wrapper_base.h"

namespace sociallib {
namespace {

// Empty text becomes a null value, which stands for a missing dictionary and differs from "{}":
// friend data fails on the first and is done on the second. The parser reports success as 0.
// EXPECT is used because the ASSERT macros can't be used in a function that returns a value.
Json::Value Parse(const std::string& text) {
  if (text.empty()) return Json::Value();
  zkwebtools::JsonReader reader;
  EXPECT_EQ(reader.parse(text), 0) << text;
  return reader.GetValue();
}

// The request is never queued or run here, so getUid merely fills the handler slot whatever the
// type is.
std::unique_ptr<SNSRequestState> Running(int32_t type, int32_t network = CLIENT_SNS_RENREN) {
  return std::make_unique<SNSRequestState>(network, &SNSWrapperBase::getUid, type, SNSRequestState::kResultNone,
                                           SNSRequestState::kStatusRunning);
}

using Users = std::map<std::string, std::map<std::string, std::string>>;

TEST(RenrenAnswersTest, Ids) {
  struct Case {
    const char* why;
    std::string value;
    // nullopt means that the value is refused as an id.
    std::optional<std::string> id;
  };
  // Each value sits in a one-element array, and the loop reads element 0. 9007199254740993 is 2^53
  // + 1, which a double would round to 9007199254740992, so the exact text shows that no double is
  // involved. Dropping leading zeros must still leave one digit: "000" becomes "0", not an empty
  // id.
  const Case cases[] = {
      {"a number", "[42]", "42"},
      {"past 2^53, exact", "[9007199254740993]", "9007199254740993"},
      {"leading zeros dropped", "[\"007\"]", "7"},
      {"zero", "[\"000\"]", "0"},
      {"a long digit text kept as it is", "[\"123456789012345678901234\"]", "123456789012345678901234"},
      {"a text that is no number", "[\"12a\"]", std::nullopt},
      {"a fraction", "[1.5]", std::nullopt},
      {"negative", "[-3]", std::nullopt},
      {"an object", "[{}]", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(RenrenAnswers::readId(Parse(c.value)[0]), c.id);
  }
}

TEST(RenrenAnswersTest, AnswersByType) {
  struct Case {
    const char* why;
    int32_t type;
    bool hasResponse;
    std::string answer;  // empty: no answer dictionary
    int32_t status;
    std::string text;
    std::vector<std::string> strings;
    Users users;
    std::map<std::string, std::string> names;
  };
  // Status 2 marks the cases that end done and 4 those that fail. When both friend lists are
  // present only the in-app one counts, so id 2 is absent from the first such result. Bad list
  // elements are dropped without failing the request: of {"id": 5}, "007", the bare 3 and the
  // true, only "5" and "7" remain. A single user is stricter, since a missing user_id or a name
  // that is no text fails the whole request, and the failure text names the field at fault.
  const Case cases[] = {
      {"no response", SNS_REQUEST_TYPE_FRIENDS, false, "{}", 4, RenrenAnswers::kResponseNull, {}, {}, {}},
      {"both lists: the in-app one", SNS_REQUEST_TYPE_FRIENDS, true,
       "{\"friends_in_apps_list\": [{\"user_id\": 1}], \"friend_list\": [{\"user_id\": 2}]}", 2, "", {"1"}, {}, {}},
      {"an id without user_id, 007 as 7", SNS_REQUEST_TYPE_FRIENDS, true,
       "{\"friend_list\": [{\"id\": 5}, {\"user_id\": \"007\"}, 3, {\"user_id\": true}]}", 2, "", {"5", "7"}, {},
       {}},
      {"no friend_list", SNS_REQUEST_TYPE_FRIENDS, true, "{\"other\": []}", 4, RenrenAnswers::kUsersField, {}, {},
       {}},
      {"friends without a dictionary: done", SNS_REQUEST_TYPE_FRIENDS, true, "", 2, "", {}, {}, {}},
      {"friend data: an empty answer", SNS_REQUEST_TYPE_FRIENDS_DATA, true, "{}", 2, "", {}, {}, {}},
      {"friend data: no answer", SNS_REQUEST_TYPE_FRIENDS_DATA, true, "", 4, RenrenAnswers::kResponseNull, {}, {},
       {}},
      {"friend data: no friend_list", SNS_REQUEST_TYPE_FRIENDS_DATA, true, "{\"x\": 1}", 4,
       RenrenAnswers::kUsersField, {}, {}, {}},
      {"friend data: an element without head_url skipped", SNS_REQUEST_TYPE_FRIENDS_DATA, true,
       "{\"friend_list\": [{\"user_id\": 1, \"user_name\": \"A\", \"head_url\": \"h1\"},"
       "{\"user_id\": 2, \"user_name\": \"B\"}]}",
       2, "", {}, {{"1", {{"id", "1"}, {"name", "A"}, {"picture", "h1"}}}}, {}},
      {"single user without head_url: no picture", SNS_REQUEST_TYPE_USER_DATA, true,
       "{\"user_id\": \"0042\", \"user_name\": \"Wang\"}", 2, "", {}, {{"42", {{"id", "42"}, {"name", "Wang"}}}}, {}},
      {"single user without user_id", SNS_REQUEST_TYPE_USER_DATA, true, "{\"user_name\": \"Wang\"}", 4,
       RenrenAnswers::kUidField, {}, {}, {}},
      {"single user with a number name", SNS_REQUEST_TYPE_USER_DATA, true, "{\"user_id\": 4, \"user_name\": 5}", 4,
       RenrenAnswers::kNameField, {}, {}, {}},
      {"single user, empty answer", SNS_REQUEST_TYPE_USER_DATA, true, "{}", 2, "", {}, {}, {}},
      {"user names filled", SNS_REQUEST_TYPE_USER_NAMES, true, "{\"user_id\": 4, \"user_name\": \"Zhao\"}", 2, "",
       {}, {}, {{"4", "Zhao"}}},
      {"like done", SNS_REQUEST_TYPE_LIKE_OBJECT, true, "{\"result\": 1}", 2, "", {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // A fresh request for each case keeps results of the previous one out of the comparison.
    auto request = Running(c.type);
    RenrenAnswers::contextFinished(request.get(), c.hasResponse, Parse(c.answer));
    EXPECT_EQ(request->m_status, c.status);
    EXPECT_EQ(request->m_text, c.text);
    EXPECT_EQ(request->m_resultStrings, c.strings);
    Users users;
    // Reduces each user to its plain field map, so that one comparison covers the ids, the fields
    // present and the fields that must be absent, such as a picture without head_url.
    for (const auto& [id, data] : request->m_resultUserData) users[id] = data.m_fields;
    EXPECT_EQ(users, c.users);
    EXPECT_EQ(request->m_resultNames, c.names);
    // A failed request must also be marked as carrying text, besides having its text filled.
    if (c.status == 4) {
      EXPECT_EQ(request->m_resultType, SNSRequestState::kResultText);
    }
  }
}

TEST(RenrenAnswersTest, FailuresAndShareScreens) {
  auto failed = Running(SNS_REQUEST_TYPE_FRIENDS);
  RenrenAnswers::contextFailed(failed.get(), {"invalid signature", "sig mismatch"});
  EXPECT_EQ(failed->m_text, "invalid signature sig mismatch");
  EXPECT_EQ(failed->m_status, SNSRequestState::kStatusFailed);
  EXPECT_EQ(failed->m_resultType, SNSRequestState::kResultText);
  // The same request fails a second time: the new text replaces the old one, and a missing
  // description leaves no trailing space behind "timed out".
  RenrenAnswers::contextFailed(failed.get(), {"timed out", std::nullopt});
  EXPECT_EQ(failed->m_text, "timed out");

  auto cancelledContext = Running(SNS_REQUEST_TYPE_USER_DATA);
  // A cancelled call ends like one without a response: failed, with the same text.
  RenrenAnswers::contextCancelled(cancelledContext.get());
  EXPECT_EQ(cancelledContext->m_status, SNSRequestState::kStatusFailed);
  EXPECT_EQ(cancelledContext->m_text, RenrenAnswers::kResponseNull);

  auto shared = Running(SNS_REQUEST_TYPE_POST_TO_WALL);
  RenrenAnswers::shareSucceeded(shared.get());
  EXPECT_EQ(shared->m_status, SNSRequestState::kStatusDone);

  auto cancelled = Running(SNS_REQUEST_TYPE_POST_TO_WALL);
  cancelled->m_resultType = SNSRequestState::kResultNone;
  // A share the user cancels is flagged as discarded and cancelled besides failing. Its result
  // type stays at none although a text is set, unlike contextFailed, which switches it to text.
  RenrenAnswers::shareCancelled(cancelled.get());
  EXPECT_EQ(cancelled->m_text, RenrenAnswers::kShareCancelled);
  EXPECT_TRUE(cancelled->m_discarded);
  EXPECT_TRUE(cancelled->m_cancelledByUser);
  EXPECT_EQ(cancelled->m_status, SNSRequestState::kStatusFailed);
  EXPECT_EQ(cancelled->m_resultType, SNSRequestState::kResultNone);

  // Another network's request is never written.
  for (const int32_t type : {SNS_REQUEST_TYPE_POST_TO_WALL, SNS_REQUEST_TYPE_UID}) {
    // The two types show that a matching request type is not enough. Even a wall post, which the
    // share functions do write for Renren, must be left running when it belongs to Facebook.
    auto other = Running(type, CLIENT_SNS_FACEBOOK);
    RenrenAnswers::shareCancelled(other.get());
    RenrenAnswers::shareSucceeded(other.get());
    RenrenAnswers::contextFinished(other.get(), true, Parse("{}"));
    RenrenAnswers::contextFailed(other.get(), {"x", "y"});
    EXPECT_EQ(other->m_status, SNSRequestState::kStatusRunning);
    EXPECT_FALSE(other->m_discarded);
    EXPECT_EQ(other->m_text, "");
  }
}

}  // namespace
}  // namespace sociallib
