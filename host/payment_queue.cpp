/*
 * Turns a payment into a transaction and keeps purchased ones until the game finishes them. Add
 * checks the payment and queues an alert, whose callback leads to Answer; that builds the
 * transaction, stores and saves a purchase, then hands the result to the observer through Report.
 * The constructor fills unfinished_ from the file without reporting anything, so the observer has
 * to be set before RestoreUnfinished is called. Save rewrites the whole file from unfinished_
 * after a purchase or a Finish.
 */
#include "host/payment_queue.h"

#include <sys/random.h>

#include <charconv>
#include <cstdio>
#include <ctime>
#include <string_view>

#include "host/atomic_write.h"
#include "host/host.h"
#include "host/host_log.h"
#include "host/regular_file.h"

namespace kovo::host {
namespace {

// Keeps a stored line within kMaxLine: an id of 20, a product id of 128, a receipt of at most 128
// + 1 + 20 + 1 + 19 = 169 and two blanks make 319 bytes.
constexpr size_t kMaxProductId = 128;
// A purchase time in seconds since 1970, a whole number that fits 64 bits.
constexpr size_t kMaxTimeDigits = 19;

// Blanks, ':' and line breaks are left out, so a product id cannot upset the fields of a line or
// the parts of a receipt.
bool IsIdChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
         c == '-';
}

// Lower case only, as NewTransactionId writes it.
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
  // 16 digits of random bits, then 4 of the counter: counter 1 ends the id in "0001", and 65536
  // wraps to "0000".
  char text[40];
  std::snprintf(text, sizeof(text), "%016llx%04llx", static_cast<unsigned long long>(random),
                static_cast<unsigned long long>(counter & 0xffff));
  return text;
}

// from_chars stops at the first character it cannot use, so "12x" is refused by the comparison of
// end. Nineteen digits may still overflow: "9999999999999999999" gives an error.
bool IsPurchaseTime(std::string_view text) {
  if (text.empty() || text.size() > kMaxTimeDigits) return false;
  int64_t seconds = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  return error == std::errc() && end == text.data() + text.size() && seconds >= 0;
}

// The fields of a line, split at single blanks: exactly three, none empty.
bool SplitLine(std::string_view line, std::string_view fields[3]) {
  for (int i = 0; i < 3; ++i) {
    // The last field takes the rest of the line, as npos lets substr run to its end; a fourth
    // field is caught after the loop. Two blanks in a row give an empty field and refuse the line.
    const size_t blank = i < 2 ? line.find(' ') : std::string_view::npos;
    if (i < 2 && blank == std::string_view::npos) return false;
    fields[i] = line.substr(0, blank);
    if (fields[i].empty()) return false;
    line = i < 2 ? line.substr(blank + 1) : std::string_view();
  }
  return fields[2].find(' ') == std::string_view::npos;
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
  return folder_.back() == '/' ? folder_ + kFileName : folder_ + "/" + kFileName;
}

// A payment being asked holds its place in advance: with 250 unfinished and 6 asked, the next is
// refused, so the answers cannot push the list beyond 256.
bool PaymentQueue::IsFull() const { return unfinished_.size() + asking_ >= kMaxKept; }

