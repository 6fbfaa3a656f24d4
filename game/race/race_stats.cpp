/*
 * Keeps one double per statistic number behind a shared gate: Add and Set both want a number in
 * range, a finite input and a mission that has not ended, or force. What passes is clamped before
 * it is stored, so the values read back are finite and inside the saturation range. Names play no
 * part in storing, so a number without a name still counts.
 */
#include "game/race/race_stats.h"

#include <cmath>

namespace {

struct NamedStatistic {
  int32_t number;
  const char* name;
};

// The numbers have gaps (1 to 4, 18, 23 to 30, 32 to 34, 50 to 55), so a row's position is not its
// statistic number and the table has to be searched, not indexed.
constexpr NamedStatistic kNames[] = {
    {0, "metersCovered"},           {5, "coinsCollectedDraftingskill"},  {6, "goldencarPartsCollectedT1"},
    {7, "goldencarPartsCollectedT2"}, {8, "goldencarPartsCollectedT3"},  {9, "goldencarPartsCollectedT4"},
    {10, "goldencarPartsCollectedT5"}, {11, "collectiblesPickedUp"},     {12, "collectiblesUsed"},
    {13, "normalJump"},             {14, "wrongJump"},                   {15, "barrelroll"},
    {16, "_360"},                   {17, "twister"},                     {19, "tunnel"},
    {20, "slide"},                  {21, "two_wheels"},                  {22, "drifting"},
    {31, "trafficCleaner"},         {35, "nearmiss"},                    {36, "nitroCollected"},
    {37, "pulseCollected"},         {38, "rageCollected"},               {39, "fuelCollected"},
    {40, "nitroFillBig"},           {41, "nitroFillSmall"},              {42, "stuntScoreMission"},
    {43, "destructionScoreMission"}, {44, "abilityScoreMission"},        {45, "stuntScoreTotal"},
    {46, "destructionScoreTotal"},  {47, "abilityScoreTotal"},           {48, "stuntScoreWinByCarPerk"},
    {49, "destructionScoreWinByCarPerk"}, {56, "comboAerealCount"},      {57, "comboAbilityCount"},
    {58, "comboDestructionCount"},  {59, "metersCoveredNitro"},          {60, "metersCoveredMaxSpeed"},
    {61, "metersCoveredSliding"},   {62, "metersCoveredOn2Wheels"},      {63, "metersCoveredDrifting"},
    {64, "metersCoveredDrafting"},
};

bool InRange(int32_t statistic) { return statistic >= 0 && statistic < RaceStats::kCount; }

// A NaN fails both comparisons and would come back unchanged, which is why Add and Set test for
// finite input first.
double Saturate(double value) {
  if (value > RaceStats::kMax) return RaceStats::kMax;
  if (value < RaceStats::kMin) return RaceStats::kMin;
  return value;
}

}  // namespace

const char* RaceStats::GetName(int32_t statistic) {
  if (!InRange(statistic)) return nullptr;
  for (const NamedStatistic& named : kNames) {
    if (named.number == statistic) return named.name;
  }
  return "";
}

bool RaceStats::Add(int32_t statistic, double amount, bool force) {
  if (!InRange(statistic) || !std::isfinite(amount) || (missionEnded_ && !force)) return false;
  double& value = values_[static_cast<size_t>(statistic)];
  // Clamped after the sum: 2147483640 plus 100 is stored as 2147483647, and the excess is not
  // remembered, so adding -100 next gives 2147483547.
  value = Saturate(value + amount);
  return true;
}

bool RaceStats::Set(int32_t statistic, double value, bool force) {
  if (!InRange(statistic) || !std::isfinite(value) || (missionEnded_ && !force)) return false;
  values_[static_cast<size_t>(statistic)] = Saturate(value);
  return true;
}

double RaceStats::Get(int32_t statistic) const {
  return InRange(statistic) ? values_[static_cast<size_t>(statistic)] : 0.0;
}

int64_t RaceStats::GetInt(int32_t statistic) const { return static_cast<int64_t>(std::trunc(Get(statistic))); }

// Resets the values alone; the mission-ended flag and the extra-coins pair change only through
// their own setters.
void RaceStats::Clear() { values_.fill(0.0); }
