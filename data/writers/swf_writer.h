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
#include <utility>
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


// Tag bodies of the character and control tags, from the public tag layouts.

// DefineBitsLossless (20) or DefineBitsLossless2 (36): format 3 writes the palette-size byte
// (entries - 1) before the zlib data; pixelData is the uncompressed data (palette and indices for
// format 3), compressed here unless raw zlib bytes are given instead.
inline Bytes losslessBody(int id, int format, int width, int height, const Bytes& pixelData, int paletteEntries = 0,
                          const Bytes* zlibData = nullptr) {
  SwfBitWriter w;
  w.u16(static_cast<uint32_t>(id)).u8(static_cast<uint32_t>(format)).u16(static_cast<uint32_t>(width)).u16(static_cast<uint32_t>(height));
  if (format == 3) w.u8(static_cast<uint32_t>(paletteEntries - 1));
  w.raw(zlibData ? *zlibData : zlibCompress(pixelData));
  return w.bytes();
}

// The player's native bitmap tag (200): raw or zlib data, with the data length it claims.
inline Bytes nativeBitmapBody(int id, int width, int height, bool compressed, uint32_t dataLength, const Bytes& data) {
  SwfBitWriter w;
  w.u16(static_cast<uint32_t>(id)).u16(static_cast<uint32_t>(width)).u16(static_cast<uint32_t>(height));
  w.u8(compressed ? 1 : 0).u32(dataLength).raw(compressed ? zlibCompress(data) : data);
  return w.bytes();
}

// DefineSound (14).
inline Bytes defineSoundBody(int id, int format, int rateCode, bool sixteenBits, bool stereo, uint32_t sampleCount,
                             const Bytes& data) {
  SwfBitWriter w;
  w.u16(static_cast<uint32_t>(id));
  w.ub(static_cast<uint32_t>(format), 4).ub(static_cast<uint32_t>(rateCode), 2).ub(sixteenBits, 1).ub(stereo, 1);
  w.u32(sampleCount).raw(data);
  return w.bytes();
}

struct SoundInfo {
  bool stop = false;
  int loops = -1;  // -1: no loop count
  bool inPoint = false, outPoint = false;
  std::vector<uint32_t> envelope;  // (mark44, levels as level0 << 16 | level1) pairs
};

// StartSound (15).
inline Bytes startSoundBody(int id, const SoundInfo& info) {
  SwfBitWriter w;
  w.u16(static_cast<uint32_t>(id));
  w.ub(0, 2).ub(info.stop, 1).ub(0, 1).ub(!info.envelope.empty(), 1).ub(info.loops >= 0, 1).ub(info.outPoint, 1).ub(info.inPoint, 1);
  if (info.inPoint) w.u32(100);
  if (info.outPoint) w.u32(200);
  if (info.loops >= 0) w.u16(static_cast<uint32_t>(info.loops));
  if (!info.envelope.empty()) {
    w.u8(static_cast<uint32_t>(info.envelope.size() / 2));
    for (size_t i = 0; i + 1 < info.envelope.size(); i += 2) w.u32(info.envelope[i]).u16(info.envelope[i + 1] >> 16).u16(info.envelope[i + 1] & 0xFFFF);
  }
  return w.bytes();
}

// (id, name) records after a 16-bit count: ExportAssets (56) and SymbolClass (76).
inline Bytes namedIdsBody(const std::vector<std::pair<int, std::string>>& entries, int countOverride = -1) {
  SwfBitWriter w;
  w.u16(static_cast<uint32_t>(countOverride >= 0 ? countOverride : static_cast<int>(entries.size())));
  for (const auto& [id, name] : entries) w.u16(static_cast<uint32_t>(id)).string(name);
  return w.bytes();
}

// ImportAssets (57) or ImportAssets2 (71).
inline Bytes importAssetsBody(const std::string& url, const std::vector<std::pair<int, std::string>>& entries, bool version2 = false) {
  SwfBitWriter w;
  w.string(url);
  if (version2) w.u8(1).u8(0);
  w.raw(namedIdsBody(entries));
  return w.bytes();
}

