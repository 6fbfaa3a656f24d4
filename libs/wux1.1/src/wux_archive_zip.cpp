// The zip-style package: stored members found by scanning local headers, or through a directory
// block appended to the package ("ZET_" trailer).

#include <cstring>

#include "libs/wux1.1/src/wux_archive.h"

namespace wux {
namespace {

constexpr uint32_t kLocalHeaderSignature = 0x04034B50;
// The scan accepts this signature beside the standard one, and ReadDirectoryBlock stamps it on the
// headers it builds, since its records carry none.
constexpr uint32_t kOwnHeaderSignature = 0x05044C51;
constexpr char kTrailerTag[] = "ZET_";
constexpr int kTrailerSize = 8;
constexpr uint32_t kMinBlockLength = 9;
constexpr int kLocalHeaderSize = 30;
constexpr int kDataDescriptorSize = 12;
constexpr uint16_t kDataDescriptorFlag = 1 << 3;
constexpr uint32_t kMaxNameLength = 1024;
// A directory record without its name: length, offset, flags, method, sizes, extra length.
constexpr int kDirectoryRecordSize = 22;
constexpr uint16_t kStored = 0;

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24; }

// Zero bytes succeed without touching the file, so a member with an empty name passes.
bool ReadExactly(FileInterface& file, void* buffer, int bytes) {
  return bytes == 0 || file.Read(buffer, 1, bytes) == bytes;
}

// Only ASCII capitals change ('A', 65, becomes 97); the bytes of multi-byte characters keep their
// values.
void LowerInPlace(std::string& text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
}

ZipArchive::Header AllOnes() {
  ZipArchive::Header h;
  h.dataOffset = h.signature = h.crc32 = h.compressedSize = h.uncompressedSize = 0xFFFFFFFF;
  h.version = h.flags = h.method = h.time = h.date = h.nameLength = h.extraLength = 0xFFFF;
  return h;
}

}  // namespace

// The last eight bytes choose the reader: the tag leads to the directory block, anything else,
// including a package under eight bytes, to the scan. A trailer that is found but unusable does
// not fall back to scanning.
ZipArchive::ZipArchive(FileInterface& file, const FileRange& range, bool lowerCase, bool ignorePaths,
                       const char* name)
    : path_(file.GetName()), name_(name ? name : ""), range_(range), lowerCase_(lowerCase), ignorePaths_(ignorePaths) {
  if (file.Seek(0, 2) != 0) return;
  const int64_t packageSize = file.Tell();
  if (packageSize < 0) return;
  uint8_t trailer[kTrailerSize];
  const bool hasTrailer = packageSize >= kTrailerSize && file.Seek(-kTrailerSize, 2) == 0 &&
                          ReadExactly(file, trailer, kTrailerSize) && std::memcmp(trailer, kTrailerTag, 4) == 0;
  if (!hasTrailer) {
    ScanLocalHeaders(file, packageSize);
    return;
  }
  // The length counts back from the end of the package and includes the trailer. With 1000 bytes
  // and a length of 100, the block starts at 900: a 4-byte count, 88 bytes of records, the 8-byte
  // trailer.
  const uint32_t blockLength = Le32(trailer + 4);
  if (blockLength < kMinBlockLength || blockLength > packageSize) return;  // a damaged trailer: invalid
  directoryBlock_ = true;
  valid_ = ReadDirectoryBlock(file, packageSize, blockLength);
  // A block that fails midway has already added entries; dropping them keeps an invalid archive
  // empty.
  if (!valid_) entries_.clear();
}

bool ZipArchive::ReadDirectoryBlock(FileInterface& file, int64_t packageSize, uint32_t blockLength) {
  if (file.Seek(static_cast<int>(packageSize - blockLength), 0) != 0) return false;
  uint8_t word[4];
  if (!ReadExactly(file, word, 4)) return false;
  const uint32_t count = Le32(word);
  int64_t left = int64_t{blockLength} - kTrailerSize - 4;  // bytes of records
  // Lengths of 9 to 11 make left negative. The count is tested before a record is read: 88 bytes
  // hold at most four nameless records of 22, so a count of 5 (110 bytes) is refused.
  if (left < 0 || int64_t{count} * kDirectoryRecordSize > left) return false;
  std::string storedName;
  for (uint32_t i = 0; i < count; ++i) {
    if (!ReadExactly(file, word, 4)) return false;
    const uint32_t nameLength = Le32(word);
    if (nameLength >= kMaxNameLength) return true;  // ends the directory; the entries before stay
    // left shrinks by each record together with its name, so a long name cannot carry the reading
    // on into the trailer.
    if (int64_t{kDirectoryRecordSize} + nameLength > left) return false;
    left -= kDirectoryRecordSize + nameLength;
    storedName.resize(nameLength);
    uint8_t rest[kDirectoryRecordSize - 4];
    if (!ReadExactly(file, storedName.data(), static_cast<int>(nameLength)) || !ReadExactly(file, rest, sizeof(rest))) {
      return false;
    }
    Header header = AllOnes();  // fields the block does not carry
    header.signature = kOwnHeaderSignature;
    header.dataOffset = Le32(rest);
    header.flags = Le16(rest + 4);
    header.method = Le16(rest + 6);
    header.compressedSize = Le32(rest + 8);
    header.uncompressedSize = Le32(rest + 12);
    header.extraLength = Le16(rest + 16);
    header.nameLength = static_cast<uint16_t>(nameLength);
    AddEntry(storedName, header, packageSize);
  }
  return true;
}

