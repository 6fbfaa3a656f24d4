#include "game/online/account_managers.h"

#include <gtest/gtest.h>

#include "game/online/tests/online_manager_fixture.h"

namespace kovo::online::testing {
namespace {

// The managers over the real online manager: its start-up makes them, its login steps start
// them, its update runs them.
class AccountManagersTest : public OnlineManagerTest {
 protected:
  void SetUp() override {
    OnlineManagerTest::SetUp();
    store.productList = R"({"promotion":null,"items":[]})";
    neighbours.managers = &accounts;
  }
  void TearDown() override {
    OnlineManagerTest::TearDown();
    accounts.DestroyAll();
  }

  StoreUntilPurchases store;
  InboxUntilMessages inbox;
  FriendsListUntilSocialFramework friends;
  FriendsListUntilSocialFramework gameCenterFriends;
  GiftOutletUntilMenus outlet;
  LeagueUntilLiveEvents league;
  EventLoaderUntilEvents events;
  IdentityUntilSocialFramework identity;
  AccountManagers accounts{AccountManagers::Links{nullptr, &client, &store, &inbox, &friends, &gameCenterFriends,
                                                  &outlet, &league, &events, &identity, &managers, nullptr, &pool}};
};

TEST_F(AccountManagersTest, TheLoginStartsTheStoreGlueTheInboxWatcherAndTheFriends) {
  TestOnlineManager& online = Started();
  accounts.SetOnlineManager(&online);
  ASSERT_NE(accounts.GetStoreGlue(), nullptr);
  ASSERT_NE(accounts.GetInboxWatcher(), nullptr);
  ASSERT_NE(accounts.GetFriendsManager(), nullptr);
  ASSERT_NE(accounts.GetIdentityManager(), nullptr);
  EXPECT_EQ(identity.registered, accounts.GetIdentityManager()) << "its framework events reach it";
  EXPECT_EQ(accounts.GetIdentityManager()->GetIdentityFields(),
            (std::vector<std::string>{"", "level,inventory.cash,inventory.coins"}));
  EXPECT_EQ(store.calls.at(0).rfind("init {", 0), 0u) << "the store is created with the settings";
  framework.profileLoaded = true;
  online.SetInIdleScreen(true);
  ASSERT_TRUE(UpdateUntil([&] { return accounts.GetStoreGlue()->IsReady(); }));
  EXPECT_EQ(friends.loads, 1) << "the friends started";
  EXPECT_TRUE(UpdateUntil([&] { return inbox.box(false).loads >= 1 && inbox.box(true).loads >= 1; }))
      << "the inboxes load in a quiet screen";
  EXPECT_NE(std::find(store.calls.begin(), store.calls.end(), "refresh"), store.calls.end());
  // The clans' step goes to their own link.
  EXPECT_NE(std::find(managers.calls.begin(), managers.calls.end(), "clans start"), managers.calls.end());
}

}  // namespace
}  // namespace kovo::online::testing
