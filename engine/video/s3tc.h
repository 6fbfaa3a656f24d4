#pragma once

// Software decoder of the S3TC formats DXT1, DXT3 and DXT5, for GPUs without them.

#include <cstddef>
#include <cstdint>

namespace kovo::video {

enum class S3tcFormat : uint8_t { DXT1, DXT3, DXT5 };

// Bytes of S3TC data for an image of that size: 8 (DXT1) or 16 bytes per 4 x 4 block.
uint64_t GetS3tcByteSize(S3tcFormat format, int32_t width, int32_t height);

// Decodes width x height pixels into destination as bytes red, green, blue, alpha. False for an
// empty size or a source shorter than GetS3tcByteSize.
bool DecompressS3tc(S3tcFormat format, const void* source, size_t sourceSize, int32_t width, int32_t height,
                    uint8_t* destination);

}  // namespace kovo::video
