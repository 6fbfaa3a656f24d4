/*
 * Checks the locks, the condition, the clock and the allocation hooks beneath them. The hook tests
 * swap process-wide function pointers and put them back before they end, because later lock
 * objects would otherwise go on using them. The threaded tests share plain variables under the
 * lock being tested, and join their threads before reading the totals.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include "libs/zkf/clock.h"
#include "libs/zkf/memory.h"
#include "libs/zkf/mutex.h"

namespace zkf {
namespace {

// ---- Allocation hooks

std::atomic<int> g_allocations{0};
// The hooks are plain functions without a context, so their counts live in globals and the test
// that uses them resets them first.
std::atomic<int> g_frees{0};
std::atomic<int> g_lastHint{0};

void* CountingAlloc(size_t size, int hint) {
  ++g_allocations;
  g_lastHint = hint;
  return malloc(size);
}
void CountingFree(void* block) {
  ++g_frees;
  free(block);
}
void* FailingAlloc(size_t, int) { return nullptr; }

// A Mutex and a Condition take one block each, which makes two allocations. The inner scope ends
// while the hooks are still set, and both blocks come back through the counting free.
TEST(ZkfMemory, LockObjectsTakeMemoryFromTheHooks) {
  g_allocations = 0;
  g_frees = 0;
  auto* before = new Mutex;  // made with malloc
  SetAllocHooks(&CountingAlloc, &CountingFree);
  {
    Mutex mutex(Mutex::kRecursive);
    Condition condition(mutex);
    EXPECT_EQ(g_allocations.load(), 2);
    EXPECT_EQ(g_lastHint.load(), 1);
  }
  EXPECT_EQ(g_frees.load(), 2);
  delete before;  // goes back to free, not to the counting hook
  SetAllocHooks(nullptr, nullptr);
  EXPECT_EQ(g_frees.load(), 2);
}

TEST(ZkfMemory, FailedAllocationIsReported) {
  SetAllocHooks(&FailingAlloc, &CountingFree);
  Mutex mutex;
  Condition condition(mutex);
  // The hooks are restored before the checks, so the failures below come from the state the
  // objects kept and not from a new allocation. Lock reports failure as a nonzero code, the other
  // calls as false.
  SetAllocHooks(nullptr, nullptr);
  EXPECT_FALSE(mutex.IsValid());
  EXPECT_NE(mutex.Lock(), 0);
  EXPECT_FALSE(mutex.TryLock());
  EXPECT_FALSE(condition.Signal());
  EXPECT_FALSE(condition.Wait(1));
}

// ---- Mutex

TEST(ZkfMutex, RecursiveMutexNeedsTwoUnlocks) {
  Mutex mutex(Mutex::kRecursive);
  ASSERT_EQ(mutex.Lock(), 0);
  ASSERT_EQ(mutex.Lock(), 0);
  // The try has to come from another thread, because the owner of a recursive mutex would simply
  // get it again. If it succeeds, the same thread unlocks, which leaves the mutex free. The join
  // orders the write to acquired before the read, so a plain bool is enough.
  auto tryFromOtherThread = [&] {
    bool acquired = false;
    std::thread other([&] {
      acquired = mutex.TryLock();
      if (acquired) mutex.Unlock();
    });
    other.join();
    return acquired;
  };
  EXPECT_FALSE(tryFromOtherThread());
  EXPECT_EQ(mutex.Unlock(), 0);
  EXPECT_FALSE(tryFromOtherThread());
  EXPECT_EQ(mutex.Unlock(), 0);
  EXPECT_TRUE(tryFromOtherThread());
}

TEST(ZkfMutex, NormalMutexIsNotRecursive) {
  Mutex mutex(7);  // any type but 1 is normal
  ASSERT_EQ(mutex.Lock(), 0);
  // A second Lock by the owner would block for good, so the test tries instead.
  EXPECT_FALSE(mutex.TryLock());
  EXPECT_EQ(mutex.Unlock(), 0);
  EXPECT_TRUE(mutex.TryLock());
  mutex.Unlock();
}

TEST(ZkfMutex, GuardsACounterAcrossThreads) {
  Mutex mutex;
  int counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        mutex.Lock();
        // The increment is a separate read and write. Without the lock, updates could be lost and
        // the total would fall below 4 * 10000.
        ++counter;
        mutex.Unlock();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(counter, 40000);
}

// ---- Condition

TEST(ZkfCondition, UnlimitedWaitEndsWhenSignalled) {
  Mutex mutex;
  Condition condition(mutex);
  // These three flags are plain bools because the threads touch them with the mutex held, or after
  // the join.
  bool ready = false;
  bool waiting = false;
  bool woken = false;
  std::thread waiter([&] {
    mutex.Lock();
    waiting = true;
    while (!ready) woken = condition.Wait(0);
    mutex.Unlock();
  });
  // Once the mutex can be had after waiting was set, the waiter is inside Wait.
  for (bool inside = false; !inside;) {
    mutex.Lock();
    inside = waiting;
    mutex.Unlock();
    if (!inside) Yield();
  }
  // Setting ready under the mutex keeps the change from slipping in between the waiter's test and
  // its wait. The waiter cannot leave Wait until the unlock below.
  mutex.Lock();
  ready = true;
  EXPECT_TRUE(condition.Signal());
  mutex.Unlock();
  waiter.join();
  EXPECT_TRUE(woken);
}

TEST(ZkfCondition, TimedWaitTimesOutOnTheMonotonicClock) {
  Mutex mutex;
  Condition condition(mutex);
  mutex.Lock();
  uint64_t start = GetMilliseconds();
  EXPECT_FALSE(condition.Wait(60));
  uint64_t elapsed = GetMilliseconds() - start;
  mutex.Unlock();
  // One millisecond of slack is left for rounding. There is no upper bound, since a busy machine
  // may wake the thread late.
  EXPECT_GE(elapsed, 59u);
}

TEST(ZkfCondition, BroadcastWakesEveryWaiter) {
  Mutex mutex;
  Condition condition(mutex);
  bool ready = false;
  int woken = 0;
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.emplace_back([&] {
      mutex.Lock();
      while (!ready) condition.Wait(0);
      ++woken;
      mutex.Unlock();
    });
  }
  // Some waiters may not have reached the mutex yet. They will find ready set and skip the wait,
  // while those already waiting need the broadcast: a single signal could leave two of them asleep
  // and the joins would hang.
  mutex.Lock();
  ready = true;
  EXPECT_TRUE(condition.Broadcast());
  mutex.Unlock();
  for (std::thread& waiter : waiters) waiter.join();
  EXPECT_EQ(woken, 3);
}

// A timespec with a billion nanoseconds or more is invalid for a timed wait, so the surplus must
// carry. For 1500 ms, 600000000 + 500000000 is 1100000000, which gives 100 + 1 + 1 = 102 seconds
// and 100000000. The largest timeout is 4294967 s and 295 ms, and its carry makes 4294968.
TEST(ZkfClock, DeadlineNanosecondsStayBelowOneSecond) {
  struct Case {
    const char* why;
    timespec now;
    uint32_t milliseconds;
    timespec deadline;
  };
  const Case cases[] = {
      {"carry from the nanoseconds", {100, 600000000}, 1500, {102, 100000000}},
      {"no carry", {100, 100000000}, 250, {100, 350000000}},
      {"exactly one second of nanoseconds", {5, 999000000}, 1, {6, 0}},
      {"zero", {7, 123}, 0, {7, 123}},
      {"largest timeout", {0, 999999999}, UINT32_MAX, {4294968, 294999999}},
  };
  for (const Case& c : cases) {
    timespec deadline = AddMilliseconds(c.now, c.milliseconds);
    EXPECT_EQ(deadline.tv_sec, c.deadline.tv_sec) << c.why;
    EXPECT_EQ(deadline.tv_nsec, c.deadline.tv_nsec) << c.why;
    EXPECT_LT(deadline.tv_nsec, 1000000000) << c.why;
  }
}

// ---- Spin locks

TEST(ZkfSpinLock, FreeLockTakesNoRetries) {
  SpinLock lock;
  // Lock returns how often it had to retry, which is 0 when nobody holds the lock.
  EXPECT_EQ(lock.Lock(), 0u);
  EXPECT_FALSE(lock.TryLock());
  lock.Unlock();
  EXPECT_TRUE(lock.TryLock());
  lock.Unlock();
}

TEST(ZkfSpinLock, GuardsACounterAcrossThreads) {
  SpinLock lock;
  int counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        lock.Lock();
        ++counter;
        lock.Unlock();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(counter, 40000);
}

TEST(ZkfSpinLock, RecursiveLockIsHeldUntilTheLastUnlock) {
  RecursiveSpinLock lock;
  lock.Lock();
  lock.Lock();
  // Atomic because this thread reads it while the other may still be running.
  std::atomic<bool> acquired{false};
  std::thread other([&] {
    lock.Lock();
    acquired = true;
    lock.Unlock();
  });
  lock.Unlock();
  // Still held once: the other thread cannot have it yet.
  Sleep(20);
  // A slow start of the other thread cannot fail this check, as the flag would just still be
  // false.
  EXPECT_FALSE(acquired);
  lock.Unlock();
  other.join();
  EXPECT_TRUE(acquired);
}

// ---- Clock

TEST(ZkfClock, MillisecondsFollowTheMonotonicTicks) {
  // A tick is one nanosecond.
  EXPECT_EQ(GetTicksPerSecond(), 1000000000);
  uint64_t start = GetMilliseconds();
  uint64_t ticks = GetTicks();
  Sleep(25);
  EXPECT_GE(GetMilliseconds() - start, 24u);
  EXPECT_GT(GetTicks(), ticks);
  Sleep(0);  // one microsecond
  Yield();
}

}  // namespace
}  // namespace zkf
