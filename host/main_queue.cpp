#include "host/main_queue.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace kovo::host {

namespace {

struct MainQueue {
  std::mutex mutex;
  std::vector<std::function<void()>> waiting;
};

MainQueue& Queue() {
  static MainQueue queue;
  return queue;
}

std::atomic<std::thread::id> g_mainThread{std::thread::id()};

void TakeMainThreadIfUnset() {
  std::thread::id none;
  g_mainThread.compare_exchange_strong(none, std::this_thread::get_id());
}

}  // namespace

void SetMainThreadToCurrent() { g_mainThread.store(std::this_thread::get_id()); }

bool IsMainThread() {
  TakeMainThreadIfUnset();
  return g_mainThread.load() == std::this_thread::get_id();
}

void PostToMainThread(std::function<void()> task) {
  if (!task) return;
  MainQueue& queue = Queue();
  std::lock_guard<std::mutex> lock(queue.mutex);
  queue.waiting.push_back(std::move(task));
}

void RunOnMainThreadAndWait(const std::function<void()>& task) {
  if (!task) return;
  if (IsMainThread()) {
    task();
    return;
  }
  std::mutex doneMutex;
  std::condition_variable doneSignal;
  bool done = false;
  PostToMainThread([&] {
    task();
    std::lock_guard<std::mutex> lock(doneMutex);
    done = true;
    doneSignal.notify_one();
  });
  std::unique_lock<std::mutex> lock(doneMutex);
  doneSignal.wait(lock, [&] { return done; });
}

size_t DrainMainThreadQueue() {
  TakeMainThreadIfUnset();
  // The waiting tasks are taken out under the lock and run without it, so that posting never
  // waits for a task and a task may post (or drain) again.
  std::vector<std::function<void()>> tasks;
  {
    MainQueue& queue = Queue();
    std::lock_guard<std::mutex> lock(queue.mutex);
    tasks.swap(queue.waiting);
  }
  for (std::function<void()>& task : tasks) task();
  return tasks.size();
}

}  // namespace kovo::host
