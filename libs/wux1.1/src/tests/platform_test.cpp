// Locks, the paced worker thread, the probe and the linear allocator.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <string>
#include <mutex>
#include <thread>
#include <vector>

#include "libs/wux1.1/src/wux_linear_allocator.h"
#include "libs/wux1.1/src/wux_memory.h"
#include "libs/wux1.1/src/wux_mutex_pthread.h"
#include "libs/wux1.1/src/wux_thread_pthread.h"

namespace wux {
namespace {

// ---- Mutex and RWLock

TEST(WuxMutex, TryLockOnAHeldMutexFailsAtOnce) {
  Mutex mutex;
  mutex.Lock();
  bool acquired = true;
  // A second thread tries the lock so that the answer is about exclusion between threads. The flag
  // starts as true, so only a failed TryLock can clear it.
  std::thread other([&] { acquired = mutex.TryLock(); });
  other.join();
  EXPECT_FALSE(acquired);
  mutex.Unlock();
  EXPECT_TRUE(mutex.TryLock());
  mutex.Unlock();
}

TEST(WuxMutex, ExcludesEvenWhenAllocationFails) {
  // The hooks fail allocations only while the mutex is constructed, so it must come out usable
  // without memory from them. They are put back before the lock is used, which keeps the failure
  // out of later code.
  SetAllocHooks([](size_t, int, const char*, const char*) -> void* { return nullptr; },
                [](void*) {});
  Mutex mutex;
  SetAllocHooks(nullptr, nullptr);
  mutex.Lock();
  bool acquired = true;
  std::thread other([&] { acquired = mutex.TryLock(); });
  other.join();
  EXPECT_FALSE(acquired);
  mutex.Unlock();
}

// Counts the polls of whichever side waits, reader or writer. It is global because the lock takes
// a plain function, which has nowhere to carry a counter; each test that uses it resets it first.
std::atomic<int> g_writerPolls{0};
void CountingSleep(int) {
  ++g_writerPolls;
  std::this_thread::yield();
}

TEST(WuxRWLock, WriterWaitsForBothReadersOfOneThread) {
  g_writerPolls = 0;
  RWLock lock(&CountingSleep);
  lock.ReadLock();
  lock.ReadLock();  // readers nest: 2
  std::atomic<bool> written{false};
  std::thread writer([&] {
    lock.WriteLock();
    written = true;
    lock.WriteUnlock();
  });
  while (g_writerPolls < 3) std::this_thread::yield();
  EXPECT_FALSE(written.load());  // polled three times, still shut out
  lock.ReadUnlock();
  // Two more polls, not one: the next may follow a check made before the reader left, while the
  // second follows a check made with one reader remaining.
  const int pollsWithOneReader = g_writerPolls + 2;
  while (g_writerPolls < pollsWithOneReader) std::this_thread::yield();
  EXPECT_FALSE(written.load());  // one reader left is enough to keep it out
  lock.ReadUnlock();
  writer.join();
  EXPECT_TRUE(written.load());
  lock.ReadLock();  // the writer released it
  lock.ReadUnlock();
}

TEST(WuxRWLock, ReadersWaitForAWriter) {
  g_writerPolls = 0;
  RWLock lock(&CountingSleep);
  lock.WriteLock();
  std::atomic<bool> read{false};
  std::thread reader([&] {
    lock.ReadLock();
    read = true;
    lock.ReadUnlock();
  });
  while (g_writerPolls < 2) std::this_thread::yield();
  EXPECT_FALSE(read.load());
  lock.WriteUnlock();
  reader.join();
  EXPECT_TRUE(read.load());
}

// ---- WuxThread pacing with an injected clock and sleep

// A fake engine clock: the callback advances it by its cost, the sleep by the milliseconds slept,
// each plus 0.01 ms so that binary rounding of the differences cannot truncate a millisecond away.
constexpr double kJitterMs = 0.01;

// Clock, sleep and callback work on one object under one mutex, because the worker thread calls
// them while the test thread waits. Time moves only through the sleep and the callback, so the
// sleeps do not depend on how fast the machine runs.
struct FakeTime {
  std::mutex mutex;
  std::condition_variable enough;
  double now = 0.0;
  std::vector<int> costsMs;  // callback costs by call; the last repeats
  size_t calls = 0;
  std::vector<int> sleeps;
  size_t wanted = 0;

