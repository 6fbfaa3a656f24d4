#pragma once

// The store glue: creates the purchase library's store with the game's settings, hands it the
// player's token, federation credential and data center once logged in, keeps the offers fresh
// (on demand, every 30 minutes, when a promotion ends, after error -65), starts purchases and
// hands finished transactions to the game's listeners in quiet screens. A paid purchase is
// completed only once a listener has credited it and saved the credit (or finds it credited
// already); until then the glue keeps it and offers it again, so no purchase is lost or credited
// twice.

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/online/crm_iap_offers.h"
#include "game/online/store_link.h"

namespace kovo::online {

class CrmIapListener {
 public:
  // What a listener did with a purchase.
  enum class Credit : int32_t {
    kNotCredited = 0,      // only shown, or the credit could not be saved
    kCredited = 1,         // credited and saved now
    kAlreadyCredited = 2,  // its id was credited and saved before: nothing done
  };
  virtual ~CrmIapListener() = default;
  virtual void OnPacksUpdated() = 0;
  // pack: the current pack of the entry for what is shown, with the item and quantity of the
  // transaction's own item (as bought). transaction: the store's JSON; its "id" identifies it.
  virtual Credit OnPurchased(const CrmIapPack& pack, const Json::Value& transaction) = 0;
  virtual Credit OnRestored(const CrmIapPack& pack, const Json::Value& transaction) = 0;
  virtual void OnPurchaseFailed(const std::string& error, const std::string& contentId, int32_t errorCode,
                                int32_t secondsBeforeTransaction) = 0;
  virtual void OnBuyStarted(const CrmIapPack& pack) = 0;
};

class CrmIapManager {
 public:
  static constexpr int32_t kStoreAccountType = 19;
  static constexpr const char* kTokenScope = "config storage";
  static constexpr int64_t kRefreshSeconds = 1800;
  // A purchase no listener credited is offered again at most this often.
  static constexpr int64_t kCreditRetrySeconds = 60;
  static constexpr int32_t kRefreshError = -65;

  struct Links {
    // Authorises the store's account type for the scope; the answer comes on the game thread.
    std::function<void(const std::string& scope, std::function<void(int32_t result)> answer)> authorize;
    // The online client's token of the store account ("Token NOT Available" when none).
    std::function<std::string()> accessToken;
    // The online client's credential text of the store account.
    std::function<std::string()> credential;
    // The data-center name; null or empty while unknown.
    std::function<std::string()> dataCenter;
    // The settings' bundle identifier and the device identifier.
    std::function<std::string()> bundleName;
    std::function<std::string()> deviceUuid;
    // The online manager's quiet-screen flag.
    std::function<bool()> inIdleScreen;
    // The server time in seconds; 0 or below while unknown.
    std::function<int64_t()> serverSeconds;
    // Monotonic seconds.
    std::function<int64_t()> monotonicSeconds;
    std::function<int32_t()> languageIndex;
    // A one-button native alert.
    std::function<void(const std::string& message, const std::string& button)> showAlert;
    // The offers' quantity cap (at most 2^31 - 1).
    int32_t quantityCap = CrmIapOffers::kMaxQuantity;
  };

  CrmIapManager(StoreLink& store, Links links);
  // Shuts the store down.
  ~CrmIapManager();
  CrmIapManager(const CrmIapManager&) = delete;
  CrmIapManager& operator=(const CrmIapManager&) = delete;

  // The creation settings as compact JSON text.
  std::string BuildCreationSettings() const;
  void InitStore();
  void OnLogin();
  void OnAuthorized(int32_t result);
  void Update(uint32_t dtMs);
  void RefreshProducts();
  // Not owned; must outlive the manager or be removed.
  void AddListener(CrmIapListener* listener);
  void RemoveListener(CrmIapListener* listener);
  // False, starting nothing, for an unknown entry, without a token, or while a purchase runs
  // (until its transaction arrives).
  bool BuyPack(const std::string& entryId);

  int32_t NumPacks() const { return static_cast<int32_t>(packs_.size()); }
  const CrmIapPack* GetPack(int32_t index) const;
  const CrmIapPack* FindPack(const std::string& entryId) const;
  const std::vector<CrmIapPack>& GetPacks() const { return packs_; }
  const CrmIapPromo& GetPromo() const { return promotion_; }
  bool IsTokenAvailable() const { return tokenAvailable_; }
  bool IsReady() const { return ready_; }
  bool IsRefreshing() const { return refreshing_; }
  bool IsPurchaseRunning() const { return purchaseRunning_; }
  bool GetReportFailures() const { return reportFailures_; }
  // Transactions kept until a listener credits them (or their item can be read).
  size_t HeldCount() const { return held_.size(); }

  static const char* SuccessText(int32_t languageIndex);
  static const char* FailureText(int32_t languageIndex);

 private:
  void HandTokenToStore();
  bool StartRefresh();
  // Handles one transaction; false when it must be kept for later.
  bool HandleTransaction(const std::string& text);
  bool HandleDelivered(const std::string& text, const Json::Value& transaction, bool restored);
  void HandleFailed(const std::string& text, const Json::Value& transaction, int32_t state);
  void RetryHeld();
  int64_t Monotonic() const;
  int32_t Language() const;
  void Alert(const std::string& message);

  StoreLink& store_;
  Links links_;
  bool tokenAvailable_ = false;
  std::vector<CrmIapListener*> listeners_;
  std::vector<CrmIapPack> packs_;
  CrmIapPromo promotion_;
  bool refreshing_ = false;
  bool ready_ = false;
  std::string accessToken_;
  int64_t lastRefresh_ = 0;
  bool reportFailures_ = false;
  bool purchaseRunning_ = false;
  std::vector<std::string> held_;
  int64_t lastHeldRetry_ = 0;
};

}  // namespace kovo::online
