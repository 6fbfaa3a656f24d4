#pragma once

// What the social-network layer asks of the machine and of the network modules around it: the
// host's answers (reachability and the phone's own social services), the resource-file reader,
// the calendar clock, and the key stores that snsconfig.json fills for the network modules.
// The keys are secrets: nothing here logs them.

#include <cstdint>
#include <string>
#include <vector>

namespace kovo::host {
class Host;
}

namespace sociallib {

// A singleton slot per class, created with `new` by whoever finds it empty.
template <class T>
struct CSingleton {
  static inline T* m_instance = nullptr;
  static T* getInstance() {
    if (m_instance == nullptr) m_instance = new T;
    return m_instance;
  }
};

// The host whose answers the layer uses; null (the default) answers "absent" and "unreachable".
void SetHost(kovo::host::Host* host);
kovo::host::Host* GetHost();

// The availability checks of the networks that need a phone service.
// GameKit present (the host's, or a script's) and its system version not below "4.1".
bool IsGameCenterAvailable();
bool IsMailComposerAvailable();
bool IsSMSAvailable();
// -1, 0 or 1 as version a is below, equal to or above b, comparing dot-separated numbers.
int CompareVersions(const std::string& a, const std::string& b);

// The reachability test behind ClientSNSInterface::isLoggedIn.
class ZKSocialLib_ConnectionChecker {
 public:
  bool isConnected() const;
};

// The whole content of a resource file: first through the game's configuration-file reader when
// one is installed, then through the stream manager, else from the host's resources folder. False
// for a file that cannot be opened, is empty, or is larger than 16 MiB.
bool GetResourceFileText(const char* name, std::string* text);
// The game's reader of configuration files (snsconfig.json among them): true with the whole
// content of a non-empty file. Null (the default) leaves the layer's own reading.
using ResourceFileReader = bool (*)(const char* name, std::string* text);
void SetResourceFileReader(ResourceFileReader reader);

// Calendar milliseconds in whole seconds (seconds x 1000).
uint64_t GetWallClockMs();

// The layer's debug-log hook; it has no effect in this build.
void SNSDebugLog(int level, const char* text);

// Key stores of the network modules.
void SetTwitterApiKey(const std::string& text);
void SetTwitterConsumerKey(const std::string& text);
void SetTwitterConsumerSecret(const std::string& text);
void SetSinaWeiboAppId(const std::string& text);
void SetSinaWeiboAppSecret(const std::string& text);
void SetRenrenApiKey(const std::string& text);
void SetRenrenSecretKey(const std::string& text);
void SetRenrenAppId(const std::string& text);
void SetVKAppId(const std::string& text);

// The values the setters keep, read by the network modules.
struct SNSKeyStore {
  std::string twitterApiKey;
  std::string twitterConsumerKey;
  std::string twitterConsumerSecret;
  std::string sinaWeiboAppId;
  std::string sinaWeiboAppSecret;
  std::string renrenApiKey;
  std::string renrenSecretKey;
  std::string renrenAppId;
  std::string vkAppId;
  // The setters called, by name, in order (never their values).
  std::vector<std::string> calls;
};
SNSKeyStore& GetSNSKeyStore();

// The Kakao client's id and secret.
extern std::string KakaoClientId;
extern std::string KakaoClientSecret;

}  // namespace sociallib
