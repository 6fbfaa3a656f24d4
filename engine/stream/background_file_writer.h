#pragma once

// Writes whole files on a thread of its own: the game thread's small saves (the settings store's
// sections, the tracking files) hand their content over and the frame goes on, instead of waiting
// for their syncs. Each write is the atomic replacement AtomicFileStream makes (the old file or the
// whole new one). Content handed for a path whose older content still waits replaces it and is
// written after everything handed before it, so files land in the order their last contents were
// handed. A file's removal is handed over the same way (the frame never waits for the disk's
// journal, nor for a write of the file in progress). From the hand-over until it is written or replaced, content counts as a write in progress
// (kovo::host::AtomicWritesInProgress), so a SIGTERM waits for it.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/atomic_write.h"

namespace kovo::stream {

class BackgroundFileWriter {
 public:
  // The process's writer (its thread starts at the first hand-over).
  static BackgroundFileWriter& Get();

  BackgroundFileWriter() = default;
  // Writes what still waits, then stops the thread.
  ~BackgroundFileWriter();
  BackgroundFileWriter(const BackgroundFileWriter&) = delete;
  BackgroundFileWriter& operator=(const BackgroundFileWriter&) = delete;

  // Queues the content of the file at path (the path as given).
  void Hand(std::string path, std::vector<uint8_t> content);
  // Queues the removal of the file at path (its name lowered, as RemoveFile does), as a hand-over
  // of no content: a waiting content of path is dropped, a write of it in progress lands first and
  // is then removed, and content handed after it is written again. For a reader the file is gone
  // from the call on.
  void Remove(std::string path);
  // Returns once no content or removal of path waits or is being carried out (a reader's view of
  // the file is then the last one handed).
  void WaitFor(const std::string& path);
  // Returns once everything handed over has been written.
  void Drain();
  // Writes finished, and of them the failed ones (each failure is also logged), since the start
  // (removals are not writes).
  uint64_t GetWrittenCount();
  uint64_t GetFailedCount();
  // Whether the calling thread is the writer's own.
  bool IsWriterThread() const { return thread_ != nullptr && std::this_thread::get_id() == thread_->get_id(); }

 private:
  struct Entry {
    std::string path;
    std::vector<uint8_t> content;
    bool remove = false;  // the file is removed, not written
  };
  void Queue(Entry entry);
  void Run();
  bool IsPendingLocked(const std::string& path) const;
  // A forked child has none of the parent's threads: its writer starts empty, with a thread of its
  // own at its first hand-over (what the parent had handed is the parent's to write).
  static void BeforeFork();
  static void AfterForkInParent();
  static void AfterForkInChild();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<Entry> waiting_;
  // The path being written; empty when none is.
  std::string writing_;
  bool stopping_ = false;
  uint64_t written_ = 0;
  uint64_t failed_ = 0;
  // Engaged while content waits or is being written.
  std::optional<kovo::host::QueuedAtomicWrite> inProgress_;
  std::unique_ptr<std::thread> thread_;
};

}  // namespace kovo::stream
