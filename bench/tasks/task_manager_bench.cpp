// Submitting and completing 100,000 small tasks on one worker group of the task manager against a
// plain one-thread pool with a mutex-guarded queue of std::function jobs.
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <boost/make_shared.hpp>

#include "engine/core/task_manager.h"

namespace {

constexpr int kTaskCount = 100000;

// The task keeps a reference, so the counter must outlive every queued task. Relaxed order is
// enough for the increments because only their sum matters.
class AddTask : public kovo::Task {
 public:
  explicit AddTask(std::atomic<int>& counter) : counter_(counter) {}
  int Run() override {
    counter_.fetch_add(1, std::memory_order_relaxed);
    return kFinished;
  }

 private:
  std::atomic<int>& counter_;
};

void BM_TaskMgrOneGroup(benchmark::State& state) {
  kovo::TaskMgr manager;
  manager.Start();
  std::atomic<int> counter{0};
  for (auto _ : state) {
    counter = 0;
    for (int i = 0; i < kTaskCount; ++i) {
      manager.Submit(boost::make_shared<AddTask>(counter), kovo::TaskMgr::kGroupFontCache);
    }
    // Without this wait the loop would time submission alone, and tasks still running would add to
    // the counter after the next iteration had reset it.
    manager.WaitGroupIdle(kovo::TaskMgr::kGroupFontCache);
    benchmark::DoNotOptimize(counter.load());
  }
  state.SetItemsProcessed(state.iterations() * kTaskCount);
}

// The same with the tasks made beforehand: the queueing alone, without the allocation of each task.
void BM_TaskMgrOneGroupPremadeTasks(benchmark::State& state) {
  kovo::TaskMgr manager;
  manager.Start();
  std::atomic<int> counter{0};
  std::vector<kovo::TaskPtr> tasks;
  for (int i = 0; i < kTaskCount; ++i) tasks.push_back(boost::make_shared<AddTask>(counter));
  for (auto _ : state) {
    counter = 0;
    // The same task objects are submitted again in every iteration. That depends on the wait
    // below, which lets the group finish them before they are queued anew.
    for (const kovo::TaskPtr& task : tasks) manager.Submit(task, kovo::TaskMgr::kGroupFontCache);
    manager.WaitGroupIdle(kovo::TaskMgr::kGroupFontCache);
    benchmark::DoNotOptimize(counter.load());
  }
  state.SetItemsProcessed(state.iterations() * kTaskCount);
}

// The reference: worker threads draining one queue under one mutex.
class ThreadPool {
 public:
  explicit ThreadPool(int threads) {
    // The threads start in the constructor body, when the mutex, the conditions and the flags
    // declared below are already initialised.
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Loop(); });
  }
  ~ThreadPool() {
    {
      // Setting the flag under the mutex keeps a worker from missing the wake-up between testing
      // its condition and going to sleep.
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }
  void Submit(std::function<void()> job) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      jobs_.push_back(std::move(job));
      // Counts jobs that are queued or running. An empty queue would not be enough for WaitIdle,
      // since the last job leaves the queue before it runs.
      ++pending_;
    }
    // Notified after the lock is released, so the woken worker does not run straight into a mutex
    // still held here.
    wake_.notify_one();
  }
  void WaitIdle() {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return pending_ == 0; });
  }

 private:
  void Loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      // Stopping takes precedence over queued work: jobs left in the queue at destruction are
      // dropped. Call WaitIdle first if they must run.
      if (stopping_) return;
      std::function<void()> job = std::move(jobs_.front());
      jobs_.pop_front();
      // The job runs unlocked, so Submit can go on adding jobs meanwhile. The lock is taken again
      // before pending_ is changed.
      lock.unlock();
      job();
      lock.lock();
      if (--pending_ == 0) idle_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  int pending_ = 0;
  bool stopping_ = false;
};

void BM_StdThreadPool(benchmark::State& state) {
  ThreadPool pool(1);
  std::atomic<int> counter{0};
  for (auto _ : state) {
    counter = 0;
    // A lambda with one captured reference fits the inline storage of std::function in the common
    // standard libraries, so these jobs avoid the allocation that make_shared costs each task.
    for (int i = 0; i < kTaskCount; ++i) pool.Submit([&counter] { counter.fetch_add(1, std::memory_order_relaxed); });
    pool.WaitIdle();
    benchmark::DoNotOptimize(counter.load());
  }
  state.SetItemsProcessed(state.iterations() * kTaskCount);
}

// The work happens on other threads, so the rates are based on wall time. The CPU time of the
// submitting thread would leave most of it out.
BENCHMARK(BM_TaskMgrOneGroup)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TaskMgrOneGroupPremadeTasks)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StdThreadPool)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
