#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/byte_buffer.h"
#include "engine/core/interned_string.h"
#include "engine/stream/stream.h"

namespace kovo::stream {

// A read-only file of a mounted folder, read with as few system calls as a plain read would take.
// Open opens and measures the file; a read of a large piece (or of the whole rest of the file)
// goes straight from the file into the caller's bytes, and the descriptor is closed as soon as a
// read reaches the end. Small reads, value reads and Lock first bring the whole file into memory:
// a small file is read into a block the stream owns, a large one is mapped. Nothing of the file
// is held once the stream is closed.
class FolderFileStream : public IStream {
 public:
  KOVO_TYPE(FolderFileStream, IStream)

  // Files up to this size are read into memory rather than mapped when they are locked.
  static constexpr uint32_t kMapAbove = 64u << 10;
  // Reads of at least this many bytes go straight to the file.
  static constexpr uint32_t kDirectReadMin = 16u << 10;

  // The path is used as given (the caller lower-cases what needs it).
  explicit FolderFileStream(std::string path);
  // The file name in folder (which ends with "/"), its name part lower-cased, in one block with the
  // stream; null when memory runs out. Delete it as any stream.
  static FolderFileStream* Create(std::string_view folder, std::string_view name);
  ~FolderFileStream() override;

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
  // Pointer to the file's bytes at the position; null when they cannot be had or the file is empty.
  void* Lock(uint32_t count) override;
  void Unlock() override;
  bool IsLocked() const override;
  uint32_t GetSize() override;
  // The stamp is taken when the file is first opened (or on the first question before that).
  bool HasChanged() override;
  bool UpdateTimeStamp() override;

  const char* GetPath() const { return path_; }

 private:
  struct InlinePath {};
  FolderFileStream(InlinePath, const char* path) : path_(path) {}

  // Makes the whole file readable in memory; false when it cannot be read.
  bool Materialize();
  bool EnsureDescriptor();
  void CloseDescriptor();
  template <class Value>
  int32_t ReadValue(Value* value);

  std::string ownedPath_;  // the path given to the public constructor
  const char* path_;       // ownedPath_, or the bytes after the stream made by Create
  String internedPath_;  // made only when the time-stamp helpers need it
  int descriptor_ = -1;
  int32_t openCount_ = 0;
  uint32_t size_ = 0;
  uint32_t position_ = 0;
  const uint8_t* bytes_ = nullptr;  // the file in memory: buffer_ or the mapping
  ByteBuffer buffer_;
  void* mapping_ = nullptr;
  bool stamped_ = false;
  bool locked_ = false;
};

}  // namespace kovo::stream
