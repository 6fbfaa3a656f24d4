#pragma once

// Decoded pictures as simple records: RGB rows padded to 4 bytes, RGBA and one-byte alpha. The
// pixels are one allocMemory block of pitch * height bytes, freed with the record.

#include <cstdint>

#include "libs/flinta/memory.h"

namespace flinta {

class ImageBase {
 public:
  enum Kind { kRGB = 1, kRGBA = 2, kAlpha = 3 };
  // The largest pixel block an image may have: sizes come from movie files.
  static constexpr int64_t kMaxPixelBytes = int64_t{64} << 20;

  static void* operator new(size_t size) { return allocObject(size); }
  static void operator delete(void* block) { freeMemory(block); }

  ImageBase(const ImageBase&) = delete;
  ImageBase& operator=(const ImageBase&) = delete;
  virtual ~ImageBase();

  Kind kind() const { return kind_; }
  uint8_t* pixels() { return pixels_; }
  const uint8_t* pixels() const { return pixels_; }
  int width() const { return width_; }
  int height() const { return height_; }
  int pitch() const { return pitch_; }
  uint8_t* row(int y) { return pixels_ + static_cast<int64_t>(y) * pitch_; }

  // Bytes per row for a kind and width (RGB rows are padded to 4 bytes); -1 for a refused width.
  static int64_t pitchFor(Kind kind, int width);

 protected:
  ImageBase(Kind kind, int width, int height, int pitch, uint8_t* pixels)
      : kind_(kind), pixels_(pixels), width_(width), height_(height), pitch_(pitch) {}

  // The pixel block for an image of this kind and size; null when the size is refused or memory
  // ran out.
  static uint8_t* allocatePixels(Kind kind, int width, int height, int* pitch);

 private:
  Kind kind_;
  uint8_t* pixels_;
  int width_;
  int height_;
  int pitch_;

  template <class Image>
  friend Image* createImage(ImageBase::Kind kind, int width, int height);
};

class ImageRGB : public ImageBase {
  using ImageBase::ImageBase;
  template <class Image>
  friend Image* createImage(ImageBase::Kind kind, int width, int height);
};

class ImageRGBA : public ImageBase {
 public:
  void setPixel(int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a);

 private:
  using ImageBase::ImageBase;
  template <class Image>
  friend Image* createImage(ImageBase::Kind kind, int width, int height);
};

class ImageAlpha : public ImageBase {
  using ImageBase::ImageBase;
  template <class Image>
  friend Image* createImage(ImageBase::Kind kind, int width, int height);
};

// Null for a negative size, a block above kMaxPixelBytes or a failed allocation.
ImageRGB* createImageRGB(int width, int height);
ImageRGBA* createImageRGBA(int width, int height);
ImageAlpha* createImageAlpha(int width, int height);

}  // namespace flinta
