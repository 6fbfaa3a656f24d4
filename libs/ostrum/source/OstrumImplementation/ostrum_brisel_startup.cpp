// The configuration service's start-up and the refreshes of the stores that live on the remote
// configuration: the offline store's catalogue and the CRM manager's campaigns.

// The same RapidJSON configuration as the tracking library's.
#define RAPIDJSON_HAS_STDSTRING 1
#include <rapidjson/document.h>

#include <cstdio>

#include "libs/oi/offline_store.h"
#include "libs/ostrum/source/OstrumImplementation/ostrum_brisel.h"
#include "libs/ostrum/source/OstrumImplementation/ostrum_tolvek.h"
#include "libs/ostrum/source/crm_manager.h"
#include "libs/ostrum/source/ostrum.h"
#include "libs/ostrum/source/user_profile.h"
#include "libs/zkwebtools/json.h"
#include "libs/zkwebtools/json_nesting.h"

namespace ostrum {

namespace {

// Brings the offline store and the CRM manager up from the configuration service's cached text,
// and later feeds them again on request. Initialize and the two Refresh calls either run at once
// or queue a call, and the matching Run method does the work. Start-up goes in a fixed order:
// default configuration, index, user profile, CRM listener, then the stores, because each step
// uses what the earlier ones left in the object. The offline store can fall back on the default
// configuration, while the CRM manager is only initialized from a cached one. Results gather in
// two status records that the object owns and passes to the callbacks by address.
constexpr int kMaxNesting = zkwebtools::JsonReader::kDefaultMaxNesting;

// Stateless adapter: it looks the singleton up on each call and keeps no pointer to it.
class ProcessOfflineStore : public ConfigOfflineStore {
 public:
  int32_t Init(const std::string& catalogue) override { return oi::OfflineStore::GetInstance()->Init(catalogue); }
  int32_t Init(const rapidjson::Value& catalogue) override { return oi::OfflineStore::GetInstance()->Init(catalogue); }
  int32_t Update(const std::string& catalogue) override { return oi::OfflineStore::GetInstance()->Update(catalogue); }
  int32_t Update(const rapidjson::Value& catalogue) override {
    return oi::OfflineStore::GetInstance()->Update(catalogue);
  }
};

ProcessOfflineStore& TheOfflineStore() {
  static ProcessOfflineStore store;
  return store;
}

// The format must consume exactly one int. The longest result, "-2147483648" with " \n" and the
// terminator, takes 14 of the 32 bytes. With the default format, the text "error: " and code -14
// append "error: -14" and a newline.
void Append(std::string& message, const char* text, int32_t code, const char* format = "%d\n") {
  char number[32];
  std::snprintf(number, sizeof number, format, code);
  message += text;
  message += number;
}

// The configuration text as a document: iteratively (the worker's stack is small) and only under
// the nesting bound; a text that does not parse gives a null document.
void ParseConfigDocument(const std::string& text, rapidjson::Document& document) {
  const bool bounded =
      zkwebtools::JsonNestingWithin(reinterpret_cast<const uint8_t*>(text.data()), text.size(), kMaxNesting);
  // The order of the test matters: a text nested too deeply short-circuits here and never reaches
  // Parse.
  if (!bounded || document.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size()).HasParseError()) {
    document.SetNull();
  }
}

// The result refers into the document, or to a static null, so the document must outlive its use.
// A null document, another non-object or a missing member all give null, which the store receives
// like any other catalogue. The object test comes first because FindMember requires an object.
const rapidjson::Value& OfflineStoreOf(const rapidjson::Document& document) {
  static const rapidjson::Value kNull;
  if (!document.IsObject()) return kNull;
  const auto found = document.FindMember("offline_store");
  return found == document.MemberEnd() ? kNull : found->value;
}

}  // namespace

void Ostrum_Brisel::SetOfflineStore(ConfigOfflineStore* store) { offlineStore_ = store; }

CrmManager& Ostrum_Brisel::Crm() { return crmManager_ != nullptr ? *crmManager_ : *CrmManager::GetInstance(); }

