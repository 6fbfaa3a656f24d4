/*
 * Runs the store against a scripted host, a payment queue kept in a temporary folder and a
 * loopback purchase server, and checks the transactions that come out. A purchase starts with
 * BuyProduct, is paid or cancelled when the queued alert is answered, has its receipt checked on
 * the worker, and is popped after an Update. Settle performs those steps in that order. Calling
 * Open again stands for a new launch, since the folder outlives the store and the queue. Time is a
 * plain number that the tests advance themselves, so waits are tested without sleeping through
 * them.
 */
#include "libs/in_app_purchase/source/store.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "libs/in_app_purchase/source/tests/loopback_purchase_server.h"
#include "libs/zkwebtools/json.h"
#include "host/scripted_host.h"

namespace iap {
namespace {

namespace fs = std::filesystem;
using testing::LoopbackPurchaseServer;

// The one offer here matches kItem field for field, so an item looked up in the product list by
// content id equals the one a test buys.
constexpr const char* kProducts =
    R"({"promotion":null,"items":[{"entry_id":"e1","name":"Cash pack","item":"cash","quantity":50,)"
    R"("billing_methods":[{"content_id":"com.vexmoor.cash50","display_price":"$0.99"}]}]})";
constexpr const char* kItem =
    R"({"entry_id":"e1","name":"Cash pack","item":"cash","quantity":50,)"
    R"("billing_methods":[{"content_id":"com.vexmoor.cash50","display_price":"$0.99"}]})";

Json::Value Read(const std::string& text) {
  Json::Value value;
  zkwebtools::ParseJsonText(text.data(), text.data() + text.size(), &value, 32);
  return value;
}

// The leading :: is needed for gtest's namespace, because inside iap a plain testing names
// iap::testing, where the loopback server lives.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/iap_store_test_XXXXXX";
    folder_ = mkdtemp(pattern);
    kovo::host::HostSettings settings;
    settings.withGraphics = false;
    host_ = std::make_unique<kovo::host::ScriptedHost>(settings);
    Open();
  }
  void TearDown() override {
    // The store holds a plain pointer to the queue and must go first; the folder is removed once
    // neither uses it.
    store_.reset();
    queue_.reset();
    fs::remove_all(folder_);
  }
  // A new launch: a new payment queue over the same folder and a new store.
  void Open() {
    // The old store is destroyed while its queue still exists, because it does not own the queue
    // it points to.
    store_.reset();
    queue_ = std::make_unique<kovo::host::PaymentQueue>(*host_, folder_);
    store_ = std::make_unique<Store>();
    store_->SetPaymentQueue(queue_.get());
    // The reader looks at products_ on each call, so a test changes the product file by assigning
    // the member; empty text stands for no file.
    store_->SetProductReader([this](std::string& text) {
      text = products_;
      return !products_.empty();
    });
    store_->SetPurchaseServer(purchaseServer_);
    store_->SetAnswerKey(LoopbackPurchaseServer::PublicKey());
    store_->SetClock([this] { return nowMs_; });
    // Init comes after the queue is set because it restores the queue's unfinished purchases.
    ASSERT_EQ(store_->Init(R"({"client_id":"2519:86042:1.0.2a:ios:appstore"})"), 0);
    ASSERT_EQ(store_->UpdateSettings("access_token", "token-1"), 0);
  }
  // The host loop's alert step alone.
  void AnswerAlerts() {
    int id = 0;
    kovo::host::AlertRequest alert;
    std::function<void(int)> answered;
    // An alert that is queued while another is being answered is still taken in this call;
    // lastAlert_ ends up holding the last one.
    while (host_->TakeQueuedAlert(&id, &alert, &answered)) {
      lastAlert_ = alert;
      answered(host_->RunAlert(alert));
    }
  }
  // The host loop's alert step, the worker's checks and the store's update.
  void Settle() {
    // The order matters: the answer to the alert is what leads to a receipt check, WaitForChecks
    // lets the worker finish it, and Update then takes the result on this thread. A check that
    // Update itself queues is therefore finished only by the next Settle.
    AnswerAlerts();
    store_->WaitForChecks();
    store_->Update();
  }
  // The text is also kept in lastText_, because completing and reprocessing take the transaction's
  // text. A failed pop is reported with EXPECT, as gtest's ASSERT macros cannot be used in a
  // function that returns a value.
  Json::Value Pop() {
    std::string text;
    EXPECT_EQ(store_->PopTransaction(text), 0);
    lastText_ = text;
    return Read(text);
  }

