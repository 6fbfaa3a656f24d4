#pragma once

// A friend's profile document as the friend comparison screen reads it: the statistics, quest
// scores, cars, league standing and social data of a document another client wrote (fetched with
// the field selection RequiredFriendProfileFields), each answer computed the way the player's own
// profile gives it. Members of a missing or wrong type read as 0, the empty string or false.

#include <json/value.h>

#include <cstdint>
#include <string>

#include "game/profile/player_profile.h"
#include "game/profile/race_stats.h"

namespace kovo::online_bindings {

// The race statistics both profiles report, by index of the race-statistic key table.
namespace stat {
inline constexpr int32_t kMetersCovered = 0;
inline constexpr int32_t kFirstJump = 13;  // "normalJump"
inline constexpr int32_t kLastJump = 18;   // "highflyer"
inline constexpr int32_t kBarrelRoll = 15;
inline constexpr int32_t kThreeSixty = 16;
inline constexpr int32_t kTwister = 17;
inline constexpr int32_t kTunnel = 19;
inline constexpr int32_t kTrafficCleaner = 31;
inline constexpr int32_t kNearMiss = 35;
inline constexpr int32_t kMetersNitro = 59;
inline constexpr int32_t kMetersMaxSpeed = 60;
inline constexpr int32_t kMetersSliding = 61;
inline constexpr int32_t kMetersOn2Wheels = 62;
inline constexpr int32_t kMetersDrifting = 63;
inline constexpr int32_t kMetersDrafting = 64;
}  // namespace stat

// A float statistic as an unsigned 32-bit whole number: the fraction dropped, negative and NaN
// values 0, larger ones the maximum.
double TruncatedStat(double value);
// Statistics 36, 40 and 41 (the three nitro kinds), summed.
int64_t NitroCollectedOf(const RaceStats& stats);
// Statistics 13 to 18 (the six jump kinds), summed.
int64_t TotalJumpsOf(const RaceStats& stats);

class FriendProfileRecord {
 public:
  // Replaces every record with the document's; quest types are looked up in the catalogue (none:
  // no quest passes a mode).
  void Load(const Json::Value& document, profile::QuestCatalogue* catalogue);

  const RaceStats& GetStats() const { return stats_; }
  double GetQuestBestScore(uint32_t modeMask) const;
  double GetQuestTotalScore(uint32_t modeMask) const;
  int32_t GetQuestsCompleted() const { return progress_.GetTotalStars(); }
  int64_t GetXp() const;
  int64_t GetTotalPlaytime() const;
  std::string GetCurrentCarName() const;
  std::string GetLicensePlateName() const;
  int64_t GetCarCount() const;
  // The three upgrade levels of every car, summed.
  int64_t GetCarUpgradeCount() const;
  // Cars by name; the first whose "useCounter" is greater than every one before it (0 never wins).
  std::string GetFavoriteCar() const;
  // The experience gained in the league event of that id; 0 for an empty id, another event, or
  // no gain.
  int64_t GetLeaguePoints(const std::string& currentEventId) const;
  // The stored league rank plus 1.
  int64_t GetLeagueRank() const;
  bool HasConnectedToFacebook() const;
  int64_t GetSuccessfulFriendInviteCount() const;

 private:
  const Json::Value& Cars() const;

  Json::Value document_;
  RaceStats stats_;
  Json::Value socialData_;
  profile::QuestProgress progress_;
};

// JSON read as the counts the profile classes report: numbers truncated into 32 bits, true 1,
// anything else 0.
int64_t JsonCount(const Json::Value& value);

}  // namespace kovo::online_bindings
