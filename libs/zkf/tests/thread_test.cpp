/*
 * Exercises framework threads and thread-local storage against the real system, with real threads
 * instead of mocks. Most thread tests use a gated thread: the test starts it, polls until it
 * reports that it entered Run, checks it while it is held there, then opens the gate so that it
 * can end. The registry is shared by the whole process, so tests measure against its current
 * contents instead of assuming that it is empty. The storage tests count callbacks to see when a
 * thread's copy is made and freed.
 */
#include "libs/zkf/thread.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "libs/zkf/clock.h"
#include "libs/zkf/tls.h"

namespace zkf {
namespace {

// Polls instead of sleeping a fixed time, so a fast machine moves on at once and a slow one has up
// to 20 seconds. The condition is checked before the clock, so one that already holds succeeds
// without any wait.
template <typename Condition>
bool Eventually(Condition condition) {
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::yield();
  }
  return true;
}

// Records what it saw and waits at a gate until told to finish.
class GateThread : public Thread {
 public:
  // Join must happen here, while the atomics below still exist, because Run reads them until it
  // returns. A closed gate would make this wait forever, so each test opens the gate before the
  // object goes.
  ~GateThread() override { Join(); }
  void Run() override {
    current = GetCurrent();
    // Set after current, so a test that sees entered can rely on current being filled in.
    entered = true;
    while (!open) Yield();
  }
  std::atomic<bool> open{false};
  std::atomic<bool> entered{false};
  // What GetCurrent returned inside the run; the test compares it with the object's own address.
  std::atomic<Thread*> current{nullptr};
};

TEST(ZkfThread, RunsOnItsOwnThreadAndEnds) {
  GateThread thread;
  EXPECT_EQ(thread.GetState(), Thread::kNotRunning);
  EXPECT_EQ(thread.GetImpl().GetName(), "thread");
  ASSERT_TRUE(thread.Start());
  // Start moves the state from kNotRunning to kStarting in one atomic step, so a second call finds
  // another state and returns false.
  EXPECT_FALSE(thread.Start());  // already started
  ASSERT_TRUE(Eventually([&] { return thread.entered.load(); }));
  EXPECT_EQ(thread.GetState(), Thread::kRunning);
  EXPECT_EQ(thread.current.load(), &thread);
  EXPECT_TRUE(ThreadRegistry::Get().IsActive(&thread));
  EXPECT_NE(thread.GetImpl().GetNativeId(), 0u);
  thread.open = true;
  ASSERT_TRUE(Eventually([&] { return thread.GetState() == Thread::kNotRunning; }));
  // This can be checked straight after the state because the thread leaves the registry before it
  // stores kNotRunning.
  EXPECT_FALSE(ThreadRegistry::Get().IsActive(&thread));

  // A second run of the same object.
  thread.open = false;
  // Reset before the restart, or the wait below would succeed on the value left by the first run.
  thread.entered = false;
  ASSERT_TRUE(thread.Start());
  ASSERT_TRUE(Eventually([&] { return thread.entered.load(); }));
  thread.open = true;
  thread.Join();
  EXPECT_EQ(thread.GetState(), Thread::kNotRunning);
}

TEST(ZkfThread, MainThreadObjectBelongsToTheRegistry) {
  ThreadRegistry& registry = ThreadRegistry::Get();
  Thread* main = registry.GetMainThread();
  ASSERT_NE(main, nullptr);
  EXPECT_TRUE(main->IsMainThread());
  EXPECT_EQ(main->GetState(), Thread::kRunning);
  EXPECT_EQ(main->GetImpl().GetName(), "main");
  EXPECT_TRUE(registry.IsActive(main));
  // The tests run on the thread that made the registry.
  EXPECT_TRUE(registry.IsMainThread());
  EXPECT_EQ(Thread::GetCurrent(), main);
  // A plain std::thread never passes through Thread::Body, so nothing has stored a framework
  // thread for it.
  std::thread foreign([] { EXPECT_EQ(Thread::GetCurrent(), nullptr); });
  foreign.join();
}

TEST(ZkfThread, DestroyingWaitsForTheRun) {
  std::atomic<bool> finished{false};
  class Slow : public Thread {
   public:
    explicit Slow(std::atomic<bool>& finished) : finished_(finished) {}
    // Run belongs to this class, so the wait must happen before this class is taken down.
    ~Slow() override { Join(); }
    void Run() override {
      // Long enough that a destructor which did not wait would most likely leave finished false at
      // the check.
      Sleep(30);
      finished_ = true;
    }
    std::atomic<bool>& finished_;
  };
  {
    Slow thread(finished);
    ASSERT_TRUE(thread.Start());
  }
  EXPECT_TRUE(finished);
}

TEST(ZkfThread, RegistryRefusesThreadsBeyondItsLimit) {
  ThreadRegistry& registry = ThreadRegistry::Get();
  // The main thread object holds a place too: with nothing else active, room is 32 - 1 = 31.
  uint32_t room = ThreadRegistry::kMaxThreads - registry.GetActiveCount();
  std::vector<std::unique_ptr<GateThread>> threads;
  for (uint32_t i = 0; i < room; ++i) {
    threads.push_back(std::make_unique<GateThread>());
    ASSERT_TRUE(threads.back()->Start()) << i;
  }
  EXPECT_EQ(registry.GetActiveCount(), ThreadRegistry::kMaxThreads);
  GateThread extra;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(extra.Start());
  std::string printed = testing::internal::GetCapturedStdout();
  // Searching backwards from position 0 can match at the very start only, so this is a prefix
  // test.
  EXPECT_EQ(printed.rfind("[zkf] ", 0), 0u);
  EXPECT_EQ(extra.GetState(), Thread::kNotRunning);

  // Every gate is opened before the first destructor runs, since each destructor joins its thread.
  for (auto& thread : threads) thread->open = true;
  threads.clear();
  // Join returns after the thread has left the registry, so the places are free by now.
  EXPECT_TRUE(extra.Start());  // room again
  extra.open = true;
}

// Each callback takes the next number from step, so comparing the stored numbers gives the order
// of the calls. With step at 0, one thread leaves firstStart 0, secondStart 1, secondExit 2 and
// firstExit 3.
struct CallbackLog {
  std::atomic<int> step{0};
  std::atomic<int> firstStart{-1}, secondStart{-1}, firstExit{-1}, secondExit{-1};
};
CallbackLog g_callbacks;
void FirstStart(void*) { g_callbacks.firstStart = g_callbacks.step++; }
void SecondStart(void*) { g_callbacks.secondStart = g_callbacks.step++; }
void FirstExit(void*) { g_callbacks.firstExit = g_callbacks.step++; }
void SecondExit(void* context) {
  g_callbacks.secondExit = g_callbacks.step++;
  // Counts through the context pointer, which shows that the registry hands back the pointer given
  // with the entry.
  ++*static_cast<std::atomic<int>*>(context);
}

TEST(ZkfThread, CallbacksRunAroundEveryThread) {
  // Entries cannot be taken out again, so they are added once per process.
  static std::atomic<int> exits{0};
  static bool added = false;
  ThreadRegistry& registry = ThreadRegistry::Get();
  if (!added) {
    ASSERT_TRUE(registry.AddCallbacks(&FirstStart, &FirstExit, nullptr));
    ASSERT_TRUE(registry.AddCallbacks(&SecondStart, &SecondExit, &exits));
    added = true;
  }
  // An entry with both callbacks null is how the registry marks a free place, so it cannot be
  // added.
  EXPECT_FALSE(registry.AddCallbacks(nullptr, nullptr, nullptr));
  int exitsBefore = exits;
  GateThread thread;
  thread.open = true;
  ASSERT_TRUE(thread.Start());
  thread.Join();
  // Starts in entry order, exits in reverse order.
  EXPECT_LT(g_callbacks.firstStart, g_callbacks.secondStart);
  EXPECT_LT(g_callbacks.secondStart, g_callbacks.secondExit);
  EXPECT_LT(g_callbacks.secondExit, g_callbacks.firstExit);
  EXPECT_EQ(exits.load(), exitsBefore + 1);
}

class CountingThread : public Thread {
 public:
  ~CountingThread() override { Join(); }
  void Run() override {
    // The suspension check comes first in each round, so a suspended thread can finish the round
    // it is in but cannot begin counting in another.
    while (!stop) {
      SuspensionPoint();
      ++count;
      Yield();
    }
  }
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> count{0};
};

TEST(ZkfThread, CooperativeSuspendAndResume) {
  CountingThread thread;
  ASSERT_TRUE(thread.Start());
  ASSERT_TRUE(Eventually([&] { return thread.count > 0; }));
  Thread::Impl& impl = thread.GetImpl();
  EXPECT_FALSE(impl.Resume());  // not suspended
  ASSERT_TRUE(impl.Suspend());
  ASSERT_TRUE(impl.Suspend());  // nests
  // Past its safe point the thread counts at most once more, then stops.
  uint64_t atSuspend = thread.count;
  Sleep(20);
  EXPECT_LE(thread.count.load(), atSuspend + 1);
  EXPECT_TRUE(impl.Resume());
  Sleep(20);
  EXPECT_LE(thread.count.load(), atSuspend + 1);  // still suspended once
  EXPECT_TRUE(impl.Resume());
  // While suspended the count could reach atSuspend + 1 at most, so passing atSuspend + 2 needs
  // fresh rounds after the second Resume.
  EXPECT_TRUE(Eventually([&] { return thread.count > atSuspend + 2; }));
  // A suspended thread is let go when its object is destroyed.
  impl.Suspend();
  // The thread is still blocked and cannot see this yet. Join in the destructor clears the suspend
  // count and wakes it; it finishes its round, reads stop and returns.
  thread.stop = true;
}

TEST(ZkfThread, BaseImplementationDoesNotSuspend) {
  Thread::Impl impl(nullptr, "base");
  testing::internal::CaptureStdout();
  EXPECT_FALSE(impl.Suspend());
  EXPECT_FALSE(impl.Resume());
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "[zkf] Thread::Suspend not supported\n[zkf] Thread::Resume not supported\n");
  EXPECT_EQ(impl.GetSchedulingType(), 5);
  // The base class stores the number as it is, with no policy range to clamp it to.
  impl.SetPriority(12);
  EXPECT_EQ(impl.GetPriority(), 12);
  EXPECT_EQ(impl.GetNativeId(), 0u);
}