// DefineSprite (39): id, frame count and the inner tags as written (no End tag is added).
inline Bytes spriteBody(int id, int frameCount, const Bytes& innerTags) {
  SwfBitWriter w;
  w.u16(static_cast<uint32_t>(id)).u16(static_cast<uint32_t>(frameCount)).raw(innerTags);
  return w.bytes();
}

// PlaceObject (4), PlaceObject2 (26) and PlaceObject3 (70): the fields a tag carries, written in the
// public layout (tag 4 always has its id and matrix; its colour transform only when set).
struct PlaceTag {
  int type = 26;
  bool move = false;
  int depth = 1;
  int characterId = -1;
  bool hasMatrix = false;
  SwfBitWriter::MatrixFields matrix;
  bool hasCxForm = false;
  std::vector<int32_t> cxMult;  // empty: no multipliers
  std::vector<int32_t> cxAdd;   // empty: no addends
  int ratio = -1;
  bool hasName = false;
  std::string name;
  int clipDepth = -1;
  std::string className;  // tag 70 only
  int blendMode = -1;     // tag 70 only
  bool cacheAsBitmap = false;
  bool hasClipActions = false;
  Bytes clipActions;  // from clipActionsBody
};

inline Bytes placeObjectBody(const PlaceTag& p) {
  SwfBitWriter w;
  auto cxform = [&](bool withAlpha) {
    w.cxform(withAlpha, p.cxMult.empty() ? nullptr : &p.cxMult, p.cxAdd.empty() ? nullptr : &p.cxAdd);
  };
  if (p.type == 4) {
    w.u16(static_cast<uint32_t>(p.characterId)).u16(static_cast<uint32_t>(p.depth)).matrix(p.matrix);
    if (p.hasCxForm) cxform(false);
    return w.bytes();
  }
  w.ub(p.hasClipActions, 1).ub(p.clipDepth >= 0, 1).ub(p.hasName, 1).ub(p.ratio >= 0, 1);
  w.ub(p.hasCxForm, 1).ub(p.hasMatrix, 1).ub(p.characterId >= 0, 1).ub(p.move, 1);
  if (p.type == 70) {
    w.ub(0, 3).ub(0, 1).ub(!p.className.empty(), 1).ub(p.cacheAsBitmap, 1).ub(p.blendMode >= 0, 1).ub(0, 1);
  }
  w.u16(static_cast<uint32_t>(p.depth));
  if (p.type == 70 && !p.className.empty()) w.string(p.className);
  if (p.characterId >= 0) w.u16(static_cast<uint32_t>(p.characterId));
  if (p.hasMatrix) w.matrix(p.matrix);
  if (p.hasCxForm) cxform(true);
  if (p.ratio >= 0) w.u16(static_cast<uint32_t>(p.ratio));
  if (p.hasName) w.string(p.name);
  if (p.clipDepth >= 0) w.u16(static_cast<uint32_t>(p.clipDepth));
  if (p.type == 70 && p.blendMode >= 0) w.u8(static_cast<uint32_t>(p.blendMode));
  if (p.hasClipActions) w.raw(p.clipActions);
  return w.bytes();
}

// One clip-action record: its event flags, the key code of a key-press record, the action bytes
// (ending with the 0 code) and the length written (-1: the true one).
struct ClipActionRecord {
  uint32_t flags = 1;
  int keyCode = -1;
  Bytes actions{0};
  int64_t lengthOverride = -1;
};

