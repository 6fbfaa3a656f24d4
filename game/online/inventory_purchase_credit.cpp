/*
 * Credits a store pack to the player's profile and answers the store glue whether the transaction
 * counts as credited. Purchases and restores both run CreditPack, which passes the id, the loaded
 * profile and the ledger in turn, then writes goods and ledger record in one batch and sends the
 * saved profile on. Only a purchase credited for the first time is reported to tracking and to the
 * campaigns; a restore reports nothing. The answer rests on the local save, not on the cloud save
 * or the upload.
 */
#include "game/online/inventory_purchase_credit.h"

#include <cstdio>
#include <cstring>

#include "game/app/flash_ui_bridge.h"
#include "game/online/crm_event_queue.h"
#include "game/profile/player_profile.h"
#include "game/tracking/game_tracking_manager.h"

namespace kovo::online {

using profile::GrantLedger;

namespace {

// The purchase click's results, and the store's errors of a purchase limitation.
constexpr int32_t kClickSuccess = 121025;
constexpr int32_t kClickFailure = 121026;
constexpr int32_t kClickLimited = 121027;
// The codes are negative, so the lower bound is the larger number: -45, -44 and -43 are limits,
// while -46 and -42 are ordinary failures.
constexpr int32_t kFirstLimitError = -45;
constexpr int32_t kLastLimitError = -43;

// The country of the store's price locale ("en_US" -> "US"); the locale itself without a separator.
std::string LocaleCountry(const std::string& locale) {
  // The last separator of either kind counts, so "zh_Hant_TW" gives "TW".
  const size_t separator = locale.find_last_of("_-");
  return separator == std::string::npos ? locale : locale.substr(separator + 1);
}

// Looks the member up without creating it; a missing member, one that is no string or a value that
// is no object gives an empty text.
std::string TextMember(const Json::Value& object, const char* name) {
  const Json::Value* member = object.isObject() ? object.find(name, name + std::strlen(name)) : nullptr;
  return member != nullptr && member->isString() ? member->asString() : std::string();
}

void TrackPurchase(const CrmIapPack& pack, const Json::Value& transaction) {
  tracking::GameTrackingManager& tracking = tracking::GameTrackingManager::GetInstance();
  tracking.TrackIAPClick(pack.billing.contentId, kClickSuccess, 0);
  tracking::StoreItemInfo item;
  item.name = pack.billing.contentId;
  item.category = pack.item;
  item.quantity = static_cast<float>(pack.quantity);
  item.replacedQuantity = static_cast<float>(pack.replacedQuantity);
  item.currency = pack.billing.currency;
  item.price = pack.billing.price;
  item.replacedPrice = pack.billing.replacedPrice;
  item.originalId = pack.billing.replacedContentId;
  item.countryCode = LocaleCountry(pack.locale);
  tracking::StoreTransactionInfo info;
  info.id = TextMember(transaction, "id");
  info.receipt = TextMember(transaction, "transaction_receipt");
  tracking.TrackIAPPurchased(item, info);
}

}  // namespace

CrmIapListener::Credit InventoryPurchaseCredit::OnPurchased(const CrmIapPack& pack, const Json::Value& transaction) {
  const Credit credit = CreditPack(pack, transaction);
  // A transaction delivered again answers kAlreadyCredited and is not reported a second time.
  if (credit == Credit::kCredited) {
    TrackPurchase(pack, transaction);
    CrmEventQueue::Get().Purchase(pack.item, pack.quantity, false);
  }
  return credit;
}

void InventoryPurchaseCredit::OnBuyStarted(const CrmIapPack&) {
  tracking::GameTrackingManager::GetInstance().RememberIAPClickLocation();
}

void InventoryPurchaseCredit::OnPurchaseFailed(const std::string& error, const std::string& contentId, int32_t code,
                                               int32_t secondsBeforeTransaction) {
  const bool limited = code >= kFirstLimitError && code <= kLastLimitError;
  if (limited) FlashUIBridge::Get().ShowPurchaseLimit(error, secondsBeforeTransaction);
  // The cast keeps the bits of the negative code: -45 is reported as 4294967251.
  tracking::GameTrackingManager::GetInstance().TrackIAPClick(contentId, limited ? kClickLimited : kClickFailure,
                                                             static_cast<uint32_t>(code));
}

CrmIapListener::Credit InventoryPurchaseCredit::OnRestored(const CrmIapPack& pack, const Json::Value& transaction) {
  return CreditPack(pack, transaction);
}

CrmIapListener::Credit InventoryPurchaseCredit::CreditPack(const CrmIapPack& pack, const Json::Value& transaction) {
  const Json::Value& idValue = transaction["id"];
  const std::string id = idValue.isString() ? idValue.asString() : std::string();
  // Without an id the ledger could not recognise the transaction at its next delivery, and the
  // goods would be granted each time.
  if (id.empty()) {
    std::fprintf(stderr, "InventoryPurchaseCredit: a transaction without id is not credited\n");
    return Credit::kNotCredited;
  }
  if (!profile_.IsLoaded()) return Credit::kNotCredited;
  if (profile_.GetGrantLedger().Has(GrantLedger::Kind::kTransaction, id)) {
    // Credited before; complete only once that credit is on disk. A credit that reaches the disk
    // only now goes to the cloud and the online copy now.
    if (!profile_.IsDirty()) return Credit::kAlreadyCredited;
    // Both tests must pass: a flush that returns 0 but leaves the profile dirty does not count as
    // a credit on disk.
    if (profile_.Flush() != 0 || profile_.IsDirty()) return Credit::kNotCredited;
    SendCreditedProfile(id);
    return Credit::kAlreadyCredited;
  }
  profile::PlayerInventory& inventory = profile_.GetInventory();
  // The batch spans the goods and the ledger record. A save between them could leave goods on disk
  // without their id, to be granted again, or an id whose goods are missing.
  profile_.BeginBatch();
  if (pack.item == "cash") {
    inventory.AddCash(pack.quantity);
  } else if (pack.item == "coins") {
    inventory.AddCoins(pack.quantity);
  } else {
    // Any name other than "cash" and "coins" is taken as an inventory item's name as it stands.
    inventory.AddItemCount(pack.item, pack.quantity);
  }
  profile_.RecordGrant(GrantLedger::Kind::kTransaction, id);
  const int32_t saved = profile_.EndBatch();
  // The goods and the id stay in memory. When the store delivers the transaction again, the ledger
  // branch above finds the id and only flushes, so a pack of 500 coins is not added twice.
  if (saved != 0) {
    std::fprintf(stderr, "InventoryPurchaseCredit: transaction %s credited but not saved (%d); kept\n", id.c_str(),
                 saved);
    return Credit::kNotCredited;
  }
  SendCreditedProfile(id);
  return Credit::kCredited;
}

// Runs only after the local save worked. A failed cloud save is logged, the upload still follows,
// and the credit's answer does not change; the id serves the log message alone.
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
