/*
 * Walks the segments of a JPEG in a single pass and checks its Huffman tables before a decoder
 * uses them. Table segments are measured and recorded as defined, and each scan header is compared
 * with the tables recorded so far, so the order of segments decides the result. When the data ends
 * early or does not begin as a JPEG, the walk stops with kFine, which means only that neither
 * table fault was found.
 */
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
constexpr uint32_t kMaxHuffmanSymbols = 256;
constexpr size_t kTableHeaderSize = 17;  // class and id, then 16 code counts

bool IsRestart(uint8_t marker) { return marker >= 0xD0 && marker <= 0xD7; }
// Markers without a length: TEM, the restarts, SOI and EOI.
bool IsStandalone(uint8_t marker) { return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9); }
size_t ReadBe16(const uint8_t* p) { return size_t{p[0]} << 8 | p[1]; }

}  // namespace

JpegCheck CheckJpegForLibrary(const uint8_t* bytes, size_t length) {
  if (bytes == nullptr) return JpegCheck::kFine;
  size_t at = 0;
  while (at < length && bytes[at] == kMarker) ++at;
  if (at == 0 || at >= length || bytes[at] != kStartOfImage) return JpegCheck::kFine;
  ++at;

  // Tables stay defined across scans, so a later scan may use one set before an earlier scan.
  bool defined[2][kTableIds] = {};  // DC, AC
  bool progressive = false;
  bool inScan = false;
  while (at < length) {
    if (bytes[at] != kMarker) {
      ++at;  // entropy-coded data of the last scan, or bytes the library skips
      continue;
    }
    while (at < length && bytes[at] == kMarker) ++at;
    if (at == length) break;
    const uint8_t marker = bytes[at++];
    // Inside scan data, FF 00 is a data byte 0xFF and restarts only divide the data, so neither
    // ends the scan.
    if (inScan && (marker == 0x00 || IsRestart(marker))) continue;  // stuffed byte or restart
    inScan = false;
    if (marker == kEndOfImage) break;
    if (marker == 0x00 || IsStandalone(marker)) continue;
    if (length - at < 2) break;
    // The length counts its own two bytes, so anything below 2 is impossible and would also make
    // the walk stand still or go back.
    const size_t segmentLength = ReadBe16(bytes + at);
    if (segmentLength < 2) {
      if (marker == kHuffmanTables) return JpegCheck::kBadHuffmanTable;
      break;  // the library refuses the file here
    }
    const size_t body = at + 2;
    const size_t segmentEnd = at + segmentLength;
    if (marker == kProgressiveFrame) progressive = true;
    if (marker == kHuffmanTables) {
      // Makes the count reads below stay inside the buffer; other segments get this test only
      // after the scan check.
      if (segmentEnd > length) return JpegCheck::kBadHuffmanTable;
      // One segment may hold several tables. With length 31, 29 bytes follow the length field: 17
      // of header and counts, leaving room for exactly 12 symbols.
      for (size_t table = body; table < segmentEnd;) {
        if (segmentEnd - table < kTableHeaderSize) return JpegCheck::kBadHuffmanTable;
        uint32_t symbols = 0;
        for (size_t i = 1; i <= 16; ++i) symbols += bytes[table + i];
        if (symbols > kMaxHuffmanSymbols || segmentEnd - table - kTableHeaderSize < symbols) {
          return JpegCheck::kBadHuffmanTable;
        }
        const uint32_t tableClass = bytes[table] >> 4, id = bytes[table] & 15;
        if (tableClass < 2 && id < kTableIds) defined[tableClass][id] = true;
        table += kTableHeaderSize + symbols;
      }
    }
    if (marker == kStartOfScan && body < length) {
      const uint32_t components = bytes[body];
      const size_t after = body + 1 + 2 * size_t{components};
      // The three bytes after the component list are spectral start, spectral end and the
      // approximation bits; a header cut short ends the walk.
      if (after + 3 > length) break;
      const uint8_t spectralStart = bytes[after];
      const uint8_t approximationHigh = bytes[after + 2] >> 4;
      // Progressive DC scans decode with DC tables (refinements with none), AC scans with AC
      // tables; sequential scans with both.
      const bool usesDc = !progressive || (spectralStart == 0 && approximationHigh == 0);
      const bool usesAc = !progressive || spectralStart != 0;
      for (uint32_t c = 0; c < components; ++c) {
        const uint8_t selectors = bytes[body + 2 + 2 * c];
        const uint32_t dc = selectors >> 4, ac = selectors & 15;
        // Selectors of 4 and above name no table tracked here, and the range test also keeps the
        // index inside the array.
        if (usesDc && dc < kTableIds && !defined[0][dc]) return JpegCheck::kUndefinedHuffmanTable;
        if (usesAc && ac < kTableIds && !defined[1][ac]) return JpegCheck::kUndefinedHuffmanTable;
      }
    }
    if (segmentEnd > length) break;
    at = segmentEnd;
    inScan = marker == kStartOfScan;
  }
  return JpegCheck::kFine;
}

}  // namespace kovo::video
