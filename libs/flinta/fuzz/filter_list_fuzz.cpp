// Fuzz target: any bytes read as a filter list, and every kept filter applied to small 1- and
// 4-byte images, must end without a crash, leak or out-of-bounds access.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "libs/flinta/file.h"
#include "libs/flinta/filters.h"
#include "libs/flinta/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  flinta::File* file = flinta::createMemoryFile(data, static_cast<int>(size));
  {
    flinta::Stream stream(file, false);
    stream.setDataEnd(static_cast<int>(size));
    flinta::Effect effect;
    flinta::readFilterList(&stream, &effect);
    for (const flinta::Filter& filter : effect.filters) {
      for (int bytesPerPixel : {1, 4}) {
        const int width = 7;
        const int height = 5;
        std::vector<uint8_t> a(static_cast<size_t>(width) * height * bytesPerPixel, 0x80);
        std::vector<uint8_t> b(a.size());
        flinta::ImageView source{a.data(), 0, 0, width, height, width * bytesPerPixel, bytesPerPixel};
        flinta::ImageView target{b.data(), 0, 0, width, height, width * bytesPerPixel, bytesPerPixel};
        flinta::applyFilter(filter, &source, &target);
      }
    }
  }
  delete file;
  return 0;
}
