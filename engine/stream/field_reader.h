#pragma once

// Checked little-endian field reading for the binary file readers: every read checks that its
// bytes were there and the first failure sticks (later reads give zeros), so a record is read in
// full and tested once. Counts read from a file are checked against the bytes left before anything
// is sized by them.

#include <cstdint>
#include <cstring>

#include "engine/core/interned_string.h"
#include "engine/stream/stream.h"

namespace kovo::stream {

class FieldReader {
 public:
  explicit FieldReader(IStream& stream) : stream_(stream), size_(stream.GetSize()) {}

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
  int16_t S16() { return static_cast<int16_t>(U16()); }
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
  // Exactly count bytes into destination (zeros after a failure).
  void Bytes(void* destination, uint32_t count) {
    if (ok_ && static_cast<uint32_t>(stream_.Read(destination, count)) != count) Fail();
    if (!ok_ && count != 0) std::memset(destination, 0, count);
  }
  String ReadString() {
    String value;
    if (ok_ && !stream::ReadString(stream_, value)) Fail();
    return value;
  }
  void SkipString() { Skip(U16()); }
  // Skips count bytes, failing when they are not all there.
  void Skip(uint64_t count) {
    if (!ok_) return;
    if (count > Remaining()) {
      Fail();
      return;
    }
    stream_.Skip(static_cast<int32_t>(count));
  }
  // False (and failed) unless count items of at least bytesEach bytes can still be there.
  bool Fits(uint64_t count, uint64_t bytesEach) {
    if (ok_ && count * bytesEach > Remaining()) Fail();
    return ok_;
  }

  // Bytes left after the position.
  uint64_t Remaining() const {
    const uint64_t position = stream_.Tell();
    return position < size_ ? size_ - position : 0;
  }
  uint32_t Tell() const { return stream_.Tell(); }
  uint64_t Size() const { return size_; }
  bool AtEnd() const { return Remaining() == 0; }

  void Fail() { ok_ = false; }
  bool Ok() const { return ok_; }

 private:
  IStream& stream_;
  uint64_t size_;
  bool ok_ = true;
};

}  // namespace kovo::stream
