/*
 * Tests how store transactions become credited packs, alerts and reports. A scripted store
 * supplies offers and transactions; CrmIapManager reaches the game through the Links lambdas, and
 * its Update moves everything forward: it finishes refreshes, takes the ready transactions and
 * asks a listener to credit them. A credited transaction is completed in the store, an uncredited
 * one is held and offered again later. The usual test starts from ReadyManager, queues a
 * transaction, calls Update and compares what the store, listener and alerts recorded. The last
 * two put the real inventory behind the manager.
 */
#include "game/online/crm_iap_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/online/inventory_purchase_credit.h"
#include "game/online/online_links.h"
#include "game/online/online_texts.h"
#include "game/profile/tests/profile_fixture.h"
#include "libs/zkwebtools/json.h"
#include "host/system_info.h"
#include "game/online/tests/scripted_store.h"
#include "game/online/crm_event_queue.h"
#include "game/tracking/tests/tracking_fixture.h"

namespace kovo::online {
namespace {

// One offer item; quantity and entry as given.
std::string ItemJson(const std::string& entry, int32_t quantity, const std::string& item = "cash") {
  // The content id is the entry id with "c" in front, so entry p100 is reported as cp100. The
  // texts go in unescaped and must not contain quotes or backslashes.
  return R"({"description":"d","entry_id":")" + entry + R"(","hidden":false,"icon":"i","item":")" + item +
         R"(","locale":"en","name":"n","quantity":)" + std::to_string(quantity) +
         R"(,"replaced_quantity":null,"billing_methods":[{"content_id":"c)" + entry +
         R"(","currency":"USD","currency_symbol":"$","display_price":"$1","name":"apple","price":1,"type":"iap"}]})";
}

// promotion is raw JSON: an object, or the default null for no promotion.
std::string Offers(const std::vector<std::string>& items, const std::string& promotion = "null") {
  std::string text = R"({"promotion":)" + promotion + R"(,"items":[)";
  for (size_t i = 0; i < items.size(); ++i) text += (i > 0 ? "," : "") + items[i];
  return text + "]}";
}

// A finished transaction as the store hands it.
std::string Transaction(const std::string& id, int32_t state, int32_t payment = 1, int32_t error = 0,
                        const std::string& item = ItemJson("p100", 100)) {
  // error_string and error_message differ, so the expected listener calls show which of the two
  // was passed on. The item is a full copy of the offer as it was bought, not a reference to a
  // current pack.
  return R"({"id":")" + id + R"(","transaction_state":)" + std::to_string(state) +
         R"(,"payment_state":)" + std::to_string(payment) + R"(,"error":)" + std::to_string(error) +
         R"(,"error_string":"store says no","error_message":"card declined","seconds_before_transaction":7,"item":)" +
         item + "}";
}

// Records what the glue tells it; answers the credit it is told to.
class RecordingIapListener : public CrmIapListener {
 public:
  void OnPacksUpdated() override { calls.push_back("packs"); }
  Credit OnPurchased(const CrmIapPack& pack, const Json::Value& transaction) override {
    // Gives for example "purchased p100 100 t1". The quantity is in the text because the pack
    // handed over can differ from the current offer.
    calls.push_back("purchased " + pack.entryId + " " + std::to_string(pack.quantity) + " " +
                    transaction["id"].asString());
    return answer;
  }
  Credit OnRestored(const CrmIapPack& pack, const Json::Value& transaction) override {
    calls.push_back("restored " + pack.entryId + " " + transaction["id"].asString());
    return answer;
  }
  void OnPurchaseFailed(const std::string& error, const std::string& contentId, int32_t code,
                        int32_t seconds) override {
    calls.push_back("failed " + error + " " + contentId + " " + std::to_string(code) + " " + std::to_string(seconds));
  }
  void OnBuyStarted(const CrmIapPack& pack) override { calls.push_back("buy " + pack.entryId); }

  // Returned for purchases and restores alike; a test sets kNotCredited to act as a listener that
  // could not credit.
  Credit answer = Credit::kCredited;
  std::vector<std::string> calls;
};

// The links read these fields at call time: a test changes token, idle or monotonic after the
// manager is built and the next call sees it. Managers are local to each test, so they are gone
// before the fields their links point to.
class CrmIapManagerTest : public profile::testing::ProfileFiles {
 protected:
  void SetUp() override {
    ProfileFiles::SetUp();
    store.productList = Offers({ItemJson("p100", 100), ItemJson("p500", 500)});
  }

