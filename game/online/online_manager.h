#pragma once

// The heart of the online layer: brings the online side up in a fixed order (store glue, social
// framework, online services client, downloadable content, its managers), keeps it running every
// frame under the online mutex, chooses and caches the data center, keeps the anonymous token
// alive, handles the client's start result, the login, a ban and the update notices, and reacts
// to pause and resume. The game's online manager derives from it.

#include <json/value.h>

#include <atomic>
#include <functional>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/app/alert_functor.h"
#include "game/online/game_portal_request.h"
#include "game/online/online_links.h"
#include "game/online/task_thread.h"

namespace kovo::dlc {
class GameDLCManager;
}

namespace kovo::online {

class StorageManager;
class CrossPromoMissionManager;
class ClanFactory;
class ClanManager;
class ClanPlayerLink;

// The neighbours the manager talks to; none is owned.
struct OnlineNeighbours {
  OnlineClientLink* client = nullptr;
  // The task pool; null: the process's.
  TaskThread* pool = nullptr;
  SocialFrameworkLink* framework = nullptr;
  OnlineManagersLink* managers = nullptr;
  PromotionLink* promotion = nullptr;
  // The content packs (landed); null: none.
  dlc::GameDLCManager* content = nullptr;
  // The documents folder with its trailing "/"; empty: the platform's.
  std::string documentsFolder;
};

// A messaging request on task channel 3.
class PushMessageTask : public RetryingCallTask {
 public:
  static constexpr int32_t kChannel = 3;
  explicit PushMessageTask(std::function<int32_t()> call, MemberCallback* callback = nullptr)
      : RetryingCallTask(kChannel, std::move(call), callback) {}
};

// The push payload {"aps":{"alert":text}} as compact JSON text.
std::string BuildPushPayload(const std::string& text);

class OnlineManager : public GamePortalSource {
 public:
  static constexpr const char* kProductId = "2519";
  static constexpr const char* kGameId = "86042";
  static constexpr const char* kVersion = "1.0.2a";
  static constexpr const char* kClientId = "2519:86042:1.0.2a:ios:appstore";

  // The arguments of Init.
  struct InitParams {
    std::string contentProfile = "standard";
    std::string contentFolder;
    std::string platform;  // empty: "ios"
    std::string scope;
    bool withClanManager = false;
    std::vector<std::string> identityFields;
    std::vector<std::string> friendsFields;
    int32_t withObjectList = 1;
  };

  explicit OnlineManager(const OnlineNeighbours& neighbours);
  // Runs Shutdown.
  ~OnlineManager() override;
  OnlineManager(const OnlineManager&) = delete;
  OnlineManager& operator=(const OnlineManager&) = delete;

  // The process's manager (the game's online manager sets itself); null before.
  static OnlineManager* GetInstance();
  static void SetInstance(OnlineManager* manager);

  // A second call does nothing until Shutdown.
  void Init(const InitParams& params);
  // Every frame on the game thread.
  void Update(uint32_t dtMs);

  // Called by Init once the managers exist.
  virtual void PostInit() = 0;
  virtual void Shutdown();
  virtual void OnUpdate(uint32_t dtMs) { (void)dtMs; }
  virtual void OnPause();
  virtual void OnResume();
  virtual void OnClientInitialized(int32_t result);
  virtual void OnLoggedIn();
  virtual void OnBanStatus(int32_t kind, bool banned) = 0;
  virtual void ShowServerMessage(const char* text);
  virtual void LoadUpdateMessages();
  virtual void ShowRequiredUpdate();
  virtual void OnRequiredUpdateConfirmed();
  virtual void ShowOptionalUpdate();
  // The name, or null while none is known (one lookup then runs).
  const char* GetDataCenter() override;
  // A name a server command sets: checked, kept and written to the cache file.
  void SetDataCenter(const std::string& name);
  virtual void SetLanguage(int32_t languageIndex);
  virtual void OnAuthorized(int32_t result);

  std::string GetAccessToken() override;
  zkwebtools::ZkWebTools& GetWebTools() override;

  std::string GetCountryCode() const;
  void SendPushNotification(const std::string& text, const std::string& targetCredential);
  // The update notice of the current language.
  std::string GetUpdateMessage();

  bool IsInitialized() const { return initialized_; }
  bool IsOnlineStarted() const { return onlineStarted_; }
  bool IsLoggedIn() const { return loggedIn_; }
  bool IsInIdleScreen() const { return inIdleScreen_; }
  void SetInIdleScreen(bool idle) { inIdleScreen_ = idle; }
  bool HasInternet() const { return hasInternet_.load(); }
  // Written by the reachability watcher.
  void SetHasInternet(bool reachable) { hasInternet_.store(reachable); }
  const std::string& GetCountry() const { return country_; }
  const std::string& GetScope() const { return scope_; }
  int32_t GetLastTokenCheck() const { return lastTokenCheck_; }