void PaymentQueue::Add(const Payment& payment) {
  if (!IsProductId(payment.productId) || IsFull()) {
    // A refused payment is reported before Add returns, with no id and no alert. When the queue is
    // full, that error wins over a bad product id.
    Transaction failed;
    failed.productId = payment.productId;
    failed.error = IsFull() ? kFullError : "unknown product";
    if (IsFull()) LogFormat("payment queue: %s is not bought: %s", payment.productId.c_str(), kFullError);
    Report(failed);
    return;
  }
  AlertRequest confirm;
  confirm.title = "Confirm Your In-App Purchase";
  confirm.message = "Do you want to buy " + (payment.title.empty() ? payment.productId : payment.title) + " for " +
                    payment.displayPrice + "?";
  // The order fixes the numbers Answer tests: 0 cancels, 1 buys.
  confirm.buttons = {kCancelButton, kBuyButton};
  ++asking_;
  // The payment is copied into the callback but the queue is held by pointer, so the queue must
  // still exist when the answer comes.
  host_.QueueAlert(std::move(confirm), [this, payment](int button) {
    // Given back before Answer, where a purchase takes its own place in unfinished_; otherwise it
    // would count twice if the observer calls Add or IsFull.
    --asking_;
    Answer(payment, button);
  });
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
    // Never more than kMaxKept: Add refused the payments beyond them before asking.
    unfinished_.push_back(transaction);
    // Stored before the report, so that the observer can call Finish at once and the id is found.
    // After a failed write the purchase stays in memory and is still reported.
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

// True means the id was known, even if the file could not be written; Save logs that itself.
bool PaymentQueue::Finish(const std::string& transactionId) {
  for (auto it = unfinished_.begin(); it != unfinished_.end(); ++it) {
    if (it->id != transactionId) continue;
    unfinished_.erase(it);
    Save();
    return true;
  }
  return false;
}

std::string PaymentQueue::FormatFile(const std::vector<Transaction>& purchases) {
  std::string text;
  for (const Transaction& transaction : purchases) {
    text += transaction.id + " " + transaction.productId + " " + transaction.receipt + "\n";
  }
  return text;
}

// A line that is not a purchase is counted and dropped; so are the lines beyond kMaxKept, which
// no queue of this game wrote.
std::vector<PaymentQueue::Transaction> PaymentQueue::ParseFile(const std::string& text, size_t* damagedLines) {
  std::vector<Transaction> purchases;
  size_t damaged = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without a line break is read as well.
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + start, end - start);
    start = end + 1;
    std::string_view fields[3];
    if (line.size() > kMaxLine || purchases.size() >= kMaxKept || !SplitLine(line, fields)) {
      ++damaged;
      continue;
    }
    Transaction transaction;
    transaction.state = State::kPurchased;
    transaction.id = fields[0];
    transaction.productId = fields[1];
    transaction.receipt = fields[2];
    const std::string expectedStart = transaction.productId + ":" + transaction.id + ":";
    // The receipt must repeat the line's own product id and id. The order matters: substr is
    // reached only once the receipt is known to begin with expectedStart, and so to be long
    // enough.
    if (!IsHex(transaction.id) || !IsProductId(transaction.productId) ||
        transaction.receipt.compare(0, expectedStart.size(), expectedStart) != 0 ||
        !IsPurchaseTime(std::string_view(transaction.receipt).substr(expectedStart.size()))) {
      ++damaged;
      continue;
    }
    purchases.push_back(std::move(transaction));
  }
  if (damagedLines != nullptr) *damagedLines = damaged;
  return purchases;
}

bool PaymentQueue::Save() const {
  const std::string path = FilePath();
  if (path.empty()) return true;
  const std::string text = FormatFile(unfinished_);
  AtomicWriteError error;
  if (!WriteFileAtomically(path.c_str(), text.data(), text.size(), &error)) {
    LogFormat("payment queue: %s not written (%s failed)", path.c_str(), error.step);
    return false;
  }
  return true;
}

void PaymentQueue::Load() {
  const std::string path = FilePath();
  if (path.empty()) return;
  std::string text;
  RegularFileError error;
  if (!ReadRegularFile(path.c_str(), kMaxFileBytes, &text, &error)) {
    // A missing file is normal before the first purchase and is not logged.
    if (error.refusal != FileRefusal::kMissing) {
      LogFormat("payment queue: %s %s; no purchase is restored from it", path.c_str(),
                DescribeRefusal(error).c_str());
    }
    return;
  }
  size_t damaged = 0;
  // Dropped lines stay in the file until the next Save writes unfinished_ over them.
  unfinished_ = ParseFile(text, &damaged);
  if (damaged > 0) LogFormat("payment queue: %s is damaged: %zu lines dropped", path.c_str(), damaged);
}

}  // namespace kovo::host
