#pragma once

#include <json/json.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "libs/oi/offline_store.h"
#include "libs/ostrum/source/OstrumImplementation/service_facade.h"
#include "libs/ostrum/source/brisel.h"
#include "libs/ostrum/source/documents_folder_provider.h"
#include "libs/ostrum/source/event_dispatcher.h"
#include "libs/ostrum/source/ostrum_request.h"
#include <mutex>

// The configuration service's API object: the enciphered cache of every configuration received,
// with its index "filesConfig.dat", so that the game starts with the last configuration even
// offline. The index, the flags and the files are guarded by the object's recursive mutex, which
// is never held across an HTTP exchange: the game polls the cache while the worker downloads.
namespace ostrum {

// The key of every cached record and of "filesConfig.dat" (four little-endian 32-bit words). The
// client starts with its built-in key, the 16 bytes of the text "KovoConfigRecord"; a deployment
// may set its own (the game's setting "config_record_key", whose default is the built-in key).
// Cleared, the cache is neither written nor read.
using ConfigRecordKey = std::array<uint8_t, 16>;
inline constexpr ConfigRecordKey kDefaultConfigRecordKey = {0x4b, 0x6f, 0x76, 0x6f, 0x43, 0x6f, 0x6e, 0x66,
                                                            0x69, 0x67, 0x52, 0x65, 0x63, 0x6f, 0x72, 0x64};
void SetConfigRecordKey(const ConfigRecordKey& key);
void ClearConfigRecordKey();
bool HasConfigRecordKey();
// 32 hexadecimal digits, the key's bytes in order; false (key untouched) for anything else.
bool ParseConfigRecordKey(const std::string& hex, ConfigRecordKey* key);

struct ConfigFileEntry {
  std::string fileName;
  std::string etag;
  uint32_t UTC = 0;
  double monotonic = 0.0;
};

struct ConfigDownloadStatus {
  bool failed = false;
  bool available = false;
  bool isNew = false;
  std::string message;
};

using ConfigStatusCallback = void (*)(void* status);

class CrmManager;
class UserProfile;

struct ConfigInitParams {
  int32_t accountType = 19;
  std::string language = "en";
  // A configuration record; at least one byte.
  const unsigned char* defaultConfig = nullptr;
  int32_t defaultConfigSize = 0;
  CrmEventListener crmListener = nullptr;
  void* crmListenerUserData = nullptr;
};

struct DefaultConfig {
  // The default configuration's "offline_store" as compact JSON and a newline.
  std::string offlineStore;
};

// Neither record is reset by a later call: messages accumulate, flags keep their last value.
struct ConfigInitStatus {
  std::string message;
  bool failed = false;
  bool offlineItemsReady = false;
  bool crmReady = false;
  bool userProfileReady = false;
};

struct ConfigRefreshStatus {
  std::string message;
  bool failed = false;
  bool offlineItemsRefreshed = false;
  bool crmRefreshed = false;
};

// The offline store as the configuration service hands it catalogues (the process's store unless
// a test installs another).
class ConfigOfflineStore {
 public:
  virtual ~ConfigOfflineStore() = default;
  virtual int32_t Init(const std::string& catalogue) = 0;
  virtual int32_t Init(const rapidjson::Value& catalogue) = 0;
  virtual int32_t Update(const std::string& catalogue) = 0;
  virtual int32_t Update(const rapidjson::Value& catalogue) = 0;
};

class Ostrum_Brisel : public OstrumSimpleEventDispatcher<std::string>, public ServiceFacade {
 public:
  // Key of a configuration whose expiry text is empty.
  static constexpr int32_t kNoExpiryKey = 2145938400;
  static constexpr const char* kFilesConfigName = "filesConfig.dat";
  // Seconds after an expiry at which the configuration that follows is asked for.
  static constexpr int64_t kChainStep = 150;

  using Clock = int64_t (*)();

  Ostrum_Brisel();
  ~Ostrum_Brisel() override;

  // The record: length word, text, uppercase MD5 hex of both, zero padding; enciphered.
  static int32_t EncryptConfig(const std::string& text, std::vector<unsigned char>& out);
  static int32_t DecryptConfig(const std::vector<unsigned char>& bytes, std::string& text);

  // Replaces the named file atomically: it is the old content or the complete new one.
  int32_t WriteConfigFile(const std::vector<unsigned char>& bytes, const std::string& name);
  int32_t SaveFilesConfig();
  int32_t LoadFilesConfig();
  // The index's text and its reader (entries already in the index stay); -3 or -15 on failure.
  static std::string WriteFilesConfigText(const std::map<int32_t, ConfigFileEntry>& index);
  static int32_t ReadFilesConfig(const std::vector<unsigned char>& bytes, std::map<int32_t, ConfigFileEntry>& index);
  int32_t StoreConfig(const std::vector<BaseJsonServiceResponse>& list, const std::string& etag);
  int32_t RemoveExpiredConfigs();
  int32_t RemoveConfigsFrom(int32_t position);
  int32_t GetCachedConfigCount();
  int32_t GetCurrentConfig(std::string& text);

  // "%Y-%m-%d %H:%M:%SZ" in UTC; -1 for an empty or unreadable text or a time outside 32 bits.
  static int64_t ParseConfigTime(const std::string& text);
  static void FormatConfigTime(int64_t seconds, std::string& text);
  // True when the name is "config" followed by decimal digits: the only names the index takes.
  static bool IsCacheFileName(const std::string& name);

