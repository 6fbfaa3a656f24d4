/*
 * Checks the CRC-32 functions against fixed values and against zlib, then the path and file
 * helpers against real files. The in-memory CRC is settled first and then serves as the yardstick
 * for the stream version, so a fault in it shows up in both. Path helpers are tested as plain
 * string functions, while the tests that touch the disk each make their own TestFolder and share
 * no state.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <string>

#include "engine/stream/crc32.h"
#include "engine/stream/file_system.h"
#include "engine/stream/memory_stream.h"
#include "engine/stream/tests/stream_test_folder.h"

namespace kovo::stream {
namespace {

using testing::PatternBytes;
using testing::TestFolder;

TEST(Crc32Test, ReferenceVectors) {
  struct Case {
    const char* text;
    uint32_t crc;
  };
  const Case cases[] = {
      {"", 0x00000000u},
      {"a", 0xE8B7BE43u},
      {"123456789", 0xCBF43926u},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
  };
  for (const Case& c : cases) {
    // The length leaves out the terminating zero, so the empty text is a zero-length input and
    // must give 0.
    EXPECT_EQ(Crc32(c.text, std::char_traits<char>::length(c.text)), c.crc) << c.text;
  }
}

TEST(Crc32Test, MatchesZlibOnRandomData) {
  for (size_t size : {1u, 7u, 64u, 1000u, 65537u}) {
    const std::vector<uint8_t> bytes = PatternBytes(size, static_cast<uint32_t>(size));
    // zlib returns its start value for a null buffer, and the second call continues from there.
    const uLong expected = ::crc32(::crc32(0L, Z_NULL, 0), bytes.data(), static_cast<uInt>(bytes.size()));
    EXPECT_EQ(Crc32(bytes.data(), bytes.size()), static_cast<uint32_t>(expected)) << size;
    // Continuing a CRC over two pieces gives the CRC of the whole.
    const size_t half = size / 2;
    // The third argument is the finished CRC of the bytes before. With size 1, half is 0, so the
    // first piece is empty and its CRC of 0 must leave the second unaffected.
    EXPECT_EQ(Crc32(bytes.data() + half, size - half, Crc32(bytes.data(), half)), static_cast<uint32_t>(expected));
  }
}

// Long inputs are folded 64 and 16 bytes at a time with a byte-wise tail: every length around
// those steps, from every alignment, continuing a running CRC, must give zlib's answer.
TEST(Crc32Test, FoldedLengthsMatchZlibAtEveryAlignment) {
  // Large enough for the longest case at the last offset: 65536 + 47 + 15 = 65598 bytes.
  const std::vector<uint8_t> bytes = PatternBytes(70000, 11);
  struct Case {
    size_t length;
    const char* why;
  };
  const Case cases[] = {
      {63, "one byte short of the fold"},   {64, "exactly four lanes"},       {65, "four lanes and a tail byte"},
      {79, "four lanes, 15-byte tail"},     {80, "four lanes and one more"},  {127, "just below two blocks"},
      {128, "two blocks"},                  {200, "blocks, a lane and a tail"}, {4096, "a page"},
      {65536 + 47, "many blocks, a tail"},
  };
  for (const Case& c : cases) {
    // Sixteen consecutive offsets reach every position within a 16-byte lane, wherever the
    // vector's memory happens to begin.
    for (size_t offset = 0; offset < 16; ++offset) {
      // A non-zero start shows that the running value enters the folded path too, not only the
      // byte-wise one.
      for (uint32_t start : {0u, 0xDEADBEEFu}) {
        const uLong expected = ::crc32(start, bytes.data() + offset, static_cast<uInt>(c.length));
        EXPECT_EQ(Crc32(bytes.data() + offset, c.length, start), static_cast<uint32_t>(expected))
            << c.why << ", offset " << offset << ", start " << start;
      }
    }
  }
}

// Entries whose indexes differ only in the lowest bit differ by the same XOR, 0x77073096:
// 0x5005713C ^ 0x270241AA for 112 and 113, and likewise for 154 and 155.
TEST(Crc32Test, TableEntriesOfTheMarkers) {
  EXPECT_EQ(Crc32TableEntry(112), 0x5005713Cu);
  EXPECT_EQ(Crc32TableEntry(113), 0x270241AAu);
  EXPECT_EQ(Crc32TableEntry(154), 0x10DA7A5Au);
  EXPECT_EQ(Crc32TableEntry(155), 0x67DD4ACCu);
  EXPECT_EQ(Crc32TableEntry(212), 0x81BE16CDu);
  EXPECT_EQ(Crc32TableEntry(247), 0x23D967BFu);
}

TEST(Crc32Test, StreamCrcKeepsThePosition) {
  std::vector<uint8_t> bytes = PatternBytes(10000, 3);
  MemoryStream stream(bytes.data(), static_cast<uint32_t>(bytes.size()));
  stream.Seek(100);
  // Counts from the current position, so this covers bytes 100 to 9099, and the position must be
  // back at 100 afterwards.
  EXPECT_EQ(StreamCrc32(stream, 9000), Crc32(bytes.data() + 100, 9000));
  EXPECT_EQ(stream.Tell(), 100u);
  stream.Seek(0);
  EXPECT_EQ(StreamCrc32(stream, 3), Crc32(bytes.data(), 3));
  EXPECT_EQ(stream.Tell(), 0u);
  // Past the end only the bytes there are count.
  stream.Seek(9990);
  EXPECT_EQ(StreamCrc32(stream, 100), Crc32(bytes.data() + 9990, 10));
}

// Only the part after the last slash is lowered; folder names keep their case. "Folder/" has
// nothing after its slash and comes back unchanged.
TEST(FileSystemTest, LowerFileName) {
  const std::pair<const char*, const char*> cases[] = {
      {"Data/Levels/Track.BIN", "Data/Levels/track.bin"},
      {"README", "readme"},
      {"/Abs/Path/File.TXT", "/Abs/Path/file.txt"},
      {"Folder/", "Folder/"},
  };
  for (const auto& [in, out] : cases) EXPECT_STREQ(LowerFileName(String(in)).c_str(), out) << in;
  EXPECT_TRUE(LowerFileName(String("")).IsEmpty());
}

TEST(FileSystemTest, NormalizePath) {
  // The literal holds two backslashes. Either kind of separator becomes a slash and a run of them
  // shrinks to one; a slash at the end stays, as the next case shows.
  EXPECT_STREQ(NormalizePath(String("a\\\\b//c///d")).c_str(), "a/b/c/d");
  EXPECT_STREQ(NormalizePath(String("/x\\y/")).c_str(), "/x/y/");
}

TEST(FileSystemTest, ExistenceChecks) {
  TestFolder folder;
  folder.Write("file.txt", "x");
  const String dir(folder.Path());
  EXPECT_TRUE(DirectoryExists(dir));
  // A folder may be named with a closing separator of either kind.
  EXPECT_TRUE(DirectoryExists(String(folder.Path() + "/")));
  EXPECT_TRUE(DirectoryExists(String(folder.Path() + "\\")));
  // The folder exists, but it is not a file; each check must reject the other's kind.
  EXPECT_FALSE(FileExists(String(folder.Path() + "/")));
  EXPECT_TRUE(FileExists(String(folder.File("file.txt"))));
  EXPECT_FALSE(DirectoryExists(String(folder.File("file.txt"))));
  EXPECT_FALSE(FileExists(String(folder.File("missing"))));
  EXPECT_FALSE(DirectoryExists(String("")));
  EXPECT_FALSE(FileExists(String(std::string(2000, 'a'))));  // longer than the system path buffer
}

TEST(FileSystemTest, ListsFilesAndFolders) {
  TestFolder folder;
  folder.Write("a.txt", "1");
  folder.Write("b.bin", "2");
  ::mkdir(folder.File("sub").c_str(), 0700);
  std::vector<std::string> files;
  for (const String& name : ListFiles(String(folder.Path()), String("*"))) files.push_back(name.ToStdString());
  // Sorted first so that the comparison does not depend on the order in which the folder is
  // listed.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"a.txt", "b.bin"}));
  const std::vector<String> folders = ListDirectories(String(folder.Path()));
  // Stops the test here if the count is wrong, since the next line indexes the first entry.
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_STREQ(folders[0].c_str(), "sub");
  // A folder that does not exist lists as empty, so callers cannot tell it from an empty one by
  // the result.
  EXPECT_TRUE(ListFiles(String(folder.File("missing")), String("*")).empty());
}

TEST(FileSystemTest, RemoveAndTimesUseLowerCaseNames) {
  TestFolder folder;
  folder.Write("save.dat", "x");
  // The disk holds "save.dat"; the calls reach it by lowering the file name, while the folder part
  // is used as given.
  const String mixed(folder.Path() + "/Save.DAT");
  EXPECT_TRUE(SetFileTime(mixed, 1234567));
  int32_t time = 0;
  EXPECT_TRUE(GetFileTime(mixed, &time));
  EXPECT_EQ(time, 1234567);
  EXPECT_TRUE(RemoveFile(mixed));
  EXPECT_FALSE(folder.Exists("save.dat"));
  // A marker value, so that a write to the output on failure would be seen.
  time = 42;
  EXPECT_FALSE(GetFileTime(mixed, &time));
  EXPECT_EQ(time, 42);  // untouched on failure
  EXPECT_FALSE(RemoveFile(mixed));
}

TEST(FileSystemTest, MakeDirectories) {
  TestFolder folder;
  ::mkdir(folder.File("x").c_str(), 0700);
  // Only "x" exists, so two levels, "y" and "z", have to be made, with a doubled slash between
  // them.
  const String path(folder.File("x") + "/y//z");
  EXPECT_TRUE(MakeDirectories(path));
  EXPECT_TRUE(DirectoryExists(String(folder.File("x/y/z"))));
  // With the whole path already there the result is false, so false does not mean that the folder
  // is absent.
  EXPECT_FALSE(MakeDirectories(path));
}

TEST(FileSystemTest, DeleteDirectory) {
  TestFolder folder;
  ::mkdir(folder.File("flat").c_str(), 0700);
  folder.Write("flat/one", "1");
  folder.Write("flat/two", "2");
  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(DeleteDirectory(String(folder.File("flat"))));
  const std::string printed = ::testing::internal::GetCapturedStdout();
  // The folder held two files, and both numbers in the message are 2.
  EXPECT_EQ(printed, "Deleting directory " + folder.File("flat") + "/(2): 2\n");
  EXPECT_FALSE(folder.Exists("flat"));

  ::mkdir(folder.File("deep").c_str(), 0700);
  ::mkdir(folder.File("deep/inner").c_str(), 0700);
  folder.Write("deep/file", "1");
  ::testing::internal::CaptureStdout();
  // The inner folder makes the call fail, yet "deep/file" is gone afterwards: a false result does
  // not mean nothing was deleted. Output is captured again only to keep it out of the test log.
  EXPECT_FALSE(DeleteDirectory(String(folder.File("deep"))));
  ::testing::internal::GetCapturedStdout();
  EXPECT_FALSE(folder.Exists("deep/file"));
  EXPECT_TRUE(folder.Exists("deep/inner"));
}

TEST(FileSystemTest, FolderOf) {
  EXPECT_STREQ(FolderOf(String("a/b/c.txt")).c_str(), "a/b");
  // Without a slash the folder is the current one, and a file directly under the root keeps "/"
  // rather than giving an empty string.
  EXPECT_STREQ(FolderOf(String("c.txt")).c_str(), ".");
  EXPECT_STREQ(FolderOf(String("/c.txt")).c_str(), "/");
}

}  // namespace
}  // namespace kovo::stream
