/*
 * Queue puts an entry into waiting_ and wakes Run, which takes entries from the front one at a
 * time and does the disk work with the mutex released. The mutex guards the queue, writing_, the
 * counters and the creation of the thread. wake_ signals work or stopping to the writer, idle_
 * signals a finished entry to those in WaitFor and Drain.
 */
#include "engine/stream/background_file_writer.h"

#include <pthread.h>

#include <algorithm>
#include <utility>

#include "engine/core/log.h"
#include "engine/stream/atomic_file_stream.h"
#include "engine/stream/file_system.h"

namespace kovo::stream {

BackgroundFileWriter& BackgroundFileWriter::Get() {
  static BackgroundFileWriter writer;
  static const bool registered = [] {
    ::pthread_atfork(&BeforeFork, &AfterForkInParent, &AfterForkInChild);
    return true;
  }();
  (void)registered;
  return writer;
}

// Holding the mutex across the fork means the child's copy of the queue is not caught
// half-changed; parent and child each unlock their own copy.
void BackgroundFileWriter::BeforeFork() { Get().mutex_.lock(); }

void BackgroundFileWriter::AfterForkInParent() { Get().mutex_.unlock(); }

void BackgroundFileWriter::AfterForkInChild() {
  BackgroundFileWriter& writer = Get();
  // The parent's thread does not exist here: its handle is let go without a join.
  (void)writer.thread_.release();
  // The child has no thread to finish these entries, so leaving them would make WaitFor and Drain
  // block forever.
  writer.waiting_.clear();
  writer.writing_.clear();
  writer.inProgress_.reset();
  writer.mutex_.unlock();
}

BackgroundFileWriter::~BackgroundFileWriter() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the mutex, so the writer cannot miss it between testing its condition and going to
    // sleep. The mutex is free again before the join, since Run needs it to finish.
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_ != nullptr && thread_->joinable()) thread_->join();
}

void BackgroundFileWriter::Hand(std::string path, std::vector<uint8_t> content) {
  Queue({std::move(path), std::move(content), false});
}

void BackgroundFileWriter::Remove(std::string path) { Queue({std::move(path), {}, true}); }

void BackgroundFileWriter::Queue(Entry entry) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // An older content or removal of the path that waits is never carried out: the new one goes
    // after everything handed before it.
    waiting_.erase(std::remove_if(waiting_.begin(), waiting_.end(),
                                  [&](const Entry& waiting) { return waiting.path == entry.path; }),
                   waiting_.end());
    // With a1 and b1 waiting, handing a2 leaves b1, a2. An entry already being written is no
    // longer in the queue and is not affected.
    waiting_.push_back(std::move(entry));
    if (!inProgress_) inProgress_.emplace();
    if (thread_ == nullptr) thread_ = std::make_unique<std::thread>([this] { Run(); });
  }
  wake_.notify_all();
}

bool BackgroundFileWriter::IsPendingLocked(const std::string& path) const {
  if (writing_ == path) return true;
  return std::any_of(waiting_.begin(), waiting_.end(), [&](const Entry& entry) { return entry.path == path; });
}

void BackgroundFileWriter::WaitFor(const std::string& path) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The writer's own thread would wait for itself here. The test comes after locking because Queue
  // sets thread_ under the mutex.
  if (IsWriterThread()) return;
  idle_.wait(lock, [&] { return !IsPendingLocked(path); });
}

void BackgroundFileWriter::Drain() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (IsWriterThread()) return;
  // Both are tested because the queue is already empty while its last entry is being written.
  idle_.wait(lock, [this] { return waiting_.empty() && writing_.empty(); });
}

uint64_t BackgroundFileWriter::GetWrittenCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return written_;
}

uint64_t BackgroundFileWriter::GetFailedCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return failed_;
}

void BackgroundFileWriter::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return !waiting_.empty() || stopping_; });
    // What waits is written before the thread stops: content handed over is never dropped.
    if (waiting_.empty()) return;
    Entry entry = std::move(waiting_.front());
    waiting_.pop_front();
    // Set before the mutex is released, so the path stays pending for WaitFor although its entry
    // has left the queue.
    writing_ = entry.path;
    lock.unlock();
    bool written = true;
    if (entry.remove) {
      // A file that is not there is removed already.
      const String path(entry.path.c_str());
      if (FileExists(path) && !RemoveFile(path)) log::Warning("the file %s could not be removed", entry.path.c_str());
    } else {
      written = AtomicFileStream::WriteWhole(entry.path.c_str(), entry.content.data(), entry.content.size());
    }
    lock.lock();
    writing_.clear();
    // Failed writes are counted here too; a failed removal is only logged.
    if (!entry.remove) ++written_;
    if (!written) ++failed_;
    // Entries queued during the write keep the mark engaged without a gap.
    if (waiting_.empty()) inProgress_.reset();
    idle_.notify_all();
  }
}

}  // namespace kovo::stream
