#include "engine/core/engine_utils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/surface_format.h"

namespace kovo {
namespace {

TEST(SplitStringTest, RunsOutsideTheDelimiterSet) {
  struct Case {
    const char* text;
    const char* delimiters;
    std::vector<std::string> pieces;
    const char* why;
  };
  const Case cases[] = {
      {"track|coll|shapedef", "|", {"track", "coll", "shapedef"}, "mount patterns"},
      {"*", "|", {"*"}, "no delimiter"},
      {"a||b|", "|", {"a", "b"}, "empty pieces dropped"},
      {"|", "|", {}, "only a delimiter"},
      {"", "|", {}, "empty text"},
      {"1, 2,,3 ", ", ", {"1", "2", "3"}, "any member of the set splits"},
      {"0.5 1.5", ",", {"0.5 1.5"}, "a blank is not in the set"},
      {"aXbxc", "x", {"a", "b", "c"}, "letters match either case"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> pieces;
    for (const String& piece : SplitString(c.text, c.delimiters)) pieces.push_back(piece.ToStdString());
    EXPECT_EQ(pieces, c.pieces) << c.why;
  }
}

TEST(CopyStridedTest, PacksAndUnpacksElements) {
  struct Case {
    const char* why;
    uint32_t elementSize;
    uint32_t sourceStride;
    uint32_t destinationStride;
    uint32_t sourceOffset;  // byte offset of both buffers' first element, to leave word alignment
  };
  const std::vector<Case> cases = {
      {"three floats into 32-byte vertices", 12, 12, 32, 0},
      {"tightly packed with zero strides", 8, 0, 0, 0},
      {"one word per element", 4, 16, 4, 0},
      {"twenty bytes", 20, 20, 24, 0},
      {"odd element size", 6, 6, 10, 0},
      {"unaligned buffers", 12, 12, 32, 1},
      {"unaligned stride", 8, 9, 8, 0},
  };
  constexpr uint32_t kCount = 7;
  for (const Case& testCase : cases) {
    SCOPED_TRACE(testCase.why);
    uint32_t sourceStride = testCase.sourceStride ? testCase.sourceStride : testCase.elementSize;
    uint32_t destinationStride = testCase.destinationStride ? testCase.destinationStride : testCase.elementSize;
    std::vector<uint8_t> source(testCase.sourceOffset + sourceStride * kCount);
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 7 + 1);
    std::vector<uint8_t> destination(testCase.sourceOffset + destinationStride * kCount, 0xEE);

    CopyStrided(destination.data() + testCase.sourceOffset, testCase.destinationStride,
                source.data() + testCase.sourceOffset, testCase.sourceStride, testCase.elementSize, kCount);

    for (uint32_t i = 0; i < kCount; ++i) {
      const uint8_t* from = source.data() + testCase.sourceOffset + i * sourceStride;
      const uint8_t* to = destination.data() + testCase.sourceOffset + i * destinationStride;
      EXPECT_EQ(std::memcmp(from, to, testCase.elementSize), 0) << "element " << i;
      // The gap between elements is left alone.
      for (uint32_t gap = testCase.elementSize; gap < destinationStride && i + 1 < kCount; ++gap) {
        EXPECT_EQ(to[gap], 0xEE);
      }
    }
  }
}

TEST(FormatTempTest, FormatsIntoOneSharedBuffer) {
  const char* first = FormatTemp("%s-%d", "lane", 7);
  EXPECT_STREQ(first, "lane-7");
  const char* second = FormatTemp("%05.1f", 2.25);
  EXPECT_EQ(first, second);
  EXPECT_STREQ(second, "002.2");
}

TEST(FormatTempTest, CutsLongOutput) {
  std::string longText(5000, 'x');
  const char* text = FormatTemp("%s", longText.c_str());
  EXPECT_EQ(std::strlen(text), kFormatTempSize - 1);
}

TEST(AssignStringTest, AssignsStandardStrings) {
  String value("old");
  AssignString(value, std::string());
  EXPECT_TRUE(value.IsNull());

  AssignString(value, std::string("Track"));
  EXPECT_EQ(value, String("track"));
  EXPECT_STREQ(value.c_str(), "Track");

  std::string withZero("a\0b", 3);
  AssignString(value, withZero);
  EXPECT_EQ(value.Length(), 3u);
  EXPECT_EQ(value.View(), std::string_view(withZero));
}

TEST(DescribeSurfaceFormatTest, NamesEachPart) {
  struct Case {
    video::SurfaceDesc surface;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {{640, 480, 2, 1, 1, 2}, "T8888 D16 S8 A4"},
      {{0, 0, 1, 0, 0, 0}, "T565"},
      {{0, 0, 1, 1, 0, 0}, "T565 D16"},
      {{0, 0, 3, 2, 2, 1}, "TRGBA_16F D32 S8 A2"},
      {{0, 0, 4, 0, 0, 3}, "TRGBA_32F A8"},
      {{0, 0, 2, 0, 0, 4}, "T8888 A16"},
      {{0, 0, 9, 1, 0, 0}, " D16"},
      {{0, 0, 2, 3, 3, 5}, "T8888"},
  };
  for (const Case& testCase : cases) {
    EXPECT_STREQ(video::DescribeSurfaceFormat(testCase.surface).c_str(), testCase.expected);
  }
  EXPECT_TRUE(video::DescribeSurfaceFormat(video::SurfaceDesc{}).IsNull());
}

}  // namespace
}  // namespace kovo