// The clip actions of PlaceObject2/3 for a movie version: reserved word, all-event flags, the
// records and the end flags (16-bit below version 6, else 32-bit).
inline Bytes clipActionsBody(int version, const std::vector<ClipActionRecord>& records) {
  SwfBitWriter w;
  const bool wide = version >= 6;
  uint32_t all = 0;
  for (const ClipActionRecord& r : records) all |= r.flags;
  w.u16(0);
  if (wide) {
    w.u32(all);
  } else {
    w.u16(all);
  }
  for (const ClipActionRecord& r : records) {
    if (wide) {
      w.u32(r.flags);
    } else {
      w.u16(r.flags);
    }
    const uint32_t length = static_cast<uint32_t>(r.actions.size() + (r.keyCode >= 0 ? 1 : 0));
    w.u32(r.lengthOverride >= 0 ? static_cast<uint32_t>(r.lengthOverride) : length);
    if (r.keyCode >= 0) w.u8(static_cast<uint32_t>(r.keyCode));
    w.raw(r.actions);
  }
  if (wide) {
    w.u32(0);
  } else {
    w.u16(0);
  }
  return w.bytes();
}

// RemoveObject (5) with id and depth, RemoveObject2 (28) with the depth only.
inline Bytes removeObjectBody(int depth, int id = -1) {
  SwfBitWriter w;
  if (id >= 0) w.u16(static_cast<uint32_t>(id));
  w.u16(static_cast<uint32_t>(depth));
  return w.bytes();
}

// SetBackgroundColor (9).
inline Bytes setBackgroundColorBody(uint8_t r, uint8_t g, uint8_t b) { return SwfBitWriter().rgb(r, g, b).bytes(); }

// SWF ADPCM, the public scheme: a 2-bit code size (bits - 2), then blocks of 4096 samples per
// channel, each opening with the 16-bit sample and 6-bit step index of every channel, followed by
// interleaved codes. The encoder keeps the decoder's state, so `decoded` is what a correct decoder
// must produce from `bytes`.
class SwfAdpcmEncoder {
 public:
  static constexpr int kStepTable[89] = {
      7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
      31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
      130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
      544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
      2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
      9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

  // samples: interleaved when stereo.
  SwfAdpcmEncoder(const std::vector<int16_t>& samples, int bits, bool stereo) {
    const int channels = stereo ? 2 : 1;
    const size_t frames = samples.size() / static_cast<size_t>(channels);
    w_.ub(static_cast<uint32_t>(bits - 2), 2);
    State state[2];
    for (size_t i = 0; i < frames; ++i) {
      const bool blockStart = i % 4096 == 0;
      for (int c = 0; c < channels; ++c) {
        const int target = samples[i * channels + c];
        if (blockStart) {
          state[c].sample = target;
          w_.sb(target, 16).ub(static_cast<uint32_t>(state[c].index), 6);
        } else {
          w_.ub(encode(&state[c], target, bits), bits);
        }
        decoded.push_back(static_cast<int16_t>(state[c].sample));
      }
    }
  }
  Bytes bytes() { return w_.bytes(); }
  std::vector<int16_t> decoded;

 private:
  struct State {
    int sample = 0;
    int index = 0;
  };
  static int indexAdjust(int bits, uint32_t magnitude) {
    static const int k2[] = {-1, 2}, k3[] = {-1, -1, 2, 4}, k4[] = {-1, -1, -1, -1, 2, 4, 6, 8};
    static const int k5[] = {-1, -1, -1, -1, -1, -1, -1, -1, 1, 2, 4, 6, 8, 10, 13, 16};
    const int* tables[] = {k2, k3, k4, k5};
    return tables[bits - 2][magnitude];
  }
  static uint32_t encode(State* s, int target, int bits) {
    const uint32_t signBit = 1u << (bits - 1);
    int step = kStepTable[s->index];
    int difference = target - s->sample;
    uint32_t code = 0;
    if (difference < 0) {
      code = signBit;
      difference = -difference;
    }
    int reconstructed = 0;
    for (uint32_t mask = signBit >> 1; mask; mask >>= 1) {
      if (difference >= step) {
        code |= mask;
        difference -= step;
        reconstructed += step;
      }
      step >>= 1;
    }
    reconstructed += step;
    s->sample = std::clamp(s->sample + ((code & signBit) ? -reconstructed : reconstructed), -32768, 32767);
    s->index = std::clamp(s->index + indexAdjust(bits, code & (signBit - 1)), 0, 88);
    return code;
  }
  SwfBitWriter w_;
};

}  // namespace flinta::testing
