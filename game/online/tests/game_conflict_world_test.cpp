// The account conflict resolver over the game's own world, as the game online manager installs it:
// the real game-state stack decides whether a choice shows, the menu host's root movie or the
// native dialogs carry the choice, the main menu's movie hears the Facebook sign-in, the buttons
// reach the real identity manager, the profile steps reach a real player profile, the clan reload
// reaches the game's clan manager, and the garage restart replaces the real stack.

#include "engine/stream/background_file_writer.h"
#include "game/app/tests/named_state.h"
#include "game/online/game_conflict_world.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "game/app/alert_functor.h"
#include "game/app/flash_ui_bridge.h"
#include "game/app/game.h"
#include "game/app/game_state.h"
#include "game/app/standard_game_hooks.h"
#include "game/online/account_conflict.h"
#include "game/online/account_managers.h"
#include "game/online/clan_manager.h"
#include "game/online/game_clan_records.h"
#include "game/online/game_online_manager.h"
#include "game/online/identity_manager.h"
#include "game/online/tests/account_managers_fixture.h"
#include "game/online/tests/clan_test_support.h"
#include "game/profile/player_profile.h"
#include "game/tracking/game_tracking_manager.h"
#include "game/tracking/tests/tracking_fixture.h"
#include "libs/flinta/tests/recording_movie.h"

namespace kovo::online {
namespace {

// The game's hooks as far as the restart reaches them: the loading states they make.
class LoadingHooks : public StandardGameHooks {
 public:
  GameStatePtr CreateLoadingState(const char* library, const char* level, int nextState) override {
    loads.push_back(std::string(library) + " " + level + " " + std::to_string(nextState));
    auto loading = std::make_shared<NamedState>(kStateLoading);
    loading->active = loadingActive;
    made = loading;
    return loading;
  }
  std::vector<std::string> loads;
  std::shared_ptr<NamedState> made;
  bool loadingActive = true;
};

// The native dialogs as the player sees them; Press runs a button of the last one.
class Dialogs : public testing::RecordingDialogs {
 public:
  void Show3OptionDialog(const std::string& message, const std::string& button1, const std::string& button2,
                         const std::string& button3, AlertFunctor* functor1, AlertFunctor* functor2,
                         AlertFunctor* functor3) override {
    shown.push_back("three [" + message + "] " + button1 + " " + button2 + " " + button3);
    three = {functor1, functor2, functor3};
  }
  void Press(size_t button) { three.at(button)->Invoke(); }
  std::vector<AlertFunctor*> three;
};

// What the profile sends to the online storage.
class SentOnlineCopy : public profile::ProfileOnlineCopy {
 public:
  void SendStorageRequest(const std::string& selector, const std::string& operation, const Json::Value&) override {
    sent.push_back(selector + " " + operation);
  }
  void SaveToStandardProfile(const Json::Value&) override {}
  void RequestVisibility(VisibilityDone done) override { done(false, Json::Value()); }
  void SendVisibility(const Json::Value&) override {}
  void DownloadRestore(const Json::Value&, RestoreDone done) override { done(-1, std::string()); }
  void DeleteStoredProfile(DeleteDone done) override { done(0); }
  void ReplaceStoredProfile(int32_t, const Json::Value&) override {}
  std::vector<std::string> sent;
};

class GameConflictWorldTest : public testing::GameOnlineOverAccountsTest {
 protected:
  void SetUp() override {
    GameOnlineOverAccountsTest::SetUp();
    game.isReachable = [] { return true; };
    // The menu phase follows the real stack.
    game.stateStack = [] {
      StateStackView view;
      const GameState* top = GameStateStack::Get().Top();
      view.empty = top == nullptr;
      view.topActive = top != nullptr;
      view.topName = top != nullptr ? top->GetName() : "";
      return view;
    };
    FlashUIBridge::Set(&dialogs);
    Game::SetHooks(&hooks);
    profile.SetOnlineCopy(&onlineCopy);
    online = std::make_unique<GameOnlineManager>(game);
    online->SetClanWorld(&clanWorld);
    online->GetGameConflictWorld().SetProfileSource([this] { return &profile; });
    online->GetGarageRestart()->SetQuestClearer([this] { ++questsCleared; });
    online->Init("standard", "", "");
    other["xp"] = 5000;
    other["inventory"]["coins"] = 70;
    other["inventory"]["cash"] = 12;
    other["total_playtime"] = 7200;
  }
  void TearDown() override {
    GameStateStack::Get().Clear();
    online.reset();
    Game::SetHooks(nullptr);
    FlashUIBridge::Set(nullptr);
    GameOnlineOverAccountsTest::TearDown();
  }
  NamedState& Show(const char* state) {
    GameStateStack::Get().Clear();
    auto named = std::make_shared<NamedState>(state);
    GameStateStack::Get().Push(named);
    return *named;
  }
  std::string TopName() const {
    const GameState* top = GameStateStack::Get().Top();
    return top != nullptr ? top->GetName() : "";
  }
  IdentityManager& Identity() { return *accounts.GetIdentityManager(); }
  void Send(int32_t code) {
    IdentityEventData data{nullptr, AccountConflictResolver::kFacebook, nullptr, &other};
    Identity().Notify(code, &data);
  }
  template <class Condition>
  bool Until(Condition condition) {
    return testing::UpdateManagerUntil(*online, condition);
  }

