/*
 * Wraps a POSIX mutex and builds on it a polled reader/writer lock, whose guard protects two
 * counters and is released before each sleep.
 */
#include "libs/wux1.1/src/wux_mutex_pthread.h"

#include "libs/wux1.1/src/wux_thread_pthread.h"

namespace wux {

Mutex::Mutex() { pthread_mutex_init(&mutex_, nullptr); }
Mutex::~Mutex() { pthread_mutex_destroy(&mutex_); }
void Mutex::Lock() { pthread_mutex_lock(&mutex_); }
void Mutex::Unlock() { pthread_mutex_unlock(&mutex_); }
bool Mutex::TryLock() { return pthread_mutex_trylock(&mutex_) == 0; }

RWLock::RWLock(void (*sleep)(int milliseconds)) : sleep_(sleep ? sleep : &Sleep) {}

void RWLock::ReadLock() {
  for (;;) {
    guard_.Lock();
    // Leaving the loop keeps the guard held, so the test and the increment below are one step and
    // no writer can slip in between.
    if (writer_ == 0) break;
    guard_.Unlock();
    sleep_(1);
  }
  ++readers_;
  guard_.Unlock();
}

void RWLock::ReadUnlock() {
  MutexLock lock(guard_);
  --readers_;
}

void RWLock::WriteLock() {
  for (;;) {
    guard_.Lock();
    if (writer_ == 0 && readers_ == 0) break;
    guard_.Unlock();
    sleep_(1);
  }
  writer_ = 1;
  guard_.Unlock();
}

void RWLock::WriteUnlock() {
  MutexLock lock(guard_);
  --writer_;
}

}  // namespace wux
