#pragma once

// Avatar pictures as square power-of-two pixel buffers: the decode of downloaded or cached bytes
// and the squaring of a decoded picture. Buffers are sized in size_t and the decoder is asked for
// the picture's size before it allocates anything, so a header claiming a huge picture is refused
// instead of decoded.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace socialframework {

// The largest width or height of a picture taken as an avatar.
inline constexpr int32_t kDefaultAvatarSideLimit = 1024;

// A pixel buffer of texSize × texSize × components bytes, freed with delete[].
using AvatarPixels = std::unique_ptr<uint8_t[]>;

// Decodes PNG or JPEG bytes into a square texture buffer; null when the bytes do not decode or
// either side of the picture exceeds sideLimit. The outputs are written only on success.
AvatarPixels DecodeAvatarImage(const uint8_t* bytes, size_t length, int32_t* width, int32_t* height,
                               int32_t* texSize, int32_t* components,
                               int32_t sideLimit = kDefaultAvatarSideLimit);

// Turns a decoded picture of w × h pixels of c bytes into a square buffer: unchanged when it is
// already a power-of-two square, stretched to the larger side when that is a power of two, else
// copied into the top-left corner of the next power-of-two square filled with 255. Null for sides
// below 1, components outside 1..4 or a side over 1 << 15.
AvatarPixels MakeSquareTexture(const uint8_t* image, int32_t w, int32_t h, int32_t c, int32_t* texSize);

}  // namespace socialframework
