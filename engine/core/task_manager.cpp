#include "engine/core/task_manager.h"

#include <sched.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <mutex>

#include "engine/core/thread.h"

namespace kovo {
namespace {

constexpr std::array<int, TaskMgr::kGroupCount> kGroupWorkers = {0, 0, 1, 0, 2, 3, 4, 5};
// Workers whose threads use a context shared with the main thread (they serve groups 1 to 3).
constexpr std::array<bool, TaskMgr::kWorkerCount> kWorkerNeedsContext = {true, true, false, false, false, false};
constexpr uint32_t kPollMs = 1;
// Yields an idle worker makes before it sleeps on its condition.
constexpr int kSpinsBeforeSleep = 64;

std::atomic<TaskMgr*> g_instance{nullptr};
// Worker index of the calling thread; threads that never set it belong to the main thread's worker.
thread_local int t_workerIndex = 0;

constexpr uint32_t MaskOfWorker(int worker) {
  uint32_t mask = 0;
  for (int group = 0; group < TaskMgr::kGroupCount; ++group) {
    if (kGroupWorkers[group] == worker) mask |= 1u << group;
  }
  return mask;
}

constexpr std::array<uint32_t, TaskMgr::kWorkerCount> kWorkerMasks = {
    MaskOfWorker(0), MaskOfWorker(1), MaskOfWorker(2), MaskOfWorker(3), MaskOfWorker(4), MaskOfWorker(5)};
static_assert(kWorkerMasks[0] == 0x0Bu && kWorkerMasks[1] == 0x04u && kWorkerMasks[5] == 0x80u);

void RunToEnd(Task& task) {
  while (task.Run() != Task::kFinished) {
  }
}

}  // namespace

// One worker: its queue and, for workers 1 to 5, the thread that drains it.
class TaskWorker {
 public:
  TaskWorker(int index, bool needsContext) : index_(index), needsContext_(needsContext) {}
  ~TaskWorker() { Stop(); }

  // Starts the thread on the first call; later calls do nothing. Safe from any thread.
  void EnsureStarted(TaskContextProvider* provider) {
    if (startedFast_.load(std::memory_order_acquire)) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (started_ || index_ == 0) return;
    started_ = true;
    running_ = true;
    provider_ = provider;
    if (needsContext_ && provider_ != nullptr && context_ == nullptr) context_ = provider_->CreateSharedContext();
    thread_ = std::make_unique<Thread>();
    thread_->Start(&TaskWorker::ThreadMain, this);
    startedFast_.store(true, std::memory_order_release);
  }

  void Enqueue(int32_t id, const TaskPtr& task) {
    bool wake;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back({id, task});
      queued_.store(queue_.size(), std::memory_order_relaxed);
      wake = waiting_;
    }
    // A worker that is not waiting looks at the queue under the mutex before it waits again.
    if (wake) wake_.notify_one();
  }

  bool IsStarted() {
    std::lock_guard<std::mutex> lock(mutex_);
    return started_;
  }

  bool Holds(int32_t id) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!started_) return false;
    if (currentId_ == id) return true;
    for (const Entry& entry : queue_) {
      if (entry.id == id) return true;
    }
    return false;
  }

  void Remove(int32_t id) {
    std::deque<Entry> removed;  // released outside the lock: a task's destructor may submit
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = queue_.begin(); it != queue_.end();) {
      if (it->id == id) {
        removed.push_back(std::move(*it));
        it = queue_.erase(it);
      } else {
        ++it;
      }
    }
    queued_.store(queue_.size(), std::memory_order_relaxed);
  }

  bool IsIdle() {
    std::lock_guard<std::mutex> lock(mutex_);
    return !started_ || (queue_.empty() && currentId_ == 0);
  }

  // Clears the run flag under the mutex (the thread re-checks it there before waiting, so the
  // wake-up cannot be lost), joins the thread and drops what was still queued.
  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      running_ = false;
    }
    wake_.notify_all();
    if (thread_) {
      thread_->Join();
      thread_.reset();
    }
    std::deque<Entry> left;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      left.swap(queue_);
      queued_.store(0, std::memory_order_relaxed);
      currentTask_.reset();
      currentId_ = 0;
    }
    if (context_ != nullptr && provider_ != nullptr) provider_->DestroyContext(context_);
    context_ = nullptr;
  }

 private:
  struct Entry {
    int32_t id;
    TaskPtr task;
  };

  static void ThreadMain(void* self) { static_cast<TaskWorker*>(self)->Loop(); }

  void Loop() {
    t_workerIndex = index_;
    if (context_ != nullptr) provider_->SetCurrentContext(context_);
    std::unique_lock<std::mutex> lock(mutex_);
    TaskPtr done;
    for (;;) {
      if (queue_.empty()) {
        // Nothing follows: let the finished task go (outside the lock, its destructor may submit)
        // and give a submitter that is about to queue more a moment before sleeping.
        lock.unlock();
        done.reset();
        SpinForWork();
        lock.lock();
      }
      // The run flag is checked under the mutex right before waiting, so a stop cannot be missed.
      while (running_.load(std::memory_order_relaxed) && queue_.empty()) {
        waiting_ = true;
        wake_.wait(lock);
        waiting_ = false;
      }
      if (!running_.load(std::memory_order_relaxed)) break;
      currentId_ = queue_.front().id;
      currentTask_ = std::move(queue_.front().task);
      queue_.pop_front();
      queued_.store(queue_.size(), std::memory_order_relaxed);
      // Only this thread clears the current task, so the pointer stays valid while it runs.
      Task* task = currentTask_.get();
      lock.unlock();
      done.reset();

      bool finished = RunUntilFinished(*task);
      lock.lock();
      if (!finished) break;
      task->finished_.store(1, std::memory_order_release);
      currentId_ = 0;
      done.swap(currentTask_);
    }
    lock.unlock();
    done.reset();
    if (context_ != nullptr) provider_->SetCurrentContext(nullptr);
  }

  // Watches the queue for a short while without the mutex: waking a sleeping thread costs far more
  // than a small task.
  void SpinForWork() {
    for (int i = 0; i < kSpinsBeforeSleep; ++i) {
      if (queued_.load(std::memory_order_relaxed) != 0 || !running_.load(std::memory_order_relaxed)) return;
      sched_yield();
    }
  }

  // Runs the task until it reports it has finished; false when the worker is stopped first.
  bool RunUntilFinished(Task& task) {
    while (task.Run() != Task::kFinished) {
      if (!running_.load(std::memory_order_acquire)) return false;
    }
    return true;
  }

  const int index_;
  const bool needsContext_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Entry> queue_;
  int32_t currentId_ = 0;
  TaskPtr currentTask_;
  bool started_ = false;
  std::atomic<bool> startedFast_{false};
  bool waiting_ = false;
  // The queue's length, readable without the mutex.
  std::atomic<size_t> queued_{0};
  std::atomic<bool> running_{false};
  TaskContextProvider* provider_ = nullptr;
  void* context_ = nullptr;
  std::unique_ptr<Thread> thread_;
};