void Ostrum_Brisel::SplitDefaultConfig(DefaultConfig& holder, const std::string& text) {
  Json::Value document;
  if (!zkwebtools::ParseJsonText(text.data(), text.data() + text.size(), &document, kMaxNesting)) {
    document = Json::Value();
  }
  // Indexing by name is only valid on an object, so any other document counts as having no
  // catalogue. The holder then gets the compact text of a JSON null, not an empty string.
  const Json::Value catalogue = document.isObject() ? document["offline_store"] : Json::Value();
  holder.offlineStore = zkwebtools::CompactJson(catalogue);
}

int32_t Ostrum_Brisel::Initialize(const ConfigInitParams& params, ConfigStatusCallback callback, bool async,
                                  Callback asyncCallback, void* userData) {
  // Refused before anything is stored, so the arguments of an earlier start-up stay in place.
  if (params.defaultConfigSize < 1 || params.defaultConfig == nullptr) return -22;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    initParams_ = params;
    defaultConfigBytes_.assign(params.defaultConfig, params.defaultConfig + params.defaultConfigSize);
    // Set after the assign, which may move the buffer; until this line the copied struct still
    // points at the caller's bytes.
    initParams_.defaultConfig = defaultConfigBytes_.data();
  }
  if (!async) return RunInitialize(callback);
  AsyncRequestImpl* call = facade::NewCall(kOpInitializeConfig, asyncCallback, userData);
  // RunInitialize reads its arguments from the object, so the call carries the address of the
  // object's copy and not of the caller's struct.
  call->firstPointer = &initParams_;
  call->secondPointer = reinterpret_cast<void*>(callback);
  facade::Queue(call);
  return 0;
}

// Compares the stored profile's credential with that of the account type. If they match, nothing
// changes and no device is registered. If they differ, the cached configurations are dropped and
// the profile is made again. A profile not yet initialized is simply made. Needs language_ and the
// loaded index, so it runs after both are set.
void Ostrum_Brisel::PrepareUserProfile() {
  const int32_t accountType = initParams_.accountType;
  UserProfile* profile = UserProfile::GetInstance();
  userProfile_ = profile;
  bool made = false;
  if (profile->IsInitialized()) {
    std::string credential;
    Ostrum::GetInstance()->GetCredentialDetails(accountType, 2, credential);
    Json::Value stored;
    profile->GetProfile(stored);
    const Json::Value member = stored.isObject() ? stored["credential"] : Json::Value();
    // Arrays and objects cannot be read as a string and would make asString throw; they count as
    // an empty credential, as does a missing member.
    const std::string storedCredential = member.isConvertibleTo(Json::stringValue) ? member.asString() : "";
    if (storedCredential == credential) return;
    // The cache belongs to another player.
    RemoveConfigsFrom(0);
    UserProfile::Destroy();
    // Destroy ends the old instance, so both the local pointer and userProfile_ must be fetched
    // anew.
    profile = UserProfile::GetInstance();
    userProfile_ = profile;
    const int32_t result = profile->Initialize(accountType, 0, nullptr, nullptr);
    if (result != 0) {
      Append(initStatus_.message, "UserProfile failed to initialize, error: ", result);
    } else {
      made = true;
    }
  } else {
    const int32_t result = profile->Initialize(accountType, 0, nullptr, nullptr);
    if (result != 0) {
      initStatus_.failed = true;
      Append(initStatus_.message, "UserProfile failed to initialize, error: ", result);
    } else {
      made = true;
    }
  }
  // Only a profile made in this run leads to a device registration, whose result does not enter
  // the status.
  if (!made) return;
  initStatus_.userProfileReady = true;
  Ostrum& client = *Ostrum::GetInstance();
  const DeviceInfo& device = client.GetDeviceInformation();
  client.GetTolvekApi().RegisterDevice(accountType, device.model, device.carrier, device.country, language_, false,
                                       nullptr, nullptr);
}

