/*
 * Checks the script value type: conversion to text, number, integer and bool, loose equality,
 * string ownership, reference counts, and what copying does to properties and accessor pairs. Most
 * tests run without starting the player, giving their objects a null one; the tests that call
 * natives use the RuntimeTest fixture. Two ways of getting text are kept apart throughout:
 * convertToString works for any kind, while toCStr and toString give only text the value already
 * holds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "libs/flinta/as_value.h"
#include "libs/flinta/tests/as_test_support.h"

namespace flinta {
namespace {

using testing::RuntimeTest;

// Expected texts from python3's "%.14g" % x.
TEST(ASValueText, NumbersPrintWithFourteenDigits) {
  // Fourteen digits is the limit: 12345678901234 prints in full, while 123456789012345 has
  // fifteen, switches to exponent form and loses its last digit, the exact tie rounding to the
  // even 4. Negative zero keeps its sign. NaN is spelled "NaN", which the printf format alone
  // would not give.
  struct Case {
    double number;
    const char* text;
  } cases[] = {
      {0.1, "0.1"},
      {1.0 / 3.0, "0.33333333333333"},
      {1e21, "1e+21"},
      {-0.0, "-0"},
      {5e-324, "4.9406564584125e-324"},
      {9007199254740993.0, "9.007199254741e+15"},
      {123456789012345678.0, "1.2345678901235e+17"},
      {1e15, "1e+15"},
      {12345678901234.0, "12345678901234"},
      {123456789012345.0, "1.2345678901234e+14"},
      {-2.5, "-2.5"},
      {1e-7, "1e-07"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {std::nan(""), "NaN"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(ASValue(c.number).convertToString().c_str(), c.text) << c.text;
  }
}

TEST(ASValueText, EveryKindHasItsText) {
  ASValue undefined;
  // The cast selects the object constructor; a bare nullptr would fit the text constructor as
  // well.
  ASValue null(static_cast<ASObject*>(nullptr));
  smart_ptr<ASObject> plain = new ASObject(nullptr);
  ASValue object(plain.get());
  EXPECT_STREQ(undefined.convertToString().c_str(), "undefined");
  EXPECT_STREQ(null.convertToString().c_str(), "null");
  EXPECT_STREQ(ASValue(true).convertToString().c_str(), "true");
  EXPECT_STREQ(ASValue(false).convertToString().c_str(), "false");
  EXPECT_STREQ(object.convertToString().c_str(), "[object Object]");
  EXPECT_STREQ(ASValue("text").convertToString().c_str(), "text");
  // toString does not convert.
  EXPECT_STREQ(ASValue(2.0).toCStr(), "");
}

// Decimal texts as python3's float() reads them; hexadecimal and trailing text follow strtod's
// rule of "something consumed, nothing left".
TEST(ASValueNumber, TextParsesAsStrtodWithNothingLeftOver) {
  const double nan = std::nan("");
  // Blanks are accepted before a number but not after it, so " 7" is 7 and "7 " is NaN. Empty and
  // blank texts are NaN, not 0, because nothing was consumed. A number too large for a double,
  // such as "1e400", becomes infinity and is not treated as a failed parse.
  struct Case {
    const char* text;
    double number;
  } cases[] = {
      {"12", 12.0},  {" 7", 7.0},      {"1e3", 1000.0}, {"-0.5", -0.5},         {".5", 0.5},
      {"1.", 1.0},   {"0x1A", 26.0},   {"12px", nan},   {"", nan},              {" ", nan},
      {"7 ", nan},   {"inf", INFINITY}, {"1e400", INFINITY},
  };
  for (const Case& c : cases) {
    const double got = ASValue(c.text).toNumber();
    // NaN is unequal even to itself, so EXPECT_EQ could never pass for these rows.
    if (std::isnan(c.number)) {
      EXPECT_TRUE(std::isnan(got)) << "'" << c.text << "' gave " << got;
    } else {
      EXPECT_EQ(got, c.number) << "'" << c.text << "'";
    }
  }
}

TEST(ASValueNumber, ConversionsOfOtherKinds) {
  EXPECT_TRUE(std::isnan(ASValue().toNumber()));
  // Null gives NaN just as undefined does, not 0.
  EXPECT_TRUE(std::isnan(ASValue(static_cast<ASObject*>(nullptr)).toNumber()));
  EXPECT_EQ(ASValue(true).toNumber(), 1.0);
  smart_ptr<ASObject> plain = new ASObject(nullptr);
  EXPECT_TRUE(std::isnan(ASValue(plain.get()).toNumber())) << "\"[object Object]\" does not parse";
  EXPECT_EQ(ASValue(std::nan("")).toInt(), 0);
  // Cuts towards zero; rounding down would give -3.
  EXPECT_EQ(ASValue(-2.7).toInt(), -2);
  EXPECT_EQ(ASValue(1e300).toInt(), INT32_MAX) << "saturates instead of overflowing";
}

TEST(ASValueBool, TruthOfEveryKind) {
  smart_ptr<ASObject> plain = new ASObject(nullptr);
  // Text is judged by whether it is empty, not by its number, so "0" is true while 0.0 is false.
  // NaN counts as true, unlike in JavaScript.
  struct Case {
    ASValue value;
    bool truth;
    const char* why;
  } cases[] = {
      {ASValue(std::nan("")), true, "NaN is unequal to 0"},
      {ASValue(0.0), false, "zero"},
      {ASValue(""), false, "empty string"},
      {ASValue("0"), true, "non-empty string"},
      {ASValue(static_cast<ASObject*>(nullptr)), false, "null"},
      {ASValue(plain.get()), true, "object"},
      {ASValue(), false, "undefined"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.value.toBool(), c.truth) << c.why;
}

TEST(ASValueEquality, LooseEqualityTable) {
  smart_ptr<ASObject> a = new ASObject(nullptr);
  smart_ptr<ASObject> b = new ASObject(nullptr);
  const ASValue null(static_cast<ASObject*>(nullptr));
  // A bool meets a number as a bool but a string as a number. So true equals 5, though as numbers
  // 1 and 5 would differ, and false differs from "", though as bools they would match.
  struct Case {
    ASValue left;
    ASValue right;
    bool equal;
    const char* why;
  } cases[] = {
      {ASValue(true), ASValue(5.0), true, "5 converts to true"},
      {ASValue("1"), ASValue(true), true, "both as numbers"},
      {ASValue(), null, true, "undefined == null"},
      {null, ASValue(), true, "null == undefined"},
      {ASValue(std::nan("")), ASValue(std::nan("")), false, "NaN never equal"},
      {ASValue("1"), ASValue(1.0), true, "string as number"},
      {ASValue(1.0), ASValue("1"), true, "number vs string"},
      {ASValue("abc"), ASValue("ABC"), false, "case matters"},
      {ASValue("abc"), ASValue("abc"), true, "same text"},
      {ASValue(a.get()), ASValue(a.get()), true, "same object"},
      {ASValue(a.get()), ASValue(b.get()), false, "other object"},
      {ASValue(a.get()), ASValue(), false, "object vs undefined"},
      {ASValue(false), ASValue(""), false, "the empty string is NaN as a number"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.left == c.right, c.equal) << c.why;
}

TEST(ASValueString, SetStringReusesTheOwnedStringAndCopiesItsOwnText) {
  ASValue v;
  v.setString("a longer text than fits inline");
  // The address is kept to show that a later setString writes into the same String object. Because
  // of that reuse, the source text may lie inside the buffer being written, which the calls below
  // try out.
  const String* owned = &v.toString();
  v.setString("other");
  EXPECT_EQ(&v.toString(), owned) << "the owned string object is kept";
  v.setString("self assignment of a long text, longer than inline");
  v.setString(v.toCStr());
  EXPECT_STREQ(v.toCStr(), "self assignment of a long text, longer than inline");
  // The source starts 5 characters into the value's own text, past "self ", so source and
  // destination overlap.
  v.setString(v.toCStr() + 5);
  EXPECT_STREQ(v.toCStr(), "assignment of a long text, longer than inline");
  v.setString(v.toString());
  EXPECT_STREQ(v.toCStr(), "assignment of a long text, longer than inline");
}

TEST(ASValueString, PermanentStringsAreSharedOthersCopied) {
  // Declared before the values so that it is destroyed after them, because a shared value points
  // at the cache's own string.
  PermanentStringCache cache;
  const String* interned = cache.get("shared name");
  ASValue shared;
  shared.setString(*interned);
  EXPECT_EQ(shared.kind(), ASValue::kSharedString);
  EXPECT_EQ(&shared.toString(), interned);
  ASValue copied;
  copied.setString(String("plain"));
  EXPECT_EQ(copied.kind(), ASValue::kOwnedString);
  // Each copy gets its own String, so changing one cannot alter the other.
  ASValue assigned = copied;
  EXPECT_NE(&assigned.toString(), &copied.toString()) << "copies own their text";
}

TEST(ASValueCopy, FlagsTravelWithTheValueAndReferencesAreCounted) {
  smart_ptr<ASObject> object = new ASObject(nullptr);
  ASValue v(object.get());
  v.setFlags(kReadOnly);
  // One reference is held by the smart pointer and one by v. The copy makes it 3, and overwriting
  // the copy with a number brings it back to 2.
  EXPECT_EQ(object->refCount(), 2);
  ASValue copy = v;
  EXPECT_EQ(copy.flags(), kReadOnly);
  EXPECT_EQ(object->refCount(), 3);
  copy.setNumber(1);
  EXPECT_EQ(object->refCount(), 2);
  // With the method missing the value becomes null and does not keep half a pair.
  v.setBoundMethod(object.get(), nullptr);
  EXPECT_TRUE(v.isNull()) << "a bound method needs both objects";
}

// Runs all 25 pairings of five source kinds with five target kinds, since assignment must release
// what the target held before taking over the new kind.
TEST(ASValueCopy, AssignmentBetweenKindsTakesKindValueAndFlags) {
  smart_ptr<ASObject> held = new ASObject(nullptr);
  smart_ptr<ASObject> given = new ASObject(nullptr);
  struct Source {
    std::function<void(ASValue*)> set;
    uint8_t flags;
    const char* text;
  };
  const Source sources[] = {{[](ASValue* v) { v->setUndefined(); }, 0, "undefined"},
                            {[](ASValue* v) { v->setBool(true); }, kReadOnly, "true"},
                            {[](ASValue* v) { v->setNumber(2.5); }, kNotEnumerated, "2.5"},
                            {[&](ASValue* v) { v->setObject(given.get()); }, 0, "[object Object]"},
                            {[](ASValue* v) { v->setString("text"); }, kReadOnly, "text"}};
  const std::function<void(ASValue*)> targets[] = {
      [](ASValue*) {}, [](ASValue* v) { v->setBool(false); }, [](ASValue* v) { v->setNumber(1.0); },
      [&](ASValue* v) { v->setObject(held.get()); }, [](ASValue* v) { v->setString("old"); }};
  for (const Source& s : sources) {
    ASValue source;
    s.set(&source);
    source.setFlags(s.flags);
    // The bound is the number of entries in targets and has to change with it.
    for (int t = 0; t < 5; ++t) {
      ASValue value;
      targets[t](&value);
      // Both flags are set first, so a source without flags shows whether old ones are cleared.
      value.setFlags(kNotEnumerated | kReadOnly);
      value = source;
      const std::string why = std::to_string(t) + " <- " + s.text;
      EXPECT_STREQ(value.convertToString().c_str(), s.text) << why;
      EXPECT_EQ(value.flags(), s.flags) << why;
      // The count returns to 1 after each assignment, whether or not the target had held this
      // object.
      EXPECT_EQ(held->refCount(), 1) << why << ": the replaced object's reference is dropped";
      // Construction from a value is checked separately from assignment.
      ASValue copied(source);
      EXPECT_EQ(copied.flags(), s.flags) << why << ": a copy takes the flags";
    }
  }
  EXPECT_EQ(given->refCount(), 1) << "the copies let it go";
}

class ASValueProperty : public RuntimeTest {};

// recordingNative stores the argument count in the result, so 42 has to be written after it.
void answerFortyTwo(const FunctionCall& call) {
  testing::recordingNative(call);
  call.result->setNumber(42);
}

TEST_F(ASValueProperty, AssignmentReadsABoundPropertyAndCopiesAnUnboundOne) {
  smart_ptr<ASObject> getter = testing::makeNative(nullptr, answerFortyTwo);
  smart_ptr<ASObject> target = new ASObject(nullptr);
  smart_ptr<ASProperty> property = new ASProperty(ASValue(getter.get()), ASValue());
  ASValue bound;
  bound.setProperty(property.get(), target.get());
  // Copying a bound property runs its getter on the bound target and keeps the answer, so the new
  // value is a plain number with no link to the property.
  ASValue read = bound;
  EXPECT_EQ(read.kind(), ASValue::kNumber);
  EXPECT_EQ(read.toNumber(), 42);
  EXPECT_EQ(testing::lastCall().thisObject, target.get());
  EXPECT_EQ(testing::lastCall().name, "get");
  ASValue unbound;
  unbound.setProperty(property.get(), nullptr);
  // Without a target there is nothing to run the getter on, so the property itself is copied.
  ASValue copy = unbound;
  EXPECT_EQ(copy.kind(), ASValue::kProperty);
  EXPECT_EQ(copy.toProperty(), property.get());
  EXPECT_EQ(ASValue(42.0) == bound, true) << "a property is read before comparing";
}

TEST_F(ASValueProperty, AccessorPairsCopyAsPairsWithoutReferences) {
  smart_ptr<ASObject> getter = testing::makeNative(nullptr, answerFortyTwo);
  ASValue pair;
  pair.setGetter(getter.get());
  // Taken after setGetter, so the later comparison measures the copy alone. As pairs do not keep
  // their functions alive, the smart pointer must outlive them.
  const int32_t count = getter->refCount();
  ASValue copy = pair;
  EXPECT_EQ(copy.kind(), ASValue::kAccessorPair);
  EXPECT_EQ(copy.getterFunction(), getter.get());
  EXPECT_EQ(getter->refCount(), count);
  ASValue out;
  // The getter can be called with a null object as its target.
  EXPECT_TRUE(copy.callGetter(nullptr, &out));
  EXPECT_EQ(out.toNumber(), 42);
  EXPECT_FALSE(copy.callSetter(nullptr, out)) << "no setter half";
}

}  // namespace
}  // namespace flinta
