/*
 * Checks a thread wrapper that runs a plain function with a void* argument, above all that Join,
 * destruction and a second Start wait for the function. The tests share atomic flags and counters
 * with that function, poll until it reaches a known point, and then join or destroy the thread.
 * Those shared objects are declared before the thread so that they outlive it.
 */
#include "engine/core/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace kovo {
namespace {

// Waits (without a fixed sleep) until the condition holds or a generous limit passes.
template <typename Condition>
bool Eventually(Condition condition) {
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    // The limit turns a hang into a failed test; a condition that already holds returns true
    // without reaching this check.
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::yield();
  }
  return true;
}

struct Gate {
  std::atomic<bool> open{false};
  std::atomic<bool> entered{false};
  std::atomic<bool> done{false};
};

void WaitAtGate(void* argument) {
  auto* gate = static_cast<Gate*>(argument);
  gate->entered = true;
  while (!gate->open) std::this_thread::yield();
  // Set last, so that seeing it after Join or destruction proves the wait covered the whole
  // function.
  gate->done = true;
}

void Increment(void* argument) { ++*static_cast<std::atomic<int>*>(argument); }

TEST(Thread, FunctionThatReturnsAtOnce) {
  std::atomic<int> calls{0};
  Thread thread;
  EXPECT_FALSE(thread.IsRunning());  // nothing started yet
  EXPECT_EQ(thread.Start(&Increment, &calls), &thread);
  EXPECT_TRUE(Eventually([&] { return !thread.IsRunning(); }));
  thread.Join();
  thread.Join();  // a second join returns at once
  EXPECT_EQ(calls.load(), 1);
}

TEST(Thread, JoinWaitsForARunningFunction) {
  Gate gate;
  Thread thread;
  thread.Start(&WaitAtGate, &gate);
  ASSERT_TRUE(Eventually([&] { return gate.entered.load(); }));
  EXPECT_TRUE(thread.IsRunning());
  // This thread is about to block in Join, so another one has to open the gate.
  std::thread opener([&] { gate.open = true; });
  thread.Join();
  EXPECT_TRUE(gate.done);
  EXPECT_FALSE(thread.IsRunning());
  opener.join();
}

TEST(Thread, DestroyingARunningThreadWaitsForIt) {
  Gate gate;
  auto thread = std::make_unique<Thread>();
  thread->Start(&WaitAtGate, &gate);
  ASSERT_TRUE(Eventually([&] { return gate.entered.load(); }));
  std::thread opener([&] { gate.open = true; });
  thread.reset();  // must neither end the process nor leave the thread behind
  EXPECT_TRUE(gate.done);
  opener.join();
}

TEST(Thread, DestroyingAFinishedThreadIsSafe) {
  std::atomic<int> calls{0};
  {
    Thread thread;
    thread.Start(&Increment, &calls);
    ASSERT_TRUE(Eventually([&] { return !thread.IsRunning(); }));
  }
  EXPECT_EQ(calls.load(), 1);
}

TEST(Thread, StartsAgainAfterARun) {
  std::atomic<int> calls{0};
  Thread thread;
  thread.Start(&Increment, &calls);
  thread.Start(&Increment, &calls);  // waits for the first run
  thread.Join();
  // Both runs must count: a Start that dropped the first or skipped the second would give 1.
  EXPECT_EQ(calls.load(), 2);
}

TEST(Thread, MissingFunctionIsNotRunning) {
  Thread thread;
  thread.Start(nullptr, nullptr);
  EXPECT_FALSE(thread.IsRunning());
  thread.Join();
}

TEST(Thread, ManyThreadsAtOnce) {
  constexpr int kThreads = 16;
  std::atomic<int> calls{0};
  std::vector<std::unique_ptr<Thread>> threads;
  for (int i = 0; i < kThreads; ++i) {
    // Held by pointer, so a running Thread keeps its address while the vector grows.
    threads.push_back(std::make_unique<Thread>());
    threads.back()->Start(&Increment, &calls);
  }
  for (auto& thread : threads) thread->Join();
  EXPECT_EQ(calls.load(), kThreads);
}

}  // namespace
}  // namespace kovo
