/*
 * Presents part of another cursor's data as a stream of its own, translating each window position
 * into a source position before touching the source. The cursor points at the segment record
 * inside the stream, so the stream must outlive it.
 */
#include "libs/wux1.1/src/wux_stream_native_segment.h"

#include <algorithm>

#include "libs/wux1.1/src/wux_memory.h"

namespace wux {
namespace {

constexpr const char* kSource = "libs/wux1.1/src/wux_stream_native_segment";

}  // namespace

StreamCursorInterface* StreamNativeSegment::CreateNewCursor() {
  if (size_ <= 0) return nullptr;
  return HostNew<StreamNativeSegmentCursor>(kSource, "CreateNewCursor", this, &segment_);
}

int StreamNativeSegmentCursor::Seek(int32_t offset, int origin) {
  if (!segment_->source) return -1;
  const int64_t target = SeekTarget(position_, segment_->size, offset, origin);
  // With offset 1000 and size 200, target 50 becomes source position 1050. The sum is 64 bits wide
  // so that an overflow is caught before the cast.
  const int64_t inSource = int64_t{segment_->offset} + target;
  if (target < 0 || target > segment_->size || inSource > INT32_MAX) return -1;
  if (segment_->source->Seek(static_cast<int32_t>(inSource), 0) != 0) return -1;
  // Set after the source has moved, so a failed seek keeps the old position.
  position_ = static_cast<int32_t>(target);
  return 0;
}

int32_t StreamNativeSegmentCursor::Read(void* buffer, int32_t bytes) {
  if (!segment_->source || bytes <= 0 || position_ < 0 || position_ >= segment_->size) return 0;
  const int64_t inSource = int64_t{segment_->offset} + position_;
  // The source is shared, so its position may have changed since the last call.
  if (inSource > INT32_MAX || segment_->source->Seek(static_cast<int32_t>(inSource), 0) != 0) return 0;
  const int32_t got = segment_->source->Read(buffer, std::min(bytes, segment_->size - position_));
  if (got > 0) position_ += got;
  return std::max(got, 0);
}

bool StreamNativeSegmentCursor::EndOfStream() {
  return !segment_->source || position_ == -1 || position_ >= segment_->size;
}

}  // namespace wux
