/*
 * Replaces a file by writing a temporary beside it, syncing that, and renaming it over the target,
 * so a reader of the target's name finds either the old content or the complete new one. A writer
 * goes through Begin, any number of Appends and then Commit; a failing step passes through Fail,
 * which discards the temporary and fills in the error. Locks on the temporaries let one save clear
 * away leftovers without removing those still in use. A process-wide counter tells how many writes
 * are queued or running, and two hooks let tests observe steps or make them fail.
 */
#include "host/atomic_write.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace kovo::host {
namespace {

// The mode travels with the renamed file, so the target ends up readable and writable by its owner
// only, whatever mode it had before.
constexpr mode_t kPermissions = 0600;

std::atomic<AtomicWriteStepHook> stepHook{nullptr};
std::atomic<AtomicWriteFaultHook> faultHook{nullptr};

void EnterStep(const char* step) {
  // The pointer is loaded once into a local, so a hook cleared by another thread cannot turn null
  // between the test and the call.
  if (const AtomicWriteStepHook hook = stepHook.load(std::memory_order_acquire)) hook(step);
}

// The errno a test's fault hook gives the step, else 0.
int InjectedFault(const char* step, const std::string& path) {
  const AtomicWriteFaultHook hook = faultHook.load(std::memory_order_acquire);
  return hook != nullptr ? hook(step, path.c_str()) : 0;
}
// The characters mkostemp replaces with a unique text.
constexpr const char* kUniquePattern = ".XXXXXX";
// Counts the dot and the six replaced characters.
constexpr size_t kUniqueLength = 7;

int OpenRetrying(const char* path, int flags) {
  int descriptor;
  do {
    // Close-on-exec keeps the descriptor out of programs started meanwhile; an inherited copy
    // would keep a flock held after this process closed its own.
    descriptor = ::open(path, flags | O_CLOEXEC);
  } while (descriptor < 0 && errno == EINTR);
  return descriptor;
}

// "saves/a.dat" gives "saves", "/a.dat" gives "/", and a bare "a.dat" gives ".", so the result can
// always be opened as a folder.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// A temporary of the target named by its file name: "<name>_tmp" (the name earlier saves used)
// or "<name>_tmp.XXXXXX".
bool IsTemporaryOf(const char* entry, const std::string& targetName) {
  const std::string stem = targetName + kTemporarySuffix;
  if (std::strncmp(entry, stem.c_str(), stem.size()) != 0) return false;
  const char* rest = entry + stem.size();
  // For the target "a.dat", "a.dat_tmp" and "a.dat_tmp.Ab12Cd" match, while "a.dat_tmp.bak" does
  // not, its ending being four characters long instead of seven.
  return rest[0] == '\0' || (rest[0] == '.' && std::strlen(rest) == kUniqueLength);
}

// A save in progress holds a lock on its temporary, so only unlocked ones are removed.
void RemoveStaleTemporariesOf(const std::string& path) {
  const std::string folder = FolderOf(path);
  const size_t slash = path.rfind('/');
  const std::string targetName = slash == std::string::npos ? path : path.substr(slash + 1);
  DIR* listing = ::opendir(folder.c_str());
  if (listing == nullptr) return;
  while (const dirent* entry = ::readdir(listing)) {
    if (!IsTemporaryOf(entry->d_name, targetName)) continue;
    const std::string candidate = folder + "/" + entry->d_name;
    // O_NOFOLLOW keeps a symbolic link from leading to some other file, and O_NONBLOCK keeps a
    // FIFO of that name from stalling the open.
    const int descriptor = OpenRetrying(candidate.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    if (descriptor < 0) {
      // ELOOP here means the entry is itself a link; unlink removes the link and leaves what it
      // points to.
      if (errno == ELOOP) ::unlink(candidate.c_str());
      continue;
    }
    struct stat info;
    // Anything but a regular file is left alone. The lock attempt does not wait: failure means
    // another descriptor holds the lock, so the file stays.
    if (::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) && ::flock(descriptor, LOCK_EX | LOCK_NB) == 0) {
      ::unlink(candidate.c_str());
    }
    ::close(descriptor);
  }
  ::closedir(listing);
}

// Creates a new, unique temporary beside the target, locked for this save; -1 with errno set on
// failure. The name is left in temporary.
int CreateTemporary(const std::string& path, std::string& temporary) {
  // Being in the target's own folder keeps the later rename within one file system, which rename
  // requires. mkostemp writes the unique characters into this string in place.
  temporary = path + kTemporarySuffix + kUniquePattern;
  int descriptor;
  do {
    descriptor = ::mkostemp(temporary.data(), O_CLOEXEC);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) return -1;
  if (::fchmod(descriptor, kPermissions) != 0 || ::flock(descriptor, LOCK_EX) != 0) {
    // close and unlink may overwrite errno, so the original cause is saved and put back for the
    // caller.
    const int error = errno;
    ::close(descriptor);
    ::unlink(temporary.c_str());
    errno = error;
    return -1;
  }
  return descriptor;
}

// Counts live QueuedAtomicWrite objects as well as writers that have begun, so a file covered by
// both counts twice; zero means neither exists.
std::atomic<int> writesInProgress{0};

}  // namespace

int AtomicWritesInProgress() { return writesInProgress.load(std::memory_order_acquire); }

QueuedAtomicWrite::QueuedAtomicWrite() { writesInProgress.fetch_add(1, std::memory_order_acq_rel); }

