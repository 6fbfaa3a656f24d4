/*
 * Exercises the script array from C++: storing and reading elements by index, name and key, the
 * length, the enumeration order and the constructor's argument forms. Each test gets a new player
 * from the fixture and compares contents through one helper that turns elements into text. Most
 * tests build the array directly, while the last ones go through createArray, whose result depends
 * on whether the player has been switched to ActionScript 3.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "libs/flinta/as3_engine.h"
#include "libs/flinta/as_array.h"
#include "libs/flinta/as_environment.h"
#include "libs/flinta/tests/as_test_support.h"

namespace flinta {
namespace {

class ASArrayTest : public testing::RuntimeTest {
 protected:
  // The base must be set up first, since the player is built from the context it provides.
  void SetUp() override {
    RuntimeTest::SetUp();
    player = new Player(playerContext());
  }
  void TearDown() override {
    // The player is released before the base takes down what it was built on.
    player = nullptr;
    RuntimeTest::TearDown();
  }
  // The elements as their string conversions, "<undefined>" for undefined ones.
  static std::vector<std::string> texts(const ASArray& a) {
    std::vector<std::string> out;
    for (int i = 0; i < a.size(); ++i) {
      ASValue v;
      a.getAt(i, &v);
      // The brackets keep an undefined element apart from a string that reads "undefined".
      out.push_back(v.isUndefined() ? "<undefined>" : v.convertToString().c_str());
    }
    return out;
  }
  smart_ptr<Player> player;
};

TEST_F(ASArrayTest, ElementsByIndexNameAndKey) {
  smart_ptr<ASArray> a(new ASArray(player.get()));
  EXPECT_FALSE(a->setAt(-1, ASValue(1.0))) << "a negative index stores nothing";
  EXPECT_TRUE(a->setAt(2, ASValue("c"))) << "grows with undefined elements";
  EXPECT_EQ(texts(*a), (std::vector<std::string>{"<undefined>", "<undefined>", "c"}));

  EXPECT_TRUE(a->setMember(StringI("0"), ASValue("a"))) << "a digits-only name is an index";
  EXPECT_TRUE(a->setMember(StringI("x1"), ASValue("named"))) << "any other name a member";
  EXPECT_TRUE(a->setMemberByKey(ASValue(1.0), ASValue("b")));
  EXPECT_FALSE(a->setMemberByKey(ASValue(-3.0), ASValue("no")));
  EXPECT_EQ(texts(*a), (std::vector<std::string>{"a", "b", "c"}));

  // One name per rule of getMember. value is compared only when found is true, so it stays empty
  // in the other rows.
  struct Case {
    const char* name;
    bool found;
    const char* value;
  } cases[] = {
      {"0", true, "a"},       {"2", true, "c"},     {"3", false, ""}, {"x1", true, "named"},
      {"99999999999", false, ""},  // past the int range: no index
      {"", true, "a"},        // the empty name is index 0
      {"1a", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASValue v;
    ASSERT_EQ(a->getMember(StringI(c.name), &v), c.found);
    if (c.found) {
      EXPECT_STREQ(v.convertToString().c_str(), c.value);
    }
  }
  ASValue byKey;
  ASSERT_TRUE(a->getMemberByKey(ASValue("x1"), &byKey)) << "keys are integers only: x1 counts as 0";
  EXPECT_STREQ(byKey.convertToString().c_str(), "a") << "never the named member";
  // 3 is one past the last index of the three elements, and reading there does not grow the array.
  EXPECT_FALSE(a->getMemberByKey(ASValue(3.0), &byKey));
  EXPECT_TRUE(a->getMemberByKey(ASValue("1"), &byKey));
  EXPECT_STREQ(byKey.convertToString().c_str(), "b");
}

TEST_F(ASArrayTest, LengthIsTheCountAndHasNoSetter) {
  smart_ptr<ASArray> a(new ASArray(player.get()));
  a->push(ASValue(1.0));
  a->push(ASValue(2.0));
  a->push(ASValue(3.0));
  ASValue length;
  // A slot id of -1 leaves only the name to find the member by.
  ASSERT_TRUE(a->getMemberBySlot(-1, StringI("length"), &length));
  EXPECT_EQ(length.toNumber(), 3);
  // Were there a setter, 10 would grow the array with undefined elements. The size stays 3.
  a->setMemberBySlot(-1, StringI("length"), ASValue(10.0));
  EXPECT_EQ(a->size(), 3) << "assigning length changes nothing";
  ASSERT_TRUE(a->getMemberBySlot(-1, StringI("length"), &length));
  EXPECT_EQ(length.toNumber(), 3);
  EXPECT_STREQ(a->toString().c_str(), "1,2,3");
}

TEST_F(ASArrayTest, EnumeratesOwnNamesThenIndexes) {
  smart_ptr<ASArray> a(new ASArray(player.get()));
  a->push(ASValue("p"));
  a->push(ASValue("q"));
  a->setMember(StringI("tag"), ASValue(true));
  array<ASValue> names;
  a->enumerateMembers(&names);
  // Two elements and one named member. tag comes first although it was set last, and the indexes
  // arrive as numbers, not as strings.
  ASSERT_EQ(names.size(), 3);
  EXPECT_STREQ(names[0].convertToString().c_str(), "tag");
  EXPECT_TRUE(names[1].isNumber());
  EXPECT_EQ(names[1].toNumber(), 0);
  EXPECT_EQ(names[2].toNumber(), 1);
}

// A single number is taken as a length: 2.7 is cut to 2 and -1 gives an empty array. NaN, a
// numeric string or more than one argument become elements instead.
TEST_F(ASArrayTest, ConstructorBody) {
  struct Case {
    const char* why;
    std::vector<ASValue> args;
    std::vector<std::string> elements;
  };
  const std::string u = "<undefined>";
  const Case cases[] = {
      {"a count", {ASValue(3.0)}, {u, u, u}},
      {"a fractional count", {ASValue(2.7)}, {u, u}},
      {"a negative count", {ASValue(-1.0)}, {}},
      {"NaN is an element", {ASValue(std::nan(""))}, {"NaN"}},
      {"a string is an element", {ASValue("3")}, {"3"}},
      {"two numbers are elements", {ASValue(1.0), ASValue(2.0)}, {"1", "2"}},
      {"no arguments", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ASEnvironment env(player.get(), 8);
    // Arguments lie on the stack with argument 0 on top.
    for (auto it = c.args.rbegin(); it != c.args.rend(); ++it) env.push(*it);
    smart_ptr<ASArray> a(new ASArray(player.get()));
    ASValue result;
    // The last argument is the stack index of argument 0, the top of the stack. For the arguments
    // 1 and 2, 2 is pushed first and 1 lies at index 1.
    ASArray::init(FunctionCall(&result, a.get(), &env, static_cast<int>(c.args.size()), env.stackSize() - 1));
    EXPECT_EQ(texts(*a), c.elements);
  }
}

// In this form the argument count lies on top of the stack, above the values, and the constructor
// itself removes them. Here 2 is that count and not a length, so the array gets "first" and
// "second", and "below" must survive.
TEST_F(ASArrayTest, ConstructorTakesTheInterpretersStackForm) {
  ASEnvironment env(player.get(), 8);
  env.push(ASValue("below"));
  env.push(ASValue("second"));
  env.push(ASValue("first"));
  env.push(ASValue(2.0));
  smart_ptr<ASArray> a(new ASArray(player.get()));
  ASValue result;
  // The count of -1 selects this form; the real count is then taken from the stack.
  ASArray::init(FunctionCall(&result, a.get(), &env, -1, -1));
  EXPECT_EQ(texts(*a), (std::vector<std::string>{"first", "second"}));
  ASSERT_EQ(env.stackSize(), 1) << "the count and its values are taken off";
  EXPECT_STREQ(env.top().convertToString().c_str(), "below");
}

TEST_F(ASArrayTest, CreateArrayByPlayerMode) {
  smart_ptr<ASArray> plain(createArray(player.get()));
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->getClass(), nullptr) << "ActionScript 2: a native array";

  player->setAS3(true);
  smart_ptr<ASArray> core(createArray(player.get()));
  ASSERT_NE(core, nullptr);
  EXPECT_EQ(core->getClass(), player->as3Engine().getClass("", "Array", false)) << "the core package's Array";
  // A top-level package whose "Array" makes other objects.
  smart_ptr<ASPackage> replaced(new ASPackage(player.get(), String("")));
  smart_ptr<ASClass> other(new ASClass(String("Array")));
  // The class keeps the name Array but its factory makes a plain object, so createArray has to
  // check what it got and give null, not treat the object as an array.
  other->setNewOp([](Player* p) { return new ASObject(p); });
  ASSERT_TRUE(replaced->addClass(other.get()));
  ASSERT_TRUE(player->as3Engine().addPackage(replaced.get()));
  EXPECT_EQ(createArray(player.get()), nullptr) << "an instance that is not an array";
}

// The same path as above without a replaced package, looking at what the core class itself
// carries: the constant NUMERIC and a constructor.
TEST_F(ASArrayTest, CreateArrayThroughTheEngineClass) {
  player->setAS3(true);
  smart_ptr<ASClass> cls(player->as3Engine().getClass("", "Array", false));
  ASSERT_NE(cls, nullptr) << "the core package holds the class the builder made";
  smart_ptr<ASArray> a(createArray(player.get()));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->getClass(), cls.get());
  ASValue numeric;
  EXPECT_TRUE(cls->findBuiltinMember(StringI("NUMERIC"), &numeric));
  EXPECT_EQ(numeric.toNumber(), 16);
  ASSERT_NE(cls->constructor(), nullptr);
}

}  // namespace
}  // namespace flinta
