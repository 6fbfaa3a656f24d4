#pragma once

// What the game's online manager uses beyond the base's neighbours: the online client's
// configuration service with its CRM start (OstrumConfigService, crm_services.h), and the players
// and accounts side (the main player, its login, the online user profile; FrameworkGamePlayer over
// the social framework).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kovo::online {

// The configuration service of the online client.
class ConfigServiceLink {
 public:
  virtual ~ConfigServiceLink() = default;
  // Asks for one configuration; the answer (0, 304 not modified, 305 from cache, else an error)
  // comes later on the game thread.
  virtual void RequestRefresh(std::function<void(int32_t result)> answer) = 0;
  // How many configurations the service holds (cached included).
  virtual int32_t GetConfigCount() = 0;
  // The current configuration's JSON text; empty when none.
  virtual std::string GetCurrentConfigText() = 0;
  // Starts the CRM with the account type, the language code, the default action parameters and
  // the campaign-action handler; done runs on the game thread when it has started.
  virtual void StartCrm(int32_t accountType, const std::string& languageCode, const std::string& actionParameters,
                        std::function<void(int32_t result, const std::string& action)> onAction,
                        std::function<void()> done) = 0;
  virtual void SetLanguage(const std::string& languageCode) = 0;
  // Applies the cached configuration (refreshing the offline items and the CRM), synchronously.
  virtual void ApplyCachedConfig() = 0;
  // Game thread, every update: delivers the answers that arrived.
  virtual void Update() = 0;
};

// The main player, its login and the online user profile.
class GamePlayerLink {
 public:
  virtual ~GamePlayerLink() = default;
  virtual bool IsFrameworkReady() = 0;
  // A social-network request is still pending.
  virtual bool IsSocialRequestPending() = 0;
  // The main player's login status is LOGGED_IN.
  virtual bool IsMainPlayerLoggedIn() = 0;
  // The main player's login status is neither LOGGED_IN, LOGGING_IN nor LOGGING_OUT.
  virtual bool IsMainPlayerLoginIdle() = 0;
  // The network-0 (anonymous device) user is LOGGED_IN.
  virtual bool IsAnonymousUserLoggedIn() = 0;
  virtual void LoginAnonymousUser() = 0;
  // Links the network-0 user's credential to the main player.
  virtual void LinkAnonymousUser() = 0;
  // Links the identity manager's current network user to the main player.
  virtual void LinkCurrentNetworkUser() = 0;
  // The main player's EVENT_LOGGED_IN (1 success).
  virtual void SetLoginListener(std::function<void(int32_t result)> listener) = 0;
  // Initialises the online user profile of the account type, synchronously; 0 on success.
  virtual int32_t InitUserProfile(int32_t accountType) = 0;
  virtual std::string GetUserProfileField(const std::string& name) = 0;
  virtual void SetUserProfileField(const std::string& name, const std::string& value) = 0;
  // Sends the device information (account type 19, model, carrier, country, language).
  virtual void SendDeviceInfo(const std::string& country, const std::string& languageCode) = 0;
  // Loads the main player's standard profile when it is not loaded.
  virtual void LoadStandardProfile() = 0;
  // Loads the main player's profile.
  virtual void LoadProfile() = 0;

  // The in-game nickname. The main player's profile is loaded, and neither the Facebook nor the
  // Game Center user is logged in with its profile still loading.
  virtual bool IsNicknameReady() = 0;
  // Makes the player's preferred credential (the first Facebook one, else the first Game Center
  // one, else the first) its current credential when the player holds it.
  virtual void SelectPreferredCredential() = 0;
  // The player's current credential text, network name ':' user id; empty when none.
  virtual std::string GetSocialCredential() = 0;
  // The user name of the main player's profile.
  virtual std::string GetProfileName() = 0;
  // Unloads the main player's profile and marks it loaded again with the name and its previous
  // avatar address, so the menus show the name at once.
  virtual void RenameProfile(const std::string& name) = 0;
  // Sends the standard-profile update ("accountType", "username", "language", "country") and waits
  // for the answer; 0 on success. Runs on a worker of the online task pool.
  virtual int32_t UpdateStandardProfile(int32_t accountType, const std::string& userName,
                                        const std::string& languageCode, const std::string& country) = 0;
};

}  // namespace kovo::online
