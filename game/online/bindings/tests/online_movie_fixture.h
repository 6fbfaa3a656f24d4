#pragma once

// Menu movies compiled by Haxe over a started online layer: the layer runs over its stand-ins (no
// server is reached: the data center is cached, the client scripted) with the real account
// managers, installed as the process's, and a menu with the native packages plays the movie; the
// movie's traces are the result.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>

#include "game/app/game.h"
#include "game/online/account_managers.h"
#include "game/online/bindings/tests/movie_host.h"
#include "game/online/friends_manager.h"
#include "game/online/game_online_manager.h"
#include "game/online/online_game_config.h"
#include "game/online/tests/recording_config_service.h"
#include "game/online/tests/recording_game_player.h"
#include "game/online/tests/online_manager_fixture.h"
#include "game/online/tests/online_test_doubles.h"
#include "game/online/tests/account_test_links.h"
#include "game/ui/flash_menu.h"
#include "game/ui/tests/haxe_natives_movie.h"
#include "game/ui/tests/menu_test_support.h"
#include "libs/flinta/player.h"
#include "libs/flinta/tests/temp_folder.h"
#include "libs/flinta/tests/test_support.h"
#include "game/online/tests/recording_online_managers.h"
#include "game/online/tests/scripted_store.h"

namespace kovo::online_bindings::test {

namespace ot = kovo::online::testing;

// The online service's user search as the friends manager reaches it: it answers the scripted
// users; the other calls answer as when no social graph is linked. Searches run on the pool's
// workers.
class ScriptedSocialGraph : public kovo::online::SocialGraphLink {
 public:
  std::string GetGameCenterUserId() override { return std::string(); }
  int32_t GetMainAccountType() override { return 19; }
  int32_t SearchUsers(const Json::Value& request, Json::Value& users) override {
    std::lock_guard<std::mutex> lock(mutex_);
    searches.push_back(request);
    users = foundUsers;
    return searchResult;
  }
  int32_t CreateConnection(const Json::Value&) override { return -1; }
  int32_t DeleteConnection(const Json::Value&) override { return -1; }
  size_t SearchCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return searches.size();
  }

  // Set before a search starts.
  int32_t searchResult = -1;
  Json::Value foundUsers = Json::Value(Json::arrayValue);
  std::vector<Json::Value> searches;

 private:
  std::mutex mutex_;
};

