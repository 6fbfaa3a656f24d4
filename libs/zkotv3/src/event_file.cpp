/*
 * Keeps events in a record file: a magic number and a version, then for each event the compressed
 * length, a CRC-32 and the compressed JSON text. The writer holds the whole file image in memory;
 * each write extends a copy, puts the copy out through an atomic stream and adopts it only on
 * success. Opening a writer first cuts off whatever follows the last whole record. The reader
 * loads all bytes at once and steps through them with ReadNext, keeping stream-like fail and end
 * flags.
 */
#include "libs/zkotv3/src/event_file.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "engine/stream/atomic_file_stream.h"
#include "libs/zkotv3/src/messages.h"
#include "libs/zkotv3/src/utils.h"
#include "host/regular_file.h"

namespace zkotv3 {
namespace {

constexpr int kCompressionLevel = 9;
constexpr size_t kCompressReserve = 512;

// Lowest byte first, whatever the machine's own order: 0x01020304 is written as 04 03 02 01.
// GetU32 reads it back the same way.
void PutU32(std::vector<uint8_t>& bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint32_t GetU32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

uint32_t Crc32(const uint8_t* bytes, size_t size) {
  return static_cast<uint32_t>(::crc32(::crc32(0L, Z_NULL, 0), bytes, static_cast<uInt>(size)));
}

// The writer treats these differently: a missing file is an empty queue, one that is too large is
// started again, and an unreadable one keeps the writer closed.
enum class LoadResult { kLoaded, kMissing, kTooLarge, kUnreadable };

// A record file is never larger than its writer's cap (a write past it is refused): a larger one
// is no record file of ours and is refused before a byte of it is read.
LoadResult LoadFile(const std::string& path, std::vector<uint8_t>& bytes, uint64_t maxBytes) {
  // Emptied before anything can fail, so each result but kLoaded leaves no bytes. Open counts on
  // this when it commits image_ in place of a file that is too large.
  bytes.clear();
  std::string text;
  kovo::host::RegularFileError error;
  const int64_t bound = static_cast<int64_t>(std::min<uint64_t>(maxBytes, INT64_MAX));
  if (!kovo::host::ReadRegularFile(path.c_str(), bound, &text, &error)) {
    if (error.refusal == kovo::host::FileRefusal::kMissing) return LoadResult::kMissing;
    // Said once: the queue's writer tries the file again at each tick.
    if (kovo::host::IsFirstRefusal(path, error)) {
      std::fprintf(stderr, "zkotv3: %s %s\n", path.c_str(), kovo::host::DescribeRefusal(error).c_str());
    }
    return error.refusal == kovo::host::FileRefusal::kTooLarge ? LoadResult::kTooLarge : LoadResult::kUnreadable;
  }
  bytes.assign(text.begin(), text.end());
  return LoadResult::kLoaded;
}

}  // namespace

// Nothing is added to bytes unless compression gave a result, so a failure leaves no half record.
// 100 compressed bytes add 108: two fields of 4 and the data.
bool AppendRecord(const std::vector<uint8_t>& text, std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> compressed;
  compressed.reserve(kCompressReserve);
  if (!Utils::Compress(text, compressed, kCompressionLevel)) {
    Log(msg::kWriterZip);
    return false;
  }
  if (compressed.empty()) {
    Log(msg::kWriterZipEmpty);
    return false;
  }
  // The CRC covers the compressed bytes, so damage is found before anything is inflated.
  PutU32(bytes, static_cast<uint32_t>(compressed.size()));
  PutU32(bytes, Crc32(compressed.data(), compressed.size()));
  bytes.insert(bytes.end(), compressed.begin(), compressed.end());
  return true;
}

// Length of the longest prefix made of a valid file header and intact records; 0 when the header
// itself is short or wrong. A bad record ends the walk even if good ones follow it, because its
// length can't be relied on to find the next.
size_t WholeRecordsLength(const std::vector<uint8_t>& image) {
  if (image.size() < kRecordFileHeaderSize || GetU32(image.data()) != kRecordFileMagic ||
      GetU32(image.data() + 4) != kRecordFileVersion) {
    return 0;
  }
  size_t whole = kRecordFileHeaderSize;
  while (image.size() - whole >= kRecordHeaderSize) {
    const uint32_t length = GetU32(image.data() + whole);
    const uint32_t crc = GetU32(image.data() + whole + 4);
    // The rest is found by subtraction, which can't wrap since the loop condition has shown that a
    // record header fits.
    if (length > kMaxRecordLength || image.size() - whole - kRecordHeaderSize < length) break;
    if (Crc32(image.data() + whole + kRecordHeaderSize, length) != crc) break;
    whole += kRecordHeaderSize + length;
  }
  return whole;
}

EventFileWriter::EventFileWriter(const std::string& path, uint64_t cap) : cap_(cap) { Open(path); }

EventFileWriter::~EventFileWriter() { Close(); }

bool EventFileWriter::Open(const std::string& path) {
  std::lock_guard<std::mutex> lock(lock_);
  path_ = path;
  // Set again only at the end, so each early return leaves a writer that refuses to write.
  open_ = false;
  dropped_ = 0;
  // A missing or zero-length file needs no repair and leaves image_ empty. It is not written here;
  // the first append adds the file header.
  const LoadResult loaded = LoadFile(path, image_, cap_);
  if (loaded == LoadResult::kUnreadable) {
    Log(msg::kWriterFailbit);
    Log(msg::kWriterNotGood);
    return false;
  }
  if (loaded == LoadResult::kTooLarge) {
    // Nothing in it is taken; the queue starts again empty in its place.
    std::error_code ignored;
    dropped_ = static_cast<uint64_t>(std::filesystem::file_size(path, ignored));
    std::fprintf(stderr, "zkotv3: %s is dropped and started again empty\n", path.c_str());
    if (!Commit(image_)) return false;
  } else if (!image_.empty()) {
    const size_t whole = WholeRecordsLength(image_);
    if (whole < image_.size()) {
      dropped_ = image_.size() - whole;
      std::fprintf(stderr, "zkotv3: %s: the %llu bytes after its last whole record are dropped\n", path.c_str(),
                   static_cast<unsigned long long>(dropped_));
      image_.resize(whole);
      // Rewritten at once so that no reader meets the tear again; the file may also become empty.
      if (!Commit(image_)) return false;
    }
  }
  open_ = true;
  return true;
}

// Writes the image as the file's entire new content, not as an addition. The caller holds lock_.
// An empty image skips Write and commits a file without bytes.
bool EventFileWriter::Commit(const std::vector<uint8_t>& image) {
  kovo::stream::AtomicFileStream stream(kovo::String(path_.c_str()), kovo::stream::AtomicFileStream::kModeWrite,
                                        kovo::stream::AtomicFileStream::kPathAsGiven);
  if (stream.Open() == 0) return false;
  if (!image.empty() && stream.Write(image.data(), static_cast<uint32_t>(image.size())) !=
                            static_cast<int32_t>(image.size())) {
    stream.Discard();
    return false;
  }
  stream.Close();
  return !stream.HasFailed();
}

// All or nothing: the events go into a local image, and a null event, a failed record, the cap or
// a failed commit returns before image_ is touched. Each call writes the whole file again, so one
// WriteBatch costs less than many single writes.
bool EventFileWriter::AppendAndCommit(const std::vector<EventPtr>& events, bool replace) {
  std::lock_guard<std::mutex> lock(lock_);
  if (!open_) {
    Log(msg::kWriterFailbit);
    Log(msg::kWriterNotGood);
    Log(msg::kWriterBeforeWrite);
    return false;
  }
  std::vector<uint8_t> image;
  if (!replace) image = image_;
  // True for a new file and for replace, which starts without the old records; both need the file
  // header.
  if (image.empty()) {
    PutU32(image, kRecordFileMagic);
    PutU32(image, kRecordFileVersion);
  }
  std::vector<uint8_t> text;
  for (const EventPtr& event : events) {
    if (!event) return false;
    event->Serialize(text);
    if (!AppendRecord(text, image)) return false;
  }
  // An image of exactly cap_ bytes is allowed, and Open loads with the same bound, so a file
  // written here can be opened again with that cap.
  if (image.size() > cap_) {
    Log(msg::kManagerCannotStore);
    return false;
  }
  if (!Commit(image)) {
    Log(msg::kWriterData);
    return false;
  }
  // Only now does memory follow the file; the next append builds on what was committed.
  image_ = std::move(image);
  return true;
}

bool EventFileWriter::Write(const EventPtr& event) { return AppendAndCommit({event}, false); }

// An empty batch succeeds without a look at the file, even when the writer is closed.
bool EventFileWriter::WriteBatch(const std::vector<EventPtr>& events) {
  if (events.empty()) return true;
  return AppendAndCommit(events, false);
}

bool EventFileWriter::Rewrite(const EventPtr& event) { return AppendAndCommit({event}, true); }

bool EventFileWriter::IsGood() const {
  std::lock_guard<std::mutex> lock(lock_);
  return open_;
}

uint64_t EventFileWriter::GetSize() const {
  std::lock_guard<std::mutex> lock(lock_);
  return image_.size();
}

// Nothing is left to flush, as each write was committed when made. Later writes are refused and
// GetSize gives 0; a second Close returns false.
bool EventFileWriter::Close() {
  std::lock_guard<std::mutex> lock(lock_);
  const bool wasOpen = open_;
  open_ = false;
  image_.clear();
  image_.shrink_to_fit();
  return wasOpen;
}

EventFileReader::EventFileReader(const std::string& path, uint64_t maxBytes) {
  if (LoadFile(path, bytes_, maxBytes) != LoadResult::kLoaded) fail_ = true;
}

EventFileReader::EventFileReader(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

// position_ never passes the end, so the subtraction can't wrap. When too few bytes are left, the
// rest is skipped and both flags are set: 3 bytes left for a field of 4 counts as the end of the
// file.
bool EventFileReader::Take(void* out, size_t size) {
  if (bytes_.size() - position_ < size) {
    position_ = bytes_.size();
    fail_ = true;
    eof_ = true;
    return false;
  }
  std::memcpy(out, bytes_.data() + position_, size);
  position_ += size;
  return true;
}

void EventFileReader::LogState() const {
  Log(bad_ ? msg::kReaderBadbit : msg::kReaderFailbit);
  Log(msg::kReaderNotGood);
}

void EventFileReader::LogUnlessAtEnd(const char* message) const {
  if (!eof_) Log(message);
}

// True means that a record was consumed, not that the event was filled; false means that reading
// is over, at the end or at damage. Call it until it returns false.
bool EventFileReader::ReadNext(const EventPtr& event) {
  if (!IsGood()) {
    LogState();
    LogUnlessAtEnd(msg::kReaderBorked);
    return false;
  }
  // Only the first call checks the file header, since position_ has moved on afterwards.
  if (position_ == 0) {
    uint8_t field[4];
    if (!Take(field, 4)) {
      Log(msg::kReaderMagicRead);
      LogUnlessAtEnd(msg::kReaderBorked);
      return false;
    }
    if (GetU32(field) != kRecordFileMagic) {
      fail_ = true;
      Log(msg::kReaderMagic);
      LogUnlessAtEnd(msg::kReaderBorked);
      return false;
    }
    if (!Take(field, 4)) {
      Log(msg::kReaderVersionRead);
      LogUnlessAtEnd(msg::kReaderBorked);
      return false;
    }
    if (GetU32(field) != kRecordFileVersion) {
      fail_ = true;
      Log(msg::kReaderVersion);
      LogUnlessAtEnd(msg::kReaderBorked);
      return false;
    }
  }
  uint8_t field[4];
  // The regular end of the file shows up here, so no message is logged. A record header that was
  // cut short ends the same way.
  if (!Take(field, 4)) return false;
  const uint32_t length = GetU32(field);
  if (!Take(field, 4)) return false;
  const uint32_t crc = GetU32(field);
  // A length beyond any event is a damaged field: nothing is allocated for it.
  if (length > kMaxRecordLength) {
    fail_ = true;
    Log(msg::kReaderData);
    return false;
  }
  // The data was cut off, for example 60 bytes left of a stated 100. It is handled as the end of
  // the file, also without a message.
  if (bytes_.size() - position_ < length) {
    position_ = bytes_.size();
    fail_ = true;
    eof_ = true;
    return false;
  }
  std::vector<uint8_t> compressed(bytes_.begin() + static_cast<std::ptrdiff_t>(position_),
                                  bytes_.begin() + static_cast<std::ptrdiff_t>(position_ + length));
  // Moved on before the content is judged, so that after a record that can't be unpacked the next
  // call starts at the following one.
  position_ += length;
  if (Crc32(compressed.data(), compressed.size()) != crc) {
    fail_ = true;
    Log(msg::kReaderChecksum);
    return false;
  }
  std::vector<uint8_t> text;
  // A first guess that saves regrowth: 1000 compressed bytes reserve 5000, but never more than the
  // inflation bound.
  text.reserve(std::min<size_t>(static_cast<size_t>(length) * 5, kMaxInflatedLength));
  bool overLimit = false;
  if (!Utils::Decompress(compressed, text, kMaxInflatedLength, &overLimit)) {
    // An inflation past the bound is a damaged record; any other failure leaves the framing whole.
    if (overLimit) {
      fail_ = true;
      return false;
    }
    Log(msg::kReaderUnzip);
    return true;
  }
  if (text.empty()) {
    Log(msg::kReaderEmpty);
    return true;
  }
  // The result is not passed on: a text that Deserialize refuses leaves the event as it was, and
  // the answer is still true. A null event skips the record.
  if (event) event->Deserialize(text);
  return true;
}

}  // namespace zkotv3
