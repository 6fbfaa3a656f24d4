#include "engine/stream/crc32.h"

#include <zlib.h>

#include <array>

#include "engine/stream/stream.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

#if defined(__x86_64__)
namespace {

#define KOVO_CARRYLESS __attribute__((target("pclmul,sse4.1")))

KOVO_CARRYLESS inline __m128i Load(const uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }

// lane times the two constants (low and high halves apart), plus the next 16 bytes.
KOVO_CARRYLESS inline __m128i Fold(__m128i lane, __m128i constants, __m128i next) {
  const __m128i low = _mm_clmulepi64_si128(lane, constants, 0x00);
  const __m128i high = _mm_clmulepi64_si128(lane, constants, 0x11);
  return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

// Folds 16-byte lanes with carry-less multiplication, four lanes at a time, then reduces the
// 128-bit remainder to the 32-bit CRC (Barrett reduction). state is the CRC register (the
// inverted running value), length at least 64 and a multiple of 16. The constants are powers
// of x modulo the reflected polynomial: x^(512+-32)/x^(128+-32) for the folds, x^64 for the last
// fold, and the polynomial with its Barrett quotient.
KOVO_CARRYLESS uint32_t FoldCrc(const uint8_t* bytes, size_t length, uint32_t state) {
  const __m128i fold4 = _mm_set_epi64x(0x1C6E41596ll, 0x154442BD4ll);
  const __m128i fold1 = _mm_set_epi64x(0x0CCAA009Ell, 0x1751997D0ll);
  const __m128i fold64 = _mm_set_epi64x(0, 0x163CD6124ll);
  const __m128i barrett = _mm_set_epi64x(0x1F7011641ll, 0x1DB710641ll);
  const __m128i low32 = _mm_set_epi32(0, 0, 0, -1);
  __m128i lane0 = _mm_xor_si128(Load(bytes), _mm_cvtsi32_si128(static_cast<int>(state)));
  __m128i lane1 = Load(bytes + 16);
  __m128i lane2 = Load(bytes + 32);
  __m128i lane3 = Load(bytes + 48);
  bytes += 64;
  length -= 64;
  for (; length >= 64; bytes += 64, length -= 64) {
    lane0 = Fold(lane0, fold4, Load(bytes));
    lane1 = Fold(lane1, fold4, Load(bytes + 16));
    lane2 = Fold(lane2, fold4, Load(bytes + 32));
    lane3 = Fold(lane3, fold4, Load(bytes + 48));
  }
  __m128i rest = Fold(lane0, fold1, lane1);
  rest = Fold(rest, fold1, lane2);
  rest = Fold(rest, fold1, lane3);
  for (; length >= 16; bytes += 16, length -= 16) rest = Fold(rest, fold1, Load(bytes));

  // 128 bits to 64, then to 32 (appending the 32 zero bits the CRC's definition asks for).
  rest = _mm_xor_si128(_mm_srli_si128(rest, 8), _mm_clmulepi64_si128(rest, fold1, 0x10));
  rest = _mm_xor_si128(_mm_srli_si128(rest, 4), _mm_clmulepi64_si128(_mm_and_si128(rest, low32), fold64, 0x00));
  const __m128i quotient = _mm_and_si128(_mm_clmulepi64_si128(_mm_and_si128(rest, low32), barrett, 0x10), low32);
  rest = _mm_xor_si128(rest, _mm_clmulepi64_si128(quotient, barrett, 0x00));
  return static_cast<uint32_t>(_mm_extract_epi32(rest, 1));
}

#undef KOVO_CARRYLESS

bool HasCarrylessMultiply() {
  __builtin_cpu_init();  // called from a static initialiser, maybe before the runtime's own
  return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
}

const bool g_haveCarrylessMultiply = HasCarrylessMultiply();

}  // namespace
#endif

uint32_t Crc32(const void* data, size_t length, uint32_t crc) {
  if (length == 0) return crc;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
#if defined(__x86_64__)
  // Below a few lanes the set-up of the fold costs more than zlib's word-wise loop.
  constexpr size_t kFoldMinimum = 64;
  if (length >= kFoldMinimum && g_haveCarrylessMultiply) {
    const size_t folded = length & ~size_t{15};
    crc = ~FoldCrc(bytes, folded, ~crc);
    bytes += folded;
    length -= folded;
  }
#endif
  // zlib's length is 32 bits wide.
  constexpr size_t kLargestPiece = 1u << 30;
  while (length > 0) {
    const size_t piece = length < kLargestPiece ? length : kLargestPiece;
    crc = static_cast<uint32_t>(::crc32(crc, bytes, static_cast<uInt>(piece)));
    bytes += piece;
    length -= piece;
  }
  return crc;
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
