// Threads, mutexes, conditions; the handle table; task groups; data buffers and the log.

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "libs/zkf/clock.h"
#include "libs/zkwebtools/handle_table.h"
#include "libs/zkwebtools/result.h"
#include "libs/zkwebtools/task_group.h"
#include "libs/zkwebtools/thread.h"
#include "libs/zkwebtools/url_connection.h"

namespace zkwebtools {
namespace {

// Generous bound of every wait on another thread: a hang guard, not a measurement.
constexpr uint64_t kHangGuardMs = 20000;

template <class Predicate>
bool WaitUntil(Predicate done) {
  // Asks the predicate first and then once a millisecond, so a condition that already holds costs
  // no sleep. The predicate may do work of its own, as in UpdateUntil, and is called again on each
  // round. False means that the time ran out.
  const uint64_t start = zkf::GetMilliseconds();
  while (!done()) {
    if (zkf::GetMilliseconds() - start > kHangGuardMs) return false;
    Sleep(1);
  }
  return true;
}

// ---- Priorities

class RecordingScheduler : public ThreadScheduler {
 public:
  // Takes the place of the system's scheduling calls: it answers with a given range and current
  // priority and records what Thread sets, so the levels can be checked without changing a real
  // thread's priority.
  RecordingScheduler(int minimum, int maximum, int current) : minimum_(minimum), maximum_(maximum), current_(current) {}
  bool GetPriority(void*, int* policy, int* priority) override {
    // The policy reported here must come back unchanged in SetPriority, which the level table
    // checks.
    ++queries;
    *policy = 7;
    *priority = current_;
    return true;
  }
  int GetMinimum(int) override { return minimum_; }
  int GetMaximum(int) override { return maximum_; }
  void SetPriority(void*, int policy, int priority) override {
    setPolicy = policy;
    setPriority = priority;
    ++sets;
  }
  int queries = 0;
  int sets = 0;
  int setPolicy = -1;
  // Lies outside the values the cases expect, so a priority that was never set cannot pass for a
  // right one.
  int setPriority = -1000;

