/*
 * Runs framework threads on POSIX threads and keeps the process-wide list of those that are
 * active. Start claims the object's state, registers it and creates the platform thread; Entry
 * waits until the creator has stored the handle, then Body runs the start callbacks, the work, the
 * exit callbacks and the cleanup, and gives up the registry place before the state returns to
 * kNotRunning. The platform thread outlives that state briefly and must still be joined or
 * detached, once per creation. Suspension is a count under a mutex that the target checks itself.
 * The registry wraps the thread that first uses it in a main thread object, which is never joined.
 */
#include "libs/zkf/thread.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <cstdio>

#include "libs/zkf/clock.h"
#include "libs/zkf/tls.h"

namespace zkf {

// The application's pool takes back the context of a finishing thread (app.cpp).
void ReleaseExitingThreadContext();

namespace {

struct SchedulingType {
  int32_t type;
  int policy;
};

// Searched in this order; a policy not listed is type 5.
constexpr SchedulingType kSchedulingTypes[] = {
    {0, SCHED_FIFO},
    {1, SCHED_RR},
    {4, SCHED_OTHER},
};
constexpr int32_t kOtherSchedulingType = 5;

// Lets the creator finish applying the priority before the thread re-reads it.
constexpr uint32_t kStartDelayMs = 10;

// Limits a priority to the range the system gives for the policy. On Linux SCHED_FIFO allows 1 to
// 99, so 120 becomes 99, and SCHED_OTHER allows just 0, so 31 becomes 0. The system calls return
// -1 for an unknown policy, and the priority then passes through unchanged.
int32_t ClampPriority(int policy, int32_t priority) {
  int lowest = sched_get_priority_min(policy);
  int highest = sched_get_priority_max(policy);
  if (lowest == -1 || highest == -1) return priority;
  return priority < lowest ? lowest : (priority > highest ? highest : priority);
}

// The calling thread's framework thread; never destroyed, since threads may read it at exit.
TlsNode& CurrentThreadNode() {
  static TlsNode* node = new TlsNode(nullptr, sizeof(Thread*));
  return *node;
}

void SetCurrent(Thread* thread) {
  if (void* slot = CurrentThreadNode().Get(true)) *static_cast<Thread**>(slot) = thread;
}

// Holds the lock for a scope, so the early returns inside the registry's search loops release it
// too.
class Guard {
 public:
  explicit Guard(RecursiveSpinLock& lock) : lock_(lock) { lock_.Lock(); }
  ~Guard() { lock_.Unlock(); }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

