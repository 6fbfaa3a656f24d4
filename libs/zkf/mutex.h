#pragma once

// The framework's locks: a mutex (normal or recursive), a condition variable waiting with a
// timeout on the monotonic clock, and spin locks for short critical sections.

#include <atomic>
#include <cstdint>

namespace zkf {

// A POSIX mutex in memory of the framework's allocation hooks. Operations pass the platform's
// result back; a mutex whose memory could not be had reports ENOMEM.
class Mutex {
 public:
  static constexpr int kNormal = 0;
  static constexpr int kRecursive = 1;

  // Type 1 makes a recursive mutex, every other value a normal one.
  explicit Mutex(int type = kNormal);
  ~Mutex();
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  int Lock();
  int Unlock();
  // True when the mutex was acquired without waiting.
  bool TryLock();
  bool IsValid() const { return native_ != nullptr; }

 private:
  friend class Condition;
  struct Native;
  Native* native_;
};

// A condition variable bound to the Mutex it was made with.
class Condition {
 public:
  explicit Condition(Mutex& mutex);
  ~Condition();
  Condition(const Condition&) = delete;
  Condition& operator=(const Condition&) = delete;

  // Wakes one waiter; true on success.
  bool Signal();
  // Wakes every waiter; true on success.
  bool Broadcast();
  // Called with the mutex held: waits until signalled or for timeoutMs on the monotonic clock
  // (0 waits without limit). True when signalled, false on timeout or error.
  bool Wait(uint32_t timeoutMs);

 private:
  struct Native;
  Native* native_;
};

// A busy-waiting lock: 0 free, 1 held.
class SpinLock {
 public:
  // After this many quick retries every further retry first gives up the processor.
  static constexpr uint32_t kQuickRetries = 64;

  SpinLock() = default;
  SpinLock(const SpinLock&) = delete;
  SpinLock& operator=(const SpinLock&) = delete;

  // Returns the number of retries it took (0 when the lock was free).
  uint32_t Lock();
  bool TryLock();
  void Unlock();

 private:
  std::atomic<uint32_t> flag_{0};
};

// A spin lock its owner thread may take again; it is released at the last Unlock.
class RecursiveSpinLock {
 public:
  RecursiveSpinLock() = default;
  RecursiveSpinLock(const RecursiveSpinLock&) = delete;
  RecursiveSpinLock& operator=(const RecursiveSpinLock&) = delete;

  void Lock();
  // Only the owner may unlock.
  void Unlock();

 private:
  // Identifies the owner thread; 0 when free.
  std::atomic<uintptr_t> owner_{0};
  uint32_t count_ = 0;
  SpinLock lock_;
};

}  // namespace zkf
