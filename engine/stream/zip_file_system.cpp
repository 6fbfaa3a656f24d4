/*
 * Turns the central directory of a zip package into a tree of entries held in one vector, and
 * opens single entries as streams. The constructor scans the directory once; an entry's position
 * in the vector is its index, with the root at 0, and lookups return entries whose index goes to
 * OpenEntry. Opening first locates the entry's data through a shared mapping of the package, then
 * hands out a view of the mapping, a stream that inflates, or a fully inflated buffer. Data
 * offsets and checksum verdicts are remembered per entry under one mutex, so that several threads
 * can open entries at once.
 */
#include "engine/stream/zip_file_system.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <string_view>
#include <unordered_map>

#include "engine/core/byte_buffer.h"
#include "engine/stream/auto_release_memory_stream.h"
#include "engine/stream/crc32.h"
#include "engine/stream/file_stream.h"
#include "engine/stream/memory_stream.h"
#include "engine/stream/file_system.h"
#include "engine/stream/package_mapping.h"
#include "engine/stream/zip_stream.h"

namespace kovo::stream {
namespace {

constexpr uint32_t kEndRecordSignature = 0x06054B50;
constexpr uint32_t kLocalHeaderSignature = 0x04034B50;
constexpr uint32_t kEndRecordSize = 22;
constexpr uint32_t kDirectoryRecordSize = 46;
constexpr uint32_t kLocalHeaderSize = 30;
constexpr uint16_t kMethodStored = 0;
// The two supported methods differ only in bit 3, which the mask test in ReadDirectory relies on.
constexpr uint16_t kMethodDeflated = 8;
// Deflate cannot expand data by more than this factor (one 258-byte match in about two bits).
constexpr uint64_t kMaxDeflateRatio = 1032;

// FileStream mode value and path kind: read only, file-name part lower-cased.
constexpr int32_t kReadOnlyMode = 0;
constexpr int32_t kLowerCaseFileName = 1;

// Resolved and broken are final until the directory is read again. An entry stays unresolved when
// the package could not be mapped, so the next open tries again.
enum ResolveState : uint8_t { kUnresolved = 0, kResolved = 1, kBroken = 2 };
enum CrcState : uint8_t { kCrcUnchecked = 0, kCrcGood = 1, kCrcBad = 2 };

uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// Each byte is widened to unsigned before its shift; as a plain int, a top byte of 0x80 or more
// would overflow when shifted by 24.
uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// Reads a stream front to back through a buffer, so that the directory's small fields do not
// each cost a read of the stream.
class BufferedReader {
 public:
  // The reader continues from the stream's own position after this seek, so nothing else may move
  // the stream while the reader is in use.
  BufferedReader(IStream& stream, uint32_t start, uint32_t end) : stream_(stream), next_(start), end_(end) {
    stream_.Seek(start);
  }

  // False promises only that some bytes may remain, not a whole record, so the result of Fetch
  // must still be checked.
  bool AtEnd() const { return used_ == filled_ && next_ >= end_; }

  // Copies across as many refills as needed. On failure, part of the bytes may already be copied
  // and consumed. A count of 0 succeeds without touching the destination, which an empty name
  // depends on.
  bool Fetch(void* destination, uint32_t count) {
    uint8_t* out = static_cast<uint8_t*>(destination);
    while (count > 0) {
      if (used_ == filled_ && !Refill()) return false;
      const uint32_t piece = std::min(count, filled_ - used_);
      if (out != nullptr) {
        std::memcpy(out, buffer_ + used_, piece);
        out += piece;
      }
      used_ += piece;
      count -= piece;
    }
    return true;
  }

  bool Skip(uint32_t count) { return Fetch(nullptr, count); }

 private:
  // Overwrites the buffer, so it may run only once every buffered byte is used. A short read is
  // accepted: next_ advances by what arrived, and the following refill asks for the rest.
  bool Refill() {
    if (next_ >= end_) return false;
    const uint32_t want = std::min<uint32_t>(sizeof(buffer_), end_ - next_);
    const int32_t got = stream_.Read(buffer_, want);
    if (got <= 0) return false;
    filled_ = static_cast<uint32_t>(got);
    used_ = 0;
    next_ += filled_;
    return true;
  }

