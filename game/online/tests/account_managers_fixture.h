#pragma once

// The account managers over neighbours of their own, for the tests of the online managers that
// make and run them: a scripted store, inboxes and friends lists, a recording gift outlet, a
// counting league, failing event loads and a main player that never logs in. A test fixture
// derives from it after the fixture that owns the online client, the other managers and the pool.
// GameOnlineOverAccountsTest is the game's online manager over both.

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "game/online/account_managers.h"
#include "game/online/game_online_manager.h"
#include "game/online/store_link.h"
#include "game/online/tests/account_test_links.h"
#include "game/online/tests/online_client_reset.h"
#include "game/online/tests/online_manager_fixture.h"
#include "game/online/tests/recording_config_service.h"
#include "game/online/tests/recording_game_player.h"
#include "game/online/tests/recording_online_managers.h"
#include "game/online/tests/scripted_store.h"
#include "game/profile/player_profile.h"
#include "libs/savemanager/save_manager.h"
#include "libs/zkwebtools/tests/service_process.h"
#include "host/system_info.h"

namespace kovo::online::testing {

// A main player that never logs in, and records its logouts and the users linked to it.
class RecordingLoggedOutIdentity : public LoggedOutIdentity {
 public:
  void LogoutMain() override { calls.push_back("logout main"); }
  void LinkNetworkUserToMain(int32_t network) override { calls.push_back("link network " + std::to_string(network)); }
  std::vector<std::string> calls;
};

class AccountManagersFixture {
 protected:
  // None is owned; profile null: the profile made last.
  AccountManagersFixture(OnlineClientLink& client, ContentAssetsLink& assets, PromotionLink& promotion,
                         TaskThread& pool, profile::PlayerProfile* profile = nullptr)
      : accounts(MakeLinks(client, assets, promotion, pool, profile)) {}

  // The links over these neighbours, for managers a test makes with a link of its own.
  AccountManagers::Links Links() const { return links_; }

  ScriptedStore store;
  ScriptedInbox inbox;
  ScriptedFriendsList friends;
  ScriptedFriendsList gameCenterFriends;
  RecordingGiftOutlet outlet;
  CountingLeague league;
  FailingEventLoader events;
  RecordingLoggedOutIdentity identity;

 private:
  AccountManagers::Links MakeLinks(OnlineClientLink& client, ContentAssetsLink& assets, PromotionLink& promotion,
                                   TaskThread& pool, profile::PlayerProfile* profile) {
    links_.client = &client;
    links_.store = &store;
    links_.inbox = &inbox;
    links_.friends = &friends;
    links_.gameCenterFriends = &gameCenterFriends;
    links_.outlet = &outlet;
    links_.league = &league;
    links_.events = &events;
    links_.identity = &identity;
    links_.assets = &assets;
    links_.profile = profile;
    links_.pool = &pool;
    links_.promotion = &promotion;
    return links_;
  }

  AccountManagers::Links links_;

 protected:
  AccountManagers accounts;
};

// The game's online manager over the account managers above, the layer's scripted client and a
// recording configuration service and players link; the test makes it (online) after setting
// what it needs in game.
class GameOnlineOverAccountsTest : public OnlineManagerTest, protected AccountManagersFixture {
 protected:
  GameOnlineOverAccountsTest() : AccountManagersFixture(client, contentAssets, promotion, pool) {}
  void SetUp() override {
    OnlineManagerTest::SetUp();
    store.productList = R"({"promotion":null,"items":[]})";
    neighbours.managers = &accounts;
    game.base = neighbours;
    game.accounts = &accounts;
    game.identity = &identity;
    game.config = &config;
    game.player = &player;
    game.printMilestone = [](const std::string&) {};
  }
  void TearDown() override {
    online.reset();
    OnlineManagerTest::TearDown();
    accounts.DestroyAll();
  }

  RecordingGamePlayer player;
  RecordingConfigService config;
  GameOnlineNeighbours game;
  std::unique_ptr<GameOnlineManager> online;
};

// A profile over save files of its own (written through Files) in a documents folder of its own,
// made before the managers that use it. The documents folder is inside a temporary one with the
// keychain beside it ("<documents>-keychain"); that one is also removed when the binary ends, since
// the process's keychain stays where the first documents folder put it and later cases write there.
template <class Files>
struct OwnProfileOver {
  OwnProfileOver() {
    root = zkwebtools::testing::MakeTemporaryFolder("/tmp/own-profile-XXXXXX");
    if (root.empty()) return;
    const std::string documents = root + "/documents";
    std::error_code error;
    if (!std::filesystem::create_directory(documents, error)) return;
    folder = documents;
    platform::SetDocumentsPath(folder.c_str());
    saves = std::make_unique<savemanager::SaveManager>();
    files = std::make_unique<Files>(saves.get());
    profile = Make();
  }
  ~OwnProfileOver() {
    profile.reset();
    files.reset();
    saves.reset();
    // The save manager starts the online client in the background at the first load, and nothing
    // answers that start here: it ends with the profile, or the next case could find the client
    // still starting (its own start refused).
    EndOnlineClient();
    platform::SetDocumentsPath(nullptr);
    std::error_code ignored;
    if (!root.empty()) std::filesystem::remove_all(root, ignored);
  }
  // Another profile over the same files, loaded: what a restart reads.
  std::unique_ptr<profile::PlayerProfile> Make() {
    auto made = std::make_unique<profile::PlayerProfile>();
    made->SetSaveFiles(files.get());
    made->Load();
    return made;
  }
  std::string root;
  std::string folder;
  std::unique_ptr<savemanager::SaveManager> saves;
  std::unique_ptr<Files> files;
  std::unique_ptr<profile::PlayerProfile> profile;
};

}  // namespace kovo::online::testing
