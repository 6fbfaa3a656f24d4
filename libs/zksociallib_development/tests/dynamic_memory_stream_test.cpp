/*
 * Pins down the growable byte stream that holds serialised values, along with a few small text and
 * time helpers. Writes go in at the position and grow the buffer, reads stop at the written size
 * whatever the capacity, and strings travel behind a two-byte length. Size, capacity and position
 * are checked separately because they move independently: reserving changes only the capacity, and
 * seeking only the position.
 */
#include "libs/zksociallib_development/dynamic_memory_stream.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

namespace sociallib {
namespace {

TEST(DynamicMemoryStream, GrowsToPowersOfTwoOfTwiceNeededPlusCapacity) {
  CDynamicMemoryStream stream;
  const uint8_t bytes[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  EXPECT_EQ(stream.write(bytes, 4), 4);
  EXPECT_EQ(stream.capacity(), 8);  // 2 x (4 + 0)
  EXPECT_EQ(stream.size(), 4);
  // Nine bytes no longer fit into eight, so this write has to grow the buffer and keep the first
  // four bytes.
  EXPECT_EQ(stream.write(bytes + 4, 5), 5);
  EXPECT_EQ(stream.capacity(), 32);  // 2 x (5 + 8) = 26, next power of two
  EXPECT_EQ(stream.size(), 9);
  EXPECT_EQ(std::memcmp(stream.data(), bytes, 9), 0);
  EXPECT_EQ(stream.write(bytes, 0), 0);
  EXPECT_EQ(stream.size(), 9);
}

TEST(DynamicMemoryStream, CopiesHoldTheWrittenBytesOnly) {
  CDynamicMemoryStream reserved;
  reserved.reserve(16);
  const CDynamicMemoryStream emptyCopy(reserved);
  EXPECT_EQ(emptyCopy.capacity(), 0);  // size 0: nothing to copy
  EXPECT_EQ(emptyCopy.data(), nullptr);

  CDynamicMemoryStream source("abcdef", 6);
  // The copy starts at position 0 wherever the source stood, and its capacity is the exact size,
  // 6, not a power of two.
  source.seek(0, 3);
  CDynamicMemoryStream copy;
  copy = source;
  EXPECT_EQ(copy.capacity(), 6);
  EXPECT_EQ(copy.size(), 6);
  EXPECT_EQ(copy.position(), 0);
  const CDynamicMemoryStream& same = copy;
  copy = same;  // assignment to itself keeps the bytes
  EXPECT_EQ(copy.size(), 6);
  char out[6];
  EXPECT_EQ(copy.read(out, 6), 6);
  EXPECT_EQ(std::string(out, 6), "abcdef");
}

TEST(DynamicMemoryStream, ReadsStopAtTheWrittenBytes) {
  struct Case {
    const char* why;
    CDynamicMemoryStream stream;
  };
  // Three ways to get a capacity that differs from the written size; a read bounded by capacity
  // would return bytes nobody wrote.
  Case cases[3] = {{"constructed without source", CDynamicMemoryStream(nullptr, 32)},
                   {"reserved beyond the size", CDynamicMemoryStream()},
                   {"copy of a larger capacity", CDynamicMemoryStream()}};
  cases[1].stream.write("ab", 2);
  cases[1].stream.reserve(64);
  CDynamicMemoryStream big;
  big.reserve(128);
  big.write("ab", 2);
  cases[2].stream = big;
  for (Case& c : cases) {
    c.stream.seek(0, 0);
    char out[16];
    // Taken from size(), so it matches a single read only while the size is at most the 16 bytes
    // of the buffer.
    const int32_t expected = c.stream.size();
    EXPECT_EQ(c.stream.read(out, 16), expected) << c.why;
    EXPECT_EQ(c.stream.read(out, 16), 0) << c.why;
    std::string text = "kept";
    EXPECT_EQ(c.stream.readString(text), 0) << c.why;
    EXPECT_EQ(text, "kept") << c.why;
  }
}

TEST(DynamicMemoryStream, SeekOrigins) {
  // The steps share one stream, and each starts where the last one ended. A refused seek is not
  // clamped: offset -1 leaves the position at 7 instead of moving it to 0.
  CDynamicMemoryStream stream("0123456789", 10);
  struct Case {
    int32_t origin, offset, expected;
    const char* why;
  } cases[] = {
      {0, 4, 4, "from the start"},   {1, 0, 10, "end of the written data"}, {2, -3, 7, "from the position"},
      {7, 1, 7, "unknown origin"},   {0, -1, 7, "below 0 changes nothing"}, {1, -10, 0, "back to the start"},
  };
  for (const Case& c : cases) {
    stream.seek(c.origin, c.offset);
    EXPECT_EQ(stream.position(), c.expected) << c.why;
  }
}

TEST(DynamicMemoryStream, ClearFreesSoTheNextWriteAllocatesAfresh) {
  CDynamicMemoryStream stream("abc", 3);
  stream.clear();
  EXPECT_EQ(stream.capacity(), 0);
  EXPECT_EQ(stream.size(), 0);
  EXPECT_EQ(stream.position(), 0);
  EXPECT_EQ(stream.data(), nullptr);
  EXPECT_EQ(stream.write("xy", 2), 2);
  // Growth starts again from capacity 0: 2 x (2 + 0) = 4.
  EXPECT_EQ(stream.capacity(), 4);
}

TEST(DynamicMemoryStream, StringsRoundTripAndEmptyOnesLeaveTheOutputAlone) {
  CDynamicMemoryStream stream;
  EXPECT_EQ(stream.writeString(""), 2);
  EXPECT_EQ(stream.writeString("hello"), 7);
  EXPECT_EQ(stream.size(), 9);
  stream.seek(0, 0);
  std::string text = "before";
  // An empty string still takes up its two length bytes but leaves the output untouched, so a
  // caller that reuses a variable sees the old text.
  EXPECT_EQ(stream.readString(text), 2);
  EXPECT_EQ(text, "before");
  EXPECT_EQ(stream.readString(text), 7);
  EXPECT_EQ(text, "hello");
}

TEST(DynamicMemoryStream, LongStringsAreCutOnACharacterBoundary) {
  // 65,534 ASCII bytes, then a three-byte character across the 65,535 mark.
  std::string text(65534, 'a');
  // The character covers bytes 65,534 to 65,536. A cut at 65,535, the largest two-byte length,
  // would keep one of its three bytes, so the text ends before it.
  text += "\xE2\x82\xAC";
  text += std::string(70000 - text.size(), 'b');
  CDynamicMemoryStream stream;
  EXPECT_EQ(stream.writeString(text), 2 + 65534);
  stream.seek(0, 0);
  std::string out;
  EXPECT_EQ(stream.readString(out), 2 + 65534);
  EXPECT_EQ(out, std::string(65534, 'a'));

  CDynamicMemoryStream ascii;
  EXPECT_EQ(ascii.writeString(std::string(70000, 'c')), 2 + 65535);
}

TEST(DynamicMemoryStream, WritesPastASeekBeyondTheEndGrowUntilTheyFit) {
  CDynamicMemoryStream stream;
  stream.write("ab", 2);
  // Seeking past the end is accepted and changes no size until something is written. One growth
  // step gives 2 x (1 + 4) = 10, so 16, far short of the 10,001 bytes needed.
  stream.seek(0, 10000);
  EXPECT_EQ(stream.write("z", 1), 1);
  EXPECT_GE(stream.capacity(), 10001);
  EXPECT_EQ(stream.size(), 10001);
  EXPECT_EQ(stream.data()[5000], 0);  // the gap reads as zeros
  EXPECT_EQ(stream.data()[10000], 'z');
}

TEST(DynamicMemoryStream, WritesBeyondTheCapWriteNothing) {
  CDynamicMemoryStream stream;
  stream.write("ab", 2);
  // The next byte would land just past the cap. The refused write leaves size and capacity alone,
  // and writeString does not leave a lone length behind.
  stream.seek(0, static_cast<int32_t>(CDynamicMemoryStream::kMaxCapacity));
  EXPECT_EQ(stream.write("z", 1), 0);
  EXPECT_EQ(stream.writeString("z"), 0);
  EXPECT_EQ(stream.size(), 2);
  EXPECT_EQ(stream.capacity(), 4);
}

TEST(SnsUtilities, IntToStringInEveryBase) {
  struct Case {
    int32_t value, base;
    const char* expected;
  } cases[] = {
      {-255, 16, "-FF"},
      {0, 10, "0"},
      {35, 36, "Z"},
      {INT32_MAX, 2, "1111111111111111111111111111111"},
      {INT32_MIN, 2, "-10000000000000000000000000000000"},
      {INT32_MIN, 10, "-2147483648"},
  };
  for (const Case& c : cases) {
    // The longest result is the sign, 32 binary digits and the terminator, 34 bytes in all.
    char buffer[40];
    EXPECT_STREQ(snsIntToString(c.value, buffer, c.base), c.expected) << c.value << " base " << c.base;
  }
  EXPECT_EQ(snsStrLen(nullptr), 0);
  EXPECT_EQ(snsStrLen("abc"), 3);
  const char* text = "x";
  EXPECT_EQ(snsPassThrough(text), text);
  // The clock moves in whole seconds, so a shorter interval can measure as 0.
  EXPECT_EQ(snsGetTimeMs() % 1000, 0u);
}

}  // namespace
}  // namespace sociallib
