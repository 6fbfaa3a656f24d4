// Fuzz target of image files as the textures read them, without OpenGL: recognition, the PVR and
// DDS header checks, the layout of their levels and the software decoders of every face, and the
// header read and decode of TGA, BMP, PNG, JPEG and PSD. Nothing may read outside the bytes, crash,
// leak or hang, and every face span lies inside the file.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/video/image_file.h"

namespace {

using namespace kovo::video;

// Sides stay small so that one input decodes in milliseconds under the sanitizers.
constexpr int32_t kFuzzMaxSide = 1024;

void DecodeContainer(const uint8_t* data, size_t size, const ImageLayout& layout) {
  const std::vector<FaceSpan> spans = LayoutFaces(layout);
  std::vector<uint8_t> rgba;
  for (size_t i = 0; i < spans.size(); ++i) {
    const FaceSpan& span = spans[i];
    if (span.offset > size || span.size > size - span.offset) std::abort();
    const uint32_t level = static_cast<uint32_t>(i / layout.faces);
    DecodeToRgba(layout, data + span.offset, span.size, LevelSide(layout.width, level),
                 LevelSide(layout.height, level), &rgba);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool limited = [] {
    SetMaxImageSize(kFuzzMaxSide);
    return true;
  }();
  (void)limited;

  DetectImageType(data, size);
  ImageLayout layout;
  const char* error = nullptr;
  if (ReadPvrHeader(data, size, &layout, &error)) DecodeContainer(data, size, layout);
  layout = ImageLayout();
  if (ReadDdsHeader(data, size, &layout, &error)) DecodeContainer(data, size, layout);

  int32_t width = 0, height = 0, components = 0;
  if (ReadDecodedImageInfo(data, size, &width, &height, &components)) {
    DecodedImage image;
    if (image.Decode(data, size) && image.GetPixels() == nullptr) std::abort();
  }
  return 0;
}
