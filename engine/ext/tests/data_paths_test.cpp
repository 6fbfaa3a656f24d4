/*
 * Exercises file lookup through DataPaths against real folders, zip packages and a FIFO on disk.
 * Each test starts with an empty bundle folder as the working folder and a caches folder beside
 * it, so relative paths in the tests and in the tested code both resolve inside the bundle. Mounts
 * live in the StreamMgr singleton and not in one DataPaths object: what one object mounts, another
 * can read. The path getters are tested without mounts, by creating files and asking again.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/ext/data_paths.h"
#include "engine/stream/stream.h"
#include "engine/stream/stream_mgr.h"
#include "host/system_info.h"
#include "engine/core/tests/log_lines.h"

namespace {

namespace fs = std::filesystem;
using kovo::DataPaths;
using kovo::String;

// Each case works in its own folder: the bundle is the working folder, the caches folder beside it.
class DataPathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/engine_ext_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_root = pattern;
    // Saved before the working folder changes, so that TearDown can go back to it.
    m_oldFolder = fs::current_path();
    fs::create_directories(m_root / "bundle");
    fs::create_directories(m_root / "caches");
    fs::current_path(m_root / "bundle");
    kovo::platform::SetCachesPath((m_root / "caches").c_str());
    kovo::stream::StreamMgr::GetInstance().UnmountAll();
  }
  void TearDown() override {
    kovo::stream::StreamMgr::DestroyInstance();
    // The process leaves the temporary tree before it is deleted, so the next test does not start
    // in a folder that no longer exists.
    fs::current_path(m_oldFolder);
    fs::remove_all(m_root);
  }
  void Write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  // A zip package of the files under folder (paths relative to it), made by the zip tool.
  void Zip(const fs::path& package, const fs::path& folder) {
    // The cd makes the names inside the archive relative to the folder, so pack/level.txt is
    // stored as level.txt. Because of it the package path must be absolute.
    const std::string command = "cd '" + folder.string() + "' && zip -q -r '" + package.string() + "' .";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  std::string Read(const char* name) {
    // A new object without mounts of its own; it finds files through those the test has already
    // made.
    DataPaths paths;
    uint32_t size = 0;
    char* data = paths.LoadFile(name, &size);
    std::string text = data != nullptr ? std::string(data, size) : "<none>";
    kovo::Free(data);
    return text;
  }

  fs::path m_root;
  fs::path m_oldFolder;
};

TEST_F(DataPathsTest, PackageOfAFolderIsSearchedBeforeTheFolder) {
  Write("data/level.txt", "bundle");
  Write(m_root / "pack/level.txt", "package");
  Zip(m_root / "bundle/data.dcmp", m_root / "pack");
  DataPaths paths;
  // The bundle now holds both data/ and data.dcmp with a level.txt in each; the default mounts
  // must put the package ahead.
  paths.MountDefaults();
  EXPECT_EQ(Read("level.txt"), "package");
}

TEST_F(DataPathsTest, FrontMountsAreSearchedFirstAndMissingFoldersMountNothing) {
  Write("late/clash.txt", "late");
  Write("early/clash.txt", "early");
  DataPaths paths;
  EXPECT_TRUE(paths.Mount("late", "*", DataPaths::kEnd));
  // A folder that doesn't exist still counts as success, so optional folders need no check by the
  // caller.
  EXPECT_TRUE(paths.Mount("missing", "*", DataPaths::kFront));
  // Mounted last but searched first: kFront puts it ahead of "late", whatever the order of the
  // calls.
  EXPECT_TRUE(paths.Mount("early", "*", DataPaths::kFront));
  EXPECT_EQ(Read("clash.txt"), "early");
  EXPECT_EQ(Read("absent.txt"), "<none>");
}

TEST_F(DataPathsTest, EmptyPatternListStillRegistersThePackage) {
  Write(m_root / "pack/inner.txt", "inside");
  Zip(m_root / "bundle/data.dcmp", m_root / "pack");
  DataPaths paths;
  EXPECT_TRUE(paths.MountPackage("data", ".", "", DataPaths::kEnd));
  // Not mounted by pattern, but found by bare name in the registered package.
  EXPECT_EQ(Read("inner.txt"), "inside");
}

TEST_F(DataPathsTest, LoadFileEndsWithZeroAndRefusesEmptyFiles) {
  Write("data/five.txt", "12345");
  Write("data/empty.txt", "");
  DataPaths paths;
  paths.Mount("data", "*", DataPaths::kEnd);
  uint32_t size = 0;
  char* data = paths.LoadFile("five.txt", &size);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(size, 5u);
  // The buffer holds one byte more than the reported size, and that byte is zero, so text can be
  // used as a C string. The caller releases it with kovo::Free.
  EXPECT_EQ(data[5], '\0');
  kovo::Free(data);
  EXPECT_EQ(paths.LoadFile("empty.txt"), nullptr);
}

TEST_F(DataPathsTest, LoadFileRefusesAFileOverItsFormatsBound) {
  Write("data/cache.dat", std::string(17, 'x'));
  DataPaths paths;
  paths.Mount("data", "*", DataPaths::kEnd);
  // Preset to 99 to show that a refused load writes 0 to the size instead of leaving it untouched.
  uint32_t size = 99;
  EXPECT_EQ(paths.LoadFile("cache.dat", &size, 16), nullptr);
  EXPECT_EQ(size, 0u);
  // The bound is inclusive: 17 bytes are refused at 16 and accepted at 17.
  char* data = paths.LoadFile("cache.dat", &size, 17);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(size, 17u);
  kovo::Free(data);
}

// Keeps the lines printed on the default log channel while it lives.
using LogCapture = kovo::testing::LogLines;

// A data file the game cannot use (over its format's bound, or no file at all) is said once, at the
// default level, however often it is asked for.
TEST_F(DataPathsTest, AFileTheGameCannotUseIsSaidOnce) {
  Write("data/big.dat", std::string(17, 'x'));
  Write("data/empty.dat", "");
  // Opening a FIFO for reading normally blocks until a writer appears. Nothing writes to this one,
  // so the loader must look at the file's type first or the test would hang.
  ASSERT_EQ(::mkfifo("data/fifo.dat", 0600), 0);
  DataPaths paths;
  paths.Mount("data", "*", DataPaths::kEnd);
  LogCapture log;
  // Three rounds ask for the same three files, yet each message below must be counted once. The
  // size pointer may be null.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(paths.LoadFile("big.dat", nullptr, 16), nullptr);
    EXPECT_EQ(paths.LoadFile("fifo.dat"), nullptr) << "refused at once, not waited for";
    EXPECT_EQ(paths.LoadFile("empty.dat"), nullptr);
  }
  EXPECT_EQ(log.Count("data file empty.dat is empty; it is not used"), 1u) << log.text;
  EXPECT_EQ(log.Count("data file big.dat is larger than it can be (17 bytes, at most 16); it is not used"), 1u)
      << log.text;
  EXPECT_EQ(log.Count("fifo.dat is a FIFO, not a file; it is not read"), 1u) << log.text;
  EXPECT_EQ(log.Count("fifo.dat"), 1u) << "one line, not a second that it is missing: " << log.text;
  EXPECT_GE(kovo::log::GetShownLevel(), kovo::log::kWarningLevel) << "warnings are shown by default";
}

TEST_F(DataPathsTest, DataLibraryPrefersTheLowerCaseCachesCopy) {
  DataPaths paths;
  EXPECT_EQ(paths.GetDataLibraryPath("GarageLib.bliborlet"), "data/datalibs/GarageLib.bliborlet");
  // The caches copy is looked up under the lower-cased name, while the bundle path above keeps the
  // caller's spelling. One byte of content is enough, since the path is chosen without parsing the
  // file.
  Write(m_root / "caches/data/datalibs/garagelib.bliborlet", "x");
  EXPECT_EQ(paths.GetDataLibraryPath("GarageLib.bliborlet"),
            (m_root / "caches/data/datalibs/garagelib.bliborlet").string());
  EXPECT_EQ(paths.GetMenuPath("Main.swf"), "data/ui/menus/Main.swf");
}

TEST_F(DataPathsTest, TextSourcePrefersCachesThenPackageThenBundle) {
  DataPaths paths;
  EXPECT_EQ(paths.GetTextSourcePath(), "data/text/");
  // Not a real archive: the choice depends on the file being there. The same object answers
  // differently after each write, so the result is not remembered between calls.
  Write("data/text.dcmp", "zip");
  EXPECT_EQ(paths.GetTextSourcePath(), "data/text.dcmp");
  // A text file in the caches outranks the package, and the answer is then the folder with its
  // trailing slash, not the file.
  Write(m_root / "caches/data/text/texts_en", "x");
  EXPECT_EQ(paths.GetTextSourcePath(), (m_root / "caches/data/text/").string());
}

}  // namespace
