#pragma once

// The run's statistics by number (the key table "_raceStats"), in memory. Once the mission has
// ended additions are ignored unless forced. Values saturate to the integer range the profile
// stores; the extra-coins flag and factor belong to the run too.

#include <array>
#include <cstdint>

class RaceStats {
 public:
  static constexpr int32_t kCount = 65;

  // The statistic's key name ("" for an unnamed number, null out of range).
  static const char* GetName(int32_t statistic);

  // Adds an amount; false (nothing changed) for a bad number, a non-finite amount or an ended
  // mission unless forced.
  bool Add(int32_t statistic, double amount, bool force = false);
  // Sets a value under the same rule.
  bool Set(int32_t statistic, double value, bool force = false);
  double Get(int32_t statistic) const;
  // The value truncated towards zero.
  int64_t GetInt(int32_t statistic) const;
  void Clear();

  // The mission-ended rule's input; the mission code (or its stand-in) sets it.
  void SetMissionEnded(bool ended) { missionEnded_ = ended; }
  bool IsMissionEnded() const { return missionEnded_; }

  void SetExtraCoins(bool active, float factor) {
    extraCoins_ = active;
    extraCoinFactor_ = factor;
  }
  bool HasExtraCoins() const { return extraCoins_; }
  float GetExtraCoinFactor() const { return extraCoinFactor_; }

  // The saturation range of every statistic.
  static constexpr double kMax = 2147483647.0;
  static constexpr double kMin = -2147483648.0;

 private:
  std::array<double, kCount> values_{};
  bool missionEnded_ = false;
  bool extraCoins_ = false;
  float extraCoinFactor_ = 0.0f;
};
