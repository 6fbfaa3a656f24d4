/*
 * Builds images in two steps: the pixel block is sized, checked and allocated first, and only then
 * is the record made around it. The record takes over the block and its destructor frees it.
 * Record allocation ends the process on failure instead of returning null, so the finished pixel
 * block has no failure path left to be released on.
 */
#include "libs/flinta/image.h"

#include "libs/flinta/log.h"

namespace flinta {

ImageBase::~ImageBase() { freeMemory(pixels_); }

int64_t ImageBase::pitchFor(Kind kind, int width) {
  if (width < 0) return -1;
  switch (kind) {
    case kRGB:
      // Rounds up to the next multiple of 4: width 5 gives 15 + 3 = 18, masked to 16, while width
      // 4 stays at 12.
      return (int64_t{3} * width + 3) & ~int64_t{3};
    case kRGBA:
      return int64_t{4} * width;
    case kAlpha:
      return width;
  }
  return -1;
}

uint8_t* ImageBase::allocatePixels(Kind kind, int width, int height, int* pitch) {
  const int64_t rowBytes = pitchFor(kind, width);
  // The limit itself is accepted: 4096 x 4096 RGBA is exactly 64 MiB and passes, one more row is
  // refused.
  if (rowBytes < 0 || height < 0 || rowBytes * height > kMaxPixelBytes) {
    logError("flinta: refusing a %d x %d image\n", width, height);
    return nullptr;
  }
  *pitch = static_cast<int>(rowBytes);
  // A zero width or height still yields a block, because allocMemory turns a zero-byte request
  // into one byte; an empty image is therefore not mistaken for a failure.
  return static_cast<uint8_t*>(allocMemory(static_cast<size_t>(rowBytes * height)));
}

template <class Image>
Image* createImage(ImageBase::Kind kind, int width, int height) {
  int pitch = 0;
  uint8_t* pixels = ImageBase::allocatePixels(kind, width, height, &pitch);
  if (!pixels) return nullptr;
  return new Image(kind, width, height, pitch, pixels);
}

ImageRGB* createImageRGB(int width, int height) { return createImage<ImageRGB>(ImageBase::kRGB, width, height); }

ImageRGBA* createImageRGBA(int width, int height) { return createImage<ImageRGBA>(ImageBase::kRGBA, width, height); }

ImageAlpha* createImageAlpha(int width, int height) { return createImage<ImageAlpha>(ImageBase::kAlpha, width, height); }

void ImageRGBA::setPixel(int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  // The coordinates are used as given, so the caller keeps them inside the image; x = 3 writes
  // bytes 12 to 15 of the row.
  uint8_t* p = row(y) + x * 4;
  p[0] = r;
  p[1] = g;
  p[2] = b;
  p[3] = a;
}

}  // namespace flinta
