/*
 * Hands saves from the caller to one worker thread through a single waiting slot. Hand fills the
 * slot and wakes Run, which moves the content out, writes it and leaves the result for
 * TakeOutcomes. One mutex guards the slot, the flags and the outcomes, and Drain sleeps on it
 * until nothing waits or is being written.
 */
#include "game/profile/profile_save_writer.h"

#include <utility>

#include "game/profile/profile_save_files.h"

namespace kovo::profile {

// thread_ is declared last, so the mutex, conditions and flags exist before Run uses them.
ProfileSaveWriter::ProfileSaveWriter() : thread_([this] { Run(); }) {}

ProfileSaveWriter::~ProfileSaveWriter() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void ProfileSaveWriter::Hand(ProfileSaveContent content) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    waiting_ = std::move(content);
    if (!inProgress_) inProgress_.emplace();
  }
  wake_.notify_all();
}

void ProfileSaveWriter::Drain() {
  std::unique_lock<std::mutex> lock(mutex_);
  idle_.wait(lock, [this] { return !waiting_ && !writing_; });
}

std::vector<ProfileSaveOutcome> ProfileSaveWriter::TakeOutcomes() {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::exchange(outcomes_, {});
}

void ProfileSaveWriter::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return waiting_ || stopping_; });
    // What waits is written before the thread stops: a save handed over is never dropped.
    if (!waiting_) return;
    ProfileSaveContent content = std::move(*waiting_);
    waiting_.reset();
    writing_ = true;
    // The write runs unlocked, so Hand can refill the slot meanwhile.
    lock.unlock();
    const int32_t result = content.files->Write(content.serverStamp, content.stamp, content.text);
    lock.lock();
    writing_ = false;
    outcomes_.push_back({content.change, result, std::move(content.summary)});
    // With newer content waiting, the in-progress mark stays and Drain sleeps on.
    if (!waiting_) {
      inProgress_.reset();
      idle_.notify_all();
    }
  }
}

}  // namespace kovo::profile