// Returns 0 in every case; the outcome is read from initStatus_. A failing step adds its message
// and the run goes on to the next one.
int32_t Ostrum_Brisel::RunInitialize(ConfigStatusCallback callback) {
  ConfigOfflineStore& store = offlineStore_ != nullptr ? *offlineStore_ : TheOfflineStore();
  std::vector<unsigned char> bytes;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    language_ = initParams_.language;
    // Copied under the lock so that deciphering works on private bytes without holding the mutex.
    bytes = defaultConfigBytes_;
  }
  std::string text;
  const int32_t decrypted = DecryptConfig(bytes, text);
  if (decrypted != 0) {
    Append(initStatus_.message, "Default config failed to decrypt, error: ", decrypted);
  } else {
    SplitDefaultConfig(defaultConfig_, text);
  }
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // The index is loaded once per object; after a failed load the flag stays false and the next
    // start-up tries again.
    if (!filesConfigLoaded_) {
      if (LoadFilesConfig() == 0) {
        filesConfigLoaded_ = true;
      } else {
        Append(initStatus_.message, "Could not init local data, error: ", -14);
      }
    }
  }
  initCallback_ = callback;
  // Must come before the cache is counted below: it may remove another player's configurations,
  // which must not reach the stores.
  PrepareUserProfile();

  CrmManager& crm = Crm();
  if (registeredListenerUserData_ != nullptr) crm.UnregisterEventListener(registeredListener_, registeredListenerUserData_);
  for (const int32_t event : {CRM_ACTION_POPUP, CRM_ACTION_GIFT, CRM_ACTION_AD_NON_GAME_POPUPS, CRM_ACTION_AD_3RD_PARTY,
                              CRM_ACTION_LAUNCH_URL, CRM_ACTION_LAUNCH_STORE_ITEM}) {
    crm.RegisterEventListener(event, initParams_.crmListener, initParams_.crmListenerUserData);
  }
  // Remembered because unregistering takes both the listener and its user data; the next start-up
  // uses the pair when the user data is not null.
  registeredListener_ = initParams_.crmListener;
  registeredListenerUserData_ = initParams_.crmListenerUserData;

  std::string current;
  bool cached = false;
  // The count can also be a negative error code, which is treated here like an empty cache.
  // Expired entries go first, so that they are no longer there when the current configuration is
  // read.
  if (GetCachedConfigCount() > 0) {
    RemoveExpiredConfigs();
    cached = GetCurrentConfig(current) == 0;
  }
  if (cached) {
    rapidjson::Document document;
    ParseConfigDocument(current, document);
    const int32_t fromCache = store.Init(OfflineStoreOf(document));
    if (fromCache == 0) {
      initStatus_.message += "OfflineItems initialized with the cached game config\n";
      initStatus_.offlineItemsReady = true;
    } else {
      Append(initStatus_.message, "OfflineItems failed to initialize with the cached game config, error: ", fromCache);
      // Only the store falls back. The CRM manager below still gets the cached text, even when the
      // store refused its catalogue.
      const int32_t fromDefault = store.Init(defaultConfig_.offlineStore);
      if (fromDefault == 0) {
        initStatus_.message += "OfflineItems initialized with the default game config\n";
        initStatus_.offlineItemsReady = true;
      } else {
        initStatus_.failed = true;
        Append(initStatus_.message, "Error initializing OfflineItems with the default game config, error: ",
               fromDefault);
      }
    }
    crm.Shutdown();
    const int32_t crmResult = crm.Initialize(current);
    if (crmResult != 0) {
      Append(initStatus_.message, "\nCrmManager failed to initialize, error: ", crmResult);
    } else {
      initStatus_.crmReady = true;
    }
  } else {
    initStatus_.message +=
        "Error getting a stored config, the CrmManager will not be Initialized and Offline Items and IAP will be using "
        "the default game config \n";
    const int32_t fromDefault = store.Init(defaultConfig_.offlineStore);
    if (fromDefault == 0) {
      initStatus_.offlineItemsReady = true;
    } else {
      initStatus_.failed = true;
      Append(initStatus_.message, "Error initializing OfflineItems with the default game config \n", fromDefault, "%d");
    }
  }
  // The callback gets the address of the object's own record, not a copy, and runs after both
  // locked blocks above have ended.
  if (initCallback_ != nullptr) initCallback_(&initStatus_);
  return 0;
}

