#pragma once

// Writers of shape tag bodies from the public SWF format: fill and line style arrays, shape
// records (style changes, straight and curved edges, new styles) and whole DefineShape 1 to 4,
// DefineMorphShape 1 and 2, DefineButton 1 and 2 and DefineButtonSound bodies. Coordinates are
// twips. They write what they are told, so tests also make lying and out-of-range bodies.

#include <cstdint>
#include <vector>

#include "data/writers/swf_writer.h"

namespace flinta::testing {

struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 255;
};

// One fill style (type byte and body) for a tag type.
inline Bytes solidFill(int tagType, Rgba c) {
  SwfBitWriter w;
  w.u8(0x00).u8(c.r).u8(c.g).u8(c.b);
  if (tagType > 22) w.u8(c.a);
  return w.bytes();
}

struct GradientStop {
  uint8_t ratio;
  Rgba color;
};

inline Bytes gradientFill(int tagType, int type, const SwfBitWriter::MatrixFields& m, const std::vector<GradientStop>& stops) {
  SwfBitWriter w;
  w.u8(static_cast<uint32_t>(type)).matrix(m).u8(static_cast<uint32_t>(stops.size()));
  for (const GradientStop& s : stops) w.gradientRecord(s.ratio, s.color.r, s.color.g, s.color.b, s.color.a, tagType > 22);
  if (type == 0x13) w.u16(0x0100);
  return w.bytes();
}

inline Bytes bitmapFill(int type, int bitmapId, const SwfBitWriter::MatrixFields& m) {
  SwfBitWriter w;
  w.u8(static_cast<uint32_t>(type)).u16(static_cast<uint32_t>(bitmapId)).matrix(m);
  return w.bytes();
}

// A count (with the 255 escape when asked or needed) and the styles.
inline Bytes styleArray(const std::vector<Bytes>& styles, bool escapeCount = false) {
  SwfBitWriter w;
  if (escapeCount || styles.size() >= 255) {
    w.u8(255).u16(static_cast<uint32_t>(styles.size()));
  } else {
    w.u8(static_cast<uint32_t>(styles.size()));
  }
  for (const Bytes& s : styles) w.raw(s);
  return w.bytes();
}

// A line style of shapes 1 to 3: width in twips and colour.
inline Bytes lineStyle(int tagType, int widthTwips, Rgba c) {
  SwfBitWriter w;
  w.u16(static_cast<uint32_t>(widthTwips)).u8(c.r).u8(c.g).u8(c.b);
  if (tagType > 22) w.u8(c.a);
  return w.bytes();
}

// A DefineShape4 line style; with a fill the colour is left out.
inline Bytes lineStyle4(int widthTwips, Rgba c, int join = 0, const Bytes* fill = nullptr) {
  SwfBitWriter w;
  w.u16(static_cast<uint32_t>(widthTwips));
  w.ub(1, 2).ub(static_cast<uint32_t>(join), 2).ub(fill != nullptr, 1).ub(0, 1).ub(0, 1).ub(1, 1).ub(0, 5).ub(1, 1).ub(2, 2);
  if (join == 2) w.u16(3 << 8);
  if (fill) {
    w.raw(*fill);
  } else {
    w.rgba(c.r, c.g, c.b, c.a);
  }
  return w.bytes();
}

