#pragma once

// The game's achievements (trophies): a fixed table of 39 entries unlocked by index from all over
// the game. An unlock marks the entry, awards the trophy at the social service, queues the CRM
// event and shows it through Game Center or the game's own notification. The server's trophy
// list, fetched after each login, restores the unlocks of an earlier install; unlocks asked for
// before it arrives wait and are replayed.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/profile/player_profile.h"

namespace kovo::online {

class CrmEventQueue;

struct AchievementEntry {
  int32_t trophyId = 0;
  // 0: not tracked.
  int32_t trackingId = 0;
  const char* title = "";
  const char* icon = "";
  const char* description = "";
  int32_t value = 20;
  bool unlocked = false;
  // Empty: none.
  const char* gameCenterId = "";
};

// What the achievements reach outside the game: the social service's trophies, Game Center, the
// Flash UI's notification, the tracking and the social-network events.
class AchievementServices {
 public:
  virtual ~AchievementServices() = default;
  // Awards the trophy to the player's account; the answer is ignored.
  virtual void AwardTrophy(int32_t trophyId) = 0;
  // Fetches the trophy ids the server holds for the player; the answer arrives on the game thread
  // (result 0 on success).
  using TrophiesAnswer = std::function<void(int32_t result, const std::vector<std::string>& trophyIds)>;
  virtual void RequestTrophies(TrophiesAnswer answer) = 0;
  virtual bool IsGameCenterLoggedIn() = 0;
  virtual void SubmitToGameCenter(const std::string& achievementId, bool banner) = 0;
  // False without the Flash UI bridge.
  virtual bool PushNotification(const char* title, const char* description, const char* icon) = 0;
  virtual void TrackSocialAction(int32_t action, int32_t type, int32_t network) = 0;
  virtual void TrackAchievement(int32_t trackingId) = 0;
  // The listener runs on a successful wall post.
  virtual void OnWallPost(std::function<void()> listener) = 0;
  // The listener runs on a successful logout of the player.
  virtual void OnLoggedOut(std::function<void()> listener) = 0;
};

class GameAchievements : public profile::ProfileAchievements {
 public:
  static constexpr int32_t kCount = 39;
  static constexpr int32_t kWallPostAchievement = 38;
  static constexpr int32_t kGameCenterAction = 116140;
  static constexpr int32_t kGameCenterType = 104712;
  static constexpr int32_t kGameCenterNetwork = 52010;

  GameAchievements(AchievementServices& services, CrmEventQueue* crm);
  ~GameAchievements() override;
  // The process's achievements while one exists, else null.
  static GameAchievements* Find();

  // 1 when the entry unlocked now; 0 before the server's list (the index waits), for an index
  // outside the table or an entry unlocked already.
  int32_t Unlock(int32_t index, bool track);
  // The record of the profile: unlocks with tracking.
  bool Exists() override { return true; }
  void Unlock(int32_t index) override { Unlock(index, true); }

  // Mission types 1 to 5 unlock 1 to 5 (the second set: 6 to 10).
  void UnlockByMissionType(int32_t missionType);
  void UnlockByMissionTypeSecondSet(int32_t missionType);
  // Above 230, 260, 300, 350 and 400 unlock 11 to 15, lowest first.
  void UnlockBySpeed(float speed);
  // The lifetime plus the current run's value of a race statistic; see the table in the source.
  using RaceStatSource = std::function<int32_t(int32_t stat, bool currentRunOnly)>;
  void CheckRaceStat(int32_t stat, const RaceStatSource& stats);

  // Each time the player's standard profile is ready: fetches the server's list until it has
  // arrived, and registers the wall-post and logout listeners once.
  void Start();
  void SubmitAllToGameCenter();
  void ReportAllToServer();
  // Entries 1 to 38 (entry 0 is left out), in index order.
  std::vector<AchievementEntry> GetList() const;
  const AchievementEntry& GetEntry(int32_t index) const { return entries_[index]; }
  bool IsReady() const { return ready_; }
  const std::vector<int32_t>& GetPendingUnlocks() const { return pending_; }

  // The built table, as the program starts.
  static std::array<AchievementEntry, kCount> BuiltTable();

 private:
  void OnTrophies(int32_t result, const std::vector<std::string>& trophyIds);
  void ReplayPending();
  void OnLogout();

  AchievementServices& services_;
  CrmEventQueue* crm_;
  std::array<AchievementEntry, kCount> entries_;
  std::vector<int32_t> pending_;
  bool ready_ = false;
  bool registered_ = false;
};

}  // namespace kovo::online
