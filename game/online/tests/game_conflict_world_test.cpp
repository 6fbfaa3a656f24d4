// The account conflict resolver over the game's own world, as the game online manager installs it:
// the real game-state stack decides whether a choice shows, the native dialogs carry the choice
// and the second-account message, the buttons reach the real identity manager, and the profile
// steps reach a real player profile.

#include "game/online/game_conflict_world.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/app/alert_functor.h"
#include "game/app/flash_ui_bridge.h"
#include "game/app/game_state.h"
#include "game/online/account_conflict.h"
#include "game/online/account_managers.h"
#include "game/online/game_online_manager.h"
#include "game/online/identity_manager.h"
#include "game/online/tests/account_managers_fixture.h"
#include "game/online/tests/online_manager_fixture.h"
#include "game/online/tests/recording_config_service.h"
#include "game/online/tests/recording_game_player.h"
#include "game/profile/player_profile.h"

namespace kovo::online {
namespace {

// A state that only has a name.
class NamedState : public GameState {
 public:
  explicit NamedState(const char* name) : name_(name) {}
  void Enter() override {}
  void Exit() override {}
  void UpdateState() override {}
  void Draw() override {}
  const char* GetName() const override { return name_; }

 private:
  const char* name_;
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

class GameConflictWorldTest : public testing::OnlineManagerTest, protected testing::AccountManagersFixture {
 protected:
  GameConflictWorldTest() : AccountManagersFixture(client, managers, promotion, pool) {}
  void SetUp() override {
    OnlineManagerTest::SetUp();
    store.productList = R"({"promotion":null,"items":[]})";
    neighbours.managers = &accounts;
    game.base = neighbours;
    game.accounts = &accounts;
    game.config = &config;
    game.player = &player;
    game.isReachable = [] { return true; };
    game.printMilestone = [](const std::string&) {};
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
    online = std::make_unique<GameOnlineManager>(game);
    online->GetGameConflictWorld().SetProfileSource([this] { return &profile; });
    online->Init("standard", "", "");
    other["xp"] = 5000;
    other["inventory"]["coins"] = 70;
    other["inventory"]["cash"] = 12;
    other["total_playtime"] = 7200;
  }
  void TearDown() override {
    GameStateStack::Get().Clear();
    online.reset();
    FlashUIBridge::Set(nullptr);
    OnlineManagerTest::TearDown();
    accounts.DestroyAll();
  }
  void Show(const char* state) {
    GameStateStack::Get().Clear();
    GameStateStack::Get().Push(std::make_shared<NamedState>(state));
  }
  IdentityManager& Identity() { return *accounts.GetIdentityManager(); }
  void Send(int32_t code) {
    IdentityEventData data{nullptr, AccountConflictResolver::kFacebook, nullptr, &other};
    Identity().Notify(code, &data);
  }

  RecordingGamePlayer player;
  testing::RecordingConfigService config;
  GameOnlineNeighbours game;
  Dialogs dialogs;
  profile::PlayerProfile profile;
  std::unique_ptr<GameOnlineManager> online;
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
  dialogs.PressFirst();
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

}  // namespace
}  // namespace kovo::online
