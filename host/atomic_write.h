#pragma once

#include <cstddef>
#include <string>

namespace kovo::host {

// Appended to the target's path to name the file written before the rename, followed by a unique
// "." and six characters: each save creates a new file (never an existing file or link).
inline constexpr const char* kTemporarySuffix = "_tmp";

// Why an atomic write failed: the step ("create", "write", "sync", "rename", "sync the folder of"),
// the errno and the temporary's name.
struct AtomicWriteError {
  const char* step = "";
  int error = 0;
  std::string temporary;
};

// Replaces the file at path by size bytes of data: written under a new locked temporary beside it,
// synced, renamed over the target, and the folder synced. Afterwards the target is either its old
// content or the complete new one. Temporaries that killed saves of the target left are removed
// first (links removed themselves, never followed; a save in progress keeps its own). False with
// the reason in error (when given) on any failure; a failed write leaves no temporary behind.
bool WriteFileAtomically(const char* path, const void* data, size_t size, AtomicWriteError* error);

// A file written in pieces and put in place whole, the way WriteFileAtomically writes: Begin
// creates a new locked temporary beside the target (removing stale ones first), Append writes to
// it, Commit syncs it, renames it over the target and syncs the folder. A writer dropped or
// aborted before its Commit removes its temporary: the target keeps its old content. A link
// planted at any name of it is never followed. One thread at a time.
class AtomicFileWriter {
 public:
  explicit AtomicFileWriter(std::string path) : path_(std::move(path)) {}
  ~AtomicFileWriter() { Abort(); }
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // False with the reason in error (when given); every failure also aborts.
  bool Begin(AtomicWriteError* error);
  bool Append(const void* data, size_t size, AtomicWriteError* error);
  bool Commit(AtomicWriteError* error);
  // Removes the temporary of a write begun and not committed; false when there was none.
  bool Abort();
  bool IsStarted() const { return descriptor_ >= 0; }
  const std::string& GetPath() const { return path_; }
  // The temporary's name while started.
  const std::string& GetTemporary() const { return temporary_; }

 private:
  bool Fail(const char* step, int code, AtomicWriteError* error);
  // Counts this writer out of AtomicWritesInProgress.
  void EndSaving();

  std::string path_;
  std::string temporary_;
  int descriptor_ = -1;
  bool saving_ = false;
};

// The writers between their Begin and the end of their Commit (or their abort), and the writes
// queued for another thread (QueuedAtomicWrite), any thread: the saves a SIGTERM lets finish.
int AtomicWritesInProgress();

// Held while a write handed to a writing thread has not yet been committed or dropped: it counts
// in AtomicWritesInProgress as a begun write does, so that a SIGTERM waits for it.
class QueuedAtomicWrite {
 public:
  QueuedAtomicWrite();
  ~QueuedAtomicWrite();
  QueuedAtomicWrite(const QueuedAtomicWrite&) = delete;
  QueuedAtomicWrite& operator=(const QueuedAtomicWrite&) = delete;
};

// Removes the temporaries that killed saves of the target left ("<path>_tmp" and
// "<path>_tmp.XXXXXX"): links are removed themselves, never followed, and a save in progress (its
// temporary locked) keeps its own. Every atomic write of the target does this first; a start that
// wants its folder clean before any write calls it.
void RemoveStaleTemporaries(const char* path);

// Called before each step of every atomic write ("create", "write", "sync", "rename", "sync the
// folder of"), on the writing thread; lets a test stop a process between two steps. Null removes it.
using AtomicWriteStepHook = void (*)(const char* step);
void SetAtomicWriteStepHook(AtomicWriteStepHook hook);

// Called with each step and the target's path before the step runs; a non-zero errno it returns
// fails that step as the system would have (tests of full disks and failing devices). Null removes it.
using AtomicWriteFaultHook = int (*)(const char* step, const char* path);
void SetAtomicWriteFaultHook(AtomicWriteFaultHook hook);

// Makes the folder's entries durable ("." for an empty name); false when it cannot be opened or synced.
bool SyncFolder(const char* folder);

}  // namespace kovo::host
