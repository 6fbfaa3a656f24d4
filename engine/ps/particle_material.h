#pragma once

// The material side of particle definitions: the distance-fade shader texts given to every
// particle technique, and where particle textures come from.

#include <memory>

#include "engine/core/interned_string.h"

namespace kovo::video {
class Texture;
}

namespace ps {

// The fade texts of a blend type: the vertex text (the header and the vertex fade function) and
// the fragment fade function. Blend type 1 fades the alpha, types 0, 2 to 5 the colour; a type
// above 5 gets the header alone and no fragment text.
void GetFadeTexts(uint32_t blendType, kovo::String* vertexText, kovo::String* fragmentText);

// Names of the uniforms the fade texts declare.
inline constexpr const char* kCameraPositionUniform = "_ps_camera_position_";
inline constexpr const char* kFadeDistancesUniform = "_ps_min_camera_distances_";

// Where definitions fetch their textures by name; the default (and null) asks the engine's
// texture loader.
using TextureSource = std::shared_ptr<kovo::video::Texture> (*)(const kovo::String& name);
void SetTextureSource(TextureSource source);
TextureSource GetTextureSource();

}  // namespace ps