 private:
  int minimum_, maximum_, current_;
};

void Nothing(void*, void*) {}

TEST(ZkThread, PriorityLevelsThroughAnInjectedPolicyRange) {
  struct Case {
    const char* why;
    int level, minimum, maximum, current, expected;
  };
  // Levels 1 and 3 take the middle between the current value and the minimum or maximum, rounded
  // down. For 1 and 50 that is 25.5, so 25; for -20 and -5 it is -12.5, so -13, where plain
  // integer division would give -12.
  const Case cases[] = {
      {"level 0 takes the minimum", 0, 1, 99, 50, 1},
      {"level 1 halfway down", 1, 1, 99, 50, 25},
      {"level 1 rounds toward minus infinity", 1, -20, 19, -5, -13},
      {"level 3 halfway up", 3, 1, 99, 50, 74},
      {"level 3 negative range rounds down", 3, -20, -1, -4, -3},
      {"level 4 takes the maximum", 4, 1, 99, 50, 99},
      {"level 7 sets the current value again", 7, 1, 99, 42, 42},
  };
  for (const Case& c : cases) {
    RecordingScheduler scheduler(c.minimum, c.maximum, c.current);
    Thread thread(&Nothing, nullptr, nullptr, "prio");
    thread.Start(c.level, scheduler);
    // Joined before the scheduler's plain fields are read, so the thread can no longer be writing
    // to them.
    thread.Join();
    EXPECT_EQ(scheduler.sets, 1) << c.why;
    EXPECT_EQ(scheduler.setPolicy, 7) << c.why;
    EXPECT_EQ(scheduler.setPriority, c.expected) << c.why;
  }
}

TEST(ZkThread, LevelTwoNeverQueriesThePriority) {
  // Level 2 leaves the thread with the priority it has, so not even the query is made.
  RecordingScheduler scheduler(1, 99, 50);
  Thread thread(&Nothing, nullptr, nullptr, nullptr);
  thread.Start(2, scheduler);
  thread.Join();
  EXPECT_EQ(scheduler.queries, 0);
  EXPECT_EQ(scheduler.sets, 0);
}

void CountUp(void* counter, void* amount) {
  // The second argument is a small number carried in the pointer itself; it is never followed as
  // an address.
  static_cast<std::atomic<int>*>(counter)->fetch_add(static_cast<int>(reinterpret_cast<intptr_t>(amount)));
}

TEST(ZkThread, RunsTheEntryAndIsJoinedAfterItFinished) {
  std::atomic<int> counter{0};
  {
    Thread thread(&CountUp, &counter, reinterpret_cast<void*>(3), "Counter");
    EXPECT_EQ(thread.GetState(), Thread::kStateCreated);
    EXPECT_STREQ(thread.GetName(), "Counter");
    thread.Start(1);
    // A finished thread shows the same state as one that was never started, so the counter below
    // is what proves that the entry ran.
    ASSERT_TRUE(WaitUntil([&] { return thread.GetState() == Thread::kStateCreated; }));
    EXPECT_EQ(counter.load(), 3);
    // The entry returned before any Join: the destructor still joins the thread, so its stack and
    // handle are reclaimed (LeakSanitizer reports a thread never joined).
  }
  Thread never(&CountUp, &counter, nullptr, nullptr);
  never.Join();  // never started: returns at once
  EXPECT_EQ(never.GetState(), Thread::kStateCreated);
}

TEST(ZkCondition, WaitZeroBlocksUntilSignalledAndTimedWaitTimesOut) {
  Mutex mutex;
  Condition condition(mutex);
  std::atomic<bool> waiting{false};
  std::atomic<int32_t> result{-1};
  bool signalled = false;
  struct Context {
    Mutex* mutex;
    Condition* condition;
    std::atomic<bool>* waiting;
    std::atomic<int32_t>* result;
    bool* signalled;
  } context{&mutex, &condition, &waiting, &result, &signalled};
  Thread waiter(
      [](void* raw, void*) {
        Context* c = static_cast<Context*>(raw);
        c->mutex->Lock();
        // Set while the mutex is held. Once the test sees it, its own Lock can succeed only after
        // Wait has given the mutex up, so the signal cannot come before the wait and be lost. The
        // flag is atomic because the test polls it without the mutex.
        c->waiting->store(true);
        // The loop below asks for the flag again after each wake, since a condition may wake
        // without a signal. An error from Wait ends the loop and is handed to the test.
        int32_t code = 0;
        while (!*c->signalled && code == 0) code = c->condition->Wait(0);
        c->result->store(code);
        c->mutex->Unlock();
      },
      &context, nullptr, "waiter");
  waiter.Start(2);
  ASSERT_TRUE(WaitUntil([&] { return waiting.load(); }));
  mutex.Lock();
  // Changed under the mutex that the waiter holds when it reads the flag, which is why a plain
  // bool is enough.
  signalled = true;
  EXPECT_EQ(condition.Signal(), kResultOk);
  mutex.Unlock();
  waiter.Join();
  EXPECT_EQ(result.load(), kResultOk);

  mutex.Lock();
  const uint64_t start = zkf::GetMilliseconds();
  // Nobody signals any more, so the wait runs out its 50 ms, which is reported as
  // kErrorWrongState. The caller holds the mutex before the wait and again after it.
  EXPECT_EQ(condition.Wait(50), kErrorWrongState);
  EXPECT_GE(zkf::GetMilliseconds() - start, 49u);  // the monotonic clock moved by the wait
  mutex.Unlock();
  // The barrier hands its argument back unchanged.
  EXPECT_EQ(MemoryBarrier(17), 17);
}

// ---- Handle table

class CountedRecord : public HandleRecord {
 public:
  // A record that only counts: it belongs to the test and the table merely points to it. Release
  // stops at zero, so one call too many cannot make the count negative.
  int CanBeDestroyed() override { return count.load() <= 0; }
  int32_t AddRef() override { return ++count; }
  int32_t Release() override { return count.load() > 0 ? --count : count.load(); }
  std::atomic<int32_t> count{0};
};

// A handle of the library's own kind, to reach the protected constructor.
class TestHandle : public Handle {
 public:
  TestHandle() = default;
  // Taking a key does not raise the count; the handle takes over a reference that the caller has
  // already added. Copies and assignments add their own.
  explicit TestHandle(const HandleKey& key) : Handle(key) {}
  HandleRecord* Get() const { return Resolve(); }
  int32_t Drop() { return ReleaseHandle(); }
};

TEST(ZkHandleTable, IdsReuseAndStaleness) {
  HandleManager table;
  CountedRecord a, b, c;
  HandleKey keyA, keyB, keyC;
  ASSERT_EQ(table.Register(1, 1, &a, &keyA), 1);
  ASSERT_EQ(table.Register(2, 2, &b, &keyB), 1);
  // The id holds the kind in the low 7 bits, the entry's index in the next 16 and the low 9 bits
  // of the serial on top. Kind 1, entry 0, serial 1 gives 1 << 23 | 1, and kind 2, entry 1, serial
  // 2 gives 2 << 23 | 1 << 7 | 2.
  EXPECT_EQ(keyA.id, 0x00800001u);
  EXPECT_EQ(keyB.id, 0x01000082u);
  EXPECT_EQ(table.Find(keyA), &a);
  EXPECT_EQ(table.Find(HandleKey{}), nullptr);

  table.Unregister(keyA);
  EXPECT_EQ(table.Find(keyA), nullptr) << "stale after Unregister";
  ASSERT_EQ(table.Register(1, 3, &c, &keyC), 1);
  EXPECT_EQ((keyC.id >> 7) & 0xFFFF, 0u) << "the freed index is reused";
  EXPECT_EQ(table.Find(keyA), nullptr);

  // 512 creations later the 9 serial bits of the id repeat: the full serial still tells them apart.
  table.Unregister(keyC);
  HandleKey keyD;
  // Serial 513 leaves 1 in nine bits, as keyA's serial did, and kind and entry are the same too,
  // so the two ids are equal.
  ASSERT_EQ(table.Register(1, 1 + 512, &c, &keyD), 1);
  EXPECT_EQ(keyD.id, keyA.id) << "same id bits as the first handle";
  EXPECT_EQ(table.Find(keyA), nullptr) << "the stale handle does not resolve to another record";
  EXPECT_EQ(table.Find(keyD), &c);
  table.Unregister(keyA);  // a stale key frees nothing
  EXPECT_EQ(table.Find(keyD), &c);
}

TEST(ZkHandleTable, FreedEntriesAreReusedLastFreedFirst) {
  HandleManager table;
  CountedRecord records[3];
  HandleKey keys[3];
  for (int i = 0; i < 3; ++i) ASSERT_EQ(table.Register(1, 10 + i, &records[i], &keys[i]), 1);
  // Freed entries are handed out like a stack: with 0 freed first and 2 after it, the next
  // registration gets 2 and the one after that gets 0.
  table.Unregister(keys[0]);
  table.Unregister(keys[2]);
  HandleKey again;
  ASSERT_EQ(table.Register(1, 20, &records[0], &again), 1);
  EXPECT_EQ((again.id >> 7) & 0xFFFF, 2u);
  ASSERT_EQ(table.Register(1, 21, &records[0], &again), 1);
  EXPECT_EQ((again.id >> 7) & 0xFFFF, 0u);
}

TEST(ZkHandleTable, The65537thRegistrationIsRefused) {
  HandleManager table;
  CountedRecord record;
  HandleKey key;
  // One record may fill every entry, since the table does not ask whether a record is already
  // registered. The 16 index bits of an id allow for 65536 entries, the last of them 0xFFFF.
  for (uint32_t i = 0; i < HandleManager::kMaxEntries; ++i) ASSERT_EQ(table.Register(1, i + 1, &record, &key), 1);
  EXPECT_EQ((key.id >> 7) & 0xFFFF, 0xFFFFu);
  EXPECT_EQ(table.Register(1, 70000, &record, &key), 0);
  // The refused registration left the key as it was, so it still names the last entry and frees
  // it.
  table.Unregister(key);
  EXPECT_EQ(table.Register(1, 70001, &record, &key), 1) << "a freed entry can be had again";
}

TEST(ZkHandleTable, HandleCopyAssignmentAndDestruction) {
  // Handles find their record through the table of the process, so a table local to the test would
  // not do here.
  HandleManager* table = HandleManager::GetInstance();
  ASSERT_NE(table, nullptr);
  CountedRecord record;
  HandleKey key;
  ASSERT_EQ(table->Register(9, 5000, &record, &key), 1);
  // This is the reference that the first handle takes over and gives back.
  record.AddRef();
  {
    TestHandle first(key);
    TestHandle second;
    second = first;
    EXPECT_EQ(record.count.load(), 2);
    second = second;  // self-assignment changes nothing
    EXPECT_EQ(record.count.load(), 2);
    TestHandle third(second);
    EXPECT_EQ(record.count.load(), 3);
    // Giving up the reference also empties the handle, so a second call finds nothing to release
    // and the count stays at 2.
    EXPECT_EQ(third.Drop(), kResultOk);
    EXPECT_EQ(third.Drop(), kErrorInvalidHandle);
    EXPECT_EQ(record.count.load(), 2);
    // Done while two handles still hold the record. Their destructors then find no record under
    // the key, so the count after the block is still 2 and not 0.
    table->Unregister(key);
    // Destroying handles whose id no longer resolves does nothing.
  }
  EXPECT_EQ(record.count.load(), 2);
}

// ---- Task groups

struct Recorder {
  Mutex mutex;
  std::vector<int> order;
  std::atomic<int> runs{0};
};

void Record(void* recorder, void* value) {
  Recorder* r = static_cast<Recorder*>(recorder);
  r->mutex.Lock();
  r->order.push_back(static_cast<int>(reinterpret_cast<intptr_t>(value)));
  r->mutex.Unlock();
  // Counted only after the value has been stored, so a test that sees the full number of runs can
  // read the order without the mutex.
  r->runs.fetch_add(1);
}

// Updates until the predicate holds (the first update may only start workers).
template <class Predicate>
bool UpdateUntil(TaskGroup& group, Predicate done) {
  return WaitUntil([&] {
    group.Update(1);
    return done();
  });
}

TEST(ZkTaskGroup, PrioritiesAreHandedOutHighestFirstInPostingOrder) {
  TaskGroup group;
  // The numbers are the least and the greatest count of workers, the workers' priority level and
  // the idle time before trimming, then one more time value. With a single worker the tasks run
  // one after another, so their order can be checked.
  ASSERT_EQ(group.Configure({0, 1, 2, 1000, 1000}), kResultOk);
  Recorder recorder;
  const int priorities[] = {0, 5, 5, 1};
  const int labels[] = {10, 50, 51, 11};
  for (int i = 0; i < 4; ++i) {
    uint32_t id = 0;
    ASSERT_EQ(group.PostTask(&id, Task{&Record, &recorder, reinterpret_cast<void*>(intptr_t{labels[i]})}, priorities[i]),
              kResultOk);
    // Ids count up from 1 in the order of posting; the priority has no part in them.
    EXPECT_EQ(id, static_cast<uint32_t>(i + 1));
  }
  // Nothing is handed out before the first Update, so all four tasks are queued by then. Priority
  // 5 goes first with 50 and 51 as posted, then 11 with priority 1, then 10 with priority 0.
  ASSERT_TRUE(UpdateUntil(group, [&] { return recorder.runs.load() == 4; }));
  EXPECT_EQ(recorder.order, (std::vector<int>{50, 51, 11, 10}));
}

struct Gate {
  // The worker sets this one and the test sets the other, so the test knows that the task is
  // running and decides when it may end.
  std::atomic<bool> entered{false};
  std::atomic<bool> open{false};
};

void WaitAtGate(void* gate, void*) {
  Gate* g = static_cast<Gate*>(gate);
  g->entered.store(true);
  while (!g->open.load()) Sleep(1);
}

TEST(ZkTaskGroup, RemoveTaskOfARunningTaskIsNotFoundAndDispatchDoesNotBlock) {
  TaskGroup group;
  ASSERT_EQ(group.Configure({0, 2, 2, 1000, 1000}), kResultOk);
  Gate gate;
  uint32_t running = 0;
  ASSERT_EQ(group.PostTask(&running, Task{&WaitAtGate, &gate, nullptr}, 0), kResultOk);
  ASSERT_TRUE(UpdateUntil(group, [&] { return gate.entered.load(); }));
  // RemoveTask searches only the tasks that still wait; one that a worker has taken can no longer
  // be removed.
  EXPECT_EQ(group.RemoveTask(running), kErrorTaskNotFound);
  // A second task reaches the second worker while the first still runs: the busy worker's hand-over
  // fails at once instead of waiting for its task.
  Recorder recorder;
  uint32_t second = 0;
  ASSERT_EQ(group.PostTask(&second, Task{&Record, &recorder, nullptr}, 0), kResultOk);
  ASSERT_TRUE(UpdateUntil(group, [&] { return recorder.runs.load() == 1; }));
  uint32_t queued = 0;
  ASSERT_EQ(group.PostTask(&queued, Task{&Record, &recorder, nullptr}, 0), kResultOk);
  // No Update has run since the post, so this task is certain to be still in the queue.
  EXPECT_EQ(group.RemoveTask(queued), kResultOk);
  EXPECT_EQ(group.RemoveTask(queued), kErrorTaskNotFound);
  gate.open.store(true);
}

TEST(ZkTaskGroup, TenTasksOnAnUnboundedEmptyPool) {
  TaskGroup group;
  ASSERT_EQ(group.Configure({0, TaskGroup::kUnbounded, 2, 0, 1000}), kResultOk);
  Recorder recorder;
  for (int i = 0; i < 10; ++i) {
    uint32_t id = 0;
    ASSERT_EQ(group.PostTask(&id, Task{&Record, &recorder, nullptr}, 0), kResultOk);
  }
  EXPECT_EQ(group.Update(1), kResultOk);
  EXPECT_LE(group.GetWorkerCount(), 10u);
  // One update makes at least one worker and no more than one for each task. The exact number
  // depends on how fast the new threads begin to wait, so only the bounds are checked.
  EXPECT_GE(group.GetWorkerCount(), 1u);
  // Tasks whose new worker was not yet waiting went back to the front of the queue.
  EXPECT_EQ(group.GetQueueLength() + static_cast<size_t>(recorder.runs.load()) <= 10, true);
  ASSERT_TRUE(UpdateUntil(group, [&] { return recorder.runs.load() == 10; }));
  EXPECT_LE(group.GetWorkerCount(), 10u);
}

TEST(ZkTaskGroup, IdleTrimWithZeroAndWithAThousandMilliseconds) {
  for (uint32_t trim : {0u, 1000u}) {
    TaskGroup group;
    ASSERT_EQ(group.Configure({0, 3, 2, trim, 1000}), kResultOk);
    Recorder recorder;
    for (int i = 0; i < 3; ++i) {
      uint32_t id = 0;
      ASSERT_EQ(group.PostTask(&id, Task{&Record, &recorder, nullptr}, 0), kResultOk);
    }
    // Updates of 0 ms dispatch without counting idle time.
    ASSERT_TRUE(WaitUntil([&] {
      group.Update(0);
      return recorder.runs.load() == 3;
    }));
    // Between 1 and 3, since a worker that finishes early may take a second task. The checks below
    // are therefore relative to this number.
    const size_t workers = group.GetWorkerCount();
    ASSERT_GE(workers, 1u);
    // A task counts its run before it returns, so its worker may be busy for a moment longer. Only
    // waiting workers are trimmed, so all of them must be waiting first.
    ASSERT_TRUE(WaitUntil([&] { return group.GetWaitingWorkerCount() == workers; }));
    // The two limits also differ in how much goes at once: with 0 one update empties the pool,
    // with 1000 it takes a single worker.
    if (trim == 0) {
      group.Update(5);  // the first idle update only starts the idle time
      EXPECT_EQ(group.GetWorkerCount(), workers);
      group.Update(5);  // the second removes every waiting worker
      EXPECT_EQ(group.GetWorkerCount(), 0u);
    } else {
      group.Update(600);
      EXPECT_EQ(group.GetWorkerCount(), workers);
      group.Update(600);  // idle 1200 ms > 1000: one worker goes
      EXPECT_EQ(group.GetWorkerCount(), workers - 1);
    }
  }
}

TEST(ZkTaskGroup, ConfigureRefusesNoWorkersAndUnconfiguredGroupsRefuseWork) {
  TaskGroup group;
  EXPECT_EQ(group.Configure({0, 0, 2, 0, 1000}), kErrorNoWorkerAllowed);
  uint32_t id = 0;
  // The id pointer is required, even from a caller that will never remove the task.
  EXPECT_EQ(group.PostTask(nullptr, Task{&Nothing, nullptr, nullptr}, 0), kErrorInvalidArgument);
  EXPECT_EQ(group.PostTask(&id, Task{&Nothing, nullptr, nullptr}, 0), kResultOk) << "a fresh group has three workers";
  // After Stop the group refuses posting, removing and updating alike with kErrorNoWorkers, until
  // Configure gives it workers again.
  group.Stop();
  EXPECT_EQ(group.PostTask(&id, Task{&Nothing, nullptr, nullptr}, 0), kErrorNoWorkers);
  EXPECT_EQ(group.RemoveTask(id), kErrorNoWorkers);
  EXPECT_EQ(group.Update(1), kErrorNoWorkers);
  ASSERT_EQ(group.Configure({1, 2, 2, 1000, 1000}), kResultOk);
  EXPECT_EQ(group.GetWorkerCount(), 1u) << "minWorkers are made by Configure";
}

}  // namespace
}  // namespace zkwebtools

