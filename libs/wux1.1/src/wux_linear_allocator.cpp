#include "libs/wux1.1/src/wux_linear_allocator.h"

#include <cstddef>
#include <limits>

#include "libs/wux1.1/src/wux_memory.h"

namespace wux {
namespace {

constexpr const char* kSource = "libs/wux1.1/src/wux_linear_allocator";
constexpr uint32_t kHookAlignment = 8;  // what the host hook guarantees
// Reservations are kept far below the 64-bit range so that rounding and slack cannot wrap.
constexpr uint64_t kMaxSize = uint64_t{1} << 48;

// x rounded up to a multiple of the power of two `alignment`; false when that passes kMaxSize.
bool RoundUp(uint64_t x, uint32_t alignment, uint64_t* result) {
  if (alignment == 0) alignment = 1;
  if (x > kMaxSize) return false;
  *result = (x + alignment - 1) & ~uint64_t{alignment - 1};
  return *result <= kMaxSize;
}

}  // namespace

void LinearAllocator::Reserve(uint64_t bytes, uint32_t alignment) {
  if (alignment > maxAlignment_) maxAlignment_ = alignment;
  uint64_t start = 0;
  if (!RoundUp(size_, alignment, &start) || bytes > kMaxSize - start) {
    overflowed_ = true;
    return;
  }
  size_ = start + bytes;
}

bool LinearAllocator::Allocate() {
  if (overflowed_ || base_) return false;
  const uint64_t total = size_ + (maxAlignment_ - kHookAlignment);
  if (total > std::numeric_limits<size_t>::max()) return false;
  base_ = static_cast<uint8_t*>(HostAlloc(static_cast<size_t>(total), kSource, "Allocate"));
  if (!base_) return false;
  size_ = total;
  current_ = 0;
  return true;
}

void* LinearAllocator::Get(uint64_t bytes, uint32_t alignment) {
  if (!base_) return nullptr;
  const uintptr_t mask = alignment > 1 ? alignment - 1 : 0;
  const uintptr_t address = reinterpret_cast<uintptr_t>(base_) + current_;
  const uint64_t offset = ((address + mask) & ~mask) - reinterpret_cast<uintptr_t>(base_);
  if (bytes > kMaxSize || offset + bytes > size_) {
    current_ = size_ + 1;  // later pieces fail as well
    return nullptr;
  }
  current_ = offset + bytes;
  return base_ + offset;
}

void LinearAllocator::Release() {
  HostFree(base_);
  base_ = nullptr;
  current_ = 0;
}

}  // namespace wux
