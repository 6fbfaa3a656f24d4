// Timers and flash.utils: the Timer class and its advance from the root, intervals and
// time-outs with their ids, the collector's treatment of timers, the clock, class lookup by
// name and the Dictionary with plain and weak keys.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libs/flinta/as3_engine.h"
#include "libs/flinta/as3_function.h"
#include "libs/flinta/as_environment.h"
#include "libs/flinta/as_events.h"
#include "libs/flinta/as_geometry.h"
#include "libs/flinta/as_timer.h"
#include "libs/flinta/as_utils.h"
#include "libs/flinta/player.h"
#include "libs/flinta/system.h"
#include "libs/flinta/tests/recording_render_handler.h"
#include "libs/flinta/tests/sprite_test_support.h"

namespace flinta {
namespace {

// Drives timers with a fake passage of time and compares what the callbacks logged with an exact
// list. A test makes timers through the script-facing helpers utility() and timer(), then calls
// advance(), which moves the root on by a fixed step. Native callbacks ending in record() append
// lines such as "2:l timer#1" (step, label, event type, count) to heard. They reach the running
// fixture through the static current, so SetUp() must run before any callback. The last two tests
// need no passing time and call the utility functions and dictionaries directly.
class ScriptTimerTest : public testing::TimelineTest {
 public:
  // Also called by hand from the table test, so it resets step and heard itself and does not count
  // on a fresh fixture object.
  void SetUp() override {
    TimelineTest::SetUp();
    player->setAS3(true);
    current = this;
    step = 0;
    heard.clear();
    testing::SwfMovie m;
    m.frameRate = 20;
    m.frameCount = 1;
    m.tags.tag(1, {});
    root = instance(read(m.build(false)));
    root->advance(0, 0);  // the head start's first frame
  }
  // The natives are references to objects made with the player, so they are let go before the base
  // class takes its own state down.
  void TearDown() override {
    current = nullptr;
    natives.clear();
    TimelineTest::TearDown();
  }

  // Event arguments are logged as type and the target's currentCount at the moment of the call, so
  // a listener on a third firing logs "timer#3". Other arguments are logged as their text: the
  // number 2.0 becomes "2".
  static void record(const FunctionCall& call) {
    std::string line = static_cast<const char*>(call.userData);
    for (int i = 0; i < call.argCount; ++i) {
      // Plain values are expected to give no object here, and the kClassEvent check guards the
      // cast to ASEvent below.
      ASObject* event = call.arg(i).toObject();
      if (event && event->is(kClassEvent)) {
        line += std::string(" ") + static_cast<ASEvent*>(event)->type.c_str();
        ASValue count;
        static_cast<ASEvent*>(event)->target->getMember(StringI("currentCount"), &count);
        line += "#" + std::to_string(count.toInt());
      } else {
        line += std::string(" ") + call.arg(i).convertToString().c_str();
      }
    }
    current->heard.push_back(std::to_string(current->step) + ":" + line);
  }
  // The label travels as a bare pointer in userData and is read again at each call, so it must
  // outlive the native; string literals do. The fixture's reference in natives keeps the function
  // alive until TearDown().
  ASObject* native(const char* label, NativeCallback callback = record) {
    natives.push_back(testing::makeNative(player.get(), callback, const_cast<char*>(label)));
    return natives.back().get();
  }
  // A method closure of a fresh object (setInterval takes only those).
  ASValue method(const char* label, NativeCallback callback = record) {
    // The receiver goes into natives as well, so the closure's object lives as long as the test
    // whatever the closure itself holds.
    ASObject* self = new ASObject(player.get());
    natives.push_back(smart_ptr<ASObject>(self));
    ASValue bound;
    bound.setBoundMethod(native(label, callback), self);
    return bound;
  }

