#pragma once

// The purchase library's store facade. Its product list is the game data's product file (the
// offers document the store glue reads); a purchase goes to the device's payment queue, and a
// paid one has its receipt checked by the purchase servers on the store's worker before it is
// handed to the game as a finished transaction. Transactions, as JSON texts:
//   {"id", "transaction_state", "payment_state", "error", "error_string", "error_message",
//    "seconds_before_transaction", "item" (the item bought), "billing": {"content_id"}, "item_id"}
// with the states
//   purchased and verified                    1, payment 1
//   cancelled by the player                  -2, payment -3, error -3
//   the payment failed                       -1, payment -1, error -2
//   the purchase servers refused the receipt -1, payment -1, error -1
//   paid, the receipt not checked yet        -1, payment  2, error -4 (reprocess to check again)
// A transaction handed out stays with the store until it is completed (or reprocessed); a
// purchased one stays in the payment queue until completed, so one the game never completed is
// handed again at the next launch. Operations answer 0 on success. Main thread, except the
// worker's receipt checks.

#include <json/value.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "libs/in_app_purchase/source/purchase_server.h"
#include "host/payment_queue.h"

namespace iap {

class Store {
 public:
  static constexpr int32_t kNotInitialized = 1;
  static constexpr int32_t kBadArgument = 2;
  static constexpr int32_t kNoProducts = 3;
  static constexpr int32_t kUnknownTransaction = 4;
  static constexpr int32_t kAlreadyInitialized = 5;
  // The device's payment queue holds as many unfinished purchases as it keeps: nothing is bought
  // until the game completes some.
  static constexpr int32_t kQueueFull = 6;
  static constexpr int64_t kRecheckWaitMs = 60000;
  static constexpr size_t kMaxProductBytes = 1u << 20;

  // Reads the product file's text; false when there is none.
  using ProductReader = std::function<bool(std::string& text)>;
  // Sends one receipt check and waits for its answer (on the worker), checking it with the public
  // key; gives up once cancel is set.
  using ReceiptChecker = std::function<ReceiptAnswer(const ReceiptCheck& check, const std::string& answerKey,
                                                     const std::atomic<bool>& cancel)>;

  static Store& GetInstance();

  Store();
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // The product file, the device's payment queue (not owned), the purchase servers' base URL
  // (empty: none, every receipt stays unchecked; it may change at any time), and for tests the
  // checker (null: VerifyReceipt against the URL) and the monotonic clock (null: the steady
  // clock). All but the URL are set before Init.
  void SetProductReader(ProductReader reader) { products_ = std::move(reader); }
  void SetPaymentQueue(kovo::host::PaymentQueue* queue);
  void SetPurchaseServer(const std::string& url);
  // The public key the purchase servers' answers are checked with, in hexadecimal (empty: the
  // built-in kDefaultAnswerKey); it may change at any time.
  void SetAnswerKey(const std::string& publicKeyHex);
  void SetReceiptChecker(ReceiptChecker checker) { checker_ = std::move(checker); }
  void SetClock(std::function<int64_t()> clockMs) { clockMs_ = std::move(clockMs); }

  // The creation settings, a JSON object ("client_id", "bundle_name" ...).
  // Restores the payment queue's unfinished purchases.
  int32_t Init(const std::string& settingsJson);
  // Cancels the receipt check under way (it stays unchecked in the payment queue, checked again at
  // the next launch) and stops the worker: never waits on the purchase servers.
  void Shutdown();
  bool IsInitialized() const { return initialized_; }
  void Update();
  int32_t UpdateSettings(const std::string& key, const std::string& value);
  std::string GetSetting(const std::string& key) const;
  int32_t RefreshProductList();
  bool IsRefreshingProductList() const { return refreshing_; }
  int32_t GetData(std::string& out);
  // The item as the store glue describes it: "entry_id", "name" and the first billing method's
  // "content_id" and "display_price" are needed.
  int32_t BuyProduct(const std::string& itemJson);
  bool HasTransactions() const { return !ready_.empty(); }
  int32_t PopTransaction(std::string& out);
  int32_t CompleteTransaction(const std::string& transaction);
  int32_t ReprocessTransaction(const std::string& transaction);

  // Tests: waits until the worker has no receipt check queued or running.
  void WaitForChecks();
  size_t GetOutstandingCount() const { return outstanding_.size(); }

 private:
  struct Purchase {
    std::string id;
    std::string contentId;
    std::string receipt;
    Json::Value item;
    // What the worker sends (the settings' token and client id as the check was queued).
    ReceiptCheck check;
  };
  struct Checked {
    Purchase purchase;
    ReceiptAnswer answer;
  };

  int64_t Now() const;
  void OnPayment(const kovo::host::PaymentQueue::Transaction& transaction);
  // The item bought for a content id: the one of the purchase started, else the product list's.
  Json::Value ItemFor(const std::string& contentId);
  void QueueCheck(Purchase purchase);
  void Hand(const Purchase& purchase, int32_t state, int32_t payment, int32_t error, const std::string& errorText);
  void StartWorker();
  void StopWorker();
  void WorkerLoop();
  void TakeCheckedReceipts();

  ProductReader products_;
  kovo::host::PaymentQueue* queue_ = nullptr;
  std::string serverUrl_;
  std::string answerKey_ = kDefaultAnswerKey;
  ReceiptChecker checker_;
  std::function<int64_t()> clockMs_;
  bool initialized_ = false;
  Json::Value settings_;
  bool refreshing_ = false;
  bool hasData_ = false;
  std::string data_;
  // Purchases started, by content id.
  std::map<std::string, Json::Value> buying_;
  std::deque<std::string> ready_;
  // Handed out and not completed yet: the text and its purchase.
  std::map<std::string, Purchase> outstanding_;
  // Reprocessed ones waiting for their next check: the purchase and when it is due.
  std::vector<std::pair<Purchase, int64_t>> rechecks_;

  // Shared with the worker, under mutex_.
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<Purchase> checks_;
  std::vector<Checked> checked_;
  bool checking_ = false;
  bool stopping_ = false;
  // Read by the check under way, which gives up when it is set.
  std::atomic<bool> cancelling_{false};
  std::thread worker_;
};

}  // namespace iap