 private:
  RecursiveSpinLock& lock_;
};

}  // namespace

struct Thread::PosixImpl::Native {
  pthread_t handle{};
  // True from a successful creation until JoinOrDetach takes it, which gives each platform thread
  // exactly one join or detach. It stays false for the main thread object, whose thread was not
  // created here.
  bool joinable = false;
  // Held by the creator until the handle is stored, taken by the new thread before it runs.
  pthread_mutex_t startMutex = PTHREAD_MUTEX_INITIALIZER;
  // Guards suspendCount and goes with the resumed condition.
  pthread_mutex_t suspendMutex = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t resumed = PTHREAD_COND_INITIALIZER;
  uint32_t suspendCount = 0;
  // The thread the implementation speaks for: its own once created, or the registering one.
  // Read by the thread itself while a joiner may clear it.
  std::atomic<bool> hasHandle{false};
};

// ---- Thread

Thread::Thread(uint32_t stackSize) : stackSize_(stackSize), impl_(new PosixImpl(this)) {}

Thread::~Thread() {
  auto* posix = static_cast<PosixImpl*>(impl_);
  // A derived class has normally joined already, in which case joinable is false and this does
  // nothing. The wait has to come before the delete, because the running thread uses impl_.
  if (!posix->isMain_) posix->JoinOrDetach(!noJoin_);
  delete impl_;
}

void Thread::Join() {
  auto* posix = static_cast<PosixImpl*>(impl_);
  if (!posix->isMain_) posix->JoinOrDetach(true);
}

bool Thread::IsMainThread() const { return static_cast<PosixImpl*>(impl_)->isMain_; }

bool Thread::Start(int32_t priority) {
  int32_t expected = kNotRunning;
  // One atomic step from kNotRunning to kStarting, so of several simultaneous callers one goes on
  // and the others get false.
  if (!state_.compare_exchange_strong(expected, kStarting)) return false;
  auto* posix = static_cast<PosixImpl*>(impl_);
  runnable_ = this;
  // An ended run leaves its platform thread unjoined. It must be joined before Create overwrites
  // the handle, and this also waits out the last instructions of Body.
  posix->JoinStale();
  // Calls the base version on purpose: it just stores the wish, which Create applies once there is
  // a handle.
  posix->Impl::SetPriority(priority);
  ThreadRegistry& registry = ThreadRegistry::Get();
  // Takes a place before creating the thread, so a full registry costs no platform thread. Each
  // failure below undoes the steps taken so far.
  if (!registry.Register(this)) {
    printf("[zkf] Thread::Start: no room for more than %u threads\n", ThreadRegistry::kMaxThreads);
    state_ = kNotRunning;
    return false;
  }
  if (!posix->Create()) {
    registry.Unregister(this);
    state_ = kNotRunning;
    return false;
  }
  return true;
}

Thread* Thread::GetCurrent() {
  // Makes the registry if this is its first use, which stores the main thread object in the
  // caller's slot; without it an early call on the main thread would find nothing.
  ThreadRegistry::Get();
  void* slot = CurrentThreadNode().Get(false);
  return slot != nullptr ? *static_cast<Thread**>(slot) : nullptr;
}

void Thread::SuspensionPoint() { impl_->WaitWhileSuspended(); }

void Thread::Body(Thread* thread) {
  ThreadRegistry& registry = ThreadRegistry::Get();
  thread->state_ = kRunning;
  // Set before the start callbacks, so that they can already ask for the current thread.
  SetCurrent(thread);
  registry.RunStartCallbacks();
  Sleep(kStartDelayMs);
  thread->impl_->SetPriority(thread->impl_->GetPriority());

  thread->runnable_->Run();

  // Exit callbacks come before the thread's storage is freed, so they can still use its
  // thread-local values.
  registry.RunExitCallbacks();
  ReleaseExitingThreadContext();
  TlsNode::FreeAllCurrent();
  // Must come before the state changes: whoever sees kNotRunning may start the object again, and
  // that registers it anew.
  registry.Unregister(thread);
  // The owner may destroy the object from here on.
  thread->state_ = kNotRunning;
}

// ---- Impl

Thread::Impl::Impl(Thread* owner, const char* name) : owner_(owner), name_(name) {}

void Thread::Impl::SetName(const char* name) { name_ = name != nullptr ? name : ""; }

void Thread::Impl::RefreshName() {}

uint64_t Thread::Impl::GetNativeId() { return 0; }

bool Thread::Impl::Suspend() {
  printf("[zkf] Thread::Suspend not supported\n");
  return false;
}

bool Thread::Impl::Resume() {
  printf("[zkf] Thread::Resume not supported\n");
  return false;
}

void Thread::Impl::SetPriority(int32_t priority) { priority_ = priority; }

int32_t Thread::Impl::GetPriority() { return priority_; }

int32_t Thread::Impl::GetSchedulingType() { return kOtherSchedulingType; }

bool Thread::Impl::SetSchedulingType(int32_t) { return false; }

// ---- PosixImpl

Thread::PosixImpl::PosixImpl(Thread* owner) : Impl(owner, "thread"), native_(new Native) {}

Thread::PosixImpl::~PosixImpl() {
  pthread_mutex_destroy(&native_->startMutex);
  pthread_mutex_destroy(&native_->suspendMutex);
  pthread_cond_destroy(&native_->resumed);
  delete native_;
}

void Thread::PosixImpl::RefreshName() {
  // Without a handle there is no system thread to ask, so the stored name stays; it also stays
  // when the call fails.
  if (!native_->hasHandle) return;
  char name[256] = {};
  if (pthread_getname_np(native_->handle, name, sizeof(name)) == 0) name_ = name;
}

uint64_t Thread::PosixImpl::GetNativeId() { return nativeId_.load(); }

// Raises the count and returns at once, without waiting for the thread to reach its next
// SuspensionPoint.
bool Thread::PosixImpl::Suspend() {
  pthread_mutex_lock(&native_->suspendMutex);
  ++native_->suspendCount;
  pthread_mutex_unlock(&native_->suspendMutex);
  return true;
}

// Undoes one Suspend. From a count of 2 it goes to 1 and the thread stays blocked; from 1 it goes
// to 0 and the waiter is woken; at 0 nothing changes and the result is false.
bool Thread::PosixImpl::Resume() {
  pthread_mutex_lock(&native_->suspendMutex);
  bool suspended = native_->suspendCount > 0;
  if (suspended && --native_->suspendCount == 0) pthread_cond_broadcast(&native_->resumed);
  pthread_mutex_unlock(&native_->suspendMutex);
  return suspended;
}

// Waiting releases the mutex, so Resume can get in. The count is tested again after each wake-up,
// since a wake-up may be spurious or another Suspend may have come first.
void Thread::PosixImpl::WaitWhileSuspended() {
  pthread_mutex_lock(&native_->suspendMutex);
  while (native_->suspendCount > 0) pthread_cond_wait(&native_->resumed, &native_->suspendMutex);
  pthread_mutex_unlock(&native_->suspendMutex);
}

// Without a handle the value is stored unclamped, because the policy that sets its range is not
// known yet. With one, it is clamped to the thread's current policy and passed to the system.
void Thread::PosixImpl::SetPriority(int32_t priority) {
  if (!native_->hasHandle) {
    priority_ = priority;
    return;
  }
  int policy;
  sched_param parameters;
  if (pthread_getschedparam(native_->handle, &policy, &parameters) != 0) {
    priority_ = priority;
    return;
  }
  priority_ = ClampPriority(policy, priority);
  parameters.sched_priority = priority_;
  pthread_setschedparam(native_->handle, policy, &parameters);
}

// Prefers the system's value over the stored one, so changes made outside this class show up as
// well.
int32_t Thread::PosixImpl::GetPriority() {
  int policy;
  sched_param parameters;
  if (native_->hasHandle && pthread_getschedparam(native_->handle, &policy, &parameters) == 0) {
    return parameters.sched_priority;
  }
  return priority_;
}

int32_t Thread::PosixImpl::GetSchedulingType() {
  int policy;
  sched_param parameters;
  if (!native_->hasHandle || pthread_getschedparam(native_->handle, &policy, &parameters) != 0) {
    return kOtherSchedulingType;
  }
  for (const SchedulingType& entry : kSchedulingTypes) {
    if (entry.policy == policy) return entry.type;
  }
  return kOtherSchedulingType;
}

bool Thread::PosixImpl::SetSchedulingType(int32_t type) {
  const SchedulingType* found = nullptr;
  for (const SchedulingType& entry : kSchedulingTypes) {
    if (entry.type == type) found = &entry;
  }
  int policy;
  sched_param parameters;
  // The order matters: the system is asked last, and just for a known type on a thread that has a
  // handle.
  if (found == nullptr || !native_->hasHandle ||
      pthread_getschedparam(native_->handle, &policy, &parameters) != 0) {
    return false;
  }
  // The old priority may lie outside the new policy's range: going from time-sharing at 0 to FIFO
  // on Linux raises it to 1.
  parameters.sched_priority = ClampPriority(found->policy, parameters.sched_priority);
  return pthread_setschedparam(native_->handle, found->policy, &parameters) == 0;
}

void Thread::PosixImpl::JoinStale() { JoinOrDetach(true); }

// Ends this object's tie to its platform thread, by waiting for it or by letting it go. Does
// nothing when there is none, so Join, the destructor and the next Start may all call it in turn.
void Thread::PosixImpl::JoinOrDetach(bool join) {
  if (!native_->joinable) return;
  native_->joinable = false;
  // Cleared before the handle stops being valid, so name, priority and policy calls fall back to
  // stored or default values instead of using it.
  native_->hasHandle = false;
  // A suspended thread could never finish: let it go before waiting for it.
  pthread_mutex_lock(&native_->suspendMutex);
  // Set to 0 rather than lowered by one, because Suspend calls may be nested.
  native_->suspendCount = 0;
  pthread_cond_broadcast(&native_->resumed);
  pthread_mutex_unlock(&native_->suspendMutex);
  // A thread cannot wait for itself: one that destroys its own object is let go instead.
  if (join && !pthread_equal(native_->handle, pthread_self())) {
    pthread_join(native_->handle, nullptr);
  } else {
    pthread_detach(native_->handle);
  }
}

bool Thread::PosixImpl::Create() {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_JOINABLE);
  // A size of 0 keeps the system's default stack size.
  if (owner_->stackSize_ != 0) pthread_attr_setstacksize(&attributes, owner_->stackSize_);
  // Taken before the thread exists, so Entry cannot get past its own lock until the handle, the
  // flags and the priority are in place.
  pthread_mutex_lock(&native_->startMutex);
  int result = pthread_create(&native_->handle, &attributes, &Entry, owner_);
  pthread_attr_destroy(&attributes);
  native_->joinable = result == 0;
  native_->hasHandle = result == 0;
  // Now that hasHandle is true this reaches the system, and priority_ ends up holding the clamped
  // value.
  if (result == 0) SetPriority(priority_);
  pthread_mutex_unlock(&native_->startMutex);
  return result == 0;
}

