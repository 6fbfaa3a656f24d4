#include "game/online/game_online_manager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <utility>

#include "game/online/online_game_config.h"
#include "game/online/online_language.h"
#include "game/online/online_texts.h"
#include "game/online/storage_manager.h"
#include "game/online/words_filter.h"
#include "game/online/tests/online_manager_fixture.h"
#include "game/online/tests/recording_achievement_services.h"
#include "game/online/tests/recording_config_service.h"
#include "game/online/tests/recording_game_player.h"
#include "game/app/date_time.h"
#include "game/profile/player_profile.h"
#include "game/profile/profile_save_files.h"
#include "libs/oi/offline_store.h"
#include "game/tracking/game_tracking_manager.h"
#include "game/tracking/tests/tracking_fixture.h"
#include "libs/ostrum/source/tests/crm_fixture.h"
#include "libs/flinta/tests/recording_movie.h"
#include "social_framework/leaderboard_manager.h"
#include "host/system_url.h"
#include "social_framework/leaderboard.h"
#include "social_framework/leaderboard_range.h"

namespace kovo::online::testing {
namespace {

// The players side as the scenario sets it; records what it is asked.
class ScriptedPlayer : public RecordingGamePlayer {
 public:
  bool IsFrameworkReady() override { return frameworkReady; }
  bool IsMainPlayerLoggedIn() override { return loggedIn; }
  int32_t InitUserProfile(int32_t accountType) override {
    RecordingGamePlayer::InitUserProfile(accountType);
    return userProfileResult;
  }
  int Count(const std::string& call) const { return static_cast<int>(std::count(calls.begin(), calls.end(), call)); }
  bool frameworkReady = true;
  bool loggedIn = false;
  int32_t userProfileResult = 0;
};

// The configuration service: each refresh answers the next scripted result at the next update.
class ScriptedConfig : public RecordingConfigService {
 public:
  void RequestRefresh(std::function<void(int32_t)> answer) override {
    ++refreshes;
    pending.push_back(std::move(answer));
  }
  void StartCrm(int32_t accountType, const std::string& languageCode, const std::string& actionParameters,
                std::function<void(int32_t, const std::string&)> onAction, std::function<void()> done) override {
    crmAction = onAction;
    RecordingConfigService::StartCrm(accountType, languageCode, actionParameters, std::move(onAction),
                                     std::move(done));
  }
  int32_t GetConfigCount() override { return count; }
  std::string GetCurrentConfigText() override { return text; }
  void Update() override {
    RecordingConfigService::Update();
    std::vector<std::function<void(int32_t)>> due;
    due.swap(pending);
    for (auto& answer : due) {
      const int32_t result = results.empty() ? 0 : results.front();
      if (!results.empty()) results.erase(results.begin());
      answer(result);
    }
  }
  std::vector<int32_t> results;
  std::vector<std::function<void(int32_t)>> pending;
  std::function<void(int32_t, const std::string&)> crmAction;
  int32_t count = 1;
  int refreshes = 0;
  std::string text = R"({"game":{"_gameConfig":{"globals":{"price":5000000000}}}})";
};

class GameOnlineManagerTest : public OnlineManagerTest {
 protected:
  void SetUp() override {
    OnlineManagerTest::SetUp();
    OnlineGameConfig::SetRoot(Json::Value());
    game.base = neighbours;
    game.config = &config;
    game.player = &player;
    game.monotonicMs = [this] { return nowMs; };
    game.isReachable = [this] { return reachable; };
    game.showAlert = [this](const std::string& message, const std::string& button, AlertFunctor* functor) {
      alerts.push_back(button + ": " + message);
      lastButton = functor;
    };
    game.printMilestone = [](const std::string&) {};
  }
  void TearDown() override {
    online.reset();
    OnlineGameConfig::SetRoot(Json::Value());
    OnlineManagerTest::TearDown();
  }
  GameOnlineManager& MakeGame() {
    online = std::make_unique<GameOnlineManager>(game);
    return *online;
  }
  template <class Condition>
  bool Until(Condition condition) {
    return UpdateManagerUntil(*online, condition);
  }
  bool Reached(const char* milestone) {
    const auto& list = online->GetMilestones();
    return std::find(list.begin(), list.end(), milestone) != list.end();
  }
  // Init with a cached data center, through the client start.
  GameOnlineManager& StartedGame() {
    CacheDataCenter("eu-west");
    GameOnlineManager& manager = MakeGame();
    manager.Init("standard", "", "");
    EXPECT_TRUE(Until([&] { return Reached("OSTRUM_INITIALIZED"); }));
    return manager;
  }

