#pragma once

// Little-endian field reading for the particle effect reader: every read checks that the bytes
// were there, and the first failure sticks, so a record is read in full and tested once.

#include <cstdint>
#include <cstring>

#include "engine/core/interned_string.h"
#include "engine/stream/stream.h"

namespace ps {

class StreamReader {
 public:
  explicit StreamReader(kovo::stream::IStream& stream) : stream_(stream), size_(stream.GetSize()) {}

  uint8_t U8() {
    uint8_t value = 0;
    if (ok_ && stream_.ReadU8(&value) != 1) Fail();
    return ok_ ? value : 0;
  }
  uint16_t U16() {
    uint16_t value = 0;
    if (ok_ && stream_.ReadU16(&value) != 2) Fail();
    return ok_ ? value : 0;
  }
  uint32_t U32() {
    uint32_t value = 0;
    if (ok_ && stream_.ReadU32(&value) != 4) Fail();
    return ok_ ? value : 0;
  }
  float F32() {
    const uint32_t bits = U32();
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
  }
  void Floats(float* out, int count) {
    for (int i = 0; i < count; ++i) out[i] = F32();
  }
  kovo::String String() {
    kovo::String value;
    if (ok_ && !kovo::stream::ReadString(stream_, value)) Fail();
    return value;
  }
  // Skips count bytes, failing when they are not all there.
  void Skip(uint32_t count) {
    if (!ok_) return;
    if (static_cast<uint64_t>(stream_.Tell()) + count > size_) {
      Fail();
      return;
    }
    stream_.Skip(static_cast<int32_t>(count));
  }
  // Bytes left after the position.
  uint64_t Remaining() const {
    const uint64_t position = stream_.Tell();
    return position < size_ ? size_ - position : 0;
  }

  void Fail() { ok_ = false; }
  bool Ok() const { return ok_; }

 private:
  kovo::stream::IStream& stream_;
  uint64_t size_;
  bool ok_ = true;
};

}  // namespace ps
