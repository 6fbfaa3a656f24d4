// What the player spends and receives: currency spent, purchase clicks and purchases, messages
// with rewards, the inventory's state, starting resources, free cash and running out of energy.

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/core/log.h"
#include "game/tracking/event_builder.h"
#include "game/tracking/game_tracking_manager.h"
#include "libs/zkwebtools/encoding.h"

namespace kovo::tracking {
namespace {

// Turns the player's spending and income into events by filling an EventBuilder value by value;
// values have no names, so their order is their meaning. Currency spending from the store, skips,
// entry fees and other costs runs through SendCurrencySpent, which adds the player's cash,
// progress and screens. Purchase events also read the click location kept in state_. Two members
// last between calls: pendingEnergy_ gathers energy refills until they are reported together, and
// purchaseCount_ numbers the purchases.
constexpr int32_t kCurrencySpentEvent = 51908;
constexpr int32_t kIapClickEvent = 51810;
constexpr int32_t kIapPurchasedEvent = 51806;
constexpr int32_t kMessageEvent = 51817;
constexpr int32_t kInventoryEvent = 51904;
constexpr int32_t kDefaultResourcesEvent = 51827;
constexpr int32_t kFreeCashEvent = 51902;
constexpr int32_t kOutOfResourcesEvent = 123180;

// Must equal the code GetItemCategoryCode gives for "energyRecovery". If the two drift apart,
// TrackStoreItemSpent reports each refill singly instead of gathering them.
constexpr int32_t kEnergyRecoveryCategory = 123173;
// These three repeat the codes GetCurrencyCode returns, so both ways of reporting a currency agree
// only while they match.
constexpr int32_t kCash = 121383;
constexpr int32_t kCoins = 121384;
constexpr int32_t kEnergy = 121385;
constexpr int32_t kSkipSpend = 117677;
constexpr int32_t kEntryFeeSpend = 128192;
constexpr int32_t kEntryFeeCategory = 163537;
constexpr int32_t kEntryFeeName = 163536;
constexpr int32_t kFeeSubCategory = 163538;
constexpr int32_t kCostCategory = 169519;
constexpr int32_t kCostName = 169520;
constexpr int32_t kOtherSpend = 111547;
constexpr int32_t kIapAction = 124735;
constexpr int32_t kGiftWithReason = 121280;
constexpr int32_t kGift = 121279;
constexpr int32_t kReasonSet = 161717;
constexpr int32_t kReasonClear = 161716;
constexpr int32_t kItemCategory = 123147;
constexpr int32_t kCarCategory = 123148;
// Two hex digits for each of the key's 16 bytes.
constexpr size_t kCertificateKeyHexDigits = 32;

// The extra quantity as a percentage of the replaced one: 150 in place of 100 gives 50. It is 0
// when nothing was replaced or the quantity did not grow, which also rules out a division by zero.
int32_t QuantityDiscount(double quantity, double replaced) {
  return replaced > 0 && replaced < quantity ? Truncate((quantity - replaced) * 100 / replaced) : 0;
}

// The saving as a percentage of the replaced price: 75 in place of 100 gives 25. An equal or
// higher price gives 0.
int32_t PriceDiscount(double price, double replaced) {
  return price < replaced && replaced > 0 ? Truncate((replaced - price) * 100 / replaced) : 0;
}

// A cost's amount text as a bounded decimal: 0 when it holds no number, saturated beyond 32 bits.
int64_t ParseAmount(const std::string& text) {
  size_t index = 0;
  while (index < text.size() && (text[index] == ' ' || text[index] == '\t')) ++index;
  bool negative = false;
  if (index < text.size() && (text[index] == '-' || text[index] == '+')) negative = text[index++] == '-';
  int64_t value = 0;
  for (; index < text.size() && text[index] >= '0' && text[index] <= '9'; ++index) {
    value = value * 10 + (text[index] - '0');
    if (value > INT32_MAX) {
      // One past INT32_MAX, so that with a minus sign it becomes exactly INT32_MIN. The 64-bit
      // result passes through Saturate in SendCurrencySpent before it is sent.
      value = int64_t{INT32_MAX} + 1;
      break;
    }
  }
  return negative ? -value : value;
}

// Takes both letter cases and leaves out unchanged when the character is no hex digit.
bool HexDigit(char c, uint8_t& out) {
  if (c >= '0' && c <= '9')
    out = static_cast<uint8_t>(c - '0');
  else if (c >= 'a' && c <= 'f')
    out = static_cast<uint8_t>(c - 'a' + 10);
  else if (c >= 'A' && c <= 'F')
    out = static_cast<uint8_t>(c - 'A' + 10);
  else
    return false;
  return true;
}

}  // namespace

void GameTrackingManager::SendCurrencySpent(int32_t currency, int32_t categ, int32_t level, int32_t name,
                                            int64_t number, int32_t numberDiscount, int32_t subCategory, int64_t price,
                                            int32_t priceDiscount, int32_t spendAction) {
  // The price is sent twice, on either side of its discount, and both places take the same value.
  // Without game data the cash is reported as 0 and the event is still sent.
  Send(EventBuilder(kCurrencySpentEvent)
           .Text("0")
           .Int(currency)
           .Int(data_ != nullptr ? data_->GetCash() : 0)
           .Text(GetActiveNickname())
           .Int(categ)
           .Int(level)
           .Int(name)
           .Int(Saturate(number))
           .Int(numberDiscount)
           .Int(subCategory)
           .Int(Saturate(price))
           .Int(priceDiscount)
           .Int(Saturate(price))
           .Int(GetProgressIndex())
           .Int(currentScreen_)
           .Int(previousScreen_)
           .Int(spendAction));
}

void GameTrackingManager::TrackStoreItemSpent(const StoreItemInfo& item) {
  const int32_t categ = GetItemCategoryCode(item.name, item.category);
  int64_t number = Truncate(item.quantity);
  int64_t price = Truncate(item.price);
  // Energy refills are gathered until they fill the player up. With capacity 5 and energy 3, a
  // refill of 1 sends nothing; the next one at energy 4 sends one event with number 2 and twice
  // the price.
  if (categ == kEnergyRecoveryCategory) {
    // Added before the capacity check, so the refill that completes the bar is part of the total.
    pendingEnergy_ += number;
    const int64_t energy = data_ != nullptr ? data_->GetEnergy() : 0;
    // Without game data energy and capacity are both 0, so a refill is reported at once instead of
    // waiting.
    const int64_t capacity = data_ != nullptr ? data_->GetEnergyCapacity() : 0;
    if (energy + number < capacity) return;
    number = pendingEnergy_;
    // Needs the gathered total, so the reset must stay below it.
    price *= pendingEnergy_;
    pendingEnergy_ = 0;
  }
  SendCurrencySpent(GetCurrencyCode(item.currency), categ, GetItemLevel(item.name, item.category),
                    GetItemCode(item.name, item.category), number,
                    QuantityDiscount(item.quantity, item.replacedQuantity),
                    GetItemSubCategoryCode(item.name, item.category), price,
                    PriceDiscount(item.price, item.replacedPrice), GetSpendActionCode(item.category));
}

void GameTrackingManager::TrackSkipSpent(const StoreItemInfo& item, int32_t itemNumber, const std::string& carName,
                                         int32_t upgradeKind, int32_t level) {
  // An upgrade kind outside -1 to 2 keeps the item's own code as its sub-category. Kinds 0, 1 and
  // 2 give the codes GetItemSubCategoryCode uses for engine, tanker and transmission.
  int32_t subCategory = GetItemCode(item.name, item.category);
  switch (upgradeKind) {
    case -1: subCategory = 123145; break;
    case 0: subCategory = 123174; break;
    case 1: subCategory = 123178; break;
    case 2: subCategory = 123176; break;
    default: break;
  }
  // The name value carries the car here, not the store item, and the level comes from the caller
  // instead of the item's name.
  SendCurrencySpent(GetCurrencyCode(item.currency), GetItemCategoryCode(item.name, item.category), level,
                    GetCarCode(carName), itemNumber, QuantityDiscount(item.quantity, item.replacedQuantity),
                    subCategory, Truncate(item.price), PriceDiscount(item.price, item.replacedPrice), kSkipSpend);
}

void GameTrackingManager::TrackMissionEntryCost(const MissionFees& fees) {
  // Each fee that was paid gets an event of its own, so one mission start sends up to three, in
  // this order.
  const std::pair<int32_t, float> paid[] = {{kEnergy, fees.energy}, {kCoins, fees.coins}, {kCash, fees.cash}};
  for (const auto& [currency, fee] : paid) {
    // Written as a negated comparison so that a fee that is not a number is skipped too; "fee <=
    // 0" would let it through.
    if (!(fee > 0)) continue;
    SendCurrencySpent(currency, kEntryFeeCategory, fees.missionLevel, kEntryFeeName, 1, 0, kFeeSubCategory,
                      Truncate(fee), 0, kEntryFeeSpend);
  }
}

void GameTrackingManager::TrackCostSpent(const std::vector<std::pair<std::string, std::string>>& cost) {
  // The order here decides which currency is reported, not the order in the cost: 5 cash followed
  // by 3 coins is sent as 3 coins. Only one kind is reported per call.
  const std::pair<const char*, int32_t> kinds[] = {{"coins", kCoins}, {"cash", kCash}, {"energy", kEnergy}};
  int32_t currency = 0;
  int64_t amount = 0;
  for (const auto& [name, code] : kinds) {
    for (const auto& [key, value] : cost) {
      if (key != name) continue;
      currency = code;
      amount = ParseAmount(value);
      // If a currency is listed twice, its first entry counts.
      break;
    }
    // The currency code doubles as the mark that something was found, which works because the
    // codes are not 0.
    if (currency != 0) break;
  }
  // A cost without a known currency is still sent, with currency and amount 0.
  SendCurrencySpent(currency, kCostCategory, 0, kCostName, 1, 0, kFeeSubCategory, amount, 0, kOtherSpend);
}

void GameTrackingManager::TrackIAPClick(const std::string& itemId, int32_t result, uint32_t reason) {
  // The lookup by name is valid only on an object, so a state of another kind yields the shared
  // null value instead. Null or anything else that is no integer is sent as 0.
  // RememberIAPClickLocation is what fills these two entries.
  const Json::Value& location =
      state_.isObject() ? state_["CLICK_IAP_PURCHASE_LOCATION"] : Json::Value::nullSingleton();
  const Json::Value& redirection = state_.isObject() ? state_["CLICK_IAP_REDIRECTION"] : Json::Value::nullSingleton();
  Send(EventBuilder(kIapClickEvent)
           .Text(itemId)
           .Int(result)
           .Int(GetProgressIndex())
           .Int(location.isInt() ? location.asInt() : 0)
           .Unsigned(reason)
           .Int(redirection.isInt() ? redirection.asInt() : 0));
}

// Enciphers the receipt with XXTEA under the configured key and returns it as Base64. Each failure
// on the way gives "0", so the purchase event can still be sent.
std::string GameTrackingManager::EncodeStoreCertificate(const std::string& receipt) const {
  uint8_t key[16];
  // The length is checked first because the loop reads two digits for each key byte without
  // looking at the end.
  if (certificateKey_.size() != kCertificateKeyHexDigits) return "0";
  for (size_t i = 0; i < sizeof(key); ++i) {
    uint8_t high = 0, low = 0;
    if (!HexDigit(certificateKey_[2 * i], high) || !HexDigit(certificateKey_[2 * i + 1], low)) return "0";
    // The first digit of a pair is the high half: "2b" becomes 2 * 16 + 11 = 43.
    key[i] = static_cast<uint8_t>(high << 4 | low);
  }
  // The cipher's lengths are 32 bits wide; half that range leaves room for the padding and the
  // extra bytes added below.
  if (receipt.size() > UINT32_MAX / 2) return "0";
  const uint32_t length = static_cast<uint32_t>(receipt.size());
  std::vector<uint8_t> enciphered(zkwebtools::GetXXTEAPaddedSize(length) + 4);
  if (zkwebtools::EncryptXXTEA(reinterpret_cast<const uint8_t*>(receipt.data()), length, enciphered.data(),
                               static_cast<uint32_t>(enciphered.size()), key) == 0) {
    return "0";
  }
  std::string out;
  // Only the padded size is encoded; the buffer's four spare bytes stay out of the text.
  if (zkwebtools::Base64Encode(enciphered.data(), zkwebtools::GetXXTEAPaddedSize(length), out, 0) == 0) return "0";
  return out;
}

void GameTrackingManager::TrackIAPPurchased(const StoreItemInfo& item, const StoreTransactionInfo& transaction) {
  // Must be read before the counter moves, since it decides at the end whether SetPAU is called.
  const bool firstPurchase = purchaseCount_ == 0;
  // Stops at the limit, as going beyond it would overflow a signed integer.
  if (purchaseCount_ < INT32_MAX) ++purchaseCount_;
  // Rounds the remaining share to the nearest percent before subtracting, unlike PriceDiscount. A
  // price of 1 in place of 3 leaves 33.33, rounded to 33, so 67 is sent where PriceDiscount would
  // give 66.
  const int32_t pricePromotion =
      item.price < item.replacedPrice && item.replacedPrice > 0
          ? 100 - Truncate(std::floor(static_cast<double>(item.price) * 100 / item.replacedPrice + 0.5))
          : 0;
  // A quantity of 150 in place of 100 gives 150 percent, so 50 is sent. The test for a positive
  // replaced quantity also guards the division.
  const int32_t quantityPromotion =
      item.replacedQuantity > 0 && item.replacedQuantity < item.quantity
          ? Truncate(static_cast<double>(item.quantity) * 100 / item.replacedQuantity) - 100
          : 0;
  const std::string certificate = transaction.receipt.empty() ? "0" : EncodeStoreCertificate(transaction.receipt);
  const Json::Value& location =
      state_.isObject() ? state_["CLICK_IAP_PURCHASE_LOCATION"] : Json::Value::nullSingleton();
  const Json::Value& redirection = state_.isObject() ? state_["CLICK_IAP_REDIRECTION"] : Json::Value::nullSingleton();
  // The purchase count was raised above, so the first purchase is sent as number 1.
  Send(EventBuilder(kIapPurchasedEvent)
           .Text(item.currency)
           .Text(item.name)
           .Text(item.countryCode)
           .Int(data_ != nullptr ? data_->GetCash() : 0)
           .Int(Truncate(item.quantity))
           .Int(kIapAction)
           .Text(GetActiveNickname())
           .Text(item.originalId)
           .Float(item.price)
           .Int(pricePromotion)
           .Int(GetProgressIndex())
           .Int(purchaseCount_)
           .Int(location.isInt() ? location.asInt() : 0)
           .Int(quantityPromotion)
           .Int(redirection.isInt() ? redirection.asInt() : 0)
           .Text(certificate)
           .Text(transaction.id));
  // Set once, after the first purchase has been reported; later purchases leave it alone.
  if (firstPurchase && data_ != nullptr) data_->SetPAU(true);
}

void GameTrackingManager::TrackMessageReward(int32_t xp, int32_t coins, int32_t cash, int32_t kind,
                                             const std::string& carName, const std::string& credential, bool reasonFlag,
                                             const std::string& itemName, int32_t itemAmount, bool noInventory) {
  std::string credentialName;
  int32_t credentialType = 0;
  // The credential has the form "type:name" and splits at the first colon, so "a:b:c" gives type
  // "a" and name "b:c". An unknown type is treated as account type 19.
  const size_t colon = credential.find(':');
  if (!credential.empty()) {
    const std::string type = colon == std::string::npos ? std::string() : credential.substr(0, colon);
    credentialName = colon == std::string::npos ? std::string() : credential.substr(colon + 1);
    const int32_t account = EqualsIgnoringAsciiCase(type, "facebook")     ? 0
                            : EqualsIgnoringAsciiCase(type, "gamecenter") ? 13
                                                                          : 19;
    credentialType = GetCredentialTypeCodeOf(account);
  } else {
    // With no credential handed in, the manager's own one is reported.
    credentialName = GetCredentialName();
    credentialType = GetCredentialTypeCode();
  }
  int32_t rewardName = 0, rewardCategory = 0;
  // If both an item and a car are named, the item is reported and the car is dropped. With
  // neither, name and category stay 0.
  if (!itemName.empty()) {
    rewardName = GetItemCode(itemName, "item"), rewardCategory = kItemCategory;
  } else if (!carName.empty()) {
    rewardName = GetCarCode(carName), rewardCategory = kCarCategory;
  }
  // The reason flag matters only for kGiftWithReason; other kinds send 0 in its place.
  Send(EventBuilder(kMessageEvent)
           .Int(kind)
           .Int(kind == kGiftWithReason ? (reasonFlag ? kReasonSet : kReasonClear) : 0)
           .Text(credentialName)
           .Int(credentialType)
           .Int(data_ != nullptr ? data_->GetCash() : 0)
           .Int(cash)
           .Int(itemAmount)
           .Int(rewardCategory)
           .Int(rewardName)
           .Int(GetProgressIndex())
           .Int(data_ != nullptr ? data_->GetCoins() : 0)
           .Int(coins)
           .Int(data_ != nullptr ? data_->GetXp() : 0)
           .Int(xp));
  // A gift changes what the player owns, so the inventory follows right after the message unless
  // the caller turned that off.
  if ((kind == kGift || kind == kGiftWithReason) && !noInventory) TrackInventoryStatus();
}

void GameTrackingManager::TrackInventoryStatus() {
  // This event consists almost wholly of game data, so without it nothing is sent, whereas the
  // spending events fall back to 0.
  if (data_ == nullptr) return;
  // Fetched once, since each text is both tested and sent. A player without a gang is reported as
  // "0", not as an empty text.
  const std::string gangId = data_->GetGangId();
  const std::string gangName = data_->GetGangName();
  Send(EventBuilder(kInventoryEvent)
           .Int(data_->GetUnlockedMissionCount())
           .Text(GetPreferredCredentialName())
           .Int(GetPreferredCredentialTypeCode())
           .Int(GetLanguageCode(data_->GetLanguageIndex()))
           .Text(gangId.empty() ? "0" : gangId)
           .Text(gangName.empty() ? "0" : gangName)
           .Int(data_->GetCash())
           .Text(GetActiveNickname())
           .Int(data_->GetOwnedCarCount())
           .Int(GetProgressIndex())
           .Int(data_->GetCoins())
           .Int(data_->GetEnergy())
           .Int(data_->GetTotalStars())
           .Int(data_->GetXp()));
}

void GameTrackingManager::TrackDefaultResources() {
  // As with the inventory, no event is better than one that reports zeros as real resources.
  if (data_ == nullptr) return;
  Send(EventBuilder(kDefaultResourcesEvent)
           .Int(data_->GetCash())
           .Int(GetProgressIndex())
           .Int(data_->GetCoins())
           .Int(data_->GetEnergy()));
}

void GameTrackingManager::TrackGetFreeCash(int32_t amount, int32_t provider) {
  // Amount and provider go out as handed in. The provider is a code already, so a name has to be
  // translated by the caller.
  Send(EventBuilder(kFreeCashEvent).Int(amount).Int(GetProgressIndex()).Int(provider));
}

void GameTrackingManager::TrackOutOfResources() { Send(EventBuilder(kOutOfResourcesEvent).Int(GetProgressIndex())); }

}  // namespace kovo::tracking
