#pragma once

// The achievements' outside world in the game: the trophies of the social service through the
// social framework's online client (answers handed to the game thread by its callback queue),
// Game Center through the framework's glue, the Flash UI's notification, the game's tracking, the
// social-network bridge's wall posts and the main player's logout.

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "game/online/achievements.h"
#include "game/online/framework_user_listener.h"

namespace socialframework {
class SNSManager;
}

namespace kovo::online {

class FrameworkAchievementServices : public AchievementServices {
 public:
  FrameworkAchievementServices();
  // Drops the answers still outstanding and lets go of the bridge's listener.
  ~FrameworkAchievementServices() override;
  FrameworkAchievementServices(const FrameworkAchievementServices&) = delete;
  FrameworkAchievementServices& operator=(const FrameworkAchievementServices&) = delete;

  // Nothing without the framework's client.
  void AwardTrophy(int32_t trophyId) override;
  // The main player's trophies of game "mygame"; without the client or the player, or when the
  // client refuses the call, the answer fails at once.
  void RequestTrophies(TrophiesAnswer answer) override;
  bool IsGameCenterLoggedIn() override;
  void SubmitToGameCenter(const std::string& achievementId, bool banner) override;
  // False while only the stand-in bridge is installed.
  bool PushNotification(const char* title, const char* description, const char* icon) override;
  void TrackSocialAction(int32_t action, int32_t type, int32_t network) override;
  void TrackAchievement(int32_t trackingId) override;
  // A successful event 5 of the bridge while its current request is a wall post.
  void OnWallPost(std::function<void()> listener) override;
  // A successful logout of the main player made at the time of the call or of a later trophy
  // request (the framework makes a new player at each start).
  void OnLoggedOut(std::function<void()> listener) override;

  // The trophy ids of a trophy answer's items ("trophy_id" as text or number); others skipped.
  static std::vector<std::string> ReadTrophyIds(const std::vector<Json::Value>& items);

  struct TrophyCall;

 private:
  static int32_t OnWallPostEvent(void* self, int32_t success, int32_t network);
  static int32_t OnLogoutEvent(void* record, int32_t success, const socialframework::OnlineEventData* data);
  static void OnTrophiesAnswer(int32_t operation, const std::string& response, int32_t result, void* call);
  void AttachWallPost();
  void AttachLogout();

  std::function<void()> wallPost_;
  std::function<void()> loggedOut_;
  socialframework::SNSManager* wallBridge_ = nullptr;
  FrameworkUserListener logoutRecord_;
  std::set<TrophyCall*> calls_;
};

}  // namespace kovo::online
