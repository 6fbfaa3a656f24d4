/*
 * Wraps pthreads and the framework's mutex and condition behind objects that survive a failed
 * construction: a missing handle turns into a no-op, a false or an error code. Thread::Start
 * creates the platform thread, which enters Trampoline, runs the entry function and sets the state
 * back; Join then releases the native handle. Priority changes go through a ThreadScheduler, so
 * the arithmetic in ComputeThreadPriority can be exercised without real scheduling rights. The
 * running state and the duty to join are tracked separately, because a finished thread must still
 * be joined.
 */
#include "libs/zkwebtools/thread.h"

#include <pthread.h>
#include <sched.h>

#include <cstring>

#include "libs/zkf/clock.h"
#include "libs/zkf/mutex.h"
#include "libs/zkwebtools/memory.h"
#include "libs/zkwebtools/result.h"

namespace zkwebtools {

// ---- Mutex and Condition

Mutex::Mutex() : mutex_(New<zkf::Mutex>(zkf::Mutex::kNormal)) {}

Mutex::~Mutex() { Delete(mutex_); }

void Mutex::Lock() {
  if (mutex_ != nullptr) mutex_->Lock();
}

void Mutex::Unlock() {
  if (mutex_ != nullptr) mutex_->Unlock();
}

// False means either that the mutex is held or that there is no framework mutex, so a loop
// retrying until true would never end in the second case.
bool Mutex::TryLock() { return mutex_ != nullptr && mutex_->TryLock(); }

// Without a framework mutex no condition is made, and Signal and Wait then report an invalid
// handle. The Mutex has to outlive this object.
Condition::Condition(Mutex& mutex)
    : condition_(mutex.GetFrameworkMutex() != nullptr ? New<zkf::Condition>(*mutex.GetFrameworkMutex())
                                                      : nullptr) {}

Condition::~Condition() { Delete(condition_); }

int32_t Condition::Signal() {
  if (condition_ == nullptr) return kErrorInvalidHandle;
  return condition_->Signal() ? kResultOk : kErrorWrongState;
}

// A time-out and a platform error give the same code, so callers should test their own predicate
// again under the mutex after every return.
int32_t Condition::Wait(uint32_t milliseconds) {
  if (condition_ == nullptr) return kErrorInvalidHandle;
  return condition_->Wait(milliseconds) ? kResultOk : kErrorWrongState;
}

// ---- Priorities

namespace {

// Integer division in C++ rounds toward zero, so negative sums need their own branch: -3 gives
// -((3 + 1) / 2) = -2, where -3 / 2 would give -1.
int FloorHalf(int sum) { return sum >= 0 ? sum / 2 : -((-sum + 1) / 2); }

class PosixScheduler : public ThreadScheduler {
 public:
  bool GetPriority(void* nativeThread, int* policy, int* priority) override {
    sched_param parameters{};
    if (pthread_getschedparam(*static_cast<pthread_t*>(nativeThread), policy, &parameters) != 0) return false;
    *priority = parameters.sched_priority;
    return true;
  }
  int GetMinimum(int policy) override { return sched_get_priority_min(policy); }
  int GetMaximum(int policy) override { return sched_get_priority_max(policy); }
  // The platform's result is dropped: a refused change leaves the thread running at its old
  // priority.
  void SetPriority(void* nativeThread, int policy, int priority) override {
    sched_param parameters{};
    parameters.sched_priority = priority;
    pthread_setschedparam(*static_cast<pthread_t*>(nativeThread), policy, &parameters);
  }
};

}  // namespace

ThreadScheduler& ThreadScheduler::Posix() {
  static PosixScheduler scheduler;
  return scheduler;
}

// With current 10 and a range of 1 to 99, level 1 gives FloorHalf(11) = 5 and level 3 gives
// FloorHalf(109) = 54.
int ComputeThreadPriority(int level, int current, int minimum, int maximum) {
  switch (level) {
    case 0: return minimum;
    case 1: return FloorHalf(current + minimum);
    case 3: return FloorHalf(current + maximum);
    case 4: return maximum;
    default: return current;
  }
}

// ---- Thread

Thread::Thread(ThreadEntry entry, void* first, void* second, const char* name)
    : entry_(entry), first_(first), second_(second) {
  if (name != nullptr) {
    const size_t size = std::strlen(name) + 1;
    name_ = static_cast<char*>(Alloc(size));
    if (name_ != nullptr) std::memcpy(name_, name, size);
  }
  handle_ = Alloc(sizeof(pthread_t));
  // Start returns early without a handle, so this failed state is final, unlike a failed
  // pthread_create, after which Start may be called again.
  if (handle_ == nullptr) state_.store(kStateFailed);
}

Thread::~Thread() {
  // Must come first: the running thread still uses this object, and pthread_join reads the handle
  // freed next.
  Join();
  Free(handle_);
  Free(name_);
}

void* Thread::Trampoline(void* record) {
  Thread* thread = static_cast<Thread*>(record);
  if (thread != nullptr) {
    if (thread->entry_ != nullptr) thread->entry_(thread->first_, thread->second_);
    // Stored with release order after the entry function returns, so a caller that sees the state
    // change through GetState also sees what the entry function wrote.
    thread->state_.store(kStateCreated, std::memory_order_release);
  }
  return nullptr;
}

void Thread::Start(int priorityLevel) { Start(priorityLevel, ThreadScheduler::Posix()); }

void Thread::Start(int priorityLevel, ThreadScheduler& scheduler) {
  // joinable_ is a plain bool, so Start and Join must not run at the same time on one object. A
  // finished thread can be started again only after Join.
  if (handle_ == nullptr || joinable_) return;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kStackSize);
  // Set before the thread exists. A short entry function may finish before pthread_create returns,
  // and a later store would overwrite its finished state with running.
  state_.store(kStateRunning, std::memory_order_release);
  pthread_t* native = static_cast<pthread_t*>(handle_);
  const int created = pthread_create(native, &attributes, &Trampoline, this);
  pthread_attr_destroy(&attributes);
  if (created != 0) {
    state_.store(kStateFailed, std::memory_order_release);
    return;
  }
  joinable_ = true;
  if (name_ != nullptr) {
    char shortName[16];
    // Linux rejects a name longer than 15 characters plus the terminator instead of cutting it, so
    // it is cut here. strncpy does not terminate a full buffer, hence the next line.
    std::strncpy(shortName, name_, sizeof(shortName) - 1);
    shortName[sizeof(shortName) - 1] = '\0';
    pthread_setname_np(*native, shortName);
  }
  // Priority is applied from the starting thread after creation, so the entry function may already
  // be running at its inherited priority.
  if (priorityLevel == kLevelUnchanged) return;
  int policy = 0;
  int current = 0;
  if (!scheduler.GetPriority(native, &policy, &current)) return;
  const int minimum = scheduler.GetMinimum(policy);
  const int maximum = scheduler.GetMaximum(policy);
  scheduler.SetPriority(native, policy, ComputeThreadPriority(priorityLevel, current, minimum, maximum));
}

void Thread::Join() {
  if (!joinable_) return;
  pthread_join(*static_cast<pthread_t*>(handle_), nullptr);
  joinable_ = false;
}

// ---- Free functions

void Sleep(uint32_t milliseconds) { zkf::Sleep(milliseconds); }

int32_t MemoryBarrier(int32_t value) {
  // A sequentially consistent read-modify-write is a full barrier (and one ThreadSanitizer sees).
  static std::atomic<int32_t> barrier{0};
  barrier.exchange(value, std::memory_order_seq_cst);
  return value;
}

}  // namespace zkwebtools
