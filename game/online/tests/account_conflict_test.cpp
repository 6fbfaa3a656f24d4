// The account conflict resolver: every identity event through the identity listener's dispatch
// gives its action, the profile choice (the root movie's twelve arguments, else the three-button
// alert) only in the main menu, and the second-account message waiting for the menu phase. The
// achievements are the real ones over recorded services.

#include "game/online/account_conflict.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/online/account_managers.h"
#include "game/online/game_online_manager.h"
#include "game/online/tests/online_manager_fixture.h"
#include "game/online/tests/recording_achievement_services.h"
#include "game/online/tests/recording_config_service.h"
#include "game/online/tests/recording_game_player.h"
#include "game/online/tests/account_managers_fixture.h"

namespace kovo::online {
namespace {

// Joins the arguments with commas so that a whole movie call compares as one string. Strings get
// quotes, which keeps the text '1200' apart from the number 1200. The cast to long long drops any
// fraction and has room for values past 32 bits, so 5000000000 prints in full.
std::string Describe(const std::vector<MovieArgument>& arguments) {
  std::string out;
  for (const MovieArgument& a : arguments) {
    if (!out.empty()) out += ",";
    switch (a.kind) {
      case MovieArgument::Kind::kString: out += "'" + a.text + "'"; break;
      case MovieArgument::Kind::kNumber: out += std::to_string(static_cast<long long>(a.number)); break;
      case MovieArgument::Kind::kBoolean: out += a.flag ? "true" : "false"; break;
    }
  }
  return out;
}

// Stands in for the game around the resolver. Each action appends one line to calls, in the order
// the resolver makes them, while the queries answer from the public fields, which a test sets
// before it sends an event.
class RecordingWorld : public ConflictResolverWorld {
 public:
  std::string TopStateName() override { return top; }
  void CallMainMenuMovie(const char* function, const std::vector<MovieArgument>& arguments) override {
    calls.push_back(std::string("menu ") + function + "(" + Describe(arguments) + ")");
  }
  // A refused call leaves no line, so with rootMovie false the list shows just what the resolver
  // did instead.
  bool CallRootMovie(const char* function, const std::vector<MovieArgument>& arguments) override {
    if (!rootMovie) return false;
    calls.push_back(std::string("root ") + function + "(" + Describe(arguments) + ")");
    return true;
  }
  // The handler is kept rather than run: the test presses a button later by calling threeButtons
  // with its index. Until an alert has been shown the function is empty, and calling it would
  // throw.
  void ShowAlertThreeButtons(const std::string& text, const std::vector<std::string>& buttons,
                             std::function<void(int32_t)> pressed) override {
    std::string line = "alert3 " + text;
    for (const std::string& b : buttons) line += " [" + b + "]";
    calls.push_back(line);
    threeButtons = std::move(pressed);
  }
  void ShowAlert(const std::string& text, const std::string& button, std::function<void()> pressed) override {
    calls.push_back("alert " + text + " [" + button + "]");
    oneButton = std::move(pressed);
  }
  // Returns the id in angle brackets, so an expected string shows which text was asked for and
  // doesn't depend on a language.
  std::string Text(const char* id) override { return std::string("<") + id + ">"; }
  // The values all differ, so a swapped pair shows in the expected strings: XP 1200, coins 300,
  // cash 40, time played 3600.
  ProfileSummary PlayerSummary() override { return {"Me", 1200, 300, 40, 3600}; }
  // Ignores the user, because the events sent here carry null pointers for everything but the
  // other profile.
  std::string ProfileName(socialframework::User*) override { return "FbMe"; }
  std::string CredentialName(int32_t network) override { return network == 4 ? "facebook" : "gamecenter"; }
  bool IsMainPlayerLoggedIn() override { return loggedIn; }
  bool IsStandardProfileLoaded() override { return profileLoaded; }
  void TrackLogin(int32_t network, bool success) override {
    calls.push_back("track " + std::to_string(network) + (success ? " ok" : " failed"));
  }
  void LoadFriends(int32_t network) override { calls.push_back("friends " + std::to_string(network)); }
  void RecordFirstFacebookConnection() override { calls.push_back("first facebook"); }
  void UploadProfile() override { calls.push_back("upload"); }
  void PostBestScores() override { calls.push_back("scores"); }
  void ReloadClan() override { calls.push_back("clan"); }
  void ShowLinkRetry() override { calls.push_back("retry"); }
  void RestartToGarage() override { calls.push_back("garage"); }
  void RestartToSecondAccountGarage() override { calls.push_back("second garage"); }
  void DeleteLocalSaves() override { calls.push_back("delete saves"); }
  void BlockSaving() override { calls.push_back("block saving"); }
  void CancelLinking() override { calls.push_back("cancel"); }
  void KeepDeviceProfile() override { calls.push_back("keep device"); }
  void SwitchToOnlineProfile() override { calls.push_back("switch online"); }

