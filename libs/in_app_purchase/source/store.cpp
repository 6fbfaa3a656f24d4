/*
 * Takes payments from the platform's queue through the receipt check and hands the results to the
 * game as JSON. OnPayment queues a paid transaction for the worker thread, which checks one
 * receipt at a time, and Update collects the answers and passes them to Hand. A purchase that was
 * handed stays in outstanding_ until CompleteTransaction finishes it or ReprocessTransaction
 * schedules another check. mutex_ guards what the worker shares with the callers, such as checks_,
 * checked_, the server and the key. The products, rechecks_ and outstanding_ are used without it,
 * so those calls belong on one thread.
 */
#include "libs/in_app_purchase/source/store.h"

#include <chrono>
#include <cstdio>

#include "libs/zkwebtools/json.h"
#include "host/host_log.h"

namespace iap {
namespace {

constexpr int kJsonNesting = 32;

// State, payment and error travel together in each handed transaction. A valid receipt gives 1, 1,
// 0 and a refused one -1, -1, -1. An unanswered check gives -1, 2, -4, so payment_state 2 is what
// sets it apart from a real failure.
constexpr int32_t kStatePurchased = 1;
constexpr int32_t kStateFailed = -1;
constexpr int32_t kStateCancelled = -2;
constexpr int32_t kPaymentDone = 1;
constexpr int32_t kPaymentUnchecked = 2;
constexpr int32_t kPaymentFailed = -1;
constexpr int32_t kPaymentCancelled = -3;
constexpr int32_t kErrorRefused = -1;
constexpr int32_t kErrorPaymentFailed = -2;
constexpr int32_t kErrorCancelled = -3;
constexpr int32_t kErrorUnchecked = -4;

bool Parse(const std::string& text, Json::Value* value) {
  return zkwebtools::ParseJsonText(text.data(), text.data() + text.size(), value, kJsonNesting);
}

// Gives empty text for a missing member, a member that is no string, or a value that is no object.
std::string Text(const Json::Value& value, const char* name) {
  const Json::Value& member = value.isObject() ? value[name] : Json::Value::nullSingleton();
  return member.isString() ? member.asString() : std::string();
}

// The result refers into item, or to jsoncpp's static null, so item must outlive it.
const Json::Value& FirstBilling(const Json::Value& item) {
  const Json::Value& methods = item.isObject() ? item["billing_methods"] : Json::Value::nullSingleton();
  return methods.isArray() && !methods.empty() ? methods[0] : Json::Value::nullSingleton();
}

// The id of a transaction text; empty when it has none.
std::string TransactionId(const std::string& text) {
  Json::Value value;
  return Parse(text, &value) ? Text(value, "id") : std::string();
}

}  // namespace

Store& Store::GetInstance() {
  static Store store;
  return store;
}

Store::Store() = default;

// Destroying a std::thread that is still joinable ends the program, so the worker is joined first.
Store::~Store() { StopWorker(); }

int64_t Store::Now() const {
  // The steady clock does not jump when the wall clock is set. Its values mean something only
  // compared with each other, as the recheck times are.
  if (clockMs_) return clockMs_();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void Store::SetPaymentQueue(kovo::host::PaymentQueue* queue) {
  // The old queue's observer holds this store, so it is detached before the pointer changes.
  if (queue_ != nullptr) queue_->SetObserver(nullptr);
  queue_ = queue;
  if (queue_ != nullptr) {
    queue_->SetObserver([this](const kovo::host::PaymentQueue::Transaction& transaction) { OnPayment(transaction); });
  }
}

void Store::SetPurchaseServer(const std::string& url) {
  // The worker copies the address under the same lock. A change applies from the next check it
  // takes, not to one already running.
  std::lock_guard<std::mutex> lock(mutex_);
  serverUrl_ = url;
}

void Store::SetAnswerKey(const std::string& publicKeyHex) {
  std::lock_guard<std::mutex> lock(mutex_);
  answerKey_ = publicKeyHex.empty() ? std::string(kDefaultAnswerKey) : publicKeyHex;
}

// A second call changes nothing, and settings that do not parse leave the store closed.
int32_t Store::Init(const std::string& settingsJson) {
  if (initialized_) return kAlreadyInitialized;
  Json::Value settings;
  if (!Parse(settingsJson, &settings) || !settings.isObject()) {
    std::fprintf(stderr, "iap: the creation settings are no JSON object\n");
    return kBadArgument;
  }
  settings_ = settings;
  // Must be set before RestoreUnfinished below, because OnPayment ignores transactions while the
  // store is not initialized.
  initialized_ = true;
  StartWorker();
  std::unique_lock<std::mutex> lock(mutex_);
  const std::string server = serverUrl_;
  lock.unlock();
  if (server.empty()) {
    kovo::host::LogDebug("iap: the store is open (no purchase server: receipts stay unchecked)");
  } else if (!IsAllowedPurchaseServer(server)) {
    std::fprintf(stderr, "iap: the store is open; the purchase server %s is not https: receipts stay unchecked\n",
                 server.c_str());
  } else {
    kovo::host::LogDebug("iap: the store is open (receipts are checked by the purchase server)");
  }
  if (queue_ != nullptr) queue_->RestoreUnfinished();
  return 0;
}

// The worker is stopped first so that it cannot add results while the rest is cleared. Purchases
// dropped here are not finished in the payment queue, which leaves them for RestoreUnfinished at
// the next Init.
void Store::Shutdown() {
  StopWorker();
  initialized_ = false;
  refreshing_ = false;
  hasData_ = false;
  data_.clear();
  buying_.clear();
  ready_.clear();
  outstanding_.clear();
  rechecks_.clear();
  settings_ = Json::Value();
}

int32_t Store::UpdateSettings(const std::string& key, const std::string& value) {
  if (!initialized_) return kNotInitialized;
  if (key.empty()) return kBadArgument;
  // Read when a check is queued, so a new access_token reaches later checks and rechecks but not
  // those already queued.
  settings_[key] = value;
  return 0;
}

std::string Store::GetSetting(const std::string& key) const { return Text(settings_, key.c_str()); }

int32_t Store::RefreshProductList() {
  if (!initialized_) return kNotInitialized;
  if (!products_) return kNoProducts;
  // Only sets a flag: the product file is read in the next Update, once however often this was
  // called before it.
  refreshing_ = true;
  return 0;
}

int32_t Store::GetData(std::string& out) {
  if (!hasData_) return kNoProducts;
  out = data_;
  return 0;
}

void Store::Update() {
  if (!initialized_) return;
  if (refreshing_) {
    // Cleared before reading, so a failed read is not repeated until another refresh is asked for.
    refreshing_ = false;
    std::string text;
    Json::Value document;
    // The size is tested before parsing, and data_ is replaced only once the whole text has
    // passed, so a bad file leaves the old list in place.
    if (!products_(text) || text.size() > kMaxProductBytes || !Parse(text, &document) || !document.isObject()) {
      std::fprintf(stderr, "iap: the product file is missing or no offers document; the list is kept\n");
    } else {
      data_ = std::move(text);
      hasData_ = true;
    }
  }
  TakeCheckedReceipts();
  const int64_t now = Now();
  for (auto it = rechecks_.begin(); it != rechecks_.end();) {
    if (now < it->second) {
      ++it;
      continue;
    }
    // Moved out first because erase destroys the element. erase returns the next entry, which
    // keeps the loop valid.
    Purchase purchase = std::move(it->first);
    it = rechecks_.erase(it);
    QueueCheck(std::move(purchase));
  }
}

int32_t Store::BuyProduct(const std::string& itemJson) {
  if (!initialized_ || queue_ == nullptr) return kNotInitialized;
  Json::Value item;
  if (!Parse(itemJson, &item) || !item.isObject()) return kBadArgument;
  const Json::Value& billing = FirstBilling(item);
  const std::string contentId = Text(billing, "content_id");
  if (Text(item, "entry_id").empty() || !kovo::host::PaymentQueue::IsProductId(contentId)) return kBadArgument;
  // Tested before buying_ is written, so a purchase turned away here leaves no item behind.
  if (queue_->IsFull()) {
    std::fprintf(stderr, "iap: %s is not bought: %s\n", contentId.c_str(), kovo::host::PaymentQueue::kFullError);
    return kQueueFull;
  }
  // Stored before Add so that ItemFor finds the item even if the queue reports back from within
  // that call. There is one entry per product, and a later purchase of the same one replaces it.
  buying_[contentId] = item;
  kovo::host::PaymentQueue::Payment payment;
  payment.productId = contentId;
  payment.title = Text(item, "name");
  payment.displayPrice = Text(billing, "display_price");
  queue_->Add(payment);
  return 0;
}

// Prefers the item given to BuyProduct and uses it up. For a restored transaction, which has none,
// it searches the current product list, and it returns null when that fails too.
Json::Value Store::ItemFor(const std::string& contentId) {
  const auto started = buying_.find(contentId);
  if (started != buying_.end()) {
    Json::Value item = started->second;
    buying_.erase(started);
    return item;
  }
  Json::Value document;
  if (hasData_ && Parse(data_, &document) && document["items"].isArray()) {
    for (const Json::Value& item : document["items"]) {
      if (Text(FirstBilling(item), "content_id") == contentId) return item;
    }
  }
  return Json::Value();
}

void Store::OnPayment(const kovo::host::PaymentQueue::Transaction& transaction) {
  if (!initialized_) return;
  Purchase purchase;
  purchase.id = transaction.id;
  purchase.contentId = transaction.productId;
  purchase.receipt = transaction.receipt;
  // Done for every state, so a cancelled or failed payment also clears its entry in buying_.
  purchase.item = ItemFor(transaction.productId);
  using State = kovo::host::PaymentQueue::State;
  if (transaction.state == State::kCancelled) {
    Hand(purchase, kStateCancelled, kPaymentCancelled, kErrorCancelled, transaction.error);
  } else if (transaction.state == State::kFailed) {
    Hand(purchase, kStateFailed, kPaymentFailed, kErrorPaymentFailed, transaction.error);
  } else {
    // A purchase handed already (restored while the game still holds it) is not checked twice.
    if (outstanding_.count(purchase.id) != 0) return;
    QueueCheck(std::move(purchase));
  }
}

// Fills in the check from the settings of this moment. The nonce is left empty, and VerifyReceipt
// draws one into its own copy, so each recheck goes out with a new one.
void Store::QueueCheck(Purchase purchase) {
  purchase.check.accessToken = GetSetting("access_token");
  purchase.check.clientId = GetSetting("client_id");
  purchase.check.contentId = purchase.contentId;
  purchase.check.transactionId = purchase.id;
  purchase.check.receipt = purchase.receipt;
  std::lock_guard<std::mutex> lock(mutex_);
  checks_.push_back(std::move(purchase));
  wake_.notify_one();
}

void Store::TakeCheckedReceipts() {
  std::vector<Checked> checked;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Takes the whole batch at once, so Hand runs without the lock and the worker is not held up.
    checked.swap(checked_);
  }
  for (const Checked& done : checked) {
    switch (done.answer.verdict) {
      case ReceiptVerdict::kValid:
        Hand(done.purchase, kStatePurchased, kPaymentDone, 0, std::string());
        break;
      case ReceiptVerdict::kRefused:
        Hand(done.purchase, kStateFailed, kPaymentFailed, kErrorRefused,
             "the purchase server refused the receipt (" + std::to_string(done.answer.status) + ")");
        break;
      case ReceiptVerdict::kUnanswered:
        std::fprintf(stderr, "iap: the receipt of %s is not checked yet: %s\n", done.purchase.id.c_str(),
                     done.answer.reason.c_str());
        // The game may pass this transaction to ReprocessTransaction to have the receipt checked
        // again.
        Hand(done.purchase, kStateFailed, kPaymentUnchecked, kErrorUnchecked, "receipt not checked: " + done.answer.reason);
        break;
    }
  }
}

// Builds the text the game pops and remembers the purchase under its id, so that the game's later
// call can find it.
void Store::Hand(const Purchase& purchase, int32_t state, int32_t payment, int32_t error, const std::string& errorText) {
  Json::Value transaction(Json::objectValue);
  transaction["id"] = purchase.id;
  transaction["transaction_state"] = state;
  transaction["payment_state"] = payment;
  transaction["error"] = error;
  transaction["error_string"] = errorText;
  transaction["error_message"] = errorText;
  transaction["seconds_before_transaction"] = 0;
  // The member is always present: an unknown item becomes an empty object rather than null.
  transaction["item"] = purchase.item.isNull() ? Json::Value(Json::objectValue) : purchase.item;
  transaction["billing"]["content_id"] = purchase.contentId;
  transaction["item_id"] = purchase.contentId;
  const std::string text = zkwebtools::CompactJson(transaction);
  // A cancelled payment is handed once and never completed: nothing of it is kept.
  if (payment != kPaymentCancelled) outstanding_[purchase.id] = purchase;
  ready_.push_back(text);
}

// Gives the oldest text first, one per call. An empty list returns kUnknownTransaction and leaves
// out untouched. Popping does not complete the purchase.
int32_t Store::PopTransaction(std::string& out) {
  if (ready_.empty()) return kUnknownTransaction;
  out = ready_.front();
  ready_.pop_front();
  return 0;
}

int32_t Store::CompleteTransaction(const std::string& transaction) {
  // Only the id is read from the game's text; the rest comes from the stored purchase.
  const std::string id = TransactionId(transaction);
  const auto found = outstanding_.find(id);
  if (id.empty() || found == outstanding_.end()) return kUnknownTransaction;
  outstanding_.erase(found);
  // Finishing happens only here, after the game has confirmed the transaction, so a purchase
  // interrupted earlier is still in the payment queue.
  if (queue_ != nullptr) queue_->Finish(id);
  return 0;
}

int32_t Store::ReprocessTransaction(const std::string& transaction) {
  const std::string id = TransactionId(transaction);
  const auto found = outstanding_.find(id);
  if (id.empty() || found == outstanding_.end()) return kUnknownTransaction;
  // Copied before the erase below, which destroys the original. Until the recheck is handed,
  // completing this id returns kUnknownTransaction.
  rechecks_.emplace_back(found->second, Now() + kRecheckWaitMs);
  outstanding_.erase(found);
  return 0;
}

void Store::StartWorker() {
  if (worker_.joinable()) return;
  // A previous StopWorker left both flags set, and a new worker would exit at once. No thread is
  // running here, so the lock is not needed.
  stopping_ = false;
  cancelling_.store(false, std::memory_order_release);
  worker_ = std::thread([this] { WorkerLoop(); });
}

void Store::StopWorker() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the lock so that the worker cannot miss it between testing its condition and going
    // to sleep.
    stopping_ = true;
    checks_.clear();
    checked_.clear();
  }
  // Must come before the join, which would otherwise wait for a running check to end by itself. It
  // is atomic because VerifyReceipt polls it without the lock.
  cancelling_.store(true, std::memory_order_release);
  wake_.notify_all();
  // Not joinable when no worker was started or it was joined already, as when the destructor
  // follows Shutdown.
  if (worker_.joinable()) worker_.join();
}

