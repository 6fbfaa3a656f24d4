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

uint32_t BigEndian(const uint8_t* bytes, int count) {
  uint32_t value = 0;
  for (int i = 0; i < count; ++i) value = value << 8 | bytes[i];
  return value;
}

// A JPEG Huffman table whose code counts sum above 256 (or run past its segment) makes the image
// library write past its tables, and a PNG whose first IDAT chunk is empty makes it copy from a
// null pointer. DecodedImage does not refuse either yet; until it does, such inputs are passed over
// here so that the run finds the faults it does not know.
bool ReachesKnownLibraryFault(const uint8_t* data, size_t size) {
  static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (size >= 8 && std::memcmp(data, kPng, 8) == 0) {
    for (size_t at = 8; at + 8 <= size;) {
      const uint32_t length = BigEndian(data + at, 4);
      if (std::memcmp(data + at + 4, "IDAT", 4) == 0) return length == 0;
      at += uint64_t{12} + length;
    }
    return false;
  }
  // The library takes fill bytes (0xFF) before any marker, the start of image included.
  size_t start = 0;
  while (start < size && data[start] == 0xFF) ++start;
  if (start == 0 || start >= size || data[start] != 0xD8) return false;
  for (size_t at = start + 1; at + 4 <= size;) {
    if (data[at] != 0xFF) {
      ++at;  // entropy-coded data of a scan
      continue;
    }
    const uint8_t marker = data[at + 1];
    if (marker == 0x00 || marker == 0xFF || marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += marker == 0xFF ? 1 : 2;
      continue;
    }
    const size_t end = at + 2 + BigEndian(data + at + 2, 2);
    if (marker == 0xC4) {
      for (size_t table = at + 4; table < end && table < size;) {
        if (table + 17 > end || table + 17 > size) return true;
        uint32_t sum = 0;
        for (int i = 1; i <= 16; ++i) sum += data[table + i];
        if (sum > 256 || table + 17 + sum > end) return true;
        table += 17 + sum;
      }
    }
    at = end;
  }
  return false;
}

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
  if (ReachesKnownLibraryFault(data, size)) return 0;
  if (ReadDecodedImageInfo(data, size, &width, &height, &components)) {
    DecodedImage image;
    if (image.Decode(data, size) && image.GetPixels() == nullptr) std::abort();
  }
  return 0;
}
