// The online manager keeps nothing per frame: over the links the game installs for its managers
// (the account managers with the purchase library's store and the DLC asset manager over a pack
// source), thousands of updates of a started, logged-in manager leave the memory in use where it
// was after the first ones.

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <memory>

#include "game/dlc/game_dlc_manager.h"
#include "game/online/game_content_assets.h"
#include "game/online/store_link.h"
#include "game/online/tests/account_managers_fixture.h"
#include "libs/brennick/dlc/asset_mgr.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KOVO_ONLINE_MEMORY_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KOVO_ONLINE_MEMORY_ASAN 1
#endif
#ifdef KOVO_ONLINE_MEMORY_ASAN
// The address sanitizer's count of the bytes in live allocations (its runtime's interface).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace kovo::online::testing {
namespace {

// The bytes the process holds in allocations now.
size_t BytesInUse() {
#ifdef KOVO_ONLINE_MEMORY_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

class OnlineMemoryTest : public OnlineManagerTest, protected AccountManagersFixture {
 protected:
  OnlineMemoryTest() : AccountManagersFixture(client, contentAssets, promotion, pool) {}
  void SetUp() override {
    OnlineManagerTest::SetUp();
    const std::string source = folder.File("packs");
    std::filesystem::create_directories(source);
    std::ofstream(source + "/" + brennick::dlc::AssetMgr::kIndexFile) << R"({"revision":2,"assets":[]})";
    dlc::GameDLCManager::GetInstance().Configure(source, folder.File("installed"));
    AccountManagers::Links links = Links();
    links.store = &purchases;
    links.assets = &gameAssets;
    accountsOverGameLinks = std::make_unique<AccountManagers>(links);
    neighbours.managers = accountsOverGameLinks.get();
  }
  void TearDown() override {
    OnlineManagerTest::TearDown();
    accountsOverGameLinks.reset();
    dlc::GameDLCManager::DestroyInstance();
  }

  iap::Store facade;
  PurchaseLibraryStore purchases{&facade};
  GameContentAssets gameAssets;
  std::unique_ptr<AccountManagers> accountsOverGameLinks;
};

TEST_F(OnlineMemoryTest, ThousandsOfUpdatesKeepNothing) {
  CacheDataCenter("eu-west");
  TestOnlineManager& online = Make();
  accountsOverGameLinks->SetOnlineManager(&online);
  online.Init(Params());
  framework.profileLoaded = true;
  ASSERT_TRUE(UpdateUntil([&] {
    const brennick::dlc::AssetMgr* assets = gameAssets.GetAssetManager();
    return online.IsOnlineStarted() && assets != nullptr && assets->IsEnabled() && assets->GetRevision() == 2;
  }));
  EXPECT_EQ(dlc::GameDLCManager::GetInstance().GetDLCVersion(), "1.0.2a.2") << "the index reached the pack manager";
  // A frame, and the records of the test's own doubles (the scripted client and framework write a
  // line for each call) dropped.
  const auto frame = [&] {
    online.Update(33);
    framework.calls.clear();
    client.ClearCalls();
    promotion.calls.clear();
  };
  // The first updates settle the login steps and the pool's workers.
  for (int i = 0; i < 500; ++i) frame();
  const size_t before = BytesInUse();
  for (int i = 0; i < 6000; ++i) frame();
  const size_t after = BytesInUse();
  // 6000 frames are more than three minutes of play: a few bytes a frame would show as hundreds
  // of kilobytes.
  EXPECT_LT(after, before + 32 * 1024) << "before " << before << ", after " << after;
}

}  // namespace
}  // namespace kovo::online::testing
