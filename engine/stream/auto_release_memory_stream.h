#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/byte_buffer.h"
#include "engine/core/interned_string.h"
#include "engine/stream/stream.h"

namespace kovo::stream {

class PackageMapping;

// A stored zip entry that holds memory only while open: a packed blob is unpacked into memory the
// stream owns, anything else is read straight from the package's mapping. The last unpacked
// entry of the process is kept, so opening it again costs a copy instead of a decode.
class AutoReleaseMemoryStream : public IWriteStream {
 public:
  KOVO_TYPE(AutoReleaseMemoryStream, IWriteStream)

  // entryPath is the entry's full path inside its package; with the package path it names the
  // entry in the process-wide cache. Nothing is read until Open. This form maps the package itself
  // while the stream is open.
  AutoReleaseMemoryStream(const String& entryPath, const String& packagePath, uint32_t dataOffset,
                          uint32_t storedSize, uint32_t contentSize);
  // The same over the package's own mapping (null: the entry cannot open).
  AutoReleaseMemoryStream(const String& entryPath, const String& packagePath,
                          std::shared_ptr<const PackageMapping> mapping, uint32_t dataOffset, uint32_t storedSize,
                          uint32_t contentSize);
  ~AutoReleaseMemoryStream() override;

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

  // Number of packed entries decoded so far in the process (cache hits are not counted).
  static uint32_t GetUnpackCount();

 private:
  void Release();
  // The bytes the stream serves: the stored bytes in the mapping, or the unpacked ones.
  const uint8_t* Data() const { return plain_ != nullptr ? plain_ : buffer_.GetData(); }
  uint32_t Length() const { return plain_ != nullptr ? storedSize_ : buffer_.GetLength(); }
  template <class Value>
  int32_t ReadValue(Value* value);

  std::shared_ptr<const PackageMapping> mapping_;
  bool mapsItself_ = false;  // mapping_ is made at Open and dropped at the last Close
  const uint8_t* plain_ = nullptr;  // set while plain stored bytes are served from the mapping
  ByteBuffer buffer_;
  uint32_t position_ = 0;
  bool locked_ = false;
  String entryPath_;
  String packagePath_;
  uint32_t dataOffset_;
  uint32_t storedSize_;
  uint32_t contentSize_;
  int32_t openCount_ = 0;
};

}  // namespace kovo::stream
