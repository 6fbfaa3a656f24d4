#pragma once

#include <cstdint>

#include "engine/core/byte_buffer.h"
#include "engine/stream/stream.h"

namespace kovo::stream {

// A stream over bytes in memory: a growable block the stream owns, or a caller's block it borrows
// (written in place, never grown or freed). Open and Close only count.
class MemoryStream : public IWriteStream {
 public:
  KOVO_TYPE(MemoryStream, IWriteStream)

  // Empty and owning.
  MemoryStream();
  // Borrows size bytes at data.
  MemoryStream(void* data, uint32_t size);
  ~MemoryStream() override;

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
  // Pointer at the position (the count is ignored); null when the stream holds no data.
  void* Lock(uint32_t count) override;
  void Unlock() override;
  bool IsLocked() const override;
  uint32_t GetSize() override;
  bool HasChanged() override;
  bool UpdateTimeStamp() override;
  // Owning: grows as needed (-1 when memory runs out). Borrowed: at most the bytes up to the end.
  int32_t Write(const void* source, uint32_t count) override;

  bool IsBorrowed() const { return borrowed_; }
  // The bytes; the length is the stream's size. Owning streams may be filled through it.
  ByteBuffer& GetBuffer() { return buffer_; }
  const ByteBuffer& GetBuffer() const { return buffer_; }
  // Drops the bytes (an owned block is freed) and rewinds; the stream becomes owning.
  void Clear();

 private:
  template <class Value>
  int32_t ReadValue(Value* value);

  ByteBuffer buffer_;
  uint32_t position_ = 0;
  int32_t openCount_ = 0;
  bool locked_ = false;
  bool borrowed_ = false;
};

}  // namespace kovo::stream
