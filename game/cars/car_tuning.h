#pragma once

// The race-wide tuning values the car code reads from the global tuning record: gravity, the
// gear-ratio templates, the nitro figures and the drift, jump, landing, ramp and collision-helper
// values. The tuning record fills one of these and installs it; until then the defaults below
// (a plain Earth gravity, no templates, every assist threshold at 0) apply. Values whose keys end
// in "Percent" are fractions (the record's value divided by 100), as the tuning record reads them.

#include <cstdint>
#include <vector>

#include "engine/core/curve.h"

namespace kovo::cars {

struct CarTuning {
  // The record's "Gravity" negated, as the tuning record answers it.
  float gravity = -9.81f;
  // "GearBoxTemplate-1" to "GearBoxTemplate-7-Long", by template index.
  static constexpr uint32_t kGearTemplateCount = 11;
  std::vector<float> gearTemplates[kGearTemplateCount];

  float nitroTotalPoints = 0.0f;
  uint32_t nitroDelays[3] = {0, 0, 0};
  uint32_t lightSpeedChunks = 0;

  int32_t driftEnterDelayMs = 0;
  int32_t driftExitDelayMs = 0;
  float driftMinSpeedKmh = 0.0f;
  float driftEnterThresholdPercent = 0.0f;
  float driftMaxForcedAngle = 0.0f;
  math::Curve driftForcedAngleCurve;

  float planarGravityPercent = 0.0f;
  float minSpeedToAssistRampKmh = 0.0f;
  float minSpeedToAssistJumpKmh = 0.0f;
  float minHeightToConsiderAsJump = 0.0f;
  float minFallingSpeedToAssistLandingKmh = 0.0f;
  float landingHelperStrengthPercent = 0.0f;
  int32_t landingHelperDurationMs = 0;
  float minSpeedToAssistCollisionKmh = 0.0f;
  float collisionHelperStrengthPercent = 0.0f;
  int32_t collisionHelperDurationMs = 0;
  // Downward acceleration of a jumping car by its speed in m/s.
  math::Curve jumpGravityCurve;
};

// The installed tuning, or the defaults when none is installed.
const CarTuning& GetCarTuning();
// Installs tuning (not owned; it must outlive its use); null goes back to the defaults.
void SetCarTuning(const CarTuning* tuning);

}  // namespace kovo::cars
