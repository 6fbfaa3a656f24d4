#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "libs/ostrum/source/event_dispatcher.h"

namespace ostrum::testing {
namespace {

using JsonDispatcher = OstrumSimpleEventDispatcher<Json::Value>;

// The calls a listener heard, by name, in order.
struct Journal {
  std::vector<std::string> heard;
};

struct Listener {
  const char* name;
  Journal* journal;
  JsonDispatcher* dispatcher = nullptr;
  // A listener to deactivate while it runs.
  Listener* victim = nullptr;
};

int Hear(void* data, int success, const Json::Value& value) {
  auto* self = static_cast<Listener*>(data);
  self->journal->heard.push_back(std::string(self->name) + ":" + std::to_string(success) + ":" + value.asString());
  if (self->victim != nullptr) self->dispatcher->UnregisterEventListener(&Hear, self->victim);
  return 7;
}

int HearOther(void* data, int, const Json::Value&) {
  static_cast<Listener*>(data)->journal->heard.push_back("other");
  return 0;
}

TEST(EventDispatcher, RegistrationTable) {
  struct Step {
    const char* why;
    // 'r' register (id, listener), 'u' unregister (listener), 'd' dispatch (id).
    char action;
    int32_t id;
    int listener;
    std::vector<std::string> heard;
  };
  Journal journal;
  JsonDispatcher dispatcher;
  Listener a{"a", &journal};
  Listener b{"b", &journal};
  Listener* listeners[] = {&a, &b};
  const Step steps[] = {
      {"an id without listeners", 'd', 1, 0, {}},
      {"register a for 1", 'r', 1, 0, {}},
      {"register a for 1 again: one entry", 'r', 1, 0, {}},
      {"register b for 1", 'r', 1, 1, {}},
      {"register a for 2", 'r', 2, 0, {}},
      {"both in order, once each", 'd', 1, 0, {"a:1:x", "b:1:x"}},
      {"unregister a: gone from every id", 'u', 0, 0, {}},
      {"1 without a", 'd', 1, 0, {"b:1:x"}},
      {"2 without a", 'd', 2, 0, {}},
      {"re-register a for 1: back at its old place", 'r', 1, 0, {}},
      {"a before b again", 'd', 1, 0, {"a:1:x", "b:1:x"}},
      {"2 still without a", 'd', 2, 0, {}},
  };
  for (const Step& step : steps) {
    journal.heard.clear();
    switch (step.action) {
      case 'r': dispatcher.RegisterEventListener(step.id, &Hear, listeners[step.listener]); break;
      case 'u': dispatcher.UnregisterEventListener(&Hear, listeners[step.listener]); break;
      case 'd': dispatcher.DispatchEvent(step.id, 1, Json::Value("x")); break;
    }
    EXPECT_EQ(journal.heard, step.heard) << step.why;
  }
  EXPECT_EQ(dispatcher.GetListeners(1).size(), 2u);
  // A null callback is never registered.
  dispatcher.RegisterEventListener(3, nullptr, &a);
  EXPECT_TRUE(dispatcher.GetListeners(3).empty());
  // The same user data with another callback is another entry.
  dispatcher.RegisterEventListener(1, &HearOther, &a);
  journal.heard.clear();
  dispatcher.DispatchEvent(1, 0, Json::Value("y"));
  EXPECT_EQ(journal.heard, (std::vector<std::string>{"a:0:y", "b:0:y", "other"}));
}

TEST(EventDispatcher, ChangesDuringADispatchWaitForTheNext) {
  Journal journal;
  JsonDispatcher dispatcher;
  Listener b{"b", &journal};
  Listener a{"a", &journal, &dispatcher, &b};
  dispatcher.RegisterEventListener(1, &Hear, &a);
  dispatcher.RegisterEventListener(1, &Hear, &b);
  dispatcher.DispatchEvent(1, 1, Json::Value("x"));
  EXPECT_EQ(journal.heard, (std::vector<std::string>{"a:1:x", "b:1:x"}));
  journal.heard.clear();
  dispatcher.DispatchEvent(1, 1, Json::Value("x"));
  EXPECT_EQ(journal.heard, (std::vector<std::string>{"a:1:x"}));
}

int CountText(void* data, int, std::string text) {
  *static_cast<std::string*>(data) += text;
  return 0;
}

TEST(EventDispatcher, TextForm) {
  OstrumSimpleEventDispatcher<std::string> dispatcher;
  std::string heard;
  dispatcher.RegisterEventListener(4, &CountText, &heard);
  dispatcher.DispatchEvent(4, 1, "ab");
  dispatcher.DispatchEvent(5, 1, "zz");
  EXPECT_EQ(heard, "ab");
}

std::atomic<int> concurrentCalls{0};
int CountCall(void*, int, const Json::Value&) {
  concurrentCalls++;
  return 0;
}

// One thread registers and unregisters while another dispatches (a race detector's case).
TEST(EventDispatcher, RegisteringWhileAnotherThreadDispatches) {
  JsonDispatcher dispatcher;
  int slots[16];
  dispatcher.RegisterEventListener(1, &CountCall, &slots[0]);
  std::atomic<bool> stop{false};
  std::thread registrar([&] {
    for (int round = 0; round < 2000; ++round) {
      void* data = &slots[1 + round % 15];
      dispatcher.RegisterEventListener(1 + round % 3, &CountCall, data);
      dispatcher.UnregisterEventListener(&CountCall, data);
    }
    stop = true;
  });
  int dispatched = 0;
  while (!stop.load() || dispatched < 100) {
    dispatcher.DispatchEvent(1, 1, Json::Value(dispatched));
    ++dispatched;
  }
  registrar.join();
  // The listener that stays registered heard every dispatch.
  EXPECT_GE(concurrentCalls.load(), dispatched);
}

}  // namespace
}  // namespace ostrum::testing