  std::string folder_;
  std::string products_ = kProducts;
  int64_t nowMs_ = 1000;
  // Must be declared before purchaseServer_, whose initializer asks it for its URL; members are
  // initialized in declaration order.
  LoopbackPurchaseServer server_;
  // The server each launch checks receipts with.
  std::string purchaseServer_ = server_.Url();
  std::unique_ptr<kovo::host::ScriptedHost> host_;
  std::unique_ptr<kovo::host::PaymentQueue> queue_;
  std::unique_ptr<Store> store_;
  kovo::host::AlertRequest lastAlert_;
  std::string lastText_;
};

// A refresh ends in Update, not in RefreshProductList, so the list can be read only after both.
TEST_F(StoreTest, TheProductListIsTheProductFile) {
  std::string data;
  EXPECT_NE(store_->GetData(data), 0) << "no list before a refresh";
  ASSERT_EQ(store_->RefreshProductList(), 0);
  EXPECT_TRUE(store_->IsRefreshingProductList());
  store_->Update();
  EXPECT_FALSE(store_->IsRefreshingProductList());
  ASSERT_EQ(store_->GetData(data), 0);
  EXPECT_EQ(data, kProducts);
  products_ = "{broken";
  store_->RefreshProductList();
  store_->Update();
  ASSERT_EQ(store_->GetData(data), 0);
  EXPECT_EQ(data, kProducts) << "a damaged file keeps the list";
}

// One purchase and its outcome: button answers the alert (1 pays, 0 cancels), checks counts the
// requests the server received, and keptInQueue tells whether the payment is still unfinished
// before the game completes it.
struct PurchaseCase {
  const char* why;
  int button;
  LoopbackPurchaseServer::Policy policy;
  int32_t state;
  int32_t payment;
  int32_t error;
  size_t checks;
  bool keptInQueue;
};

