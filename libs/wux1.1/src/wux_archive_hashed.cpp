// The hashed package: a 128-byte header and entry tables sorted by two MurmurHash2 hashes of the
// member names, all tables held in one linear allocation.

#include <algorithm>
#include <cstring>

#include "libs/wux1.1/src/wux_archive.h"

namespace wux {
namespace {

// Loads the tables of a hashed package into one block and answers name lookups from memory. The
// constructor checks the header and the table bounds, reserves room for the wanted tables, then
// reads them in the order they were reserved. Find hashes the name with the package's own seeds,
// searches the sorted entries and places the hit in the range; Resolve adds the package path. The
// constructor sets the count and the availability mark only after every read has succeeded, so a
// load that stops early leaves an object that finds nothing.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the package tables are read in place as little-endian");

constexpr char kDataMagic[] = "Wuxarch1";
constexpr char kInfoMagic[] = "Wuxinfo1";
// Leaves out the terminators of the two strings above, which the header comparison must not
// include.
constexpr size_t kMagicSize = 8;
constexpr int kEntrySize = 16;

// Byte positions in the header. Names are indexed twice, by base name and by full path, each with
// its own entry table and name offsets; keepPaths picks the pair. The version is read as one byte,
// the other fields as 32-bit words.
struct HeaderLayout {
  static constexpr int nameTableVersion = 12;
  static constexpr int count = 16;
  static constexpr int namesSize = 20;
  static constexpr int baseNameTable = 24;
  static constexpr int fullPathTable = 28;
  static constexpr int baseNameOffsets = 32;
  static constexpr int fullPathOffsets = 36;
  static constexpr int namesBlock = 40;
  static constexpr int seed1 = 44;
  static constexpr int seed2 = 48;
};

uint32_t Le32(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24; }

bool Within(int64_t offset, int64_t bytes, int64_t packageSize) {
  return offset >= 0 && bytes >= 0 && offset + bytes <= packageSize;
}

// A short read counts as failure, so no caller goes on with a partly filled table.
bool ReadAt(FileInterface& file, uint32_t offset, void* buffer, int64_t bytes) {
  return file.Seek(static_cast<int>(offset), 0) == 0 &&
         (bytes == 0 || file.Read(buffer, 1, static_cast<int>(bytes)) == bytes);
}

}  // namespace

HashedArchive::HashedArchive(FileInterface& file, const FileRange& range, bool keepPaths, bool loadNames,
                             bool loadFlags, const char* name)
    : keepPaths_(keepPaths), range_(range) {
  uint8_t header[kHeaderSize];
  if (file.Seek(0, 2) != 0) return;
  const int64_t packageSize = file.Tell();
  if (!ReadAt(file, 0, header, kHeaderSize)) return;
  // Both kinds of package load their tables, but an info package ends with dataAvailable_ false:
  // Find, Resolve and GetCount treat it as empty, while GetEntryName still works.
  const bool data = std::memcmp(header, kDataMagic, kMagicSize) == 0;
  if (!data && std::memcmp(header, kInfoMagic, kMagicSize) != 0) return;
  if (loadNames && header[HeaderLayout::nameTableVersion] != 1 && header[HeaderLayout::nameTableVersion] != 2) {
    // An unknown name table version costs only the stored names; lookup by hash goes on.
    loadNames = false;
  }
  const uint32_t count = Le32(header + HeaderLayout::count);
  const uint32_t namesSize = Le32(header + HeaderLayout::namesSize);
  const uint32_t table = Le32(header + (keepPaths ? HeaderLayout::fullPathTable : HeaderLayout::baseNameTable));
  const uint32_t offsets = Le32(header + (keepPaths ? HeaderLayout::fullPathOffsets : HeaderLayout::baseNameOffsets));
  const uint32_t namesAt = Le32(header + HeaderLayout::namesBlock);
  const int64_t tableBytes = int64_t{count} * kEntrySize;
  if (!Within(table, tableBytes, packageSize)) return;
  // Once names are wanted and their version is known, tables outside the package refuse the whole
  // package.
  if (loadNames && (!Within(offsets, int64_t{count} * 4, packageSize) || !Within(namesAt, namesSize, packageSize))) {
    return;
  }

  // The Get calls below repeat these sizes and alignments in the same order; change both sides
  // together.
  tables_.Reserve(static_cast<uint64_t>(tableBytes), 16);
  if (loadNames) {
    tables_.Reserve(uint64_t{count} * 4, 8);
    tables_.Reserve(uint64_t{namesSize} + 1, 8);  // plus a terminator for the last name
  }
  if (loadFlags) tables_.Reserve(count, 8);
  if (!tables_.Allocate()) return;
  entries_ = static_cast<Entry*>(tables_.Get(static_cast<uint64_t>(tableBytes), 16));
  if (!entries_ || !ReadAt(file, table, entries_, tableBytes)) return;
  if (loadNames) {
    nameOffsets_ = static_cast<uint32_t*>(tables_.Get(uint64_t{count} * 4, 8));
    names_ = static_cast<char*>(tables_.Get(uint64_t{namesSize} + 1, 8));
    if (!nameOffsets_ || !names_ || !ReadAt(file, offsets, nameOffsets_, int64_t{count} * 4) ||
        !ReadAt(file, namesAt, names_, namesSize)) {
      return;
    }
    // Ends the block, so a name starting at any offset below namesSize stops inside it.
    names_[namesSize] = 0;
    namesSize_ = namesSize;
    hasNames_ = true;
  }
  if (loadFlags) {
    flags_ = static_cast<uint8_t*>(tables_.Get(count, 8));
    if (!flags_) return;
    // Zero means findable, so every entry starts visible until SetFlag marks it.
    std::memset(flags_, 0, count);
    hasFlags_ = true;
  }
  // Set after the reads, since SetFlag and GetEntryName use the count as their bound and a failed
  // load must leave it 0.
  count_ = count;
  seed1_ = Le32(header + HeaderLayout::seed1);
  seed2_ = Le32(header + HeaderLayout::seed2);
  path_ = file.GetName();
  name_ = name ? name : "";
  dataAvailable_ = data;
}

bool HashedArchive::Find(const char* name, int32_t* offset, int32_t* size) {
  if (!dataAvailable_ || !name) return false;
  const char* key = name;
  // Must match the table the constructor chose: base name hashes for keepPaths false, full path
  // hashes otherwise.
  if (!keepPaths_) {
    for (const char* p = name; *p; ++p) {
      if (*p == '/' || *p == '\\') key = p + 1;
    }
  }
  uint32_t h1 = 0;
  uint32_t h2 = 0;
  HashName(key, seed1_, seed2_, &h1, &h2);
  const Entry* end = entries_ + count_;
  // Relies on the package storing its entries in ascending (hash1, hash2) order; they are not
  // sorted again on loading.
  const Entry* it = std::lower_bound(static_cast<const Entry*>(entries_), end, std::pair{h1, h2}, [](const Entry& e, auto k) {
    return e.hash1 != k.first ? e.hash1 < k.first : e.hash2 < k.second;
  });
  if (it == end || it->hash1 != h1 || it->hash2 != h2) return false;
  // The flag table runs parallel to the entries, so the entry's index selects its flag.
  if (hasFlags_ && flags_[it - entries_] != 0) return false;
  return PlaceInRange(range_, it->dataOffset, it->size, offset, size);
}

bool HashedArchive::Resolve(const char* name, std::string* path, Placement* placement) {
  int32_t offset = 0;
  int32_t size = 0;
  // Find fills locals, so path and placement stay untouched when the name is missing, flagged or
  // cannot be placed.
  if (!Find(name, &offset, &size)) return false;
  *path = path_;
  *placement = Placement{true, offset, size};
  return true;
}

void HashedArchive::SetFlag(uint32_t index, uint8_t flag) {
  if (hasFlags_ && index < count_) flags_[index] = flag;
}

const char* HashedArchive::GetEntryName(uint32_t index) const {
  // The index is tested before the offset is read, and the offset before it is used, so a bad
  // value in the package gives null.
  if (!hasNames_ || index >= count_ || nameOffsets_[index] >= namesSize_) return nullptr;
  return names_ + nameOffsets_[index];
}

}  // namespace wux
