#pragma once

// What the store glue uses of the purchase library's store facade, and the scriptable store that
// stands in for it until the purchase library is built: its transactions are the texts a script
// (or a test) hands it, and it records what it is asked.

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace kovo::online {

// The store facade. Operations answer 0 on success, nonzero on failure.
class StoreLink {
 public:
  virtual ~StoreLink() = default;
  virtual int32_t Init(const std::string& settingsJson) = 0;
  virtual void Shutdown() = 0;
  virtual void Update() = 0;
  virtual int32_t UpdateSettings(const std::string& key, const std::string& value) = 0;
  virtual int32_t RefreshProductList() = 0;
  virtual bool IsRefreshingProductList() = 0;
  virtual int32_t GetData(std::string& out) = 0;
  virtual int32_t BuyProduct(const std::string& itemJson) = 0;
  virtual bool HasTransactions() = 0;
  virtual int32_t PopTransaction(std::string& out) = 0;
  virtual int32_t CompleteTransaction(const std::string& transaction) = 0;
  virtual int32_t ReprocessTransaction(const std::string& transaction) = 0;
};

// Until the purchase library lands: a store whose product list and transactions are scripted.
// A refresh finishes at the next update with the scripted product list; a completed transaction
// is gone, a reprocessed one is handed again after the next update, and every transaction not
// completed when the store "restarts" (Restart) is handed again, as a real store does at the next
// launch.
class StoreUntilPurchases : public StoreLink {
 public:
  int32_t Init(const std::string& settingsJson) override;
  void Shutdown() override { calls.push_back("shutdown"); }
  void Update() override;
  int32_t UpdateSettings(const std::string& key, const std::string& value) override;
  int32_t RefreshProductList() override;
  bool IsRefreshingProductList() override { return refreshRunning; }
  int32_t GetData(std::string& out) override;
  int32_t BuyProduct(const std::string& itemJson) override;
  bool HasTransactions() override { return !ready.empty(); }
  int32_t PopTransaction(std::string& out) override;
  int32_t CompleteTransaction(const std::string& transaction) override;
  int32_t ReprocessTransaction(const std::string& transaction) override;

  // A finished transaction the store hands over from now on.
  void AddTransaction(const std::string& transaction) { ready.push_back(transaction); }
  // The next launch: every transaction handed out and not completed is handed again.
  void Restart();

  // Results the script sets.
  int32_t initResult = 0;
  int32_t settingsResult = 0;
  int32_t refreshResult = 0;
  int32_t dataResult = 0;
  int32_t buyResult = 0;
  std::string productList;

  bool refreshRunning = false;
  bool refreshFinishesAtUpdate = true;
  std::deque<std::string> ready;
  // Handed out, neither completed nor reprocessed yet.
  std::vector<std::string> outstanding;
  std::vector<std::string> completed;
  std::vector<std::string> reprocessed;
  std::vector<std::string> retrying;
  std::vector<std::string> bought;
  std::vector<std::string> calls;
};

}  // namespace kovo::online
