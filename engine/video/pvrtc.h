#pragma once

// Software decoder of PVRTC version 1 (2 and 4 bits per pixel), for GPUs without the format.

#include <cstddef>
#include <cstdint>

namespace kovo::video {

// Bytes of PVRTC data for an image of that size: whole words, at least 2 words per side.
uint64_t GetPVRTCByteSize(bool twoBitMode, int32_t width, int32_t height);

// Decodes width x height pixels of PVRTC data into destination as bytes red, green, blue, alpha.
// Images smaller than the format's least size (16 x 8 or 8 x 8) are decoded at that size and
// their top-left part copied out. False for an empty size or a source shorter than
// GetPVRTCByteSize.
bool DecompressPVRTC(const void* source, size_t sourceSize, bool twoBitMode, int32_t width, int32_t height,
                     uint8_t* destination);

}  // namespace kovo::video
