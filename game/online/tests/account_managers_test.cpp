#include "game/online/account_managers.h"

#include <gtest/gtest.h>

#include <json/reader.h>
#include <json/writer.h>

#include <algorithm>
#include <filesystem>
#include <mutex>

#include "game/online/identity_listener.h"
#include "game/online/online_language.h"
#include "game/online/online_texts.h"
#include "game/online/store_identity.h"
#include "game/online/tests/online_manager_fixture.h"
#include "game/online/tests/account_managers_fixture.h"
#include "game/online/tests/online_client_reset.h"
#include "libs/ostrum/source/device_info.h"
#include "libs/ostrum/source/ostrum.h"
#include "libs/ostrum/source/secure_storage_manager.h"
#include "game/profile/tests/profile_fixture.h"

namespace kovo::online::testing {
namespace {

// The managers over the real online manager: its start-up makes them, its login steps start
// them, its update runs them.
class AccountManagersTest : public OnlineManagerTest, protected AccountManagersFixture {
 protected:
  AccountManagersTest() : AccountManagersFixture(client, contentAssets, promotion, pool) {}
  void SetUp() override {
    OnlineManagerTest::SetUp();
    store.productList = R"({"promotion":null,"items":[]})";
    neighbours.managers = &accounts;
  }
  void TearDown() override {
    OnlineManagerTest::TearDown();
    accounts.DestroyAll();
  }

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
  // The DLC asset manager's steps go to their own link.
  EXPECT_GT(contentAssets.updates, 0);
  EXPECT_EQ(contentAssets.calls.front().rfind("create ", 0), 0u);
}

// A failed sign-in or credential link of the main player is logged by the promotion layer as a
// failed "auth" connection; a successful one reports nothing from the identity manager.
TEST_F(AccountManagersTest, FailedMainSignInsReachTheConnectionLog) {
  TestOnlineManager& online = Started();
  accounts.SetOnlineManager(&online);
  IdentityManager* manager = accounts.GetIdentityManager();
  ASSERT_NE(manager, nullptr);
  auto failures = [&] {
    return std::count(promotion.calls.begin(), promotion.calls.end(), std::string("status auth FAILED"));
  };
  const auto before = failures();
  manager->OnMainLoggedIn(false);
  EXPECT_EQ(failures(), before + 1) << "failed sign-in";
  manager->OnMainCredentialLinked(false);
  EXPECT_EQ(failures(), before + 2) << "failed credential link";
  manager->OnMainCredentialLinked(true);
  EXPECT_EQ(failures(), before + 2) << "a successful link is not a failure";
}

// The store is created with the online client's device identifier and, once the token is
// there, handed the credential text of its account: both read through the online client itself.
class AccountManagersOverTheClientIdentity : public AccountManagersTest {
 protected:
  OstrumStoreIdentity storeIdentity;
  AccountManagers identified{WithStoreIdentity()};
  AccountManagers::Links WithStoreIdentity() {
    AccountManagers::Links links = Links();
    links.storeIdentity = &storeIdentity;
    return links;
  }
  void SetUp() override {
    AccountManagersTest::SetUp();
    neighbours.managers = &identified;
  }
  void TearDown() override {
    AccountManagersTest::TearDown();
    identified.DestroyAll();
  }
};

TEST_F(AccountManagersOverTheClientIdentity, TheStoreGetsTheDeviceIdAndTheAccountCredential) {
  ostrum::DeviceInfo device;
  ostrum::GetDeviceInfo(device);
  ASSERT_FALSE(device.deviceId.empty());
  std::string credential;
  ASSERT_EQ(ostrum::Ostrum::GetInstance()->GetCredentialDetails(CrmIapManager::kStoreAccountType, 2, credential), 0);
  ASSERT_FALSE(credential.empty());

  TestOnlineManager& online = Started();
  identified.SetOnlineManager(&online);
  ASSERT_NE(identified.GetStoreGlue(), nullptr);
  ASSERT_FALSE(store.calls.empty());
  Json::Value settings;
  ASSERT_TRUE(Json::Reader().parse(store.calls.at(0).substr(std::string("init ").size()), settings))
      << store.calls.at(0);
  EXPECT_EQ(settings["device_uuid"].asString(), device.deviceId);
  const std::string bundle = ostrum::SecureStorageManager::GetInstance()->GetBundleIdentifier();
  ASSERT_FALSE(bundle.empty());
  EXPECT_EQ(settings["bundle_name"].asString(), bundle);

  framework.profileLoaded = true;
  online.SetInIdleScreen(true);
  ASSERT_TRUE(UpdateUntil([&] { return identified.GetStoreGlue()->IsReady(); }));
  EXPECT_NE(std::find(store.calls.begin(), store.calls.end(), "setting federation_credential=" + credential),
            store.calls.end())
      << "the store account's credential text";
}

// Without an identity link the store still starts, with both texts empty.
TEST_F(AccountManagersTest, WithoutAnIdentityTheStoreGetsEmptyTexts) {
  TestOnlineManager& online = Started();
  accounts.SetOnlineManager(&online);
  ASSERT_FALSE(store.calls.empty());
  Json::Value settings;
  ASSERT_TRUE(Json::Reader().parse(store.calls.at(0).substr(std::string("init ").size()), settings));
  EXPECT_EQ(settings["device_uuid"].asString(), "");
  EXPECT_EQ(settings["bundle_name"].asString(), "");
  framework.profileLoaded = true;
  online.SetInIdleScreen(true);
  ASSERT_TRUE(UpdateUntil([&] { return accounts.GetStoreGlue()->IsReady(); }));
  EXPECT_NE(std::find(store.calls.begin(), store.calls.end(), "setting federation_credential="), store.calls.end());
}

using OwnProfile = OwnProfileOver<profile::testing::CountingFiles>;

// The own profile comes before the managers that use it.
struct WithOwnProfile {
  OwnProfile own;
};

class AccountManagersWithProfile : public OnlineManagerTest, protected WithOwnProfile, protected AccountManagersFixture {
 protected:
  AccountManagersWithProfile() : AccountManagersFixture(client, contentAssets, promotion, pool, own.profile.get()) {}
  void SetUp() override {
    OnlineManagerTest::SetUp();
    store.productList = R"({"promotion":null,"items":[]})";
    neighbours.managers = &accounts;
  }
  void TearDown() override {
    OnlineManagerTest::TearDown();
    accounts.DestroyAll();
  }
};

// At sign-in the awards whose claims did not end are claimed again (here the claim fails: no
// award request, so the open count turns negative).
TEST_F(AccountManagersWithProfile, TheLoginClaimsTheOpenAwardsAgain) {
  profile::PlayerProfile& profile = *own.profile;
  profile.AddPendingAward("league4Event_US");
  ASSERT_EQ(profile.GetPendingAward("league4Event_US"), 1);
  TestOnlineManager& online = Started();
  accounts.SetOnlineManager(&online);
  framework.profileLoaded = true;
  online.SetInIdleScreen(true);
  EXPECT_TRUE(UpdateUntil([&] {
    pool.Update();
    return profile.GetPendingAward("league4Event_US") == -2;
  })) << profile.GetPendingAward("league4Event_US");
}

// The stored profile's requests of the profile, recorded.
class RecordedStoredProfile : public profile::OfflineOnlineCopy {
 public:
  void ReplaceStoredProfile(int32_t accountType, const Json::Value& replacement) override {
    Json::StreamWriterBuilder compact;
    compact["indentation"] = "";
    replaced.push_back(std::to_string(accountType) + " " + Json::writeString(compact, replacement));
  }
  std::vector<std::string> replaced;
};

// Hears the identity manager's switch to the online profile (the game restarts into the garage).
struct SwitchCounter : IdentityListener {
  explicit SwitchCounter(int* switches) : switches(switches) {}
  void OnSwitchedToNetworkProfile() override { ++*switches; }
  int* switches;
};

// The servers' "ResetProfile" command: the stored profile is replaced by one holding only the next
// restore count, the local saves go with saving off, the main player is signed out and relinked to
// network 0, and the identity listeners hear the switch to the online profile. The message that
// asked for it is granted, so that it does not reset the profile the next load brings.
TEST_F(AccountManagersWithProfile, TheResetCommandReplacesTheStoredProfileAndSignsInAgain) {
  Started();
  profile::PlayerProfile& profile = *own.profile;
  RecordedStoredProfile stored;
  profile.SetOnlineCopy(&stored);
  GiftGranter* granter = accounts.GetGiftGranter();
  ASSERT_NE(granter, nullptr);
  ASSERT_NE(accounts.GetIdentityManager(), nullptr);
  int switches = 0;
  accounts.GetIdentityManager()->AddListener(std::make_unique<SwitchCounter>(&switches));
  GiftContext context;
  granter->ApplyGifts({{"coins", "700"}}, context, profile::GrantLedger::Kind::kSecureMessage, "gift1");
  ASSERT_EQ(profile.GetInventory().GetCoins(), 700);
  ASSERT_TRUE(std::filesystem::exists(own.folder + "/save.enc"));
  identity.calls.clear();
  EXPECT_EQ(granter->ApplyGifts({{"ResetProfile", ""}}, context, profile::GrantLedger::Kind::kSecureMessage, "reset1"),
            GiftGranter::BatchResult::kGranted);
  EXPECT_EQ(stored.replaced, std::vector<std::string>{"19 {\"_restoreCount\":1}"});
  EXPECT_FALSE(std::filesystem::exists(own.folder + "/save.enc"));
  EXPECT_FALSE(std::filesystem::exists(own.folder + "/backup_save_file.dat"));
  EXPECT_TRUE(profile.IsSavingDisabled());
  EXPECT_EQ(identity.calls, (std::vector<std::string>{"logout main", "link network 0"}));
  EXPECT_EQ(switches, 1);
  const int writes = own.files->writes;
  profile.GetInventory().AddCoins(5);
  EXPECT_EQ(own.files->writes, writes) << "nothing is saved until the next load";
}

// The store's and the gifts' alerts carry the OK label of the device language; a language the
// game does not know shows English. (The store reports failures in the first transactions after
// its token only: one failure shows its alert.)
TEST_F(AccountManagersWithProfile, TheStoresAndTheGiftsAlertsAreInTheDeviceLanguage) {
  constexpr int32_t kSpanish = 4;
  ASSERT_STRNE(GetOkLabel(kSpanish), GetOkLabel(0));
  TestOnlineManager& online = Started();
  accounts.SetOnlineManager(&online);
  framework.profileLoaded = true;
  online.SetInIdleScreen(true);
  ASSERT_TRUE(UpdateUntil([&] { return accounts.GetStoreGlue()->IsReady(); }));
  promotion.languageIndex = kSpanish;
  dialogs.shown.clear();
  store.AddTransaction(R"({"id":"t","transaction_state":-1,"payment_state":-1,"error":0,"item":{}})");
  accounts.GetStoreGlue()->Update(16);
  EXPECT_EQ(dialogs.shown, std::vector<std::string>{"alert [Error en la transacci\xc3\xb3n] " +
                                                    std::string(GetOkLabel(kSpanish))});

  struct Case {
    int32_t deviceLanguage;
    int32_t shown;
  };
  const Case cases[] = {{kSpanish, kSpanish}, {kLanguageCount, 0}, {-1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.deviceLanguage);
    promotion.languageIndex = c.deviceLanguage;
    outlet.alerts.clear();
    GiftContext context;
    context.message = "STR_GIFT";
    accounts.GetGiftGranter()->ApplyGift({"coins", "1"}, context);
    EXPECT_EQ(outlet.alerts, std::vector<std::string>{"STR_GIFT/" + std::string(GetOkLabel(c.shown))});
  }
}

// A main player on its device account who signs in to Game Center with an account no other
// player uses: every call of the merge succeeds, and the Game Center account update is recorded.
class GameCenterMergeIdentity : public LoggedOutIdentity {
 public:
  bool IsMainProfileLoaded() override { return true; }
  int32_t GetMainLoginStatus() override { return kLoggedIn; }
  std::vector<std::string> GetMainCredentials() override { return {"iphone:device"}; }
  std::string GetNetworkUserId(int32_t) override { return "gc1"; }
  int32_t GetNetworkLoginStatus(int32_t network) override { return network == 5 ? kLoggedIn : kLoggedOut; }
  bool IsNetworkProfileLoaded(int32_t) override { return true; }
  std::string GetNetworkProfileName(int32_t) override { return "Racer"; }
  void GetProfile(int32_t, const std::string&, std::function<void(int32_t, const Json::Value&)> done) override {
    done(404, Json::Value(Json::arrayValue));
  }
  int32_t LinkCredential(const std::string&, const std::string&, int32_t, int32_t, const std::string&) override {
    return 0;
  }
  int32_t Authorize(const std::string&, int32_t) override { return 0; }
  int32_t Login(int32_t, const std::string&, const std::string&, const std::string&) override { return 0; }
  // Runs on a worker of the pool.
  int32_t UpdateAccount(int32_t accountType, const std::string& user, const std::string& language,
                        const std::string&) override {
    std::lock_guard<std::mutex> hold(lock_);
    updates_.push_back(std::to_string(accountType) + " " + user + " " + language);
    return 0;
  }
  std::vector<std::string> Updates() {
    std::lock_guard<std::mutex> hold(lock_);
    return updates_;
  }

