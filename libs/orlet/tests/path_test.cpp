/*
 * Checks how text becomes a path and how paths are compared, cut and read from a stream. Two
 * tables drive most of it: one compares parsed parts and the rooted flag, the other cuts pieces
 * out of one four-part path. The remaining tests cover the edges, where a reused path must drop
 * what it held before.
 */
#include "libs/orlet/path.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/stream/memory_stream.h"

namespace {

struct ParseCase {
  const char* why;
  const char* text;
  std::vector<std::string> parts;
  bool rooted;
};

TEST(PathTest, ParseTable) {
  // White space before the first slash roots the path yet stays as a part, while a name before it,
  // as in x/ /y, does not root it.
  const ParseCase cases[] = {
      {"plain parts", "a/b/c", {"a", "b", "c"}, false},
      {"only slashes give the empty rooted path", "///", {}, true},
      {"leading white space then slash is rooted, the space is a part", " /a", {" ", "a"}, true},
      {"doubled and trailing slashes make no parts", "a//b/", {"a", "b"}, false},
      {"leading slash", "/x", {"x"}, true},
      {"slash after a name does not root", "x/ /y", {"x", " ", "y"}, false},
      {"tabs and newlines count as white space", "\t\n/k", {"\t\n", "k"}, true},
      {"case and spaces are kept", "Big Name/Sub", {"Big Name", "Sub"}, false},
      {"empty text", "", {}, false},
  };
  for (const ParseCase& c : cases) {
    orlet::Path path(c.text, static_cast<uint32_t>(std::strlen(c.text)));
    ASSERT_EQ(path.GetCount(), c.parts.size()) << c.why;
    for (size_t i = 0; i < c.parts.size(); ++i) {
      EXPECT_EQ(std::string(path.GetPart(static_cast<uint32_t>(i)).View()), c.parts[i]) << c.why;
    }
    EXPECT_EQ(path.IsRooted(), c.rooted) << c.why;
  }
}

TEST(PathTest, ParseStopsAtLengthAndNullText) {
  // Length 4 covers only ab/c, so the second part is c. The later calls reuse this object and must
  // clear both parts.
  orlet::Path path("ab/cd", 4);
  ASSERT_EQ(path.GetCount(), 2u);
  EXPECT_EQ(std::string(path.GetPart(1).View()), "c");
  path.Parse(nullptr, 5);
  EXPECT_TRUE(path.IsEmpty());
  EXPECT_FALSE(path.IsRooted());
  // The length is 4, but the leading null character ends the text at once.
  path.Parse("\0abc", 4);
  EXPECT_TRUE(path.IsEmpty());
}

TEST(PathTest, PartsMatchIgnoringCase) {
  orlet::Path a(kovo::String("Folder/Entity"));
  orlet::Path b(kovo::String("folder/ENTITY"));
  EXPECT_TRUE(a.GetPart(0) == b.GetPart(0));
  EXPECT_TRUE(a.GetLast() == b.GetLast());
  EXPECT_EQ(std::string(a.GetLast().View()), "Entity");
}

struct SubPathCase {
  const char* why;
  uint32_t first;
  // Zero takes all the rest and a negative count drops that many from the end: from b/c/d, -2
  // leaves b.
  int32_t count;
  std::string expected;  // joined by "/"
  bool rooted;
};

TEST(PathTest, SubPathTable) {
  const orlet::Path source(kovo::String("/a/b/c/d"));
  const SubPathCase cases[] = {
      {"first part alone", 0, 1, "a", true},
      {"all after the first", 1, 0, "b/c/d", false},
      {"all but the last", 0, -1, "a/b/c", true},
      {"all but the last two from one", 1, -2, "b", false},
      {"count past the end is cut", 2, 10, "c/d", false},
      {"first at the count is empty", 4, 0, "", false},
      {"negative count eating everything", 0, -4, "", false},
  };
  for (const SubPathCase& c : cases) {
    const orlet::Path sub = orlet::Path::SubPath(source, c.first, c.count);
    std::string joined;
    for (uint32_t i = 0; i < sub.GetCount(); ++i) {
      if (i > 0) joined += "/";
      joined += sub.GetPart(i).View();
    }
    EXPECT_EQ(joined, c.expected) << c.why;
    // Only a piece that starts at part 0 inherits the root, and an empty one is not rooted.
    EXPECT_EQ(sub.IsRooted(), c.rooted && !sub.IsEmpty()) << c.why;
  }
}

TEST(PathTest, ReadPathParsesStoredText) {
  kovo::stream::MemoryStream stream;
  stream.Open();
  ASSERT_TRUE(kovo::stream::WriteString(stream, "/level/car 1"));
  // Writing moved the position to the end, so reading needs it back at the start.
  stream.Seek(0);
  orlet::Path path;
  ASSERT_TRUE(orlet::ReadPath(stream, path));
  EXPECT_TRUE(path.IsRooted());
  ASSERT_EQ(path.GetCount(), 2u);
  EXPECT_EQ(std::string(path.GetLast().View()), "car 1");
  EXPECT_EQ(std::string(path.ToString().View()), "/level/car 1");
  EXPECT_FALSE(orlet::ReadPath(stream, path)) << "the stream has ended";
  EXPECT_TRUE(path.IsEmpty());
}

}  // namespace
