#include "engine/video/texture_types.h"

namespace kovo::video {
namespace {

// Bytes per pixel of a created texture by format code; 0: cannot be created empty.
constexpr uint8_t kCreateBytes[kTextureFormatCount] = {
    2, 0, 4, 2, 4, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2, 4, 4, 16, 12, 8, 4, 4, 4,
    8, 6, 4, 2, 2, 2, 16, 12, 8, 4, 8, 6, 4, 2, 16, 12, 8, 4, 8, 6, 4, 2,
};

}  // namespace

uint32_t GetCreatableByteSize(uint32_t format) {
  return format < uint32_t(kTextureFormatCount) ? kCreateBytes[format] : 0;
}

bool IsCompressedFormat(uint32_t format) { return format >= kTexPVRTC2 && format <= kTexDXT5; }

bool IsDepthTextureFormat(uint32_t format) { return format >= kTexDepthHalf && format <= kTexDepthStencil; }

}  // namespace kovo::video
