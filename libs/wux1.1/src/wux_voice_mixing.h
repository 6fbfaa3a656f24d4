#pragma once

// The geometry of voice mixing: distance and cone attenuation, panning and doppler of a voice
// against the published listener. Every result is finite: inputs that would give NaN or overflow
// answer the neutral value (gain 1, doppler 1, centred).

#include <cstdint>

#include "libs/wux1.1/src/wux_mix_globals.h"

namespace wux {

// The 3D parameters of a voice.
struct VoiceGeometry {
  float position[3] = {0.0f, 0.0f, 0.0f};
  float velocity[3] = {0.0f, 0.0f, 0.0f};
  float direction[3] = {0.0f, 0.0f, 0.0f};
  int32_t relative = 0;  // position relative to the listener
  float maxDistance = 3.4028235e38f;
  float referenceDistance = 1.0f;
  float rolloff = 1.0f;
  float innerConeAngle = 360.0f;  // degrees
  float outerConeAngle = 360.0f;
  float outerConeGain = 0.0f;  // 0..1
  bool mono = true;
};

// Q14 attenuation by distance, 0..16384.
int32_t DistanceGain(const VoiceGeometry& voice, const MixGlobals& globals);
// Q14 attenuation by the voice's cone, 0..16384.
int32_t ConeGain(const VoiceGeometry& voice, const MixGlobals& globals);
// Q14 left and right gains of a constant-power pan by the voice's rightward direction.
void PanGains(const VoiceGeometry& voice, const MixGlobals& globals, int32_t* left, int32_t* right);
// The pitch factor of the relative motion, 0.001..2.9; 1 without doppler.
float DopplerFactor(const VoiceGeometry& voice, const MixGlobals& globals);

}  // namespace wux
