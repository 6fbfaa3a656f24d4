#pragma once

// The C-file stream (stream type 1): a sound file opened by name through the audio file system.
// The first cursor measures the file's size for all later ones.

#include <atomic>
#include <string>

#include "libs/wux1.1/src/wux_stream.h"

namespace wux {

class FileInterface;

class StreamCFile : public StreamInterface {
 public:
  static constexpr int32_t kSizeUnknown = -2;

  explicit StreamCFile(const char* path);

  int32_t GetSize() override { return size_.load(); }
  // Null when the size is known and not positive, or when the file does not open.
  StreamCursorInterface* CreateNewCursor() override;
  int32_t GetType() override { return kStreamCFile; }
  const std::string& GetPath() const { return path_; }
  // Records a measured size once; later measurements keep the first.
  void StoreMeasuredSize(int32_t size);

 private:
  std::atomic<int32_t> size_{kSizeUnknown};
  std::string path_;
};

class StreamCFileCursor : public StreamCursorInterface {
 public:
  explicit StreamCFileCursor(StreamCFile* stream) : stream_(stream) {}
  ~StreamCFileCursor() override { Close(); }

  void Open() override;
  void Close() override;
  int Seek(int32_t offset, int origin) override;
  int32_t Tell() override;
  int32_t Read(void* buffer, int32_t bytes) override;
  int32_t ReadRef(void** buffer, int32_t bytes) override { return Read(*buffer, bytes); }
  bool EndOfStream() override;
  int32_t GetSize() override { return stream_ ? stream_->GetSize() : 0; }
  int GetDebugInfo(JsonWriter& writer, uint64_t flags) override;
  bool IsOpen() const { return opened_; }

 private:
  StreamCFile* stream_;
  FileInterface* file_ = nullptr;
  int32_t position_ = -1;  // -1: unknown, asked from the file
  bool opened_ = false;
};

// Stream-factory table entry 1: a C-file stream over the path (an empty path when null).
StreamInterface* StreamCFileFactory(const char* path);

}  // namespace wux
