#include "game/online/game_friends_listener.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "game/online/account_managers.h"
#include "game/online/game_online_manager.h"
#include "game/online/tests/account_managers_fixture.h"
#include "game/profile/player_profile.h"
#include "game/tracking/tests/tracking_fixture.h"

namespace kovo::online::testing {
namespace {

constexpr int32_t kLoadingTimesEvent = 51903;
constexpr int32_t kFriendInteractionEvent = 51811;

// The game online manager over real account managers: its start-up registers the friends listener
// with their friends manager, whose events it tracks; the storage service is scripted.
class GameFriendsListenerTest : public GameOnlineOverAccountsTest {
 protected:
  void SetUp() override {
    GameOnlineOverAccountsTest::SetUp();
    tracking::test::ProcessTracking& tracking = tracking::test::ProcessTracking::Install();
    sink = &tracking.sink;
    clock = &tracking.clock;
    game.leagueProfiles = [this](int32_t accountType, const std::string& credential, Json::Value& profiles) {
      std::unique_lock<std::mutex> lock(storageMutex);
      ++inFlight;
      asked.push_back(std::to_string(accountType) + " " + credential);
      storageReleased.wait(lock, [&] { return answerNow; });
      profiles = storageProfiles;
      const int32_t result = storageResult;
      --inFlight;
      storageReleased.notify_all();
      return result;
    };
    // Far beyond any answer of the scripted service, so only a held answer reaches the limit.
    game.leagueWaitLimitMs = 600000;
  }
  void TearDown() override {
    Release();
    {
      // A late answer's worker reads the fixture's profiles: it ends before they go.
      std::unique_lock<std::mutex> lock(storageMutex);
      storageReleased.wait(lock, [&] { return inFlight == 0; });
    }
    GameOnlineOverAccountsTest::TearDown();
    tracking::GameTrackingManager::GetInstance().Reset();
  }
  GameFriendsListener& Listener() {
    online = std::make_unique<GameOnlineManager>(game);
    online->Init("standard", "", "");
    accounts.SetOnlineManager(online.get());
    EXPECT_NE(online->GetFriendsListener(), nullptr);
    return *online->GetFriendsListener();
  }
  // Lets the scripted storage service answer.
  void Release() {
    std::lock_guard<std::mutex> lock(storageMutex);
    answerNow = true;
    storageReleased.notify_all();
  }
  std::vector<std::string> Loadings() const {
    std::vector<std::string> found;
    for (const auto& event : sink->Of(kLoadingTimesEvent)) found.push_back(event.at(0) + " " + event.at(1));
    return found;
  }

  tracking::test::RecordingSink* sink = nullptr;
  tracking::test::FakeClock* clock = nullptr;

  std::mutex storageMutex;
  std::condition_variable storageReleased;
  bool answerNow = true;
  int inFlight = 0;
  int32_t storageResult = 0;
  Json::Value storageProfiles{Json::arrayValue};
  std::vector<std::string> asked;
};

// A load that starts and succeeds reports its time under 124905, one that fails under 124906;
// a second Init registers nothing more.
TEST_F(GameFriendsListenerTest, FriendsLoadsAreTimedUnderTheirOutcome) {
  Listener();
  online->Init("standard", "", "");
  FriendsManager& manager = *accounts.GetFriendsManager();
  clock->steady = 1000;
  manager.NotifyListeners(FriendsListener::kLoading);
  clock->steady = 1004.5;
  manager.NotifyListeners(FriendsListener::kLoadFailed);
  manager.NotifyListeners(FriendsListener::kLoading);
  clock->steady = 1006;
  manager.NotifyListeners(FriendsListener::kLoaded, &friends);
  manager.NotifyListeners(FriendsListener::kUnknown);
  EXPECT_EQ(Loadings(), (std::vector<std::string>{"i:124906 i:5", "i:124905 i:2"}));
}

// Only friend requests (CONNECTION_APPROVAL) answered in the menus are tracked.
TEST_F(GameFriendsListenerTest, AnsweredFriendRequestsAreTracked) {
  Listener();
  FriendsManager& manager = *accounts.GetFriendsManager();
  const FriendRequestEvent friendRequest;
  FriendRequestEvent other;
  other.type = 3;
  manager.NotifyListeners(FriendsListener::kRequestResolved, &friendRequest);
  manager.NotifyListeners(FriendsListener::kRequestResolvedOther, &friendRequest);
  manager.NotifyListeners(FriendsListener::kRequestResolved, &other);
  manager.NotifyListeners(FriendsListener::kRequestResolvedOther, nullptr);
  std::vector<std::string> actions;
  for (const auto& event : sink->Of(kFriendInteractionEvent)) actions.push_back(event.at(0));
  EXPECT_EQ(actions, (std::vector<std::string>{"i:164520", "i:164521"}));
}

// The league points of the first profile; a missing field, a failure, no profile and an answer
// slower than the wait limit give 0.
TEST_F(GameFriendsListenerTest, LeaguePointsComeFromTheFirstProfileOrAreZero) {
  GameFriendsListener& listener = Listener();
  struct Case {
    const char* why;
    const char* profiles;
    int32_t result;
    int32_t points;
  };
  const Case cases[] = {
      {"the first profile", R"([{"_league":{"currentLeaguePoints":420}},{"_league":{"currentLeaguePoints":7}}])", 0,
       420},
      {"no league field", R"([{"xp":5}])", 0, 0},
      {"no profile", "[]", 0, 0},
      {"a failed request", R"([{"_league":{"currentLeaguePoints":420}}])", 500, 0},
      {"points that are no number", R"([{"_league":{"currentLeaguePoints":"many"}}])", 0, 0},
      {"points past the range", R"([{"_league":{"currentLeaguePoints":1e20}}])", 0, 2147483647},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Json::Reader().parse(c.profiles, storageProfiles);
    storageResult = c.result;
    EXPECT_EQ(listener.GetFriendLeaguePoints("fb:42"), c.points);
  }
  EXPECT_EQ(asked.front(), std::to_string(kAnonymousAccount) + " fb:42");

  // The service holds its answer past the limit: 0, and the late answer is dropped.
  answerNow = false;
  listener.SetWaitLimitMs(50);
  Json::Reader().parse(R"([{"_league":{"currentLeaguePoints":9}}])", storageProfiles);
  storageResult = 0;
  EXPECT_EQ(listener.GetFriendLeaguePoints("fb:slow"), 0);
  Release();
}

// A job that holds its channel until released, and counts itself done.
struct Holders {
  std::mutex mutex;
  std::condition_variable changed;
  bool release = false;
  int done = 0;
  // On the game thread.
  int completed = 0;
};

class HoldingTask : public OnlineTask {
 public:
  explicit HoldingTask(Holders& holders) : holders_(holders) {}
  void Run() override {
    std::unique_lock<std::mutex> lock(holders_.mutex);
    holders_.changed.wait(lock, [&] { return holders_.release; });
    ++holders_.done;
    holders_.changed.notify_all();
  }
  void OnComplete() override { ++holders_.completed; }

