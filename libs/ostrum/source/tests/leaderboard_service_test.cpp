#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "libs/ostrum/source/tests/services_fixture.h"

namespace ostrum::testing {
namespace {

using Leaderboards = Services;

OstrumRequest PostRequest(const std::string& sort, int32_t score) {
  OstrumRequest request;
  request["accountType"] = kAnonymous;
  request["sort"] = sort;
  request["name"] = "weekly";
  request["score"] = score;
  request["display_name"] = "Ann";
  return request;
}

TEST_F(Leaderboards, WireTable) {
  Ostrum_Dunmere& api = client->GetDunmereApi();
  EntryList list;
  const ExtraFields extra = {{"stars", ""}, {"avatar", "x"}};
  const ExtraFields encoded = {{"k", "a&b=c"}};
  struct Case {
    const char* why;
    std::function<int32_t()> call;
    const char* method;
    const char* path;
    const char* params;  // after the token
  } cases[] = {
      {"top, offset 0 not sent",
       [&] { return api.RetriveTopOfLeaderboard(kAnonymous, "weekly", &list, false, 0, 10, false, nullptr, nullptr); },
       "GET", "/dunmere/leaderboards/desc/weekly", "&limit=10"},
      {"top with an offset",
       [&] { return api.RetriveTopOfLeaderboard(kAnonymous, "weekly", &list, false, 20, 10, false, nullptr, nullptr); },
       "GET", "/dunmere/leaderboards/desc/weekly", "&offset=20&limit=10"},
      {"top, nothing below the bounds",
       [&] { return api.RetriveTopOfLeaderboard(kAnonymous, "weekly", &list, true, -1, 0, false, nullptr, nullptr); },
       "GET", "/dunmere/leaderboards/asc/weekly", ""},
      {"friends send offset 0",
       [&] { return api.RetrieveFriendLeaderboard(kAnonymous, "weekly", &list, false, 10, 0, false, nullptr, nullptr); },
       "GET", "/dunmere/leaderboards/desc/weekly/me/friends", "&offset=0&limit=10"},
      {"friends, a negative offset",
       [&] { return api.RetrieveFriendLeaderboard(kAnonymous, "weekly", &list, false, -3, -1, false, nullptr, nullptr); },
       "GET", "/dunmere/leaderboards/desc/weekly/me/friends", ""},
      {"around the player",
       [&] { return api.RetrieveLeaderboardAroundPlayer(kAnonymous, "daily", &list, true, 5, false, nullptr, nullptr); },
       "GET", "/dunmere/leaderboards/asc/daily/me", "&limit=5"},
      {"around the player, no name",
       [&] { return api.RetrieveLeaderboardAroundPlayer(kAnonymous, "", &list, true, 5, false, nullptr, nullptr); },
       "GET", "/dunmere/leaderboards/asc/me", "&limit=5"},
      {"around an entry", [&] {
         return api.RetrieveLeaderboardAroundArbitraryEntry(kAnonymous, "daily", &list, "abc", false, 0, false, nullptr,
                                                            nullptr);
       }, "GET", "/dunmere/leaderboards/desc/daily/abc", ""},
      {"request form post, sort \"asc\"", [&] {
         OstrumRequest request = PostRequest("asc", 1200);
         return api.PostEntry(request);
       }, "POST", "/dunmere/leaderboards/asc/weekly/me", "&score=1200&display_name=Ann"},
      {"request form post, \"ASC\" is descending", [&] {
         OstrumRequest request = PostRequest("ASC", 0);
         return api.PostEntry(request);
       }, "POST", "/dunmere/leaderboards/desc/weekly/me", "&score=0&display_name=Ann"},
      {"request form post, extra fields from the additional parameters", [&] {
         OstrumRequest request = PostRequest("asc", 7);
         request.SetAdditionalParams(extra);
         return api.PostEntry(request);
       }, "POST", "/dunmere/leaderboards/asc/weekly/me", "&score=7&display_name=Ann&avatar=x&"},
      {"a negative score is not sent; the date wins over the duration", [&] {
         return api.PostEntry(kAnonymous, "weekly", "Ann", -5, false, "higher", "2030-01-01", "P1D", nullptr, false,
                              nullptr, nullptr);
       }, "POST", "/dunmere/leaderboards/desc/weekly/me",
       "&display_name=Ann&replace_score_if=higher&expiration_date=2030-01-01"},
      {"the duration alone", [&] {
         return api.PostEntry(kAnonymous, "weekly", "", 3, true, "", "", "P1D", nullptr, false, nullptr, nullptr);
       }, "POST", "/dunmere/leaderboards/asc/weekly/me", "&score=3&expiration_duration=P1D"},
      {"a post's empty extra field leaves its \"&\"", [&] {
         return api.PostEntry(kAnonymous, "weekly", "Ann", 1, true, "", "", "", &extra, false, nullptr, nullptr);
       }, "POST", "/dunmere/leaderboards/asc/weekly/me", "&score=1&display_name=Ann&avatar=x&"},
      {"extra values are encoded, keys are not", [&] {
         return api.PostEntry(kAnonymous, "weekly", "", 1, true, "", "", "", &encoded, false, nullptr, nullptr);
       }, "POST", "/dunmere/leaderboards/asc/weekly/me", "&score=1&k=a%26b%3Dc"},
      {"an arbitrary entry skips empty extra fields", [&] {
         return api.PostArbitraryEntry(kAnonymous, "weekly", "c1", "e1", "", 10, false, "", "", "", &extra, false,
                                       nullptr, nullptr);
       }, "POST", "/dunmere/leaderboards/desc/weekly/e1", "&credential=c1&score=10&avatar=x"},
      {"clearing is always descending",
       [&] { return api.ClearLeaderboard(kAnonymous, "weekly", false, nullptr, nullptr); }, "POST",
       "/dunmere/leaderboards/desc/weekly/clear", ""},
      {"deleting the player's entry", [&] {
         OstrumRequest request;
         request["accountType"] = kAnonymous;
         request["name"] = "weekly";
         request["sort"] = false;
         return api.DeleteEntry(request);
       }, "POST", "/dunmere/leaderboards/desc/weekly/me/delete", ""},
  };
  for (const Case& c : cases) {
    const size_t before = Sent();
    EXPECT_EQ(c.call(), 0) << c.why;
    ASSERT_EQ(Sent(), before + 1) << c.why;
    const Json::Value record = Last();
    EXPECT_EQ(record["method"].asString(), c.method) << c.why;
    EXPECT_EQ(record["path"].asString(), c.path) << c.why;
    EXPECT_EQ(Params(record).rfind("access_token=AT-", 0), 0u) << c.why;
    EXPECT_EQ(AfterToken(Params(record)), c.params) << c.why;
  }
}

TEST_F(Leaderboards, EntriesAreReadInBothOrdersAndAppended) {
  Ostrum_Dunmere& api = client->GetDunmereApi();
  for (const auto& [entry, score] : std::map<std::string, int32_t>{{"a", 30}, {"b", 10}, {"c", 20}}) {
    for (bool ascending : {false, true}) {
      ASSERT_EQ(api.PostArbitraryEntry(kAnonymous, "weekly", "c1", entry, entry, score, ascending, "", "", "", nullptr,
                                       false, nullptr, nullptr),
                0);
    }
  }
  EntryList list(2);
  ASSERT_EQ(api.RetriveTopOfLeaderboard(kAnonymous, "weekly", &list, false, 0, 10, false, nullptr, nullptr), 0);
  ASSERT_EQ(list.size(), 5u) << "the two kept, three appended";
  std::vector<int32_t> scores;
  for (size_t i = 2; i < list.size(); ++i) {
    EXPECT_EQ(list[i].GetItemType(), kLeaderboardItemType);
    scores.push_back(list[i].GetValue()["score"].asInt());
  }
  EXPECT_EQ(scores, (std::vector<int32_t>{30, 20, 10}));

  OstrumRequest request;
  request["accountType"] = kAnonymous;
  request["sort"] = true;
  request["name"] = "weekly";
  request["limit"] = 2;
  ASSERT_EQ(api.RetriveTopOfLeaderboard(request), 0);
  EntryList stored;
  ASSERT_EQ(request.GetResponse(stored), 0);
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].GetValue()["score"].asInt(), 10);

