#pragma once

// The tournament weeks (Monday 00:00:00 UTC to the next Monday), their keys and order, the prize
// tables of "tournamentBalancing", the links of the tournaments to the missions, leaderboards and
// the storage service, and WorldTournamentRewards, which pays the ranks of a finished week.

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kovo::profile {

class PlayerProfile;

inline constexpr int64_t kWeekSeconds = 604800;

// The same time of day on the Monday of the week of time (UTC).
int64_t GetWeekStart(int64_t time);
// "%02d_%02d_%04d" of the day, month and year of that Monday.
std::string MakeWeekKey(int64_t time);
// Seconds from now to the next Monday 00:00:00 (1 to 604800).
int32_t GetTournamentTimeLeft(int64_t now);
// Negative when a is earlier, 0 when equal, positive when later: shorter texts first, 10-character
// keys by their date, other texts of one length byte by byte.
int32_t CompareTournamentKeys(const std::string& a, const std::string& b);

// An amount (a real for world prizes, a text for weekly gifts) and its currency text.
struct TournamentPrize {
  Json::Value amount;
  std::string currency;
};
// "cash" ignoring case pays cash, anything else coins.
bool IsCashCurrency(const std::string& currency);

// Both walks take the configuration's "tournamentBalancing" section.
// The fraction of the pot for a position in the tier's friend tournament of a week: the last match
// of the walk over its "friendTournament", 0 when none matched. A fraction
// outside 0..1 (or not a number) reads 0.
float GetFriendTournamentPrize(const Json::Value& balancing, int32_t position, int32_t tier,
                               const std::string& weekKey);
// The prizes of a position in the tier's world tournament of a week: the last matching tier block
// decides. Amounts are saturated to 0..INT32_MAX (not a number reads 0).
void GetWorldTournamentPrizes(const Json::Value& balancing, int32_t position, int32_t tier,
                              const std::string& weekKey, std::vector<TournamentPrize>* prizes);

// A mission entry point as the tournaments see it.
struct TournamentEntryPoint {
  enum Type : int32_t { kOther = 0, kWorld = 1, kFriends = 2 };
  std::string name;
  std::string areaName;
  int32_t tier = 0;  // the map area's "tierRelated"
  int32_t type = kOther;
  bool blocked = false;
  // The entry point's name, "_" and its map area's name.
  std::string GetLeaderboardKey() const { return name + "_" + areaName; }
  // The leaderboard key, "_" and the week key.
  std::string GetWorldLeaderboardName(const std::string& weekKey) const {
    return GetLeaderboardKey() + "_" + weekKey;
  }
};

// Load states of a leaderboard range.
inline constexpr int32_t kRangeLoaded = 1;
inline constexpr int32_t kRangeLoadError = 3;
// The rank the social framework gives when it has none.
inline constexpr uint32_t kNoRank = 16777215;

// The services the tournaments use. Answers come on the game thread, possibly inside the call.
class TournamentLinks {
 public:
  virtual ~TournamentLinks() = default;
  // Whether the main player's standard profile is loaded.
  virtual bool IsStandardProfileLoaded() = 0;
  // The entry points of the mission catalogue: map areas in order, their entry points in order.
  virtual std::vector<TournamentEntryPoint> GetEntryPoints() = 0;
  // The online layer's server-time task; the answer may never come.
  using TimeDone = std::function<void(int64_t serverTime)>;
  virtual void RequestServerTime(TimeDone done) = 0;
  // The range around the player of a leaderboard sorted descending: kRangeLoaded with the rank of
  // its first entry (or no entry: hasEntry false), or kRangeLoadError.
  using RangeDone = std::function<void(int32_t loadStatus, bool hasEntry, uint32_t firstRank)>;
  virtual void LoadRangeAroundPlayer(const std::string& leaderboard, RangeDone done) = 0;
  // The main player's friends: false while they are not loaded; their credentials in order.
  virtual bool GetFriendCredentials(std::vector<std::string>* credentials) = 0;
  // The storage service's batch profiles of those credentials with the field selection, queued:
  // 0 and done later with the answers (empty on failure), or an error at once and no answer.
  using ProfilesDone = std::function<void(std::vector<Json::Value> answers)>;
  virtual int32_t GetBatchProfiles(const std::string& credentials, const std::string& includeFields,
                                   ProfilesDone done) = 0;
  // Asks the social graph to let the player join a group (an event's attendees).
  virtual void JoinEventGroup(const std::string& groupId) = 0;
  // On the game thread, once a frame before the tournaments update: the answers that have come.
  virtual void RunCompletions() = 0;
};

// The profile's own answers until the game installs its links (tools, and tests that do not drive
// the tournaments): no profile loaded, no entry points, no friends, and no answer from the services.
class OfflineTournamentLinks : public TournamentLinks {
 public:
  bool IsStandardProfileLoaded() override { return false; }
  std::vector<TournamentEntryPoint> GetEntryPoints() override { return {}; }
  void RequestServerTime(TimeDone) override {}
  void LoadRangeAroundPlayer(const std::string&, RangeDone done) override { done(kRangeLoadError, false, 0); }
  bool GetFriendCredentials(std::vector<std::string>*) override { return false; }
  int32_t GetBatchProfiles(const std::string&, const std::string&, ProfilesDone) override { return -21; }
  void JoinEventGroup(const std::string&) override {}
  void RunCompletions() override {}
};

// After a finished world-tournament week: the player's rank on every world leaderboard of that
// week, turned into prizes held until the menus grant them.
class WorldTournamentRewards {
 public:
  enum State : int32_t { kStart = 0, kChecking = 1, kIdle = 2, kRewardsPending = 3 };
  // A server-time answer that does not come ends the wait after this long (the week kept).
  static constexpr int32_t kTimeAnswerWaitMs = 30000;
  // A week whose ranks could not all be read is looked up again after this long.
  static constexpr int32_t kRetryMs = 60000;

  struct PendingReward {
    TournamentPrize prize;
    int32_t tier = 0;
  };

  WorldTournamentRewards(PlayerProfile& profile, TournamentLinks& links);
  ~WorldTournamentRewards();
  WorldTournamentRewards(const WorldTournamentRewards&) = delete;
  WorldTournamentRewards& operator=(const WorldTournamentRewards&) = delete;
  static WorldTournamentRewards* Get();
  void SetLinks(TournamentLinks& links) { links_ = &links; }

  void Update(int32_t dtMs);
  void OnServerTime(int64_t time);
  // Grants every pending reward, clears them and the stored week in one save; 2.
  int32_t ExecutePendingWorldTournanmentRewards();

  int32_t GetState() const { return state_; }
  const std::vector<PendingReward>& GetPendingRewards() const { return rewards_; }
  int32_t GetLastRank() const { return lastRank_; }
  size_t GetCheckCount() const { return checks_.size(); }

 private:
  struct Check {
    int32_t tier = 0;
    std::string weekKey;
    bool answered = false;
    int32_t status = 0;
    bool hasEntry = false;
    uint32_t rank = 0;
  };
  void FinishChecks();

  PlayerProfile& profile_;
  TournamentLinks* links_;
  int32_t state_ = kStart;
  std::vector<std::shared_ptr<Check>> checks_;
  std::vector<PendingReward> rewards_;
  int32_t lastRank_ = 0;
  // A server-time request runs (state 1 with no checks yet) and how long it has waited.
  bool awaitingTime_ = false;
  int32_t waitedMs_ = 0;
  int32_t requestSerial_ = 0;
  // A check failed in this round: the week stays and is looked up again after the back-off.
  bool anyFailed_ = false;
  int32_t retryMs_ = 0;
  std::shared_ptr<WorldTournamentRewards*> self_;
};

}  // namespace kovo::profile
