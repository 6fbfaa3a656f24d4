#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

// The wait-and-signal primitive a caller sleeps on until its HTTP call is finished: a plain mutex
// and a condition variable. The timed wait runs on the monotonic clock and serves the wait limit
// of non-stream calls.
namespace ostrum {

class Condition {
 public:
  void Init() {}
  void Destroy() {}
  void Lock() { mutex_.lock(); }
  void Unlock() { mutex_.unlock(); }
  // With the mutex held.
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex_, std::adopt_lock);
    condition_.wait(lock);
    lock.release();
  }
  // With the mutex held; false when the time ran out.
  bool WaitFor(uint32_t milliseconds) {
    std::unique_lock<std::mutex> lock(mutex_, std::adopt_lock);
    const bool woken = condition_.wait_for(lock, std::chrono::milliseconds(milliseconds)) == std::cv_status::no_timeout;
    lock.release();
    return woken;
  }
  void Signal() { condition_.notify_one(); }

 private:
  std::mutex mutex_;
  std::condition_variable condition_;
};

}  // namespace ostrum
