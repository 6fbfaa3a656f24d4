// The online manager over the landed online client against the client's loopback services.
#include "game/online/tests/online_manager_fixture.h"

// The client's fixture finds its services beside its own tests.
#undef KOVO_TEST_SOURCE_DIR
#define KOVO_TEST_SOURCE_DIR KOVO_OSTRUM_TEST_SOURCE_DIR
#include "libs/ostrum/source/tests/storage_client_fixture.h"
#include "libs/ostrum/source/tests/watchdog.h"

#include "game/online/ostrum_online_client.h"

namespace kovo::online::testing {
namespace {

class OnlineManagerAgainstServices : public ostrum::testing::StorageClient {
 protected:
  void SetUp() override {
    StorageClient::SetUp();
    neighbours.client = &real;
    neighbours.framework = &framework;
    neighbours.managers = &managers;
    neighbours.promotion = &promotion;
    neighbours.pool = &pool;
    neighbours.documentsFolder = folder.Path();
    manager = std::make_unique<TestOnlineManager>(neighbours);
  }
  void TearDown() override {
    manager.reset();
    pool.Shutdown();
    StorageClient::TearDown();
  }
  // Updates until the services have recorded `count` storage and messaging requests.
  bool UpdateUntilStored(size_t count) {
    for (int frame = 0; frame < 3000; ++frame) {
      manager->Update(33);
      if (StoreLogSize() >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  TempFolder folder;
  TaskThread pool;
  OstrumOnlineClient real;
  TestFramework framework;
  OnlineManagersUntilAccounts managers;
  PromotionUntilAds promotion;
  OnlineNeighbours neighbours;
  std::unique_ptr<TestOnlineManager> manager;
};

// The push request as the messaging service received it: to the credential's user, from the
// device account, with the compact payload.
TEST_F(OnlineManagerAgainstServices, PushRequestReachesTheMessagingService) {
  ostrum::testing::Watchdog watchdog("push request", std::chrono::seconds(120));
  const size_t before = StoreLogSize();
  manager->SendPushNotification("Race me", "facebook:123");
  ASSERT_TRUE(UpdateUntilStored(before + 1));
  const Json::Value request = LastStore();
  const std::string body = request["body"].asString();
  EXPECT_EQ(request["path"].asString(), "/messages/apns/facebook:123");
  EXPECT_FALSE(ostrum::testing::FormValue(body, "access_token").empty()) << "sent as the device account";
  EXPECT_EQ(ostrum::testing::FormValue(body, "payload"), "{\"aps\":{\"alert\":\"Race me\"}}\n") << body;
}

}  // namespace
}  // namespace kovo::online::testing
