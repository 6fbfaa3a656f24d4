#include "game/online/framework_social_link.h"

#include <gtest/gtest.h>

#include <ctime>

#include "social_framework/framework.h"
#include "social_framework/framework_messages.h"
#include "social_framework/inbox_stream.h"
#include "social_framework/server_clock.h"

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

}  // namespace
}  // namespace kovo::online
