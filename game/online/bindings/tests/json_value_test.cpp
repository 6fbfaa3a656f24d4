// The package mechanism and "Online.Json" as a script sees them: classes in their packages, the
// constants on the class object, Value's methods one table of edge cases, asObject's conversion
// and its depth limit.

#include <gtest/gtest.h>

#include <json/json.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/online/bindings/json_classes.h"
#include "game/online/bindings/tests/online_bindings_test_support.h"
#include "libs/flinta/player_string.h"

namespace {

using namespace online_bindings_test;

// Drives script-visible Value objects from two sides: script calls go through Call and CallValue,
// which show what a movie would see, while ValueOf and JsonText reach the wrapped Json::Value
// directly. A typical case seeds a value from JSON text, calls methods by name, then compares both
// the answers and the JSON left behind. The native view matters because a script call can show 5
// where the stored value is the real 5.0. The last test builds its value by hand, since its
// subject is nesting depth.
class JsonValueTest : public OnlineBindingsTest {
 protected:
  // A Value holding the JSON text's value.
  flinta::smart_ptr<flinta::ASObject> ValueOf(const char* text) {
    flinta::smart_ptr<flinta::ASObject> value = New("Online.Json", "Value");
    Json::Value json;
    // A null text skips the parser, so the object is given a default Json::Value, which is JSON
    // null.
    if (text != nullptr) {
      Json::CharReaderBuilder builder;
      std::string errors;
      std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
      // EXPECT is used because gtest's ASSERT returns without a value and cannot compile in a
      // function that returns one; after a parse error the test goes on with whatever json then
      // holds.
      EXPECT_TRUE(reader->parse(text, text + std::strlen(text), &json, &errors)) << text;
    }
    // The cast is unchecked, so New must have answered a JsonValueObject. The assignment copies,
    // which lets the local json go at the end of this method.
    static_cast<JsonValueObject*>(value.get())->value() = json;
    return value;
  }
  std::string JsonText(flinta::ASObject* value) {
    Json::StreamWriterBuilder builder;
    // Without indentation JsonCpp writes one line with no spaces, so expected texts can be as
    // compact as [1,[2]]. Reals keep their point, which tells 5.0 from 5.
    builder["indentation"] = "";
    return Json::writeString(builder, static_cast<JsonValueObject*>(value)->value());
  }
};

// The reference of the package-name hash: 5381, each byte from the last to the first multiplied
// in by 33 and exclusive-ored, capitals folded, low 23 bits.
uint32_t ReferenceHash(const char* text) {
  // Unsigned arithmetic wraps, and the low 23 bits never depend on higher ones, so one mask at the
  // end is enough. For "A": folded to 97, 5381 * 33 = 177573, and 177573 ^ 97 = 177604. The empty
  // text stays 5381.
  uint32_t hash = 5381;
  // The index runs one ahead of the byte it reads because size_t cannot go below zero to end the
  // loop.
  for (size_t i = std::strlen(text); i > 0; --i) {
    // Where plain char is signed, a byte above 127 would extend its sign into the upper bits of
    // the exclusive-or.
    unsigned char c = static_cast<unsigned char>(text[i - 1]);
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    hash = (hash * 33) ^ c;
  }
  return hash & 0x7FFFFF;
}

TEST_F(JsonValueTest, PackagesHoldTheirClassesInOrderUnderTheirHashedNames) {
  struct Expected {
    const char* package;
    std::vector<const char*> classes;
  };
  const Expected expected[] = {{"Online.Json", {"JsonConst", "Value"}}, {"Online.Utils", {"Dialog"}}};
  for (const Expected& e : expected) {
    for (const char* name : e.classes) EXPECT_NE(Class(e.package, name), nullptr) << e.package << "." << name;
  }
  // Case-insensitive names of one hash.
  for (const char* name : {"Online.Json", "ONLINE.JSON", "online.json", "Online.SocialFramework"}) {
    EXPECT_EQ(flinta::String(name).cachedHash(), ReferenceHash(name)) << name;
  }
  EXPECT_EQ(ReferenceHash("Online.Json"), ReferenceHash("oNLINE.jSON"));
  // A second player gets classes of its own.
  flinta::smart_ptr<flinta::Player> second = new flinta::Player(flinta::playerContext());
  // The lambda adds each package it is handed to the second player's engine, so the lookups below
  // search that player and not the fixture's.
  RegisterNativePackages(second.get(), [&](flinta::ASPackage* package) { second->as3Engine().addPackage(package); });
  // A null here would also differ from the first player's class and let the next comparison pass
  // without proving anything.
  ASSERT_NE(FindNativeClass(second.get(), "Online.Json", "Value"), nullptr);
  EXPECT_NE(FindNativeClass(second.get(), "Online.Json", "Value"), Class("Online.Json", "Value"));
}

TEST_F(JsonValueTest, ConstantsAreOnTheClassObjectOnly) {
  flinta::ASClass* constants = Class("Online.Json", "JsonConst");
  ASSERT_NE(constants, nullptr);
  const char* names[] = {"NULL_VALUE",   "INT_VALUE",     "UINT_VALUE",  "REAL_VALUE",
                         "STRING_VALUE", "BOOLEAN_VALUE", "ARRAY_VALUE", "OBJECT_VALUE"};
  // A name's position in the array is its expected number, from 0 for NULL_VALUE to 7 for
  // OBJECT_VALUE, the order of JsonCpp's own ValueType. Reordering the names breaks the check.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(Member(constants, names[i]), std::to_string(i)) << names[i];
  flinta::smart_ptr<flinta::ASObject> instance = New("Online.Json", "JsonConst");
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(Member(instance.get(), "OBJECT_VALUE"), "missing");
  // Methods are reachable on the class object, whose this wraps nothing.
  flinta::ASClass* value = Class("Online.Json", "Value");
  EXPECT_EQ(JsonText(CallValue(value, "CreateValueOfType", {N(7)}).toObject()), "{}");
  // The answer is undefined, not the 0 that asInt gives for a Value holding a text.
  EXPECT_EQ(Call(value, "asInt"), "undefined");
}

TEST_F(JsonValueTest, CreateValueOfTypeGivesTheEmptyValueOfEachCode) {
  flinta::ASClass* value = Class("Online.Json", "Value");
  // Paired by position with codes below. Codes 1 and 2 both print 0, code 3 prints 0.0 because it
  // makes a real, and the codes outside 0 to 7 (8 and -1) give null.
  const char* expected[] = {"null", "0", "0", "0.0", "\"\"", "false", "[]", "{}", "null", "null"};
  const double codes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, -1};
  for (int i = 0; i < 10; ++i) {
    flinta::ASValue made = CallValue(value, "CreateValueOfType", {N(codes[i])});
    ASSERT_NE(made.toObject(), nullptr) << codes[i];
    EXPECT_EQ(JsonText(made.toObject()), expected[i]) << "code " << codes[i];
  }
}

