/*
 * Checks the Utils and Fs helpers against independent references: sha1sum, python's uuid module,
 * the C library's clocks and the files a test writes or reads back itself. Most tests build a
 * TestFolder, which becomes the documents folder until the test ends, so log lines and files stay
 * apart from other tests. Where logging matters, a LogCapture switches it on and each Take returns
 * what was logged since the Take before. The expectations of one test run in order and build on
 * the state left by earlier ones.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "libs/zkotv3/src/tests/tracking_test_support.h"
#include "libs/zkotv3/src/utils.h"

namespace zkotv3 {
namespace {

using testing::LogCapture;
using testing::RunCommand;
using testing::TestFolder;

// Turns literals into the byte vectors the compression calls take; the terminating zero is not
// included.
std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

TEST(UtilsTest, CompressAndDecompress) {
  TestFolder folder;
  // Declared after the folder because it keeps a reference to it; it is also destroyed first,
  // while the folder still exists.
  LogCapture log(folder);
  std::vector<uint8_t> out{1, 2, 3};
  // Empty input is refused as a plain false: no log line, as the empty Take shows. The same holds
  // for Decompress further down.
  EXPECT_FALSE(Utils::Compress({}, out, 9));
  EXPECT_TRUE(log.Take().empty());

  ASSERT_TRUE(Utils::Compress(Bytes("abc"), out, 9));
  ASSERT_GE(out.size(), 2u);
  // 0x78 0xDA is the zlib header of a stream made at the highest compression level, so these two
  // bytes show that level 9 reached zlib.
  EXPECT_EQ(out[0], 0x78);
  EXPECT_EQ(out[1], 0xDA);
  std::vector<uint8_t> back;
  ASSERT_TRUE(Utils::Decompress(out, back));
  EXPECT_EQ(back, Bytes("abc"));

  // Larger than one 4096-byte piece in both directions.
  std::vector<uint8_t> large(100000);
  // Varied bytes rather than zeros, so the compressed form is not tiny either; the shift makes
  // neighbouring values change unevenly.
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<uint8_t>((i * 7919) >> 3);
  ASSERT_TRUE(Utils::Compress(large, out, 9));
  ASSERT_TRUE(Utils::Decompress(out, back));
  EXPECT_EQ(back, large);
  EXPECT_TRUE(log.Take().empty());

  EXPECT_FALSE(Utils::Decompress(Bytes("not a zlib stream"), back));
  // The -3 is zlib's Z_DATA_ERROR, appended to the message text. Take also empties the capture, so
  // the next check starts from nothing.
  EXPECT_EQ(log.Take(), std::vector<std::string>{std::string(msg::kUtilsZlibStream) + "-3"});
  EXPECT_FALSE(Utils::Decompress({}, back));
  EXPECT_TRUE(log.Take().empty());
  // A stream cut short is refused too.
  ASSERT_TRUE(Utils::Compress(large, out, 9));
  // Half of a valid stream has a good header but no end, so the failure shows up only after some
  // output was made; it must give exactly one log line.
  out.resize(out.size() / 2);
  EXPECT_FALSE(Utils::Decompress(out, back));
  EXPECT_EQ(log.Take().size(), 1u);
}

// 3 MiB of zeros compress to a few KiB, which makes a small input with a large output. A 1 MiB
// limit must stop it and set overLimit, while a limit of exactly 3 MiB lets it through and clears
// the flag again.
TEST(UtilsTest, DecompressStopsAtItsLimit) {
  std::vector<uint8_t> zeros(3 << 20), compressed, out;
  ASSERT_TRUE(Utils::Compress(zeros, compressed, 9));
  bool overLimit = false;
  EXPECT_FALSE(Utils::Decompress(compressed, out, 1 << 20, &overLimit));
  EXPECT_TRUE(overLimit);
  // The capacity, not the size, is checked: the buffer may grow to at most twice the limit, so
  // memory use stays bounded even when the call fails.
  EXPECT_LE(out.capacity(), size_t{2} << 20);
  EXPECT_TRUE(Utils::Decompress(compressed, out, 3 << 20, &overLimit));
  EXPECT_FALSE(overLimit);
}

// Only plain decimal digits that fit 32 bits pass: 4294967295 is the largest value, 4294967296 is
// one too many, and leading zeros are allowed. Signs, blanks and empty text are refused.
TEST(UtilsTest, ParseUnsigned) {
  struct Case {
    const char* text;
    bool accepted;
    uint32_t value;
  };
  const Case cases[] = {
      {"", false, 0},          {" 1", false, 0},   {"-1", false, 0},
      {"+1", false, 0},        {"1 ", false, 0},   {"4294967296", false, 0},
      {"99999999999999999999", false, 0},          {"0", true, 0},
      {"4294967295", true, 4294967295u},           {"007", true, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A starting value that no case yields: finding 12345 afterwards proves that a refused text
    // leaves the output alone.
    uint32_t out = 12345;
    EXPECT_EQ(Utils::ParseUnsigned(c.text, out), c.accepted);
    EXPECT_EQ(out, c.accepted ? c.value : 12345u);
  }
}

TEST(UtilsTest, Sha1HexMatchesSha1sum) {
  TestFolder folder;
  std::string large(1 << 20, '\0');
  // Mixing in i >> 11 keeps the 256-byte pattern of i * 31 from repeating unchanged through the
  // whole MiB.
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 31 + (i >> 11));
  for (const std::string& text : {std::string(), std::string("abc"), large}) {
    folder.Write("input", text);
    // sha1sum prints the digest first and the file name after it; a SHA-1 in hex is 40 characters.
    const std::string expected = RunCommand("sha1sum '" + folder.File("input") + "'").substr(0, 40);
    EXPECT_EQ(Utils::Sha1Hex(text), expected);
  }
}

TEST(UtilsTest, UuidsAreRandomVersion4) {
  TestFolder folder;
  std::set<std::string> seen;
  for (int i = 0; i < 100000; ++i) {
    const std::string uuid = Utils::GenerateUUID();
    ASSERT_EQ(uuid.size(), 36u);
    ASSERT_EQ(uuid[14], '4') << uuid;
    // Character 14 holds the version digit and character 19 the variant, whose top two bits are
    // 10: hence 8, 9, a or b.
    ASSERT_NE(std::string("89ab").find(uuid[19]), std::string::npos) << uuid;
    ASSERT_TRUE(seen.insert(uuid).second) << uuid;
  }
  // python agrees on the version of a sample.
  std::string sample;
  int n = 0;
  for (const std::string& uuid : seen) {
    // The set is sorted, so these are the 200 smallest UUIDs; a limited sample keeps the python
    // run short.
    if (n++ == 200) break;
    sample += uuid + "\n";
  }
  folder.Write("uuids", sample);
  int status = -1;
  // The string comparison also demands python's canonical spelling: lower case with hyphens in
  // their usual places.
  RunCommand("python3 -c \"import sys,uuid; sys.exit(0 if all(uuid.UUID(l.strip()).version == 4 and "
             "str(uuid.UUID(l.strip())) == l.strip() for l in open(sys.argv[1])) else 1)\" '" +
                 folder.File("uuids") + "'",
             &status);
  EXPECT_EQ(status, 0);
}

TEST(UtilsTest, ClocksAgreeWithTheSystem) {
  const int64_t utc = Utils::GetUtcSeconds();
  // Two seconds of slack cover the second turning over between the two clock reads.
  EXPECT_NEAR(static_cast<double>(utc), static_cast<double>(::time(nullptr)), 2.0);
  tm local{};
  const time_t now = ::time(nullptr);
  ::localtime_r(&now, &local);
  // Local time is expected as UTC seconds shifted by the zone's offset, daylight saving included:
  // at UTC+2 the difference is 7200.
  EXPECT_NEAR(static_cast<double>(Utils::GetLocalSeconds() - utc), static_cast<double>(local.tm_gmtoff), 2.0);
  const double first = Utils::GetMonotonicSeconds();
  EXPECT_GE(Utils::GetMonotonicSeconds(), first);
}

TEST(FsTest, FileHelpers) {
  TestFolder folder;
  EXPECT_FALSE(Fs::Exists(folder.File("a")));
  EXPECT_TRUE(Fs::EnsureFile(folder.File("a")));
  EXPECT_TRUE(Fs::IsEmptyFile(folder.File("a")));
  EXPECT_FALSE(Fs::IsNonEmptyFile(folder.File("a")));
  EXPECT_EQ(Fs::ReadFile(folder.File("a"), 7), "");
  folder.Write("a", "content");
  // The bound is inclusive: seven bytes pass a bound of 7, and a bound of 6 gives an empty text,
  // not the first six bytes.
  EXPECT_EQ(Fs::ReadFile(folder.File("a"), 7), "content") << "a file of its bound";
  EXPECT_EQ(Fs::ReadFile(folder.File("a"), 6), "") << "a file past its bound";
  EXPECT_TRUE(Fs::IsNonEmptyFile(folder.File("a")));
  EXPECT_TRUE(Fs::Rename(folder.File("a"), folder.File("b")));
  EXPECT_EQ(folder.Read("b"), "content");
  EXPECT_TRUE(Fs::Truncate(folder.File("b")));
  EXPECT_TRUE(Fs::IsEmptyFile(folder.File("b")));
  EXPECT_TRUE(Fs::MakeDir(folder.File("sub")));
  // MakeDir reports false for a folder that is already there, so callers that accept an existing
  // one must test for it first.
  EXPECT_FALSE(Fs::MakeDir(folder.File("sub")));
  // The entry put in beforehand must survive: ListDir appends to the vector instead of replacing
  // it.
  std::vector<std::string> names{"kept"};
  ASSERT_TRUE(Fs::ListDir(folder.Path(), names));
  // Compared as sets because a directory listing has no fixed order; "." and ".." are part of the
  // result.
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
            (std::set<std::string>{"kept", ".", "..", "b", "sub"}));
  EXPECT_TRUE(Fs::Remove(folder.File("b")));
  EXPECT_FALSE(Fs::Exists(folder.File("b")));
}

TEST(FsTest, FailuresLeaveThingsAsTheyWere) {
  TestFolder folder;
  std::vector<std::string> names{"kept"};
  EXPECT_FALSE(Fs::ListDir(folder.File("missing"), names));
  EXPECT_EQ(names, std::vector<std::string>{"kept"});

  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(Fs::Rename(folder.File("missing"), folder.File("other")));
  const std::string errors = ::testing::internal::GetCapturedStderr();
  size_t lines = 0;
  for (size_t at = errors.find("[ZKOTv3]: Cannot rename: "); at != std::string::npos;
       at = errors.find("[ZKOTv3]: Cannot rename: ", at + 1)) {
    ++lines;
  }
  // A failing rename writes its message five times before it gives up, and the file's absence is
  // named in the text.
  EXPECT_EQ(lines, 5u) << errors;
  EXPECT_NE(errors.find("No such file or directory"), std::string::npos);

  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(Fs::Remove(folder.File("missing")));
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("[ZKOTv3]: Cannot remove: "), std::string::npos);
}

}  // namespace
}  // namespace zkotv3