TEST_F(StoreTest, APurchaseEndsAsTheDeviceAndThePurchaseServerSay) {
  using Policy = LoopbackPurchaseServer::Policy;
  // Only a correctly signed answer to this very check decides the outcome. kRefuse signs status 17
  // and gives payment -1, error -1; the forged, misdirected and replayed answers carry status 0
  // yet give payment 2, error -4, so the receipt can be checked again.
  const PurchaseCase cases[] = {
      {"bought and verified", 1, Policy::kValid, 1, 1, 0, 1, true},
      {"cancelled by the player", 0, Policy::kValid, -2, -3, -3, 0, false},
      {"the receipt refused", 1, Policy::kRefuse, -1, -1, -1, 1, true},
      {"a forged answer leaves the receipt unchecked", 1, Policy::kForge, -1, 2, -4, 1, true},
      {"an answer under the old client-held key is forged", 1, Policy::kOldKey, -1, 2, -4, 1, true},
      {"a signed answer about another transaction", 1, Policy::kOtherTransaction, -1, 2, -4, 1, true},
      {"a signed answer about another product", 1, Policy::kOtherProduct, -1, 2, -4, 1, true},
      {"a signed answer about another receipt", 1, Policy::kOtherReceipt, -1, 2, -4, 1, true},
      {"a signed answer to an earlier check (a replay)", 1, Policy::kOtherNonce, -1, 2, -4, 1, true},
  };
  for (const PurchaseCase& c : cases) {
    SCOPED_TRACE(c.why);
    // One server serves all the cases and its bodies add up, so each case counts the difference.
    const size_t checksBefore = server_.Bodies().size();
    server_.SetPolicy(c.policy);
    host_->AnswerNextAlert(c.button);
    ASSERT_EQ(store_->BuyProduct(kItem), 0);
    Settle();
    EXPECT_NE(lastAlert_.message.find("Cash pack for $0.99"), std::string::npos) << lastAlert_.message;
    ASSERT_TRUE(store_->HasTransactions());
    const Json::Value transaction = Pop();
    EXPECT_EQ(transaction["transaction_state"].asInt(), c.state);
    EXPECT_EQ(transaction["payment_state"].asInt(), c.payment);
    EXPECT_EQ(transaction["error"].asInt(), c.error);
    EXPECT_EQ(transaction["item"]["entry_id"].asString(), "e1");
    EXPECT_EQ(transaction["billing"]["content_id"].asString(), "com.vexmoor.cash50");
    EXPECT_EQ(server_.Bodies().size() - checksBefore, c.checks);
    EXPECT_EQ(queue_->GetUnfinished().size(), c.keptInQueue ? 1u : 0u);
    if (c.payment == -3) {
      EXPECT_NE(store_->CompleteTransaction(lastText_), 0) << "nothing of a cancelled payment is kept";
    } else {
      EXPECT_EQ(store_->CompleteTransaction(lastText_), 0);
    }
    // Completion removes refused and unchecked payments too, so the next case starts with an empty
    // queue.
    EXPECT_TRUE(queue_->GetUnfinished().empty());
    EXPECT_EQ(store_->GetOutstandingCount(), 0u);
  }
  // The first body belongs to the verified purchase, sent while the access token from Open was
  // set.
  const std::string body = server_.Bodies().front();
  EXPECT_NE(body.find("access_token=token-1"), std::string::npos) << body;
  EXPECT_NE(body.find("content_id=com.vexmoor.cash50"), std::string::npos) << body;
  // %3A is a form-encoded colon: the receipt starts with the content id and a colon.
  EXPECT_NE(body.find("receipt=com.vexmoor.cash50%3A"), std::string::npos) << body;
  // Each check carries a nonce of its own.
  std::set<std::string> nonces;
  for (const std::string& sent : server_.Bodies()) {
    const size_t at = sent.find("&nonce=");
    ASSERT_NE(at, std::string::npos) << sent;
    // Skips the 7 characters of "&nonce=" and takes the rest of the body, so the length check
    // below also requires the nonce to be the last field.
    const std::string nonce = sent.substr(at + 7);
    EXPECT_EQ(nonce.size(), 32u) << sent;
    EXPECT_TRUE(nonces.insert(nonce).second) << "a nonce used twice: " << nonce;
  }
}

TEST_F(StoreTest, AnUncheckedReceiptIsCheckedAgainAfterItsWait) {
  store_->SetPurchaseServer("");
  Open();
  // Open gave the new store purchaseServer_, which still holds the loopback URL, so the URL is
  // emptied again.
  store_->SetPurchaseServer("");
  host_->AnswerNextAlert(1);
  store_->BuyProduct(kItem);
  Settle();
  Json::Value transaction = Pop();
  EXPECT_EQ(transaction["payment_state"].asInt(), 2) << "no purchase server: not checked";
  ASSERT_EQ(store_->ReprocessTransaction(lastText_), 0);
  store_->SetPurchaseServer(server_.Url());
  // The clock stood at 1000 when the transaction was reprocessed, so the check is due at 61000;
  // this sets it to 60999.
  nowMs_ += Store::kRecheckWaitMs - 1;
  // As many rounds as the recheck itself takes below: an early one would be answered by now.
  Settle();
  Settle();
  EXPECT_FALSE(store_->HasTransactions()) << "not before its wait";
  nowMs_ += 1;
  // Two rounds are needed: the Update of the first finds the recheck due and queues it, and the
  // second waits for the worker and hands out the result.
  Settle();
  Settle();
  ASSERT_TRUE(store_->HasTransactions());
  transaction = Pop();
  EXPECT_EQ(transaction["transaction_state"].asInt(), 1);
  EXPECT_EQ(transaction["item"]["item"].asString(), "cash") << "the item stays with the transaction";
}

