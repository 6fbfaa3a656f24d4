// Listener lists, AsBroadcaster, Key and Selection as scripts call them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "libs/flinta/as_broadcaster.h"
#include "libs/flinta/standard_members.h"
#include "libs/flinta/tests/as2_call_support.h"
#include "libs/flinta/tests/listener_test_support.h"
#include "libs/flinta/tests/sprite_test_support.h"

namespace flinta {
namespace {

using testing::callFunction;
using testing::callMember;
using testing::ListenerRecorder;
using testing::num;
using testing::obj;
using testing::show;
using testing::str;

class BroadcasterTest : public testing::TimelineTest {
 protected:
  // The base goes first because the recorder is built on the player that it sets up.
  void SetUp() override {
    TimelineTest::SetUp();
    recorder = std::make_unique<ListenerRecorder>(player.get());
  }
  // Reverse order of SetUp: the recorder holds a raw player pointer, so it goes before the base
  // takes its state down.
  void TearDown() override {
    recorder.reset();
    TimelineTest::TearDown();
  }
  // Makes a movie instance the player's current root. broadcastMessage delivers nothing until this
  // has run, so tests that expect calls start with it.
  Root* currentRoot() {
    Root* root = instance(movie({{}}));
    player->setRoot(root);
    return root;
  }
  // A missing global is recorded as a failure but does not stop the test, so callers that depend
  // on the object assert on it themselves.
  ASObject* global(const char* name) {
    ASValue value;
    EXPECT_TRUE(player->getGlobal()->getMember(StringI(name), &value)) << name;
    return value.toObject();
  }
  // A plain object made a broadcaster through AsBroadcaster.initialize.
  ASObject* broadcaster() {
    smart_ptr<ASObject> object = new ASObject(player.get());
    callMember(player.get(), global("AsBroadcaster"), "initialize", {obj(object.get())});
    // The fixture keeps a reference, so the raw pointer returned here stays valid for the rest of
    // the test, also inside handlers that capture it.
    broadcasters.push_back(object);
    return object.get();
  }
  // The cast is unchecked: use this only on an object that went through AsBroadcaster.initialize,
  // whose `_listeners` is an ASListener.
  static ASListener* listenersOf(ASObject* object) {
    ASValue value;
    object->getMember(StringI("_listeners"), &value);
    return static_cast<ASListener*>(value.toObject());
  }

