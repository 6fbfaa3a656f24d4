#pragma once

// Helpers of the packed-blob tests: files, a temporary folder and the real compression tools.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bundle/tests/blob_writer.h"

namespace kovo::blobtest {

inline Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline uint32_t ReadLe32(const Bytes& bytes, size_t offset) {
  return uint32_t{bytes[offset]} | uint32_t{bytes[offset + 1]} << 8 | uint32_t{bytes[offset + 2]} << 16 |
         uint32_t{bytes[offset + 3]} << 24;
}

// A folder of its own under the test temporary directory, removed afterwards.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::path(testing::TempDir()) / "bundle-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Runs a shell command inside folder (its messages suppressed); true when it exits with 0.
inline bool RunIn(const std::filesystem::path& folder, const std::string& command) {
  std::string line = "cd '" + folder.string() + "' && { " + command + "; } 2>/dev/null";
  return std::system(line.c_str()) == 0;
}

// The one block of an LZ4 frame (independent blocks, no content size or dictionary id, no block
// checksums, input below the block size); empty when the frame is not of that shape or the block was
// stored uncompressed.
inline Bytes Lz4BlockOfFrame(const Bytes& frame) {
  constexpr uint32_t kMagic = 0x184D2204;
  if (frame.size() < 7 + 4 || ReadLe32(frame, 0) != kMagic) return {};
  uint8_t flags = frame[4];
  size_t offset = 4 + 2;                  // FLG, BD
  if (flags & 0x08) offset += 8;          // content size
  if (flags & 0x01) offset += 4;          // dictionary id
  offset += 1;                            // header checksum
  if (frame.size() < offset + 4) return {};
  uint32_t blockSize = ReadLe32(frame, offset);
  if (blockSize & 0x80000000u) return {};  // stored, not compressed
  offset += 4;
  if (frame.size() < offset + blockSize) return {};
  return Bytes(frame.begin() + static_cast<std::ptrdiff_t>(offset),
               frame.begin() + static_cast<std::ptrdiff_t>(offset + blockSize));
}

// The raw deflate stream inside a gzip member.
inline Bytes DeflateOfGzip(const Bytes& gzip) {
  constexpr size_t kFixedHeader = 10;
  constexpr size_t kTrailer = 8;
  if (gzip.size() < kFixedHeader + kTrailer || gzip[0] != 0x1F || gzip[1] != 0x8B || gzip[2] != 8) return {};
  uint8_t flags = gzip[3];
  size_t offset = kFixedHeader;
  if (flags & 0x04) offset += 2 + (gzip[offset] | gzip[offset + 1] << 8);  // extra field
  if (flags & 0x08) while (offset < gzip.size() && gzip[offset++] != 0) {}  // file name
  if (flags & 0x10) while (offset < gzip.size() && gzip[offset++] != 0) {}  // comment
  if (flags & 0x02) offset += 2;                                            // header CRC
  if (offset + kTrailer > gzip.size()) return {};
  return Bytes(gzip.begin() + static_cast<std::ptrdiff_t>(offset), gzip.end() - kTrailer);
}

}  // namespace kovo::blobtest