TEST_F(StoreTest, APurchaseNotCompletedIsHandedAgainAtTheNextLaunch) {
  host_->AnswerNextAlert(1);
  store_->BuyProduct(kItem);
  Settle();
  const std::string id = Pop()["id"].asString();
  ASSERT_FALSE(id.empty());
  Open();
  // The new store did not start this purchase, so its item can come only from the product list.
  store_->RefreshProductList();
  Settle();
  ASSERT_TRUE(store_->HasTransactions());
  const Json::Value again = Pop();
  EXPECT_EQ(again["id"].asString(), id);
  EXPECT_EQ(again["transaction_state"].asInt(), 1);
  EXPECT_EQ(store_->CompleteTransaction(lastText_), 0);
  Open();
  Settle();
  EXPECT_FALSE(store_->HasTransactions()) << "a completed purchase is gone for good";
}

TEST_F(StoreTest, AnswersAreCheckedWithTheBuiltInKeyUnlessTheSettingNamesAnother) {
  store_->SetAnswerKey("");
  host_->AnswerNextAlert(1);
  store_->BuyProduct(kItem);
  Settle();
  EXPECT_EQ(Pop()["payment_state"].asInt(), 2) << "the test server's key is not the purchase servers'";
  // The check did reach the server; it was the signature on the answer that failed under the
  // built-in key.
  EXPECT_EQ(server_.Bodies().size(), 1u);
  ASSERT_EQ(store_->CompleteTransaction(lastText_), 0);
  store_->SetAnswerKey(LoopbackPurchaseServer::PublicKey());
  host_->AnswerNextAlert(1);
  store_->BuyProduct(kItem);
  Settle();
  EXPECT_EQ(Pop()["payment_state"].asInt(), 1);
}

TEST_F(StoreTest, APurchaseServerIsReachedOverHttpsOnlyUnlessItIsOnThisMachine) {
  // Keeps the loopback server's port, the text after the last colon of its URL, and changes only
  // the host name.
  store_->SetPurchaseServer("http://purchases.example:" + server_.Url().substr(server_.Url().rfind(':') + 1));
  host_->AnswerNextAlert(1);
  store_->BuyProduct(kItem);
  Settle();
  EXPECT_EQ(Pop()["payment_state"].asInt(), 2) << "not checked";
  EXPECT_TRUE(server_.Bodies().empty()) << "nothing sent in the clear";
  struct UrlCase {
    const char* url;
    bool allowed;
  };
  const UrlCase cases[] = {
      {"https://purchases.example", true},       {"https://purchases.example:8443/", true},
      {"http://127.0.0.1:8080", true},           {"http://127.3.4.5", true},
      {"http://localhost:9", true},              {"http://[::1]:9/", true},
      {"http://purchases.example", false},       {"http://127.0.0.1.example", false},
      {"http://127.0.0.1@purchases.example", false}, {"ftp://127.0.0.1", false},
      {"https://", false},                       {"", false},
  };
  for (const UrlCase& c : cases) EXPECT_EQ(IsAllowedPurchaseServer(c.url), c.allowed) << c.url;
}

