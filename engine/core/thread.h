#pragma once

// The engine's only way of creating an operating-system thread: runs one function with one
// untyped argument on a new POSIX thread with the platform's default attributes.

#include <pthread.h>

namespace kovo {

// One run of a function on its own thread. The owner asks whether it still runs and joins it;
// destroying the object waits for a function that still runs, so no thread outlives it.
class Thread {
 public:
  using Function = void (*)(void* argument);

  Thread();
  // Joins the thread when it was started and not joined yet.
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Starts function(argument) on a new thread; starting again first waits for the previous run.
  // A thread that could not be created is reported by IsRunning being false at once.
  Thread* Start(Function function, void* argument);
  bool IsRunning();
  // Waits until the function has returned and the thread has ended; at once when it never ran
  // or was joined already.
  void Join();

 private:
  static void* Trampoline(void* self);

  pthread_t handle_{};
  pthread_mutex_t mutex_;
  Function function_ = nullptr;
  void* argument_ = nullptr;
  bool finished_ = true;
  // A created thread that has not been joined yet.
  bool joinable_ = false;
};

}  // namespace kovo
