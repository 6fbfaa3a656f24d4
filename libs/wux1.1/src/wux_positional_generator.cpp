/*
 * Places a generator's mono block in a stereo buffer, either with plain gains or through the
 * enhanced-3D kernel. The gain queries and both mixers merge the generator's own emitter,
 * parameters and listener with the engine-wide values and pass the result to the shared mixing
 * functions. Both mixers take their gains through StartRamp, which keeps the last targets, so a
 * change from one path to the other still ramps. Filter state, delay history and write position
 * carry over between enhanced blocks, so blocks have to be mixed in playing order.
 */
#include "libs/wux1.1/src/wux_positional_generator.h"

#include <algorithm>
#include <cstring>

#include "libs/wux1.1/src/wux_enhanced3d.h"
#include "libs/wux1.1/src/wux_kernels.h"

namespace wux {

namespace {

// A ramp accumulator holds the gain in its upper 32 bits and a fraction in the lower 32, so one
// gain step is 2^32.
constexpr int64_t kAccumulatorUnit = int64_t{1} << 32;

int32_t Upper(int64_t accumulator) { return static_cast<int32_t>(accumulator >> 32); }

}  // namespace

PositionalGenerator::PositionalGenerator() = default;

VoiceGeometry PositionalGenerator::Geometry() const {
  VoiceGeometry voice;
  std::memcpy(voice.position, emitter_.position, sizeof(voice.position));
  std::memcpy(voice.velocity, emitter_.velocity, sizeof(voice.velocity));
  std::memcpy(voice.direction, emitter_.direction, sizeof(voice.direction));
  voice.relative = params_.relative;
  voice.maxDistance = params_.maxDistance;
  voice.referenceDistance = params_.referenceDistance;
  voice.rolloff = params_.rolloff;
  voice.innerConeAngle = params_.innerConeAngle;
  voice.outerConeAngle = params_.outerConeAngle;
  voice.outerConeGain = params_.outerConeGain;
  voice.mono = false;  // the engine's extra rolloff of mono driver voices is not ours
  return voice;
}

// Fields are copied one by one, so a field added to MixGlobals stays at its default here until it
// is copied too.
MixGlobals PositionalGenerator::WithOwnListener(const MixGlobals& globals) const {
  MixGlobals own;
  own.distanceModel = globals.distanceModel;
  own.enhanced3D = globals.enhanced3D;
  own.dopplerFactor = globals.dopplerFactor;
  own.speedOverDoppler = globals.speedOverDoppler;
  own.enhanced = globals.enhanced;
  std::memcpy(own.listenerPosition, listener_.position, sizeof(own.listenerPosition));
  std::memcpy(own.listenerVelocity, listener_.velocity, sizeof(own.listenerVelocity));
  std::memcpy(own.listenerLookAt, listener_.at, sizeof(own.listenerLookAt));
  std::memcpy(own.listenerUp, listener_.up, sizeof(own.listenerUp));
  return own;
}

int32_t PositionalGenerator::GetDistanceGain(const MixGlobals& globals) const {
  return DistanceGain(Geometry(), WithOwnListener(globals));
}

int32_t PositionalGenerator::GetConeGain(const MixGlobals& globals) const {
  return ConeGain(Geometry(), WithOwnListener(globals));
}

float PositionalGenerator::GetDopplerRatio(const MixGlobals& globals) const {
  return DopplerFactor(Geometry(), WithOwnListener(globals));
}

void PositionalGenerator::GetPanGains(const MixGlobals& globals, int32_t* left, int32_t* right) const {
  PanGains(Geometry(), WithOwnListener(globals), left, right);
}

bool PositionalGenerator::GetListenerDirection(float* right, float* up, float* forward) const {
  return SourceDirection(Geometry(), WithOwnListener(MixGlobals{}), right, up, forward);
}

bool PositionalGenerator::UsesEnhanced3D(const MixGlobals& globals) const {
  // The comparison is exact: a relative emitter at (0, 0, 0) takes the plain path, while one at
  // (0, 0, 0.01) can take the enhanced one.
  const bool atListener = params_.relative && emitter_.position[0] == 0.0f && emitter_.position[1] == 0.0f &&
                          emitter_.position[2] == 0.0f;
  return globals.enhanced3D != 0 && !atListener;
}

// Leaves the filter coefficients and the kept ramp gains alone; ResetOutput deals with the ramp.
void PositionalGenerator::ClearEnhancedHistory() {
  rightEarFirst_ = 0;
  std::memset(history_, 0, sizeof(history_));
  writeIndex_ = 0;
  readIndex_ = 64;
  for (Biquad& filter : filters_) {
    filter.x1 = filter.x2 = filter.y1 = filter.y2 = 0.0f;
    filter.error = 0;
  }
}

// Records the new gains as the last ones after reading the old, so it must run once per mixed
// block. A ramp longer than the block is shortened to fit: 32 frames with a rampLength of 64 reach
// the target in 32.
PositionalGenerator::Ramp PositionalGenerator::StartRamp(int32_t left, int32_t right, int32_t frames,
                                                         int32_t rampLength) {
  Ramp ramp;
  const bool changed = left != lastLeft_ || right != lastRight_;
  const int32_t length = std::min(frames, rampLength);
  // Here ramp.frames stays 0, and the mixers use the targets from the first frame on.
  if (!outputStarted_ || !changed || length <= 0) {
    ramp.left = left * kAccumulatorUnit;
    ramp.right = right * kAccumulatorUnit;
  } else {
    ramp.left = lastLeft_ * kAccumulatorUnit;
    ramp.right = lastRight_ * kAccumulatorUnit;
    // The division drops a remainder, so the steps alone can end short: from 0 to 1 in 3 frames
    // the sum is 4294967295, whose upper half is still 0. The mixers therefore set the target on
    // the last ramp frame.
    ramp.stepLeft = (static_cast<int64_t>(left) - lastLeft_) * kAccumulatorUnit / length;
    ramp.stepRight = (static_cast<int64_t>(right) - lastRight_) * kAccumulatorUnit / length;
    ramp.frames = length;
  }
  outputStarted_ = true;
  lastLeft_ = left;
  lastRight_ = right;
  return ramp;
}

void PositionalGenerator::MixStereo(const int32_t* mono, int32_t* stereo, int32_t frames, int32_t volume,
                                    const MixGlobals& globals, int32_t rampLength) {
  if (frames <= 0) return;
  // Q14 products are shifted back after each multiply, in 64 bits. Volume 16384, distance gain
  // 8192 and cone gain 16384 give 8192; a pan gain of 11585 then gives 5792.
  const int64_t g = ((static_cast<int64_t>(volume) * GetDistanceGain(globals) >> 14) * GetConeGain(globals)) >> 14;
  int32_t panLeft = 0, panRight = 0;
  GetPanGains(globals, &panLeft, &panRight);
  const int32_t left = static_cast<int32_t>(g * panLeft >> 14);
  const int32_t right = static_cast<int32_t>(g * panRight >> 14);
  Ramp ramp = StartRamp(left, right, frames, rampLength);
  for (int32_t i = 0; i < frames; ++i) {
    if (i < ramp.frames) {
      ramp.left += ramp.stepLeft;
      ramp.right += ramp.stepRight;
    }
    if (i + 1 == ramp.frames) {  // land exactly on the targets
      ramp.left = left * kAccumulatorUnit;
      ramp.right = right * kAccumulatorUnit;
    }
    const int64_t s = mono[i];
    stereo[2 * i] += static_cast<int32_t>(Upper(ramp.left) * s >> 14);
    stereo[2 * i + 1] += static_cast<int32_t>(Upper(ramp.right) * s >> 14);
  }
}

void PositionalGenerator::MixEnhanced3D(const int32_t* mono, int32_t* stereo, int32_t frames, int32_t volume,
                                        int32_t rate, const MixGlobals& globals, int32_t rampLength) {
  if (frames <= 0) return;
  // The volume goes into the design, so the target gains that come back are used without another
  // multiply by it.
  const EnhancedGeometry geometry = DesignEnhanced(Geometry(), volume, WithOwnListener(globals), rate, filters_);
  rightEarFirst_ = geometry.delayedEar;
  // The read position trails the write position by the delay and wraps by the mask, which needs a
  // power-of-two length: write 10 and delay 30 give 108.
  readIndex_ = (writeIndex_ - geometry.delay) & (kHistoryLength - 1);
  Ramp ramp = StartRamp(geometry.targetLeft, geometry.targetRight, frames, rampLength);
  // The frames run in fixed point through the enhanced kernel: one at a time while the gains ramp
  // (their accumulators are finer than the kernel's steps), then the rest at the targets at once.
  EnhancedKernelParams block = PackEnhancedKernelParams(filters_, nullptr, writeIndex_, readIndex_, rightEarFirst_);
  // The kernel gets the member buffer itself, while the indices and filter state travel in the
  // block. They carry over from call to call there and are copied back after the last one.
  block.wideHistory = history_;
  int32_t i = 0;
  for (; i < ramp.frames && i < frames; ++i) {
    ramp.left += ramp.stepLeft;
    ramp.right += ramp.stepRight;
    if (i + 1 == ramp.frames) {
      ramp.left = geometry.targetLeft * kAccumulatorUnit;
      ramp.right = geometry.targetRight * kAccumulatorUnit;
    }
    block.input = mono + i;
    block.output = stereo + 2 * static_cast<size_t>(i);
    block.frames = 1;
    block.gains = {Upper(ramp.left), Upper(ramp.right), 0, 0};
    Enhanced3DKernel(&block);
  }
  // When the ramp fills the whole block, nothing is left here. Otherwise the accumulators already
  // hold the targets.
  if (i < frames) {
    block.input = mono + i;
    block.output = stereo + 2 * static_cast<size_t>(i);
    block.frames = frames - i;
    block.gains = {Upper(ramp.left), Upper(ramp.right), 0, 0};
    Enhanced3DKernel(&block);
  }
  writeIndex_ = block.write;
  readIndex_ = block.read;
  UnpackEnhancedKernelParams(block, filters_);
}

}  // namespace wux