 private:
  std::mutex lock_;
  std::vector<std::string> updates_;
};

// The Game Center account update after a merge carries the code of the game's current language.
class AccountManagersOverGameCenter : public AccountManagersTest {
 protected:
  GameCenterMergeIdentity gameCenter;
  AccountManagers merging{WithGameCenter()};
  AccountManagers::Links WithGameCenter() {
    AccountManagers::Links links = Links();
    links.identity = &gameCenter;
    return links;
  }
  void SetUp() override {
    AccountManagersTest::SetUp();
    neighbours.managers = &merging;
  }
  void TearDown() override {
    AccountManagersTest::TearDown();
    merging.DestroyAll();
  }
};

TEST_F(AccountManagersOverGameCenter, TheGameCenterAccountUpdateIsInTheCurrentLanguage) {
  promotion.languageIndex = 1;
  TestOnlineManager& online = Started();
  merging.SetOnlineManager(&online);
  IdentityManager* identity = merging.GetIdentityManager();
  ASSERT_NE(identity, nullptr);
  identity->Enable();
  identity->OnGameCenterLoggedIn(true);
  ASSERT_TRUE(UpdateUntil([&] { return !gameCenter.Updates().empty(); }));
  EXPECT_EQ(gameCenter.Updates(), (std::vector<std::string>{"13 Racer fr"}));
}

// A player linked to one Facebook account who signs in to Facebook with another.
class OtherFacebookAccountIdentity : public LoggedOutIdentity {
 public:
  bool IsMainProfileLoaded() override { return true; }
  int32_t GetMainLoginStatus() override { return kLoggedIn; }
  std::vector<std::string> GetMainCredentials() override { return {"facebook:linked"}; }
  std::string GetNetworkUserId(int32_t) override { return "other"; }
  bool IsNetworkProfileLoaded(int32_t) override { return true; }
  std::string GetNetworkProfileName(int32_t) override { return "Racer %s"; }
};

// The account question is asked in the device language, the profile's name taken as it is.
class AccountManagersOverOtherFacebook : public AccountManagersTest {
 protected:
  OtherFacebookAccountIdentity facebook;
  AccountManagers asking{WithFacebook()};
  AccountManagers::Links WithFacebook() {
    AccountManagers::Links links = Links();
    links.identity = &facebook;
    return links;
  }
  void SetUp() override {
    AccountManagersTest::SetUp();
    neighbours.managers = &asking;
  }
  void TearDown() override {
    AccountManagersTest::TearDown();
    asking.DestroyAll();
  }
};

TEST_F(AccountManagersOverOtherFacebook, TheAccountQuestionIsInTheDeviceLanguage) {
  struct Case {
    int32_t language;
    const char* shown;
  };
  const Case cases[] = {{0, "dialog [Is this you? Racer %s] Yes No"},
                        {2, "dialog [Bist du das? Racer %s] Ja Nein"},
                        {99, "dialog [Is this you? Racer %s] Yes No"}};
  TestOnlineManager& online = Started();
  asking.SetOnlineManager(&online);
  IdentityManager* identity = asking.GetIdentityManager();
  ASSERT_NE(identity, nullptr);
  identity->Enable();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    promotion.languageIndex = c.language;
    dialogs.shown.clear();
    identity->OnFacebookLoggedIn(true);
    ASSERT_TRUE(UpdateUntil([&] { return !dialogs.shown.empty(); }));
    EXPECT_EQ(dialogs.shown.front(), c.shown);
    identity->DenyChangeUser();
  }
}

}  // namespace
}  // namespace kovo::online::testing