void* Thread::PosixImpl::Entry(void* argument) {
  auto* thread = static_cast<Thread*>(argument);
  auto* posix = static_cast<PosixImpl*>(thread->impl_);
  // Locking and unlocking straight away is just a wait for Create to finish; nothing needs the
  // mutex after that.
  pthread_mutex_lock(&posix->native_->startMutex);
  pthread_mutex_unlock(&posix->native_->startMutex);
  posix->nativeId_ = static_cast<uint64_t>(gettid());
  Body(thread);
  return nullptr;
}

// ---- ThreadRegistry

ThreadRegistry& ThreadRegistry::Get() {
  // Never destroyed: threads may still unregister while the process exits.
  static ThreadRegistry* registry = new ThreadRegistry;
  return *registry;
}

// Runs inside the initialisation of the static in Get, so nothing here may call Get again. That is
// why it registers the main thread object and sets the current thread directly instead of going
// through Start.
ThreadRegistry::ThreadRegistry() {
  mainNativeId_ = static_cast<uint64_t>(gettid());
  mainThread_ = new Thread(0);
  auto* posix = static_cast<Thread::PosixImpl*>(mainThread_->impl_);
  posix->SetName("main");
  // Keeps Join and the destructor from ever trying to join the process's main thread.
  posix->isMain_ = true;
  posix->native_->handle = pthread_self();
  posix->native_->hasHandle = true;
  posix->nativeId_ = mainNativeId_;
  // With the handle set, GetPriority reads the system's value; the base SetPriority then records
  // it without changing the thread.
  posix->Impl::SetPriority(posix->GetPriority());
  mainThread_->state_ = Thread::kRunning;
  Register(mainThread_);
  SetCurrent(mainThread_);
  RunStartCallbacks();
}

