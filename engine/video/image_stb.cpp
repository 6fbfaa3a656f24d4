// The one copy of stb_image in the engine's video library: TGA, BMP, PNG, JPEG and PSD decoding
// from memory, on the engine allocator, with its functions kept private to this file.

#include <climits>
#include <cstring>
#include <vector>

#include "engine/core/memory.h"
#include "engine/video/image_file.h"

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_ONLY_PSD
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS 65536
#define STBI_MALLOC(size) kovo::AllocUninitialized(size)
#define STBI_REALLOC(block, size) kovo::Realloc(block, size)
#define STBI_FREE(block) kovo::Free(block)
#define STBI_ASSERT(x) ((void)0)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace kovo::video {
namespace {

uint32_t ReadBe16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t ReadBe32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// JPEG markers that stand alone, without a length: TEM, the restarts, SOI and EOI.
bool IsStandaloneMarker(uint8_t marker) { return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9); }
bool IsRestartMarker(uint8_t marker) { return marker >= 0xD0 && marker <= 0xD7; }
constexpr uint8_t kJpegEoi = 0xD9;
constexpr uint8_t kJpegSos = 0xDA;
constexpr uint8_t kJpegDht = 0xC4;
constexpr uint32_t kMaxHuffmanSymbols = 256;

// Checks every Huffman table segment of a JPEG: the image library trusts each table's 16 code
// counts and writes past its tables when they sum above 256. The walk follows the library's own
// reading: it skips bytes that are not markers, skips each segment by its length and the
// entropy-coded data after each scan up to the next real marker, and ends at EOI.
bool JpegTablesHold(const uint8_t* bytes, size_t length, size_t at) {
  bool inScan = false;
  while (at < length) {
    if (bytes[at] != 0xFF) {
      ++at;
      continue;
    }
    while (at < length && bytes[at] == 0xFF) ++at;
    if (at == length) break;
    const uint8_t marker = bytes[at++];
    if (inScan && (marker == 0x00 || IsRestartMarker(marker))) continue;  // stuffed byte or restart
    inScan = false;
    if (marker == kJpegEoi) break;
    if (marker == 0x00 || IsStandaloneMarker(marker)) continue;
    if (length - at < 2) break;
    const size_t segmentLength = ReadBe16(bytes + at);
    if (segmentLength < 2) {
      if (marker == kJpegDht) return false;
      break;  // the library refuses the file here
    }
    const size_t segmentEnd = at + segmentLength;
    if (marker == kJpegDht) {
      if (segmentEnd > length) return false;
      size_t table = at + 2;
      while (table < segmentEnd) {
        if (segmentEnd - table < 17) return false;
        uint32_t symbols = 0;
        for (size_t i = 1; i <= 16; ++i) symbols += bytes[table + i];
        if (symbols > kMaxHuffmanSymbols || segmentEnd - table - 17 < symbols) return false;
        table += 17 + symbols;
      }
    }
    if (segmentEnd > length) break;
    at = segmentEnd;
    inScan = marker == kJpegSos;
  }
  return true;
}

constexpr uint8_t kPngSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
constexpr size_t kPngChunkOverhead = 12;  // length, type and CRC

// The image library copies an IDAT chunk's data to the end of its buffer of image data, which is
// null before the first chunk: an empty first IDAT makes it copy to a null pointer. The file
// without its empty IDAT chunks decodes to the same image; null when the file has none.
std::vector<uint8_t> PngWithoutEmptyIdat(const uint8_t* bytes, size_t length) {
  std::vector<uint8_t> kept;
  size_t at = sizeof(kPngSignature);
  size_t copiedUpTo = 0;
  while (length - at >= kPngChunkOverhead) {
    const uint64_t chunkSize = kPngChunkOverhead + uint64_t(ReadBe32(bytes + at));
    const bool emptyIdat = chunkSize == kPngChunkOverhead && std::memcmp(bytes + at + 4, "IDAT", 4) == 0;
    if (emptyIdat) {
      if (kept.empty()) kept.reserve(length);
      kept.insert(kept.end(), bytes + copiedUpTo, bytes + at);
      copiedUpTo = at + kPngChunkOverhead;
    }
    if (chunkSize > length - at) break;
    at += size_t(chunkSize);
  }
  if (copiedUpTo == 0) return kept;
  kept.insert(kept.end(), bytes + copiedUpTo, bytes + length);
  return kept;
}

// The bytes the image library may be given: a JPEG whose tables would make it write out of
// bounds is refused; a PNG loses its empty IDAT chunks (into storage when any are dropped).
bool PrepareForLibrary(const uint8_t** bytes, size_t* length, std::vector<uint8_t>* storage) {
  // The library takes any number of fill bytes before SOI.
  size_t soi = 0;
  while (soi < *length && (*bytes)[soi] == 0xFF) ++soi;
  if (soi > 0 && soi < *length && (*bytes)[soi] == 0xD8) {
    if (JpegTablesHold(*bytes, *length, soi + 1)) return true;
    stbi__err("bad Huffman table", "Corrupt JPEG");
    return false;
  }
  if (*length >= sizeof(kPngSignature) && std::memcmp(*bytes, kPngSignature, sizeof(kPngSignature)) == 0) {
    *storage = PngWithoutEmptyIdat(*bytes, *length);
    if (!storage->empty()) {
      *bytes = storage->data();
      *length = storage->size();
    }
  }
  return true;
}

}  // namespace

bool ReadDecodedImageInfo(const uint8_t* bytes, size_t length, int32_t* width, int32_t* height,
                          int32_t* components) {
  if (!bytes || length == 0 || length > size_t(INT_MAX)) return false;
  std::vector<uint8_t> storage;
  if (!PrepareForLibrary(&bytes, &length, &storage)) return false;
  int w = 0, h = 0, comp = 0;
  if (!stbi_info_from_memory(bytes, int(length), &w, &h, &comp)) return false;
  if (w < 1 || h < 1 || w > GetMaxImageSize() || h > GetMaxImageSize()) return false;
  *width = w;
  *height = h;
  *components = comp;
  return true;
}

DecodedImage::~DecodedImage() { Reset(); }

void DecodedImage::Reset() {
  if (pixels_) stbi_image_free(pixels_);
  pixels_ = nullptr;
  width_ = height_ = components_ = 0;
}

bool DecodedImage::Decode(const uint8_t* bytes, size_t length) {
  Reset();
  int32_t w, h, comp;
  // The header decides first, so an oversized image is never decoded.
  if (!ReadDecodedImageInfo(bytes, length, &w, &h, &comp)) return false;
  std::vector<uint8_t> storage;
  if (!PrepareForLibrary(&bytes, &length, &storage)) return false;
  int dw = 0, dh = 0, dc = 0;
  stbi_uc* pixels = stbi_load_from_memory(bytes, int(length), &dw, &dh, &dc, 0);
  if (!pixels) return false;
  if (dw != w || dh != h || dc < 1 || dc > 4) {
    stbi_image_free(pixels);
    return false;
  }
  pixels_ = pixels;
  width_ = dw;
  height_ = dh;
  components_ = dc;
  return true;
}

const char* GetImageLibraryError() {
  const char* reason = stbi_failure_reason();
  return reason ? reason : "unknown image";
}

}  // namespace kovo::video
