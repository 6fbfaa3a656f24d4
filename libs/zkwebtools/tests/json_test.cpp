// The JSON reader and writer: the edge cases, hostile input, and python3's json as the outside
// judge of every text the writer makes.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "libs/zkwebtools/json.h"

namespace zkwebtools {
namespace {

// A record reading and writing itself through name-value pairs.
struct Player {
  int32_t level = 0;
  std::string name;
  double score = 0;
  OptionalArgument<std::string> clan;
  int32_t read(const JsonReader& reader) {
    int32_t code = reader >> ByName("level", level);
    if (code == kResultOk) code = reader >> ByName("name", name);
    if (code == kResultOk) code = reader >> ByName("score", score);
    if (code == kResultOk) code = reader.read(ByName("clan", clan));
    return code;
  }
  int32_t write(JsonWriter& writer) const {
    int32_t code = writer << ByName("level", level);
    if (code == kResultOk) code = writer << ByName("name", name);
    if (code == kResultOk) code = writer << ByName("score", score);
    if (code == kResultOk) code = writer << ByName("clan", clan);
    return code;
  }
};

TEST(ZkJson, ReaderTable) {
  struct Case {
    const char* why;
    const char* text;
    const char* member;
    const char* as;  // int, uint, double, bool, string
    int32_t expected;
  };
  const Case cases[] = {
      {"1 as int", R"({"a":1})", "a", "int", kResultOk},
      {"1 as unsigned", R"({"a":1})", "a", "uint", kResultOk},
      {"1 as double", R"({"a":1})", "a", "double", kResultOk},
      {"1 as string is the wrong type", R"({"a":1})", "a", "string", kErrorInvalidArgument},
      {"null member", R"({"a":null})", "a", "int", kErrorWrongState},
      {"4000000000 does not fit an int", R"({"a":4000000000})", "a", "int", kErrorInvalidArgument},
      {"4000000000 fits an unsigned", R"({"a":4000000000})", "a", "uint", kResultOk},
      {"-1 is no unsigned", R"({"a":-1})", "a", "uint", kErrorInvalidArgument},
      {"2^64 is no integer", R"({"a":18446744073709551616})", "a", "int", kErrorInvalidArgument},
      {"-2^63 is no int", R"({"a":-9223372036854775808})", "a", "int", kErrorInvalidArgument},
      {"a real is no int", R"({"a":1.5})", "a", "int", kErrorInvalidArgument},
      {"true", R"({"a":true})", "a", "bool", kResultOk},
      {"1 is no bool", R"({"a":1})", "a", "bool", kErrorInvalidArgument},
      {"a string", R"({"a":"x"})", "a", "string", kResultOk},
      {"an object is no string", R"({"a":{}})", "a", "string", kErrorInvalidArgument},
      {"comments are collected", "{/* [[[ */ \"a\": 3 // ]]]\n}", "a", "int", kResultOk},
  };
  for (const Case& c : cases) {
    JsonReader reader(c.text);
    ASSERT_EQ(reader.IsValid(), 1) << c.why;
    const JsonReader member = reader[c.member];
    const std::string as = c.as;
    int32_t code;
    if (as == "int") {
      int32_t value;
      code = member.read(value);
    } else if (as == "uint") {
      uint32_t value;
      code = member.read(value);
    } else if (as == "double") {
      double value;
      code = member.read(value);
    } else if (as == "bool") {
      bool value;
      code = member.read(value);
    } else {
      std::string value;
      code = member.read(value);
    }
    EXPECT_EQ(code, c.expected) << c.why;
  }
}

TEST(ZkJson, HostileInputIsAnswered) {
  const std::string deep = std::string(1001, '[') + std::string(1001, ']');
  JsonReader reader;
  EXPECT_EQ(reader.parse(deep), kErrorInvalidArgument) << "1001 brackets";
  EXPECT_EQ(reader.IsValid(), 0);
  const std::string at = std::string(256, '[') + std::string(256, ']');
  EXPECT_EQ(reader.parse(at), kResultOk) << "256 is the default bound";
  EXPECT_EQ(reader.parse("[" + at + "]"), kErrorInvalidArgument);
  EXPECT_EQ(reader.parse("[" + at + "]", 300), kResultOk) << "the bound is a setting";
  EXPECT_EQ(reader.parse(std::string(2000, '[') , 5000), kErrorInvalidArgument) << "settings stay below JsonCpp's own";
  // Brackets hidden in comments still count as the parser sees them: a comment cannot hide depth.
  std::string hidden;
  for (int i = 0; i < 1001; ++i) hidden += "[//]\n";
  EXPECT_EQ(reader.parse(hidden), kErrorInvalidArgument);
  std::string inStrings = "[";
  for (int i = 0; i < 1001; ++i) inStrings += "\"[\",";
  inStrings += "1]";
  EXPECT_EQ(reader.parse(inStrings), kResultOk) << "brackets in strings do not count";
  EXPECT_EQ(reader.parse(static_cast<const char*>(nullptr)), kErrorInvalidArgument);
  EXPECT_EQ(reader.parse("{\"a\":"), kErrorInvalidArgument);
  EXPECT_EQ(JsonReader("nonsense").IsValid(), 0);
  EXPECT_EQ(JsonReader(static_cast<const char*>(nullptr)).IsValid(), 0);
}

TEST(ZkJson, AccessAndIteration) {
  JsonReader object(R"({"a":1,"list":[10,20]})");
  int32_t value = 0;
  EXPECT_EQ(object >> ByName("b", value), kErrorInvalidArgument) << "missing member";
  EXPECT_EQ(JsonReader() >> ByName("a", value), kErrorWrongState) << "null reader";
  EXPECT_EQ(object >> ByName("a", value), kResultOk);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(JsonReader().IsObject(), 1);
  EXPECT_EQ(JsonReader().IsValid(), 0);
  EXPECT_EQ(JsonReader("{}").IsObject(), 1);
  const JsonReader list = object["list"];
  EXPECT_EQ(list.size(), 2u);
  EXPECT_EQ(list[2].IsValid(), 0) << "index 2 of two elements";
  EXPECT_EQ(list["a"].IsValid(), 0) << "a member of an array";
  EXPECT_EQ(object[0u].IsValid(), 0) << "an element of an object";
  EXPECT_EQ(object[static_cast<const char*>(nullptr)].IsValid(), 0);
  EXPECT_EQ(list.read(IndexedValue<int32_t>{1, value}), kResultOk);
  EXPECT_EQ(value, 20);
  EXPECT_EQ(list.read(IndexedValue<int32_t>{2, value}), kErrorInvalidArgument);
  std::string names;
  for (auto it = object.begin(); it != object.end(); ++it) names += it.GetName() + std::to_string(it.GetIndex()) + ",";
  EXPECT_EQ(names, "a-1,list-1,");
  std::string indices;
  for (auto it = list.begin(); it != list.end(); it++) {
    int32_t element = 0;
    (*it).read(element);
    indices += std::to_string(it.GetIndex()) + ":" + std::to_string(element) + ",";
  }
  EXPECT_EQ(indices, "0:10,1:20,");
  EXPECT_TRUE(JsonReader("5").begin() == JsonReader("5").end());
  EXPECT_EQ(object.ToString(), "{\"a\":1,\"list\":[10,20]}\n");
}

TEST(ZkJson, WriterTable) {
  JsonWriter inserted;
  EXPECT_EQ(inserted.insert("n", 5), kResultOk);
  EXPECT_EQ(inserted.ToString(), "{\"n\":5}\n");
  JsonWriter appended;
  EXPECT_EQ(appended.append(1), kResultOk);
  EXPECT_EQ(appended.append("two"), kResultOk);
  EXPECT_EQ(appended.ToString(), "[1,\"two\"]\n");
  EXPECT_EQ(appended.insert(static_cast<const char*>(nullptr), 1), kErrorInvalidArgument);

  JsonWriter variants;
  EXPECT_EQ(variants.write(Variant("[1,2]\n", Variant::kJson)), kResultOk);
  EXPECT_EQ(variants.ToString(), "[1,2]\n");
  EXPECT_EQ(variants.write(Variant("[1,", Variant::kJson)), kErrorInvalidArgument);
  EXPECT_EQ(variants.write(Variant()), kErrorInvalidArgument);

  // Non-finite reals would not parse again: refused, the node unchanged.
  JsonWriter real;
  real.write(1.5);
  for (double bad : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_EQ(real.write(bad), kErrorInvalidArgument);
    EXPECT_EQ(real.ToString(), "1.5\n");
  }
  JsonWriter failing;
  EXPECT_EQ(failing.insert("x", std::numeric_limits<double>::infinity()), kErrorInvalidArgument);
  EXPECT_EQ(failing.ToString(), "null\n") << "no member for a failed insert";

  // A writer on a member writes into its parent's tree.
  JsonWriter parent;
  parent.write(7);
  {
    JsonWriter child(parent, "inner");
    child.insert("k", true);
  }
  EXPECT_EQ(parent.ToString(), "{\"inner\":{\"k\":true}}\n");
}

TEST(ZkJson, VariantsKeepSignAndValue) {
  JsonReader reader(R"({"neg":-5,"big":4000000000,"real":2.5,"flag":true,"text":"t","obj":{"x":[1]}})");
  VariantMap map;
  const char* none[] = {"unused"};
  ASSERT_EQ(reader.read(ExcludeItems(none, none + 1, map)), kResultOk);
  EXPECT_EQ(Lookup(map, "neg").GetKind(), Variant::kSigned);
  EXPECT_EQ(Lookup(map, "neg").GetText(), "-5");
  EXPECT_EQ(Lookup(map, "big").GetKind(), Variant::kUnsigned);
  EXPECT_EQ(Lookup(map, "real").GetText(), "2.50");
  EXPECT_EQ(Lookup(map, "real").GetKind(), Variant::kReal);
  EXPECT_EQ(Lookup(map, "flag").GetText(), "true");
  EXPECT_EQ(Lookup(map, "flag").GetKind(), Variant::kBool);
  EXPECT_EQ(Lookup(map, "obj").GetText(), "{\"x\":[1]}\n");
  EXPECT_EQ(Lookup(map, "absent").IsSet(), 0);
  JsonWriter writer;
  ASSERT_EQ(writer.write(map), kResultOk);
  EXPECT_EQ(writer.ToString(), "{\"big\":4000000000,\"flag\":true,\"neg\":-5,\"obj\":{\"x\":[1]},\"real\":2.5,\"text\":\"t\"}\n");
  std::string text;
  EXPECT_EQ(Variant("s").GetString(text), kResultOk);
  EXPECT_EQ(Variant("1", Variant::kSigned).GetString(text), kErrorInvalidArgument);
  EXPECT_EQ(Variant(static_cast<const char*>(nullptr)).IsSet(), 0);
}

TEST(ZkJson, ExcludeItemsIntoBothTargets) {
  JsonReader reader(R"({"a":1,"b":2,"c":[3]})");
  const char* excluded[] = {"a", "b"};
  KeyValueList list;
  list.Set("c", "old");
  ASSERT_EQ(reader.read(ExcludeItems(excluded, excluded + 2, list)), kResultOk);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list["c"], "[3]\n") << "Set replaces";
  VariantMap map;
  map["c"] = Variant("kept");
  ASSERT_EQ(reader.read(ExcludeItems(excluded, excluded + 2, map)), kResultOk);
  EXPECT_EQ(map.size(), 1u);
  EXPECT_EQ(map["c"].GetText(), "kept") << "the map never replaces";
  const char* withNull[] = {nullptr};
  EXPECT_EQ(reader.read(ExcludeItems(withNull, withNull + 1, list)), kErrorInvalidArgument);
  EXPECT_EQ(reader.read(ExcludeItems<KeyValueList>(nullptr, nullptr, list)), kErrorInvalidArgument);
  EXPECT_EQ(JsonReader("[1]").read(ExcludeItems(excluded, excluded + 2, list)), kErrorWrongState);
  // Unknown members survive a round trip through the list.
  JsonWriter writer;
  ASSERT_EQ(writer.write(list), kResultOk);
  EXPECT_EQ(writer.ToString(), "{\"c\":[3]}\n");
}

TEST(ZkJson, RecordRoundTripJudgedByPython) {
  Player player;
  player.level = -3;
  player.name = "Ünïcode \"quoted\" \\ \x01";
  player.score = 1e300;
  player.clan.value = "gang";
  player.clan.set = true;
  JsonWriter writer;
  ASSERT_EQ(writer.write(player), kResultOk);
  const std::string text = writer.ToString();

  char path[] = "/tmp/zkwebtools-json-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fd);
  const std::string check = std::string("python3 -c 'import json,sys; v=json.load(open(sys.argv[1])); ") +
                            "sys.exit(0 if v[\"level\"]==-3 and v[\"score\"]==1e300 and v[\"clan\"]==\"gang\" else 1)' " +
                            path;
  EXPECT_EQ(std::system(check.c_str()), 0) << text;
  unlink(path);

  Player back;
  ASSERT_EQ(JsonReader(text).read(back), kResultOk);
  EXPECT_EQ(back.level, -3);
  EXPECT_EQ(back.name, player.name);
  EXPECT_EQ(back.score, 1e300);
  EXPECT_TRUE(back.clan.set);
  Player withoutClan;
  ASSERT_EQ(JsonReader(R"({"level":1,"name":"n","score":0})").read(withoutClan), kResultOk);
  EXPECT_FALSE(withoutClan.clan.set) << "an optional member may be missing";
  RequiredArgument<int32_t> required;
  JsonWriter unset;
  EXPECT_EQ(unset << ByName("r", required), kErrorInvalidArgument);
  EXPECT_EQ(JsonReader("7").read(required), kResultOk);
  EXPECT_TRUE(required.set);
}

}  // namespace
}  // namespace zkwebtools
