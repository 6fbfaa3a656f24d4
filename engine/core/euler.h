#pragma once

// The rotation of Euler angles in the order ToEuler reads them back. Quaternion::FromEuler turns
// about X, then Y, then Z; ToEuler splits a rotation as the turn about Y, then X, then Z, so
// angles it gives come back only through FromEulerYXZ.

#include <cmath>

#include "engine/core/math.h"

namespace kovo::math {

// Angles about X, Y and Z (ToEuler's b, c and a) back into the rotation, built directly from
// the half angles.
inline Quaternion FromEulerYXZ(float ax, float ay, float az) {
  const float sx = std::sin(ax * 0.5f), cx = std::cos(ax * 0.5f);
  const float sy = std::sin(ay * 0.5f), cy = std::cos(ay * 0.5f);
  const float sz = std::sin(az * 0.5f), cz = std::cos(az * 0.5f);
  return {sx * cz * cy + sy * sz * cx, sy * cx * cz - cy * sx * sz, cy * sz * cx - sy * sx * cz,
          cy * cx * cz + sy * sx * sz};
}

}  // namespace kovo::math
