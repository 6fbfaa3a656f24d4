#pragma once

// The ".wxvs" package file: its description part (header and chunks) read into memory in one
// piece, checked read primitives over it, and reads of segment data from the audio data area
// behind it. The file stays open for the segments while the reader lives.

#include <cstdint>
#include <string>
#include <vector>

#include "libs/wux1.1/src/wux_mutex_pthread.h"

namespace wux {
class FileInterface;
}

namespace wux::vs {

// Chunk identifiers as little-endian words of their four characters.
constexpr int32_t ChunkId(const char (&text)[5]) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint8_t>(text[0])) |
                              static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 8 |
                              static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 16 |
                              static_cast<uint32_t>(static_cast<uint8_t>(text[3])) << 24);
}

inline constexpr int32_t kHeaderSize = 24;
inline constexpr int32_t kNameSize = 32;
inline constexpr int32_t kVersionCount = 3;  // "0.0.1", "0.0.2", "0.0.3", in version order

// One entry of the audio segment table.
struct VSAudioSegment {
  int32_t id = 0;
  int32_t codec = 0;  // 0 raw 16-bit mono, 1..3 RIFF WAVE, 4 Musepack SV8, 5 Ogg Vorbis, 6 native container
  int32_t sampleRate = 0;
  int32_t dataOffset = 0;  // from the start of the audio data area
  int32_t dataSize = 0;
  int32_t sampleCount = 0;
  int32_t mode = 0;  // 0 streamed, 1 buffered in the pool, 2 decoded whole
};

class VSPackageReader {
 public:
  // Opens the package through the audio file system and reads its description part; IsValid
  // tells whether that worked (the file is closed again when it did not).
  explicit VSPackageReader(const char* name);
  ~VSPackageReader();
  VSPackageReader(const VSPackageReader&) = delete;
  VSPackageReader& operator=(const VSPackageReader&) = delete;

  bool IsValid() const { return valid_; }
  const std::string& GetName() const { return name_; }
  // 0 for "0.0.1", 1 for "0.0.2", 2 for "0.0.3".
  int32_t GetVersionIndex() const { return versionIndex_; }
  int32_t GetDescriptionLength() const { return static_cast<int32_t>(data_.size()); }
  int64_t GetFileSize() const { return fileSize_; }
  int32_t GetReserved() const { return reserved_; }

  // Read primitives on the description: false, reading nothing, when the value does not fit
  // before the limit (the description's end unless narrowed by SetLimit).
  bool ReadInt(int32_t* value);
  // Also false for a float that is not finite.
  bool ReadFloat(float* value);
  // A 32-byte name field, cut at its first NUL or at 32 bytes.
  bool ReadName(std::string* name);
  bool ReadChunkHeader(int32_t* id, int32_t* size);
  bool Skip(int64_t bytes);

  int64_t GetPosition() const { return position_; }
  // False (position unchanged) outside [0, length].
  bool SetPosition(int64_t position);
  // Reads stop at `limit` (clamped to the description's length) until ClearLimit.
  void SetLimit(int64_t limit);
  void ClearLimit() { limit_ = static_cast<int64_t>(data_.size()); }
  int64_t BytesLeft() const { return limit_ - position_; }

  // Bytes of the file at `offset`, up to `bytes`; what was read (0 on failure). Safe from any thread.
  int32_t ReadFileAt(int64_t offset, void* buffer, int32_t bytes);

 private:
  bool ParseHeader();
  bool Take(void* out, int64_t bytes);

  std::string name_;
  FileInterface* file_ = nullptr;
  bool valid_ = false;
  std::vector<uint8_t> data_;
  int64_t position_ = 0;
  int64_t limit_ = 0;
  int64_t fileSize_ = 0;
  int32_t versionIndex_ = -1;
  int32_t reserved_ = 0;
  Mutex fileLock_;
};

}  // namespace wux::vs
