/*
 * Gives files on disk, a read-ahead block and a span of memory one interface through a table of
 * functions and a data pointer. The File methods check that an operation is set and forward to it;
 * close clears the table, after which calls fall back to fixed results such as 0 bytes read or
 * kSeekError. The adapters keep their state in a block from allocMemory, which their close
 * function frees. readFully and readInto are built on read alone, so they work over any adapter.
 */
#include "libs/flinta/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "libs/flinta/host_interface.h"
#include "libs/flinta/log.h"
#include "libs/flinta/membuf.h"

namespace flinta {
namespace {

// Plain files through the C library.
int stdioRead(void* buffer, int count, void* data) {
  return static_cast<int>(std::fread(buffer, 1, static_cast<size_t>(count), static_cast<FILE*>(data)));
}
int stdioWrite(const void* buffer, int count, void* data) {
  return static_cast<int>(std::fwrite(buffer, 1, static_cast<size_t>(count), static_cast<FILE*>(data)));
}
// clearerr comes first because a successful fseek resets the end-of-file mark but not the error
// mark, which would otherwise outlast the seek.
int stdioSeek(int position, void* data) {
  auto* file = static_cast<FILE*>(data);
  std::clearerr(file);
  return std::fseek(file, position, SEEK_SET) == 0 ? 0 : File::kSeekError;
}
int stdioSeekToEnd(void* data) { return std::fseek(static_cast<FILE*>(data), 0, SEEK_END) == 0 ? 0 : File::kSeekError; }
int stdioTell(const void* data) { return static_cast<int>(std::ftell(static_cast<FILE*>(const_cast<void*>(data)))); }
// True only after a read has run into the end. Once exactly 10 bytes of a 10-byte file are read
// this is still false, and the next read returns 0, so loops must also stop on an empty read.
bool stdioAtEnd(const void* data) { return std::feof(static_cast<FILE*>(const_cast<void*>(data))) != 0; }
int stdioClose(void* data) { return std::fclose(static_cast<FILE*>(data)) == 0 ? 0 : File::kCloseError; }

// Opens a plain file in a C library mode; a FIFO, device or folder put in its place is refused
// without blocking: the descriptor is opened non-blocking and checked before any byte moves.
FILE* openPlainFile(const char* path, const char* mode) {
  // The plus may stand anywhere after the first letter, so "r+b" and "rb+" both open for update.
  const bool update = std::strchr(mode, '+') != nullptr;
  int flags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  switch (mode[0]) {
    case 'r':
      flags |= update ? O_RDWR : O_RDONLY;
      break;
    case 'w':
      flags |= (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
      break;
    case 'a':
      flags |= (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
      break;
    default:
      errno = EINVAL;
      return nullptr;
  }
  int descriptor;
  // A signal can interrupt open before it finishes; only that failure is retried.
  do {
    descriptor = ::open(path, flags, 0644);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) return nullptr;
  struct stat info;
  if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(descriptor);
    // Set after close, which could overwrite errno.
    errno = EINVAL;
    return nullptr;
  }
  const int status = ::fcntl(descriptor, F_GETFL);
  // The non-blocking flag was needed only for the open; the stream then works on an ordinary
  // blocking descriptor.
  if (status >= 0) ::fcntl(descriptor, F_SETFL, status & ~O_NONBLOCK);
  FILE* file = ::fdopen(descriptor, mode);
  // fdopen takes over the descriptor only when it succeeds, so on failure it must be closed here.
  if (file == nullptr) ::close(descriptor);
  return file;
}

// The read-ahead block over another file.
struct ReadAhead {
  static constexpr int kBlockSize = 4096;
  File* source;
  int blockStart;  // source position of byte 0 of the block
  int filled;      // bytes in the block
  int offset;      // next byte to hand out
  uint8_t block[kBlockSize];
};

// Serves from the block and refills it when it runs out. From an empty block at position 0 with
// enough data, a read of 6000 takes 4096 bytes, refills, takes 1904 more and leaves tell at 4096 +
// 1904 = 6000.
int readAheadRead(void* buffer, int count, void* data) {
  auto* r = static_cast<ReadAhead*>(data);
  auto* out = static_cast<uint8_t*>(buffer);
  int copied = 0;
  while (copied < count) {
    if (r->offset == r->filled) {
      // Must be asked before the read below, which moves the source past the block.
      r->blockStart = r->source->tell();
      r->offset = 0;
      r->filled = 0;
      const int got = r->source->read(r->block, ReadAhead::kBlockSize);
      // The block is left empty, so a later read tries the source again; bytes already copied are
      // still returned.
      if (got <= 0) break;
      r->filled = got;
    }
    const int take = count - copied < r->filled - r->offset ? count - copied : r->filled - r->offset;
    std::memcpy(out + copied, r->block + r->offset, static_cast<size_t>(take));
    r->offset += take;
    copied += take;
  }
  return copied;
}
int noWrite(const void*, int, void*) { return 0; }
int readAheadSeek(int position, void* data) {
  auto* r = static_cast<ReadAhead*>(data);
  // A seek inside the block only moves offset: with blockStart 4096 and 4096 bytes filled,
  // position 5000 gives offset 904. Position 8192 is one past the block and goes to the source.
  if (r->filled > 0 && position >= r->blockStart && position < r->blockStart + r->filled) {
    r->offset = position - r->blockStart;
    return 0;
  }
  r->filled = 0;
  r->offset = 0;
  const int result = r->source->seek(position);
  // Taken from the source even when the seek failed, so tell reports where it really stands.
  r->blockStart = r->source->tell();
  return result;
}
int readAheadSeekToEnd(void* data) {
  auto* r = static_cast<ReadAhead*>(data);
  const int result = r->source->seekToEnd();
  r->filled = 0;
  r->offset = 0;
  r->blockStart = r->source->tell();
  return result;
}
int readAheadTell(const void* data) {
  auto* r = static_cast<const ReadAhead*>(data);
  return r->blockStart + r->offset;
}
// The source reaches its end a block early, so unread bytes in the block must be ruled out first.
bool readAheadAtEnd(const void* data) {
  auto* r = static_cast<const ReadAhead*>(data);
  return r->offset == r->filled && r->source->atEnd();
}
// The source keeps the position of its last refill, which can lie beyond the bytes handed out.
int readAheadClose(void* data) {
  freeMemory(data, sizeof(ReadAhead));
  return 0;
}

// A block of memory.
struct MemoryFile {
  const uint8_t* bytes;
  int size;
  int position;
};

int memoryRead(void* buffer, int count, void* data) {
  auto* m = static_cast<MemoryFile*>(data);
  // Position stays within 0..size, so the remainder is never negative; a request beyond the end is
  // shortened, and at the end it gives 0.
  const int take = count < m->size - m->position ? count : m->size - m->position;
  if (take <= 0) return 0;
  std::memcpy(buffer, m->bytes + m->position, static_cast<size_t>(take));
  m->position += take;
  return take;
}
// Position equal to size is valid. Outside the range it clamps and reports an error: with size
// 100, seeking to 150 leaves 100 and seeking to -1 leaves 0.
int memorySeek(int position, void* data) {
  auto* m = static_cast<MemoryFile*>(data);
  if (position < 0 || position > m->size) {
    m->position = position < 0 ? 0 : m->size;
    return File::kSeekError;
  }
  m->position = position;
  return 0;
}
int memorySeekToEnd(void* data) {
  auto* m = static_cast<MemoryFile*>(data);
  m->position = m->size;
  return 0;
}
int memoryTell(const void* data) { return static_cast<const MemoryFile*>(data)->position; }
bool memoryAtEnd(const void* data) {
  auto* m = static_cast<const MemoryFile*>(data);
  return m->position >= m->size;
}
// Frees only the bookkeeping; the bytes belong to the caller.
int memoryClose(void* data) {
  freeMemory(data, sizeof(MemoryFile));
  return 0;
}

}  // namespace

File::File(void* data, ReadFunction read, WriteFunction write, SeekFunction seek, SeekToEndFunction seekToEnd,
           TellFunction tell, AtEndFunction atEnd, CloseFunction close)
    : data_(data), read_(read), write_(write), seek_(seek), seekToEnd_(seekToEnd), tell_(tell), atEnd_(atEnd), close_(close) {}

File::File(const char* name, const char* mode, const char* folder, bool quiet) {
  HostInterface* host = hostInterface();
  const String mapped = host ? host->mapMovieFileName(name) : String(name);
  // Without a host the name is used unmapped with the default path rule; a null folder counts as
  // empty.
  const String path = host ? host->fullPath(folder ? folder : "", mapped.c_str()) : defaultFullPath(folder ? folder : "", mapped.c_str());
  FILE* file = openPlainFile(path.c_str(), mode);
  if (!file) {
    error_ = kOpenError;
    if (!quiet) logError("flinta: cannot open %s\n", path.c_str());
    return;
  }
  data_ = file;
  read_ = stdioRead;
  write_ = stdioWrite;
  seek_ = stdioSeek;
  seekToEnd_ = stdioSeekToEnd;
  tell_ = stdioTell;
  atEnd_ = stdioAtEnd;
  close_ = stdioClose;
}

File::~File() { close(); }

// A count of zero or less stops here, so the adapters can convert it to size_t without a negative
// becoming huge.
int File::read(void* buffer, int count) { return read_ && count > 0 ? read_(buffer, count, data_) : 0; }

int File::write(const void* buffer, int count) { return write_ && count > 0 ? write_(buffer, count, data_) : 0; }

int File::seek(int position) { return seek_ ? seek_(position, data_) : kSeekError; }

int File::seekToEnd() { return seekToEnd_ ? seekToEnd_(data_) : kSeekError; }

int File::tell() const { return tell_ ? tell_(data_) : 0; }

bool File::atEnd() const { return atEnd_ ? atEnd_(data_) : true; }

// The operations are cleared even when closing fails, so the data is not released twice. A second
// call, such as the destructor's after an explicit close, does nothing and returns 0.
int File::close() {
  int result = 0;
  if (close_) result = close_(data_);
  if (result != 0) error_ = kCloseError;
  data_ = nullptr;
  read_ = nullptr;
  write_ = nullptr;
  seek_ = nullptr;
  seekToEnd_ = nullptr;
  tell_ = nullptr;
  atEnd_ = nullptr;
  close_ = nullptr;
  return result;
}

int File::readFully(void* buffer, int count) {
  auto* out = static_cast<uint8_t*>(buffer);
  int total = 0;
  while (total < count) {
    const int got = read(out + total, count - total);
    if (got <= 0) break;
    total += got;
  }
  return total;
}

// On a file that failed to open or is closed, atEnd is true at once, so the buffer ends up empty
// and the result is 0, not -1.
int File::readInto(membuf* buffer, int count) {
  const int wanted = count < 0 ? buffer->size() : count;
  if (!buffer->resize(wanted)) return -1;
  int total = 0;
  while (total < wanted && !atEnd() && error_ == kNoError) {
    const int got = read(buffer->data() + total, wanted - total);
    if (got <= 0) break;
    total += got;
  }
  // Trims the tail that no data reached, for example from 100 bytes to 60 after a short file.
  buffer->resize(total);
  return total;
}

File* createReadAheadFile(File* source) {
  // Raw memory without a constructor call, so the fields are set by hand; the block's bytes can
  // stay unset because filled is 0.
  auto* block = static_cast<ReadAhead*>(allocMemory(sizeof(ReadAhead)));
  if (!block) return nullptr;
  block->source = source;
  block->blockStart = source->tell();
  block->filled = 0;
  block->offset = 0;
  return new File(block, readAheadRead, noWrite, readAheadSeek, readAheadSeekToEnd, readAheadTell, readAheadAtEnd,
                  readAheadClose);
}

File* createMemoryFile(const void* bytes, int size) {
  auto* m = static_cast<MemoryFile*>(allocMemory(sizeof(MemoryFile)));
  if (!m) return nullptr;
  m->bytes = static_cast<const uint8_t*>(bytes);
  m->size = size < 0 ? 0 : size;
  m->position = 0;
  return new File(m, memoryRead, noWrite, memorySeek, memorySeekToEnd, memoryTell, memoryAtEnd, memoryClose);
}

}  // namespace flinta