  // The explicit configuration request, synchronous: 0 with the answer's items in the list, 304
  // when the e-tag still matches, or the failing step's code. The new e-tag is read with
  // GetLastEtag.
  virtual int32_t GetConfig(int32_t accountType, const std::string& etag, std::vector<BaseJsonServiceResponse>* list,
                            const std::string& profileName, const std::string& clustersSpace,
                            const std::string& selector, const std::string& now);
  virtual int32_t GetLastEtag(std::string& etag);
  // An "Etag" header value that can be sent back as "If-None-Match": one holding CR, LF or NUL is
  // kept as empty, so that the next download is unconditional.
  static std::string KeepableEtag(const std::string& etag);

  // Downloads the current configuration and the number - 1 that follow it, each asked for 150
  // seconds after the expiry of the one before; the status record goes to the callback.
  int32_t DownloadConfigs(int32_t number, ConfigStatusCallback callback);

  // The queued forms: with async set the call goes to the configuration worker, which runs the
  // synchronous form with the stored arguments; GetConfig answers the queueing's result, the
  // download 0. The list and the status callback must live until the callback has run.
  int32_t GetConfig(int32_t accountType, const std::string& etag, std::vector<BaseJsonServiceResponse>* list,
                    const std::string& profileName, const std::string& clustersSpace, const std::string& selector,
                    const std::string& now, bool async, Callback callback, void* userData);
  int32_t DownloadConfigs(int32_t number, ConfigStatusCallback statusCallback, bool async, Callback callback,
                          void* userData);

  // The request-object form: "etag", "profile_name", "clusters_space", "selector", "now" (texts)
  // and "credential" (the account type), read without validation. The answer's items are the
  // request's list result; the new e-tag is read with GetLastEtag.
  int32_t GetConfig(OstrumRequest& request);
  // Starts the service, then authorizes the account type for the scope.
  int32_t AuthorizeService(int32_t accountType, const std::string& scope) { return Authorize(accountType, scope); }

  // Start-up: the default configuration, the index, the user profile of the account (made again
  // and the device registered when it belongs to another), the CRM listener, then the offline
  // store and the CRM manager from the current cached configuration, or the store alone from the
  // default one. -22 without a default configuration; else 0 (also when queued).
  int32_t Initialize(const ConfigInitParams& params, ConfigStatusCallback callback, bool async = false,
                     Callback asyncCallback = nullptr, void* userData = nullptr);
  int32_t RefreshWithCachedConfig(ConfigStatusCallback callback, bool async = false, Callback asyncCallback = nullptr,
                                  void* userData = nullptr);
  int32_t RefreshWithDefaultConfig(ConfigStatusCallback callback, bool async = false, Callback asyncCallback = nullptr,
                                   void* userData = nullptr);
  static void SplitDefaultConfig(DefaultConfig& holder, const std::string& text);

  const ConfigInitStatus& GetInitStatus() const { return initStatus_; }
  const ConfigRefreshStatus& GetRefreshStatus() const { return refreshStatus_; }
  const DefaultConfig& GetDefaultConfig() const { return defaultConfig_; }
  // Tests: null gives the process's offline store and CRM manager again.
  void SetOfflineStore(ConfigOfflineStore* store);
  void SetCrmManager(CrmManager* manager) { crmManager_ = manager; }

  int32_t RunQueuedCall(AsyncRequestImpl& call) override;
  int32_t RunRequest(OstrumRequest& request) override {
    return request.GetOperationCode() == kOpGetConfig ? GetConfig(request) : kResultNoOperation;
  }

  void SetLanguage(const std::string& language) { language_ = language; }
  const std::string& GetLanguage() const { return language_; }

  // Tests: the files' folder and the wall clock.
  DocumentsFileHelper& GetFileAccess() { return *fileAccess_; }
  // Null: the Documents folder again.
  void SetFileAccess(DocumentsFileHelper* fileAccess) { fileAccess_ = fileAccess != nullptr ? fileAccess : &ownFileAccess_; }
  void SetClock(Clock clock) { clock_ = clock; }
  void SetCacheReady(bool ready);
  std::map<int32_t, ConfigFileEntry> GetIndex();

 protected:
  BaseServiceManager* MakeService(const std::string& url, const std::string& clientId) override {
    return new Brisel(url, clientId);
  }

 private:
  int32_t ReadWholeFile(const std::string& name, std::vector<unsigned char>& bytes, int32_t openError);
  int32_t RunInitialize(ConfigStatusCallback callback);
  int32_t RunRefreshWithCachedConfig(ConfigStatusCallback callback);
  int32_t RunRefreshWithDefaultConfig(ConfigStatusCallback callback);
  void PrepareUserProfile();
  CrmManager& Crm();
  int64_t Now() const;

  std::recursive_mutex mutex_;
  DocumentsFileHelper ownFileAccess_;
  DocumentsFileHelper* fileAccess_ = &ownFileAccess_;
  Clock clock_ = nullptr;
  ConfigStatusCallback downloadCallback_ = nullptr;
  std::string language_;
  int32_t accountType_ = 19;
  bool cacheReady_ = true;
  std::map<int32_t, ConfigFileEntry> index_;
  bool filesConfigLoaded_ = false;
  ConfigStatusCallback initCallback_ = nullptr;
  ConfigStatusCallback refreshCallback_ = nullptr;
  UserProfile* userProfile_ = nullptr;
  CrmEventListener registeredListener_ = nullptr;
  void* registeredListenerUserData_ = nullptr;
  // A copy of the last Initialize arguments; its default configuration points into the bytes the
  // object keeps, so a queued start-up never reads the caller's buffer after the call.
  ConfigInitParams initParams_;
  std::vector<unsigned char> defaultConfigBytes_;
  DefaultConfig defaultConfig_;
  ConfigRefreshStatus refreshStatus_;
  ConfigInitStatus initStatus_;
  ConfigOfflineStore* offlineStore_ = nullptr;
  CrmManager* crmManager_ = nullptr;
};

}  // namespace ostrum
