/*
 * Runs the in-app store: obtains an access token, hands it to the store, keeps the returned offers
 * as packs and settles the transactions the store reports. OnLogin asks for the authorization,
 * whose success passes the token on and starts the first product refresh. The rest is polled from
 * Update, which collects a finished refresh and, in an idle screen, drains transactions and
 * decides on the next refresh. Listeners do the crediting; a purchased or restored transaction is
 * completed in the store only after one of them reports it credited, and until then its text is
 * held and retried.
 */
#include "game/online/crm_iap_manager.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>

#include "game/online/online_links.h"
#include "game/online/online_texts.h"
#include "libs/zkwebtools/json.h"

namespace kovo::online {
namespace {

constexpr int kMaxTransactionNesting = 16;

enum TransactionState : int32_t {
  kPurchased = 1,
  kDeferred = 2,
  kRestored = 3,
  kFailed = -1,
  kCancelled = -2,
  kRefused = -3,
};

// A member of an object, null for anything else (JsonCpp throws on a member of a non-object).
const Json::Value& Field(const Json::Value& object, const char* key) {
  return object.isObject() ? object[key] : Json::Value::nullSingleton();
}

// Missing, non-integer and out-of-range values all read as 0, which matches none of the
// transaction or payment states handled below.
int32_t ReadInt(const Json::Value& object, const char* key) {
  const Json::Value& value = Field(object, key);
  return value.isInt() ? value.asInt() : 0;
}

std::string ReadText(const Json::Value& value) { return value.isString() ? value.asString() : std::string(); }

}  // namespace

namespace {

// The store's alerts by the promotion layer's language index: English, French, German, Italian,
// Spanish, Japanese, Korean, simplified Chinese, Portuguese, Russian, Turkish, Arabic, Thai,
// Indonesian, Vietnamese, traditional Chinese.
constexpr const char* kSuccessTexts[] = {
    "Transaction successful",
    "Transaction r\xc3\xa9ussie",
    "Transaktion erfolgreich",
    "Transazione riuscita",
    "Transacci\xc3\xb3n completada",
    "\xe5\x8f\x96\xe5\xbc\x95\xe3\x81\x8c\xe5\xae\x8c\xe4\xba\x86\xe3\x81\x97\xe3\x81\xbe\xe3\x81\x97\xe3\x81\x9f",
    "\xea\xb1\xb0\xeb\x9e\x98 \xec\x84\xb1\xea\xb3\xb5",
    "\xe4\xba\xa4\xe6\x98\x93\xe6\x88\x90\xe5\x8a\x9f",
    "Transa\xc3\xa7\xc3\xa3o conclu\xc3\xad" "da",
    "\xd0\xa2\xd1\x80\xd0\xb0\xd0\xbd\xd0\xb7\xd0\xb0\xd0\xba\xd1\x86\xd0\xb8\xd1\x8f \xd0\xb2\xd1\x8b\xd0\xbf\xd0\xbe\xd0\xbb\xd0\xbd\xd0\xb5\xd0\xbd\xd0\xb0",
    "\xc4\xb0\xc5\x9flem ba\xc5\x9f" "ar\xc4\xb1l\xc4\xb1",
    "\xd8\xaa\xd9\x85\xd8\xaa \xd8\xa7\xd9\x84\xd8\xb9\xd9\x85\xd9\x84\xd9\x8a\xd8\xa9 \xd8\xa8\xd9\x86\xd8\xac\xd8\xa7\xd8\xad",
    "\xe0\xb8\x97\xe0\xb8\xb3\xe0\xb8\xa3\xe0\xb8\xb2\xe0\xb8\xa2\xe0\xb8\x81\xe0\xb8\xb2\xe0\xb8\xa3\xe0\xb8\xaa\xe0\xb8\xb3\xe0\xb9\x80\xe0\xb8\xa3\xe0\xb9\x87\xe0\xb8\x88",
    "Transaksi berhasil",
    "Giao d\xe1\xbb\x8b" "ch th\xc3\xa0nh c\xc3\xb4ng",
    "\xe4\xba\xa4\xe6\x98\x93\xe6\x88\x90\xe5\x8a\x9f",
};
// Same language order as the success texts, since one index picks from both tables.
constexpr const char* kFailureTexts[] = {
    "Transaction failed",
    "\xc3\x89" "chec de la transaction",
    "Transaktion fehlgeschlagen",
    "Transazione non riuscita",
    "Error en la transacci\xc3\xb3n",
    "\xe5\x8f\x96\xe5\xbc\x95\xe3\x81\xab\xe5\xa4\xb1\xe6\x95\x97\xe3\x81\x97\xe3\x81\xbe\xe3\x81\x97\xe3\x81\x9f",
    "\xea\xb1\xb0\xeb\x9e\x98 \xec\x8b\xa4\xed\x8c\xa8",
    "\xe4\xba\xa4\xe6\x98\x93\xe5\xa4\xb1\xe8\xb4\xa5",
    "Falha na transa\xc3\xa7\xc3\xa3o",
    "\xd0\x9e\xd1\x88\xd0\xb8\xd0\xb1\xd0\xba\xd0\xb0 \xd1\x82\xd1\x80\xd0\xb0\xd0\xbd\xd0\xb7\xd0\xb0\xd0\xba\xd1\x86\xd0\xb8\xd0\xb8",
    "\xc4\xb0\xc5\x9flem ba\xc5\x9f" "ar\xc4\xb1s\xc4\xb1z",
    "\xd9\x81\xd8\xb4\xd9\x84\xd8\xaa \xd8\xa7\xd9\x84\xd8\xb9\xd9\x85\xd9\x84\xd9\x8a\xd8\xa9",
    "\xe0\xb8\x97\xe0\xb8\xb3\xe0\xb8\xa3\xe0\xb8\xb2\xe0\xb8\xa2\xe0\xb8\x81\xe0\xb8\xb2\xe0\xb8\xa3\xe0\xb9\x84\xe0\xb8\xa1\xe0\xb9\x88\xe0\xb8\xaa\xe0\xb8\xb3\xe0\xb9\x80\xe0\xb8\xa3\xe0\xb9\x87\xe0\xb8\x88",
    "Transaksi gagal",
    "Giao d\xe1\xbb\x8b" "ch th\xe1\xba\xa5t b\xe1\xba\xa1i",
    "\xe4\xba\xa4\xe6\x98\x93\xe5\xa4\xb1\xe6\x95\x97",
};
// Compares only the number of entries; a language added to one table has to go to the same place
// in the other.
static_assert(sizeof(kSuccessTexts) == sizeof(kFailureTexts));

// English for an index outside the table.
const char* PickText(const char* const* texts, size_t count, int32_t languageIndex) {
  return languageIndex >= 0 && static_cast<size_t>(languageIndex) < count ? texts[languageIndex] : texts[0];
}

}  // namespace

const char* CrmIapManager::SuccessText(int32_t languageIndex) {
  return PickText(kSuccessTexts, std::size(kSuccessTexts), languageIndex);
}

const char* CrmIapManager::FailureText(int32_t languageIndex) {
  return PickText(kFailureTexts, std::size(kFailureTexts), languageIndex);
}

CrmIapManager::CrmIapManager(StoreLink& store, Links links) : store_(store), links_(std::move(links)) {}

// The store is held by reference and used here, so it has to outlive the manager.
CrmIapManager::~CrmIapManager() { store_.Shutdown(); }

// The fallback is a steady clock, so changing the device's date does not disturb the refresh and
// retry waits.
int64_t CrmIapManager::Monotonic() const {
  if (links_.monotonicSeconds) return links_.monotonicSeconds();
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int32_t CrmIapManager::Language() const { return links_.languageIndex ? links_.languageIndex() : 0; }

void CrmIapManager::Alert(const std::string& message) {
  if (links_.showAlert) links_.showAlert(message, GetOkLabel(Language()));
}

// The access token is not among these settings; HandTokenToStore adds it after the login through
// UpdateSettings.
std::string CrmIapManager::BuildCreationSettings() const {
  Json::Value settings(Json::objectValue);
  settings["XPN_shortcode"] = "QXNP";
  settings["client_id"] = "2519:86042:1.0.2a:ios:appstore";
  settings["default_ruleset"] = "ios_ios";
  settings["app_version"] = "1.0.2a";
  settings["bundle_name"] = links_.bundleName ? links_.bundleName() : std::string();
  settings["device_uuid"] = links_.deviceUuid ? links_.deviceUuid() : std::string();
  settings["product_id"] = "2519";
  return zkwebtools::CompactJson(settings);
}

void CrmIapManager::InitStore() {
  if (store_.Init(BuildCreationSettings()) != 0) std::fprintf(stderr, "iap initializtion failed\n");
}

void CrmIapManager::OnLogin() {
  if (!links_.authorize) return;
  // The completion captures this, so it must not run after the manager is destroyed.
  links_.authorize(kTokenScope, [this](int32_t result) { OnAuthorized(result); });
}

// A failed authorization leaves the earlier token and flags as they are. A successful one without
// a usable token clears tokenAvailable_, and Update then does no more than update the store.
void CrmIapManager::OnAuthorized(int32_t result) {
  if (result != 0) return;
  accessToken_ = links_.accessToken ? links_.accessToken() : std::string(kTokenNotAvailable);
  if (accessToken_.empty() || accessToken_ == kTokenNotAvailable) {
    tokenAvailable_ = false;
    return;
  }
  tokenAvailable_ = true;
  HandTokenToStore();
}

void CrmIapManager::HandTokenToStore() {
  const std::string credential = links_.credential ? links_.credential() : std::string();
  // Both settings have to be accepted. The || stops at the first refusal, and the early return
  // leaves ready_ as it was, so after a refused first login RefreshProducts does nothing.
  if (store_.UpdateSettings("access_token", accessToken_) != 0 ||
      store_.UpdateSettings("federation_credential", credential) != 0) {
    std::fprintf(stderr, "iap initialization failed\n");
    return;
  }
  store_.UpdateSettings("federation_dc", links_.dataCenter ? links_.dataCenter() : std::string());
  // The first refresh decides whether the store counts as ready. It also arms reportFailures_,
  // which Update clears after the next transaction it pops.
  const bool started = StartRefresh();
  refreshing_ = started;
  ready_ = started;
  reportFailures_ = started;
}

bool CrmIapManager::StartRefresh() {
  // Noted even when the store refuses, so the interval check in Update does not ask again on the
  // next frame.
  lastRefresh_ = Monotonic();
  return store_.RefreshProductList() == 0;
}

void CrmIapManager::RefreshProducts() {
  if (!ready_ || refreshing_) return;
  refreshing_ = StartRefresh();
}

void CrmIapManager::AddListener(CrmIapListener* listener) {
  if (listener != nullptr) listeners_.push_back(listener);
}

// Removes every entry of a listener that was added more than once. Not to be called from a
// listener's callback, since the loops making those calls walk this same vector.
void CrmIapManager::RemoveListener(CrmIapListener* listener) {
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

// The pointer leads into packs_ and is valid only until Update takes over a new offers document;
// FindPack's result has the same limit.
const CrmIapPack* CrmIapManager::GetPack(int32_t index) const {
  if (index < 0 || index >= NumPacks()) return nullptr;
  return &packs_[static_cast<size_t>(index)];
}

const CrmIapPack* CrmIapManager::FindPack(const std::string& entryId) const {
  for (const CrmIapPack& pack : packs_) {
    if (pack.entryId == entryId) return &pack;
  }
  return nullptr;
}

void CrmIapManager::Update(uint32_t dtMs) {
  (void)dtMs;
  // Runs without a token as well, unlike everything after the next check.
  store_.Update();
  if (!tokenAvailable_) return;
  if (refreshing_ && !store_.IsRefreshingProductList()) {
    refreshing_ = false;
    std::string data;
    if (store_.GetData(data) == 0) {
      // Parsed into local copies, so a refused document leaves the current packs and promotion
      // untouched, and listeners are called only after both are replaced.
      std::vector<CrmIapPack> packs;
      CrmIapPromo promotion = promotion_;
      if (CrmIapOffers::Parse(data, packs, promotion, links_.quantityCap)) {
        packs_ = std::move(packs);
        promotion_ = promotion;
        for (CrmIapListener* listener : listeners_) listener->OnPacksUpdated();
      } else {
        std::fprintf(stderr, "CrmIapManager: offers document refused; the previous offers stay\n");
      }
    }
  }
  // Crediting and alerts below wait for an idle screen; a missing link counts as never idle.
  if (!links_.inIdleScreen || !links_.inIdleScreen()) return;
  // Held transactions go before new ones, and one that is newly held below is not tried twice in
  // the same update.
  RetryHeld();
  std::string text;
  while (store_.HasTransactions() && store_.PopTransaction(text) == 0) {
    // The purchase under way has its answer.
    purchaseRunning_ = false;
    if (!HandleTransaction(text)) {
      // The wait starts when the list stops being empty; later additions share it and do not push
      // it back.
      if (held_.empty()) lastHeldRetry_ = Monotonic();
      held_.push_back(text);
    }
    // Only the first transaction popped after the flag was set can report its failure to the
    // player; the following ones are settled silently.
    reportFailures_ = false;
  }
  if (ready_ && !refreshing_) {
    const int64_t now = Monotonic();
    // The distance in either direction, so a clock that jumps back cannot block refreshes: last
    // 5000 and now 1000 count as 4000 seconds.
    const int64_t since = now > lastRefresh_ ? now - lastRefresh_ : lastRefresh_ - now;
    const int64_t server = links_.serverSeconds ? links_.serverSeconds() : 0;
    if (since > kRefreshSeconds) {
      RefreshProducts();
    } else if (promotion_.HasEndDate() && server > 0 && !promotion_.IsActive(server)) {
      // A dated promotion that is not active at the server's time asks for new offers before the
      // interval is over. A server time of 0 counts as unknown and triggers nothing.
      RefreshProducts();
    }
  }
}

void CrmIapManager::RetryHeld() {
  if (held_.empty()) return;
  const int64_t now = Monotonic();
  // A clock that reads earlier than the last try does not wait to catch up; the retry runs now.
  if (now - lastHeldRetry_ < kCreditRetrySeconds && now >= lastHeldRetry_) return;
  lastHeldRetry_ = now;
  std::vector<std::string> held;
  // Taken out first, because transactions that fail again are pushed back onto held_ during the
  // loop, in their old order.
  held.swap(held_);
  for (const std::string& text : held) {
    if (!HandleTransaction(text)) held_.push_back(text);
  }
}

// False asks the caller to hold the text and try again later. True means the manager is done with
// it, whether or not it was completed in the store.
bool CrmIapManager::HandleTransaction(const std::string& text) {
  Json::Value transaction;
  if (!zkwebtools::ParseJsonText(text.data(), text.data() + text.size(), &transaction, kMaxTransactionNesting) ||
      !transaction.isObject()) {
    std::fprintf(stderr, "CrmIapManager: a transaction that is not a JSON object is kept\n");
    return false;
  }
  const int32_t state = ReadInt(transaction, "transaction_state");
  switch (state) {
    case kPurchased:
    case kRestored:
      return HandleDelivered(text, transaction, state == kRestored);
    case kDeferred:
      // Completed without calling a listener, so a deferred transaction credits nothing.
      store_.CompleteTransaction(text);
      return true;
    case kFailed:
    case kCancelled:
    case kRefused:
      HandleFailed(text, transaction, state);
      return true;
    // An unknown state, or a missing one read as 0, is neither held nor completed in the store.
    default:
      return true;
  }
}

bool CrmIapManager::HandleDelivered(const std::string& text, const Json::Value& transaction, bool restored) {
  CrmIapPack bought;
  if (!CrmIapOffers::ReadItem(Field(transaction, "item"), bought, links_.quantityCap)) {
    std::fprintf(stderr, "CrmIapManager: transaction %s has no readable item; it is kept, not completed\n",
                 ReadText(Field(transaction, "id")).c_str());
    return false;
  }
  // What is shown comes from the current pack; what is credited is what was bought.
  CrmIapPack pack = bought;
  // With a quantity of 100 bought and 150 on offer now, listeners get the current pack with 100. A
  // pack no longer on offer is passed on as the transaction describes it.
  if (const CrmIapPack* current = FindPack(bought.entryId)) {
    pack = *current;
    pack.item = bought.item;
    pack.quantity = bought.quantity;
    pack.replacedQuantity = bought.replacedQuantity;
  }
  bool credited = false;
  bool creditedBefore = false;
  for (CrmIapListener* listener : listeners_) {
    // Every listener is called, even after one has credited the pack, so each has to recognize
    // goods that are not its own.
    const CrmIapListener::Credit credit =
        restored ? listener->OnRestored(pack, transaction) : listener->OnPurchased(pack, transaction);
    credited = credited || credit == CrmIapListener::Credit::kCredited;
    creditedBefore = creditedBefore || credit == CrmIapListener::Credit::kAlreadyCredited;
  }
  // With no listener taking it, or none registered, the transaction stays open and is held. One
  // credited earlier but never completed is completed now, without a second success alert.
  if (!credited && !creditedBefore) return false;
  // Comes after the credit: in the other order, a game that ended in between would leave the
  // purchase closed and the goods missing.
  store_.CompleteTransaction(text);
  if (credited) Alert(SuccessText(Language()));
  return true;
}

void CrmIapManager::HandleFailed(const std::string& text, const Json::Value& transaction, int32_t state) {
  const int32_t payment = ReadInt(transaction, "payment_state");
  // The payment state chooses the store call: a failed transaction with payment -1 is completed,
  // with payment 1 it is processed again, and with 0 it is left alone. A cancelled one gets
  // neither call here.
  if (state == kFailed || state == kRefused) {
    if (payment == -1 || payment == -3) {
      store_.CompleteTransaction(text);
    } else if (payment == 1 || payment == 2) {
      store_.ReprocessTransaction(text);
    }
  }
  const int32_t error = ReadInt(transaction, "error");
  if (reportFailures_ && (payment == -1 || payment == -3)) {
    std::string message = ReadText(Field(transaction, "error_string"));
    // These errors bring their own text for the listeners in "error_message" and skip the general
    // alert; the others show the alert and pass on "error_string".
    if (error == -43 || error == -44 || error == -45) {
      message = ReadText(Field(transaction, "error_message"));
    } else {
      Alert(FailureText(Language()));
    }
    // Tried in order: the billing entry, the transaction's own "item_id", then the current pack of
    // the same entry. The listeners get an empty id when none of them has one.
    std::string contentId = ReadText(Field(Field(transaction, "billing"), "content_id"));
    if (contentId.empty()) contentId = ReadText(Field(transaction, "item_id"));
    if (contentId.empty()) {
      if (const CrmIapPack* pack = FindPack(ReadText(Field(Field(transaction, "item"), "entry_id")))) contentId = pack->billing.contentId;
    }
    const int32_t seconds = ReadInt(transaction, "seconds_before_transaction");
    for (CrmIapListener* listener : listeners_) listener->OnPurchaseFailed(message, contentId, error, seconds);
  }
  // Stands outside the reporting condition, so a failure settled silently also renews the offers;
  // RefreshProducts ignores the call while a refresh is running.
  if (error == kRefreshError) RefreshProducts();
}

bool CrmIapManager::BuyPack(const std::string& entryId) {
  const CrmIapPack* pack = FindPack(entryId);
  // One purchase at a time: purchaseRunning_ stays set until Update pops a transaction, which
  // takes an idle screen.
  if (pack == nullptr || purchaseRunning_) return false;
  // Fetched anew for each purchase, so the store gets the current token and not the one kept since
  // the login.
  const std::string token = links_.accessToken ? links_.accessToken() : std::string(kTokenNotAvailable);
  if (token.empty() || token == kTokenNotAvailable) return false;
  // Listeners hear of the purchase before the store is asked, so OnBuyStarted can still be
  // followed by a false result.
  for (CrmIapListener* listener : listeners_) listener->OnBuyStarted(*pack);
  accessToken_ = token;
  store_.UpdateSettings("access_token", accessToken_);
  const bool started = store_.BuyProduct(zkwebtools::CompactJson(pack->ToPurchaseJson())) == 0;
  // A refused start leaves both flags false, so the player can try again at once.
  reportFailures_ = started;
  purchaseRunning_ = started;
  return started;
}

}  // namespace kovo::online
