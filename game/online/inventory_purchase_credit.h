#pragma once

// The store glue's crediting listener: the player's inventory. A purchase is credited together
// with its transaction id in the profile's grant ledger, in one save; a transaction found in the
// ledger is not credited again, and a credit whose save failed answers "not credited" until a
// later save works, so the store keeps the transaction meanwhile. A credited purchase makes the
// profile's cloud save of type "IAP". A purchase refused for the store's limits shows the
// purchase-limit dialog.

#include "game/online/crm_iap_manager.h"

namespace kovo::profile {
class PlayerProfile;
}

namespace kovo::online {

class InventoryPurchaseCredit : public CrmIapListener {
 public:
  explicit InventoryPurchaseCredit(profile::PlayerProfile& profile) : profile_(profile) {}

  void OnPacksUpdated() override {}
  Credit OnPurchased(const CrmIapPack& pack, const Json::Value& transaction) override;
  Credit OnRestored(const CrmIapPack& pack, const Json::Value& transaction) override;
  // The store's purchase limits (errors -45 to -43) show the menus' purchase-limit dialog with the
  // store's message and its seconds before the next transaction; every failure is tracked.
  void OnPurchaseFailed(const std::string& error, const std::string& contentId, int32_t errorCode,
                        int32_t secondsBeforeTransaction) override;
  void OnBuyStarted(const CrmIapPack&) override {}

 private:
  Credit CreditPack(const CrmIapPack& pack, const Json::Value& transaction);

  profile::PlayerProfile& profile_;
};

}  // namespace kovo::online
