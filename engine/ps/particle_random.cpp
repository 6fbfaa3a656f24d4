/*
 * Turns radians into wrapping 16.16 angles.
 */
#include "engine/ps/particle_random.h"

#include "engine/ps/ps_math.h"

namespace ps {

int32_t ToFixedAngle(float radians) {
  const int32_t whole = TruncateToInt32(radians * kAngleScale);
  // Shifting as unsigned lets negative angles wrap: -256 becomes 0xFF000000.
  return static_cast<int32_t>(static_cast<uint32_t>(whole) << 16);
}

}  // namespace ps
