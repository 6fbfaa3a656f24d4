/*
 * Turns the deflated bytes of one package entry into a seekable stream. Open borrows a window of
 * the mapped package, Read first gets to the wanted position by restarting or discarding, and
 * ReadForward runs the inflater and fills the look-ahead buffer. Seek and Skip only set position_,
 * so the cost of a move is paid by the next Read. The state lies in plain members without a lock,
 * so one thread at a time may use a stream.
 */
#include "engine/stream/zip_stream.h"

#include <algorithm>
#include <cstring>

#include "engine/stream/crc32.h"
#include "engine/stream/file_system.h"
#include "engine/stream/package_mapping.h"

namespace kovo::stream {

ZipStream::ZipStream(const String& packagePath, std::shared_ptr<const PackageMapping> mapping, uint32_t dataOffset,
                     uint32_t compressedSize, uint32_t uncompressedSize, uint32_t expectedCrc)
    : packagePath_(packagePath),
      dataOffset_(dataOffset),
      compressedSize_(compressedSize),
      uncompressedSize_(uncompressedSize),
      expectedCrc_(expectedCrc),
      mapping_(std::move(mapping)) {}

// Drops nested opens to one, so that a single Close really releases the inflater and the buffers.
ZipStream::~ZipStream() {
  if (openCount_ > 0) {
    openCount_ = 1;
    Close();
  }
}

// Opens nest: the first sets up the data, later ones only count and keep the current position. A
// failed first open leaves the count at 0, so it needs no Close.
int32_t ZipStream::Open() {
  if (openCount_ == 0) {
    if (compressedSize_ == 0) return 0;  // a window of 0 bytes would stand for the whole file
    source_ = mapping_ != nullptr ? mapping_->Window(dataOffset_, compressedSize_) : nullptr;
    if (source_ == nullptr) return 0;
    packageTimeKnown_ = GetFileTime(packagePath_, &packageTime_);
    lookAhead_.resize(kBufferSize);
    Restart();
  }
  ++openCount_;
  return 1;
}

void ZipStream::Close() {
  if (openCount_ == 0) return;
  if (--openCount_ > 0) return;
  EndInflater();
  std::vector<uint8_t>().swap(lookAhead_);
  source_ = nullptr;
  laOffset_ = laStart_ = laEnd_ = 0;
  position_ = 0;
  std::vector<uint8_t>().swap(lockCopy_);
  hasLockCopy_ = false;
  locked_ = false;
}

bool ZipStream::IsOpen() const { return openCount_ != 0; }

bool ZipStream::StartInflater() {
  std::memset(&inflater_, 0, sizeof(inflater_));
  // Negative window bits select raw deflate, the form zip entries use, without zlib header or
  // trailer. The cleared structure makes zlib use its own allocator.
  inflaterActive_ = inflateInit2(&inflater_, -MAX_WBITS) == Z_OK;
  return inflaterActive_;
}

void ZipStream::EndInflater() {
  if (inflaterActive_) inflateEnd(&inflater_);
  inflaterActive_ = false;
}

void ZipStream::Restart() {
  EndInflater();
  inputRead_ = 0;
  std::memset(&inflater_, 0, sizeof(inflater_));
  laOffset_ = laStart_ = laEnd_ = 0;
  position_ = 0;
  crc_ = 0;
  inflated_ = 0;
  finished_ = false;
  failed_ = false;
}

// Empties the look-ahead window at the current position: a later Read there meets failed_ and
// returns 0, while one at a lower position falls below laStart_ and restarts from the beginning.
void ZipStream::Fail() {
  EndInflater();
  failed_ = true;
  laOffset_ = 0;
  laStart_ = laEnd_ = position_;
}

bool ZipStream::DiscardUntil(uint32_t target) {
  uint8_t scratch[kDiscardPiece];
  while (position_ < target) {
    const uint32_t piece = std::min(kDiscardPiece, target - position_);
    if (ReadForward(scratch, piece) != static_cast<int32_t>(piece)) return false;
  }
  return true;
}

int32_t ZipStream::Read(void* destination, uint32_t count) {
  if (!IsOpen()) return 0;
  // Seek and Skip clamp position_ to the size, so this subtraction cannot wrap. With 10 bytes
  // left, a request for 16 reads 10.
  count = std::min(count, uncompressedSize_ - position_);
  if (count == 0) return 0;
  if (position_ < laStart_) {
    // Behind the buffered bytes: inflate again from the entry's beginning.
    const uint32_t target = position_;
    Restart();
    if (!DiscardUntil(target)) return 0;
  } else if (failed_) {
    return 0;
  } else if (position_ > laEnd_) {
    const uint32_t target = position_;
    position_ = laEnd_;
    if (!DiscardUntil(target)) return 0;
  }
  return ReadForward(static_cast<uint8_t*>(destination), count);
}

int32_t ZipStream::ReadForward(uint8_t* destination, uint32_t count) {
  uint32_t done = std::min(count, laEnd_ - position_);
  std::memcpy(destination, lookAhead_.data() + laOffset_ + (position_ - laStart_), done);
  position_ += done;
  if (done == count) return static_cast<int32_t>(count);

  if (finished_ || (!inflaterActive_ && !StartInflater())) {
    Fail();  // the deflate stream ended before the declared size
    return 0;
  }
  while (done < count) {
    if (inflater_.avail_in == 0) {
      // The compressed bytes are read from the mapping in place.
      const uint32_t got = std::min(kBufferSize, compressedSize_ - inputRead_);
      if (got == 0) {
        Fail();  // compressed bytes ran out before the end of the deflate stream
        return 0;
      }
      inflater_.next_in = const_cast<Bytef*>(source_ + inputRead_);
      inflater_.avail_in = static_cast<uInt>(got);
      inputRead_ += got;
    }
    inflater_.next_out = lookAhead_.data();
    inflater_.avail_out = kBufferSize;
    const int result = inflate(&inflater_, Z_NO_FLUSH);
    if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
      Fail();
      return 0;
    }
    const uint32_t produced = kBufferSize - inflater_.avail_out;
    crc_ = Crc32(lookAhead_.data(), produced, crc_);
    inflated_ += produced;
    if (inflated_ > uncompressedSize_) {
      Fail();  // more bytes than the directory declares
      return 0;
    }
    const uint32_t give = std::min(produced, count - done);
    std::memcpy(destination + done, lookAhead_.data(), give);
    done += give;
    position_ += give;
    // Keeps what the caller did not ask for. A first read of 100 bytes that inflates 32768 leaves
    // laOffset_ at 100 and the window from 100 to 32768; a read at 150 then copies from buffer
    // index 100 + (150 - 100) = 150. Going back below 100 restarts.
    laOffset_ = give;
    laStart_ = position_;
    laEnd_ = position_ + (produced - give);
    if (result == Z_STREAM_END) {
      EndInflater();
      finished_ = true;
      // Size and CRC can be judged only once the output is complete. On a mismatch the call
      // returns 0, although bytes were already copied to the destination.
      if (inflated_ != uncompressedSize_ || crc_ != expectedCrc_) {
        Fail();
        return 0;
      }
    }
  }
  return static_cast<int32_t>(count);
}

