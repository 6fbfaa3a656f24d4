#pragma once

// A little-endian byte sink for the tests' file writers, with the engine's string form (a 16-bit
// length, then the bytes) and in-place patching of fields already written.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kovo::stream::testing {

class LeBytes {
 public:
  void U8(uint8_t v) { data.push_back(v); }
  void U16(uint16_t v) {
    U8(static_cast<uint8_t>(v));
    U8(static_cast<uint8_t>(v >> 8));
  }
  void S16(int16_t v) { U16(static_cast<uint16_t>(v)); }
  void U32(uint32_t v) {
    U16(static_cast<uint16_t>(v));
    U16(static_cast<uint16_t>(v >> 16));
  }
  void F32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    U32(bits);
  }
  void Floats(const float* v, int count) {
    for (int i = 0; i < count; ++i) F32(v[i]);
  }
  void Str(const std::string& s) {
    U16(static_cast<uint16_t>(s.size()));
    data.insert(data.end(), s.begin(), s.end());
  }
  void Zeros(size_t count) { data.insert(data.end(), count, 0); }
  size_t Size() const { return data.size(); }

  std::vector<uint8_t> data;
};

// Overwrites size bytes at offset with the low bytes of value, little-endian.
inline void PatchLe(std::vector<uint8_t>& bytes, size_t offset, uint64_t value, int size) {
  for (int i = 0; i < size && offset + i < bytes.size(); ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace kovo::stream::testing
