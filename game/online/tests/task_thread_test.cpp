/*
 * Submits tasks that write to a shared journal and checks which jobs ran, in what order, and on
 * which thread they completed. Jobs run on the pool's workers, while completions happen inside
 * Update, which the test calls itself and so plays the game thread. Gates hold chosen jobs in
 * place, making a channel busy for as long as a test needs. Waiting either pumps the pool
 * (PumpUntil) or leaves it unpumped (WaitFor), and the second shows a job that has run but not
 * completed. Watchdogs accompany the tests that could hang.
 */
#include "game/online/task_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "libs/ostrum/source/tests/watchdog.h"
#include "libs/zkwebtools/thread.h"

namespace kovo::online {
namespace {

using ostrum::testing::Gate;
using ostrum::testing::Watchdog;

// What the tasks of a test did, in order, and on which thread.
struct Journal {
  // Guards lines and completionThreads, which workers and the test thread both reach. The deletion
  // count is atomic instead, so a destructor needs no lock.
  std::mutex mutex;
  std::vector<std::string> lines;
  std::vector<std::thread::id> completionThreads;
  std::atomic<int> deleted{0};
  void Add(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex);
    lines.push_back(line);
  }
  // Returns a copy made under the lock, so a comparison does not read the vector while a worker
  // appends to it.
  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> lock(mutex);
    return lines;
  }
  bool Has(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
};

// A task whose job waits at an optional gate; it records its job, completion and deletion.
class RecordingTask : public OnlineTask {
 public:
  // The journal and the gate are borrowed and must outlive the task. Without a gate the job runs
  // straight through.
  RecordingTask(Journal& journal, std::string name, int32_t channel = kAnyChannel, Gate* gate = nullptr)
      : journal_(journal), name_(std::move(name)), channel_(channel), gate_(gate) {}
  ~RecordingTask() override { ++journal_.deleted; }
  void Run() override {
    if (gate_ != nullptr) gate_->Wait();
    // Written after the gate, so a "run" line means the job got past it; a job still held leaves
    // no trace.
    journal_.Add("run " + name_);
  }
  void OnComplete() override {
    journal_.Add((notRun_ ? "not run " : "complete ") + name_);
    // Taken only after Add has returned: Add locks the same mutex, and std::mutex cannot be locked
    // twice by one thread.
    std::lock_guard<std::mutex> lock(journal_.mutex);
    journal_.completionThreads.push_back(std::this_thread::get_id());
  }
  int32_t GetChannel() const override { return channel_; }
  // Called instead of Run when no worker could take the task. OnComplete still follows and uses
  // the flag to choose its wording.
  void OnNotRun() override { notRun_ = true; }

