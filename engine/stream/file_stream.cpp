/*
 * Reads and writes files through a POSIX descriptor while tracking the offset in position_, so
 * Tell needs no system call. Open and Close count their users: the first Open goes through Reopen
 * to get the descriptor, and the last Close gives it up. Reads, writes and seeks update position_
 * only by what the system call achieved, and record errors in failed_. The size is cached while
 * the descriptor is open and grows with writes. Nothing here locks, so threads sharing a stream
 * must take turns.
 */
#include "engine/stream/file_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/core/log.h"
#include "host/regular_file.h"
#include "engine/core/memory.h"
#include "engine/stream/file_system.h"

namespace kovo::stream {
namespace {

// Used when an open creates the file; an existing file keeps its permissions.
constexpr mode_t kPermissions = 0600;

String FoldPath(const String& path, int32_t pathKind) {
  return pathKind == FileStream::kPathLowerFileName ? LowerFileName(path) : path;
}

}  // namespace

// Exact values are tested before the bits, and the truncate bit before the overwrite bit, so 0x30
// truncates. A value that matches nothing, such as 9, opens for reading.
int FileStream::OpenFlagsOf(int32_t mode) {
  if (mode == 0 || mode == 1) return O_RDONLY;
  if (mode == 2) return O_WRONLY | O_CREAT | O_TRUNC;
  if (mode == 8) return O_WRONLY | O_CREAT | O_APPEND;
  if (mode == 3) return O_RDWR;
  if (mode == 10) return O_WRONLY | O_CREAT | O_APPEND;
  if ((mode & kModeTruncateBit) != 0) return O_WRONLY | O_CREAT | O_TRUNC;
  if ((mode & kModeOverwriteBit) != 0) return O_WRONLY | O_CREAT;
  return O_RDONLY;
}

// Nothing is opened yet; the path is folded here so that GetPath and GetSize already use the final
// name.
FileStream::FileStream(const String& path, int32_t mode, int32_t pathKind)
    : path_(FoldPath(path, pathKind)), pathKind_(pathKind), mode_(mode) {}

FileStream::~FileStream() {
  CloseFile();
  Free(lockedBlock_);
}

// Leaves openCount_ and any locked block alone. Resetting the descriptor and flag makes a second
// call harmless, as a descriptor number may be reused once closed.
void FileStream::CloseFile() {
  if (fileOpen_) ::close(descriptor_);
  descriptor_ = -1;
  cachedSize_ = -1;
  position_ = 0;
  fileOpen_ = false;
}

// Open passes the stream's own path_ back in, which works because folding an already folded path
// changes nothing. The open count is not touched: after a direct call IsOpen still depends on
// Open, which then finds the file open and just counts.
bool FileStream::Reopen(const String& path, int32_t mode, int32_t pathKind) {
  pathKind_ = pathKind;
  path_ = FoldPath(path, pathKind);
  CloseFile();
  mode_ = mode;
  failed_ = false;
  // Compared for equality because O_RDONLY is zero on Linux and cannot be tested as a bit.
  if (OpenFlagsOf(mode) == O_RDONLY) {
    // A reader takes plain files only: a FIFO or device at the name would block or never end.
    host::RegularFileError refused;
    descriptor_ = host::OpenRegularFile(path_.c_str(), -1, &refused);
    // Said once, at the default level: a file that is no file is one the game cannot use.
    if (refused.refusal == host::FileRefusal::kNotRegular && host::IsFirstRefusal(path_.c_str(), refused)) {
      log::Warning("FileStream: %s %s; it is not read", path_.c_str(), host::DescribeRefusal(refused).c_str());
    }
  } else {
    do {
      // O_CLOEXEC keeps the descriptor out of programs this process starts; an open interrupted by
      // a signal is tried again.
      descriptor_ = ::open(path_.c_str(), OpenFlagsOf(mode) | O_CLOEXEC, kPermissions);
    } while (descriptor_ < 0 && errno == EINTR);
  }
  cachedSize_ = -1;
  fileOpen_ = descriptor_ >= 0;
  if (!fileOpen_) descriptor_ = -1;
  UpdateTimeStamp();
  return fileOpen_;
}

// Nested opens share one descriptor and one position; a later Open does not rewind.
int32_t FileStream::Open() {
  if (!fileOpen_ && !Reopen(path_, mode_, pathKind_)) return 0;
  return ++openCount_;
}

void FileStream::Close() {
  if (openCount_ == 0) return;
  if (--openCount_ == 0 && fileOpen_) CloseFile();
}

bool FileStream::IsOpen() const { return openCount_ != 0; }

int32_t FileStream::Read(void* destination, uint32_t count) {
  if (!fileOpen_) return -1;
  // The result is a signed 32-bit count, so a larger request is cut to what it can express.
  count = std::min<uint32_t>(count, INT32_MAX);
  uint8_t* bytes = static_cast<uint8_t*>(destination);
  uint32_t done = 0;
  // read may return less than asked, so the loop runs on until the count is met, the file ends or
  // an error comes. If 60 of 100 bytes arrive before an error, the result is 60 with failed_ set;
  // -1 is kept for an error with nothing read.
  while (done < count) {
    const ssize_t got = ::read(descriptor_, bytes + done, count - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      failed_ = true;
      log::Print("FileStream: read of %s failed: %s\n", path_.c_str(), std::strerror(errno));
      if (done == 0) return -1;
      break;
    }
    if (got == 0) break;
    done += static_cast<uint32_t>(got);
  }
  position_ += done;
  return static_cast<int32_t>(done);
}

// Assembles the value from little-endian bytes whatever the host order: 34 12 becomes 0x1234. With
// 3 bytes left at offset 97, a 32-bit read goes back to 97 and returns 0.
template <class Value>
int32_t FileStream::ReadValue(Value* value) {
  uint8_t bytes[sizeof(Value)];
  const uint32_t start = position_;
  const int32_t got = Read(bytes, sizeof(Value));
  if (got != static_cast<int32_t>(sizeof(Value))) {
    // Nothing is taken from a value that is not there whole.
    if (got > 0) MoveTo(start);
    return 0;
  }
  Value result = 0;
  for (size_t i = 0; i < sizeof(Value); ++i) result = static_cast<Value>(result | (static_cast<Value>(bytes[i]) << (8 * i)));
  *value = result;
  return got;
}

int32_t FileStream::ReadU8(uint8_t* value) { return ReadValue(value); }
int32_t FileStream::ReadU16(uint16_t* value) { return ReadValue(value); }
int32_t FileStream::ReadU32(uint32_t* value) { return ReadValue(value); }

// position_ changes only after lseek succeeds, which keeps it in step with the descriptor. A
// success also clears an earlier failure.
bool FileStream::MoveTo(uint32_t position) {
  if (!fileOpen_) {
    failed_ = true;
    return false;
  }
  if (::lseek(descriptor_, static_cast<off_t>(position), SEEK_SET) < 0) {
    failed_ = true;
    log::Print("FileStream: seek of %s to %u failed: %s\n", path_.c_str(), position, std::strerror(errno));
    return false;
  }
  position_ = position;
  failed_ = false;
  return true;
}

void FileStream::Seek(uint32_t position) {
  // Already there, so no system call is made and failed_ keeps its value. A closed stream falls
  // through to MoveTo, which records the failure.
  if (fileOpen_ && position == position_) return;
  MoveTo(position);
}

void FileStream::Skip(int32_t distance) {
  if (distance == 0) return;
  // Computed in 64 bits so that neither end can wrap: from 10, a skip of -20 gives -10 and lands
  // on 0.
  const int64_t target = std::clamp<int64_t>(static_cast<int64_t>(position_) + distance, 0, GetSize());
  MoveTo(static_cast<uint32_t>(target));
}

uint32_t FileStream::Tell() const { return position_; }

// One block exists at a time: a new Lock frees the previous one, so its pointer must no longer be
// used.
void* FileStream::Lock(uint32_t count) {
  Free(lockedBlock_);
  // A zero count still gets one byte, so null is left to mean failure.
  lockedBlock_ = AllocUninitialized(count == 0 ? 1 : count);
  if (lockedBlock_ == nullptr) {
    log::Print("FileStream: no memory to lock %u bytes of %s\n", count, path_.c_str());
    return nullptr;
  }
  if (Read(lockedBlock_, count) < 0) {
    Free(lockedBlock_);
    lockedBlock_ = nullptr;
    return nullptr;
  }
  locked_ = true;
  return lockedBlock_;
}

void FileStream::Unlock() {
  Free(lockedBlock_);
  lockedBlock_ = nullptr;
  locked_ = false;
}

bool FileStream::IsLocked() const { return locked_; }

// An open file is asked once through its descriptor, which still refers to the same file if the
// path is renamed or replaced. A closed one is looked up by path at each call and not cached, as
// it may change before it is opened. Sizes beyond 32 bits are reported as UINT32_MAX.
uint32_t FileStream::GetSize() {
  if (cachedSize_ < 0) {
    struct stat info;
    if (fileOpen_ && ::fstat(descriptor_, &info) == 0) {
      cachedSize_ = info.st_size;
    } else if (::stat(path_.c_str(), &info) == 0) {
      if (!fileOpen_) return static_cast<uint32_t>(std::min<int64_t>(info.st_size, UINT32_MAX));
      cachedSize_ = info.st_size;
    } else {
      return 0;
    }
  }
  return static_cast<uint32_t>(std::min<int64_t>(cachedSize_, UINT32_MAX));
}

bool FileStream::HasChanged() { return FileHasChanged(path_); }

bool FileStream::UpdateTimeStamp() { return UpdateFileTimeStamp(path_); }

int32_t FileStream::Write(const void* source, uint32_t count) {
  if (!fileOpen_) return -1;
  count = std::min<uint32_t>(count, INT32_MAX);
  const uint8_t* bytes = static_cast<const uint8_t*>(source);
  uint32_t done = 0;
  while (done < count) {
    const ssize_t put = ::write(descriptor_, bytes + done, count - done);
    if (put < 0 && errno == EINTR) continue;
    // Zero bytes written counts as a failure too; otherwise the loop could spin forever.
    if (put <= 0) {
      failed_ = true;
      log::Print("FileStream: write to %s failed: %s\n", path_.c_str(), put < 0 ? std::strerror(errno) : "nothing written");
      if (done == 0) return -1;
      break;
    }
    done += static_cast<uint32_t>(put);
  }
  // Appending to a 500-byte file starts with position_ at 0; after writing 20 bytes the descriptor
  // is at 520, and adding 20 to the old position would be wrong.
  if ((OpenFlagsOf(mode_) & O_APPEND) != 0) {
    // Appending writes land at the end whatever the offset was: follow the descriptor.
    const off_t at = ::lseek(descriptor_, 0, SEEK_CUR);
    if (at >= 0) position_ = static_cast<uint32_t>(std::min<int64_t>(at, UINT32_MAX));
  } else {
    position_ += done;
  }
  // Keeps a known size right without another fstat: with 100 cached, a write ending at 120 raises
  // it to 120, while one ending at 80 leaves it. An unknown size stays unknown until asked for.
  if (cachedSize_ >= 0 && position_ > cachedSize_) cachedSize_ = position_;
  return static_cast<int32_t>(done);
}

}  // namespace kovo::stream
