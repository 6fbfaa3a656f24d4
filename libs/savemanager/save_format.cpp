/*
 * Packs plain bytes into compressed, checksummed and enciphered blocks and unpacks them again.
 * EncodeBlock compresses first, puts the CRC of the plain bytes behind the stream and enciphers
 * both together; ReadBlock undoes these steps in reverse and hands bytes out only after the CRC
 * agrees. BlockReader judges the trailer in its constructor, refuses blocks without one and moves
 * on by one block per success. ImageReadsWhole drives it over a complete image to tell whether a
 * file decodes from end to end.
 */
#include "libs/savemanager/save_format.h"

#include <zlib.h>

#include <array>
#include <cstring>
#include <new>

#include "libs/zkwebtools/encoding.h"

namespace savemanager {
namespace {

const std::array<uint32_t, 256>& CrcTable() {
  // Built once on first use, even when several threads call. Entry i is the register left by byte
  // i alone: 128 shifts down to 1 in seven steps, and the eighth yields 0xEDB88320.
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> entries{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t value = i;
      for (int bit = 0; bit < 8; ++bit) value = (value & 1) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
      entries[i] = value;
    }
    return entries;
  }();
  return table;
}

}  // namespace

uint32_t Crc32Update(uint32_t crc, const uint8_t* bytes, size_t length) {
  const std::array<uint32_t, 256>& table = CrcTable();
  // Passing the result back in as crc continues the sum, so split input gives the same register as
  // one pass.
  for (size_t i = 0; i < length; ++i) crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

uint32_t Crc32(const uint8_t* bytes, size_t length) { return ~Crc32Update(0xFFFFFFFFu, bytes, length); }

void AppendWord(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint32_t ReadWord(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

int32_t EncodeBlock(const uint8_t* plain, uint32_t size, const uint8_t key[16], std::vector<uint8_t>& out) {
  const uLong bound = compressBound(size);
  const uint64_t capacity = zkwebtools::GetXXTEAPaddedSize(static_cast<uint32_t>(bound) + 4);
  std::vector<uint8_t> work;
  work.resize(capacity);
  uLongf streamLength = bound;
  // An empty block may come with a null pointer; zlib then gets a valid address and length 0.
  static const uint8_t kNothing = 0;
  if (compress(work.data(), &streamLength, size == 0 ? &kNothing : plain, size) != Z_OK) return kResultNotCompressed;
  const uint32_t stored = static_cast<uint32_t>(streamLength) + 4;
  const uint32_t crc = Crc32(plain, size);
  for (int i = 0; i < 4; ++i) work[streamLength + i] = static_cast<uint8_t>(crc >> (8 * i));
  const uint32_t enciphered = zkwebtools::GetXXTEAPaddedSize(stored);
  if (zkwebtools::EncryptXXTEA(work.data(), stored, work.data(), static_cast<uint32_t>(work.size()), key) != 1) {
    return kResultEncipherRefused;
  }
  // A 41-byte stream makes stored 45 and enciphered 48, so 60 bytes are appended. Reserving them
  // first means a failed allocation throws before any header word is in out.
  out.reserve(out.size() + kBlockHeaderSize + enciphered);
  AppendWord(out, size);
  AppendWord(out, stored);
  AppendWord(out, enciphered);
  out.insert(out.end(), work.begin(), work.begin() + enciphered);
  return kResultOk;
}

BlockReader::BlockReader(const uint8_t* bytes, size_t length, uint32_t maxPlainSize)
    : bytes_(bytes), length_(length), maxPlainSize_(maxPlainSize) {
  if (bytes_ == nullptr || length_ < kTrailerSize) return;
  // An image of 44 bytes has 40 before the trailer, room for two blocks, so a count of 3 is
  // refused.
  const uint32_t count = ReadWord(bytes_ + length_ - kTrailerSize);
  // Every block takes at least the smallest block's bytes: a larger count cannot be this file's.
  if (count > (length_ - kTrailerSize) / kSmallestBlockSize) return;
  blockCount_ = static_cast<int32_t>(count);
  hasTrailer_ = true;
}

int32_t BlockReader::CheckTrailer() const { return hasTrailer_ ? kResultOk : kResultDecipherRefused; }

int32_t BlockReader::ReadBlock(const uint8_t key[16], std::vector<uint8_t>& plain) {
  plain.clear();
  if (!hasTrailer_) return kResultDecipherRefused;
  const size_t end = length_ - kTrailerSize;
  // Testing position_ against end first keeps the unsigned subtraction from wrapping.
  if (position_ > end || end - position_ < kBlockHeaderSize) return kResultDecipherRefused;
  const uint8_t* header = bytes_ + position_;
  const uint32_t plainSize = ReadWord(header);
  const uint32_t stored = ReadWord(header + 4);
  const uint32_t enciphered = ReadWord(header + 8);
  const size_t left = end - position_ - kBlockHeaderSize;
  // With stored at least 4 the subtraction below cannot wrap, and with stored within enciphered
  // the CRC word lies inside the deciphered buffer.
  if (stored < 4 || stored > enciphered || enciphered < 8 || enciphered % 4 != 0 || enciphered > left) {
    return kResultDecipherRefused;
  }
  const uint32_t streamLength = stored - 4;
  // The product is taken in 64 bits. Ten stream bytes allow 10320 plain bytes; a larger claim is
  // refused before its buffer is allocated.
  if (plainSize > maxPlainSize_ || plainSize > static_cast<uint64_t>(streamLength) * kZlibMaxExpansion) {
    return kResultDecipherRefused;
  }
  std::vector<uint8_t> deciphered(enciphered);
  if (zkwebtools::DecryptXXTEA(header + kBlockHeaderSize, enciphered, deciphered.data(), enciphered, key) != 1) {
    return kResultDecipherRefused;
  }
  const uint32_t storedCrc = ReadWord(deciphered.data() + streamLength);
  std::vector<uint8_t> out(plainSize == 0 ? 1 : plainSize);
  uLongf produced = plainSize;
  const int inflated = uncompress(out.data(), &produced, deciphered.data(), streamLength);
  // A longer stream fails in zlib for lack of room; a shorter one succeeds there and is caught by
  // the length.
  if (inflated != Z_OK || produced != plainSize) return kResultNotDecompressed;
  out.resize(plainSize);
  if (Crc32(out.data(), out.size()) != storedCrc) return kResultCrcMismatch;
  // The position moves only after every check has passed, so a failed block can be tried again,
  // for instance under another key.
  position_ += kBlockHeaderSize + enciphered;
  ++blocksRead_;
  plain.swap(out);
  return kResultOk;
}

bool ImageReadsWhole(const uint8_t* bytes, size_t length, const uint8_t key[16], uint32_t maxPlainSize) {
  BlockReader reader(bytes, length, maxPlainSize);
  if (reader.CheckTrailer() != kResultOk) return false;
  std::vector<uint8_t> plain;
  for (int32_t i = 0; i < reader.GetBlockCount(); ++i) {
    if (reader.ReadBlock(key, plain) != kResultOk) return false;
  }
  // Catches bytes the count does not cover: a count of 1 over two blocks stops at the second,
  // short of the trailer.
  return reader.AtTrailer();
}

}  // namespace savemanager
