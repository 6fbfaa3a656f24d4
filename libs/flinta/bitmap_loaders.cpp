// The lossless bitmap tags (20, 36) and the player's native bitmap tag (200).

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "libs/flinta/bitmap_character_def.h"
#include "libs/flinta/image.h"
#include "libs/flinta/log.h"
#include "libs/flinta/membuf.h"
#include "libs/flinta/movie_definition.h"
#include "libs/flinta/stream.h"
#include "libs/flinta/tag_loaders.h"

namespace flinta {
namespace {

// The most pixel data a tag may decode to, and the most a zlib stream is allowed to grow
// (deflate's best ratio is about 1032:1).
constexpr int64_t kMaxDecodedBytes = int64_t{64} << 20;
constexpr int64_t kMaxInflateRatio = 1032;

// The values are the tag's format byte. Any other byte leaves the loader with no data to inflate,
// and the bitmap stays zero-filled.
enum LosslessFormat { kColorMapped = 3, kRgb15 = 4, kRgb32 = 5 };

// Inflates the zlib stream at the stream's position into out (size bytes), reading no further
// than the tag's end. Bytes the stream does not produce stay zero.
void inflateWrapper(Stream* stream, uint8_t* out, int size) {
  if (size <= 0) return;
  std::memset(out, 0, static_cast<size_t>(size));
  z_stream z{};
  z.next_out = out;
  // zlib stops at this count, so a stream that holds more than the expected size cannot write past
  // out.
  z.avail_out = static_cast<uInt>(size);
  int result = inflateInit(&z);
  if (result != Z_OK) {
    logError("error: inflate_wrapper() inflateInit() returned %d\n", result);
    return;
  }
  uint8_t input[4096];
  const int end = stream->getTagEndPosition();
  while (stream->getPosition() < end) {
    const int count = std::min<int>(static_cast<int>(sizeof(input)), end - stream->getPosition());
    // Kept to step back when the stream ends inside a block: with start 100, count 50 and 20 bytes
    // left unused, the position becomes 130.
    const int start = stream->getPosition();
    stream->readBytes(input, count);
    z.next_in = input;
    z.avail_in = static_cast<uInt>(count);
    result = inflate(&z, Z_SYNC_FLUSH);
    if (result == Z_STREAM_END) {
      // Leave the stream at the first byte zlib did not consume.
      stream->setPosition(start + count - static_cast<int>(z.avail_in));
      break;
    }
    // Running out of output space is not an error here; the loop then ends at the check below with
    // out completely filled.
    if (result != Z_OK && !(result == Z_BUF_ERROR && z.avail_out == 0)) {
      logError("error: inflate_wrapper() inflate() returned %d\n", result);
      break;
    }
    if (z.avail_out == 0) break;
  }
  // Reached from every exit of the loop, because zlib's internal state must be released after any
  // successful inflateInit.
  result = inflateEnd(&z);
  if (result != Z_OK) logError("error: inflate_wrapper() inflateEnd() return %d\n", result);
}

// Whether a tag of compressedBytes may decode to decodedBytes.
bool decodedSizeAllowed(int64_t decodedBytes, int64_t compressedBytes, bool compressed) {
  // This cap also keeps accepted sizes within int (64 MiB is 67108864), which the callers depend
  // on when they narrow the size for inflateWrapper and resize.
  if (decodedBytes > kMaxDecodedBytes) return false;
  // The claimed size is tested against what the compressed bytes could yield, before anything is
  // allocated: 100 bytes allow at most 100 * 1032 + 64 = 103264. The 64 leaves slack for tiny
  // streams. Uncompressed data has only the cap above.
  return !compressed || decodedBytes <= std::max<int64_t>(compressedBytes, 0) * kMaxInflateRatio + 64;
}

void addBitmap(MovieDefinitionSub* definition, int id, BitmapInfo* info) {
  smart_ptr<BitmapCharacterDef> bitmap = new BitmapCharacterDef(definition->getPlayer(), info);
  definition->addBitmapCharacter(id, bitmap.get());
}

// Rounds a row up to a multiple of 4 bytes: 5 becomes 8, and 8 stays 8.
int64_t paddedRow(int64_t bytes) { return (bytes + 3) & ~int64_t{3}; }

// Fills the image from the inflated data of a lossless tag.
void convertPixels(int format, bool withAlpha, int paletteEntries, const uint8_t* data, ImageBase* image) {
  const int width = image->width();
  const int height = image->height();
  const int pixelBytes = withAlpha ? 4 : 3;
  if (format == kRgb32) {
    for (int y = 0; y < height; ++y) {
      uint8_t* row = image->row(y);
      // Rows need no padding here, since 4-byte pixels already end on a 4-byte boundary.
      const uint8_t* in = data + int64_t{y} * width * 4;
      for (int x = 0; x < width; ++x, in += 4) {
        uint8_t* px = row + x * pixelBytes;
        if (!withAlpha) {
          // Byte 0 of each stored pixel is skipped when the image has no alpha; the colours always
          // start at byte 1.
          px[0] = in[1];
          px[1] = in[2];
          px[2] = in[3];
          continue;
        }
        const int alpha = in[0];
        // Handled apart because the division below would otherwise be by zero.
        if (alpha == 0) {
          px[0] = px[1] = px[2] = px[3] = 0;
          continue;
        }
        // Stored premultiplied.
        px[0] = static_cast<uint8_t>(std::min(255, in[1] * 255 / alpha));
        // Dividing by alpha restores the plain colour: 64 at alpha 128 gives 64 * 255 / 128 = 127.
        // The clamp covers a colour larger than its alpha, such as 200 at alpha 100, which would
        // give 510 and wrap in a byte.
        px[1] = static_cast<uint8_t>(std::min(255, in[2] * 255 / alpha));
        px[2] = static_cast<uint8_t>(std::min(255, in[3] * 255 / alpha));
        px[3] = static_cast<uint8_t>(alpha);
      }
    }
  } else if (format == kRgb15) {
    const int64_t pitch = paddedRow(int64_t{width} * 2);
    for (int y = 0; y < height; ++y) {
      uint8_t* row = image->row(y);
      const uint8_t* in = data + y * pitch;
      for (int x = 0; x < width; ++x) {
        const int v = in[x * 2] | (in[x * 2 + 1] << 8);
        uint8_t* px = row + x * pixelBytes;
        px[0] = static_cast<uint8_t>((v >> 8) & 0xF8);
        px[1] = static_cast<uint8_t>((v >> 3) & 0xFC);
        px[2] = static_cast<uint8_t>((v << 3) & 0xF8);
        if (withAlpha) px[3] = 255;
      }
    }
  } else if (format == kColorMapped) {
    const uint8_t* palette = data;
    // The indices follow the palette directly. Palette entries are as wide as the image's pixels,
    // 3 or 4 bytes, so an entry can be copied over whole.
    const uint8_t* indices = data + paletteEntries * pixelBytes;
    const int64_t pitch = paddedRow(width);
    for (int y = 0; y < height; ++y) {
      uint8_t* row = image->row(y);
      for (int x = 0; x < width; ++x) {
        const int index = indices[y * pitch + x];
        uint8_t* px = row + x * pixelBytes;
        // An index past the palette is transparent black.
        if (index >= paletteEntries) {
          std::memset(px, 0, static_cast<size_t>(pixelBytes));
        } else {
          std::memcpy(px, palette + index * pixelBytes, static_cast<size_t>(pixelBytes));
        }
      }
    }
  }
}

}  // namespace

// Reads the header, works out the inflated size from the format, and checks it before allocating.
// Every path, failures included, registers a bitmap under the id, so later references to that id
// still have a character with the tag's size requested for it.
void defineBitsLosslessLoader(Stream* stream, int tagType, MovieDefinitionSub* definition) {
  const bool withAlpha = tagType == kTagDefineBitsLossless2;
  const int id = stream->readU16();
  const int format = stream->readU8();
  const int width = stream->readU16();
  const int height = stream->readU16();
  if (definition->skipBitmapData() || stream->getPosition() >= stream->getTagEndPosition()) {
    addBitmap(definition, id, render::createEmptyBitmap(width, height));
    return;
  }
  const int pixelBytes = withAlpha ? 4 : 3;
  int paletteEntries = 0;
  int64_t dataBytes = 0;
  if (format == kColorMapped) {
    // The byte holds the count less one: 0 means 1 entry and 255 means 256.
    paletteEntries = stream->readU8() + 1;
    // Must match the layout convertPixels walks, or it would read outside the buffer. With 4
    // entries, alpha, width 5 and height 2 this is 4 * 4 + 8 * 2 = 32 bytes.
    dataBytes = int64_t{paletteEntries} * pixelBytes + paddedRow(width) * height;
  } else if (format == kRgb15) {
    dataBytes = paddedRow(int64_t{width} * 2) * height;
  } else if (format == kRgb32) {
    dataBytes = int64_t{width} * height * 4;
  }
  const int64_t compressedBytes = int64_t{stream->getTagEndPosition()} - stream->getPosition();
  const int64_t imageBytes = int64_t{width} * height * pixelBytes;
  // The image is checked separately because it can be larger than its data: 5000 x 5000
  // colour-mapped pixels take about 25 million bytes of indices but 100 million as RGBA.
  if (!decodedSizeAllowed(dataBytes, compressedBytes, true) || imageBytes > kMaxDecodedBytes) {
    logError("define_bits_lossless: bitmap %d of %d x %d from %lld bytes is refused; a placeholder stands in\n", id,
             width, height, static_cast<long long>(compressedBytes));
    addBitmap(definition, id, render::createEmptyBitmap(width, height));
    return;
  }
  ImageBase* image = withAlpha ? static_cast<ImageBase*>(createImageRGBA(width, height))
                               : static_cast<ImageBase*>(createImageRGB(width, height));
  uint8_t* data = dataBytes > 0 ? static_cast<uint8_t*>(allocMemory(static_cast<size_t>(dataBytes))) : nullptr;
  // A null buffer counts as a failure only when data was expected; an unknown format or an empty
  // bitmap legitimately has none.
  if (!image || (dataBytes > 0 && !data)) {
    logError("define_bits_lossless: no memory for bitmap %d of %d x %d\n", id, width, height);
    delete image;
    freeMemory(data);
    addBitmap(definition, id, render::createEmptyBitmap(width, height));
    return;
  }
  // Cleared first because convertPixels does not run when there is no data, and the image would
  // otherwise be handed on with unset pixels.
  if (image->pixels()) std::memset(image->pixels(), 0, static_cast<size_t>(image->pitch()) * height);
  if (data) {
    inflateWrapper(stream, data, static_cast<int>(dataBytes));
    convertPixels(format, withAlpha, paletteEntries, data, image);
  }
  freeMemory(data);
  // The bitmap has to be made before the image is deleted, as the image is the source of its
  // pixels.
  BitmapInfo* info = render::createNamedBitmap(image, String(withAlpha ? "RGBA" : "RGB"));
  delete image;
  addBitmap(definition, id, info);
}

// Passes the pixel bytes on without converting them, inflated first if the flag byte is set. Width
// and height are not compared with the data length here, so the bytes' layout is left to whoever
// receives the buffer.
void nativeBitmapLoader(Stream* stream, int, MovieDefinitionSub* definition) {
  const int id = stream->readU16();
  const int width = stream->readU16();
  const int height = stream->readU16();
  const bool compressed = stream->readU8() != 0;
  const uint32_t dataLength = stream->readU32();
  const int64_t tagBytes = int64_t{stream->getTagEndPosition()} - stream->getPosition();
  // For uncompressed data only the 64 MiB cap applies; a length beyond the tag's end is accepted
  // and dealt with at the read.
  if (!decodedSizeAllowed(dataLength, tagBytes, compressed)) {
    logError("native bitmap %d: %u bytes of pixel data from %lld are refused; a placeholder stands in\n", id,
             dataLength, static_cast<long long>(tagBytes));
    addBitmap(definition, id, render::createEmptyBitmap(width, height));
    return;
  }
  membuf pixels;
  if (!pixels.resize(static_cast<int>(dataLength))) {
    logError("native bitmap %d: no memory for %u bytes\n", id, dataLength);
    addBitmap(definition, id, render::createEmptyBitmap(width, height));
    return;
  }
  if (compressed) {
    inflateWrapper(stream, pixels.data(), pixels.size());
  } else if (pixels.size() > 0) {
    // Bytes the tag does not hold stay zero.
    std::memset(pixels.data(), 0, static_cast<size_t>(pixels.size()));
    // Reads the smaller of the declared length and what the tag has left: with 1000 declared and
    // 600 present, 600 are read and the last 400 stay zero.
    stream->readBytes(pixels.data(), static_cast<int>(std::min<int64_t>(pixels.size(), std::max<int64_t>(tagBytes, 0))));
  }
  // The buffer is a local that is destroyed on return, so the pointer is good only during this
  // call.
  addBitmap(definition, id, render::createObjectBitmap(width, height, &pixels, String("Native")));
}

}  // namespace flinta
