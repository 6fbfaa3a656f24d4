/*
 * Holds a bitmap font file in memory and decodes single glyphs from it on demand. Both ways in,
 * from a file or from bytes, fill the buffer and then run parse, which takes over the header
 * values and checks the whole offset table. getGlyph relies on that check: it follows a glyph's
 * offsets without testing them against the buffer again, so it needs a successful open first.
 */
#include "libs/flinta/fnt_font.h"

#include <algorithm>
#include <cstring>

#include "libs/flinta/file.h"
#include "libs/flinta/host_interface.h"
#include "libs/flinta/log.h"

namespace flinta {

namespace {

uint32_t readBig32(const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }
uint16_t readBig16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

}  // namespace

bool fnt_font_entity::open() {
  File file(fileName().c_str(), "rb");
  bool read = file.isOpen() && file.seekToEnd() == 0;
  const int size = read ? file.tell() : -1;
  read = read && size > 0 && file.seek(0) == 0 && bytes_.resize(size) && file.readFully(bytes_.data(), size) == size;
  if (!read || !parse()) {
    if (HostInterface* host = hostInterface()) host->refusedFile(fileName().c_str(), "is no font the player can read; it is not used");
    bytes_.release_buffer();
    return false;
  }
  return true;
}

// Unlike open, a refusal here is not reported to the host. Empty input ends in false too, since
// parse wants at least 44 bytes: the header and one offset.
bool fnt_font_entity::openBytes(const uint8_t* bytes, int64_t size) {
  if (size < 0 || !fitsInBlock(size, 1) || !bytes_.resize(static_cast<int>(size))) return false;
  if (size > 0) std::memcpy(bytes_.data(), bytes, static_cast<size_t>(size));
  if (!parse()) {
    bytes_.release_buffer();
    return false;
  }
  return true;
}

uint32_t fnt_font_entity::offsetOf(int index) const { return readBig32(bytes_.data() + kHeaderBytes + 4 * int64_t{index}); }

bool fnt_font_entity::parse() {
  const int64_t size = bytes_.size();
  if (size < kHeaderBytes + 4) return false;
  const uint8_t* p = bytes_.data();
  const uint32_t count = readBig32(p + 12);
  const uint32_t width = readBig32(p + 16);
  const uint32_t height = readBig32(p + 20);
  // The offset table of n + 1 entries must lie inside the file.
  if (kHeaderBytes + 4 * (int64_t{count} + 1) > size) return false;
  if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide) return false;
  // The cast cannot overflow, because count + 1 offsets fit in a buffer whose size is an int.
  count_ = static_cast<int>(count);
  width_ = static_cast<int>(width);
  height_ = static_cast<int>(height);
  baseline_ = static_cast<int32_t>(readBig32(p + 24));
  // (1024 / em size) x em size is 1024 for every em size but 0, which would make it NaN.
  lineHeight_ = 1024.0f;
  adjustment_ = static_cast<int32_t>(readBig32(p + 32));
  firstCode_ = readBig32(p + 36);
  const int64_t tableEnd = kHeaderBytes + 4 * (int64_t{count} + 1);
  // Offsets may stay equal or grow, and the last may at most equal the file size, so each glyph's
  // span lies between the table and the file's end.
  uint32_t previous = offsetOf(0);
  if (count > 0 && previous < tableEnd) return false;
  for (int i = 1; i <= count_; ++i) {
    const uint32_t next = offsetOf(i);
    if (next < previous || next > size) return false;
    previous = next;
  }
  return true;
}

bool fnt_font_entity::getGlyph(array<uint32_t>* pixels, int code, float size, BitmapGlyphMetrics* metrics) {
  // Written as a negation so that a NaN size is refused too.
  if (count_ <= 0 || !(size >= 1.0f)) return false;
  // With first code 32, code 65 is glyph 33; 64 bits keep the difference exact for codes below the
  // first.
  const int64_t index = int64_t{code} - firstCode_;
  if (index < 0 || index >= count_) return false;
  const uint32_t begin = offsetOf(static_cast<int>(index));
  const uint32_t end = offsetOf(static_cast<int>(index) + 1);
  // The left edge and the advance take the first 4 bytes, so a shorter span holds no glyph.
  if (end <= begin || end - begin < 4) return false;
  const uint8_t* data = bytes_.data() + begin;
  const uint8_t* dataEnd = bytes_.data() + end;
  const int left = readBig16(data);
  const int advance = readBig16(data + 2);
  metrics->left = left;
  metrics->baseline = baseline_;
  metrics->width = width_;
  metrics->height = height_;
  // A lying adjustment at a small size would pass what an int holds.
  const double units = 1024.0 / size * static_cast<double>(int64_t{advance} + adjustment_ - left + 1);
  // At size 16 with left 1, advance 10 and adjustment 0 the result is 64 x 10 = 640.
  metrics->advance = static_cast<int>(std::clamp(units, -kMaxAdvance, kMaxAdvance));
  if (!pixels) return true;
  const int total = width_ * height_;
  if (!pixels->resize(total)) return false;
  // Pixel data that ends early leaves the remaining pixels zero, and the glyph still counts as
  // read.
  std::memset(pixels->data(), 0, size_t(total) * 4);
  const uint8_t* in = data + 4;
  int written = 0;
  // Decoding stops at the span's end or after W x H pixels, whatever the packets claim.
  while (written < total && in < dataEnd) {
    const uint8_t control = *in++;
    // 0x82 gives 3 pixels from one stored value, 0x02 gives 3 pixels stored one by one.
    const int run = (control & 0x7F) + 1;
    const bool repeat = (control & 0x80) != 0;
    uint32_t pixel = 0;
    for (int k = 0; k < run && written < total; ++k) {
      if (!repeat || k == 0) {
        if (dataEnd - in < 4) return true;
        // Red in the lowest byte: in memory the bytes read R, G, B, A.
        pixel = readBig32(in);
        in += 4;
      }
      (*pixels)[written++] = pixel;
    }
  }
  return true;
}

}  // namespace flinta
