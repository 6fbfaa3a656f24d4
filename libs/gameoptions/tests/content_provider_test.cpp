/*
 * Checks a store of named option values that keeps a separate table for each type, and the value
 * type used for specifications. Setters return whether the name was already there, not whether the
 * store worked, and the tests use that result to detect insertions. JSON values are sorted into
 * the tables by their own type, and values that do not fit are left out.
 */
#include "libs/gameoptions/content_provider.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <limits>
#include <sstream>

namespace gameoptions {
namespace {

// A parse failure is recorded against the test but does not stop it; the value is returned either
// way.
Json::Value Parse(const std::string& text) {
  Json::CharReaderBuilder builder;
  Json::Value value;
  std::string errors;
  std::istringstream stream(text);
  EXPECT_TRUE(Json::parseFromStream(builder, stream, &value, &errors)) << text;
  return value;
}

TEST(ContentProviderTest, ReadsFallBackToTheDefaultAndNeverInsert) {
  CContentProvider provider;
  EXPECT_FALSE(provider.GetBool(keys::kEnableRealtimeServer, false));
  EXPECT_EQ(provider.GetInt("a", 7), 7);
  EXPECT_EQ(provider.GetString("a", "exact default"), "exact default");
  // A false result means the name was new, so the earlier reads of "a" left no entry behind.
  EXPECT_FALSE(provider.SetInt("a", 1)) << "the read above must not have inserted";
}

TEST(ContentProviderTest, SetReportsWhetherTheNameWasPresent) {
  CContentProvider provider;
  EXPECT_FALSE(provider.SetFloat("x", 1.0f));
  EXPECT_FLOAT_EQ(provider.GetFloat("x", 0.0f), 1.0f) << "a new name is stored all the same";
  EXPECT_TRUE(provider.SetFloat("x", 2.0f));
  EXPECT_FLOAT_EQ(provider.GetFloat("x", 0.0f), 2.0f);
  // The operands run left to right: the first store finds no name, the second finds the one just
  // made.
  EXPECT_TRUE(provider.SetString("s", "one") == false && provider.SetString("s", "two"));
  EXPECT_EQ(provider.GetString("s", ""), "two");
}

TEST(ContentProviderTest, TablesOfDifferentTypesAreIndependent) {
  CContentProvider provider;
  provider.SetInt("Hue", 10);
  EXPECT_FLOAT_EQ(provider.GetFloat("Hue", -1.0f), -1.0f);
  provider.SetFloat("Hue", 2.5f);
  // The float stored under the same name leaves the integer at 10.
  EXPECT_EQ(provider.GetInt("Hue", 0), 10);
  EXPECT_FALSE(provider.GetBool("Hue", false));
  EXPECT_NE(provider.GetInt("hue", 0), 10) << "names are case-sensitive";
}

TEST(ContentProviderTest, SetFromJsonStoresByJsonType) {
  struct Case {
    const char* why;
    const char* json;
    bool stored;
    int table;  // 0 int, 1 float, 2 bool, 3 text, -1 none
  };
  // The integer cases sit on the edge of the signed 32-bit range: -2147483648 is its lowest value
  // and is stored, while 2147483648 is one past its highest and is not.
  const Case cases[] = {
      {"a real goes to the floats", "1.5", true, 1},
      {"an integer goes to the integers", "2", true, 0},
      {"a negative integer", "-2147483648", true, 0},
      {"true goes to the bools", "true", true, 2},
      {"a string goes to the texts", "\"abc\"", true, 3},
      {"an array stores nothing", "[1]", false, -1},
      {"an object stores nothing", "{\"a\":1}", false, -1},
      {"null stores nothing", "null", false, -1},
      {"beyond the signed 32-bit range", "2147483648", false, -1},
      {"a huge unsigned", "18446744073709551615", false, -1},
      {"a real beyond the float range", "1e300", false, -1},
      {"a negative real beyond the float range", "-1e300", false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    CContentProvider provider;
    // The value is wrapped in an object so that a bare scalar can be parsed, then copied out
    // before the parsed document goes away.
    const Json::Value value = Parse(std::string("{\"v\":") + c.json + "}")["v"];
    // The setter's result: false for a new name, so a second store of the same value answers true.
    EXPECT_FALSE(provider.SetFromJson("v", value));
    // The first call answers false whether or not it stored, so only this second one tells the
    // cases apart.
    EXPECT_EQ(provider.SetFromJson("v", value), c.stored);
    // Each default differs from what the cases store, so exactly the expected table may show a
    // change; with -1 all four must return their defaults.
    EXPECT_EQ(provider.GetInt("v", -99) != -99, c.table == 0);
    EXPECT_EQ(provider.GetFloat("v", -99.0f) != -99.0f, c.table == 1);
    EXPECT_EQ(provider.GetBool("v", false), c.table == 2);
    EXPECT_EQ(provider.GetString("v", "-") != "-", c.table == 3);
  }
  CContentProvider provider;
  provider.SetFromJson("f", Parse("[1.5]")[0]);
  EXPECT_FLOAT_EQ(provider.GetFloat("f", 0.0f), 1.5f);
  provider.SetFromJson("i", Parse("[2]")[0]);
  EXPECT_EQ(provider.GetInt("i", 0), 2);
  // Built directly, since standard JSON text has no infinity. The 1.5 stored above must survive
  // the refused value.
  provider.SetFromJson("f", Json::Value(std::numeric_limits<double>::infinity()));
  EXPECT_FLOAT_EQ(provider.GetFloat("f", 0.0f), 1.5f) << "an infinite real is not stored";
}

TEST(VariableAnyTypeTest, DefaultIsZeroAndCopiesAreDeep) {
  VariableAnyType value;
  EXPECT_EQ(value.GetInt(), 0);
  EXPECT_EQ(value.GetString(), "");
  EXPECT_EQ(value.type, 0);
  value.text = "model";
  VariableAnyType copy = value;
  // Changes the original after the copy; a shared buffer would show the new text through the copy
  // as well.
  value.text = "changed";
  EXPECT_STREQ(copy.GetCString(), "model");
}

}  // namespace
}  // namespace gameoptions
