#include "engine/core/thread.h"

namespace kovo {

Thread::Thread() { pthread_mutex_init(&mutex_, nullptr); }

Thread::~Thread() {
  Join();
  pthread_mutex_destroy(&mutex_);
}

Thread* Thread::Start(Function function, void* argument) {
  Join();
  // Held across creation so that the new thread cannot mark itself finished before Start is done.
  pthread_mutex_lock(&mutex_);
  function_ = function;
  argument_ = argument;
  finished_ = false;
  joinable_ = function != nullptr && pthread_create(&handle_, nullptr, &Trampoline, this) == 0;
  if (!joinable_) finished_ = true;
  pthread_mutex_unlock(&mutex_);
  return this;
}

bool Thread::IsRunning() {
  pthread_mutex_lock(&mutex_);
  bool running = !finished_;
  pthread_mutex_unlock(&mutex_);
  return running;
}

void Thread::Join() {
  // Joining only from the owner's side; a finished thread is joined too, so that its
  // resources go back to the system.
  pthread_mutex_lock(&mutex_);
  bool joinable = joinable_;
  joinable_ = false;
  pthread_mutex_unlock(&mutex_);
  if (joinable) pthread_join(handle_, nullptr);
}

void* Thread::Trampoline(void* self) {
  auto* thread = static_cast<Thread*>(self);
  // The function and argument are read under the mutex, after Start has released it.
  pthread_mutex_lock(&thread->mutex_);
  Function function = thread->function_;
  void* argument = thread->argument_;
  pthread_mutex_unlock(&thread->mutex_);

  function(argument);

  pthread_mutex_lock(&thread->mutex_);
  thread->finished_ = true;
  pthread_mutex_unlock(&thread->mutex_);
  return nullptr;
}

}  // namespace kovo
