#pragma once

// Checks the player's Facebook and Game Center sign-ins against the online accounts: a new
// network credential is linked to the current account (merged, with the friends moved), one
// already linked is imported, and one that belongs to another account is offered to the player
// ("Is this you?") to switch to that account or merge into it. Every step reaches the listeners as
// an identity event code. The online calls of a flow run on task workers, one after the other,
// with the manager busy until the flow ends; the game thread never waits for the network.

#include <json/value.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/online/identity_listener.h"
#include "game/online/task_thread.h"

namespace socialframework {
class User;
}

namespace kovo::online {

class FriendsManager;
class IdentityManager;

// The social framework's players and the online client's account calls, as the identity manager
// uses them. The Blocking calls run on task workers.
class IdentityLink {
 public:
  enum LoginStatus : int32_t { kLoggedOut = 0, kLoggedIn = 1, kLoggingIn = 2, kLoggingOut = 3, kLoginError = 4 };
  virtual ~IdentityLink() = default;
  // The framework's player events reach the manager's handlers from now on.
  virtual void Register(IdentityManager* manager) = 0;
  virtual bool IsMainProfileLoaded() = 0;
  virtual int32_t GetMainLoginStatus() = 0;
  virtual void StartMainLogin() = 0;
  virtual void LogoutMain() = 0;
  virtual std::vector<std::string> GetMainCredentials() = 0;
  virtual void AddMainCredential(const std::string& credential) = 0;
  virtual int32_t GetMainAccountType() = 0;
  virtual bool IsDeviceUserLoggedIn() = 0;
  // Links the device user, or the network's player, to the main player (which logs it in).
  virtual void LinkDeviceUserToMain() = 0;
  virtual void LinkNetworkUserToMain(int32_t network) = 0;
  virtual std::string GetNetworkUserId(int32_t network) = 0;
  virtual std::string GetNetworkSecret(int32_t network) = 0;
  virtual int32_t GetNetworkLoginStatus(int32_t network) = 0;
  virtual void StartNetworkLogin(int32_t network) = 0;
  virtual void LogoutNetwork(int32_t network) = 0;
  // The network player's profile: loaded, its loading started, its name.
  virtual bool IsNetworkProfileLoaded(int32_t network) = 0;
  virtual bool IsNetworkProfileUnloaded(int32_t network) = 0;
  virtual void LoadNetworkProfile(int32_t network) = 0;
  virtual std::string GetNetworkProfileName(int32_t network) = 0;
  // The main player, and a network's player (network 0: the device user); null when the framework
  // has none.
  virtual socialframework::User* GetMainUser() = 0;
  virtual socialframework::User* GetNetworkUser(int32_t network) = 0;
  // The main player's profile takes the network player's name and avatar, loaded.
  virtual void SetMainProfileFromNetwork(int32_t network) = 0;
  virtual void ReloadMainFriends() = 0;
  // The social-network layer reports the network signed in.
  virtual bool IsNetworkLoggedIn(int32_t network) = 0;
  virtual void SaveSocialTokenToGameCenterCloud() = 0;
  virtual std::string GetFrameworkScope() = 0;
  // The profile of the credential for the account type (0 found, 404 none); the answer on the game
  // thread with the profile list.
  virtual void GetProfile(int32_t accountType, const std::string& credential,
                          std::function<void(int32_t result, const Json::Value& profiles)> done) = 0;
  // Blocking.
  virtual void GetDeviceCredential(std::string& userName, std::string& password) = 0;
  virtual int32_t LinkCredential(const std::string& userName, const std::string& password, int32_t credentialType,
                                 int32_t accountType, const std::string& policy) = 0;
  virtual void ForgetToken(int32_t accountType) = 0;
  virtual int32_t Authorize(const std::string& scope, int32_t accountType) = 0;
  virtual int32_t Login(int32_t accountType, const std::string& userName, const std::string& secret,
                        const std::string& scope) = 0;
  virtual int32_t AuthorizeWithCredentials(const std::string& scope, int32_t accountType, const std::string& userName,
                                           const std::string& password) = 0;
  virtual int32_t ImportAccount(int32_t accountType, const std::string& fromCredential, const std::string& secret) = 0;
  virtual int32_t UpdateAccount(int32_t accountType, const std::string& userName, const std::string& language,
                                const std::string& country) = 0;
};

class IdentityManager {
 public:
  static constexpr int32_t kFacebook = 4;
  static constexpr int32_t kGameCenter = 5;
  static constexpr int32_t kDeviceAccount = 19;
  static constexpr int32_t kDeviceNetwork = 0;
  static constexpr uint32_t kGameCenterCheckMs = 1000;
  static constexpr int32_t kNetworkCount = 16;

