/*
 * Serves a block of memory as a stream whose cursors each keep their own position over the same
 * bytes. The factory builds the stream, the stream hands out cursors, and a cursor goes back
 * through its stream pointer for size and data on each call, so the stream has to outlive its
 * cursors. Size and pointer are kept in step: without data the size is 0.
 */
#include "libs/wux1.1/src/wux_stream_memorybuffer.h"

#include <algorithm>
#include <cstring>

#include "libs/wux1.1/src/wux_json_writer.h"
#include "libs/wux1.1/src/wux_memory.h"

namespace wux {
namespace {

constexpr const char* kSource = "libs/wux1.1/src/wux_stream_memorybuffer";

}  // namespace

StreamMemoryBuffer::StreamMemoryBuffer(const MemoryBufferDescriptor& descriptor) {
  size_ = std::max<int32_t>(descriptor.size, 0);
  ownsData_ = descriptor.copy || descriptor.takeOwnership;
  if (descriptor.copy && !descriptor.takeOwnership) {
    if (size_ > 0 && descriptor.data) {
      auto* copy = static_cast<uint8_t*>(HostAlloc(static_cast<size_t>(size_), kSource, "StreamMemoryBuffer"));
      if (copy) std::memcpy(copy, descriptor.data, static_cast<size_t>(size_));
      data_ = copy;
    }
    // Reached without data after a null source, a zero size or a failed allocation. The size must
    // then be 0 as well, because cursors take their limits from it.
    if (!data_) size_ = 0;
    return;
  }
  data_ = static_cast<const uint8_t*>(descriptor.data);
  if (!data_) size_ = 0;
}

StreamMemoryBuffer::~StreamMemoryBuffer() {
  if (ownsData_) HostFree(const_cast<uint8_t*>(data_));
}

StreamCursorInterface* StreamMemoryBuffer::CreateNewCursor() {
  if (!data_) return nullptr;
  return HostNew<StreamMemoryBufferCursor>(kSource, "CreateNewCursor", this);
}

StreamInterface* StreamMemoryBufferFactory(const MemoryBufferDescriptor* descriptor) {
  MemoryBufferDescriptor empty;
  empty.copy = true;  // an empty stream that owns its (absent) data
  return HostNew<StreamMemoryBuffer>(kSource, "StreamMemoryBufferFactory", descriptor ? *descriptor : empty);
}

int StreamMemoryBufferCursor::Seek(int32_t offset, int origin) {
  const int64_t target = SeekTarget(position_, GetSize(), offset, origin);
  // The end itself is a valid position: with 100 bytes a target of 100 succeeds, while 101 returns
  // -1 and leaves the position as it was.
  if (target < 0 || target > GetSize()) return -1;
  position_ = static_cast<int32_t>(target);
  return 0;
}

int32_t StreamMemoryBufferCursor::Read(void* buffer, int32_t bytes) {
  if (!buffer || !stream_ || !stream_->GetData() || bytes < 1) return 0;
  // A read near the end is shortened: at position 90 of 100, a request for 20 bytes copies 10.
  const int32_t count = std::min(GetSize() - position_, bytes);
  if (count <= 0) return 0;
  std::memcpy(buffer, stream_->GetData() + position_, static_cast<size_t>(count));
  position_ += count;
  return count;
}

int32_t StreamMemoryBufferCursor::ReadRef(void** buffer, int32_t bytes) {
  if (!buffer || !stream_ || !stream_->GetData() || bytes < 1) return 0;
  // At the end the count is 0, yet the caller still receives a pointer, one past the last byte.
  const int32_t count = std::max(std::min(GetSize() - position_, bytes), 0);
  *buffer = const_cast<uint8_t*>(stream_->GetData() + position_);
  position_ += count;
  return count;
}

int StreamMemoryBufferCursor::GetDebugInfo(JsonWriter& writer, uint64_t flags) {
  writer.BeginObject();
  writer.WriteStringValue("type", "Memory");
  if (flags & kDebugSize) {
    const int32_t size = GetSize();
    writer.WriteInt("size", &size);
  }
  if (flags & kDebugPosition) writer.WriteInt("position", &position_);
  writer.End();
  return 0;
}

}  // namespace wux
