/*
 * Serves one file on disk as a counted-open, read-only stream. The first Open takes a descriptor,
 * the size and the time stamp; the last Close gives back whatever is still held. Between them a
 * read either goes straight to the descriptor or through Materialize, which sets bytes_ and drops
 * the descriptor. Once bytes_ is set, later reads are copies from memory. Reads, seeks and skips
 * share position_, which none of them moves past size_.
 */
#include "engine/stream/folder_file_stream.h"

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

namespace kovo::stream {
namespace {

// Reads count bytes at offset, through short reads and signals; the bytes read, -1 on an error.
int64_t ReadAt(int descriptor, void* destination, uint32_t count, uint64_t offset) {
  uint8_t* out = static_cast<uint8_t*>(destination);
  uint64_t done = 0;
  while (done < count) {
    const ssize_t got = ::pread(descriptor, out + done, count - done, static_cast<off_t>(offset + done));
    // An interrupted call is repeated. Another error after some bytes have arrived returns their
    // count, so -1 means that nothing was read.
    if (got < 0) {
      if (errno == EINTR) continue;
      return done > 0 ? static_cast<int64_t>(done) : -1;
    }
    if (got == 0) break;  // the file became shorter
    done += static_cast<uint64_t>(got);
  }
  return static_cast<int64_t>(done);
}

}  // namespace

// ownedPath_ is declared before path_ and so is built first; path_ then points into the finished
// member.
FolderFileStream::FolderFileStream(std::string path) : ownedPath_(std::move(path)), path_(ownedPath_.c_str()) {}

// Folder "data/" and name "Car.XML" give "data/car.xml": 12 characters, so 13 bytes follow the
// object.
FolderFileStream* FolderFileStream::Create(std::string_view folder, std::string_view name) {
  // One allocation for the stream and its path: an open costs no second one.
  const size_t length = folder.size() + name.size();
  void* block = IStream::operator new(sizeof(FolderFileStream) + length + 1);
  if (block == nullptr) return nullptr;
  char* path = static_cast<char*>(block) + sizeof(FolderFileStream);
  std::memcpy(path, folder.data(), folder.size());
  char* file = path + folder.size();
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    file[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  path[length] = 0;
  // The constructor keeps only the pointer to the path bytes, which lie past the object and go
  // with its block.
  return ::new (block) FolderFileStream(InlinePath{}, path);
}

FolderFileStream::~FolderFileStream() {
  // Dropping the count to 1 makes a single Close release everything, however many opens are
  // outstanding.
  if (openCount_ > 0) {
    openCount_ = 1;
    Close();
  }
}

int32_t FolderFileStream::Open() {
  if (openCount_ == 0) {
    host::RegularFileError refused;
    int64_t size = 0;
    int64_t modified = 0;
    // The check's own fstat gives the size and the stamp: the open asks the system nothing more.
    descriptor_ = host::OpenRegularFile(path_, UINT32_MAX, &refused, &size, true, &modified);
    // The count is still 0 here, so the stream stays closed and a later Open tries again.
    if (descriptor_ < 0) {
      // Said once, at the default level: a data file that is no file, or cannot be read, is one the
      // game cannot use (a missing one is not said here).
      if (host::IsFirstRefusal(path_, refused)) {
        log::Warning("FolderFileStream: %s %s; it is not read", path_, host::DescribeRefusal(refused).c_str());
      }
      return 0;
    }
    size_ = static_cast<uint32_t>(size);
    // The position survives Close, so it is brought back within the size just measured.
    position_ = std::min(position_, size_);
    // Only an unset stamp is filled; reopening keeps the earlier one.
    if (!stamped_) {
      // The same stamp the path would give (seconds, 32 bits), without asking the system again.
      timeStamp_ = static_cast<int64_t>(static_cast<int32_t>(modified));
      stamped_ = true;
    }
  }
  return ++openCount_;
}

void FolderFileStream::Close() {
  if (openCount_ == 0) return;
  if (--openCount_ != 0) return;
  CloseDescriptor();
  // size_ is still the mapped length: Open changes it only while the count is 0, when no mapping
  // exists.
  if (mapping_ != nullptr) ::munmap(mapping_, size_);
  mapping_ = nullptr;
  buffer_.FreeData();
  bytes_ = nullptr;
  locked_ = false;
}

bool FolderFileStream::IsOpen() const { return openCount_ != 0; }

bool FolderFileStream::EnsureDescriptor() {
  // The descriptor goes when a read reaches the end; a later read opens the file again.
  if (descriptor_ < 0) descriptor_ = host::OpenRegularFile(path_, -1, nullptr);
  return descriptor_ >= 0;
}

void FolderFileStream::CloseDescriptor() {
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = -1;
}

bool FolderFileStream::Materialize() {
  if (bytes_ != nullptr) return true;
  if (!IsOpen() || size_ == 0 || !EnsureDescriptor()) return false;
  // A file of 65536 bytes is read into the buffer, one of 65537 is mapped.
  if (size_ <= kMapAbove) {
    // A short read counts as failure, and bytes_ stays null, so a later call tries again.
    if (!buffer_.ResizeUninitialized(size_) || ReadAt(descriptor_, buffer_.GetData(), size_, 0) != size_) {
      log::Print("FolderFileStream: cannot read %s\n", path_);
      buffer_.FreeData();
      return false;
    }
    bytes_ = buffer_.GetData();
  } else {
    void* address = ::mmap(nullptr, size_, PROT_READ, MAP_SHARED, descriptor_, 0);
    if (address == MAP_FAILED) {
      log::Print("FolderFileStream: cannot map %s: %s\n", path_, std::strerror(errno));
      return false;
    }
    mapping_ = address;
    bytes_ = static_cast<const uint8_t*>(address);
  }
  // A mapping stays valid after its descriptor is closed.
  CloseDescriptor();  // everything is in memory now
  return true;
}

int32_t FolderFileStream::Read(void* destination, uint32_t count) {
  if (!IsOpen() || position_ >= size_) return 0;
  count = std::min(count, size_ - position_);
  // With 100000 bytes at position 0, a request for 16384 goes direct while one for 100 loads the
  // file. Asking for all of a 100-byte file goes direct too.
  if (bytes_ == nullptr && (count >= kDirectReadMin || position_ + count == size_)) {
    if (!EnsureDescriptor()) return 0;
    const int64_t got = ReadAt(descriptor_, destination, count, position_);
    if (got <= 0) return 0;
    position_ += static_cast<uint32_t>(got);
    if (position_ == size_) CloseDescriptor();
    return static_cast<int32_t>(got);
  }
  if (!Materialize()) return 0;
  std::memcpy(destination, bytes_ + position_, count);
  position_ += count;
  return static_cast<int32_t>(count);
}

template <class Value>
int32_t FolderFileStream::ReadValue(Value* value) {
  // The position is compared first so that the unsigned subtraction cannot wrap. With too few
  // bytes left, neither the value nor the position changes.
  if (position_ > size_ || size_ - position_ < sizeof(Value) || !Materialize()) return 0;
  const uint8_t* bytes = bytes_ + position_;
  Value result = 0;
  // The lowest byte comes first whatever the host's order: bytes 34 12 (hex) give 0x1234.
  for (size_t i = 0; i < sizeof(Value); ++i) result = static_cast<Value>(result | (static_cast<Value>(bytes[i]) << (8 * i)));
  *value = result;
  position_ += sizeof(Value);
  return static_cast<int32_t>(sizeof(Value));
}

int32_t FolderFileStream::ReadU8(uint8_t* value) { return ReadValue(value); }
int32_t FolderFileStream::ReadU16(uint16_t* value) { return ReadValue(value); }
int32_t FolderFileStream::ReadU32(uint32_t* value) { return ReadValue(value); }

void FolderFileStream::Seek(uint32_t position) { position_ = std::min(position, size_); }

void FolderFileStream::Skip(int32_t distance) {
  // The sum is made in 64 bits so it cannot wrap: from position 10, a skip of -20 lands on 0.
  position_ = static_cast<uint32_t>(std::clamp<int64_t>(static_cast<int64_t>(position_) + distance, 0, size_));
}

uint32_t FolderFileStream::Tell() const { return position_; }

void* FolderFileStream::Lock(uint32_t /*count*/) {
  if (!Materialize()) return nullptr;
  locked_ = true;
  // The pointer holds until the last Close, since Unlock only clears the flag. It must only be
  // read through: mapped pages are PROT_READ, and a write to them faults.
  return const_cast<uint8_t*>(bytes_ + std::min(position_, size_));
}

void FolderFileStream::Unlock() { locked_ = false; }

bool FolderFileStream::IsLocked() const { return locked_; }

uint32_t FolderFileStream::GetSize() { return size_; }

bool FolderFileStream::HasChanged() {
  if (internedPath_.IsNull()) internedPath_ = String(path_);
  if (!stamped_) UpdateTimeStamp();
  return FileHasChanged(internedPath_);
}

bool FolderFileStream::UpdateTimeStamp() {
  if (internedPath_.IsNull()) internedPath_ = String(path_);
  // Set whatever the outcome below, so a later Open does not replace the stamp.
  stamped_ = true;
  return UpdateFileTimeStamp(internedPath_);
}

}  // namespace kovo::stream
