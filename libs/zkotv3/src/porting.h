#pragma once

#include <pthread.h>

#include <cstdint>
#include <string>

namespace kovo::host {
class Host;
}

namespace zkotv3 {

// The answer of an online-client lookup: its operation, result code and result (type 3 a text,
// type 4 an integer).
struct LookupAnswer {
  static constexpr int kOperationAuthorize = 2502;
  static constexpr int kOperationServerTime = 3001;
  static constexpr int kOperationServiceUrl = 3002;
  static constexpr int kTypeText = 3;
  static constexpr int kTypeInteger = 4;

  int operation = 0;
  int responseCode = 0;
  int responseType = 0;
  // The result read from the request: 0, or the client's code when it could not be read.
  int readResult = 0;
  std::string text;
  uint32_t number = 0;
};

// Where a lookup's answer goes: called once, on the online client's own thread, with the ticket
// the lookup was started with.
using LookupDone = void (*)(uint64_t ticket, const LookupAnswer& answer);

// What the tracking library asks of the online client. The game installs one implementation that
// forwards to the online client; with none installed every query gives its default.
class OnlineClient {
 public:
  virtual ~OnlineClient() = default;
  virtual bool IsInitialized() = 0;
  // A detail of an account type's credential (19 the anonymous device account, detail 2 "type:user");
  // 0 filled, else the client's error code.
  virtual int GetCredentialDetails(int accountType, int detail, std::string& out) = 0;
  // The current access token of the account type; 0 filled, else an error code.
  virtual int GetAccessToken(int accountType, std::string& out) = 0;
  // The maker's device identifier; 0 filled, 701 while it is not ready.
  virtual int GetDeviceIdentifier(std::string& out) = 0;
  // The secure storage kept across uninstallation: empty when absent; 0 stored, else its error code.
  virtual std::string GetPersistentValue(const std::string& key) = 0;
  virtual int SetPersistentValue(const std::string& key, const std::string& value) = 0;
  // The lookups: 0 when started (done follows once, later, on the client's thread), else the
  // client's error code and done is never called.
  virtual int RequestServerTime(LookupDone done, uint64_t ticket) = 0;
  virtual int RequestServiceUrl(const std::string& serviceName, LookupDone done, uint64_t ticket) = 0;
  virtual int RequestAuthorization(int accountType, const std::string& scope, LookupDone done, uint64_t ticket) = 0;
};

// The device as the tracking library sees it: each query answers in a fixed text format, or its
// default when the platform cannot tell.
namespace Porting {

inline constexpr int kPlatformIos = 2;
inline constexpr int kAnonymousAccountType = 19;
inline constexpr int kCredentialTypeAndUser = 2;

// Connection codes.
inline constexpr int kConnectionNone = 152141;
inline constexpr int kConnectionWifi = 152142;
inline constexpr int kConnection2G = 152145;
inline constexpr int kConnection3G = 152146;
inline constexpr int kConnectionLte = 152147;
inline constexpr int kConnectionUnknown = 152148;
inline constexpr int kConnectionOldCellular = 160040;

// Free space that could not be read: not low storage.
inline constexpr uint64_t kFreeSpaceUnknown = UINT64_MAX;

inline constexpr char kInstallMarkerKey[] = "icanhas_zkotv3";
inline constexpr char kInstallMarkerValue[] = "yes_youcanhas_zkotv3";

// The host whose answers are used (free space, resources folder); null: the machine itself.
void SetHost(kovo::host::Host* host);
// The online client used; null: none (every query gives its default). Not owned.
void SetOnlineClient(OnlineClient* client);
OnlineClient* GetOnlineClient();
// The game number the game key is made from.
void SetNki(uint32_t nki);

int GetPlatform();
std::string GetPlatformName();
std::string GetPlatformName(int platform);
std::string GetDocumentsDirectory();
std::string GetResourcesDirectory();
int GetMinWorkerCount();
int GetMaxWorkerCount();
// Lowest time-sharing priority (and, for the calling thread, a raised nice value); true when it failed.
bool SetLowestThreadPriority(pthread_t thread);
std::string GetDeviceModel();
std::string GetFirmware();
std::string GetLanguage();
// The SIM provider's country (none here), else the locale's; "XX" unless two ASCII letters.
std::string GetCountry();
// The country of a locale name's territory: "fr_FR.UTF-8" gives "FR", anything else "XX".
std::string CountryOfLocale(const std::string& locale);
std::string GetCarrier();
// The configured interface's hardware address as upper-case pairs joined by ":".
std::string GetMacAddress();
std::string FormatMacAddress(const uint8_t address[6]);
std::string GetIdentifierForVendor();
std::string GetAdvertisingIdentifier();
std::string GetUdid();
std::string GetHdIdentifierForVendor();
std::string GetXpnCode();
std::string GetInjectedXpnCode();
std::string GetDownloadCode();
std::string GetPhoneId();
std::string GetImei();
std::string GetAndroidId();
std::string GetSerialNumber();
std::string GetGoogleAdvertisingId();
std::string GetWindowsAdvertisingId();
bool HasInstallReferrer();
uint32_t GetChannelId();
int GetConnectionType();
// Whole MiB free on the documents folder's volume; kFreeSpaceUnknown (logged) when it cannot be read.
uint64_t GetFreeSpaceMB();
// Known free space under the threshold; unknown free space is not low.
bool IsFreeSpaceBelow(uint64_t thresholdMb);

std::string GetPersistentValue(const std::string& key);
// True when stored; a failure is logged with the storage's code.
bool SetPersistentValue(const std::string& key, const std::string& value);
bool HasInstallMarker();
bool StoreInstallMarker();

// The anonymous account's credential text, cached until ClearCache; a random UUID while the
// online client is not initialised.
std::string GetDeviceAnonymousId();
// Asked anew at every call and never kept: the token is a secret.
std::string GetFederationAccessToken();
std::string GetDeviceIdentifier();
void ClearCache();

// XXTEA under the game key, then Base64 without line breaks; and back.
bool EncodeWithGameKey(const std::string& input, std::string& output);
bool DecodeWithGameKey(const std::string& input, std::string& output);
// The game key's four words for a game number.
void MakeGameKey(uint32_t nki, uint32_t words[4]);

}  // namespace Porting

}  // namespace zkotv3