class OnlineMovieTest : public ::testing::Test, protected MovieHost {
 protected:
  void SetUp() override {
    if (!kovo::ui::test::HaveHaxe()) GTEST_SKIP() << "haxe is not installed";
    FlashUIBridge::Set(&dialogs);
    neighbours_.client = &client;
    neighbours_.framework = &framework;
    neighbours_.managers = &accounts;
    store.productList = R"({"promotion":null,"items":[]})";
    kovo::online::AccountManagers::SetProcess(&accounts);
    neighbours_.promotion = &promotion_;
    neighbours_.pool = &pool;
    neighbours_.documentsFolder = folder.Path();
    ot::WriteWholeFile(folder.File("datacenter"), "eu-west");
    if (startGameOnline) {
      StartGameOnline();
    } else {
      auto online = std::make_unique<ot::TestOnlineManager>(neighbours_);
      kovo::online::OnlineManager::InitParams params;
      params.scope = "config storage";
      accounts.SetOnlineManager(online.get());
      online->Init(params);
      online_ = std::move(online);
    }
    kovo::online::OnlineManager::SetInstance(online_.get());
    StartPlayer();
  }
  void TearDown() override {
    StopPlayer();
    kovo::online::OnlineManager::SetInstance(nullptr);
    online_.reset();
    // The game online manager's configuration sources read it.
    if (startGameOnline) OnlineGameConfig::GetInstance().SetSources({});
    accounts.DestroyAll();
    kovo::online::AccountManagers::SetProcess(nullptr);
    pool.Shutdown();
    FlashUIBridge::Set(nullptr);
  }
  // Compiles the program and plays it in a menu for two frames; null when it failed (the reason in
  // failure).
  std::unique_ptr<FlashMenu> OpenMovie(const std::string& program) {
    if (!kovo::ui::test::CompileNativesMovie(movies.path(), program, "natives.fws")) {
      failure = "haxe failed";
      return nullptr;
    }
    auto menu = std::make_unique<FlashMenu>();
    if (!menu->Load((movies / "Natives.swf").c_str())) {
      failure = "the menu did not load";
      return nullptr;
    }
    menu->Update(34);
    menu->Update(34);
    return menu;
  }
  // The traced lines, or why there are none.
  std::string RunMovie(const std::string& program) {
    if (OpenMovie(program) == nullptr) return failure;
    return Traces();
  }
  // Runs jq's filter over the file; its output, or "jq failed".
  std::string Jq(const std::string& filter, const std::string& file) {
    const std::string out = movies.path() + "/jq.out";
    const std::string command = "jq -c '" + filter + "' '" + file + "' > '" + out + "' 2>&1";
    if (std::system(command.c_str()) != 0) return "jq failed";
    std::ifstream in(out);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // The game's own online manager in place of the layer's test one: its start-up up to the client
  // start, over recording configuration and players links.
  void StartGameOnline() {
    gameNeighbours.base = neighbours_;
    gameNeighbours.config = &gameConfig;
    gameNeighbours.player = &gamePlayer;
    gameNeighbours.accounts = &accounts;
    gameNeighbours.monotonicMs = [] { return int64_t{1000000}; };
    gameNeighbours.showAlert = [](const std::string&, const std::string&, AlertFunctor*) {};
    gameNeighbours.printMilestone = [](const std::string&) {};
    auto online = std::make_unique<kovo::online::GameOnlineManager>(gameNeighbours);
    accounts.SetOnlineManager(online.get());
    online->Init("standard", folder.File("dlcs"), "");
    online_ = std::move(online);
  }

  // Set before SetUp to start the game's online manager.
  bool startGameOnline = false;
  kovo::online::GameOnlineNeighbours gameNeighbours;
  kovo::online::testing::RecordingConfigService gameConfig;
  kovo::online::RecordingGamePlayer gamePlayer;
  std::string failure;
  flinta::testing::TempFolder movies;
  ot::TempFolder folder;
  std::unique_ptr<kovo::online::OnlineManager> online_;
  kovo::online::ScriptedStore store;
  // The managers link of the tests that make an online manager of their own.
  kovo::online::RecordingOnlineManagers managers;
  kovo::online::testing::ScriptedInbox inbox;
  kovo::online::testing::ScriptedFriendsList friends;
  kovo::online::testing::ScriptedFriendsList gameCenterFriends;
  kovo::online::testing::RecordingGiftOutlet outlet;
  kovo::online::testing::CountingLeague league;
  kovo::online::testing::FailingEventLoader events;
  kovo::online::testing::LoggedOutIdentity identity;
  ot::ScriptedClient client;
  ot::RecordingDialogs dialogs;
  ot::TestFramework framework;
  kovo::online::TaskThread pool;
  ScriptedSocialGraph socialGraph;
  kovo::online::AccountManagers accounts{kovo::online::AccountManagers::Links{.client = &client,
                                                                              .store = &store,
                                                                              .inbox = &inbox,
                                                                              .friends = &friends,
                                                                              .gameCenterFriends = &gameCenterFriends,
                                                                              .outlet = &outlet,
                                                                              .league = &league,
                                                                              .events = &events,
                                                                              .identity = &identity,
                                                                              .pool = &pool,
                                                                              .socialGraph = &socialGraph}};

 private:
  ot::RecordingPromotion promotion_;
  kovo::online::OnlineNeighbours neighbours_;
};

}  // namespace kovo::online_bindings::test
