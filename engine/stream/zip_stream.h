#pragma once

#include <zlib.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/interned_string.h"
#include "engine/stream/stream.h"

namespace kovo::stream {

class PackageMapping;

// A deflated zip entry read piece by piece: compressed bytes come from the package's mapping
// and are inflated as the reader asks, with the bytes inflated beyond a request kept for the next.
class ZipStream : public IStream {
 public:
  KOVO_TYPE(ZipStream, IStream)

  // expectedCrc is the entry's CRC-32, checked when the inflater reaches the end of the entry.
  // mapping is the package's (null: the stream cannot open); packagePath names it for HasChanged.
  ZipStream(const String& packagePath, std::shared_ptr<const PackageMapping> mapping, uint32_t dataOffset,
            uint32_t compressedSize, uint32_t uncompressedSize, uint32_t expectedCrc);
  ~ZipStream() override;

  int32_t Open() override;
  void Close() override;
  bool IsOpen() const override;
  int32_t Read(void* destination, uint32_t count) override;
  int32_t ReadU8(uint8_t* value) override;
  int32_t ReadU16(uint16_t* value) override;
  int32_t ReadU32(uint32_t* value) override;
  void Seek(uint32_t position) override;
  void Skip(int32_t distance) override;
  uint32_t Tell() const override;
  void* Lock(uint32_t count) override;
  void Unlock() override;
  bool IsLocked() const override;
  uint32_t GetSize() override;
  bool HasChanged() override;
  bool UpdateTimeStamp() override;

 private:
  bool StartInflater();
  void EndInflater();
  void Restart();
  // Reads and throws away bytes until the position is target; false on a data error.
  bool DiscardUntil(uint32_t target);
  // Reads count bytes (already limited to the size) with laStart_ <= position_ <= laEnd_.
  int32_t ReadForward(uint8_t* destination, uint32_t count);
  void Fail();

  static constexpr uint32_t kBufferSize = 32768;
  static constexpr uint32_t kDiscardPiece = 4096;

  int32_t openCount_ = 0;
  String packagePath_;
  uint32_t dataOffset_;
  uint32_t compressedSize_;
  uint32_t uncompressedSize_;
  uint32_t expectedCrc_;
  std::shared_ptr<const PackageMapping> mapping_;
  const uint8_t* source_ = nullptr;  // the compressed bytes in the mapping while open
  uint32_t position_ = 0;
  uint32_t inputRead_ = 0;  // compressed bytes handed to the inflater so far
  int32_t packageTime_ = 0;  // the package file's time when the stream was opened
  bool packageTimeKnown_ = false;
  std::vector<uint8_t> lookAhead_;
  uint32_t laOffset_ = 0;  // where the bytes of [laStart_, laEnd_) begin inside lookAhead_
  uint32_t laStart_ = 0;
  uint32_t laEnd_ = 0;
  z_stream inflater_{};
  bool inflaterActive_ = false;
  bool finished_ = false;  // the inflater reached the end of the entry
  bool failed_ = false;    // a data error; only a backward seek reads again
  uint32_t crc_ = 0;
  uint32_t inflated_ = 0;  // bytes the inflater produced since the last restart
  std::vector<uint8_t> lockCopy_;
  uint32_t lockedPosition_ = 0;
  uint32_t lockedSize_ = 0;
  bool hasLockCopy_ = false;
  bool locked_ = false;
};

}  // namespace kovo::stream
