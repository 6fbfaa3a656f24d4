#include "engine/stream/redundant_stream.h"

#include <array>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <zlib.h>

#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/stream/atomic_file_stream.h"
#include "engine/stream/crc32.h"
#include "engine/stream/memory_stream.h"
#include "engine/stream/sub_stream.h"

namespace kovo::stream {
namespace {

constexpr uint32_t kHeaderMarkerFirstEntry = 112;
constexpr uint32_t kCopyMarkerFirstEntry = 212;
// A file that begins with this many bytes of the header marker is taken for a redundant file.
constexpr uint32_t kMinMarkerPrefix = 4;

template <uint32_t kSize>
std::array<uint8_t, kSize> MakeMarker(uint32_t firstEntry) {
  std::array<uint8_t, kSize> marker{};
  for (uint32_t i = 0; i < kSize / 4; ++i) {
    const uint32_t entry = Crc32TableEntry(firstEntry + i);
    for (uint32_t b = 0; b < 4; ++b) marker[i * 4 + b] = static_cast<uint8_t>(entry >> (8 * b));
  }
  return marker;
}

const std::array<uint8_t, RedundantStream::kHeaderMarkerSize>& HeaderMarker() {
  static const auto marker = MakeMarker<RedundantStream::kHeaderMarkerSize>(kHeaderMarkerFirstEntry);
  return marker;
}

const std::array<uint8_t, RedundantStream::kCopyMarkerSize>& CopyMarker() {
  static const auto marker = MakeMarker<RedundantStream::kCopyMarkerSize>(kCopyMarkerFirstEntry);
  return marker;
}

uint32_t LoadU32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 | static_cast<uint32_t>(bytes[2]) << 16 |
         static_cast<uint32_t>(bytes[3]) << 24;
}

// Offset of the first occurrence of the marker at or after from, or -1.
int64_t FindMarker(const uint8_t* data, uint32_t size, uint32_t from, const uint8_t* marker, uint32_t markerSize) {
  for (uint64_t at = from; at + markerSize <= size; ++at) {
    const void* hit = std::memchr(data + at, marker[0], static_cast<size_t>(size - markerSize + 1 - at));
    if (hit == nullptr) return -1;
    at = static_cast<uint64_t>(static_cast<const uint8_t*>(hit) - data);
    if (std::memcmp(data + at, marker, markerSize) == 0) return static_cast<int64_t>(at);
  }
  return -1;
}

// The CRC-32 of any span of the data, from the running CRC kept every kSpacing bytes: the CRC of
// B follows from those of A and of AB, so a span costs at most kSpacing bytes of CRC however long.
class SpanCrc {
 public:
  static constexpr uint32_t kSpacing = 64;

  SpanCrc(const uint8_t* data, uint32_t size) : data_(data) {
    checkpoints_.reserve(size / kSpacing + 1);
    uint32_t crc = 0;
    checkpoints_.push_back(crc);
    for (uint64_t at = 0; at + kSpacing <= size; at += kSpacing) {
      crc = Crc32(data + at, kSpacing, crc);
      checkpoints_.push_back(crc);
    }
  }

  // The shift a span of that length needs (computed once per length).
  static uLong ShiftFor(uint32_t length) { return crc32_combine_gen64(static_cast<z_off64_t>(length)); }

  // The CRC-32 of the bytes [start, end), with shift from ShiftFor(end - start); the span must lie
  // inside the data.
  uint32_t Of(uint64_t start, uint64_t end, uLong shift) const {
    return static_cast<uint32_t>(Prefix(end) ^ crc32_combine_op(Prefix(start), 0, shift));
  }

 private:
  uint32_t Prefix(uint64_t end) const {
    const uint64_t checkpoint = end / kSpacing;
    return Crc32(data_ + checkpoint * kSpacing, static_cast<size_t>(end - checkpoint * kSpacing),
                 checkpoints_[checkpoint]);
  }

