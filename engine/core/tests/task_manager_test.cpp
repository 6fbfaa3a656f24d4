/*
 * Drives a task manager with small tasks that record on themselves how often, on which thread and
 * on which worker they ran. A test submits to a numbered group, waits for the id or for the group
 * to go idle, and then reads the record. Groups 0, 1 and 3 run inside Submit on the caller, the
 * other groups used here on worker threads. Where a queue must hold still for a check, a closed
 * gate blocks the worker's first task.
 */
#include "engine/core/task_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <boost/make_shared.hpp>

namespace kovo {
namespace {

// A latch the test opens once; tasks wait on it to hold their worker busy.
class Gate {
 public:
  void Open() {
    {
      // The flag changes under the mutex so that a waiter between its test of the flag and its
      // sleep can't miss the notify.
      std::lock_guard<std::mutex> lock(mutex_);
      open_ = true;
    }
    changed_.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate lets a task that arrives after Open pass at once and sends spurious wake-ups
    // back to waiting; the gate has no way to close again.
    changed_.wait(lock, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

// Counts its runs and submissions, records the thread and worker it ran on, and finishes after a
// given number of runs.
class CountingTask : public Task {
 public:
  // The gate and the order vector are borrowed and may be null; they must outlive the task's last
  // run.
  explicit CountingTask(int runsToFinish = 1, Gate* gate = nullptr, std::vector<int>* order = nullptr, int tag = 0)
      : runsToFinish_(runsToFinish), gate_(gate), order_(order), tag_(tag) {}

  int Run() override {
    if (gate_ != nullptr) gate_->Wait();
    thread = std::this_thread::get_id();
    worker = TaskMgr::GetCurrentWorker();
    // No lock guards the vector, so tasks that share one must all run on the same worker.
    if (order_ != nullptr) order_->push_back(tag_);
    // A result of 0 asks for another run. With runsToFinish 3 the count goes 1, 2, 3, and the
    // third run returns kFinished.
    return ++runs >= runsToFinish_ ? kFinished : 0;
  }
  void OnSubmit() override { ++submits; }

  std::atomic<int> runs{0};
  std::atomic<int> submits{0};
  // Not atomic, like worker below: read both after waiting for the task.
  std::thread::id thread;
  int worker = -1;

 private:
  int runsToFinish_;
  Gate* gate_;
  std::vector<int>* order_;
  int tag_;
};

// Records which groups the thread it runs on belongs to.
class GroupProbeTask : public Task {
 public:
  int Run() override {
    TaskMgr* manager = TaskMgr::GetInstance();
    for (int group = 0; group < TaskMgr::kGroupCount; ++group) {
      // Bit n stands for group n, so the mask has room for groups 0 to 31.
      if (manager->IsCurrentThreadIn(group)) groups |= 1u << group;
    }
    return kFinished;
  }
  uint32_t groups = 0;
};

// Each test gets its own started manager. As a fixture member it is destroyed after the test
// body's locals, so a test must let tasks that use a local gate or vector finish before it
// returns.
class TaskMgrTest : public ::testing::Test {
 protected:
  void SetUp() override { manager_.Start(); }
  TaskMgr manager_;
};

TEST_F(TaskMgrTest, MainThreadGroupRunsOnTheCallerBeforeSubmitReturns) {
  for (int group : {0, 1, 3}) {
    auto task = boost::make_shared<CountingTask>();
    int32_t id = manager_.Submit(task, group);
    EXPECT_GT(id, 0);
    EXPECT_EQ(task->runs, 1) << "group " << group;
    EXPECT_EQ(task->thread, std::this_thread::get_id());
    EXPECT_TRUE(task->IsFinished());
    EXPECT_EQ(task->submits, 1) << "OnSubmit once, not twice, for a main-thread task";
    EXPECT_FALSE(manager_.IsPending(id));
  }
  for (int worker = 0; worker < TaskMgr::kWorkerCount; ++worker) EXPECT_FALSE(manager_.IsWorkerStarted(worker));
}

TEST_F(TaskMgrTest, WorkerTaskIsSubmittedOnceAndRunsOnItsWorker) {
  auto task = boost::make_shared<CountingTask>();
  int32_t id = manager_.Submit(task, TaskMgr::kGroupTextureLoad);
  manager_.Wait(id);
  EXPECT_TRUE(task->IsFinished());
  EXPECT_EQ(task->submits, 1);
  EXPECT_NE(task->thread, std::this_thread::get_id());
  EXPECT_EQ(task->worker, 1);
  EXPECT_FALSE(manager_.IsPending(id));
}

// An id of 0 means refused, for a null task and for a group just below or just past the valid
// range. A refused task gets no OnSubmit call.
TEST_F(TaskMgrTest, RejectedSubmissions) {
  EXPECT_EQ(manager_.Submit(TaskPtr(), 2), 0);
  auto task = boost::make_shared<CountingTask>();
  EXPECT_EQ(manager_.Submit(task, -1), 0);
  EXPECT_EQ(manager_.Submit(task, TaskMgr::kGroupCount), 0);
  EXPECT_EQ(task->submits, 0);
  EXPECT_FALSE(manager_.IsPending(0));
  manager_.Cancel(0);
  manager_.Cancel(12345);
}

TEST_F(TaskMgrTest, IdsGrowFromSubmissionToSubmission) {
  int32_t first = manager_.Submit(boost::make_shared<CountingTask>(), 1);
  int32_t second = manager_.Submit(boost::make_shared<CountingTask>(), 4);
  int32_t third = manager_.Submit(boost::make_shared<CountingTask>(), 0);
  EXPECT_LT(first, second);
  EXPECT_LT(second, third);
  manager_.WaitGroupIdle(4);
}

TEST_F(TaskMgrTest, UnfinishedTaskIsRunAgainUntilItFinishes) {
  for (int group : {1, 2}) {
    auto task = boost::make_shared<CountingTask>(3);
    manager_.Wait(manager_.Submit(task, group));
    EXPECT_EQ(task->runs, 3) << "group " << group;
    EXPECT_TRUE(task->IsFinished());
  }
}

TEST_F(TaskMgrTest, TaskSubmittedAgainIsUnfinishedUntilItRunsAgain) {
  auto task = boost::make_shared<CountingTask>();
  manager_.Wait(manager_.Submit(task, 4));
  ASSERT_TRUE(task->IsFinished());
  Gate gate;
  auto blocker = boost::make_shared<CountingTask>(1, &gate);
  // With the blocker holding the worker, the resubmitted task can't run yet, so the check for
  // unfinished doesn't race with it.
  manager_.Submit(blocker, 4);
  const int32_t again = manager_.Submit(task, 4);
  EXPECT_FALSE(task->IsFinished()) << "queued behind the blocker, not run yet";
  gate.Open();
  // The group runs in order, so once this id is done the blocker has left the gate as well, and
  // the gate may go out of scope.
  manager_.Wait(again);
  EXPECT_TRUE(task->IsFinished());
  EXPECT_EQ(task->runs, 2);
}

TEST_F(TaskMgrTest, CancelledQueuedTaskNeverRuns) {
  Gate gate;
  auto blocker = boost::make_shared<CountingTask>(1, &gate);
  auto cancelled = boost::make_shared<CountingTask>();
  int32_t blockerId = manager_.Submit(blocker, 2);
  int32_t cancelledId = manager_.Submit(cancelled, 2);
  EXPECT_TRUE(manager_.IsPending(blockerId));
  EXPECT_TRUE(manager_.IsPending(cancelledId));
  manager_.Cancel(cancelledId);
  EXPECT_FALSE(manager_.IsPending(cancelledId));
  gate.Open();
  // The zero run count below means something only after the group is idle; before that the task
  // might merely be late.
  manager_.WaitGroupIdle(2);
  EXPECT_EQ(blocker->runs, 1);
  EXPECT_EQ(cancelled->runs, 0);
  EXPECT_FALSE(cancelled->IsFinished());
}

TEST_F(TaskMgrTest, TasksOfOneGroupRunInSubmissionOrderOnOneThread) {
  Gate gate;
  std::vector<int> order;
  std::vector<boost::shared_ptr<CountingTask>> tasks;
  for (int i = 0; i < 20; ++i) {
    // Only task 0 waits at the gate, so the other 19 pile up behind it while they are being
    // submitted.
    tasks.push_back(boost::make_shared<CountingTask>(1, i == 0 ? &gate : nullptr, &order, i));
    manager_.Submit(tasks.back(), TaskMgr::kGroupFontCache);
  }
  gate.Open();
  manager_.WaitGroupIdle(TaskMgr::kGroupFontCache);
  ASSERT_EQ(order.size(), 20u);
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(order[i], i);
    EXPECT_EQ(tasks[i]->thread, tasks[0]->thread);
    EXPECT_EQ(tasks[i]->worker, 2);
  }
}

TEST_F(TaskMgrTest, ThreadsServeTheirOwnGroupsOnly) {
  EXPECT_TRUE(manager_.IsCurrentThreadIn(1));
  EXPECT_TRUE(manager_.IsCurrentThreadIn(0));
  EXPECT_TRUE(manager_.IsCurrentThreadIn(3));
  EXPECT_FALSE(manager_.IsCurrentThreadIn(2));
  EXPECT_FALSE(manager_.IsCurrentThreadIn(32));
  EXPECT_FALSE(manager_.IsCurrentThreadIn(-1));
  EXPECT_EQ(TaskMgr::GetCurrentWorker(), 0);

  const struct {
    int group;
    uint32_t expectedGroups;
  } cases[] = {{2, 1u << 2}, {4, 1u << 4}, {5, 1u << 5}, {6, 1u << 6}, {7, 1u << 7}};
  for (const auto& c : cases) {
    auto probe = boost::make_shared<GroupProbeTask>();
    manager_.Wait(manager_.Submit(probe, c.group));
    EXPECT_EQ(probe->groups, c.expectedGroups) << "group " << c.group;
  }
}

TEST_F(TaskMgrTest, WorkersStartOnlyWithWork) {
  manager_.Wait(manager_.Submit(boost::make_shared<CountingTask>(), 4));
  EXPECT_TRUE(manager_.IsWorkerStarted(2));
  for (int worker : {1, 3, 4, 5}) EXPECT_FALSE(manager_.IsWorkerStarted(worker)) << worker;
  manager_.WaitGroupIdle(5);  // returns at once: never started
}

TEST_F(TaskMgrTest, ConcurrentFirstSubmissionsStartOneWorkerThread) {
  constexpr int kThreads = 8;
  constexpr int kPerThread = 50;
  std::vector<boost::shared_ptr<CountingTask>> tasks(kThreads * kPerThread);
  for (auto& task : tasks) task = boost::make_shared<CountingTask>();
  std::atomic<bool> go{false};
  std::vector<std::thread> submitters;
  for (int t = 0; t < kThreads; ++t) {
    // The threads spin until go is set, so that their first submissions collide while the worker
    // isn't started yet.
    submitters.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      // Each thread submits its own slice, such as 150 to 199 for t = 3, so the vector needs no
      // lock.
      for (int i = 0; i < kPerThread; ++i) manager_.Submit(tasks[t * kPerThread + i], 6);
    });
  }
  go = true;
  for (std::thread& submitter : submitters) submitter.join();
  manager_.WaitGroupIdle(6);
  for (const auto& task : tasks) {
    ASSERT_EQ(task->runs, 1);
    ASSERT_EQ(task->thread, tasks[0]->thread) << "all on the one thread of worker 4";
  }
}

TEST(TaskMgrLifetime, DestroyingRightAfterWorkNeverHangs) {
  // The worker goes back to waiting at about the moment the destructor stops it; a stop signal
  // lost in between would hang the join.
  for (int round = 0; round < 200; ++round) {
    TaskMgr manager;
    manager.Start();
    auto task = boost::make_shared<CountingTask>();
    // Without a wait, the destructor may meet the task before, during or after its run. Even
    // rounds use group 2, odd rounds group 4.
    manager.Submit(task, 2 + (round % 2) * 2);
  }
}

// Asks to be run again and again until its worker is stopped.
class EndlessTask : public Task {
 public:
  int Run() override {
    started = true;
    std::this_thread::yield();
    // Returning 0 each time keeps the worker busy, so a task queued behind this one gets no turn.
    return 0;
  }
  std::atomic<bool> started{false};
};

TEST(TaskMgrLifetime, StoppingLeavesQueuedTasksUnrunAndReleased) {
  auto endless = boost::make_shared<EndlessTask>();
  auto queued = boost::make_shared<CountingTask>();
  {
    TaskMgr manager;
    manager.Start();
    EXPECT_EQ(TaskMgr::GetInstance(), &manager);
    manager.Submit(endless, 2);
    manager.Submit(queued, 2);
    while (!endless->started) std::this_thread::yield();
  }
  EXPECT_EQ(TaskMgr::GetInstance(), nullptr);
  EXPECT_EQ(queued->runs, 0);
  EXPECT_EQ(queued.use_count(), 1) << "the manager let go of it";
  EXPECT_EQ(endless.use_count(), 1);
  EXPECT_FALSE(endless->IsFinished());
}

TEST(TaskMgrLifetime, SubmissionsBeforeStartToWorkerGroupsAreRefused) {
  TaskMgr manager;
  auto task = boost::make_shared<CountingTask>();
  EXPECT_EQ(manager.Submit(task, 2), 0);
  EXPECT_GT(manager.Submit(task, 1), 0) << "main-thread groups need no worker";
}

// Records the context calls and the thread they came from.
class RecordingContexts : public TaskContextProvider {
 public:
  void* CreateSharedContext() override {
    ++created;
    return &context;
  }
  void SetCurrentContext(void* c) override {
    // The call comes from a worker thread, hence the lock; the test reads the vector without it
    // once the manager is gone.
    std::lock_guard<std::mutex> lock(mutex);
    calls.push_back({c, std::this_thread::get_id()});
  }
  void DestroyContext(void* c) override { destroyed += c == &context; }

