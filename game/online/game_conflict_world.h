#pragma once

// What the account conflict resolver reaches in the running game: the game-state stack, the main
// menu's and the menu host's root movie, the native alerts, the texts, the player profile, tracking, the friends lists, the
// posted best scores, the clan, the connectivity watcher, the garage restart and the identity
// manager's answers.

#include <functional>
#include <string>
#include <vector>

#include "game/app/alert_functor.h"
#include "game/online/account_conflict.h"

namespace flinta {
class Vistelle;
}

namespace kovo::profile {
class PlayerProfile;
}

namespace kovo::online {

class FriendsListLink;
class GameOnlineManager;
class IdentityManager;

class GameConflictResolverWorld : public ConflictResolverWorld {
 public:
  struct Links {
    GameOnlineManager* online = nullptr;
    IdentityManager* identity = nullptr;
    // The main player's and the Game Center user's friends lists; null: not loaded.
    FriendsListLink* friends = nullptr;
    FriendsListLink* gameCenterFriends = nullptr;
    // The profile, once made (it is made after the online side may start); null: none.
    std::function<profile::PlayerProfile*()> profile;
    // The main menu's movie while it plays on top; null otherwise.
    std::function<flinta::Vistelle*()> mainMenuMovie;
    // The menu host's root movie once the menus are loaded; null before.
    std::function<flinta::Vistelle*()> rootMovie;
    // Posts each quest's best score and stars again through PostLeaderboardScore (the quests lie
    // above this layer); null: nothing posted.
    std::function<void()> postBestScores;
  };

  explicit GameConflictResolverWorld(Links links);

  void SetMainMenuMovie(std::function<flinta::Vistelle*()> source) { links_.mainMenuMovie = std::move(source); }
  void SetRootMovie(std::function<flinta::Vistelle*()> source) { links_.rootMovie = std::move(source); }
  void SetProfileSource(std::function<profile::PlayerProfile*()> source) { links_.profile = std::move(source); }
  void SetOnline(GameOnlineManager* online) { links_.online = online; }
  void SetIdentity(IdentityManager* identity) { links_.identity = identity; }
  void SetFriendsLists(FriendsListLink* friends, FriendsListLink* gameCenterFriends) {
    links_.friends = friends;
    links_.gameCenterFriends = gameCenterFriends;
  }
  void SetBestScorePoster(std::function<void()> poster) { links_.postBestScores = std::move(poster); }

  std::string TopStateName() override;
  void CallMainMenuMovie(const char* function, const std::vector<MovieArgument>& arguments) override;
  bool CallRootMovie(const char* function, const std::vector<MovieArgument>& arguments) override;
  void ShowAlertThreeButtons(const std::string& text, const std::vector<std::string>& buttons,
                             std::function<void(int32_t button)> pressed) override;
  void ShowAlert(const std::string& text, const std::string& button, std::function<void()> pressed) override;
  std::string Text(const char* id) override;
  ProfileSummary PlayerSummary() override;
  std::string ProfileName(socialframework::User* user) override;
  std::string CredentialName(int32_t network) override;
  bool IsMainPlayerLoggedIn() override;
  bool IsStandardProfileLoaded() override;
  void TrackLogin(int32_t network, bool success) override;
  void LoadFriends(int32_t network) override;
  void RecordFirstFacebookConnection() override;
  void UploadProfile() override;
  void PostBestScores() override;
  void ReloadClan() override;
  void ShowLinkRetry() override;
  // Through the game online manager's garage restart; nothing without the manager.
  void RestartToGarage() override;
  void RestartToSecondAccountGarage() override;
  void DeleteLocalSaves() override;
  void BlockSaving() override;
  void CancelLinking() override;
  void KeepDeviceProfile() override;
  void SwitchToOnlineProfile() override;

 private:
  profile::PlayerProfile* Profile() const { return links_.profile ? links_.profile() : nullptr; }

  Links links_;
  // The buttons of the alerts shown; kept while the alert may still call them.
  AlertFunctorList buttons_;
};

}  // namespace kovo::online
