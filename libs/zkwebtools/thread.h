#pragma once

// The library's threading kit: a thread with five priority levels and a 64 KB stack, a plain
// (non-recursive) mutex, a condition bound to a mutex, a millisecond sleep and a memory barrier.
// All memory comes from the library's allocation hooks.

#include <atomic>
#include <cstdint>

namespace zkf {
class Mutex;
class Condition;
}

namespace zkwebtools {

// A plain mutex: a thread must not lock it while it holds it.
class Mutex {
 public:
  Mutex();
  virtual ~Mutex();
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  // Both do nothing when the framework mutex could not be made.
  void Lock();
  void Unlock();
  // True when the mutex was taken without waiting.
  bool TryLock();

  zkf::Mutex* GetFrameworkMutex() const { return mutex_; }

 private:
  zkf::Mutex* mutex_;
};

// Holds a Mutex for the scope.
class MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) : mutex_(mutex) { mutex_.Lock(); }
  ~MutexLock() { mutex_.Unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex& mutex_;
};

// A condition bound to the framework mutex inside a Mutex; waits run on the monotonic clock.
class Condition {
 public:
  explicit Condition(Mutex& mutex);
  virtual ~Condition();
  Condition(const Condition&) = delete;
  Condition& operator=(const Condition&) = delete;

  // Wakes one waiter: 0, 0x80000003 when the platform refused, 0x80000001 without a condition.
  int32_t Signal();
  // Called with the bound mutex held. 0 milliseconds waits without limit. 0 when woken,
  // 0x80000003 on time-out or error, 0x80000001 without a condition.
  int32_t Wait(uint32_t milliseconds);

 private:
  zkf::Condition* condition_;
};

// How a thread's scheduling priority is read and set; the POSIX one by default, a recording one
// in tests (Linux's SCHED_OTHER has the range 0 to 0, so real threads always keep 0).
class ThreadScheduler {
 public:
  virtual ~ThreadScheduler() = default;
  // The policy and priority of the thread; false when they cannot be read.
  virtual bool GetPriority(void* nativeThread, int* policy, int* priority) = 0;
  virtual int GetMinimum(int policy) = 0;
  virtual int GetMaximum(int policy) = 0;
  virtual void SetPriority(void* nativeThread, int policy, int priority) = 0;

  // The POSIX scheduler of pthread_getschedparam and friends.
  static ThreadScheduler& Posix();
};

// The priority a level gives a thread whose priority is `current` under a policy of that range:
// 0 minimum, 1 halfway down, 3 halfway up (both rounded toward minus infinity), 4 maximum, any
// other level the current value. Level 2 leaves the priority untouched and never gets here.
int ComputeThreadPriority(int level, int current, int minimum, int maximum);

using ThreadEntry = void (*)(void* first, void* second);

// A platform thread running entry(first, second). The name is kept for the owner and also given
// to the platform thread (the platform keeps at most 15 characters).
class Thread {
 public:
  static constexpr int32_t kStateCreated = 1;  // created or finished
  static constexpr int32_t kStateRunning = 2;
  static constexpr int32_t kStateFailed = 3;
  static constexpr uint32_t kStackSize = 0x10000;
  static constexpr int kLevelUnchanged = 2;

  Thread(ThreadEntry entry, void* first, void* second, const char* name);
  // Joins the thread when it was started and not yet joined, also when it has finished already.
  virtual ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Creates the thread with a 64 KB stack and applies the priority level; the state tells the
  // outcome (2 on success, 3 on failure). Nothing when the thread is already started.
  void Start(int priorityLevel);
  void Start(int priorityLevel, ThreadScheduler& scheduler);
  // Waits for a started thread that was not joined yet, running or finished.
  void Join();
  int32_t GetState() const { return state_.load(std::memory_order_acquire); }
  const char* GetName() const { return name_; }

 private:
  static void* Trampoline(void* record);

  ThreadEntry entry_;
  void* first_;
  void* second_;
  char* name_ = nullptr;
  std::atomic<int32_t> state_{kStateCreated};
  void* handle_ = nullptr;  // the pthread_t, on the heap
  // Started and not yet joined: kept apart from the state, which the trampoline sets back to 1.
  bool joinable_ = false;
};

// Suspends the calling thread for that many milliseconds.
void Sleep(uint32_t milliseconds);

// A full memory barrier; returns the value unchanged.
int32_t MemoryBarrier(int32_t value);

}  // namespace zkwebtools
