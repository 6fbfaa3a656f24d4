/*
 * Builds the blocking locks on pthread objects placed in blocks from Alloc, and the spin locks on
 * atomics. A constructor that gets no memory, or whose pthread init fails, leaves native_ null,
 * and the later calls test for that and report failure. A Condition goes through its Mutex object
 * on each wait, so the Mutex must outlive the waits. RecursiveSpinLock adds an owner and a count
 * on top of a SpinLock.
 */
#include "libs/zkf/mutex.h"

#include <cerrno>
#include <new>

#include <pthread.h>

#include "libs/zkf/clock.h"
#include "libs/zkf/memory.h"

namespace zkf {

struct Mutex::Native {
  pthread_mutex_t mutex;
};

struct Condition::Native {
  Mutex* mutex;
  pthread_cond_t condition;
};

// ---- Mutex

Mutex::Mutex(int type) : native_(static_cast<Native*>(Alloc(sizeof(Native)))) {
  if (native_ == nullptr) return;
  // Alloc gives raw bytes; this starts the struct's lifetime but leaves the pthread mutex to be
  // initialised below.
  new (native_) Native;
  int result;
  if (type == kRecursive) {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    result = pthread_mutex_init(&native_->mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
  } else {
    result = pthread_mutex_init(&native_->mutex, nullptr);
  }
  // Init failed, so there is nothing to destroy: only the block goes back, and the null pointer
  // makes the destructor skip it.
  if (result != 0) {
    Free(native_);
    native_ = nullptr;
  }
}

Mutex::~Mutex() {
  if (native_ == nullptr) return;
  pthread_mutex_destroy(&native_->mutex);
  Free(native_);
}

int Mutex::Lock() { return native_ != nullptr ? pthread_mutex_lock(&native_->mutex) : ENOMEM; }

int Mutex::Unlock() {
  return native_ != nullptr ? pthread_mutex_unlock(&native_->mutex) : ENOMEM;
}

bool Mutex::TryLock() { return native_ != nullptr && pthread_mutex_trylock(&native_->mutex) == 0; }

// ---- Condition

Condition::Condition(Mutex& mutex) : native_(static_cast<Native*>(Alloc(sizeof(Native)))) {
  if (native_ == nullptr) return;
  new (native_) Native;
  native_->mutex = &mutex;
  // Deadlines on the monotonic clock do not move when the wall clock is set.
  pthread_condattr_t attributes;
  pthread_condattr_init(&attributes);
  pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
  int result = pthread_cond_init(&native_->condition, &attributes);
  pthread_condattr_destroy(&attributes);
  if (result != 0) {
    Free(native_);
    native_ = nullptr;
  }
}

Condition::~Condition() {
  if (native_ == nullptr) return;
  pthread_cond_destroy(&native_->condition);
  Free(native_);
}

bool Condition::Signal() {
  return native_ != nullptr && pthread_cond_signal(&native_->condition) == 0;
}

bool Condition::Broadcast() {
  return native_ != nullptr && pthread_cond_broadcast(&native_->condition) == 0;
}

// A return of true can also be a spurious wakeup, which POSIX permits, so callers test their own
// condition again in a loop.
bool Condition::Wait(uint32_t timeoutMs) {
  if (native_ == nullptr || native_->mutex->native_ == nullptr) return false;
  pthread_mutex_t* mutex = &native_->mutex->native_->mutex;
  if (timeoutMs == 0) return pthread_cond_wait(&native_->condition, mutex) == 0;
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  // pthread_cond_timedwait takes an absolute time, read here from the same clock the constructor
  // set on the condition.
  timespec deadline = AddMilliseconds(now, timeoutMs);
  return pthread_cond_timedwait(&native_->condition, mutex, &deadline) == 0;
}

// ---- SpinLock

uint32_t SpinLock::Lock() {
  uint32_t retries = 0;
  while (!TryLock()) {
    // With 70 failed tries the first 64 retry at once, the last 6 yield first, and 70 is returned.
    if (retries >= kQuickRetries) Yield();
    ++retries;
  }
  return retries;
}

bool SpinLock::TryLock() {
  uint32_t expected = 0;
  // Acquire pairs with the release in Unlock, so the new holder sees what the previous one wrote.
  return flag_.compare_exchange_strong(expected, 1, std::memory_order_acquire);
}

void SpinLock::Unlock() { flag_.store(0, std::memory_order_release); }

// ---- RecursiveSpinLock

namespace {

// The address of a thread-local byte names the calling thread while it lives.
uintptr_t CurrentThreadToken() {
  thread_local char token;
  return reinterpret_cast<uintptr_t>(&token);
}

}  // namespace

void RecursiveSpinLock::Lock() {
  uintptr_t self = CurrentThreadToken();
  // Only this thread can have stored its own token, so a match means it holds the lock.
  if (owner_.load(std::memory_order_relaxed) == self) {
    ++count_;
    return;
  }
  lock_.Lock();
  owner_.store(self, std::memory_order_relaxed);
  count_ = 1;
}

void RecursiveSpinLock::Unlock() {
  if (owner_.load(std::memory_order_relaxed) != CurrentThreadToken() || count_ == 0) return;
  if (--count_ == 0) {
    // The owner is cleared while the lock is still held; after the release this store could wipe
    // out the next owner's token.
    owner_.store(0, std::memory_order_relaxed);
    lock_.Unlock();
  }
}

}  // namespace zkf
