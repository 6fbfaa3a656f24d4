#pragma once

// A small SWF writer for tests, written from the public SWF file format: UB/SB/FB bit fields,
// little-endian numbers, encoded U32, strings, short and long tag headers, RECT, MATRIX, CXFORM,
// CXFORMWITHALPHA, colours, gradient records, and whole movies, plain (FWS) or zlib (CWS). It
// writes whatever it is told, so tests also use it for cut, lying and oversized fixtures.

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

namespace flinta::testing {

using Bytes = std::vector<uint8_t>;

class SwfBitWriter {
 public:
  const Bytes& bytes() {
    align();
    return bytes_;
  }

  // n bits of value, most significant first.
  SwfBitWriter& ub(uint32_t value, int n) {
    for (int i = n - 1; i >= 0; --i) {
      if (usedBits_ == 0) bytes_.push_back(0);
      if ((value >> i) & 1) bytes_.back() |= static_cast<uint8_t>(0x80 >> usedBits_);
      usedBits_ = (usedBits_ + 1) & 7;
    }
    return *this;
  }
  SwfBitWriter& sb(int32_t value, int n) { return ub(static_cast<uint32_t>(value) & (n >= 32 ? 0xFFFFFFFFu : ((1u << n) - 1)), n); }
  // A signed 16.16 fixed-point bit field.
  SwfBitWriter& fb(double value, int n) { return sb(static_cast<int32_t>(std::lround(value * 65536.0)), n); }
  SwfBitWriter& align() {
    usedBits_ = 0;
    return *this;
  }

