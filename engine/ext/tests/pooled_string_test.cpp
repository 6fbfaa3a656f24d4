/*
 * Tests three string helpers: ConcatString, which puts a C-string prefix before a String,
 * StringLessNoCase, an ordering that ignores ASCII case, and StackBuffer, which starts with
 * built-in storage and moves to the heap when it has to grow. Many cases sit on borders, such as
 * lengths around 1024, characters next to the letter ranges and sizes near the 32-bit limit.
 */
#include <gtest/gtest.h>
#include <strings.h>

#include <cstring>
#include <random>
#include <string>

#include "engine/ext/pooled_string.h"

namespace {

using kovo::ConcatString;
using kovo::StackBuffer;
using kovo::String;
using kovo::StringLessNoCase;

TEST(ConcatStringTest, JoinsAndSharesEntries) {
  const String name("wheel");
  // No prefix: the very entry of s comes back.
  EXPECT_EQ(ConcatString(nullptr, name).c_str(), name.c_str());
  EXPECT_EQ(ConcatString("", name).c_str(), name.c_str());
  EXPECT_STREQ(ConcatString("sprite_", name).c_str(), "sprite_wheel");
  EXPECT_STREQ(ConcatString("texts_", String()).c_str(), "texts_");
  EXPECT_TRUE(ConcatString(nullptr, String()).IsNull());
  EXPECT_TRUE(ConcatString("", String()).IsNull());
}

TEST(ConcatStringTest, LongTextsGoThroughTheHeap) {
  // An odd total gives its extra character to the second half: 1025 becomes 512 + 513.
  for (size_t total : {1023u, 1024u, 1025u, 5000u}) {
    const std::string prefix(total / 2, 'p');
    const std::string rest(total - total / 2, 'r');
    const String joined = ConcatString(prefix.c_str(), String(rest));
    EXPECT_EQ(joined.ToStdString(), prefix + rest) << total;
  }
}

TEST(StringLessNoCaseTest, Cases) {
  struct Case {
    const char* a;
    const char* b;
    bool less;
    const char* why;
  };
  // The underscore cases fix the direction of folding: '_' is 95, before 'a' at 97 but after 'A'
  // at 65, so folding to upper case would reverse them.
  const Case cases[] = {
      {"Track", "tRACK", false, "case variants are equal"},
      {"tRACK", "Track", false, "case variants are equal, either way"},
      {"abc", "abcd", true, "a proper prefix first"},
      {"abcd", "abc", false, "the longer text after"},
      {"abD", "abc", false, "a capital compares as its lower case"},
      {"abc", "abD", true, "a lower case before a later capital"},
      {"\xC3\xA9t\xC3\xA9", "A", true, "bytes from 128 before ASCII"},
      {"z", "\xC3\xA9", false, "ASCII after bytes from 128"},
      {"", "a", true, "empty first"},
      {"", "", false, "two empty strings are equal"},
      {"_x", "ax", true, "underscore (95) before lower-case letters"},
      {"_x", "Ax", true, "underscore before folded capitals"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StringLessNoCase(String(c.a), String(c.b)), c.less) << c.why;
  }
}

// For ASCII texts the order is strcasecmp's in the C locale.
TEST(StringLessNoCaseTest, AgreesWithStrcasecmpOnAscii) {
  // The fixed seed makes a failure repeatable.
  std::mt19937 random(7);
  // Besides letters it holds their neighbours '@', '[', '`' and '{', where a fold with a wrong
  // range limit would show. Bytes from 128 are left out because StringLessNoCase puts them before
  // ASCII.
  const char alphabet[] = "aAbBzZ_09 ~@[`{";
  for (int i = 0; i < 3000; ++i) {
    std::string a, b;
    // Lengths of 0 to 4 make equal texts and prefixes frequent; the - 1 leaves out the terminator.
    for (int k = random() % 5; k > 0; --k) a += alphabet[random() % (sizeof(alphabet) - 1)];
    for (int k = random() % 5; k > 0; --k) b += alphabet[random() % (sizeof(alphabet) - 1)];
    const bool expected = strcasecmp(a.c_str(), b.c_str()) < 0;
    EXPECT_EQ(StringLessNoCase(String(a), String(b)), expected) << "'" << a << "' < '" << b << "'";
  }
}

TEST(StackBufferTest, ReserveGrowsFourfoldAndKeepsContents) {
  StackBuffer buffer;
  EXPECT_EQ(buffer.Capacity(), 1024u);
  EXPECT_FALSE(buffer.OnHeap());
  char* first = buffer.Reserve(1020);
  ASSERT_NE(first, nullptr);
  for (int i = 0; i < 1020; ++i) first[i] = static_cast<char>(i * 7);
  // 1020 + 10 = 1030 exceeds 1024, so the capacity becomes 4 * 1024 = 4096. The storage moves, so
  // first must not be used after this.
  char* more = buffer.Reserve(10);
  ASSERT_NE(more, nullptr);
  EXPECT_EQ(buffer.Capacity(), 4096u);
  EXPECT_TRUE(buffer.OnHeap());
  EXPECT_EQ(more, buffer.Data() + 1020);
  EXPECT_EQ(buffer.Length(), 1030u);
  for (int i = 0; i < 1020; ++i) ASSERT_EQ(buffer.Data()[i], static_cast<char>(i * 7)) << i;
}

TEST(StackBufferTest, GrowsToTheRequestWhenLarger) {
  StackBuffer buffer;
  ASSERT_NE(buffer.Reserve(10), nullptr);
  // Four times 1024 is below the 10 + 10000 needed, so the capacity is exactly the sum.
  ASSERT_NE(buffer.Reserve(10000), nullptr);
  EXPECT_EQ(buffer.Capacity(), 10010u);
}

// Sizes beyond 32 bits are refused instead of wrapping to a small block.
TEST(StackBufferTest, RefusesLengthsPast32Bits) {
  StackBuffer buffer;
  ASSERT_NE(buffer.Reserve(100), nullptr);
  // In 32 bits 100 + (UINT32_MAX - 50) wraps to 49, which would seem to fit. The refusal leaves
  // length and capacity as they were.
  EXPECT_EQ(buffer.Reserve(UINT32_MAX - 50), nullptr);
  EXPECT_EQ(buffer.Length(), 100u);
  EXPECT_EQ(buffer.Capacity(), 1024u);
}

TEST(StackBufferTest, GrowBackInPlace) {
  StackBuffer buffer;
  memcpy(buffer.Reserve(5), "hello", 5);
  ASSERT_TRUE(buffer.Grow(8192));
  EXPECT_TRUE(buffer.OnHeap());
  // The 5 bytes fit the built-in storage again, so they are copied back from the heap.
  ASSERT_TRUE(buffer.Grow(16));
  EXPECT_FALSE(buffer.OnHeap());
  EXPECT_EQ(std::string(buffer.Data(), buffer.Length()), "hello");
}

}  // namespace