  IStream& stream_;
  // Stream offset of the first byte not yet loaded into the buffer; bytes still waiting in the
  // buffer lie before it.
  uint32_t next_;
  uint32_t end_;
  uint8_t buffer_[65536];
  uint32_t filled_ = 0;
  uint32_t used_ = 0;
};

// Decodes the fixed 46 bytes by offset and does not judge them; the caller checks the signature.
// The name, extra field and comment follow in the package, in that order.
ZipFileSystem::DirectoryRecord ParseDirectoryRecord(const uint8_t* p) {
  ZipFileSystem::DirectoryRecord r;
  r.signature = GetU32(p + 0);
  r.versionMadeBy = GetU16(p + 4);
  r.versionNeeded = GetU16(p + 6);
  r.flags = GetU16(p + 8);
  r.method = GetU16(p + 10);
  r.modificationTime = GetU16(p + 12);
  r.modificationDate = GetU16(p + 14);
  r.crc32 = GetU32(p + 16);
  r.compressedSize = GetU32(p + 20);
  r.uncompressedSize = GetU32(p + 24);
  r.nameLength = GetU16(p + 28);
  r.extraLength = GetU16(p + 30);
  r.commentLength = GetU16(p + 32);
  r.diskNumber = GetU16(p + 34);
  r.internalAttributes = GetU16(p + 36);
  r.externalAttributes = GetU32(p + 38);
  r.localHeaderOffset = GetU32(p + 42);
  return r;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Sizes that no sound entry can have: beyond the cap, a stored entry whose two sizes differ, or
// more inflated bytes than deflate can make of the compressed ones.
bool SizesArePlausible(const ZipFileSystem::Entry& entry) {
  if (entry.uncompressedSize > ZipFileSystem::kMaxEntrySize) return false;
  if (entry.method == kMethodStored) return entry.compressedSize == entry.uncompressedSize;
  if (entry.uncompressedSize > 0 && entry.compressedSize == 0) return false;
  // The sum is done in 64 bits so that a large compressed size cannot wrap. For example, 100
  // compressed bytes allow up to 101 * 1032 = 104232 inflated bytes.
  const uint64_t largest = (static_cast<uint64_t>(entry.compressedSize) + 1) * kMaxDeflateRatio;
  return entry.uncompressedSize <= largest;
}

}  // namespace

// A package that cannot be opened or has no usable directory raises no error here; it leaves a
// tree holding just the root.
ZipFileSystem::ZipFileSystem(const String& path, uint32_t directorySignature)
    : path_(path), directorySignature_(directorySignature) {
  FileStream package(path, kReadOnlyMode, kLowerCaseFileName);
  ReadDirectory(package, [](const DirectoryRecord&) { return true; });
}

ZipFileSystem::~ZipFileSystem() = default;

// Rebuilds the tree from nothing and takes no lock, so it must not run alongside lookups or opens,
// and it invalidates references to entries given out before.
void ZipFileSystem::ReadDirectory(IStream& package, const DirectoryFilter& filter) {
  entries_.clear();
  entries_.reserve(128);
  Entry root;
  root.index = 0;
  // The root goes in before the package is opened, so that GetRoot has an entry to return even
  // when the early return below is taken.
  entries_.push_back(root);
  resolutions_.assign(1, Resolution{});

  package.Open();
  if (!package.IsOpen()) return;
  const uint32_t size = package.GetSize();
  // Full folder path, without its trailing separator, to entry index. A folder's record must come
  // before those of its contents for them to find their parent.
  std::unordered_map<String, int32_t> folders;
  // The end record is taken to be the last 22 bytes of the package, so an archive comment after it
  // leaves the tree with just the root.
  if (size >= kEndRecordSize) {
    uint8_t end[kEndRecordSize];
    package.Seek(size - kEndRecordSize);
    const bool haveEnd = package.Read(end, kEndRecordSize) == static_cast<int32_t>(kEndRecordSize);
    const uint32_t directoryOffset = GetU32(end + 16);
    // The offset must lie before the position just after it was read.
    const uint32_t positionAfterOffset = size - kEndRecordSize + 20;
    // The offset field ends 20 bytes into the end record: in a package of 1000 bytes the record
    // starts at 978 and the directory must start before 998.
    if (haveEnd && GetU32(end) == kEndRecordSignature && directoryOffset < positionAfterOffset) {
      // The range runs to the end of the package, not of the directory. After the last record only
      // the 22-byte end record remains, too short for a 46-byte fetch, and that ends the loop.
      BufferedReader reader(package, directoryOffset, size);
      std::vector<char> name;
      uint8_t fixed[kDirectoryRecordSize];
      while (!reader.AtEnd() && reader.Fetch(fixed, kDirectoryRecordSize)) {
        const DirectoryRecord record = ParseDirectoryRecord(fixed);
        // The filter sees the record before its signature is checked. A refusal by either ends the
        // whole scan instead of skipping one record.
        if (!filter(record) || record.signature != directorySignature_) break;
        name.resize(record.nameLength);
        if (!reader.Fetch(name.data(), record.nameLength)) break;
        // Must come before the method test: skipping a record with these bytes unread would start
        // the next fetch in the middle of it.
        if (!reader.Skip(static_cast<uint32_t>(record.extraLength) + record.commentLength)) break;
        if ((record.method & 0xFFF7u) != 0) continue;  // neither stored nor deflated

        // Splits the name into parent path and own name. "a/b/c.txt" gives nameEnd 9 and split 4,
        // so parent "a/b" and name "c.txt"; "a/b/" is a folder with nameEnd 3 and split 2, so
        // parent "a" and name "b".
        size_t nameEnd = name.size();
        const bool isFolder = nameEnd > 0 && IsSeparator(name[nameEnd - 1]);
        if (isFolder) --nameEnd;
        size_t split = nameEnd;
        while (split > 0 && !IsSeparator(name[split - 1])) --split;
        const char* text = name.data();

        Entry entry;
        int32_t parent = 0;
        if (split > 0) {
          auto found = folders.find(String(text, text + split - 1));
          parent = found == folders.end() ? -1 : found->second;
        }
        const int32_t index = static_cast<int32_t>(entries_.size());
        // An entry whose parent folder is unknown is still appended but stays unlinked with its
        // default fields, so searches from the root do not reach it.
        if (parent >= 0) {
          entry.index = index;
          entry.folder = isFolder;
          entry.name = String(text + split, text + nameEnd);
          entry.parent = parent;
          entry.localHeaderOffset = record.localHeaderOffset;
          entry.flags = record.flags;
          entry.method = record.method;
          entry.modificationDate = record.modificationDate;
          entry.modificationTime = record.modificationTime;
          entry.crc32 = record.crc32;
          entry.compressedSize = record.compressedSize;
          entry.uncompressedSize = record.uncompressedSize;
          // The parent is addressed by index because appending may move the entries. The child's
          // index is the vector's size before the append, so it holds once the entry is pushed
          // below.
          entries_[parent].children.push_back(index);
          ++entries_[parent].childCount;
          if (isFolder) folders[String(text, text + nameEnd)] = index;
        }
        entries_.push_back(std::move(entry));
      }
    }
  }
  // One slot per entry, unlinked ones included, since Resolve and the checksum methods use the
  // entry index here without a range check.
  resolutions_.assign(entries_.size(), Resolution{});
  if (package.IsOpen()) package.Close();
}

const ZipFileSystem::Entry& ZipFileSystem::GetRoot() const { return entries_[0]; }

const ZipFileSystem::Entry& ZipFileSystem::GetEntry(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= entries_.size()) return notFound_;
  return entries_[index];
}

const ZipFileSystem::Entry& ZipFileSystem::GetChild(int32_t index, int32_t n) const {
  const Entry& entry = GetEntry(index);
  if (entry.index < 0 || n < 0 || n >= entry.childCount) return notFound_;
  return GetEntry(entry.children[n]);
}

// Walks down from start one component at a time, splitting at '/' only. Empty components are
// ignored, so "/a//b/" equals "a/b" and a leading slash does not restart at the root. An empty
// path or "." is start itself, while a path of slashes alone is not found.
const ZipFileSystem::Entry& ZipFileSystem::FindPath(int32_t start, const String& path) const {
  const std::string_view text = path.View();
  if (text.empty() || text == ".") return GetEntry(start);
  if (start < 0 || static_cast<size_t>(start) >= entries_.size()) return notFound_;
  const Entry* current = &entries_[start];
  bool anyComponent = false;
  size_t begin = 0;
  while (begin < text.size()) {
    size_t end = text.find('/', begin);
    if (end == std::string_view::npos) end = text.size();
    if (end > begin) {
      anyComponent = true;
      const String component(text.data() + begin, text.data() + end);
      const Entry* next = nullptr;
      for (int32_t child : current->children) {
        if (entries_[child].name == component) {
          next = &entries_[child];
          break;
        }
      }
      if (next == nullptr) return notFound_;
      current = next;
    }
    begin = end + 1;
  }
  return anyComponent ? *current : notFound_;
}

// Searches breadth first, so the match nearest to start wins, and directory order decides among
// siblings. The start entry itself is not compared.
const ZipFileSystem::Entry& ZipFileSystem::FindName(int32_t start, const String& name, bool allLevels) const {
  if (start < 0 || static_cast<size_t>(start) >= entries_.size()) return notFound_;
  std::deque<int32_t> queue{start};
  while (!queue.empty()) {
    const Entry& entry = entries_[queue.front()];
    queue.pop_front();
    for (int32_t child : entry.children) {
      const Entry& candidate = entries_[child];
      if (candidate.name == name) return candidate;
      if (allLevels && candidate.childCount > 0) queue.push_back(child);
    }
  }
  return notFound_;
}

String ZipFileSystem::GetFullPath(int32_t index) const {
  const Entry* entry = &GetEntry(index);
  if (entry->index <= 0) return String();
  std::vector<const Entry*> chain;
  // The climb ends because a parent's index is always smaller than its child's: the folder was
  // recorded first.
  while (entry->index > 0) {
    chain.push_back(entry);
    entry = &GetEntry(entry->parent);
  }
  std::string path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (!path.empty()) path += '/';
    path += (*it)->name.View();
  }
  return String(path.c_str());
}

