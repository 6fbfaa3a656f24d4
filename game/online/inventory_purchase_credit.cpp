#include "game/online/inventory_purchase_credit.h"

#include <cstdio>

#include "game/app/flash_ui_bridge.h"
#include "game/profile/player_profile.h"
#include "game/tracking/game_tracking_manager.h"

namespace kovo::online {

using profile::GrantLedger;

namespace {

// The store's errors of a purchase limitation and the purchase click's results.
constexpr int32_t kFirstLimitError = -45;
constexpr int32_t kLastLimitError = -43;
constexpr int32_t kPurchaseFailed = 121026;
constexpr int32_t kPurchaseLimited = 121027;

}  // namespace

void InventoryPurchaseCredit::OnPurchaseFailed(const std::string& error, const std::string& contentId,
                                               int32_t errorCode, int32_t secondsBeforeTransaction) {
  const bool limited = errorCode >= kFirstLimitError && errorCode <= kLastLimitError;
  if (limited) FlashUIBridge::Get().ShowPurchaseLimit(error, secondsBeforeTransaction);
  tracking::GameTrackingManager::GetInstance().TrackIAPClick(contentId, limited ? kPurchaseLimited : kPurchaseFailed,
                                                             static_cast<uint32_t>(errorCode));
}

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
    // Credited before; complete only once that credit is on disk.
    if (profile_.IsDirty() && profile_.Flush() != 0) return Credit::kNotCredited;
    return profile_.IsDirty() ? Credit::kNotCredited : Credit::kAlreadyCredited;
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
  // The credited profile goes to the cloud at once, described as a purchase's save.
  if (const int32_t cloud = profile_.SaveToCloud(true); cloud != 0) {
    std::fprintf(stderr, "InventoryPurchaseCredit: the cloud save after transaction %s failed (%d)\n", id.c_str(),
                 cloud);
  }
  return Credit::kCredited;
}

}  // namespace kovo::online
