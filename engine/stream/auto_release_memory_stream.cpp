/*
 * Open decides from the first two stored bytes whether the entry is served in place through plain_
 * or from buffer_, which is filled by a copy from the process-wide cache or by a decode. Data and
 * Length hide that choice, so reading, seeking and sizing share one path. Opens are counted: the
 * first does the work, and the last Close runs Release, which puts the stream back to its unopened
 * state. The cache has a lock, a stream's own fields have none, so two threads must not use one
 * stream at once.
 */
#include "engine/stream/auto_release_memory_stream.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

#include "bundle/packed_blob.h"
#include "engine/stream/file_system.h"
#include "engine/stream/package_mapping.h"

namespace kovo::stream {
namespace {

// The last unpacked entry of the process. The key is compared byte for byte: on a case-sensitive
// file system two package paths that differ only in case are different files.
struct UnpackedCache {
  std::mutex mutex;
  String key;  // package path + "/" + entry path
  uint32_t dataOffset = 0;
  uint32_t storedSize = 0;
  ByteBuffer bytes;

  // A null key means nothing is cached. Offset and size are compared as well, so an entry that
  // moved or changed size under the same path is not taken for the cached one.
  bool Matches(std::string_view wanted, uint32_t offset, uint32_t size) const {
    return !key.IsNull() && key.View() == wanted && dataOffset == offset && storedSize == size;
  }
};

UnpackedCache& Cache() {
  static UnpackedCache cache;
  return cache;
}

// Atomic because Open raises it before taking the cache lock.
std::atomic<uint32_t> unpackCount{0};

// Needs two bytes: 00 73 counts as packed, while 00 78 or a one-byte entry is served plain.
bool IsPackedBlobStart(const uint8_t* bytes, uint32_t size) {
  return size >= 2 && bytes[0] == 0x00 && bytes[1] >= 0x71 && bytes[1] <= 0x77;
}

}  // namespace

AutoReleaseMemoryStream::AutoReleaseMemoryStream(const String& entryPath, const String& packagePath,
                                                 std::shared_ptr<const PackageMapping> mapping, uint32_t dataOffset,
                                                 uint32_t storedSize, uint32_t contentSize)
    : mapping_(std::move(mapping)),
      entryPath_(entryPath),
      packagePath_(packagePath),
      dataOffset_(dataOffset),
      storedSize_(storedSize),
      contentSize_(contentSize) {}

AutoReleaseMemoryStream::AutoReleaseMemoryStream(const String& entryPath, const String& packagePath,
                                                 uint32_t dataOffset, uint32_t storedSize, uint32_t contentSize)
    : AutoReleaseMemoryStream(entryPath, packagePath, nullptr, dataOffset, storedSize, contentSize) {
  // The delegated constructor got a null mapping; this flag makes Open create one and Release drop
  // it.
  mapsItself_ = true;
}

AutoReleaseMemoryStream::~AutoReleaseMemoryStream() { Release(); }

uint32_t AutoReleaseMemoryStream::GetUnpackCount() { return unpackCount.load(); }

void AutoReleaseMemoryStream::Release() {
  // A mapping handed to the constructor stays, so the stream can open again. One made by Open
  // goes, and plain_, which points into it, has to be cleared with it.
  if (mapsItself_) mapping_.reset();
  plain_ = nullptr;
  openCount_ = 0;
  buffer_.FreeData();
  position_ = 0;
  locked_ = false;
}

int32_t AutoReleaseMemoryStream::Open() {
  const bool first = openCount_ == 0;
  ++openCount_;
  // A nested Open only raises the count. Content already in buffer_, for example from a Write
  // before the first Open, is kept and nothing is loaded over it.
  if (!first || plain_ != nullptr || !buffer_.IsEmpty()) return IsOpen() ? 1 : 0;
  if (contentSize_ == 0 || storedSize_ == 0) return 0;  // an empty entry never reports open

  if (mapsItself_) mapping_ = PackageMapping::Map(LowerFileName(packagePath_));
  const uint8_t* stored = mapping_ != nullptr ? mapping_->Window(dataOffset_, storedSize_) : nullptr;
  if (stored == nullptr) {
    Release();
    return 0;
  }
  position_ = 0;
  if (!IsPackedBlobStart(stored, storedSize_)) {
    plain_ = stored;  // plain bytes: served from the mapping as they are
    return 1;
  }

  UnpackedCache& cache = Cache();
  std::string key;
  key.reserve(packagePath_.Length() + 1 + entryPath_.Length());
  key.append(packagePath_.View()).append(1, '/').append(entryPath_.View());
  {
    // The lock covers the copy because another stream's Open may replace the cached bytes. It is
    // released before the decode below, so two threads may decode the same entry at the same time;
    // each fills its own buffer_ and the later one sets the cache.
    std::lock_guard<std::mutex> lock(cache.mutex);
    if (cache.Matches(key, dataOffset_, storedSize_)) {
      // If the buffer cannot be sized, control falls through to the decode.
      if (buffer_.ResizeUninitialized(cache.bytes.GetLength())) {
        std::memcpy(buffer_.GetData(), cache.bytes.GetData(), cache.bytes.GetLength());
        return 1;
      }
    }
  }

  if (!PackedBlob::Unpack(buffer_, stored, storedSize_) || buffer_.IsEmpty()) {
    Release();
    return 0;
  }
  ++unpackCount;
  std::lock_guard<std::mutex> lock(cache.mutex);
  cache.bytes.SetLength(0);
  if (cache.bytes.ResizeUninitialized(buffer_.GetLength())) {
    std::memcpy(cache.bytes.GetData(), buffer_.GetData(), buffer_.GetLength());
    cache.key = String(std::string_view(key));
    cache.dataOffset = dataOffset_;
    cache.storedSize = storedSize_;
  } else {
    // The old bytes are gone by now; the null key keeps Matches from pairing the former key with
    // them.
    cache.key = String();
  }
  return 1;
}

void AutoReleaseMemoryStream::Close() {
  // A Close without an Open also lands here, so the count never drops below 0.
  if (openCount_ <= 1) {
    Release();
    return;
  }
  --openCount_;
}

bool AutoReleaseMemoryStream::IsOpen() const { return plain_ != nullptr || !buffer_.IsEmpty(); }

int32_t AutoReleaseMemoryStream::Read(void* destination, uint32_t count) {
  const uint32_t length = Length();
  if (length == 0 || position_ >= length) return 0;
  // A read across the end is shortened: at position 8 of 10, a count of 5 copies 2 bytes.
  count = std::min(count, length - position_);
  std::memcpy(destination, Data() + position_, count);
  position_ += count;
  return static_cast<int32_t>(count);
}

template <class Value>
int32_t AutoReleaseMemoryStream::ReadValue(Value* value) {
  const uint32_t length = Length();
  // All or nothing: with 3 bytes left, a 4-byte read returns 0 and changes neither the value nor
  // the position.
  if (length == 0 || position_ > length || length - position_ < sizeof(Value)) return 0;
  const uint8_t* bytes = Data() + position_;
  Value result = 0;
  // Built low byte first whatever the host's byte order: 34 12 gives 0x34 | 0x12 << 8 = 0x1234.
  for (size_t i = 0; i < sizeof(Value); ++i) result = static_cast<Value>(result | (static_cast<Value>(bytes[i]) << (8 * i)));
  *value = result;
  position_ += sizeof(Value);
  return sizeof(Value);
}

int32_t AutoReleaseMemoryStream::ReadU8(uint8_t* value) { return ReadValue(value); }
int32_t AutoReleaseMemoryStream::ReadU16(uint16_t* value) { return ReadValue(value); }
int32_t AutoReleaseMemoryStream::ReadU32(uint32_t* value) { return ReadValue(value); }

void AutoReleaseMemoryStream::Seek(uint32_t position) { position_ = std::min(position, Length()); }

void AutoReleaseMemoryStream::Skip(int32_t distance) {
  // Signed 64-bit arithmetic lets the target go below zero before the clamp: position 3 with
  // distance -5 gives -2, which becomes 0.
  const int64_t target = static_cast<int64_t>(position_) + distance;
  position_ = static_cast<uint32_t>(std::clamp<int64_t>(target, 0, Length()));
}

uint32_t AutoReleaseMemoryStream::Tell() const { return position_; }

void* AutoReleaseMemoryStream::Lock(uint32_t /*count*/) {
  if (plain_ != nullptr) {
    locked_ = true;
    // The const is dropped to fit the interface. The pointer leads into the package's mapping, so
    // callers must only read through it, and not after the last Close.
    return const_cast<uint8_t*>(plain_ + std::min(position_, storedSize_));
  }
  locked_ = true;
  return buffer_.IsEmpty() ? nullptr : buffer_.GetData() + position_;
}

void AutoReleaseMemoryStream::Unlock() { locked_ = false; }

bool AutoReleaseMemoryStream::IsLocked() const { return locked_; }

uint32_t AutoReleaseMemoryStream::GetSize() { return Length(); }

bool AutoReleaseMemoryStream::HasChanged() { return false; }

bool AutoReleaseMemoryStream::UpdateTimeStamp() { return true; }

int32_t AutoReleaseMemoryStream::Write(const void* source, uint32_t count) {
  if (plain_ != nullptr || count == 0) return 0;
  const uint64_t end = static_cast<uint64_t>(position_) + count;
  // Twice the end is reserved on growth, so that doubled value has to fit in 32 bits.
  if (end * 2 > UINT32_MAX) return 0;
  if (end > buffer_.GetLength()) {
    // Doubling keeps a run of small writes from reallocating each time: 50 bytes at position 100
    // reserve 300 and set the length to 150. Growth can move the buffer, so a pointer from Lock
    // must not be kept across a Write.
    if (end > buffer_.GetCapacity() && !buffer_.Reserve(static_cast<uint32_t>(end * 2), true)) return 0;
    if (!buffer_.Resize(static_cast<uint32_t>(end))) return 0;
  }
  std::memcpy(buffer_.GetData() + position_, source, count);
  position_ = static_cast<uint32_t>(end);
  return static_cast<int32_t>(count);
}

}  // namespace kovo::stream
