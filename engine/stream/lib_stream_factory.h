#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "engine/core/interned_string.h"
#include "engine/stream/stream.h"

namespace kovo::stream {

class ZipFileSystem;

// A library archive: one file that packs many named files. Layout (little-endian): a 32-bit entry
// count N, N 32-bit start offsets, N names (16-bit length and bytes), N padding-byte counts, then
// the entries' data. The archive is locked in memory once; entries are served in place.
class LibStreamFactory : public IStreamFactory {
 public:
  // The archive at a path of the device file system.
  LibStreamFactory(const String& path, const String& pattern);
  // The archive stored as an entry of a zip package.
  LibStreamFactory(const std::shared_ptr<ZipFileSystem>& package, const String& path, const String& pattern);
  ~LibStreamFactory() override;
  LibStreamFactory(const LibStreamFactory&) = delete;
  LibStreamFactory& operator=(const LibStreamFactory&) = delete;

  // A stream that borrows the archive's memory: it must not outlive the factory.
  IStream* CreateStream(const String& name) override;
  // Does nothing: the index is built once.
  void Rescan() override;
  std::vector<String> List(const String& pattern) override;
  uint32_t GetCount() override;
  String GetPath() override;
  String GetPattern() override;
  // The name is indexed and its content is not empty.
  bool Exists(const String& name) override;

 private:
  struct Span {
    uint32_t start = 0;
    uint32_t length = 0;  // content bytes: the span without its padding
  };

  void Load();
  void Unload();
  bool FindSpan(const String& name, Span* span);

  String path_;
  String pattern_;
  IStream* source_ = nullptr;
  const uint8_t* base_ = nullptr;
  uint32_t entryCount_ = 0;
  std::vector<Span> spans_;
  std::unordered_map<String, uint32_t> index_;
  std::vector<String> order_;
  std::recursive_mutex mutex_;
};

// Builds library archives (for tools and tests): entries are added in order and written at once.
class LibArchiveWriter {
 public:
  // padding zero bytes are written after the data and counted in the entry's padding byte.
  void Add(const String& name, const void* data, uint32_t size, uint8_t padding = 0);
  // The whole archive; false when it cannot be described (more than 4 GiB, a name over 65535 bytes).
  bool Build(std::vector<uint8_t>* archive) const;
  // Writes the archive to a file through a temporary file that replaces it only when complete.
  bool WriteFile(const String& path) const;

 private:
  struct Item {
    String name;
    std::vector<uint8_t> data;
    uint8_t padding = 0;
  };
  std::vector<Item> items_;
};

}  // namespace kovo::stream
