// The ActionScript 2 global object and the methods of objects, numbers and booleans.

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <string>
#include <vector>

#include "libs/flinta/as2_globals.h"
#include "libs/flinta/as_timer.h"
#include "libs/flinta/as_array.h"
#include "libs/flinta/number_text.h"
#include "libs/flinta/system.h"
#include "libs/flinta/tests/as2_call_support.h"
#include "libs/flinta/tests/sprite_test_support.h"

namespace flinta {
namespace {

using testing::callGlobal;
using testing::callMember;
using testing::callPrimitive;
using testing::num;
using testing::obj;
using testing::show;
using testing::str;

// Checks the ActionScript 2 globals by calling them the way a script does: the helpers look the
// name up, push the arguments and run the native, and the tests compare the answer as text with
// show. Messages go to host.lines, which the tests clear before a call whose log they check.
// Several natives behave differently with and without a current root, so a test that needs a movie
// calls currentRoot first, while others do their rootless checks before it. Most cases sit in
// tables, and SCOPED_TRACE names the row that failed.
class AS2GlobalsTest : public testing::TimelineTest {
 protected:
  // A root of a one-frame movie of the version, installed as the player's current root.
  Root* currentRoot(int version = 10) {
    Root* root = instance(movie({{}}, version));
    player->setRoot(root);
    return root;
  }
};

// The list of names and the empty enumeration work together: the list proves that known members
// exist and carry the flag, and the enumeration catches a global added without it, even one the
// list does not name.
TEST_F(AS2GlobalsTest, TheGlobalObjectHoldsTheBuiltInClassesNotEnumerated) {
  ASObject* global = player->getGlobal();
  // In the table's order.
  const std::vector<std::string> present = {
      "trace",          "Object",     "Sound",      "Array",         "MovieClip",     "TextField",
      "TextFormat",     "MovieClipLoader", "String",     "Number",     "Boolean",       "Color",         "Date",
      "Selection",      "ASSetPropFlags", "NetStream", "NetConnection", "LocalConnection", "math",
      "Key",            "AsBroadcaster", "flash",   "setInterval",   "clearInterval", "getVersion",
      "parseFloat",     "parseInt",   "isNaN",      "$version",      "getActiveController"};
  for (const std::string& name : present) {
    SCOPED_TRACE(name);
    ASValue v;
    ASSERT_TRUE(global->getMember(StringI(name.c_str()), &v));
    // Masking leaves other attribute bits free, so a member may also carry further flags without
    // failing here.
    EXPECT_EQ(v.flags() & kNotEnumerated, kNotEnumerated);
  }
  array<ASValue> enumerated;
  global->enumerateMembers(&enumerated);
  EXPECT_EQ(enumerated.size(), 0);

  // Comparing the object pointers matters: two separate tables with equal members would pass a
  // member check, but a script that sets a member through one spelling would not see it through
  // the other.
  ASValue math;
  ASValue capitalMath;
  ASSERT_TRUE(global->getMember(StringI("math"), &math));
  ASSERT_TRUE(global->getMember(StringI("Math"), &capitalMath));
  EXPECT_EQ(math.toObject(), capitalMath.toObject()) << "one object under both spellings";
  array<ASValue> mathMembers;
  math.toObject()->enumerateMembers(&mathMembers);
  EXPECT_EQ(mathMembers.size(), 0) << "Math lists nothing";
  ASValue pi;
  ASSERT_TRUE(math.toObject()->getMember(StringI("PI"), &pi));
  EXPECT_DOUBLE_EQ(pi.toNumber(), 3.141592653589793);

  ASValue version;
  ASSERT_TRUE(global->getMember(StringI("$version"), &version));
  EXPECT_STREQ(version.toCStr(), "flinta");
  EXPECT_STREQ(callGlobal(player.get(), "getVersion", {}).toCStr(), "IPHONE");
  ASValue styleSheet;
  ASValue textField;
  ASSERT_TRUE(global->getMember(StringI("TextField"), &textField));
  // StyleSheet hangs on the TextField constructor, not on the global object, so it takes a second
  // lookup on that function's members.
  EXPECT_TRUE(textField.toObject()->getMember(StringI("StyleSheet"), &styleSheet));
  EXPECT_TRUE(styleSheet.isFunction());
}

// One row of GlobalFunctions. A null log is itself an expectation: the call must write no message
// at all. Rows that should log give the text.
struct Call {
  const char* why;
  const char* function;
  std::vector<ASValue> args;
  std::string expected;
  const char* log = nullptr;
};

TEST_F(AS2GlobalsTest, GlobalFunctions) {
  const ASValue nan(std::nan(""));
  // The number readers take the whole text or nothing, so the "e" without digits in "2.5e" and the
  // "px" in "3px" give NaN rather than 2.5 and 3. A value above the 32-bit range is cut to
  // 2147483647, not wrapped. For isNaN, Boolean, Number and String the argument count decides
  // first: with two arguments they answer true, false, 0 and empty text whatever the values are.
  const std::vector<Call> cases = {
      {"blanks before a number", "parseFloat", {str("  2.5")}, "2.5"},
      {"an exponent without digits", "parseFloat", {str("2.5e")}, "NaN"},
      {"only strings are read", "parseFloat", {num(2.5)}, "NaN"},
      {"trailing characters", "parseFloat", {str("3px")}, "NaN"},
      {"no argument", "parseFloat", {}, "NaN"},
      {"the C library's words", "parseFloat", {str("-infinity")}, "-inf"},
      {"a decimal text", "parseInt", {str("12")}, "12"},
      {"the radix is ignored with a message", "parseInt", {str("12"), num(16)}, "12",
       "parseInt: radix is not yet supported\n"},
      {"empty text", "parseInt", {str("")}, "NaN"},
      {"hexadecimal notation", "parseInt", {str("0x1F")}, "NaN"},
      {"a blank, a sign and digits", "parseInt", {str(" -7")}, "-7"},
      {"limited to 32 bits", "parseInt", {str("99999999999")}, "2147483647"},
      {"no argument", "isNaN", {}, "true"},
      {"two arguments", "isNaN", {num(1), num(2)}, "true"},
      {"a numeric string", "isNaN", {str("1")}, "false"},
      {"NaN itself", "isNaN", {nan}, "true"},
      {"no argument", "Boolean", {}, "false"},
      {"two arguments", "Boolean", {num(1), num(2)}, "false"},
      {"one truthy argument", "Boolean", {num(1)}, "true"},
      {"no argument", "Number", {}, "0"},
      {"two arguments", "Number", {num(1), num(2)}, "0"},
      {"a numeric string", "Number", {str("2.5")}, "2.5"},
      {"one argument", "String", {num(0.5)}, "'0.5'"},
      {"two arguments", "String", {num(1), num(2)}, "''"},
      {"no current root: pointer controller 0", "getActiveController", {}, "0"},
      {"clearInterval of a non-timer does nothing", "clearInterval", {str("x")}, "undefined"},
  };
  // The locale name passed in just labels the trace; the caller sets the locale itself. The same
  // table runs twice, so an expected text holds under both decimal signs.
  auto run = [&](const char* locale) {
    for (const Call& c : cases) {
      SCOPED_TRACE(std::string(locale) + " " + c.function + ": " + c.why);
      // Without this, the radix message of the parseInt row would still be there for the following
      // rows, which expect an empty log.
      host.lines.clear();
      EXPECT_EQ(show(callGlobal(player.get(), c.function, c.args)), c.expected);
      if (c.log) {
        EXPECT_TRUE(logged(c.log));
      } else {
        EXPECT_TRUE(host.lines.empty());
      }
    }
  };
  run("C");
  // The same texts and numbers under a decimal-comma locale, where it is installed.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  // setlocale returns null and changes nothing when the locale is not installed, so the second
  // pass is then left out without failing the test. The locale belongs to the whole process and
  // has to be put back for the tests that follow; the checks in run are EXPECTs, which do not
  // return early, so the restore is reached.
  if (std::setlocale(LC_ALL, "de_DE.UTF-8")) {
    run("de_DE");
    std::setlocale(LC_ALL, before.c_str());
  }
}

// Radixes 2 to 32 against node's digits (in capitals), where node is installed.
TEST_F(AS2GlobalsTest, MathRandomDrawsFromThePlayersGenerator) {
  ASValue math;
  ASSERT_TRUE(player->getGlobal()->getMember(StringI("Math"), &math));
  // Find where the player's generator stands (start-up discarded a time-dependent count) in
  // a fresh copy of its sequence; from there both must draw the same values in turn.
  const uint32_t drawn = random();
  // A default-constructed generator starts from the same seed as the player's, which is what makes
  // the search below possible.
  RandomGenerator sequence;
  // Counts the values passed over before the match. The loop condition draws first, so on a match
  // the copy already stands just behind the drawn value and its next call gives the player's next
  // one. The limit keeps a differently seeded generator from searching on and on.
  int steps = 0;
  while (sequence.next() != drawn && steps < 1000000) ++steps;
  ASSERT_LT(steps, 1000000) << "the player's generator is the seeded one";
  // Alternating Math.random with a direct draw shows that each Math.random call takes exactly one
  // value: if it took two, the direct draw would no longer match. The divisor is 2^32 - 1, so a
  // draw of 4294967295 gives exactly 1 and the range includes both ends.
  for (int i = 0; i < 3; ++i) {
    const ASValue r = callMember(player.get(), math.toObject(), "random", {});
    EXPECT_EQ(r.toNumber(), sequence.next() / 4294967295.0) << "Math.random draw " << i;
    EXPECT_EQ(random(), sequence.next()) << "the next draw of the player is the one after it";
  }
}

TEST_F(AS2GlobalsTest, RadixDigitsAgreeWithNode) {
  // The shell's "command -v" ends with a non-zero status when node is not found, and the test is
  // then skipped rather than failed.
  if (std::system("command -v node >/dev/null 2>&1") != 0) GTEST_SKIP() << "node is not installed";
  const std::vector<double> numbers = {0, 1, 7, 35, 255, 1000, 65535, 123456789, 2147483647};
  // The numbers are written as integers with a comma after each; JavaScript ignores the last comma
  // of an array literal, so no empty element is added.
  std::string script = "const n=[";
  for (double n : numbers) script += std::to_string(static_cast<long long>(n)) + ",";
  // Radix is the outer loop and the number the inner one. The comparison below walks in the same
  // order with a single running index, so both must change together. Radix 32 is the last one to
  // compare: its highest digit is 31, and from digit 32 on the built-in table uses letters of its
  // own, such as X for 32.
  script += "];for(let r=2;r<=32;r++)for(const x of n)console.log(x.toString(r).toUpperCase());";
  // The script stands in single quotes for the shell, so it must not contain one itself.
  FILE* pipe = popen(("node -e '" + script + "'").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::vector<std::string> expected;
  // The longest line is 2147483647 in binary, 31 digits and a newline, so fgets gets each number
  // in one piece.
  char line[128];
  while (std::fgets(line, sizeof line, pipe)) {
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    expected.push_back(text);
  }
  pclose(pipe);
  // 31 radixes times 9 numbers make 279 lines. This has to be a fatal check: with fewer lines,
  // expected[i++] below would read past the end.
  ASSERT_EQ(expected.size(), 31 * numbers.size());
  size_t i = 0;
  for (int radix = 2; radix <= 32; ++radix) {
    for (double n : numbers) {
      SCOPED_TRACE(std::to_string(static_cast<long long>(n)) + " in radix " + std::to_string(radix));
      EXPECT_EQ(show(callPrimitive(player.get(), kBuiltinNumber, num(n), "toString", {num(radix)})),
                "'" + expected[i++] + "'");
    }
  }
}

TEST_F(AS2GlobalsTest, NumberAndBooleanMethods) {
  struct Case {
    const char* why;
    int table;
    ASValue self;
    const char* method;
    std::vector<ASValue> args;
    std::string expected;
  };
  // Radixes 1 and 37 lie just outside the accepted 2 to 36 and give empty text. The fraction is
  // dropped before the digits are made, so 10.9 gives 10. For -255 the digits come from the
  // magnitude, FF, with the sign in front. The magnitude of -2147483648 is 2147483648, one more
  // than a signed 32-bit integer holds, hence its own row.
  const std::vector<Case> cases = {
      {"binary", kBuiltinNumber, num(5), "toString", {num(2)}, "'101'"},
      {"zero in any radix", kBuiltinNumber, num(0), "toString", {num(2)}, "'0'"},
      {"radix 1", kBuiltinNumber, num(5), "toString", {num(1)}, "''"},
      {"radix 37", kBuiltinNumber, num(5), "toString", {num(37)}, "''"},
      {"hexadecimal in capitals", kBuiltinNumber, num(255), "toString", {num(16)}, "'FF'"},
      {"the table's 35 is W", kBuiltinNumber, num(35), "toString", {num(36)}, "'W'"},
      {"32 is X", kBuiltinNumber, num(32), "toString", {num(36)}, "'X'"},
      {"a negative number keeps its sign", kBuiltinNumber, num(-255), "toString", {num(16)}, "'-FF'"},
      {"the lowest 32-bit number has a magnitude", kBuiltinNumber, num(-2147483648.0), "toString", {num(16)},
       "'-80000000'"},
      {"truncated before conversion", kBuiltinNumber, num(10.9), "toString", {num(10)}, "'10'"},
      {"no radix: 14 digits", kBuiltinNumber, num(0.1), "toString", {}, "'0.1'"},
      {"no radix: an exponent", kBuiltinNumber, num(1e21), "toString", {}, "'1e+21'"},
      {"no radix: NaN", kBuiltinNumber, ASValue(std::nan("")), "toString", {}, "'NaN'"},
      {"valueOf answers nothing", kBuiltinNumber, num(3), "valueOf", {}, "undefined"},
      {"boolean text", kBuiltinBoolean, ASValue(true), "toString", {}, "'true'"},
      {"boolean text of false", kBuiltinBoolean, ASValue(false), "toString", {}, "'false'"},
      {"boolean valueOf answers nothing", kBuiltinBoolean, ASValue(true), "valueOf", {}, "undefined"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(show(callPrimitive(player.get(), c.table, c.self, c.method, c.args)), c.expected);
  }
}

// Under a decimal-comma locale numbers still read and print with a point.
TEST_F(AS2GlobalsTest, NumbersIgnoreTheProcessLocale) {
  // Copied into a string because a later setlocale call may overwrite the text behind the returned
  // pointer.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
  // The results are collected first and compared after the locale is restored, so a failed check
  // is reported under the normal locale.
  const std::string number = show(callGlobal(player.get(), "Number", {str("2.5")}));
  const std::string parsed = show(callGlobal(player.get(), "parseFloat", {str("2.5")}));
  const std::string half = show(callPrimitive(player.get(), kBuiltinNumber, num(0.5), "toString", {}));
  const std::string converted = ASValue(1234.5).convertToString().c_str();
  double whole = 0;
  // 1.25e2 has both a point and an exponent. A reader that followed the locale would stop at the
  // point and refuse the text; read properly it is 125.
  const bool wholeRead = parseWholeNumber("1.25e2", &whole);
  std::setlocale(LC_ALL, before.c_str());
  EXPECT_EQ(number, "2.5");
  EXPECT_EQ(parsed, "2.5");
  EXPECT_EQ(half, "'0.5'");
  EXPECT_EQ(converted, "1234.5");
  EXPECT_TRUE(wholeRead);
  EXPECT_EQ(whole, 125);
}

TEST_F(AS2GlobalsTest, WholeTextReaders) {
  struct Case {
    const char* text;
    bool number;
    double numberValue;
    bool integer;
    int intValue;
  };
  // The two readers differ on purpose in these rows: "0x10" is the number 16 but no integer, and
  // ".5" is a number but no integer. Out of range is not a failure for numbers: 1e400 gives
  // infinity and 1e-400 gives 0, both with success. -2147483649 is exact as a number and limited
  // to the lowest 32-bit value as an integer.
  const std::vector<Case> cases = {
      {" 7", true, 7, true, 7},           {"7x", false, 0, false, 0},       {"", false, 0, false, 0},
      {"+3", true, 3, true, 3},           {"--3", false, 0, false, 0},      {"0x10", true, 16, false, 0},
      {"0x-1", false, 0, false, 0},       {"1e400", true, HUGE_VAL, false, 0}, {"1e-400", true, 0, false, 0},
      {" ", false, 0, false, 0},          {"-2147483649", true, -2147483649.0, true, INT32_MIN},
      {".5", true, 0.5, false, 0},        {"nan", true, std::nan(""), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    double d = 0;
    int i = 0;
    EXPECT_EQ(parseWholeNumber(c.text, &d), c.number);
    if (c.number) {
      // NaN is unequal to itself, so the "nan" row needs isnan instead of a comparison.
      EXPECT_TRUE(std::isnan(c.numberValue) ? std::isnan(d) : d == c.numberValue);
    }
    EXPECT_EQ(parseWholeInt(c.text, &i), c.integer);
    if (c.integer) {
      EXPECT_EQ(i, c.intValue);
    }
  }
}

TEST_F(AS2GlobalsTest, SetPropFlagsChangesAttributes) {
  // A fresh object for each block, with members a and b, so flags set by one block do not reach
  // the next.
  auto object = [&] {
    smart_ptr<ASObject> o = new ASObject(player.get());
    o->setMember(StringI("a"), num(1));
    o->setMember(StringI("b"), num(2));
    return o;
  };
  auto flagsOf = [](ASObject* o, const char* name) {
    ASValue v;
    o->getMember(StringI(name), &v);
    return static_cast<int>(v.flags());
  };
  {
    SCOPED_TRACE("no flags to set or clear hides every member");
    smart_ptr<ASObject> o = object();
    // The fourth argument is given, so this is the form with an explicit clear mask. The null in
    // place of the names stands for every member, and with both masks 0 each gets bit 1.
    callGlobal(player.get(), "ASSetPropFlags", {obj(o.get()), ASValue(static_cast<ASObject*>(nullptr)), num(0), num(0)});
    EXPECT_EQ(flagsOf(o.get(), "a"), 1);
    EXPECT_EQ(flagsOf(o.get(), "b"), 1);
  }
  {
    SCOPED_TRACE("names select members; array elements are not names");
    smart_ptr<ASObject> o = object();
    smart_ptr<ASObject> names = new ASObject(player.get());
    // The names are taken from the member values, not the keys: "first" is just a key, while its
    // value "A" selects member a. The number 5 is no text and selects nothing, so b keeps 0.
    names->setMember(StringI("first"), str("A"));
    names->setMember(StringI("other"), num(5));
    callGlobal(player.get(), "ASSetPropFlags", {obj(o.get()), obj(names.get()), num(4), num(0)});
    EXPECT_EQ(flagsOf(o.get(), "a"), 4) << "found without regard to case";
    EXPECT_EQ(flagsOf(o.get(), "b"), 0);
    smart_ptr<ASArray> list = createArray(player.get());
    list->push(str("b"));
    callGlobal(player.get(), "ASSetPropFlags", {obj(o.get()), obj(list.get()), num(4), num(0)});
    EXPECT_EQ(flagsOf(o.get(), "b"), 0);
  }
  {
    SCOPED_TRACE("three arguments without a root movie clear nothing");
    smart_ptr<ASObject> o = object();
    // Starts with bit 1 set so that clearing would show: 1 with 4 added is 5, whereas a cleared
    // member would end at 4.
    o->changeMemberFlags(StringI("a"), 1, 0);
    callGlobal(player.get(), "ASSetPropFlags", {obj(o.get()), str("ignored"), num(4)});
    EXPECT_EQ(flagsOf(o.get(), "a"), 5);
  }
  {
    SCOPED_TRACE("three arguments in a version 5 movie clear all three bits first");
    // The root must be current before the call, since its version decides what the three-argument
    // form clears. Starting from 3, the low three bits go to 0 and then 4 is set; without the
    // clearing the result would be 7.
    currentRoot(5);
    smart_ptr<ASObject> o = object();
    o->changeMemberFlags(StringI("a"), 3, 0);
    callGlobal(player.get(), "ASSetPropFlags", {obj(o.get()), str("ignored"), num(4)});
    EXPECT_EQ(flagsOf(o.get(), "a"), 4);
  }
  host.lines.clear();
  callGlobal(player.get(), "ASSetPropFlags", {num(1), num(1), num(1)});
  EXPECT_TRUE(logged("error: assetpropflags for NULL object\n"));
}

TEST_F(AS2GlobalsTest, ObjectMethods) {
  smart_ptr<ASObject> o = new ASObject(player.get());
  o->setMember(StringI("own"), num(1));
  ASValue getter;
  getter.setCppFunction([](const FunctionCall& call) { call.result->setNumber(42); });
  EXPECT_EQ(show(callMember(player.get(), o.get(), "addProperty", {str("p"), getter})), "false")
      << "two arguments install nothing";
  EXPECT_FALSE(o->hasOwnMember(StringI("p")));
  // The setter is undefined but still counts as the third argument. The count decides whether the
  // property is installed, so a read-only property needs an explicit undefined.
  EXPECT_EQ(show(callMember(player.get(), o.get(), "addProperty", {str("p"), getter, ASValue()})), "true");
  ASValue read;
  ASSERT_TRUE(o->getMember(StringI("p"), &read));
  // The lookup can hand back the property itself rather than its value. getPropertyValue then runs
  // the getter and puts the 42 over it.
  if (read.isProperty()) read.getPropertyValue(&read);
  EXPECT_EQ(read.toNumber(), 42);
  EXPECT_EQ(show(callMember(player.get(), o.get(), "hasOwnProperty", {str("OWN")})), "true");
  EXPECT_EQ(show(callMember(player.get(), o.get(), "hasOwnProperty", {str("missing")})), "false");
  EXPECT_EQ(show(callMember(player.get(), o.get(), "hasOwnProperty", {})), "false");
  EXPECT_EQ(show(callMember(player.get(), o.get(), "registerClass", {str("x"), getter})), "false")
      << "without a current target";
  Root* root = currentRoot();
  host.lines.clear();
  // The root clip is passed as the environment's target, so this call gets past the check that
  // stopped the one above and fails later, at the lookup of the export name.
  EXPECT_EQ(show(callMember(player.get(), o.get(), "registerClass", {str("missing"), getter}, root->getRootMovie())),
            "false");
  EXPECT_TRUE(logged("can't find exported resource 'missing'\n"));
}

TEST_F(AS2GlobalsTest, SetIntervalResolvesBothForms) {
  smart_ptr<ASObject> target = new ASObject(player.get());
  ASValue method;
  method.setCppFunction([](const FunctionCall&) {});
  target->setMember(StringI("tick"), method);
  struct Case {
    const char* why;
    std::vector<ASValue> args;
    bool resolved;
    int intervalArg;
    bool hasTarget;
  };
  // intervalArg is the position of the interval: 1 after a function, 2 after an object and a
  // method name. It is filled in even when the call does not resolve. The last row shows that
  // target keeps whatever came first, here the number 3, so a target that is set need not be an
  // object.
  const std::vector<Case> cases = {
      {"a function and an interval", {method, num(100)}, true, 1, false},
      {"a function without an interval", {method}, false, 1, false},
      {"an object and a method name", {obj(target.get()), str("tick"), num(50), num(7)}, true, 2, true},
      {"a method the object does not have", {obj(target.get()), str("tock"), num(50)}, false, 2, true},
      {"no object", {num(3), str("tick"), num(50)}, false, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ASValue result;
    ASEnvironment env(player.get());
    // Pushed from last to first, so the first argument ends on top of the stack, where topIndex
    // points.
    for (int i = static_cast<int>(c.args.size()) - 1; i >= 0; --i) env.push(c.args[i]);
    FunctionCall call(&result, nullptr, &env, static_cast<int>(c.args.size()), env.topIndex());
    IntervalRequest request;
    EXPECT_EQ(resolveIntervalCall(call, &request), c.resolved);
    EXPECT_EQ(request.intervalArg, c.intervalArg);
    EXPECT_EQ(!request.target.isUndefined(), c.hasTarget);
  }
  // Without a current root, setInterval answers null; so does a method the target lacks.
  EXPECT_EQ(show(callGlobal(player.get(), "setInterval", {method, num(100)})), "null");
  // With a root in place the next null can come from nothing but the missing method "tock".
  currentRoot();
  EXPECT_EQ(show(callGlobal(player.get(), "setInterval", {obj(target.get()), str("tock"), num(10)})), "null");
  EXPECT_EQ(player->timers().size(), 0);
}

// Kept outside the test because countInterval receives nothing but the call. The test sets the
// count to 0 before it starts the timer.
int intervalCalls = 0;
double lastIntervalArg = 0;
void countInterval(const FunctionCall& call) {
  ++intervalCalls;
  lastIntervalArg = call.arg(0).toNumber();
}

TEST_F(AS2GlobalsTest, SetIntervalRunsATimerUntilClearIntervalTakesItOff) {
  currentRoot();
  ASValue method;
  method.setCppFunction(countInterval);
  intervalCalls = 0;
  const ASValue timer = callGlobal(player.get(), "setInterval", {method, num(100), num(7)});
  ASObject* object = timer.toObject();
  ASSERT_NE(object, nullptr);
  EXPECT_TRUE(object->is(kClassTimer));
  ASSERT_EQ(player->timers().size(), 1);
  // The interval is in milliseconds and the advance in seconds: 0.06 s is short of 100 ms, and the
  // second step brings the sum to 0.12 s, which fires the timer once. The 7 after the interval
  // arrives as the function's first argument.
  player->timers().advanceAll(0.06f);
  EXPECT_EQ(intervalCalls, 0);
  player->timers().advanceAll(0.06f);
  EXPECT_EQ(intervalCalls, 1);
  EXPECT_EQ(lastIntervalArg, 7);
  // Anything but the timer object is ignored; the timer itself stops for good.
  callGlobal(player.get(), "clearInterval", {num(1)});
  EXPECT_EQ(player->timers().size(), 1);
  callGlobal(player.get(), "clearInterval", {timer});
  EXPECT_EQ(player->timers().size(), 0);
  // 0.2 s would cover two further intervals, so a count still at 1 shows that the timer no longer
  // runs.
  player->timers().advanceAll(0.2f);
  EXPECT_EQ(intervalCalls, 1);
}

TEST_F(AS2GlobalsTest, FlashGeomHoldsTheGeometryConstructors) {
  ASValue flash;
  ASSERT_TRUE(player->getGlobal()->getMember(StringI("flash"), &flash));
  ASValue geom;
  ASSERT_NE(flash.toObject(), nullptr);
  ASSERT_TRUE(flash.toObject()->getMember(StringI("geom"), &geom));
  for (const char* name : {"Point", "Matrix", "Transform", "ColorTransform"}) {
    ASValue constructor;
    ASSERT_NE(geom.toObject(), nullptr);
    EXPECT_TRUE(geom.toObject()->getMember(StringI(name), &constructor)) << name;
    EXPECT_TRUE(constructor.isFunction()) << name;
  }
}

TEST_F(AS2GlobalsTest, TheActiveControllerIsTheRootsRecord) {
  Root* root = currentRoot();
  // A value other than 0, because 0 is also the answer without a root and would not show that the
  // record was read.
  root->setActiveController(3);
  EXPECT_EQ(show(callGlobal(player.get(), "getActiveController", {})), "3");
}

}  // namespace
}  // namespace flinta
