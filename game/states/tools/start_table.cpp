// Prints the thirty-frame table and the graded start's bar, step by step, for the outside check
// (start_table_check.py recomputes both in Python): "frame k start length" lines, then "bar
// topSpeed step progress grade" lines until the bar is full.

#include <cstdio>
#include <initializer_list>

#include "game/states/start_qte.h"
#include "game/states/thirty_frame.h"

int main() {
  for (uint32_t k = 0; k < 400; ++k) {
    std::printf("frame %u %u %u\n", k, kovo::states::ThirtyFrameStartMs(k), kovo::states::ThirtyFrameLengthMs(k));
  }
  kovo::states::StartQteTuning tuning;
  tuning.qteSpeed = 0.9f;
  tuning.qteMaxSpeedPoint = 55.0f;
  tuning.minSpeed = 120.0f;
  tuning.maxSpeed = 320.0f;
  tuning.minAcceleration = 2.0f;
  tuning.maxAcceleration = 9.0f;
  tuning.extraErrorMarginByAccel = 0.6f;
  for (float topSpeed : {120.0f, 205.5f, 320.0f}) {
    float progress = 0.0f;
    for (int step = 0; step < 400 && progress < 100.0f; ++step) {
      progress = kovo::states::AdvanceStartBar(progress, topSpeed, tuning);
      const int grade = kovo::states::GradeStartPosition(kovo::states::StartBarPosition(progress), 5.0f, tuning).grade;
      std::printf("bar %.9g %d %.9g %d\n", topSpeed, step, progress, grade);
    }
  }
  return 0;
}
