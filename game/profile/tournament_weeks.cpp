/*
 * Turns times in UTC seconds into Monday-based week keys, orders those keys by date, and looks up
 * prizes in the balancing tables with them. A table lookup visits the tier blocks whose start key
 * lies before the asked week, and the last match decides. On top sits a state machine driven by
 * Update: it takes the stored finished week, asks for the server's time, requests the ranks of
 * that week and collects their prizes. The stored week is cleared when nothing is owed or when the
 * prizes are granted, so a failed round can start again.
 */
#include "game/profile/tournament_weeks.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "game/profile/player_profile.h"

namespace kovo::profile {

namespace {

constexpr int64_t kDaySeconds = 86400;

// C++ division rounds toward zero, which would put times before 1970 on the wrong day. Rounding
// down gives FloorDiv(-1, 86400) = -1, the day before day 0.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

// The UTC calendar date of a day count since 1970 (the proleptic Gregorian calendar).
void CivilFromDays(int64_t days, int32_t* year, int32_t* month, int32_t* day) {
  // Counting from a 1 March puts the leap day at the end of a year, so month lengths need no leap
  // case. Day 0 becomes 719468: era 4, yoe 369, doy 306, mp 10, which gives 1 January 1970.
  days += 719468;
  const int64_t era = FloorDiv(days, 146097);
  const int64_t doe = days - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // mp counts months from March as 0, so January and February are 10 and 11. They belong to the
  // next calendar year, hence the 1 added to the year below.
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  *year = static_cast<int32_t>(yoe + era * 400 + (m <= 2 ? 1 : 0));
  *month = static_cast<int32_t>(m);
  *day = static_cast<int32_t>(d);
}

// 0 Sunday ... 6 Saturday; 1 January 1970 was a Thursday.
int32_t Weekday(int64_t time) {
  // Day 0 gives 4, Thursday. The remainder can be negative: day -5 gives -1, which the next line
  // turns into 6, Saturday.
  const int64_t weekday = (FloorDiv(time, kDaySeconds) + 4) % 7;
  return static_cast<int32_t>(weekday < 0 ? weekday + 7 : weekday);
}

// The leading decimal digits of a part of a key, 0 when there are none.
int32_t LeadingNumber(const std::string& text, size_t start, size_t length) {
  // Reading stops at the first non-digit, so "1x" reads 1. Callers pass lengths of 4 at most,
  // which keeps the value far from overflow.
  int32_t value = 0;
  for (size_t i = start; i < start + length && i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
  }
  return value;
}

int32_t Sign(int value) { return value < 0 ? -1 : value > 0 ? 1 : 0; }

// A whole-number operand of the table; anything but a number matches nothing.
bool ReadTableInt(const Json::Value& value, int32_t* out) {
  // On false, *out keeps its old value, so callers must test the result before using it.
  if (!value.isNumeric() && !value.isBool()) return false;
  *out = ReadSaturatedInt(value);
  return true;
}

// Infinities pass through; both prize lookups bound the value afterwards.
double ReadTableReal(const Json::Value& value) {
  if (!value.isNumeric()) return 0.0;
  const double real = value.asDouble();
  return std::isnan(real) ? 0.0 : real;
}

// A member of an object by reference, null when absent (the walks copy nothing).
const Json::Value& Field(const Json::Value& object, const char* name) {
  // The shared null outlives the call, so the returned reference stays valid. The object test
  // comes first because find must not be called on arrays or scalars.
  static const Json::Value kNull;
  if (!object.isObject()) return kNull;
  const Json::Value* found = object.find(name, name + std::strlen(name));
  return found != nullptr ? *found : kNull;
}

// Visits every tier block of the tier under a start key strictly before the week, in the walk's
// order: groups in container order, their members in byte order, the blocks in array order.
template <typename Visit>
void WalkTierBlocks(const Json::Value& table, int32_t tier, const std::string& weekKey, Visit visit) {
  if (!table.isArray() && !table.isObject()) return;
  for (const Json::Value& group : table) {
    if (!group.isObject()) continue;
    // An object's members iterate in the byte order of their names.
    for (auto member = group.begin(); member != group.end(); ++member) {
      const char* end = nullptr;
      const char* name = member.memberName(&end);
      // A block starting in the asked week itself does not count yet: for week "12_01_2026", key
      // "05_01_2026" applies and "12_01_2026" is skipped. The walk goes on after a match, because
      // the callers let the last visit win.
      if (CompareTournamentKeys(weekKey, std::string(name, end)) <= 0) continue;
      const Json::Value& blocks = *member;
      if (!blocks.isArray()) continue;
      for (const Json::Value& block : blocks) {
        if (!block.isObject()) continue;
        int32_t blockTier = 0;
        if (!ReadTableInt(Field(block, "nTier"), &blockTier) || blockTier != tier) continue;
        visit(Field(block, "prizes"));
      }
    }
  }
}

// Calls back for each entry of the position, so one position can carry several prizes, such as
// coins and cash.
template <typename Each>
void ForEachPrizeOf(const Json::Value& prizes, int32_t position, Each each) {
  if (!prizes.isArray()) return;
  for (const Json::Value& entry : prizes) {
    if (!entry.isObject()) continue;
    int32_t entryPosition = 0;
    if (ReadTableInt(Field(entry, "nPos"), &entryPosition) && entryPosition == position) each(entry);
  }
}

// A missing section becomes null, which the walk treats as an empty table.
const Json::Value& Section(const Json::Value& balancing, const char* name) {
  static const Json::Value kNull;
  return balancing.isObject() && balancing.isMember(name) ? balancing[name] : kNull;
}

WorldTournamentRewards* g_worldRewards = nullptr;

}  // namespace

// Monday is left as it is, Tuesday to Saturday go back d - 1 days and Sunday goes back 6, as it
// closes the week. Time 0, a Thursday, gives -259200, Monday 29 December 1969.
int64_t GetWeekStart(int64_t time) {
  const int32_t d = Weekday(time);
  if (d >= 2) return time - (d - 1) * kDaySeconds;
  if (d == 0) return time - 6 * kDaySeconds;
  return time;
}

std::string MakeWeekKey(int64_t time) {
  int32_t year = 0, month = 0, day = 0;
  CivilFromDays(FloorDiv(GetWeekStart(time), kDaySeconds), &year, &month, &day);
  char text[48];
  std::snprintf(text, sizeof(text), "%02d_%02d_%04d", day, month, year);
  return text;
}

// The time of day is taken off the week start first. Monday 00:00:00 gives the full 604800 and
// Sunday 23:59:59 gives 1; now = 0 gives -259200 + 604800 = 345600, four days.
int32_t GetTournamentTimeLeft(int64_t now) {
  const int64_t start = GetWeekStart(now);
  const int64_t midnight = start - (start - FloorDiv(start, kDaySeconds) * kDaySeconds);
  return static_cast<int32_t>(midnight + kWeekSeconds - now);
}

int32_t CompareTournamentKeys(const std::string& a, const std::string& b) {
  // An empty key therefore sorts before each dated one.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  if (a.size() != 10) return Sign(a.compare(b));
  // Keys start with the day, so comparing them as text would not follow the calendar: "02_02_2026"
  // is later than "05_01_2026" because the months decide before the days.
  const int32_t years = LeadingNumber(a, 6, 4) - LeadingNumber(b, 6, 4);
  if (years != 0) return Sign(years);
  const int32_t months = LeadingNumber(a, 3, 2) - LeadingNumber(b, 3, 2);
  if (months != 0) return Sign(months);
  return Sign(LeadingNumber(a, 0, 2) - LeadingNumber(b, 0, 2));
}

bool IsCashCurrency(const std::string& currency) {
  // Without the length test, a longer text that starts with "cash" would match too.
  return currency.size() == 4 && strncasecmp(currency.c_str(), "cash", 4) == 0;
}

float GetFriendTournamentPrize(const Json::Value& balancing, int32_t position, int32_t tier,
                               const std::string& weekKey) {
  float fraction = 0.0f;
  WalkTierBlocks(Section(balancing, "friendTournament"), tier, weekKey, [&](const Json::Value& prizes) {
    ForEachPrizeOf(prizes, position, [&](const Json::Value& entry) {
      const double value = ReadTableReal(Field(entry, "prize"));
      // A share outside the pot (or not a number) is no share.
      fraction = value >= 0.0 && value <= 1.0 ? static_cast<float>(value) : 0.0f;
    });
  });
  return fraction;
}

void GetWorldTournamentPrizes(const Json::Value& balancing, int32_t position, int32_t tier,
                              const std::string& weekKey, std::vector<TournamentPrize>* prizes) {
  WalkTierBlocks(Section(balancing, "worldTournament"), tier, weekKey, [&](const Json::Value& block) {
    // Cleared for each matching tier block, even one without this position, so prizes of earlier
    // blocks never mix in. If no block matches, the list is left untouched, so pass it in empty.
    prizes->clear();
    ForEachPrizeOf(block, position, [&](const Json::Value& entry) {
      const double value = ReadTableReal(Field(entry, "prize"));
      // Kept as a float's value, then saturated (INT32_MAX itself has no float).
      const double amount = std::clamp(static_cast<double>(static_cast<float>(value)), 0.0,
                                       static_cast<double>(std::numeric_limits<int32_t>::max()));
      // A currency that is not text becomes empty and is paid as coins.
      const Json::Value& currency = Field(entry, "currency");
      prizes->push_back({Json::Value(amount), currency.isString() ? currency.asString() : ""});
    });
  });
}

// self_ marks this object as alive: the time callback holds a weak reference to it, which expires
// with the object.
WorldTournamentRewards::WorldTournamentRewards(PlayerProfile& profile, TournamentLinks& links)
    : profile_(profile), links_(&links), self_(std::make_shared<WorldTournamentRewards*>(this)) {
  g_worldRewards = this;
}

WorldTournamentRewards::~WorldTournamentRewards() {
  // Destroying an older instance must not unregister a newer one.
  if (g_worldRewards == this) g_worldRewards = nullptr;
}

WorldTournamentRewards* WorldTournamentRewards::Get() { return g_worldRewards; }

void WorldTournamentRewards::Update(int32_t dtMs) {
  const int32_t dt = std::max(dtMs, 0);
  if (state_ == kStart || state_ == kIdle) {
    if (retryMs_ > 0) {
      // Cannot fall below 0. The update that uses up the wait still returns, so the new look
      // starts on the next one.
      retryMs_ -= std::min(retryMs_, dt);
      return;
    }
    if (!links_->IsStandardProfileLoaded()) return;
    const std::string& week = profile_.GetWeekPendingRewards();
    // The stored week is still running by the local clock, so nothing is owed yet. Idle repeats
    // this test on later updates and so notices when the week ends.
    if (week.empty() || strcasecmp(week.c_str(), MakeWeekKey(profile_.Now()).c_str()) == 0) {
      state_ = kIdle;
      return;
    }
    state_ = kChecking;
    awaitingTime_ = true;
    waitedMs_ = 0;
    // State, flag and serial are set before the request because the answer may come inside the
    // call. The serial drops late answers: if request 1 timed out and request 2 is waiting, an
    // answer carrying 1 is ignored.
    const int32_t serial = ++requestSerial_;
    std::weak_ptr<WorldTournamentRewards*> self = self_;
    links_->RequestServerTime([self, serial](int64_t time) {
      const auto alive = self.lock();
      if (alive == nullptr) return;
      WorldTournamentRewards& rewards = **alive;
      if (rewards.state_ == kChecking && rewards.awaitingTime_ && rewards.requestSerial_ == serial) {
        rewards.OnServerTime(time);
      }
    });
    return;
  }
  if (state_ != kChecking) return;
  if (awaitingTime_) {
    // Compared with the time remaining, so a huge dt cannot overflow the sum: with 29990 waited, a
    // dt of 16 exceeds the 10 left and gives 30000.
    waitedMs_ = dt > kTimeAnswerWaitMs - waitedMs_ ? kTimeAnswerWaitMs : waitedMs_ + dt;
    if (waitedMs_ >= kTimeAnswerWaitMs) {
      awaitingTime_ = false;
      state_ = kIdle;
      retryMs_ = kRetryMs;
    }
    return;
  }
  // Callbacks just fill in their check; results are used and checks erased here, so an answer
  // arriving inside its request cannot change the list under the loop that sends them.
  for (auto it = checks_.begin(); it != checks_.end();) {
    const Check& check = **it;
    if (!check.answered) {
      ++it;
      continue;
    }
    if (check.status == kRangeLoaded) {
      // A loaded range without an entry means no rank and no prize, and does not count as a
      // failure.
      if (check.hasEntry) {
        std::vector<TournamentPrize> prizes;
        const int32_t rank = static_cast<int32_t>(std::min<uint32_t>(check.rank, INT32_MAX));
        GetWorldTournamentPrizes(profile_.ConfigMember("tournamentBalancing"), rank, check.tier, check.weekKey,
                                 &prizes);
        // Moving the elements out leaves the size of prizes unchanged, so the empty test below
        // still holds.
        for (TournamentPrize& prize : prizes) rewards_.push_back({std::move(prize), check.tier});
        if (!prizes.empty()) lastRank_ = rank;
      }
    } else {
      anyFailed_ = true;
    }
    it = checks_.erase(it);
  }
  if (checks_.empty()) FinishChecks();
}

void WorldTournamentRewards::FinishChecks() {
  if (anyFailed_) {
    // Some rank was not read: the week stays for a later look, and what was found now is found
    // again then (paying part of it now would pay it twice).
    rewards_.clear();
    anyFailed_ = false;
    state_ = kIdle;
    retryMs_ = kRetryMs;
    return;
  }
  // The stored week stays until the prizes are granted. Update does nothing in this state, so the
  // week is not looked up twice.
  if (!rewards_.empty()) {
    state_ = kRewardsPending;
    return;
  }
  profile_.SetWeekPendingRewards("");
  state_ = kIdle;
}

void WorldTournamentRewards::OnServerTime(int64_t time) {
  awaitingTime_ = false;
  const std::string week = profile_.GetWeekPendingRewards();
  // Tested again with the server's time, since a local clock running ahead could make a running
  // week look finished.
  if (week.empty() || strcasecmp(week.c_str(), MakeWeekKey(time).c_str()) == 0) {
    state_ = kIdle;
    return;
  }
  anyFailed_ = false;
  rewards_.clear();
  // Dropping old checks also expires the weak references held by their callbacks, so late answers
  // from an earlier round have no effect.
  checks_.clear();
  state_ = kChecking;
  std::vector<std::shared_ptr<Check>> added;
  for (const TournamentEntryPoint& entry : links_->GetEntryPoints()) {
    if (entry.blocked || entry.type != TournamentEntryPoint::kWorld) continue;
    auto check = std::make_shared<Check>();
    check->tier = entry.tier;
    check->weekKey = week;
    // Listed before the request, so an immediate answer finds its check alive. The callback holds
    // it weakly and takes the first answer alone.
    checks_.push_back(check);
    std::weak_ptr<Check> weak = check;
    links_->LoadRangeAroundPlayer(entry.GetWorldLeaderboardName(week),
                                  [weak](int32_t status, bool hasEntry, uint32_t rank) {
                                    const auto alive = weak.lock();
                                    if (alive == nullptr || alive->answered) return;
                                    alive->answered = true;
                                    alive->status = status;
                                    alive->hasEntry = hasEntry;
                                    alive->rank = rank;
                                  });
  }
  if (checks_.empty()) {
    profile_.SetWeekPendingRewards("");
    state_ = kIdle;
  }
}

// Meant for kRewardsPending: the state is not tested, and the stored week is cleared even when no
// reward is held.
int32_t WorldTournamentRewards::ExecutePendingWorldTournanmentRewards() {
  // Spans both the grants and the clearing of the week; saved apart, an interruption between them
  // could leave paid prizes owed again.
  ProfileBatch batch(profile_);
  PlayerInventory& inventory = profile_.GetInventory();
  for (const PendingReward& reward : rewards_) {
    const double amount = reward.prize.amount.isNumeric() ? reward.prize.amount.asDouble() : 0.0;
    // Fractions are cut off, so 150.9 pays 150; a non-number pays 0.
    const int32_t n = static_cast<int32_t>(
        std::clamp(std::isnan(amount) ? 0.0 : std::trunc(amount), 0.0,
                   static_cast<double>(std::numeric_limits<int32_t>::max())));
    if (IsCashCurrency(reward.prize.currency)) {
      inventory.AddCash(n);
    } else {
      inventory.AddCoins(n);
    }
  }
  rewards_.clear();
  profile_.SetWeekPendingRewards("");
  state_ = kIdle;
  return 2;
}

}  // namespace kovo::profile