TaskMgr::TaskMgr() { g_instance.store(this); }

TaskMgr::~TaskMgr() {
  for (std::unique_ptr<TaskWorker>& worker : workers_) worker.reset();
  TaskMgr* self = this;
  g_instance.compare_exchange_strong(self, nullptr);
}

TaskMgr* TaskMgr::GetInstance() { return g_instance.load(); }

void TaskMgr::Start() {
  if (started_) return;
  for (int worker = 0; worker < kWorkerCount; ++worker) {
    workers_[worker] = std::make_unique<TaskWorker>(worker, kWorkerNeedsContext[worker]);
  }
  started_ = true;
}

void TaskMgr::SetContextProvider(TaskContextProvider* provider) { contextProvider_.store(provider); }

int TaskMgr::GetWorkerOfGroup(int group) {
  if (group < 0 || group >= kGroupCount) return -1;
  return kGroupWorkers[group];
}

TaskWorker* TaskMgr::WorkerForGroup(int group) {
  int worker = GetWorkerOfGroup(group);
  return worker < 0 ? nullptr : workers_[worker].get();
}

int32_t TaskMgr::Submit(const TaskPtr& task, int group) {
  int worker = GetWorkerOfGroup(group);
  if (!task || worker < 0) return 0;
  if (worker != 0 && !workers_[worker]) return 0;

  task->OnSubmit();
  // A task submitted again is pending again: whoever waits on IsFinished waits for this run.
  task->finished_.store(0, std::memory_order_release);
  const int32_t id = nextTaskId_.fetch_add(1, std::memory_order_relaxed);
  task->id_.store(id, std::memory_order_release);

  if (worker == 0) {
    RunToEnd(*task);
    task->finished_.store(1, std::memory_order_release);
    return id;
  }
  TaskWorker& target = *workers_[worker];
  target.EnsureStarted(contextProvider_.load());
  target.Enqueue(id, task);
  return id;
}

bool TaskMgr::IsPending(int32_t id) {
  if (id == 0) return false;
  for (std::unique_ptr<TaskWorker>& worker : workers_) {
    if (worker && worker->Holds(id)) return true;
  }
  return false;
}

void TaskMgr::Wait(int32_t id) {
  while (IsPending(id)) SleepMs(kPollMs);
}

void TaskMgr::Cancel(int32_t id) {
  if (id == 0) return;
  for (std::unique_ptr<TaskWorker>& worker : workers_) {
    if (worker) worker->Remove(id);
  }
}

void TaskMgr::WaitGroupIdle(int group) {
  TaskWorker* worker = WorkerForGroup(group);
  if (worker == nullptr) return;
  while (!worker->IsIdle()) SleepMs(kPollMs);
}

bool TaskMgr::IsCurrentThreadIn(int group) {
  if (group < 0 || group >= 32) return false;
  return (kWorkerMasks[t_workerIndex] >> group) & 1u;
}

int TaskMgr::GetCurrentWorker() { return t_workerIndex; }

void TaskMgr::SleepMs(uint32_t ms) {
  if (ms == 0) {
    sched_yield();
    return;
  }
  usleep(static_cast<useconds_t>(ms) * 1000u);
}

bool TaskMgr::IsWorkerStarted(int worker) {
  if (worker < 0 || worker >= kWorkerCount || !workers_[worker]) return false;
  return workers_[worker]->IsStarted();
}

}  // namespace kovo
