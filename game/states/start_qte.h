#pragma once

// The graded start of a race: a bar the player stops with a tap fills faster for faster cars,
// speeding up towards its maximum-speed point and slowing after it; the tap's place on the bar
// grades the start early, late or perfect, and the grade picks the share of the car's top speed
// the race starts with.

#include <cstdint>

namespace Json {
class Value;
}

namespace kovo::states {

// The start's numbers: the bar's from the race tuning, the rest from the online configuration's
// "globals". Values the configuration lacks (or gives as other than numbers) keep these defaults.
struct StartQteTuning {
  float qteSpeed = 0.0f;
  float qteMaxSpeedPoint = 0.0f;
  float minSpeed = 0.0f;
  float maxSpeed = 0.0f;
  float minAcceleration = 0.0f;
  float maxAcceleration = 0.0f;
  float extraErrorMarginByAccel = 0.0f;
  float earlyStartingSpeed = 0.5f;
  float lateStartingSpeed = 0.5f;
  float perfectStartingSpeed = 0.5f;
};

// Fills the configuration's part from the "globals" object; numbers only (anything else is left).
void ReadStartQteGlobals(const Json::Value& globals, StartQteTuning* tuning);

enum StartGrade : int32_t {
  kGradeNone = 0,
  kGradeEarly = 1,
  kGradeLate = 2,
  kGradePerfect = 3,
  // The intro is playing the early, late or perfect segment.
  kGradeEarlySegment = 4,
  kGradeLateSegment = 5,
  kGradePerfectSegment = 6,
};

// The bar's progress after one intro step of a car of this top speed (km/h), in float.
float AdvanceStartBar(float progress, float topSpeed, const StartQteTuning& tuning);

// Where on the bar a progress grades: (progress - 50) x 0.036.
inline float StartBarPosition(float progress) { return (progress - 50.0f) * 0.036f; }

struct StartGradeResult {
  int32_t grade = kGradeNone;
  float startingSpeedFactor = 0.5f;
};

// Grades a start at bar position x for a car of this acceleration statistic: below -0.5 early;
// above margin x (a - minAcceleration) / (maxAcceleration - minAcceleration) + 0.5 late; else
// perfect. A range that is not positive (or a result not finite) gives its term 0.
StartGradeResult GradeStartPosition(float x, float accelerationStat, const StartQteTuning& tuning);

// The late limit alone, for the HUD and the tests.
float StartLateLimit(float accelerationStat, const StartQteTuning& tuning);

}  // namespace kovo::states
