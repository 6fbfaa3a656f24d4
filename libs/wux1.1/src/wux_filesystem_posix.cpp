// The POSIX back end of the audio file system and the process-wide object.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "libs/wux1.1/src/wux_filesystem.h"
#include "libs/wux1.1/src/wux_memory.h"

namespace wux {
namespace {

constexpr const char* kSource = "libs/wux1.1/src/wux_filesystem_posix";
// Also the reason the int casts in PosixRead and PosixTell cannot overflow: length, and with it
// offset, stays within this value.
constexpr int64_t kMaxFileSize = 0x7FFFFFFF;  // offsets are 32-bit: 2 GiB and more is refused

// State of one open file, created by PosixOpen and destroyed by PosixClose. With mapped set, reads
// copy from memory and only offset counts; with mapped null, the descriptor's own position has to
// stay equal to offset.
struct PosixHandle {
  int fd = -1;
  int64_t offset = 0;
  int64_t length = 0;
  const uint8_t* mapped = nullptr;
};

int PosixRead(void* destination, int itemSize, int itemCount, void* opaque) {
  auto* handle = static_cast<PosixHandle*>(opaque);
  if (!handle) return -1;
  if (itemSize <= 0 || itemCount <= 0 || !destination) return 0;
  // The product is formed in 64 bits and cut to what is left of the file. With length 10, offset 4
  // and 3 items of 4 bytes, min(12, 6) copies 6 bytes, moves offset to 10 and returns 6 / 4 = 1
  // whole item.
  int64_t bytes = std::min<int64_t>(int64_t{itemSize} * itemCount, handle->length - handle->offset);
  if (bytes <= 0) return 0;
  if (handle->mapped) {
    std::memcpy(destination, handle->mapped + handle->offset, static_cast<size_t>(bytes));
    handle->offset += bytes;
    return static_cast<int>(bytes / itemSize);
  }
  int64_t done = 0;
  // read may deliver less than asked, so it is repeated until the request is filled. An
  // interrupted call is retried; end of file or an error ends the loop, and the bytes already read
  // still count.
  while (done < bytes) {
    const ssize_t got = ::read(handle->fd, static_cast<uint8_t*>(destination) + done, static_cast<size_t>(bytes - done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += got;
  }
  handle->offset += done;
  return static_cast<int>(done / itemSize);
}

// Files are opened read-only, so a write is refused.
int PosixWrite(const void*, int, int, void*) { return -1; }

int PosixSeek(void* opaque, int offset, int whence) {
  auto* handle = static_cast<PosixHandle*>(opaque);
  if (!handle) return -1;
  int64_t target = handle->offset;
  switch (whence) {
    case 0:
      if (offset < 0 || offset > handle->length) return -1;
      target = offset;
      break;
    case 1:
      target = handle->offset + offset;
      if (target < 0 || target > handle->length) return -1;
      break;
    case 2:
      // Negated in 64 bits because the smallest int has no positive counterpart in 32.
      if (offset > 0 || -int64_t{offset} > handle->length) return -1;
      target = handle->length + offset;
      break;
    default: break;
  }
  // Only an unmapped handle reads through the descriptor, so only there must the kernel's position
  // follow.
  if (!handle->mapped && handle->fd >= 0) {
    const off_t at = ::lseek(handle->fd, static_cast<off_t>(target), SEEK_SET);
    if (at < 0) return -1;
    target = at;
  }
  handle->offset = target;
  return 0;
}

int PosixTell(void* opaque) {
  auto* handle = static_cast<PosixHandle*>(opaque);
  return handle ? static_cast<int>(handle->offset) : -1;
}

int PosixClose(void* opaque) {
  auto* handle = static_cast<PosixHandle*>(opaque);
  if (!handle) return 0;
  // munmap needs the length the mapping was made with, so length must not change after opening.
  if (handle->mapped) munmap(const_cast<uint8_t*>(handle->mapped), static_cast<size_t>(handle->length));
  const int result = ::close(handle->fd);
  HostDelete(handle);
  return result;
}

void* PosixOpen(const char* path, int mode) {
  if (!path || (mode != 0 && mode != 6)) return nullptr;
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat status {};
  int64_t length;
  const bool known = fstat(fd, &status) == 0;
  if (known) {
    if (!S_ISREG(status.st_mode)) return ::close(fd), nullptr;
    length = status.st_size;
  } else {
    // Without fstat the size comes from seeking to the end; the second seek rewinds so that the
    // first read starts at byte 0.
    length = ::lseek(fd, 0, SEEK_END);
    if (length < 0 || ::lseek(fd, 0, SEEK_SET) != 0) return ::close(fd), nullptr;
  }
  if (length > kMaxFileSize) return ::close(fd), nullptr;
  auto* handle = HostNew<PosixHandle>(kSource, "openPosix");
  if (!handle) return ::close(fd), nullptr;
  handle->fd = fd;
  handle->length = length;
  // mmap refuses a length of zero. If mapping fails, mapped stays null and PosixRead falls back to
  // read.
  if (known && length > 0) {
    void* mapped = mmap(nullptr, static_cast<size_t>(length), PROT_READ, MAP_SHARED, fd, 0);
    if (mapped != MAP_FAILED) {
      madvise(mapped, static_cast<size_t>(length), MADV_SEQUENTIAL);
      handle->mapped = static_cast<const uint8_t*>(mapped);
    }
  }
  return handle;
}

constexpr FileHooks kPosixHooks{&PosixRead, &PosixWrite, &PosixSeek, &PosixTell, &PosixOpen, &PosixClose};

std::mutex g_instanceMutex;
// Guarded by g_instanceMutex.
FileSystemInterface* g_instance = nullptr;

}  // namespace

const FileHooks& GetPosixFileHooks() { return kPosixHooks; }

// Creates the object on the first call and hands the same pointer to later callers until
// DestroyFileSystem; a null result is tried again on the next call.
FileSystemInterface* WuxNewFileSystem() {
  std::lock_guard<std::mutex> lock(g_instanceMutex);
  if (!g_instance) g_instance = HostNew<FileSystemInterface>(kSource, "WuxNewFileSystem", kPosixHooks);
  return g_instance;
}

// Pointers handed out earlier dangle after this. A later WuxNewFileSystem builds a new object.
void DestroyFileSystem() {
  std::lock_guard<std::mutex> lock(g_instanceMutex);
  HostDelete(g_instance);
  g_instance = nullptr;
}

}  // namespace wux
