#pragma once

// A writer of particle effect files for the tests: plain records with sensible defaults that
// serialise to the file format, and a loader that reads the bytes back into a system.

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/ps/particle_system.h"
#include "data/writers/le_bytes.h"

namespace ps::test {

using Bytes = kovo::stream::testing::LeBytes;

struct KeyframeRecord {
  uint32_t argb = 0xFFFFFFFFu;
  float velocityFactor = 1.0f;
  float speedFactor = 1.0f;
  float size[2] = {1.0f, 1.0f};
  float pivot[2] = {0.5f, 0.5f};
  float spin = 0.0f;
  uint32_t firstCorner = 0x00000000u;   // u low, v high
  uint32_t secondCorner = 0xFFFFFFFFu;  // u low, v high
  uint16_t extra = 0;
};

struct DefinitionRecord {
  uint8_t localSpace = 0;
  float angleA = 0.0f, angleB = 0.0f;
  uint8_t randomSpinSign = 0;
  uint32_t facingMode = 0;
  uint32_t reserved = 0;
  float drift = 0.0f;
  float facingAxis[3] = {0.0f, 0.0f, 1.0f};
  float facingRotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float lod = 100.0f;
  float nearDistance = 0.0f;
  float farDistance = 1000.0f;
  float fadeRange = 1.0f;
  float sizeVariation[2] = {0.0f, 0.0f};
  float spinVariation = 0.0f;
  std::vector<KeyframeRecord> keyframes = std::vector<KeyframeRecord>(16);
  int64_t keyframeCountOverride = -1;  // written instead of the real count when >= 0
  uint32_t blendType = 0;
  std::string technique = "particle_additive";
  std::vector<std::pair<std::string, float>> parameters;
  std::vector<std::string> textures;
  uint8_t doubleSided = 0;
};

struct ShapeRecord {
  uint8_t tag = 's';
  uint32_t duration = 1000;
  uint32_t prewarm = 0;
  uint32_t windowA = 0, windowB = 1000;
  uint8_t loop = 0;
  float offset[3] = {0.0f, 0.0f, 0.0f};
  uint32_t count = 100;
  float speed = 1.0f;
  uint32_t mode = 0;
  std::vector<float> own = {1.0f, 3.14159265f, 0.0f, 0.0f, 0.0f, 1.0f};  // sphere radius 1, full

  static ShapeRecord Box(float x, float y, float z) {
    ShapeRecord s;
    s.tag = 'b';
    s.own = {x, y, z, 0, 0, 0, 1};
    return s;
  }
  static ShapeRecord Rectangle(float x, float y) {
    ShapeRecord s;
    s.tag = 'r';
    s.own = {x, y, 0, 0, 0, 1};
    return s;
  }
  static ShapeRecord Disk(float radius, float arc) {
    ShapeRecord s;
    s.tag = 'd';
    s.own = {radius, arc, 0, 0, 0, 1};
    return s;
  }
  static ShapeRecord Sphere(float radius, float cone) {
    ShapeRecord s;
    s.tag = 's';
    s.own = {radius, cone, 0, 0, 0, 1};
    return s;
  }
};

struct InfluenceRecord {
  uint8_t tag = 'g';
  Bytes fields;

  static InfluenceRecord Gravity(float strength);
  static InfluenceRecord Wind(float strength);
  static InfluenceRecord Force(const float rotation[4], float strength);
  static InfluenceRecord Magnet(float x, float y, float z, float strength, float limit);
  static InfluenceRecord Brownian(float a, float b, uint32_t c, uint32_t d);
};

struct EmitterRecord {
  DefinitionRecord def;
  ShapeRecord shape;
  std::vector<InfluenceRecord> influences;
};

std::vector<uint8_t> WriteEffect(const std::vector<EmitterRecord>& emitters, uint32_t version = 100);

// A system loaded from the bytes (named "test.ps"); empty when Load fails.
ParticleSystemPtr LoadEffect(const std::vector<uint8_t>& bytes);

}  // namespace ps::test
