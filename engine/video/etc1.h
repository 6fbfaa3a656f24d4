#pragma once

// Software decoder of ETC1 (OES_compressed_ETC1_RGB8_texture), for GPUs without the format.

#include <cstddef>
#include <cstdint>

namespace kovo::video {

// Bytes of ETC1 data for an image of that size: 8 bytes per 4 x 4 block, sides rounded up.
uint64_t GetETC1ByteSize(int32_t width, int32_t height);

// Decodes width x height pixels into destination as bytes red, green, blue, 255. False for an
// empty size or a source shorter than GetETC1ByteSize.
bool DecompressETC1(const void* source, size_t sourceSize, int32_t width, int32_t height, uint8_t* destination);

}  // namespace kovo::video
