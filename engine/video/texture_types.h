#pragma once

// The value types of textures: pixel formats with their names and sizes, sampling settings,
// texture semantics of material samplers, and the kinds of image file a texture reads.

#include <cstdint>

namespace kovo::video {

// Pixel format of a texture; the names are the ones the texture statistics print.
enum TextureFormat : uint8_t {
  RGBA_4444 = 0,
  RGBA_5551 = 1,
  RGBA_8888 = 2,
  RGB_565 = 3,
  RGB_888 = 4,
  I_8 = 5,
  A_8 = 6,
  AI_88 = 7,
  PVRTC2 = 8,
  PVRTC4 = 9,
  ETC = 10,
  DXT1 = 11,
  DXT3 = 12,
  DXT5 = 13,
  DEPTH_HALF = 14,
  DEPTH_FULL = 15,
  DEPTH_STENCIL = 16,
  RGBA_32F = 17,
  RGB_32F = 18,
  RG_32F = 19,
  R_32F = 20,
  I_32F = 21,
  A_32F = 22,
  RGBA_16F = 23,
  RGB_16F = 24,
  RG_16F = 25,
  R_16F = 26,
  I_16F = 27,
  A_16F = 28,
  RGBA_32I = 29,
  RGB_32I = 30,
  RG_32I = 31,
  R_32I = 32,
  RGBA_16I = 33,
  RGB_16I = 34,
  RG_16I = 35,
  R_16I = 36,
  RGBA_32UI = 37,
  RGB_32UI = 38,
  RG_32UI = 39,
  R_32UI = 40,
  RGBA_16UI = 41,
  RGB_16UI = 42,
  RG_16UI = 43,
  R_16UI = 44,
};
constexpr int kTextureFormatCount = 45;

// The statistics name of a format; "" for the unnamed codes and for codes above 44.
const char* GetTextureFormatName(uint32_t format);
// Bytes per pixel of a texture created empty in the format; 0 when it cannot be created so.
uint32_t GetCreatableByteSize(uint32_t format);
// True for the block-compressed formats (PVRTC, ETC, DXT).
bool IsCompressedFormat(uint32_t format);
// True for the three depth formats.
bool IsDepthFormat(uint32_t format);

enum TextureWrap : uint8_t { REPEAT = 0, CLAMP = 1 };
enum TextureFilter : uint8_t { NEAREST = 0, BILINEAR = 1, TRILINEAR = 2 };

// What a material sampler's texture stands for.
enum TextureSemantic : uint8_t {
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
