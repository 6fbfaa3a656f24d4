#pragma once

// The enhanced-3D rendering of a mono voice: two ear signals from an interaural delay line, a pan
// law, one direction-dependent notch and one distance band-pass per ear. The geometry and the
// filter designs are worked out in floating point once per mix call; the sample loop runs in fixed
// point with error feedback.

#include <cstdint>

#include "libs/wux1.1/src/wux_kernels.h"
#include "libs/wux1.1/src/wux_mix_globals.h"
#include "libs/wux1.1/src/wux_voice_mixing.h"

namespace wux {

// The unit direction of the voice in listener space (right, up, forward; forward is positive in
// front). False, with all three 0, when a length involved is 0 or the result is not finite.
bool SourceDirection(const VoiceGeometry& voice, const MixGlobals& globals, float* right, float* up,
                     float* forward);

// The per-call results of the geometry.
struct EnhancedGeometry {
  int32_t targetLeft = 0;  // Q14
  int32_t targetRight = 0;
  int32_t delayedEar = 1;  // 1: the left ear hears the delayed signal
  int32_t delay = 0;       // samples, 0..120
  float notchFrequency[2] = {0.0f, 0.0f};
  float notchGain[2] = {0.0f, 0.0f};
  float notchBandwidth[2] = {0.0f, 0.0f};
  float distanceBandwidth[2] = {0.0f, 0.0f};
};

// Works out the targets, the delay and the four filters' coefficients (left notch, right notch,
// left distance filter, right distance filter; their states are kept) for one mix call.
EnhancedGeometry DesignEnhanced(const VoiceGeometry& voice, int32_t userGain, const MixGlobals& globals,
                                int32_t rate, Biquad filters[4]);

// Builds the enhanced kernel's block from the float records (notch coefficients in Q14, distance
// filters' in Q16, feedback in Q16; y-states and the distance filters' x-states at quarter scale)
// and the voice's delay line, indices and ear choice. The caller sets input, output, frames and
// gains, runs `Enhanced3DKernel` and hands the block to `UnpackEnhancedKernelParams`.
EnhancedKernelParams PackEnhancedKernelParams(const Biquad records[4], int16_t* delayLine, int32_t write, int32_t read,
                                              int32_t delayedEar);
// Puts the block's filter states back into the records (coefficients untouched).
void UnpackEnhancedKernelParams(const EnhancedKernelParams& block, Biquad records[4]);

// The fixed-point state of one enhanced voice for the length of a mix call.
struct EnhancedRunner {
  FixedBiquad filters[4];
  int16_t* delayLine = nullptr;  // 128 samples
  int32_t write = 0;
  int32_t read = 0;
  int32_t delayedEar = 1;

  // Loads the float records: notch coefficients in Q14, distance filters' in Q16, feedback in Q16;
  // y-states and the distance filters' x-states at quarter scale.
  void Load(const Biquad records[4]);
  // Puts the states back into the records, coefficients untouched.
  void Store(Biquad records[4]) const;
  // One sample x through the delay line and both ears; adds (gain × ear) >> 12 to out[0] and out[1].
  void Frame(int32_t x, int32_t gainLeft, int32_t gainRight, int32_t* out);
};

}  // namespace wux
