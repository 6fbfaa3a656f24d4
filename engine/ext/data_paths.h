#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/interned_string.h"

namespace kovo::stream {
class IStream;
}  // namespace kovo::stream

namespace kovo {

// The application's read-only data folders: mounts bundle folders with the stream manager, each
// with its downloaded, decompressed package (folder + ".dcmp") beside it, opens and loads files
// through the mounts, and tells where menus, data libraries and text tables are taken from,
// preferring downloaded copies in the caches folder. One instance, made by the game at start.
class DataPaths {
 public:
  // Mode of a mount: kFront puts each new mount at the front of the search list; any other value
  // appends at the end.
  static constexpr int kEnd = 0;
  static constexpr int kFront = 1;
  static constexpr const char* kPatternSeparators = "|";
  static constexpr const char* kPackageSuffix = ".dcmp";

  DataPaths();
  virtual ~DataPaths();
  DataPaths(const DataPaths&) = delete;
  DataPaths& operator=(const DataPaths&) = delete;

  // The instance, or null when none exists.
  static DataPaths* Get();

  // "cfg" then "data", each with "*" at the end of the list.
  void MountDefaults();
  // The folder's package (at its root), then the folder itself; false when the package could not
  // be made, in which case nothing is mounted. A folder with neither a package nor files on disk
  // is logged once by name.
  bool Mount(const String& folder, const String& patterns, int mode);
  // Registers the package folder + ".dcmp" (empty when the file is missing) and mounts its
  // sub-path once per pattern.
  bool MountPackage(const String& folder, const String& subPath, const String& patterns, int mode);
  // Mounts the folder once per pattern; a missing folder is logged once and mounts nothing. A
  // remote folder ("host://folder") is mounted unchecked.
  bool MountFolder(const String& folder, const String& patterns, int mode);

  // A new, unopened stream owned by the caller: the registered packages by bare name first, then
  // the mounts; null when no mount holds the name.
  stream::IStream* OpenFile(const String& name);
  // The whole file with a zero byte after it (freed with kovo::Free), and its size; null for a
  // missing or empty file, one larger than maxBytes (the largest its format holds; never above
  // kMaxLoadSize), checked before it is read, or one that could not be read whole.
  char* LoadFile(const String& name, uint32_t* size = nullptr, uint32_t maxBytes = kMaxLoadSize);

  std::string GetMenuPath(const char* fileName) const;
  // The caches folder's lower-case copy of the library when it can be opened, else the bundle's.
  std::string GetDataLibraryPath(const char* libraryName) const;
  // The caches folder's text folder when it holds the English table, else the text package when
  // it exists, else the bundle's text folder.
  std::string GetTextSourcePath() const;

  // Biggest file LoadFile reads.
  static constexpr uint32_t kMaxLoadSize = 512u << 20;
};

}  // namespace kovo