TEST_F(StoreTest, AFullPaymentQueueRefusesNewPurchasesAndLosesNoPaidOne) {
  // Receipts unchecked: the purchases stay unfinished as long as the game does not complete them.
  purchaseServer_.clear();
  store_->SetPurchaseServer(purchaseServer_);
  // Must exceed PaymentQueue::kMaxKept, or no purchase would be refused and the subtraction below
  // would wrap around.
  constexpr size_t kTried = 300;
  size_t refused = 0;
  for (size_t i = 0; i < kTried; ++i) {
    host_->AnswerNextAlert(1);
    const int32_t result = store_->BuyProduct(kItem);
    if (result == Store::kQueueFull) ++refused;
    AnswerAlerts();
  }
  EXPECT_EQ(refused, kTried - kovo::host::PaymentQueue::kMaxKept);
  Settle();
  std::vector<std::string> paid;
  while (store_->HasTransactions()) paid.push_back(Pop()["id"].asString());
  ASSERT_EQ(paid.size(), kovo::host::PaymentQueue::kMaxKept);
  Open();
  std::vector<std::string> kept;
  for (const auto& transaction : queue_->GetUnfinished()) kept.push_back(transaction.id);
  // Vector equality compares the order as well: the reopened queue lists the purchases as they
  // were handed out.
  EXPECT_EQ(kept, paid) << "every paid purchase is on disk";
  Settle();
  ASSERT_TRUE(store_->HasTransactions());
  ASSERT_EQ(store_->CompleteTransaction(Pop().toStyledString()), 0) << "one completed makes room";
  host_->AnswerNextAlert(1);
  EXPECT_EQ(store_->BuyProduct(kItem), 0);
}

// A purchase server that never answers, and one that never finishes its answer.
class StoreShutdownTest : public StoreTest, public ::testing::WithParamInterface<LoopbackPurchaseServer::Policy> {};

TEST_P(StoreShutdownTest, ShuttingDownCancelsTheCheckAndKeepsThePurchase) {
  server_.SetPolicy(GetParam());
  host_->AnswerNextAlert(1);
  ASSERT_EQ(store_->BuyProduct(kItem), 0);
  // Settle would hang here, since WaitForChecks waits for a check that the server never lets
  // finish.
  AnswerAlerts();
  while (!server_.IsHolding()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // The check is cancelled, not waited out (a silent server would be given up after its stall
  // limit, a trickling one never).
  ::testing::internal::CaptureStderr();
  store_->Shutdown();
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("is cancelled; it stays in the payment queue"), std::string::npos) << said;
  EXPECT_FALSE(store_->IsInitialized());
  while (!server_.HeldConnectionClosed()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(queue_->GetUnfinished().size(), 1u) << "checked again at the next launch";
  // Only the queue is looked at after reopening, because the server's policy is unchanged and a
  // new check would be held as well.
  Open();
  EXPECT_EQ(queue_->GetUnfinished().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(SilentAndTrickling, StoreShutdownTest,
                         ::testing::Values(LoopbackPurchaseServer::Policy::kSilent,
                                           LoopbackPurchaseServer::Policy::kTrickle),
                         [](const ::testing::TestParamInfo<LoopbackPurchaseServer::Policy>& info) {
                           // These become part of the test names, where gtest accepts only unique
                           // names of letters, digits and underscores.
                           return info.param == LoopbackPurchaseServer::Policy::kSilent ? "Silent" : "Trickling";
                         });

TEST_F(StoreTest, RefusesWhatItCannotBuy) {
  EXPECT_NE(store_->BuyProduct("not json"), 0);
  EXPECT_NE(store_->BuyProduct(R"({"entry_id":"e1"})"), 0) << "no content id";
  // Unlike the case above, a content id is present, but its slash and space make it unacceptable.
  EXPECT_NE(store_->BuyProduct(R"({"entry_id":"e1","billing_methods":[{"content_id":"../x y"}]})"), 0);
  Store closed;
  EXPECT_NE(closed.BuyProduct(kItem), 0) << "not initialised";
  // An array is valid JSON, so this fails on the kind of value and not on parsing.
  EXPECT_NE(closed.Init("[1]"), 0) << "settings that are no object";
}

}  // namespace
}  // namespace iap