// The steps of a row run in order on one Value, so a later step sees what the earlier ones stored.
// In results, a String is written with its quotes and a call that returns nothing is "undefined".
struct Step {
  const char* member;
  std::vector<flinta::ASValue> arguments;
  const char* result;  // what the call answers
};
struct Row {
  const char* why;
  const char* start;  // JSON text, null for a new Value
  std::vector<Step> steps;
  const char* after;  // the value's JSON afterwards
};

TEST_F(JsonValueTest, MethodsFollowTheirTable) {
  // Some results are derived. 4294967297.5 truncates to 2^32 + 1, whose low 32 bits are 1. The
  // nearest single to 0.1 shows as 0.100000001, while the stored double is untouched. In the last
  // row the final "null" is how JsonCpp writes a NaN real, not a null value. In the setByIndex row
  // the array is thrown away and replaced by an object whose one member has the empty name.
  const Row rows[] = {
      {"a new Value tests as array and object, of size 0", nullptr,
       {{"isArray", {}, "true"}, {"isObject", {}, "true"}, {"isNull", {}, "true"}, {"size", {}, "0"}}, "null"},
      {"setIntValue stores a real", nullptr, {{"setIntValue", {N(5)}, "undefined"}, {"isDouble", {}, "true"},
       {"isInt", {}, "false"}, {"asInt", {}, "5"}}, "5.0"},
      {"NaN and undefined do not convert", "7", {{"setValue", {N(std::nan(""))}, "undefined"},
       {"setValue", {flinta::ASValue()}, "undefined"}, {"setValue", {}, "undefined"}}, "7"},
      {"setValue of texts, booleans and numbers", nullptr, {{"setValue", {S("x")}, "undefined"}, {"asString", {}, "\"x\""},
       {"setValue", {B(true)}, "undefined"}, {"asString", {}, "\"true\""}, {"asInt", {}, "1"}}, "true"},
      {"setByIndex on an array names the member by text", "[1,2]", {{"setByIndex", {N(0), S("a")}, "undefined"}},
       "{\"\":\"a\"}"},
      {"asString of an int, asInt of a text", "12", {{"asString", {}, "\"\""}}, "12"},
      {"asInt of a text is 0", "\"12\"", {{"asInt", {}, "0"}, {"asBool", {}, "true"}, {"size", {}, "0"}}, "\"12\""},
      {"reals truncate toward zero", "-2.5", {{"asInt", {}, "-2"}, {"asFloat", {}, "-2.5"}, {"isNumeric", {}, "true"}},
       "-2.5"},
      {"asFloat rounds to single precision", "0.1", {{"asFloat", {}, "0.100000001"}}, "0.10000000000000001"},
      {"reals beyond 32 bits wrap", "4294967297.5", {{"asInt", {}, "1"}}, "4294967297.5"},
      {"append to null makes an array of the real", nullptr, {{"append", {N(3)}, "undefined"}, {"size", {}, "1"}},
       "[3.0]"},
      {"append to a text changes nothing", "\"t\"", {{"append", {N(3)}, "undefined"}}, "\"t\""},
      {"append of something that does not convert stores null", "[]", {{"append", {flinta::ASValue()}, "undefined"}},
       "[null]"},
      {"setByStringKey replaces a non-object", "[1]", {{"setByStringKey", {S("k"), N(1)}, "undefined"},
       {"setByStringKey", {S("n"), flinta::ASValue()}, "undefined"}}, "{\"k\":1.0,\"n\":null}"},
      {"empty containers are false", "{}", {{"asBool", {}, "false"}, {"isObject", {}, "true"}, {"isArray", {}, "false"}},
       "{}"},
      {"setStringValue of a number stores the empty text", "1", {{"setStringValue", {N(4)}, "undefined"}}, "\"\""},
      {"setIntValue of nothing stores NaN", "1", {{"setIntValue", {}, "undefined"}, {"asInt", {}, "0"}}, "null"},
  };
  for (const Row& row : rows) {
    // Each row starts from a new Value, so rows can be added or moved without affecting one
    // another.
    flinta::smart_ptr<flinta::ASObject> value = ValueOf(row.start);
    for (const Step& step : row.steps) {
      EXPECT_EQ(Call(value.get(), step.member, step.arguments), step.result) << row.why << ": " << step.member;
    }
    EXPECT_EQ(JsonText(value.get()), row.after) << row.why;
  }
}

