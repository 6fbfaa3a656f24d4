/*
 * Serves a read-only window of a file through mmap in two stages. Open runs MapFile, which checks
 * the window against the file and stores a descriptor; the first read or Lock goes through Window,
 * which creates the mapping and gives up the descriptor. Nested opens share that state through
 * openCount_, and the last Close releases it. Data access needs an Open first, since Window
 * returns null when it has neither a descriptor nor a mapping.
 */
#include "engine/stream/mmap_stream.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "engine/core/log.h"
#include "host/regular_file.h"
#include "engine/stream/file_system.h"

namespace kovo::stream {
namespace {

uint64_t PageSize() {
  // mmap accepts only file offsets that are multiples of the page size. The static asks sysconf
  // once; the fallback of 1 keeps the modulo in MapFile valid and makes the rounding change
  // nothing.
  static const uint64_t pageSize = [] {
    const long size = ::sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<uint64_t>(size) : uint64_t{1};
  }();
  return pageSize;
}

}  // namespace

// Goes from a descriptor without an address to an address without a descriptor. Having neither
// means the stream is closed or the mapping failed.
struct MMapStream::Mapping {
  int descriptor = -1;
  bool mapped = false;
  uint64_t offset = 0;         // requested offset
  uint64_t alignedOffset = 0;  // the offset rounded down to a page
  uint64_t length = 0;         // base + window size
  void* address = nullptr;
};

MMapStream::MMapStream(const String& path) : MMapStream(path, 0, 0) {}

// size_ is provisional until MapFile runs: for a whole file it is 0 before the first successful
// Open. If the Mapping cannot be allocated, the constructor stays silent and Open returns 0.
MMapStream::MMapStream(const String& path, uint64_t offset, uint32_t length)
    : path_(LowerFileName(path)), offset_(offset), length_(length), size_(length), mapping_(new (std::nothrow) Mapping) {
  UpdateTimeStamp();
}

MMapStream::~MMapStream() {
  // Callers close first; a stream deleted while open still gives its mapping and descriptor back.
  if (mapping_ != nullptr) {
    if (mapping_->address != nullptr) ::munmap(mapping_->address, mapping_->length);
    if (mapping_->descriptor >= 0) ::close(mapping_->descriptor);
  }
  delete mapping_;
}

// Prepares the window but maps nothing yet. It overwrites the descriptor and address, so it may
// run only while neither is held, which prepared_ ensures.
bool MMapStream::MapFile() {
  if (mapping_ == nullptr) return false;
  const int descriptor = host::OpenRegularFile(path_.c_str(), -1, nullptr);
  if (descriptor < 0) return false;
  struct stat info;
  if (::fstat(descriptor, &info) != 0) {
    ::close(descriptor);
    return false;
  }
  const uint64_t fileSize = static_cast<uint64_t>(info.st_size);
  const uint64_t size = length_ != 0 ? length_ : fileSize;
  // For a file with content the offset is tested first, so the sum after it cannot wrap. An empty
  // file passes with offset and length 0 and opens with size 0.
  if ((fileSize != 0 && offset_ >= fileSize) || offset_ + size > fileSize || size > UINT32_MAX) {
    ::close(descriptor);
    return false;
  }
  size_ = static_cast<uint32_t>(size);
  mapping_->descriptor = descriptor;
  mapping_->mapped = false;
  mapping_->address = nullptr;
  mapping_->offset = offset_;
  // With 4096-byte pages, offset 5000 and size 1000 give an aligned offset of 4096 and a length of
  // 904 + 1000 = 1904; Window adds the 904 back to the mapped address.
  mapping_->alignedOffset = offset_ - offset_ % PageSize();
  mapping_->length = (offset_ - mapping_->alignedOffset) + size;
  // The position survives Close, so it is cut back here if the file has become shorter by the next
  // Open.
  position_ = std::min(position_, size_);
  return true;
}

const uint8_t* MMapStream::Window() {
  if (mapping_ == nullptr) return nullptr;
  if (mapping_->address == nullptr) {
    // mmap refuses a length of zero, so an empty file has no window. After a failed mmap the
    // descriptor is gone too, and only a full Close and a new Open try again.
    if (mapping_->descriptor < 0 || mapping_->length == 0) return nullptr;
    void* address = ::mmap(nullptr, mapping_->length, PROT_READ, MAP_SHARED, mapping_->descriptor,
                           static_cast<off_t>(mapping_->alignedOffset));
    // The descriptor goes as soon as the mapping is tried: an open mapped stream holds none.
    ::close(mapping_->descriptor);
    mapping_->descriptor = -1;
    if (address == MAP_FAILED) {
      log::Print("MMapStream: cannot map %s: %s\n", path_.c_str(), std::strerror(errno));
      return nullptr;
    }
    mapping_->address = address;
    mapping_->mapped = true;
  }
  return static_cast<const uint8_t*>(mapping_->address) + (mapping_->offset - mapping_->alignedOffset);
}

int32_t MMapStream::Open() {
  // A failure leaves openCount_ and prepared_ untouched, so a later Open starts over.
  if (!prepared_) {
    if (!MapFile()) return 0;
    prepared_ = true;
  }
  return ++openCount_;
}

void MMapStream::Close() {
  if (openCount_ == 0) return;
  // Only the last of the nested closes unmaps, which invalidates pointers obtained from Lock.
  // Clearing prepared_ below makes the next Open check the file anew.
  if (--openCount_ != 0) return;
  if (mapping_ != nullptr) {
    if (mapping_->address != nullptr) ::munmap(mapping_->address, mapping_->length);
    if (mapping_->descriptor >= 0) ::close(mapping_->descriptor);
    mapping_->address = nullptr;
    mapping_->descriptor = -1;
    mapping_->mapped = false;
  }
  prepared_ = false;
}

bool MMapStream::IsOpen() const { return openCount_ != 0; }

int32_t MMapStream::Read(void* destination, uint32_t count) {
  // Tested before Window, so a read at the end does not cause the file to be mapped.
  if (position_ >= size_) return 0;
  const uint8_t* window = Window();
  if (window == nullptr) return 0;
  const uint32_t copied = std::min(count, size_ - position_);
  std::memcpy(destination, window + position_, copied);
  position_ += copied;
  return static_cast<int32_t>(copied);
}

template <class Value>
int32_t MMapStream::ReadValue(Value* value) {
  if (position_ > size_ || size_ - position_ < sizeof(Value)) return 0;
  const uint8_t* window = Window();
  if (window == nullptr) return 0;
  const uint8_t* bytes = window + position_;
  Value result = 0;
  // Building the value from the lowest byte up reads little-endian data on any host and needs no
  // alignment.
  for (size_t i = 0; i < sizeof(Value); ++i) result = static_cast<Value>(result | (static_cast<Value>(bytes[i]) << (8 * i)));
  *value = result;
  position_ += sizeof(Value);
  return static_cast<int32_t>(sizeof(Value));
}

int32_t MMapStream::ReadU8(uint8_t* value) { return ReadValue(value); }
int32_t MMapStream::ReadU16(uint16_t* value) { return ReadValue(value); }
int32_t MMapStream::ReadU32(uint32_t* value) { return ReadValue(value); }

void MMapStream::Seek(uint32_t position) { position_ = std::min(position, size_); }

void MMapStream::Skip(int32_t distance) {
  position_ = static_cast<uint32_t>(std::clamp<int64_t>(static_cast<int64_t>(position_) + distance, 0, size_));
}

uint32_t MMapStream::Tell() const { return position_; }

void* MMapStream::Lock(uint32_t /*count*/) {
  const uint8_t* window = Window();
  if (window == nullptr) return nullptr;
  locked_ = true;
  // The const_cast only serves the interface: the pages are mapped PROT_READ, so writing through
  // this pointer faults.
  return const_cast<uint8_t*>(window + std::min(position_, size_));
}

void MMapStream::Unlock() { locked_ = false; }

bool MMapStream::IsLocked() const { return locked_; }

uint32_t MMapStream::GetSize() { return size_; }

bool MMapStream::HasChanged() { return FileHasChanged(path_); }

bool MMapStream::UpdateTimeStamp() { return UpdateFileTimeStamp(path_); }

}  // namespace kovo::stream
