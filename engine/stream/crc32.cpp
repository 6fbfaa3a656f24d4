#include "engine/stream/crc32.h"

#include <array>

#include "engine/stream/stream.h"

namespace kovo {
namespace {

constexpr uint32_t kPolynomial = 0xEDB88320u;

constexpr std::array<uint32_t, 256> MakeTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t crc = n;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1u) != 0 ? (crc >> 1) ^ kPolynomial : crc >> 1;
    table[n] = crc;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kTable = MakeTable();

}  // namespace

uint32_t Crc32TableEntry(uint32_t index) { return kTable[index & 0xFFu]; }

uint32_t Crc32(const void* data, size_t length, uint32_t crc) {
  if (length == 0) return crc;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  uint32_t state = ~crc;
  for (size_t i = 0; i < length; ++i) state = kTable[(state ^ bytes[i]) & 0xFFu] ^ (state >> 8);
  return ~state;
}

namespace stream {

uint32_t StreamCrc32(IStream& stream, uint32_t count) {
  // Read in pieces rather than byte by byte: the same bytes, far fewer calls on file streams.
  constexpr uint32_t kPiece = 4096;
  uint8_t piece[kPiece];
  const uint32_t start = stream.Tell();
  uint32_t crc = 0;
  while (count > 0) {
    const int32_t got = stream.Read(piece, count < kPiece ? count : kPiece);
    if (got <= 0) break;
    crc = Crc32(piece, static_cast<size_t>(got), crc);
    count -= static_cast<uint32_t>(got);
  }
  stream.Seek(start);
  return crc;
}

}  // namespace stream
}  // namespace kovo
