/*
 * Recognises image files by content, turns PVR and DDS headers into a checked ImageLayout, and
 * from that layout finds and decodes the faces of each level. Both header readers pass their sizes
 * through CheckContainer, so a layout they accept has sides within the current maximum, a possible
 * level count and 1 or 6 faces. LayoutFaces then turns the layout into file offsets, and
 * DecodeToRgba converts the bytes of one such span to RGBA8888. GetFaceByteSize is the shared
 * measure of a face, so offsets and decoding agree on it. The only state shared between calls that
 * affects results is the atomic maximum side.
 */
#include "engine/video/image_file.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>

#include "engine/video/etc1.h"
#include "engine/video/pvrtc.h"
#include "engine/video/s3tc.h"

namespace kovo::video {
namespace {

std::atomic<int32_t> g_maxImageSize{kDefaultMaxTextureSize};

// Assembles the value byte by byte, lowest first, so neither the alignment of p nor the byte order
// of the machine matters. The caller must already know that four bytes are there.
uint32_t Read32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint32_t Read16(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8); }

// Puts the first character in the lowest byte, so the result equals Read32 of the same four
// characters in a file: 'D','X','T','1' gives 0x31545844.
constexpr uint32_t FourCC(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) | (uint32_t(uint8_t(b)) << 8) | (uint32_t(uint8_t(c)) << 16) |
         (uint32_t(uint8_t(d)) << 24);
}

// Number of levels of the full chain of a size: floor(log2(max side)) + 1.
uint32_t FullChainLevels(int32_t width, int32_t height) {
  // A side of 1024 has bit width 11, and its chain 1024, 512, ..., 1 has 11 levels. Callers check
  // the sides first, so the larger one is positive here.
  return uint32_t(std::bit_width(uint32_t(std::max(width, height))));
}

bool SideAccepted(uint32_t side) { return side >= 1 && side <= uint32_t(GetMaxImageSize()); }

// Pixel formats of PVR files: version 2 pixel types, and the version 3 format (channel letters in
// the low word with bit counts in the high word for uncompressed data, a number otherwise).
struct PvrFormatRow {
  TextureFormat format;
  uint32_t v2Types[2];
  uint32_t v3Low;
  uint32_t v3High;
  bool hasAlpha;
};
constexpr uint32_t kNoType = 0xFFFFFFFF;
// The high word holds one bit count per channel, the first letter's in the lowest byte: 0x00050605
// with 'r','g','b' reads as 5 red, 6 green and 5 blue bits.
constexpr PvrFormatRow kPvrFormats[] = {
    {kTexRGBA4444, {0x10, kNoType}, FourCC('r', 'g', 'b', 'a'), 0x04040404, true},
    {kTexRGBA5551, {0x11, kNoType}, FourCC('r', 'g', 'b', 'a'), 0x01050505, true},
    {kTexRGBA8888, {0x12, kNoType}, FourCC('r', 'g', 'b', 'a'), 0x08080808, true},
    {kTexRGB565, {0x13, kNoType}, FourCC('r', 'g', 'b', 0), 0x00050605, false},
    {kTexRGB888, {0x15, kNoType}, FourCC('r', 'g', 'b', 0), 0x00080808, false},
    {kTexI8, {0x16, kNoType}, FourCC('i', 0, 0, 0), 0x00000008, false},
    {kTexA8, {0x1B, kNoType}, FourCC('a', 0, 0, 0), 0x00000008, true},
    {kTexAI88, {0x17, kNoType}, FourCC('a', 'i', 0, 0), 0x00000808, true},
};

