// The main player's Game Center friends made connections against the loopback social service:
// the cached known list, the connections and received requests read, accepts before connection
// requests, one request per step of five seconds driven by the elapsed time passed in.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <list>
#include <string>
#include <vector>

#include "social_framework/cache.h"
#include "social_framework/game_center_friends.h"
#include "social_framework/tests/cache_test_support.h"
#include "social_framework/tests/online/main_player_fixture.h"

namespace socialframework {
namespace {

std::string OneLine(const Json::Value& value) {
  std::string text = Json::FastWriter().write(value);
  for (char& c : text) c = c == '\n' ? ' ' : c;
  return text;
}

Json::Value Scripted(const std::string& path, int status, const std::string& body) {
  Json::Value answer;
  answer["path"] = path;
  answer["status"] = status;
  answer["body"] = body;
  return answer;
}

constexpr char kConnections[] = "/maravel/accounts/me/connections/friend";
constexpr char kRequests[] = "/maravel/accounts/me/requests";

class GameCenterFriends : public MainPlayer {
 protected:
  void SetUp() override {
    MainPlayer::SetUp();
    if (HasFatalFailure()) return;
    LogInWithFacebook();
    OnlineService::Get().ClearServices();
    sync = player->GetGameCenterFriendsSync();
    ASSERT_NE(sync, nullptr);
    ASSERT_EQ(player->GetAccountId(), "acc-1");
  }
  static void Script(const std::vector<Json::Value>& answers) {
    Json::Value list(Json::arrayValue);
    for (const Json::Value& answer : answers) list.append(answer);
    OnlineService::Get().SetServiceAnswers(OneLine(list));
  }
  void Friends(const std::vector<std::string>& ids) {
    wrappers[kGameCenter]->answers[sociallib::SNS_REQUEST_TYPE_FRIENDS].strings = ids;
  }
  // Frames that pass no time: the answers come, the step timer stands still.
  static void FramesUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 5000 && !done(); ++i) {
      Framework::Update(0);
      usleep(1000);
    }
  }
  // The social requests other than the listing reads: method, path and the form's target.
  static std::vector<std::string> Sent() {
    std::vector<std::string> out;
    for (const Json::Value& record : OnlineService::Get().ServiceLog()) {
      if (record["method"].asString() != "POST") continue;
      std::string line = record["path"].asString();
      const std::string body = record["body"].asString();
      const size_t at = body.find("target_credential=");
      if (at != std::string::npos) line += " " + body.substr(at + 18, body.find('&', at) - at - 18);
      out.push_back(line);
    }
    return out;
  }
  // The listing reads under the path.
  static int Reads(const std::string& path) {
    int count = 0;
    for (const Json::Value& record : OnlineService::Get().ServiceLog()) {
      count += record["method"].asString() == "GET" && record["path"].asString().rfind(path, 0) == 0;
    }
    return count;
  }
  std::string KnownFile() const { return testing::ReadFile(cachesFolder + "/sf_cache/gamecenter_friends/acc-1"); }
  void WaitForKnownFile(const std::string& text) {
    for (int i = 0; i < 3000 && KnownFile() != text; ++i) {
      Framework::Update(0);
      usleep(1000);
    }
  }

  GameCenterFriendsSync* sync = nullptr;
};

