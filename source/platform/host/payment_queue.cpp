/*
 * Simulates a store's payment queue: it asks the player to confirm a purchase, reports the outcome
 * to the observer and keeps purchases until they are finished. Add shows an alert, the chosen
 * button leads to Answer, and Answer passes a transaction to Report. Purchases also go into the
 * unfinished list, which Save writes to a text file and Load reads back at construction.
 * RestoreUnfinished reports them again, and Finish removes them.
 */
#include "source/platform/host/payment_queue.h"

#include <sys/random.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>

#include "source/platform/host/atomic_write.h"
#include "source/platform/host/host.h"
#include "source/platform/host/host_log.h"

namespace kovo::host {
namespace {

constexpr size_t kMaxProductId = 128;
// Leaves room for the longest line Save writes: a 20-digit id, a 128-character product id and a
// receipt of both plus a ten-digit time make 20 + 1 + 128 + 1 + 160 = 310 characters.
constexpr size_t kMaxLine = 512;
constexpr size_t kMaxKept = 256;

// Spaces and colons are excluded, which matters because they separate the fields of a saved line
// and the parts of a receipt.
bool IsIdChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
         c == '-';
}

bool IsHex(const std::string& text) {
  if (text.empty() || text.size() > 64) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// A transaction id nobody else has: 64 random bits and the queue's counter, in hexadecimal.
std::string NewTransactionId(uint64_t counter) {
  uint64_t random = 0;
  if (getrandom(&random, sizeof(random), 0) != static_cast<ssize_t>(sizeof(random))) {
    random = static_cast<uint64_t>(std::time(nullptr)) * 2654435761u;
  }
  char text[40];
  // Gives 16 digits of random value and 4 of counter, 20 in all. The counter wraps at 65536, so
  // 65537 is written as 0001. The digits are lowercase, the form IsHex accepts when the file is
  // read back.
  std::snprintf(text, sizeof(text), "%016llx%04llx", static_cast<unsigned long long>(random),
                static_cast<unsigned long long>(counter & 0xffff));
  return text;
}

}  // namespace

PaymentQueue::PaymentQueue(Host& host, std::string folder) : host_(host), folder_(std::move(folder)) { Load(); }

bool PaymentQueue::IsProductId(const std::string& productId) {
  if (productId.empty() || productId.size() > kMaxProductId) return false;
  for (const char c : productId) {
    if (!IsIdChar(c)) return false;
  }
  return true;
}

std::string PaymentQueue::FilePath() const {
  if (folder_.empty()) return std::string();
  // Folders "saves" and "saves/" lead to the same path.
  return folder_.back() == '/' ? folder_ + kFileName : folder_ + "/" + kFileName;
}

void PaymentQueue::Add(const Payment& payment) {
  // A malformed product id is reported at once, without an alert or a transaction id.
  if (!IsProductId(payment.productId)) {
    Transaction failed;
    failed.productId = payment.productId;
    failed.error = "unknown product";
    Report(failed);
    return;
  }
  AlertRequest confirm;
  confirm.title = "Confirm Your In-App Purchase";
  confirm.message = "Do you want to buy " + (payment.title.empty() ? payment.productId : payment.title) + " for " +
                    payment.displayPrice + "?";
  // The order is fixed by Answer, which takes button 0 as cancel and button 1 as buy.
  confirm.buttons = {kCancelButton, kBuyButton};
  // The payment is copied because the answer may come after the caller's object is gone. The queue
  // itself is captured by pointer and must still exist then.
  host_.QueueAlert(std::move(confirm), [this, payment](int button) { Answer(payment, button); });
}

void PaymentQueue::Answer(const Payment& payment, int button) {
  Transaction transaction;
  transaction.productId = payment.productId;
  transaction.id = NewTransactionId(++counter_);
  if (button == 0) {
    transaction.state = State::kCancelled;
    transaction.error = "cancelled by the player";
  } else if (button == 1) {
    transaction.state = State::kPurchased;
    transaction.receipt = payment.productId + ":" + transaction.id + ":" + std::to_string(std::time(nullptr));
    // At 256 kept purchases the oldest makes room for the new one, which keeps the list within
    // what Load will read.
    if (unfinished_.size() >= kMaxKept) unfinished_.erase(unfinished_.begin());
    unfinished_.push_back(transaction);
    // Stored before it is reported, so a purchase survives if the program ends while the observer
    // handles it, and the observer can call Finish on it straight away. A failed write is logged
    // and the purchase is still reported.
    if (!Save()) LogFormat("payment queue: the purchase %s is not kept on disk", transaction.id.c_str());
  } else {
    transaction.error = "the payment could not be confirmed";
  }
  Report(transaction);
}

void PaymentQueue::Report(const Transaction& transaction) {
  if (observer_) observer_(transaction);
}

void PaymentQueue::RestoreUnfinished() {
  // Copies: the observer may finish transactions at once.
  const std::vector<Transaction> unfinished = unfinished_;
  for (const Transaction& transaction : unfinished) Report(transaction);
}

bool PaymentQueue::Finish(const std::string& transactionId) {
  for (auto it = unfinished_.begin(); it != unfinished_.end(); ++it) {
    if (it->id != transactionId) continue;
    unfinished_.erase(it);
    Save();
    // Returning here matters, since the erase has invalidated the loop's iterator.
    return true;
  }
  return false;
}

bool PaymentQueue::Save() const {
  const std::string path = FilePath();
  // Without a folder the queue lives in memory alone, and that counts as success.
  if (path.empty()) return true;
  std::string text;
  for (const Transaction& transaction : unfinished_) {
    text += transaction.id + " " + transaction.productId + " " + transaction.receipt + "\n";
  }
  AtomicWriteError error;
  if (!WriteFileAtomically(path.c_str(), text.data(), text.size(), &error)) {
    LogFormat("payment queue: %s not written (%s failed)", path.c_str(), error.step);
    return false;
  }
  return true;
}

// Lines of "<id> <product id> <receipt>"; a line that is not one is dropped with a message.
void PaymentQueue::Load() {
  const std::string path = FilePath();
  if (path.empty()) return;
  std::ifstream in(path);
  std::string line;
  // A missing file ends the loop at the first read and leaves the list empty.
  while (std::getline(in, line) && unfinished_.size() < kMaxKept) {
    if (line.size() > kMaxLine) {
      LogFormat("payment queue: an overlong line of %s is dropped", path.c_str());
      continue;
    }
    std::istringstream fields(line);
    Transaction transaction;
    transaction.state = State::kPurchased;
    fields >> transaction.id >> transaction.productId >> transaction.receipt;
    const std::string expectedStart = transaction.productId + ":" + transaction.id + ":";
    // The receipt must begin with the line's own product and transaction ids, as Answer built it.
    // For product "gems" and id "0a1b" it has to start with "gems:0a1b:". Missing fields stay
    // empty and fail these checks too.
    if (!IsHex(transaction.id) || !IsProductId(transaction.productId) ||
        transaction.receipt.rfind(expectedStart, 0) != 0) {
      LogFormat("payment queue: a damaged line of %s is dropped", path.c_str());
      continue;
    }
    unfinished_.push_back(std::move(transaction));
  }
}

}  // namespace kovo::host