  struct Links {
    IdentityLink* identity = nullptr;
    FriendsManager* friends = nullptr;
    // Null: the process's pool.
    TaskThread* pool = nullptr;
    std::function<bool()> inIdleScreen;
    // The online manager's scope and country, the language code.
    std::function<std::string()> scope;
    std::function<std::string()> country;
    std::function<std::string()> languageCode;
    // The device language's index, for the account question; null: English.
    std::function<int32_t()> languageIndex;
    std::function<void(const char* type, const char* status)> reportConnectionStatus;
    // A two-button dialog: text, first and second button, the first's and the second's action.
    std::function<void(const std::string& text, const std::string& yes, const std::string& no,
                       std::function<void()> onYes, std::function<void()> onNo)>
        showDialog;
  };

  explicit IdentityManager(Links links);
  ~IdentityManager();
  IdentityManager(const IdentityManager&) = delete;
  IdentityManager& operator=(const IdentityManager&) = delete;

  void Init(const std::vector<std::string>& identityFields);
  // The manager owns the listener from now on.
  void AddListener(std::unique_ptr<IdentityListener> listener);
  void Notify(int32_t code, const IdentityEventData* data = nullptr);
  void Enable();
  void Update(uint32_t dtMs);
  int32_t CheckNetworkAccount(int32_t network, int32_t confirmed);
  void MergeToCurrentProfile();
  void SwitchToSNSProfile();
  void MergeToSNSProfile();
  void DenyChangeUser();
  // The main player is signed in (LOGGED_IN) / its standard profile is loaded.
  bool IsMainLoggedIn() const;
  bool IsMainProfileLoaded() const;
  // Links the current network's user to the main player: the retry of a failed main sign-in.
  void LinkCurrentNetworkUser();
  // After the servers reset the profile: the main player is signed out and relinked to the user
  // of network 0, and the listeners hear kSwitchedToNetworkProfile (they restart into the garage).
  void RelinkAfterReset();

  // The framework's events.
  void OnMainLoggedIn(bool success);
  void OnMainCredentialLinked(bool success);
  void OnFacebookLoggedIn(bool success);
  void OnFacebookLoggedOut();
  void OnGameCenterLoggedIn(bool success);
  void OnGameCenterLoggedOut();
  void OnInboxConnectionMessage();

  bool IsEnabled() const { return enabled_; }
  bool IsBusy() const { return busy_; }
  bool IsRelinkPending() const { return relinkPending_; }
  // The user whose credential the pending relink moves: the current network's player while a
  // relink waits (when that player exists), otherwise the device user.
  socialframework::User* GetRelinkUser() const;
  bool IsRelinkAll() const { return relinkAll_; }
  int32_t GetCurrentNetwork() const { return currentNetwork_; }
  const std::deque<int32_t>& GetPendingNetworks() const { return pendingNetworks_; }
  const std::string& GetOtherCredential() const { return otherCredential_; }
  const std::vector<std::string>& GetIdentityFields() const { return identityFields_; }

  // "facebook:123" for network 4 and id 123.
  static std::string NetworkCredential(int32_t network, const std::string& uid);
  static int32_t AccountTypeOfNetwork(int32_t network);
  // The account type of a credential's type name; 19 for a name the framework does not know.
  static int32_t AccountTypeOfCredential(const std::string& credential);

 private:
  class StepTask;
  // Runs the job on a worker and then the continuation on the game thread.
  void RunStep(std::function<int32_t()> job, std::function<void(int32_t)> then);
  void RelinkAfterLogin(std::function<void()> done);
  void RefreshAfterLink();
  void RequestProfile(int32_t network, int32_t code);
  void OnProfileAnswer(int32_t network, int32_t code, int32_t result, const Json::Value& profiles);
  void LinkDeviceWhenMainIsOut();
  void EndMerge();
  std::string Scope() const;
  std::string FrameworkScope() const;

  Links links_;
  std::vector<std::unique_ptr<IdentityListener>> listeners_;
  bool enabled_ = false;
  Json::Value networkProfiles_[kNetworkCount];
  bool relinkPending_ = false;
  bool relinkAll_ = false;
  bool busy_ = false;
  std::deque<int32_t> pendingNetworks_;
  int32_t currentNetwork_ = 0;
  int32_t gameCenterLoggedIn_ = 0;
  std::vector<std::string> identityFields_;
  std::string otherCredential_;
  uint32_t gameCenterCountdown_ = kGameCenterCheckMs;
};

}  // namespace kovo::online
