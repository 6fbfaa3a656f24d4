#pragma once

// A render pass record ("renderpass"): for one pass of a material's technique, its shader
// values, blending preset, face culling, depth state and texture slots. Material records list
// them in pass order and apply them to their material's passes.

#include <cstdint>
#include <vector>

#include "engine/core/interned_string.h"
#include "engine/video/render_state.h"
#include "game/level/game_entity.h"

namespace kovo::video {
class Material;
}  // namespace kovo::video

// One blending preset: the name, the blend function and whether it turns depth writes off.
struct BlendPreset {
  const char* name;
  kovo::video::BlendFunc func;
};

class RenderPassRecord : public GameEntity {
 public:
  KOVO_TYPE(RenderPassRecord, GameEntity)

  explicit RenderPassRecord(const orlet::RecordClass* recordClass) : GameEntity(recordClass) {}

  // The preset of a text (ASCII case ignored), or null for an unknown text (blending off).
  static const BlendPreset* FindBlendPreset(const kovo::String& text);
  // Texture names that stand for "keep the slot as it is".
  static bool IsPlaceholderTexture(const kovo::String& name);

  // The values ("Values", "Vec2Values", "Vec3Values", "Vec4Values"; names "unused" skipped and
  // names the pass lacks ignored), the blending preset, the culling ("DoubleFace") and, when
  // "OverrideDepth" is true, "DepthTest" and "DepthWrite", onto that pass of material.
  static void ApplyToMaterial(const orlet::DataEntity& passRecord, kovo::video::Material& material, uint32_t pass);
  // Appends the "Textures" names (at most the pass's slot count) to nameList, and binds every
  // name that is not a placeholder and loads to its slot; a slot whose texture does not load
  // keeps what it had.
  static void LoadTextures(const orlet::DataEntity& passRecord, kovo::video::Material& material,
                           std::vector<kovo::String>& nameList, uint32_t pass);
};
