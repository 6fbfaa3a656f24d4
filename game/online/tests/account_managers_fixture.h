#pragma once

// The account managers over neighbours of their own, for the tests of the online managers that
// make and run them: a scripted store, inboxes and friends lists, a recording gift outlet, a
// counting league, failing event loads and a main player that never logs in. A test fixture
// derives from it after the fixture that owns the online client, the other managers and the pool.

#include "game/online/account_managers.h"
#include "game/online/store_link.h"
#include "game/online/tests/account_test_links.h"

namespace kovo::online::testing {

class AccountManagersFixture {
 protected:
  // None is owned; profile null: the profile made last.
  AccountManagersFixture(OnlineClientLink& client, OnlineManagersLink& rest, PromotionLink& promotion, TaskThread& pool,
                         profile::PlayerProfile* profile = nullptr)
      : accounts(MakeLinks(client, rest, promotion, pool, profile)) {}

  // The links over these neighbours, for managers a test makes with a link of its own.
  AccountManagers::Links Links() const { return links_; }

  StoreUntilPurchases store;
  ScriptedInbox inbox;
  ScriptedFriendsList friends;
  ScriptedFriendsList gameCenterFriends;
  RecordingGiftOutlet outlet;
  CountingLeague league;
  FailingEventLoader events;
  LoggedOutIdentity identity;

 private:
  AccountManagers::Links MakeLinks(OnlineClientLink& client, OnlineManagersLink& rest, PromotionLink& promotion,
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
    links_.rest = &rest;
    links_.profile = profile;
    links_.pool = &pool;
    links_.promotion = &promotion;
    return links_;
  }

  AccountManagers::Links links_;

 protected:
  AccountManagers accounts;
};

}  // namespace kovo::online::testing
