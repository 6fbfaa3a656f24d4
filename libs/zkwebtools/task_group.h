#pragma once

// Task groups: a priority queue of tasks and a pool of worker threads that grows on demand up to
// a maximum and shrinks when idle. A group does not run by itself: the library's update calls
// Update with the milliseconds since the previous one, which hands queued tasks to waiting
// workers, starts workers and trims the pool. Tasks may be posted from any thread.
//
// Lock order: a connection's lock, then its group's, then a worker's. A worker holds its own lock
// only while a task is handed over; it runs the task without any lock, so dispatch never waits for a
// busy worker.

#include <atomic>
#include <cstdint>
#include <list>
#include <vector>

#include "libs/zkwebtools/memory.h"
#include "libs/zkwebtools/thread.h"

namespace zkwebtools {

using TaskEntry = void (*)(void* first, void* second);

struct Task {
  TaskEntry entry = nullptr;
  void* first = nullptr;
  void* second = nullptr;
};

// A pool thread that waits for a task, runs it and waits again.
class WorkerThread {
 public:
  static constexpr int32_t kStateStarting = 0;  // starting or stopped
  static constexpr int32_t kStateWaiting = 1;
  static constexpr int32_t kStateHandedOver = 2;
  static constexpr int32_t kStateStopRequested = 3;

  WorkerThread(const char* name);
  ~WorkerThread();
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  int32_t GetState() const { return state_.load(std::memory_order_acquire); }
  bool HasThread() const { return thread_.GetState() != Thread::kStateFailed; }
  // Starts the thread at that priority level; false when it could not be created.
  bool StartThread(int priorityLevel);
  // 0 on success; 0x80000003 unless the worker waits; 0x80000000 when it could not be woken.
  int32_t HandOver(const Task& task);
  // Asks the loop to end after its task, wakes it and joins the thread; the state is 0 afterwards.
  void Stop();

  uint64_t startupTime = 0;  // milliseconds spent in state 0, kept by the pool tick

 private:
  static void Loop(void* worker, void*);

  Task task_;
  Thread thread_;
  std::atomic<int32_t> state_{kStateStarting};
  Mutex lock_;
  Condition wakeUp_{lock_};
};

class TaskGroup {
 public:
  struct Settings {
    uint32_t minWorkers = 0;
    uint32_t maxWorkers = 3;  // 0xFFFFFFFF: no bound
    int32_t workerPriority = 2;
    uint32_t idleTrimMs = 1000;
    uint32_t startTimeoutMs = 1000;
  };
  static constexpr uint32_t kUnbounded = 0xFFFFFFFFu;

  TaskGroup() = default;
  ~TaskGroup();
  TaskGroup(const TaskGroup&) = delete;
  TaskGroup& operator=(const TaskGroup&) = delete;

  // 0x80000009 when both bounds are 0; otherwise replaces the workers (minWorkers new ones), takes
  // the settings and discards every queued task.
  int32_t Configure(const Settings& settings);
  // 0x80000007 when not configured, 0x80000002 without an id output; the task goes after every
  // queued task of equal or higher priority.
  int32_t PostTask(uint32_t* id, const Task& task, int32_t priority);
  // Unlinks a queued task: 0, 0x80000011 when no queued task has that id, 0x80000007.
  int32_t RemoveTask(uint32_t id);
  // The pool tick and the dispatch; 0x80000007 when not configured.
  int32_t Update(uint64_t elapsedMs);
  // Stops every worker (waiting for running tasks), discards the queue; the group is then not
  // configured.
  void Stop();

  // While paused, Update neither dispatches nor starts workers: queued tasks wait (and may time
  // out in their connection's queue check).
  void SetDispatchPaused(bool paused);

  // Whether the task is still waiting in the queue.
  bool IsQueued(uint32_t id);
  // Whether some worker is past its start (in a state other than 0).
  bool HasLiveWorker();
  // Whether an update has nothing to do: no queued task, no worker still starting and none above the
  // minimum left to trim.
  bool IsIdle();
  Settings GetSettings();
  size_t GetWorkerCount();
  size_t GetWaitingWorkerCount();
  size_t GetQueueLength();

 private:
  struct QueuedTask {
    Task task;
    uint32_t id;
    int32_t priority;
  };
  using WorkerList = std::vector<WorkerThread*, SAllocator<WorkerThread*>>;

  bool IsConfigured() const { return settings_.minWorkers != 0 || settings_.maxWorkers != 0; }
  int32_t AddWorker();
  static void StopAndFree(WorkerList& workers);

  std::list<QueuedTask, SAllocator<QueuedTask>> queue_;
  WorkerList workers_;
  Settings settings_;
  uint64_t idleTime_ = 0;
  bool paused_ = false;
  Mutex lock_;
  uint32_t lastTaskId_ = 0;
};

}  // namespace zkwebtools
