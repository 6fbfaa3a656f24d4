/*
 * Opens a file first and then judges the descriptor it got, so the type and size checked belong to
 * the very file that is read. ReadRegularFile builds on OpenRegularFile and closes the descriptor
 * itself; other callers of OpenRegularFile own what they get. Refusals are recorded through
 * Refuse, then worded by DescribeRefusal and kept from being repeated by IsFirstRefusal.
 */
#include "host/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>

namespace kovo::host {
namespace {

// Returns literals, so RegularFileError can keep the pointer. "a link" can come only from lstat,
// as stat and fstat do not report links.
const char* KindOf(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISLNK(mode)) return "a link";
  return "no plain file";
}

// Returns -1 so that OpenRegularFile can refuse and return in one statement.
int Refuse(RegularFileError* error, FileRefusal refusal, int code, const char* kind = "", int64_t size = -1,
           int64_t limit = -1) {
  if (error != nullptr) *error = RegularFileError{refusal, code, kind, size, limit};
  return -1;
}

}  // namespace

int OpenRegularFile(const char* path, int64_t maxBytes, RegularFileError* error, int64_t* size, bool followLinks,
                    int64_t* modified) {
  // Cleared first, so that a success leaves kNone and not the reason of an earlier call.
  if (error != nullptr) *error = RegularFileError{};
  // Non-blocking, so that opening a FIFO without a writer returns at once; it is refused below.
  int descriptor;
  do {
    // O_NOCTTY keeps a terminal at path from becoming the process's controlling terminal.
    // O_NOFOLLOW concerns the last part of the path only; links among its folders are still
    // followed.
    descriptor = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW));
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) {
    // Kept at once, since the stat below may change errno.
    const int code = errno;
    // A socket cannot be opened at all (ENXIO): it is told as what it is; so is a link not followed.
    struct stat info;
    if (code != ENOENT && (followLinks ? ::stat(path, &info) : ::lstat(path, &info)) == 0 && !S_ISREG(info.st_mode)) {
      return Refuse(error, FileRefusal::kNotRegular, code, KindOf(info.st_mode));
    }
    // ENOTDIR means that a part of the path is no folder, as in "a.txt/b", so nothing can exist
    // there.
    return Refuse(error, code == ENOENT || code == ENOTDIR ? FileRefusal::kMissing : FileRefusal::kUnreadable, code);
  }
  struct stat info;
  if (::fstat(descriptor, &info) != 0) {
    const int code = errno;
    ::close(descriptor);
    return Refuse(error, FileRefusal::kUnreadable, code);
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(descriptor);
    return Refuse(error, FileRefusal::kNotRegular, 0, KindOf(info.st_mode));
  }
  // A file of exactly maxBytes passes.
  if (maxBytes >= 0 && info.st_size > maxBytes) {
    ::close(descriptor);
    return Refuse(error, FileRefusal::kTooLarge, 0, "", info.st_size, maxBytes);
  }
  // O_NONBLOCK stays: a regular file's reads block as they always do, and clearing the flag would
  // cost two more calls on every open.
  if (size != nullptr) *size = info.st_size;
  if (modified != nullptr) *modified = static_cast<int64_t>(info.st_mtime);
  return descriptor;
}

bool ReadRegularFile(const char* path, int64_t maxBytes, std::string* text, RegularFileError* error) {
  text->clear();
  int64_t size = 0;
  const int descriptor = OpenRegularFile(path, maxBytes, error, &size);
  if (descriptor < 0) return false;
  // One byte more than allowed, so that a file that grew meanwhile is seen to be too large.
  const int64_t limit = maxBytes >= 0 ? maxBytes + 1 : INT64_MAX;
  // Sized from the fstat, so that the expected bytes are read straight into the text.
  text->resize(static_cast<size_t>(size));
  int64_t done = 0;
  char piece[4096];
  for (;;) {
    // Once the expected size is reached, reads go to piece; for an unchanged file that read
    // returns 0 and ends the loop. With size 10 and maxBytes 12 the limit is 13: two more bytes
    // are accepted, a third refuses the file.
    const ssize_t got = done < size ? ::read(descriptor, text->data() + done, static_cast<size_t>(size - done))
                                    : ::read(descriptor, piece, static_cast<size_t>(std::min<int64_t>(
                                                                    sizeof(piece), limit - done)));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int code = errno;
      ::close(descriptor);
      text->clear();
      Refuse(error, FileRefusal::kUnreadable, code);
      return false;
    }
    if (got == 0) break;
    if (done >= size) text->append(piece, static_cast<size_t>(got));
    done += got;
    if (done >= limit) {
      ::close(descriptor);
      text->clear();
      Refuse(error, FileRefusal::kTooLarge, 0, "", done, maxBytes);
      return false;
    }
  }
  ::close(descriptor);
  // Cuts the unused end when the file shrank while it was read.
  text->resize(static_cast<size_t>(done));
  return true;
}

// Looks at the path without opening it. False also when stat fails for a reason other than a
// missing file.
bool IsNoPlainFile(const char* path, RegularFileError* error) {
  struct stat info;
  if (::stat(path, &info) != 0 || S_ISREG(info.st_mode)) return false;
  Refuse(error, FileRefusal::kNotRegular, 0, KindOf(info.st_mode));
  return true;
}

bool IsFirstRefusal(const std::string& path, const RegularFileError& error) {
  if (error.refusal == FileRefusal::kNone || error.refusal == FileRefusal::kMissing) return false;
  static std::mutex mutex;
  static std::set<std::pair<std::string, int>> said;
  std::lock_guard<std::mutex> lock(mutex);
  // The key is the path with the kind of refusal: a path first too large and later unreadable is
  // told twice. second is true only when the pair was new.
  return said.emplace(path, static_cast<int>(error.refusal)).second;
}

std::string DescribeRefusal(const RegularFileError& error) {
  switch (error.refusal) {
    case FileRefusal::kNone:
      return std::string();
    case FileRefusal::kMissing:
      return "does not exist";
    case FileRefusal::kNotRegular:
      return std::string("is ") + error.kind + ", not a file";
    // The size is the one fstat gave or, for a file that grew, the bytes read until the limit was
    // hit.
    case FileRefusal::kTooLarge:
      return "is larger than its format allows (" + std::to_string(error.size) + " bytes, at most " +
             std::to_string(error.limit) + ")";
    case FileRefusal::kUnreadable:
      return std::string("cannot be read (") + std::strerror(error.error) + ")";
  }
  return std::string();
}

}  // namespace kovo::host