  SwfBitWriter& u8(uint32_t v) {
    align();
    bytes_.push_back(static_cast<uint8_t>(v));
    return *this;
  }
  SwfBitWriter& u16(uint32_t v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
  SwfBitWriter& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
  SwfBitWriter& u64(uint64_t v) { return u32(static_cast<uint32_t>(v)).u32(static_cast<uint32_t>(v >> 32)); }
  SwfBitWriter& fixed(double v) { return u32(static_cast<uint32_t>(static_cast<int32_t>(std::lround(v * 65536.0)))); }
  SwfBitWriter& encodedU32(uint32_t v) {
    do {
      uint8_t byte = v & 0x7F;
      v >>= 7;
      if (v) byte |= 0x80;
      u8(byte);
    } while (v);
    return *this;
  }
  SwfBitWriter& raw(const Bytes& more) {
    align();
    bytes_.insert(bytes_.end(), more.begin(), more.end());
    return *this;
  }
  SwfBitWriter& raw(std::initializer_list<uint8_t> more) { return raw(Bytes(more)); }
  // The text and a terminating zero byte.
  SwfBitWriter& string(const std::string& text) {
    for (char c : text) u8(static_cast<uint8_t>(c));
    return u8(0);
  }
  // A length byte and the text.
  SwfBitWriter& stringWithLength(const std::string& text) {
    u8(static_cast<uint32_t>(text.size()));
    for (char c : text) u8(static_cast<uint8_t>(c));
    return *this;
  }

  // Bits needed for signed values (at least 1).
  static int signedBits(std::initializer_list<int32_t> values) {
    int bits = 1;
    for (int32_t v : values) {
      int needed = 1;
      while (needed < 32 && (v < -(int64_t{1} << (needed - 1)) || v >= (int64_t{1} << (needed - 1)))) ++needed;
      bits = std::max(bits, needed);
    }
    return bits;
  }

  // Twips.
  SwfBitWriter& rect(int32_t xMin, int32_t xMax, int32_t yMin, int32_t yMax) {
    align();
    const int n = signedBits({xMin, xMax, yMin, yMax});
    ub(static_cast<uint32_t>(n), 5).sb(xMin, n).sb(xMax, n).sb(yMin, n).sb(yMax, n);
    return align();
  }

  struct MatrixFields {
    bool hasScale = false;
    double scaleX = 1, scaleY = 1;
    bool hasRotate = false;
    double rotateSkew0 = 0, rotateSkew1 = 0;
    int32_t translateX = 0, translateY = 0;  // twips
    int translateBits = -1;                  // -1: as few as the values need (0 for zeros)
  };
  SwfBitWriter& matrix(const MatrixFields& f) {
    align();
    ub(f.hasScale, 1);
    if (f.hasScale) {
      const int32_t x = static_cast<int32_t>(std::lround(f.scaleX * 65536)), y = static_cast<int32_t>(std::lround(f.scaleY * 65536));
      const int n = signedBits({x, y});
      ub(static_cast<uint32_t>(n), 5).sb(x, n).sb(y, n);
    }
    ub(f.hasRotate, 1);
    if (f.hasRotate) {
      const int32_t a = static_cast<int32_t>(std::lround(f.rotateSkew0 * 65536)), b = static_cast<int32_t>(std::lround(f.rotateSkew1 * 65536));
      const int n = signedBits({a, b});
      ub(static_cast<uint32_t>(n), 5).sb(a, n).sb(b, n);
    }
    int n = f.translateBits;
    if (n < 0) n = (f.translateX == 0 && f.translateY == 0) ? 0 : signedBits({f.translateX, f.translateY});
    ub(static_cast<uint32_t>(n), 5);
    if (n > 0) sb(f.translateX, n).sb(f.translateY, n);
    return align();
  }

  // Multipliers and addends as stored (255ths or 256ths for multipliers, colour units for
  // addends); three channels, or four with alpha.
  SwfBitWriter& cxform(bool withAlpha, const std::vector<int32_t>* mult, const std::vector<int32_t>* add) {
    align();
    std::vector<int32_t> all;
    if (mult) all.insert(all.end(), mult->begin(), mult->end());
    if (add) all.insert(all.end(), add->begin(), add->end());
    int n = 1;
    for (int32_t v : all) n = std::max(n, signedBits({v}));
    ub(add != nullptr, 1).ub(mult != nullptr, 1).ub(static_cast<uint32_t>(n), 4);
    const size_t channels = withAlpha ? 4 : 3;
    if (mult) for (size_t i = 0; i < channels; ++i) sb((*mult)[i], n);
    if (add) for (size_t i = 0; i < channels; ++i) sb((*add)[i], n);
    return align();
  }

  SwfBitWriter& rgb(uint8_t r, uint8_t g, uint8_t b) { return u8(r).u8(g).u8(b); }
  SwfBitWriter& rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { return u8(r).u8(g).u8(b).u8(a); }
  SwfBitWriter& gradientRecord(uint8_t ratio, uint8_t r, uint8_t g, uint8_t b, uint8_t a, bool withAlpha) {
    u8(ratio).rgb(r, g, b);
    return withAlpha ? u8(a) : *this;
  }

  // A tag header: the short form for lengths below 63 unless long is asked for.
  SwfBitWriter& tagHeader(int type, uint32_t length, bool forceLong = false) {
    if (length < 63 && !forceLong) return u16((static_cast<uint32_t>(type) << 6) | length);
    return u16((static_cast<uint32_t>(type) << 6) | 63).u32(length);
  }
  SwfBitWriter& tag(int type, const Bytes& body, bool forceLong = false) {
    return tagHeader(type, static_cast<uint32_t>(body.size()), forceLong).raw(body);
  }

 private:
  Bytes bytes_;
  int usedBits_ = 0;
};

inline Bytes zlibCompress(const Bytes& data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  Bytes out(size);
  compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), 9);
  out.resize(size);
  return out;
}

// A whole movie: header, frame rectangle (twips), rate, frame count and the tags given (an end
// tag is added unless the tags already end with one).
struct SwfMovie {
  int version = 10;
  int32_t width = 480 * 20, height = 320 * 20;
  double frameRate = 30;
  int frameCount = 1;
  SwfBitWriter tags;
  bool addEndTag = true;

  // The bytes after the 8-byte header, uncompressed.
  Bytes body() {
    SwfBitWriter w;
    w.rect(0, width, 0, height).u16(static_cast<uint32_t>(std::lround(frameRate * 256))).u16(static_cast<uint32_t>(frameCount));
    w.raw(tags.bytes());
    if (addEndTag) w.u16(0);
    return w.bytes();
  }

  Bytes build(bool compressed) {
    const Bytes rest = body();
    SwfBitWriter w;
    w.u8(compressed ? 'C' : 'F').u8('W').u8('S').u8(static_cast<uint32_t>(version)).u32(static_cast<uint32_t>(rest.size() + 8));
    w.raw(compressed ? zlibCompress(rest) : rest);
    return w.bytes();
  }
};

}  // namespace flinta::testing
