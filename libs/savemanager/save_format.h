#pragma once

// The block format of the save files. A file is its blocks followed by a 4-byte block count; a
// block is three little-endian words, the plain length P, the stored length S (the zlib stream's
// length C plus 4) and the enciphered length E (S raised to a multiple of 4), then E bytes: the zlib
// stream of the plain bytes, their CRC-32 as a little-endian word and zero padding, enciphered with
// XXTEA under a 16-byte ZKUID.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace savemanager {

// Result codes of the save manager.
inline constexpr int32_t kResultOk = 0;
inline constexpr int32_t kResultDecipherRefused = -6;
inline constexpr int32_t kResultNotDecompressed = -7;
inline constexpr int32_t kResultEncipherRefused = -8;
inline constexpr int32_t kResultNotCompressed = -9;
inline constexpr int32_t kResultCrcMismatch = -10;
inline constexpr int32_t kResultFile = -16;
inline constexpr int32_t kResultCommitFailed = -17;
inline constexpr int32_t kResultBlockCount = -18;
inline constexpr int32_t kResultCCSaveWaiting = -125;

inline constexpr uint32_t kBlockHeaderSize = 12;
inline constexpr uint32_t kTrailerSize = 4;
// The smallest block: its header and the shortest cipher text XXTEA takes (two words).
inline constexpr uint32_t kSmallestBlockSize = kBlockHeaderSize + 8;
// The largest plain block a reader accepts unless told otherwise.
inline constexpr uint32_t kDefaultMaxPlainSize = 64u << 20;
// zlib's deflate never packs more than 1032 plain bytes into one stored byte.
inline constexpr uint64_t kZlibMaxExpansion = 1032;

// Updates a CRC-32 register (reflected polynomial 0xEDB88320) over the bytes without presetting or
// inverting it: start from 0xFFFFFFFF and invert the result.
uint32_t Crc32Update(uint32_t crc, const uint8_t* bytes, size_t length);
uint32_t Crc32(const uint8_t* bytes, size_t length);

// Appends one block of the plain bytes enciphered under the key to out: 0, -9 when zlib refuses,
// -8 when XXTEA refuses (or memory runs out); out is unchanged on failure.
int32_t EncodeBlock(const uint8_t* plain, uint32_t size, const uint8_t key[16], std::vector<uint8_t>& out);

// Reads the blocks of a file image held in memory (not copied: the bytes outlive the reader). Every
// size is checked against the bytes present before anything is allocated.
class BlockReader {
 public:
  BlockReader(const uint8_t* bytes, size_t length, uint32_t maxPlainSize = kDefaultMaxPlainSize);

  // 0 when the image has a trailer whose count its length can hold, else -6.
  int32_t CheckTrailer() const;
  // The count of the trailer (0 without one).
  int32_t GetBlockCount() const { return blockCount_; }
  int32_t GetBlocksRead() const { return blocksRead_; }
  // Whether every block before the trailer was read.
  bool AtTrailer() const { return position_ + kTrailerSize == length_; }

  // The next block's plain bytes deciphered under the key: 0, -6 (bad lengths, no block left, the
  // cipher refused), -7 (no zlib stream of exactly P bytes), -10 (CRC-32 mismatch). A failed block
  // leaves the position where it was.
  int32_t ReadBlock(const uint8_t key[16], std::vector<uint8_t>& plain);

 private:
  const uint8_t* bytes_;
  size_t length_;
  uint32_t maxPlainSize_;
  size_t position_ = 0;
  int32_t blockCount_ = 0;
  int32_t blocksRead_ = 0;
  bool hasTrailer_ = false;
};

// Whether the image reads whole under the key: a valid trailer, every block, nothing left over.
bool ImageReadsWhole(const uint8_t* bytes, size_t length, const uint8_t key[16],
                     uint32_t maxPlainSize = kDefaultMaxPlainSize);

void AppendWord(std::vector<uint8_t>& out, uint32_t value);
uint32_t ReadWord(const uint8_t* bytes);

}  // namespace savemanager
