#include "engine/core/surface_format.h"

#include <string>

namespace kovo::video {
namespace {

struct FormatName {
  int32_t value;
  const char* text;
};

constexpr FormatName kColorNames[] = {{1, "T565"}, {2, "T8888"}, {3, "TRGBA_16F"}, {4, "TRGBA_32F"}};
constexpr FormatName kDepthNames[] = {{1, " D16"}, {2, " D32"}};
constexpr FormatName kStencilNames[] = {{1, " S8"}, {2, " S8"}};
constexpr FormatName kAntialiasingNames[] = {{1, " A2"}, {2, " A4"}, {3, " A8"}, {4, " A16"}};

template <size_t kCount>
void AppendName(std::string& text, const FormatName (&names)[kCount], int32_t value) {
  for (const FormatName& name : names) {
    if (name.value == value) {
      text += name.text;
      return;
    }
  }
}

}  // namespace

String DescribeSurfaceFormat(const SurfaceDesc& surface) {
  std::string text;
  AppendName(text, kColorNames, surface.colorFormat);
  AppendName(text, kDepthNames, surface.depthFormat);
  AppendName(text, kStencilNames, surface.stencilFormat);
  AppendName(text, kAntialiasingNames, surface.antialiasing);
  return String(text.c_str());
}

}  // namespace kovo::video
