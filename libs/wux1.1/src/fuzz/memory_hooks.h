/*
 * Serves the fuzz input through the file system's callbacks. SetInput publishes one pointer and
 * length that all handles share, while each handle holds just its own offset. The bytes are not
 * copied, so the caller's buffer must outlive the reads.
 */
#pragma once

// A read-only file back end over the fuzz input: every open of "fuzz.pak" gives a new cursor on
// the same bytes; every other name fails.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "libs/wux1.1/src/wux_filesystem.h"

namespace wux::fuzz {
namespace detail {

struct MemoryFile {
  int64_t offset = 0;
};
inline const uint8_t* g_data = nullptr;
inline int64_t g_size = 0;

inline int MemRead(void* destination, int itemSize, int itemCount, void* handle) {
  auto* file = static_cast<MemoryFile*>(handle);
  if (!file) return -1;
  if (itemSize <= 0 || itemCount <= 0) return 0;
  // The product is taken in 64 bits so that two large ints cannot overflow. With 10 bytes left, 3
  // items of 4 copy all 10 bytes but return 2, the whole items.
  const int64_t bytes = std::min<int64_t>(int64_t{itemSize} * itemCount, g_size - file->offset);
  if (bytes <= 0) return 0;
  std::memcpy(destination, g_data + file->offset, static_cast<size_t>(bytes));
  file->offset += bytes;
  return static_cast<int>(bytes / itemSize);
}
inline int MemWrite(const void*, int, int, void*) { return -1; }
inline int MemSeek(void* handle, int offset, int whence) {
  auto* file = static_cast<MemoryFile*>(handle);
  // A whence other than 0 or 1 counts from the end.
  int64_t target = whence == 0 ? offset : whence == 1 ? file->offset + offset : g_size + offset;
  // The end itself is a valid position, where reads return 0; a refused seek leaves the offset
  // unchanged.
  if (target < 0 || target > g_size) return -1;
  file->offset = target;
  return 0;
}
inline int MemTell(void* handle) { return static_cast<int>(static_cast<MemoryFile*>(handle)->offset); }
inline void* MemOpen(const char* path, int) { return std::strcmp(path, "fuzz.pak") == 0 ? new MemoryFile : nullptr; }
inline int MemClose(void* handle) {
  delete static_cast<MemoryFile*>(handle);
  return 0;
}

}  // namespace detail

inline constexpr wux::FileHooks kMemoryHooks{&detail::MemRead, &detail::MemWrite, &detail::MemSeek,
                                             &detail::MemTell, &detail::MemOpen, &detail::MemClose};

inline void SetInput(const uint8_t* data, size_t size) {
  detail::g_data = data;
  detail::g_size = static_cast<int64_t>(size);
}

}  // namespace wux::fuzz
