#pragma once

// The native segment stream (stream type -1): a window (offset, size) onto another cursor, for
// the segments of the interactive-music container.

#include "libs/wux1.1/src/wux_stream.h"

namespace wux {

struct SegmentRecord {
  StreamCursorInterface* source = nullptr;  // not owned
  int32_t offset = 0;
  int32_t size = 0;
};

class StreamNativeSegment : public StreamInterface {
 public:
  explicit StreamNativeSegment(const SegmentRecord& segment) : size_(segment.size), segment_(segment) {}

  int32_t GetSize() override { return size_; }
  // Null when the size is 0 or less.
  StreamCursorInterface* CreateNewCursor() override;
  int32_t GetType() override { return kStreamNativeSegment; }

 private:
  int32_t size_;
  SegmentRecord segment_;
};

class StreamNativeSegmentCursor : public StreamCursorInterface {
 public:
  StreamNativeSegmentCursor(StreamNativeSegment* stream, const SegmentRecord* segment)
      : stream_(stream), segment_(segment) {}

  int Seek(int32_t offset, int origin) override;
  int32_t Tell() override { return segment_->source ? position_ : -1; }
  // Re-seeks the source to the window before each read; never reads past the window.
  int32_t Read(void* buffer, int32_t bytes) override;
  int32_t ReadRef(void** buffer, int32_t bytes) override { return Read(*buffer, bytes); }
  bool EndOfStream() override;
  int32_t GetSize() override { return stream_ ? stream_->GetSize() : 0; }
  int GetDebugInfo(JsonWriter&, uint64_t) override { return -1; }

 private:
  StreamNativeSegment* stream_;
  const SegmentRecord* segment_;
  int32_t position_ = 0;
};

}  // namespace wux
