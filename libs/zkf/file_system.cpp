/*
 * Turns a caller's path and open flags into the path to open and the flags to open it with.
 * Location folders, mounts and the provider belong to one FileSystem object and are used without a
 * lock, so set them before other threads resolve paths. Remaps, search folders, the bare-name
 * switch and the checked-file list are shared by the whole process behind one mutex. ResolvePath
 * works in a fixed order: lower-casing, location folder, remap, mount or join, length check. It
 * consults neither the search folders nor the CRC list, which callers query separately.
 */
#include "libs/zkf/file_system.h"

#include <zlib.h>

#include <cctype>
#include <cstdlib>

#include "libs/zkf/log.h"
#include "host/host.h"
#include "host/system_info.h"

namespace zkf {

namespace {

class Lock {
 public:
  explicit Lock(Mutex& mutex) : mutex_(mutex) { mutex_.Lock(); }
  ~Lock() { mutex_.Unlock(); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  Mutex& mutex_;
};

// The process-wide tables of the file layer.
struct Shared {
  Mutex mutex{Mutex::kRecursive};
  std::map<std::string, std::string> remaps;
  // True exactly when remaps has entries, so ResolvePath can skip building a lookup key.
  bool remapsExist = false;
  std::string searchFolders[kMaxSearchFolders];
  bool searchEnabled = false;
  bool bareNameFirst = false;
  std::map<std::string, uint32_t> checked;
};

// The tables are built on the first call, so static initialisers elsewhere can register entries.
Shared& GetShared() {
  static Shared shared;
  return shared;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Strips repeated prefixes: "././a" becomes "a", while "../a" and ".hidden" stay whole.
std::string SkipDotSlash(const std::string& path) {
  size_t start = 0;
  while (path.size() >= start + 2 && path[start] == '.' && IsSeparator(path[start + 1])) start += 2;
  return path.substr(start);
}

}  // namespace

std::string JoinPath(const std::vector<std::string>& parts) {
  std::string joined;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    if (joined.empty()) {
      joined = part;
      // Slashes are trimmed on both sides of the seam, so "a/" and "/b" give "a/b". The first part
      // keeps its leading slash, and a lone "/" followed by "x" still gives "/x".
      continue;
    }
    while (!joined.empty() && joined.back() == '/') joined.pop_back();
    size_t skip = 0;
    while (skip < part.size() && part[skip] == '/') ++skip;
    joined += '/';
    joined += part.substr(skip);
  }
  if (joined.size() > 1 && joined.back() == '/') joined.pop_back();
  return joined;
}

// The character after the prefix must be a separator: "data/x" is in "data", "database" is not. An
// empty folder contains nothing.
bool IsInFolder(const std::string& path, const std::string& folder) {
  if (folder.empty() || path.compare(0, folder.size(), folder) != 0) return false;
  return path.size() == folder.size() || IsSeparator(folder.back()) || IsSeparator(path[folder.size()]);
}

FileSystem::FileSystem() { locations_[kLocationWorking] = ""; }

void FileSystem::UseHostFolders(const kovo::host::Host& host) {
  locations_[kLocationDocuments] = kovo::platform::GetDocumentsPath();
  locations_[kLocationCaches] = kovo::platform::GetCachesPath();
  locations_[kLocationResources] = host.GetResourcesFolder();
  const char* temporary = std::getenv("TMPDIR");
  locations_[kLocationTemporary] = temporary != nullptr && *temporary != '\0' ? temporary : "/tmp";
  locations_[kLocationWorking] = "";
}

void FileSystem::SetLocationFolder(uint32_t location, const std::string& folder) {
  locations_[location & kFileLocationMask] = folder;
}

// A location that was never set gives an empty folder, which leaves relative paths relative to the
// working folder.
std::string FileSystem::GetLocationFolder(uint32_t flags) const {
  auto it = locations_.find(flags & kFileLocationMask);
  return it != locations_.end() ? it->second : std::string();
}

void FileSystem::AddMount(const std::string& name, const std::string& target, uint32_t flags) {
  mounts_[name] = Mount{target, flags};
}

// The 64-bit result keeps -1 distinct from every 32-bit flag value. On failure resolved is left
// untouched.
int64_t FileSystem::ResolvePath(const std::string& input, uint32_t flags, std::string* resolved) const {
  std::string path = input;
  // Only the caller's path is lowered, not folders, targets or remapped paths. With this on, remap
  // keys and mount names must be registered in lower case to match.
  if (lowerCase_) {
    for (char& c : path) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  std::string folder;
  if ((flags & kFileLocationMask) == kLocationProvided) {
    if (provider_ == nullptr || !provider_(flags, &folder)) folder.clear();
    if (folder.size() >= kMaxPath) {
      Report("FileSystem::ResolvePath: the provided folder does not fit: %s", input.c_str());
      return -1;
    }
  } else {
    folder = GetLocationFolder(flags);
  }

  {
    Shared& shared = GetShared();
    Lock lock(shared.mutex);
    if (shared.remapsExist) {
      // Remap keys are relative to the location folder: with folder "/data", both "./a/b.png" and
      // "/data/a/b.png" look up "a/b.png".
      std::string key = SkipDotSlash(path);
      if (IsInFolder(key, folder)) {
        key = key.substr(folder.size());
        if (!key.empty() && IsSeparator(key.front())) key.erase(0, 1);
      }
      auto it = shared.remaps.find(key);
      if (it != shared.remaps.end()) {
        // The replacement still goes through the steps below, so a relative one gets the location
        // folder in front.
        path = it->second;
        flags |= kFileScrambled | kFileCheckCrc;
      }
    }
  }

  std::string result;
  // A drive-letter path or one already inside the folder is taken as it is; joining would put the
  // folder in front twice.
  if ((path.size() >= 2 && path[1] == ':') || IsInFolder(path, folder)) {
    result = path;
  } else if (!path.empty() && path[0] == '/') {
    // With folder "/data" and mount "ui" targeting "skin", "/ui/icons/a.png" splits into "ui" and
    // "icons/a.png" and gives "/data/skin/icons/a.png". An unknown first component means an
    // ordinary absolute path.
    size_t end = path.find('/', 1);
    std::string name = path.substr(1, end == std::string::npos ? std::string::npos : end - 1);
    auto mount = mounts_.find(name);
    if (mount != mounts_.end()) {
      std::string rest = end == std::string::npos ? std::string() : path.substr(end + 1);
      result = JoinPath({folder, mount->second.target, rest});
      flags |= mount->second.flags;
    } else {
      result = path;
    }
  } else {
    result = JoinPath({folder, SkipDotSlash(path)});
  }
  // The limit counts the terminator, so 2047 characters is the longest result accepted.
  if (result.size() >= kMaxPath) {
    Report("FileSystem::ResolvePath: the path does not fit %zu bytes: %.64s...", kMaxPath, input.c_str());
    return -1;
  }
  *resolved = std::move(result);
  return flags;
}

void FileSystem::SetRemap(const std::string& virtualPath, const std::string& realPath) {
  Shared& shared = GetShared();
  Lock lock(shared.mutex);
  shared.remaps[virtualPath] = realPath;
  shared.remapsExist = true;
}

void FileSystem::ClearRemaps() {
  Shared& shared = GetShared();
  Lock lock(shared.mutex);
  shared.remaps.clear();
  shared.remapsExist = false;
}

// Setting an empty folder frees the slot, since GetSearchFolders skips empty ones.
bool FileSystem::SetSearchFolder(size_t index, const std::string& folder) {
  if (index >= kMaxSearchFolders || folder.size() >= kMaxSearchFolder) {
    Report("FileSystem::SetSearchFolder: refused folder %zu: %s", index, folder.c_str());
    return false;
  }
  Shared& shared = GetShared();
  Lock lock(shared.mutex);
  shared.searchFolders[index] = folder;
  return true;
}

void FileSystem::SetSearchFoldersEnabled(bool enabled) {
  Shared& shared = GetShared();
  Lock lock(shared.mutex);
  shared.searchEnabled = enabled;
}

// Returns copies in index order, so the caller can walk them after the lock is released.
std::vector<std::string> FileSystem::GetSearchFolders() {
  Shared& shared = GetShared();
  Lock lock(shared.mutex);
  std::vector<std::string> folders;
  if (!shared.searchEnabled) return folders;
  for (const std::string& folder : shared.searchFolders) {
    if (!folder.empty()) folders.push_back(folder);
  }
  return folders;
}

void FileSystem::SetBareNameFirst(bool enabled) {
  Shared& shared = GetShared();
  Lock lock(shared.mutex);
  shared.bareNameFirst = enabled;
}

bool FileSystem::IsBareNameFirst() {
  Shared& shared = GetShared();
  Lock lock(shared.mutex);
  return shared.bareNameFirst;
}

void FileSystem::AddCheckedFile(const std::string& path, uint32_t crc) {
  Shared& shared = GetShared();
  Lock lock(shared.mutex);
  shared.checked[path] = crc;
}

void FileSystem::ClearCheckedFiles() {
  Shared& shared = GetShared();
  Lock lock(shared.mutex);
  shared.checked.clear();
}

// The path must equal the listed string exactly; nothing is normalised here. A null crc asks only
// about presence.
bool FileSystem::FindCheckedFile(const std::string& path, uint32_t* crc) {
  Shared& shared = GetShared();
  Lock lock(shared.mutex);
  auto it = shared.checked.find(path);
  if (it == shared.checked.end()) return false;
  if (crc != nullptr) *crc = it->second;
  return true;
}

bool IsCheckedFile(const std::string& path) { return FileSystem::FindCheckedFile(path, nullptr); }

bool CheckFileCrc(const std::string& path, const void* data, size_t length) {
  uint32_t expected = 0;
  if (!FileSystem::FindCheckedFile(path, &expected)) return true;
  uLong crc = crc32(0L, Z_NULL, 0);
  const Bytef* bytes = static_cast<const Bytef*>(data);
  while (length > 0) {
    // zlib takes a 32-bit length, so larger data is fed in pieces of at most 1 GiB, carrying the
    // running value along.
    uInt piece = length > (1u << 30) ? (1u << 30) : static_cast<uInt>(length);
    crc = crc32(crc, bytes, piece);
    bytes += piece;
    length -= piece;
  }
  return static_cast<uint32_t>(crc) == expected;
}

}  // namespace zkf