void Store::WorkerLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    // The wait gives up the lock while asleep. A stop takes precedence over checks still queued.
    wake_.wait(lock, [this] { return stopping_ || !checks_.empty(); });
    if (stopping_) break;
    Purchase purchase = std::move(checks_.front());
    checks_.pop_front();
    // Set under the same lock as the pop, so WaitForChecks cannot see an empty queue and take a
    // running check for finished.
    checking_ = true;
    const std::string server = serverUrl_;
    const ReceiptChecker checker = checker_;
    const std::string answerKey = answerKey_;
    // The check may last many seconds. Holding the lock through it would block QueueCheck and
    // Update.
    lock.unlock();
    // A checker that has been set replaces the network check and is not given the server address.
    ReceiptAnswer answer = checker ? checker(purchase.check, answerKey, cancelling_)
                                   : VerifyReceipt(server, purchase.check, answerKey, &cancelling_);
    if (cancelling_.load(std::memory_order_acquire)) {
      std::fprintf(stderr, "iap: the receipt check of %s is cancelled; it stays in the payment queue\n",
                   purchase.id.c_str());
    }
    lock.lock();
    checking_ = false;
    // After a stop the answer is dropped, since StopWorker has already cleared checked_.
    if (!stopping_) checked_.push_back(Checked{std::move(purchase), std::move(answer)});
    idle_.notify_all();
  }
  checking_ = false;
  idle_.notify_all();
}

// Returning means the answers are in, not that they were handed: an Update must follow for that.
// Purchases still waiting in rechecks_ are not counted.
void Store::WaitForChecks() {
  std::unique_lock<std::mutex> lock(mutex_);
  idle_.wait(lock, [this] { return stopping_ || (checks_.empty() && !checking_); });
}

}  // namespace iap
