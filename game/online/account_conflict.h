#pragma once

// The game's listener on the identity manager: it shows the choice between this device's profile
// and the online one when a social network's account belongs to another profile, reacts to the
// outcome (restart into the garage, upload or discard the local progress) and tells the menus
// about social sign-ins. A second-account error waits for the next menu-phase frame.

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/online/identity_listener.h"

namespace kovo::online {

class GameAchievements;

// An argument of an ActionScript call.
struct MovieArgument {
  enum class Kind { kString, kNumber, kBoolean };
  Kind kind = Kind::kString;
  std::string text;
  double number = 0.0;
  bool flag = false;
  static MovieArgument String(std::string value) { return {Kind::kString, std::move(value), 0.0, false}; }
  static MovieArgument Number(double value) { return {Kind::kNumber, {}, value, false}; }
  static MovieArgument Boolean(bool value) { return {Kind::kBoolean, {}, 0.0, value}; }
};

// What a profile's choice shows of it.
struct ProfileSummary {
  std::string name;
  int64_t experience = 0;
  int64_t coins = 0;
  int64_t cash = 0;
  int64_t playtime = 0;
};

// What the resolver reaches in the game and in the identity manager.
class ConflictResolverWorld {
 public:
  virtual ~ConflictResolverWorld() = default;
  // The top game state's name; empty without one.
  virtual std::string TopStateName() = 0;
  // Calls a function of the main menu's movie.
  virtual void CallMainMenuMovie(const char* function, const std::vector<MovieArgument>& arguments) = 0;
  // Calls a function of the menu host's root movie; false without a root movie.
  virtual bool CallRootMovie(const char* function, const std::vector<MovieArgument>& arguments) = 0;
  // A native alert without title and three buttons; pressed gets the button's index.
  virtual void ShowAlertThreeButtons(const std::string& text, const std::vector<std::string>& buttons,
                                     std::function<void(int32_t button)> pressed) = 0;
  virtual void ShowAlert(const std::string& text, const std::string& button, std::function<void()> pressed) = 0;
  virtual std::string Text(const char* id) = 0;
  virtual ProfileSummary PlayerSummary() = 0;
  // The name of the profile of a network's player.
  virtual std::string ProfileName(socialframework::User* user) = 0;
  // "facebook", "gamecenter", ... for a network id.
  virtual std::string CredentialName(int32_t network) = 0;
  virtual bool IsMainPlayerLoggedIn() = 0;
  virtual bool IsStandardProfileLoaded() = 0;
  virtual void TrackLogin(int32_t network, bool success) = 0;
  virtual void LoadFriends(int32_t network) = 0;
  // Marks the first Facebook connection in the profile once and saves the store and the profile.
  virtual void RecordFirstFacebookConnection() = 0;
  virtual void UploadProfile() = 0;
  // Posts each quest's best score and stars again.
  virtual void PostBestScores() = 0;
  virtual void ReloadClan() = 0;
  virtual void ShowLinkRetry() = 0;
  virtual void RestartToGarage() = 0;
  virtual void RestartToSecondAccountGarage() = 0;
  virtual void DeleteLocalSaves() = 0;
  virtual void BlockSaving() = 0;
  // The identity manager's answers to the choice.
  virtual void CancelLinking() = 0;
  virtual void KeepDeviceProfile() = 0;
  virtual void SwitchToOnlineProfile() = 0;
};

class AccountConflictResolver : public IdentityListener {
 public:
  static constexpr int32_t kFacebook = 4;
  static constexpr int32_t kGameCenter = 5;
  static constexpr int32_t kFacebookLinkedAchievement = 37;
  enum Button : int32_t { kCancel = 0, kDevice = 1, kOnline = 2 };

  AccountConflictResolver(ConflictResolverWorld& world, GameAchievements* achievements);

  void OnPlayerCredentialLinked(bool success) override;
  void OnFacebookLogin(bool success) override;
  void OnFacebookCredentialHandled() override;
  void OnGameCenterLogin(bool success) override;
  void OnOtherCredentialHandled() override;
  void OnAccountConflict(socialframework::User* mainPlayer, int32_t network, socialframework::User* networkPlayer,
                         const Json::Value& profile) override;
  void OnLinkedAccountProfile(socialframework::User* mainPlayer, int32_t network,
                              socialframework::User* networkPlayer, const Json::Value& profile) override;
  void OnMergedToCurrentProfile() override;
  void OnSwitchedToNetworkProfile() override;
  void OnMergedToNetworkProfile() override;
  void OnInboxConnectionMessage() override;

  // Every menu-phase frame: shows a waiting second-account message once.
  void ShowSecondAccountMessage();
  // Only in the main menu: the root movie's choice, else the native three-button alert.
  void ShowProfileChoice(socialframework::User* mainPlayer, int32_t network, socialframework::User* networkPlayer,
                         const Json::Value& profile, bool flag);
  bool IsSecondAccountPending() const { return secondAccountPending_; }

  // The choice's alert text.
  static std::string FormatChoice(const ProfileSummary& device, const std::string& networkName,
                                  const ProfileSummary& online);

 private:
  ConflictResolverWorld& world_;
  GameAchievements* achievements_;
  bool secondAccountPending_ = false;
};

}  // namespace kovo::online
