// Binding objects to ActionScript 3 classes: the instance description's slots start with the
// instance traits of the class chain, root first; names without a slot become members; an
// object is bound once.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "libs/flinta/as3_types.h"
#include "libs/flinta/action_buffer.h"
#include "libs/flinta/as_environment.h"
#include "libs/flinta/as_object.h"
#include "libs/flinta/tests/as_test_support.h"

namespace flinta {
namespace {

// Each test builds its classes by hand, binds fresh objects to them through initializeInstance or
// createObject, then reads back the slots, members and class.
class AS3ClassTest : public testing::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    // The player is made after the base fixture's set-up and released before its tear-down, so it
    // lives wholly within that fixture.
    player = new Player(playerContext());
  }
  void TearDown() override {
    player = nullptr;
    RuntimeTest::TearDown();
  }
  // A layout with one slot per name, trait ids from 1.
  static std::unique_ptr<instance_info> layout(std::initializer_list<const char*> names) {
    auto info = std::make_unique<instance_info>();
    int id = 1;
    // Ids count from 1 but the tests read slots from 0: in layout({"x", "shared"}) the name
    // "shared" gets id 2 and is read as slot 1.
    for (const char* name : names) info->addSlot(id++, StringI(name));
    return info;
  }
  static std::string text(const ASValue& v) {
    // The cast drops a fraction, so 1.0 and 1.5 both read "1"; expectations made through this
    // helper should use whole numbers.
    if (v.isNumber()) return std::to_string(static_cast<int>(v.rawNumber()));
    if (v.isBool()) return v.toBool() ? "true" : "false";
    if (v.isString()) return v.toCStr();
    return v.isUndefined() ? "undefined" : "other";
  }
  smart_ptr<Player> player;
};