  const uint8_t* data_;
  std::vector<uint32_t> checkpoints_;
};

// Whether the bytes carry the redundant form: some whole marker, or the start of a header marker.
bool LooksRedundant(const uint8_t* data, uint32_t size) {
  const uint32_t prefix = size < RedundantStream::kHeaderMarkerSize ? size : RedundantStream::kHeaderMarkerSize;
  if (prefix >= kMinMarkerPrefix && std::memcmp(data, HeaderMarker().data(), prefix) == 0) return true;
  return FindMarker(data, size, 0, HeaderMarker().data(), RedundantStream::kHeaderMarkerSize) >= 0 ||
         FindMarker(data, size, 0, CopyMarker().data(), RedundantStream::kCopyMarkerSize) >= 0;
}

}  // namespace

const uint8_t* RedundantStream::GetHeaderMarker() { return HeaderMarker().data(); }
const uint8_t* RedundantStream::GetCopyMarker() { return CopyMarker().data(); }

uint64_t RedundantStream::GetFileSize(uint32_t copies, uint32_t payloadLength) {
  const uint64_t n = copies;
  return (2 * n + 5) * kHeaderSize + n * (kCopyMarkerSize + static_cast<uint64_t>(payloadLength));
}

int64_t RedundantStream::FindHeader(const uint8_t* data, uint32_t size, uint32_t from) {
  uint64_t at = from;
  while (at + kHeaderMarkerSize <= size) {
    const int64_t found = FindMarker(data, size, static_cast<uint32_t>(at), HeaderMarker().data(), kHeaderMarkerSize);
    if (found < 0) return -1;
    const uint64_t behind = static_cast<uint64_t>(found) + kHeaderMarkerSize;
    if (behind + 8 <= size && LoadU32(data + behind + 4) < kMaxPayload) return static_cast<int64_t>(behind);
    at = behind;  // an implausible length: the scan goes on behind this marker
  }
  return -1;
}

int64_t RedundantStream::FindCopy(const uint8_t* data, uint32_t size, uint32_t crc, uint32_t length) {
  const uint64_t span = static_cast<uint64_t>(length) + kCopyMarkerSize;
  uint64_t at = 0;
  while (at + span <= size) {
    const int64_t found = FindMarker(data, size, static_cast<uint32_t>(at), CopyMarker().data(), kCopyMarkerSize);
    if (found < 0) return -1;
    const uint64_t payload = static_cast<uint64_t>(found) + kCopyMarkerSize;
    if (payload + length > size) return -1;
    if (Crc32(data + payload, length) == crc) return static_cast<int64_t>(payload);
    at = payload;
  }
  return -1;
}

RedundantStream::RedundantStream() = default;

RedundantStream::~RedundantStream() {
  delete view_;
  delete buffer_;
}

void RedundantStream::SetOutput(IWriteStream* output, uint32_t copies) {
  output_ = output;
  input_ = nullptr;
  copies_ = copies < kMinCopies ? kMinCopies : copies > kMaxCopies ? kMaxCopies : copies;
}

void RedundantStream::SetInput(IStream* input, bool strict) {
  input_ = input;
  output_ = nullptr;
  strict_ = strict;
}

IStream* RedundantStream::Active() const {
  if (input_ != nullptr) return view_;
  return buffer_;
}