  std::string top = "GS_MainMenu";
  bool rootMovie = true;
  bool loggedIn = false;
  bool profileLoaded = true;
  std::vector<std::string> calls;
  std::function<void(int32_t)> threeButtons;
  std::function<void()> oneButton;
};

class AccountConflictTest : public ::testing::Test {
 protected:
  // Achievement 4 is unlocked before any event so that code 11 has something to resubmit. The
  // calls made by this preparation are cleared afterwards; otherwise they would show up in the
  // first comparison.
  void SetUp() override {
    achievements.Start();
    services.Answer(0, {});
    services.gameCenter = true;
    achievements.Unlock(4, true);
    services.calls.clear();
    other["xp"] = 5000;
    // Larger than a 32-bit integer can hold, so a narrowing anywhere on the way to the popup or
    // the alert would change the expected text.
    other["inventory"]["coins"] = Json::Int64(5000000000LL);
    other["inventory"]["cash"] = 12;
    other["total_playtime"] = 7200;
  }
  // The event data lives on the stack and is valid only during Dispatch. It names network 4 for
  // every code, yet codes 9 and 10 are tracked as network 5, so that number does not come from the
  // event.
  void Send(int32_t code) {
    IdentityEventData data{nullptr, 4, nullptr, &other};
    IdentityListener::Dispatch(resolver, code, &data);
  }

  // Declaration order matters: the achievements hold the services, and the resolver holds the
  // world and the achievements, so each is built after what it uses and destroyed before it.
  RecordingServices services;
  GameAchievements achievements{services, nullptr};
  RecordingWorld world;
  AccountConflictResolver resolver{world, &achievements};
  Json::Value other;
};

// The cases share one fixture and their order counts: code 8 unlocks the Facebook achievement,
// which codes 11 and 14 then report. Moving 8 below them would change their expected services.
TEST_F(AccountConflictTest, EachIdentityEventGivesItsAction) {
  const struct {
    int32_t code;
    const char* top;
    std::vector<std::string> calls;
    std::vector<std::string> services;
  } kCases[] = {
      {0, "GS_MainMenu", {}, {}},
      {1, "GS_MainMenu", {}, {}},
      {2, "GS_MainMenu", {}, {}},
      {3, "GS_MainMenu", {"retry"}, {}},
      {4, "GS_MainMenu", {"track 4 ok", "friends 4", "menu CallBackLogInFB(true)"}, {}},
      {5, "GS_MainMenu", {"track 4 failed", "menu CallBackLogInFB(false)"}, {}},
      {4, "GS_GamePlay", {"track 4 ok", "friends 4"}, {}},
      {6, "GS_MainMenu", {}, {}},
      {7, "GS_MainMenu", {}, {}},
      {8, "GS_MainMenu", {"first facebook"},
       {"award 30430", "gamecenter qf_achievement42 banner", "social 116140 104712 52010", "track 150430"}},
      {9, "GS_MainMenu", {"track 5 ok"}, {}},
      {10, "GS_MainMenu", {"track 5 failed"}, {}},
      // Resubmitted and reported: 4, and 37 since the Facebook link above.
      {11, "GS_MainMenu", {"friends 5"}, {"gamecenter qf_achievement04", "gamecenter qf_achievement42"}},
      {14, "GS_MainMenu", {"upload", "scores", "clan"}, {"award 30356", "award 30430"}},
      {15, "GS_MainMenu", {}, {}},
      {16, "GS_MainMenu", {"garage", "delete saves", "block saving"}, {}},
      {17, "GS_MainMenu", {"garage", "delete saves"}, {}},
      {18, "GS_MainMenu", {"block saving"}, {}},
      {-1, "GS_MainMenu", {}, {}},
      {12, "GS_Pause", {}, {}},
      {13, "GS_GamePlay", {}, {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.code) + " in " + c.top);
    // Clears the recorded calls but not the achievements or the resolver, whose state carries over
    // to the next case.
    world.calls.clear();
    services.calls.clear();
    world.top = c.top;
    Send(c.code);
    EXPECT_EQ(world.calls, c.calls);
    EXPECT_EQ(services.calls, c.services);
  }
}

TEST_F(AccountConflictTest, AFailedSignInOffersTheRetryOnlyWhileSignedOut) {
  world.loggedIn = true;
  Send(3);
  EXPECT_TRUE(world.calls.empty());
}

// The missing profile holds back the "first facebook" call alone; the achievement is unlocked
// regardless.
TEST_F(AccountConflictTest, TheFirstFacebookConnectionWaitsForTheStandardProfile) {
  world.profileLoaded = false;
  Send(8);
  EXPECT_TRUE(world.calls.empty());
  EXPECT_TRUE(achievements.GetEntry(AccountConflictResolver::kFacebookLinkedAchievement).unlocked);
}

// Five values of the device profile come first, then the credential and its profile name, then the
// other profile's XP, coins, cash and time played. The last flag tells the two events apart: true
// for 12, false for 13.
TEST_F(AccountConflictTest, TheRootMovieGetsTheTwelveArguments) {
  Send(12);
  Send(13);
  EXPECT_EQ(world.calls,
            (std::vector<std::string>{
                "root ShowMultiplyIdentitiesPopUp('Me',1200,300,40,3600,'facebook','FbMe',5000,5000000000,12,7200,true)",
                "root ShowMultiplyIdentitiesPopUp('Me',1200,300,40,3600,'facebook','FbMe',5000,5000000000,12,7200,false)",
            }));
}

TEST_F(AccountConflictTest, WithoutARootMovieTheAlertOffersThreeChoices) {
  world.rootMovie = false;
  // A play time that is not a number must read as 0 in the alert, not fail the event.
  other["total_playtime"] = "not a number";
  Send(12);
  ASSERT_EQ(world.calls.size(), 1u);
  EXPECT_EQ(world.calls[0],
            "alert3 Choose profile:\nDevice (Me)[Time played 3600 XP 1200 Coins 300 Cash 40]\n or \n"
            "facebook (FbMe)[Time played 0 XP 5000 Coins 5000000000 Cash 12] [Cancel] [Device] [Online]");
  const struct {
    int32_t button;
    const char* call;
  } kButtons[] = {{0, "cancel"}, {1, "keep device"}, {2, "switch online"}};
  // The buttons are numbered in the order shown, so 0 is Cancel. The same kept handler is called
  // for all three.
  for (const auto& b : kButtons) {
    world.calls.clear();
    world.threeButtons(b.button);
    EXPECT_EQ(world.calls, std::vector<std::string>{b.call});
  }
}

TEST_F(AccountConflictTest, TheSecondAccountMessageWaitsForTheMenuPhaseAndShowsOnce) {
  world.top = "GS_GamePlay";
  Send(18);
  EXPECT_TRUE(resolver.IsSecondAccountPending());
  world.calls.clear();
  // The top state is still GS_GamePlay here, and the message shows anyway: the choice of moment
  // belongs to the caller. The first call clears the pending flag, which makes the second one do
  // nothing.
  resolver.ShowSecondAccountMessage();
  resolver.ShowSecondAccountMessage();
  EXPECT_EQ(world.calls, std::vector<std::string>{"alert <STR_ERROR_SECOND_ACCOUNT> [<STR_STANDARD_RESTART>]"});
  EXPECT_FALSE(resolver.IsSecondAccountPending());
  world.calls.clear();
  world.oneButton();
  EXPECT_EQ(world.calls, std::vector<std::string>{"second garage"});
}

// The game online manager over real account managers: its start-up registers the resolver with
// their identity manager, and its menu-phase frames show the waiting second-account message.
class ConflictResolverWiringTest : public testing::GameOnlineOverAccountsTest {
 protected:
  void SetUp() override {
    GameOnlineOverAccountsTest::SetUp();
    // Reads top and subState anew at each call, so a test moves the game to another state by
    // assigning them between frames.
    game.stateStack = [this] {
      StateStackView view;
      view.empty = false;
      view.topActive = true;
      view.topName = top;
      view.raceSubState = subState;
      return view;
    };
  }

