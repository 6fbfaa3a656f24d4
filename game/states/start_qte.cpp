/*
 * Turns car statistics and tuning into a bar and a grade. ReadStartQteGlobals fills the tuning
 * first; AdvanceStartBar maps one progress to the next, the caller keeping it between steps;
 * StartBarPosition converts it for GradeStartPosition, which asks StartLateLimit for its upper
 * limit. No state is kept here.
 */
#include "game/states/start_qte.h"

#include <json/json.h>

#include <algorithm>
#include <cmath>

namespace kovo::states {
namespace {

// numerator / range, or 0 when the range is not positive or the share not finite: a
// configuration without the range would otherwise fill the bar at once or never.
float Share(float numerator, float range) {
  // Written negated so that a NaN range is turned away too. The share is not clamped: a value
  // outside its range gives less than 0 or more than 1.
  if (!(range > 0.0f)) return 0.0f;
  const float share = numerator / range;
  return std::isfinite(share) ? share : 0.0f;
}

void ReadNumber(const Json::Value& globals, const char* key, float* value) {
  const Json::Value* found = globals.isObject() ? globals.find(key, key + std::char_traits<char>::length(key)) : nullptr;
  // asDouble on a text or an object aborts a build without exceptions: numbers only.
  if (found != nullptr && found->isNumeric()) *value = static_cast<float>(found->asDouble());
}

}  // namespace

void ReadStartQteGlobals(const Json::Value& globals, StartQteTuning* tuning) {
  ReadNumber(globals, "minSpeed", &tuning->minSpeed);
  ReadNumber(globals, "maxSpeed", &tuning->maxSpeed);
  ReadNumber(globals, "minAcceleration", &tuning->minAcceleration);
  ReadNumber(globals, "maxAcceleration", &tuning->maxAcceleration);
  ReadNumber(globals, "intialQTEExtraErrorMarginByAccel", &tuning->extraErrorMarginByAccel);
  ReadNumber(globals, "intialQTEEarly_startingSpeed", &tuning->earlyStartingSpeed);
  ReadNumber(globals, "intialQTELate_startingSpeed", &tuning->lateStartingSpeed);
  ReadNumber(globals, "intialQTEPerfect_startingSpeed", &tuning->perfectStartingSpeed);
}

float AdvanceStartBar(float progress, float topSpeed, const StartQteTuning& tuning) {
  const float speedShare = Share(topSpeed - tuning.minSpeed, tuning.maxSpeed - tuning.minSpeed);
  // Speeds from 200 to 400, a top speed of 250 and qteSpeed 2 give 2.5.
  float v = tuning.qteSpeed * (speedShare + 1.0f);
  if (!std::isfinite(v)) v = 0.0f;
  float p = progress + v;
  const float peak = tuning.qteMaxSpeedPoint;
  // The extra step is measured after the plain one: peak 50, progress 10 and v 2.5 give p 12.5, g
  // 0.75 and 13.75 in the end. From 100 on only the plain step is added, and nothing caps the
  // result.
  if (peak > p) {
    const float g = Share(peak - p, peak);
    p = p + v * std::sqrt(std::max(1.0f - g, 0.0f));
  } else if (p < 100.0f) {
    const float g = Share(p - peak, 100.0f - peak);
    p = p + v * std::sqrt(std::max(1.0f - g, 0.0f));
  }
  return p;
}

float StartLateLimit(float accelerationStat, const StartQteTuning& tuning) {
  const float share = Share(accelerationStat - tuning.minAcceleration, tuning.maxAcceleration - tuning.minAcceleration);
  // A margin of 0.2 at half the acceleration range gives 0.6, a progress of about 66.7.
  const float limit = tuning.extraErrorMarginByAccel * share + 0.5f;
  return std::isfinite(limit) ? limit : 0.5f;
}

StartGradeResult GradeStartPosition(float x, float accelerationStat, const StartQteTuning& tuning) {
  StartGradeResult result;
  if (std::isnan(x)) {
    // A position that is no number is no perfect start.
    result.grade = kGradeLate;
    result.startingSpeedFactor = tuning.lateStartingSpeed;
  } else if (x < -0.5f) {
    result.grade = kGradeEarly;
    result.startingSpeedFactor = tuning.earlyStartingSpeed;
  } else if (x > StartLateLimit(accelerationStat, tuning)) {
    result.grade = kGradeLate;
    result.startingSpeedFactor = tuning.lateStartingSpeed;
  } else {
    // Both limits themselves are perfect, as the comparisons above are strict.
    result.grade = kGradePerfect;
    result.startingSpeedFactor = tuning.perfectStartingSpeed;
  }
  return result;
}

}  // namespace kovo::states
