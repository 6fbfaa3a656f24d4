#pragma once

// The look of a ribbon trail ("TrailDef"): two colours, per-channel fade speeds, fade and
// shortening behaviour, texture looping, width, an optional force that bends and twists the
// ribbon, and the material to draw it with. The trail manager takes a definition's values as
// its trail parameters when a trail starts (ToTrailParams).

#include <cstdint>

#include "engine/core/math.h"
#include "engine/ext/trail_mgr.h"
#include "engine/video/material.h"
#include "game/level/game_entity.h"

class TrailDef : public GameEntity {
 public:
  KOVO_TYPE(TrailDef, GameEntity)

  // The values in the order the trail parameters take them, position for position.
  struct Values {
    uint32_t colour1 = 0xFFFFFFFFu;  // 0xAARRGGBB
    uint32_t colour2 = 0xFFFFFFFFu;
    float redFadeSpeed = 1.0f;
    float greenFadeSpeed = 1.0f;
    float blueFadeSpeed = 1.0f;
    float alphaFadeSpeed = 1.0f;
    float lengthReductionSpeed = 1.0f;
    float reserved[2] = {0.0f, 0.0f};
    float secondFadeLength = 0.0f;
    float startFadeLength = 0.0f;
    float widthMultiplier = 0.0f;
    kovo::video::Material material;
    uint8_t layer = 0;
    bool textureLoop = false;
    float loopLength = 0.0f;
    bool forceEnabled = false;
    float forceSpeed = 0.0f;
    float twistSpeed = 0.0f;
    float spreadSpeed = 0.0f;
    kovo::math::Vec3 forceDirection;
  };

  explicit TrailDef(const orlet::RecordClass* recordClass) : GameEntity(recordClass) {}

  // Reads the values; the force direction is the up axis (0, 1, 0) turned by the inverse of the
  // entity's rotation.
  void Init() override;
  // Resolves "Material": a material record's material (its passes loaded first when needed);
  // anything else leaves the material empty (logged).
  void Start() override;

  const Values& GetValues() const { return values_; }
  // The trail parameters of this definition, field by field in block order.
  kovo::TrailMgr::TrailParams ToTrailParams() const;

  // A colour of four channels of 0 to 255 (red, green, blue, alpha) as 0xAARRGGBB; each channel
  // is clamped to 0..255 (not a number: 0) before it is truncated.
  static uint32_t PackColour(const std::array<float, 4>& rgba);
  static uint8_t ColourChannel(float value);

 private:
  Values values_;
};
