/*
 * Drives a FriendsManager against scripted friends lists whose loads end when the test calls
 * Finish, and against callbacks that record search, connect and delete requests. The manager gets
 * these through its Links, together with the task pool that carries its background work. Requests
 * can run on a worker, so the records are guarded by a mutex, and tests pump the pool on their own
 * thread until the expected result shows. A finished load of either list is what sets off a batch
 * of Game Center connects.
 */
#include "game/online/friends_manager.h"
#include "game/online/tests/account_test_links.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace kovo::online {
namespace {

// Writes one word per callback into the caller's vector, so that a test compares the whole
// sequence at once. The vector must outlive the listener, because the destructor writes to it too.
class RecordingFriendsListener : public FriendsListener {
 public:
  explicit RecordingFriendsListener(std::vector<std::string>* calls) : calls_(calls) {}
  void OnFriendsLoaded(FriendsListLink*) override { calls_->push_back("loaded"); }
  void OnFriendsLoadFailed() override { calls_->push_back("failed"); }
  void OnFriendsLoading() override { calls_->push_back("loading"); }
  void OnFriendsEvent() override { calls_->push_back("event"); }
  void OnFriendRequestResolved(const void*) override { calls_->push_back("resolved"); }
  void OnFriendRequestResolvedOther(const void*) override { calls_->push_back("resolved other"); }
  // Records the moment of deletion, which shows that the manager owns the listener it was given.
  ~RecordingFriendsListener() override { calls_->push_back("deleted"); }

