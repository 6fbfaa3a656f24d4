#pragma once

// Test doubles shared by the player's tests: memory hooks that count blocks and can fail the n-th
// allocation, and a host interface that records log lines.

#include <cstdlib>
#include <string>
#include <vector>

#include "libs/flinta/host_interface.h"
#include "libs/flinta/memory.h"

namespace flinta::testing {

// Installs counting hooks for its lifetime; failAt = n makes the n-th allocation (from 1) return
// null, and every later one succeed again.
class CountingHooks {
 public:
  explicit CountingHooks(int failAt = 0) {
    state() = State{0, 0, failAt};
    setMemoryHooks(alloc, release);
  }
  ~CountingHooks() { setMemoryHooks(nullptr, nullptr); }

  static int allocations() { return state().allocations; }
  static int live() { return state().live; }
  static bool failed() { return state().failAt > 0 && state().allocations >= state().failAt; }

 private:
  struct State {
    int allocations;
    int live;
    int failAt;
  };
  static State& state() {
    static State s;
    return s;
  }
  static void* alloc(size_t size, int) {
    State& s = state();
    if (++s.allocations == s.failAt) return nullptr;
    ++s.live;
    return std::malloc(size);
  }
  static void release(void* block) {
    --state().live;
    std::free(block);
  }
};

class RecordingHost : public HostInterface {
 public:
  RecordingHost() { setHostInterface(this); }
  ~RecordingHost() override { setHostInterface(nullptr); }
  void log(int level, const char* text) override { lines.push_back({level, text}); }
  struct Line {
    int level;
    std::string text;
  };
  std::vector<Line> lines;
};

}  // namespace flinta::testing