  CrmIapManager::Links Links() {
    CrmIapManager::Links links;
    // The answer is given inside the call, so a login has its authorization result before OnLogin
    // returns.
    links.authorize = [this](const std::string& scope, std::function<void(int32_t)> answer) {
      scopes.push_back(scope);
      answer(authorizeResult);
    };
    links.accessToken = [this] { return token; };
    links.credential = [] { return std::string("iphone:device1"); };
    links.dataCenter = [] { return std::string("eu"); };
    links.bundleName = [] { return std::string("com.kovo.game"); };
    links.deviceUuid = [] { return std::string("uuid-1"); };
    links.inIdleScreen = [this] { return idle; };
    links.serverSeconds = [this] { return serverSeconds; };
    links.monotonicSeconds = [this] { return monotonic; };
    links.showAlert = [this](const std::string& message, const std::string& button) {
      alerts.push_back(message + "/" + button);
    };
    links.languageIndex = [this] { return language; };
    return links;
  }

  // A manager logged in with its first refresh done.
  std::unique_ptr<CrmIapManager> ReadyManager() {
    // The order matters: the store is initialised before login, login starts the first refresh,
    // and the Update finishes it and delivers the packs. The "packs" call is then cleared so that
    // tests begin with an empty listener list; store.calls keeps its entries. Without a token no
    // refresh starts and the manager stays idle.
    auto manager = std::make_unique<CrmIapManager>(store, Links());
    manager->AddListener(&listener);
    manager->InitStore();
    manager->OnLogin();
    manager->Update(16);
    listener.calls.clear();
    return manager;
  }

  int Refreshes() const {
    int count = 0;
    for (const std::string& call : store.calls) count += call == "refresh" ? 1 : 0;
    return count;
  }

  ScriptedStore store;
  RecordingIapListener listener;
  std::vector<std::string> scopes;
  std::vector<std::string> alerts;
  std::string token = "tok";
  int32_t authorizeResult = 0;
  bool idle = true;
  int64_t serverSeconds = 5000;
  int64_t monotonic = 100;
  int32_t language = 0;
};