  // Calls a flash.utils function the way a script would, through the package lookup. A missing
  // function is reported with EXPECT, as gtest's ASSERT macros cannot be used in a function that
  // returns a value.
  ASValue utility(const char* name, std::vector<ASValue> args) {
    ASPackage* package = player->as3Engine().getPackage(String("flash.utils"), false);
    ASValue function;
    EXPECT_TRUE(package && package->getValue(String(name), &function)) << name;
    ASEnvironment env(player.get());
    // Arguments are pushed last to first, which leaves the first one on top of the stack, at
    // topIndex().
    for (auto it = args.rbegin(); it != args.rend(); ++it) env.push(*it);
    ASValue result;
    call_method(&result, function, &env, nullptr, static_cast<int>(args.size()), env.topIndex(), name);
    return result;
  }
  // new Timer(args) with "timer" and "timerComplete" listeners, started.
  ASTimer* timer(std::vector<ASValue> args, bool listen = true) {
    // The object is made first and its constructor called on it as a separate step, so the
    // arguments take the same stack order as in utility(). The result is a raw pointer and the
    // fixture keeps no reference to the timer, which the collector test relies on.
    AS3Engine& engine = player->as3Engine();
    ASObject* made = engine.createObject(String("flash.utils"), String("Timer"));
    EXPECT_TRUE(made && made->is(kClassTimer));
    ASClass* cls = engine.getClass(String("flash.utils"), String("Timer"), true);
    ASEnvironment env(player.get());
    for (auto it = args.rbegin(); it != args.rend(); ++it) env.push(*it);
    ASValue result;
    call_method(&result, ASValue(cls->constructor()), &env, made, static_cast<int>(args.size()), env.topIndex(), "Timer");
    auto* t = static_cast<ASTimer*>(made);
    // Both listeners carry the label "l"; the event type in the logged line tells them apart. They
    // are added before start, so no firing can be missed.
    if (listen) {
      t->addEventListener(String("timer"), ASValue(native("l")), false, 0, false);
      t->addEventListener(String("timerComplete"), ASValue(native("l")), false, 0, false);
    }
    timerMethod(t, "start");
    return t;
  }
  // Looks the method up by name on the timer and calls it without arguments. The ASSERT leaves
  // this helper alone, not the calling test.
  void timerMethod(ASTimer* t, const char* name) {
    ASValue m;
    ASSERT_TRUE(t->getMember(StringI(name), &m));
    ASEnvironment env(player.get());
    ASValue result;
    call_method(&result, m, &env, t, 0, env.topIndex(), name);
  }
  // The step is raised before the root moves, so whatever fires during the first update is logged
  // as step 1.
  void advance(float seconds, int steps) {
    for (int i = 0; i < steps; ++i) {
      ++step;
      root->advance(seconds, 0);
    }
  }
  // Runs one whole collection in a single call: start, mark from the roots, then finish with no
  // deadline. The marking has to come before the last call, which frees what was left unmarked.
  void collect() {
    player->startCollection();
    player->markRoots();
    player->advanceCollection(Player::kNoDeadline);
  }

