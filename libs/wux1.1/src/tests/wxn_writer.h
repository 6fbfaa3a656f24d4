#pragma once

// A small writer of interactive-music containers (".wxn") for test fixtures: chunks in the order
// given, record chunks from lists of 32-bit fields, and the audio data after the chunk area.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace wux::testing {

struct WxnChunk {
  std::string id;
  std::string payload;
  int64_t declaredSize = -1;  // the size field written; -1 writes the payload's size
};

inline void WxnPut32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
inline void WxnPut16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}

// Little-endian 32-bit fields; floats are stored by their bits.
inline std::string Fields(std::initializer_list<int32_t> values) {
  std::string out;
  for (int32_t v : values) WxnPut32(out, static_cast<uint32_t>(v));
  return out;
}
inline int32_t FloatBits(float value) {
  int32_t bits;
  std::memcpy(&bits, &value, 4);
  return bits;
}

// A record chunk: the count, then the records as given (all of one length for a valid file).
inline WxnChunk RecordChunk(const std::string& id, const std::vector<std::string>& records) {
  std::string payload;
  WxnPut32(payload, static_cast<uint32_t>(records.size()));
  for (const std::string& r : records) payload += r;
  return {id, payload};
}

inline WxnChunk FormatChunk(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t blockAlign) {
  std::string payload;
  WxnPut16(payload, tag);
  WxnPut16(payload, channels);
  WxnPut32(payload, rate);
  WxnPut16(payload, blockAlign);
  WxnPut16(payload, 16);
  return {"Afmt", payload};
}

// A state record: playlist number and a name padded to 28 bytes.
inline std::string StateRecord(int32_t playlist, const std::string& name) {
  std::string out = Fields({playlist}) + name.substr(0, 28);
  out.resize(32, '\0');
  return out;
}

struct WxnLayout {
  int32_t headerSize = 16;
  int64_t dataOffset = -1;  // -1: right after the chunk area and its 8 spare bytes
};

inline std::string WriteWxn(const std::vector<WxnChunk>& chunks, const std::string& data, WxnLayout layout = {}) {
  std::string area;
  for (const WxnChunk& c : chunks) {
    area += c.id.substr(0, 4);
    WxnPut32(area, static_cast<uint32_t>(c.declaredSize >= 0 ? c.declaredSize : static_cast<int64_t>(c.payload.size())));
    area += c.payload;
  }
  const int64_t dataOffset = layout.dataOffset >= 0 ? layout.dataOffset : 32 + static_cast<int64_t>(area.size());
  std::string out = "WuxN";
  WxnPut32(out, static_cast<uint32_t>(layout.headerSize));
  WxnPut32(out, 1);
  WxnPut32(out, 2);
  WxnPut32(out, 3);
  WxnPut32(out, static_cast<uint32_t>(dataOffset));
  out += area;
  out += std::string(8, '\0');
  return out + data;
}

}  // namespace wux::testing
