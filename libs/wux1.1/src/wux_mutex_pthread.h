#pragma once

// The audio engine's locks: a non-recursive mutex and a polled reader/writer lock.

#include <pthread.h>

#include <cstdint>

namespace wux {

// A POSIX mutex held inside the object, so that it always excludes (no allocation can fail).
class Mutex {
 public:
  Mutex();
  ~Mutex();
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void Lock();
  void Unlock();
  // True when the mutex was free and is now held; false at once when another thread holds it.
  // The only operation meant for the audio thread.
  bool TryLock();

 private:
  pthread_mutex_t mutex_;
};

// Holds a Mutex for the lifetime of the guard.
class MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) : mutex_(mutex) { mutex_.Lock(); }
  ~MutexLock() { mutex_.Unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex& mutex_;
};

// A reader/writer lock whose waits poll in 1 ms sleeps. Any number of readers share it, a writer
// excludes everyone; a writer has no priority over arriving readers. Not re-entrant and without an
// owner: a reader asking to write waits forever.
class RWLock {
 public:
  // `sleep` is called between polls with the milliseconds to wait; null means wux::Sleep.
  explicit RWLock(void (*sleep)(int milliseconds) = nullptr);
  RWLock(const RWLock&) = delete;
  RWLock& operator=(const RWLock&) = delete;

  void ReadLock();
  void ReadUnlock();
  void WriteLock();
  void WriteUnlock();

 private:
  void (*sleep_)(int milliseconds);
  int32_t readers_ = 0;
  int32_t writer_ = 0;
  Mutex guard_;  // held only around the counters, never while a caller owns the lock
};

}  // namespace wux
