/*
 * Copies a package's description into memory at construction and then serves bounds-checked
 * little-endian reads from that copy. One cursor runs through the copy and stops at an adjustable
 * limit. When the header check fails, the file is closed and the copy is emptied, so the read
 * primitives then return false. Segment data takes a separate path: ReadFileAt goes to the open
 * file under a mutex and touches neither the cursor nor the limit.
 */
#include "libs/wux1.1/Plugins/VehicleSounds/vs_package_reader.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "libs/wux1.1/src/wux_filesystem.h"

namespace wux::vs {

namespace {

constexpr int kReadMode = 6;
constexpr const char* kVersions[kVersionCount] = {"0.0.1", "0.0.2", "0.0.3"};

// The bytes are widened to unsigned before shifting, so a top byte of 0x80 or more is well defined
// and the result does not depend on the host's byte order.
int32_t LittleInt(const uint8_t* bytes) {
  return static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                              static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24);
}

}  // namespace

VSPackageReader::VSPackageReader(const char* name) : name_(name ? name : "") {
  FileSystemInterface* fs = WuxNewFileSystem();
  file_ = fs && name ? fs->OpenFile(name, kReadMode) : nullptr;
  if (!file_) {
    std::fprintf(stderr, "VehicleSounds: cannot open the package %s\n", name_.c_str());
    return;
  }
  valid_ = ParseHeader();
  if (!valid_) {
    fs->CloseFile(file_);
    file_ = nullptr;
    data_.clear();
  }
  limit_ = static_cast<int64_t>(data_.size());
}

VSPackageReader::~VSPackageReader() {
  if (file_) {
    FileSystemInterface* fs = WuxNewFileSystem();
    if (fs) fs->CloseFile(file_);
  }
}

bool VSPackageReader::ParseHeader() {
  if (file_->Seek(0, 2) != 0) return false;
  fileSize_ = file_->Tell();
  if (fileSize_ < kHeaderSize || file_->Seek(0, 0) != 0) {
    std::fprintf(stderr, "VehicleSounds: %s is too short for a package\n", name_.c_str());
    return false;
  }
  uint8_t header[kHeaderSize];
  if (file_->Read(header, 1, kHeaderSize) != kHeaderSize) return false;
  if (std::memcmp(header, "Wxvs", 4) != 0) {
    std::fprintf(stderr, "VehicleSounds: %s is not a vehicle-sound package\n", name_.c_str());
    return false;
  }
  // The ninth byte stays zero, so the comparison ends even when the eight-byte field holds no NUL.
  char version[9] = {};
  std::memcpy(version, header + 8, 8);
  for (int32_t i = 0; i < kVersionCount; ++i) {
    if (std::strcmp(version, kVersions[i]) == 0) versionIndex_ = i;
  }
  if (versionIndex_ < 0) {
    std::fprintf(stderr, "VehicleSounds: %s has an unknown version\n", name_.c_str());
    return false;
  }
  const int32_t length = LittleInt(header + 16);
  reserved_ = LittleInt(header + 20);
  // The description must hold the header and lie inside the file.
  if (length < kHeaderSize || length > fileSize_) {
    std::fprintf(stderr, "VehicleSounds: %s declares a description of %d bytes in a file of %lld\n",
                 name_.c_str(), length, static_cast<long long>(fileSize_));
    return false;
  }
  // The copy begins at file offset 0, header included, so description positions equal file
  // offsets. The cursor is still 0 afterwards: the first chunk header a caller reads is the file's
  // own first eight bytes.
  data_.resize(static_cast<size_t>(length));
  if (file_->Seek(0, 0) != 0 || file_->Read(data_.data(), 1, length) != length) {
    std::fprintf(stderr, "VehicleSounds: cannot read the description of %s\n", name_.c_str());
    return false;
  }
  return true;
}

bool VSPackageReader::Take(void* out, int64_t bytes) {
  if (data_.empty() || bytes < 0 || position_ + bytes > limit_) return false;
  std::memcpy(out, data_.data() + position_, static_cast<size_t>(bytes));
  position_ += bytes;
  return true;
}

bool VSPackageReader::ReadInt(int32_t* value) {
  uint8_t bytes[4];
  if (!Take(bytes, 4)) return false;
  *value = LittleInt(bytes);
  return true;
}

bool VSPackageReader::ReadFloat(float* value) {
  uint8_t bytes[4];
  if (position_ + 4 > limit_ || !Take(bytes, 4)) return false;
  const uint32_t word = static_cast<uint32_t>(LittleInt(bytes));
  float result;
  std::memcpy(&result, &word, sizeof(result));
  // The cursor has already passed the four bytes here, which is why the message subtracts 4.
  if (!std::isfinite(result)) {
    std::fprintf(stderr, "VehicleSounds: %s holds a float that is not finite at %lld\n", name_.c_str(),
                 static_cast<long long>(position_ - 4));
    return false;
  }
  *value = result;
  return true;
}

bool VSPackageReader::ReadName(std::string* name) {
  char field[kNameSize];
  if (!Take(field, kNameSize)) return false;
  name->assign(field, strnlen(field, kNameSize));
  return true;
}

bool VSPackageReader::ReadChunkHeader(int32_t* id, int32_t* size) {
  // Checked for both words together, so a tail of four to seven bytes is not half consumed.
  if (BytesLeft() < 8) return false;
  return ReadInt(id) && ReadInt(size);
}

bool VSPackageReader::Skip(int64_t bytes) {
  if (bytes < 0 || position_ + bytes > limit_) return false;
  position_ += bytes;
  return true;
}

// Bounded by the whole description, not by the limit. A cursor placed beyond the limit makes
// BytesLeft negative and reads fail until the limit moves.
bool VSPackageReader::SetPosition(int64_t position) {
  if (position < 0 || position > static_cast<int64_t>(data_.size())) return false;
  position_ = position;
  return true;
}

void VSPackageReader::SetLimit(int64_t limit) {
  const int64_t length = static_cast<int64_t>(data_.size());
  limit_ = limit < 0 ? 0 : (limit > length ? length : limit);
}

int32_t VSPackageReader::ReadFileAt(int64_t offset, void* buffer, int32_t bytes) {
  if (!file_ || offset < 0 || bytes <= 0 || offset > fileSize_) return 0;
  // A request across the end is shortened: 200 bytes at offset 900 of a 1000-byte file become 100.
  if (offset + bytes > fileSize_) bytes = static_cast<int32_t>(fileSize_ - offset);
  // Seek and Read share the file's single position, so both must happen under one lock or
  // concurrent voices would read from each other's offsets.
  MutexLock lock(fileLock_);
  if (file_->Seek(static_cast<int>(offset), 0) != 0) return 0;
  const int read = file_->Read(buffer, 1, bytes);
  return read > 0 ? read : 0;
}

}  // namespace wux::vs
