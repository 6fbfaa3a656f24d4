#pragma once

// How the particles of one emitter look and move over their life, and the material they are
// drawn with. Read from an emitter record of a particle effect file and shared by reference count
// between the loaded template and all its clones.

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/interned_string.h"
#include "engine/ps/particle.h"

namespace kovo::video {
class Material;
}

namespace kovo::stream {
class FieldReader;
}

namespace ps {

using StreamReader = kovo::stream::FieldReader;

// Limits of what a definition block may ask for; a file beyond them is rejected.
inline constexpr uint32_t kMaxKeyframes = 4096;  // a life of about 4.4 minutes
inline constexpr uint32_t kKeyframeMs = 64;      // particle age covered by one keyframe
inline constexpr uint32_t kKeyframeShift = 6;
inline constexpr uint32_t kMaxBlendType = 5;

// The look and motion of a particle during one 64 ms slice of its life.
struct ParticleKeyframe {
  uint8_t colour[4] = {0, 0, 0, 0};  // red, green, blue, alpha
  float velocityFactor = 0.0f;       // velocity multiplier per update step
  float speedFactor = 0.0f;          // velocity scale when moving the particle
  float size[2] = {0.0f, 0.0f};
  float pivot[2] = {0.0f, 0.0f};
  int32_t spinSpeed = 0;  // 16.16
  uint16_t extra = 0;     // written into the second texture coordinate
  float radius = 0.0f;    // (size x + size y) / 4
};

// The material part of a definition block as the file gives it.
struct ParticleMaterialDesc {
  kovo::String technique;
  uint32_t blendType = 0;
  std::vector<std::pair<kovo::String, float>> parameters;
  std::vector<kovo::String> textures;
  bool doubleSided = false;
};

// The shared look, motion and material of an emitter's particles.
class ParticleDef {
 public:
  ParticleDef();
  ~ParticleDef();
  ParticleDef(const ParticleDef&) = delete;
  ParticleDef& operator=(const ParticleDef&) = delete;

  // Reads a definition block; false (with a message naming what was wrong) for a truncated or
  // out-of-range block. The material is set up only after the whole block was read.
  bool Read(StreamReader& reader, const kovo::String& fileName);

  // n keyframes and texture rectangles (new entries zero); life = n x 64.
  void SetKeyframeCount(uint32_t n);
  // Initialises a new, zeroed particle.
  void InitParticle(Particle& particle) const;

  // Records the blend type, fetches the technique with the fade texts of that type and sets the
  // blend state and the fade uniforms of the material.
  void SetupMaterial(const kovo::String& techniqueName, uint32_t blendType);
  // The pass-0 indices of the fade uniforms (-1 when the technique has none).
  void FindFadeUniforms();
  // Applies the parameters, textures and culling of the description to the material.
  void ApplyMaterialDesc();

  // The keyframe of a particle age (the last one for ages past the life).
  const ParticleKeyframe& KeyframeAt(int32_t age) const {
    uint32_t index = static_cast<uint32_t>(age < 0 ? 0 : age) >> kKeyframeShift;
    if (index >= keyframes.size()) index = static_cast<uint32_t>(keyframes.size() - 1);
    return keyframes[index];
  }

  std::vector<ParticleKeyframe> keyframes;
  std::vector<std::array<uint16_t, 4>> texCoords;  // first corner u, v, second corner u, v
  uint32_t life = 0;
  std::shared_ptr<kovo::video::Material> material;
  ParticleMaterialDesc materialDesc;
  uint32_t facingMode = 0;
  uint32_t reserved = 0;
  int32_t startAngleMin = 0;
  int32_t startAngleMax = 0;
  bool randomSpinSign = false;
  uint32_t blendType = 0;
  float driftFactor = 0.0f;
  Vec3 facingAxis;
  Quat facingRotation;
  float lodDistance = 0.0f;
  float nearDistance = 0.0f;
  float farDistance = 0.0f;
  float fadeRange = 0.0f;
  float sizeVariation[2] = {0.0f, 0.0f};
  float spinVariation = 0.0f;
  bool hasSpinVariation = false;
  bool localSpace = false;
  int32_t cameraPositionUniform = -1;
  int32_t fadeDistancesUniform = -1;
};

using ParticleDefPtr = std::shared_ptr<ParticleDef>;

}  // namespace ps
