#pragma once

// A table of named statistics by fixed index (the key table of "_raceStats"). The score keeper
// holds one for the run being driven, the profile one for the player's lifetime; at the end of a
// run the profile folds the run into its table. A value is an integer or a real, by how it was
// last written; a missing one reads 0.
//
// While the current quest has ended, writes without force change nothing. Integers saturate to
// 0 ... INT32_MAX, reals to the 32-bit integer range; non-finite reals are refused, since one
// would be written as a number no JSON reader parses and the whole profile would be lost.

#include <json/value.h>

#include <array>
#include <cstdint>

class RaceStats {
 public:
  static constexpr int32_t kCount = 70;
  // The per-run scores, neither accumulated into nor loaded from a lifetime table.
  static constexpr int32_t kFirstRunOnly = 42;
  static constexpr int32_t kLastRunOnly = 47;

  // Indices the profile keeps lifetime records in.
  static constexpr int32_t kMetersCovered = 0;
  static constexpr int32_t kGetawayMissionsLostInARow = 50;
  static constexpr int32_t kMissionsWithoutPopup = 51;
  static constexpr int32_t kMissionsCompletedForReviewDialog = 52;
  static constexpr int32_t kTimesEmptyEnergy = 53;
  static constexpr int32_t kTimesReceivedFreeEnergy = 54;
  static constexpr int32_t kRaceCount = 55;
  static constexpr int32_t kTotalScore = 65;
  static constexpr int32_t kBestScore = 66;
  static constexpr int32_t kBestCombo = 67;
  static constexpr int32_t kBestDistance = 68;
  static constexpr int32_t kTopSpeed = 69;

  // The saturation range of every statistic.
  static constexpr double kMax = 2147483647.0;
  static constexpr double kMin = -2147483648.0;

  // The statistic's key, null out of range.
  static const char* GetName(int32_t index);
  // The index of a key (exact spelling), -1 when none.
  static int32_t FindIndex(const char* key);

  bool Has(int32_t index) const;
  bool IsReal(int32_t index) const;
  // The value truncated towards zero (a real 2.7 reads 2).
  int64_t GetInt(int32_t index) const;
  // The value narrowed to single precision.
  float GetFloat(int32_t index) const;
  float GetFloatByName(const char* key) const { return GetFloat(FindIndex(key)); }
  // The value at full precision.
  double Get(int32_t index) const;

  // The writers answer false when nothing changed: a bad index, a non-finite real, or an ended
  // quest without force.
  bool SetInt(int32_t index, int64_t value, bool force = false);
  bool SetFloat(int32_t index, double value, bool force = false);
  // GetInt + amount, stored as an integer.
  bool Add(int32_t index, int64_t amount, bool force = false);
  // GetFloat + x in single precision, stored as a real.
  bool AddFloat(int32_t index, double x, bool force = false);

  // Folds another table in: every index but the per-run scores whose value there is above 0 is
  // added, as a real when the other's member is a real, else as an integer.
  void Accumulate(const RaceStats& other);
  // document["_raceStats"] := the values by key.
  void Save(Json::Value& document) const;
  // The members of a stored table above 0, by key, replace this table's (the per-run scores keep
  // their values); the others are removed. A member of a wrong type reads as missing.
  void Load(const Json::Value& stored);
  void Clear();
  void Reset() { Clear(); }

  // The ended state of the current quest (the quest manager's) that the writers check.
  void SetMissionEnded(bool ended) { missionEnded_ = ended; }
  bool IsMissionEnded() const { return missionEnded_; }

  void SetExtraCoins(bool active, float factor) {
    extraCoins_ = active;
    extraCoinFactor_ = factor;
  }
  bool HasExtraCoins() const { return extraCoins_; }
  float GetExtraCoinFactor() const { return extraCoinFactor_; }

 private:
  enum Kind : uint8_t { kMissing, kInteger, kReal };
  bool Writable(int32_t index, bool force) const;

  std::array<double, kCount> values_{};
  std::array<Kind, kCount> kinds_{};
  bool missionEnded_ = false;
  bool extraCoins_ = false;
  float extraCoinFactor_ = 0.0f;
};
