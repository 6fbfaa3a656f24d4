// The main menu's ready notice reaches the identity manager's listeners as "identity checks
// enabled" (event 6), through the game's online manager over its account managers.
#include <gtest/gtest.h>

#include <memory>

#include "game/online/identity_listener.h"
#include "game/online/identity_manager.h"
#include "game/online/tests/account_managers_fixture.h"

namespace kovo::online::testing {
namespace {

class CountingListener : public IdentityListener {
 public:
  explicit CountingListener(int* checksEnabled) : checksEnabled_(checksEnabled) {}
  void OnIdentityChecksEnabled() override { ++*checksEnabled_; }

 private:
  int* checksEnabled_;
};

// The game's online manager started, with a listener counting the identity manager's notices.
class MenuReadyTest : public GameOnlineOverAccountsTest {
 protected:
  void SetUp() override {
    GameOnlineOverAccountsTest::SetUp();
    online = std::make_unique<GameOnlineManager>(game);
    online->Init("standard", "", "");
    identity = accounts.GetIdentityManager();
    ASSERT_NE(identity, nullptr);
    identity->AddListener(std::make_unique<CountingListener>(&checksEnabled));
  }
  IdentityManager* identity = nullptr;
  int checksEnabled = 0;
};

TEST_F(MenuReadyTest, TheMenuReadyNoticeEnablesTheIdentityChecks) {
  online->NotifyMenuReady();
  EXPECT_EQ(checksEnabled, 1);
}

// The notice opens the queue of network checks (logins before it wait in it), and a menu shown
// again does not announce the checks a second time.
TEST_F(MenuReadyTest, TheMenuReadyNoticeOpensTheNetworkChecksOnce) {
  EXPECT_FALSE(identity->IsEnabled());
  online->NotifyMenuReady();
  online->NotifyMenuReady();
  EXPECT_TRUE(identity->IsEnabled());
  EXPECT_EQ(checksEnabled, 1);
}

}  // namespace
}  // namespace kovo::online::testing