// Shape records in a bit stream.
class ShapeRecords {
 public:
  ShapeRecords(int fillBits, int lineBits) : fillBits_(fillBits), lineBits_(lineBits) {
    w_.ub(static_cast<uint32_t>(fillBits), 4).ub(static_cast<uint32_t>(lineBits), 4);
  }
  // -1 leaves a style index out of the record.
  ShapeRecords& change(int fill0 = -1, int fill1 = -1, int line = -1) { return record(false, 0, 0, fill0, fill1, line); }
  ShapeRecords& moveTo(int32_t x, int32_t y, int fill0 = -1, int fill1 = -1, int line = -1) {
    return record(true, x, y, fill0, fill1, line);
  }
  ShapeRecords& lineTo(int32_t dx, int32_t dy) {
    const int n = SwfBitWriter::signedBits({dx, dy, 2});
    w_.ub(1, 1).ub(1, 1).ub(static_cast<uint32_t>(n - 2), 4);
    if (dx != 0 && dy != 0) {
      w_.ub(1, 1).sb(dx, n).sb(dy, n);
    } else if (dx == 0) {
      w_.ub(0, 1).ub(1, 1).sb(dy, n);
    } else {
      w_.ub(0, 1).ub(0, 1).sb(dx, n);
    }
    return *this;
  }
  ShapeRecords& curveTo(int32_t cdx, int32_t cdy, int32_t adx, int32_t ady) {
    const int n = SwfBitWriter::signedBits({cdx, cdy, adx, ady, 2});
    w_.ub(1, 1).ub(0, 1).ub(static_cast<uint32_t>(n - 2), 4).sb(cdx, n).sb(cdy, n).sb(adx, n).sb(ady, n);
    return *this;
  }
  // A new-styles record (with optional indices that come before the new arrays).
  ShapeRecords& newStyles(const Bytes& fills, const Bytes& lines, int fillBits, int lineBits, int fill0 = -1) {
    uint32_t flags = 0x10;
    if (fill0 >= 0) flags |= 0x02;
    w_.ub(0, 1).ub(flags, 5);
    if (fill0 >= 0) w_.ub(static_cast<uint32_t>(fill0), fillBits_);
    w_.raw(fills).raw(lines);
    fillBits_ = fillBits;
    lineBits_ = lineBits;
    w_.ub(static_cast<uint32_t>(fillBits), 4).ub(static_cast<uint32_t>(lineBits), 4);
    return *this;
  }
  ShapeRecords& end() {
    w_.ub(0, 6);
    return *this;
  }
  // A closed rectangle from (x, y) drawn with the given fill0 (and line).
  ShapeRecords& rectangle(int32_t x, int32_t y, int32_t w, int32_t h, int fill0, int line = -1) {
    moveTo(x, y, fill0, -1, line);
    return lineTo(w, 0).lineTo(0, h).lineTo(-w, 0).lineTo(0, -h);
  }
  Bytes bytes() { return w_.bytes(); }

 private:
  ShapeRecords& record(bool move, int32_t x, int32_t y, int fill0, int fill1, int line) {
    uint32_t flags = 0;
    if (move) flags |= 0x01;
    if (fill0 >= 0) flags |= 0x02;
    if (fill1 >= 0) flags |= 0x04;
    if (line >= 0) flags |= 0x08;
    w_.ub(0, 1).ub(flags, 5);
    if (move) {
      const int n = SwfBitWriter::signedBits({x, y});
      w_.ub(static_cast<uint32_t>(n), 5).sb(x, n).sb(y, n);
    }
    if (fill0 >= 0) w_.ub(static_cast<uint32_t>(fill0), fillBits_);
    if (fill1 >= 0) w_.ub(static_cast<uint32_t>(fill1), fillBits_);
    if (line >= 0) w_.ub(static_cast<uint32_t>(line), lineBits_);
    return *this;
  }

  SwfBitWriter w_;
  int fillBits_;
  int lineBits_;
};

struct Twips {
  int32_t xMin = 0, xMax = 0, yMin = 0, yMax = 0;
};

// A DefineShape body of any type: id, bounds (and for 83 edge bounds and the stroke flags), the
// style arrays and the records.
inline Bytes shapeBody(int tagType, int id, Twips bounds, const Bytes& fills, const Bytes& lines, ShapeRecords records,
                       Twips edgeBounds = {}, uint8_t strokeFlags = 0) {
  SwfBitWriter w;
  w.u16(static_cast<uint32_t>(id)).rect(bounds.xMin, bounds.xMax, bounds.yMin, bounds.yMax);
  if (tagType == 83) w.rect(edgeBounds.xMin, edgeBounds.xMax, edgeBounds.yMin, edgeBounds.yMax).u8(strokeFlags);
  w.raw(fills).raw(lines).raw(records.bytes());
  return w.bytes();
}

// One morph fill style: type, then the start and end values.
inline Bytes morphSolidFill(Rgba start, Rgba end) {
  SwfBitWriter w;
  w.u8(0).rgba(start.r, start.g, start.b, start.a).rgba(end.r, end.g, end.b, end.a);
  return w.bytes();
}
inline Bytes morphGradientFill(int type, const std::vector<std::pair<GradientStop, GradientStop>>& stops) {
  SwfBitWriter w;
  w.u8(static_cast<uint32_t>(type)).matrix({}).matrix({}).u8(static_cast<uint32_t>(stops.size()));
  for (const auto& [a, b] : stops) {
    w.u8(a.ratio).rgba(a.color.r, a.color.g, a.color.b, a.color.a);
    w.u8(b.ratio).rgba(b.color.r, b.color.g, b.color.b, b.color.a);
  }
  return w.bytes();
}
inline Bytes morphBitmapFill(int type, int bitmapId) {
  SwfBitWriter w;
  w.u8(static_cast<uint32_t>(type)).u16(static_cast<uint32_t>(bitmapId)).matrix({}).matrix({});
  return w.bytes();
}
// A DefineMorphShape line style (tag 46): widths in twips and colours.
inline Bytes morphLineStyle(int startWidth, int endWidth, Rgba start, Rgba end) {
  SwfBitWriter w;
  w.u16(static_cast<uint32_t>(startWidth)).u16(static_cast<uint32_t>(endWidth));
  w.rgba(start.r, start.g, start.b, start.a).rgba(end.r, end.g, end.b, end.a);
  return w.bytes();
}

