#pragma once

// Path resolution of the framework's file layer: location folders, named mount points, the
// process-wide remapping table of virtual paths, the extra search folders, the bare-name switch
// and the list of files whose CRC-32 is checked when they are opened.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "libs/zkf/mutex.h"

namespace kovo::host {
class Host;
}

namespace zkf {

// Open flags.
inline constexpr uint32_t kFileRead = 0x1;
inline constexpr uint32_t kFileWrite = 0x2;
inline constexpr uint32_t kFileAppend = 0x4;  // keep the position at the end
inline constexpr uint32_t kFileTruncate = 0x8;
inline constexpr uint32_t kFileCreate = 0x10;
inline constexpr uint32_t kFileBareNameFirst = 0x80;
inline constexpr uint32_t kFileLocationMask = 0x1C00;
inline constexpr uint32_t kLocationDocuments = 0x400;
inline constexpr uint32_t kLocationCaches = 0x800;
inline constexpr uint32_t kLocationResources = 0xC00;
inline constexpr uint32_t kLocationTemporary = 0x1000;
inline constexpr uint32_t kLocationProvided = 0x1800;  // asked from the location provider
inline constexpr uint32_t kLocationWorking = 0;
inline constexpr uint32_t kFileScrambled = 0x40000;
inline constexpr uint32_t kFileCheckCrc = 0x80000;

// The longest path, terminator included; a longer one fails instead of being cut.
inline constexpr size_t kMaxPath = 2048;
inline constexpr size_t kMaxSearchFolders = 8;
inline constexpr size_t kMaxSearchFolder = 64;  // characters, terminator included

// Joins the non-empty parts with one "/" between them; no "/" at the very end.
std::string JoinPath(const std::vector<std::string>& parts);
// True when path is folder itself or lies inside it (whole components).
bool IsInFolder(const std::string& path, const std::string& folder);

class FileSystem {
 public:
  // Writes the folder for the flags into folder (at most kMaxPath bytes); false when none.
  using LocationProvider = bool (*)(uint32_t flags, std::string* folder);

  FileSystem();
  // Documents and caches from the platform, resources from the host, the system's temporary
  // folder, and the working folder.
  void UseHostFolders(const kovo::host::Host& host);
  void SetLocationFolder(uint32_t location, const std::string& folder);
  std::string GetLocationFolder(uint32_t flags) const;
  void SetLocationProvider(LocationProvider provider) { provider_ = provider; }
  void SetLowerCase(bool lowerCase) { lowerCase_ = lowerCase; }
  // "/name/rest" resolves to location folder + target + rest with the flags added.
  void AddMount(const std::string& name, const std::string& target, uint32_t flags);

  // The path as the file layer opens it, and the flags with the resolver's additions; -1 when
  // the result (or the provider's folder) does not fit kMaxPath.
  int64_t ResolvePath(const std::string& path, uint32_t flags, std::string* resolved) const;

  // Process-wide parts.
  static void SetRemap(const std::string& virtualPath, const std::string& realPath);
  static void ClearRemaps();
  // False (logged) for an index past 8 or a folder that does not fit 64 bytes.
  static bool SetSearchFolder(size_t index, const std::string& folder);
  static void SetSearchFoldersEnabled(bool enabled);
  static std::vector<std::string> GetSearchFolders();  // empty when switched off
  static void SetBareNameFirst(bool enabled);
  static bool IsBareNameFirst();
  static void AddCheckedFile(const std::string& path, uint32_t crc);
  static void ClearCheckedFiles();
  static bool FindCheckedFile(const std::string& path, uint32_t* crc);

 private:
  struct Mount {
    std::string target;
    uint32_t flags;
  };
  std::map<uint32_t, std::string> locations_;
  std::map<std::string, Mount> mounts_;
  LocationProvider provider_ = nullptr;
  bool lowerCase_ = false;
};

// True when the path is in the checked-file list.
bool IsCheckedFile(const std::string& path);
// True when the path is not listed or the CRC-32 of the data equals the listed value.
bool CheckFileCrc(const std::string& path, const void* data, size_t length);

}  // namespace zkf
