#pragma once

// The game online manager's players and accounts link over the social framework: the framework's
// readiness, the social networks' request queue, the main player (its login status, its
// EVENT_LOGGED_IN, its profile and the standard profile), the player's network-0 user (the
// anonymous device account) and the online client's user profile with the device information.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "game/online/framework_user_listener.h"
#include "game/online/game_online_links.h"

namespace socialframework {
class OnlineEventData;
class UserMaravel;
class UserSNS;
}  // namespace socialframework

namespace kovo::online {

class FrameworkGamePlayer : public GamePlayerLink {
 public:
  // The network whose player is the identity manager's current network user (0 the device user).
  using CurrentNetwork = std::function<int32_t()>;

  // Null: the process's identity manager decides (the relinked network while a relink runs, else
  // the device user).
  explicit FrameworkGamePlayer(CurrentNetwork currentNetwork = nullptr);
  ~FrameworkGamePlayer() override = default;
  FrameworkGamePlayer(const FrameworkGamePlayer&) = delete;
  FrameworkGamePlayer& operator=(const FrameworkGamePlayer&) = delete;

  bool IsFrameworkReady() override;
  bool IsSocialRequestPending() override;
  bool IsMainPlayerLoggedIn() override;
  bool IsMainPlayerLoginIdle() override;
  bool IsAnonymousUserLoggedIn() override;
  void LoginAnonymousUser() override;
  void LinkAnonymousUser() override;
  void LinkCurrentNetworkUser() override;
  // The listener reaches the main player of the framework that runs now, and again the main player
  // of a framework started later.
  void SetLoginListener(std::function<void(int32_t result)> listener) override;
  int32_t InitUserProfile(int32_t accountType) override;
  // A member that is no text reads as empty.
  std::string GetUserProfileField(const std::string& name) override;
  // Queued on the client's profile calls; the answer is not waited for.
  void SetUserProfileField(const std::string& name, const std::string& value) override;
  // Asynchronous; a failure is logged.
  void SendDeviceInfo(const std::string& country, const std::string& languageCode) override;
  void LoadStandardProfile() override;
  void LoadProfile() override;
  bool IsNicknameReady() override;
  void SelectPreferredCredential() override;
  std::string GetSocialCredential() override;
  std::string GetProfileName() override;
  void RenameProfile(const std::string& name) override;
  // Blocking; -1 without a started online client.
  int32_t UpdateStandardProfile(int32_t accountType, const std::string& userName, const std::string& languageCode,
                                const std::string& country) override;

 private:
  static int32_t OnPlayerLoggedIn(void* self, int32_t success, const socialframework::OnlineEventData* data);
  // The main player, its login listener attached; null without a running framework.
  socialframework::UserMaravel* Player();
  static socialframework::UserSNS* NetworkUser(int32_t network);

  CurrentNetwork currentNetwork_;
  std::function<void(int32_t)> loginListener_;
  FrameworkUserListener loginRecord_;
};

}  // namespace kovo::online
