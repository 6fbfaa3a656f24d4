#pragma once

#include <cstdint>

#include "engine/core/interned_string.h"
#include "engine/stream/stream.h"
#include "host/atomic_write.h"

namespace kovo::stream {

// A whole file held in memory. Read mode loads the file at the first Open; write mode collects
// everything written and, at the last Close, writes it under a temporary name, syncs it, renames
// it over the target and syncs the folder: the target is the old file or the complete new one.
class AtomicFileStream : public IWriteStream {
 public:
  KOVO_TYPE(AtomicFileStream, IWriteStream)

  static constexpr int32_t kModeRead = 1;
  static constexpr int32_t kModeWrite = 2;
  // Appended to the target's path to name the file written before the rename, followed by a
  // unique "." and six characters: each save creates a new file (never an existing file or
  // link), and removes the temporaries that killed saves of the target left.
  static constexpr const char* kTemporarySuffix = host::kTemporarySuffix;

  // Path kinds: kPathLowerFileName lower-cases the file-name part (game data); kPathAsGiven keeps
  // the path as it is (files whose names other programs know).
  static constexpr int32_t kPathAsGiven = 0;
  static constexpr int32_t kPathLowerFileName = 1;

  AtomicFileStream(const String& path, int32_t mode, int32_t pathKind = kPathLowerFileName);
  // Drops what a still-open writer collected: only a completed last Close replaces the target.
  ~AtomicFileStream() override;

  // Takes path and mode and loads: read mode reads the whole file (false when it cannot be read
  // to its end); write mode starts empty.
  bool Load(const String& path, int32_t mode);
  // Writes the collected content over the target (write mode); false, with the target unchanged,
  // when any step fails. Run by the last Close.
  bool Commit();
  // The largest file read mode loads (default: any up to 2 GiB); a larger one is refused before
  // it is read, and logged. For readers whose format bounds its files.
  void SetMaxLoadBytes(uint32_t maxBytes) { maxLoadBytes_ = maxBytes; }
  // Drops the content and closes without writing: the target keeps its content (for writers that
  // learn half-way that their output is incomplete).
  void Discard();
  // Write mode: the last Close hands the content to the background writer (BackgroundFileWriter)
  // instead of writing it on the calling thread; Commit then answers true once handed, and the
  // writer logs a failure. A read of the path waits for its handed content first.
  void SetWriteBehind(bool writeBehind) { writeBehind_ = writeBehind; }
  // The write Commit makes: size bytes replace the file at path atomically, unless what stands
  // there is no plain file (left as it is); false, logged, on failure. Any thread.
  static bool WriteWhole(const char* path, const void* data, size_t size);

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
  // Pointer at the position (the count is ignored); null when the content is empty.
  void* Lock(uint32_t count) override;
  void Unlock() override;
  bool IsLocked() const override;
  uint32_t GetSize() override;
  bool HasChanged() override;
  bool UpdateTimeStamp() override;
  // Write mode, open: grows the content; -1 when memory runs out; 0 otherwise.
  int32_t Write(const void* source, uint32_t count) override;

  const String& GetPath() const { return path_; }
  // Whether the last Load or Commit failed (each failure is also logged).
  bool HasFailed() const { return failed_; }
  // Whether the last Load found a file it would not read: no plain file, or one over the bound.
  bool WasRefused() const { return refused_; }
  uint32_t GetCapacity() const { return capacity_; }

 private:
  bool Reserve(uint32_t capacity);
  void DropContent();
  template <class Value>
  int32_t ReadValue(Value* value);

  String path_;
  bool locked_ = false;
  bool loaded_ = false;
  bool failed_ = false;
  bool refused_ = false;
  bool writeBehind_ = false;
  int32_t openCount_ = 0;
  uint8_t* data_ = nullptr;
  uint32_t length_ = 0;
  uint32_t capacity_ = 0;
  int32_t mode_ = 0;
  int32_t pathKind_ = kPathLowerFileName;
  uint32_t position_ = 0;
  uint32_t maxLoadBytes_ = INT32_MAX;
};

}  // namespace kovo::stream