QueuedAtomicWrite::~QueuedAtomicWrite() { writesInProgress.fetch_sub(1, std::memory_order_acq_rel); }

void AtomicFileWriter::EndSaving() {
  // Fail, Abort and Commit can all lead here for one save; the flag makes sure its count is taken
  // back only once.
  if (!saving_) return;
  saving_ = false;
  writesInProgress.fetch_sub(1, std::memory_order_acq_rel);
}

void RemoveStaleTemporaries(const char* path) { RemoveStaleTemporariesOf(path); }

void SetAtomicWriteStepHook(AtomicWriteStepHook hook) { stepHook.store(hook, std::memory_order_release); }
void SetAtomicWriteFaultHook(AtomicWriteFaultHook hook) { faultHook.store(hook, std::memory_order_release); }

bool SyncFolder(const char* folder) {
  // An empty folder name stands for the current directory.
  const int descriptor = OpenRetrying(folder[0] == '\0' ? "." : folder, O_RDONLY | O_DIRECTORY);
  if (descriptor < 0) return false;
  const bool synced = ::fsync(descriptor) == 0;
  ::close(descriptor);
  return synced;
}

bool AtomicFileWriter::Fail(const char* step, int code, AtomicWriteError* error) {
  // Copied first because Abort clears the name that the error is to report.
  const std::string temporary = temporary_;
  Abort();
  if (error != nullptr) *error = AtomicWriteError{step, code, temporary};
  return false;
}

// Returns true only if there was an open temporary to discard. It is unlinked before the close,
// while its lock is still held. The target itself is untouched.
bool AtomicFileWriter::Abort() {
  EndSaving();
  if (descriptor_ < 0) return false;
  ::unlink(temporary_.c_str());
  ::close(descriptor_);
  descriptor_ = -1;
  temporary_.clear();
  return true;
}

bool AtomicFileWriter::Begin(AtomicWriteError* error) {
  // A writer used again without Commit drops its unfinished save first, which also keeps the
  // counter balanced.
  Abort();
  saving_ = true;
  writesInProgress.fetch_add(1, std::memory_order_acq_rel);
  RemoveStaleTemporariesOf(path_);
  EnterStep("create");
  if (const int fault = InjectedFault("create", path_)) return Fail("create", fault, error);
  std::string temporary;
  const int descriptor = CreateTemporary(path_, temporary);
  if (descriptor < 0) {
    const int code = errno;
    // No descriptor was opened, so the name is stored only for Fail to put into the error.
    temporary_ = temporary;
    return Fail("create", code, error);
  }
  descriptor_ = descriptor;
  temporary_ = temporary;
  return true;
}

bool AtomicFileWriter::Append(const void* data, size_t size, AtomicWriteError* error) {
  // Reached when Begin has not succeeded or the save has already ended.
  if (descriptor_ < 0) return Fail("write", EBADF, error);
  EnterStep("write");
  if (const int fault = InjectedFault("write", path_)) return Fail("write", fault, error);
  const auto* bytes = static_cast<const unsigned char*>(data);
  size_t written = 0;
  while (written < size) {
    // A write may take fewer bytes than asked: if 4 of 10 are taken, the next round starts at byte
    // 4 with 6 left. A size of zero skips the loop and succeeds.
    const ssize_t put = ::write(descriptor_, bytes + written, size - written);
    if (put < 0 && errno == EINTR) continue;
    // A result of 0 sets no errno, so EIO is reported in its place; otherwise the loop could spin
    // without progress.
    if (put <= 0) return Fail("write", put < 0 ? errno : EIO, error);
    written += static_cast<size_t>(put);
  }
  return true;
}

bool AtomicFileWriter::Commit(AtomicWriteError* error) {
  if (descriptor_ < 0) return Fail("sync", EBADF, error);
  EnterStep("sync");
  if (const int fault = InjectedFault("sync", path_)) return Fail("sync", fault, error);
  // The content must reach the disk before the rename, or a crash could leave the target's name on
  // a file with missing data.
  if (::fsync(descriptor_) != 0) return Fail("sync", errno, error);
  // Renamed while still locked, so that no other save takes the finished file for a stale one.
  EnterStep("rename");
  if (const int fault = InjectedFault("rename", path_)) return Fail("rename", fault, error);
  if (::rename(temporary_.c_str(), path_.c_str()) != 0) return Fail("rename", errno, error);
  ::close(descriptor_);
  // From here Abort finds nothing to discard.
  descriptor_ = -1;  // the content is synced and in place
  const std::string temporary = temporary_;
  temporary_.clear();
  // The rename itself is durable only once the folder's entries are.
  EnterStep("sync the folder of");
  const bool synced = SyncFolder(FolderOf(path_).c_str());
  const int code = errno;
  EndSaving();
  // Unlike the earlier failures, this one comes after the rename: the target already holds the new
  // content, and false means only that the rename may not survive a crash.
  if (!synced) {
    if (error != nullptr) *error = AtomicWriteError{"sync the folder of", code, temporary};
    return false;
  }
  return true;
}

bool WriteFileAtomically(const char* path, const void* data, size_t size, AtomicWriteError* error) {
  AtomicFileWriter writer(path);
  // The chain stops at the first step that fails, and that step has already filled in the error.
  return writer.Begin(error) && writer.Append(data, size, error) && writer.Commit(error);
}

}  // namespace kovo::host
