#pragma once

#include <cstdint>

#include "engine/stream/stream.h"

namespace kovo::stream {

class MemoryStream;
class SubStream;

// A small file stored several times over, each copy guarded by marker patterns, its CRC-32 and
// its length, so that a partly damaged file still reads back. Works on an input stream (reading
// a verified copy) or an output stream (writing the redundant form at the last Close); the
// streams belong to the caller.
class RedundantStream : public IWriteStream {
 public:
  KOVO_TYPE(RedundantStream, IWriteStream)

  static constexpr uint32_t kMinCopies = 2;
  static constexpr uint32_t kMaxCopies = 100;
  static constexpr uint32_t kHeaderMarkerSize = 176;
  static constexpr uint32_t kCopyMarkerSize = 144;
  static constexpr uint32_t kHeaderSize = kHeaderMarkerSize + 8;
  // A header whose length is not below this is passed over.
  static constexpr uint32_t kMaxPayload = 32000000;

  RedundantStream();
  // Deletes the view and the collected payload; nothing is committed.
  ~RedundantStream() override;

  // Output mode: copies is clamped to 2..100.
  void SetOutput(IWriteStream* output, uint32_t copies);
  // Input mode. Not strict: a file holding no marker at all is read as it is (a file written
  // without redundancy); a file with markers but no verified copy fails either way.
  void SetInput(IStream* input, bool strict);

  // The size of the redundant form of a payload of the given length.
  static uint64_t GetFileSize(uint32_t copies, uint32_t payloadLength);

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
  int32_t Write(const void* source, uint32_t count) override;

  // Whether the last recovery or commit failed (each failure is also logged).
  bool HasFailed() const { return failed_; }

  // The header marker (entries 112 to 155 of the CRC-32 table) and the copy marker (entries 212
  // to 247), each entry stored little-endian.
  static const uint8_t* GetHeaderMarker();
  static const uint8_t* GetCopyMarker();
  // Searches data from offset for a header marker followed by a length below kMaxPayload; the
  // offset just behind the marker (where its CRC-32 and length stand), or -1.
  static int64_t FindHeader(const uint8_t* data, uint32_t size, uint32_t from);
  // Searches all of data for a copy marker followed by length bytes whose CRC-32 is crc; the
  // offset of those bytes, or -1.
  static int64_t FindCopy(const uint8_t* data, uint32_t size, uint32_t crc, uint32_t length);

 private:
  bool Recover();
  static bool FindVerifiedCopy(const uint8_t* data, uint32_t size, int64_t* found, uint32_t* length);
  bool Commit();
  IStream* Active() const;

  IStream* input_ = nullptr;
  IWriteStream* output_ = nullptr;
  SubStream* view_ = nullptr;
  MemoryStream* buffer_ = nullptr;
  uint32_t copies_ = 0;
  bool strict_ = false;
  bool failed_ = false;
};

}  // namespace kovo::stream
