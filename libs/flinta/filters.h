#pragma once

// Filter lists of placed characters (drop shadow, blur, glow, colour matrix), read from movie
// files and kept in a character's effect, and the software blur that the glyph cache uses for the
// shadows and glows of text on 1- and 4-byte images.

#include <cstdint>

#include "libs/flinta/array.h"
#include "libs/flinta/geometry.h"

namespace flinta {

class BitmapInfo;
class Stream;

struct Filter {
  enum Type : int32_t {
    kDropShadow = 0,
    kBlur = 1,
    kGlow = 2,
    kBevel = 3,
    kGradientGlow = 4,
    kConvolution = 5,
    kColorMatrix = 6,
    kGradientBevel = 7,
    kDisplacementMap = 8,
  };
  // Blur radii above this many pixels are taken as this many.
  static constexpr int kMaxBlurRadius = 255;

  int32_t type = kBlur;
  // Drop shadow and glow.
  RGBA color;
  float angle = 0;
  float distance = 0;
  // Drop shadow and glow: inner, knockout, and bit 7 of the flags value.
  uint8_t flagBytes[3] = {0, 0, 0};
  int32_t flags = 0;
  float strength = 0;
  // Blur, drop shadow and glow.
  float blurX = 0;
  float blurY = 0;
  // Blur passes; the glow keeps 1 here.
  int32_t passes = 0;
  // Colour matrix: entry [row][column] at column * 4 + row, and one offset per row.
  float matrix[16] = {};
  float offsets[4] = {};
  // Displacement map: the channel (0 red .. 3 alpha) read for each axis, the map's texture (not
  // owned: the filter object keeps the map's bitmap data), where the map starts and the scales.
  int16_t componentX = 0;
  int16_t componentY = 0;
  BitmapInfo* mapTexture = nullptr;
  float mapPointX = 0;
  float mapPointY = 0;
  float scaleX = 0;
  float scaleY = 0;
  float mapScaleX = 1;
  float mapScaleY = 1;
};

struct Effect {
  int32_t blendMode = 0;
  array<Filter> filters;
};

// A view of pixels that the software filters read or write.
struct ImageView {
  uint8_t* data = nullptr;
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t pitch = 0;
  int32_t bytesPerPixel = 1;
};

// Reads a filter list and appends the filters that are kept (drop shadow, blur, glow, colour
// matrix) to the effect. Bevel, gradient and convolution filters are consumed and dropped; an
// unknown type ends the list (the bytes after it cannot be interpreted). False for an unknown type.
bool readFilterList(Stream* in, Effect* effect);

// 2 * radius + 1 weights of a Gaussian with sigma radius / 2, summing to 1; nothing for a radius
// below 1.
void makeGaussianKernel(float* weights, int radius);

// Applies one filter from source into destination (same size and pixel format). A blur runs a
// horizontal then a vertical pass; the source serves as the second buffer, and the result always
// ends in the destination, so the two are separate buffers. A pass with a radius below 1 does
// nothing.
void applyFilter(const Filter& filter, ImageView* source, ImageView* destination);

// Whether a blur of 1-byte pixels adds eight lanes at a time, on processors with AVX2 (chosen at
// start), or four; the bytes are the same either way. Answers whether eight lanes are now used.
bool useWideBlurLanes(bool wanted);

}  // namespace flinta
