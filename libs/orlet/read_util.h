#pragma once

// Checked little-endian reads for the level and library readers: each answers false when the
// stream ends before the value, so that a short read fails the record instead of leaving a stale
// value behind.

#include <bit>
#include <cstdint>
#include <string>

#include "engine/core/interned_string.h"
#include "engine/core/math.h"
#include "engine/stream/stream.h"

namespace orlet::detail {

// Bytes between the position and the end of the stream.
inline uint64_t BytesLeft(kovo::stream::IStream& stream) {
  const uint32_t size = stream.GetSize();
  const uint32_t position = stream.Tell();
  return position < size ? size - position : 0;
}

// True when count records of at least minBytes each can still be in the stream (64-bit products).
inline bool CountFits(kovo::stream::IStream& stream, uint64_t count, uint64_t minBytes) {
  if (minBytes == 0 || count == 0) return true;
  const uint64_t left = BytesLeft(stream);
  return count <= left / minBytes;
}

inline bool ReadU8(kovo::stream::IStream& stream, uint8_t& value) { return stream.ReadU8(&value) == 1; }
inline bool ReadU16(kovo::stream::IStream& stream, uint16_t& value) { return stream.ReadU16(&value) == 2; }
inline bool ReadU32(kovo::stream::IStream& stream, uint32_t& value) { return stream.ReadU32(&value) == 4; }
inline bool ReadI32(kovo::stream::IStream& stream, int32_t& value) {
  uint32_t bits = 0;
  if (!ReadU32(stream, bits)) return false;
  value = static_cast<int32_t>(bits);
  return true;
}
inline bool ReadF32(kovo::stream::IStream& stream, float& value) {
  uint32_t bits = 0;
  if (!ReadU32(stream, bits)) return false;
  value = std::bit_cast<float>(bits);
  return true;
}
inline bool ReadVec3(kovo::stream::IStream& stream, kovo::math::Vec3& value) {
  return ReadF32(stream, value.x) && ReadF32(stream, value.y) && ReadF32(stream, value.z);
}
inline bool ReadQuaternion(kovo::stream::IStream& stream, kovo::math::Quaternion& value) {
  return ReadF32(stream, value.x) && ReadF32(stream, value.y) && ReadF32(stream, value.z) &&
         ReadF32(stream, value.w);
}
inline bool ReadString(kovo::stream::IStream& stream, kovo::String& value) {
  return kovo::stream::ReadString(stream, value);
}
inline bool ReadStdString(kovo::stream::IStream& stream, std::string& value) {
  return kovo::stream::ReadStdString(stream, value);
}
// Skips count bytes; false when fewer are left.
inline bool SkipBytes(kovo::stream::IStream& stream, uint64_t count) {
  if (count > BytesLeft(stream)) return false;
  stream.Seek(static_cast<uint32_t>(stream.Tell() + count));
  return true;
}

}  // namespace orlet::detail
