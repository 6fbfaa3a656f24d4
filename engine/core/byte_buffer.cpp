#include "engine/core/byte_buffer.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

namespace kovo {
namespace {

void* CRealloc(void* block, size_t size) { return std::realloc(block, size); }
void CFree(void* block) { std::free(block); }

std::atomic<ByteBufferReallocFn> g_reallocHook{&CRealloc};
std::atomic<ByteBufferFreeFn> g_freeHook{&CFree};

constexpr uint64_t kGrowthGranule = 16;

// Makes room for `record` more bytes as the array appends do: twice the length, or exactly what is
// needed when that is more. Returns the owned capacity before, or -1 when the block cannot be had.
int64_t GrowForRecord(ByteBuffer& buffer, uint32_t record) {
  const uint64_t extra = buffer.GetExtraSize();
  const uint64_t length = buffer.GetLength();
  const uint64_t newLength = length + record;
  const int64_t before = buffer.OwnsData() ? buffer.GetCapacity() : 0;
  if (newLength + extra > UINT32_MAX) return -1;
  if (buffer.OwnsData() && buffer.GetCapacity() >= newLength + extra) return before;
  uint64_t wanted = std::max<uint64_t>(length * 2, newLength);
  if (wanted + extra > UINT32_MAX) wanted = newLength;
  if (!buffer.Reserve(static_cast<uint32_t>(wanted), true)) return -1;
  return before;
}

}  // namespace

void SetByteBufferHooks(ByteBufferReallocFn reallocHook, ByteBufferFreeFn freeHook) {
  g_reallocHook.store(reallocHook != nullptr ? reallocHook : &CRealloc);
  g_freeHook.store(freeHook != nullptr ? freeHook : &CFree);
}

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : data_(other.data_), length_(other.length_), capacity_(other.capacity_) {
  other.data_ = nullptr;
  other.length_ = 0;
  other.capacity_ = 0;
}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
  if (this != &other) {
    FreeData();
    data_ = other.data_;
    length_ = other.length_;
    capacity_ = other.capacity_;
    other.data_ = nullptr;
    other.length_ = 0;
    other.capacity_ = 0;
  }
  return *this;
}

ByteBuffer::~ByteBuffer() {
  // Not through the virtual FreeData path: a derived part is already gone here.
  if (capacity_ != 0) g_freeHook.load()(data_);
}

void ByteBuffer::Reset() {
  data_ = nullptr;
  length_ = 0;
  capacity_ = 0;
}

uint32_t ByteBuffer::GetExtraSize() const { return 0; }

void ByteBuffer::SetData(void* data, uint32_t length) {
  Reset();
  data_ = static_cast<uint8_t*>(data);
  length_ = data != nullptr ? length : 0;
}

void ByteBuffer::FreeData() {
  if (capacity_ != 0) g_freeHook.load()(data_);
  Reset();
}

bool ByteBuffer::Reserve(uint32_t size, bool exact) {
  uint64_t need = uint64_t{size} + GetExtraSize();
  if (capacity_ >= need) return true;
  uint64_t newSize = exact ? need : (need + kGrowthGranule - 1) / kGrowthGranule * kGrowthGranule;
  if (newSize > UINT32_MAX) return false;

  bool borrowed = capacity_ == 0;
  void* block = g_reallocHook.load()(borrowed ? nullptr : data_, static_cast<size_t>(newSize));
  // A failed realloc leaves the old block valid: keep it rather than lose the data.
  if (block == nullptr) return false;
  if (borrowed && data_ != nullptr) {
    // Only the borrowed length is ours to read; the terminator that text after the data relies on
    // is written rather than read past the borrowed range.
    uint64_t copied = std::min<uint64_t>(length_, newSize);
    std::memcpy(block, data_, static_cast<size_t>(copied));
    if (copied < newSize) static_cast<uint8_t*>(block)[copied] = 0;
  }
  data_ = static_cast<uint8_t*>(block);
  capacity_ = static_cast<uint32_t>(newSize);
  return true;
}

bool ByteBuffer::Resize(uint32_t length) {
  if (length > length_) {
    if (!Reserve(length)) return false;
    if (!OwnsData()) return false;
    std::memset(data_ + length_, 0, length - length_);
  }
  length_ = length;
  return true;
}

bool ByteBuffer::ResizeUninitialized(uint32_t length) {
  if (length > length_) {
    if (!Reserve(length)) return false;
    if (!OwnsData()) return false;
  }
  length_ = length;
  return true;
}

bool ByteBuffer::Append(const void* bytes, uint32_t count) {
  if (count == 0) return true;
  uint64_t newLength = uint64_t{length_} + count;
  if (newLength > UINT32_MAX) return false;
  if (capacity_ < newLength + GetExtraSize() || !OwnsData()) {
    // Grow by half again so that a run of appends stays linear.
    uint64_t wanted = std::max<uint64_t>(newLength, uint64_t{length_} + length_ / 2);
    if (wanted > UINT32_MAX - GetExtraSize()) wanted = newLength;
    if (!Reserve(static_cast<uint32_t>(wanted))) return false;
  }
  std::memmove(data_ + length_, bytes, count);
  length_ = static_cast<uint32_t>(newLength);
  return true;
}

bool ByteBuffer::AppendVec3(const math::Vec3& point) {
  constexpr uint32_t kRecord = 3 * sizeof(float);
  const int64_t before = GrowForRecord(*this, kRecord);
  if (before < 0) return false;
  // The room that growth added, and whatever lay unused after the data, reads as zero.
  if (capacity_ > before) std::memset(data_ + length_, 0, capacity_ - length_);
  const float values[3] = {point.x, point.y, point.z};
  std::memcpy(data_ + length_, values, kRecord);
  length_ += kRecord;
  return true;
}

bool ByteBuffer::AppendVec4(const math::Quaternion& rotation) {
  constexpr uint32_t kRecord = 4 * sizeof(float);
  const int64_t before = GrowForRecord(*this, kRecord);
  if (before < 0) return false;
  const float values[4] = {rotation.x, rotation.y, rotation.z, rotation.w};
  std::memcpy(data_ + length_, values, kRecord);
  length_ += kRecord;
  if (capacity_ > before) {
    const float identity[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    for (uint64_t at = length_; at + kRecord <= capacity_; at += kRecord) std::memcpy(data_ + at, identity, kRecord);
  }
  return true;
}

void ByteBuffer::Erase(uint8_t* position, uint32_t count) {
  if (data_ == nullptr || position < data_ || position >= data_ + length_ || count == 0) return;
  uint8_t* end = data_ + length_;
  uint32_t available = static_cast<uint32_t>(end - position);
  if (count > available) count = available;
  std::rotate(position, position + count, end);
  length_ -= count;
}

bool ByteBuffer::SetLength(uint32_t length) {
  if (OwnsData() ? length > capacity_ : length > length_) return false;
  length_ = length;
  return true;
}

}  // namespace kovo
