#pragma once

// Framework threads: a thread object whose Run goes on a new POSIX thread, its platform
// implementation (name, priority, scheduling policy, suspend and resume), and the process-wide
// registry of framework threads with start and exit callbacks.

#include <atomic>
#include <cstdint>
#include <string>

#include "libs/zkf/mutex.h"

namespace zkf {

// Work that a Thread runs.
class Runnable {
 public:
  virtual ~Runnable() = default;
  virtual void Run() {}
};

// A framework thread: derive from it and put the work in Run, then Start it. Destroying it
// waits for the run to end unless it is marked no-join.
class Thread : public Runnable {
 public:
  enum State : int32_t { kStarting = 0, kRunning = 1, kNotRunning = 3 };
  static constexpr int32_t kDefaultPriority = 31;

  class Impl;
  class PosixImpl;

  explicit Thread(uint32_t stackSize = 0);
  ~Thread() override;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Runs Run on a new thread. False when the thread runs already, the registry is full or the
  // platform thread could not be made (the state is then kNotRunning again).
  bool Start(int32_t priority = kDefaultPriority);
  int32_t GetState() const { return state_.load(); }
  // Waits for the platform thread of the last Start to end, resuming it if it is suspended.
  // A derived class calls this in its destructor, before its own part (and its Run) goes.
  void Join();
  bool IsMainThread() const;
  // When set, destroying the object does not wait for the thread (it is detached instead).
  void SetNoJoin(bool noJoin) { noJoin_ = noJoin; }
  Impl& GetImpl() { return *impl_; }
  uint32_t GetStackSize() const { return stackSize_; }

  // The framework thread of the calling thread (the registry's main thread object on the
  // thread that made the registry), or null on threads the framework did not start.
  static Thread* GetCurrent();

 protected:
  // A safe point for suspension: blocks while another thread has this thread suspended.
  void SuspensionPoint();

 private:
  friend class ThreadRegistry;
  static void Body(Thread* thread);

  Runnable* runnable_ = nullptr;
  uint32_t stackSize_;
  std::atomic<int32_t> state_{kNotRunning};
  bool noJoin_ = false;
  Impl* impl_;
};

// Base platform implementation: keeps the values and supports no suspension.
class Thread::Impl {
 public:
  explicit Impl(Thread* owner, const char* name);
  virtual ~Impl() = default;
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  virtual void SetName(const char* name);
  // Reads the system's name of the thread into the name.
  virtual void RefreshName();
  virtual uint64_t GetNativeId();
  // Unsupported here: prints a "[zkf] " line and returns false.
  virtual bool Suspend();
  virtual bool Resume();
  virtual void SetPriority(int32_t priority);
  virtual int32_t GetPriority();
  // 0 FIFO, 1 round-robin, 4 time-sharing, 5 any other policy (or unknown).
  virtual int32_t GetSchedulingType();
  // Sets the policy of a type above, keeping the priority within its range; false for an
  // unknown type or when the system refuses.
  virtual bool SetSchedulingType(int32_t type);
  // Blocks while the thread is suspended; nothing here.
  virtual void WaitWhileSuspended() {}

  const std::string& GetName() const { return name_; }
  Thread* GetOwner() const { return owner_; }

 protected:
  Thread* owner_;
  std::string name_;
  int32_t priority_ = kDefaultPriority;
};

// POSIX implementation. Suspension is cooperative: Suspend and Resume nest like a count, and
// a suspended thread stops at its next SuspensionPoint until the count is back at 0.
class Thread::PosixImpl : public Thread::Impl {
 public:
  explicit PosixImpl(Thread* owner);
  ~PosixImpl() override;

  void RefreshName() override;
  uint64_t GetNativeId() override;
  bool Suspend() override;
  // False when the thread is not suspended.
  bool Resume() override;
  void SetPriority(int32_t priority) override;
  int32_t GetPriority() override;
  int32_t GetSchedulingType() override;
  bool SetSchedulingType(int32_t type) override;
  void WaitWhileSuspended() override;

  bool IsMain() const { return isMain_; }

 private:
  friend class Thread;
  friend class ThreadRegistry;
  struct Native;

  // Joins a thread left from an earlier run.
  void JoinStale();
  bool Create();
  void JoinOrDetach(bool join);
  static void* Entry(void* thread);

  Native* native_;
  std::atomic<uint64_t> nativeId_{0};
  bool isMain_ = false;
};

// The process-wide registry of running framework threads and of the callbacks run when each
// starts and ends. Made on first use by the thread that becomes the main thread.
class ThreadRegistry {
 public:
  static constexpr uint32_t kMaxThreads = 32;
  static constexpr uint32_t kMaxCallbacks = 32;
  using Callback = void (*)(void* context);

  static ThreadRegistry& Get();

  Thread* GetMainThread() const { return mainThread_; }
  bool IsMainThread() const;
  uint32_t GetActiveCount();
  bool IsActive(const Thread* thread);
  // Start callbacks run in entry order on each new thread before its work, exit callbacks in
  // reverse order after it. False when all entries are used.
  bool AddCallbacks(Callback start, Callback exit, void* context);
  // Runs the start callbacks on the calling thread (the application's main thread at start).
  void RunStartCallbacksHere() { RunStartCallbacks(); }

 private:
  friend class Thread;
  struct CallbackEntry {
    Callback start = nullptr;
    Callback exit = nullptr;
    void* context = nullptr;
  };

  ThreadRegistry();
  bool Register(Thread* thread);
  void Unregister(Thread* thread);
  void RunStartCallbacks();
  void RunExitCallbacks();
  uint32_t CopyCallbacks(CallbackEntry* out);

  RecursiveSpinLock lock_;
  Thread* mainThread_ = nullptr;
  uint64_t mainNativeId_ = 0;
  Thread* active_[kMaxThreads] = {};
  uint32_t activeCount_ = 0;
  CallbackEntry callbacks_[kMaxCallbacks];
};

}  // namespace zkf