  Dialogs dialogs;
  LoadingHooks hooks;
  SentOnlineCopy onlineCopy;
  profile::PlayerProfile profile;
  RecordingClanWorld clanWorld;
  testing::HeldClanCalls clanCalls;
  int questsCleared = 0;
  Json::Value other;
};

TEST_F(GameConflictWorldTest, AChoiceShowsOnlyInTheMainMenuAndItsButtonsAnswerTheIdentityManager) {
  ASSERT_NE(online->GetConflictResolver(), nullptr);
  for (const char* state : {"GS_Pause", "GS_GamePlay"}) {
    Show(state);
    Send(IdentityListener::kAccountConflict);
    EXPECT_TRUE(dialogs.shown.empty()) << state;
  }
  Show("GS_MainMenu");
  Send(IdentityListener::kAccountConflict);
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0],
            "three [Choose profile:\nDevice ()[Time played 0 XP 0 Coins " + std::to_string(profile.GetInventory().GetCoins()) +
                " Cash " + std::to_string(profile.GetInventory().GetCash()) +
                "]\n or \nfacebook ()[Time played 7200 XP 5000 Coins 70 Cash 12]] Cancel Device Online");
  dialogs.Press(AccountConflictResolver::kDevice);
  EXPECT_TRUE(Identity().IsBusy());
  Send(IdentityListener::kLinkedAccountProfile);
  ASSERT_EQ(dialogs.shown.size(), 2u);
  dialogs.Press(AccountConflictResolver::kCancel);
  EXPECT_FALSE(Identity().IsBusy());
}

// The menu host's root movie takes the choice with its twelve arguments in order and with their
// types; once it is gone the native dialog shows again.
TEST_F(GameConflictWorldTest, TheRootMovieTakesTheChoiceWhileItIsLoaded) {
  flinta_test::RecordingMovie root;
  flinta::Vistelle* loaded = &root;
  online->SetRootMovieSource([&] { return loaded; });
  profile.SetXp(1234);
  const std::string device = std::to_string(profile.GetInventory().GetCoins()) + ", " +
                             std::to_string(profile.GetInventory().GetCash());
  Show("GS_MainMenu");
  Send(IdentityListener::kAccountConflict);
  Send(IdentityListener::kLinkedAccountProfile);
  EXPECT_EQ(root.Texts(),
            (std::vector<std::string>{
                "ShowMultiplyIdentitiesPopUp(\"\", 1234, " + device + ", 0, \"facebook\", \"\", 5000, 70, 12, 7200, true)",
                "ShowMultiplyIdentitiesPopUp(\"\", 1234, " + device + ", 0, \"facebook\", \"\", 5000, 70, 12, 7200, false)",
            }));
  EXPECT_TRUE(dialogs.shown.empty());
  loaded = nullptr;
  Send(IdentityListener::kAccountConflict);
  EXPECT_EQ(root.calls.size(), 2u);
  EXPECT_EQ(dialogs.shown.size(), 1u);
}

// The Facebook sign-in loads the main player's friends and tells the main menu's movie only while
// the main menu is on top; another credential loads the Game Center friends.
TEST_F(GameConflictWorldTest, SignInsLoadTheFriendsAndReachTheMainMenusMovie) {
  flinta_test::RecordingMovie mainMenu;
  GameConflictResolverWorld& world = online->GetGameConflictWorld();
  world.SetMainMenuMovie([&]() -> flinta::Vistelle* { return &mainMenu; });
  world.SetFriendsLists(&friends, &gameCenterFriends);
  const struct {
    const char* top;
    int32_t code;
    std::vector<std::string> movie;
    int32_t friendsLoads;
    int32_t gameCenterLoads;
  } kCases[] = {
      {"GS_MainMenu", IdentityListener::kFacebookLoggedIn, {"CallBackLogInFB(true)"}, 1, 0},
      {"GS_MainMenu", IdentityListener::kFacebookLoginFailed, {"CallBackLogInFB(false)"}, 0, 0},
      {"GS_GamePlay", IdentityListener::kFacebookLoggedIn, {}, 1, 0},
      {"GS_MainMenu", IdentityListener::kOtherCredentialHandled, {}, 0, 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.top) + " " + std::to_string(c.code));
    mainMenu.calls.clear();
    friends.loads = 0;
    gameCenterFriends.loads = 0;
    Show(c.top);
    Send(c.code);
    EXPECT_EQ(mainMenu.Texts(), c.movie);
    EXPECT_EQ(friends.loads, c.friendsLoads);
    EXPECT_EQ(gameCenterFriends.loads, c.gameCenterLoads);
  }
}

