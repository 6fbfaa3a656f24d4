/*
 * The tests drive GCEncoding against a scripted GameKit that answers from its own thread, and
 * judge it by two records: what the delegate heard and which calls GameKit got, in order. A test
 * lays out matches, issues requests, then calls Settle so that the chains of answers run out
 * before anything is checked. Matches that carry the token are told apart by a text prefix, and
 * most expectations are about which match is picked, what is written back and how many loads that
 * took. The fixture's host, GameKit and delegate are shared state, which the table tests replace
 * or clear for each case.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "libs/zksociallib_development/game_center_platform.h"
#include "libs/zksociallib_development/tests/sns_test_support.h"
#include "host/game_kit.h"
#include "host/main_queue.h"

namespace sociallib {
namespace {

using kovo::host::GameKitError;
using kovo::host::GameKitMatch;
using kovo::host::ScriptedGameKit;

// Match data counts as ours only when it starts with this whole text; the token is what follows.
// "VexmoorMatchSocial = t1" gives "t1", while "Vexmoor" alone is treated as foreign data.
constexpr char kMarker[] = "VexmoorMatchSocial = ";

// What the delegate heard, with the thread it heard it on.
struct Heard {
  int32_t requestId = 0;
  std::optional<GCEncodingResult> result;
  std::optional<GameKitError> error;
  bool onMainThread = false;
};

// The callbacks only record, so a test can check the number and order of answers as well as their
// content. Results and errors share one list, which lets a test index them in the order they
// arrived.
class RecordingDelegate : public GCEncodingDelegate {
 public:
  void GKEncodingDidFinishWithResult(int32_t requestId, const std::optional<GCEncodingResult>& result) override {
    heard.push_back({requestId, result, std::nullopt, std::this_thread::get_id() == main});
  }
  void GKEncodingDidFailWithError(int32_t requestId, const GameKitError& error) override {
    heard.push_back({requestId, std::nullopt, error, std::this_thread::get_id() == main});
  }
  std::vector<Heard> heard;
  // Taken when the fixture is built, on the thread that later runs the test and drains the main
  // queue. A callback made straight from GameKit's own thread would therefore be recorded with
  // onMainThread false.
  std::thread::id main = std::this_thread::get_id();
};

class GCEncodingTest : public testing::SnsHostFixture {
 protected:
  void SetUp() override {
    SnsHostFixture::SetUp();
    // Makes the test thread the host's main thread, so the callbacks that Settle drains run here
    // and match the delegate's recorded thread.
    kovo::host::SetMainThreadToCurrent();
    m_gameKit = std::make_unique<ScriptedGameKit>(true);  // answers from GameKit's own thread
    m_host->SetGameKit(m_gameKit.get());
    // Version 6.0 is the default for tests that don't set their own: matches are written with
    // SaveMatchData and counting them is allowed.
    m_host->SetSocialServices(true, "6.0", false, false);
    // The player id matters: fresh tokens start with "p1_", which IsFreshToken checks for.
    m_gameKit->SignIn("p1", "Ann");
    m_encoding = std::make_unique<GCEncoding>(&m_delegate);
  }
  void TearDown() override {
    // Outstanding answers are run out while the encoding and the delegate still exist; only then
    // are the objects taken down, the encoding before the GameKit it calls.
    Settle();
    m_encoding.reset();
    m_gameKit.reset();
    m_host->SetGameKit(nullptr);
    SnsHostFixture::TearDown();
  }
  // One pass isn't enough, because a callback drained here may issue the next GameKit call, as
  // when the answer to LoadMatches leads to LoadMatchData. The loop ends once GameKit is idle and
  // the drain that follows finds nothing to run.
  void Settle() {
    do {
      m_gameKit->WaitIdle();
    } while (kovo::host::DrainMainThreadQueue() > 0);
  }
  // The calls GameKit got about matches, in order.
  std::vector<std::string> MatchCalls() {
    std::vector<std::string> calls;
    for (const std::string& call : m_gameKit->GetCalls()) {
      // "EndTurn m1 rival" doesn't contain "Match", so it needs its own test; without it the write
      // made on older systems would drop out of the list.
      if (call.find("Match") != std::string::npos || call.rfind("EndTurn", 0) == 0) calls.push_back(call);
    }
    return calls;
  }
  static bool IsFreshToken(const std::string& token) {
    // The min keeps substr from throwing on a token shorter than the three characters of "p1_".
    // Such a token gives empty digits and is refused, and so is "p1_-5", since a minus sign is no
    // digit.
    const std::string digits = token.substr(std::min(token.size(), size_t(3)));
    return token.rfind("p1_", 0) == 0 && !digits.empty() &&
           std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
  }

  // The encoding keeps a raw pointer to this delegate. Being declared first, it is destroyed after
  // the other members.
  RecordingDelegate m_delegate;
  std::unique_ptr<ScriptedGameKit> m_gameKit;
  std::unique_ptr<GCEncoding> m_encoding;
};

// An empty match is filled only when it was asked for by id; the scan passes over one and writes
// nothing. In every row state 1 goes with a fresh token and state 2 with one read from a match.
TEST_F(GCEncodingTest, ReadingTheToken) {
  struct Case {
    const char* why;
    std::vector<GameKitMatch> matches;
    std::optional<std::string> byId;  // loadMatchWithID, else findMatch
    std::optional<std::string> matchID;
    std::string token;  // empty: a fresh one
    bool created;
    std::vector<std::string> calls;
    int32_t state;
  };
  const std::string m = kMarker;
  const Case cases[] = {
      {"no match: a fresh token, nothing written", {}, std::nullopt, std::nullopt, "", false, {"LoadMatches"}, 1},
      {"no prefixed match: each match looked at once, in order",
       {{"a", "other"}, {"b", ""}, {"c", "Vexmoor"}},
       std::nullopt,
       std::nullopt,
       "",
       false,
       {"LoadMatches", "LoadMatchData a", "LoadMatchData b", "LoadMatchData c"},
       1},
      {"two prefixed matches: the first wins",
       {{"a", "other"}, {"b", m + "t1"}, {"c", m + "t2"}},
       std::nullopt,
       "b",
       "t1",
       false,
       {"LoadMatches", "LoadMatchData a", "LoadMatchData b"},
       2},
      {"the text after the prefix", {{"a", m + "abc_1"}}, std::nullopt, "a", "abc_1", false,
       {"LoadMatches", "LoadMatchData a"}, 2},
      {"an unknown id: the scan over every match",
       {{"a", "x"}, {"b", m + "t1"}},
       "zz",
       "b",
       "t1",
       false,
       {"LoadMatches", "LoadMatchData a", "LoadMatchData b"},
       2},
      {"the match of the id", {{"a", m + "t0"}, {"b", m + "t1"}}, "b", "b", "t1", false,
       {"LoadMatches", "LoadMatchData b"}, 2},
      {"an empty match of the id gets a fresh token saved",
       {{"a", m + "t0"}, {"m1", "", "rival"}},
       "m1",
       "m1",
       "",
       true,
       {"LoadMatches", "LoadMatchData m1", "SaveMatchData m1"},
       1},
      {"a match of the id with data this system never wrote: passed over, the scan from the start",
       {{"f", "foreign"}, {"b", m + "t1"}},
       "f",
       "b",
       "t1",
       false,
       {"LoadMatches", "LoadMatchData f", "LoadMatchData f", "LoadMatchData b"},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    m_gameKit = std::make_unique<ScriptedGameKit>(true);
    m_host->SetGameKit(m_gameKit.get());
    m_gameKit->SignIn("p1", "Ann");
    m_gameKit->SetMatches(c.matches);
    // A new encoding for each case, so the matchDataState checked below can't be left over from
    // the case before.
    m_encoding = std::make_unique<GCEncoding>(&m_delegate);
    m_delegate.heard.clear();
    if (c.byId) {
      m_encoding->loadMatchWithID(*c.byId, 7);
    } else {
      m_encoding->findMatch(7);
    }
    Settle();
    ASSERT_EQ(m_delegate.heard.size(), 1u);
    const Heard& heard = m_delegate.heard[0];
    EXPECT_EQ(heard.requestId, 7);
    EXPECT_TRUE(heard.onMainThread);
    ASSERT_TRUE(heard.result.has_value());
    EXPECT_EQ(heard.result->matchID, c.matchID);
    ASSERT_TRUE(heard.result->matchData.has_value());
    // A fresh token can't be known beforehand, so only its form is checked.
    if (c.token.empty()) {
      EXPECT_TRUE(IsFreshToken(*heard.result->matchData)) << *heard.result->matchData;
    } else {
      EXPECT_EQ(*heard.result->matchData, c.token);
    }
    EXPECT_EQ(heard.result->created, c.created);
    EXPECT_EQ(MatchCalls(), c.calls);
    EXPECT_EQ(m_encoding->matchDataState(), c.state);
    // Only a created token is written, into the match that had no data.
    std::vector<GameKitMatch> after = m_gameKit->GetMatches();
    ASSERT_EQ(after.size(), c.matches.size());
    for (size_t i = 0; i < after.size(); ++i) {
      // For the created case, "m1" must now hold the prefix plus the very token the delegate was
      // given; every other match must keep its data.
      const bool written = c.created && c.matchID == after[i].matchID;
      EXPECT_EQ(after[i].data, written ? m + *heard.result->matchData : c.matches[i].data) << after[i].matchID;
    }
  }
}

TEST_F(GCEncodingTest, AFailedLoadCountsAsAMatchWithoutAToken) {
  m_gameKit->SetMatches({{"a", std::string(kMarker) + "t0"}, {"b", std::string(kMarker) + "t1"}});
  // Only the next load fails, which is that of "a". Its "t0" is never seen, so the scan goes on
  // and answers with "b" and "t1" instead of passing the error on.
  m_gameKit->FailNext("LoadMatchData", GameKitError{"GKErrorDomain", 3, "Network down.", ""});
  m_encoding->findMatch(1);
  Settle();
  ASSERT_EQ(m_delegate.heard.size(), 1u);
  EXPECT_EQ(m_delegate.heard[0].result->matchID, "b");
  EXPECT_EQ(m_delegate.heard[0].result->matchData, "t1");
}

TEST_F(GCEncodingTest, WritesByTheSystemVersionAndCountsFromFive) {
  struct Case {
    const char* version;
    std::string writeCall;  // of a token created in the empty match
    bool counts;
  } cases[] = {
      {"4.3", "EndTurn m1 rival", false},  // below 5.0 only the count refuses
      {"5.1", "EndTurn m1 rival", true},
      {"6.0", "SaveMatchData m1", true},
      {"7.1", "SaveMatchData m1", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    // The encoding from SetUp serves all four cases, so these expectations hold only if the
    // version is looked up when a request is made, not when the encoding is built.
    m_host->SetSocialServices(true, c.version, false, false);
    m_gameKit = std::make_unique<ScriptedGameKit>(true);
    m_host->SetGameKit(m_gameKit.get());
    m_gameKit->SignIn("p1", "Ann");
    m_gameKit->SetMatches({{"m1", "", "rival"}});
    m_delegate.heard.clear();
    m_encoding->getNumberOfMatches(3);
    // Issued without waiting for the count. The answers are still expected in the order of the
    // requests, and a refused count must not stop the load after it.
    m_encoding->loadMatchWithID("m1", 4);
    Settle();
    ASSERT_EQ(m_delegate.heard.size(), 2u);
    if (c.counts) {
      ASSERT_TRUE(m_delegate.heard[0].result.has_value());
      EXPECT_EQ(m_delegate.heard[0].result->numberMatches, 1);
    } else {
      ASSERT_TRUE(m_delegate.heard[0].error.has_value());
      EXPECT_EQ(m_delegate.heard[0].error->domain, "ZKSocialLib_GKEncoding");
      EXPECT_EQ(m_delegate.heard[0].error->code, 300);
      EXPECT_EQ(m_delegate.heard[0].error->errorMessage, GCEncoding::kMatchesNotSupported);
    }
    EXPECT_EQ(m_delegate.heard[1].result->created, true);
    const std::vector<std::string> calls = MatchCalls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), c.writeCall);
  }
}

// updateMatchData takes the full text, prefix included, whereas reading hands back the token
// without it. It gives the delegate no answer, so the outcome is read from GameKit's matches and
// from isBusy.
TEST_F(GCEncodingTest, StoringTheToken) {
  const std::string m = kMarker;
  struct Case {
    const char* why;
    std::vector<GameKitMatch> matches;
    std::vector<std::string> calls;
    std::vector<std::string> dataAfter;
  } cases[] = {
      {"no match: a new one holds the text", {}, {"LoadMatches", "CreateMatch", "SaveMatchData match-1"},
       {m + "new"}},
      {"the first prefixed match holds the text already: nothing written",
       {{"a", "x"}, {"b", m + "new"}, {"c", m + "old"}},
       {"LoadMatches", "LoadMatchData a", "LoadMatchData b"},
       {"x", m + "new", m + "old"}},
      {"another text in the first prefixed match: replaced there",
       {{"b", m + "old"}, {"c", m + "older"}},
       {"LoadMatches", "LoadMatchData b", "SaveMatchData b"},
       {m + "new", m + "older"}},
      {"no prefixed match: a new one",
       {{"a", "x"}},
       {"LoadMatches", "LoadMatchData a", "CreateMatch", "SaveMatchData match-1"},
       {"x", m + "new"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    m_gameKit = std::make_unique<ScriptedGameKit>(true);
    m_host->SetGameKit(m_gameKit.get());
    m_gameKit->SignIn("p1", "Ann");
    m_gameKit->SetMatches(c.matches);
    m_delegate.heard.clear();
    m_encoding->updateMatchData(m + "new");
    Settle();
    EXPECT_TRUE(m_delegate.heard.empty());
    EXPECT_FALSE(m_encoding->isBusy());
    EXPECT_EQ(MatchCalls(), c.calls);
    std::vector<std::string> data;
    for (const GameKitMatch& match : m_gameKit->GetMatches()) data.push_back(match.data);
    EXPECT_EQ(data, c.dataAfter);
  }
}

// A save issued while a read scans waits for it: both answer as if alone.
TEST_F(GCEncodingTest, ASaveWaitsForTheReadingScan) {
  const std::string m = kMarker;
  m_gameKit->SetMatches({{"a", "x"}, {"b", m + "t1"}, {"c", m + "t2"}});
  // Holding the data loads keeps the read's scan open, so the save is certain to be pending while
  // it runs. Each round below settles up to a held load and then lets its answer go.
  m_gameKit->Hold("LoadMatchData");
  m_encoding->findMatch(1);
  m_encoding->updateMatchData(m + "saved");
  for (int i = 0; i < 3; ++i) {
    Settle();
    m_gameKit->ReleaseHeld("LoadMatchData");
  }
  Settle();
  // Nothing of the save ran before the read answered.
  const std::vector<std::string> calls = MatchCalls();
  // The search starts past the read's own listing, so it finds the one made by the save. What lies
  // before it must be the read alone, which stops at "b" and never loads "c".
  const auto secondListing = std::find(calls.begin() + 1, calls.end(), "LoadMatches");
  ASSERT_NE(secondListing, calls.end());
  EXPECT_EQ(std::vector<std::string>(calls.begin(), secondListing),
            (std::vector<std::string>{"LoadMatches", "LoadMatchData a", "LoadMatchData b"}));
  ASSERT_EQ(m_delegate.heard.size(), 1u);
  EXPECT_EQ(m_delegate.heard[0].result->matchID, "b");
  EXPECT_EQ(m_delegate.heard[0].result->matchData, "t1");
  // The save lands in the first prefixed match.
  EXPECT_EQ(m_gameKit->GetMatches()[1].data, m + "saved");
  EXPECT_EQ(m_gameKit->GetMatches()[2].data, m + "t2");
  EXPECT_FALSE(m_encoding->isBusy());
}

TEST_F(GCEncodingTest, CreatingAndDeleting) {
  const std::string m = kMarker;
  m_encoding->createMatch(5);
  Settle();
  ASSERT_EQ(m_delegate.heard.size(), 1u);
  ASSERT_TRUE(m_delegate.heard[0].result.has_value());
  EXPECT_EQ(m_delegate.heard[0].result->matchID, "match-1");
  EXPECT_TRUE(m_delegate.heard[0].result->created);
  ASSERT_EQ(m_gameKit->GetMatches().size(), 1u);
  EXPECT_EQ(m_gameKit->GetMatches()[0].data, m + *m_delegate.heard[0].result->matchData);

  m_gameKit->SetMatches({{"a", m + "p1_1"}, {"b", "x"}, {"c", m + "p1_2"}, {"d", m + "p2_1"}});
  // Deletes every match that fits, not just the first: "a" and "c" go, while "d" has the prefix
  // but another player's token and "b" has no prefix.
  m_encoding->deleteMatchContainingData(m + "p1_");
  Settle();
  std::vector<std::string> left;
  for (const GameKitMatch& match : m_gameKit->GetMatches()) left.push_back(match.matchID);
  EXPECT_EQ(left, (std::vector<std::string>{"b", "d"}));
  // Unlike the call above, this one also removes "b", whose data was never ours.
  m_encoding->deleteMatches();
  Settle();
  EXPECT_TRUE(m_gameKit->GetMatches().empty());
  EXPECT_FALSE(m_encoding->isBusy());
  EXPECT_EQ(m_delegate.heard.size(), 1u);  // deleting answers no one
}

TEST_F(GCEncodingTest, ListingErrorsReachTheDelegateUnchanged) {
  const GameKitError error{"GKErrorDomain", 3, "Network down.", "retry"};
  for (int operation = 0; operation < 3; ++operation) {
    // The failure covers a single call, so it is set again for each operation. All three list the
    // matches first, so the error arrives before any match is looked at.
    m_gameKit->FailNext("LoadMatches", error);
    m_delegate.heard.clear();
    if (operation == 0) m_encoding->findMatch(9);
    if (operation == 1) m_encoding->loadMatchWithID("a", 9);
    if (operation == 2) m_encoding->getNumberOfMatches(9);
    Settle();
    ASSERT_EQ(m_delegate.heard.size(), 1u);
    ASSERT_TRUE(m_delegate.heard[0].error.has_value());
    EXPECT_EQ(m_delegate.heard[0].error->description, "Network down.");
    EXPECT_EQ(m_delegate.heard[0].error->errorMessage, "retry");
    // A failed request must also free the queue, or later ones would wait forever.
    EXPECT_FALSE(m_encoding->isBusy());
  }
}

TEST_F(GCEncodingTest, TokensAreDistinctAndNonNegative) {
  std::set<std::string> tokens;
  for (int i = 0; i < 10000; ++i) {
    const std::string token = GCEncoding::MakeToken("p1");
    ASSERT_TRUE(IsFreshToken(token)) << token;
    // Three characters for "p1_" and 19 for the digits of 9223372036854775807.
    ASSERT_LE(token.size(), 3u + 19u);  // at most 2^63 - 1
    tokens.insert(token);
  }
  // The set drops repeats, so a single duplicate among the 10000 tokens would make it smaller.
  EXPECT_EQ(tokens.size(), 10000u);
}

}  // namespace
}  // namespace sociallib
