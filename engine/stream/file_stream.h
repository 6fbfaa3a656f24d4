#pragma once

#include <cstdint>

#include "engine/core/interned_string.h"
#include "engine/stream/stream.h"

namespace kovo::stream {

// A stream over an open file descriptor, for reading and writing ordinary files. It keeps its own
// record of the file offset, always in step with the descriptor.
class FileStream : public IWriteStream {
 public:
  KOVO_TYPE(FileStream, IWriteStream)

  // Mode values and the open flags they select (files are created with permissions 0600).
  static constexpr int32_t kModeRead = 1;             // read only (0 as well)
  static constexpr int32_t kModeWrite = 2;            // write only, create, truncate
  static constexpr int32_t kModeReadWrite = 3;        // read and write, no create
  static constexpr int32_t kModeAppend = 8;           // write only, create, append (10 as well)
  static constexpr int32_t kModeTruncateBit = 0x10;   // write only, create, truncate
  static constexpr int32_t kModeOverwriteBit = 0x20;  // write only, create, no truncate

  // Path kinds: kPathLowerFileName lower-cases the file-name part; others use the path unchanged.
  static constexpr int32_t kPathAsGiven = 0;
  static constexpr int32_t kPathLowerFileName = 1;

  FileStream(const String& path, int32_t mode = kModeRead, int32_t pathKind = kPathLowerFileName);
  // Closes the descriptor of an open stream.
  ~FileStream() override;

  // (Re)opens the file: closes an open one, opens path with the mode's flags, records the stamp.
  bool Reopen(const String& path, int32_t mode, int32_t pathKind);

  int32_t Open() override;
  void Close() override;
  bool IsOpen() const override;
  // The bytes read; -1 on a read error (the position stays).
  int32_t Read(void* destination, uint32_t count) override;
  // The value's size, or 0 (position unchanged) when fewer bytes could be read.
  int32_t ReadU8(uint8_t* value) override;
  int32_t ReadU16(uint16_t* value) override;
  int32_t ReadU32(uint32_t* value) override;
  // Moves the descriptor to the offset (no clamping); on failure both stay where they were.
  void Seek(uint32_t position) override;
  // Moves by distance, clamped to 0 and the size; on failure both stay where they were.
  void Skip(int32_t distance) override;
  uint32_t Tell() const override;
  // Reads count bytes into a new block (the position advances); null on failure.
  void* Lock(uint32_t count) override;
  void Unlock() override;
  bool IsLocked() const override;
  uint32_t GetSize() override;
  bool HasChanged() override;
  bool UpdateTimeStamp() override;
  // The bytes written; -1 on a write error (the position stays).
  int32_t Write(const void* source, uint32_t count) override;

  const String& GetPath() const { return path_; }
  int32_t GetMode() const { return mode_; }
  // Whether the last Seek, Skip, Read or Write succeeded.
  bool HasFailed() const { return failed_; }

  // The open flags of a mode value.
  static int OpenFlagsOf(int32_t mode);

 private:
  void CloseFile();
  template <class Value>
  int32_t ReadValue(Value* value);
  bool MoveTo(uint32_t position);

  String path_;
  int32_t pathKind_ = kPathLowerFileName;
  bool locked_ = false;
  bool fileOpen_ = false;
  bool failed_ = false;
  void* lockedBlock_ = nullptr;
  int32_t openCount_ = 0;
  uint32_t position_ = 0;
  int32_t mode_ = kModeRead;
  int descriptor_ = -1;  // -1 while no file is open
  int64_t cachedSize_ = -1;
};

}  // namespace kovo::stream