  // "null" does not parse strictly: -12, and the request form stores an empty list.
  Service().SetServiceAnswers(R"([{"path":"/dunmere","status":200,"body":"null"}])");
  EXPECT_EQ(api.RetriveTopOfLeaderboard(request), -12);
  ASSERT_EQ(request.GetResponse(stored), 0);
  EXPECT_TRUE(stored.empty());
  Service().SetServiceAnswers(R"([{"path":"/dunmere","status":200,"body":"5"}])");
  const size_t kept = list.size();
  EXPECT_EQ(api.RetrieveLeaderboardAroundPlayer(kAnonymous, "weekly", &list, true, 0, false, nullptr, nullptr), -12);
  EXPECT_EQ(list.size(), kept);
}

TEST_F(Leaderboards, ScopesRunInOrderAndTheLastStays) {
  Ostrum_Dunmere& api = client->GetDunmereApi();
  auto post = [] {
    OstrumRequest request;
    request["accountType"] = kAnonymous;
    request["sort"] = false;
    request["name"] = "weekly";
    request["display_name"] = "d";
    request["entry_name"] = "e";
    request["credential"] = "c";
    request["score"] = 1;
    return request;
  };
  // The first scope fails: the second is not asked for and nothing is posted.
  Service().SetAuthAnswers(R"([{"path":"/authorize","status":500,"body":"no"}])");
  OstrumRequest refused = post();
  EXPECT_NE(api.PostArbitraryEntry(refused), 0);
  EXPECT_EQ(refused.GetInputValue("scope").asString(), "leaderboard_override");
  EXPECT_EQ(Sent(), 0u);

  OstrumRequest posted = post();
  ASSERT_EQ(api.PostArbitraryEntry(posted), 0);
  EXPECT_EQ(posted.GetInputValue("scope").asString(), "leaderboard");
  OstrumRequest friends;
  friends["accountType"] = kAnonymous;
  friends["sort"] = false;
  friends["name"] = "weekly";
  friends["limit"] = 10;
  friends["offset"] = 0;
  ASSERT_EQ(api.RetrieveFriendLeaderboard(friends), 0);
  EXPECT_EQ(friends.GetInputValue("scope").asString(), "social");
}

