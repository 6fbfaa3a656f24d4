// Avatar pictures: PNG and JPEG decoded by the engine's image library (whose checks keep damaged
// files away from the decoder), squared into a texture.

#include "social_framework/avatar_image.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "engine/video/image_file.h"

namespace socialframework {
namespace {

// Bounds the doubling in MakeSquareTexture: with a side of at most 32768, the padded side also
// stops at 32768 and stays within int32_t.
constexpr int32_t kLargestSquareSide = 1 << 15;

// Subtracting 1 flips the lowest set bit and those below it: 64 & 63 is 0, while 48 & 47 leaves
// 32. A side of 1 counts as a power of two.
bool IsPowerOfTwo(int32_t value) { return value > 0 && (value & (value - 1)) == 0; }

// Running out of memory gives a null pointer instead of an exception, so each caller tests the
// result.
AvatarPixels NewBuffer(size_t bytes) { return AvatarPixels(new (std::nothrow) uint8_t[bytes]); }

}  // namespace

// Examples of the three cases: 64 x 64 is copied as it is, 128 x 50 is stretched to 128 x 128, and
// 100 x 60 is placed in a 128 x 128 square.
AvatarPixels MakeSquareTexture(const uint8_t* image, int32_t w, int32_t h, int32_t c, int32_t* texSize) {
  if (image == nullptr || w < 1 || h < 1 || c < 1 || c > 4) return nullptr;
  const int32_t s = std::max(w, h);
  if (s > kLargestSquareSide) return nullptr;
  const size_t pixelBytes = static_cast<size_t>(c);

  if (w == h && IsPowerOfTwo(w)) {
    const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(w) * pixelBytes;
    AvatarPixels out = NewBuffer(bytes);
    if (!out) return nullptr;
    std::memcpy(out.get(), image, bytes);
    *texSize = w;
    return out;
  }

  const size_t side = static_cast<size_t>(s);
  if (IsPowerOfTwo(s)) {
    // Nearest neighbour: the source row and column scale by h / s and w / s in float.
    AvatarPixels out = NewBuffer(side * side * pixelBytes);
    if (!out) return nullptr;
    // For 128 x 50 the row scale is 50 / 128 = 0.390625, so output row 127 takes source row 49;
    // the column scale is 1.
    const float rowScale = static_cast<float>(h) / static_cast<float>(s);
    const float columnScale = static_cast<float>(w) / static_cast<float>(s);
    for (int32_t i = 0; i < s; ++i) {
      // The clamp keeps a float result that rounds up from reading past the last source row.
      const int32_t row = std::min(static_cast<int32_t>(rowScale * static_cast<float>(i)), h - 1);
      for (int32_t j = 0; j < s; ++j) {
        const int32_t column = std::min(static_cast<int32_t>(columnScale * static_cast<float>(j)), w - 1);
        const uint8_t* from = image + (static_cast<size_t>(row) * static_cast<size_t>(w) + static_cast<size_t>(column)) * pixelBytes;
        std::memcpy(out.get() + (static_cast<size_t>(i) * side + static_cast<size_t>(j)) * pixelBytes, from, pixelBytes);
      }
    }
    *texSize = s;
    return out;
  }

  // Starting at 2 is enough, since a side of 1 is a power of two and was handled above. For a side
  // of 100 the doubling ends at 128.
  int32_t a = 2;
  while (a < s) a *= 2;
  const size_t padded = static_cast<size_t>(a);
  AvatarPixels out = NewBuffer(padded * padded * pixelBytes);
  if (!out) return nullptr;
  // Done before the copy, so the area right of and below the picture holds 255 in each component.
  std::memset(out.get(), 255, padded * padded * pixelBytes);
  const size_t rowBytes = static_cast<size_t>(w) * pixelBytes;
  for (int32_t row = 0; row < h; ++row) {
    // Source rows are packed while output rows are wider: at 100 pixels in a 128 square, row 5 is
    // read from pixel 500 and written at pixel 640.
    std::memcpy(out.get() + static_cast<size_t>(row) * padded * pixelBytes, image + static_cast<size_t>(row) * rowBytes,
                rowBytes);
  }
  *texSize = a;
  return out;
}

AvatarPixels DecodeAvatarImage(const uint8_t* bytes, size_t length, int32_t* width, int32_t* height,
                               int32_t* texSize, int32_t* components, int32_t sideLimit) {
  if (bytes == nullptr || length == 0 || length > static_cast<size_t>(INT_MAX)) return nullptr;
  const kovo::video::ImageType type = kovo::video::DetectImageType(bytes, length);
  if (type != kovo::video::ImageType::PNG && type != kovo::video::ImageType::JPEG) return nullptr;
  int32_t w = 0;
  int32_t h = 0;
  int32_t c = 0;
  // The declared size first: a picture over the limit is never allocated.
  if (!kovo::video::ReadDecodedImageInfo(bytes, length, &w, &h, &c)) return nullptr;
  if (w < 1 || h < 1 || w > sideLimit || h > sideLimit) return nullptr;
  kovo::video::DecodedImage decoded;
  if (!decoded.Decode(bytes, length)) return nullptr;
  // From here the decoder's own sizes count, because they describe the pixel buffer; they are held
  // to the limit again before the buffer is read.
  w = decoded.GetWidth();
  h = decoded.GetHeight();
  c = decoded.GetComponents();
  int32_t side = 0;
  AvatarPixels out;
  if (w >= 1 && h >= 1 && w <= sideLimit && h <= sideLimit) out = MakeSquareTexture(decoded.GetPixels(), w, h, c, &side);
  if (!out) return nullptr;
  *width = w;
  *height = h;
  *texSize = side;
  *components = c;
  return out;
}

}  // namespace socialframework
