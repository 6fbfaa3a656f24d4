/*
 * Turns the cache's path texts into POSIX calls. Each function that touches the disk first passes
 * its path through NormalizePath, so callers may mix separators. The existence tests share StatOf,
 * and the two listings share List, which sorts entries by what stat says of them. Failures come
 * back as false or as a CacheResult.
 */
#include "social_framework/file_system.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>

#include "host/system_info.h"

namespace socialframework {
namespace {

// The process umask takes bits away from this: with a umask of 022 a new folder gets 0755.
constexpr mode_t kFolderMode = 0777;

// The normalised path without one trailing separator, as stat wants it.
std::string StatPath(const std::string& path) {
  std::string trimmed = NormalizePath(path);
  // Runs are already collapsed, so one pop is enough: "a//" is "a/" here and becomes "a". The size
  // test keeps the root "/" whole.
  if (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  return trimmed;
}

bool StatOf(const std::string& path, struct stat& info) {
  if (path.empty()) return false;
  return ::stat(StatPath(path).c_str(), &info) == 0;
}

// Appends to names without clearing it, and leaves it alone when the folder cannot be opened.
CacheResult List(const std::string& folder, bool wantDirectories, std::vector<std::string>& names) {
  CacheResult result;
  DIR* dir = ::opendir(NormalizePath(folder).c_str());
  if (dir == nullptr) {
    result.code = CacheResult::kFolderUnreadable;
    result.message = "Could not open folder " + folder;
    return result;
  }
  const std::string base = NormalizePath(folder + "/");
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (IsDirectory(base + name) == wantDirectories) names.push_back(name);
  }
  ::closedir(dir);
  return result;
}

}  // namespace

std::string NormalizePath(const std::string& path) {
  std::string out;
  out.reserve(path.size());
  for (char c : path) {
    if (c == '\\') c = '/';
    // The separator is converted before this test, so a mixed run such as "a\/b" also ends as
    // "a/b".
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out.push_back(c);
  }
  return out;
}

std::string CachesFolderPath() {
  std::string folder = kovo::platform::GetCachesPath();
  if (folder.empty() || folder.back() != '/') folder.push_back('/');
  return folder;
}

std::string CachePath(const std::string& name) { return CachesFolderPath() + "/" + name; }

bool PathExists(const std::string& path) {
  struct stat info;
  return StatOf(path, info);
}

bool IsFile(const std::string& path) {
  struct stat info;
  return StatOf(path, info) && !S_ISDIR(info.st_mode);
}

bool IsDirectory(const std::string& path) {
  struct stat info;
  return StatOf(path, info) && S_ISDIR(info.st_mode);
}

bool RemoveFile(const std::string& path) { return std::remove(NormalizePath(path).c_str()) == 0; }

bool MakeDirectories(const std::string& path) {
  const std::string full = NormalizePath(path + "/");
  bool created = false;
  // Each slash ends one prefix: "/a/b/" gives "", "/a" and "/a/b", parents first as mkdir needs
  // them. A failed mkdir does not stop the loop, so false can mean that all existed or that none
  // could be made.
  for (size_t slash = full.find('/'); slash != std::string::npos; slash = full.find('/', slash + 1)) {
    const std::string prefix = full.substr(0, slash);
    if (prefix.empty() || IsDirectory(prefix)) continue;
    if (::mkdir(prefix.c_str(), kFolderMode) == 0) created = true;
  }
  return created;
}

CacheResult ListFiles(const std::string& folder, std::vector<std::string>& names) {
  return List(folder, false, names);
}

CacheResult ListDirectories(const std::string& folder, std::vector<std::string>& names) {
  return List(folder, true, names);
}

CacheResult GetFileSize(const std::string& path, uint64_t& size) {
  CacheResult result;
  FILE* file = std::fopen(NormalizePath(path).c_str(), "rb");
  if (file == nullptr) {
    result.code = CacheResult::kFileUnreadable;
    result.message = "Could not open file " + path;
    return result;
  }
  std::fseek(file, 0, SEEK_END);
  const long length = std::ftell(file);
  std::fclose(file);
  // ftell gives -1 on failure, which the cast alone would turn into a huge size; it is reported as
  // 0.
  size = length > 0 ? static_cast<uint64_t>(length) : 0;
  return result;
}

}  // namespace socialframework
