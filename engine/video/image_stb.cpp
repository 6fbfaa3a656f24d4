// The one copy of stb_image in the engine's video library: TGA, BMP, PNG and PSD decoding from
// memory, on the engine allocator, with its functions kept private to this file. JPEG headers are
// read here too; JPEG pixels come from libjpeg (image_jpeg_decode.cpp).

#include <climits>
#include <cstring>
#include <vector>

#include "engine/core/memory.h"
#include "engine/video/image_file.h"
#include "engine/video/image_jpeg.h"
#include "engine/video/image_png.h"
#include "engine/video/image_psd.h"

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

// The bytes the image library may be given: a JPEG or PNG that would make it read or write out of
// bounds is refused (with the reason GetImageLibraryError gives); a PNG loses its empty IDAT
// chunks (into storage when any are dropped).
bool PrepareForLibrary(const uint8_t** bytes, size_t* length, std::vector<uint8_t>* storage) {
  switch (CheckJpegForLibrary(*bytes, *length)) {
    case JpegCheck::kFine:
      break;
    case JpegCheck::kBadHuffmanTable:
      stbi__err("bad Huffman table", "Corrupt JPEG");
      return false;
    case JpegCheck::kUndefinedHuffmanTable:
      stbi__err("undefined huffman table", "Corrupt JPEG");
      return false;
  }
  if (!PreparePngForLibrary(*bytes, *length, storage)) {
    stbi__err("idat too long", "Corrupt PNG");
    return false;
  }
  if (!storage->empty()) {
    *bytes = storage->data();
    *length = storage->size();
  }
  return true;
}

// An uncompressed TGA shorter than its header says: the image library would read zeros past its
// end and give a picture black below the cut. A run-length coded one is judged by the library.
bool TgaCutShort(const uint8_t* bytes, size_t length) {
  if (DetectImageType(bytes, length) != ImageType::TGA) return false;
  const uint8_t type = bytes[2];
  if (type != 1 && type != 2 && type != 3) return false;
  auto read16 = [&](size_t at) { return uint64_t(bytes[at]) | uint64_t(bytes[at + 1]) << 8; };
  const uint64_t colourMap = bytes[1] == 1 ? read16(5) * ((bytes[7] + 7u) / 8u) : 0;
  const uint64_t pixels = read16(12) * read16(14) * ((bytes[16] + 7u) / 8u);
  return length < 18u + bytes[0] + colourMap + pixels;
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
  std::vector<uint8_t> matted;
  if (RaisePsdColoursToMatte(bytes, length, &matted)) {
    if (matted.size() > size_t(INT_MAX)) return false;
    bytes = matted.data();
    length = matted.size();
  }
  int dw = 0, dh = 0, dc = 0;
  stbi_uc* pixels = nullptr;
  if (IsJpegData(bytes, length)) {
    int32_t jw = 0, jh = 0, jc = 0;
    pixels = DecodeJpegPixels(bytes, length, &jw, &jh, &jc);
    if (!pixels) stbi__err(GetJpegError(), "Corrupt JPEG");
    dw = jw, dh = jh, dc = jc;
  } else if (TgaCutShort(bytes, length)) {
    stbi__err("cut short", "TGA cut short");
  } else {
    pixels = stbi_load_from_memory(bytes, int(length), &dw, &dh, &dc, 0);
  }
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
