// The name hash and range placement shared by the archives, and the folder mount.

#include <algorithm>
#include <cstring>
#include <limits>

#include "libs/wux1.1/src/wux_archive.h"

namespace wux {
namespace {

// Turns member names into pairs of 32-bit hashes and uses such a pair as the whole key of a folder
// mount. HashName and MurmurHash2 both run Murmur2Pair, the first with letter case folded and the
// second on raw bytes. The FolderArchive constructor hashes each known name, stores its joined
// path and sorts the entries; Resolve hashes the asked name the same way and searches them by
// halves. PlaceInRange stands apart and turns a member's position inside a package into one inside
// a larger file.
constexpr uint32_t kMurmurMultiplier = 0x5BD1E995;
constexpr int kMurmurShift = 24;

uint8_t LowerAscii(uint8_t c) { return c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c + 32) : c; }

// MurmurHash2 over `length` bytes, each passed through `map` first; both seeds at once.
template <typename Map>
void Murmur2Pair(const uint8_t* data, int length, uint32_t seed1, uint32_t seed2, Map map, uint32_t* out1,
                 uint32_t* out2) {
  const uint32_t m = kMurmurMultiplier;
  uint32_t h1 = seed1 ^ static_cast<uint32_t>(length);
  uint32_t h2 = seed2 ^ static_cast<uint32_t>(length);
  int left = length;
  while (left >= 4) {
    // Joins the bytes by shifts, so data needs no alignment and the hash is the same on any byte
    // order.
    uint32_t k = uint32_t{map(data[0])} | uint32_t{map(data[1])} << 8 | uint32_t{map(data[2])} << 16 |
                 uint32_t{map(data[3])} << 24;
    k *= m;
    k ^= k >> kMurmurShift;
    k *= m;
    // The mixed word k does not depend on a seed, so one pass over the name serves both hashes.
    h1 = (h1 * m) ^ k;
    h2 = (h2 * m) ^ k;
    data += 4;
    left -= 4;
  }
  // Gathers the 1 to 3 leftover bytes once for both hashes; the cases fall through, so 3 bytes
  // pass through all of them. With none left no case runs and the hashes go straight to the final
  // mixing.
  uint32_t tail = 0;
  switch (left) {
    case 3: tail ^= uint32_t{map(data[2])} << 16; [[fallthrough]];
    case 2: tail ^= uint32_t{map(data[1])} << 8; [[fallthrough]];
    case 1:
      tail ^= map(data[0]);
      h1 = (h1 ^ tail) * m;
      h2 = (h2 ^ tail) * m;
  }
  for (uint32_t* h : {&h1, &h2}) {
    *h ^= *h >> 13;
    *h *= m;
    *h ^= *h >> 15;
  }
  *out1 = h1;
  *out2 = h2;
}

// Points into name after its last slash of either kind: "a/b\\c.wav" gives "c.wav", and a name
// without slashes comes back whole.
const char* BaseName(const char* name) {
  const char* base = name;
  for (const char* p = name; *p; ++p) {
    if (*p == '/' || *p == '\\') base = p + 1;
  }
  return base;
}

}  // namespace

uint32_t MurmurHash2(const void* key, int length, uint32_t seed) {
  uint32_t h1 = 0;
  uint32_t h2 = 0;
  Murmur2Pair(static_cast<const uint8_t*>(key), length, seed, seed, [](uint8_t c) { return c; }, &h1, &h2);
  return h1;
}

void HashName(const char* name, uint32_t seed1, uint32_t seed2, uint32_t* hash1, uint32_t* hash2) {
  const size_t length = std::strlen(name);
  Murmur2Pair(reinterpret_cast<const uint8_t*>(name), static_cast<int>(std::min<size_t>(length, INT32_MAX)), seed1,
              seed2, &LowerAscii, hash1, hash2);
}

bool PlaceInRange(const FileRange& range, uint32_t offset, uint32_t size, int32_t* placedOffset,
                  int32_t* placedSize) {
  int64_t at = offset;
  int64_t length = size;
  if (range.active) {
    const int64_t rangeSize = std::max<int32_t>(range.size, 0);
    // A member starting past the range's end is still placed, with length 0 at that end. With
    // range offset 100 and size 50, a member at 40 of 30 bytes becomes offset 140, length 10; one
    // at 60 becomes offset 150, length 0.
    if (at > rangeSize) {
      at = rangeSize;
      length = 0;
    } else {
      length = std::min(length, rangeSize - at);
    }
    at += range.offset;
  }
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  // The end must fit 32 bits as well as the start; on failure the outputs keep their old values.
  if (at < 0 || at > kMax || length > kMax || at + length > kMax) return false;
  *placedOffset = static_cast<int32_t>(at);
  *placedSize = static_cast<int32_t>(length);
  return true;
}

// ---- FolderArchive

FolderArchive::FolderArchive(const char* folder, int count, const char* const* names, bool keepPaths,
                             const char* name)
    : name_(name ? name : ""), keepPaths_(keepPaths) {
  // Without names or a folder the mount stays empty, and Resolve then answers false for every
  // name.
  if (count <= 0 || !names || !folder) return;
  folder_ = folder;
  if (folder_.empty() || (folder_.back() != '/' && folder_.back() != '\\')) folder_ += '/';
  for (int i = 0; i < count; ++i) {
    if (!names[i]) continue;
    Entry entry{};
    HashName(keepPaths_ ? names[i] : BaseName(names[i]), kSeed1, kSeed2, &entry.hash1, &entry.hash2);
    // An offset and not a pointer, because names_ may move its storage as it grows.
    entry.pathOffset = static_cast<uint32_t>(names_.size());
    names_.insert(names_.end(), folder_.begin(), folder_.end());
    // The + 1 copies the terminator, so each joined path can be read as a C string from its
    // offset.
    names_.insert(names_.end(), names[i], names[i] + std::strlen(names[i]) + 1);
    entries_.push_back(entry);
  }
  // Resolve's binary search needs exactly this order: hash1 first, hash2 on a tie, so (5, 9) comes
  // before (6, 1).
  std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
    return a.hash1 != b.hash1 ? a.hash1 < b.hash1 : a.hash2 < b.hash2;
  });
}

bool FolderArchive::Resolve(const char* name, std::string* path, Placement* placement) {
  if (!name || entries_.empty()) return false;
  uint32_t h1 = 0;
  uint32_t h2 = 0;
  HashName(keepPaths_ ? name : BaseName(name), kSeed1, kSeed2, &h1, &h2);
  auto it = std::lower_bound(entries_.begin(), entries_.end(), std::pair{h1, h2}, [](const Entry& e, auto key) {
    return e.hash1 != key.first ? e.hash1 < key.first : e.hash2 < key.second;
  });
  // lower_bound gives the first entry not below the key, which may be a different one, so both
  // hashes are compared. The names themselves are not, and the disk is not asked whether the file
  // exists.
  if (it == entries_.end() || it->hash1 != h1 || it->hash2 != h2) return false;
  *path = &names_[it->pathOffset];
  *placement = Placement{};
  return true;
}

}  // namespace wux