struct PvrCompressedRow {
  TextureFormat format;
  uint32_t v2Types[2];
  uint32_t v3Numbers[2];  // without alpha, with alpha
};
constexpr PvrCompressedRow kPvrCompressed[] = {
    {kTexPVRTC2, {0x0C, 0x18}, {0, 1}},
    {kTexPVRTC4, {0x0D, 0x19}, {2, 3}},
    {kTexETC, {0x36, kNoType}, {6, kNoType}},
    {kTexDXT1, {kNoType, kNoType}, {kNoType, 7}},
    {kTexDXT3, {kNoType, kNoType}, {kNoType, 9}},
    {kTexDXT5, {kNoType, kNoType}, {kNoType, 11}},
};

bool FindPvr2Format(uint32_t type, uint32_t flags, ImageLayout* layout) {
  for (const PvrFormatRow& row : kPvrFormats) {
    // ReadPvr2 passes a type masked to 8 bits, so kNoType can never match it.
    if (row.v2Types[0] == type) {
      layout->format = row.format;
      layout->hasAlpha = row.hasAlpha;
      return true;
    }
  }
  for (const PvrCompressedRow& row : kPvrCompressed) {
    if (row.v2Types[0] == type || row.v2Types[1] == type) {
      layout->format = row.format;
      // The version 2 type alone does not settle alpha for compressed data: for PVRTC it comes
      // from flag 0x8000, and ETC has none.
      layout->hasAlpha = (row.format == kTexPVRTC2 || row.format == kTexPVRTC4) && (flags & 0x8000) != 0;
      return true;
    }
  }
  return false;
}

bool FindPvr3Format(uint32_t low, uint32_t high, ImageLayout* layout) {
  // A nonzero high word means low holds channel letters, and both words must match a row. With a
  // zero high word, low is a compressed format number, and its column in the table decides alpha:
  // 2 is kTexPVRTC4 without alpha, 3 the same format with it.
  if (high != 0) {
    for (const PvrFormatRow& row : kPvrFormats) {
      if (row.v3Low == low && row.v3High == high) {
        layout->format = row.format;
        layout->hasAlpha = row.hasAlpha;
        return true;
      }
    }
    return false;
  }
  for (const PvrCompressedRow& row : kPvrCompressed) {
    for (int alpha = 0; alpha < 2; ++alpha) {
      if (row.v3Numbers[alpha] == low) {
        layout->format = row.format;
        layout->hasAlpha = alpha == 1;
        return true;
      }
    }
  }
  return false;
}

// The checks both containers share once the header fields are known.
bool CheckContainer(ImageLayout* layout, uint32_t width, uint32_t height, uint32_t levels, uint32_t faces,
                    const char** error) {
  // Must come first: it makes the casts to int32_t below lossless and gives FullChainLevels
  // positive sides.
  if (!SideAccepted(width) || !SideAccepted(height)) {
    *error = "image side is 0 or above the maximum texture size";
    return false;
  }
  layout->width = int32_t(width);
  layout->height = int32_t(height);
  // For 256 x 64 the longer side allows 9 levels, so a header claiming 10 is refused.
  if (levels < 1 || levels > FullChainLevels(layout->width, layout->height)) {
    *error = "impossible number of mip levels";
    return false;
  }
  if (faces != 1 && faces != 6) {
    *error = "number of faces is neither 1 nor 6";
    return false;
  }
  if (faces == 6 && width != height) {
    *error = "cube map faces are not square";
    return false;
  }
  layout->levels = levels;
  layout->faces = faces;
  layout->isCubeMap = faces == 6;
  return true;
}