int32_t Ostrum_Brisel::RefreshWithCachedConfig(ConfigStatusCallback callback, bool async, Callback asyncCallback,
                                               void* userData) {
  if (!async) return RunRefreshWithCachedConfig(callback);
  AsyncRequestImpl* call = facade::NewCall(kOpRefreshWithCachedConfig, asyncCallback, userData);
  call->firstPointer = &initParams_;
  call->secondPointer = reinterpret_cast<void*>(callback);
  facade::Queue(call);
  return 0;
}

int32_t Ostrum_Brisel::RefreshWithDefaultConfig(ConfigStatusCallback callback, bool async, Callback asyncCallback,
                                                void* userData) {
  if (!async) return RunRefreshWithDefaultConfig(callback);
  AsyncRequestImpl* call = facade::NewCall(kOpRefreshWithDefaultConfig, asyncCallback, userData);
  call->firstPointer = &initParams_;
  call->secondPointer = reinterpret_cast<void*>(callback);
  facade::Queue(call);
  return 0;
}

// The callback runs only once both stores have been tried: the three early returns report through
// their code alone. -11 and a failed read leave the status record as it was, while -12 marks it
// failed.
int32_t Ostrum_Brisel::RunRefreshWithCachedConfig(ConfigStatusCallback callback) {
  ConfigOfflineStore& store = offlineStore_ != nullptr ? *offlineStore_ : TheOfflineStore();
  refreshCallback_ = callback;
  const int32_t count = GetCachedConfigCount();
  if (count == -11) return -11;
  if (count < 1) {
    refreshStatus_.failed = true;
    refreshStatus_.message += "No cached config available";
    refreshStatus_.offlineItemsRefreshed = false;
    refreshStatus_.crmRefreshed = false;
    return -12;
  }
  std::string current;
  const int32_t read = GetCurrentConfig(current);
  if (read != 0) return read;
  rapidjson::Document document;
  ParseConfigDocument(current, document);
  // A text that does not parse is recorded but does not end the refresh: the store is updated with
  // a null catalogue and the CRM manager still gets the text.
  if (document.IsNull()) {
    refreshStatus_.failed = true;
    Append(refreshStatus_.message, "Failed to parse current config, error: ", -1, "%d \n");
  }
  const int32_t updated = store.Update(OfflineStoreOf(document));
  if (updated != 0) {
    refreshStatus_.failed = true;
    Append(refreshStatus_.message, "Failed to refresh offline items with cached config, error: ", updated);
    refreshStatus_.offlineItemsRefreshed = false;
  } else {
    refreshStatus_.offlineItemsRefreshed = true;
  }
  CrmManager& crm = Crm();
  crm.Shutdown();
  const int32_t crmResult = crm.Initialize(current);
  if (crmResult != 0) {
    Append(refreshStatus_.message, "Failed to refresh crm manager with cached config, error: ", crmResult, "%d \n");
    refreshStatus_.crmRefreshed = false;
  } else {
    refreshStatus_.crmRefreshed = true;
  }
  if (refreshCallback_ != nullptr) refreshCallback_(&refreshStatus_);
  // Only the CRM manager's code is returned. If the store answers -5 and the CRM manager 0, the
  // caller gets 0, and the store's failure shows in refreshStatus_ alone.
  return crmResult;
}

// Uses the catalogue that RunInitialize split from the default configuration; before a successful
// split it is an empty text.
int32_t Ostrum_Brisel::RunRefreshWithDefaultConfig(ConfigStatusCallback callback) {
  ConfigOfflineStore& store = offlineStore_ != nullptr ? *offlineStore_ : TheOfflineStore();
  refreshCallback_ = callback;
  const int32_t updated = store.Update(defaultConfig_.offlineStore);
  if (updated != 0) {
    refreshStatus_.failed = true;
    Append(refreshStatus_.message, "Failed to refresh offline items with default config, error: ", updated);
    refreshStatus_.offlineItemsRefreshed = false;
  } else {
    refreshStatus_.offlineItemsRefreshed = true;
  }
  // The CRM manager is shut down and not initialized again, so it stays down until a later
  // start-up or cached refresh. crmRefreshed keeps its last value.
  Crm().Shutdown();
  if (refreshCallback_ != nullptr) refreshCallback_(&refreshStatus_);
  return updated;
}

}  // namespace ostrum
