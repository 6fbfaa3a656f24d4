#pragma once

// The file-system functions of the framework's disk cache. Paths are texts; "\" counts as "/".

#include <cstdint>
#include <string>
#include <vector>

namespace socialframework {

// The outcome of a cache operation: 0, or the cache's error code with a message.
struct CacheResult {
  static constexpr int32_t kFolderUnreadable = 12001;
  static constexpr int32_t kFileUnreadable = 12002;

  int32_t code = 0;
  std::string message;
  bool IsOk() const { return code == 0; }
};

// Every "\" made "/", then runs of "/" collapsed into one.
std::string NormalizePath(const std::string& path);
// The engine's caches folder, ending in "/".
std::string CachesFolderPath();
std::string CachePath(const std::string& name);

bool PathExists(const std::string& path);
bool IsFile(const std::string& path);
bool IsDirectory(const std::string& path);
bool RemoveFile(const std::string& path);
// Creates every missing folder of the path; true when at least one was created.
bool MakeDirectories(const std::string& path);
// Append the names of the folder's files, or of its sub-folders ("." and ".." left out).
CacheResult ListFiles(const std::string& folder, std::vector<std::string>& names);
CacheResult ListDirectories(const std::string& folder, std::vector<std::string>& names);
CacheResult GetFileSize(const std::string& path, uint64_t& size);

}  // namespace socialframework