namespace zkwebtools {
namespace {

TEST(ZkDataBuffer, GrowsGeometricallyWithTheStepAMinimum) {
  DataBuffer body;
  EXPECT_EQ(body.GetStep(), 16u);
  int growths = 0;
  uint32_t capacity = 0;
  const uint8_t byte = 7;
  for (int i = 0; i < 100000; ++i) {
    ASSERT_TRUE(body.Append(&byte, 1));
    // A changed capacity shows that the buffer has grown; an append that fits leaves it alone.
    if (body.GetCapacity() != capacity) {
      ++growths;
      capacity = body.GetCapacity();
      EXPECT_EQ(capacity % 16, 0u);
    }
  }
  EXPECT_EQ(body.GetSize(), 100000u);
  // Doubling from 16 passes 100000 at the 14th size, 131072. Growing by the step of 16 each time
  // would take 6250 moves.
  EXPECT_LE(growths, 20) << "one move per doubling, not one per piece";
  // A step is rounded up to a power of two, so 100 becomes 128, and it is never below 4.
  EXPECT_EQ(DataBuffer(100).GetStep(), 128u);
  EXPECT_EQ(DataBuffer(1).GetStep(), 4u);
  DataBuffer other;
  other.Swap(body);
  EXPECT_EQ(other.GetSize(), 100000u);
  EXPECT_EQ(body.GetSize(), 0u);
}

TEST(ZkLog, PrintsNothingUntilALevelIsSet) {
  char path[] = "/tmp/zkwebtools-log-XXXXXX";
  const int file = mkstemp(path);
  ASSERT_GE(file, 0);
  // Keeps the real standard error, so that it can be put back after the log has been caught in the
  // file.
  const int saved = dup(2);
  dup2(file, 2);
  SetLogLevel(0);
  Log(1, "quiet %d", 1);
  SetLogLevel(1);
  // A message is printed when its level is not above the level set: 1 passes at 1, 2 does not, and
  // at level 0 neither would. Log adds the "zkwebtools: " in front and the line end.
  Log(1, "heard %d", 2);
  Log(2, "too detailed");
  SetLogLevel(0);
  // Must come before descriptor 2 is put back, or text still buffered would go to the real
  // standard error and be missing from the file.
  fflush(stderr);
  dup2(saved, 2);
  close(saved);
  char text[128] = {};
  // The duplicated descriptor shares its position with this one, which therefore stands behind the
  // text just written; without going back the read would find nothing.
  lseek(file, 0, SEEK_SET);
  const ssize_t size = read(file, text, sizeof(text) - 1);
  close(file);
  unlink(path);
  // A failed read gives -1, which is turned into an empty text here and not into a huge length.
  EXPECT_EQ(std::string(text, size > 0 ? static_cast<size_t>(size) : 0), "zkwebtools: heard 2\n");
}

}  // namespace
}  // namespace zkwebtools
