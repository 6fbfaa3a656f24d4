#pragma once

// The device's payment queue as this machine has it (a phone's store app has no counterpart
// here). A payment asks the player through a host alert naming the product and its price, with
// the buttons "Cancel" and "Buy" (headless runs answer with the settings' alert button); "Buy"
// charges the machine's local test account: the payment becomes a purchased transaction with an
// id and a receipt, kept in the queue's file until the game finishes it, so a purchase the game did
// not finish is handed again at the next launch. "Cancel" cancels it; an alert that cannot be
// shown, or a product id that is no plain identifier, fails it. Answers arrive on the main thread
// (the host loop's alert step). Main thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kovo::host {

class Host;

class PaymentQueue {
 public:
  static constexpr const char* kFileName = "payment_queue.txt";
  static constexpr const char* kBuyButton = "Buy";
  static constexpr const char* kCancelButton = "Cancel";
  // The purchases the queue keeps unfinished; while they (and the payments waiting for the
  // player's answer) are this many, a new payment fails with kFullError and nothing is charged.
  static constexpr size_t kMaxKept = 256;
  static constexpr size_t kMaxLine = 512;
  // The largest queue file the queue writes: kMaxKept lines of at most kMaxLine bytes.
  static constexpr int64_t kMaxFileBytes = static_cast<int64_t>(kMaxKept) * (kMaxLine + 1);
  static constexpr const char* kFullError = "the payment queue is full";

  enum class State { kPurchased, kFailed, kCancelled };
  struct Payment {
    std::string productId;
    std::string title;
    std::string displayPrice;
  };
  struct Transaction {
    State state = State::kFailed;
    std::string id;
    std::string productId;
    // "<product id>:<transaction id>:<purchase time in seconds>"; empty unless purchased.
    std::string receipt;
    std::string error;
  };
  using Observer = std::function<void(const Transaction&)>;

  // The queue's file lives in the folder (empty: nothing is kept across launches).
  PaymentQueue(Host& host, std::string folder);

  void SetObserver(Observer observer) { observer_ = std::move(observer); }
  // Starts a payment; its transaction reaches the observer once the player answered.
  void Add(const Payment& payment);
  // Hands the purchased transactions not finished in an earlier launch to the observer again.
  void RestoreUnfinished();
  // The game is done with a transaction: it leaves the queue (and its file). False when unknown.
  bool Finish(const std::string& transactionId);
  const std::vector<Transaction>& GetUnfinished() const { return unfinished_; }
  // Whether a new payment would be refused (see kMaxKept).
  bool IsFull() const;
  // A product id the queue takes: 1 to 128 letters, digits, '.', '_' and '-'.
  static bool IsProductId(const std::string& productId);

  // The queue file's text: one line "<id> <product id> <receipt>" per purchase.
  static std::string FormatFile(const std::vector<Transaction>& purchases);
  // Reads a queue file's text: its purchases (at most kMaxKept), and the count of lines that are
  // none (damaged, overlong or beyond kMaxKept).
  static std::vector<Transaction> ParseFile(const std::string& text, size_t* damagedLines);

 private:
  void Answer(const Payment& payment, int button);
  void Report(const Transaction& transaction);
  bool Save() const;
  void Load();
  std::string FilePath() const;

  Host& host_;
  std::string folder_;
  Observer observer_;
  std::vector<Transaction> unfinished_;
  uint64_t counter_ = 0;
  // Payments asked and not answered yet.
  size_t asking_ = 0;
};

}  // namespace kovo::host