  // The online manager gets a pointer to this world. The base TearDown resets that manager before
  // the members here are destroyed.
  RecordingWorld world;
  std::string top = "GS_GamePlay";
  int32_t subState = GameOnlineManager::kRaceRunningSubState;
};

TEST_F(ConflictResolverWiringTest, TheSecondAccountMessageWaitsForTheMenuPhase) {
  online = std::make_unique<GameOnlineManager>(game);
  online->SetConflictWorld(&world);
  online->Init("standard", "", "");
  // Start-up may run twice. Had the second run registered the resolver again, the single
  // notification below would record "block saving" two times.
  online->Init("standard", "", "");
  AccountConflictResolver* resolver = online->GetConflictResolver();
  ASSERT_NE(resolver, nullptr);
  ASSERT_NE(accounts.GetIdentityManager(), nullptr);
  // Saving is blocked at once, even during a race; just the message waits.
  accounts.GetIdentityManager()->Notify(IdentityListener::kInboxConnectionMessage);
  EXPECT_EQ(world.calls, std::vector<std::string>{"block saving"});
  world.calls.clear();
  online->Update(33);
  EXPECT_TRUE(world.calls.empty());
  // The race sub-state stays as it was, so the pause state on top is enough to let the message
  // through. The second frame after it checks that the alert is not repeated.
  top = "GS_Pause";
  online->Update(33);
  online->Update(33);
  EXPECT_EQ(world.calls, std::vector<std::string>{"alert <STR_ERROR_SECOND_ACCOUNT> [<STR_STANDARD_RESTART>]"});
}

}  // namespace
}  // namespace kovo::online
