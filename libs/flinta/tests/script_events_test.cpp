// Script events: the capture, target and bubbling walk with its stop rules over display
// characters, listener order and identity, the script methods of Event and EventDispatcher, the
// event classes with their value rules, and the engine's cached event objects.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libs/flinta/as3_engine.h"
#include "libs/flinta/as3_function.h"
#include "libs/flinta/as_environment.h"
#include "libs/flinta/as_events.h"
#include "libs/flinta/player.h"
#include "libs/flinta/standard_members.h"
#include "libs/flinta/tests/display_test_support.h"

namespace flinta {
namespace {

using testing::DisplayTest;
using testing::TestContainer;

// What a listener does after it recorded its label and the phase it read.
enum class Action { kNone, kStopPropagation, kStopImmediate, kRemoveListener, kDetachParent, kAddListener };

// One row of a test's listener table. Rows are written as positional initialisers, so {"C", "c",
// false, 5} sets the label, node, capture flag and priority; reordering the fields would silently
// change the meaning of the tables below.
struct Listener {
  const char* label;
  const char* node;  // "s" stage, "p" parent, "c" child
  bool capture = false;
  int priority = 0;
  Action action = Action::kNone;
  // An index into the fixture's table, read only by kRemoveListener and kAddListener. A row with
  // one of those actions has to set it, because the default -1 is not a valid index.
  int other = -1;  // the listener an action removes or adds
};

// Fixture with a three-level tree, stage over parent over child, and one recording callback shared
// by all table-driven listeners. The callbacks are plain functions without a fixture argument, so
// they reach the running test through the static pointer current.
class ScriptEventTest : public DisplayTest {
 public:
  // Builds a new tree for the test. This also runs between the rows of the dispatch table, so the
  // records of an earlier row are cleared here; the functions vector is emptied in TearDown
  // instead.
  void SetUp() override {
    DisplayTest::SetUp();
    player->setAS3(true);
    current = this;
    calls.clear();
    table.clear();
    parent = new TestContainer(player.get(), nullptr, "p");
    child = new TestContainer(player.get(), nullptr, "c");
    stage->list.add(parent.get(), 1, false, nullptr, nullptr, nullptr, 0, 0);
    parent->list.add(child.get(), 1, false, nullptr, nullptr, nullptr, 0, 0);
  }
  // Lets go of the functions and containers, which were made with the player, before the base
  // class tears down. The parent may already be null after kDetachParent, which does no harm here.
  void TearDown() override {
    current = nullptr;
    functions.clear();
    child = nullptr;
    parent = nullptr;
    DisplayTest::TearDown();
  }

  // Maps a row's node name to its character. A name other than "s" or "p" means the child. The
  // result for "p" is null once kDetachParent has dropped the parent, so callers that may run
  // after that have to check it.
  Character* node(const char* name) {
    const std::string n = name;
    return n == "s" ? static_cast<Character*>(stage.get()) : n == "p" ? parent.get() : child.get();
  }

  // Shared body of the table-driven listeners. It records the call before it acts, so a listener
  // that stops the event still shows up in calls itself. The row index travels in userData as an
  // integer cast to a pointer.
  static void heard(const FunctionCall& call) {
    ScriptEventTest* t = current;
    const int index = static_cast<int>(reinterpret_cast<intptr_t>(call.userData));
    // The reference stays valid through the actions below, because they change listener lists and
    // the tree but do not resize table.
    const Listener& l = t->table[index];
    ASEvent* event = static_cast<ASEvent*>(call.arg(0).toObject());
    ASValue phase;
    // Read while the listener runs, since the phase changes along the walk: 1 for capture, 2 at
    // the target and 3 for bubbling. A capture call on the parent is therefore recorded as "pc:1".
    event->getStandardMember(getStandardMember(String("eventPhase")), &phase);
    t->calls.push_back(std::string(l.label) + ":" + std::to_string(phase.toInt()));
    switch (l.action) {
      case Action::kNone: break;
      case Action::kStopPropagation: event->stopPropagation(); break;
      case Action::kStopImmediate: event->stopImmediatePropagation(); break;
      case Action::kRemoveListener: t->remove(l.other); break;
      case Action::kAddListener: t->add(l.other); break;
      case Action::kDetachParent:
        // Takes the target's parent out of the tree and drops every other reference to it.
        t->player->unregisterObject(t->parent.get());
        // Takes out the entry that SetUp added at 1. The fixture's own reference goes last, so
        // from here on the parent lives only if the running dispatch holds it; the matching table
        // row expects "p:3" after this point.
        t->stage->list.remove(1, -1);
        t->parent = nullptr;
        break;
    }
  }