TEST_F(AS3ClassTest, SlotsStartWithTheTraitsOfTheChainRootFirst) {
  smart_ptr<ASClass> base(new ASClass(String("Base")));
  base->addInstanceTrait(StringI("x"), ASValue(1.0));
  // Both classes declare "shared" with different values, so the slot's final text tells which
  // class was laid down last.
  base->addInstanceTrait(StringI("shared"), ASValue("base"));
  base->addInstanceTrait(StringI("loose"), ASValue(true));
  smart_ptr<ASClass> derived(new ASClass(String("Derived"), base.get()));
  derived->addInstanceTrait(StringI("y"), ASValue("derived"));
  derived->addInstanceTrait(StringI("shared"), ASValue("derived"));
  // "loose" was declared with an explicit slot id: the instance layout gives it no slot.
  derived->setInstanceInfo(layout({"x", "shared", "y", "unset"}));

  smart_ptr<ASObject> object(new ASObject(player.get()));
  // One call on the subclass lays down the whole chain: x = 1, shared = "base" and loose from the
  // base, then y and shared = "derived" from the subclass, which overwrites the base's value in
  // slot 1.
  derived->initializeInstance(object.get());
  EXPECT_EQ(object->getClass(), derived.get());
  ASSERT_TRUE(object->hasSlotLayout());
  // The layout alone sets the count: "shared" has one slot for its two declarations, "loose" has
  // none, and "unset" has one without any trait.
  ASSERT_EQ(object->slotCount(), 4);
  struct Case {
    const char* why;
    int slot;
    std::string expected;
  };
  const Case cases[] = {
      {"a base's trait", 0, "1"},
      {"a name both declare: the subclass's value, laid down last", 1, "derived"},
      {"the class's own trait", 2, "derived"},
      {"a slot no trait names stays undefined", 3, "undefined"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ASValue value;
    // The read succeeds even for "unset": a slot that no trait filled exists and holds undefined.
    ASSERT_TRUE(object->getSlotValue(c.slot, &value));
    EXPECT_EQ(text(value), c.expected);
  }
  ASValue loose;
  EXPECT_TRUE(object->getMember(StringI("loose"), &loose)) << "a trait without a slot becomes a member";
  EXPECT_EQ(text(loose), "true");
}

TEST_F(AS3ClassTest, AnObjectIsBoundOnce) {
  smart_ptr<ASClass> first(new ASClass(String("First")));
  first->addInstanceTrait(StringI("n"), ASValue(7.0));
  first->setInstanceInfo(layout({"n"}));
  smart_ptr<ASClass> second(new ASClass(String("Second")));
  second->addInstanceTrait(StringI("n"), ASValue(9.0));
  second->setInstanceInfo(layout({"n", "m"}));

  smart_ptr<ASObject> object(new ASObject(player.get()));
  first->initializeInstance(object.get());
  // 42 differs from the initial values of both classes, 7 and 9, so a repeated binding by either
  // would show in the slot.
  ASSERT_TRUE(object->setSlotValue(0, ASValue(42.0)));
  first->initializeInstance(object.get());
  second->initializeInstance(object.get());
  ASValue n;
  ASSERT_TRUE(object->getSlotValue(0, &n));
  EXPECT_EQ(n.toNumber(), 42) << "a second binding initialised the slots again";
  EXPECT_EQ(object->getClass(), first.get());
  // The second class lays out two slots; a count of 1 shows that its layout was not applied
  // either.
  EXPECT_EQ(object->slotCount(), 1);
}

TEST_F(AS3ClassTest, NativeClassesBindTheClassOnly) {
  smart_ptr<ASClass> native(new ASClass(String("Native")));
  // This class declares a trait but never gets an instance description. Binding then sets the
  // object's class and nothing more: the trait does not even become a member, as "loose" does in
  // the first test.
  native->addInstanceTrait(StringI("ignored"), ASValue(1.0));
  smart_ptr<ASObject> object(new ASObject(player.get()));
  native->initializeInstance(object.get());
  EXPECT_EQ(object->getClass(), native.get());
  EXPECT_FALSE(object->hasSlotLayout());
  ASValue value;
  EXPECT_FALSE(object->getMember(StringI("ignored"), &value)) << "traits belong to bytecode classes";
}

// A class's "prototype" is one plain object whose members the instances of the class and of its
// subclasses find after the built-in members; Object's setPropertyIsEnumerable hides a member.
TEST_F(AS3ClassTest, PrototypeMembersReachInstances) {
  smart_ptr<ASClass> base(new ASClass(String("Base"), nullptr, player.get()));
  smart_ptr<ASClass> derived(new ASClass(String("Derived"), base.get(), player.get()));
  ASValue prototype, again;
  ASSERT_TRUE(base->getMember(StringI("prototype"), &prototype));
  ASSERT_TRUE(base->getMember(StringI("prototype"), &again));
  ASSERT_NE(prototype.toObject(), nullptr);
  EXPECT_EQ(prototype.toObject(), again.toObject()) << "one prototype per class";
  EXPECT_EQ(prototype.toObject(), base->prototypeObject());
  prototype.toObject()->setMember(StringI("shared"), ASValue(7.0));
  // "builtin" exists on the class with 1 and on the prototype with 2, so the value an instance
  // reads tells which place was searched first.
  base->addMember(String("builtin"), ASValue(1.0));
  prototype.toObject()->setMember(StringI("builtin"), ASValue(2.0));

  smart_ptr<ASObject> instance(new ASObject(player.get()));
  // The object is bound to the subclass while "shared" sits on the base's prototype, so the read
  // has to climb the chain.
  derived->initializeInstance(instance.get());
  ASValue value;
  ASSERT_TRUE(instance->getMember(StringI("shared"), &value)) << "found through the base's prototype";
  EXPECT_EQ(text(value), "7");
  ASSERT_TRUE(instance->getMember(StringI("builtin"), &value));
  EXPECT_EQ(text(value), "1") << "built-in members come first";
  // prototypeObject() only reports, whereas reading the member "prototype" creates the object. The
  // lookups above passed through the subclass without making one for it.
  EXPECT_FALSE(derived->prototypeObject()) << "made on first read only";

  auto enumerated = [&] {
    array<ASValue> names;
    prototype.toObject()->enumerateMembers(&names);
    std::string all;
    // The semicolon after each name marks its end, so a search for "shared;" does not match a
    // longer name that merely starts with "shared".
    for (int i = 0; i < names.size(); ++i) all += std::string(names[i].convertToString().c_str()) + ";";
    return all;
  };
  ASEnvironment env(player.get());
  ASValue result;
  // The whole list is kept, so the later comparisons also catch a name that was added, lost or
  // moved, not just the state of "shared".
  const std::string before = enumerated();
  EXPECT_NE(before.find("shared;"), std::string::npos);
  ASValue hide[] = {ASValue("shared"), ASValue(false)};
  // The arguments are the member's name and whether it is enumerable; the count passed must match
  // the array's length.
  callMethodByName(&result, &env, prototype.toObject(), "setPropertyIsEnumerable", hide, 2);
  EXPECT_EQ(enumerated().find("shared;"), std::string::npos) << "hidden";
  // Hiding affects enumeration alone: a read by name still finds the member through the instance.
  ASSERT_TRUE(instance->getMember(StringI("shared"), &value)) << "still there";
  ASValue show[] = {ASValue("shared"), ASValue(true)};
  callMethodByName(&result, &env, prototype.toObject(), "setPropertyIsEnumerable", show, 2);
  EXPECT_EQ(enumerated(), before);
  ASValue missing[] = {ASValue("nothing"), ASValue(false)};
  callMethodByName(&result, &env, prototype.toObject(), "setPropertyIsEnumerable", missing, 2);
  EXPECT_EQ(enumerated(), before) << "a name the object lacks is left alone";
}

// The allocation hook given to setNewOp below. It returns an object that nothing holds yet and
// does no binding, which is left to createObject.
ASObject* newPlainObject(Player* player) { return new ASObject(player); }

TEST_F(AS3ClassTest, CreateObjectMakesAndBindsAnInstance) {
  smart_ptr<ASClass> mission(new ASClass(String("Mission")));
  mission->setNewOp(newPlainObject);
  mission->addInstanceTrait(StringI("stage"), ASValue(3.0));
  mission->setInstanceInfo(layout({"stage"}));
  // Set by hand so that the check after createObject can see the flag being cleared.
  mission->setInitializationPending(true);
  ASSERT_TRUE(player->as3Engine().addClass(String("QF.Game"), mission.get()));
  // This class gets no new-operation, so createObject has nothing to make an instance with and
  // answers null.
  ASSERT_TRUE(player->as3Engine().addClass(String("QF.Game"), new ASClass(String("Abstract"))));
  ASValue nothing;
  nothing.setCppFunction(ASClass::constructNothing);
  // Here a new-operation is present, but it is newNoInstance, paired with a constructor that is
  // constructNothing; the result must be null as well.
  ASSERT_TRUE(player->as3Engine().addClass(
      String("QF.Game"), new ASClass(player.get(), String("Service"), ASClass::newNoInstance, nothing, false)));

  smart_ptr<ASObject> object(player->as3Engine().createObject(String("QF.Game"), String("Mission")));
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->getClass(), mission.get());
  EXPECT_FALSE(mission->initializationPending()) << "the class is initialised before its first instance";
  ASValue stage;
  // The hook returned a bare object, so the 3 in slot 0 shows that createObject also bound it to
  // the class and laid down its traits.
  ASSERT_TRUE(object->getSlotValue(0, &stage));
  EXPECT_EQ(stage.rawNumber(), 3);

  struct Case {
    const char* why;
    const char* package;
    const char* name;
  };
  // The second case asks for a class name that does exist, under another package: the name alone
  // must not find it. The last two are registered classes that yield no object.
  const Case unknown[] = {
      {"an unknown class", "QF.Game", "Nothing"},
      {"an unknown package", "QF.Other", "Mission"},
      {"a class without instances of its own", "QF.Game", "Abstract"},
      {"a class with the trivial natives", "QF.Game", "Service"},
  };
  for (const Case& c : unknown) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(player->as3Engine().createObject(String(c.package), String(c.name)), nullptr);
  }
}

}  // namespace
}  // namespace flinta