// The copy to read: of the (CRC-32, length) pairs the headers hold, in the order they first
// appear, the first that some copy verifies, and the first such copy in the file. One pass finds
// the headers, one the copies; each copy is checked against every length the headers name, at a
// cost that does not grow with the length. False (logged) only when a crafted file holds more
// candidates than any damage can make.
bool RedundantStream::FindVerifiedCopy(const uint8_t* data, uint32_t size, int64_t* found, uint32_t* length) {
  constexpr uint64_t kMaxChecks = uint64_t{1} << 18;  // a written file needs at most 205 headers x 100 copies
  struct Length {
    uint32_t length;
    uLong shift;
  };
  std::unordered_map<uint64_t, uint32_t> rankOfKey;  // (CRC-32 << 32 | length) -> first appearance
  std::vector<Length> lengths;
  std::unordered_set<uint32_t> knownLengths;
  for (int64_t header = FindHeader(data, size, 0); header >= 0;
       header = FindHeader(data, size, static_cast<uint32_t>(header))) {
    const uint32_t crc = LoadU32(data + header);
    const uint32_t headerLength = LoadU32(data + header + 4);
    if (uint64_t{headerLength} + kCopyMarkerSize > size) continue;  // no copy can hold it
    const uint64_t key = uint64_t{crc} << 32 | headerLength;
    if (rankOfKey.count(key) != 0) continue;
    const uint32_t rank = static_cast<uint32_t>(rankOfKey.size());
    rankOfKey.emplace(key, rank);
    if (knownLengths.insert(headerLength).second) lengths.push_back({headerLength, SpanCrc::ShiftFor(headerLength)});
  }
  if (rankOfKey.empty()) return true;

  const SpanCrc spans(data, size);
  uint32_t bestRank = UINT32_MAX;
  uint64_t checks = 0;
  for (int64_t marker = FindMarker(data, size, 0, CopyMarker().data(), kCopyMarkerSize); marker >= 0 && bestRank != 0;
       marker = FindMarker(data, size, static_cast<uint32_t>(marker + kCopyMarkerSize), CopyMarker().data(),
                           kCopyMarkerSize)) {
    const uint64_t payload = static_cast<uint64_t>(marker) + kCopyMarkerSize;
    for (const Length& entry : lengths) {
      if (payload + entry.length > size) continue;
      if (++checks > kMaxChecks) {
        log::Print("RedundantStream: too many headers and copies to check; taken as damaged\n");
        return false;
      }
      const uint32_t crc = spans.Of(payload, payload + entry.length, entry.shift);
      const auto key = rankOfKey.find(uint64_t{crc} << 32 | entry.length);
      if (key == rankOfKey.end() || key->second >= bestRank) continue;
      bestRank = key->second;
      *found = static_cast<int64_t>(payload);
      *length = entry.length;
    }
  }
  return true;
}

bool RedundantStream::Recover() {
  delete view_;
  view_ = nullptr;
  failed_ = true;
  if (input_ == nullptr) return false;
  input_->Open();
  if (!input_->IsOpen()) return false;

  // The searches run over the whole input in memory.
  const uint32_t size = input_->GetSize();
  uint8_t* data = static_cast<uint8_t*>(AllocUninitialized(size == 0 ? 1 : size));
  input_->Seek(0);
  if (data == nullptr || (size != 0 && input_->Read(data, size) != static_cast<int32_t>(size))) {
    log::Print("RedundantStream: cannot read the input (%u bytes)\n", size);
    Free(data);
    input_->Close();
    return false;
  }

  int64_t found = -1;
  uint32_t length = 0;
  if (!FindVerifiedCopy(data, size, &found, &length)) {
    Free(data);
    input_->Close();
    return false;
  }
  if (found < 0) {
    // Without markers this is a file written without redundancy and reads as it is; with them
    // it is a damaged redundant file, and no part of it can be trusted.
    if (strict_ || LooksRedundant(data, size)) {
      log::Print("RedundantStream: no copy of the payload verifies\n");
      Free(data);
      input_->Close();
      return false;
    }
    found = 0;
    length = size;
  }
  Free(data);

  view_ = new SubStream();
  if (view_ == nullptr) {
    input_->Close();
    return false;
  }
  view_->Set(input_, static_cast<uint32_t>(found), length);
  input_->Close();  // the view opens the input again through its own Open
  failed_ = false;
  return true;
}

