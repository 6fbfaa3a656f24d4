#pragma once

// The online layer's recursive locks. Game-thread code of the layer re-enters itself (a task's
// completion submits a task, a response handler starts a request), so these locks are recursive,
// unlike the HTTP task layer's plain mutex. Each is made on first use and kept for the process.

#include <mutex>

namespace kovo::online {

class RecursiveMutex {
 public:
  void Lock() { mutex_.lock(); }
  void Unlock() { mutex_.unlock(); }
  // For std::unique_lock and condition waits (by a holder that took it once).
  void lock() { mutex_.lock(); }
  void unlock() { mutex_.unlock(); }

 private:
  std::recursive_mutex mutex_;
};

// Holds a RecursiveMutex for the scope.
class RecursiveLock {
 public:
  explicit RecursiveLock(RecursiveMutex& mutex) : mutex_(mutex) { mutex_.Lock(); }
  ~RecursiveLock() { mutex_.Unlock(); }
  RecursiveLock(const RecursiveLock&) = delete;
  RecursiveLock& operator=(const RecursiveLock&) = delete;

 private:
  RecursiveMutex& mutex_;
};

// Held by the online manager's start-up and every frame's update.
RecursiveMutex& GetOnlineMutex();
// Guards the CRM event queue's launch event and flush.
RecursiveMutex& GetCrmQueueMutex();

}  // namespace kovo::online
