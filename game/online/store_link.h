#pragma once

// What the store glue uses of the purchase library's store facade, and the game's link over it.

#include <cstdint>
#include <memory>
#include <string>

#include "libs/in_app_purchase/source/store.h"

namespace kovo::host {
class Host;
class PaymentQueue;
}  // namespace kovo::host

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

// The purchase library's store facade as the game runs it: the product file "iap_products.json"
// of the game data (read through the stream manager), the host's payment queue (its file in the
// documents folder) and the purchase server that the setting KOVO_PURCHASE_SERVER names (none by
// default: receipts stay unchecked and their purchases wait in the payment queue), whose answers
// are checked with the public key KOVO_PURCHASE_ANSWER_KEY names (the built-in one by default).
class PurchaseLibraryStore : public StoreLink {
 public:
  static constexpr const char* kProductFile = "iap_products.json";
  static constexpr const char* kServerSetting = "KOVO_PURCHASE_SERVER";
  static constexpr const char* kAnswerKeySetting = "KOVO_PURCHASE_ANSWER_KEY";

  // The facade is not owned (the process's by default).
  explicit PurchaseLibraryStore(iap::Store* store = nullptr);
  ~PurchaseLibraryStore() override;

  // The host whose payment queue takes the payments, its file in the folder; set before Init.
  // Null: no payment can be made.
  void SetHost(host::Host* host, const std::string& folder);
  iap::Store& GetStore() { return store_; }

  int32_t Init(const std::string& settingsJson) override;
  void Shutdown() override;
  void Update() override { store_.Update(); }
  int32_t UpdateSettings(const std::string& key, const std::string& value) override {
    return store_.UpdateSettings(key, value);
  }
  int32_t RefreshProductList() override { return store_.RefreshProductList(); }
  bool IsRefreshingProductList() override { return store_.IsRefreshingProductList(); }
  int32_t GetData(std::string& out) override { return store_.GetData(out); }
  int32_t BuyProduct(const std::string& itemJson) override { return store_.BuyProduct(itemJson); }
  bool HasTransactions() override { return store_.HasTransactions(); }
  int32_t PopTransaction(std::string& out) override { return store_.PopTransaction(out); }
  int32_t CompleteTransaction(const std::string& transaction) override {
    return store_.CompleteTransaction(transaction);
  }
  int32_t ReprocessTransaction(const std::string& transaction) override {
    return store_.ReprocessTransaction(transaction);
  }

 private:
  iap::Store& store_;
  std::unique_ptr<host::PaymentQueue> queue_;
};

}  // namespace kovo::online