// Each header gives the place of the next. With a 5-byte name, no extra field and 100 bytes of
// data, the header at 0 puts the data at 35 and the next header at 135. Every way out just ends
// the chain and keeps the entries so far, so a package without a header is valid and empty.
void ZipArchive::ScanLocalHeaders(FileInterface& file, int64_t packageSize) {
  valid_ = true;
  int64_t at = 0;
  std::string storedName;
  for (;;) {
    uint8_t raw[kLocalHeaderSize];
    if (at + kLocalHeaderSize > packageSize || file.Seek(static_cast<int>(at), 0) != 0 ||
        !ReadExactly(file, raw, kLocalHeaderSize)) {
      return;
    }
    Header header;
    header.signature = Le32(raw);
    // In an ordinary zip the central directory follows the last member under another signature,
    // which ends the scan.
    if (header.signature != kLocalHeaderSignature && header.signature != kOwnHeaderSignature) return;
    header.version = Le16(raw + 4);
    header.flags = Le16(raw + 6);
    header.method = Le16(raw + 8);
    header.time = Le16(raw + 10);
    header.date = Le16(raw + 12);
    header.crc32 = Le32(raw + 14);
    header.compressedSize = Le32(raw + 18);
    header.uncompressedSize = Le32(raw + 22);
    header.nameLength = Le16(raw + 26);
    header.extraLength = Le16(raw + 28);
    storedName.resize(header.nameLength);
    if (!ReadExactly(file, storedName.data(), header.nameLength)) return;
    at += kLocalHeaderSize + int64_t{header.nameLength} + header.extraLength;
    // With this flag the checksum and sizes come from 12 bytes in front of the data, so at has to
    // pass them before dataOffset is taken.
    if (header.flags & kDataDescriptorFlag) {
      uint8_t descriptor[kDataDescriptorSize];
      if (at + kDataDescriptorSize > packageSize || file.Seek(static_cast<int>(at), 0) != 0 ||
          !ReadExactly(file, descriptor, kDataDescriptorSize)) {
        return;
      }
      header.crc32 = Le32(descriptor);
      header.compressedSize = Le32(descriptor + 4);
      header.uncompressedSize = Le32(descriptor + 8);
      at += kDataDescriptorSize;
    }
    if (at + header.compressedSize > packageSize) return;  // data past the package: not a header chain
    header.dataOffset = static_cast<uint32_t>(at);
    AddEntry(storedName, header, packageSize);
    at += header.compressedSize;
  }
}

// A member reaching past the package is skipped alone, without failing the directory or the scan.
// When two members have the same key, the later one replaces the earlier.
void ZipArchive::AddEntry(const std::string& storedName, const Header& header, int64_t packageSize) {
  const int64_t dataEnd = int64_t{header.dataOffset} +
                          (header.method == kStored ? header.uncompressedSize : header.compressedSize);
  if (dataEnd > packageSize) return;  // its data is not inside the package
  Entry entry;
  entry.fullName = storedName;
  entry.header = header;
  std::string normalised = storedName;
  if (lowerCase_) LowerInPlace(normalised);
  // With lowerCase_ and ignorePaths_ set, "Sfx/Hit.WAV" gets the directory "sfx/" and the key
  // "hit.wav", while fullName keeps the stored spelling. Equal file names in different directories
  // then share one key.
  const size_t slash = normalised.rfind('/');
  entry.directory = slash == std::string::npos ? std::string() : normalised.substr(0, slash + 1);
  entry.key = ignorePaths_ && slash != std::string::npos ? normalised.substr(slash + 1) : normalised;
  // A copy, because the entry moved into the map has to keep its own key.
  std::string key = entry.key;
  entries_.insert_or_assign(std::move(key), std::move(entry));
}

// The name is folded with the same flags as the keys in AddEntry, or lookups would miss. Only
// stored members are found: the result is an offset and a size, which can describe only bytes that
// are usable as they lie in the package.
bool ZipArchive::Find(const char* name, int32_t* offset, int32_t* size) {
  if (!name || !valid_) return false;
  std::string key = name;
  if (ignorePaths_) {
    const size_t separator = key.find_last_of("/\\");
    if (separator != std::string::npos && separator > 0) key.erase(0, separator + 1);
  }
  if (lowerCase_) LowerInPlace(key);
  auto it = entries_.find(key);
  if (it == entries_.end() || it->second.header.method != kStored) return false;
  return PlaceInRange(range_, it->second.header.dataOffset, it->second.header.uncompressedSize, offset, size);
}

bool ZipArchive::Resolve(const char* name, std::string* path, Placement* placement) {
  int32_t offset = 0;
  int32_t size = 0;
  if (!Find(name, &offset, &size)) return false;
  *path = path_;
  *placement = Placement{true, offset, size};
  return true;
}

}  // namespace wux