  ScriptedPlayer player;
  ScriptedConfig config;
  GameOnlineNeighbours game;
  std::unique_ptr<GameOnlineManager> online;
  int64_t nowMs = 1000000;
  bool reachable = true;
  std::vector<std::string> alerts;
  AlertFunctor* lastButton = nullptr;
};

TEST_F(GameOnlineManagerTest, StartUpReachesEveryMilestoneInOrder) {
  GameOnlineManager& manager = StartedGame();
  EXPECT_EQ(player.Count("login anonymous"), 1);
  player.loginListener(1);
  EXPECT_TRUE(manager.IsLoginHandled());
  ASSERT_TRUE(Until([&] { return Reached("CRM_INIT_FINISHED"); }));
  const std::vector<std::string> expected = {"INIT_BEGIN",
                                             "OSTRUM_INITIALIZED",
                                             "LOGIN_FINISHED",
                                             "STANDARD_PROFILE_CHECK_FINISHED",
                                             "REFRESH_CONFIG_FINISHED",
                                             "CRM_INIT_FINISHED"};
  EXPECT_EQ(manager.GetMilestones(), expected);
  // The first configuration became the process's root, its large integer whole.
  EXPECT_EQ(OnlineGameConfig::GetRoot()["globals"]["price"].asInt64(), 5000000000LL);
  EXPECT_TRUE(alerts.empty());
  framework.profileLoaded = true;
  EXPECT_TRUE(manager.CanUseOnlineFeatures());
  ASSERT_TRUE(Until([&] { return manager.GetStandardProfileReadyCount() == 1; }));
  for (int frame = 0; frame < 5; ++frame) manager.Update(33);
  EXPECT_EQ(manager.GetStandardProfileReadyCount(), 1);
  // The ready profile's step made the words filter the menus use.
  EXPECT_NE(WordsFilter::Find(), nullptr);
}

// The start-up's connection to the online services is tracked once per process ("Connect to Fed
// services"), with the device account's name, when the player's standard profile is first ready;
// a failed client start is tracked as a failure.
// The manager updates the user leaderboard every frame, as the menus update their own boards: a
// range released on it goes at the next update.
TEST_F(GameOnlineManagerTest, TheUpdateKeepsTheUserLeaderboard) {
  using socialframework::Leaderboard;
  GameOnlineManager& manager = MakeGame();
  manager.Update(33);  // without the framework's leaderboards: nothing to update
  socialframework::LeaderboardManager boards;
  manager.Update(33);
  EXPECT_TRUE(boards.GetGlobalBoards().empty()) << "the update makes no board of its own";
  socialframework::LeaderboardParams params;
  params.name = GameOnlineManager::kUserLeaderboardName;
  params.sortType = Leaderboard::SORT_TYPE_DESC;
  Leaderboard* board = boards.GetGlobalLeaderboard(params);
  // Not service-ready: the range's load fails at once and it can be released.
  socialframework::LeaderboardRangeHandle range = board->LoadRangeFromTop(0, 10);
  ASSERT_EQ(board->ReleaseRange(&range), 1);
  ASSERT_EQ(board->GetReleasedCount(), 1u);
  manager.Update(33);
  EXPECT_EQ(board->GetReleasedCount(), 0u) << "the released range went with the manager's update";
  EXPECT_EQ(boards.FindGlobalLeaderboard(GameOnlineManager::kUserLeaderboardName, Leaderboard::SORT_TYPE_DESC), board);
  EXPECT_EQ(boards.FindGlobalLeaderboard(GameOnlineManager::kUserLeaderboardName, Leaderboard::SORT_TYPE_ASC), nullptr);
}

TEST_F(GameOnlineManagerTest, TheStartUpTracksTheConnectionOnce) {
  tracking::GameTrackingManager& tracker = tracking::GameTrackingManager::GetInstance();
  tracker.Reset();
  tracker.Configure(folder.Path() + "/", "");
  tracking::test::ProcessTracking& links = tracking::test::ProcessTracking::Install();
  links.data.onlineReady = true;
  links.data.accountNames[kAnonymousAccount] = "device:7";
  const auto connections = [&links](const char* result) {
    return std::count_if(links.sink.events.begin(), links.sink.events.end(), [result](const auto& event) {
      return event.id == 106282 && event.values.size() >= 3 && event.values[0] == "s:device:7" &&
             event.values[2] == std::string("i:") + result;
    });
  };
  GameOnlineManager& manager = StartedGame();
  EXPECT_EQ(connections("121025"), 0) << "nothing before the profile is ready";
  player.loginListener(1);
  framework.profileLoaded = true;
  ASSERT_TRUE(Until([&] { return manager.GetStandardProfileReadyCount() == 1; }));
  EXPECT_EQ(connections("121025"), 1);
  // The profile reloads: ready again, not tracked again.
  framework.profileLoaded = false;
  manager.Update(33);
  framework.profileLoaded = true;
  ASSERT_TRUE(Until([&] { return manager.GetStandardProfileReadyCount() == 2; }));
  EXPECT_EQ(connections("121025"), 1);
  EXPECT_EQ(connections("121026"), 0);
  tracker.Reset();
}

TEST_F(GameOnlineManagerTest, AFailedClientStartIsTrackedAsAFailedConnection) {
  tracking::GameTrackingManager& tracker = tracking::GameTrackingManager::GetInstance();
  tracker.Reset();
  tracker.Configure(folder.Path() + "/", "");
  tracking::test::ProcessTracking& links = tracking::test::ProcessTracking::Install();
  links.data.onlineReady = true;
  client.initializeResult = -1;
  StartedGame();
  const auto failed = std::count_if(links.sink.events.begin(), links.sink.events.end(), [](const auto& event) {
    return event.id == 106282 && event.values.size() >= 3 && event.values[2] == "i:121026";
  });
  EXPECT_EQ(failed, 1);
  tracker.Reset();
}

// Each time the standard profile is ready the achievements ask for the server's trophy list, until
// it has arrived; their listeners are registered once.
TEST_F(GameOnlineManagerTest, TheReadyProfileFetchesTheTrophyListUntilItArrived) {
  RecordingServices services;
  GameAchievements achievements(services, nullptr);
  achievements.Unlock(12, true);
  GameOnlineManager& manager = StartedGame();
  manager.SetAchievements(&achievements);
  player.loginListener(1);
  framework.profileLoaded = true;
  ASSERT_TRUE(Until([&] { return manager.GetStandardProfileReadyCount() == 1; }));
  EXPECT_EQ(services.answers.size(), 1u);
  EXPECT_EQ(services.logout.size(), 1u);
  services.Answer(0, {"30346"});
  EXPECT_TRUE(achievements.GetEntry(1).unlocked);
  EXPECT_TRUE(achievements.GetEntry(12).unlocked);
}

// The CRM start hands over the game's campaign-action handler: a link action opens with the system
// (the opener a script recording its argument), one that is not http or https does not, and no link
// opens during the result of a failure.
// The rate dialog's answers: "rate now" opens the rating page, every answer but "later" ends the
// offer for this version, and each is tracked with its code.
TEST_F(GameOnlineManagerTest, RateDialogAnswersOpenThePageEndTheOfferAndAreTracked) {
  const struct {
    int32_t answer;
    bool opensPage;
    bool endsOffer;
  } cases[] = {{GameOnlineManager::kRateNow, true, true},
               {117641, false, true},  // closed without rating
               {GameOnlineManager::kRateLater, false, false}};
  GameOnlineManager& manager = MakeGame();
  tracking::GameTrackingManager& tracker = tracking::GameTrackingManager::GetInstance();
  tracker.Reset();
  tracker.Configure(folder.Path() + "/", "");
  tracking::test::RecordingSink& sink = tracking::test::ProcessTracking::Install().sink;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    profile::PlayerProfile profile;
    promotion.calls.clear();
    sink.events.clear();
    manager.OnRateDialogResponse(c.answer);
    EXPECT_EQ(std::count(promotion.calls.begin(), promotion.calls.end(), "review page"), c.opensPage ? 1 : 0);
    EXPECT_EQ(profile.IsReviewEnabled(), !c.endsOffer);
    ASSERT_EQ(sink.events.size(), 1u);
    EXPECT_EQ(sink.events[0].id, 51911);
    EXPECT_EQ(sink.events[0].values.back(), "i:" + std::to_string(c.answer));
  }
  tracker.Reset();
}

TEST_F(GameOnlineManagerTest, TheCrmsCampaignLinksOpenThroughTheSystem) {
  const std::string opened = folder.File("opened.txt");
  const std::string opener = folder.File("opener.sh");
  WriteWholeFile(opener, "#!/bin/sh\necho \"$1\" >> '" + opened + "'\n");
  ASSERT_EQ(chmod(opener.c_str(), 0755), 0);
  setenv(kovo::host::kUrlOpenerVariable, opener.c_str(), 1);
  GameOnlineManager& manager = StartedGame();
  player.loginListener(1);
  ASSERT_TRUE(Until([&] { return Reached("CRM_INIT_FINISHED"); }));
  ASSERT_TRUE(config.crmAction);
  config.crmAction(1, R"({"crm_action_type":10,"url":"file:///etc/hostname"})");
  config.crmAction(0, R"({"crm_action_type":10,"url":"https://example.test/failed"})");
  config.crmAction(1, R"({"crm_action_type":10,"url":"https://example.test/campaign"})");
  config.crmAction(1, "not json");
  unsetenv(kovo::host::kUrlOpenerVariable);
  EXPECT_EQ(ReadWholeFile(opened), "https://example.test/campaign\n");
  ASSERT_NE(manager.GetCampaignActions(), nullptr);
}

// The campaigns' pop-ups and ads through the process's campaign manager: a pop-up whose files are
// missing waits, its files are downloaded once per batch, and it is shown (and reported) once when
// they are there and nothing else is on screen; a waiting pop-up is tried once a second. Actions
// that cannot ever be shown are not held.
TEST_F(GameOnlineManagerTest, TheCrmsPopupsWaitForTheirFilesAndAreShownOnce) {
  ostrum::testing::RecordingPopups popups;
  ostrum::testing::RecordingTracking reports;
  ostrum::CrmManager& crm = *ostrum::CrmManager::GetInstance();
  crm.SetLinks(&popups, &reports);
  const std::unique_ptr<ostrum::CrmManager, void (*)(ostrum::CrmManager*)> unlink(
      &crm, [](ostrum::CrmManager* linked) { linked->SetLinks(nullptr, nullptr); });
  GameOnlineManager& manager = StartedGame();
  player.loginListener(1);
  ASSERT_TRUE(Until([&] { return Reached("CRM_INIT_FINISHED"); }));
  ASSERT_TRUE(config.crmAction);
  const auto displays = [&] {
    std::vector<std::string> ids;
    for (const auto& event : reports.events) {
      if (event.number == ostrum::kCrmTrackDisplayed) ids.push_back(event.values.at(3).text);
    }
    return ids;
  };
  config.crmAction(1, R"({"crm_action_type":6,"popup_id":"p1","pointcut_id":"finish_mission"})");
  config.crmAction(1, R"({"crm_action_type":6,"popup_id":"p2","pointcut_id":"finish_mission"})");
  config.crmAction(1, R"({"crm_action_type":6,"pointcut_id":"no id"})");
  config.crmAction(1, R"({"crm_action_type":7,"tags":"t7"})");
  config.crmAction(1, R"({"crm_action_type":8,"pointcut_id":"no tags"})");
  const CampaignActions& actions = *manager.GetCampaignActions();
  EXPECT_EQ(actions.GetPopups().size(), 2u);
  EXPECT_TRUE(actions.GetActions7().empty());
  EXPECT_TRUE(actions.GetActions8().empty());

  manager.Update(33);
  manager.Update(33);
  EXPECT_EQ(popups.downloads, (std::vector<std::string>{"p1", "p2"})) << "one batch";
  EXPECT_TRUE(popups.shown.empty());
  EXPECT_TRUE(displays().empty()) << "nothing shown, nothing reported";

  popups.readyIds = {"p1", "p2"};
  popups.onScreen = true;
  const auto second = [&] {
    nowMs += GameOnlineManager::kPopupRetryMs;
    manager.Update(33);
  };
  second();
  EXPECT_TRUE(popups.shown.empty()) << "another pop-up is on screen";
  popups.onScreen = false;
  manager.Update(33);
  EXPECT_TRUE(popups.shown.empty()) << "tried again only after a second";
  second();
  EXPECT_EQ(popups.shown, std::vector<std::string>{"p1"});
  popups.onScreen = true;
  manager.Update(33);
  second();
  EXPECT_EQ(popups.shown, std::vector<std::string>{"p1"});
  popups.onScreen = false;
  for (int frame = 0; frame < 3; ++frame) second();
  EXPECT_EQ(popups.shown, (std::vector<std::string>{"p1", "p2"}));
  EXPECT_TRUE(actions.GetPopups().empty());
  EXPECT_EQ(popups.downloads.size(), 2u) << "ready pop-ups are not downloaded again";

  // A third-party ad is shown at once and reported under its tags.
  config.crmAction(1, R"({"crm_action_type":8,"tags":"ad_tags","pointcut_id":"level_up"})");
  EXPECT_TRUE(actions.GetActions8().empty());
  EXPECT_EQ(displays(), (std::vector<std::string>{"p1", "p2", "ad_tags"}));
  EXPECT_EQ(crm.GetCurrentPopupId(), "ad_tags");
  crm.OnPopupClick("quit");
}

// A first configuration that does not parse keeps the game data's root and starts no CRM; the
// next period asks again.
TEST_F(GameOnlineManagerTest, AConfigurationThatDoesNotParseIsNotApplied) {
  Json::Value builtIn;
  builtIn["globals"]["price"] = 10;
  OnlineGameConfig::SetRoot(builtIn);
  GameOnlineManager& manager = StartedGame();
  config.text = "{\"globals\":";
  player.loginListener(1);
  ASSERT_TRUE(Until([&] { return Reached("REFRESH_CONFIG_FINISHED"); }));
  for (int frame = 0; frame < 5; ++frame) manager.Update(33);
  EXPECT_EQ(OnlineGameConfig::GetRoot(), builtIn);
  EXPECT_FALSE(Reached("CRM_INIT_FINISHED"));
  framework.profileLoaded = true;
  EXPECT_FALSE(manager.CanUseOnlineFeatures());
  config.text = R"({"game":{"_gameConfig":{"globals":{"price":20}}}})";
  manager.OnResume();
  ASSERT_TRUE(Until([&] { return Reached("CRM_INIT_FINISHED"); }));
  EXPECT_EQ(OnlineGameConfig::GetRoot()["globals"]["price"].asInt(), 20);
  EXPECT_TRUE(manager.CanUseOnlineFeatures());
}

// A banned player: the root movie's "ShowBanned" when there is one, else the alert without buttons.
TEST_F(GameOnlineManagerTest, ABannedPlayerSeesTheBanText) {
  for (const bool withMovie : {true, false}) {
    SCOPED_TRACE(withMovie ? "root movie" : "no movie");
    flinta_test::RecordingMovie root;
    promotion.calls.clear();
    framework.profile["banned_from"]["game"] = Json::Value(Json::objectValue);
    GameOnlineManager& manager = StartedGame();
    manager.SetRootMovieSource([&]() -> flinta::Vistelle* { return withMovie ? &root : nullptr; });
    framework.profileLoaded = true;
    manager.Update(33);
    const std::string text = GetBuiltInBanNotice(0);
    const bool alerted =
        std::count(promotion.calls.begin(), promotion.calls.end(), "server message " + text) == 1;
    EXPECT_EQ(root.Texts(), withMovie ? std::vector<std::string>{"ShowBanned(\"" + text + "\")"}
                                      : std::vector<std::string>{});
    EXPECT_EQ(alerted, !withMovie);
    framework.profileLoaded = false;
    online.reset();
  }
}

// Every login tracks the ban status: a ban, and at a later login its lifting.
TEST_F(GameOnlineManagerTest, TheBanStatusIsTracked) {
  constexpr int32_t kBanEvent = 51916;
  tracking::GameTrackingManager::GetInstance().Reset();
  tracking::GameTrackingManager::GetInstance().Configure(folder.Path() + "/", "");
  tracking::test::RecordingSink& sink = tracking::test::ProcessTracking::Install().sink;
  for (const bool banned : {true, false}) {
    SCOPED_TRACE(banned ? "banned" : "not banned");
    framework.profile = Json::Value(Json::objectValue);
    if (banned) framework.profile["banned_from"]["game"] = Json::Value(Json::objectValue);
    GameOnlineManager& manager = StartedGame();
    framework.profileLoaded = true;
    manager.Update(33);
    ASSERT_FALSE(sink.Of(kBanEvent).empty());
    EXPECT_EQ(sink.Of(kBanEvent).back().at(0), banned ? "i:123831" : "i:123832");
    EXPECT_EQ(sink.Of(kBanEvent).back().at(1), "i:123835");
    framework.profileLoaded = false;
    online.reset();
  }
  EXPECT_EQ(sink.Of(kBanEvent).size(), 2u);
  tracking::GameTrackingManager::GetInstance().Reset();
}

TEST_F(GameOnlineManagerTest, InitTwiceRunsTheStartUpOnce) {
  GameOnlineManager& manager = MakeGame();
  manager.Init("standard", "", "");
  manager.Init("standard", "", "");
  EXPECT_EQ(manager.GetMilestones(), std::vector<std::string>{"INIT_BEGIN"});
  EXPECT_EQ(std::count(managers.calls.begin(), managers.calls.end(), "create store glue"), 1);
}

// The start-up registers the pending reward dialogs' list, loaded from its file at once and
// written back when the manager goes.
TEST_F(GameOnlineManagerTest, TheStartUpRegistersThePendingRewardDialogs) {
  WriteWholeFile(folder.File("_uiPendingDialogs"), R"({"items":[{"text":"won","leaderboardRank":"12"},{"text":"kept"}]})");
  GameOnlineManager& manager = MakeGame();
  manager.Init("standard", "", "");
  StorageManager* storage = manager.GetStorageManager();
  ASSERT_NE(storage, nullptr);
  EXPECT_TRUE(storage->IsLoaded("uiPendingDialogs"));
  ASSERT_EQ(storage->GetItemsCount("uiPendingDialogs"), 2);
  EXPECT_TRUE(storage->DestroySerializer("uiPendingDialogs", storage->GetItems("uiPendingDialogs")[0]));
  online.reset();
  const std::string text = ReadWholeFile(folder.File("_uiPendingDialogs"));
  EXPECT_EQ(text.find("won"), std::string::npos) << text;
  EXPECT_NE(text.find("kept"), std::string::npos) << text;
}

// The start-up registers one result dialog listener, once however often it runs: a failure shows
// "Error", a success "OK", each with the buttons "ok" and "Cancel" and nothing behind them.
TEST_F(GameOnlineManagerTest, TheStartUpRegistersTheResultDialogs) {
  GameOnlineManager& manager = MakeGame();
  EXPECT_EQ(manager.GetResultListenerCount(), 0u);
  manager.Init("standard", "", "");
  manager.Init("standard", "", "");
  ASSERT_EQ(manager.GetResultListenerCount(), 1u);
  dialogs.shown.clear();
  manager.NotifyResultListeners(false);
  EXPECT_EQ(dialogs.first, nullptr);
  EXPECT_EQ(dialogs.second, nullptr);
  manager.NotifyResultListeners(true);
  EXPECT_EQ(dialogs.shown, (std::vector<std::string>{"dialog [Error] ok Cancel", "dialog [OK] ok Cancel"}));
}

// A failed step offers its retry on the timeout message when reachable, else parks it until the
// network returns.
TEST_F(GameOnlineManagerTest, FailedStepsOfferOrParkTheirRetry) {
  struct Case {
    const char* name;
    bool reachable;
  };
  for (const Case& c : {Case{"reachable", true}, Case{"unreachable", false}}) {
    SCOPED_TRACE(c.name);
    client.initializeResult = -1;
    reachable = c.reachable;
    alerts.clear();
    client.ClearCalls();
    GameOnlineManager& manager = StartedGame();
    EXPECT_FALSE(manager.IsOnlineStarted());
    client.initializeResult = 0;
    if (c.reachable) {
      ASSERT_EQ(alerts.size(), 1u);
      EXPECT_EQ(alerts[0], std::string("RETRY: ") + GetTimeoutMessage(0));
      lastButton->Invoke();
    } else {
      EXPECT_TRUE(manager.GetWatcher()->HasPendingRetry());
      reachable = true;
    }
    ASSERT_TRUE(Until([&] { return manager.IsOnlineStarted(); }));
    EXPECT_EQ(client.Count("initialize 2519:86042:1.0.2a:ios:appstore eu-west de"), 2);
    online.reset();
  }
}

TEST_F(GameOnlineManagerTest, UserProfileFailureWaitsForTheRetry) {
  GameOnlineManager& manager = StartedGame();
  player.userProfileResult = -1;
  player.loggedIn = true;
  player.loginListener(1);
  EXPECT_TRUE(manager.IsLoginRetryPending());
  for (int frame = 0; frame < 5; ++frame) manager.Update(33);
  EXPECT_EQ(player.Count("init user profile 19"), 1);
  player.userProfileResult = 0;
  ASSERT_EQ(alerts.size(), 1u);
  lastButton->Invoke();
  EXPECT_TRUE(manager.IsLoginHandled());
}

TEST_F(GameOnlineManagerTest, RefreshAnswersAndTheTimer) {
  GameOnlineManager& manager = StartedGame();
  player.loginListener(1);
  ASSERT_TRUE(Until([&] { return Reached("CRM_INIT_FINISHED"); }));
  EXPECT_EQ(config.refreshes, 1);
  struct Case {
    int32_t result;
    bool dispatch;
  };
  for (const Case& c : {Case{304, false}, Case{0, true}, Case{305, true}, Case{500, false}}) {
    SCOPED_TRACE(c.result);
    config.results = {c.result};
    manager.OnResume();  // the countdown passes the period: the next update asks
    manager.Update(33);
    EXPECT_EQ(manager.GetConfigRefreshCountdown(), -1);
    manager.OnResume();  // a pending refresh is not asked for again
    manager.Update(33);
    // A new period: restarted at 0 (the same update's timer may have counted its frame).
    EXPECT_GE(manager.GetConfigRefreshCountdown(), 0);
    EXPECT_LE(manager.GetConfigRefreshCountdown(), 33);
    EXPECT_EQ(manager.IsConfigPendingDispatch(), c.dispatch);
    if (c.dispatch) {
      manager.OnResume();
      manager.Update(33);
      EXPECT_NE(manager.GetConfigRefreshCountdown(), -1) << "the timer waits for the dispatch";
    }
    EXPECT_EQ(manager.DispatchConfig(), c.dispatch);
    EXPECT_FALSE(manager.DispatchConfig());
    EXPECT_TRUE(alerts.empty());
  }
  // 1800 s on the monotonic clock since the last answer.
  const int before = config.refreshes;
  nowMs += 1800 * 1000;
  manager.Update(33);
  EXPECT_EQ(config.refreshes, before);
  nowMs += 1;
  manager.Update(33);
  EXPECT_EQ(config.refreshes, before + 1);
}

// The offline store's promotion ending before the server time asks for a new configuration at
// once, one time for that end date; a promotion without a readable end date, or one still running,
// asks for nothing.
TEST_F(GameOnlineManagerTest, AnEndedPromotionRefreshesTheConfigurationOnce) {
  GameOnlineManager& manager = StartedGame();
  player.loginListener(1);
  ASSERT_TRUE(Until([&] { return Reached("CRM_INIT_FINISHED"); }));
  const auto dateText = [](int64_t seconds) { return DateTime(seconds).ToString(); };
  const int64_t now = 1700000000;
  framework.serverTime = static_cast<int32_t>(now);
  struct Case {
    std::string endDate;
    int refreshes;
    const char* why;
  };
  const Case cases[] = {{"", 0, "no promotion"},
                        {"soon", 0, "an end date that does not read"},
                        {dateText(now + 3600), 0, "running for an hour more"},
                        {dateText(now - 60), 1, "ended a minute ago"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    oi::OfflineStore::Get().SetPromotion("sale", c.endDate);
    const int before = config.refreshes;
    for (int frame = 0; frame < 4; ++frame) manager.Update(33);
    EXPECT_EQ(config.refreshes - before, c.refreshes);
  }
  // A configuration that still carries the ended promotion waits for the next period.
  const int before = config.refreshes;
  for (int frame = 0; frame < 4; ++frame) manager.Update(33);
  EXPECT_EQ(config.refreshes, before);
  oi::OfflineStore::Get().SetPromotion("", "");
}

// The online manager's update runs the tracking manager's and the profile's per-frame work: the
// profile retries a save that failed, also without the online services.
TEST_F(GameOnlineManagerTest, TheUpdateRunsTheTrackingAndTheProfile) {
  tracking::test::RecordingSink& sink = tracking::test::ProcessTracking::Install().sink;
  GameOnlineManager& manager = MakeGame();
  const int updates = sink.updates;
  manager.Update(33);
  EXPECT_EQ(sink.updates, updates + 1);

  // Files that hold nothing and fail their writes while told to.
  class FailingFiles : public profile::ProfileSaveFiles {
   public:
    int32_t Read(Json::Value*) override { return 1; }
    int32_t Write(bool, const std::string&, const std::string&) override { return failWrites ? 5 : 0; }
    void Delete() override {}
    int32_t WriteCloudSlot(const std::string&, const std::string&) override { return 0; }
    int64_t CloudSlotTime() override { return -1; }
    int64_t SaveSize() override { return 0; }
    bool failWrites = false;
  };
  FailingFiles files;
  profile::PlayerProfile profile;
  profile.SetSaveFiles(&files);
  profile.Load();
  files.failWrites = true;
  profile.GetInventory().AddCoins(5);
  ASSERT_TRUE(profile.IsDirty());
  files.failWrites = false;
  for (int frame = 0; frame * 33 <= profile::PlayerProfile::kSaveRetryMs + 33; ++frame) manager.Update(33);
  EXPECT_FALSE(profile.IsDirty()) << "the failed save was retried";
  profile.SetSaveFiles(nullptr);
}

// The application's pause and resume reach the tracking manager through the online manager.
TEST_F(GameOnlineManagerTest, PauseAndResumeTellTheTrackingManager) {
  tracking::test::RecordingSink& sink = tracking::test::ProcessTracking::Install().sink;
  sink.calls.clear();
  GameOnlineManager& manager = MakeGame();
  manager.OnPause();
  manager.OnResume();
  EXPECT_EQ(sink.calls, (std::vector<std::string>{"pause", "resume"}));
  sink.calls.clear();
}

TEST_F(GameOnlineManagerTest, FirstRefreshFailingWithoutConfigurationOffersRetry) {
  GameOnlineManager& manager = StartedGame();
  config.count = 0;
  config.results = {500};
  reachable = false;
  player.loginListener(1);
  manager.Update(33);
  EXPECT_TRUE(alerts.empty());
  EXPECT_TRUE(manager.GetWatcher()->HasPendingRetry());
  reachable = true;
  config.count = 1;
  ASSERT_TRUE(Until([&] { return Reached("CRM_INIT_FINISHED"); }));
  EXPECT_EQ(config.refreshes, 2);
}

// The race's sub-state, which the stack's view leaves unknown, comes from its own source and
// turns the menu phase on at the end of the race only.
TEST_F(GameOnlineManagerTest, TheRaceSubStateFeedsTheMenuPhase) {
  StateStackView top;
  top.empty = false;
  top.topActive = true;
  top.topName = "GS_GamePlay";
  game.stateStack = [&] { return top; };
  int32_t subState = 3;
  game.raceSubState = [&] { return subState; };
  GameOnlineManager& manager = MakeGame();
  manager.Update(33);
  EXPECT_FALSE(manager.IsMenuPhaseOn()) << "racing";
  subState = 7;
  manager.Update(33);
  EXPECT_TRUE(manager.IsMenuPhaseOn()) << "the race has ended";
  top.topName = "GS_Loading";
  manager.Update(33);
  EXPECT_FALSE(manager.IsMenuPhaseOn()) << "the sub-state counts only for the gameplay state";
  top.topName = "GS_GamePlay";
  top.raceSubState = 3;
  manager.Update(33);
  EXPECT_FALSE(manager.IsMenuPhaseOn()) << "a sub-state the stack knows wins";
}

// The nickname check over the manager: the player on the main menu, the online name sent on the
// pool's worker and the profile renamed on the game thread.
class GameOnlineNicknameTest : public GameOnlineManagerTest {
 protected:
  void SetUp() override {
    GameOnlineManagerTest::SetUp();
    top.empty = false;
    top.topActive = true;
    top.topName = "GS_MainMenu";
    game.stateStack = [this] { return top; };
    player.nicknameReady = true;
    player.socialCredential = "facebook:42";
    player.profileName = "device:7";
    promotion.languageIndex = 2;
    // The tracking manager hears the nickname over the test's links and folder.
    tracking::GameTrackingManager::GetInstance().Reset();
    tracking::GameTrackingManager::GetInstance().Configure(folder.Path() + "/", "");
    tracking = &tracking::test::ProcessTracking::Install();
  }
  void TearDown() override {
    // No worker is left waiting on the player.
    player.ReleaseUpdates();
    GameOnlineManagerTest::TearDown();
    tracking::GameTrackingManager::GetInstance().Reset();
  }
  // Frames until the queued update has been answered.
  bool UntilAnswered() {
    return Until([&] { return !online->IsNicknameUpdateInFlight(); });
  }
  std::string ExpectedUpdate(const std::string& name) {
    return std::to_string(kAnonymousAccount) + " " + name + " " + GetDeviceLanguageCode(2) + " " +
           online->GetCountry();
  }
  StateStackView top;
  tracking::test::ProcessTracking* tracking = nullptr;
};

TEST_F(GameOnlineNicknameTest, WhenTheOnlineNameIsSent) {
  struct Case {
    const char* name;
    const char* topName;
    bool ready;
    const char* profileName;
    bool sent;
    const char* credential = "facebook:42";
  };
  const Case cases[] = {
      {"main menu, a new name", "GS_MainMenu", true, "device:7", true},
      {"pause menu, a new name", "GS_Pause", true, "device:7", true},
      {"not in a menu", "GS_Loading", true, "device:7", false},
      {"profiles not loaded (the main one, or a logged-in network's)", "GS_MainMenu", false, "device:7", false},
      {"the name is already the credential", "GS_MainMenu", true, "facebook:42", false},
      {"no credential: no name to send", "GS_MainMenu", true, "device:7", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    player.calls.clear();
    player.updates.clear();
    top.topName = c.topName;
    player.nicknameReady = c.ready;
    player.profileName = c.profileName;
    player.socialCredential = c.credential;
    GameOnlineManager& manager = MakeGame();
    manager.Update(33);
    EXPECT_EQ(manager.IsNicknameUpdateInFlight(), c.sent);
    ASSERT_TRUE(UntilAnswered());
    for (int frame = 0; frame < 5; ++frame) manager.Update(33);
    const std::vector<std::string> expected =
        c.sent ? std::vector<std::string>{ExpectedUpdate("facebook:42")} : std::vector<std::string>{};
    EXPECT_EQ(player.Updates(), expected);
    EXPECT_EQ(player.Count("rename profile facebook:42"), c.sent ? 1 : 0);
    EXPECT_EQ(player.profileName, c.sent ? "facebook:42" : c.profileName);
    const bool checked = c.ready && std::string(c.topName) != "GS_Loading";
    EXPECT_EQ(player.Count("select preferred credential") > 0, checked) << "the credential is chosen before comparing";
    online.reset();
  }
}

TEST_F(GameOnlineNicknameTest, TheNicknameIsTracked) {
  tracking->data.player.loaded = true;
  tracking->data.socialCredential = "facebook:42";
  MakeGame().Update(33);
  bool found = false;
  for (const auto& event : tracking->sink.events) {
    found = found || (event.id == 51937 && !event.values.empty() && event.values.front() == "s:facebook:42");
  }
  EXPECT_TRUE(found) << "the tracking manager heard the active nickname";
  ASSERT_TRUE(UntilAnswered());
}

TEST_F(GameOnlineNicknameTest, OneUpdateInFlightAndAPauseAfterAFailure) {
  player.HoldUpdates();
  GameOnlineManager& manager = MakeGame();
  manager.Update(33);
  ASSERT_TRUE(manager.IsNicknameUpdateInFlight());
  // A name reloaded while the update runs waits for its answer.
  player.profileName = "device:7";
  ASSERT_TRUE(Until([&] { return !player.Updates().empty(); })) << "the worker sends the update";
  for (int frame = 0; frame < 30; ++frame) manager.Update(33);
  EXPECT_TRUE(manager.IsNicknameUpdateInFlight());
  EXPECT_EQ(player.Updates().size(), 1u) << "one update in flight at a time";
  player.ReleaseUpdates();
  ASSERT_TRUE(UntilAnswered());
  manager.Update(33);
  ASSERT_TRUE(UntilAnswered());
  EXPECT_EQ(player.Updates().size(), 2u) << "after a success the next goes at once";

  player.updateResult = 500;
  player.profileName = "device:7";
  manager.Update(33);
  ASSERT_TRUE(UntilAnswered());
  ASSERT_EQ(player.Updates().size(), 3u);
  const int64_t failedAt = nowMs;
  // The server kept the old name: the profile shows it again.
  player.profileName = "device:7";
  player.updateResult = 0;
  nowMs = failedAt + GameOnlineManager::kNicknameRetryMs - 1;
  for (int frame = 0; frame < 30; ++frame) manager.Update(33);
  EXPECT_EQ(player.Updates().size(), 3u) << "no update within 60 s of the failure";
  EXPECT_FALSE(manager.IsNicknameUpdateInFlight());
  nowMs = failedAt + GameOnlineManager::kNicknameRetryMs;
  manager.Update(33);
  EXPECT_TRUE(manager.IsNicknameUpdateInFlight()) << "60 s after the failure the next update goes";
  ASSERT_TRUE(UntilAnswered());
  EXPECT_EQ(player.Updates(), std::vector<std::string>(4, ExpectedUpdate("facebook:42")));
}

TEST(GameOnlineMenuPhase, ByTopState) {
  struct Case {
    StateStackView view;
    bool on;
  };
  const Case cases[] = {
      {{true, false, "", -1}, false},          {{false, false, "GS_MainMenu", -1}, false},
      {{false, true, "GS_MainMenu", -1}, true}, {{false, true, "GS_Pause", -1}, true},
      {{false, true, "GS_GamePlay", 3}, false}, {{false, true, "GS_GamePlay", 7}, true},
      {{false, true, "GS_Loading", -1}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsMenuPhase(c.view), c.on) << c.view.topName << " " << c.view.raceSubState;
}

TEST(GameOnlineLanguage, OnlineIndexAndBuiltInTexts) {
  EXPECT_EQ(GameOnlineManager::ToOnlineLanguage(14), 15);
  EXPECT_EQ(GameOnlineManager::ToOnlineLanguage(15), 0);
  EXPECT_EQ(GameOnlineManager::ToOnlineLanguage(-1), 0);
  EXPECT_EQ(GameOnlineManager::ToOnlineLanguage(2), 4);
  EXPECT_STREQ(GetDeviceLanguageCode(7), "zh");
  EXPECT_STREQ(GetDeviceLanguageCode(15), "zt");
  EXPECT_STREQ(GetDeviceLanguageCode(14), "vi");
  // The empty entry gives the English texts.
  EXPECT_STREQ(GetRetryLabel(14), "RETRY");
  EXPECT_STREQ(GetNoNetworkMessage(14), GetNoNetworkMessage(0));
  EXPECT_STREQ(GetCloseLabel(2), "Schließen ");
  EXPECT_STRNE(GetConnectionDialogMessage(12), GetNoNetworkMessage(12));
}

// The no-network message: after 1 s without network early on, after 10 s later; not while a race
// starts.
TEST(ConnectivityWatcherTest, NoNetworkThresholds) {
  struct Case {
    int32_t onlineFirstMs;
    int32_t expectedOfflineMs;
  };
  for (const Case& c : {Case{5000, 1000}, Case{10000, 10000}}) {
    bool reachableNow = true;
    bool allowed = true;
    std::vector<std::string> shown;
    ConnectivityWatcher::Links links;
    links.isReachable = [&] { return reachableNow; };
    links.isMessageAllowed = [&] { return allowed; };
    links.showAlert = [&](const std::string& message, const std::string&, AlertFunctor*) { shown.push_back(message); };
    ConnectivityWatcher watcher(links);
    for (int32_t t = 0; t < c.onlineFirstMs; t += 100) watcher.Update(100);
    reachableNow = false;
    int32_t offline = 0;
    while (shown.empty() && offline < 30000) {
      watcher.Update(100);
      offline += 100;
    }
    EXPECT_EQ(offline, c.expectedOfflineMs);
    allowed = false;
    reachableNow = true;
    watcher.Update(100);
    reachableNow = false;
    for (int i = 0; i < 200; ++i) watcher.Update(100);
    EXPECT_EQ(shown.size(), 1u) << "waits while the race starts";
    allowed = true;
    watcher.Update(100);
    EXPECT_EQ(shown.size(), 2u);
  }
}

// The no-network message comes once per spell without network, however many updates the spell
// lasts (every frame calls the watcher), and once more after the network came back and went again.
TEST(ConnectivityWatcherTest, TheNoNetworkMessageShowsOncePerSpellOffline) {
  bool reachableNow = false;
  int shown = 0;
  ConnectivityWatcher::Links links;
  links.isReachable = [&] { return reachableNow; };
  links.showAlert = [&](const std::string&, const std::string&, AlertFunctor*) { ++shown; };
  ConnectivityWatcher watcher(links);
  for (int frame = 0; frame < 3000; ++frame) watcher.Update(33);  // well over a minute offline
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(watcher.IsPopupShown());
  reachableNow = true;
  for (int frame = 0; frame < 30; ++frame) watcher.Update(33);
  EXPECT_EQ(shown, 1) << "the network's return shows nothing";
  EXPECT_FALSE(watcher.IsPopupShown());
  reachableNow = false;
  for (int frame = 0; frame < 3000; ++frame) watcher.Update(33);
  EXPECT_EQ(shown, 2) << "a second spell offline tells it again, once";
}

// RETRY on the no-network message, pressed while still offline, closes it and counts the spell
// again: the message comes back once the network has stayed away for the threshold again (1 s
// early in the run, 10 s later), and not while a race starts; pressed with the network back it
// brings nothing more. Every showing carries the one button, so nothing piles up.
TEST(ConnectivityWatcherTest, RetryWhileOfflineBringsTheMessageBackAfterTheThreshold) {
  struct Case {
    const char* why;
    int32_t onlineFirstMs;   // with the network before it goes
    bool backAtThePress;     // the network has come back when RETRY is pressed
    int32_t notAllowedMs;    // after the press, a race starts for this long
    int32_t expectedBackMs;  // after the press, the message again; -1: never
  };
  const Case cases[] = {
      {"early in the run: after 1 s more offline", 0, false, 0, 1000},
      {"later in the run: after 10 s more offline", 10000, false, 0, 10000},
      {"a race starting: once the race runs", 10000, false, 15000, 15000},
      {"the network back: nothing more", 10000, true, 0, -1},
  };
  for (const Case& c : cases) {
    bool reachable = true;
    int32_t sincePressMs = -1;
    std::vector<AlertFunctor*> buttons;
    ConnectivityWatcher::Links links;
    links.isReachable = [&] { return reachable; };
    links.showAlert = [&](const std::string&, const std::string&, AlertFunctor* functor) { buttons.push_back(functor); };
    links.isMessageAllowed = [&] { return sincePressMs < 0 || sincePressMs >= c.notAllowedMs; };
    ConnectivityWatcher watcher(links);
    for (int32_t t = 0; t < c.onlineFirstMs; t += 100) watcher.Update(100);
    reachable = false;
    for (int i = 0; i < 200 && buttons.empty(); ++i) watcher.Update(100);
    ASSERT_EQ(buttons.size(), 1u) << c.why;
    reachable = c.backAtThePress;
    buttons.back()->Invoke();
    EXPECT_EQ(buttons.size(), 1u) << c.why << ": nothing shown at the press";
    sincePressMs = 0;
    while (buttons.size() == 1 && sincePressMs < 30000) {
      sincePressMs += 100;
      watcher.Update(100);
    }
    if (c.expectedBackMs < 0) {
      EXPECT_EQ(buttons.size(), 1u) << c.why;
      continue;
    }
    ASSERT_EQ(buttons.size(), 2u) << c.why;
    EXPECT_EQ(sincePressMs, c.expectedBackMs) << c.why;
    EXPECT_EQ(buttons[1], buttons[0]) << c.why << ": the one button";
    EXPECT_TRUE(watcher.IsPopupShown()) << c.why;
  }
}

// A host that answers every alert with its first button at once (a headless run's) presses RETRY
// on the frame after each showing: the message comes back once per threshold, not every frame.
TEST(ConnectivityWatcherTest, AMessageAnsweredAtOnceComesBackOncePerThreshold) {
  std::vector<int32_t> shownAtMs;
  AlertFunctor* answerNext = nullptr;
  int32_t nowMs = 0;
  ConnectivityWatcher::Links links;
  links.isReachable = [] { return false; };
  links.showAlert = [&](const std::string&, const std::string&, AlertFunctor* functor) {
    shownAtMs.push_back(nowMs);
    answerNext = functor;
  };
  ConnectivityWatcher watcher(links);
  for (nowMs = 100; nowMs <= 60000; nowMs += 100) {
    if (AlertFunctor* press = std::exchange(answerNext, nullptr)) press->Invoke();
    watcher.Update(100);
  }
  EXPECT_EQ(shownAtMs, (std::vector<int32_t>{1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 19000, 29000,
                                             39000, 49000, 59000}));
}

}  // namespace
}  // namespace kovo::online::testing
