#pragma once

// The memory-buffer stream (stream type 0): sound bytes already in memory, read in place.

#include "libs/wux1.1/src/wux_stream.h"

namespace wux {

// How a memory stream gets its bytes. With copy alone the stream copies them; with take-ownership
// (alone or with copy) it uses the pointer and frees it with HostFree; otherwise it borrows it.
struct MemoryBufferDescriptor {
  const void* data = nullptr;
  int32_t size = 0;  // a negative size gives an empty stream
  bool copy = false;
  bool takeOwnership = false;
};

class StreamMemoryBuffer : public StreamInterface {
 public:
  explicit StreamMemoryBuffer(const MemoryBufferDescriptor& descriptor);
  ~StreamMemoryBuffer() override;

  int32_t GetSize() override { return size_; }
  // Null when the stream has no data.
  StreamCursorInterface* CreateNewCursor() override;
  int32_t GetType() override { return kStreamMemoryBuffer; }
  const uint8_t* GetData() const { return data_; }
  bool OwnsData() const { return ownsData_; }

 private:
  int32_t size_ = 0;
  const uint8_t* data_ = nullptr;
  bool ownsData_ = false;
};

class StreamMemoryBufferCursor : public StreamCursorInterface {
 public:
  explicit StreamMemoryBufferCursor(StreamMemoryBuffer* stream) : stream_(stream) {}

  int Seek(int32_t offset, int origin) override;
  int32_t Tell() override { return position_; }
  int32_t Read(void* buffer, int32_t bytes) override;
  // Points *buffer at the data, copies nothing.
  int32_t ReadRef(void** buffer, int32_t bytes) override;
  bool EndOfStream() override { return position_ == GetSize(); }
  bool IsDirectAccess() override { return true; }
  int32_t GetSize() override { return stream_ ? stream_->GetSize() : 0; }
  int GetDebugInfo(JsonWriter& writer, uint64_t flags) override;

 private:
  StreamMemoryBuffer* stream_;
  int32_t position_ = 0;
};

// Stream-factory table entry 0; a null descriptor gives an empty stream.
StreamInterface* StreamMemoryBufferFactory(const MemoryBufferDescriptor* descriptor);

}  // namespace wux