  // A block freed at the end of the next Update, after every dispatch of that frame has run.
  using DeferredBlock = std::unique_ptr<void, void (*)(void*)>;
  void DeferFree(DeferredBlock block);
  template <class T>
  void DeferDelete(std::unique_ptr<T> object) {
    DeferFree(DeferredBlock(object.release(), [](void* block) { delete static_cast<T*>(block); }));
  }
  size_t GetDeferredFreeCount() const { return deferredFrees_.size(); }
  bool IsTokenCheckRunning() const { return tokenCheckRunning_; }
  const Json::Value& GetUpdateMessages() const { return updateMessages_; }
  StorageManager* GetStorageManager() const { return storageManager_.get(); }
  AlertFunctorList* GetOwnedObjects() const { return ownedObjects_.get(); }
  bool IsInboxStreamLost() const { return inboxStreamLost_; }
  // Made on first use.
  CrossPromoMissionManager& GetCrossPromotion();
  // Made by Init when the game supplies a clan factory; null before and without one.
  ClanManager* GetClanManager() const { return clanManager_.get(); }
  // The result listener list: the manager keeps each listener until it goes; Notify calls every
  // listener in the order added, OnSuccess or OnFailure.
  void AddResultListener(std::unique_ptr<ResultListener> listener);
  void NotifyResultListeners(bool succeeded);
  size_t GetResultListenerCount() const { return resultListeners_.size(); }

 protected:
  OnlineNeighbours& Neighbours() { return links_; }
  TaskThread& Pool();
  int32_t LanguageIndex();
  // The game's clan factory, asked once by Init (the clan manager takes it); null: no clans.
  virtual ClanFactory* CreateClanFactory() = 0;
  // Starts the online client again after a failed start: with a known data center at once, else
  // after a new lookup (one at a time), which reports -1 again when it finds none.
  void RestartClient();

 private:
  struct TokenCheckTask;
  struct DataCenterLookup;
  enum class Notice { kNone, kRequired, kOptional };

  void StartClient();
  void SubmitDataCenterLookup();
  void OnDataCenterFetched(const std::string& name);
  void RunLoginSteps();
  std::string DataCenterPath() const;

  OnlineNeighbours links_;
  // Answers of the online client that arrive after the manager went find it gone.
  std::shared_ptr<OnlineManager*> life_ = std::make_shared<OnlineManager*>(this);
  bool storeGlueMade_ = false;
  Notice pendingNotice_ = Notice::kNone;
  AlertFunctor* requiredUpdateButton_ = nullptr;
  AlertFunctor* storeButton_ = nullptr;
  std::unique_ptr<StorageManager> storageManager_;
  std::unique_ptr<CrossPromoMissionManager> crossPromotion_;
  std::unique_ptr<ClanPlayerLink> clanPlayer_;
  std::unique_ptr<ClanManager> clanManager_;
  std::vector<std::unique_ptr<ResultListener>> resultListeners_;
  std::unique_ptr<AlertFunctorList> extraObjects_;
  std::unique_ptr<AlertFunctorList> ownedObjects_;
  // The alert buttons' callbacks, kept until the manager goes.
  AlertFunctorList alertFunctors_;
  bool onlineStarted_ = false;
  bool loggedIn_ = false;
  bool initialized_ = false;
  bool inIdleScreen_ = false;
  Json::Value updateMessages_;
  std::string scope_;
  std::string accessToken_;
  std::string deviceCountry_;
  std::string country_;
  int32_t lastTokenCheck_ = 0;
  int32_t tokenCheckTime_ = 0;
  bool tokenCheckRunning_ = false;
  std::vector<DeferredBlock> deferredFrees_;
  uint32_t tokenCheckCountdown_ = 0;
  std::atomic<bool> hasInternet_{false};
  bool inboxStreamLost_ = false;
  std::string dataCenter_;
  bool dataCenterLookupRunning_ = false;
  bool clientStartRequested_ = false;
};

// The language of the ban notice: asset[textId][language], else asset[textId]["en"]; a wrong
// type reads as missing.
std::string SelectBanNotice(const Json::Value& asset, const std::string& textId, const std::string& languageCode);
// The update notice from the "update_messages" asset for a language (builtIn without one).
std::string SelectUpdateMessage(const Json::Value& messages, const std::string& languageCode, const std::string& builtIn);

}  // namespace kovo::online