// Reads up to byte 52 without a length check of its own; ReadPvrHeader has made sure the header is
// there.
bool ReadPvr2(const uint8_t* bytes, ImageLayout* layout, const char** error) {
  const uint32_t flags = Read32(bytes + 16);
  const uint32_t faces = Read32(bytes + 48);
  // Refuses a cube flag without six surfaces. The reverse passes: six surfaces without the flag
  // are still marked as a cube map by CheckContainer.
  if ((flags & 0x1000) && faces != 6) {
    *error = "PVR cube map without six surfaces";
    return false;
  }
  layout->type = ImageType::PVR2;
  layout->dataOffset = kPvrHeaderSize;
  // The field counts the levels below level 0; its largest value would wrap to 0 levels.
  const uint64_t levels = uint64_t(Read32(bytes + 12)) + 1;
  // The sum is 64 bits wide, so a field of 0xFFFFFFFF gives 4294967296 and fails here, and the
  // cast back to 32 bits below loses nothing.
  if (levels > 32) {
    *error = "impossible number of mip levels";
    return false;
  }
  if (!CheckContainer(layout, Read32(bytes + 8), Read32(bytes + 4), uint32_t(levels), faces, error)) return false;
  if (!FindPvr2Format(flags & 0xFF, flags, layout)) {
    *error = "unknown PVR pixel type";
    return false;
  }
  return true;
}

bool ReadPvr3(const uint8_t* bytes, size_t length, ImageLayout* layout, const char** error) {
  layout->type = ImageType::PVR3;
  const uint64_t metadata = Read32(bytes + 48);
  // Metadata lies between header and pixels. It is held in 64 bits so that adding the header size
  // cannot wrap around and slip past this test.
  if (kPvrHeaderSize + metadata > length) {
    *error = "PVR metadata runs past the end of the file";
    return false;
  }
  layout->dataOffset = kPvrHeaderSize + metadata;
  if (!CheckContainer(layout, Read32(bytes + 28), Read32(bytes + 24), Read32(bytes + 44), Read32(bytes + 40), error))
    return false;
  if (!FindPvr3Format(Read32(bytes + 8), Read32(bytes + 12), layout)) {
    *error = "unknown PVR pixel format";
    return false;
  }
  return true;
}

// Bit position and width of a channel mask.
void MaskShape(uint32_t mask, uint32_t* shift, uint32_t* maximum) {
  *shift = mask ? uint32_t(std::countr_zero(mask)) : 0;
  *maximum = mask >> *shift;
}

// Reads width * height * maskedBytes bytes of source without checking; DecodeToRgba has compared
// the source size with exactly that amount.
bool DecodeMasked(const ImageLayout& layout, const uint8_t* source, int32_t width, int32_t height, uint8_t* out) {
  uint32_t shifts[4], maxima[4];
  for (int i = 0; i < 4; ++i) MaskShape(layout.masks[i], &shifts[i], &maxima[i]);
  const size_t pixels = size_t(width) * height;
  for (size_t p = 0; p < pixels; ++p) {
    uint32_t value = 0;
    // Builds the pixel with its first byte lowest, the order the masks are written for.
    for (uint32_t b = 0; b < layout.maskedBytes; ++b) value |= uint32_t(source[p * layout.maskedBytes + b]) << (8 * b);
    uint8_t channels[4];
    for (int i = 0; i < 4; ++i) {
      if (maxima[i] == 0) {
        // A channel without a mask becomes 0, except alpha, which becomes opaque.
        channels[i] = i == 3 ? 255 : 0;
      } else {
        const uint32_t v = (value & layout.masks[i]) >> shifts[i];
        // Scales to 0..255 with rounding. A 5-bit channel has maximum 31, so 16 becomes (16 * 255
        // + 15) / 31 = 132 and 31 becomes 255. The 64-bit product keeps a channel as wide as 32
        // bits from overflowing.
        channels[i] = uint8_t((uint64_t(v) * 255 + maxima[i] / 2) / maxima[i]);
      }
    }
    if (layout.luminance) channels[1] = channels[2] = channels[0];
    std::memcpy(out + p * 4, channels, 4);
  }
  return true;
}

}  // namespace

// Values below 1 are raised to 1, so the limit never refuses every size. Relaxed order is enough
// because no other data is published through this number.
void SetMaxImageSize(int32_t side) { g_maxImageSize.store(std::max(side, 1), std::memory_order_relaxed); }
int32_t GetMaxImageSize() { return g_maxImageSize.load(std::memory_order_relaxed); }

