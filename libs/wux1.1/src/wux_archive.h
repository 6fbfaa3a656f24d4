#pragma once

// Archives the audio file system mounts: the zip-style package (local headers or an appended
// directory block), the hashed package (sorted 64-bit name hashes) and the folder mount (known file
// names mapped to disk paths). An archive answers which file, and which byte range of it, holds a
// name; it keeps no file open.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "libs/wux1.1/src/wux_filesystem.h"
#include "libs/wux1.1/src/wux_linear_allocator.h"

namespace wux {

class Archive {
 public:
  virtual ~Archive() = default;
  // The member's (offset, size) in the package file, shifted and clipped by its range.
  virtual bool Find(const char* name, int32_t* offset, int32_t* size) = 0;
  // The file to open for the name and where in it the member lies.
  virtual bool Resolve(const char* name, std::string* path, Placement* placement) = 0;
  virtual const char* GetFilePath() const = 0;
  virtual const char* GetName() const = 0;
  virtual bool IsValid() const = 0;
  virtual int GetCount() const = 0;
  // 1 for the hashed package, 0 for the others.
  virtual int GetKind() const { return 0; }
};

// MurmurHash2 (multiplier 0x5BD1E995) of the bytes as they are.
uint32_t MurmurHash2(const void* key, int length, uint32_t seed);
// Both name hashes at once over the name with ASCII capitals lowered.
void HashName(const char* name, uint32_t seed1, uint32_t seed2, uint32_t* hash1, uint32_t* hash2);

// Clips (offset, size) of a member to a range and shifts it by the range's offset, in 64 bits;
// false when the result does not fit the 32-bit placement.
bool PlaceInRange(const FileRange& range, uint32_t offset, uint32_t size, int32_t* placedOffset,
                  int32_t* placedSize);

class ZipArchive : public Archive {
 public:
  struct Header {
    uint32_t dataOffset = 0;
    uint32_t signature = 0;
    uint16_t version = 0;
    uint16_t flags = 0;
    uint16_t method = 0;
    uint16_t time = 0;
    uint16_t date = 0;
    uint32_t crc32 = 0;
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;
    uint16_t nameLength = 0;
    uint16_t extraLength = 0;
  };
  struct Entry {
    std::string fullName;
    std::string key;
    std::string directory;
    Header header;
  };

  // Reads the package from `file` (positioned anywhere; used only here).
  ZipArchive(FileInterface& file, const FileRange& range, bool lowerCase, bool ignorePaths, const char* name);

  bool Find(const char* name, int32_t* offset, int32_t* size) override;
  bool Resolve(const char* name, std::string* path, Placement* placement) override;
  const char* GetFilePath() const override { return path_.c_str(); }
  const char* GetName() const override { return name_.c_str(); }
  bool IsValid() const override { return valid_; }
  int GetCount() const override { return static_cast<int>(entries_.size()); }
  bool HasDirectoryBlock() const { return directoryBlock_; }

 private:
  bool ReadDirectoryBlock(FileInterface& file, int64_t packageSize, uint32_t blockLength);
  void ScanLocalHeaders(FileInterface& file, int64_t packageSize);
  void AddEntry(const std::string& storedName, const Header& header, int64_t packageSize);

  std::string path_;
  std::string name_;
  FileRange range_;
  bool lowerCase_;
  bool ignorePaths_;
  std::map<std::string, Entry> entries_;
  bool valid_ = false;
  bool directoryBlock_ = false;
};

class HashedArchive : public Archive {
 public:
  static constexpr int kHeaderSize = 128;

  struct Entry {
    uint32_t hash1;
    uint32_t hash2;
    uint32_t size;
    uint32_t dataOffset;
  };

  HashedArchive(FileInterface& file, const FileRange& range, bool keepPaths, bool loadNames, bool loadFlags,
                const char* name);

  bool Find(const char* name, int32_t* offset, int32_t* size) override;
  bool Resolve(const char* name, std::string* path, Placement* placement) override;
  const char* GetFilePath() const override { return dataAvailable_ ? path_.c_str() : ""; }
  const char* GetName() const override { return dataAvailable_ ? name_.c_str() : ""; }
  bool IsValid() const override { return dataAvailable_; }
  int GetCount() const override { return dataAvailable_ ? static_cast<int>(count_) : 0; }
  int GetKind() const override { return 1; }
  // Marks an entry unfindable (only with the flag table).
  void SetFlag(uint32_t index, uint8_t flag);
  // The stored name of entry `index` (only with the name table), or null.
  const char* GetEntryName(uint32_t index) const;

 private:
  bool dataAvailable_ = false;
  bool keepPaths_;
  bool hasFlags_ = false;
  bool hasNames_ = false;
  LinearAllocator tables_;
  uint32_t count_ = 0;
  Entry* entries_ = nullptr;
  std::string path_;
  std::string name_;
  FileRange range_;
  uint32_t seed1_ = 0;
  uint32_t seed2_ = 0;
  uint32_t* nameOffsets_ = nullptr;
  char* names_ = nullptr;
  uint32_t namesSize_ = 0;
  uint8_t* flags_ = nullptr;
};

class FolderArchive : public Archive {
 public:
  static constexpr uint32_t kSeed1 = 444444444;
  static constexpr uint32_t kSeed2 = 314159265;

  FolderArchive(const char* folder, int count, const char* const* names, bool keepPaths, const char* name);

  bool Find(const char*, int32_t*, int32_t*) override { return false; }
  bool Resolve(const char* name, std::string* path, Placement* placement) override;
  const char* GetFilePath() const override { return folder_.c_str(); }
  const char* GetName() const override { return name_.c_str(); }
  bool IsValid() const override { return true; }
  int GetCount() const override { return static_cast<int>(entries_.size()); }

 private:
  struct Entry {
    uint32_t hash1;
    uint32_t hash2;
    uint32_t pathOffset;
  };
  std::vector<char> names_;
  std::vector<Entry> entries_;
  std::string folder_;
  std::string name_;
  bool keepPaths_;
};

}  // namespace wux
