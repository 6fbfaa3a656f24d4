/*
 * Keeps the statistics in two parallel arrays, the values as doubles and a kind for each slot:
 * missing, integer or real. The set and add methods check the index and the ended flag, saturate
 * the value and record its kind. Accumulate uses those setters with force, while Load and Clear
 * write the slots directly. The kind decides how a value is saved and how another table adds it.
 */
#include "game/profile/race_stats.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// A key's position is its index, so index 42 must stay stuntScoreMission for the run-only range to
// hold. The text is also the stored member name, matched exactly: after a respelling, Load would
// mark values saved under the old key missing.
constexpr const char* kKeys[RaceStats::kCount] = {
    "metersCovered", "xp", "coinsCollectedAerealSkill", "coinsCollectedDexteritySkill",
    "coinsCollectedDestructionSkill", "coinsCollectedDraftingskill", "goldencarPartsCollectedT1",
    "goldencarPartsCollectedT2", "goldencarPartsCollectedT3", "goldencarPartsCollectedT4",
    "goldencarPartsCollectedT5", "collectiblesPickedUp", "collectiblesUsed", "normalJump", "wrongJump", "barrelroll",
    "_360", "twister", "highflyer", "tunnel", "slide", "two_wheels", "drifting", "showtime", "barrelBash",
    "supersonicman", "springCleaning", "shiningLight", "weinerVille", "renegade", "splashDamage", "trafficCleaner",
    "mostWanted", "cockyFriend", "heavyMetal", "nearmiss", "nitroCollected", "pulseCollected", "rageCollected",
    "fuelCollected", "nitroFillBig", "nitroFillSmall", "stuntScoreMission", "destructionScoreMission",
    "abilityScoreMission", "stuntScoreTotal", "destructionScoreTotal", "abilityScoreTotal", "stuntScoreWinByCarPerk",
    "destructionScoreWinByCarPerk", "getawayMissionsLostInARow", "missionsWithoutPopup",
    "missionsCompletedForReviewDialog", "timesEmptyEnergy", "timesReceivedFreeEnergy", "raceCount",
    "comboAerealCount", "comboAbilityCount", "comboDestructionCount", "metersCoveredNitro", "metersCoveredMaxSpeed",
    "metersCoveredSliding", "metersCoveredOn2Wheels", "metersCoveredDrifting", "metersCoveredDrafting", "totalScore",
    "_bestScore", "_bestCombo", "_bestDistance", "_topSpeed",
};

bool InRange(int32_t index) { return index >= 0 && index < RaceStats::kCount; }
bool RunOnly(int32_t index) { return index >= RaceStats::kFirstRunOnly && index <= RaceStats::kLastRunOnly; }

// Integers stop at 0, while reals may go down to kMin: -3 is stored as 0 by SetInt and as -3.0 by
// SetFloat.
double SaturateInteger(int64_t value) { return static_cast<double>(std::clamp<int64_t>(value, 0, 2147483647)); }
double SaturateReal(double value) { return std::clamp(value, RaceStats::kMin, RaceStats::kMax); }

}  // namespace

const char* RaceStats::GetName(int32_t index) { return InRange(index) ? kKeys[index] : nullptr; }

int32_t RaceStats::FindIndex(const char* key) {
  if (key == nullptr) return -1;
  for (int32_t i = 0; i < kCount; ++i) {
    if (std::strcmp(kKeys[i], key) == 0) return i;
  }
  return -1;
}

bool RaceStats::Has(int32_t index) const { return InRange(index) && kinds_[static_cast<size_t>(index)] != kMissing; }
bool RaceStats::IsReal(int32_t index) const { return InRange(index) && kinds_[static_cast<size_t>(index)] == kReal; }

double RaceStats::Get(int32_t index) const { return InRange(index) ? values_[static_cast<size_t>(index)] : 0.0; }
int64_t RaceStats::GetInt(int32_t index) const { return static_cast<int64_t>(std::trunc(Get(index))); }
float RaceStats::GetFloat(int32_t index) const { return static_cast<float>(Get(index)); }