 private:
  Journal& journal_;
  std::string name_;
  int32_t channel_;
  Gate* gate_;
  bool notRun_ = false;
};

// Pumps the pool until the condition holds; bounded by a number of frames, not by time.
template <class Condition>
bool PumpUntil(TaskThread& pool, Condition condition, int frames = 4000) {
  // Update comes before the check, so even a condition that already holds costs one frame. The
  // default 4000 frames with 2 ms sleeps give up after 8 seconds or more. Must be called from the
  // thread that is to receive the completions.
  for (int frame = 0; frame < frames; ++frame) {
    pool.Update();
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return condition();
}

// Waits without pumping until a job has run.
bool WaitFor(Journal& journal, const std::string& line) {
  for (int step = 0; step < 4000 && !journal.Has(line); ++step) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return journal.Has(line);
}

TEST(TaskThreadTest, EleventhTaskWaitsInTheSharedQueueUntilAChannelIsIdle) {
  Watchdog watchdog("eleven tasks");
  Journal journal;
  TaskThread pool;
  Gate gates[11];
  for (int index = 0; index < 11; ++index) {
    pool.Submit(new RecordingTask(journal, std::to_string(index), OnlineTask::kAnyChannel, &gates[index]));
  }
  // The eleventh task's gate is opened first, so the lack of a channel is all that can keep it
  // from running.
  gates[10].Open();
  gates[4].Open();
  ASSERT_TRUE(WaitFor(journal, "run 4"));
  // Task 4 has done its job, but no Update has been called yet, so its channel has not been passed
  // on to task 10.
  EXPECT_FALSE(journal.Has("run 10")) << "all ten channels were busy";
  ASSERT_TRUE(PumpUntil(pool, [&] { return journal.Has("run 10"); }));
  EXPECT_TRUE(journal.Has("complete 4"));
  for (Gate& gate : gates) gate.Open();
  // Waits for all eleven deletions, not just the jobs: the gates are declared after the pool and
  // are destroyed before it, so no task may still be using one.
  ASSERT_TRUE(PumpUntil(pool, [&] { return journal.deleted == 11; }));
}

TEST(TaskThreadTest, FinishedTaskCompletesInTheNextUpdateOnTheGameThreadNotInSubmit) {
  Watchdog watchdog("finished slot");
  Journal journal;
  TaskThread pool;
  pool.Submit(new RecordingTask(journal, "old", 2));
  ASSERT_TRUE(WaitFor(journal, "run old"));
  // A worker thread submits to the channel whose finished slot holds "old".
  std::thread other([&] { pool.Submit(new RecordingTask(journal, "new", 2)); });
  // Joining first makes sure that Submit has returned before the journal is checked for a
  // completion it might have run.
  other.join();
  EXPECT_FALSE(journal.Has("complete old")) << "Submit never runs a completion";
  ASSERT_TRUE(PumpUntil(pool, [&] { return journal.Has("complete new"); }));
  const std::vector<std::string> expected = {"run old", "complete old", "run new", "complete new"};
  EXPECT_EQ(journal.Lines(), expected);
  for (const std::thread::id id : journal.completionThreads) EXPECT_EQ(id, std::this_thread::get_id());
}

TEST(TaskThreadTest, TaskForAnIdleFixedChannelGoesAheadOfItsQueue) {
  Watchdog watchdog("fixed channel order");
  Journal journal;
  TaskThread pool;
  Gate gate;
  pool.Submit(new RecordingTask(journal, "first", 1, &gate));
  // "first" is still held at its gate, so this task finds channel 1 busy and goes into the
  // channel's queue.
  pool.Submit(new RecordingTask(journal, "queued", 1));
  gate.Open();
  ASSERT_TRUE(WaitFor(journal, "run first"));
  // Once the worker has handed "first" back (finished, not yet completed, which only an Update
  // does), the next task for channel 1 goes before "queued".
  for (int step = 0; step < 4000 && pool.IsChannelRunning(1); ++step) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_FALSE(pool.IsChannelRunning(1)) << "the worker never handed its task back";
  pool.Submit(new RecordingTask(journal, "late", 1));
  ASSERT_TRUE(PumpUntil(pool, [&] { return journal.deleted == 3; }));
  // "late" was submitted last but runs second, since it met a channel with no running job;
  // "queued" waits until it has completed.
  const std::vector<std::string> expected = {"run first", "complete first", "run late", "complete late",
                                             "run queued", "complete queued"};
  EXPECT_EQ(journal.Lines(), expected);
}

// The owner whose callbacks the tasks hold.
struct Owner {
  // Callbacks are told apart by the object they are bound to, so two owners can share one journal
  // and still be removed separately.
  Journal* journal;
  void Job() { journal->Add("job"); }
  void Done() { journal->Add("done"); }
};

// A callback task fixed to channel 5, optionally held at a gate before its job.
class FixedCallbackTask : public CallbackTask {
 public:
  FixedCallbackTask(MemberCallback* job, MemberCallback* completion, Gate* gate = nullptr)
      : CallbackTask(job, completion), gate_(gate) {}
  void Run() override {
    // Waits before the base class runs the job, so the task counts as running while neither of its
    // callbacks has been called. The job may be null, which leaves a task with just a completion.
    if (gate_ != nullptr) gate_->Wait();
    CallbackTask::Run();
  }
  int32_t GetChannel() const override { return 5; }

 private:
  Gate* gate_;
};

TEST(TaskThreadTest, RemoveCallbacksForReachesRunningQueuedAndFinishedTasks) {
  Watchdog watchdog("remove callbacks");
  Journal journal;
  TaskThread pool;
  Owner owner{&journal};
  Owner other{&journal};
  Gate gate;
  // A finished (or just finishing) task, a running one held at the gate, queued ones for the
  // channel and one in the shared queue behind ten busy channels is not needed: the channel's own
  // queue and its next slot are asked like every other slot.
  pool.Submit(new FixedCallbackTask(MakeCallback(&owner, &Owner::Job), MakeCallback(&owner, &Owner::Done)));
  // Waits without pumping: the first task's job is done, but its completion is still pending when
  // the callbacks are removed.
  ASSERT_TRUE(WaitFor(journal, "job"));
  pool.Submit(new FixedCallbackTask(nullptr, MakeCallback(&owner, &Owner::Done), &gate));
  pool.Submit(new FixedCallbackTask(nullptr, MakeCallback(&owner, &Owner::Done)));
  pool.Submit(new CallbackTask(nullptr, MakeCallback(&owner, &Owner::Done)));
  // Mixes the two objects: the job belongs to the removed owner, the completion to the other one.
  // It shows that removal drops completions by object and leaves jobs alone.
  pool.Submit(new FixedCallbackTask(MakeCallback(&owner, &Owner::Job), MakeCallback(&other, &Owner::Done)));
  // Must come before the first Update, since that could already run the owner's pending
  // completions.
  pool.RemoveCallbacksFor(&owner);
  gate.Open();
  ASSERT_TRUE(PumpUntil(pool, [&] { return journal.Has("done"); }));
  // The two "job" lines come from the first and the last task; the single "done" is the last
  // task's. The owner's four completions are gone.
  const std::vector<std::string> expected = {"job", "job", "done"};
  EXPECT_EQ(journal.Lines(), expected) << "only the other object's completion runs; jobs still run";
}

TEST(TaskThreadTest, ShutdownDeletesWaitingTasksAndJoinsARunningJob) {
  Watchdog watchdog("shutdown");
  Journal journal;
  TaskThread pool;
  Gate gate;
  pool.Submit(new RecordingTask(journal, "running", 0, &gate));
  for (int index = 0; index < 3; ++index) pool.Submit(new RecordingTask(journal, "queued", 0));
  // Shutdown blocks the test thread, so another thread has to open the gate while the shutdown is
  // already waiting.
  std::thread opener([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    gate.Open();
  });
  EXPECT_TRUE(pool.Shutdown(5000));
  opener.join();
  // One running task and three queued ones. The queued ones are deleted without a "run" line.
  EXPECT_EQ(journal.deleted, 4);
  EXPECT_EQ(journal.Lines(), std::vector<std::string>{"run running"}) << "nothing completes at shutdown";
  pool.Submit(new RecordingTask(journal, "late"));
  EXPECT_EQ(journal.deleted, 5) << "a task after shutdown is deleted unrun";
  pool.Update();
  EXPECT_EQ(journal.Lines(), std::vector<std::string>{"run running"});
}

TEST(TaskThreadTest, ShutdownPastTheDeadlineReportsTheRunningJobAndJoinsItLater) {
  Watchdog watchdog("shutdown deadline");
  Journal journal;
  TaskThread pool;
  Gate gate;
  pool.Submit(new RecordingTask(journal, "slow", 0, &gate));
  // The gate is still shut, so the deadline passes and the answer is false. Shutdown may be called
  // again: once the gate is open, the second call joins the worker and the task is deleted.
  EXPECT_FALSE(pool.Shutdown(30));
  gate.Open();
  EXPECT_TRUE(pool.Shutdown(5000));
  EXPECT_EQ(journal.deleted, 1);
}

// Stands in for starting a thread and reports failure, so no job runs in the test that uses it and
// one Update is enough, without waiting.
bool RefuseToStart(zkwebtools::Thread&) { return false; }

TEST(TaskThreadTest, AWorkerThatCannotStartCompletesItsTaskWithTheFailureOutcome) {
  Journal journal;
  TaskThread pool(&RefuseToStart);
  pool.Submit(new RecordingTask(journal, "orphan", 4));
  struct Receiver {
    // Starts at a value the test does not expect, so the 0 checked below proves that the callback
    // was called with the failure outcome.
    int32_t time = -5;
    void OnTime(int32_t value) { time = value; }
  } receiver;
  pool.Submit(new ServerTimeTask(MakeCallback(&receiver, &Receiver::OnTime)));
  pool.Update();
  EXPECT_EQ(journal.Lines(), std::vector<std::string>{"not run orphan"});
  EXPECT_EQ(receiver.time, 0);
  EXPECT_EQ(journal.deleted, 1);
}

TEST(TaskThreadTest, AbortedTransfersAreRunAtMostThreeTimes) {
  struct Case {
    const char* why;
    std::vector<int32_t> answers;
    int expectedRuns;
    int32_t expectedResult;
  };
  const Case cases[] = {
      {"success at once", {0}, 1, 0},
      {"aborted then success", {kAbortedTransfer, 0}, 2, 0},
      {"aborted for ever", {kAbortedTransfer, kAbortedTransfer, kAbortedTransfer, kAbortedTransfer}, 3,
       kAbortedTransfer},
      {"another failure is not repeated", {static_cast<int32_t>(0x80000003u)}, 1, static_cast<int32_t>(0x80000003u)},
  };
  for (const Case& c : cases) {
    int runs = 0;
    // The index stops at the last answer, so one run too many repeats that answer and shows up as
    // a wrong count instead of reading past the end. With four aborts scripted, a fourth run would
    // have its own answer, yet three are expected.
    const int32_t result = RunRetryingAborted([&] { return c.answers[std::min<size_t>(runs++, c.answers.size() - 1)]; });
    EXPECT_EQ(runs, c.expectedRuns) << c.why;
    EXPECT_EQ(result, c.expectedResult) << c.why;
  }
}

// Jobs submit further tasks from their workers while the game thread pumps.
class ChainTask : public OnlineTask {
 public:
  ChainTask(TaskThread& pool, std::atomic<int>& completed, int depth) : pool_(pool), completed_(completed), depth_(depth) {}
  void Run() override {
    // Submits from inside a worker's job, which is the concurrency under test. Each link passes on
    // a depth one lower, and depth 0 ends the chain.
    if (depth_ > 0) pool_.Submit(new ChainTask(pool_, completed_, depth_ - 1));
  }
  void OnComplete() override { ++completed_; }

 private:
  TaskThread& pool_;
  std::atomic<int>& completed_;
  int depth_;
};

TEST(TaskThreadTest, WorkersSubmitWhileTheGameThreadUpdates) {
  Watchdog watchdog("workers submitting");
  TaskThread pool;
  std::atomic<int> completed{0};
  constexpr int kChains = 12;
  constexpr int kDepth = 6;
  for (int chain = 0; chain < kChains; ++chain) pool.Submit(new ChainTask(pool, completed, kDepth));
  // A chain of depth 6 has seven tasks, depths 6 down to 0, so 12 chains make 84 completions.
  // Waiting for all of them also means that no task still refers to the counter when it goes out
  // of scope.
  ASSERT_TRUE(PumpUntil(pool, [&] { return completed == kChains * (kDepth + 1); }, 20000));
}

}  // namespace
}  // namespace kovo::online