  std::unique_ptr<ListenerRecorder> recorder;
  std::vector<smart_ptr<ASObject>> broadcasters;
  // Set by Broadcasts for each case. The handlers in its table are written before any listener
  // exists, so they reach A and B through these members when they run.
  ASObject* first = nullptr;
  ASObject* victim = nullptr;
};

// The live listeners of a list by label, in list order.
std::string order(const ListenerList& list, const std::map<ASObject*, std::string>& labels) {
  std::string out;
  // `at` throws for a listener without a label, so an unexpected entry in the list fails the test
  // instead of printing as blank.
  for (int i = 0; i < list.count(); ++i) out += (out.empty() ? "" : " ") + labels.at(list.nth(i));
  return out;
}

// Each case runs a short script of operations on a new list, then checks that count, nth and
// enumerate agree on the live listeners alone.
TEST_F(BroadcasterTest, ListenerListSlots) {
  struct Case {
    const char* why;
    const char* operations;  // "+A" adds, "-A" removes, "xA" destroys A
    const char* order;
  };
  // In "+A +B +C -A -B +D +E" slots 0 and 1 are empty once A and B are gone. D takes slot 1, the
  // higher one, and E takes slot 0, which gives "E D C". In "+A +B +A -A" the second add makes no
  // new entry, so one removal is enough.
  const Case cases[] = {
      {"appended in order", "+A +B +C", "A B C"},
      {"twice added, once removed", "+A +B +A -A", "B"},
      {"a removed slot is reused", "+A +B +C -B +D", "A D C"},
      {"the highest empty slot is chosen", "+A +B +C -A -B +D +E", "E D C"},
      {"a destroyed listener's slot is reused", "+A +B +C xB +D", "A D C"},
      {"removing a stranger changes nothing", "+A -B", "A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ListenerList list;
    std::map<std::string, ASObject*> objects;
    std::map<ASObject*, std::string> labels;
    // All five listeners exist before the first operation, so none of them can be given the
    // address of one that is destroyed later in the script.
    for (const char* name : {"A", "B", "C", "D", "E"}) {
      objects[name] = recorder->listener(name, {});
      labels[objects[name]] = name;
    }
    std::istringstream operations(c.operations);
    std::string op;
    while (operations >> op) {
      ASObject* object = objects.at(op.substr(1));
      if (op[0] == '+') list.add(object);
      if (op[0] == '-') list.remove(object);
      // The pointers kept in `objects` and `labels` are stale after this, so a script must not
      // name that letter again.
      if (op[0] == 'x') recorder->kill(object);
    }
    EXPECT_EQ(order(list, labels), c.order);
    // Labels are single words parted by one space: "A D C" has two spaces and so three listeners.
    // The sum gives 1 for an empty order, so a case has to leave at least one listener.
    const int expectedCount = static_cast<int>(std::count(c.order, c.order + std::strlen(c.order), ' ')) + 1;
    EXPECT_EQ(list.count(), expectedCount);
    array<ASValue> enumerated;
    list.enumerate(&enumerated);
    ASSERT_EQ(enumerated.size(), expectedCount);
    // The enumerated values are positions among the live listeners, 0 to count - 1, with no gap
    // for a removed or destroyed one.
    for (int i = 0; i < enumerated.size(); ++i) EXPECT_EQ(enumerated[i].toNumber(), i);
    EXPECT_EQ(list.nth(expectedCount), nullptr);
  }
}

TEST_F(BroadcasterTest, TheListenersObjectReadsEveryNameAsAnIndex) {
  currentRoot();
  ASObject* target = broadcaster();
  ASObject* first = recorder->listener("first", {});
  ASObject* second = recorder->listener("second", {});
  callMember(player.get(), target, "addListener", {obj(first)});
  callMember(player.get(), target, "addListener", {obj(second)});
  // The repeated add must not make a third entry; the length check below relies on it.
  callMember(player.get(), target, "addListener", {obj(first)});
  ASListener* listeners = listenersOf(target);
  ASSERT_NE(listeners, nullptr);
  struct Case {
    const char* name;
    ASObject* expected;
  };
  // Leading digits decide the index: "1st" reads as 1, and "anything" has none and reads as 0.
  // With two listeners, "2" is already one past the end.
  const Case cases[] = {
      {"1", second}, {"0", first}, {"anything", first}, {"1st", second}, {"2", nullptr},
      {"99999999999", nullptr},  // too large for an int: no listener, not a wrapped index
      {"2147483647", nullptr},
  };
  for (const Case& c : cases) {
    ASValue value;
    // The lookup reports success even for an index past the end; only the value, which then holds
    // no object, tells the difference.
    EXPECT_TRUE(listeners->getMember(StringI(c.name), &value)) << c.name;
    EXPECT_EQ(value.toObject(), c.expected) << c.name;
  }
  ASValue value;
  listeners->getMemberByKey(num(1), &value);
  EXPECT_EQ(value.toObject(), second) << "an index key";
  ASValue length;
  ASSERT_TRUE(listeners->getStandardMember(kMemberLength, &length));
  EXPECT_EQ(length.toNumber(), 2) << "counted once though added twice";
  // Nobody removes the listener from the list first. The list has to notice by itself that the
  // object is gone, and the length drops from 2 to 1.
  recorder->kill(first);
  listeners->getStandardMember(kMemberLength, &length);
  EXPECT_EQ(length.toNumber(), 1) << "a destroyed listener stops counting";

  array<ASValue> members;
  target->enumerateMembers(&members);
  EXPECT_EQ(members.size(), 4) << "the broadcaster's four members are plain members";
  array<ASValue> none;
  global("AsBroadcaster")->enumerateMembers(&none);
  EXPECT_EQ(none.size(), 0) << "AsBroadcaster lists nothing";
}

TEST_F(BroadcasterTest, InitializeNeedsExactlyOneObject) {
  smart_ptr<ASObject> object = new ASObject(player.get());
  ASObject* asBroadcaster = global("AsBroadcaster");
  // In turn: no argument, a number, a valid object followed by one argument too many, and a null
  // object.
  for (const std::vector<ASValue>& args : {std::vector<ASValue>{}, std::vector<ASValue>{num(1)},
                                           std::vector<ASValue>{obj(object.get()), num(1)},
                                           std::vector<ASValue>{ASValue(static_cast<ASObject*>(nullptr))}}) {
    callMember(player.get(), asBroadcaster, "initialize", args);
  }
  // Only the third call was given this object, so this line checks that the extra argument made
  // initialize refuse it. The other calls only have to return without harm.
  EXPECT_FALSE(object->hasOwnMember(StringI("_listeners")));
}

TEST_F(BroadcasterTest, Broadcasts) {
  // Each case: listeners A, B (and C) answer "m" (and "n"); what A's handler does; the calls.
  struct Case {
    const char* why;
    std::vector<ASValue> message;
    // Takes the broadcaster as an argument because each case gets its own, made in the loop below.
    // Null means that A only records its call.
    std::function<void(ASObject* broadcaster)> onA;
    std::vector<std::string> calls;
  };
  // In the nested case A's handler broadcasts "n" while "m" is on its way. That message waits
  // until B has had "m", and only then goes to A and B, hence the order A, B, A(7), B(7).
  const std::vector<Case> cases = {
      {"arguments in order, this is the listener",
       {str("m"), num(1), str("two")},
       nullptr,
       {"A(1,'two') as ???", "B(1,'two') as ???"}},
      {"a nested broadcast is delivered after the first has reached everyone",
       {str("m")},
       [this](ASObject* b) { callMember(player.get(), b, "broadcastMessage", {str("n"), num(7)}); },
       {"A() as ???", "B() as ???", "A(7) as ???", "B(7) as ???"}},
      {"a non-string name calls the members of the empty name", {num(5)}, nullptr, {}},
      {"a message nobody answers", {str("unknown")}, nullptr, {}},
      {"no message at all", {}, nullptr, {}},
      {"a listener that destroys the next one", {str("m")},
       [this](ASObject*) { recorder->kill(victim); }, {"A() as ???"}},
      {"a listener that removes itself still leaves the others their call", {str("m")},
       [this](ASObject* b) { callMember(player.get(), b, "removeListener", {obj(first)}); },
       {"A() as ???", "B() as ???"}},
  };
  currentRoot();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    recorder->calls.clear();
    ASObject* b = broadcaster();
    auto onA = c.onA;
    // `done` is shared so that copies of the handler see one flag. It is set before onA runs,
    // which keeps the nested "n" in A from broadcasting again.
    first = recorder->listener("A", {"m", "n"}, [this, b, onA, done = std::make_shared<bool>(false)](const FunctionCall&) {
      if (onA && !*done) {
        *done = true;
        onA(b);
      }
    });
    // Added after A, so when A destroys it during the broadcast it has not had its call yet and
    // must be skipped.
    victim = recorder->listener("B", {"m", "n"});
    for (ASObject* l : {first, victim}) callMember(player.get(), b, "addListener", {obj(l)});
    callMember(player.get(), b, "broadcastMessage", c.message);
    EXPECT_EQ(recorder->calls, c.calls);
    // The list has to leave its broadcasting state after every case, including those that reached
    // nobody or lost a listener midway.
    EXPECT_FALSE(listenersOf(b)->broadcasting());
  }
}

TEST_F(BroadcasterTest, BroadcastsNeedARootAndAListenerObject) {
  ASObject* b = broadcaster();
  callMember(player.get(), b, "addListener", {obj(recorder->listener("A", {"m"}))});
  // Must come before currentRoot() below, as it checks a broadcast while the player has no root.
  callMember(player.get(), b, "broadcastMessage", {str("m")});
  EXPECT_TRUE(recorder->calls.empty()) << "no current root";

  currentRoot();
  smart_ptr<ASObject> plain = new ASObject(player.get());
  ASValue broadcast;
  // Taken off the broadcaster as a bare function, so that it can be called with another object as
  // `this`.
  ASSERT_TRUE(b->getMember(StringI("broadcastMessage"), &broadcast));
  // `plain` has no `_listeners` at all here; the next lines give it one that is a number, not an
  // object.
  callFunction(player.get(), broadcast, plain.get(), {str("m")});
  plain->setMember(StringI("_listeners"), num(3));
  callFunction(player.get(), broadcast, plain.get(), {str("m")});
  EXPECT_TRUE(recorder->calls.empty()) << "without a listener object nothing happens";
  // The same function with the proper `this` does deliver, so the silence above came from the
  // object and not from the function or the root.
  callFunction(player.get(), broadcast, b, {str("m")});
  EXPECT_EQ(recorder->calls, std::vector<std::string>{"A() as ???"});
}

TEST_F(BroadcasterTest, ARebroadcastOnEveryMessageEndsAfterAThousandQueuedDeliveries) {
  currentRoot();
  ASObject* b = broadcaster();
  // Each delivery queues exactly one more, so without a limit this broadcast would never end.
  ASObject* echo = recorder->listener("echo", {"m"}, [this, b](const FunctionCall&) {
    callMember(player.get(), b, "broadcastMessage", {str("m")});
  });
  callMember(player.get(), b, "addListener", {obj(echo)});
  callMember(player.get(), b, "broadcastMessage", {str("m")});
  // The first message is delivered directly and does not count against the limit, hence the 1
  // added to it.
  EXPECT_EQ(recorder->calls.size(), 1u + ASListener::kMaxQueuedDeliveries);
  EXPECT_EQ(countLogged("queued messages dropped"), 1);
  // What was still waiting when the limit was hit is thrown away, not kept for the next broadcast.
  EXPECT_EQ(listenersOf(b)->queuedCount(), 0);
  // Cleared so that the second count stands alone; a limit counted over the list's lifetime would
  // leave it short.
  recorder->calls.clear();
  callMember(player.get(), b, "broadcastMessage", {str("m")});
  EXPECT_EQ(recorder->calls.size(), 1u + ASListener::kMaxQueuedDeliveries) << "the next broadcast starts afresh";
}

TEST_F(BroadcasterTest, ANotifiedListenerMayDestroyTheNextOne) {
  currentRoot();
  ListenerList list;
  // Declared ahead of the first listener, whose handler captures it by reference. It is filled in
  // before notify, the only time the handler runs.
  ASObject* second = nullptr;
  ASObject* first = recorder->listener("first", {"onLoadStart"},
                                       [this, &second](const FunctionCall&) { recorder->kill(second); });
  second = recorder->listener("second", {"onLoadStart"});
  list.add(first);
  list.add(second);
  // The event refers to this array, which has to outlive the notify call. Its one undefined value
  // shows up as "undefined" in the recorded call.
  const ASValue args[] = {ASValue()};
  EventId event;
  event.id = 26;
  event.args = args;
  event.argCount = 1;
  list.notify(event);
  EXPECT_EQ(recorder->calls, std::vector<std::string>{"first(undefined) as ???"});
  // The destroyed listener was never removed, yet it no longer counts.
  EXPECT_EQ(list.count(), 1);
}

TEST_F(BroadcasterTest, KeyAnswersItsDefaults) {
  ASObject* key = global("Key");
  ASSERT_TRUE(key && key->is(kClassKey));
  const std::map<std::string, int> expected = {
      {"BACKSPACE", 8}, {"CAPSLOCK", 20}, {"CONTROL", 17}, {"DELETEKEY", 46}, {"DOWN", 40}, {"END", 35},
      {"ENTER", 13},    {"ESCAPE", 27},   {"HOME", 36},    {"INSERT", 45},    {"LEFT", 37}, {"PGDN", 33},
      {"PGUP", 34},     {"RIGHT", 39},    {"SHIFT", 16},   {"SPACE", 32},     {"TAB", 9},   {"UP", 38}};
  array<ASValue> names;
  key->enumerateMembers(&names);
  std::map<std::string, int> listed;
  // Each enumerated name is read back through getMember. Comparing whole maps then catches a
  // missing, an extra and a changed constant alike.
  for (const ASValue& name : names) {
    ASValue code;
    key->getMember(StringI(name.toCStr()), &code);
    listed[name.toCStr()] = code.toInt();
  }
  EXPECT_EQ(listed, expected) << "the constants, and only they, are enumerated";

  struct Case {
    const char* why;
    const char* method;
    std::vector<ASValue> args;
    const char* result;
    const char* log;
  };
  // A missing key code gives undefined and a log line, while a code out of range is quietly false.
  // With no key seen yet, getCode answers 0 but getAscii answers undefined.
  const Case cases[] = {
      {"a code beyond the table", "isDown", {num(300)}, "false", nullptr},
      {"a code in the table, never pressed", "isDown", {num(37)}, "false", nullptr},
      {"no code", "isDown", {}, "undefined", "key_is_down needs one argument (the key code)\n"},
      {"always false", "isToggled", {num(20)}, "false", nullptr},
      {"no key seen", "getAscii", {}, "undefined", nullptr},
      {"no key seen", "getCode", {}, "0", nullptr},
      {"no listener", "addListener", {}, "undefined", "key_add_listener needs one argument (the listener object)\n"},
      {"a number", "addListener", {num(1)}, "undefined", "key_add_listener passed a NULL object; ignored\n"},
      {"no listener", "removeListener", {}, "undefined",
       "key_remove_listener needs one argument (the listener object)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + ": " + c.why);
    host.lines.clear();
    EXPECT_EQ(show(callMember(player.get(), key, c.method, c.args)), c.result);
    // A null `log` in the table means that the call must not log anything.
    EXPECT_EQ(log(), c.log ? c.log : "");
  }
  ASObject* listener = recorder->listener("k", {"onKeyDown"});
  callMember(player.get(), key, "addListener", {obj(listener)});
  EXPECT_EQ(static_cast<ASKey*>(key)->listeners().count(), 1);
  callMember(player.get(), key, "removeListener", {obj(listener)});
  EXPECT_EQ(static_cast<ASKey*>(key)->listeners().count(), 0);
  smart_ptr<ASObject> stranger = new ASObject(player.get());
  host.lines.clear();
  ASValue isDown;
  key->getMember(StringI("isDown"), &isDown);
  // Called without a key code as well, yet nothing is logged, unlike the "no code" case above: a
  // wrong `this` is turned away before the arguments are looked at.
  EXPECT_EQ(show(callFunction(player.get(), isDown, stranger.get(), {})), "undefined") << "another this";
  EXPECT_EQ(log(), "");
}

TEST_F(BroadcasterTest, SetFocusSendsTheClipItsEvent) {
  Root* root = currentRoot();
  Sprite* clip = root->getRootMovie();
  recorder->setHandler(clip, "clip", "onSetFocus");
  ASObject* selection = global("Selection");
  // The last argument is the clip the call is made from. An unknown path, no argument and a plain
  // object all give false, and none of them may send an event.
  EXPECT_EQ(show(callMember(player.get(), selection, "setFocus", {str("nothing.here")}, clip)), "false");
  EXPECT_EQ(show(callMember(player.get(), selection, "setFocus", {}, clip)), "false");
  smart_ptr<ASObject> plain = new ASObject(player.get());
  EXPECT_EQ(show(callMember(player.get(), selection, "setFocus", {obj(plain.get())}, clip)), "false")
      << "not a display character";
  EXPECT_TRUE(recorder->calls.empty());
  // Given the clip itself, setFocus needs no calling clip.
  EXPECT_EQ(show(callMember(player.get(), selection, "setFocus", {obj(clip)})), "true");
  EXPECT_EQ(recorder->calls, std::vector<std::string>{"clip() as onSetFocus"});
}

}  // namespace
}  // namespace flinta