  static ScriptTimerTest* current;
  Root* root = nullptr;
  int step = 0;
  std::vector<std::string> heard;
  std::vector<int> ids;
  std::vector<smart_ptr<ASObject>> natives;
};

ScriptTimerTest* ScriptTimerTest::current = nullptr;

TEST_F(ScriptTimerTest, TimersFireOnTheRootsAdvance) {
  struct Case {
    const char* why;
    std::vector<ASValue> timerArgs;  // empty: no Timer
    const char* utility;             // setTimeout or setInterval, or null
    std::vector<ASValue> utilityArgs;
    float seconds;
    int steps;
    std::vector<std::string> expected;
  };
  // With 50 ms steps a 100 ms delay is reached on steps 2, 4 and 6, and timerComplete follows the
  // third firing in the same step. With 250 ms steps two firings' worth of time passes in each
  // update, yet one event is logged for each.
  const Case cases[] = {
      {"100 ms three times in steps of 50 ms", {ASValue(100.0), ASValue(3.0)}, nullptr, {}, 0.05f, 8,
       {"2:l timer#1", "4:l timer#2", "6:l timer#3", "6:l timerComplete#3"}},
      {"delay 0 fires on every advance", {ASValue(0.0)}, nullptr, {}, 0.05f, 3,
       {"1:l timer#1", "2:l timer#2", "3:l timer#3"}},
      {"updates longer than the delay fire once each, the surplus dropped", {ASValue(100.0)}, nullptr, {}, 0.25f, 2,
       {"1:l timer#1", "2:l timer#2"}},
      {"a time-out of 0 fires on the next update only", {}, "setTimeout", {ASValue(0.0)}, 0.05f, 3, {"1:m"}},
      {"an interval calls with its extra arguments in order", {}, "setInterval",
       {ASValue(100.0), ASValue("x"), ASValue(2.0)}, 0.05f, 4, {"2:m x 2", "4:m x 2"}},
      {"a missing delay never fires", {}, "setInterval", {}, 0.05f, 3, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Each row gets a new player, so timers left by an earlier row cannot fire in this one. gtest
    // has already run SetUp() once and will run TearDown() once more, so the pairs stay balanced.
    TearDown();
    SetUp();
    if (!c.timerArgs.empty()) timer(c.timerArgs);
    if (c.utility) {
      // The closure is made after SetUp() because it belongs to the new player. The delay and any
      // extra arguments follow it; with none, the call has no delay at all and must still return a
      // numeric id.
      std::vector<ASValue> args{method("m")};
      for (const ASValue& v : c.utilityArgs) args.push_back(v);
      EXPECT_TRUE(utility(c.utility, args).isNumber());
    }
    advance(c.seconds, c.steps);
    EXPECT_EQ(heard, c.expected);
  }
}

TEST_F(ScriptTimerTest, TimerMembersAndReset) {
  ASTimer* t = timer({ASValue(100.0), ASValue(2.0)});
  struct Read {
    const char* name;
    double expected;
  };
  // Changes the delay of a running timer from 100 to 700 ms, through a name in the wrong case.
  // Member names are matched without regard to case, as the reads below show too.
  t->setMember(StringI("DELAY"), ASValue(700.0));
  for (const Read& r : {Read{"delay", 700}, Read{"Delay", 700}, Read{"repeatCount", 2}, Read{"currentcount", 0}}) {
    ASValue v;
    ASSERT_TRUE(t->getMember(StringI(r.name), &v));
    EXPECT_EQ(v.toNumber(), r.expected) << r.name;
  }
  ASValue running;
  t->getMember(StringI("running"), &running);
  EXPECT_TRUE(running.isBool() && running.toBool());
  // One step of 700 ms reaches the new delay exactly and fires once, leaving one of the two
  // repeats.
  advance(0.7f, 1);
  timerMethod(t, "reset");
  EXPECT_EQ(t->currentCount, 0);
  EXPECT_FALSE(t->running);
  advance(0.7f, 1);
  EXPECT_EQ(heard, std::vector<std::string>{"1:l timer#1"}) << "a reset timer waits for start";
  timerMethod(t, "start");
  // The count begins again from zero after reset: steps 3 and 4 log #1 and #2. Had the first
  // firing still counted, step 3 would already have completed the timer.
  advance(0.7f, 2);
  EXPECT_EQ(heard, (std::vector<std::string>{"1:l timer#1", "3:l timer#1", "4:l timer#2", "4:l timerComplete#2"}));
  // Completed, it left the list; started again it runs again.
  EXPECT_FALSE(player->timers().contains(t));
  timerMethod(t, "start");
  EXPECT_TRUE(player->timers().contains(t));
}

// Runs inside the timer's own firing and clears that timer. It logs before clearing, and ids must
// be filled before the first advance.
void clearOwn(const FunctionCall& call) {
  ScriptTimerTest::record(call);
  ScriptTimerTest* t = ScriptTimerTest::current;
  t->utility("clearInterval", {ASValue(static_cast<double>(t->ids[0]))});
}

// Clears the second timer from the first one's callback. It uses clearTimeout on an interval's id,
// so the two clear functions must accept each other's ids.
void clearLater(const FunctionCall& call) {
  ScriptTimerTest::record(call);
  ScriptTimerTest* t = ScriptTimerTest::current;
  t->utility("clearTimeout", {ASValue(static_cast<double>(t->ids[1]))});
}

TEST_F(ScriptTimerTest, ClearingStopsATimerAtOnceAndIgnoresForeignIds) {
  // Three steps would give three firings; the clear inside the first leaves one.
  ids = {utility("setInterval", {method("own", clearOwn), ASValue(50.0)}).toInt()};
  advance(0.05f, 3);
  EXPECT_EQ(heard, std::vector<std::string>{"1:own"}) << "cleared inside its own callback";

  heard.clear();
  step = 0;
  // The braces evaluate left to right, so "first" is made, and fires, before "second". In step 1
  // both are due, and the second must be skipped though the pass has already begun. In step 2 the
  // callback clears an id that is already gone, which must do nothing.
  ids = {utility("setInterval", {method("first", clearLater), ASValue(50.0)}).toInt(),
         utility("setInterval", {method("second"), ASValue(50.0)}).toInt()};
  advance(0.05f, 2);
  EXPECT_EQ(heard, (std::vector<std::string>{"1:first", "2:first"})) << "cleared earlier in the same pass";

  // Ids are small, distinct numbers; unknown ones and another player's do nothing.
  EXPECT_GT(ids[0], 0);
  EXPECT_NE(ids[0], ids[1]);
  EXPECT_LT(ids[1], 1 << 20);
  // Stops the remaining interval, so that "kept" is the one timer left to be heard below.
  utility("clearInterval", {ASValue(static_cast<double>(ids[0]))});
  heard.clear();
  step = 0;
  smart_ptr<Player> other(new Player(playerContext()));
  other->setAS3(true);
  const int running = utility("setInterval", {method("kept"), ASValue(50.0)}).toInt();
  // Covers zero, a negative number, one far beyond the range of int and an id not handed out yet.
  // None of them may be turned into the id of the running timer.
  for (double unknown : {0.0, -1.0, 1e12, static_cast<double>(running + 1000)}) utility("clearInterval", {ASValue(unknown)});
  // Called directly because utility() works on the fixture's player. The id is valid there but
  // must mean nothing to the other player.
  stopInterval(other.get(), running);
  utility("clearInterval", {ASValue("not a number")});
  advance(0.05f, 1);
  EXPECT_EQ(heard, std::vector<std::string>{"1:kept"});
}

TEST_F(ScriptTimerTest, TheCollectorKeepsTimersThatCallOrAreHeard) {
  const int interval = utility("setInterval", {method("interval"), ASValue(50.0)}).toInt();
  // The test watches both timers through weak pointers, so it does not keep them alive itself.
  // This one has neither a callback nor a listener.
  weak_ptr<ASObject> unheard(timer({ASValue(50.0)}, false));
  weak_ptr<ASObject> listened(timer({ASValue(50.0)}, true));
  ASSERT_TRUE(unheard.get());
  collect();
  EXPECT_NE(player->timers().find(interval), nullptr) << "a timer with a callback stays";
  EXPECT_TRUE(listened.get());
  EXPECT_FALSE(player->timers().contains(static_cast<ASTimer*>(unheard.get()))) << "nobody hears it";
  // The first pass took the unheard timer off the list; after the second the object itself must be
  // gone.
  collect();
  EXPECT_FALSE(unheard.get());
  advance(0.05f, 1);
  EXPECT_EQ(heard, (std::vector<std::string>{"1:interval", "1:l timer#1"})) << "in the order they were made";
}

TEST_F(ScriptTimerTest, AnActionScript2IntervalEndsWithItsRemovedClip) {
  player->setAS3(false);
  smart_ptr<testing::TestContainer> holder(new testing::TestContainer(player.get(), nullptr, "holder"));
  // The test keeps its own reference to the clip, so the interval has to end because the clip was
  // removed from the list and not because the clip was destroyed.
  smart_ptr<testing::TestContainer> clip(new testing::TestContainer(player.get(), nullptr, "clip", 3));
  holder->list.add(clip.get(), 5, false, nullptr, nullptr, nullptr, 0, 0);
  ASEnvironment env(player.get());
  env.push(ASValue("late"));
  // The call carries one stack value, "late", which must reach the callback as its argument.
  FunctionCall call(nullptr, nullptr, &env, 1, env.topIndex());
  const int id = startInterval(player.get(), ASValue(clip.get()), ASValue(native("as2")), 50, call, 0);
  ASSERT_GT(id, 0);
  advance(0.05f, 1);
  holder->list.remove(5, -1);
  // Two more steps would log two more lines if the interval outlived the removal; its id must be
  // gone from the list as well.
  advance(0.05f, 2);
  EXPECT_EQ(heard, std::vector<std::string>{"1:as2 late"});
  EXPECT_EQ(player->timers().find(id), nullptr);
}

uint64_t fakeClock = 0;
uint64_t readFakeClock() { return fakeClock; }

TEST_F(ScriptTimerTest, UtilityFunctions) {
  // The clock starts at the first call and takes the low 32 bits of both readings.
  fakeClock = 0xFFFFFF00ull;
  setTickSource(readFakeClock);
  const double first = utility("getTimer", {}).toNumber();
  // The second reading is 0x100000100, whose low half is 0x100. Taken modulo 2^32, 0x100 -
  // 0xFFFFFF00 is 0x200, while a plain subtraction of the low halves would come out negative.
  fakeClock += 0x200;  // the low half wraps
  const double later = utility("getTimer", {}).toNumber();
  // Puts the usual clock back before the check, so the fake one does not stay in use after this
  // test.
  setTickSource(nullptr);
  EXPECT_EQ(later - first, 0x200);

  struct Lookup {
    const char* name;
    bool found;
  };
  // A class is found by its full name with the package; "Event" alone gives null.
  for (const Lookup& l : {Lookup{"flash.events.Event", true}, Lookup{"Event", false}, Lookup{"flash.geom.Rectangle", true},
                          Lookup{"no.such.Thing", false}}) {
    ASValue cls = utility("getDefinitionByName", {ASValue(l.name)});
    EXPECT_EQ(cls.toObject() != nullptr, l.found) << l.name;
    EXPECT_TRUE(cls.isObject()) << "null, not undefined";
  }
  smart_ptr<ASObject> rectangle(createRectangle(player.get()));
  smart_ptr<ASObject> array(player->as3Engine().createObject(String(""), String("Array")));
  struct Name {
    ASValue value;
    const char* expected;
  };
  // Numbers are named "Number" even when whole, such as 3.0. An undefined value gives "void" and a
  // null object "null", so the two must not be merged.
  for (const Name& n : {Name{ASValue(rectangle.get()), "flash.geom.Rectangle"}, Name{ASValue(array.get()), "Array"},
                        Name{ASValue(3.0), "Number"}, Name{ASValue(-0.5), "Number"}, Name{ASValue("3"), "String"},
                        Name{ASValue(""), "String"}, Name{ASValue(false), "Boolean"}, Name{ASValue(), "void"},
                        Name{ASValue(static_cast<ASObject*>(nullptr)), "null"},
                        Name{ASValue(new ASObject(player.get())), "Object"}}) {
    EXPECT_STREQ(utility("getQualifiedClassName", {n.value}).convertToString().c_str(), n.expected) << n.expected;
  }
}

TEST_F(ScriptTimerTest, DictionaryKeysPlainAndWeak) {
  smart_ptr<ASDictionary> plain(new ASDictionary(player.get(), false));
  smart_ptr<ASDictionary> weak(new ASDictionary(player.get(), true));
  smart_ptr<ASObject> held(new ASObject(player.get()));
  // No smart pointer is taken here; looseWatch tells later whether the object still lives.
  ASObject* loose = new ASObject(player.get());
  weak_ptr<ASObject> looseWatch(loose);
  for (ASDictionary* d : {plain.get(), weak.get()}) {
    EXPECT_TRUE(d->setMemberByKey(ASValue(held.get()), ASValue(1.0)));
    EXPECT_TRUE(d->setMemberByKey(ASValue(loose), ASValue(2.0)));
    // Setting an existing key overwrites its value and adds no entry: the value reads 3, and the
    // weak table is found to hold two keys below.
    d->setMemberByKey(ASValue(held.get()), ASValue(3.0));  // replaces
    ASValue v;
    EXPECT_TRUE(d->getMemberByKey(ASValue(held.get()), &v));
    EXPECT_EQ(v.toNumber(), 3);
  }
  // A plain key is named by its full address: enumeration yields that text.
  ASValue name;
  ASSERT_TRUE(plain->firstMember(&name));
  EXPECT_TRUE(name.isString());
  EXPECT_STREQ(ASDictionary::keyName(reinterpret_cast<void*>(0x1234500000abcull)).c_str(), "0x1234500000abc");
  // Both addresses end in the same low 32 bits, 0x00000010, so names cut to 32 bits would make two
  // different keys collide.
  EXPECT_STRNE(ASDictionary::keyName(reinterpret_cast<void*>(0x100000010ull)).c_str(),
               ASDictionary::keyName(reinterpret_cast<void*>(0x200000010ull)).c_str())
      << "addresses differing above bit 32";
  {
    // Enumeration of weak keys gives the key objects, null after the last. The values are
    // dropped at the block's end: whichever key comes last must not be held into the collection.
    ASValue key;
    ASSERT_TRUE(weak->firstMember(&key));
    // The list keeps raw pointers and therefore holds no references to the keys.
    std::vector<ASObject*> keys{key.toObject()};
    ASValue next;
    while (weak->nextMember(&key, &next)) {
      keys.push_back(next.toObject());
      key = next;
    }
    EXPECT_TRUE(next.isNull());
    EXPECT_EQ(keys.size(), 2u);
    ASValue missing(new ASObject(player.get()));
    EXPECT_FALSE(weak->nextMember(&missing, &next)) << "a key not in the table gives nothing";
  }

  // The collector: the weak dictionary lets the loose key go; the plain one holds its keys.
  auto collectWith = [&] {
    player->startCollection();
    player->markRoots();
    plain->markReachable();
    weak->markReachable();
    player->advanceCollection(Player::kNoDeadline);
  };
  // From here on the plain entry alone decides whether the loose object lives, as the next checks
  // show.
  player->unregisterObject(loose);
  collectWith();
  EXPECT_TRUE(looseWatch.get()) << "the plain dictionary holds it";
  ASValue v;
  // The temporary value refers to the object until this statement ends, so the object's death is
  // checked in the next one.
  EXPECT_TRUE(plain->deleteMemberByKey(ASValue(looseWatch.get())));
  EXPECT_FALSE(looseWatch.get()) << "freed with its plain entry";
  // The watch now gives null, and a lookup with it must find no entry.
  EXPECT_FALSE(weak->getMemberByKey(ASValue(looseWatch.get()), &v));
  // Of the two weak entries the one for the held key remains, as the test still has a reference to
  // that object.
  collectWith();
  EXPECT_EQ(weak->weakEntryCount(), 1) << "the dead key's entry went at the mark";
  EXPECT_TRUE(weak->getMemberByKey(ASValue(held.get()), &v));
  EXPECT_TRUE(weak->deleteMemberByKey(ASValue(held.get())));
  EXPECT_FALSE(weak->deleteMemberByKey(ASValue(held.get())));
}

}  // namespace
}  // namespace flinta
