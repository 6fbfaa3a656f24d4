/*
 * Runs the UTF-8 decoder and encoder on hand-written byte strings, then drives a text input
 * against a fake native field. The fixture installs the static functions of FieldLog as the
 * platform's handlers and removes them after each test, so showing or hiding ends up as a counter
 * and a copied request. The counters, the handlers and the keyboard flag outlive a single test,
 * which is why SetUp puts each of them back to a known state.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/text/text_input.h"
#include "engine/text/utf8.h"
#include "host/native_ui.h"

namespace kovo::text {
namespace {

TEST(Utf8, DecodesWellFormedAndStopsAtTheFirstIllFormedSequence) {
  struct Case {
    const char* name;
    std::string bytes;
    bool ok;
    std::vector<uint32_t> codes;
  };
  // Each ill-formed row breaks one rule: C0 AF would spell 0x2F in two bytes where one is enough,
  // ED A0 80 would give the surrogate 0xD800, and F4 90 80 80 would give 0x110000. For a good row,
  // E2 82 AC yields 2, 02 and 2C, which join to 0x20AC.
  const Case cases[] = {
      {"ascii", "ab", true, {'a', 'b'}},
      {"two bytes", "\xC3\xA9", true, {0xE9}},
      {"three bytes", "\xE2\x82\xAC", true, {0x20AC}},
      {"four bytes", "\xF0\x9F\x98\x80", true, {0x1F600}},
      {"overlong two", "a\xC0\xAF", false, {'a'}},
      {"overlong three", "\xE0\x80\xAF", false, {}},
      {"surrogate", "x\xED\xA0\x80", false, {'x'}},
      {"above max", "\xF4\x90\x80\x80", false, {}},
      {"truncated", "ok\xE2\x82", false, {'o', 'k'}},
      {"lone continuation", "\x80", false, {}},
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> codes;
    EXPECT_EQ(DecodeUtf8(c.bytes.data(), c.bytes.size(), &codes), c.ok) << c.name;
    // A failed decode still hands over what came before the bad sequence: "ok" plus a truncated
    // character leaves two codes.
    EXPECT_EQ(codes, c.codes) << c.name;
  }
}

TEST(Utf8, EncodesAndReplacesValuesOutsideUnicode) {
  const std::vector<uint32_t> codes = {'a', 0xE9, 0x20AC, 0x1F600, 0x110000, 0xD800};
  std::string out;
  EncodeUtf8(codes.data(), codes.size(), &out);
  // The last two values, one past 0x10FFFF and one surrogate, each turn into EF BF BD, the
  // replacement character U+FFFD.
  EXPECT_EQ(out, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBD\xEF\xBF\xBD");
}

bool DigitsOnly(uint32_t code) { return code >= '0' && code <= '9'; }

struct FieldLog {
  static inline int shows = 0;
  static inline int hides = 0;
  static inline platform::TextFieldRequest last;
  static void Show(const platform::TextFieldRequest& request) {
    ++shows;
    last = request;
  }
  static void Hide() { ++hides; }
};

class TextInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FieldLog::shows = 0;
    FieldLog::hides = 0;
    platform::SetTextFieldHandlers(&FieldLog::Show, &FieldLog::Hide);
    TextInput::SetKeyboardFrameChanging(false);
  }
  void TearDown() override {
    platform::SetTextFieldHandlers(nullptr, nullptr);
    TextInput::SetKeyboardFrameChanging(false);
  }
  TextInput input;
};

TEST_F(TextInputTest, RegistersItselfAsTheInstance) { EXPECT_EQ(TextInput::GetInstance(), &input); }

TEST_F(TextInputTest, SetTextReplacesAndGetTextEncodes) {
  EXPECT_TRUE(input.GetText().IsNull());
  input.SetText("xyz");
  input.SetText("abc");
  EXPECT_STREQ(input.GetText().c_str(), "abc");
  input.SetText(String());
  EXPECT_TRUE(input.GetText().IsNull());
  // Five bytes, but three code points.
  input.AppendText("\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(input.GetCodePoints().size(), 3u);
  EXPECT_STREQ(input.GetText().c_str(), "\xC3\xA9t\xC3\xA9");
}

TEST_F(TextInputTest, FilterKeepsAcceptedCodePointsInOrder) {
  input.SetFilter(&DigitsOnly);
  input.SetText("a1b2c3");
  EXPECT_STREQ(input.GetText().c_str(), "123");
}

TEST_F(TextInputTest, IllFormedTailAndOverlongInputAreDropped) {
  // The literal is split because a hex escape takes every hex digit that follows, and "c" and "d"
  // are hex digits.
  input.AppendText("ab\xC0\xAF" "cd");
  EXPECT_STREQ(input.GetText().c_str(), "ab");
  input.SetText("");
  // One byte too many: the whole text is refused, not shortened.
  const std::string tooLong(65535, 'x');
  input.AppendText(tooLong.c_str());
  EXPECT_TRUE(input.GetText().IsNull());
  const std::string longest(65534, 'y');
  input.AppendText(longest.c_str());
  EXPECT_EQ(input.GetCodePoints().size(), 65534u);
  input.AppendText("zz");  // 65536 code points would be reached
  EXPECT_EQ(input.GetCodePoints().size(), 65534u);
  // The refused "zz" left room for exactly one more code point.
  input.AppendText("z");
  EXPECT_EQ(input.GetCodePoints().size(), 65535u);
}

TEST_F(TextInputTest, DeleteLastCharOnEmptyDoesNothing) {
  input.RemoveLast();
  EXPECT_TRUE(input.GetText().IsNull());
  input.SetText("ab");
  input.RemoveLast();
  EXPECT_STREQ(input.GetText().c_str(), "a");
}

TEST_F(TextInputTest, ShowHandsPlaceAndKeyboardToTheField) {
  input.Show(10, 20, 300, 40, 2);
  EXPECT_TRUE(input.IsActive());
  EXPECT_EQ(FieldLog::shows, 1);
  EXPECT_GE(FieldLog::hides, 1);  // an older field goes first
  EXPECT_EQ(FieldLog::last.keyboardKind, 2);
  EXPECT_FLOAT_EQ(FieldLog::last.x, 10);
  EXPECT_FLOAT_EQ(FieldLog::last.height, 40);
  float w = 0, h = 0;
  input.GetSize(&w, &h);
  EXPECT_FLOAT_EQ(w, 300);
  EXPECT_EQ(input.GetKeyboardKind(), 2u);
}

TEST_F(TextInputTest, HideWaitsForTheKeyboardUnlessForced) {
  input.Show(0, 0, 100, 20, 0);
  input.SetText("keep");
  // While the flag is set, an unforced Hide must leave both the active state and the text alone.
  TextInput::SetKeyboardFrameChanging(true);
  input.Hide(false);
  EXPECT_TRUE(input.IsActive());
  EXPECT_STREQ(input.GetText().c_str(), "keep");
  input.Hide(true);
  EXPECT_FALSE(input.IsActive());
  EXPECT_TRUE(input.GetText().IsNull());
}

}  // namespace
}  // namespace kovo::text
