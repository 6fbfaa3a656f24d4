#include "engine/video/image_jpeg.h"

namespace kovo::video {

namespace {

constexpr uint8_t kMarker = 0xFF;
constexpr uint8_t kStartOfImage = 0xD8;
constexpr uint8_t kEndOfImage = 0xD9;
constexpr uint8_t kHuffmanTables = 0xC4;
constexpr uint8_t kStartOfScan = 0xDA;
constexpr uint8_t kProgressiveFrame = 0xC2;
constexpr uint32_t kTableIds = 4;

bool IsRestart(uint8_t marker) { return marker >= 0xD0 && marker <= 0xD7; }

}  // namespace

bool JpegScansHaveTheirTables(const uint8_t* bytes, size_t length) {
  // The image library takes fill bytes before any marker, the start of image included.
  if (bytes == nullptr) return true;
  size_t at = 0;
  while (at < length && bytes[at] == kMarker) ++at;
  if (at == 0 || at >= length || bytes[at] != kStartOfImage) return true;
  ++at;

  bool defined[2][kTableIds] = {};  // DC, AC
  bool progressive = false;
  while (at + 1 < length) {
    if (bytes[at] != kMarker) {
      ++at;  // entropy-coded data of the last scan, or bytes the library skips
      continue;
    }
    const uint8_t marker = bytes[at + 1];
    if (marker == kMarker || marker == 0x00 || IsRestart(marker)) {
      at += marker == kMarker ? 1 : 2;
      continue;
    }
    if (marker == kEndOfImage) break;
    if (at + 4 > length) break;
    const size_t segment = at + 4;
    const size_t end = at + 2 + (size_t{bytes[at + 2]} << 8 | bytes[at + 3]);
    if (marker == kProgressiveFrame) progressive = true;
    if (marker == kHuffmanTables) {
      for (size_t table = segment; table + 17 <= end && table + 17 <= length;) {
        const uint32_t tableClass = bytes[table] >> 4, id = bytes[table] & 15;
        if (tableClass < 2 && id < kTableIds) defined[tableClass][id] = true;
        uint32_t count = 0;
        for (int i = 1; i <= 16; ++i) count += bytes[table + i];
        table += 17 + count;
      }
    }
    if (marker == kStartOfScan && segment < length) {
      const uint32_t components = bytes[segment];
      const size_t after = segment + 1 + 2 * size_t{components};
      if (after + 3 > length) break;
      const uint8_t spectralStart = bytes[after];
      const uint8_t approximationHigh = bytes[after + 2] >> 4;
      // Progressive DC scans decode with DC tables (refinements with none), AC scans with AC
      // tables; sequential scans with both.
      const bool usesDc = !progressive || (spectralStart == 0 && approximationHigh == 0);
      const bool usesAc = !progressive || spectralStart != 0;
      for (uint32_t c = 0; c < components; ++c) {
        const uint8_t selectors = bytes[segment + 2 + 2 * c];
        const uint32_t dc = selectors >> 4, ac = selectors & 15;
        if (usesDc && dc < kTableIds && !defined[0][dc]) return false;
        if (usesAc && ac < kTableIds && !defined[1][ac]) return false;
      }
    }
    at = end;
  }
  return true;
}

}  // namespace kovo::video