// The sign-ins' results reach the tracking's sign-in hooks: the connection is reported with the
// network's code once its user has loaded, not at the sign-in's answer.
TEST_F(GameConflictWorldTest, SignInsReachTheTrackingsSignInHooks) {
  constexpr int32_t kSocialConnect = 51820;
  // The manager's state file goes to a documents folder of the test's own, not the working folder.
  const std::filesystem::path documents =
      std::filesystem::temp_directory_path() / ("kovo_conflict_tracking_" + std::to_string(::getpid()));
  std::filesystem::create_directories(documents);
  tracking::GameTrackingManager::GetInstance().Configure(documents.string() + "/", "");
  tracking::test::ProcessTracking& tracked = tracking::test::ProcessTracking::Install();
  tracked.data.player.loaded = true;
  tracked.data.frameworkReady = true;
  const struct {
    int32_t code;
    int32_t network;
    const char* networkCode;
  } kCases[] = {{IdentityListener::kFacebookLoggedIn, 4, "i:52009"}, {IdentityListener::kGameCenterLoggedIn, 5, "i:52010"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.network);
    tracked.sink.events.clear();
    // The Game Center user keeps the id last stored, so the hook writes no state.
    tracked.data.users[c.network] = {true, true, false, false, "", "Player"};
    Send(c.code);
    EXPECT_TRUE(tracked.sink.Of(kSocialConnect).empty()) << "waits for the network's user";
    tracked.data.users[c.network].loaded = true;
    tracking::GameTrackingManager::GetInstance().Update();
    const auto connects = tracked.sink.Of(kSocialConnect);
    ASSERT_EQ(connects.size(), 1u);
    EXPECT_EQ(connects[0].values.at(3), c.networkCode);
  }
  tracked.data = tracking::test::FakeGameData();
  tracking::GameTrackingManager::GetInstance().Reset();
  // The settings and tracking files are written behind the test: they land before the folder goes.
  kovo::stream::BackgroundFileWriter::Get().Drain();
  std::filesystem::remove_all(documents);
}

// Keeping this device's profile uploads it, posts the best scores again and reloads the clan.
TEST_F(GameConflictWorldTest, KeepingTheDeviceProfileUploadsItPostsTheScoresAndReloadsTheClan) {
  int posts = 0;
  online->GetGameConflictWorld().SetBestScorePoster([&] { ++posts; });
  ASSERT_NE(online->GetClanManager(), nullptr);
  EXPECT_EQ(clanCalls.MethodsText(), "");
  Send(IdentityListener::kMergedToCurrentProfile);
  EXPECT_EQ(onlineCopy.sent, std::vector<std::string>{" batch_set"}) << "the whole profile";
  EXPECT_EQ(posts, 1);
  EXPECT_EQ(clanCalls.MethodsText(), "CAPA") << "the clan manager starts again";
}

TEST_F(GameConflictWorldTest, TheSecondAccountBlocksSavingAndItsMessageWaitsForTheMenuPhase) {
  Show("GS_GamePlay");
  Send(IdentityListener::kInboxConnectionMessage);
  EXPECT_TRUE(profile.IsSavingDisabled());
  online->Update(33);
  EXPECT_TRUE(dialogs.shown.empty());
  Show("GS_Pause");
  online->Update(33);
  online->Update(33);
  EXPECT_EQ(dialogs.shown, std::vector<std::string>{"alert [STR_ERROR_SECOND_ACCOUNT] STR_STANDARD_RESTART"});
}

TEST_F(GameConflictWorldTest, AFailedMainSignInOffersTheRetryWhileSignedOut) {
  // The watcher reads the reachability at the frame.
  online->Update(33);
  dialogs.shown.clear();
  Send(IdentityListener::kCredentialLinkFailed);
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_NE(dialogs.first, nullptr);
  identity.calls.clear();
  dialogs.PressFirst();
  EXPECT_EQ(identity.calls, std::vector<std::string>{"link network 0"}) << "the device user, no relink running";
}