bool ZipFileSystem::IsFile(int32_t index) const {
  return index >= 0 && static_cast<size_t>(index) < entries_.size() && !entries_[index].folder;
}

// The index must already be valid, as OpenEntry ensures through IsFile. The lock is held
// throughout, so threads opening the same entry do the work once.
bool ZipFileSystem::Resolve(int32_t index, uint32_t* dataOffset) {
  std::lock_guard<std::mutex> lock(resolveMutex_);
  Resolution& resolution = resolutions_[index];
  if (resolution.state == kResolved) {
    *dataOffset = resolution.dataOffset;
    return true;
  }
  if (resolution.state == kBroken) return false;

  const Entry& entry = entries_[index];
  if (!SizesArePlausible(entry)) {
    resolution.state = kBroken;
    return false;
  }
  // GetMapping would lock resolveMutex_ a second time on this thread, which a std::mutex does not
  // allow.
  const std::shared_ptr<const PackageMapping> mapping = MappingLocked();
  if (mapping == nullptr) return false;  // not the entry's fault: a later open may succeed
  const uint64_t packageSize = mapping->GetSize();
  const uint8_t* header = mapping->Window(entry.localHeaderOffset, kLocalHeaderSize);
  bool sound = false;
  if (header != nullptr && GetU32(header) == kLocalHeaderSignature) {
    // Sizes stay those of the central directory: a local header written with a data
    // descriptor (flag bit 3) carries zeros there.
    const uint64_t offset = static_cast<uint64_t>(entry.localHeaderOffset) + kLocalHeaderSize +
                            GetU16(header + 26) + GetU16(header + 28);
    // With a local header at 1000, a name of 8 and an extra field of 28 bytes, the data starts at
    // 1066; 500 compressed bytes then need a package of at least 1566. The lengths come from the
    // local header because its extra field can differ from the directory's.
    if (offset + entry.compressedSize <= packageSize) {
      resolution.dataOffset = static_cast<uint32_t>(offset);
      sound = true;
    }
  }
  resolution.state = sound ? kResolved : kBroken;
  *dataOffset = resolution.dataOffset;
  return sound;
}

