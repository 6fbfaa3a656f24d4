#include "game/online/ostrum_online_client.h"

#include <gtest/gtest.h>

#include "game/online/tests/online_manager_fixture.h"

namespace kovo::online {
namespace {

using testing::OnlineManagerTest;
using testing::TestOnlineManager;

TEST(OstrumOnlineClientTest, BeforeTheClientStartsItAnswersNeutrally) {
  OstrumOnlineClient client;
  EXPECT_FALSE(client.IsClientInitialized());
  // No token yet: the client's own text for it.
  EXPECT_EQ(client.GetAccessToken(kAnonymousAccount), "Ostrum not Initialized");
  EXPECT_EQ(client.GetVersionStatus(), "Info Unavailable");
  EXPECT_FALSE(client.GetDeviceCountry().empty());
}

// Offline: no locator answers, so the start fails once and the game plays on without the online
// side; the managers still get their updates.
TEST_F(OnlineManagerTest, WithTheRealClientAndNoNetworkTheStartFailsQuietly) {
  OstrumOnlineClient real;
  neighbours.client = &real;
  GetOnlineSettings().locatorPort = 1;
  TestOnlineManager& online = Make();
  online.Init(Params());
  ASSERT_TRUE(UpdateUntil([&] {
    return std::count(promotion.calls.begin(), promotion.calls.end(), "status auth FAILED") == 1;
  }));
  EXPECT_FALSE(online.IsOnlineStarted());
  managers.calls.clear();
  online.Update(33);
  EXPECT_EQ(managers.calls.back(), "update managers 33");
}

}  // namespace
}  // namespace kovo::online