  static double Now(void* self) {
    auto& time = *static_cast<FakeTime*>(self);
    std::lock_guard<std::mutex> lock(time.mutex);
    return time.now;
  }
  static void SleepFor(void* self, int ms) {
    auto& time = *static_cast<FakeTime*>(self);
    std::lock_guard<std::mutex> lock(time.mutex);
    time.now += (ms + kJitterMs) / 1000.0;
    // The worker keeps sleeping until it is destroyed, so entries beyond the wanted count are left
    // out and the list can be compared as a whole.
    if (time.sleeps.size() < time.wanted) time.sleeps.push_back(ms);
    if (time.sleeps.size() >= time.wanted) time.enough.notify_all();
  }
  static void Callback(void* self, int32_t) {
    auto& time = *static_cast<FakeTime*>(self);
    std::lock_guard<std::mutex> lock(time.mutex);
    // Needs at least one cost: with an empty list, size() - 1 would wrap.
    const int cost = time.costsMs[std::min(time.calls, time.costsMs.size() - 1)];
    ++time.calls;
    time.now += (cost + kJitterMs) / 1000.0;
  }
  void WaitForSleeps() {
    std::unique_lock<std::mutex> lock(mutex);
    enough.wait(lock, [&] { return sleeps.size() >= wanted; });
  }
};

TEST(WuxThread, PacingSleepsOnAFakeClock) {
  // 25 days are 2,160,000,000 ms, more than the 2,147,483,647 a signed 32-bit integer holds, so
  // the first gap tests the arithmetic beyond that size.
  constexpr double kDays25 = 25.0 * 24 * 3600;
  struct Case {
    const char* why;
    double clockStart;
    std::vector<int> costsMs;
    std::vector<int> sleeps;
  };
  // A sleep is 66 ms minus the callback's cost and minus the gap between the last two call starts,
  // kept within 1 to 33. The first gap is huge and gives 1. With a cost of 10, the gap of 11 gives
  // 45, cut to 33; then 43 gives 13; then 23 gives 33 again. After the 60 ms call the gap is 60 +
  // 1, which leaves 66 - 61 = 5.
  const Case cases[] = {
      {"a 50 ms callback leaves the 1 ms floor", 1000.0, {50}, {1, 1, 1, 1}},
      {"a free callback settles at 33 ms", 1000.0, {0}, {1, 33, 33, 33}},
      {"a 10 ms callback alternates 33 and 13", 1000.0, {10}, {1, 33, 13, 33, 13}},
      {"a slow call shortens the sleep after it", 1000.0, {0, 0, 0, 60, 0}, {1, 33, 33, 1, 5, 33, 33}},
      {"a clock at 25 days still starts with 1 ms", kDays25, {0}, {1, 33, 33}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FakeTime time;
    time.now = c.clockStart;
    time.costsMs = c.costsMs;
    time.wanted = c.sleeps.size();
    WuxThread::Pacing pacing{&FakeTime::Now, &FakeTime::SleepFor, &time};
    {
      // The inner scope ends the thread before the list is read below without the lock; the fake
      // time and the pacing outlive it.
      WuxThread thread(&FakeTime::Callback, &time, 0, "Test", &pacing);
      EXPECT_TRUE(thread.IsRunning());
      time.WaitForSleeps();
    }
    EXPECT_EQ(time.sleeps, c.sleeps);
  }
}

// The arguments are the start and end of this call and the start of the one before, in seconds. A
// gap of 1e12 seconds falls to the floor of 1 ms, and a negative one rises to the ceiling of 33.
TEST(WuxThread, PacingFormulaTermsStayDefinedForAnyClock) {
  EXPECT_EQ(WuxThread::PacingSleepMs(1e12, 1e12, 0.0), 1);
  EXPECT_EQ(WuxThread::PacingSleepMs(10.0, 10.0, 1e12), 33);  // clock went backwards
  EXPECT_EQ(WuxThread::PacingSleepMs(2.0, 2.0, 1.967), 33);
  // Half milliseconds keep the terms away from whole values, where binary rounding could truncate
  // 10 to 9.
  EXPECT_EQ(WuxThread::PacingSleepMs(2.0, 2.0 + 0.0105, 2.0 - 0.0435), 13);  // 66 - 10 - 43
}

TEST(WuxThread, NullCallbackStartsNothing) {
  WuxThread thread(nullptr, nullptr, 0, nullptr);
  EXPECT_FALSE(thread.IsRunning());
  EXPECT_STREQ(thread.GetName(), "WuxThread");
}

TEST(WuxThread, LongNamesKeep63Characters) {
  const std::string name(100, 'n');
  WuxThread thread(nullptr, nullptr, 0, name.c_str());
  EXPECT_EQ(std::string(thread.GetName()), name.substr(0, 63));
}

struct SelfDestroying {
  WuxThread* thread = nullptr;
  std::atomic<int> calls{0};
  std::atomic<bool> destroyed{false};
  std::mutex mutex;
  std::condition_variable ready;
};

TEST(WuxThread, DestroyedFromItsOwnCallbackEndsTheLoop) {
  SelfDestroying state;
  WuxThread::Pacing pacing{[](void*) { return 0.0; }, [](void*, int) {}, nullptr};
  {
    // Held across the constructor, since the new thread may run its callback before the pointer is
    // assigned.
    std::unique_lock<std::mutex> lock(state.mutex);
    state.thread = new WuxThread(
        [](void* user, int32_t) {
          auto& s = *static_cast<SelfDestroying*>(user);
          std::unique_lock<std::mutex> guard(s.mutex);  // wait until the pointer is stored
          ++s.calls;
          if (s.thread) {
            delete s.thread;
            s.thread = nullptr;
            s.destroyed = true;
            s.ready.notify_all();
          }
        },
        &state, 0, "SelfDestroying", &pacing);
  }
  std::unique_lock<std::mutex> lock(state.mutex);
  state.ready.wait(lock, [&] { return state.destroyed.load(); });
  // Released so that a further callback could get past the mutex and be counted; keeping it would
  // hide the call.
  lock.unlock();
  // The detached thread ends by itself; no further call comes once it has seen the stop.
  const int callsAtStop = state.calls;
  for (int i = 0; i < 1000; ++i) std::this_thread::yield();
  EXPECT_EQ(state.calls.load(), callsAtStop);
  EXPECT_EQ(callsAtStop, 1);
}

// The first call waits until the test has paused the thread; no call follows, while the pacing
// sleeps go on.
struct Pausable {
  std::mutex mutex;
  std::condition_variable changed;
  int calls = 0;
  bool paused = false;
  int sleeps = 0;
};

// The callback keeps the worker inside its first call until SetActive(false) has been made, so no
// second call can slip in before the switch. Waiting for four sleeps then shows that the loop went
// round several more times with the count still at 1.
TEST(WuxThread, InactiveKeepsPacingButCallsNothing) {
  Pausable state;
  WuxThread::Pacing pacing{[](void*) { return 0.0; },
                           [](void* self, int) {
                             auto& s = *static_cast<Pausable*>(self);
                             std::lock_guard<std::mutex> lock(s.mutex);
                             ++s.sleeps;
                             s.changed.notify_all();
                           },
                           &state};
  WuxThread thread(
      [](void* self, int32_t) {
        auto& s = *static_cast<Pausable*>(self);
        std::unique_lock<std::mutex> lock(s.mutex);
        ++s.calls;
        s.changed.notify_all();
        s.changed.wait(lock, [&] { return s.paused; });
      },
      &state, 0, "Paused", &pacing);
  // Declared after the thread and therefore released before it is destroyed; the worker's sleep
  // takes this mutex and could not finish while it was held.
  std::unique_lock<std::mutex> lock(state.mutex);
  state.changed.wait(lock, [&] { return state.calls == 1; });
  thread.SetActive(false);
  state.paused = true;
  state.changed.notify_all();
  state.changed.wait(lock, [&] { return state.sleeps >= 4; });
  EXPECT_EQ(state.calls, 1);
}

// ---- Probe

TEST(WuxProbe, AnswersTrueOnX86AndFalseWhenForcedOff) {
#if defined(__x86_64__)
  EXPECT_TRUE(IsNeonAvailable());
#else
  EXPECT_FALSE(IsNeonAvailable());
#endif
  ForceVectorUnitOff(true);
  EXPECT_FALSE(IsNeonAvailable());
  EXPECT_FALSE(IsAvx2Available());
  // The switch outlasts the test, so it is turned back for the ones that follow.
  ForceVectorUnitOff(false);
}

TEST(WuxProbe, ConcurrentFirstCallsAgree) {
  std::vector<std::thread> threads;
  std::atomic<int> yes{0};
  for (int i = 0; i < 4; ++i) threads.emplace_back([&] { yes += IsNeonAvailable() ? 1 : 0; });
  for (auto& t : threads) t.join();
  // The answer depends on the build, so only agreement is checked: every thread says yes or none
  // does.
  EXPECT_TRUE(yes == 0 || yes == 4);
}

// ---- LinearAllocator

TEST(WuxLinearAllocator, ReserveAllocateGet) {
  struct Piece {
    uint64_t bytes;
    uint32_t alignment;
  };
  struct Case {
    const char* why;
    std::vector<Piece> reserved;
    uint64_t sizeAfterReserve;
    uint32_t maxAlignment;
    uint64_t allocated;
    std::vector<Piece> taken;
    std::vector<bool> gotten;
  };
  // In the first case 10 bytes end at 10, alignment 16 moves the next piece to 16, and 16 more
  // make 32. Allocate raises that to 40 for the alignment of 16, while an alignment of 8 adds
  // nothing.
  const Case cases[] = {
      {"10 at 4 then 16 at 16", {{10, 4}, {16, 16}}, 32, 16, 40, {{10, 4}, {16, 16}}, {true, true}},
      {"an exact fit", {{32, 8}}, 32, 8, 32, {{32, 8}}, {true}},
      {"one byte more fails", {{32, 8}}, 32, 8, 32, {{33, 8}}, {false}},
      {"after a failure everything fails", {{8, 8}, {8, 8}}, 16, 8, 16, {{17, 8}, {1, 1}}, {false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    LinearAllocator allocator;
    for (const Piece& p : c.reserved) allocator.Reserve(p.bytes, p.alignment);
    EXPECT_EQ(allocator.GetSize(), c.sizeAfterReserve);
    EXPECT_EQ(allocator.GetMaxAlignment(), c.maxAlignment);
    ASSERT_TRUE(allocator.Allocate());
    EXPECT_EQ(allocator.GetSize(), c.allocated);
    // A request that does not fit also spoils the ones after it: once 17 bytes out of 16 fail, 1
    // byte fails too.
    for (size_t i = 0; i < c.taken.size(); ++i) {
      void* piece = allocator.Get(c.taken[i].bytes, c.taken[i].alignment);
      EXPECT_EQ(piece != nullptr, c.gotten[i]) << "piece " << i;
      if (piece) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(piece) % c.taken[i].alignment, 0u);
        std::memset(piece, 0xAB, c.taken[i].bytes);  // ASan checks it lies in the block
      }
    }
  }
}

TEST(WuxLinearAllocator, GetWithoutABlockIsNull) {
  LinearAllocator allocator;
  allocator.Reserve(16, 8);
  EXPECT_EQ(allocator.Get(8, 8), nullptr);
}

TEST(WuxLinearAllocator, OverflowingReservationFailsAllocate) {
  LinearAllocator allocator;
  const uint64_t count = 0x1000'0000'0000'0001ull;  // count x 16 wraps 64 bits
  // The first product wraps in the caller and arrives as 16, a size like any other. The next is
  // 0x4000000000000004 and the last the largest 64-bit value, so their sum overflows, and Allocate
  // has to refuse rather than take a block of the wrapped size.
  allocator.Reserve(count * 16, 16);
  allocator.Reserve(count * 4, 8);
  allocator.Reserve(~uint64_t{0}, 8);
  EXPECT_FALSE(allocator.Allocate());
  EXPECT_EQ(allocator.Get(16, 16), nullptr);
}

TEST(WuxLinearAllocator, FailedHookBlockFailsAllocate) {
  SetAllocHooks([](size_t, int, const char*, const char*) -> void* { return nullptr; },
                [](void*) {});
  LinearAllocator allocator;
  allocator.Reserve(64, 8);
  EXPECT_FALSE(allocator.Allocate());
  // Allocate asks for the block, so the hooks stay until it has returned. With them gone, Get
  // still returns null: it does not retry the allocation.
  SetAllocHooks(nullptr, nullptr);
  EXPECT_EQ(allocator.Get(8, 8), nullptr);
}

}  // namespace
}  // namespace wux