bool RaceStats::Writable(int32_t index, bool force) const { return InRange(index) && (force || !missionEnded_); }

bool RaceStats::SetInt(int32_t index, int64_t value, bool force) {
  if (!Writable(index, force)) return false;
  values_[static_cast<size_t>(index)] = SaturateInteger(value);
  kinds_[static_cast<size_t>(index)] = kInteger;
  return true;
}

bool RaceStats::SetFloat(int32_t index, double value, bool force) {
  if (!Writable(index, force) || !std::isfinite(value)) return false;
  values_[static_cast<size_t>(index)] = SaturateReal(value);
  kinds_[static_cast<size_t>(index)] = kReal;
  return true;
}

bool RaceStats::Add(int32_t index, int64_t amount, bool force) {
  // The clamp to 2^40 keeps the 64-bit sum from overflowing, and SetInt then saturates it: 5 plus
  // -8 is stored as 0. A real slot turns into an integer and loses its fraction, so 2.7 plus 1
  // gives 3.
  const int64_t sum = GetInt(index) + std::clamp<int64_t>(amount, -(int64_t{1} << 40), int64_t{1} << 40);
  return SetInt(index, sum, force);
}

bool RaceStats::AddFloat(int32_t index, double x, bool force) {
  if (!std::isfinite(x)) return false;
  // Saturating x before narrowing keeps a huge finite amount such as 1e300 within float range;
  // SetFloat saturates the sum again.
  return SetFloat(index, static_cast<double>(GetFloat(index) + static_cast<float>(SaturateReal(x))), force);
}

void RaceStats::Accumulate(const RaceStats& other) {
  for (int32_t i = 0; i < kCount; ++i) {
    if (RunOnly(i) || !other.Has(i) || !(other.Get(i) > 0.0)) continue;
    // The other table's kind picks the arithmetic and the resulting kind: 2.7 here plus an integer
    // 3 there gives the integer 5, and 2 plus a real 0.5 gives the real 2.5. Force lets the fold
    // work after the quest has ended.
    if (other.IsReal(i)) {
      SetFloat(i, static_cast<double>(GetFloat(i) + other.GetFloat(i)), true);
    } else {
      SetInt(i, GetInt(i) + other.GetInt(i), true);
    }
  }
}

void RaceStats::Save(Json::Value& document) const {
  Json::Value values(Json::objectValue);
  for (int32_t i = 0; i < kCount; ++i) {
    const size_t slot = static_cast<size_t>(i);
    if (kinds_[slot] == kInteger) values[kKeys[i]] = static_cast<Json::Int64>(values_[slot]);
    if (kinds_[slot] == kReal) values[kKeys[i]] = values_[slot];
  }
  document["_raceStats"] = values;
}

void RaceStats::Load(const Json::Value& stored) {
  for (int32_t i = 0; i < kCount; ++i) {
    if (RunOnly(i)) continue;
    const size_t slot = static_cast<size_t>(i);
    const Json::Value* member = stored.isObject() ? stored.find(kKeys[i], kKeys[i] + std::strlen(kKeys[i])) : nullptr;
    const bool positive = member != nullptr && member->isNumeric() && std::isfinite(member->asDouble()) &&
                          member->asDouble() > 0.0;
    // A stored 0 also becomes missing, so Has can turn false after a save and load.
    if (!positive) {
      values_[slot] = 0.0;
      kinds_[slot] = kMissing;
    } else if (member->isIntegral()) {
      // JsonCpp counts a whole real as integral, so a saved real 3.0 comes back as an integer.
      // Unsigned numbers beyond the signed 64-bit range do not fit asInt64 and go straight to
      // kMax.
      values_[slot] = member->isUInt64() && !member->isInt64() ? kMax : SaturateInteger(member->asInt64());
      kinds_[slot] = kInteger;
    } else {
      values_[slot] = SaturateReal(member->asDouble());
      kinds_[slot] = kReal;
    }
  }
}

// The ended flag and the extra-coin settings keep their values.
void RaceStats::Clear() {
  values_.fill(0.0);
  kinds_.fill(kMissing);
}