// A DefineMorphShape (46) or DefineMorphShape2 (84) body; the fill and line style arrays hold
// morph styles. The end-edges offset is computed.
inline Bytes morphBody(int tagType, int id, Twips startBounds, Twips endBounds, const Bytes& fills, const Bytes& lines,
                       ShapeRecords start, ShapeRecords end) {
  SwfBitWriter w;
  w.u16(static_cast<uint32_t>(id));
  w.rect(startBounds.xMin, startBounds.xMax, startBounds.yMin, startBounds.yMax);
  w.rect(endBounds.xMin, endBounds.xMax, endBounds.yMin, endBounds.yMax);
  if (tagType == 84) {
    w.rect(startBounds.xMin, startBounds.xMax, startBounds.yMin, startBounds.yMax);
    w.rect(endBounds.xMin, endBounds.xMax, endBounds.yMin, endBounds.yMax);
    w.u8(0x01);
  }
  const Bytes startRecords = start.bytes();
  w.u32(static_cast<uint32_t>(fills.size() + lines.size() + startRecords.size()));
  w.raw(fills).raw(lines).raw(startRecords).raw(end.bytes());
  return w.bytes();
}

// One button record: flags (bit 3 hit, 2 down, 1 over, 0 up), id, depth, a translation; the
// colour transform for DefineButton2.
struct ButtonRecordFields {
  uint8_t flags = 0x0F;
  int id = 1;
  int depth = 1;
  int32_t translateX = 0, translateY = 0;
};
inline void buttonRecord(SwfBitWriter& w, int tagType, const ButtonRecordFields& r) {
  SwfBitWriter::MatrixFields m;
  m.translateX = r.translateX;
  m.translateY = r.translateY;
  w.u8(r.flags).u16(static_cast<uint32_t>(r.id)).u16(static_cast<uint32_t>(r.depth)).matrix(m);
  if (tagType == 34) w.cxform(true, nullptr, nullptr);
}

// DefineButton (7): records, then one action block.
inline Bytes buttonBody(int id, const std::vector<ButtonRecordFields>& records, const Bytes& actions) {
  SwfBitWriter w;
  w.u16(static_cast<uint32_t>(id));
  for (const ButtonRecordFields& r : records) buttonRecord(w, 7, r);
  w.u8(0).raw(actions);
  return w.bytes();
}

// DefineButton2 (34): records, then condition actions (conditions, action bytes ending in 0).
inline Bytes button2Body(int id, const std::vector<ButtonRecordFields>& records,
                         const std::vector<std::pair<uint16_t, Bytes>>& actions, bool trackAsMenu = false) {
  SwfBitWriter recordBytes;
  for (const ButtonRecordFields& r : records) buttonRecord(recordBytes, 34, r);
  recordBytes.u8(0);
  const Bytes recordData = recordBytes.bytes();
  SwfBitWriter w;
  w.u16(static_cast<uint32_t>(id)).u8(trackAsMenu ? 1 : 0);
  w.u16(actions.empty() ? 0 : static_cast<uint32_t>(2 + recordData.size()));
  w.raw(recordData);
  for (size_t i = 0; i < actions.size(); ++i) {
    const Bytes& block = actions[i].second;
    const bool last = i + 1 == actions.size();
    w.u16(last ? 0 : static_cast<uint32_t>(4 + block.size())).u16(actions[i].first).raw(block);
  }
  return w.bytes();
}

// One DefineButtonSound record: a sound id and, for a non-zero id, the sound info.
struct ButtonSoundFields {
  int soundId = 0;
  bool stop = false;
  int loops = -1;  // -1: no loop count
};
inline Bytes buttonSoundBody(int buttonId, const std::vector<ButtonSoundFields>& sounds) {
  SwfBitWriter w;
  w.u16(static_cast<uint32_t>(buttonId));
  for (const ButtonSoundFields& s : sounds) {
    w.u16(static_cast<uint32_t>(s.soundId));
    if (s.soundId == 0) continue;
    w.ub(0, 2).ub(s.stop, 1).ub(0, 1).ub(0, 1).ub(s.loops >= 0, 1).ub(0, 1).ub(0, 1);
    if (s.loops >= 0) w.u16(static_cast<uint32_t>(s.loops));
  }
  return w.bytes();
}

}  // namespace flinta::testing
