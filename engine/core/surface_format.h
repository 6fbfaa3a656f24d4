#pragma once

// The drawing-surface description of the video layer and its short format text ("T8888 D16 S8 A4"),
// the form in which render-target formats are written in data files.

#include <cstdint>

#include "engine/core/interned_string.h"

namespace kovo::video {

// Size and pixel formats of a drawing surface. Colour: 1 RGB 5-6-5, 2 RGBA 8-8-8-8, 3 RGBA half
// float, 4 RGBA float. Depth: 1 16-bit, 2 32-bit. Stencil: 1 or 2 8-bit. Antialiasing: 1 to 4 for
// 2, 4, 8 or 16 samples. 0 (or any other value) means none.
struct SurfaceDesc {
  int32_t width = 0;
  int32_t height = 0;
  int32_t colorFormat = 0;
  int32_t depthFormat = 0;
  int32_t stencilFormat = 0;
  int32_t antialiasing = 0;
};

// "T565", "T8888", "TRGBA_16F" or "TRGBA_32F", then " D16"/" D32", " S8" and " A2" to " A16" for
// the parts the surface has; unknown values add nothing (a surface with none of them gives null).
String DescribeSurfaceFormat(const SurfaceDesc& surface);

}  // namespace kovo::video