namespace {

// Builds the value from little-endian bytes whatever the host's order: 0x34, 0x12 gives 0x1234.
// With too few bytes left it returns 0 without moving the position, and on failure *value stays
// untouched.
template <class Value>
int32_t ReadValue(ZipStream& stream, Value* value) {
  if (stream.GetSize() - stream.Tell() < sizeof(Value)) return 0;
  uint8_t bytes[sizeof(Value)];
  if (stream.Read(bytes, sizeof(Value)) != static_cast<int32_t>(sizeof(Value))) return 0;
  Value result = 0;
  for (size_t i = 0; i < sizeof(Value); ++i) result = static_cast<Value>(result | (static_cast<Value>(bytes[i]) << (8 * i)));
  *value = result;
  return sizeof(Value);
}

}  // namespace

int32_t ZipStream::ReadU8(uint8_t* value) { return ReadValue(*this, value); }
int32_t ZipStream::ReadU16(uint16_t* value) { return ReadValue(*this, value); }
int32_t ZipStream::ReadU32(uint32_t* value) { return ReadValue(*this, value); }

void ZipStream::Seek(uint32_t position) { position_ = std::min(position, uncompressedSize_); }

void ZipStream::Skip(int32_t distance) {
  // Computed in 64 bits so that a skip past the start does not wrap: from 10, a distance of -25
  // gives -15 and ends at 0.
  const int64_t target = static_cast<int64_t>(position_) + distance;
  position_ = static_cast<uint32_t>(std::clamp<int64_t>(target, 0, uncompressedSize_));
}

uint32_t ZipStream::Tell() const { return position_; }

void* ZipStream::Lock(uint32_t count) {
  if (!IsOpen()) return nullptr;
  // The copy outlives Unlock, so locking the same range again returns the same memory without
  // inflating.
  if (hasLockCopy_ && lockedPosition_ == position_ && lockedSize_ == count) {
    locked_ = true;
    return lockCopy_.data();
  }
  hasLockCopy_ = false;
  lockCopy_.assign(count, 0);
  const uint32_t position = position_;
  const int32_t got = count == 0 ? 0 : Read(lockCopy_.data(), count);
  // A lock does not consume: the position goes back to where it was, also after a failed read. The
  // next Read may therefore have to inflate from the beginning again.
  position_ = position;
  if (got != static_cast<int32_t>(count) || count == 0) {
    std::vector<uint8_t>().swap(lockCopy_);
    return nullptr;
  }
  hasLockCopy_ = true;
  lockedPosition_ = position;
  lockedSize_ = count;
  locked_ = true;
  return lockCopy_.data();
}

void ZipStream::Unlock() { locked_ = false; }

bool ZipStream::IsLocked() const { return locked_; }

uint32_t ZipStream::GetSize() { return uncompressedSize_; }

bool ZipStream::HasChanged() {
  if (source_ == nullptr) return false;
  int32_t time = 0;
  return !packageTimeKnown_ || !GetFileTime(packagePath_, &time) || time != packageTime_;
}

bool ZipStream::UpdateTimeStamp() { return true; }

}  // namespace kovo::stream
