// The menu functions the game online manager calls on the menu host's root movie, received by a
// real movie compiled by Haxe: "ShowBanned" with the ban text when the logged-in player is banned,
// "ShowMultiplyIdentitiesPopUp" with the profile choice when the account conflict resolver asks the
// player. The movie traces what each function received, with the type of every argument; the
// game online manager runs over the real account managers and a real player profile.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "game/app/game_state.h"
#include "game/app/tests/named_state.h"
#include "game/online/account_conflict.h"
#include "game/online/bindings/tests/movie_host.h"
#include "game/online/game_conflict_world.h"
#include "game/online/game_online_manager.h"
#include "game/online/identity_manager.h"
#include "game/online/online_game_config.h"
#include "game/online/online_language.h"
#include "game/online/tests/account_managers_fixture.h"
#include "game/profile/player_profile.h"
#include "game/ui/flash_menu.h"
#include "game/ui/tests/haxe_natives_movie.h"
#include "libs/flinta/tests/temp_folder.h"
#include "social_framework/profile.h"
#include "social_framework/user.h"

namespace {

using kovo::online::AccountConflictResolver;
using kovo::online::IdentityEventData;
using kovo::online::IdentityListener;

constexpr const char kProgram[] = R"(import zkuic.extensions.Debug;
class Main {
  static function kind(value:Dynamic):String { return untyped __typeof__(value); }
  static function describe(values:Array<Dynamic>):String {
    var parts = [];
    for (value in values) parts.push(kind(value) + " " + value);
    return parts.join(" | ");
  }
  static function main() {
    var root:Dynamic = flash.Lib.current;
    root.ShowBanned = function(text:Dynamic) {
      Debug.trace("ShowBanned", describe([text]), 1);
    };
    root.ShowMultiplyIdentitiesPopUp = function(deviceName:Dynamic, deviceXp:Dynamic, deviceCoins:Dynamic,
                                                deviceCash:Dynamic, devicePlaytime:Dynamic, network:Dynamic,
                                                onlineName:Dynamic, onlineXp:Dynamic, onlineCoins:Dynamic,
                                                onlineCash:Dynamic, onlinePlaytime:Dynamic, firstAsk:Dynamic) {
      Debug.trace("ShowMultiplyIdentitiesPopUp",
                  describe([deviceName, deviceXp, deviceCoins, deviceCash, devicePlaytime, network, onlineName,
                            onlineXp, onlineCoins, onlineCash, onlinePlaytime, firstAsk]), 12);
    };
  }
}
)";

// A user whose profile carries its display name, as a signed-in player's does.
class NamedUser : public socialframework::User {
 public:
  explicit NamedUser(const std::string& name) : User(false), profile_(this) { profile_.LoadFromData(name, ""); }
  void Login(int32_t) override {}
  int32_t DoLogout() override { return 1; }
  int32_t LoginCancel() override { return 0; }
  socialframework::Loadable* GetProfile() override { return &profile_; }

 private:
  socialframework::ProfileMaravel profile_;
};

class RootMovieFunctionsTest : public kovo::online::testing::GameOnlineOverAccountsTest,
                               protected kovo::online_bindings::test::MovieHost {
 protected:
  void SetUp() override {
    if (!kovo::ui::test::HaveHaxe()) GTEST_SKIP() << "haxe is not installed";
    GameOnlineOverAccountsTest::SetUp();
    game.isReachable = [] { return true; };
    CacheDataCenter("eu-west");
    online = std::make_unique<kovo::online::GameOnlineManager>(game);
    online->GetGameConflictWorld().SetProfileSource([this] { return &profile; });
    online->Init("standard", "", "");
    StartPlayer();
  }
  void TearDown() override {
    menu.reset();
    StopPlayer();
    GameStateStack::Get().Clear();
    GameOnlineOverAccountsTest::TearDown();
    // The game online manager's configuration sources read it.
    OnlineGameConfig::GetInstance().SetSources({});
  }
  // Compiles the movie and plays it as the root movie the manager calls; false when it failed.
  bool LoadRootMovie() {
    if (!kovo::ui::test::CompileNativesMovie(movies.path(), kProgram, "natives.fws")) return false;
    menu = std::make_unique<FlashMenu>();
    if (!menu->Load((movies / "Natives.swf").c_str())) return false;
    menu->Update(34);
    online->SetRootMovieSource([this]() -> flinta::Vistelle* { return menu ? menu->GetController() : nullptr; });
    return true;
  }
  // The identity manager's event with both players and the other network's profile.
  void SendIdentity(int32_t code) {
    IdentityEventData data{&mainPlayer, AccountConflictResolver::kFacebook, &networkPlayer, &other};
    accounts.GetIdentityManager()->Notify(code, &data);
  }
  template <class Condition>
  bool Until(Condition condition) {
    return kovo::online::testing::UpdateManagerUntil(*online, condition);
  }
  bool Reached(const char* milestone) const {
    const auto& list = online->GetMilestones();
    return std::find(list.begin(), list.end(), milestone) != list.end();
  }

  kovo::profile::PlayerProfile profile;
  NamedUser mainPlayer{"Kim"};
  NamedUser networkPlayer{"Lee Moss"};
  Json::Value other;
  flinta::testing::TempFolder movies;
  std::unique_ptr<FlashMenu> menu;
};

// Each call reaches the movie's own function with its arguments in order and with their types;
// neither falls back to a native alert.
TEST_F(RootMovieFunctionsTest, TheMoviesFunctionsReceiveTheBanTextAndTheProfileChoice) {
  ASSERT_TRUE(LoadRootMovie()) << "haxe or the menu failed; see haxe.log in " << movies.path();
  GameStateStack::Get().Push(std::make_shared<NamedState>("GS_MainMenu"));
  profile.SetXp(1234);
  profile.GetInventory().SetCoins(321);
  profile.GetInventory().SetCash(45);
  other["xp"] = 5000;
  other["inventory"]["coins"] = 70;
  other["inventory"]["cash"] = 12;
  other["total_playtime"] = 7200;
  const std::string choice =
      "ShowMultiplyIdentitiesPopUp, string Kim | number 1234 | number 321 | number 45 | number 0 | string facebook | "
      "string Lee Moss | number 5000 | number 70 | number 12 | number 7200 | boolean ";
  const struct {
    const char* what;
    std::function<void()> act;
    std::string traced;
  } kCases[] = {
      {"a conflict asks for the first time", [&] { SendIdentity(IdentityListener::kAccountConflict); },
       choice + "true, 12\n"},
      {"the linked account's profile asks again", [&] { SendIdentity(IdentityListener::kLinkedAccountProfile); },
       choice + "false, 12\n"},
      {"a banned player logs in",
       [&] {
         ASSERT_TRUE(Until([&] { return Reached("OSTRUM_INITIALIZED"); }));
         framework.profile["banned_from"]["game"] = Json::Value(Json::objectValue);
         framework.profileLoaded = true;
         online->Update(33);
       },
       std::string("ShowBanned, string ") + kovo::online::GetBuiltInBanNotice(0) + ", 1\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    host.lines.clear();
    c.act();
    EXPECT_EQ(Traces(), c.traced);
  }
  EXPECT_TRUE(dialogs.shown.empty());
  for (const std::string& call : promotion.calls) EXPECT_EQ(call.find("server message"), std::string::npos) << call;
}

}  // namespace