// Once a verdict exists, data and size are not looked at, so a caller that knows this may pass
// null. The checksum is computed outside the lock so that other opens need not wait for it.
bool ZipFileSystem::CheckCrc(int32_t index, const void* data, uint32_t size) {
  {
    std::lock_guard<std::mutex> lock(resolveMutex_);
    if (resolutions_[index].crc != kCrcUnchecked) return resolutions_[index].crc == kCrcGood;
  }
  return RecordCrc(index, Crc32(data, size));
}

bool ZipFileSystem::RecordCrc(int32_t index, uint32_t crc) {
  const bool good = crc == entries_[index].crc32;
  std::lock_guard<std::mutex> lock(resolveMutex_);
  resolutions_[index].crc = good ? kCrcGood : kCrcBad;
  return good;
}

// Returns a new stream that the caller must open and later delete, or null when the entry is no
// file, cannot be located or fails its check.
IStream* ZipFileSystem::OpenEntry(int32_t index) {
  if (!IsFile(index)) return nullptr;
  const Entry& entry = entries_[index];
  if (entry.method != kMethodStored && entry.method != kMethodDeflated) return nullptr;
  uint32_t dataOffset = 0;
  if (!Resolve(index, &dataOffset)) return nullptr;

  if (entry.method == kMethodStored) {
    if (entry.compressedSize == 0) return new MemoryStream();
    bool crcKnown;
    {
      // The checksum of a stored entry is computed on its first open only; later opens reuse the
      // verdict, and a bad one refuses the entry for good.
      std::lock_guard<std::mutex> lock(resolveMutex_);
      crcKnown = resolutions_[index].crc != kCrcUnchecked;
      if (resolutions_[index].crc == kCrcBad) return nullptr;
    }
    std::shared_ptr<const PackageMapping> mapping = GetMapping();
    if (!crcKnown) {
      const uint8_t* bytes = mapping != nullptr ? mapping->Window(dataOffset, entry.compressedSize) : nullptr;
      if (bytes == nullptr || !CheckCrc(index, bytes, entry.compressedSize)) return nullptr;
    }
    // The stream takes a share of the mapping, so the stored bytes stay mapped even if this object
    // is destroyed first.
    return new AutoReleaseMemoryStream(GetFullPath(index), path_, std::move(mapping), dataOffset,
                                       entry.compressedSize, entry.uncompressedSize);
  }

  if (entry.uncompressedSize == 0) return new MemoryStream();
  if (streamingMode_) {
    // No checksum is verified on this path; the expected value is passed on to the stream.
    return new ZipStream(path_, GetMapping(), dataOffset, entry.compressedSize, entry.uncompressedSize, entry.crc32);
  }
  return InflateEntry(index, dataOffset);
}

