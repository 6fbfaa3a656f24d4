#pragma once

// What the car code reports to the run's score keeper. The race code's ScoreKeeper implements it
// and installs itself as the one sink while it lives; without one the reports go nowhere.

#include <cstdint>

class ScoreKeeper;

namespace kovo::cars {

// Near-miss kinds.
enum NearMissKind : int32_t { kNarrowEscape = 0, kNearMissBreakable = 1, kNearMissUnbreakable = 2 };
// Why a combo ends.
enum ComboEndReason : int32_t { kComboTimedOut = 1, kComboCrashed = 2 };
// The statistic drafting coins are booked under.
constexpr int32_t kDraftingCoinsStatistic = 5;

class ScoreSink {
 public:
  virtual ~ScoreSink() = default;

  // Ends the running combo (kComboCrashed on wrecks and rear hits).
  virtual void AnnounceCombo(int32_t reason) = 0;
  virtual void OnTakedown() = 0;
  virtual void OnNearMiss(int32_t kind) = 0;
  // Coins earned by a skill under a statistic; the coins booked.
  virtual uint32_t AddCoins(uint32_t amount, int32_t statistic) = 0;
  virtual void OnPickupCollected(int32_t type) = 0;
  // Golden parts by tier 1 to 5 (statistics 6 to 10).
  virtual void OnGoldenPartCollected(int32_t tier) = 0;
  virtual void OnWrongJump() = 0;
  // A car event of the stunt code (a jump's end, a landing on traffic).
  virtual void OnCarEvent() = 0;
  // The player's car landed after an air time above the race's high-flyer minimum.
  virtual void OnHighFlyer() = 0;

  // The score keeper behind this sink.
  virtual ::ScoreKeeper* GetKeeper() = 0;

  // The installed sink, or null.
  static ScoreSink* Get();
  static void Set(ScoreSink* sink);
};

}  // namespace kovo::cars
