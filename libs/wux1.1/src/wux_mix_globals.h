#pragma once

// The engine-wide values the driver publishes for every rendered buffer and the voices read while
// mixing it. Written and read only with the driver mutex held (the render path); the timing values
// that engine threads also read are in MixTiming.

#include <cstdint>

#include "libs/wux1.1/src/wux_driver_callback_template.h"

namespace wux {

struct MixGlobals {
  int32_t distanceModel = kDistanceInverseClamped;
  int32_t enhanced3D = 0;
  float dopplerFactor = 1.0f;
  float speedOverDoppler = 343.3f;  // the speed itself when the factor is not positive
  Enhanced3DParams enhanced;
  float listenerPosition[3] = {0.0f, 0.0f, 0.0f};
  float listenerVelocity[3] = {0.0f, 0.0f, 0.0f};
  float listenerLookAt[3] = {0.0f, 0.0f, -1.0f};
  float listenerUp[3] = {0.0f, 1.0f, 0.0f};
  // Shared by all voices, one at a time, inside a render.
  int32_t workBufferBytes = 0;
  int16_t* workBuffer = nullptr;
  int32_t mixCapacity = 0;  // frames
  int32_t* mixBuffer = nullptr;
};

MixGlobals& GetMixGlobals();

// Copies the driver's 3D block into the engine-wide values.
void PublishMixGlobals(const Driver3DBlock& block);

}  // namespace wux