TEST_F(GameCenterFriends, AcceptsFirstThenAsksTheUnconnectedFiveSecondsApart) {
  Friends({"g1", "g2", "g3"});
  const std::string requests = R"([
      {"id": "r1", "type": "connection_approval", "connection_type": "friend",
       "requester": {"credential": "gamecenter:g3"}},
      {"id": "r2", "type": "connection_approval", "connection_type": "friend",
       "requester": {"credential": "facebook:stranger"}},
      {"id": "r3", "type": "connection_approval", "connection_type": "follow",
       "requester": {"credential": "gamecenter:g1"}},
      {"id": "r4", "type": "connection_approval", "connection_type": "friend", "requester": "gamecenter:g1"}
  ])";
  Script({Scripted(kConnections, 200, R"([{"credential": "gamecenter:g2"}, {"name": "no credential"}])"),
          Scripted(kRequests, 200, requests)});
  sync->Start();
  FramesUntil([&] { return !sync->IsRunning() || !sync->GetToAccept().empty(); });
  EXPECT_EQ(sync->GetToRequest(), std::vector<std::string>({"g1", "g3"}));
  EXPECT_EQ(sync->GetKnown(), std::vector<std::string>({"gamecenter:g2"})) << "the connected one known at once";
  WaitForKnownFile("gamecenter:g2 ");
  EXPECT_EQ(KnownFile(), "gamecenter:g2 ");

  // Only the Game Center friend's request of type "friend" is accepted, before any connection
  // request; its answer ends the run.
  FramesUntil([&] { return !sync->IsRunning(); });
  EXPECT_FALSE(sync->IsRunning());
  EXPECT_FALSE(player->HasFriendsImportFailed(kGameCenter));
  EXPECT_EQ(Sent(), std::vector<std::string>({"/maravel/accounts/me/requests/r1/accept"}));

  // The first connection request goes at the next step, the second 5000 ms later: the first
  // answered 409 (remembered), the second 500 (not).
  Script({Scripted(kConnections, 409, "{}"), Scripted(kConnections, 500, "{}")});
  Framework::Update(1);  // the timer ran out with the accept: 4999 ms are left
  FramesUntil([] { return Sent().size() >= 1; });
  EXPECT_EQ(Sent().size(), 1u);
  Framework::Update(4998);
  FramesUntil([] { return false; });  // long enough for a request that should not go
  EXPECT_EQ(Sent().size(), 1u) << "the step is not over";
  Framework::Update(1);
  FramesUntil([] { return Sent().size() >= 2; });
  ASSERT_EQ(Sent().size(), 2u);
  Framework::Update(5000);
  FramesUntil([] { return Sent().size() >= 3; });
  EXPECT_EQ(Sent(), std::vector<std::string>({"/maravel/accounts/me/requests/r1/accept",
                                              "/maravel/accounts/me/connections/friend gamecenter%3Ag1",
                                              "/maravel/accounts/me/connections/friend gamecenter%3Ag3"}));
  FramesUntil([&] { return CallbackQueue::GetPendingCount() == 0; });
  EXPECT_EQ(sync->GetKnown(), std::vector<std::string>({"gamecenter:g2", "gamecenter:g1"}));
  WaitForKnownFile("gamecenter:g2 gamecenter:g1 ");
  EXPECT_EQ(KnownFile(), "gamecenter:g2 gamecenter:g1 ") << "the stored form: each text and a blank";
}

