#include "game/online/inventory_purchase_credit.h"

#include <cstdio>

#include "game/profile/player_profile.h"

namespace kovo::online {

using profile::GrantLedger;

CrmIapListener::Credit InventoryPurchaseCredit::OnPurchased(const CrmIapPack& pack, const Json::Value& transaction) {
  return CreditPack(pack, transaction);
}

CrmIapListener::Credit InventoryPurchaseCredit::OnRestored(const CrmIapPack& pack, const Json::Value& transaction) {
  return CreditPack(pack, transaction);
}

CrmIapListener::Credit InventoryPurchaseCredit::CreditPack(const CrmIapPack& pack, const Json::Value& transaction) {
  const Json::Value& idValue = transaction["id"];
  const std::string id = idValue.isString() ? idValue.asString() : std::string();
  if (id.empty()) {
    std::fprintf(stderr, "InventoryPurchaseCredit: a transaction without id is not credited\n");
    return Credit::kNotCredited;
  }
  if (!profile_.IsLoaded()) return Credit::kNotCredited;
  if (profile_.GetGrantLedger().Has(GrantLedger::Kind::kTransaction, id)) {
    // Credited before; complete only once that credit is on disk. A credit that reaches the disk
    // only now goes to the cloud and the online copy now.
    if (!profile_.IsDirty()) return Credit::kAlreadyCredited;
    if (profile_.Flush() != 0 || profile_.IsDirty()) return Credit::kNotCredited;
    SendCreditedProfile(id);
    return Credit::kAlreadyCredited;
  }
  profile::PlayerInventory& inventory = profile_.GetInventory();
  profile_.BeginBatch();
  if (pack.item == "cash") {
    inventory.AddCash(pack.quantity);
  } else if (pack.item == "coins") {
    inventory.AddCoins(pack.quantity);
  } else {
    inventory.AddItemCount(pack.item, pack.quantity);
  }
  profile_.RecordGrant(GrantLedger::Kind::kTransaction, id);
  const int32_t saved = profile_.EndBatch();
  if (saved != 0) {
    std::fprintf(stderr, "InventoryPurchaseCredit: transaction %s credited but not saved (%d); kept\n", id.c_str(),
                 saved);
    return Credit::kNotCredited;
  }
  SendCreditedProfile(id);
  return Credit::kCredited;
}

void InventoryPurchaseCredit::SendCreditedProfile(const std::string& id) {
  // The credited profile goes to the cloud at once, described as a purchase's save, and to its
  // online copy without waiting for the next periodic upload.
  if (const int32_t cloud = profile_.SaveToCloud(true); cloud != 0) {
    std::fprintf(stderr, "InventoryPurchaseCredit: the cloud save after transaction %s failed (%d)\n", id.c_str(),
                 cloud);
  }
  profile_.UploadProfile();
}

}  // namespace kovo::online
