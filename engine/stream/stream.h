#pragma once

// The stream interface through which the engine and the game read and write every file, and the
// factory interface of every mounted source of files. Streams handed out by factories are created
// closed and belong to the caller, who opens, uses, closes and deletes them. Open and Close nest;
// success of the first Open is tested with IsOpen. Positions, sizes and counts are 32-bit and
// multi-byte values are little-endian, read without alignment requirements.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/interned_string.h"
#include "engine/stream/type_id.h"

namespace kovo::stream {

// A readable stream of bytes.
class IStream {
 public:
  KOVO_TYPE_ROOT(IStream)

  IStream() = default;
  IStream(const IStream&) = delete;
  IStream& operator=(const IStream&) = delete;
  virtual ~IStream();

  // Streams live in engine memory (kovo::Alloc / kovo::Free); new gives null when memory is out.
  static void* operator new(size_t size) noexcept;
  static void operator delete(void* block) noexcept;

  // Counted open: the first call acquires the resource; 0 on failure with the count unchanged.
  virtual int32_t Open() = 0;
  // Counted close: the last call releases the resource.
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;

  // Copies up to count bytes from the position and advances it; the bytes copied (0 at the end).
  virtual int32_t Read(void* destination, uint32_t count) = 0;
  // One little-endian value at the position: its size in bytes, or 0 when it could not be read.
  virtual int32_t ReadU8(uint8_t* value) = 0;
  virtual int32_t ReadU16(uint16_t* value) = 0;
  virtual int32_t ReadU32(uint32_t* value) = 0;

  virtual void Seek(uint32_t position) = 0;
  // Moves by distance, clamped to 0 and to the size.
  virtual void Skip(int32_t distance) = 0;
  virtual uint32_t Tell() const = 0;

  // A direct pointer to count bytes at the position (or null) until Unlock.
  virtual void* Lock(uint32_t count) = 0;
  virtual void Unlock() = 0;
  virtual bool IsLocked() const = 0;

  virtual uint32_t GetSize() = 0;
  // True when the backing file's modification time cannot be read or differs from the stamp.
  virtual bool HasChanged() = 0;
  // Records the backing file's modification time; false (stamp 0) when it cannot be read.
  virtual bool UpdateTimeStamp() = 0;

  // The modification time recorded by the last successful UpdateTimeStamp, seconds since 1970.
  int64_t GetTimeStamp() const { return timeStamp_; }

 protected:
  // HasChanged and UpdateTimeStamp of a stream backed by the file at path.
  bool FileHasChanged(const String& path) const;
  bool UpdateFileTimeStamp(const String& path);

  int64_t timeStamp_ = 0;
};

// A stream that can also be written.
class IWriteStream : public IStream {
 public:
  KOVO_TYPE(IWriteStream, IStream)

  // Writes count bytes at the position and advances it; the bytes written, -1 on an error.
  virtual int32_t Write(const void* source, uint32_t count) = 0;
};

// A mounted source of files (a folder, an archive, a package): creates streams by name.
// Every factory guards its index with a recursive mutex.
class IStreamFactory {
 public:
  KOVO_TYPE_ROOT(IStreamFactory)

  IStreamFactory() = default;
  IStreamFactory(const IStreamFactory&) = delete;
  IStreamFactory& operator=(const IStreamFactory&) = delete;
  virtual ~IStreamFactory();

  static void* operator new(size_t size) noexcept;
  static void operator delete(void* block) noexcept;

  // A new, closed stream of the name (relative to the factory's folder); null when not indexed.
  virtual IStream* CreateStream(const String& name) = 0;
  // Rebuilds the index of names.
  virtual void Rescan() = 0;
  // "*" and "" list every name; any other pattern is an extension without its dot, matched
  // ignoring ASCII letter case.
  virtual std::vector<String> List(const String& pattern) = 0;
  virtual uint32_t GetCount() = 0;
  // The folder, archive or remote folder the factory was mounted on.
  virtual String GetPath() = 0;
  virtual String GetPattern() = 0;
  virtual bool Exists(const String& name) = 0;
};

// The whole content of an open stream, read from its start (as many bytes as it gave when it ends
// early); the stream stays open.
std::string ReadWholeText(IStream& stream);

}  // namespace kovo::stream