// Switches itself to another policy, then waits.
class PolicyThread : public GateThread {
 public:
  explicit PolicyThread(int policy) : policy_(policy) {}
  void Run() override {
    // Zeroed because SCHED_BATCH accepts no static priority other than 0 on Linux.
    sched_param parameters{};
    applied = pthread_setschedparam(pthread_self(), policy_, &parameters) == 0;
    // Sets entered after applied is stored, so the test may read applied once it has seen entered.
    GateThread::Run();
  }
  std::atomic<bool> applied{false};

 private:
  int policy_;
};

TEST(ZkfThread, SchedulingTypesAndPriorities) {
  GateThread normal;
  ASSERT_TRUE(normal.Start());
  ASSERT_TRUE(Eventually([&] { return normal.entered.load(); }));
  Thread::Impl& impl = normal.GetImpl();
  EXPECT_EQ(impl.GetSchedulingType(), 4);
  EXPECT_FALSE(impl.SetSchedulingType(7));  // unknown type: unchanged
  EXPECT_EQ(impl.GetSchedulingType(), 4);
  // The time-sharing policy has one priority, so any value is clamped to it.
  int only = sched_get_priority_min(SCHED_OTHER);
  impl.SetPriority(31);
  // GetPriority asks the system while the thread has a handle, so this checks the applied value;
  // on Linux 31 becomes 0.
  EXPECT_EQ(impl.GetPriority(), only);
  normal.open = true;

  PolicyThread batch(SCHED_BATCH);
  ASSERT_TRUE(batch.Start());
  ASSERT_TRUE(Eventually([&] { return batch.entered.load(); }));
  ASSERT_TRUE(batch.applied);
  EXPECT_EQ(batch.GetImpl().GetSchedulingType(), 5);  // not in the table
  EXPECT_TRUE(batch.GetImpl().SetSchedulingType(4));
  EXPECT_EQ(batch.GetImpl().GetSchedulingType(), 4);
  batch.open = true;
}

