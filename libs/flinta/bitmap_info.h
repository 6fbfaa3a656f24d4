#pragma once

// A texture the render handler made for the player, and the bitmap creation functions the movie
// loaders call. The render handler installs its creation through setBitmapCreator; without one
// every creation gives a 0 x 0 bitmap that draws nothing.

#include <cstdint>

#include "libs/flinta/player_string.h"
#include "libs/flinta/ref_counted.h"

namespace flinta {

class ImageBase;
class membuf;

class BitmapInfo : public RefCounted {
 public:
  BitmapInfo(int width, int height) : width_(width), height_(height) {}

  int width() const { return width_; }
  int height() const { return height_; }
  // The two texture values the host may replace with its own texture (an exported bitmap).
  uintptr_t texture[2] = {0, 0};
  // Texture-coordinate scale for a host texture larger than the bitmap.
  float uScale = 1.0f;
  float vScale = 1.0f;

 private:
  int width_;
  int height_;
};

// What a bitmap is made from.
struct BitmapDescriptor {
  enum Kind { kImage = 1, kNamedImage = 2, kNamedImageB = 3, kFile = 4, kSizeAndObject = 5, kRenderTarget = 6 };
  int kind = kImage;
  int width = 0;
  int height = 0;
  const ImageBase* image = nullptr;
  membuf* object = nullptr;
  String name;
};

using BitmapCreator = BitmapInfo* (*)(const BitmapDescriptor& descriptor);
// Process-wide; null removes it.
void setBitmapCreator(BitmapCreator creator);

// Each returns a new bitmap (never null: a 0 x 0 one when there is no creator or it failed).
// An empty bitmap of a size: an 8 x 8 single-channel image filled with 255.
BitmapInfo* createEmptyBitmap(int width, int height);
BitmapInfo* createBitmapFromImage(const ImageBase* image, const char* name);
// The size and a byte buffer whose format belongs to the handler.
BitmapInfo* createBitmapFromObject(int width, int height, membuf* object, const char* name);

}  // namespace flinta
