/*
 * Implements a byte buffer that either owns its block or only views foreign memory, and a
 * reference-counted handle for sharing one. Appends go through growTo, which rounds the size up
 * and leaves the allocation to reserve, the one place where the block is replaced. A failed growth
 * leaves the contents and size as they were.
 */
#include "libs/flinta/membuf.h"

#include <cstring>

namespace flinta {
namespace {

constexpr int64_t kAppendStep = 256;

}  // namespace

// The const is cast away only to share one pointer field; readOnly_ is what makes the growing and
// appending methods refuse. A negative size becomes 0.
membuf::membuf(const void* data, int size)
    : size_(size < 0 ? 0 : size), capacity_(size_), data_(static_cast<uint8_t*>(const_cast<void*>(data))), readOnly_(true) {}

membuf::~membuf() {
  if (!readOnly_) freeMemory(data_, static_cast<size_t>(capacity_));
}

bool membuf::reserve(int n) {
  if (readOnly_ || n < 0 || n > kMaxBlockBytes) {
    if (n < 0 || n > kMaxBlockBytes) logError("flinta::membuf: refusing %d bytes\n", n);
    return false;
  }
  // The data_ test matters for a new buffer: reserve(0) then still allocates a block.
  if (data_ && n <= capacity_) return true;
  auto* block = static_cast<uint8_t*>(data_ ? reallocBuffer(data_, static_cast<size_t>(n), static_cast<size_t>(size_))
                                            : allocBuffer(static_cast<size_t>(n)));
  if (!block) return false;
  data_ = block;
  capacity_ = n;
  return true;
}

bool membuf::resize(int n) {
  if (n < 0) return false;
  if (n > capacity_ && !reserve(n)) return false;
  // A view that has been shrunk cannot be enlarged again, even within its old capacity.
  if (readOnly_ && n > size_) return false;
  // Bytes gained by growing are not initialised; the caller fills them.
  size_ = n;
  return true;
}

bool membuf::growTo(int64_t needed) {
  if (needed <= capacity_) return true;
  // The new size is rounded, so a full buffer of 256 bytes grows to 512.
  const int64_t rounded = (needed + kAppendStep - 1) / kAppendStep * kAppendStep;
  if (rounded > kMaxBlockBytes) {
    logError("flinta::membuf: refusing %lld bytes\n", static_cast<long long>(rounded));
    return false;
  }
  return reserve(static_cast<int>(rounded));
}

bool membuf::append(uint8_t byte) {
  // The sum is made in 64 bits, so it cannot overflow before growTo compares it with the limit.
  if (readOnly_ || !growTo(int64_t{size_} + 1)) return false;
  data_[size_++] = byte;
  return true;
}

// The source must lie outside this buffer, because growth moves the contents and frees the old
// block before the copy.
bool membuf::append(const void* bytes, int count) {
  if (count < 0 || readOnly_) return false;
  if (count == 0) return true;
  if (!growTo(int64_t{size_} + count)) return false;
  std::memcpy(data_ + size_, bytes, static_cast<size_t>(count));
  size_ += count;
  return true;
}

smart_ptr_counted_buffer::smart_ptr_counted_buffer(const smart_ptr_counted_buffer& other)
    : first(other.first), second(other.second) {
  set_ref(other.buffer_);
}

smart_ptr_counted_buffer& smart_ptr_counted_buffer::operator=(const smart_ptr_counted_buffer& other) {
  set_ref(other.buffer_);
  first = other.first;
  second = other.second;
  return *this;
}

smart_ptr_counted_buffer smart_ptr_counted_buffer::create() {
  smart_ptr_counted_buffer result;
  // Stored directly because the new buffer already counts 1 for its maker; set_ref would raise it
  // to 2 and the buffer would never be freed.
  result.buffer_ = new counted_buffer;
  return result;
}

void smart_ptr_counted_buffer::set_ref(counted_buffer* buffer) {
  if (buffer == buffer_) return;
  // The new reference is taken before the old one is dropped, so releasing the old buffer cannot
  // free the new one.
  if (buffer) ++buffer->refCount;
  counted_buffer* old = buffer_;
  buffer_ = buffer;
  if (old && --old->refCount == 0) delete old;
}

}  // namespace flinta
