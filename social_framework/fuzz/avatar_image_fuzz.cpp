// Avatar pictures as a download or the disk cache hands them over: decoded and squared, and the
// squaring alone over the bytes read as a small picture.
#include <cstddef>
#include <cstdint>

#include "social_framework/avatar_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int32_t width = 0;
  int32_t height = 0;
  int32_t texSize = 0;
  int32_t components = 0;
  socialframework::DecodeAvatarImage(data, size, &width, &height, &texSize, &components);
  if (size >= 3) {
    // The first bytes give a picture of up to 32 × 32 pixels of 1 to 4 components from the rest.
    const int32_t w = data[0] % 32 + 1;
    const int32_t h = data[1] % 32 + 1;
    const int32_t c = data[2] % 4 + 1;
    if (size - 3 >= static_cast<size_t>(w) * static_cast<size_t>(h) * static_cast<size_t>(c)) {
      socialframework::MakeSquareTexture(data + 3, w, h, c, &texSize);
    }
  }
  return 0;
}
