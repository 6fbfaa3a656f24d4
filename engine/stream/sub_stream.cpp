/*
 * Presents a byte range of another stream as a stream that starts at 0. Each transfer adds
 * position_ to offset_, seeks the backing stream there and moves position_ on by what was really
 * transferred. Setting a window, seeking and skipping keep position_ at or below size_, so size_ -
 * position_ does not wrap. Reads use source_ when it is set and target_ otherwise; writes go to
 * target_ alone.
 */
#include "engine/stream/sub_stream.h"

#include <algorithm>

namespace kovo::stream {

SubStream::~SubStream() = default;

void SubStream::Set(IStream* source, uint32_t offset, uint32_t size) {
  source_ = source;
  offset_ = offset;
  size_ = size;
  position_ = 0;
}

// Shares offset_, size_ and position_ with Set, so when both are called the later window holds for
// reads and writes alike.
void SubStream::SetTarget(IWriteStream* target, uint32_t offset, uint32_t size) {
  target_ = target;
  offset_ = offset;
  size_ = size;
  position_ = 0;
}

IStream* SubStream::Backing() const { return source_ != nullptr ? source_ : target_; }

int32_t SubStream::Open() {
  if (openCount_ == 0) {
    IStream* backing = Backing();
    if (backing == nullptr) return 0;
    backing->Open();
    // The count stays 0 when the backing stream does not open, so a later Open tries again and no
    // Close is owed.
    if (!backing->IsOpen()) return 0;
  }
  ++openCount_;
  return 1;
}

void SubStream::Close() {
  if (openCount_ == 0) return;
  if (--openCount_ == 0) {
    if (IStream* backing = Backing()) backing->Close();
  }
}

bool SubStream::IsOpen() const { return openCount_ != 0; }

int32_t SubStream::Read(void* destination, uint32_t count) {
  IStream* backing = Backing();
  count = std::min(count, size_ - position_);
  if (count == 0 || backing == nullptr) return 0;
  // 64-bit sum: a window near the end of a 4 GiB stream must not wrap around.
  const uint64_t at = static_cast<uint64_t>(offset_) + position_;
  // With offset 0xFFFFFFF0 and position 0x20 the sum is 0x100000010, which a 32-bit Seek would
  // take as 0x10.
  if (at > UINT32_MAX) return 0;
  // Seek before each read, because other users of the backing stream may have moved it since.
  backing->Seek(static_cast<uint32_t>(at));
  const int32_t got = backing->Read(destination, count);
  if (got <= 0) return got < 0 ? got : 0;
  position_ += static_cast<uint32_t>(got);
  return got;
}

namespace {

template <class Value>
int32_t ReadValue(SubStream& stream, Value* value) {
  uint8_t bytes[sizeof(Value)];
  const int32_t got = stream.Read(bytes, sizeof(Value));
  if (got != static_cast<int32_t>(sizeof(Value))) return got < 0 ? 0 : got;
  Value result = 0;
  // Lowest byte first, whatever the host's byte order: bytes 01 02 give 0x0201.
  for (size_t i = 0; i < sizeof(Value); ++i) result = static_cast<Value>(result | (static_cast<Value>(bytes[i]) << (8 * i)));
  *value = result;
  return got;
}

}  // namespace

int32_t SubStream::ReadU8(uint8_t* value) { return ReadValue(*this, value); }
int32_t SubStream::ReadU16(uint16_t* value) { return ReadValue(*this, value); }
int32_t SubStream::ReadU32(uint32_t* value) { return ReadValue(*this, value); }

void SubStream::Seek(uint32_t position) { position_ = std::min(position, size_); }

void SubStream::Skip(int32_t distance) {
  // Signed 64-bit, so position 5 with distance -10 gives -5 and clamps to 0 instead of wrapping to
  // a large offset.
  const int64_t target = static_cast<int64_t>(position_) + distance;
  position_ = static_cast<uint32_t>(std::clamp<int64_t>(target, 0, size_));
}

uint32_t SubStream::Tell() const { return position_; }

void* SubStream::Lock(uint32_t) { return nullptr; }

void SubStream::Unlock() {}

bool SubStream::IsLocked() const { return locked_; }

uint32_t SubStream::GetSize() { return size_; }

bool SubStream::HasChanged() {
  IStream* backing = Backing();
  return backing != nullptr && backing->HasChanged();
}

bool SubStream::UpdateTimeStamp() {
  IStream* backing = Backing();
  return backing == nullptr || backing->UpdateTimeStamp();
}

int32_t SubStream::Write(const void* source, uint32_t count) {
  if (target_ == nullptr) return 0;
  count = std::min(count, size_ - position_);
  if (count == 0) return 0;
  const uint64_t at = static_cast<uint64_t>(offset_) + position_;
  if (at > UINT32_MAX) return 0;
  target_->Seek(static_cast<uint32_t>(at));
  const int32_t written = target_->Write(source, count);
  if (written <= 0) return written < 0 ? written : 0;
  position_ += static_cast<uint32_t>(written);
  return written;
}

}  // namespace kovo::stream
