#pragma once

#include <cstdint>

#include "engine/core/interned_string.h"
#include "engine/stream/stream.h"

namespace kovo::stream {

// A read-only window of a file, memory-mapped on first access. Opening checks the window and
// keeps the descriptor; the first read maps it and closes the descriptor at once, so an open
// mapped stream holds no descriptor. Close it before deleting it.
class MMapStream : public IStream {
 public:
  KOVO_TYPE(MMapStream, IStream)

  // The whole file.
  explicit MMapStream(const String& path);
  // The window [offset, offset + length); length 0 stands for the file's size (only at offset 0).
  MMapStream(const String& path, uint64_t offset, uint32_t length);
  ~MMapStream() override;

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
  // Pointer into the mapping at the position; null when it cannot be mapped.
  void* Lock(uint32_t count) override;
  void Unlock() override;
  bool IsLocked() const override;
  uint32_t GetSize() override;
  bool HasChanged() override;
  bool UpdateTimeStamp() override;

  const String& GetPath() const { return path_; }

 private:
  struct Mapping;
  bool MapFile();
  // The window's bytes, mapping on first access; null when that fails.
  const uint8_t* Window();
  template <class Value>
  int32_t ReadValue(Value* value);

  String path_;
  uint64_t offset_ = 0;
  uint32_t length_ = 0;
  uint32_t size_ = 0;
  uint32_t position_ = 0;
  bool locked_ = false;
  bool prepared_ = false;
  int32_t openCount_ = 0;
  Mapping* mapping_ = nullptr;
};

}  // namespace kovo::stream
