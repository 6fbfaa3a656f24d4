#pragma once

// The base of generators that place their own mono signal in 3D: it keeps the generator's 3D
// parameters, its copies of the listener and the emitter, and the filter and delay state of the
// enhanced-3D rendering, and adds a mono block to the bus's stereo buffer by plain panning or
// through the enhanced-3D path. The engine-wide values (distance model, Doppler, enhanced 3D) come
// in as a MixGlobals record whose listener fields are ignored: the generator's own listener wins.

#include <cstdint>

#include "libs/wux1.1/src/wux.h"
#include "libs/wux1.1/src/wux_driver_callback_template.h"
#include "libs/wux1.1/src/wux_mix_globals.h"
#include "libs/wux1.1/src/wux_voice_mixing.h"

namespace wux {

// Per-generator 3D values, with the defaults of an emitter.
struct Source3DParams {
  int32_t relative = 0;  // position relative to the listener
  float maxDistance = 3.4028235e38f;
  float referenceDistance = 1.0f;
  float rolloff = 1.0f;
  float innerConeAngle = 360.0f;  // degrees
  float outerConeAngle = 360.0f;
  float outerConeGain = 0.0f;
};

struct ListenerBlock {
  float position[3] = {0.0f, 0.0f, 0.0f};
  float velocity[3] = {0.0f, 0.0f, 0.0f};
  float at[3] = {0.0f, 0.0f, -1.0f};
  float up[3] = {0.0f, 1.0f, 0.0f};
};

struct EmitterBlock {
  float position[3] = {0.0f, 0.0f, 0.0f};
  float velocity[3] = {0.0f, 0.0f, 0.0f};
  float direction[3] = {0.0f, 0.0f, 0.0f};
};

class PositionalGenerator : public Generator {
 public:
  static constexpr int32_t kHistoryLength = 128;

  PositionalGenerator();

  // Plain copies; a derived generator may wrap them in its lock.
  virtual void Get3DParameters(Source3DParams* out) const { *out = params_; }
  virtual void GetListener(ListenerBlock* out) const { *out = listener_; }
  virtual void GetEmitter(EmitterBlock* out) const { *out = emitter_; }
  virtual void Set3DParameters(const Source3DParams& params) { params_ = params; }
  virtual void SetListener(const ListenerBlock& listener) { listener_ = listener; }
  virtual void SetEmitter(const EmitterBlock& emitter) { emitter_ = emitter; }

  // Q14 gains and the pitch ratio of the current geometry under these engine-wide values.
  int32_t GetDistanceGain(const MixGlobals& globals) const;
  int32_t GetConeGain(const MixGlobals& globals) const;
  // 0.001..2.9; 1 without Doppler.
  float GetDopplerRatio(const MixGlobals& globals) const;
  void GetPanGains(const MixGlobals& globals, int32_t* left, int32_t* right) const;
  // The unit direction to the emitter on the listener's (right, up, at) axes; false and zeros when
  // degenerate.
  bool GetListenerDirection(float* right, float* up, float* forward) const;

  // Whether the enhanced-3D path applies: enhanced 3D on and the emitter not a listener-relative
  // one at the listener's own position.
  bool UsesEnhanced3D(const MixGlobals& globals) const;
  // Adds the mono block at Q14 volume to the stereo buffer (frames × 2 values); gains ramp from
  // the last block's over `rampLength` frames, except in the first block after ResetOutput.
  void MixStereo(const int32_t* mono, int32_t* stereo, int32_t frames, int32_t volume, const MixGlobals& globals,
                 int32_t rampLength);
  void MixEnhanced3D(const int32_t* mono, int32_t* stereo, int32_t frames, int32_t volume, int32_t rate,
                     const MixGlobals& globals, int32_t rampLength);
  // The next block's gains apply at once.
  void ResetOutput() { outputStarted_ = false; }
  // Clears the delay history and the filters' histories; the read index goes back to 64.
  void ClearEnhancedHistory();

  int32_t GetLastLeftGain() const { return lastLeft_; }
  int32_t GetLastRightGain() const { return lastRight_; }

 protected:
  Source3DParams params_;
  ListenerBlock listener_;
  EmitterBlock emitter_;
  Biquad filters_[4];  // left notch, right notch, left distance filter, right distance filter
  int32_t rightEarFirst_ = 0;
  int32_t history_[kHistoryLength] = {};
  int32_t writeIndex_ = 0;
  int32_t readIndex_ = 64;
  int32_t lastLeft_ = 0;
  int32_t lastRight_ = 0;
  bool outputStarted_ = false;

 private:
  VoiceGeometry Geometry() const;
  MixGlobals WithOwnListener(const MixGlobals& globals) const;
  // The 64-bit accumulators and steps of a ramp from the kept gains to the new ones.
  struct Ramp {
    int64_t left = 0, right = 0, stepLeft = 0, stepRight = 0;
    int32_t frames = 0;
  };
  Ramp StartRamp(int32_t left, int32_t right, int32_t frames, int32_t rampLength);
};

}  // namespace wux