TEST_F(GameConflictWorldTest, TheProfileStepsReachThePlayerProfile) {
  GameConflictResolverWorld& world = online->GetGameConflictWorld();
  world.RecordFirstFacebookConnection();
  EXPECT_TRUE(profile.GetSocialData()["hasConnectedToFacebook"].asBool());
  EXPECT_FALSE(profile.SetHasConnectedToFacebook());
  EXPECT_FALSE(profile.IsSavingDisabled());
  Send(IdentityListener::kMergedToNetworkProfile);
  EXPECT_FALSE(profile.IsSavingDisabled());
  Send(IdentityListener::kSwitchedToNetworkProfile);
  EXPECT_TRUE(profile.IsSavingDisabled());
}

// Taking the online profile restarts into the garage: the quest is forgotten, the main player logs
// out and links the current network user again, and the stack holds only the garage's loading
// state, entered when it reports itself active.
TEST_F(GameConflictWorldTest, TakingTheOnlineProfileRestartsIntoTheGarage) {
  const struct {
    const char* name;
    int32_t code;
    bool loadingActive;
  } kCases[] = {
      {"switched", IdentityListener::kSwitchedToNetworkProfile, true},
      {"merged", IdentityListener::kMergedToNetworkProfile, true},
      {"a loading state not active yet", IdentityListener::kSwitchedToNetworkProfile, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    hooks.loads.clear();
    hooks.loadingActive = c.loadingActive;
    identity.calls.clear();
    questsCleared = 0;
    GameStateStack::Get().Clear();
    GameStateStack::Get().Push(std::make_shared<NamedState>("GS_GamePlay"));
    GameStateStack::Get().Push(std::make_shared<NamedState>("GS_MainMenu"));
    Send(c.code);
    EXPECT_EQ(hooks.loads, std::vector<std::string>{"garagelib.bliborlet qf_garage.borlet 1"});
    ASSERT_EQ(GameStateStack::Get().Size(), 1u);
    EXPECT_EQ(GameStateStack::Get().Top(), hooks.made.get());
    EXPECT_EQ(hooks.made->entered, c.loadingActive ? 1 : 0);
    EXPECT_EQ(questsCleared, 1);
    EXPECT_EQ(identity.calls, (std::vector<std::string>{"logout main", "link network 0"}));
  }
}

// The restart waits for the runner that keeps it out of the menus' own updates and input; without
// a loading state the stack stays as it is.
TEST_F(GameConflictWorldTest, TheRestartRunsOutsideTheMenusAndKeepsTheStackWithoutALoadingState) {
  std::vector<std::function<void()>> held;
  online->GetGarageRestart()->SetOutsideMenusRunner([&](std::function<void()> work) { held.push_back(std::move(work)); });
  NamedState& menu = Show("GS_MainMenu");
  Send(IdentityListener::kSwitchedToNetworkProfile);
  EXPECT_EQ(GameStateStack::Get().Top(), &menu);
  EXPECT_TRUE(identity.calls.empty());
  EXPECT_EQ(questsCleared, 0);
  ASSERT_EQ(held.size(), 1u);
  held[0]();
  EXPECT_EQ(TopName(), kStateLoading);

  Game::SetHooks(nullptr);
  held.clear();
  NamedState& again = Show("GS_MainMenu");
  Send(IdentityListener::kSwitchedToNetworkProfile);
  ASSERT_EQ(held.size(), 1u);
  held[0]();
  EXPECT_EQ(GameStateStack::Get().Top(), &again) << "the standard hooks make no loading state";
}

// The second-account message's button restarts through a task of the online pool: never at the
// press itself, at a later frame of the manager.
TEST_F(GameConflictWorldTest, TheSecondAccountRestartCompletesOnThePool) {
  NamedState& menu = Show("GS_MainMenu");
  Send(IdentityListener::kInboxConnectionMessage);
  online->Update(33);
  ASSERT_EQ(dialogs.shown, std::vector<std::string>{"alert [STR_ERROR_SECOND_ACCOUNT] STR_STANDARD_RESTART"});
  dialogs.PressFirst();
  EXPECT_EQ(GameStateStack::Get().Top(), &menu) << "the press only queues the task";
  EXPECT_TRUE(hooks.loads.empty());
  ASSERT_TRUE(Until([&] { return TopName() == kStateLoading; }));
  EXPECT_EQ(hooks.loads, std::vector<std::string>{"garagelib.bliborlet qf_garage.borlet 1"});
  EXPECT_EQ(GameStateStack::Get().Size(), 1u);
  EXPECT_EQ(identity.calls, (std::vector<std::string>{"logout main", "link network 0"}));
  EXPECT_EQ(questsCleared, 1);
}

}  // namespace
}  // namespace kovo::online