bool ThreadRegistry::IsMainThread() const {
  return static_cast<uint64_t>(gettid()) == mainNativeId_;
}

uint32_t ThreadRegistry::GetActiveCount() {
  Guard guard(lock_);
  return activeCount_;
}

bool ThreadRegistry::IsActive(const Thread* thread) {
  Guard guard(lock_);
  for (uint32_t i = 0; i < activeCount_; ++i) {
    if (active_[i] == thread) return true;
  }
  return false;
}

bool ThreadRegistry::AddCallbacks(Callback start, Callback exit, void* context) {
  if (start == nullptr && exit == nullptr) return false;
  Guard guard(lock_);
  for (CallbackEntry& entry : callbacks_) {
    // Takes the first free place, and entries are never removed, so array order is the order in
    // which they were added.
    if (entry.start == nullptr && entry.exit == nullptr) {
      entry = CallbackEntry{start, exit, context};
      return true;
    }
  }
  return false;
}

bool ThreadRegistry::Register(Thread* thread) {
  Guard guard(lock_);
  if (activeCount_ >= kMaxThreads) return false;
  active_[activeCount_++] = thread;
  return true;
}

void ThreadRegistry::Unregister(Thread* thread) {
  Guard guard(lock_);
  for (uint32_t i = 0; i < activeCount_; ++i) {
    if (active_[i] == thread) {
      // Fills the gap with the last entry, so the used part stays packed but its order may change:
      // removing A from A, B, C leaves C, B. Removing the last entry copies it onto itself, and
      // the next line clears it.
      active_[i] = active_[--activeCount_];
      active_[activeCount_] = nullptr;
      return;
    }
  }
}

// Copies the used entries in order and returns their number; out needs room for kMaxCallbacks of
// them.
uint32_t ThreadRegistry::CopyCallbacks(CallbackEntry* out) {
  // Called outside the lock, so that a callback may use the registry.
  Guard guard(lock_);
  uint32_t count = 0;
  for (const CallbackEntry& entry : callbacks_) {
    if (entry.start != nullptr || entry.exit != nullptr) out[count++] = entry;
  }
  return count;
}

void ThreadRegistry::RunStartCallbacks() {
  CallbackEntry entries[kMaxCallbacks];
  uint32_t count = CopyCallbacks(entries);
  for (uint32_t i = 0; i < count; ++i) {
    if (entries[i].start != nullptr) entries[i].start(entries[i].context);
  }
}

void ThreadRegistry::RunExitCallbacks() {
  CallbackEntry entries[kMaxCallbacks];
  uint32_t count = CopyCallbacks(entries);
  // The test lowers i before the body runs, so a count of 3 visits 2, 1, 0 and a count of 0 visits
  // nothing, without the unsigned index wrapping inside the loop.
  for (uint32_t i = count; i-- > 0;) {
    if (entries[i].exit != nullptr) entries[i].exit(entries[i].context);
  }
}

}  // namespace zkf