  // Passes the same function object each time for a given index. Listener identity depends on
  // that: a second add of index 0 counts as re-adding the listener, not as adding another one.
  void add(int index) {
    const Listener& l = table[index];
    node(l.node)->addEventListener(String("ping"), ASValue(functions[index].get()), l.capture, l.priority, false);
  }
  void remove(int index) {
    const Listener& l = table[index];
    // The parent may be gone by now, in which case there is nothing to remove from.
    if (Character* n = node(l.node)) n->removeEventListener(String("ping"), ASValue(functions[index].get()), l.capture);
  }

  // Makes one function per listener and adds those not marked as added later.
  void install(const std::vector<Listener>& listeners, const std::vector<int>& order) {
    // The functions vector has to be empty on entry, because heard and add rely on functions[i]
    // belonging to table[i]. A test that installs twice needs a TearDown and SetUp in between, as
    // the dispatch table does.
    table = listeners;
    for (size_t i = 0; i < table.size(); ++i) {
      functions.push_back(testing::makeNative(player.get(), heard, reinterpret_cast<void*>(static_cast<intptr_t>(i))));
    }
    // An index left out of order gets a function but no registration, which suits listeners added
    // later by an action or by hand. A repeated index registers the same listener again.
    for (int i : order) add(i);
  }

  // An Event made by the script class's constructor.
  smart_ptr<ASEvent> scriptEvent(const char* type, bool bubbles) {
    AS3Engine& engine = player->as3Engine();
    // Creation and construction are two steps: the engine makes the object, and type and bubbles
    // are set by running the class's constructor on it.
    smart_ptr<ASEvent> event(engine.createEvent(String("Event")));
    ASEnvironment env(player.get());
    // Arguments are pushed last to first, so the first one, the type, ends on top of the stack,
    // where topIndex() points for the call.
    env.push(ASValue(bubbles));
    env.push(ASValue(type));
    ASValue result;
    ASClass* cls = engine.getClass(String("flash.events"), String("Event"), true);
    call_method(&result, ASValue(cls->constructor()), &env, event.get(), 2, env.topIndex(), "Event");
    return event;
  }

  // Calls a method of the EventDispatcher class (or another class of flash.events) on an object.
  ASValue callMethod(const char* className, ASObject* self, const char* name, std::vector<ASValue> args) {
    // The method is looked up on the class, not on the object, so a test can apply an
    // EventDispatcher method to a character built in C++ as well as to a scripted object.
    ASClass* cls = player->as3Engine().getClass(String("flash.events"), String(className), true);
    ASValue method;
    EXPECT_TRUE(cls && cls->findBuiltinMember(StringI(name), &method)) << name;
    ASEnvironment env(player.get());
    // Pushed in reverse so that args[0] is on top when the call reads its arguments from
    // topIndex().
    for (auto it = args.rbegin(); it != args.rend(); ++it) env.push(*it);
    ASValue result;
    call_method(&result, method, &env, self, static_cast<int>(args.size()), env.topIndex(), name);
    return result;
  }

  // A full collection with the display tree as a root.
  void collect() {
    // Marking has to come between the start and the advance, or the tree would count as
    // unreachable. With kNoDeadline the advance is not cut off by time, so callers can check right
    // afterwards what was freed.
    player->startCollection();
    player->markRoots();
    stage->markReachable();
    player->advanceCollection(Player::kNoDeadline);
  }

