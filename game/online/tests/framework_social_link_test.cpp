#include "game/online/framework_social_link.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>

#include "game/dlc/game_dlc_manager.h"
#include "libs/brennick/dlc/asset_mgr.h"
#include "libs/orlet/tests/temp_folder.h"

#include "social_framework/framework.h"
#include "social_framework/framework_messages.h"
#include "social_framework/inbox_stream.h"
#include "social_framework/server_clock.h"
#include "social_framework/user_manager.h"
#include "social_framework/user_maravel.h"

namespace kovo::online {
namespace {

FrameworkStart GameStart() {
  FrameworkStart start;
  start.productId = "2519";
  start.gameId = "86042";
  start.version = "1.0.2a";
  start.promotionCode = "QXNP";
  start.shortTitle = "Corvane S";
  start.fullTitle = "Corvane Stravel";
  start.platform = "ios";
  start.store = "appstore";
  start.scope = "config storage";
  return start;
}

// The link starts, updates and ends the real framework; answers queued from any thread run at the
// next update, on the updating thread, in order.
TEST(FrameworkSocialLinkTest, StartsUpdatesAndEndsTheFramework) {
  FrameworkSocialLink link;
  link.Initialize(GameStart());
  EXPECT_EQ(socialframework::Framework::GetIdentity().productCode, "QXNP");
  EXPECT_EQ(socialframework::Framework::GetLoginScope(), "config storage");
  EXPECT_EQ(socialframework::Framework::GetState(), socialframework::Framework::kStatePreInit);
  EXPECT_FALSE(link.IsMainProfileLoaded()) << "no standard profile without the accounts";
  EXPECT_EQ(link.GetMainAccountType(), kAnonymousAccount);
  const int32_t now = static_cast<int32_t>(std::time(nullptr));
  EXPECT_NEAR(link.GetServerTimeSeconds(), now, 5) << "the device clock until the server clock loads";
  // A synced clock gives the server's time carried forward, not the device's.
  socialframework::Framework::GetServerClock().SyncTo(static_cast<uint32_t>(now - 100000));
  EXPECT_NEAR(link.GetServerTimeSeconds(), now - 100000, 5);

  std::vector<int> order;
  link.QueueCallback([&] { order.push_back(1); });
  std::thread worker([&] { link.QueueCallback([&] { order.push_back(2); }); });
  worker.join();
  EXPECT_TRUE(order.empty());
  link.Update(33);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));

  link.InitializeNetworks();
  EXPECT_NE(socialframework::Framework::GetState(), socialframework::Framework::kStatePreInit);
  link.QueueCallback([&] { order.push_back(3); });
  link.Shutdown();
  EXPECT_EQ(socialframework::Framework::GetState(), socialframework::Framework::kStatePreInit);
  link.Update(33);
  EXPECT_EQ(order.size(), 2u) << "answers queued before the end are dropped";
  link.Shutdown();  // a second end does nothing
}

// The inbox stream's connection events reach the listener (0 connected, 1 failed, 2 closed), on the
// stream of a later start too and once each; a reconnection starts a stream that is not connected.
TEST(FrameworkSocialLinkTest, TheInboxStreamsEventsReachTheListener) {
  FrameworkSocialLink link;
  std::vector<int32_t> events;
  link.Initialize(GameStart());
  link.SetInboxStreamListener([&](int32_t event) { events.push_back(event); });
  socialframework::InboxStream* stream = socialframework::FrameworkMessages::GetInboxStream();
  ASSERT_NE(stream, nullptr);
  socialframework::InboxStreamResult result;
  for (const int32_t event : {0, 1, 2}) stream->connectionEvents.DispatchEvent(event, event == 0, &result);
  EXPECT_EQ(events, (std::vector<int32_t>{0, 1, 2}));

  EXPECT_FALSE(stream->IsActive());
  link.ReconnectInboxStream();
  EXPECT_TRUE(stream->IsActive() || stream->IsReconnectPending()) << "a connection was tried";

  link.Shutdown();
  events.clear();
  link.Initialize(GameStart());
  stream = socialframework::FrameworkMessages::GetInboxStream();
  ASSERT_NE(stream, nullptr);
  stream->connectionEvents.DispatchEvent(2, 1, &result);
  EXPECT_EQ(events, (std::vector<int32_t>{2})) << "the new stream's event, heard once";
  link.Shutdown();
}

// The end forgets the avatars the content-pack manager still waits for on behalf of the users it
// deletes: none is kept for a user that is gone.
TEST(FrameworkSocialLinkTest, TheEndForgetsTheUsersPendingAvatars) {
  TempFolder folder;
  const std::string source = folder.File("source");
  std::filesystem::create_directories(source);
  std::ofstream(source + "/" + brennick::dlc::AssetMgr::kIndexFile) << R"({"revision":1,"assets":[{"name":"a.png"}]})";
  std::ofstream(source + "/a.png") << "picture";
  dlc::GameDLCManager& packs = dlc::GameDLCManager::GetInstance();
  packs.Configure(source, folder.File("install"));
  brennick::dlc::AssetMgrSettings settings;
  settings.contentFolder = folder.File("content");
  brennick::dlc::AssetMgr assets(settings, std::make_unique<brennick::dlc::Downloaders>());
  packs.SetAssetManager(&assets);
  assets.SetEnabled(true);
  assets.Update();

  FrameworkSocialLink link;
  link.Initialize(GameStart());
  socialframework::UserManager* users = socialframework::UserManager::GetInstance();
  ASSERT_NE(users, nullptr);
  socialframework::UserMaravel* friendUser = users->GetUserMaravel("facebook:5");
  int applied = 0;
  packs.DownloadAvatarFromLyrra("a.png", friendUser, [&applied](const std::string&) { ++applied; });
  packs.DownloadAvatarFromLyrra("a.png", users->GetPlayer(), [&applied](const std::string&) { ++applied; });
  ASSERT_EQ(packs.GetPendingAvatarCount(), 2u);
  link.Shutdown();
  EXPECT_EQ(packs.GetPendingAvatarCount(), 0u);
  for (int i = 0; i < 8; ++i) assets.Update();
  EXPECT_EQ(applied, 0);
  packs.SetAssetManager(nullptr);
  dlc::GameDLCManager::DestroyInstance();
}

}  // namespace
}  // namespace kovo::online