// The caller must hold resolveMutex_. A failed mapping is not remembered, so each later call tries
// again. The file name is lower-cased as in the constructor, so both open the same file.
std::shared_ptr<const PackageMapping> ZipFileSystem::MappingLocked() {
  if (mapping_ == nullptr) mapping_ = PackageMapping::Map(LowerFileName(path_));
  return mapping_;
}

std::shared_ptr<const PackageMapping> ZipFileSystem::GetMapping() {
  std::lock_guard<std::mutex> lock(resolveMutex_);
  return MappingLocked();
}

IStream* ZipFileSystem::InflateEntry(int32_t index, uint32_t dataOffset) {
  const Entry& entry = entries_[index];
  if (entry.compressedSize == 0) return nullptr;  // no deflate stream is empty
  const std::shared_ptr<const PackageMapping> mapping = GetMapping();
  const uint8_t* input = mapping != nullptr ? mapping->Window(dataOffset, entry.compressedSize) : nullptr;
  if (input == nullptr) return nullptr;
  // Another thread may record a verdict after this is read. That costs only a repeated checksum,
  // since both work on the same mapped data.
  bool crcKnown;
  {
    std::lock_guard<std::mutex> lock(resolveMutex_);
    crcKnown = resolutions_[index].crc != kCrcUnchecked;
  }
  // The entry is inflated straight into the buffer of the stream that is handed out, in one call
  // (zlib keeps no window copy then), and the buffer is not zero-filled first.
  MemoryStream* inflated = new MemoryStream();
  if (inflated == nullptr) return nullptr;
  ByteBuffer& output = inflated->GetBuffer();
  bool complete = false;
  uint32_t crc = 0;
  z_stream inflater{};
  // Negative window bits select raw deflate data, which is how zip stores it, without the zlib
  // header and trailer.
  if (output.ResizeUninitialized(entry.uncompressedSize) && inflateInit2(&inflater, -MAX_WBITS) == Z_OK) {
    inflater.next_in = const_cast<Bytef*>(input);
    inflater.avail_in = entry.compressedSize;
    inflater.next_out = output.GetData();
    inflater.avail_out = entry.uncompressedSize;
    // Only the end of the deflate stream with exactly the declared size is success: Z_OK or
    // Z_BUF_ERROR here mean the data is cut short or longer than the directory says.
    complete = inflate(&inflater, Z_FINISH) == Z_STREAM_END && inflater.total_out == entry.uncompressedSize;
    // Needed after every successful init, whether or not inflating worked, to free zlib's internal
    // state.
    inflateEnd(&inflater);
    // The CRC runs over the output right after it was made, while it is still in the cache.
    if (complete && !crcKnown) {
      crc = Crc32(output.GetData(), entry.uncompressedSize);
    }
  }
  // With a known verdict the call only looks it up, hence the null data; an entry already found
  // bad fails here although it inflated fully.
  if (complete) complete = crcKnown ? CheckCrc(index, nullptr, 0) : RecordCrc(index, crc);
  if (!complete) {
    delete inflated;
    return nullptr;
  }
  return inflated;
}

}  // namespace kovo::stream
