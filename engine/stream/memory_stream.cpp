/*
 * Implements a stream over a ByteBuffer that either belongs to the stream or wraps a caller's
 * block; borrowed_ decides how the memory is let go and what Write does at the end. Reads, writes
 * and moves share position_, which Seek and Skip keep within the buffer's length. Reads and writes
 * consult neither the open count nor the lock flag, so a newly built stream works without Open.
 */
#include "engine/stream/memory_stream.h"

#include <algorithm>
#include <cstring>

namespace kovo::stream {

MemoryStream::MemoryStream() = default;

MemoryStream::MemoryStream(void* data, uint32_t size) : borrowed_(true) { buffer_.SetData(data, size); }

MemoryStream::~MemoryStream() {
  if (borrowed_) buffer_.Reset();  // the caller's block is never freed here
}

void MemoryStream::Clear() {
  // Reset lets go of a borrowed block, as in the destructor, while FreeData is for an owned one;
  // swapping them would touch memory that belongs to the caller.
  if (borrowed_) {
    buffer_.Reset();
  } else {
    buffer_.FreeData();
  }
  borrowed_ = false;
  position_ = 0;
}

int32_t MemoryStream::Open() { return ++openCount_; }

void MemoryStream::Close() {
  if (openCount_ > 0) --openCount_;
}

bool MemoryStream::IsOpen() const { return openCount_ != 0; }

int32_t MemoryStream::Read(void* destination, uint32_t count) {
  const uint32_t length = buffer_.GetLength();
  if (position_ >= length || buffer_.GetData() == nullptr) return 0;
  const uint32_t copied = std::min(count, length - position_);
  std::memcpy(destination, buffer_.GetData() + position_, copied);
  position_ += copied;
  return static_cast<int32_t>(copied);
}

template <class Value>
int32_t MemoryStream::ReadValue(Value* value) {
  const uint32_t length = buffer_.GetLength();
  // The first test keeps the unsigned subtraction from wrapping if the buffer was shortened
  // through GetBuffer. A value that does not fit whole returns 0 and moves nothing: with 3 bytes
  // left ReadU32 fails, yet ReadU16 still succeeds.
  if (position_ > length || length - position_ < sizeof(Value)) return 0;
  const uint8_t* bytes = buffer_.GetData() + position_;
  Value result = 0;
  for (size_t i = 0; i < sizeof(Value); ++i) result = static_cast<Value>(result | (static_cast<Value>(bytes[i]) << (8 * i)));
  *value = result;
  position_ += sizeof(Value);
  return static_cast<int32_t>(sizeof(Value));
}

int32_t MemoryStream::ReadU8(uint8_t* value) { return ReadValue(value); }
int32_t MemoryStream::ReadU16(uint16_t* value) { return ReadValue(value); }
int32_t MemoryStream::ReadU32(uint32_t* value) { return ReadValue(value); }

void MemoryStream::Seek(uint32_t position) { position_ = std::min(position, buffer_.GetLength()); }

void MemoryStream::Skip(int32_t distance) {
  // The sum is 64-bit so that the clamp sees the true target: from 5 by -8 it is -3 and becomes 0,
  // where unsigned 32-bit arithmetic would wrap.
  const int64_t target = static_cast<int64_t>(position_) + distance;
  position_ = static_cast<uint32_t>(std::clamp<int64_t>(target, 0, buffer_.GetLength()));
}

uint32_t MemoryStream::Tell() const { return position_; }

void* MemoryStream::Lock(uint32_t /*count*/) {
  // The flag does not pin the block: a returned pointer is good only until a Write makes an owned
  // buffer grow.
  locked_ = true;
  if (buffer_.GetData() == nullptr || buffer_.GetLength() == 0) return nullptr;
  return buffer_.GetData() + position_;
}

void MemoryStream::Unlock() { locked_ = false; }

bool MemoryStream::IsLocked() const { return locked_; }

uint32_t MemoryStream::GetSize() { return buffer_.GetLength(); }

bool MemoryStream::HasChanged() { return false; }

bool MemoryStream::UpdateTimeStamp() { return true; }

int32_t MemoryStream::Write(const void* source, uint32_t count) {
  if (count == 0) return 0;
  if (borrowed_) {
    const uint32_t length = buffer_.GetLength();
    if (position_ >= length) return 0;
    const uint32_t written = std::min(count, length - position_);
    // memmove permits a source that overlaps the target range in the same block.
    std::memmove(buffer_.GetData() + position_, source, written);
    position_ += written;
    return static_cast<int32_t>(written);
  }
  const uint64_t needed = static_cast<uint64_t>(position_) + count;
  if (needed > INT32_MAX) return -1;  // results and positions are 32-bit
  if (needed > buffer_.GetLength()) {
    const uint32_t oldLength = buffer_.GetLength();
    // Appending 6 bytes at the end of a full 10-byte buffer needs 16, so Reserve is asked for 32
    // first and for exactly 16 if that fails.
    if (needed >= buffer_.GetCapacity()) {
      // Doubling, exactly: the growth rule the writers of this engine expect.
      if (!buffer_.Reserve(static_cast<uint32_t>(std::min<uint64_t>(needed * 2, UINT32_MAX)), true) &&
          !buffer_.Reserve(static_cast<uint32_t>(needed))) {
        return -1;
      }
    }
    if (!buffer_.SetLength(static_cast<uint32_t>(needed))) return -1;
    // Zeroing starts at the old length, not at position_, so a gap between the two holds zeros
    // when the buffer was shortened through GetBuffer.
    std::memset(buffer_.GetData() + oldLength, 0, static_cast<size_t>(needed - oldLength));
  }
  std::memcpy(buffer_.GetData() + position_, source, count);
  position_ += count;
  return static_cast<int32_t>(count);
}

}  // namespace kovo::stream