TEST(ZkfThread, RefreshNameReadsTheSystemName) {
  class Named : public GateThread {
   public:
    void Run() override {
      // Changes the system's name alone. SetName below changes the stored one alone, so the two
      // differ until RefreshName copies the system's name over.
      pthread_setname_np(pthread_self(), "zkf-worker");
      GateThread::Run();
    }
  };
  Named thread;
  ASSERT_TRUE(thread.Start());
  ASSERT_TRUE(Eventually([&] { return thread.entered.load(); }));
  thread.GetImpl().SetName("stored");
  EXPECT_EQ(thread.GetImpl().GetName(), "stored");
  thread.GetImpl().RefreshName();
  EXPECT_EQ(thread.GetImpl().GetName(), "zkf-worker");
  thread.open = true;
}

// ---- Thread-local storage

TEST(ZkfTls, EachThreadGetsItsOwnCopy) {
  const uint32_t initial = 0x1234;
  TlsNode node(&initial, sizeof(initial));
  std::thread empty([&] { EXPECT_EQ(node.Get(false), nullptr); });  // creates nothing
  empty.join();

  auto* mine = static_cast<uint32_t*>(node.Get(true));
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(*mine, initial);
  *mine = 7;
  EXPECT_EQ(node.Get(false), mine);
  std::thread other([&] {
    auto* theirs = static_cast<uint32_t*>(node.Get(true));
    ASSERT_NE(theirs, nullptr);
    // Both copies are alive at this point, so different addresses prove that they are separate
    // storage.
    EXPECT_NE(theirs, mine);
    EXPECT_EQ(*theirs, initial);
    node.FreeCurrent();
    EXPECT_EQ(node.Get(false), nullptr);
  });
  other.join();
  // The other thread's FreeCurrent released its own copy and left this one untouched.
  EXPECT_EQ(*mine, 7u);
  node.FreeCurrent();
  EXPECT_EQ(node.Get(false), nullptr);
}

