#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "libs/zkotv3/src/event.h"

// Tracking record files: the magic and version, then records of a compressed length, the CRC-32 of
// the compressed bytes and the zlib stream (level 9) of one event's JSON text, all integers 32-bit
// little-endian.
namespace zkotv3 {

inline constexpr uint32_t kRecordFileMagic = 0x00210688;
inline constexpr uint32_t kRecordFileVersion = 1;
inline constexpr size_t kRecordFileHeaderSize = 8;
inline constexpr size_t kRecordHeaderSize = 8;
// Events are a few hundred bytes: a longer record, or one that inflates past this, is damaged.
inline constexpr uint32_t kMaxRecordLength = 1u << 20;
inline constexpr size_t kMaxInflatedLength = 1u << 20;
inline constexpr uint64_t kDefaultRecordFileCap = 4u << 20;

// Appends the record of one event text (compressed at level 9) to the bytes; false when it cannot
// be compressed (logged).
bool AppendRecord(const std::vector<uint8_t>& text, std::vector<uint8_t>& bytes);
// The length of the longest prefix of the file image made of the header and whole, CRC-valid
// records; 0 when the header is missing or wrong.
size_t WholeRecordsLength(const std::vector<uint8_t>& image);

// Writer of one record file. It holds the file's complete records in memory and each write commits
// the old records and the new ones as a whole new file (written beside it, synced, renamed over
// it), so a kill or a full disk leaves the old file or the new one, never a torn record.
class EventFileWriter {
 public:
  explicit EventFileWriter(const std::string& path, uint64_t cap = kDefaultRecordFileCap);
  ~EventFileWriter();
  EventFileWriter(const EventFileWriter&) = delete;
  EventFileWriter& operator=(const EventFileWriter&) = delete;

  // Takes the file's complete records. A damaged tail is dropped (the file is rewritten without it)
  // and its size reported by GetDroppedBytes. False when the file exists but cannot be read.
  bool Open(const std::string& path);
  // Appends one record; false, with the file unchanged, when the event cannot be compressed, the
  // file would pass its cap or the commit fails (each logged).
  bool Write(const EventPtr& event);
  // Appends the records of all events with one commit, or none of them.
  bool WriteBatch(const std::vector<EventPtr>& events);
  // Replaces every record by the one of the event, with one commit (state files).
  bool Rewrite(const EventPtr& event);
  bool IsGood() const;
  uint64_t GetSize() const;
  // False when nothing was open.
  bool Close();

  uint64_t GetDroppedBytes() const { return dropped_; }
  void SetCap(uint64_t bytes) { cap_ = bytes; }
  const std::string& GetPath() const { return path_; }

 private:
  bool AppendAndCommit(const std::vector<EventPtr>& events, bool replace);
  bool Commit(const std::vector<uint8_t>& image);

  mutable std::mutex lock_;
  std::string path_;
  std::vector<uint8_t> image_;
  uint64_t cap_;
  uint64_t dropped_ = 0;
  bool open_ = false;
};

// Reader of one record file, one pass. The file is read whole when constructed; one larger than
// maxBytes (its writer's cap) is refused unread.
class EventFileReader {
 public:
  explicit EventFileReader(const std::string& path, uint64_t maxBytes = kDefaultRecordFileCap);
  // A reader of bytes already in memory.
  explicit EventFileReader(std::vector<uint8_t> bytes);

  bool IsGood() const { return !fail_ && !bad_; }
  // Reads the next record into the event: false at the end or at a damaged record (everything
  // before it delivered); true with the event unfilled when the record's framing is whole but its
  // data is not a zlib stream.
  bool ReadNext(const EventPtr& event);

 private:
  bool Take(void* out, size_t size);
  void LogState() const;
  void LogUnlessAtEnd(const char* message) const;

  std::vector<uint8_t> bytes_;
  size_t position_ = 0;
  bool fail_ = false;
  bool bad_ = false;
  bool eof_ = false;
};

}  // namespace zkotv3
