#pragma once

// The audio engine's inner loops: the voice mixers' runs (pitch 1 and resampling), the mono
// resampling mix and in-place narrowing of the vehicle sounds, the delay-history store and the
// WAV ADPCM block decoders. Every kernel has one arithmetic; its vector paths (SSE2 on x86-64,
// AVX2 where the probe finds it) give the scalar path's results bit for bit. The entries without
// a path argument run the best path the probe allows; the others let tests and benchmarks pick.
//
// Mixing arithmetic: the gain steps every frame before it is used (gain += step), and a sample s
// adds (gain × s) >> 14 to the accumulator. Resampling reads frame i = position >> 14 and its
// successor at fraction f = position & 16383: s = x[i] + ((f × (x[i+1] − x[i])) >> 14).

#include <cstdint>

#include "libs/wux1.1/src/wux_driver_callback_template.h"

namespace wux {

enum class KernelPath { kScalar, kSse2, kAvx2 };

// The path the probe allows: scalar while the vector unit is forced off or off x86-64, AVX2 where
// the processor has it, SSE2 otherwise.
KernelPath ActiveKernelPath();
// Whether `path` can run on this machine.
bool KernelPathSupported(KernelPath path);

// Q14 gains with their per-frame steps; the kernels leave the gains of the last frame mixed.
struct GainRamp {
  int32_t left = 0;
  int32_t right = 0;
  int32_t stepLeft = 0;
  int32_t stepRight = 0;
};

// Pitch 1: `frames` frames of 16-bit stereo (one gain, `left`, for both channels) or mono (left and
// right gains) added into 32-bit stereo frames. An empty range does nothing.
void MixStereoRun(const int16_t* source, int32_t* out, int frames, GainRamp* gains, KernelPath path);
void MixMonoRun(const int16_t* source, int32_t* out, int frames, GainRamp* gains, KernelPath path);
void MixStereoRun(const int16_t* source, int32_t* out, int frames, GainRamp* gains);
void MixMonoRun(const int16_t* source, int32_t* out, int frames, GainRamp* gains);

// Resampling: frames from the source at the Q14 `*position` (advanced by `step` per frame and left
// after the last frame). The source must hold frame (last position >> 14) + 1.
void MixStereoPitchedRun(const int16_t* source, int64_t* position, int32_t step, int32_t* out, int frames,
                         GainRamp* gains, KernelPath path);
void MixMonoPitchedRun(const int16_t* source, int64_t* position, int32_t step, int32_t* out, int frames,
                       GainRamp* gains, KernelPath path);
void MixStereoPitchedRun(const int16_t* source, int64_t* position, int32_t step, int32_t* out, int frames,
                         GainRamp* gains);
void MixMonoPitchedRun(const int16_t* source, int64_t* position, int32_t step, int32_t* out, int frames,
                       GainRamp* gains);

// The mono-to-mono resampling mix: as the mono resampling run with one gain (`*gain`, stepped by
// `gainStep` every frame) into a 32-bit mono destination.
void MixInterpolatedKernel(int32_t* out, int frames, const int16_t* source, int64_t* position, int32_t step,
                           int32_t* gain, int32_t gainStep, KernelPath path);
void MixInterpolatedKernel(int32_t* out, int frames, const int16_t* source, int64_t* position, int32_t step,
                           int32_t* gain, int32_t gainStep);

// Narrows `count` 32-bit values to 16 bits with saturation, packed from the start of the same
// buffer (the 16-bit results are read through the buffer's bytes).
void NarrowInPlace(int32_t* buffer, int count, KernelPath path);
void NarrowInPlace(int32_t* buffer, int count);

// Stores `count` values, saturated to 16 bits, into the 128-sample delay history from `write` on,
// wrapping at 128. The caller advances its positions.
void StoreHistoryKernel(const int32_t* block, int count, int16_t* history, int32_t write);

// WAV IMA ADPCM. The decoding table holds 39 minus each code's index adjustment (0..15), filler
// (16..38) and the 89 step sizes (39..127), so a step index biased by 39 reads its step directly.
extern const int32_t kImaDecodeTable[128];

// The state of two IMA channels (or two mono streams): step indices 0..88 and predictors. An
// incoming index outside 0..88 is clamped first.
struct ImaPairState {
  int32_t index[2] = {0, 0};
  int32_t predictor[2] = {0, 0};
};

// Decodes the words of one stereo block after its header: per iteration one 32-bit word of each
// channel (left word first) gives 8 interleaved frames. Runs while source < sourceEnd.
void DecodeImaStereoBlockVector(ImaPairState* state, const uint8_t* source, const uint8_t* sourceEnd,
                                int16_t* destination, KernelPath path);
void DecodeImaStereoBlockVector(ImaPairState* state, const uint8_t* source, const uint8_t* sourceEnd,
                                int16_t* destination);
// Two mono blocks at once: per iteration one word of A and one of B, 8 samples to each destination.
// Runs while sourceA < sourceAEnd; B advances alongside.
void DecodeImaMonoBlocksVector(ImaPairState* state, const uint8_t* sourceA, const uint8_t* sourceAEnd,
                               int16_t* destinationA, const uint8_t* sourceB, int16_t* destinationB, KernelPath path);
void DecodeImaMonoBlocksVector(ImaPairState* state, const uint8_t* sourceA, const uint8_t* sourceAEnd,
                               int16_t* destinationA, const uint8_t* sourceB, int16_t* destinationB);

// Microsoft ADPCM: four lanes of predictor state. Delta stays in 32 bits, capped at 2^24.
struct MsAdpcmLanes {
  int16_t sample1[4] = {0, 0, 0, 0};  // newest
  int16_t sample2[4] = {0, 0, 0, 0};
  int32_t delta[4] = {16, 16, 16, 16};
  int16_t coefficient1[4] = {0, 0, 0, 0};
  int16_t coefficient2[4] = {0, 0, 0, 0};
};
extern const int16_t kMsAdpcmAdaptation[16];

// Decodes one Microsoft ADPCM code of a lane and returns the new sample.
int16_t DecodeMsAdpcmNibble(MsAdpcmLanes* lanes, int lane, int code);

// Two stereo blocks: each byte is a frame (high nibble channel 0); lanes 0-1 are block A, 2-3 block
// B. Per iteration 4 bytes of each block give 4 frames to each destination. Runs while sourceA <
// sourceAEnd.
void DecodeMsAdpcmStereoBlocksVector(MsAdpcmLanes* lanes, const uint8_t* sourceA, const uint8_t* sourceAEnd,
                                     int16_t* destinationA, const uint8_t* sourceB, int16_t* destinationB,
                                     KernelPath path);
void DecodeMsAdpcmStereoBlocksVector(MsAdpcmLanes* lanes, const uint8_t* sourceA, const uint8_t* sourceAEnd,
                                     int16_t* destinationA, const uint8_t* sourceB, int16_t* destinationB);
// Four mono blocks, one per lane: per iteration 2 bytes of each (high nibble first) give 4 samples to
// each destination. Runs while sources[0] < sourceEnd.
void DecodeMsAdpcmMonoBlocksVector(MsAdpcmLanes* lanes, const uint8_t* const sources[4], const uint8_t* sourceEnd,
                                   int16_t* const destinations[4], KernelPath path);
void DecodeMsAdpcmMonoBlocksVector(MsAdpcmLanes* lanes, const uint8_t* const sources[4], const uint8_t* sourceEnd,
                                   int16_t* const destinations[4]);

// Biquad designs of the audio-EQ cookbook into `filter`'s coefficients (its states are kept).
// A result that is not finite gives the identity (b0 = 1, the rest 0).
// Peaking filter; the identity for a positive gain or a frequency at or above 0.48 × rate.
void DesignPeakingEQ(Biquad* filter, float frequency, float gainDb, float bandwidthOctaves, float rate);
// Band-pass with 0 dB peak gain; the identity for a frequency at or above 0.48 × rate.
void DesignBandPass(Biquad* filter, float bandwidthOctaves, float frequency, float rate);

// Float to 32-bit integer, truncating, saturated; NaN gives 0.
int32_t SaturateToInt32(double value);

// One fixed-point biquad: coefficients b0..b2 in the stage's scale, c1 and c2 in Q16, states as
// integers, the error word carrying the low 16 bits between samples.
struct FixedBiquad {
  int32_t b0 = 0, b1 = 0, b2 = 0, c1 = 0, c2 = 0;
  int32_t x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  int32_t error = 0;
};
// S = b0·in + b1·x1 + b2·x2 + c1·y1 + c2·y2 + e formed wide and saturated to 32 bits; e := S & 0xFFFF and
// the result S >> 16 becomes y1.
int32_t RunFixedBiquad(FixedBiquad* filter, int32_t in);

// The enhanced-3D kernel's block: the four fixed-point biquads (left notch, right notch, left
// distance filter, right distance filter; notch b in Q14, distance b in Q16, feedback in Q16, the
// y-states and the distance filters' x-states at quarter scale), the 128-sample delay history with
// its write and read indices, the ear choice, the mono input, the stereo output and the Q14 gains.
struct EnhancedKernelParams {
  FixedBiquad filters[4];
  int16_t* history = nullptr;
  int32_t* wideHistory = nullptr;  // used instead when set: 32-bit samples stored as they are
  int32_t write = 0;  // indices advance by one per frame, modulo 128
  int32_t read = 0;
  int32_t delayedEar = 1;  // 1: the left ear hears the delayed signal
  const int32_t* input = nullptr;
  int32_t* output = nullptr;
  int frames = 0;
  GainRamp gains;  // stepped before each frame; left at the last frame's gains
};

// Per frame: stores the input (saturated to 16 bits, or whole in a wide history) into the history and reads the delayed sample,
// runs each ear's notch and distance filter on its current or delayed sample and adds
// (gain × ear) >> 12 to the output frame. Filter states, indices and gains are left in the block;
// input and output pointers are not advanced. An empty range does nothing.
void Enhanced3DKernel(EnhancedKernelParams* block, KernelPath path);
void Enhanced3DKernel(EnhancedKernelParams* block);

}  // namespace wux