TEST_F(Leaderboards, ValidationAndSignedOutAccountsQueueNothing) {
  Ostrum_Dunmere& api = client->GetDunmereApi();
  Completion completion;
  OstrumRequest noLimit;
  noLimit["accountType"] = kAnonymous;
  noLimit["sort"] = true;
  noLimit["name"] = "weekly";
  noLimit.SetCallback(&Completion::Record, &completion);
  EXPECT_EQ(api.RetriveTopOfLeaderboard(noLimit), kErrorInvalidParameter);
  OstrumRequest boolSort;
  boolSort["sort"] = true;
  boolSort["name"] = "weekly";
  boolSort["score"] = 1;
  boolSort["display_name"] = "d";
  EXPECT_EQ(api.PostEntry(boolSort), kErrorInvalidParameter);
  OstrumRequest textSort;
  textSort["sort"] = "asc";
  textSort["name"] = "weekly";
  EXPECT_EQ(api.DeleteEntry(textSort), kErrorInvalidParameter);
  EntryList list;
  EXPECT_EQ(api.RetriveTopOfLeaderboard(kSignedOut, "weekly", &list, true, 0, 10, true, &Completion::Record,
                                        &completion),
            kErrorNotLoggedIn);
  EXPECT_EQ(api.PostEntry(kSignedOut, "weekly", "d", 1, true, "", "", "", nullptr, true, &Completion::Record,
                          &completion),
            kErrorNotLoggedIn);
  EXPECT_EQ(api.RetriveTopOfLeaderboard(kAnonymous, "weekly", nullptr, true, 0, 10, false, nullptr, nullptr),
            kErrorInvalidParameter);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(completion.Count(), 0u);
  EXPECT_EQ(Sent(), 0u);
}

TEST_F(Leaderboards, QueuedReadsAndPostsKeepTheCallersObjects) {
  Ostrum_Dunmere& api = client->GetDunmereApi();
  Watchdog watchdog("queued leaderboard calls");
  Completion completion;
  const ExtraFields extra = {{"car", "s1"}};
  ASSERT_EQ(api.PostEntry(kAnonymous, "weekly", "Ann", 55, false, "", "", "", &extra, true, &Completion::Record,
                          &completion),
            0);
  completion.WaitFor(1);
  EXPECT_EQ(completion.At(0), std::make_pair(kOpPostEntry, 0));
  EXPECT_EQ(AfterToken(Params(Last())), "&score=55&display_name=Ann&car=s1");
  EntryList list;
  ASSERT_EQ(api.RetrieveFriendLeaderboard(kAnonymous, "weekly", &list, false, 10, 0, true, &Completion::Record,
                                          &completion),
            0);
  completion.WaitFor(2);
  EXPECT_EQ(completion.At(1), std::make_pair(kOpRetrieveFriendLeaderboard, 0));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].GetValue()["score"].asInt(), 55);
  EXPECT_EQ(AfterToken(Params(Last())), "&offset=0&limit=10");
}

}  // namespace
}  // namespace ostrum::testing
