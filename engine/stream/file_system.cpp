/*
 * Wraps POSIX calls for testing, listing, timing, creating and deleting files and folders, and
 * holds the path text helpers they share. RemoveFile and the file time functions lower-case the
 * file name before the system call, while the existence tests and listings take names as given.
 * Failures come back as false or an empty list, and no state is kept between calls.
 */
#include "engine/stream/file_system.h"

#include "host/atomic_write.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace kovo::stream {
namespace {

// Includes the terminating null, so the longest path accepted has 1023 characters.
constexpr size_t kPathBufferSize = 1024;

// Stats the path with one trailing separator removed; false for empty or too long paths.
bool StatPrepared(const String& path, struct stat* info) {
  const uint32_t length = path.Length();
  if (length == 0 || length >= kPathBufferSize) return false;
  char buffer[kPathBufferSize];
  std::memcpy(buffer, path.c_str(), length + 1);
  // A lone "/" is kept, as stripping it would leave an empty path.
  if (length > 1 && (buffer[length - 1] == '/' || buffer[length - 1] == '\\')) buffer[length - 1] = '\0';
  return ::stat(buffer, info) == 0;
}

// Gives bare names without the folder, in the order readdir yields them, which is not sorted. A
// folder that cannot be opened looks the same as an empty one.
std::vector<String> ListEntries(const String& folder, bool wantDirectories) {
  std::vector<String> names;
  DIR* directory = ::opendir(folder.IsEmpty() ? "." : folder.c_str());
  if (directory == nullptr) return names;
  std::string base = folder.ToStdString();
  if (!base.empty() && base.back() != '/') base += '/';
  while (const dirent* entry = ::readdir(directory)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    bool isDirectory;
    // Some file systems do not report a type, and a link reports only that it is one. Both need
    // stat, which follows links: a link to a folder counts as a folder, and a broken link is
    // listed among the files.
    if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK) {
      isDirectory = entry->d_type == DT_DIR;
    } else {
      struct stat info;
      const std::string full = base + entry->d_name;
      isDirectory = ::stat(full.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    }
    if (isDirectory == wantDirectories) names.emplace_back(entry->d_name);
  }
  ::closedir(directory);
  return names;
}

}  // namespace

// Lowers ASCII letters after the last "/", so "Data/Maps/Town.BIN" becomes "Data/Maps/town.bin". A
// backslash is no separator here: without any "/" the whole text is lowered. Null stays null.
String LowerFileName(const String& path) {
  if (path.IsNull()) return String();
  std::string text = path.ToStdString();
  const size_t slash = text.rfind('/');
  for (size_t i = slash == std::string::npos ? 0 : slash; i < text.size(); ++i) {
    if (text[i] >= 'A' && text[i] <= 'Z') text[i] = static_cast<char>(text[i] - 'A' + 'a');
  }
  return String(std::string_view(text));
}

// Turns backslashes into "/" and folds runs of them into one: "a\b//c/" becomes "a/b/c/". A
// trailing separator is kept.
String NormalizePath(const String& path) {
  std::string text;
  text.reserve(path.Length());
  for (char c : path.View()) {
    if (c == '\\') c = '/';
    if (c == '/' && !text.empty() && text.back() == '/') continue;
    text += c;
  }
  return String(std::string_view(text));
}

bool DirectoryExists(const String& path) {
  struct stat info;
  return StatPrepared(path, &info) && S_ISDIR(info.st_mode);
}

// Anything that exists and is not a folder counts, devices and pipes included.
bool FileExists(const String& path) {
  struct stat info;
  return StatPrepared(path, &info) && !S_ISDIR(info.st_mode);
}

std::vector<String> ListFiles(const String& folder, const String& /*pattern*/) { return ListEntries(folder, false); }

std::vector<String> ListDirectories(const String& folder) { return ListEntries(folder, true); }

bool RemoveFile(const String& path) { return ::unlink(LowerFileName(path).c_str()) == 0; }

bool GetFileTime(const String& path, int32_t* time) {
  struct stat info;
  if (::stat(LowerFileName(path).c_str(), &info) != 0) return false;
  // A null time turns the call into a plain existence test.
  if (time != nullptr) *time = static_cast<int32_t>(info.st_mtime);
  return true;
}

bool SetFileTime(const String& path, int32_t time) {
  struct utimbuf times;
  times.actime = time;
  times.modtime = time;
  return ::utime(LowerFileName(path).c_str(), &times) == 0;
}

// True when at least one folder was created, so a path that already exists in full gives false.
bool MakeDirectories(const String& path) {
  // The added "/" makes the last part end in a separator like the others: "a/b" is walked as "a",
  // then "a/b".
  const std::string text = NormalizePath(String(path.ToStdString() + "/")).ToStdString();
  bool created = false;
  for (size_t slash = text.find('/'); slash != std::string::npos; slash = text.find('/', slash + 1)) {
    if (slash == 0) continue;  // the root itself
    const std::string prefix = text.substr(0, slash);
    struct stat info;
    if (::stat(prefix.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) continue;
    if (::mkdir(prefix.c_str(), 0777) == 0) created = true;
  }
  return created;
}

// Not recursive: only files directly inside are unlinked, and rmdir refuses a folder that still
// holds anything. The result is that of rmdir, not of the single removals.
bool DeleteDirectory(const String& folder) {
  const String root = NormalizePath(String(folder.ToStdString() + "/"));
  const std::vector<String> files = ListFiles(root, String("*"));
  std::printf("Deleting directory %s(%u): ", root.c_str(), static_cast<unsigned>(files.size()));
  uint32_t removed = 0;
  for (const String& name : files) {
    if (::unlink((root.ToStdString() + String::ToLower(name).ToStdString()).c_str()) == 0) ++removed;
  }
  std::printf("%u\n", removed);
  std::fflush(stdout);
  return ::rmdir(root.c_str()) == 0;
}

bool SyncDirectory(const String& folder) {
  return host::SyncFolder(folder.c_str());
}

// "a/b.txt" gives "a", "/b.txt" gives "/" and "b.txt" gives ".", so the result can always be
// opened as a folder name.
String FolderOf(const String& path) {
  const int32_t slash = path.FindLast('/');
  if (slash < 0) return String(".");
  if (slash == 0) return String("/");
  return String(path.c_str(), path.c_str() + slash);
}

}  // namespace kovo::stream
