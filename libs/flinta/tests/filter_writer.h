#pragma once

// Writes SWF filter lists, the bytes that follow a placed character's filter flag, for tests and
// fuzz seeds.

#include <cstring>
#include <initializer_list>

#include "libs/flinta/geometry.h"
#include "data/writers/swf_writer.h"

namespace flinta::testing {

class FilterListWriter {
 public:
  // The list: its count byte, then the filters as added.
  Bytes bytes() const {
    Bytes out{static_cast<uint8_t>(count_)};
    Bytes body = SwfBitWriter(body_).bytes();
    out.insert(out.end(), body.begin(), body.end());
    return out;
  }
  // strengthFraction / 255 + strengthWhole is the strength; flags is the byte after it.
  FilterListWriter& dropShadow(RGBA color, double blurX, double blurY, double angle, double distance,
                               uint8_t strengthFraction, uint8_t strengthWhole, bool inner, bool knockout, uint8_t flags) {
    begin(0).rgba(color.r, color.g, color.b, color.a).fixed(blurX).fixed(blurY).fixed(angle).fixed(distance);
    strength(strengthFraction, strengthWhole, inner, knockout, flags);
    return *this;
  }
  FilterListWriter& blur(double blurX, double blurY, int passes) {
    begin(1).fixed(blurX).fixed(blurY).ub(passes, 5).ub(0, 3);
    return *this;
  }
  FilterListWriter& glow(RGBA color, double blurX, double blurY, uint8_t strengthFraction, uint8_t strengthWhole,
                         bool inner, bool knockout, uint8_t flags) {
    begin(2).rgba(color.r, color.g, color.b, color.a).fixed(blurX).fixed(blurY);
    strength(strengthFraction, strengthWhole, inner, knockout, flags);
    return *this;
  }
  FilterListWriter& bevel() {
    begin(3).rgba(1, 2, 3, 4).rgba(5, 6, 7, 8);
    return bevelTail();
  }
  // Type 4 (gradient glow) or 7 (gradient bevel) with n colours.
  FilterListWriter& gradient(int type, int n) {
    begin(type).u8(n);
    for (int i = 0; i < n; ++i) rgba({static_cast<uint8_t>(i), 0, 0, 255});
    for (int i = 0; i < n; ++i) body_.u8(i * 10);
    return bevelTail();
  }
  FilterListWriter& convolution(int columns, int rows) {
    begin(5).u8(columns).u8(rows).u32(0x3F800000).u32(0);
    for (int i = 0; i < columns * rows; ++i) body_.u32(0x3F800000);
    rgba({0, 0, 0, 0});
    body_.ub(0, 6).ub(1, 1).ub(0, 1);
    return *this;
  }
  // Four rows of five floats.
  FilterListWriter& colorMatrix(const float (&values)[20]) {
    begin(6);
    for (float v : values) {
      uint32_t bits;
      std::memcpy(&bits, &v, sizeof bits);
      body_.u32(bits);
    }
    return *this;
  }
  // A type byte with nothing after it.
  FilterListWriter& rawType(int type) {
    begin(type);
    return *this;
  }

 private:
  SwfBitWriter& begin(int type) {
    ++count_;
    return body_.u8(type);
  }
  SwfBitWriter& rgba(RGBA c) { return body_.u8(c.r).u8(c.g).u8(c.b).u8(c.a); }
  void strength(uint8_t fraction, uint8_t whole, bool inner, bool knockout, uint8_t flags) {
    body_.u8(fraction).ub(0, 1).ub(inner, 1).ub(knockout, 1).ub(whole, 5).u8(flags);
  }
  FilterListWriter& bevelTail() {
    body_.fixed(4).fixed(4).fixed(0.5).fixed(2).u8(0x80).ub(1, 1).ub(0, 1).ub(1, 1).ub(0, 1).ub(3, 4).u8(0);
    return *this;
  }

  int count_ = 0;
  SwfBitWriter body_;
};

}  // namespace flinta::testing
