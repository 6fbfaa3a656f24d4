/*
 * Feeds parsed JSON answers straight to SinaWeiboAnswers and checks what they leave in an
 * SNSRequestState, with no network or wrapper involved. Each request starts in the running state;
 * its type, and for some types m_intData or its written parameters, decides how the answer is
 * read. Results land in separate fields for text, id strings, user data and names, so the tests
 * compare the fields a case should leave empty as well as the one it fills. Failure texts are
 * checked the same way through requestFailed.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "libs/zksociallib_development/sina_weibo_answers.h"
#include "libs/zksociallib_development/sns_types.h"
#include "libs/zksociallib_development/sns_wrapper_base.h"

namespace sociallib {
namespace {

// A parse error is reported with the offending text but does not stop the test, so the checks that
// follow run on whatever value the reader holds.
Json::Value Parse(const std::string& text) {
  zkwebtools::JsonReader reader;
  EXPECT_EQ(reader.parse(text), 0) << text;
  return reader.GetValue();
}

// The handler pointer only fills the constructor's argument: these tests hand the request to
// SinaWeiboAnswers themselves, and the request type and network drive the outcome.
std::unique_ptr<SNSRequestState> Running(int32_t type, int32_t network = CLIENT_SNS_SINA_WEIBO) {
  return std::make_unique<SNSRequestState>(network, &SNSWrapperBase::getUid, type, SNSRequestState::kResultNone,
                                           SNSRequestState::kStatusRunning);
}

TEST(SinaWeiboAnswersTest, IdArrays) {
  struct Case {
    const char* why;
    std::string answer;
    std::vector<std::string> ids;
  };
  // 9007199254740993 is 2^53 + 1, which a double cannot hold, and 18446744073709551615 is the
  // largest unsigned 64-bit value. Both come back digit for digit only if ids are read as
  // integers, without passing through a floating-point number.
  const Case cases[] = {
      {"numbers and strings: the numbers only, in order", "[3, \"4\", 1, null, 2]", {"3", "1", "2"}},
      {"the \"ids\" form", "{\"ids\": [3, \"4\", 1, 2], \"next_cursor\": 0}", {"3", "1", "2"}},
      {"ids past 2^53 kept exactly", "[9007199254740993, 18446744073709551615]",
       {"9007199254740993", "18446744073709551615"}},
      {"a fraction is no id", "[1.5, 7]", {"7"}},
      {"\"ids\" not an array", "{\"ids\": 5}", {}},
      {"neither", "\"text\"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(SinaWeiboAnswers::readIds(Parse(c.answer)), c.ids);
  }
}

TEST(SinaWeiboAnswersTest, AnswersByType) {
  // The two picture fields differ on purpose: profile_image_url is an empty string, avatar_large a
  // number. An avatar case therefore shows by its outcome which field was read: the empty string
  // ends as done, the number as a failure with kAvatarUrlNull.
  const std::string user =
      "{\"idstr\": \"1001\", \"name\": \"Li\", \"gender\": \"f\", \"profile_image_url\": \"\", \"avatar_large\": 5}";
  struct Case {
    const char* why;
    int32_t type;
    int32_t intData;
    std::string answer;
    // The numbers are the request's states: 1 is still running, 2 is done and 4 is failed.
    int32_t status;
    std::string text;
    std::vector<std::string> strings;
    std::map<std::string, std::map<std::string, std::string>> users;
    std::map<std::string, std::string> names;
  };
  // Filter 2 completes a friends request, while filter 0 stores the ids and leaves it running.
  // Answers of an unexpected shape mostly end as done with empty results; the avatar request is
  // the one here that turns them into a failure.
  const Case cases[] = {
      {"uid: the signed-in user", SNS_REQUEST_TYPE_UID, 0, "{}", 2, "777", {}, {}, {}},
      {"friends, filter 2", SNS_REQUEST_TYPE_FRIENDS, 2, "[5, 6]", 2, "", {"5", "6"}, {}, {}},
      {"friends, another filter: running", SNS_REQUEST_TYPE_FRIENDS, 0, "[5]", 1, "", {"5"}, {}, {}},
      {"bilateral friends done (its filter is set to 2)", SNS_REQUEST_TYPE_BILATERAL_FRIENDS, 2,
       "{\"ids\": [8]}", 2, "", {"8"}, {}, {}},
      {"friends data: a user without a picture left out, a numeric gender empty",
       SNS_REQUEST_TYPE_FRIENDS_DATA, 0,
       "{\"users\": [{\"idstr\": \"1\", \"name\": \"A\", \"gender\": 1, \"profile_image_url\": \"p1\"},"
       "{\"idstr\": \"2\", \"name\": \"B\"}, 7]}",
       2, "", {}, {{"1", {{"name", "A"}, {"gender", ""}, {"picture", "p1"}}}}, {}},
      {"friends data not a dictionary: done, empty", SNS_REQUEST_TYPE_BILATERAL_FRIENDS_DATA, 0, "[]", 2, "", {},
       {}, {}},
      {"single user with its id", SNS_REQUEST_TYPE_USER_DATA, 0, user, 2, "", {},
       {{"1001", {{"id", "1001"}, {"name", "Li"}, {"gender", "f"}, {"picture", ""}}}}, {}},
      {"single user lacking a field", SNS_REQUEST_TYPE_USER_DATA, 0, "{\"idstr\": \"1\", \"name\": \"A\"}", 2, "",
       {}, {}, {}},
      {"user names", SNS_REQUEST_TYPE_USER_NAMES, 0, user, 2, "", {}, {}, {{"1001", "Li"}}},
      {"name", SNS_REQUEST_TYPE_NAME, 0, user, 2, "Li", {}, {}, {}},
      {"name of an array answer: done, empty", SNS_REQUEST_TYPE_NAME, 0, "[1]", 2, "", {}, {}, {}},
      {"avatar size 0: an empty address fetched, done", SNS_REQUEST_TYPE_AVATAR, 0, user, 2, "", {}, {}, {}},
      {"avatar size 2 reads avatar_large, a number", SNS_REQUEST_TYPE_AVATAR, 2, user, 4,
       SinaWeiboAnswers::kAvatarUrlNull, {}, {}, {}},
      {"avatar size 1 reads avatar_large too", SNS_REQUEST_TYPE_AVATAR, 1, user, 4, SinaWeiboAnswers::kAvatarUrlNull,
       {}, {}, {}},
      {"avatar of an array", SNS_REQUEST_TYPE_AVATAR, 0, "[]", 4, SinaWeiboAnswers::kAvatarAnswerNull, {}, {}, {}},
      {"post done", SNS_REQUEST_TYPE_POST_TO_WALL_WITHOUT_DIALOG, 0, "{\"id\": 1}", 2, "", {}, {}, {}},
      {"another type of this network done", SNS_REQUEST_TYPE_APP_ID, 0, "{}", 2, "", {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    auto request = Running(c.type);
    request->m_intData = c.intData;
    SinaWeiboAnswers::requestFinished(request.get(), Parse(c.answer), "777");
    EXPECT_EQ(request->m_status, c.status);
    EXPECT_EQ(request->m_text, c.text);
    EXPECT_EQ(request->m_resultStrings, c.strings);
    std::map<std::string, std::map<std::string, std::string>> users;
    // Copied into plain nested maps so that ids and fields can be compared with the expected
    // literal in one step.
    for (const auto& [id, data] : request->m_resultUserData) users[id] = data.m_fields;
    EXPECT_EQ(users, c.users);
    EXPECT_EQ(request->m_resultNames, c.names);
    // A failure carries its reason in m_text, so the result type has to say that the result is
    // text.
    if (c.status == 4) {
      EXPECT_EQ(request->m_resultType, SNSRequestState::kResultText);
    }
  }
}

// Another network's request is left as it was.
TEST(SinaWeiboAnswersTest, AnotherNetworksRequestUntouched) {
  for (const int32_t type : {SNS_REQUEST_TYPE_UID, SNS_REQUEST_TYPE_APP_ID, SNS_REQUEST_TYPE_FRIENDS}) {
    auto request = Running(type, CLIENT_SNS_FACEBOOK);
    // With filter 2 a friends request of the Weibo network would end as done holding "1", so an
    // unchanged request shows that the network was checked first.
    request->m_intData = 2;
    SinaWeiboAnswers::requestFinished(request.get(), Parse("[1]"), "777");
    EXPECT_EQ(request->m_status, SNSRequestState::kStatusRunning);
    EXPECT_EQ(request->m_text, "");
    EXPECT_TRUE(request->m_resultStrings.empty());
  }
}

TEST(SinaWeiboAnswersTest, NotPlayingSets) {
  auto friends = Running(SNS_REQUEST_TYPE_FRIENDS_NOT_PLAYING);
  // The request arrives with its candidates and the answer names those who play. Taking 5 and 6
  // out of 9, 5, 7, 6 leaves 9, 7: the candidates keep their own order and are not sorted.
  friends->m_resultStrings = {"9", "5", "7", "6"};
  SinaWeiboAnswers::requestFinished(friends.get(), Parse("{\"ids\": [5, 6]}"), "");
  EXPECT_EQ(friends->m_resultStrings, (std::vector<std::string>{"9", "7"}));
  EXPECT_EQ(friends->m_requestType, SNS_REQUEST_TYPE_FRIENDS);
  EXPECT_EQ(friends->m_status, SNSRequestState::kStatusDone);

  // 30 users 100..129, of whom 100 and 105 play; pages of the other 28 in key order.
  struct Case {
    const char* why;
    int32_t page, pageSize;
    size_t count;
    std::string first, last;
  };
  // The kept keys are 101 to 104 and 106 to 129. Page 1 of size 10 takes 101 to 104 and 106 to
  // 111, so page 2 starts at 112 and ends at 121, and page 3 holds the remaining 122 to 129.
  const Case cases[] = {
      {"page 2 of size 10: kept entries 11 to 20", 2, 10, 10, "112", "121"},
      {"page size 0: all", 2, 0, 28, "101", "129"},
      {"page 3 of size 10: the last 8", 3, 10, 8, "122", "129"},
      {"page 0 as page 1", 0, 10, 10, "101", "111"},
      {"past the end", 5, 10, 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    auto request = Running(SNS_REQUEST_TYPE_FRIENDS_NOT_PLAYING_DATA);
    // The page number is the second parameter and the page size the third; the count given here
    // has to match the writes that follow.
    request->beginWriteParams(3);
    request->writeIntParam(2);
    request->writeIntParam(c.page);
    request->writeIntParam(c.pageSize);
    // The ids all have three digits, so the map's string order is also their numeric order and the
    // first and last keys of a page can be predicted.
    for (int id = 100; id < 130; ++id) request->m_resultUserData[std::to_string(id)] = SNSUserData(std::map<std::string, std::string>{{"name", "x"}});
    // Ids left in the request from before must not survive beside the user data.
    request->m_resultStrings = {"stale"};
    SinaWeiboAnswers::requestFinished(request.get(), Parse("[100, 105]"), "");
    EXPECT_EQ(request->m_requestType, SNS_REQUEST_TYPE_FRIENDS_DATA);
    EXPECT_EQ(request->m_status, SNSRequestState::kStatusDone);
    EXPECT_TRUE(request->m_resultStrings.empty());
    ASSERT_EQ(request->m_resultUserData.size(), c.count);
    EXPECT_EQ(request->m_resultUserData.count("100") + request->m_resultUserData.count("105"), 0u);
    if (c.count > 0) {
      EXPECT_EQ(request->m_resultUserData.begin()->first, c.first);
      EXPECT_EQ(request->m_resultUserData.rbegin()->first, c.last);
    }
  }
}

TEST(SinaWeiboAnswersTest, FailureTexts) {
  struct Case {
    const char* why;
    SinaWeiboFailure failure;
    std::string text;
  };
  const Case cases[] = {
      {"description and error_msg", {"invalid_request", "uid not found"}, "invalid_request uid not found"},
      {"description alone", {"invalid_request", std::nullopt}, "invalid_request"},
      {"nothing", {std::nullopt, std::nullopt}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    auto request = Running(SNS_REQUEST_TYPE_NAME);
    // An earlier text is replaced even when the failure carries neither part, which leaves it
    // empty.
    request->m_text = "old";
    SinaWeiboAnswers::requestFailed(request.get(), c.failure);
    EXPECT_EQ(request->m_text, c.text);
    EXPECT_EQ(request->m_status, SNSRequestState::kStatusFailed);
    EXPECT_EQ(request->m_resultType, SNSRequestState::kResultText);
  }
}

}  // namespace
}  // namespace sociallib