bool RedundantStream::Commit() {
  MemoryStream* buffer = buffer_;
  buffer_ = nullptr;
  failed_ = true;
  if (output_ == nullptr) {
    delete buffer;
    return false;
  }
  output_->Open();
  if (!output_->IsOpen()) {
    log::Print("RedundantStream: cannot open the output; nothing is written\n");
    delete buffer;
    return false;
  }
  const uint32_t length = buffer->GetSize();
  if (length == 0) {
    output_->Close();
    delete buffer;
    failed_ = false;
    return true;
  }
  const uint8_t* payload = buffer->GetBuffer().GetData();
  const uint32_t crc = Crc32(payload, length);
  uint8_t fields[8];
  for (int i = 0; i < 4; ++i) {
    fields[i] = static_cast<uint8_t>(crc >> (8 * i));
    fields[4 + i] = static_cast<uint8_t>(length >> (8 * i));
  }
  bool good = true;
  auto put = [&](const void* bytes, uint32_t count) {
    good = good && output_->Write(bytes, count) == static_cast<int32_t>(count);
  };
  auto putHeaders = [&](int count) {
    for (int i = 0; i < count; ++i) {
      put(HeaderMarker().data(), kHeaderMarkerSize);
      put(fields, sizeof(fields));
    }
  };
  auto putCopy = [&] {
    put(CopyMarker().data(), kCopyMarkerSize);
    put(payload, length);
  };
  putHeaders(2);
  for (uint32_t i = 1; i < copies_; ++i) {
    putCopy();
    putHeaders(2);
  }
  putHeaders(5);
  putCopy();
  delete buffer;

  AtomicFileStream* atomic = TypeCast<AtomicFileStream>(output_);
  if (!good) {
    log::Print("RedundantStream: writing the output failed\n");
    if (atomic != nullptr) {
      atomic->Discard();  // the previous file stays in place of an incomplete one
    } else {
      output_->Close();
    }
    return false;
  }
  output_->Close();
  if (atomic != nullptr && atomic->HasFailed()) return false;
  failed_ = false;
  return true;
}

int32_t RedundantStream::Open() {
  if (input_ != nullptr) {
    if (view_ == nullptr && !Recover()) return 0;
    return view_->Open();
  }
  if (output_ == nullptr) return 0;
  if (buffer_ == nullptr) {
    buffer_ = new MemoryStream();
    if (buffer_ == nullptr) return 0;
  }
  return buffer_->Open();
}

void RedundantStream::Close() {
  if (!IsOpen()) return;
  if (input_ != nullptr) {
    view_->Close();
    if (!view_->IsOpen()) {
      delete view_;
      view_ = nullptr;
    }
    return;
  }
  buffer_->Close();
  if (!buffer_->IsOpen()) Commit();
}

bool RedundantStream::IsOpen() const {
  const IStream* active = Active();
  return active != nullptr && active->IsOpen();
}

int32_t RedundantStream::Read(void* destination, uint32_t count) {
  return input_ != nullptr && IsOpen() ? view_->Read(destination, count) : 0;
}

int32_t RedundantStream::ReadU8(uint8_t* value) { return input_ != nullptr && IsOpen() ? view_->ReadU8(value) : 0; }
int32_t RedundantStream::ReadU16(uint16_t* value) { return input_ != nullptr && IsOpen() ? view_->ReadU16(value) : 0; }
int32_t RedundantStream::ReadU32(uint32_t* value) { return input_ != nullptr && IsOpen() ? view_->ReadU32(value) : 0; }

void RedundantStream::Seek(uint32_t position) {
  if (IsOpen()) Active()->Seek(position);
}

void RedundantStream::Skip(int32_t distance) {
  if (IsOpen()) Active()->Skip(distance);
}

uint32_t RedundantStream::Tell() const { return IsOpen() ? Active()->Tell() : 0; }

void* RedundantStream::Lock(uint32_t count) { return input_ != nullptr && IsOpen() ? view_->Lock(count) : nullptr; }

void RedundantStream::Unlock() {
  if (input_ != nullptr && IsOpen()) view_->Unlock();
}

bool RedundantStream::IsLocked() const {
  const IStream* active = Active();
  return active != nullptr && active->IsLocked();
}

uint32_t RedundantStream::GetSize() { return IsOpen() ? Active()->GetSize() : 0; }

bool RedundantStream::HasChanged() { return !IsOpen() || Active()->HasChanged(); }

bool RedundantStream::UpdateTimeStamp() { return IsOpen() && Active()->UpdateTimeStamp(); }

int32_t RedundantStream::Write(const void* source, uint32_t count) {
  return input_ == nullptr && IsOpen() ? buffer_->Write(source, count) : 0;
}

}  // namespace kovo::stream