// TGA has no leading signature, so it is recognised by plausible header fields. Testing it before
// the formats below takes nothing from them, since the second byte of their signatures is above 1
// and fails the TGA test.
ImageType DetectImageType(const uint8_t* bytes, size_t length) {
  if (!bytes || length == 0) return ImageType::Unknown;
  if (length > kPvrHeaderSize) {
    if (Read32(bytes) == kPvrHeaderSize && std::memcmp(bytes + 44, "PVR!", 4) == 0) return ImageType::PVR2;
    if (Read32(bytes) == kPvr3Version) return ImageType::PVR3;
  }
  if (length >= 18) {
    const uint8_t type = bytes[2], bits = bytes[16];
    const bool knownType = type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11;
    const bool knownBits = bits == 8 || bits == 16 || bits == 24 || bits == 32;
    if (bytes[1] <= 1 && knownType && Read16(bytes + 12) != 0 && Read16(bytes + 14) != 0 && knownBits)
      return ImageType::TGA;
  }
  if (length >= 18 && bytes[0] == 'B' && bytes[1] == 'M') {
    const uint32_t headerSize = Read32(bytes + 14);
    if (headerSize == 12 || headerSize == 40 || headerSize == 56 || headerSize == 108 || headerSize == 124)
      return ImageType::BMP;
  }
  static constexpr uint8_t kPngSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
  if (length >= 8 && std::memcmp(bytes, kPngSignature, 8) == 0) return ImageType::PNG;
  // A JPEG may start with several 0xFF fill bytes, so FF FF D8 is accepted as well as FF D8.
  if (bytes[0] == 0xFF) {
    size_t i = 1;
    while (i < length && bytes[i] == 0xFF) ++i;
    if (i < length && bytes[i] == 0xD8) return ImageType::JPEG;
  }
  if (length >= 8 && std::memcmp(bytes, "DDS ", 4) == 0 && Read32(bytes + 4) == 124) return ImageType::DDS;
  if (length >= 4 && std::memcmp(bytes, "8BPS", 4) == 0) return ImageType::PSD;
  return ImageType::Unknown;
}

// The layout is reset first and filled as the checks proceed, so after a failure it can hold some
// of the header's values; use it only when the result is true.
bool ReadPvrHeader(const uint8_t* bytes, size_t length, ImageLayout* layout, const char** error) {
  static const char* ignored;
  // Gives the error writes here and in the helpers a valid target when the caller wants no reason.
  if (!error) error = &ignored;
  *layout = ImageLayout();
  layout->fileLength = length;
  if (!bytes || length < kPvrHeaderSize) {
    *error = "PVR header is shorter than 52 bytes";
    return false;
  }
  if (Read32(bytes) == kPvrHeaderSize && std::memcmp(bytes + 44, "PVR!", 4) == 0)
    return ReadPvr2(bytes, layout, error);
  if (Read32(bytes) == kPvr3Version) return ReadPvr3(bytes, length, layout, error);
  *error = "not a PVR header";
  return false;
}

