#pragma once

// The store glue's crediting listener: the player's inventory. A purchase is credited together
// with its transaction id in the profile's grant ledger, in one save; a transaction found in the
// ledger is not credited again, and a credit whose save failed answers "not credited" until a
// later save works, so the store keeps the transaction meanwhile. A credit once on disk makes the
// profile's cloud save of type "IAP" and uploads the profile to its online copy. Purchases credited
// and failed are reported to the tracking manager (the pack's click and its purchase) and to the
// campaigns ("purchase" from the online store); a purchase refused for the store's limits shows
// the purchase-limit dialog.

#include <string>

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
  // The click on the pack, failed: a purchase limitation (the store's errors -45 to -43) shows the
  // menus' purchase-limit dialog with the store's message and its seconds before the next
  // transaction; every failure is tracked with the store's error code as the reason.
  void OnPurchaseFailed(const std::string& error, const std::string& contentId, int32_t code,
                        int32_t secondsBeforeTransaction) override;
  // Where the purchase was started from, for its click and purchase reports.
  void OnBuyStarted(const CrmIapPack& pack) override;

 private:
  Credit CreditPack(const CrmIapPack& pack, const Json::Value& transaction);
  void SendCreditedProfile(const std::string& id);

  profile::PlayerProfile& profile_;
};

}  // namespace kovo::online
