#pragma once

// The OpenGL ES driver's debug options: process-wide values that the statistics viewer switches
// by name and the draw path reads without locks; a change takes effect at the next frame or draw.

#include <cstdint>

namespace kovo::video {

struct DriverOptions {
  bool disablePostEffectAA = false;
  bool forcePostEffectAA = false;
  bool disablePostEffect = false;
  bool disableBatching = false;
  bool forceCheckerTexture = false;
  bool showTextureLod = false;
  bool disableFog = false;
  bool wireframe = false;
  bool forceSmallViewport = false;
  bool alphaBlending = true;
  bool showModelLod = false;
  // Every frame drawn whole, also where it could be shown again from the last one's image.
  bool disableReusableDraws = false;
  int32_t forcedAnisotropy = -1;  // -1 not forced
  int32_t forcedFilter = -1;      // -1 not forced
};

// The one set of options of the process.
DriverOptions& GetDriverOptions();

}  // namespace kovo::video
