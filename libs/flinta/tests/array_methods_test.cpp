// The array methods: their answers and the array after them on empty arrays, negative and huge
// indexes, loose equality and the sort flags, arrays that contain themselves, comparators that
// change the array or answer at random, and growth beyond what an array holds.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "libs/flinta/as3_engine.h"
#include "libs/flinta/as3_function.h"
#include "libs/flinta/as_array.h"
#include "libs/flinta/as_environment.h"
#include "libs/flinta/builtin_tables.h"
#include "libs/flinta/tests/as_test_support.h"

namespace flinta {
namespace {

// The tests call array methods the way a script does, by name and with arguments on an
// environment's stack, so the member lookup is tested along with the method.
class ArrayMethodsTest : public testing::RuntimeTest {
 public:
  void SetUp() override {
    RuntimeTest::SetUp();
    player = new Player(playerContext());
  }
  void TearDown() override {
    player = nullptr;
    RuntimeTest::TearDown();
  }
  smart_ptr<ASArray> make(const std::vector<ASValue>& values) {
    smart_ptr<ASArray> a(createArray(player.get()));
    for (const ASValue& v : values) a->push(v);
    return a;
  }
  ASValue call(ASArray* a, const char* name, const std::vector<ASValue>& args) {
    ASEnvironment env(player.get());
    // Pushed from last to first, which leaves the first argument on top, where topIndex() points.
    // For push(2, 3) the stack gets 3 and then 2.
    for (int i = static_cast<int>(args.size()) - 1; i >= 0; --i) env.push(args[i]);
    ASValue method;
    // A missing method is reported under its name, but the call below still goes ahead.
    EXPECT_TRUE(a->getMember(StringI(name), &method)) << name;
    ASValue result;
    call_method(&result, method, &env, a, static_cast<int>(args.size()), env.topIndex(), name);
    return result;
  }
  // Objects are put in brackets so that an empty array, "[]", differs from an empty string and
  // from an array's bare text.
  static std::string text(const ASValue& v) {
    if (ASObject* o = v.toObject()) return "[" + std::string(o->toString().c_str()) + "]";
    return v.convertToString().c_str();
  }
  smart_ptr<Player> player;
};

ASValue n(double v) { return ASValue(v); }
ASValue s(const char* v) { return ASValue(v); }

TEST_F(ArrayMethodsTest, MethodsAnswerAsNodeDoes) {
  // Result is what the method answers, written by text(); after is the array's own text once the
  // call is done, which shows whether it was changed in place.
  struct Case {
    const char* why;
    std::vector<ASValue> elements;
    const char* method;
    std::vector<ASValue> args;
    std::string result;
    std::string after;
  };
  // Sort flags add up: 16 is numeric and 18 is 16 + 2, numeric and descending. A negative start
  // counts from the end, so slice(-2) of four elements begins at 2. Splicing 2147483647 elements
  // from 1 would overflow 32 bits as start plus count; the sum has to be limited to the size
  // instead. In the CASEINSENSITIVE row equal letters come out in the reverse of their input
  // order, so the row also fixes how ties end up.
  const Case cases[] = {
      {"push answers the count", {n(1)}, "push", {n(2), n(3)}, "3", "1,2,3"},
      {"pop", {n(1), n(2)}, "pop", {}, "2", "1"},
      {"pop of an empty array", {}, "pop", {}, "undefined", ""},
      {"shift", {n(1), n(2)}, "shift", {}, "1", "2"},
      {"unshift keeps the arguments' order", {n(3)}, "unshift", {n(1), n(2)}, "3", "1,2,3"},
      {"slice with a negative start", {n(1), n(2), n(3), n(4)}, "slice", {n(-2)}, "[3,4]", "1,2,3,4"},
      {"slice with start after end", {n(1), n(2), n(3)}, "slice", {n(2), n(1)}, "[]", "1,2,3"},
      {"splice removes a range", {n(10), n(20), n(30), n(40)}, "splice", {n(1), n(2)}, "[20,30]", "10,40"},
      {"splice inserts before the start", {n(1), n(2)}, "splice", {n(1), n(0), n(9)}, "[]", "1,9,2"},
      {"splice at the count inserts nothing", {n(1), n(2)}, "splice", {n(2), n(0), n(9)}, "[]", "1,2"},
      {"splice without arguments empties", {n(1), n(2)}, "splice", {}, "[1,2]", ""},
      {"splice of a huge count in 64 bits", {n(1), n(2), n(3)}, "splice", {n(1), n(2147483647)}, "[2,3]", "1"},
      {"indexOf uses loose equality", {n(1), s("2"), n(3)}, "indexOf", {n(2)}, "1", "1,2,3"},
      {"indexOf of a missing value", {n(1)}, "indexOf", {n(5)}, "-1", "1"},
      {"lastIndexOf", {n(1), n(2), n(1)}, "lastIndexOf", {n(1)}, "2", "1,2,1"},
      {"concat leaves out non-arrays", {n(1)}, "concat", {n(4)}, "[1]", "1"},
      {"join reads string elements only", {n(3), n(1), n(2)}, "join", {s("-")}, "--", "3,1,2"},
      {"join's default separator", {s("a"), s("b")}, "join", {}, "a,b", "a,b"},
      {"reverse answers undefined", {n(1), n(2)}, "reverse", {}, "undefined", "2,1"},
      {"the default sort compares texts", {n(10), n(9), n(1)}, "sort", {}, "[1,10,9]", "1,10,9"},
      {"NUMERIC", {n(10), n(9), n(1)}, "sort", {n(16)}, "[1,9,10]", "1,9,10"},
      {"NUMERIC and DESCENDING", {n(1), n(10), n(9)}, "sort", {n(18)}, "[10,9,1]", "10,9,1"},
      {"CASEINSENSITIVE", {s("b"), s("a"), s("B"), s("A")}, "sort", {n(1)}, "[A,a,B,b]", "A,a,B,b"},
      {"UNIQUESORT sorts normally", {n(2), n(1), n(2)}, "sort", {n(4)}, "[1,2,2]", "1,2,2"},
      {"sortOn answers undefined", {}, "sortOn", {s("x")}, "undefined", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    smart_ptr<ASArray> a = make(c.elements);
    EXPECT_EQ(text(call(a.get(), c.method, c.args)), c.result);
    EXPECT_EQ(std::string(a->toString().c_str()), c.after);
  }
}

TEST_F(ArrayMethodsTest, ArraysContainingThemselvesConvertOnce) {
  smart_ptr<ASArray> a = make({n(1)});
  a->push(ASValue(a.get()));
  // The inner reference to the array being converted gives empty text, which leaves "1" and a
  // comma.
  EXPECT_STREQ(a->toString().c_str(), "1,");
  smart_ptr<ASArray> b = make({n(2)});
  a->push(ASValue(b.get()));
  b->push(ASValue(a.get()));
  // The array holds 1, itself and b. Itself gives nothing, and b gives "2," because its second
  // element is again the array in progress: "1,,2,".
  EXPECT_STREQ(a->toString().c_str(), "1,,2,");
  EXPECT_STREQ(b->toString().c_str(), "2,1,,");
  // The cycles are cut so that the arrays go.
  a->elements().clear();
  b->elements().clear();
}

// Static, because the comparator is a plain function and cannot carry data of its own. The test
// sets target and mode before it starts the sort.
struct Mischief {
  static ASArray* target;
  static int calls;
  static int mode;
};
ASArray* Mischief::target = nullptr;
int Mischief::calls = 0;
int Mischief::mode = 0;

void misbehavingCompare(const FunctionCall& call) {
  ++Mischief::calls;
  switch (Mischief::mode) {
    case 0:  // pushes onto the array being sorted
      // The limit keeps the array from growing with each comparison; it starts at 100 elements.
      if (Mischief::target->size() < 200) Mischief::target->push(ASValue(1.0));
      call.result->setNumber(call.arg(0).toNumber() > call.arg(1).toNumber() ? 1 : -1);
      break;
    case 1:  // splices it empty
      Mischief::target->elements().clear();
      call.result->setNumber(1);
      break;
    case 2:  // answers at random
      // Gives -1, 0 or 1 without regard to the arguments, so answers may contradict each other.
      call.result->setNumber(std::rand() % 3 - 1);
      break;
    default:  // always 1
      // Claims that a is greater than b and also b greater than a; a sort that trusts the answers
      // to stop its scan would run off the end.
      call.result->setNumber(1);
      break;
  }
}

TEST_F(ArrayMethodsTest, ComparatorsThatMisbehaveStayInsideTheArray) {
  for (int mode = 0; mode < 4; ++mode) {
    SCOPED_TRACE(mode);
    std::vector<ASValue> values;
    // 37 and 100 have no common factor, so this gives each number from 0 to 99 once, in mixed
    // order: 0, 37, 74, 11.
    for (int i = 0; i < 100; ++i) values.push_back(n((i * 37) % 100));
    smart_ptr<ASArray> a = make(values);
    Mischief::target = a.get();
    Mischief::mode = mode;
    ASValue compare;
    compare.setObject(new ASCppFunction(player.get(), misbehavingCompare));
    const ASValue result = call(a.get(), "sort", {compare});
    EXPECT_EQ(result.toObject(), a.get());
    // Holds even after the comparator pushed elements or cleared the array, because the result
    // replaces whatever it left there.
    EXPECT_EQ(a->size(), 100) << "the sorted copy is stored";
  }
}

TEST_F(ArrayMethodsTest, GrowthBeyondTheLimitIsRefused) {
  smart_ptr<ASArray> a = make({});
  // In 32 bits 2147483647 + 1 turns negative and would pass a check against the limit.
  EXPECT_FALSE(a->setAt(2147483647, n(1))) << "index + 1 computed in 64 bits";
  EXPECT_FALSE(a->setAt(1000000000, n(1)));
  // The same limit reached through a member name, with a number that does not fit 32 bits at all.
  EXPECT_FALSE(a->setMember(StringI("99999999999"), n(1)));
  EXPECT_EQ(a->size(), 0);
  ASEnvironment env(player.get());
  env.push(n(1e9));
  ASValue result;
  ASArray::init(FunctionCall(&result, a.get(), &env, 1, env.topIndex()));
  EXPECT_EQ(a->size(), 0) << "new Array(1e9) is refused";
  // The array is still usable after the refusals, and a write at 5 extends it to 6 elements.
  EXPECT_TRUE(a->setAt(5, n(1)));
  EXPECT_EQ(a->size(), 6);
  int refusals = 0;
  for (const auto& line : host.lines) refusals += line.text.find("more than an array holds") != std::string::npos;
  // Three refused writes and one refused constructor call, each logged once.
  EXPECT_EQ(refusals, 4);
}

TEST_F(ArrayMethodsTest, TheActionScript2Constructor) {
  smart_ptr<ASObject> constructor(createArrayConstructor(player.get()));
  ASValue numeric;
  ASSERT_TRUE(constructor->getMember(StringI("NUMERIC"), &numeric));
  EXPECT_EQ(numeric.toNumber(), 16);
  struct Case {
    std::vector<ASValue> args;
    int size;
    const char* text;
  };
  // A single number is a length, cut to a whole number (2.7 gives 2) and taken as 0 when negative.
  // A string, even "3", is an element, and so are two or more arguments.
  const Case cases[] = {
      {{n(3)}, 3, ",,"}, {{n(2.7)}, 2, ","}, {{n(-1)}, 0, ""}, {{s("3")}, 1, "3"}, {{n(1), n(2)}, 2, "1,2"}, {{}, 0, ""},
  };
  for (const Case& c : cases) {
    ASEnvironment env(player.get());
    for (int i = static_cast<int>(c.args.size()) - 1; i >= 0; --i) env.push(c.args[i]);
    ASValue result;
    // No "this" is passed; the constructor makes the array and hands it back as the result.
    call_method(&result, ASValue(constructor.get()), &env, nullptr, static_cast<int>(c.args.size()), env.topIndex(), "Array");
    ASObject* made = result.toObject();
    ASSERT_TRUE(made && made->is(kClassArray));
    EXPECT_EQ(static_cast<ASArray*>(made)->size(), c.size);
  }
}

void answerSeven(const FunctionCall& call) { call.result->setNumber(7); }

TEST_F(ArrayMethodsTest, ArraysFindTheirMethodsInTheArrayTableBeforeOwnMembers) {
  smart_ptr<ASArray> a = make({n(1), n(2)});
  ASValue saved;
  // Kept for putting back later: the table is reached without a player, so a replaced entry would
  // outlast this test's player.
  ASSERT_TRUE(getBuiltinMember(kBuiltinArray, StringI("push"), &saved)) << "the start-up fill put it there";
  ASValue own(5.0);
  // The qualified call goes past the array's own setMember and stores 5 as an ordinary member of
  // the object.
  a->ASObject::setMember(StringI("push"), own);
  ASValue seven;
  seven.setCppFunction(answerSeven);
  ASSERT_TRUE(setBuiltinMember(kBuiltinArray, StringI("push"), seven));
  EXPECT_EQ(text(call(a.get(), "push", {n(3)})), "7") << "the table's entry, not the array's own member";
  ASSERT_TRUE(setBuiltinMember(kBuiltinArray, StringI("push"), saved));
  // The member 5 is still there, yet the restored entry is the one called, and the array grows
  // from 2 to 3.
  EXPECT_EQ(text(call(a.get(), "push", {n(3)})), "3");
  EXPECT_EQ(a->size(), 3);
}

}  // namespace
}  // namespace flinta