std::atomic<int> g_tlsInits{0};
std::atomic<int> g_tlsDestroys{0};
void InitValue(void* value) {
  ++g_tlsInits;
  // Fills all 8 bytes, the size the nodes below are made with, so checking the last byte shows
  // that the whole value was initialised.
  memset(value, 0xAB, 8);
}
void DestroyValue(void*) { ++g_tlsDestroys; }

TEST(ZkfTls, CallbacksAndNodeDestruction) {
  g_tlsInits = 0;
  g_tlsDestroys = 0;
  {
    TlsNode node(&InitValue, &DestroyValue, 8);
    auto* value = static_cast<unsigned char*>(node.Get(true));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value[7], 0xAB);
    std::thread other([&] { node.Get(true); });  // left for the node to free
    other.join();
    EXPECT_EQ(g_tlsInits.load(), 2);
  }
  // One for this thread's value and one for the ended thread's, both destroyed when the node left
  // its scope.
  EXPECT_EQ(g_tlsDestroys.load(), 2);
}

TEST(ZkfTls, FrameworkThreadValuesAreFreedAtExit) {
  g_tlsDestroys = 0;
  TlsNode node(&InitValue, &DestroyValue, 8);
  class User : public Thread {
   public:
    explicit User(TlsNode& node) : node_(node) {}
    ~User() override { Join(); }
    void Run() override { got = node_.Get(true) != nullptr; }
    TlsNode& node_;
    // A plain bool is enough: it is written before the thread ends and read after Join.
    bool got = false;
  };
  User thread(node);
  ASSERT_TRUE(thread.Start());
  thread.Join();
  EXPECT_TRUE(thread.got);
  // The node is still alive here, so the destroy call came from the thread's own exit path.
  EXPECT_EQ(g_tlsDestroys.load(), 1);
}

}  // namespace
}  // namespace zkf