 private:
  Holders& holders_;
};

// The request runs on the manager's task pool: while every channel is busy it waits there, the
// caller gives up at the limit, and the cancelled request is never sent once it gets a channel;
// the next request is answered.
TEST_F(GameFriendsListenerTest, AGivenUpLeagueRequestWaitingOnThePoolIsNeverSent) {
  GameFriendsListener& listener = Listener();
  Holders holders;
  for (int i = 0; i < TaskThread::kChannelCount; ++i) pool.Submit(new HoldingTask(holders));
  listener.SetWaitLimitMs(50);
  EXPECT_EQ(listener.GetFriendLeaguePoints("fb:queued"), 0);
  {
    std::lock_guard<std::mutex> lock(holders.mutex);
    holders.release = true;
    holders.changed.notify_all();
  }
  // The holders complete as their workers hand them back; the waiting request starts on the first
  // channel freed.
  for (int frame = 0; frame < 60000 && holders.completed < TaskThread::kChannelCount; ++frame) {
    pool.Update();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(holders.completed, TaskThread::kChannelCount);
  listener.SetWaitLimitMs(600000);
  Json::Reader().parse(R"([{"_league":{"currentLeaguePoints":12}}])", storageProfiles);
  EXPECT_EQ(listener.GetFriendLeaguePoints("fb:after"), 12);
  // Waits for the started request's job.
  pool.Shutdown();
  EXPECT_EQ(asked, std::vector<std::string>{std::to_string(kAnonymousAccount) + " fb:after"});
}

// A loaded friends list marks the invited friends found in it as joined and counts them once.
TEST(GameFriendsListenerInvites, TheLoadedListMarksInvitedFriendsAsJoined) {
  profile::PlayerProfile profile;
  Json::Value document;
  ASSERT_TRUE(Json::Reader().parse(
      R"({"_socialData":{"friendInvitesStatus":{"facebook:1":false,"facebook:2":true,"facebook:3":false,)"
      R"("facebook:4":"damaged"},"successfulFriendInviteCount":2}})",
      document));
  profile.ApplyJson(document);
  ASSERT_EQ(profile::PlayerProfile::Get(), &profile);
  GameFriendsListener listener(GameFriendsListener::Links{});
  ScriptedFriendsList list;
  list.ids = {"facebook:1", "facebook:2", "facebook:4", "facebook:9"};
  listener.OnFriendsLoaded(&list);
  EXPECT_EQ(profile.GetSuccessfulFriendInviteCount(), 4) << "1 and 4 joined; 2 had; 3 is no friend";
  listener.OnFriendsLoaded(&list);
  EXPECT_EQ(profile.GetSuccessfulFriendInviteCount(), 4) << "each counted once";
  Json::Value saved;
  profile.BuildJson(saved);
  const Json::Value& invites = saved["_socialData"]["friendInvitesStatus"];
  EXPECT_TRUE(invites["facebook:1"].asBool());
  EXPECT_FALSE(invites["facebook:3"].asBool());
  EXPECT_FALSE(invites.isMember("facebook:9")) << "only invited friends are kept";
}

// The random-friends request goes to the friends manager once while it runs.
TEST_F(GameFriendsListenerTest, RandomFriendsAreRequestedOnceWhileRunning) {
  GameFriendsListener& listener = Listener();
  EXPECT_FALSE(listener.IsRequestingRandomFriends());
  listener.RequestRandomFriends(5);
  EXPECT_TRUE(listener.IsRequestingRandomFriends());
  listener.RequestRandomFriends(8);
  EXPECT_TRUE(listener.IsRequestingRandomFriends());
  EXPECT_TRUE(listener.GetCurrentRandomFriends().empty());
}

}  // namespace
}  // namespace kovo::online::testing
