/*
 * Keeps a whole file in memory between opening and closing, so that readers get a complete file
 * and writers replace it in one step. The first Open loads the content in read mode or starts
 * empty in write mode; reads and writes then work on one buffer with one shared position. The last
 * Close commits: written content goes to disk atomically or to the background writer, and the
 * buffer is emptied. Content that was never committed is lost when the stream is discarded or
 * destroyed.
 */
#include "engine/stream/atomic_file_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "host/regular_file.h"
#include "engine/core/memory.h"
#include "engine/stream/background_file_writer.h"
#include "engine/stream/file_system.h"
#include "host/atomic_write.h"

namespace kovo::stream {
namespace {

// The first reservation for a load; files up to this size are read without growing the buffer.
constexpr uint32_t kLoadCapacity = 8192;
constexpr uint32_t kLoadPiece = 1024;
// Up to this size the content doubles on growth; above it grows by 300/256.
constexpr uint64_t kDoublingLimit = 999999;


}  // namespace

// Nothing is read or created here; the file is first touched by a load or a commit.
AtomicFileStream::AtomicFileStream(const String& path, int32_t mode, int32_t pathKind)
    : path_(pathKind == kPathLowerFileName ? LowerFileName(path) : path), mode_(mode), pathKind_(pathKind) {}

// Destruction does not commit, since the content may be half written; the file on disk stays as it
// was.
AtomicFileStream::~AtomicFileStream() {
  if (loaded_ && mode_ == kModeWrite) {
    log::Print("AtomicFileStream: %s was not closed; its new content is dropped\n", path_.c_str());
  }
  Free(data_);
}

// The block and its capacity are kept for the next load or write.
void AtomicFileStream::DropContent() {
  length_ = 0;
  position_ = 0;
}

// Grows only. The new block is obtained before the old one is freed, so a failure leaves the
// content intact. Just the length_ bytes in use are copied, and pointers into the old block become
// invalid.
bool AtomicFileStream::Reserve(uint32_t capacity) {
  if (capacity <= capacity_) return true;
  uint8_t* block = static_cast<uint8_t*>(Alloc(capacity));
  if (block == nullptr) return false;
  if (length_ != 0) std::memcpy(block, data_, length_);
  Free(data_);
  data_ = block;
  capacity_ = capacity;
  return true;
}

// In write mode the existing file is not read: the stream starts empty and will replace it as a
// whole. On failure the stream stays unloaded with failed_ set.
bool AtomicFileStream::Load(const String& path, int32_t mode) {
  mode_ = mode;
  path_ = pathKind_ == kPathLowerFileName ? LowerFileName(path) : path;
  DropContent();
  loaded_ = false;
  failed_ = false;
  refused_ = false;
  if (mode == kModeRead) {
    // Content handed to the background writer is the file's, for a reader.
    BackgroundFileWriter::Get().WaitFor(path_.c_str());
    host::RegularFileError refused;
    // The limit is capped at INT32_MAX because read counts and skip distances are signed 32-bit
    // values.
    const int descriptor = host::OpenRegularFile(path_.c_str(), std::min<uint32_t>(maxLoadBytes_, INT32_MAX), &refused);
    if (descriptor < 0) {
      failed_ = true;
      // An absent file is a failure but not a refusal; refused_ means that something is there and
      // must be left alone.
      refused_ = refused.refusal == host::FileRefusal::kNotRegular || refused.refusal == host::FileRefusal::kTooLarge;
      // What stands in a document's place is said once, at the default level: the player learns
      // why the game starts without it, and it is left as it is.
      if (refused_ && host::IsFirstRefusal(path_.c_str(), refused)) {
        log::Warning("%s %s; it is not read and not replaced", path_.c_str(), host::DescribeRefusal(refused).c_str());
      } else if (refused.refusal != host::FileRefusal::kMissing) {
        // An absent file is passed over in silence. Repeated refusals and other errors end up
        // here, at the quieter level.
        log::Print("AtomicFileStream: %s %s\n", path_.c_str(), host::DescribeRefusal(refused).c_str());
      }
      return false;
    }
    if (!Reserve(kLoadCapacity)) {
      ::close(descriptor);
      failed_ = true;
      log::Print("AtomicFileStream: no memory to load %s\n", path_.c_str());
      return false;
    }
    uint8_t piece[kLoadPiece];
    // One read may return less than asked for, so the loop runs until a read returns 0, the end of
    // the file.
    for (;;) {
      const ssize_t got = ::read(descriptor, piece, sizeof(piece));
      if (got < 0 && errno == EINTR) continue;
      if (got == 0) break;
      // The 64-bit sum cannot wrap, and the size is checked again because a file can grow after it
      // was opened. When 8192 bytes are full and 1024 more arrive, 9216 are needed and 18432 are
      // reserved.
      const uint64_t needed = static_cast<uint64_t>(length_) + (got > 0 ? got : 0);
      if (got < 0 || needed > INT32_MAX ||
          (needed > capacity_ && !Reserve(static_cast<uint32_t>(std::min<uint64_t>(needed * 2, INT32_MAX))))) {
        // A file read only in part is not loaded: the caller must not take it for the whole.
        log::Print("AtomicFileStream: cannot read %s: %s\n", path_.c_str(),
                   got < 0 ? std::strerror(errno) : "too large or out of memory");
        ::close(descriptor);
        DropContent();
        failed_ = true;
        return false;
      }
      std::memcpy(data_ + length_, piece, static_cast<size_t>(got));
      length_ = static_cast<uint32_t>(needed);
    }
    ::close(descriptor);
  }
  loaded_ = true;
  // The result is not looked at: a failed time stamp does not make the load fail.
  UpdateTimeStamp();
  return true;
}

// Clears loaded_ first, so the next Open loads afresh whatever the outcome. In read mode there is
// nothing to write.
bool AtomicFileStream::Commit() {
  loaded_ = false;
  failed_ = false;
  if (mode_ != kModeWrite) {
    DropContent();
    return true;
  }
  if (writeBehind_) {
    // The writer gets its own copy, so the buffer can be reused at once. True means handed over
    // here, not yet on disk.
    BackgroundFileWriter::Get().Hand(path_.c_str(), std::vector<uint8_t>(data_, data_ + length_));
    DropContent();
    return true;
  }
  const bool written = WriteWhole(path_.c_str(), data_, length_);
  // The content is gone even after a failed write; failed_ is what remains of the error, as Close
  // does not pass on the result.
  DropContent();
  failed_ = !written;
  return written;
}

// Works on its arguments alone and touches no stream state. False means that the content was not
// stored or not confirmed as stored.
bool AtomicFileStream::WriteWhole(const char* path, const void* data, size_t size) {
  // What stands in the target's place and is no file (a FIFO, device or folder) stays for the
  // player to see; the new content is dropped.
  host::RegularFileError notFile;
  if (host::IsNoPlainFile(path, &notFile)) {
    if (host::IsFirstRefusal(path, notFile)) {
      log::Warning("%s %s; it is not read and not replaced", path, host::DescribeRefusal(notFile).c_str());
    }
    return false;
  }
  host::AtomicWriteError error;
  if (host::WriteFileAtomically(path, data, size, &error)) return true;
  // This text has to match the step name reported by WriteFileAtomically. Otherwise the other
  // message would be printed, with its claim that the previous content is still in place.
  if (std::strcmp(error.step, "sync the folder of") == 0) {
    log::Print("AtomicFileStream: cannot sync the folder of %s: %s\n", path, std::strerror(error.error));
  } else {
    log::Print("AtomicFileStream: cannot %s %s: %s; %s keeps its previous content\n", error.step,
               error.temporary.c_str(), std::strerror(error.error), path);
  }
  return false;
}

// Gives up the content without writing it. The open count drops to zero, so Close calls still to
// come do nothing.
void AtomicFileStream::Discard() {
  DropContent();
  loaded_ = false;
  openCount_ = 0;
}

// Returns the new open count, or 0 if loading failed. Nested opens share content and position: a
// second Open neither reloads nor rewinds.
int32_t AtomicFileStream::Open() {
  if (!loaded_ && !Load(path_, mode_)) return 0;
  return ++openCount_;
}

// Only the close that matches the first Open commits; surplus calls are ignored. After two opens,
// the first Close just lowers the count to 1.
void AtomicFileStream::Close() {
  if (openCount_ == 0) return;
  if (--openCount_ == 0 && loaded_) Commit();
}

bool AtomicFileStream::IsOpen() const { return openCount_ != 0; }

// Copies what is left if less than count remains: at position 8 of 10 bytes, a request for 4
// returns 2. At the end it returns 0.
int32_t AtomicFileStream::Read(void* destination, uint32_t count) {
  if (length_ == 0 || position_ >= length_) return 0;
  const uint32_t copied = std::min(count, length_ - position_);
  std::memcpy(destination, data_ + position_, copied);
  position_ += copied;
  return static_cast<int32_t>(copied);
}

// All or nothing: with too few bytes left it returns 0 and changes neither the value nor the
// position. The bytes are joined lowest first on any machine, so 34 12 in hexadecimal becomes
// 0x1234.
template <class Value>
int32_t AtomicFileStream::ReadValue(Value* value) {
  if (position_ > length_ || length_ - position_ < sizeof(Value)) return 0;
  Value result = 0;
  for (size_t i = 0; i < sizeof(Value); ++i) result = static_cast<Value>(result | (static_cast<Value>(data_[position_ + i]) << (8 * i)));
  *value = result;
  position_ += sizeof(Value);
  return static_cast<int32_t>(sizeof(Value));
}

int32_t AtomicFileStream::ReadU8(uint8_t* value) { return ReadValue(value); }
int32_t AtomicFileStream::ReadU16(uint16_t* value) { return ReadValue(value); }
int32_t AtomicFileStream::ReadU32(uint32_t* value) { return ReadValue(value); }

// Stopping at the end means that a later write can extend the content but not leave a gap.
void AtomicFileStream::Seek(uint32_t position) { position_ = std::min(position, length_); }

void AtomicFileStream::Skip(int32_t distance) {
  // Added in 64 bits so that a negative distance cannot wrap: from position 3, a skip of -5 ends
  // at 0.
  position_ = static_cast<uint32_t>(std::clamp<int64_t>(static_cast<int64_t>(position_) + distance, 0, length_));
}

uint32_t AtomicFileStream::Tell() const { return position_; }

// Gives the address of the current position, or null when there is no content. The address holds
// until the buffer is replaced by a larger one; the lock flag does not prevent that.
void* AtomicFileStream::Lock(uint32_t /*count*/) {
  locked_ = true;
  return length_ == 0 ? nullptr : data_ + position_;
}

void AtomicFileStream::Unlock() { locked_ = false; }

bool AtomicFileStream::IsLocked() const { return locked_; }

// The size in memory: 0 before loading and again after the last Close.
uint32_t AtomicFileStream::GetSize() { return length_; }

bool AtomicFileStream::HasChanged() { return FileHasChanged(path_); }

bool AtomicFileStream::UpdateTimeStamp() { return UpdateFileTimeStamp(path_); }

// Returns 0 if the stream is not loaded for writing or count is 0, and -1 if the content would
// pass INT32_MAX or memory runs out; in both cases the content is unchanged. Writing before the
// end overwrites, and the length grows only past it.
int32_t AtomicFileStream::Write(const void* source, uint32_t count) {
  if (!loaded_ || mode_ != kModeWrite || count == 0) return 0;
  const uint64_t needed = static_cast<uint64_t>(position_) + count;
  if (needed > INT32_MAX) return -1;
  if (needed > length_) {
    if (capacity_ <= needed) {
      // Needing 1000 bytes reserves 2000; needing 1000000 reserves 1171875. If that much is not
      // available, the exact size is tried before giving up.
      const uint64_t grown = needed <= kDoublingLimit ? needed * 2 : needed * 300 / 256;
      if (!Reserve(static_cast<uint32_t>(std::min<uint64_t>(grown, UINT32_MAX))) && !Reserve(static_cast<uint32_t>(needed))) {
        log::Print("AtomicFileStream: no memory for %llu bytes of %s\n", static_cast<unsigned long long>(needed), path_.c_str());
        return -1;
      }
    }
    std::memset(data_ + length_, 0, static_cast<size_t>(needed - length_));
    length_ = static_cast<uint32_t>(needed);
  }
  std::memcpy(data_ + position_, source, count);
  position_ += count;
  return static_cast<int32_t>(count);
}

}  // namespace kovo::stream
