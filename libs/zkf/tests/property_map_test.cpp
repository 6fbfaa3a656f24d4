/*
 * Checks a typed property map that writes its persistent entries to a text file. Setting such an
 * entry rewrites the whole file, and the tests compare its text with the expected lines of name,
 * type, flags and value. Later tests make the save fail, or plant links beside the file, and check
 * that earlier contents survive. The last one has a separate program parse the lines.
 */
#include "libs/zkf/property_map.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "host/atomic_write.h"

namespace zkf {
namespace {

// A missing file reads as an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class PropertyMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zkf-props-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    path_ = folder_ + "/properties.bin";
    map_.SetFilePath(path_);
  }
  void TearDown() override {
    // A test may leave the folder read-only, and nothing could be deleted from it until the write
    // permission is back.
    chmod(folder_.c_str(), 0700);
    std::remove(path_.c_str());
    std::remove((path_ + ".tmp").c_str());
    rmdir(folder_.c_str());
  }
  std::string folder_;
  std::string path_;
  PropertyMap map_;
};

// Bit 0 of the flags marks an entry as persistent and is left out of the file, so 5 is written as
// 4, 3 as 2 and 1 as 0. The value is the last field and may keep its blanks. A blank in a name
// would shift the fields and becomes \s, and line breaks are escaped because a line is one entry.
TEST_F(PropertyMapTest, LinesOfTheFile) {
  struct Case {
    const char* why;
    std::string name;
    PropertyMap::Value value;
    uint32_t flags;
    std::string line;
  };
  const Case cases[] = {
      {"int32 with flags 5 drops bit 0", "a", PropertyMap::Value::Int32(7), 5, "a int32 4 7\n"},
      {"float in stream notation", "f", PropertyMap::Value::Float(0.1f), 1, "f float 0 0.1\n"},
      {"large float", "g", PropertyMap::Value::Float(1e6f), 1, "g float 0 1e+06\n"},
      {"bool as 1", "b", PropertyMap::Value::Bool(true), 1, "b bool 0 1\n"},
      {"int64", "l", PropertyMap::Value::Int64(-5000000000LL), 3, "l int64 2 -5000000000\n"},
      {"plain string with blanks kept", "s", PropertyMap::Value::String("two words"), 1, "s string 0 two words\n"},
      {"blank in a name escaped", "my key", PropertyMap::Value::Int32(1), 1, "my\\skey int32 0 1\n"},
      {"line breaks and backslash in a string escaped", "t", PropertyMap::Value::String("a\nb\r\\c"), 1,
       "t string 0 a\\nb\\r\\\\c\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // A new map for each case holds a single entry, and its save replaces the file the case before
    // left behind.
    PropertyMap map;
    map.SetFilePath(path_);
    ASSERT_TRUE(map.SetProperty(c.name, c.value, c.flags));
    EXPECT_EQ(ReadFile(path_), c.line);
  }
}

TEST_F(PropertyMapTest, OnlyPersistentEntriesInNameOrder) {
  ASSERT_TRUE(map_.SetInt("zeta", 1, 1));
  ASSERT_TRUE(map_.SetInt("temp", 2, 0));
  ASSERT_TRUE(map_.SetInt("alpha", 3, 1));
  // The order is that of the names, not of the calls: alpha was set last and comes first.
  EXPECT_EQ(ReadFile(path_), "alpha int32 0 3\nzeta int32 0 1\n");
  EXPECT_EQ(map_.GetSaveCount(), 2u);  // the non-persistent one wrote nothing
}

// The flags of the first call stay with the entry. The second call passes 0, yet the value is
// saved and the file still shows 4, which is 5 without bit 0.
TEST_F(PropertyMapTest, StoredFlagsWin) {
  ASSERT_TRUE(map_.SetInt("session.memoryWarningLevel", 0, 5));
  uint64_t saves = map_.GetSaveCount();
  ASSERT_TRUE(map_.SetInt("session.memoryWarningLevel", 3, 0));  // flags 0 still saves
  EXPECT_EQ(map_.GetSaveCount(), saves + 1);
  EXPECT_EQ(ReadFile(path_), "session.memoryWarningLevel int32 4 3\n");
  // And a non-persistent entry stays so whatever flags later calls give.
  ASSERT_TRUE(map_.SetInt("plain", 1, 0));
  saves = map_.GetSaveCount();
  ASSERT_TRUE(map_.SetInt("plain", 2, 1));
  EXPECT_EQ(map_.GetSaveCount(), saves);
}

TEST_F(PropertyMapTest, Lookups) {
  // With saving off, even an entry with the persistent flag writes no file.
  map_.SetSaving(false);
  map_.SetInt("n", 42, 1);
  map_.SetProperty("s", PropertyMap::Value::String("x"), 0);
  EXPECT_EQ(map_.GetProperty("n", PropertyMap::kInt32).status, PropertyMap::kFound);
  EXPECT_EQ(map_.GetProperty("n", PropertyMap::kAny).status, PropertyMap::kFound);
  // GetProperty tells a wrong type from a missing name, while GetInt below answers both with the
  // fallback.
  EXPECT_EQ(map_.GetProperty("n", PropertyMap::kString).status, PropertyMap::kOtherType);
  PropertyMap::Lookup missing = map_.GetProperty("none", PropertyMap::kAny);
  EXPECT_EQ(missing.status, PropertyMap::kNotFound);
  EXPECT_EQ(missing.value.type, PropertyMap::kInvalid);
  EXPECT_EQ(map_.GetInt("n", -1), 42);
  EXPECT_EQ(map_.GetInt("s", -1), -1);
  EXPECT_EQ(map_.GetInt("none", -1), -1);
  EXPECT_FALSE(std::ifstream(path_).good());  // saving off: no file
}

// The type prefix is optional, and a value without a type gives an empty text even when the prefix
// is asked for.
TEST(ZkfPropertyMap, ValueToString) {
  struct Case {
    PropertyMap::Value value;
    bool withType;
    const char* text;
  };
  const Case cases[] = {
      {PropertyMap::Value::Int32(-3), true, "(int32) -3"},  {PropertyMap::Value::Int64(9), true, "(int64) 9"},
      {PropertyMap::Value::Float(0.5f), true, "(float) 0.5"}, {PropertyMap::Value::Bool(false), true, "(bool) 0"},
      {PropertyMap::Value::String("hi"), true, "(string) hi"}, {PropertyMap::Value::String("hi"), false, "hi"},
      {PropertyMap::Value{}, true, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(PropertyMap::ValueToString(c.value, c.withType), c.text);
}

TEST_F(PropertyMapTest, DecimalCommaLocaleStillWritesPoints) {
  const char* old = std::setlocale(LC_ALL, nullptr);
  // Copied because a later setlocale call may overwrite the string that the pointer refers to.
  std::string saved = old != nullptr ? old : "C";
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "no de_DE.UTF-8 locale";
  // New C++ streams take their locale from this global one, so a stream left at its default would
  // write 0,5 here.
  std::locale::global(std::locale("de_DE.UTF-8"));
  bool ok = map_.SetProperty("f", PropertyMap::Value::Float(0.5f), 1);
  // The locale is put back before the checks, so a failed ASSERT cannot leave it changed for later
  // tests.
  std::locale::global(std::locale::classic());
  std::setlocale(LC_ALL, saved.c_str());
  ASSERT_TRUE(ok);
  EXPECT_EQ(ReadFile(path_), "f float 0 0.5\n");
}

TEST_F(PropertyMapTest, SaveIntoReadOnlyFolderFailsAndKeepsTheOldFile) {
  ASSERT_TRUE(map_.SetInt("a", 1, 1));
  // Root is not held back by folder permissions, so the save would succeed.
  if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  ASSERT_EQ(chmod(folder_.c_str(), 0500), 0);
  // The save has to create a new file in the folder, which mode 0500 forbids. The call reports the
  // failure and the old line stays.
  EXPECT_FALSE(map_.SetInt("a", 2, 1));
  EXPECT_EQ(ReadFile(path_), "a int32 0 1\n");
}

TEST_F(PropertyMapTest, SaveWhoseTemporaryCannotBeMadeFailsAndKeepsTheOldFile) {
  ASSERT_TRUE(map_.SetInt("a", 1, 1));
  // A full disk when the temporary is created makes the write fail, even for root.
  kovo::host::SetAtomicWriteFaultHook([](const char* step, const char*) { return std::strcmp(step, "create") == 0 ? ENOSPC : 0; });
  EXPECT_FALSE(map_.SetInt("a", 2, 1));
  // The hook is global and is cleared before the check, so later saves are not affected.
  kovo::host::SetAtomicWriteFaultHook(nullptr);
  EXPECT_EQ(ReadFile(path_), "a int32 0 1\n");
}

// Links planted where a temporary could be named are never written through: the victim keeps its
// bytes and the file becomes a regular file with the new lines.
TEST_F(PropertyMapTest, SaveNeverWritesThroughAPlantedLink) {
  const std::string victim = folder_ + "/victim";
  {
    std::ofstream out(victim, std::ios::binary);
    out << "precious";
  }
  // These are names a temporary could take: two fixed ones and one with a random-looking ending.
  const std::string links[] = {path_ + ".tmp", path_ + "_tmp", path_ + "_tmp.Ab12Cd"};
  for (const std::string& link : links) ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0) << link;
  ASSERT_TRUE(map_.SetInt("a", 1, 1));
  EXPECT_EQ(ReadFile(victim), "precious");
  struct stat info;
  // lstat describes the path itself, whereas stat would follow a link and report its target as a
  // regular file.
  ASSERT_EQ(lstat(path_.c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode)) << "the file is no link";
  EXPECT_EQ(ReadFile(path_), "a int32 0 1\n");
  // unlink removes the link and leaves its target. The links and the victim must go, since the
  // fixture's rmdir needs an empty folder.
  for (const std::string& link : links) unlink(link.c_str());
  std::remove(victim.c_str());
}

// An outside reader splits each line at its first three blanks, as the line format says.
TEST_F(PropertyMapTest, Python3ReadsTheLines) {
  if (std::system("python3 -c 'pass' >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
  // Flags 5 reach the file as 4, which is what the script expects in the first row.
  ASSERT_TRUE(map_.SetInt("a", 7, 5));
  ASSERT_TRUE(map_.SetProperty("f", PropertyMap::Value::Float(0.5f), 1));
  ASSERT_TRUE(map_.SetProperty("s", PropertyMap::Value::String("x y"), 1));
  std::string script = folder_ + "/read.py";
  // The unnamed stream is closed at the end of this statement, so the script is complete on disk
  // before it runs. Its split stops after three blanks, which keeps "x y" in one field.
  std::ofstream(script) << "import sys\n"
                           "rows = [l.rstrip('\\n').split(' ', 3) for l in open(sys.argv[1])]\n"
                           "assert rows == [['a','int32','4','7'],['f','float','0','0.5'],['s','string','0','x y']], rows\n"
                           "assert float(rows[1][3]) == 0.5\n";
  std::string command = "LC_ALL=de_DE.UTF-8 python3 " + script + " " + path_;
  // A failed assert makes Python exit with a nonzero status, which shows up here.
  EXPECT_EQ(std::system(command.c_str()), 0);
  std::remove(script.c_str());
}

}  // namespace
}  // namespace zkf