  int context = 0;
  std::atomic<int> created{0};
  std::atomic<int> destroyed{0};
  std::mutex mutex;
  std::vector<std::pair<void*, std::thread::id>> calls;
};

TEST(TaskMgrContexts, OnlyTheTextureWorkerSharesTheContext) {
  // Declared outside the manager's scope because the worker still calls the provider while it
  // shuts down.
  RecordingContexts contexts;
  auto textureTask = boost::make_shared<CountingTask>();
  auto fontTask = boost::make_shared<CountingTask>();
  {
    TaskMgr manager;
    manager.Start();
    // Set before the first submission, because a worker thread starts with its first work and
    // needs the context by then.
    manager.SetContextProvider(&contexts);
    manager.Wait(manager.Submit(textureTask, TaskMgr::kGroupTextureLoad));
    manager.Wait(manager.Submit(fontTask, TaskMgr::kGroupFontCache));
    manager.Wait(manager.Submit(boost::make_shared<CountingTask>(), TaskMgr::kGroupTextureLoad));
    EXPECT_EQ(contexts.created, 1);
  }
  // Two calls in total, both from the texture worker, show that the font worker made none and that
  // the second texture task reused the context.
  ASSERT_EQ(contexts.calls.size(), 2u);
  EXPECT_EQ(contexts.calls[0].first, &contexts.context);
  EXPECT_EQ(contexts.calls[0].second, textureTask->thread) << "made current on worker 1's thread";
  EXPECT_EQ(contexts.calls[1].first, nullptr) << "cleared when the thread ends";
  EXPECT_EQ(contexts.calls[1].second, textureTask->thread);
  EXPECT_EQ(contexts.destroyed, 1);
}

TEST(TaskMgrSleep, ZeroOnlyYieldsAndOtherValuesSleep) {
  TaskMgr::SleepMs(0);
  auto before = std::chrono::steady_clock::now();
  TaskMgr::SleepMs(2);
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(2));
}

}  // namespace
}  // namespace kovo