  // Set in SetUp and null outside a running test. The static callbacks below dereference it
  // without a check, so they must not run after TearDown.
  static ScriptEventTest* current;
  smart_ptr<TestContainer> parent;
  smart_ptr<TestContainer> child;
  std::vector<Listener> table;
  std::vector<smart_ptr<ASObject>> functions;
  // Tests compare the whole vector, so a missing call, an extra call and a wrong order all fail.
  std::vector<std::string> calls;
};

ScriptEventTest* ScriptEventTest::current = nullptr;

// Each row installs its listeners on a new tree, dispatches to the child and compares the recorded
// calls.
TEST_F(ScriptEventTest, DispatchWalksCaptureTargetAndBubblingWithTheStopRules) {
  struct Case {
    const char* why;
    std::vector<Listener> listeners;
    std::vector<int> order;  // the order listeners are added in (repeats re-add)
    bool bubbles;
    // Calls from all dispatches of a row land in one expected list. With two dispatches, "a:2",
    // "b:2", "a:2" means that a and b ran in the first and a alone in the second.
    int dispatches;
    std::vector<std::string> expected;  // label:eventPhase per call
    // Asks for the removal of listener 0 with capture set to false, although it was added with
    // true. It stands last and has a default so that the other rows can leave it out.
    bool removeFirstAsNonCapture = false;
  };
  using A = Action;
  const Case cases[] = {
      {"equal priorities keep their order, re-adding moves behind, a higher priority runs first",
       {{"A", "c"}, {"B", "c"}, {"C", "c", false, 5}}, {0, 1, 0, 2}, false, 1, {"C:2", "B:2", "A:2"}},
      {"a bubbling event: the parent's capture, the target, then the parent by bubbling",
       {{"pc", "p", true}, {"c", "c"}, {"p", "p"}}, {0, 1, 2}, true, 1, {"pc:1", "c:2", "p:3"}},
      {"the target's own capture listeners run in the capture walk",
       {{"cc", "c", true}, {"c", "c"}}, {0, 1}, true, 1, {"cc:1", "c:2"}},
      {"a non-bubbling event reaches neither capture nor parent listeners",
       {{"pc", "p", true}, {"c", "c"}, {"p", "p"}}, {0, 1, 2}, false, 1, {"c:2"}},
      {"stopPropagation in the target keeps the parent from hearing the bubble",
       {{"c", "c", false, 0, A::kStopPropagation}, {"c2", "c"}, {"p", "p"}}, {0, 1, 2}, true, 1, {"c:2", "c2:2"}},
      {"stopPropagation in a capture listener of the parent: its other capture listeners still run",
       {{"pc", "p", true, 0, A::kStopPropagation}, {"pc2", "p", true}, {"c", "c"}}, {0, 1, 2}, true, 1,
       {"pc:1", "pc2:1"}},
      {"stopImmediatePropagation ends the loop of the target",
       {{"a", "c", false, 0, A::kStopImmediate}, {"b", "c"}, {"c", "c"}}, {0, 1, 2}, false, 1, {"a:2"}},
      {"a listener removed during the dispatch still runs in it, not in the next",
       {{"a", "c", false, 0, A::kRemoveListener, 1}, {"b", "c"}}, {0, 1}, false, 2, {"a:2", "b:2", "a:2"}},
      {"a listener added during the dispatch runs from the next one",
       {{"a", "c", false, 0, A::kAddListener, 1}, {"b", "c"}}, {0}, false, 2, {"a:2", "a:2", "b:2"}},
      {"a capture listener on the stage that takes the parent out: the held walk goes on",
       {{"sc", "s", true, 0, A::kDetachParent}, {"pc", "p", true}, {"c", "c"}, {"p", "p"}, {"s", "s"}},
       {0, 1, 2, 3, 4}, true, 1, {"sc:1", "pc:1", "c:2", "p:3"}},
      {"capture added and removed as non-capture stays a capture listener",
       {{"pc", "p", true}, {"c", "c"}}, {0, 1}, true, 1, {"pc:1", "c:2"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The framework has already run SetUp once, so each row first tears that tree down and builds
    // its own. The tree of the last row is left to the framework's TearDown.
    TearDown();
    SetUp();
    install(c.listeners, c.order);
    // The function is the right one but the list is not: listener 0 sits in the parent's capture
    // list, so "pc:1" is still expected.
    if (c.removeFirstAsNonCapture) parent->removeEventListener(String("ping"), ASValue(functions[0].get()), false);
    smart_ptr<TestContainer> target = child;
    for (int i = 0; i < c.dispatches; ++i) {
      // A new event for each dispatch, because stop flags stay on an event and would silence the
      // second round.
      smart_ptr<ASEvent> event = scriptEvent("ping", c.bubbles);
      // True is expected for the stopping rows too: the result says that an event was dispatched,
      // not that it reached all its listeners.
      EXPECT_TRUE(callMethod("EventDispatcher", target.get(), "dispatchEvent", {ASValue(event.get())}).toBool());
      EXPECT_EQ(event->currentTarget.get(), nullptr) << "cleared after each dispatch";
      // Unlike currentTarget, the target is still set after the dispatch.
      EXPECT_EQ(event->target.get(), target.get());
    }
    EXPECT_EQ(calls, c.expected);
  }
}

TEST_F(ScriptEventTest, ScriptMethodsCheckTheirArgumentsAndTheFlagsStayOnTheEvent) {
  install({{"c", "c"}}, {0});
  // Not an event: nothing happens and the answer is false.
  EXPECT_FALSE(callMethod("EventDispatcher", child.get(), "dispatchEvent", {ASValue(new ASObject(player.get()))}).toBool());
  // A number is refused in the same way as an object that is not an event.
  EXPECT_FALSE(callMethod("EventDispatcher", child.get(), "dispatchEvent", {ASValue(1.0)}).toBool());
  EXPECT_TRUE(calls.empty());

  // A stopped event delivers nothing when dispatched again.
  smart_ptr<ASEvent> event = scriptEvent("ping", false);
  // The flag is set before any dispatch. The call below still answers true, although the child's
  // listener for "ping" hears nothing.
  callMethod("Event", event.get(), "stopImmediatePropagation", {});
  EXPECT_TRUE(callMethod("EventDispatcher", child.get(), "dispatchEvent", {ASValue(event.get())}).toBool());
  EXPECT_TRUE(calls.empty());

  // hasEventListener counts only the non-capture list; a non-string type is "".
  smart_ptr<ASObject> dispatcher(player->as3Engine().createObject(String("flash.events"), String("EventDispatcher")));
  ASSERT_TRUE(dispatcher && dispatcher->is(kClassEventDispatcher));
  // The third argument puts the listener into the capture list. The function is merely borrowed
  // from the fixture, since "cap" is not dispatched here.
  callMethod("EventDispatcher", dispatcher.get(), "addEventListener", {ASValue("cap"), ASValue(functions[0].get()), ASValue(true)});
  EXPECT_FALSE(callMethod("EventDispatcher", dispatcher.get(), "hasEventListener", {ASValue("cap")}).toBool());
  // The number 3 as a type is stored under the empty string, not under "3", so the query for ""
  // finds the listener.
  callMethod("EventDispatcher", dispatcher.get(), "addEventListener", {ASValue(3.0), ASValue(functions[0].get())});
  EXPECT_TRUE(callMethod("EventDispatcher", dispatcher.get(), "hasEventListener", {ASValue("")}).toBool());
  // Removing a type never listened to makes no list.
  auto* d = static_cast<ASEventDispatcher*>(dispatcher.get());
  callMethod("EventDispatcher", dispatcher.get(), "removeEventListener", {ASValue("never"), ASValue(functions[0].get())});
  EXPECT_EQ(d->listenerCount(String("never"), false), 0);

  // A dispatcher that is not a display character: no capture walk, its listeners run either way.
  callMethod("EventDispatcher", dispatcher.get(), "addEventListener", {ASValue("ping"), ASValue(functions[0].get())});
  // With no parent to climb to, both kinds of event end at the dispatcher itself. The phase reads
  // 2 and the one listener runs once, whether or not the event bubbles.
  for (bool bubbles : {false, true}) {
    calls.clear();
    smart_ptr<ASEvent> e = scriptEvent("ping", bubbles);
    callMethod("EventDispatcher", dispatcher.get(), "dispatchEvent", {ASValue(e.get())});
    EXPECT_EQ(calls, std::vector<std::string>{"c:2"}) << bubbles;
  }
}

// A listener that drops the last reference to what the dispatch runs on.
smart_ptr<ASObject> droppedOnCall;
// Takes the last reference away in the middle of a dispatch. A second call finds the pointer
// already null and changes nothing.
void dropHeld(const FunctionCall&) { droppedOnCall = nullptr; }
// Counts listener entries across the nested dispatches. It lives outside the fixture, so the test
// that uses it has to reset it.
int depthCalls = 0;

// Runs four combinations: the event or the dispatcher is dropped, during either the full
// dispatchEvent or the single-object dispatchHere.
TEST_F(ScriptEventTest, ListenersMayDropTheLastReferenceToTheDispatcherOrTheEvent) {
  smart_ptr<ASObject> drop = testing::makeNative(player.get(), dropHeld);
  for (bool dropEvent : {false, true}) {
    for (bool full : {false, true}) {
      SCOPED_TRACE(std::string(dropEvent ? "the event" : "the dispatcher") + (full ? ", full dispatch" : ", here"));
      smart_ptr<ASEventDispatcher> dispatcher(new ASEventDispatcher(player.get()));
      smart_ptr<ASEvent> event = scriptEvent("ping", true);
      // Two listeners: the second runs after the first dropped the reference.
      dispatcher->addEventListener(String("ping"), ASValue(drop.get()), false, 1, false);
      // A separate function object with the same body. Passing the first one again would re-add
      // that listener instead of giving the dispatch a second one to run.
      dispatcher->addEventListener(String("ping"), ASValue(new ASCppFunction(player.get(), dropHeld)), false, 0, false);
      // The raw pointers outlive the smart pointers cleared below and are what the dispatch gets.
      // They are good for that call because droppedOnCall and other still hold both objects when
      // it starts.
      ASEventDispatcher* rawDispatcher = dispatcher.get();
      ASEvent* rawEvent = event.get();
      // The player's own reference has to go as well, or the object would survive the drop and the
      // test would prove nothing.
      player->unregisterObject(rawDispatcher);
      player->unregisterObject(rawEvent);
      // Keeps the object that is not under test alive, so that a failure points at the dropped
      // one.
      smart_ptr<ASObject> other = dropEvent ? smart_ptr<ASObject>(rawDispatcher) : smart_ptr<ASObject>(rawEvent);
      droppedOnCall = dropEvent ? smart_ptr<ASObject>(rawEvent) : smart_ptr<ASObject>(rawDispatcher);
      weak_ptr<ASObject> watch(droppedOnCall.get());
      // After these two resets droppedOnCall is the test's last reference to the watched object.
      // The listener clears it, so the dispatch has to hold the object itself until the second
      // listener has run.
      dispatcher = nullptr;
      event = nullptr;
      if (full) {
        ASEventDispatcher::dispatchEvent(rawDispatcher, rawEvent);
      } else {
        rawDispatcher->dispatchHere(rawEvent);
      }
      // Checks the opposite mistake: a dispatch that keeps its reference too long would leave the
      // object alive here.
      EXPECT_FALSE(watch.get()) << "freed once the dispatch let it go";
    }
  }
}

// Dispatches a new event of the type it listens to, so each entry nests one level deeper and
// depthCalls equals the depth reached.
void redispatch(const FunctionCall& call) {
  ++depthCalls;
  // The test's own stop, which bounds the recursion even if the engine does not.
  if (depthCalls >= 10000) return;
  ScriptEventTest* t = ScriptEventTest::current;
  smart_ptr<ASEvent> again = t->scriptEvent("deep", false);
  // Goes back to the child when the call carries no this object, so the recursion stays on the
  // dispatcher that has the listener.
  t->callMethod("EventDispatcher", call.thisObject ? call.thisObject : t->child.get(), "dispatchEvent", {ASValue(again.get())});
}

TEST_F(ScriptEventTest, ReDispatchingItsOwnTypeStopsAtTheCallDepthLimit) {
  smart_ptr<ASObject> listener = testing::makeNative(player.get(), redispatch);
  child->addEventListener(String("deep"), ASValue(listener.get()), false, 0, false);
  depthCalls = 0;
  smart_ptr<ASEvent> event = scriptEvent("deep", false);
  callMethod("EventDispatcher", child.get(), "dispatchEvent", {ASValue(event.get())});
  // The lower bound shows that nesting really took place. Without it, an engine that refused the
  // first nested dispatch would pass too.
  EXPECT_GT(depthCalls, 10);
  EXPECT_LE(depthCalls, AS3Engine::kMaxCallDepth);
}

void hostHeard(const FunctionCall& call) { ScriptEventTest::current->calls.push_back(static_cast<const char*>(call.userData)); }

// A listener implemented in C++ instead of as a script function. It hands its label to hostHeard
// through userData, and the phase is not recorded.
class HostListener : public ASHostCallback {
 public:
  // Keeps the pointer, not a copy of the text, so the label has to outlive the listener. The
  // string literals used below do.
  HostListener(Player* player, const char* label) : ASHostCallback(player), label_(label) {}
  void call(const FunctionCall& call) override {
    // The cast is needed because userData is not a pointer to const; hostHeard only reads the
    // text.
    call.userData = const_cast<char*>(label_);
    hostHeard(call);
  }

 private:
  const char* label_;
};

// Script functions pile up on a type, but a host listener replaces the earlier host listener in
// the same list. The third add goes to the capture list and therefore leaves "second" in place.
TEST_F(ScriptEventTest, TwoHostListenersOfOneTypeAndPhaseKeepOnlyTheSecond) {
  smart_ptr<ASObject> first(new HostListener(player.get(), "first"));
  smart_ptr<ASObject> second(new HostListener(player.get(), "second"));
  child->addEventListener(String("click"), ASValue(first.get()), false, 0, false);
  child->addEventListener(String("click"), ASValue(second.get()), false, 0, false);
  child->addEventListener(String("click"), ASValue(first.get()), true, 0, false);
  EXPECT_EQ(child->listenerCount(String("click"), false), 1);
  EXPECT_EQ(child->listenerCount(String("click"), true), 1) << "the capture list is separate";
  // dispatchHere runs the child's own non-capture listeners without a capture walk, so "first",
  // now held for capture alone, stays silent.
  child->dispatchHere(player->as3Engine().getEvent(String("click")));
  EXPECT_EQ(calls, std::vector<std::string>{"second"});
}

TEST_F(ScriptEventTest, WeakListenersLiveWithTheirObject) {
  // The empty order creates the function without registering it; both registrations below are made
  // by hand with the weak flag set.
  install({{"plain", "c"}}, {});
  smart_ptr<ASObject> self(new ASObject(player.get()));
  ASValue bound;
  // Ties the function to self, so this weak entry lives as long as self does.
  bound.setBoundMethod(functions[0].get(), self.get());
  child->addEventListener(String("ping"), ASValue(functions[0].get()), false, 0, true);
  child->addEventListener(String("ping"), bound, false, 0, true);
  child->dispatchHere(scriptEvent("ping", false).get());
  EXPECT_EQ(calls, std::vector<std::string>{"plain:2"}) << "only the bound method runs";
  // The plain weak function is not called, yet it still counts as an entry until a collection
  // removes it.
  EXPECT_EQ(child->listenerCount(String("ping"), false), 2);
  // The bound value, the player and the local pointer are let go in turn, so that the collection
  // finds self unreachable. The fixture still holds functions[0], yet its plain weak entry goes
  // too.
  bound.setUndefined();
  player->unregisterObject(self.get());
  self = nullptr;
  collect();
  EXPECT_EQ(child->listenerCount(String("ping"), false), 0) << "both weak entries went at the collection";
}

TEST_F(ScriptEventTest, CachedEventsAreFreshForNestedUseAndSurviveACollection) {
  AS3Engine& engine = player->as3Engine();
  struct Kind {
    AS3Engine::CachedEvent kind;
    int classId;
    bool bubbles;
  };
  // The bubbles column is the default the engine gives each kind: mouse, text and focus events
  // bubble, the others do not.
  const Kind kinds[] = {
      {AS3Engine::kCachedEvent, kClassEvent, false},
      {AS3Engine::kCachedMouseEvent, kClassMouseEvent, true},
      {AS3Engine::kCachedKeyboardEvent, kClassKeyboardEvent, false},
      {AS3Engine::kCachedTextEvent, kClassTextEvent, true},
      {AS3Engine::kCachedTimerEvent, kClassTimerEvent, false},
      {AS3Engine::kCachedNetStatusEvent, kClassNetStatusEvent, false},
      {AS3Engine::kCachedFocusEvent, kClassFocusEvent, true},
      {AS3Engine::kCachedModel3DEvent, kClassModel3DEvent, false},
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.classId);
    ASEvent* outer = engine.getCachedEvent(k.kind, String("outer"));
    ASSERT_NE(outer, nullptr);
    EXPECT_TRUE(outer->is(k.classId));
    EXPECT_EQ(outer->bubbles, k.bubbles);
    // Dirties the event on purpose, so that the null target after the next request shows a real
    // reset.
    outer->target = child.get();
    EXPECT_EQ(engine.getCachedEvent(k.kind, String("again")), outer) << "unnested use reuses it";
    EXPECT_EQ(outer->target.get(), nullptr) << "reset";
    {
      // Marks the event as being delivered until the end of the block. A request in that time has
      // to return another object, or the listeners still to come would see their event renamed to
      // "inner".
      DeliveryScope delivering(outer);
      ASEvent* inner = engine.getCachedEvent(k.kind, String("inner"));
      ASSERT_NE(inner, nullptr);
      EXPECT_NE(inner, outer);
      EXPECT_TRUE(inner->is(k.classId));
      EXPECT_STREQ(outer->type.c_str(), "again");
    }
    // A member the host stored (a net status event's info) lives through a collection.
    smart_ptr<ASObject> info(new ASObject(player.get()));
    // From here the event's member is what should keep info alive, since the local pointer is
    // dropped before the collection.
    outer->setMember(StringI("info"), ASValue(info.get()));
    weak_ptr<ASObject> watch(info.get());
    info = nullptr;
    collect();
    ASValue kept;
    // The final watch.get() matters: without it, a freed object and an empty member would both be
    // null and compare equal.
    EXPECT_TRUE(outer->getMember(StringI("info"), &kept) && kept.toObject() == watch.get() && watch.get());
    EXPECT_EQ(engine.getCachedEvent(k.kind, String("after")), outer);
  }
}

// Adding a delivers "added" to its first listener, which adds b and so starts a nested "added"
// dispatch. That one finishes first, giving "second added@b", and then the outer dispatch goes on
// with "second added@a". A shared event object would make the last entry name b.
TEST_F(ScriptEventTest, AnAddedListenerThatAddsAChildKeepsItsOwnEvent) {
  smart_ptr<TestContainer> a(new TestContainer(player.get(), nullptr, "a"));
  smart_ptr<TestContainer> b(new TestContainer(player.get(), nullptr, "b"));
  struct Seen {
    static void addB(const FunctionCall& call) {
      ScriptEventTest* t = ScriptEventTest::current;
      ASEvent* event = static_cast<ASEvent*>(call.arg(0).toObject());
      t->calls.push_back(std::string("first ") + event->type.c_str());
      auto* added = static_cast<Character*>(call.userData);
      // Uses place 7 because a is being added at 6 at this moment.
      t->stage->list.add(added, 7, false, nullptr, nullptr, nullptr, 0, 0);
    }
    static void after(const FunctionCall& call) {
      ASEvent* event = static_cast<ASEvent*>(call.arg(0).toObject());
      ASObject* target = event->target.get();
      ScriptEventTest::current->calls.push_back(std::string("second ") + event->type.c_str() + "@" +
                                                static_cast<Character*>(target)->getName().c_str());
    }
  };
  smart_ptr<ASObject> first = testing::makeNative(player.get(), Seen::addB, b.get());
  smart_ptr<ASObject> second = testing::makeNative(player.get(), Seen::after);
  a->addEventListener(String("added"), ASValue(first.get()), false, 1, false);
  a->addEventListener(String("added"), ASValue(second.get()), false, 0, false);
  b->addEventListener(String("added"), ASValue(second.get()), false, 0, false);
  stage->list.add(a.get(), 6, false, nullptr, nullptr, nullptr, 0, 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"first added", "second added@b", "second added@a"}));
}

// Covers class constants, constructor arguments, the conversion of fields on reading and the
// refusal of script writes.
TEST_F(ScriptEventTest, EventClassesCarryTheirConstantsArgumentsAndValueRules) {
  AS3Engine& engine = player->as3Engine();
  struct Constant {
    const char* className;
    const char* name;
    const char* text;
  };
  const Constant constants[] = {
      {"Event", "ENTER_FRAME", "enterFrame"}, {"Event", "ADDED_TO_STAGE", "addedToStage"}, {"Event", "RESIZE", "resize"},
      {"MouseEvent", "CLICK", "click"},       {"MouseEvent", "MOUSE_MOVE", "mouseMove"},   {"KeyboardEvent", "KEY_UP", "keyUp"},
      {"TextEvent", "LINK", "link"},          {"TimerEvent", "TIMER_COMPLETE", "timerComplete"},
      {"NetStatusEvent", "NET_STATUS", "netStatus"}, {"FocusEvent", "FOCUS_OUT", "focusOut"},
  };
  for (const Constant& c : constants) {
    ASClass* cls = engine.getClass(String("flash.events"), String(c.className), true);
    ASSERT_NE(cls, nullptr) << c.className;
    ASValue v;
    EXPECT_TRUE(cls->getMember(StringI(c.name), &v));
    EXPECT_STREQ(v.convertToString().c_str(), c.text) << c.className << "." << c.name;
  }
  ASValue phase;
  engine.getClass(String("flash.events"), String("EventPhase"), true)->getMember(StringI("BUBBLING_PHASE"), &phase);
  // The same number that listeners read as eventPhase while the event bubbles, as in "p:3" above.
  EXPECT_EQ(phase.toNumber(), 3);

  // Constructors: a MouseEvent with five arguments and with one.
  auto construct = [&](const char* className, std::vector<ASValue> args) {
    // As in scriptEvent, the object is created first and the class's constructor then runs on it,
    // here with any number of arguments.
    smart_ptr<ASObject> made(engine.createObject(String("flash.events"), String(className)));
    ASClass* cls = engine.getClass(String("flash.events"), String(className), true);
    ASEnvironment env(player.get());
    for (auto it = args.rbegin(); it != args.rend(); ++it) env.push(*it);
    ASValue result;
    call_method(&result, ASValue(cls->constructor()), &env, made.get(), static_cast<int>(args.size()), env.topIndex(), className);
    return made;
  };
  smart_ptr<ASObject> five = construct("MouseEvent", {ASValue("click"), ASValue(true), ASValue(false), ASValue(12.75), ASValue(-3.5)});
  auto read = [](ASObject* o, const char* name) {
    ASValue v;
    EXPECT_TRUE(o->getStandardMember(getStandardMember(String(name)), &v)) << name;
    return v;
  };
  EXPECT_STREQ(read(five.get(), "type").convertToString().c_str(), "click");
  EXPECT_EQ(read(five.get(), "localX").toNumber(), 12);
  // Cutting towards zero turns -3.5 into -3; rounding down would give -4.
  EXPECT_EQ(read(five.get(), "localY").toNumber(), -3);
  EXPECT_TRUE(static_cast<ASEvent*>(five.get())->bubbles);
  smart_ptr<ASObject> one = construct("MouseEvent", {ASValue("click")});
  // The engine's own mouse events bubble by default, but a script constructor called without the
  // second argument leaves bubbles false.
  EXPECT_FALSE(static_cast<ASEvent*>(one.get())->bubbles) << "bubbles comes from the second argument";
  EXPECT_TRUE(read(one.get(), "buttonDown").isBool());
  // An event that has not been dispatched already reads as being at its target.
  EXPECT_EQ(read(one.get(), "eventPhase").toNumber(), 2);

  // Host-filled fields: whole coordinates cut towards zero, modifier flags as numbers.
  ASMouseEvent* mouse = engine.getMouseEvent(String("mouseMove"));
  mouse->stageX = -3.5f;
  mouse->stageY = 12.75f;
  mouse->controllerID = 2;
  EXPECT_EQ(read(mouse, "stageX").toNumber(), -3);
  EXPECT_EQ(read(mouse, "stageY").toNumber(), 12);
  EXPECT_EQ(read(mouse, "controllerID").toNumber(), 2);
  ASKeyboardEvent* key = engine.getKeyboardEvent(String("keyDown"));
  key->altKey = true;
  key->keyCode = 65;
  // The modifier keys read as the numbers 0 and 1, whereas buttonDown above reads as a boolean.
  EXPECT_TRUE(read(key, "altKey").isNumber());
  EXPECT_EQ(read(key, "altKey").toNumber(), 1);
  EXPECT_EQ(read(key, "shiftKey").toNumber(), 0);
  EXPECT_EQ(read(key, "keyCode").toNumber(), 65);
  // No property is writable from a script.
  EXPECT_TRUE(mouse->setStandardMember(getStandardMember(String("stageX")), ASValue(100.0)));
  EXPECT_EQ(read(mouse, "stageX").toNumber(), -3);
  EXPECT_TRUE(mouse->setStandardMember(getStandardMember(String("type")), ASValue("other")));
  EXPECT_STREQ(mouse->type.c_str(), "mouseMove");

  // The other constructors ignore their arguments.
  smart_ptr<ASObject> keyboard = construct("KeyboardEvent", {ASValue("keyDown")});
  // The type stays empty although "keyDown" was passed. A script-made keyboard event also bubbles,
  // unlike the cached one in the test above.
  EXPECT_STREQ(static_cast<ASEvent*>(keyboard.get())->type.c_str(), "");
  EXPECT_TRUE(static_cast<ASEvent*>(keyboard.get())->bubbles);

  // A TextEvent passes dispatchEvent's check; a script-made NetStatusEvent has no info.
  install({{"t", "c"}}, {});
  // Registered under the empty type because the TextEvent constructor ignores "link" and leaves
  // the type empty.
  child->addEventListener(String(""), ASValue(functions[0].get()), false, 0, false);
  smart_ptr<ASObject> text = construct("TextEvent", {ASValue("link")});
  EXPECT_TRUE(callMethod("EventDispatcher", child.get(), "dispatchEvent", {ASValue(text.get())}).toBool());
  EXPECT_EQ(calls, std::vector<std::string>{"t:2"});
  smart_ptr<ASObject> status = construct("NetStatusEvent", {});
  ASValue info;
  // The host adds info to its own events as an ordinary member, so an event made by a script does
  // not have one.
  EXPECT_FALSE(status->getMember(StringI("info"), &info));
  ASTextEvent* link = engine.getTextEvent(String("link"));
  link->text = String("go");
  EXPECT_STREQ(read(link, "text").convertToString().c_str(), "go");
}

}  // namespace
}  // namespace flinta
