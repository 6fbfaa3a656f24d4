/*
 * Keeps the unlock state of a fixed achievement table and passes new unlocks on to the trophy
 * service, the CRM queue, Game Center or the game's notification, and the tracking. Game events
 * are turned into table indices by the UnlockBy methods and CheckRaceStat, which end in Unlock.
 * Until the server has answered the request made by Start, Unlock only notes the index; OnTrophies
 * merges the server's list and then replays the noted ones. A logout locks the table again and
 * makes later unlocks wait for the next list. An entry is therefore marked unlocked only while
 * ready_ is set.
 */
#include "game/online/achievements.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "game/online/crm_event_queue.h"

namespace kovo::online {
namespace {

// Points to the instance constructed last; not an owner.
GameAchievements* gAchievements = nullptr;

// The trophy id of an answer item; 0 (no entry) when it is no number or outside 32 bits, so that
// a large id never wraps onto an entry of the table.
int32_t ParseTrophyId(const std::string& text) {
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
  // otherwise reject a good number.
  errno = 0;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  if (end == text.c_str() || errno == ERANGE) return 0;
  // Without this check 4294997644, which is 2^32 + 30348, would typically be cut to 30348 and
  // unlock entry 0.
  if (value < INT32_MIN || value > INT32_MAX) return 0;
  return static_cast<int32_t>(value);
}

}  // namespace

// The position in this table is the index the rest of the code unlocks by, so entries must not be
// reordered. Up to 29 the index equals the number in the title, then the numbers skip: index 30
// carries title 32 and index 38 title 44. Trophy ids do not rise with the index, which is why
// OnTrophies searches for them. A row left out would be filled with trophy id 0 at the end, the
// value ParseTrophyId gives for a bad id.
std::array<AchievementEntry, GameAchievements::kCount> GameAchievements::BuiltTable() {
  return {{
      {30348, 0, "START", "trophieIcon.png", "STR_TROPHY_START", 20, false, ""},
      {30346, 150389, "STR_TITLE_ACHIEVEMENT_1", "achievement_icon_1.png", "STR_DESC_ACHIEVEMENT_1", 20, false,
       "qf_achievement01"},
      {30352, 150390, "STR_TITLE_ACHIEVEMENT_2", "achievement_icon_2.png", "STR_DESC_ACHIEVEMENT_2", 20, false,
       "qf_achievement02"},
      {30354, 150391, "STR_TITLE_ACHIEVEMENT_3", "achievement_icon_3.png", "STR_DESC_ACHIEVEMENT_3", 20, false,
       "qf_achievement03"},
      {30356, 150392, "STR_TITLE_ACHIEVEMENT_4", "achievement_icon_4.png", "STR_DESC_ACHIEVEMENT_4", 20, false,
       "qf_achievement04"},
      {30360, 150393, "STR_TITLE_ACHIEVEMENT_5", "achievement_icon_5.png", "STR_DESC_ACHIEVEMENT_5", 20, false,
       "qf_achievement05"},
      {30350, 150394, "STR_TITLE_ACHIEVEMENT_6", "achievement_icon_6.png", "STR_DESC_ACHIEVEMENT_6", 20, false,
       "qf_achievement06"},
      {30358, 150395, "STR_TITLE_ACHIEVEMENT_7", "achievement_icon_7.png", "STR_DESC_ACHIEVEMENT_7", 20, false,
       "qf_achievement07"},
      {30362, 150396, "STR_TITLE_ACHIEVEMENT_8", "achievement_icon_8.png", "STR_DESC_ACHIEVEMENT_8", 20, false,
       "qf_achievement08"},
      {30368, 150397, "STR_TITLE_ACHIEVEMENT_9", "achievement_icon_9.png", "STR_DESC_ACHIEVEMENT_9", 20, false,
       "qf_achievement09"},
      {30364, 150398, "STR_TITLE_ACHIEVEMENT_10", "achievement_icon_10.png", "STR_DESC_ACHIEVEMENT_10", 20, false,
       "qf_achievement10"},
      {30370, 150399, "STR_TITLE_ACHIEVEMENT_11", "achievement_icon_11.png", "STR_DESC_ACHIEVEMENT_11", 20, false,
       "qf_achievement11"},
      {30366, 150400, "STR_TITLE_ACHIEVEMENT_12", "achievement_icon_12.png", "STR_DESC_ACHIEVEMENT_12", 20, false,
       "qf_achievement12"},
      {30372, 150401, "STR_TITLE_ACHIEVEMENT_13", "achievement_icon_13.png", "STR_DESC_ACHIEVEMENT_13", 20, false,
       "qf_achievement13"},
      {30374, 150402, "STR_TITLE_ACHIEVEMENT_14", "achievement_icon_14.png", "STR_DESC_ACHIEVEMENT_14", 20, false,
       "qf_achievement14"},
      {30376, 150403, "STR_TITLE_ACHIEVEMENT_15", "achievement_icon_15.png", "STR_DESC_ACHIEVEMENT_15", 20, false,
       "qf_achievement15"},
      {30378, 150404, "STR_TITLE_ACHIEVEMENT_16", "achievement_icon_16.png", "STR_DESC_ACHIEVEMENT_16", 20, false,
       "qf_achievement16"},
      {30380, 150405, "STR_TITLE_ACHIEVEMENT_17", "achievement_icon_17.png", "STR_DESC_ACHIEVEMENT_17", 20, false,
       "qf_achievement17"},
      {30382, 150406, "STR_TITLE_ACHIEVEMENT_18", "achievement_icon_18.png", "STR_DESC_ACHIEVEMENT_18", 20, false,
       "qf_achievement18"},
      {30384, 150407, "STR_TITLE_ACHIEVEMENT_19", "achievement_icon_19.png", "STR_DESC_ACHIEVEMENT_19", 20, false,
       "qf_achievement19"},
      {30388, 150408, "STR_TITLE_ACHIEVEMENT_20", "achievement_icon_20.png", "STR_DESC_ACHIEVEMENT_20", 20, false,
       "qf_achievement20"},
      {30386, 150409, "STR_TITLE_ACHIEVEMENT_21", "achievement_icon_21.png", "STR_DESC_ACHIEVEMENT_21", 20, false,
       "qf_achievement21"},
      {30392, 150410, "STR_TITLE_ACHIEVEMENT_22", "achievement_icon_22.png", "STR_DESC_ACHIEVEMENT_22", 20, false,
       "qf_achievement22"},
      {30390, 150411, "STR_TITLE_ACHIEVEMENT_23", "achievement_icon_23.png", "STR_DESC_ACHIEVEMENT_23", 20, false,
       "qf_achievement23"},
      {30394, 150412, "STR_TITLE_ACHIEVEMENT_24", "achievement_icon_24.png", "STR_DESC_ACHIEVEMENT_24", 20, false,
       "qf_achievement24"},
      {30396, 150413, "STR_TITLE_ACHIEVEMENT_25", "achievement_icon_25.png", "STR_DESC_ACHIEVEMENT_25", 20, false,
       "qf_achievement25"},
      {30398, 150414, "STR_TITLE_ACHIEVEMENT_26", "achievement_icon_26.png", "STR_DESC_ACHIEVEMENT_26", 20, false,
       "qf_achievement26"},
      {30400, 150415, "STR_TITLE_ACHIEVEMENT_27", "achievement_icon_27.png", "STR_DESC_ACHIEVEMENT_27", 20, false,
       "qf_achievement27"},
      {30406, 150416, "STR_TITLE_ACHIEVEMENT_28", "achievement_icon_28.png", "STR_DESC_ACHIEVEMENT_28", 20, false,
       "qf_achievement28"},
      {30402, 150417, "STR_TITLE_ACHIEVEMENT_29", "achievement_icon_29.png", "STR_DESC_ACHIEVEMENT_29", 20, false,
       "qf_achievement29"},
      {30410, 150420, "STR_TITLE_ACHIEVEMENT_32", "achievement_icon_31.png", "STR_DESC_ACHIEVEMENT_32", 20, false,
       "qf_achievement32"},
      {30414, 150421, "STR_TITLE_ACHIEVEMENT_33", "achievement_icon_32.png", "STR_DESC_ACHIEVEMENT_33", 20, false,
       "qf_achievement33"},
      {30416, 150423, "STR_TITLE_ACHIEVEMENT_35", "achievement_icon_33.png", "STR_DESC_ACHIEVEMENT_35", 20, false,
       "qf_achievement35"},
      {30420, 150425, "STR_TITLE_ACHIEVEMENT_37", "achievement_icon_34.png", "STR_DESC_ACHIEVEMENT_37", 20, false,
       "qf_achievement37"},
      {30422, 150426, "STR_TITLE_ACHIEVEMENT_38", "achievement_icon_35.png", "STR_DESC_ACHIEVEMENT_38", 20, false,
       "qf_achievement38"},
      {30426, 150428, "STR_TITLE_ACHIEVEMENT_40", "achievement_icon_36.png", "STR_DESC_ACHIEVEMENT_40", 20, false,
       "qf_achievement40"},
      {30428, 150429, "STR_TITLE_ACHIEVEMENT_41", "achievement_icon_37.png", "STR_DESC_ACHIEVEMENT_41", 20, false,
       "qf_achievement41"},
      {30430, 150430, "STR_TITLE_ACHIEVEMENT_42", "achievement_icon_38.png", "STR_DESC_ACHIEVEMENT_42", 20, false,
       "qf_achievement42"},
      {30432, 150432, "STR_TITLE_ACHIEVEMENT_44", "achievement_icon_39.png", "STR_DESC_ACHIEVEMENT_44", 20, false,
       "qf_achievement44"},
  }};
}

GameAchievements::GameAchievements(AchievementServices& services, CrmEventQueue* crm)
    : services_(services), crm_(crm), entries_(BuiltTable()) {
  gAchievements = this;
}

GameAchievements::~GameAchievements() {
  // An older instance that dies after a newer one was made must leave the newer one findable.
  if (gAchievements == this) gAchievements = nullptr;
}

GameAchievements* GameAchievements::Find() { return gAchievements; }

int32_t GameAchievements::Unlock(int32_t index, bool track) {
  // Checked before the waiting list is touched, so that list holds valid indices only.
  if (index < 0 || index >= kCount) return 0;
  if (!ready_) {
    // Each index waits once: the game asks again and again while offline.
    if (std::find(pending_.begin(), pending_.end(), index) == pending_.end()) pending_.push_back(index);
    return 0;
  }
  AchievementEntry& entry = entries_[index];
  if (entry.unlocked) return 0;
  // Marked before the services are called, so a nested or repeated request for the same index
  // returns 0 and does not award it again.
  entry.unlocked = true;
  services_.AwardTrophy(entry.trophyId);
  if (crm_ != nullptr) crm_->UnlockAchievement(entry.gameCenterId);
  // The player sees one message for an unlock: Game Center's banner when logged in there,
  // otherwise the game's own notification.
  if (services_.IsGameCenterLoggedIn()) {
    services_.SubmitToGameCenter(entry.gameCenterId, true);
    services_.TrackSocialAction(kGameCenterAction, kGameCenterType, kGameCenterNetwork);
  } else {
    services_.PushNotification(entry.title, entry.description, entry.icon);
  }
  // Entry 0 has tracking id 0 and is therefore left out of the tracking even when the caller asks
  // for it.
  if (track && entry.trackingId != 0) services_.TrackAchievement(entry.trackingId);
  return 1;
}

// Other mission types are ignored here, since passing them on would unlock entries that belong to
// other events.
void GameAchievements::UnlockByMissionType(int32_t missionType) {
  if (missionType >= 1 && missionType <= 5) Unlock(missionType, true);
}

void GameAchievements::UnlockByMissionTypeSecondSet(int32_t missionType) {
  // Type 3 gives index 8, for example.
  if (missionType >= 1 && missionType <= 5) Unlock(missionType + 5, true);
}

void GameAchievements::UnlockBySpeed(float speed) {
  static constexpr float kThresholds[] = {230.0f, 260.0f, 300.0f, 350.0f, 400.0f};
  for (int32_t i = 0; i < 5; ++i) {
    // The comparison is strict and the loop does not stop at the first match. A speed of 310
    // unlocks 11, 12 and 13, while exactly 300 unlocks 11 and 12. Repeated calls at the same speed
    // change nothing, because Unlock returns early for entries already unlocked.
    if (speed > kThresholds[i]) Unlock(11 + i, true);
  }
}

void GameAchievements::CheckRaceStat(int32_t stat, const RaceStatSource& stats) {
  // One row per statistic, since the search stops at the first match. The index does not follow
  // the statistic's order: 15 leads to 19 and 16 to 18.
  static constexpr struct {
    int32_t stat;
    int32_t atLeast;
    int32_t unlocks;
  } kRules[] = {{13, 1000, 16}, {15, 200, 19}, {16, 200, 18}, {17, 1000, 17},
                {20, 30, 22},   {21, 30, 21},  {22, 50, 20}};
  for (const auto& rule : kRules) {
    if (rule.stat != stat) continue;
    // Adds the value before this run to the run's own, widened first so that two large 32-bit
    // values cannot overflow. For statistic 13, 950 + 50 reaches 1000 and unlocks 16; 950 + 49
    // does not.
    const int64_t total = static_cast<int64_t>(stats(stat, false)) + stats(stat, true);
    if (total >= rule.atLeast) Unlock(rule.unlocks, true);
    break;
  }
  // Entry 23 needs all four statistics to be non-zero within the current run, in any order. It is
  // tested when one of the four is reported, so whichever comes last completes it.
  if (stat == 13 || stat == 15 || stat == 16 || stat == 17) {
    if (stats(13, true) != 0 && stats(17, true) != 0 && stats(15, true) != 0 && stats(16, true) != 0) {
      Unlock(23, true);
    }
  }
}

void GameAchievements::Start() {
  // After a logout ready_ is false again, so the next Start asks for the new list. A repeated
  // Start while the list is known sends no request.
  if (ready_) {
    std::printf("achievements: start, the server's trophies known\n");
  } else {
    std::printf("achievements: start, asking the server for the player's trophies (%zu unlocks waiting)\n",
                pending_.size());
    // The answer calls back into this object, which must therefore still exist when it arrives.
    services_.RequestTrophies(
        [this](int32_t result, const std::vector<std::string>& trophyIds) { OnTrophies(result, trophyIds); });
  }
  // The flag survives a logout. Without it each later Start would add another pair of listeners,
  // and one logout would run OnLogout several times.
  if (registered_) return;
  services_.OnWallPost([this] { Unlock(kWallPostAchievement, true); });
  services_.OnLoggedOut([this] { OnLogout(); });
  registered_ = true;
}

void GameAchievements::OnTrophies(int32_t result, const std::vector<std::string>& trophyIds) {
  // Set before the replay: Unlock would otherwise put the waiting indices straight back on the
  // list.
  ready_ = true;
  if (result != 0) {
    // A failed list still lets the waiting unlocks through: nothing would replay them later.
    std::printf("achievements: the trophy list failed (%d), %zu waiting unlocks replayed\n", static_cast<int>(result),
                pending_.size());
    ReplayPending();
    return;
  }
  const bool gameCenter = services_.IsGameCenterLoggedIn();
  int32_t restored = 0;
  // Restoring only sets the flag. The server already holds these trophies, so they are not
  // awarded, tracked or announced again, and Game Center gets them without a banner.
  for (const std::string& text : trophyIds) {
    const int32_t id = ParseTrophyId(text);
    for (AchievementEntry& entry : entries_) {
      // A bad id arrives here as 0, which no entry uses, so it falls through without effect.
      if (entry.trophyId != id) continue;
      // Counts entries that change now; an id sent twice, or one already unlocked, adds nothing.
      if (!entry.unlocked) ++restored;
      entry.unlocked = true;
      if (gameCenter) services_.SubmitToGameCenter(entry.gameCenterId, false);
      break;
    }
  }
  std::printf("achievements: %zu trophies from the server, %d unlocks restored, %zu waiting unlocks replayed\n",
              trophyIds.size(), static_cast<int>(restored), pending_.size());
  // Runs after the merge, so waiting unlocks the server already knows are dropped by Unlock. With
  // 16 and 38 waiting and trophy 30378 in the list, entry 16 is already set and only 38 is awarded
  // and shown.
  ReplayPending();
}

void GameAchievements::ReplayPending() {
  std::vector<int32_t> pending;
  // Empties the member before the loop, so an Unlock that had to wait again would append to
  // pending_ without disturbing the vector being walked.
  pending.swap(pending_);
  for (int32_t index : pending) Unlock(index, true);
}

// The flags belong to the player who left. Clearing ready_ along with them makes new unlocks wait,
// so that they are compared with the next player's list first.
void GameAchievements::OnLogout() {
  for (AchievementEntry& entry : entries_) entry.unlocked = false;
  ready_ = false;
}

void GameAchievements::SubmitAllToGameCenter() {
  if (!ready_) return;
  for (const AchievementEntry& entry : entries_) {
    // These entries were unlocked earlier, so they are sent without a banner.
    if (entry.unlocked) services_.SubmitToGameCenter(entry.gameCenterId, false);
  }
}

// Needs no test of ready_: before the list arrives no entry is unlocked, and the loop sends
// nothing.
void GameAchievements::ReportAllToServer() {
  for (const AchievementEntry& entry : entries_) {
    if (entry.unlocked) services_.AwardTrophy(entry.trophyId);
  }
}

std::vector<AchievementEntry> GameAchievements::GetList() const {
  // The result is a copy, so its flags do not follow later unlocks. Its positions are shifted by
  // one: element 0 is entry 1.
  return std::vector<AchievementEntry>(entries_.begin() + 1, entries_.end());
}

}  // namespace kovo::online
