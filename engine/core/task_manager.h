#pragma once

// The engine's job system: tasks go to one of eight thread groups; the main thread's groups run a
// task at once on the caller, the others queue it to one of five worker threads started on their
// first task.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include <boost/shared_ptr.hpp>

namespace kovo {

// One job. Run is called until it returns kFinished; OnSubmit once when the task is submitted.
class Task {
 public:
  static constexpr int kFinished = 1;

  virtual ~Task() = default;
  // Does (a slice of) the work; kFinished when done, anything else to be run again at once.
  virtual int Run() = 0;
  virtual void OnSubmit() {}

  int32_t GetId() const { return id_.load(std::memory_order_acquire); }
  // True once Run has returned kFinished since the task was last submitted.
  bool IsFinished() const { return finished_.load(std::memory_order_acquire) != 0; }

 private:
  friend class TaskMgr;
  friend class TaskWorker;
  std::atomic<int32_t> id_{0};
  std::atomic<int32_t> finished_{0};
};

using TaskPtr = boost::shared_ptr<Task>;

// What a worker thread needs of the video driver to share the main thread's OpenGL resources
// (window slot 0's context). The driver installs one; without it workers run without a context.
class TaskContextProvider {
 public:
  virtual ~TaskContextProvider() = default;
  // A new context sharing window slot 0's resources, or null. Called on the thread that starts the
  // worker, before the worker's thread exists.
  virtual void* CreateSharedContext() = 0;
  // Makes the context current on the calling thread; null clears the thread's context.
  virtual void SetCurrentContext(void* context) = 0;
  // Called once the worker's thread has ended and no longer uses the context.
  virtual void DestroyContext(void* context) { (void)context; }
};

class TaskWorker;

// The task manager; one instance, created and started by the engine start-up.
class TaskMgr {
 public:
  static constexpr int kGroupCount = 8;
  static constexpr int kWorkerCount = 6;
  // Groups with a fixed user.
  static constexpr int kGroupMainPreload = 0;   // main thread: the garage's car preloading
  static constexpr int kGroupMainVideo = 1;     // main thread: the driver's OpenGL work
  static constexpr int kGroupTextureLoad = 2;   // worker 1, shares the OpenGL context
  static constexpr int kGroupFontCache = 4;     // worker 2

  // Becomes the process-wide instance; no workers yet.
  TaskMgr();
  // Stops every worker, joins its thread and releases its queued tasks unrun.
  ~TaskMgr();
  TaskMgr(const TaskMgr&) = delete;
  TaskMgr& operator=(const TaskMgr&) = delete;

  // The process-wide instance, or null.
  static TaskMgr* GetInstance();

  // Creates the six workers (their threads come with their first task).
  void Start();
  // Installs the context provider used by the workers started after this call; it must outlive
  // them. Null removes it.
  void SetContextProvider(TaskContextProvider* provider);

  // Runs (main-thread groups) or queues the task; its new id. 0 for an empty pointer, a group
  // outside 0 to 7, or a worker group before Start.
  int32_t Submit(const TaskPtr& task, int group);
  // Queued at a started worker or being run by one; false for 0.
  bool IsPending(int32_t id);
  // Returns when the task is no longer pending, checking every millisecond.
  void Wait(int32_t id);
  // Removes every queued entry with the id; a task being run goes on.
  void Cancel(int32_t id);
  // Returns when the group's worker is not started or has nothing queued or running.
  void WaitGroupIdle(int group);
  // Whether the calling thread's worker serves the group.
  bool IsCurrentThreadIn(int group);
  // Worker index of the calling thread; 0 for any thread that is not a worker's.
  static int GetCurrentWorker();
  // 0 yields the processor; otherwise sleeps that many milliseconds.
  static void SleepMs(uint32_t ms);

  // Group to worker: 0, 0, 1, 0, 2, 3, 4, 5.
  static int GetWorkerOfGroup(int group);
  // Whether the worker's thread exists (it received work).
  bool IsWorkerStarted(int worker);

 private:
  TaskWorker* WorkerForGroup(int group);

  std::array<std::unique_ptr<TaskWorker>, kWorkerCount> workers_;
  std::atomic<TaskContextProvider*> contextProvider_{nullptr};
  std::atomic<int32_t> nextTaskId_{1};
  bool started_ = false;
};

}  // namespace kovo
