#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/core/interned_string.h"
#include "engine/stream/stream.h"

namespace kovo::stream {

class PackageMapping;

// Abstract base of the file systems that hold a tree of named entries (zip packages).
class IFileSystem {
 public:
  KOVO_TYPE_ROOT(IFileSystem)
  virtual ~IFileSystem() = default;
};

// A zip package (".zip", ".kpk"): its central directory is read once into a tree of folders and
// files, and any file entry opens as a stream. Names match ignoring ASCII letter case.
class ZipFileSystem : public IFileSystem {
 public:
  KOVO_TYPE(ZipFileSystem, IFileSystem)

  static constexpr uint32_t kDirectorySignature = 0x02014B50;
  // No entry unpacks to more than this; a larger declared size is refused before any allocation.
  static constexpr uint32_t kMaxEntrySize = 512u << 20;

  // One folder or file of the package. Entry 0 is the root folder.
  struct Entry {
    int32_t index = -1;  // own position in the entry sequence; -1: not found or not linked
    bool folder = true;
    String name;  // last path component; empty for the root
    int32_t parent = -1;
    int32_t childCount = 0;
    std::vector<int32_t> children;
    uint32_t localHeaderOffset = 0;
    uint16_t flags = 0;
    uint16_t method = 0;  // 0 stored, 8 deflated
    uint16_t modificationDate = 0;
    uint16_t modificationTime = 0;
    uint32_t crc32 = 0;
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;
  };

  // The fixed fields of one central-directory record, in the zip standard's order.
  struct DirectoryRecord {
    uint32_t signature = 0;
    uint16_t versionMadeBy = 0;
    uint16_t versionNeeded = 0;
    uint16_t flags = 0;
    uint16_t method = 0;
    uint16_t modificationTime = 0;
    uint16_t modificationDate = 0;
    uint32_t crc32 = 0;
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;
    uint16_t nameLength = 0;
    uint16_t extraLength = 0;
    uint16_t commentLength = 0;
    uint16_t diskNumber = 0;
    uint16_t internalAttributes = 0;
    uint32_t externalAttributes = 0;
    uint32_t localHeaderOffset = 0;
  };
  // Decides which records are read; a refused record ends the scan.
  using DirectoryFilter = std::function<bool(const DirectoryRecord&)>;

  // Opens the package (file name lower-cased), reads its directory and closes it again. A package
  // that cannot be read has only its root folder.
  explicit ZipFileSystem(const String& path, uint32_t directorySignature = kDirectorySignature);
  ~ZipFileSystem() override;
  ZipFileSystem(const ZipFileSystem&) = delete;
  ZipFileSystem& operator=(const ZipFileSystem&) = delete;

  // Rebuilds the entry tree from the package's directory. The end record must be the package's last
  // 22 bytes. Not for a package that other threads already use.
  void ReadDirectory(IStream& package, const DirectoryFilter& filter);

  const Entry& GetRoot() const;
  // The entry, or the not-found entry (index -1) for an index out of range.
  const Entry& GetEntry(int32_t index) const;
  // The n-th child of the entry, or the not-found entry.
  const Entry& GetChild(int32_t index, int32_t n) const;
  // The entry the path ("a/b/c"; "." or empty: the start) leads to from the start entry.
  const Entry& FindPath(int32_t start, const String& path) const;
  // The first entry below start named name, breadth first; all levels or only start's children.
  const Entry& FindName(int32_t start, const String& name, bool allLevels) const;
  // Names from the root to the entry joined by "/"; empty for the root and out-of-range indices.
  String GetFullPath(int32_t index) const;
  bool IsFile(int32_t index) const;
  // A new, unopened stream over a file entry (the caller owns it), or null: for folders, unknown
  // indices, and entries whose header, sizes, data or CRC-32 are damaged.
  IStream* OpenEntry(int32_t index);

  const String& GetPath() const { return path_; }
  uint32_t GetEntryCount() const { return static_cast<uint32_t>(entries_.size()); }
  // When on, deflated entries open as streams that inflate piece by piece instead of whole.
  void SetStreamingMode(bool on) { streamingMode_ = on; }
  bool IsStreamingMode() const { return streamingMode_; }

 private:
  // What the first opening of an entry learns from its local header.
  struct Resolution {
    uint32_t dataOffset = 0;
    uint8_t state = 0;  // ResolveState
    uint8_t crc = 0;    // CrcState
  };

  bool Resolve(int32_t index, uint32_t* dataOffset);
  // Compares the CRC-32 of an entry's bytes with the directory's, once per entry.
  bool CheckCrc(int32_t index, const void* data, uint32_t size);
  // Records whether crc is the directory's CRC-32 of the entry; true when it is.
  bool RecordCrc(int32_t index, uint32_t crc);
  IStream* InflateEntry(int32_t index, uint32_t dataOffset);
  // The package's mapping, made on first use and kept for the package's life; null when the
  // package cannot be mapped (then tried again on the next open). MappingLocked: resolveMutex_ held.
  std::shared_ptr<const PackageMapping> GetMapping();
  std::shared_ptr<const PackageMapping> MappingLocked();

  String path_;
  uint32_t directorySignature_;
  Entry notFound_;
  std::vector<Entry> entries_;
  bool streamingMode_ = false;

  std::mutex resolveMutex_;  // guards resolutions_ and mapping_: loader threads open entries concurrently
  std::vector<Resolution> resolutions_;
  std::shared_ptr<const PackageMapping> mapping_;
};

}  // namespace kovo::stream
