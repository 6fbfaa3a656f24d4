#pragma once

#include <cstdint>

#include "engine/stream/stream.h"

namespace kovo::stream {

// A window [offset, offset + size) of another stream, seen as a stream of its own. The backing
// stream is not owned and must outlive the sub stream.
class SubStream : public IWriteStream {
 public:
  KOVO_TYPE(SubStream, IWriteStream)

  SubStream() = default;
  ~SubStream() override;

  // Reads come from source; the window never changes while the stream is open.
  void Set(IStream* source, uint32_t offset, uint32_t size);
  // Writes go to target (and reads too, when no source is set).
  void SetTarget(IWriteStream* target, uint32_t offset, uint32_t size);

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

 private:
  IStream* Backing() const;

  IStream* source_ = nullptr;
  IWriteStream* target_ = nullptr;
  uint32_t offset_ = 0;
  uint32_t size_ = 0;
  uint32_t position_ = 0;
  int32_t openCount_ = 0;
  bool locked_ = false;
};

}  // namespace kovo::stream