TEST_F(JsonValueTest, UnsignedValuesReadTheirBitsAsSigned) {
  flinta::smart_ptr<flinta::ASObject> value = ValueOf(nullptr);
  // The unsigned literal selects JsonCpp's unsigned constructor, so the stored kind is an unsigned
  // integer with all 32 bits set. Read as signed, those bits are -1; as a single it rounds up to
  // 4294967296.
  static_cast<JsonValueObject*>(value.get())->value() = Json::Value(4294967295u);
  EXPECT_EQ(Call(value.get(), "isUInt"), "true");
  EXPECT_EQ(Call(value.get(), "isIntegral"), "true");
  EXPECT_EQ(Call(value.get(), "asInt"), "-1");
  EXPECT_EQ(Call(value.get(), "asFloat"), "4.2949673e+09");
}

TEST_F(JsonValueTest, LookupsByKindOfKeyAnswerCopies) {
  struct Lookup {
    const char* start;
    flinta::ASValue key;
    const char* found;
  };
  // Both getters run on each row and must agree, so the kind of the key decides and not the
  // method's name. A text does not index an array, a number does not find a member, and a key that
  // finds nothing still answers a Value, one holding null.
  const Lookup lookups[] = {
      {"{\"name\":\"n\"}", S("name"), "\"n\""}, {"[0,1,\"two\"]", N(2), "\"two\""},
      {"[0,1]", N(5), "null"},                  {"[0,1]", N(-1), "null"},
      {"[0,1]", S("0"), "null"},                {"{\"\":1}", N(0), "null"},
      {"[7]", N(std::nan("")), "null"},         {"[7]", flinta::ASValue(), "null"},
  };
  for (const Lookup& lookup : lookups) {
    flinta::smart_ptr<flinta::ASObject> value = ValueOf(lookup.start);
    for (const char* member : {"getByStringKey", "getByIndex"}) {
      flinta::ASValue found = CallValue(value.get(), member, {lookup.key});
      ASSERT_NE(found.toObject(), nullptr) << lookup.start;
      EXPECT_EQ(JsonText(found.toObject()), lookup.found) << lookup.start << " " << member;
      // A copy: changing it leaves the source as it was.
      CallValue(found.toObject(), "setValue", {S("changed")});
    }
    // Comparing with a fresh parse also catches a lookup that inserts: JsonCpp's non-const
    // operator[] adds a null for a key it does not find.
    EXPECT_EQ(JsonText(value.get()), JsonText(ValueOf(lookup.start).get()));
  }
  // A Value given to setValue is copied, also when it is the value itself.
  flinta::smart_ptr<flinta::ASObject> array = ValueOf("[1,[2]]");
  flinta::smart_ptr<flinta::ASObject> target = ValueOf(nullptr);
  CallValue(target.get(), "setValue", {O(array.get())});
  // The argument is the array being grown, so its two elements have to be copied before the
  // append. The new third element is [1,[2]], and target, filled earlier, keeps two elements.
  CallValue(array.get(), "append", {O(array.get())});
  EXPECT_EQ(JsonText(target.get()), "[1,[2]]");
  EXPECT_EQ(JsonText(array.get()), "[1,[2],[1,[2]]]");
  flinta::ASValue elements = CallValue(array.get(), "asArray", {});
  ASSERT_NE(elements.toObject(), nullptr);
  EXPECT_EQ(static_cast<flinta::ASArray*>(elements.toObject())->size(), 3);
  // An object has no elements to give, and the answer is an empty array instead of null. The
  // temporary Value lives until the end of the full expression, so the raw pointer stays good
  // during the call.
  EXPECT_EQ(Call(ValueOf("{\"a\":1}").get(), "asArray"), "[]");
}

