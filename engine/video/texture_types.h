#pragma once

// The value types of textures: pixel-format sizes, sampling settings,
// texture semantics of material samplers, and the kinds of image file a texture reads.

#include <cstdint>

#include "engine/video/texture.h"

namespace kovo::video {

// Pixel formats are the TextureFormat codes of engine/video/texture.h (0 to 44).
// Bytes per pixel of a texture created empty in the format; 0 when it cannot be created so.
uint32_t GetCreatableByteSize(uint32_t format);
// True for the block-compressed formats (PVRTC, ETC, DXT).
bool IsCompressedFormat(uint32_t format);
// True for the three depth formats.
bool IsDepthTextureFormat(uint32_t format);

enum TextureWrap : uint8_t { REPEAT = 0, CLAMP = 1 };
enum TextureFilter : uint8_t { NEAREST = 0, BILINEAR = 1, TRILINEAR = 2 };

// What a material sampler's texture stands for.
enum class TextureSemantic : uint8_t {
  Diffuse = 0,
  Ambient = 1,
  Bump = 2,
  SpecularCol = 3,
  SpecularLvl = 4,
  Glossiness = 5,
  SelfIllum = 6,
  Opacity = 7,
  FilterCol = 8,
  Reflection = 9,
  Refraction = 10,
  Displacement = 11,
  None = 12,
};

// Kind of image file, recognised from its first bytes.
enum class ImageType : uint8_t { Unknown = 0, PVR2 = 1, PVR3 = 2, TGA = 3, BMP = 4, PNG = 5, JPEG = 6, DDS = 7, PSD = 8 };

}  // namespace kovo::video
