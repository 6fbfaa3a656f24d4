/*
 * Decodes one definition block into a ParticleDef and gives new particles their starting state.
 * Read takes the fields in strict file order, fills the keyframe tables once their count is
 * accepted, and collects the material in a local description. Only a block read to its end reaches
 * SetupMaterial and ApplyMaterialDesc; a false return can leave the plain fields and keyframes
 * already overwritten, but not the material.
 */
#include "engine/ps/particle_def.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/ps/particle_random.h"
#include "engine/stream/field_reader.h"

namespace ps {

namespace {

// The bytes ReadKeyframe consumes: 4 colour, 8 factors, 8 size, 8 pivot, 4 spin, 8 texture corners
// and 2 extra. It must change together with that function.
constexpr uint32_t kKeyframeRecordBytes = 42;
// A fade range of 0 would divide by zero in the fade shader.
constexpr float kMinFadeRange = 1.0e-3f;
constexpr float kSpinVariationEpsilon = 1.0e-5f;

void ReadKeyframe(StreamReader& reader, ParticleKeyframe& key, std::array<uint16_t, 4>& texCoords) {
  // The word has alpha on top, while the array is red first: 0x80FF4020 gives 255, 64, 32 and
  // alpha 128.
  const uint32_t argb = reader.U32();
  key.colour[0] = static_cast<uint8_t>(argb >> 16);
  key.colour[1] = static_cast<uint8_t>(argb >> 8);
  key.colour[2] = static_cast<uint8_t>(argb);
  key.colour[3] = static_cast<uint8_t>(argb >> 24);
  key.velocityFactor = reader.F32();
  key.speedFactor = reader.F32();
  reader.Floats(key.size, 2);
  reader.Floats(key.pivot, 2);
  key.spinSpeed = ToFixedAngle(reader.F32());
  const uint32_t first = reader.U32();
  const uint32_t second = reader.U32();
  // The low half of each word is u and the high half v, so 0x00100008 gives u 8, v 16.
  texCoords = {static_cast<uint16_t>(first), static_cast<uint16_t>(first >> 16), static_cast<uint16_t>(second),
               static_cast<uint16_t>(second >> 16)};
  key.extra = reader.U16();
  key.radius = (key.size[0] + key.size[1]) * 0.25f;
}

}  // namespace

ParticleDef::ParticleDef() = default;
ParticleDef::~ParticleDef() = default;

void ParticleDef::SetKeyframeCount(uint32_t n) {
  keyframes.resize(n);
  texCoords.resize(n, {0, 0, 0, 0});
  life = n * kKeyframeMs;
}

bool ParticleDef::Read(StreamReader& reader, const kovo::String& fileName) {
  localSpace = reader.U8() != 0;
  const float angleA = reader.F32();
  const float angleB = reader.F32();
  startAngleMin = ToFixedAngle(std::min(angleA, angleB));
  startAngleMax = ToFixedAngle(std::max(angleA, angleB));
  randomSpinSign = reader.U8() != 0;
  facingMode = reader.U32();
  reserved = reader.U32();
  driftFactor = reader.F32();
  facingAxis.x = reader.F32();
  facingAxis.y = reader.F32();
  facingAxis.z = reader.F32();
  facingRotation.x = reader.F32();
  facingRotation.y = reader.F32();
  facingRotation.z = reader.F32();
  facingRotation.w = reader.F32();
  lodDistance = reader.F32();
  nearDistance = reader.F32();
  farDistance = reader.F32();
  // Keeps the band at least one unit deep: near 10 and far 5 give far 11, and the fade range is
  // then cut to 0.5 at most.
  if (farDistance < nearDistance + 1.0f) farDistance = nearDistance + 1.0f;
  fadeRange = reader.F32();
  const float halfBand = (farDistance - nearDistance) * 0.5f;
  if (halfBand < fadeRange) fadeRange = halfBand;
  // The negated comparison also catches a NaN from the file, which would pass a plain less-than
  // test.
  if (!(fadeRange >= kMinFadeRange)) fadeRange = kMinFadeRange;
  reader.Floats(sizeVariation, 2);
  spinVariation = reader.F32();
  hasSpinVariation = std::fabs(spinVariation) > kSpinVariationEpsilon;

  const uint32_t keyframeCount = reader.U32();
  if (!reader.Ok()) {
    kovo::log::Print("Particle file %s: definition block cut short\n", fileName.c_str());
    return false;
  }
  // A definition without keyframes would have particles that read a keyframe of an empty table.
  if (keyframeCount == 0 || keyframeCount > kMaxKeyframes ||
      static_cast<uint64_t>(keyframeCount) * kKeyframeRecordBytes > reader.Remaining()) {
    kovo::log::Print("Particle file %s: bad keyframe count %u\n", fileName.c_str(), keyframeCount);
    return false;
  }
  SetKeyframeCount(keyframeCount);
  for (uint32_t i = 0; i < keyframeCount; ++i) ReadKeyframe(reader, keyframes[i], texCoords[i]);

  ParticleMaterialDesc desc;
  desc.blendType = reader.U32();
  desc.technique = reader.ReadString();
  const uint32_t parameterCount = reader.U16();
  for (uint32_t i = 0; i < parameterCount && reader.Ok(); ++i) {
    kovo::String name = reader.ReadString();
    const float value = reader.F32();
    desc.parameters.emplace_back(std::move(name), value);
  }
  const uint32_t textureCount = reader.U16();
  for (uint32_t i = 0; i < textureCount && reader.Ok(); ++i) {
    // Each texture name follows a block with its own 16-bit length, which is passed over.
    reader.Skip(reader.U16());
    desc.textures.push_back(reader.ReadString());
  }
  desc.doubleSided = reader.U8() != 0;
  if (!reader.Ok()) {
    kovo::log::Print("Particle file %s: material of a definition cut short\n", fileName.c_str());
    return false;
  }
  materialDesc = std::move(desc);
  // The technique must be in place first, since parameters and samplers are looked up in its pass
  // 0.
  SetupMaterial(materialDesc.technique, materialDesc.blendType);
  ApplyMaterialDesc();
  return true;
}

void ParticleDef::InitParticle(Particle& particle) const {
  particle.life = static_cast<int32_t>(life);
  particle.spinSign = 1;
  if (randomSpinSign && (ParticleRandom::Next31() & 0x8000u) != 0) particle.spinSign = -1;
  const int32_t lo = std::min(startAngleMin, startAngleMax);
  const int32_t hi = std::max(startAngleMin, startAngleMax);
  // Drawn even when both angles are equal, so the angle range does not change how many random
  // numbers a particle uses.
  const uint32_t r = ParticleRandom::Next31();
  if (lo != hi) {
    // The difference of two 32-bit angles can exceed 32 bits. The upper angle itself is never
    // drawn: with a span of 1000, a shifted draw of 2500 gives lo + 500.
    const int64_t span = static_cast<int64_t>(hi) - lo;
    particle.angle = static_cast<int32_t>(lo + static_cast<int64_t>(r >> 2) % span);
  } else {
    particle.angle = lo;
  }
}

}  // namespace ps
