// The display notifications of ActionScript 3 players: "added" and "addedToStage" when a list
// takes a character, "removed" and "removedFromStage" when it lets one go, delivered through the
// engine's reusable event to the character's own listeners, and a fresh event when a listener
// causes another notification while the first is delivered.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libs/flinta/event_dispatcher.h"
#include "libs/flinta/tests/display_test_support.h"

namespace flinta {
namespace {

using testing::DisplayTest;
using testing::TestContainer;

std::vector<std::string>& seen() {
  static std::vector<std::string> lines;
  return lines;
}

// Records "label type@target" for every event it gets.
void recordEvent(const FunctionCall& call) {
  ASObject* object = call.argCount > 0 ? call.arg(0).toObject() : nullptr;
  std::string line = static_cast<const char*>(call.userData);
  if (object && object->is(kClassEvent)) {
    ASEvent* event = static_cast<ASEvent*>(object);
    ASObject* target = event->target.get();
    line += std::string(" ") + event->type.c_str() + "@" +
            (target && target->is(kClassCharacter) ? static_cast<Character*>(target)->getName().c_str() : "?");
  }
  seen().push_back(line);
}

class DisplayEventTest : public DisplayTest {
 public:
  void SetUp() override {
    DisplayTest::SetUp();
    seen().clear();
    player->setAS3(true);
    stage->setOnStage(true);
  }
  void listen(Character* character, const char* type, const char* label) {
    listeners.push_back(testing::makeNative(player.get(), recordEvent, const_cast<char*>(label)));
    character->addEventListener(String(type), ASValue(listeners.back().get()), false, 0, false);
  }
  std::vector<smart_ptr<ASObject>> listeners;
  smart_ptr<Character> pending;
};

TEST_F(DisplayEventTest, AddingAndRemovingNotifyTheCharacterInOrder) {
  struct Case {
    const char* why;
    bool as3;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"an ActionScript 3 player notifies", true,
       {"c added@c", "c addedToStage@c", "c removed@c", "c removedFromStage@c"}},
      {"an ActionScript 2 player has no such events", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    seen().clear();
    player->setAS3(c.as3);
    smart_ptr<Character> child = rect({0, 1, 0, 1}, "c");
    child->setName(String("c"));
    for (const char* type : {"added", "addedToStage", "removed", "removedFromStage"}) listen(child.get(), type, "c");
    stage->list.add(child.get(), 1, false, nullptr, nullptr, nullptr, 0, 0);
    EXPECT_EQ(child->onStage(), c.as3);
    stage->list.remove(1, -1);
    EXPECT_EQ(seen(), c.expected);
  }
}

TEST_F(DisplayEventTest, ANotificationInsideAListenerLeavesTheOuterEventAsItWas) {
  smart_ptr<Character> a = rect({0, 1, 0, 1}, "a");
  smart_ptr<Character> b = rect({0, 1, 0, 1}, "b");
  a->setName(String("a"));
  b->setName(String("b"));
  stage->list.add(a.get(), 1, false, nullptr, nullptr, nullptr, 0, 0);
  // The first "removed" listener of a places b (an "added" of its own); the second still sees
  // the removal.
  struct PlaceB {
    static void run(const FunctionCall& call) {
      DisplayEventTest* test = static_cast<DisplayEventTest*>(call.userData);
      test->stage->list.add(test->pending.get(), 2, false, nullptr, nullptr, nullptr, 0, 0);
    }
  };
  pending = b;
  listeners.push_back(testing::makeNative(player.get(), PlaceB::run, this));
  a->addEventListener(String("removed"), ASValue(listeners.back().get()), false, 1, false);
  listen(a.get(), "removed", "a");
  listen(b.get(), "added", "b");
  stage->list.remove(1, -1);
  EXPECT_EQ(seen(), (std::vector<std::string>{"b added@b", "a removed@a"}));
  EXPECT_EQ(stage->list.size(), 1);
  pending = nullptr;
}

}  // namespace
}  // namespace flinta
