#pragma once

// What the online manager uses of its neighbours, one link per subsystem. The online services
// client is reached through OnlineClientLink, implemented once over ostrum by OstrumOnlineClient;
// the managers through OnlineManagersLink (AccountManagers), the DLC asset manager through
// ContentAssetsLink (GameContentAssets).

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zkwebtools {
class ZkWebTools;
}

namespace kovo::online {

// The anonymous device account of the online client.
inline constexpr int32_t kAnonymousAccount = 19;
inline constexpr const char* kTokenNotAvailable = "Token NOT Available";

// What the start-up hands the social framework.
struct FrameworkStart {
  std::string productId;
  std::string gameId;
  std::string version;
  std::string promotionCode;
  std::string shortTitle;
  std::string fullTitle;
  std::string platform;
  std::string store;
  bool flag = false;
  std::string scope;
};

// The social framework: its start and update, its callback queue (online client answers reach the
// game thread through it), the main player's standard profile and the inbox stream.
class SocialFrameworkLink {
 public:
  virtual ~SocialFrameworkLink() = default;
  virtual void Initialize(const FrameworkStart& start) = 0;
  virtual void Update(uint32_t dtMs) = 0;
  virtual void Shutdown() = 0;
  // Any thread: runs the call on the game thread at the next pump.
  virtual void QueueCallback(std::function<void()> call) = 0;
  virtual void PumpCallbacks() = 0;
  // The network sign-ins of the framework's start-up.
  virtual void InitializeNetworks() = 0;
  // The main player's standard profile exists and is loaded.
  virtual bool IsMainProfileLoaded() = 0;
  // A member of the main player's profile; null when missing.
  virtual Json::Value GetProfileMember(const std::string& name) = 0;
  // Whether the main player's standard profile bans the player from the game (its flags or its
  // ban information); `ban` receives the information ("banned_from"."game"), null without one.
  virtual bool IsBannedFromGame(Json::Value* ban) = 0;
  // Writes the object's members into the main player's profile (the save completes later).
  virtual void SaveProfileMembers(const Json::Value& object) = 0;
  // The main player's account type.
  virtual int32_t GetMainAccountType() = 0;
  virtual int32_t GetServerTimeSeconds() = 0;
  // Restarts the inbox stream when it is not connected, its retry count reset.
  virtual void ReconnectInboxStream() = 0;
  // The inbox stream's events 0 (connected), 1 (connection failed) and 2 (closed) reach this.
  virtual void SetInboxStreamListener(std::function<void(int32_t event)> listener) = 0;
};

// The online services client.
class OnlineClientLink {
 public:
  using Answer = std::function<void(int32_t result)>;
  virtual ~OnlineClientLink() = default;
  // The device country as the client reads it, and the device model.
  virtual std::string GetDeviceCountry() = 0;
  virtual std::string GetDeviceModel() = 0;
  // Starts the client for a data center; the answer may come on any thread.
  virtual void Initialize(const std::string& clientId, const std::string& dataCenter, const std::string& country,
                          Answer answer) = 0;
  // Authorises the anonymous account; returns the call's own result, the answer comes later.
  virtual int32_t AuthorizeAnonymous(const std::string& scope, const std::string& language, const std::string& country,
                                     Answer answer) = 0;
  virtual std::string GetVersionStatus() = 0;
  virtual std::string GetAccessToken(int32_t accountType) = 0;
  // Blocking calls, run on task workers.
  virtual int32_t GetServiceUrl(const std::string& name, std::string& out) = 0;
  virtual int32_t GetRefreshToken(int32_t accountType, std::string& out) = 0;
  virtual int32_t RefreshToken(const std::string& refreshToken, const std::string& scope) = 0;
  virtual int32_t Authorize(const std::string& scope, int32_t accountType) = 0;
  virtual void ForgetToken(int32_t accountType) = 0;
  virtual int32_t AuthorizeWithLanguage(const std::string& scope, int32_t accountType, const std::string& language) = 0;
  virtual int32_t GetAsset(const std::string& name, std::string& out) = 0;
  virtual int32_t SendMessage(int32_t accountType, int32_t transport, const std::string& userName,
                              int32_t credentialType, const std::string& payload) = 0;
  virtual void SetSecureValue(const char* name, const std::string& value) = 0;
  // Registers the device's push endpoint again (asynchronous; the answer is ignored).
  virtual void RegisterPushEndpoint(int32_t accountType, const std::string& pushToken) = 0;
  virtual zkwebtools::ZkWebTools& GetWebTools() = 0;
  virtual bool IsClientInitialized() = 0;
  // The day's public feed (operation 1501) for the account type: year, month and day as "%d"
  // texts, offset 0, limit 0, "EN", the game's numeric id. Blocking.
  virtual int32_t GetFeeds(int32_t accountType, const std::string& year, const std::string& month,
                           const std::string& day, std::string& out) = 0;
};

// The DLC asset manager's settings as the start-up makes them.
struct AssetManagerSettings {
  std::string contentFolder;
  std::string platform;
  std::string version;
  std::string contentProfile;
  int32_t value = 1;
  int32_t performanceMode = 1;
  std::string clientId;
  int64_t timesMs[4] = {4000, 2000, 1800000, 600000};
};

// The DLC asset manager's online side: made at start, updated every frame once the online side has
// started, enabled with the service locator's URL, destroyed with the managers.
class ContentAssetsLink {
 public:
  virtual ~ContentAssetsLink() = default;
  virtual void Create(const AssetManagerSettings& settings) = 0;
  virtual void Update() = 0;
  // The locator's URL; empty when it could not be had.
  virtual void Enable(const std::string& locatorUrl) = 0;
  virtual void Destroy() = 0;
};

// Hears whether an operation of the online layer failed or succeeded: the two notifications of the
// online manager's result listener list.
class ResultListener {
 public:
  virtual ~ResultListener() = default;
  virtual void OnFailure() = 0;
  virtual void OnSuccess() = 0;
};

// The managers the online manager owns (identity, friends, inbox watcher, the store glue) and the
// DLC asset manager's online side.
class OnlineManagersLink {
 public:
  virtual ~OnlineManagersLink() = default;
  virtual void CreateStoreGlue() = 0;
  virtual void UpdateStoreGlue() = 0;
  virtual void CreateManagers(const std::vector<std::string>& identityFields,
                              const std::vector<std::string>& friendsFields) = 0;
  virtual void UpdateManagers(uint32_t dtMs) = 0;
  virtual void CreateAssetManager(const AssetManagerSettings& settings) = 0;
  virtual void UpdateAssetManager() = 0;
  virtual void EnableAssetManager(const std::string& locatorUrl) = 0;
  // The login steps that belong to these managers, each by its name.
  virtual void OnLoginStep(const char* step) = 0;
  virtual void DestroyAll() = 0;
};

// The promotion layer, ads and the small platform helpers.
class PromotionLink {
 public:
  virtual ~PromotionLink() = default;
  virtual int32_t GetDeviceLanguageIndex() = 0;
  virtual std::string GetPushToken() = 0;
  virtual void StartPromotionLayer() = 0;
  virtual void ResumePromotionLayer() = 0;
  virtual void StartAdPartners() = 0;
  virtual void SetPayingUser(bool paying) = 0;
  virtual void RefreshBrowserNews() = 0;
  virtual void CheckFreeCashReward(const char* source) = 0;
  virtual void SetWelcomeScreenLanguage(int32_t languageIndex) = 0;
  virtual void EnterAppStore() = 0;
  // The game's rating page, through the promotion layer's redirect link.
  virtual void OpenReviewPage() = 0;
  virtual void ReportConnectionStatus(const char* type, const char* status) = 0;
  virtual void ShowNativeAlertNoButton(const std::string& text) = 0;
};

}  // namespace kovo::online
