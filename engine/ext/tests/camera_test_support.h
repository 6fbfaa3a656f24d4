#pragma once

// A camera target whose pose the test sets.

#include "engine/ext/camera_controller.h"

namespace kovo::testing {

class TestTarget : public CameraTarget {
 public:
  math::Vec3 GetTargetPosition() const override { return position; }
  math::Quaternion GetTargetRotation() const override { return rotation; }
  math::Quaternion GetTargetHeading() const override { return heading; }
  float GetTargetSize() const override { return size; }

  math::Vec3 position;
  math::Quaternion rotation;
  math::Quaternion heading;
  float size = 1.0f;
};

// A game clock the test advances.
inline uint64_t g_testGameClockMs = 0;
inline uint64_t TestGameClock() { return g_testGameClockMs; }
inline int64_t g_testWallClockMs = 0;
inline int64_t TestWallClock() { return g_testWallClockMs; }

}  // namespace kovo::testing