TEST_F(JsonValueTest, AsObjectBuildsPlainObjects) {
  // A JSON null arrives in the script as an empty object, both inside an array and as a member.
  EXPECT_EQ(Call(ValueOf("{\"a\": [1, \"x\", null], \"b\": null}").get(), "asObject"), "{\"a\":[1,\"x\",{}],\"b\":{}}");
  // At the top level an array still has to become an object: its elements go in turn to the empty
  // name, so 1 and 2 are overwritten by 3.
  EXPECT_EQ(Call(ValueOf("[1, 2, 3]").get(), "asObject"), "{\"\":3}") << "the last element wins";
  EXPECT_EQ(Call(ValueOf("42").get(), "asObject"), "{}");
  // JsonCpp keeps members sorted by name, hence o, s, t whatever the order of the text.
  EXPECT_EQ(Call(ValueOf("{\"t\":true,\"s\":\"y\",\"o\":{\"n\":-1.5}}").get(), "asObject"),
            "{\"o\":{\"n\":-1.5},\"s\":\"y\",\"t\":true}");
}

TEST_F(JsonValueTest, AsObjectStopsAtItsDepth) {
  // 100,000 nested arrays, built without the parser (which refuses such depths).
  constexpr int kDepth = 100000;
  flinta::smart_ptr<flinta::ASObject> value = New("Online.Json", "Value");
  Json::Value& root = static_cast<JsonValueObject*>(value.get())->value();
  root = Json::Value(Json::objectValue);
  Json::Value* level = &root["deep"];
  for (int i = 0; i < kDepth; ++i) {
    *level = Json::Value(Json::arrayValue);
    // append answers a reference to the new null, which the next round turns into an array. Only
    // the innermost array is ever changed, so the pointer stays good. The loop leaves 100,000
    // arrays with a null in the last.
    level = &level->append(Json::Value());
  }
  flinta::ASValue object = CallValue(value.get(), "asObject", {});
  ASSERT_NE(object.toObject(), nullptr);
  // Count the levels the script sees: arrays down to the limit, then an empty object.
  int depth = 0;
  flinta::ASValue walk;
  object.toObject()->getMember(flinta::StringI(flinta::String("deep")), &walk);
  while (walk.toObject() != nullptr && walk.toObject()->is(flinta::kClassArray)) {
    ++depth;
    // The element goes to a second value first, so walk still holds the array while it is being
    // read.
    flinta::ASValue next;
    static_cast<flinta::ASArray*>(walk.toObject())->getAt(0, &next);
    walk = next;
  }
  // The outer object takes one level itself. With a limit of 4 the script would see that object,
  // three arrays and then the empty object.
  EXPECT_EQ(depth, kJsonScriptDepth - 1);
  ASSERT_NE(walk.toObject(), nullptr);
  EXPECT_EQ(walk.toObject()->memberCount(), 0);
  // JsonCpp frees nested values recursively: flatten before the value goes.
  for (int i = 0; i < kDepth / 1000; ++i) {
    Json::Value* cut = &root["deep"];
    // Round 0 walks 99,000 levels down and cuts there, freeing 1,000 arrays; round 1 cuts at
    // 98,000, and the last round cuts at "deep" itself. No single release then recurses much
    // deeper than 1,000 levels. The array and size tests end the walk early at a level that is
    // already cut.
    for (int j = 0; j < kDepth - (i + 1) * 1000 && cut->isArray() && cut->size() > 0; ++j) cut = &(*cut)[0];
    *cut = Json::Value();
  }
}

}  // namespace
