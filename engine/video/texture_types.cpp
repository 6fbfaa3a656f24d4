/*
 * Answers questions about pixel formats by using the format code as an index into two parallel
 * tables, or by testing it against a range of codes. Both tables follow the order of the
 * TextureFormat codes, so a new code needs its entry at the same place in each.
 */
#include "engine/video/texture_types.h"

namespace kovo::video {
namespace {

// Bytes per pixel of a created texture by format code; 0: cannot be created empty.
constexpr uint8_t kCreateBytes[kTextureFormatCount] = {
    2, 0, 4, 2, 4, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2, 4, 4, 16, 12, 8, 4, 4, 4,
    8, 6, 4, 2, 2, 2, 16, 12, 8, 4, 8, 6, 4, 2, 16, 12, 8, 4, 8, 6, 4, 2,
};

// Statistics names by format code; "" for codes without one.
constexpr const char* kFormatNames[kTextureFormatCount] = {
    "RGBA_4444", "RGBA_5551", "RGBA_8888", "RGB_565",  "RGB_888",  "I_8",      "A_8",       "AI_88",
    "PVRTC2",    "PVRTC4",    "ETC",       "DXT1",     "DXT3",     "DXT5",     "DEPTH_HALF", "DEPTH_FULL",
    "DEPTH_STENCIL", "RGBA_32F", "RGB_32F", "RG_32F",  "R_32F",    "I_32F",    "A_32F",     "RGBA_16F",
    "RGB_16F",   "RG_16F",    "R_16F",     "I_16F",    "A_16F",    "",         "",          "RG_32I",
    "R_32I",     "",          "",          "RG_16I",   "R_16I",    "",         "",          "RG_32UI",
    "R_32UI",    "",          "",          "RG_16UI",  "R_16UI"};

}  // namespace

const char* GetTextureFormatName(uint32_t format) {
  return format < uint32_t(kTextureFormatCount) ? kFormatNames[format] : "";
}

// A code past the end gives 0, the same answer as a known format that cannot be created empty, so
// one test for 0 covers both.
uint32_t GetCreatableByteSize(uint32_t format) {
  return format < uint32_t(kTextureFormatCount) ? kCreateBytes[format] : 0;
}

// A range test, which holds only while the codes from kTexPVRTC2 to kTexDXT5 stay consecutive with
// no other format between them.
bool IsCompressedFormat(uint32_t format) { return format >= kTexPVRTC2 && format <= kTexDXT5; }

bool IsDepthTextureFormat(uint32_t format) { return format >= kTexDepthHalf && format <= kTexDepthStencil; }

}  // namespace kovo::video
