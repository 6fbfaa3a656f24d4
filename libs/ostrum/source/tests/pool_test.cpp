/*
 * Checks the order, cancellation, failed starts and destruction of queued jobs in ThreadManager
 * and ServiceThreadPool. The fixture swaps in job bodies that log their operation code, wait at
 * the gate of their Probe and complete with 0, while a cancelled job completes with 606. A Probe
 * counts its callbacks, which lets the tests demand exactly one per job. It travels as raw user
 * data and so has to outlive its job. The waiting loops have no timeout of their own, so each test
 * starts with a Watchdog.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include <pthread.h>

#include "libs/ostrum/source/service_thread_pool.h"
#include "libs/zkwebtools/memory.h"
#include "libs/ostrum/source/tests/watchdog.h"

// The worker pools driven by the test: it calls Update itself, and jobs wait at gates it opens.
namespace ostrum::testing {
namespace {

// What one job saw: how often it called back, and with what.
struct Probe {
  // Atomic, because a worker thread writes these values while the test thread polls them.
  std::atomic<int> callbacks{0};
  // Starts at -1, which is neither the 0 of a job that ran nor the 606 of a cancelled one.
  std::atomic<int32_t> result{-1};
  std::atomic<bool> started{false};
  Gate gate;
  // A plain bool that the worker reads without a lock, so it must be set before the job is queued.
  bool waitAtGate = true;
};

// Guards startOrder, which jobs of different managers may extend at the same time.
std::mutex orderMutex;
std::vector<int32_t> startOrder;

// Stores the result before raising the count, so a thread that sees the count go up also reads the
// final result.
void Record(int32_t, const std::string&, int32_t result, void* data) {
  auto* probe = static_cast<Probe*>(data);
  probe->result.store(result);
  probe->callbacks.fetch_add(1);
}

// Brings the request form to the same record; the code and the text are not used there.
void RecordRequest(OstrumRequest request) { Record(0, std::string(), request.GetResponseCode(), request.GetUserData()); }

// The job bodies: mark started, wait at the gate, complete with 0.
void RunCall(ThreadManager*, ThreadManager::Job& job) {
  auto* probe = static_cast<Probe*>(job.call->userData);
  {
    // Held for the push alone. A job that kept the lock while waiting at its gate would block the
    // other jobs and Order().
    std::lock_guard<std::mutex> lock(orderMutex);
    startOrder.push_back(job.call->operationCode);
  }
  probe->started.store(true);
  if (probe->waitAtGate) probe->gate.Wait();
  job.call->InvokeCallback(std::string(), 0);
}

void RunRequest(ThreadManager*, ThreadManager::Job& job) {
  OstrumRequest& request = *job.request;
  auto* probe = static_cast<Probe*>(request.GetUserData());
  {
    std::lock_guard<std::mutex> lock(orderMutex);
    startOrder.push_back(request.GetOperationCode());
  }
  probe->started.store(true);
  if (probe->waitAtGate) probe->gate.Wait();
  request.SetAsyncOperation(false);
  // Has to come before RunCallback, because RecordRequest takes the result from the request it is
  // handed.
  request.SetResponseCode(0);
  request.RunCallback();
}

class Pool : public ::testing::Test {
 protected:
  // The bodies are static and apply to all managers, and the order log outlasts a test, so both
  // are set up afresh. While these bodies are in place, a job's user data must be a Probe.
  void SetUp() override {
    ThreadManager::SetJobBodies(&RunCall, &RunRequest);
    std::lock_guard<std::mutex> lock(orderMutex);
    startOrder.clear();
  }
  void TearDown() override { ThreadManager::SetJobBodies(nullptr, nullptr); }

  static std::unique_ptr<ThreadManager::Job> Call(int32_t code, Probe& probe) {
    return std::make_unique<ThreadManager::Job>(new AsyncRequestImpl(code, &Record, &probe));
  }
  // A plain call has no priority argument; the order test expects it to rank with requests of the
  // default 50.
  static std::unique_ptr<ThreadManager::Job> Request(int32_t code, Probe& probe, int32_t priority = 50) {
    auto* request = new OstrumRequest;
    request->SetOperationCode(code);
    request->SetPriority(priority);
    request->SetRequestCallback(&RecordRequest, &probe);
    return std::make_unique<ThreadManager::Job>(request);
  }
  // Updates until the job runs; the watchdog catches a job that never starts.
  static void UpdateUntilStarted(ThreadManager& manager, Probe& probe) {
    while (!probe.started.load()) {
      manager.Update();
      std::this_thread::yield();
    }
  }
  // The callback comes from inside the job's body, so it does not show that the thread has ended
  // and the slot is free; the running count does. Reap is used instead of Update, which could
  // start the next gated job and keep the count above 0 for good.
  static void Finish(ThreadManager& manager, Probe& probe) {
    probe.gate.Open();
    while (manager.GetRunningCount() > 0 || probe.callbacks.load() == 0) {
      manager.Reap();
      std::this_thread::yield();
    }
  }
  static std::vector<int32_t> Order() {
    std::lock_guard<std::mutex> lock(orderMutex);
    return startOrder;
  }
};

TEST_F(Pool, OneBucketRunsInPriorityThenArrivalOrder) {
  Watchdog watchdog("priority order");
  ThreadManager manager(1);
  Probe probes[5];
  manager.AddJob(Request(1001, probes[0]));
  manager.AddJob(Request(1002, probes[1], 10));
  manager.AddJob(Call(1003, probes[2]));
  manager.AddJob(Request(1004, probes[3], 90));
  manager.AddJob(Request(1005, probes[4]));
  // With one slot taken by a gated job, further updates must not start another, so the count stays
  // at 1.
  for (int step = 0; step < 5; ++step) {
    manager.Update();
    EXPECT_EQ(manager.GetRunningCount(), 1);
  }
  UpdateUntilStarted(manager, probes[3]);
  EXPECT_EQ(Order().size(), 1u) << "one slot: the others wait";
  // Priority 90 comes first (1004), then the three of rank 50 as they arrived (1001, 1003, 1005),
  // then priority 10 (1002), although that one was queued second.
  std::vector<Probe*> order = {&probes[3], &probes[0], &probes[2], &probes[4], &probes[1]};
  for (Probe* probe : order) {
    // Were another job started out of turn, it would hold the slot at its closed gate and this
    // loop would run into the watchdog.
    UpdateUntilStarted(manager, *probe);
    Finish(manager, *probe);
  }
  EXPECT_EQ(Order(), (std::vector<int32_t>{1004, 1001, 1003, 1005, 1002}));
  for (Probe& probe : probes) EXPECT_EQ(probe.callbacks.load(), 1);
}

TEST_F(Pool, TwoBucketsOverlapAndABucketsCancelSparesTheRunningJob) {
  Watchdog watchdog("two buckets");
  ServiceThreadPool* pool = ServiceThreadPool::GetInstance();
  Probe storage[3];
  Probe messaging;
  // The codes 1001 to 1003 go to bucket 1 and 3501 goes to bucket 2, so the first storage call and
  // the messaging call do not compete for a slot.
  for (int i = 0; i < 3; ++i) pool->AddAsyncRequest(new AsyncRequestImpl(1001 + i, &Record, &storage[i]));
  pool->AddAsyncRequest(new AsyncRequestImpl(3501, &Record, &messaging));
  while (!storage[0].started.load() || !messaging.started.load()) pool->Update();
  // Both run at once: each waits at its gate while the other has started.
  EXPECT_EQ(pool->GetManager(1).GetRunningCount(), 1);
  EXPECT_EQ(pool->GetManager(2).GetRunningCount(), 1);
  // A job counts as pending from queuing to its end, not just while it waits.
  EXPECT_TRUE(pool->GetManager(1).IsOperationPending(1001)) << "running";
  EXPECT_TRUE(pool->GetManager(1).IsOperationPending(1003)) << "waiting";
  EXPECT_FALSE(pool->GetManager(1).IsOperationPending(3501));

  // Any code of the range cancels the bucket's queued calls; the running one goes on.
  pool->CancelRequests(1499);
  // No wait is needed: the callbacks of the cancelled calls have already run when CancelRequests
  // returns.
  EXPECT_EQ(storage[1].callbacks.load(), 1);
  EXPECT_EQ(storage[1].result.load(), 606);
  EXPECT_EQ(storage[2].result.load(), 606);
  EXPECT_EQ(storage[0].callbacks.load(), 0);
  EXPECT_FALSE(pool->GetManager(1).IsOperationPending(1003));
  // Both gates must be open before WaitForRunningJobs, or it would wait for jobs that cannot end.
  storage[0].gate.Open();
  messaging.gate.Open();
  pool->WaitForRunningJobs(nullptr);
  EXPECT_EQ(storage[0].result.load(), 0);
  EXPECT_EQ(messaging.result.load(), 0);
  // Counted again after the wait, to show that the two cancelled calls were not completed a second
  // time.
  for (Probe& probe : storage) EXPECT_EQ(probe.callbacks.load(), 1);
  pool->Release();
}

TEST_F(Pool, CancelByCodeKeepsTheOthersInOrder) {
  Watchdog watchdog("cancel by code");
  ThreadManager manager(1);
  Probe first;
  Probe probes[4];
  // Occupies the single slot, so that the four jobs added next stay in the queue for the
  // cancellation.
  manager.AddJob(Call(1018, first));
  UpdateUntilStarted(manager, first);
  const int32_t codes[] = {1019, 1020, 1019, 1021};
  for (int i = 0; i < 4; ++i) manager.AddJob(Call(codes[i], probes[i]));
  manager.CancelByOperationCode(1019);
  EXPECT_EQ(probes[0].result.load(), 606);
  EXPECT_EQ(probes[2].result.load(), 606);
  // Of 1019, 1020, 1019, 1021 the two 1019 entries are gone, which leaves 1020 and 1021 in that
  // order.
  EXPECT_EQ(manager.GetQueuedCount(), 2u);
  EXPECT_TRUE(manager.IsOperationPending(1018));
  EXPECT_FALSE(manager.IsOperationPending(1019));
  Finish(manager, first);
  for (int i : {1, 3}) {
    UpdateUntilStarted(manager, probes[i]);
    Finish(manager, probes[i]);
  }
  EXPECT_EQ(Order(), (std::vector<int32_t>{1018, 1020, 1021}));
  for (Probe& probe : probes) EXPECT_EQ(probe.callbacks.load(), 1);
}

TEST_F(Pool, ACancelledRequestAtTheHeadCompletesAndTheNextStartsAtOnce) {
  Watchdog watchdog("cancelled head");
  ThreadManager manager(1);
  Probe cancelled;
  Probe next;
  auto head = Request(2501, cancelled);
  // Cancelled before it is queued, yet its callback comes when the queue is worked off.
  head->request->Cancel();
  manager.AddJob(std::move(head));
  manager.AddJob(Request(2502, next));
  // A single call, not a loop: this one pass has to complete the cancelled head with 606 and go on
  // to start 2502.
  manager.StartNext();
  EXPECT_EQ(cancelled.callbacks.load(), 1);
  EXPECT_EQ(cancelled.result.load(), 606);
  EXPECT_EQ(manager.GetRunningCount(), 1) << "the next job started in the same pass";
  Finish(manager, next);
  // The cancelled request is absent because its body never ran.
  EXPECT_EQ(Order(), std::vector<int32_t>{2502});
  EXPECT_EQ(next.result.load(), 0);
}

// The library's allocations, of which the next thread handle can be made to fail.
std::atomic<bool> failNextThreadHandle{false};
void* AllocFailingThreadHandle(size_t size, zkwebtools::MemHint, const char*, const char*) {
  // The handle is recognised by its size alone. The exchange disarms the flag, so one allocation
  // fails and the next succeeds; requests of other sizes leave the flag armed.
  if (size == sizeof(pthread_t) && failNextThreadHandle.exchange(false)) return nullptr;
  return std::malloc(size);
}
void* ReallocPlain(void* block, size_t size, zkwebtools::MemHint, const char*) { return std::realloc(block, size); }

TEST_F(Pool, AJobWhoseThreadFailedToStartKeepsItsPlaceInTheQueue) {
  Watchdog watchdog("failed thread");
  zkwebtools::SetAllocHooks(&AllocFailingThreadHandle, &std::free, &ReallocPlain);
  ThreadManager manager(1);
  Probe first;
  Probe second;
  // Ungated, so that a second job started out of turn ends and lets the first one run.
  second.waitAtGate = false;
  manager.AddJob(Request(1001, first));
  manager.AddJob(Request(1002, second));
  // Armed only after both jobs are queued, so that an allocation made while queuing cannot use up
  // the failure.
  failNextThreadHandle.store(true);
  manager.Update();
  EXPECT_FALSE(failNextThreadHandle.load()) << "the first job's thread was refused its handle";
  EXPECT_FALSE(first.started.load());
  // The next update puts it back where it was, ahead of the job queued after it.
  UpdateUntilStarted(manager, first);
  EXPECT_FALSE(second.started.load());
  Finish(manager, first);
  UpdateUntilStarted(manager, second);
  Finish(manager, second);
  EXPECT_EQ(Order(), (std::vector<int32_t>{1001, 1002}));
  EXPECT_EQ(first.callbacks.load(), 1);
  EXPECT_EQ(second.callbacks.load(), 1);
  zkwebtools::SetAllocHooks(nullptr, nullptr, nullptr);
}

// A manager destroyed while its job runs: the queued jobs and the ones queued meanwhile complete
// with 606, the running one with its own result; each exactly once.
TEST_F(Pool, DestructionCompletesEveryJobOnce) {
  Watchdog watchdog("destruction");
  auto manager = std::make_unique<ThreadManager>(1);
  Probe running;
  Probe queued[3];
  manager->AddJob(Call(4001, running));
  UpdateUntilStarted(*manager, running);
  for (Probe& probe : queued) manager->AddJob(Request(4002, probe));
  // Opens the running job's gate only after the last queued job has called back. The destructor
  // must therefore complete the queue before it waits for the running job; the other way round,
  // the two would wait for each other.
  std::thread opener([&] {
    while (queued[2].callbacks.load() == 0) std::this_thread::yield();
    running.gate.Open();
  });
  manager.reset();
  opener.join();
  EXPECT_EQ(running.callbacks.load(), 1);
  EXPECT_EQ(running.result.load(), 0);
  for (Probe& probe : queued) {
    EXPECT_EQ(probe.callbacks.load(), 1);
    EXPECT_EQ(probe.result.load(), 606);
  }
}

// The cancel callback takes a lock that a queueing thread holds: the callbacks run after the
// manager's lock is released, so the queueing thread gets through.
std::mutex gameLock;
Gate inCallback;

void TakesTheGameLock(int32_t code, const std::string& text, int32_t result, void* data) {
  // Opened before the lock is taken, since the queueing thread holds gameLock until it has passed
  // this gate and queued its job.
  inCallback.Open();
  std::lock_guard<std::mutex> lock(gameLock);
  Record(code, text, result, data);
}

TEST_F(Pool, ACancelCallbackMayWaitForAThreadThatIsQueueing) {
  Watchdog watchdog("cancel callback against a queueing thread");
  ThreadManager manager(1);
  Probe cancelled;
  Probe added;
  added.waitAtGate = false;
  manager.AddJob(std::make_unique<ThreadManager::Job>(new AsyncRequestImpl(1001, &TakesTheGameLock, &cancelled)));
  Gate holding;
  // The steps interlock: this thread holds gameLock, the cancel callback opens inCallback and then
  // waits for gameLock, and AddJob here needs the manager's lock. If that lock were still held
  // during the callback, neither side could go on.
  std::thread queueing([&] {
    std::lock_guard<std::mutex> lock(gameLock);
    holding.Open();
    inCallback.Wait();
    manager.AddJob(Call(1002, added));
  });
  // Makes sure gameLock is already taken when the cancellation begins; otherwise the callback
  // could slip through without any contention.
  holding.Wait();
  manager.CancelQueued();
  queueing.join();
  EXPECT_EQ(cancelled.result.load(), 606);
  // The job added during the cancellation is not swept up by it and still waits to run.
  EXPECT_EQ(manager.GetQueuedCount(), 1u);
  UpdateUntilStarted(manager, added);
  Finish(manager, added);
}

// Cancellation from several threads races queueing threads and the workers: every job calls
// back exactly once, with 0 (ran) or 606 (cancelled).
TEST_F(Pool, CancellationRacingTheWorkersCallsBackOncePerJob) {
  Watchdog watchdog("cancellation race");
  ServiceThreadPool* pool = ServiceThreadPool::GetInstance();
  constexpr int kPerThread = 150;
  constexpr int kQueueing = 4;
  // Held by pointer, because a Probe contains atomics and cannot be moved when the vector grows.
  std::vector<std::unique_ptr<Probe>> probes;
  for (int i = 0; i < kPerThread * kQueueing; ++i) {
    probes.push_back(std::make_unique<Probe>());
    probes.back()->waitAtGate = false;
  }
  std::vector<OstrumRequest> requests(probes.size());
  std::atomic<bool> queueingDone{false};
  std::atomic<int> queueingLeft{kQueueing};
  constexpr int32_t kCodes[] = {1001, 2001, 2501, 3501, 8001};
  std::vector<std::thread> threads;
  for (int t = 0; t < kQueueing; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        // Gives each thread its own block of 150, for example 150 to 299 for t = 1, so no two
        // queueing threads share a probe or a request.
        const size_t index = static_cast<size_t>(t * kPerThread + i);
        // The offset by t makes the threads begin with different codes, which spreads them over
        // the buckets.
        const int32_t code = kCodes[(t + i) % 5];
        if (i % 2 == 0) {
          pool->AddAsyncRequest(new AsyncRequestImpl(code, &Record, probes[index].get()));
        } else {
          OstrumRequest& request = requests[index];
          request.SetOperationCode(code);
          request.SetRequestCallback(&RecordRequest, probes[index].get());
          // Some are cancelled before they are queued, whatever the race does with the others.
          if (i % 10 == 1) request.Cancel();
          pool->AddRequest(new OstrumRequest(request));
        }
      }
      // fetch_sub returns the value before the subtraction, so the thread that gets 1 is the last
      // one, and it alone ends the loops below.
      if (queueingLeft.fetch_sub(1) == 1) queueingDone.store(true);
    });
  }
  threads.emplace_back([&] {
    // The fixed seed repeats the sequence of picks, though not how the threads interleave.
    std::mt19937 random(7);
    while (!queueingDone.load()) {
      pool->CancelRequests(kCodes[random() % 5]);
      std::this_thread::yield();
    }
  });
  threads.emplace_back([&] {
    std::mt19937 random(11);
    while (!queueingDone.load()) {
      // May pick an entry that is not filled in yet, or an even one, which is never queued.
      requests[random() % requests.size()].Cancel();
      std::this_thread::yield();
    }
  });
  while (!queueingDone.load()) pool->Update();
  // Joined before draining, so no further job can arrive while the queues are being emptied.
  for (auto& thread : threads) thread.join();
  // Whatever is still queued runs now.
  for (;;) {
    bool left = false;
    for (int bucket = 0; bucket < kServiceBucketCount; ++bucket) {
      ThreadManager& manager = pool->GetManager(bucket);
      left = left || manager.GetQueuedCount() > 0 || manager.GetRunningCount() > 0;
    }
    // Leaves only after a pass in which no bucket had a queued or a running job.
    if (!left) break;
    pool->Update();
  }
  pool->WaitForRunningJobs(nullptr);
  pool->Release();
  int cancelled = 0;
  for (const auto& probe : probes) {
    // Checked after the pool has been released, when a second callback would already have been
    // counted.
    ASSERT_EQ(probe->callbacks.load(), 1);
    const int32_t result = probe->result.load();
    ASSERT_TRUE(result == 0 || result == 606) << result;
    cancelled += result == 606 ? 1 : 0;
  }
  // Does not depend on the timing: the 60 requests cancelled before queuing are enough.
  EXPECT_GT(cancelled, 0);
}

}  // namespace
}  // namespace ostrum::testing
