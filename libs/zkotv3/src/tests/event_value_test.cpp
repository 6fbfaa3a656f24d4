/*
 * Checks event values through what callers can observe: the tag, the JSON form, equality, and the
 * text that a copy holds. The first two tests run tables in which each row carries its own reason,
 * put into the failure trace. The copy test destroys the source before it reads the copy, so
 * shared text would show up there. The last test checks that a parameter list keeps its type and
 * the order of its values.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "libs/zkotv3/src/event_value.h"

namespace zkotv3 {
namespace {

// The writer adds quotes and escapes, so a text of one letter x comes back as three characters.
// Expected strings in the tables are spelled in that form.
std::string JsonText(const JsonValue& value) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  value.Accept(writer);
  return buffer.GetString();
}

TEST(EventValueTest, ConstructorsGiveTagAndJsonForm) {
  struct Case {
    const char* why;
    EventValue value;
    uint32_t tag;
    const char* json;
    bool isDouble;
  };
  Case cases[] = {
      {"a float is widened to a double", EventValue(0.5f), EventValue::kFloat, "0.5", true},
      {"double", EventValue(2.25), EventValue::kDouble, "2.25", true},
      {"signed 32", EventValue(-7), EventValue::kInt32, "-7", false},
      {"unsigned 32 stays positive", EventValue(4000000000u), EventValue::kUint32, "4000000000", false},
      {"signed 64", EventValue(-5000000000LL), EventValue::kInt64, "-5000000000", false},
      {"unsigned 64", EventValue(18000000000000000000ULL), EventValue::kUint64, "18000000000000000000", false},
      {"bool true", EventValue(true), EventValue::kBool, "true", false},
      {"bool false", EventValue(false), EventValue::kBool, "false", false},
      {"C text", EventValue("x"), EventValue::kText, "\"x\"", false},
      {"std::string text", EventValue(std::string("a\"b")), EventValue::kText, "\"a\\\"b\"", false},
      {"empty text is a text", EventValue(""), EventValue::kText, "\"\"", false},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(c.value.GetTag(), c.tag);
    const JsonValue& json = c.value.ToJson();
    EXPECT_EQ(JsonText(json), c.json);
    EXPECT_EQ(json.IsDouble(), c.isDouble);
  }
}

TEST(EventValueTest, Equality) {
  struct Case {
    const char* why;
    EventValue left;
    EventValue right;
    bool equal;
  };
  // Equality is not symmetric for texts: "abc" on the left equals "abcd" on the right, but the
  // swapped pair differs. Tags are compared too, so 5 and 5u differ. The 64-bit row uses two
  // numbers whose high half is 1 in both and whose low halves are 1 and 2, so a comparison of the
  // high half alone would fail it.
  Case cases[] = {
      {"a null text is the null value", EventValue(static_cast<const char*>(nullptr)), NullEventValue(), true},
      {"an empty C text is not null", EventValue(""), NullEventValue(), false},
      {"an empty string is not null", EventValue(std::string()), NullEventValue(), false},
      {"null on the left", NullEventValue(), EventValue("abc"), false},
      {"int and unsigned differ by tag", EventValue(5), EventValue(5u), false},
      {"int and long long differ by tag", EventValue(5), EventValue(5LL), false},
      {"same ints", EventValue(5), EventValue(5), true},
      {"different 64-bit halves", EventValue(0x100000001LL), EventValue(0x100000002LL), false},
      {"the right text may be longer", EventValue("abc"), EventValue("abcd"), true},
      {"the left text may not", EventValue("abcd"), EventValue("abc"), false},
      {"different texts", EventValue("abc"), EventValue("abd"), false},
      {"bools", EventValue(true), EventValue(false), false},
      {"float by value", EventValue(0.5f), EventValue(0.5f), true},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(c.left == c.right, c.equal);
  }
}

TEST(EventValueTest, CopyOwnsItsText) {
  // Held by pointer so that the source can be destroyed while the copy lives on.
  auto source = std::make_unique<EventValue>(std::string("owned text"));
  EventValue copy(*source);
  // The source builds its JSON only after the copy was made, so the copy has to build its own from
  // its own text.
  source->ToJson();
  source.reset();
  ASSERT_NE(copy.GetText(), nullptr);
  EXPECT_STREQ(copy.GetText(), "owned text");
  EXPECT_EQ(JsonText(copy.ToJson()), "\"owned text\"");
  // A copied null value stays null and does not turn into an empty text.
  EventValue nullCopy(NullEventValue());
  EXPECT_EQ(nullCopy.GetText(), nullptr);
  EXPECT_TRUE(nullCopy == NullEventValue());
}

TEST(EventValueTest, ParamsKeepTypeAndOrder) {
  EventParams params(51903);
  params.values.emplace_back(1);
  params.values.emplace_back("second");
  EXPECT_EQ(params.type, 51903);
  ASSERT_EQ(params.values.size(), 2u);
  EXPECT_EQ(params.values[1].GetTag(), EventValue::kText);
}

}  // namespace
}  // namespace zkotv3