 private:
  std::vector<std::string>* calls_;
};

// The links point at these members and the lambdas capture the fixture, so a manager has to be a
// local of the test body: it is then gone before the members are destroyed.
class FriendsManagerTest : public ::testing::Test {
 protected:
  FriendsManager::Links Links() {
    FriendsManager::Links links;
    links.friends = &friends;
    links.gameCenterFriends = &gameCenter;
    // The id comes without a network name; the connect requests are expected to carry it as
    // "gamecenter:G:me".
    links.gameCenterUserId = [] { return std::string("G:me"); };
    links.accountType = [] { return 13; };
    links.pool = &pool;
    // Answers with whatever the test has put in searchAnswer and searchResult. The answer is
    // filled in even when the result is negative, so a test can see that the manager goes by the
    // result.
    links.searchUsers = [this](const Json::Value& request, Json::Value& users) {
      std::lock_guard<std::mutex> lock(mutex);
      searches.push_back(request);
      users = searchAnswer;
      return searchResult;
    };
    links.createConnection = [this](const Json::Value& request) {
      std::lock_guard<std::mutex> lock(mutex);
      created.push_back(request);
      return 0;
    };
    // Keeps just the target's credential; deleteResult lets a test choose between success (0) and
    // failure (negative).
    links.deleteConnection = [this](const Json::Value& request) {
      std::lock_guard<std::mutex> lock(mutex);
      deleted.push_back(request["target_credential"].asString());
      return deleteResult;
    };
    return links;
  }
  // Pumps the pool until the condition holds (bounded).
  template <class Condition>
  void PumpUntil(Condition condition) {
    // The sleeps alone allow about 20 seconds before the wait gives up, so a request that never
    // comes ends in a failed assertion and not in a hang.
    for (int i = 0; i < 20000 && !condition(); ++i) {
      pool.Update();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The condition may turn true on a worker before the matching completion has run here; one
    // more update lets completions that are ready run.
    pool.Update();
    // A fatal assertion leaves just this helper, not the test. Callers that must stop there wrap
    // the call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(condition());
  }
  // Takes the lock because a worker may be appending while the test polls.
  size_t Created() {
    std::lock_guard<std::mutex> lock(mutex);
    return created.size();
  }

  TaskThread pool;
  testing::ScriptedFriendsList friends;
  testing::ScriptedFriendsList gameCenter;
  std::mutex mutex;
  std::vector<Json::Value> searches;
  std::vector<Json::Value> created;
  std::vector<std::string> deleted;
  Json::Value searchAnswer{Json::arrayValue};
  int32_t searchResult = 0;
  int32_t deleteResult = 0;
};

TEST_F(FriendsManagerTest, ListenersHearTheLoadAndAreDeletedWithTheManager) {
  std::vector<std::string> calls;
  {
    // The inner scope destroys the manager before the comparison, so that "deleted" is already in
    // the list.
    FriendsManager manager(Links());
    manager.AddListener(std::make_unique<RecordingFriendsListener>(&calls));
    manager.Start();
    EXPECT_EQ(friends.loads, 1);
    friends.Finish(false);
    // Four codes are sent, but the expected list has three entries between "failed" and "loaded".
    manager.NotifyListeners(2);
    manager.NotifyListeners(3);
    manager.NotifyListeners(-1);
    manager.NotifyListeners(4);
    friends.Finish(true);
  }
  EXPECT_EQ(calls, (std::vector<std::string>{"loading", "failed", "resolved", "resolved other", "event", "loaded",
                                             "deleted"}));
}

TEST_F(FriendsManagerTest, FriendsIdsJoinWithCommas) {
  FriendsManager manager(Links());
  EXPECT_EQ(manager.GetFriendsIds(), "");
  friends.ids = {"facebook:A"};
  EXPECT_EQ(manager.GetFriendsIds(), "facebook:A");
  friends.ids = {"facebook:A", "facebook:B"};
  EXPECT_EQ(manager.GetFriendsIds(), "facebook:A,facebook:B");
}

// With 120 waiting friends and 50 per load, the first two loads ask 0-49 and 50-99. The third has
// 20 left that were never asked (100-119) and fills up with the 30 that have waited longest
// (0-29); the fourth goes on with 30-79.
TEST_F(FriendsManagerTest, GameCenterFriendsGoFiftyPerLoadTheNeverAskedFirst) {
  FriendsManager manager(Links());
  for (int i = 0; i < 120; ++i) gameCenter.ids.push_back("G:" + std::to_string(i));
  gameCenter.ids.push_back("G:known");
  friends.ids = {"gamecenter:G:known"};
  manager.Start();
  // The status is set by hand, without a Finish, so the first batch is set off by the friends list
  // alone.
  gameCenter.status = FriendsListLink::kLoaded;
  friends.Finish(true);
  ASSERT_NO_FATAL_FAILURE(PumpUntil([&] { return Created() == 50; }));
  gameCenter.Finish(true);
  ASSERT_NO_FATAL_FAILURE(PumpUntil([&] { return Created() == 100; }));
  friends.Finish(true);
  ASSERT_NO_FATAL_FAILURE(PumpUntil([&] { return Created() == 150; }));
  gameCenter.Finish(true);
  ASSERT_NO_FATAL_FAILURE(PumpUntil([&] { return Created() == 200; }));
  std::set<std::string> targets;
  for (const Json::Value& request : created) {
    EXPECT_EQ(request["requester_credential"].asString(), "gamecenter:G:me");
    EXPECT_EQ(request["required_approval"].asString(), "False");
    EXPECT_EQ(request["connection_type"].asInt(), 0);
    targets.insert(request["target_credential"].asString());
  }
  // The requests of one load run on a worker channel; their order within the load is not fixed.
  auto asked = [&](size_t from, size_t to) {
    // Compares one load's slice of the records as a set, since each load adds exactly 50 entries
    // but in no fixed order.
    std::set<std::string> names;
    for (size_t i = from; i < to; ++i) names.insert(created[i]["target_credential"].asString());
    return names;
  };
  auto friendsFrom = [](std::initializer_list<std::pair<int, int>> ranges) {
    std::set<std::string> names;
    for (const auto& [first, last] : ranges) {
      for (int i = first; i <= last; ++i) names.insert("gamecenter:G:" + std::to_string(i));
    }
    return names;
  };
  EXPECT_EQ(targets.size(), 120u) << "every waiting friend asked, the known friend never";
  EXPECT_EQ(targets.count("gamecenter:G:known"), 0u);
  // 200 requests went out, but the counter gives the 120 different friends, so retries do not
  // raise it.
  EXPECT_EQ(manager.GetConnectsSentThisRun(), 120u);
  EXPECT_EQ(asked(0, 50), friendsFrom({{0, 49}}));
  EXPECT_EQ(asked(50, 100), friendsFrom({{50, 99}}));
  EXPECT_EQ(asked(100, 150), friendsFrom({{100, 119}, {0, 29}})) << "the never asked first, then the longest waiting";
  EXPECT_EQ(asked(150, 200), friendsFrom({{30, 79}})) << "the next load goes on where the retries stopped";
}

// The friends list decides who is still waiting, not the success of the request: both connects
// return 0, yet "G:b" is asked again because it is missing from the reloaded list.
TEST_F(FriendsManagerTest, AGameCenterFriendNotYetConnectedIsAskedForAgainOnTheNextLoad) {
  FriendsManager manager(Links());
  gameCenter.ids = {"G:a", "G:b"};
  manager.Start();
  gameCenter.status = FriendsListLink::kLoaded;
  friends.Finish(true);
  PumpUntil([&] { return Created() == 2; });
  friends.ids = {"gamecenter:G:a"};
  gameCenter.Finish(true);
  ASSERT_NO_FATAL_FAILURE(PumpUntil([&] { return Created() == 3; }));
  EXPECT_EQ(created[2]["target_credential"].asString(), "gamecenter:G:b") << "the connection has not appeared yet";
  friends.ids = {"gamecenter:G:a", "gamecenter:G:b"};
  friends.Finish(true);
  // The condition holds at once, so the loop is skipped and just the final update runs.
  PumpUntil([] { return true; });
  EXPECT_EQ(Created(), 3u) << "both connected: nothing more to ask";
}

TEST_F(FriendsManagerTest, OneSearchAtATimeWithItsLimitCapped) {
  FriendsManager manager(Links());
  searchAnswer = Json::Value(Json::arrayValue);
  Json::Value user;
  user["credential"] = "facebook:1";
  searchAnswer.append(user);
  searchAnswer.append(Json::Value(Json::objectValue));  // no credential: skipped
  Json::Value empty;
  empty["credential"] = "";
  searchAnswer.append(empty);
  // The limit of 500 is cut to 100. The second call comes while this search is running, so it gets
  // the same request back and its own limit of 3 is ignored.
  const Json::Value* first = manager.RequestRandomFriends(500);
  const Json::Value* second = manager.RequestRandomFriends(3);
  EXPECT_EQ(first, second);
  EXPECT_EQ((*first)["limit"].asUInt(), 100u);
  EXPECT_EQ((*first)["name"].asString(), "random");
  PumpUntil([&] { return !manager.IsRequestingRandomFriends(); });
  EXPECT_EQ(searches.size(), 1u);
  EXPECT_EQ(manager.GetFoundCredentials(), std::vector<std::string>{"facebook:1"});
  EXPECT_EQ(manager.GetFoundUsers().size(), 1u);
  // Set while no search is running. The answer still holds a valid user, so what matters in the
  // next search is the negative result.
  searchResult = -5;
  manager.RequestRandomFriends(3);
  PumpUntil([&] { return !manager.IsRequestingRandomFriends(); });
  EXPECT_EQ(manager.GetFoundCredentials(), std::vector<std::string>{"facebook:1"}) << "a failed search keeps the old results";
}

TEST_F(FriendsManagerTest, DeleteFriendReloadsOnlyOnSuccessAndMovesKeepTheCredentials) {
  FriendsManager manager(Links());
  friends.status = FriendsListLink::kLoaded;
  manager.DeleteFriend("facebook:9");
  EXPECT_TRUE(manager.IsDeletingAFriend());
  PumpUntil([&] { return !manager.IsDeletingAFriend(); });
  // Start is not called in this test, so the one load counted here comes from the successful
  // delete.
  EXPECT_EQ(friends.loads, 1);
  deleteResult = -1;
  manager.DeleteFriend("facebook:8");
  PumpUntil([&] { return !manager.IsDeletingAFriend(); });
  EXPECT_EQ(friends.loads, 1) << "a failed delete does not reload";

  // Only marks the credential as asked in this session; no connect is sent, which is why created
  // holds just the two restored friends further down.
  manager.AddFriendRequestToCache("facebook:7");
  EXPECT_TRUE(manager.HasSentAFriendRequestThisSession("facebook:7"));
  EXPECT_FALSE(manager.HasSentAFriendRequestThisSession("facebook:6"));

  friends.ids = {"facebook:A", "facebook:B"};
  // Drops the two single deletes above, so that the list shows what RemoveAllFriends does.
  deleted.clear();
  // Checked without pumping: the deletes have been made by the time the call returns. deleteResult
  // is still -1 here, and both credentials are remembered for the restore all the same.
  manager.RemoveAllFriends();
  EXPECT_EQ(deleted, (std::vector<std::string>{"facebook:A", "facebook:B"}));
  // The remembered friends are connected to the credential given here, in the order they were
  // removed.
  manager.RestoreRemovedFriends("iphone:me");
  ASSERT_EQ(created.size(), 2u);
  EXPECT_EQ(created[1]["requester_credential"].asString(), "iphone:me");
  EXPECT_EQ(created[1]["target_credential"].asString(), "facebook:B");
}

}  // namespace
}  // namespace kovo::online