// The alerts of a finished and a failed purchase speak the device language; an index outside the
// table speaks English.
TEST_F(CrmIapManagerTest, TheStoreAlertsSpeakTheDeviceLanguage) {
  struct Case {
    int32_t language;
    const char* success;
    const char* failure;
  };
  // One literal for index 1 is split after \x89 because the letter c that follows is a hexadecimal
  // digit and would be read as part of the escape. Indexes -1 and 16 lie just outside the table.
  const Case cases[] = {
      {0, "Transaction successful", "Transaction failed"},
      {1, "Transaction r\xc3\xa9ussie", "\xc3\x89" "chec de la transaction"},
      {2, "Transaktion erfolgreich", "Transaktion fehlgeschlagen"},
      {13, "Transaksi berhasil", "Transaksi gagal"},
      {16, "Transaction successful", "Transaction failed"},
      {-1, "Transaction successful", "Transaction failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    language = c.language;
    alerts.clear();
    auto manager = ReadyManager();
    ASSERT_TRUE(manager->BuyPack("p100"));
    store.AddTransaction(Transaction("t-ok", 1));
    manager->Update(16);
    // A purchase has to be started again for the failure alert, since the transaction before it
    // ended the reporting of failures.
    ASSERT_TRUE(manager->BuyPack("p100"));
    store.AddTransaction(Transaction("t-bad", -1, -1, -20));
    manager->Update(16);
    const std::string ok = GetOkLabel(c.language);
    EXPECT_EQ(alerts, (std::vector<std::string>{c.success + ("/" + ok), c.failure + ("/" + ok)}));
  }
  // Every language has its own pair of texts, none left in English.
  for (int32_t index = 1; index < 16; ++index) {
    EXPECT_STRNE(CrmIapManager::SuccessText(index), CrmIapManager::SuccessText(0)) << index;
    EXPECT_STRNE(CrmIapManager::FailureText(index), CrmIapManager::FailureText(0)) << index;
  }
}

TEST_F(CrmIapManagerTest, LoginHandsTheStoreItsSettingsAndTheFirstRefreshFillsThePacks) {
  auto manager = std::make_unique<CrmIapManager>(store, Links());
  manager->AddListener(&listener);
  manager->InitStore();
  EXPECT_EQ(store.calls.at(0),
            R"(init {"XPN_shortcode":"QXNP","app_version":"1.0.2a","bundle_name":"com.kovo.game",)"
            R"("client_id":"2519:86042:1.0.2a:ios:appstore","default_ruleset":"ios_ios","device_uuid":"uuid-1",)"
            R"("product_id":"2519"})"
            "\n");
  manager->OnLogin();
  EXPECT_EQ(scopes, std::vector<std::string>{"config storage"});
  EXPECT_EQ(store.calls.at(1), "setting access_token=tok");
  EXPECT_EQ(store.calls.at(2), "setting federation_credential=iphone:device1");
  EXPECT_EQ(store.calls.at(3), "setting federation_dc=eu");
  EXPECT_EQ(store.calls.at(4), "refresh");
  // Ready means that login succeeded, not that packs have arrived: those come with the Update
  // below.
  EXPECT_TRUE(manager->IsReady());
  manager->Update(16);
  EXPECT_EQ(manager->NumPacks(), 2);
  EXPECT_EQ(listener.calls, std::vector<std::string>{"packs"});

  // A refused document keeps the packs.
  store.productList = Offers({ItemJson("bad", -1)});
  manager->RefreshProducts();
  manager->Update(16);
  EXPECT_EQ(manager->NumPacks(), 2);
}

TEST_F(CrmIapManagerTest, NoTokenOrFailedSettingsLeaveTheGlueIdle) {
  token = kTokenNotAvailable;
  auto manager = ReadyManager();
  EXPECT_FALSE(manager->IsTokenAvailable());
  EXPECT_EQ(Refreshes(), 0);
  store.AddTransaction(Transaction("t1", 1));
  manager->Update(16);
  EXPECT_EQ(store.ready.size(), 1u) << "nothing but the store's update runs";
  EXPECT_FALSE(manager->BuyPack("p100"));

  // A second store, with a valid token again, so that the refused settings are the only reason for
  // not being ready.
  ScriptedStore refusing;
  refusing.settingsResult = 1;
  token = "tok";
  CrmIapManager other(refusing, Links());
  other.OnLogin();
  EXPECT_FALSE(other.IsReady());
}

TEST_F(CrmIapManagerTest, TransactionsByStateAndPayment) {
  struct Case {
    int32_t state;
    int32_t payment;
    int32_t error;
    bool reportFailures;
    const char* store;     // "completed", "reprocessed", "kept" or "" (left alone)
    const char* listener;  // the listener's call, "" for none
    const char* alert;     // "" for none
    int refreshes;
    const char* why;
  };
  // For states -1 and -3 the payment decides: with -1 or -3 the transaction is completed, with 1
  // or 2 it is reprocessed and nobody is told. State -2 is not completed in any row. Errors -43,
  // -44 and -45 pass on error_message and raise no alert, while the other reported failures pass
  // on error_string with an alert. Failures reach the listener only while reportFailures is set.
  // Error -65 also starts a refresh, reported or not.
  const Case cases[] = {
      {1, 1, 0, true, "completed", "purchased p100 100 t", "Transaction successful/OK", 0, "purchased"},
      {3, 1, 0, false, "completed", "restored p100 t", "Transaction successful/OK", 0, "restored"},
      {2, 1, 0, true, "completed", "", "", 0, "deferred: completed silently"},
      {-1, -1, -20, true, "completed", "failed store says no cp100 -20 7", "Transaction failed/OK", 0, "failed"},
      {-1, -3, -20, true, "completed", "failed store says no cp100 -20 7", "Transaction failed/OK", 0, "refused payment"},
      {-1, 2, -20, true, "reprocessed", "", "", 0, "payment 2: reprocessed, not reported"},
      {-3, 1, -20, true, "reprocessed", "", "", 0, "payment 1: reprocessed, not reported"},
      {-1, -1, -44, true, "completed", "failed card declined cp100 -44 7", "", 0, "-44: its message, no alert"},
      {-1, -1, -43, true, "completed", "failed card declined cp100 -43 7", "", 0, "-43"},
      {-3, -3, -45, true, "completed", "failed card declined cp100 -45 7", "", 0, "-45"},
      {-1, -1, -20, false, "completed", "", "", 0, "no purchase started: nobody told"},
      {-1, 2, -20, false, "reprocessed", "", "", 0, "no purchase started, reprocessed"},
      {-2, -1, -20, true, "", "failed store says no cp100 -20 7", "Transaction failed/OK", 0, "cancelled: reported only"},
      {-2, 1, -20, true, "", "", "", 0, "cancelled, payment 1: nothing"},
      {-1, -1, -65, true, "completed", "failed store says no cp100 -65 7", "Transaction failed/OK", 1, "-65 refreshes"},
      {-2, 2, -65, false, "", "", "", 1, "-65 refreshes in any failed state"},
      {7, 1, 0, true, "", "", "", 0, "unknown state: nothing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The store is overwritten in place, which works because the manager of the previous round was
    // destroyed at the end of its loop pass.
    store = ScriptedStore();
    store.productList = Offers({ItemJson("p100", 100)});
    listener.calls.clear();
    alerts.clear();
    auto manager = ReadyManager();
    // The first refresh leaves failures reported; any transaction clears that, a purchase sets it.
    store.AddTransaction(Transaction("earlier", 2));
    manager->Update(16);
    // The earlier transaction was completed silently; its entry is removed so that only
    // transaction t counts below.
    store.completed.clear();
    EXPECT_FALSE(manager->GetReportFailures());
    if (c.reportFailures) {
      ASSERT_TRUE(manager->BuyPack("p100"));
      listener.calls.clear();
    }
    const int refreshesBefore = Refreshes();
    const std::string text = Transaction("t", c.state, c.payment, c.error);
    store.AddTransaction(text);
    manager->Update(16);
    const std::string where = !store.completed.empty()     ? "completed"
                              : !store.reprocessed.empty() ? "reprocessed"
                                                           : "";
    EXPECT_EQ(where, c.store);
    std::vector<std::string> expectedCalls;
    if (*c.listener != '\0') expectedCalls.push_back(c.listener);
    EXPECT_EQ(listener.calls, expectedCalls);
    std::vector<std::string> expectedAlerts;
    if (*c.alert != '\0') expectedAlerts.push_back(c.alert);
    EXPECT_EQ(alerts, expectedAlerts);
    EXPECT_EQ(Refreshes() - refreshesBefore, c.refreshes);
    // A transaction ends the running purchase and the reporting of failures, even in the unknown
    // state 7; otherwise the next BuyPack would stay blocked.
    EXPECT_FALSE(manager->GetReportFailures());
    EXPECT_FALSE(manager->IsPurchaseRunning());
  }
}

TEST_F(CrmIapManagerTest, APurchaseNobodyCreditedIsKeptAndOfferedAgainAtMostOnceAMinute) {
  auto manager = ReadyManager();
  listener.answer = CrmIapListener::Credit::kNotCredited;
  store.AddTransaction(Transaction("t1", 1));
  manager->Update(16);
  // No credit means no completion and no alert: the transaction is held so that it can be offered
  // to the listener again.
  EXPECT_TRUE(store.completed.empty());
  EXPECT_TRUE(alerts.empty());
  EXPECT_EQ(manager->HeldCount(), 1u);
  monotonic += 30;
  manager->Update(16);
  EXPECT_EQ(listener.calls.size(), 1u) << "not again within the minute";
  listener.answer = CrmIapListener::Credit::kCredited;
  idle = false;
  monotonic += 40;
  manager->Update(16);
  EXPECT_EQ(listener.calls.size(), 1u) << "only in quiet screens";
  idle = true;
  // No more time passes here: the retry was already due at 70 s and waited only for an idle
  // screen. Now the credit succeeds, so the completion, the alert and the release of the held
  // entry come together.
  manager->Update(16);
  EXPECT_EQ(listener.calls.size(), 2u);
  EXPECT_EQ(store.completed.size(), 1u);
  EXPECT_EQ(alerts.size(), 1u);
  EXPECT_EQ(manager->HeldCount(), 0u);
}

TEST_F(CrmIapManagerTest, AnUnreadableItemIsNeverCompleted) {
  auto manager = ReadyManager();
  // This item has an entry id but no quantity or billing method, and the next transaction is not
  // JSON at all. Neither can be credited, so both are held; completing them would end a paid
  // purchase without a credit.
  store.AddTransaction(Transaction("t1", 1, 1, 0, R"({"entry_id":"p100"})"));
  store.AddTransaction("not json");
  manager->Update(16);
  EXPECT_TRUE(store.completed.empty());
  EXPECT_TRUE(listener.calls.empty());
  EXPECT_EQ(manager->HeldCount(), 2u);
}

TEST_F(CrmIapManagerTest, TheBoughtQuantityIsCreditedWhenThePackChangedSince) {
  auto manager = ReadyManager();
  // The promotion ended: the current p100 pack now holds 80.
  store.productList = Offers({ItemJson("p100", 80)});
  manager->RefreshProducts();
  manager->Update(16);
  listener.calls.clear();
  // Bought at 120, now sold at 80: the credit must follow the item stored in the transaction, not
  // the pack list.
  store.AddTransaction(Transaction("t1", 1, 1, 0, ItemJson("p100", 120)));
  manager->Update(16);
  EXPECT_EQ(listener.calls, std::vector<std::string>{"purchased p100 120 t1"});
}

TEST_F(CrmIapManagerTest, BuyingNeedsATokenAndOnePurchaseAtATime) {
  auto manager = ReadyManager();
  EXPECT_FALSE(manager->BuyPack("nope"));
  EXPECT_TRUE(manager->BuyPack("p100"));
  EXPECT_FALSE(manager->BuyPack("p500")) << "a double tap starts nothing";
  EXPECT_EQ(store.bought.size(), 1u);
  EXPECT_EQ(listener.calls, std::vector<std::string>{"buy p100"});
  store.AddTransaction(Transaction("t1", 1));
  manager->Update(16);
  EXPECT_TRUE(manager->BuyPack("p500")) << "the transaction arrived";
  token = kTokenNotAvailable;
  store.AddTransaction(Transaction("t2", -2, -1));
  manager->Update(16);
  EXPECT_FALSE(manager->BuyPack("p100"));
  EXPECT_EQ(store.bought.size(), 2u);
  // Login ends with a refresh, so this setting was made later, with the token that was still valid
  // then. The refused attempt added no store call after it.
  EXPECT_EQ(store.calls.back(), "setting access_token=tok");
}

TEST_F(CrmIapManagerTest, RefreshesEveryHalfHourAndWhenThePromotionEnds) {
  // Read as UTC, this end date is 7200 seconds after the epoch, which is why the checks below use
  // 7199, 0 and 7200.
  store.productList = Offers({ItemJson("p100", 100)}, R"({"description":"sale","end_date":"1970-01-01 02:00:00"})");
  auto manager = ReadyManager();
  EXPECT_EQ(Refreshes(), 1);
  serverSeconds = 7199;
  manager->Update(16);
  EXPECT_EQ(Refreshes(), 1) << "promotion still running";
  serverSeconds = 0;
  manager->Update(16);
  EXPECT_EQ(Refreshes(), 1) << "server time unknown: not taken as ended";
  // The end second itself already counts as ended, and the promotion causes a refresh without the
  // half hour having passed.
  serverSeconds = 7200;
  manager->Update(16);
  EXPECT_EQ(Refreshes(), 2) << "promotion ended";
  manager->Update(16);  // the refresh finishes: the same promotion again
  store.productList = Offers({ItemJson("p100", 100)});
  serverSeconds = 100;
  manager->Update(16);
  manager->Update(16);
  // The later checks compare with this count and so do not depend on how many refreshes the ended
  // promotion caused.
  const int afterPromotion = Refreshes();
  // The clock goes from 100 to 1900, a difference of exactly 1800; one more second makes 1801 and
  // starts the refresh.
  monotonic += 1800;
  manager->Update(16);
  EXPECT_EQ(Refreshes(), afterPromotion) << "1800 s is not more than 1800";
  monotonic += 1;
  manager->Update(16);
  EXPECT_EQ(Refreshes(), afterPromotion + 1);
  manager->Update(16);
  monotonic -= 4000;  // the monotonic source never goes back, but a difference is absolute
  // The last refresh was at 1901 and the clock now reads -2099; the absolute difference of 4000
  // exceeds 1800.
  manager->Update(16);
  EXPECT_EQ(Refreshes(), afterPromotion + 2);
}

// What the profile sends to its online copy: the whole-profile uploads.
class UploadCounter : public profile::ProfileOnlineCopy {
 public:
  void SendStorageRequest(const std::string& selector, const std::string& operation, const Json::Value&) override {
    // An empty selector with batch_set is what counts as a whole-profile upload; other storage
    // requests are ignored.
    if (selector.empty() && operation == "batch_set") ++uploads;
  }
  void SaveToStandardProfile(const Json::Value&) override {}
  void RequestVisibility(VisibilityDone done) override { done(false, Json::Value()); }
  void SendVisibility(const Json::Value&) override {}
  void DownloadRestore(const Json::Value&, RestoreDone done) override { done(-1, std::string()); }
  void DeleteStoredProfile(DeleteDone done) override { done(0); }
  void ReplaceStoredProfile(int32_t, const Json::Value&) override {}
  int uploads = 0;
};

// The glue over the real inventory: credited once with the ledger, whatever happens in between;
// each credit is uploaded to the online copy at once.
TEST_F(CrmIapManagerTest, InventoryCreditsEachTransactionOnceAcrossFailedSavesAndRedelivery) {
  auto profile = MakeProfile();
  UploadCounter onlineCopy;
  profile->SetOnlineCopy(&onlineCopy);
  profile->Load();
  InventoryPurchaseCredit credit(*profile);
  auto manager = ReadyManager();
  // The recording listener would answer kCredited itself, so it is removed and the inventory
  // credit alone decides.
  manager->RemoveListener(&listener);
  manager->AddListener(&credit);
  const int32_t cashBefore = profile->GetInventory().GetCash();

  // While writes fail the credit cannot be made durable, so the manager must not complete the
  // transaction.
  files->failWrites = true;
  store.AddTransaction(Transaction("t1", 1, 1, 0, ItemJson("p100", 100)));
  manager->Update(16);
  EXPECT_TRUE(store.completed.empty()) << "the credit is not on disk";
  EXPECT_TRUE(alerts.empty());
  EXPECT_EQ(onlineCopy.uploads, 0) << "nothing credited, nothing uploaded";
  files->failWrites = false;
  monotonic += 61;
  manager->Update(16);
  EXPECT_EQ(store.completed.size(), 1u);
  EXPECT_TRUE(alerts.empty()) << "credited before: completed without a second alert";
  EXPECT_EQ(profile->GetInventory().GetCash(), cashBefore + 100);
  EXPECT_EQ(onlineCopy.uploads, 1);

  // The store hands the same transaction again (a kill before it took the completion).
  store.AddTransaction(Transaction("t1", 1, 1, 0, ItemJson("p100", 100)));
  store.outstanding.clear();
  manager->Update(16);
  EXPECT_EQ(profile->GetInventory().GetCash(), cashBefore + 100);
  EXPECT_EQ(onlineCopy.uploads, 1) << "a redelivered transaction is not uploaded again";
  // A credit saved at its first try is uploaded at once too.
  store.AddTransaction(Transaction("t2", 1, 1, 0, ItemJson("p100", 100)));
  manager->Update(16);
  EXPECT_EQ(profile->GetInventory().GetCash(), cashBefore + 200);
  EXPECT_EQ(onlineCopy.uploads, 2);
  // onlineCopy was declared after profile and is destroyed before it, so the profile must let go
  // of it here.
  profile->SetOnlineCopy(nullptr);

  // A second profile reads the same saved files, which shows that balance and ledger both reached
  // the disk. A ledger kept only in memory would let t1 be credited again after a restart.
  auto reloaded = MakeProfile();
  reloaded->Load();
  EXPECT_EQ(reloaded->GetInventory().GetCash(), cashBefore + 200);
  EXPECT_TRUE(reloaded->GetGrantLedger().Has(profile::GrantLedger::Kind::kTransaction, "t1"));
  const Json::Value saved = SavedDocument();
  EXPECT_EQ(saved["_grantLedger"]["transactions"][0].asString(), "t1");
}

// The inventory's credit reports the click on the pack and its purchase to the tracking and the
// purchase to the campaigns, once per transaction; a failed purchase is a failed click with the
// store's error, a purchase limitation when the store says so.
TEST_F(CrmIapManagerTest, TheInventoryReportsCreditedAndFailedPurchases) {
  constexpr int32_t kClick = 51810;
  constexpr int32_t kPurchased = 51806;
  // Installs the process-wide tracking for this test, so that the event counts below start from
  // zero.
  tracking::test::ProcessTracking& tracking = tracking::test::ProcessTracking::Install();
  // The tracking state (the purchase location) is kept beside the profile.
  tracking::GameTrackingManager::GetInstance().Reset();
  tracking::GameTrackingManager::GetInstance().Configure(std::string(kovo::platform::GetDocumentsPath()) + "/", "");
  auto profile = MakeProfile();
  profile->Load();
  InventoryPurchaseCredit credit(*profile);
  auto manager = ReadyManager();
  manager->RemoveListener(&listener);
  manager->AddListener(&credit);
  // The campaign queue is process-wide and may hold earlier events; this test's own start at this
  // index.
  const size_t mark = CrmEventQueue::Get().GetEvents().size();

  store.AddTransaction(Transaction("t1", 1, 1, 0, ItemJson("p100", 100)));
  manager->Update(16);
  ASSERT_EQ(tracking.sink.Of(kClick).size(), 1u);
  // Tracked values carry a type prefix: s for a string, i for an integer, u for an unsigned one.
  EXPECT_EQ(tracking.sink.Of(kClick)[0].at(0), "s:cp100");
  EXPECT_EQ(tracking.sink.Of(kClick)[0].at(1), "i:121025");
  EXPECT_EQ(tracking.sink.Of(kClick)[0].at(4), "u:0");
  ASSERT_EQ(tracking.sink.Of(kPurchased).size(), 1u);
  EXPECT_EQ(tracking.sink.Of(kPurchased)[0].at(1), "s:cp100");
  EXPECT_EQ(tracking.sink.Of(kPurchased)[0].values.back(), "s:t1");
  const auto queued = CrmEventQueue::Get().GetEvents();
  ASSERT_GE(queued.size(), mark + 2);
  EXPECT_EQ(queued[mark].name, "purchase");
  EXPECT_EQ(queued[mark].parameters["store"].asString(), "online");
  EXPECT_EQ(queued[mark].parameters["quantity"].asInt(), 100);
  EXPECT_EQ(queued[mark + 1].name, "acquire");

  // Handed again, the transaction is not credited again, nor reported.
  store.AddTransaction(Transaction("t1", 1, 1, 0, ItemJson("p100", 100)));
  manager->Update(16);
  EXPECT_EQ(tracking.sink.Of(kPurchased).size(), 1u);
  EXPECT_EQ(tracking.sink.Of(kClick).size(), 1u);

  // A purchase started from a screen reports that screen (and the one before) as its location.
  tracking::GameTrackingManager::GetInstance().OnVisitScreen(111826);
  tracking::GameTrackingManager::GetInstance().OnVisitScreen(156809);
  // Starting the purchase here gives it a location: the latest visited screen is 156809 and the
  // one before it is 111826.
  ASSERT_TRUE(manager->BuyPack("p100"));
  store.AddTransaction(Transaction("t2", 1, 1, 0, ItemJson("p100", 100)));
  manager->Update(16);
  ASSERT_EQ(tracking.sink.Of(kPurchased).size(), 2u);
  EXPECT_EQ(tracking.sink.Of(kClick).back().at(3), "i:156809") << "the purchase location";
  EXPECT_EQ(tracking.sink.Of(kClick).back().at(5), "i:111826") << "the screen before it";

  // The error code is tracked as an unsigned 32-bit value: -44 becomes 4294967296 - 44 =
  // 4294967252, and -20 becomes 4294967276. The two errors also give different click results.
  const struct {
    int32_t error;
    const char* result;
    const char* reason;
  } failures[] = {{-44, "i:121027", "u:4294967252"}, {-20, "i:121026", "u:4294967276"}};
  for (const auto& failure : failures) {
    SCOPED_TRACE(failure.error);
    // Without a started purchase the failure would not be reported, so no click would be tracked.
    ASSERT_TRUE(manager->BuyPack("p100"));
    store.AddTransaction(Transaction("bad", -1, -1, failure.error));
    manager->Update(16);
    ASSERT_FALSE(tracking.sink.Of(kClick).empty());
    EXPECT_EQ(tracking.sink.Of(kClick).back().at(1), failure.result);
    EXPECT_EQ(tracking.sink.Of(kClick).back().at(4), failure.reason);
  }
  // Still the two credited purchases: failures track clicks only.
  EXPECT_EQ(tracking.sink.Of(kPurchased).size(), 2u);
  // The process-wide tracking is reset so that later tests do not see these screens or events.
  tracking::GameTrackingManager::GetInstance().Reset();
  tracking::test::ProcessTracking::Install();
}

}  // namespace
}  // namespace kovo::online
