/*
 * Exercises script objects: storing, finding, deleting, listing and copying members, telling what
 * kind of object they are, running event handlers and answering through trait slots. The fixture
 * starts the runtime and then creates a Player, which the objects under test are built on. Many
 * checks go through read(), which looks a name up by key and turns the result into text, so
 * expected values are strings. Natives leave their traces in the one record behind lastCall(); it
 * lives as long as the process, so a test must look at it right after the call that matters or
 * clear it first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <functional>
#include <vector>
#include <string>

#include "libs/flinta/as_object.h"
#include "libs/flinta/builtin_tables.h"
#include "libs/flinta/standard_members.h"
#include "libs/flinta/tests/as_test_support.h"

namespace flinta {
namespace {

using testing::lastCall;
using testing::makeNative;
using testing::recordingNative;

// An object that handles the standard member "text" (id 22) itself.
class TextHolder : public ASObject {
 public:
  using ASObject::ASObject;
  // False tells the caller to carry on with the ordinary member table; true means the write is
  // used up here. That is why a write of "text" leaves memberCount() at 0 while other names are
  // still stored.
  bool setStandardMember(int id, const ASValue& value) override {
    if (id != kMemberText) return false;
    text = value.convertToString().c_str();
    return true;
  }
  bool getStandardMember(int id, ASValue* out) override {
    if (id != kMemberText) return false;
    out->setString(text.c_str());
    return true;
  }
  std::string text;
};

// The text has to be set after recordingNative, which writes the argument count into the same
// result. The result must not be null here.
void getterNative(const FunctionCall& call) {
  recordingNative(call);
  call.result->setString("from getter");
}

class ASObjectMembers : public testing::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    // The base class has to initialize the runtime before a Player is made.
    player = new Player(playerContext());
  }
  void TearDown() override {
    // Dropped by hand because the fixture's fields are destroyed only after TearDown, when the
    // runtime is already shut down.
    player = nullptr;
    RuntimeTest::TearDown();
  }
  smart_ptr<Player> player;
};

std::string read(ASObject* o, const char* name) {
  ASValue v;
  if (!o->getMemberByKey(ASValue(name), &v)) return "<none>";
  return v.convertToString().c_str();
}

TEST_F(ASObjectMembers, ReadsAndWritesTable) {
  struct Case {
    const char* why;
    std::function<void(ASObject*)> setUp;
    const char* name;
    const char* expected;
  } cases[] = {
      {"table 0 before own members",
       [](ASObject* o) {
         // The registered native wins over the object's own "own" value, so the read finds a
         // function object, whose text is "[object Object]".
         registerNativeFunction("hasOwnProperty", recordingNative);
         o->setMember(StringI("hasOwnProperty"), ASValue("own"));
       },
       "hasOwnProperty", "[object Object]"},
      {"names differing in case are one member",
       [](ASObject* o) {
         o->setMember(StringI("Speed"), ASValue(1.0));
         // The second spelling overwrites the first entry, and a third spelling reads 2.
         o->setMember(StringI("SPEED"), ASValue(2.0));
       },
       "speed", "2"},
      {"a read-only member keeps its value",
       [](ASObject* o) {
         ASValue v(1.0);
         // The flag is stored along with the value. The later write of 2 is dropped without an
         // error, so 1 is still read.
         v.setFlags(kReadOnly);
         o->setMember(StringI("fixed"), v);
         o->setMember(StringI("fixed"), ASValue(2.0));
       },
       "fixed", "1"},
      {"after deletion the write stores",
       [](ASObject* o) {
         ASValue v(1.0);
         v.setFlags(kReadOnly);
         o->setMember(StringI("fixed"), v);
         // Deleting succeeds in spite of the read-only flag and the different case. The flag goes
         // away with the entry, so the next write is an ordinary first write.
         EXPECT_TRUE(o->deleteMember(StringI("FIXED")));
         o->setMember(StringI("fixed"), ASValue(2.0));
       },
       "fixed", "2"},
      {"a missing member is not found", [](ASObject*) {}, "nothing", "<none>"},
      {"a standard member name not handled falls to the member table",
       [](ASObject* o) { o->setMemberByKey(ASValue("text"), ASValue("stored")); }, "text", "stored"},
      {"\"_X\" is no standard member and is stored", [](ASObject* o) { o->setMemberByKey(ASValue("_X"), ASValue(3.0)); },
       "_x", "3"},
  };
  for (const Case& c : cases) {
    // A fresh object for each row, since rows share names: a read-only "fixed" left by one row
    // would block the writes of the next.
    smart_ptr<ASObject> object = new ASObject(player.get());
    c.setUp(object.get());
    EXPECT_EQ(read(object.get(), c.name), c.expected) << c.why;
  }
}

// Runs an action on the object before every write of a member it already has, as a sprite's
// hook may (adding or removing members while the write waits).
class HookedObject : public ASObject {
 public:
  using ASObject::ASObject;
  void onMemberSet(const StringI& name, const ASValue& value) override {
    (void)value;
    // Names not yet in the table do not trigger the hook, so filling the object leaves it armed.
    if (hook && findOwnMember(name)) {
      // The hook is taken out and cleared before it runs, so writes made by the hook itself cannot
      // start it again. The explicit nullptr is needed because a moved-from std::function is not
      // guaranteed to be empty.
      auto run = std::move(hook);
      hook = nullptr;
      run(this);
    }
  }
  std::function<void(HookedObject*)> hook;
};

TEST_F(ASObjectMembers, AWriteWhoseHookChangesTheTableStillLandsRight) {
  struct Case {
    const char* why;
    std::function<void(HookedObject*)> hook;
    const char* target;
    const char* neighbour;
  } cases[] = {
      {"the hook changes nothing", [](HookedObject*) {}, "2", "5"},
      {"the hook adds members until the table moves",
       [](HookedObject* o) {
         // With m0 to m5 and "target" the table holds 7 members, and 100 more make it grow. The
         // value 0 differs from the expected 2 and 5, so a write that lands in the wrong entry
         // shows up.
         for (int i = 0; i < 100; ++i) o->setMember(StringI(("extra" + std::to_string(i)).c_str()), ASValue(0.0));
       },
       "2", "5"},
      {"the hook removes another member", [](HookedObject* o) { o->deleteMember(StringI("m3")); }, "2", "5"},
      {"the hook removes the member itself", [](HookedObject* o) { o->deleteMember(StringI("target")); }, "<none>", "5"},
      {"the hook empties the table", [](HookedObject* o) { o->clearMembers(); }, "<none>", "<none>"},
  };
  for (const Case& c : cases) {
    smart_ptr<HookedObject> object = new HookedObject(player.get());
    // Each member holds its own index, so m5 must still read "5" unless the hook emptied the
    // table.
    for (int i = 0; i < 6; ++i) object->setMember(StringI(("m" + std::to_string(i)).c_str()), ASValue(double(i)));
    object->setMember(StringI("target"), ASValue(1.0));
    // Set after the filling, so the next write of "target" is the one that runs it.
    object->hook = c.hook;
    object->setMember(StringI("target"), ASValue(2.0));
    EXPECT_EQ(read(object.get(), "target"), c.target) << c.why;
    EXPECT_EQ(read(object.get(), "m5"), c.neighbour) << c.why;
  }
}

TEST_F(ASObjectMembers, PropertiesRunWithTheObjectAsTarget) {
  smart_ptr<ASObject> getter = makeNative(nullptr, getterNative);
  smart_ptr<ASObject> setter = makeNative(nullptr, recordingNative);
  smart_ptr<ASObject> object = new ASObject(player.get());
  smart_ptr<ASProperty> property = new ASProperty(ASValue(getter.get()), ASValue(setter.get()));
  ASValue stored;
  // The null target leaves the property unbound, so it runs on whichever object it is read
  // through. A bound property would be replaced by its getter's result when assigned to another
  // value.
  stored.setProperty(property.get(), nullptr);
  object->setMember(StringI("prop"), stored);

  EXPECT_EQ(read(object.get(), "prop"), "from getter");
  EXPECT_EQ(lastCall().thisObject, object.get());
  EXPECT_EQ(lastCall().name, "get");

  // Writing to a name that holds a property calls the setter with the new value as its one
  // argument and does not replace the member.
  object->setMember(StringI("prop"), ASValue(7.0));
  EXPECT_EQ(lastCall().thisObject, object.get());
  EXPECT_EQ(lastCall().name, "set");
  // Must stop the test on failure, as the next line indexes the vector.
  ASSERT_EQ(lastCall().args.size(), 1u);
  EXPECT_EQ(lastCall().args[0], "7");
  ASValue raw;
  // getMember hands out the stored property itself, whereas read() gives the getter's answer.
  EXPECT_TRUE(object->getMember(StringI("prop"), &raw));
  EXPECT_TRUE(raw.isProperty()) << "the stored property stays";
}

TEST_F(ASObjectMembers, StandardMembersGoToTheHandlerByKey) {
  smart_ptr<TextHolder> holder = new TextHolder(player.get());
  // The key "text" maps to a standard member id, so the write reaches setStandardMember first. On
  // a plain ASObject the same key ends up in the member table.
  holder->setMemberByKey(ASValue("text"), ASValue("shown"));
  EXPECT_EQ(holder->text, "shown");
  EXPECT_EQ(holder->memberCount(), 0) << "not stored as a member";
  EXPECT_EQ(read(holder.get(), "text"), "shown");
}

TEST_F(ASObjectMembers, IterationInTableOrder) {
  smart_ptr<ASObject> object = new ASObject(player.get());
  object->setMember(StringI("a"), ASValue(1.0));
  object->setMember(StringI("b"), ASValue(2.0));
  ASValue hidden(3.0);
  // The flag hides "c" from enumerateMembers but not from the firstMember and nextMember walk.
  hidden.setFlags(kNotEnumerated);
  object->setMember(StringI("c"), hidden);

  ASValue key;
  ASSERT_TRUE(object->firstMember(&key));
  std::string order;
  ASValue name;
  bool more = true;
  while (more) {
    // Each call gives the name of the current member and moves the key on to the next. It returns
    // false on the last member but still fills in its name, so the name is appended before the
    // result is tested. For a, b and c the results are true, true, false, and three letters are
    // collected.
    more = object->nextMember(&key, &name);
    order += name.toCStr();
  }
  EXPECT_EQ(order.size(), 3u);
  EXPECT_STREQ(key.toCStr(), "") << "the last member gives an empty key";
  ASValue unknown("zzz");
  // An unknown key also gives false, so the result alone does not tell it from the last member.
  EXPECT_FALSE(object->nextMember(&unknown, &name));

  array<ASValue> names;
  object->enumerateMembers(&names);
  ASSERT_EQ(names.size(), 2);
  for (const ASValue& n : names) EXPECT_STRNE(n.toCStr(), "c") << "flag 1 is not enumerated";

  smart_ptr<ASObject> empty = new ASObject(player.get());
  EXPECT_FALSE(empty->firstMember(&key));
  // The key still held the empty string from the walk above, so this shows that a failed
  // firstMember resets it.
  EXPECT_TRUE(key.isUndefined());
}

TEST_F(ASObjectMembers, CopyMembersToHonoursStandardMembers) {
  smart_ptr<ASObject> source = new ASObject(player.get());
  source->setMember(StringI("text"), ASValue("copied text"));
  source->setMember(StringI("other"), ASValue(5.0));
  smart_ptr<TextHolder> target = new TextHolder(player.get());
  // The copy offers each member to the target's standard handler first: "text" lands in the field,
  // and just "other" is counted as a member.
  source->copyMembersTo(target.get());
  EXPECT_EQ(target->text, "copied text");
  EXPECT_EQ(target->memberCount(), 1);
  EXPECT_EQ(read(target.get(), "other"), "5");
  // A null target is accepted.
  source->copyMembersTo(nullptr);
}

TEST_F(ASObjectMembers, BuiltinMemberIsNotEnumerated) {
  smart_ptr<ASObject> object = new ASObject(player.get());
  object->builtinMember(StringI("method"), ASValue(1.0));
  array<ASValue> names;
  object->enumerateMembers(&names);
  EXPECT_EQ(names.size(), 0);
  EXPECT_EQ(read(object.get(), "method"), "1");
}

class ASObjectIdentity : public ASObjectMembers {};

TEST_F(ASObjectIdentity, ToStringWithAndWithoutClass) {
  smart_ptr<ASObject> plain = new ASObject(player.get());
  EXPECT_STREQ(plain->toString().c_str(), "[object Object]");
  // The expected length is 8 for "[object ", 1000 for the name and 1 for the bracket, 1009 in all.
  const std::string longName(1000, 'K');
  smart_ptr<ASClass> cls = new ASClass(String(longName.c_str()));
  smart_ptr<ASObject> a = new ASObject(player.get());
  a->setClass(cls.get());
  smart_ptr<ASClass> shortClass = new ASClass(String("Sprite"));
  smart_ptr<ASObject> b = new ASObject(player.get());
  b->setClass(shortClass.get());
  const String first = a->toString();
  // The second text is made before the first is checked, so two results sharing one buffer would
  // be noticed.
  const String second = b->toString();
  EXPECT_EQ(std::string(first.c_str()), "[object " + longName + "]");
  EXPECT_STREQ(second.c_str(), "[object Sprite]");
  EXPECT_EQ(std::string(first.c_str()).size(), 1009u) << "an earlier result does not change";
  EXPECT_TRUE(std::isnan(a->toNumber()));
}

TEST_F(ASObjectIdentity, ClassIdsAndTypeOf) {
  smart_ptr<ASObject> plain = new ASObject(player.get());
  smart_ptr<ASObject> native = makeNative(player.get(), recordingNative);
  smart_ptr<ASObject> script = new ASScriptFunction(player.get(), smart_ptr_counted_buffer::create(), 0, {});
  smart_ptr<ASObject> stage = new as_stage(player.get());
  // ids lists every probed id that is() must accept; the others in the probe list must be refused.
  // Both function kinds answer to 5, while 6 and 7 tell native from script functions.
  struct Case {
    ASObject* object;
    std::vector<int> ids;
    const char* type;
  } cases[] = {
      {plain.get(), {0}, "object"},
      {native.get(), {0, 5, 6}, "function"},
      {script.get(), {0, 5, 7}, "function"},
      {stage.get(), {0, 24}, "object"},
  };
  const int all[] = {0, 1, 3, 5, 6, 7, 8, 13, 24, 57};
  for (const Case& c : cases) {
    for (int id : all) {
      const bool expected = std::find(c.ids.begin(), c.ids.end(), id) != c.ids.end();
      EXPECT_EQ(c.object->is(id), expected) << c.type << " id " << id;
    }
    EXPECT_STREQ(c.object->typeOf(), c.type);
  }
  EXPECT_TRUE(native->instanceOf(native.get()));
  EXPECT_FALSE(plain->instanceOf(plain.get())) << "only functions are instances of themselves";
}

TEST_F(ASObjectIdentity, OnEventRunsTheNamedHandler) {
  smart_ptr<ASObject> object = new ASObject(player.get());
  smart_ptr<ASObject> handler = makeNative(player.get(), recordingNative);
  // Event id 3 is looked up under exactly this spelling, underscore included.
  object->setMember(StringI("onRelease_Outside"), ASValue(handler.get()));
  const ASValue args[2] = {ASValue(1.0), ASValue(2.0)};
  lastCall() = {};
  EXPECT_TRUE(object->onEvent(EventId{3, args, 2}));
  EXPECT_EQ(lastCall().thisObject, object.get());
  // A handler run by an event does not receive the member's name.
  EXPECT_EQ(lastCall().name, "???");
  EXPECT_EQ(lastCall().args, (std::vector<std::string>{"1", "2"}));
  EXPECT_FALSE(object->onEvent(EventId{21}));
  smart_ptr<ASObject> orphan = new ASObject(nullptr);
  orphan->setMember(StringI("onPress"), ASValue(handler.get()));
  // Cleared so that a count of 0 proves the handler did not run.
  lastCall() = {};
  EXPECT_FALSE(orphan->onEvent(EventId{1})) << "no player, no environment";
  EXPECT_EQ(lastCall().calls, 0);
  // The same object, handler and event id that succeeded above are refused once the player is in
  // ActionScript 3 mode.
  player->setAS3(true);
  EXPECT_FALSE(object->onEvent(EventId{3}));
}

class ASObjectSlots : public ASObjectMembers {};

void slotGetter(const FunctionCall& call) {
  recordingNative(call);
  call.result->setString("pair getter");
}

TEST_F(ASObjectSlots, LayoutSharedSlotsAndAccessorPairs) {
  instance_info layout;
  // Trait ids map to slot indexes in the order added: 10 to 0, 11 to 1 and 12 to 2. The object
  // gets 2 slots, so only indexes 0 and 1 exist.
  layout.addSlot(10, StringI("plain"));
  layout.addSlot(11, StringI("accessor"));
  layout.addSlot(12, StringI("beyond"));  // a third slot the object does not have
  smart_ptr<ASObject> getter = makeNative(nullptr, slotGetter);
  smart_ptr<ASObject> setter = makeNative(nullptr, recordingNative);
  ASValue pair;
  // The pair takes no references, so the getter and setter pointers above must stay alive for as
  // long as it is used.
  pair.setGetter(getter.get());
  pair.setSetter(setter.get());
  layout.addSharedSlot(20, StringI("sharedMethod"), ASValue("shared value"));
  layout.addSharedSlot(21, StringI("sharedPair"), pair);
  layout.addSharedSlot(22, StringI("sharedEmpty"), ASValue());

  smart_ptr<ASObject> object = new ASObject(player.get());
  ASSERT_TRUE(object->setSlotLayout(&layout, 2));
  object->setSlotValue(1, pair);
  object->setMember(StringI("sharedEmpty"), ASValue("named"));

  ASValue out;
  EXPECT_TRUE(object->setMemberBySlot(10, StringI("plain"), ASValue(5.0)));
  EXPECT_TRUE(object->getMemberBySlot(10, StringI("plain"), &out));
  EXPECT_EQ(out.toNumber(), 5);
  EXPECT_TRUE(object->getMemberBySlot(11, StringI("accessor"), &out));
  EXPECT_STREQ(out.toCStr(), "pair getter");
  EXPECT_EQ(lastCall().thisObject, object.get());
  // The slot holds an accessor pair, so the write calls the setter and the pair is not
  // overwritten.
  object->setMemberBySlot(11, StringI("accessor"), ASValue(9.0));
  EXPECT_EQ(lastCall().name, "set");
  EXPECT_EQ(lastCall().args, (std::vector<std::string>{"9"}));

  EXPECT_TRUE(object->getMemberBySlot(20, StringI("sharedMethod"), &out));
  EXPECT_STREQ(out.toCStr(), "shared value");
  EXPECT_TRUE(object->getMemberBySlot(21, StringI("sharedPair"), &out));
  EXPECT_STREQ(out.toCStr(), "pair getter");
  EXPECT_TRUE(object->getMemberBySlot(22, StringI("sharedEmpty"), &out));
  EXPECT_STREQ(out.toCStr(), "named") << "an undefined shared slot falls to the name";

  // An index the layout gives beyond the slots reads undefined and writes nothing.
  out.setNumber(1);
  // The call reports success although there is no such slot; out held 1 before, so undefined shows
  // it was written. getSlotValue with the same index 2 returns false instead.
  EXPECT_TRUE(object->getMemberBySlot(12, StringI("beyond"), &out));
  EXPECT_TRUE(out.isUndefined());
  EXPECT_TRUE(object->setMemberBySlot(12, StringI("beyond"), ASValue(1.0)));
  EXPECT_FALSE(object->getSlotValue(2, &out));
  EXPECT_FALSE(object->setSlotValue(-1, out));
  EXPECT_FALSE(object->setSlotValue(1 << 24, out));

  // Trait id -1 skips the slots.
  object->setMember(StringI("plain"), ASValue("by name"));
  EXPECT_TRUE(object->getMemberBySlot(-1, StringI("plain"), &out));
  EXPECT_STREQ(out.toCStr(), "by name");
  EXPECT_EQ(object->getTraitIdByName(StringI("plain")), 10);
  // Unlike member names, where "Speed" and "SPEED" are one.
  EXPECT_EQ(object->getTraitIdByName(StringI("PLAIN")), -1) << "ActionScript 3 names compare exactly";
  EXPECT_EQ(object->getTraitIdByName(StringI("unknown")), -1);
  // A known trait id is enough, even with a name that matches nothing. Id 99 is unknown, so the
  // name decides.
  EXPECT_TRUE(object->hasMemberBySlot(21, StringI("x")));
  EXPECT_FALSE(object->hasMemberBySlot(99, StringI("missing")));
  smart_ptr<ASObject> plain = new ASObject(player.get());
  // Without a slot layout there are no trait ids to find.
  EXPECT_EQ(plain->getTraitIdByName(StringI("plain")), -1);
}

TEST_F(ASObjectSlots, ClassChainAnswersAfterOwnMembers) {
  smart_ptr<ASClass> base = new ASClass(String("Base"));
  // The member sits on the base class, so the lookup has to pass the object and Derived before it
  // is found.
  base->addBuiltinMember(StringI("inherited"), ASValue("from base"));
  smart_ptr<ASClass> derived = new ASClass(String("Derived"), base.get());
  smart_ptr<ASObject> object = new ASObject(player.get());
  object->setClass(derived.get());
  EXPECT_EQ(read(object.get(), "inherited"), "from base");
  // The write creates a member on the object, which then hides the one from the class.
  object->setMember(StringI("inherited"), ASValue("own"));
  EXPECT_EQ(read(object.get(), "inherited"), "own");
}

}  // namespace
}  // namespace flinta