bool ReadDdsHeader(const uint8_t* bytes, size_t length, ImageLayout* layout, const char** error) {
  static const char* ignored;
  if (!error) error = &ignored;
  // Four bytes of magic plus the 124-byte header, whose own size field is tested below.
  constexpr size_t kDdsHeaderSize = 128;
  *layout = ImageLayout();
  layout->fileLength = length;
  layout->type = ImageType::DDS;
  layout->dataOffset = kDdsHeaderSize;
  if (!bytes || length < kDdsHeaderSize || std::memcmp(bytes, "DDS ", 4) != 0 || Read32(bytes + 4) != 124 ||
      Read32(bytes + 76) != 32) {
    *error = "DDS header is short or malformed";
    return false;
  }
  constexpr uint32_t kAlphaPixels = 0x1, kAlpha = 0x2, kFourCC = 0x4, kRgb = 0x40, kLuminance = 0x20000;
  constexpr uint32_t kCubeMap = 0x200, kAllFaces = 0xFC00, kVolume = 0x200000;
  const uint32_t caps2 = Read32(bytes + 112);
  if (caps2 & kVolume) {
    *error = "DDS volume textures are not supported";
    return false;
  }
  if ((caps2 & kCubeMap) && (caps2 & kAllFaces) != kAllFaces) {
    *error = "DDS cube map without all six faces";
    return false;
  }
  const uint32_t mipCount = Read32(bytes + 28);
  // A mip count of 0 is taken as one level. Height is stored before width, at offsets 12 and 16.
  if (!CheckContainer(layout, Read32(bytes + 16), Read32(bytes + 12), std::max<uint32_t>(mipCount, 1),
                      (caps2 & kCubeMap) ? 6 : 1, error))
    return false;

  const uint32_t pixelFlags = Read32(bytes + 80);
  // A compression code takes precedence: the bit count and masks are not looked at, and source
  // stays Raw.
  if (pixelFlags & kFourCC) {
    const uint32_t fourCC = Read32(bytes + 84);
    if (fourCC == FourCC('D', 'X', 'T', '1')) layout->format = kTexDXT1;
    else if (fourCC == FourCC('D', 'X', 'T', '3')) layout->format = kTexDXT3;
    else if (fourCC == FourCC('D', 'X', 'T', '5')) layout->format = kTexDXT5;
    else {
      *error = "unsupported DDS compression";
      return false;
    }
    layout->hasAlpha = true;
    return true;
  }
  const uint32_t bitCount = Read32(bytes + 88);
  if (!(pixelFlags & (kRgb | kLuminance | kAlpha)) ||
      (bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)) {
    *error = "unsupported DDS pixel format";
    return false;
  }
  // The format names the decoded result, while maskedBytes describes the file: a 4 x 4 face of
  // 16-bit pixels takes 32 bytes there and 64 once decoded.
  layout->source = PixelSource::Masked;
  layout->format = kTexRGBA8888;
  layout->maskedBytes = bitCount / 8;
  layout->luminance = (pixelFlags & kLuminance) != 0;
  for (int i = 0; i < 4; ++i) layout->masks[i] = Read32(bytes + 92 + 4 * i);
  // Without an alpha flag the alpha mask field is ignored, so the pixels decode as opaque.
  if (!(pixelFlags & (kAlphaPixels | kAlpha))) layout->masks[3] = 0;
  // Alpha-only pixels keep just the alpha mask, so their colours decode to 0.
  if ((pixelFlags & kAlpha) && !(pixelFlags & (kRgb | kLuminance))) layout->masks[0] = layout->masks[1] = layout->masks[2] = 0;
  // For 24-bit pixels this is 0xFFFFFF. A mask bit above the pixel could never be set in a value
  // but would raise the channel's maximum, so the scaling in DecodeMasked would come out too dark.
  const uint64_t usable = bitCount == 32 ? 0xFFFFFFFFull : (1ull << bitCount) - 1;
  for (uint32_t mask : layout->masks) {
    if (mask & ~usable) {
      *error = "DDS channel mask outside the pixel";
      return false;
    }
  }
  layout->hasAlpha = layout->masks[3] != 0;
  return true;
}

uint32_t ClampLod(uint32_t lod, uint32_t extraLevels) {
  // With 3 levels below level 0 the highest start is 2, leaving levels 2 and 3. With 0 or 1 extra
  // levels the start is always 0.
  const uint32_t highest = extraLevels >= 2 ? extraLevels - 1 : 0;
  return std::min(lod, highest);
}

int32_t LevelSide(int32_t side, uint32_t level) {
  // Shifting a 32-bit value by 32 or more is undefined; from level 31 on, any positive side has
  // reached 1 anyway.
  if (level >= 31) return 1;
  return std::max(side >> level, 1);
}