TEST_F(GameCenterFriends, KnownFriendsAndNoFriendsGoStraightToTheRequests) {
  struct Case {
    const char* why;
    std::vector<std::string> friends;
    const char* cached;  // the known list in the cache, null for none
  };
  const std::vector<Case> cases = {
      {"every friend in the cached known list", {"g1", "g2"}, "gamecenter:g2\ngamecenter:g1  "},
      {"no Game Center friends", {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    OnlineService::Get().ClearServices();
    Friends(c.friends);
    gameCenter->GetFriends()->Unload();  // the list is asked again
    CacheRef cache(Framework::GetCache(), GameCenterFriendsSync::kCacheName);
    if (c.cached != nullptr) {
      ASSERT_TRUE(cache.Add("acc-1", testing::DataOf(c.cached)).IsOk());
      for (int i = 0; i < 3000 && cache.Open("acc-1").GetState() != CacheEntry::kInMemory; ++i) {
        Framework::Update(0);
        usleep(1000);
      }
      cache.Open("acc-1").Unload();  // on disk only: the run reads it first
    }
    sync->Start();
    FramesUntil([&] { return !sync->IsRunning(); });
    EXPECT_FALSE(sync->IsRunning());
    EXPECT_FALSE(player->HasFriendsImportFailed(kGameCenter));
    EXPECT_EQ(Reads(kConnections), 0) << "no connection list asked";
    EXPECT_EQ(Reads(kRequests), 1);
    EXPECT_TRUE(sync->GetToRequest().empty());
    EXPECT_TRUE(Sent().empty());
  }
}

// A new run while the previous run's read of the known list is under way: a running read is waited
// for and its list used; a read that failed unheard does not hold the run.
TEST_F(GameCenterFriends, ANewRunDuringTheKnownListsReadNeitherLosesNorWaitsForever) {
  Friends({"g1", "g2"});
  CacheRef cache(Framework::GetCache(), GameCenterFriendsSync::kCacheName);
  const std::string file = cachesFolder + "/sf_cache/gamecenter_friends/acc-1";
  const auto onDiskOnly = [&](const std::string& text) {
    ASSERT_TRUE(cache.Add("acc-1", testing::DataOf(text)).IsOk());
    for (int i = 0; i < 3000 && cache.Open("acc-1").GetState() != CacheEntry::kInMemory; ++i) {
      Framework::Update(0);
      usleep(1000);
    }
    ASSERT_TRUE(cache.Open("acc-1").Unload().IsOk());
  };
  const auto pendingCount = [&] {
    const std::list<CacheRequestHandle>* pending = cache.GetCache()->GetPending("acc-1");
    return pending != nullptr ? pending->size() : 0u;
  };

  // Running: the data file is a FIFO the test writes the list into once both runs have started.
  onDiskOnly("gamecenter:g1 ");
  ASSERT_EQ(unlink(file.c_str()), 0);
  ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
  sync->Start();
  const auto running = [&] {
    const std::list<CacheRequestHandle>* pending = cache.GetCache()->GetPending("acc-1");
    return pending != nullptr && !pending->empty() && pending->front()->GetState() == CacheRequest::kRunning;
  };
  for (int i = 0; i < 200000 && !running(); ++i) usleep(100);
  ASSERT_TRUE(running());
  sync->Start();
  ASSERT_EQ(std::system(("printf 'gamecenter:g1 gamecenter:g2 ' > '" + file + "'").c_str()), 0);
  FramesUntil([&] { return !sync->IsRunning(); });
  EXPECT_FALSE(sync->IsRunning());
  EXPECT_EQ(sync->GetKnown(), std::vector<std::string>({"gamecenter:g1", "gamecenter:g2"})) << "the list read";
  EXPECT_EQ(Reads(kConnections), 0) << "every friend known";
  EXPECT_TRUE(cache.Contains("acc-1")) << "the list kept";

  // Failed unheard: the run that asked went, its read failed with nobody to hear it.
  ASSERT_TRUE(cache.Open("acc-1").Unload().IsOk());
  ASSERT_EQ(unlink(file.c_str()), 0);
  sync->Start();
  sync->Reset();
  FramesUntil([&] { return pendingCount() == 0; });
  ASSERT_EQ(cache.Open("acc-1").GetState(), CacheEntry::kReading);
  OnlineService::Get().ClearServices();
  sync->Start();
  FramesUntil([&] { return !sync->IsRunning(); });
  EXPECT_FALSE(sync->IsRunning()) << "the run ends";
  EXPECT_EQ(Reads(kConnections), 1) << "nothing known: the connections asked";
}

TEST_F(GameCenterFriends, AFailedListingEndsTheRunFailed) {
  Friends({"g1"});
  Script({Scripted(kConnections, 500, "{}")});
  sync->Start();
  FramesUntil([&] { return !sync->IsRunning(); });
  EXPECT_FALSE(sync->IsRunning());
  EXPECT_TRUE(player->HasFriendsImportFailed(kGameCenter));
  EXPECT_EQ(Reads(kRequests), 0);
}

TEST_F(GameCenterFriends, TheKnownListReadsAtWhiteSpace) {
  struct Case {
    std::string text;
    std::vector<std::string> known;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {"gamecenter:a ", {"gamecenter:a"}},
      {"  gamecenter:a\tgamecenter:b\n\ngamecenter:c", {"gamecenter:a", "gamecenter:b", "gamecenter:c"}},
      {std::string("x\0y z", 5), {std::string("x\0y", 3), "z"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseKnownList(reinterpret_cast<const uint8_t*>(c.text.data()), c.text.size()), c.known) << c.text;
  }
  EXPECT_EQ(FormatKnownList({"gamecenter:a", "gamecenter:b"}), "gamecenter:a gamecenter:b ");
}

}  // namespace
}  // namespace socialframework