uint64_t GetLevelByteSize(TextureFormat format, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return 0;
  // Multiplied in 64 bits, so large sides cannot overflow the 32-bit range.
  const uint64_t pixels = uint64_t(width) * uint64_t(height);
  switch (format) {
    case kTexRGBA8888: return pixels * 4;
    case kTexRGB888: return pixels * 3;
    case kTexRGBA4444:
    case kTexRGBA5551:
    case kTexRGB565:
    case kTexAI88: return pixels * 2;
    case kTexI8:
    case kTexA8: return pixels;
    case kTexPVRTC2: return GetPVRTCByteSize(true, width, height);
    case kTexPVRTC4: return GetPVRTCByteSize(false, width, height);
    case kTexETC: return GetETC1ByteSize(width, height);
    case kTexDXT1: return GetS3tcByteSize(S3tcFormat::DXT1, width, height);
    case kTexDXT3: return GetS3tcByteSize(S3tcFormat::DXT3, width, height);
    case kTexDXT5: return GetS3tcByteSize(S3tcFormat::DXT5, width, height);
    default: return 0;
  }
}

uint64_t GetFaceByteSize(const ImageLayout& layout, int32_t width, int32_t height) {
  // Masked pixels are measured as stored in the file, not in the RGBA8888 that layout.format
  // names.
  if (layout.source == PixelSource::Masked) {
    if (width <= 0 || height <= 0) return 0;
    return uint64_t(width) * uint64_t(height) * layout.maskedBytes;
  }
  return GetLevelByteSize(layout.format, width, height);
}

std::vector<FaceSpan> LayoutFaces(const ImageLayout& layout) {
  std::vector<FaceSpan> spans;
  uint64_t offset = layout.dataOffset;
  for (uint32_t level = 0; level < layout.levels; ++level) {
    const uint64_t size = GetFaceByteSize(layout, LevelSide(layout.width, level), LevelSide(layout.height, level));
    // The order matters: a zero size would divide by zero, and an offset past the end would wrap
    // the subtraction. Dividing instead of multiplying avoids overflow. With 100 bytes left and
    // 16-byte faces, 100 / 16 = 6 still admits a cube level; with 95 left it is 5 and the level is
    // dropped whole.
    if (size == 0 || offset > layout.fileLength || (layout.fileLength - offset) / size < layout.faces) break;
    for (uint32_t face = 0; face < layout.faces; ++face) {
      spans.push_back({offset, size});
      offset += size;
    }
  }
  return spans;
}

bool DecodeToRgba(const ImageLayout& layout, const uint8_t* source, uint64_t sourceSize, int32_t width,
                  int32_t height, std::vector<uint8_t>* rgba) {
  if (!source || width <= 0 || height <= 0) return false;
  // Has to precede the resize and the decoding: a short source returns with rgba untouched, and
  // DecodeMasked relies on it for its reads.
  if (sourceSize < GetFaceByteSize(layout, width, height)) return false;
  rgba->resize(size_t(width) * size_t(height) * 4);
  uint8_t* out = rgba->data();
  const size_t size = size_t(sourceSize);
  if (layout.source == PixelSource::Masked) return DecodeMasked(layout, source, width, height, out);
  switch (layout.format) {
    case kTexPVRTC2: return DecompressPVRTC(source, size, true, width, height, out);
    case kTexPVRTC4: return DecompressPVRTC(source, size, false, width, height, out);
    case kTexETC: return DecompressETC1(source, size, width, height, out);
    case kTexDXT1: return DecompressS3tc(S3tcFormat::DXT1, source, size, width, height, out);
    case kTexDXT3: return DecompressS3tc(S3tcFormat::DXT3, source, size, width, height, out);
    case kTexDXT5: return DecompressS3tc(S3tcFormat::DXT5, source, size, width, height, out);
    // Raw uncompressed formats end here: they are not converted, and rgba has already been
    // resized, so its contents mean nothing after a false result.
    default: return false;
  }
}

}  // namespace kovo::video
