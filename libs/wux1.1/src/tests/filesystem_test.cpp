// The audio file system: mount order, prefixes, range files and the POSIX back end.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "libs/wux1.1/src/tests/package_writer.h"
#include "libs/wux1.1/src/tests/test_dir.h"
#include "libs/wux1.1/src/wux_filesystem.h"
#include "libs/wux1.1/src/wux_memory.h"

namespace wux {
namespace {

using testing::Member;
using testing::TestDir;
using testing::WriteFile;

// Reads items of one byte, so the item count returned is also the byte count. Zero or a negative
// result ends the loop.
std::string ReadAll(FileInterface* file) {
  std::string out;
  char buffer[256];
  int got;
  while ((got = file->Read(buffer, 1, sizeof(buffer))) > 0) out.append(buffer, got);
  return out;
}

std::string OpenAndRead(FileSystemInterface& fs, const std::string& name) {
  FileInterface* file = fs.OpenFile(name.c_str(), 6);
  if (!file) return "<none>";
  std::string text = ReadAll(file);
  fs.CloseFile(file);
  return text;
}

// Puts different text under the same base name on disk, in the package and in a subfolder, so the
// text read tells which source answered.
class WuxFileSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(WriteFile(dir / "sfx.wav", std::string("disk sfx")));
    ASSERT_TRUE(WriteFile(dir / "pack.zip", testing::WriteZip({{"sfx.wav", "packed sfx"}, {"only.ogg", "only in pack"}})));
    std::filesystem::create_directory(dir / "data");
    ASSERT_TRUE(WriteFile(dir / "data/sfx.wav", std::string("data sfx")));
  }
  TestDir dir;
  // A new object for each test, so mounts and pushed folders do not carry over. Declared after the
  // directory, it is destroyed before it.
  FileSystemInterface fs{GetPosixFileHooks()};
};

TEST_F(WuxFileSystem, MountOrderAndPrefixes) {
  struct Case {
    const char* why;
    bool archivesFirst;
    const char* prefix;
    std::string name;
    std::string expected;
  };
  const Case cases[] = {
      {"archives first 0: the disk wins", false, nullptr, dir / "sfx.wav", "disk sfx"},
      {"archives first 1: the package wins", true, nullptr, dir / "sfx.wav", "packed sfx"},
      {"only in the package, archives last", false, nullptr, "only.ogg", "only in pack"},
      {"the prefix is concatenated", false, "data/", "sfx.wav", "data sfx"},
      {"neither on disk nor packed", true, nullptr, "missing.wav", "<none>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // ignore-paths: the disk path of a name still finds the member by its base name
    ASSERT_EQ(fs.SetArchive((dir / "pack.zip").c_str(), true, true, c.archivesFirst), 0);
    if (c.prefix) {
      // Prefix and name are joined as plain text, which is why the prefix ends in a slash: "data/"
      // and "sfx.wav" give data/sfx.wav.
      ASSERT_EQ(fs.PushDirectory((dir.Path() + c.prefix).c_str()), 0);
    }
    EXPECT_EQ(OpenAndRead(fs, c.name), c.expected);
    // Popped within the case so the next one starts without a prefix. The extra pop after the loop
    // then finds an empty stack.
    if (c.prefix) {
      EXPECT_EQ(fs.PopDirectory(), 0);
    }
  }
  EXPECT_EQ(fs.PopDirectory(), -1);
}

TEST_F(WuxFileSystem, NamesStayInsideThePushedFolder) {
  // The package knows "sfx.wav" by its base name, so a refused name must not reach it either.
  ASSERT_TRUE(WriteFile(dir / "data/..sfx.wav", std::string("dotted sfx")));
  ASSERT_EQ(fs.SetArchive((dir / "pack.zip").c_str(), true, true, false), 0);
  ASSERT_EQ(fs.PushDirectory((dir / "data/").c_str()), 0);
  struct Case {
    const char* why;
    std::string name;
    std::string expected;
  };
  const Case cases[] = {
      {"a name inside the folder", "sfx.wav", "data sfx"},
      {"a parent component leaves the folder", "../sfx.wav", "<none>"},
      {"one deeper in the name", "music/../../sfx.wav", "<none>"},
      {"a parent component after a backslash", "music\\..\\..\\sfx.wav", "<none>"},
      {"an absolute name while a folder is pushed", dir / "sfx.wav", "<none>"},
      {"dots inside a component are a plain name", "..sfx.wav", "dotted sfx"},
      {"only in the package", "only.ogg", "only in pack"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(OpenAndRead(fs, c.name), c.expected);
  }
  ASSERT_EQ(fs.PopDirectory(), 0);
  EXPECT_EQ(OpenAndRead(fs, dir / "data/../sfx.wav"), "<none>") << "a parent component is refused without a pushed folder too";
  EXPECT_EQ(OpenAndRead(fs, dir / "sfx.wav"), "disk sfx") << "without a pushed folder a full path opens as given";
}

TEST_F(WuxFileSystem, AddArchiveOfAMissingPathRemovesTheEarlierMount) {
  const std::string pack = dir / "pack.zip";
  ASSERT_EQ(fs.AddArchive(pack.c_str(), true, true, false), 0);
  EXPECT_EQ(fs.GetArchiveCount(), 1);
  // After the rename the path no longer exists but still names the mount. The failed add takes the
  // count from 1 to 0, so the RemoveArchive that follows has nothing to remove.
  std::filesystem::rename(pack, dir / "moved.zip");
  EXPECT_EQ(fs.AddArchive(pack.c_str(), true, true, false), -1);
  EXPECT_EQ(fs.GetArchiveCount(), 0);
  EXPECT_EQ(fs.RemoveArchive(pack.c_str()), -1);
  EXPECT_EQ(fs.AddArchive(nullptr, true, true, false), -1);
}

TEST_F(WuxFileSystem, MappedReadsClipAtTheEnd) {
  const std::string bytes(1000, 'x');
  ASSERT_TRUE(WriteFile(dir / "k.raw", bytes));
  FileInterface* file = fs.OpenFile((dir / "k.raw").c_str(), 6);
  ASSERT_NE(file, nullptr);
  char buffer[100];
  struct Step {
    const char* why;
    int seek;
    int itemSize;
    int itemCount;
    int items;
  };
  const Step steps[] = {
      {"100 bytes 10 before the end", 990, 1, 100, 10},
      {"at the end", 1000, 1, 100, 0},
      {"items of 4, 10 bytes left: 2 whole items", 990, 4, 25, 2},
      {"a zero item size", 0, 0, 10, 0},
      {"a zero count", 0, 1, 0, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.why);
    ASSERT_EQ(file->Seek(s.seek, 0), 0);
    EXPECT_EQ(file->Read(buffer, s.itemSize, s.itemCount), s.items);
  }
  // Position 1000, the end, is allowed, and one byte beyond is refused. Going back 1000 from the
  // end lands exactly on 0.
  EXPECT_EQ(file->Seek(1001, 0), -1);
  EXPECT_EQ(file->Seek(-1000, 2), 0);
  EXPECT_EQ(file->Tell(), 0);
  EXPECT_EQ(file->Write(buffer, 1, 1), -1);  // read-only
  fs.CloseFile(file);
  EXPECT_EQ(fs.CloseFile(nullptr), -1);
}

TEST_F(WuxFileSystem, RefusesWhatItCannotServe) {
  // A sparse file of 3 GiB: its offsets do not fit 32 bits.
  const std::string huge = dir / "huge.bin";
  const int fd = ::open(huge.c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  // 3 × 2^30 is 3221225472, above the 32-bit signed limit of 2147483647. The off_t operand keeps
  // the shift itself from overflowing int.
  ASSERT_EQ(ftruncate(fd, off_t{3} << 30), 0);
  ::close(fd);
  ASSERT_TRUE(WriteFile(dir / "empty.bin", std::string()));
  struct Case {
    const char* why;
    std::string path;
    int mode;
    bool opens;
  };
  const Case cases[] = {
      {"a 3 GiB file", huge, 6, false},
      {"a directory", dir / "data", 6, false},
      {"a write mode", dir / "sfx.wav", 1, false},
      {"mode 0 reads", dir / "sfx.wav", 0, true},
      {"an empty file opens and reads nothing", dir / "empty.bin", 6, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FileInterface* file = fs.OpenFile(c.path.c_str(), c.mode);
    EXPECT_EQ(file != nullptr, c.opens);
    if (file) {
      char byte;
      if (c.path == dir / "empty.bin") {
        EXPECT_EQ(file->Read(&byte, 0, 1), 0);
      }
      fs.CloseFile(file);
    }
  }
}

TEST_F(WuxFileSystem, RangeFileSeeksAndReads) {
  std::string bytes(2000, 0);
  // Neighbouring bytes differ and the pattern repeats after 256. Offset 1000 is not a multiple of
  // that, so data read from the start of the file would not match.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  ASSERT_TRUE(WriteFile(dir / "r.bin", bytes));
  // The file goes on for 500 bytes after this range, so the clip at 500 must come from the range
  // and not from the end of the file.
  FileInterface* file = OpenRangeFile(GetPosixFileHooks(), (dir / "r.bin").c_str(), 6, 1000, 500);
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(file->IsRange());
  char buffer[600];
  EXPECT_EQ(file->Read(buffer, 1, 600), 500);  // clipped to the range
  EXPECT_EQ(std::string(buffer, 500), bytes.substr(1000, 500));
  struct Step {
    const char* why;
    int offset;
    int whence;
    int result;
    int position;
  };
  // The steps build on each other. The read left the position at 500; -100 from the end gives 400,
  // the two refused seeks keep it, and -401 from there gives -1.
  const Step steps[] = {
      {"back to the start", 0, 0, 0, 0},
      {"past the range: left at its end", 600, 0, -1, 500},
      {"from the end", -100, 2, 0, 400},
      {"a positive offset from the end", 1, 2, -1, 400},
      {"an unknown origin", 0, 7, -1, 400},
      {"before the start from 0: left at -1", -401, 1, -1, -1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.why);
    EXPECT_EQ(file->Seek(s.offset, s.whence), s.result);
    EXPECT_EQ(file->Tell(), s.position);
  }
  // The handle still stands inside the member; a read at -1 reads nothing rather than from there.
  EXPECT_EQ(file->Read(buffer, 1, 10), 0);
  // An absolute seek recovers from the position -1. Offset 10 in the range is byte 1010 of the
  // file.
  ASSERT_EQ(file->Seek(10, 0), 0);
  ASSERT_EQ(file->Read(buffer, 1, 4), 4);
  EXPECT_EQ(std::string(buffer, 4), bytes.substr(1010, 4));
  EXPECT_EQ(file->Write(buffer, 1, 1), 0);
  HostDelete(file);

  struct Range {
    const char* why;
    int32_t offset;
    int32_t size;
    bool opens;
  };
  const Range ranges[] = {
      {"the whole file", 0, 2000, true},
      {"ending at the end", 1500, 500, true},
      {"one byte past the end", 1500, 501, false},
      {"starting past the end", 2500, 10, false},
      {"a negative offset", -1, 10, false},
      {"a negative size", 10, -1, false},
  };
  for (const Range& r : ranges) {
    SCOPED_TRACE(r.why);
    FileInterface* f = OpenRangeFile(GetPosixFileHooks(), (dir / "r.bin").c_str(), 6, r.offset, r.size);
    EXPECT_EQ(f != nullptr, r.opens);
    HostDelete(f);
    // Mounting must accept and refuse the same ranges as opening one directly.
    EXPECT_EQ(fs.AddArchiveRange((dir / "r.bin").c_str(), r.offset, r.size, true, true, false, "r") == 0, r.opens);
  }
}

// Back-end operations that count their calls and forward to the POSIX set.
std::atomic<int> g_countedReads{0};
// The counters are globals because the hook lambdas capture nothing.
std::atomic<int> g_countedCloses{0};
FileHooks CountingHooks() {
  FileHooks hooks = GetPosixFileHooks();
  hooks.read = [](void* d, int s, int c, void* h) {
    ++g_countedReads;
    return GetPosixFileHooks().read(d, s, c, h);
  };
  hooks.close = [](void* h) {
    ++g_countedCloses;
    return GetPosixFileHooks().close(h);
  };
  return hooks;
}

TEST_F(WuxFileSystem, OpenFilesKeepTheOperationsTheyWereOpenedWith) {
  g_countedReads = 0;
  g_countedCloses = 0;
  FileInterface* before = fs.OpenFile((dir / "sfx.wav").c_str(), 6);
  ASSERT_NE(before, nullptr);
  // Swapped while a file is open. That file must go on reading and closing through the old
  // operations, so both counters stay at 0.
  fs.SetFileHooks(CountingHooks());
  EXPECT_EQ(ReadAll(before), "disk sfx");
  fs.CloseFile(before);
  EXPECT_EQ(g_countedReads.load(), 0);
  EXPECT_EQ(g_countedCloses.load(), 0);
  FileInterface* after = fs.OpenFile((dir / "sfx.wav").c_str(), 6);
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(ReadAll(after), "disk sfx");
  fs.CloseFile(after);
  // How many reads it takes is left open, but one opened file means exactly one close.
  EXPECT_GT(g_countedReads.load(), 0);
  EXPECT_EQ(g_countedCloses.load(), 1);
}

TEST_F(WuxFileSystem, AFileOutlivesTheProcessWideObject) {
  FileSystemInterface* global = WuxNewFileSystem();
  ASSERT_EQ(global, WuxNewFileSystem());
  FileInterface* file = global->OpenFile((dir / "sfx.wav").c_str(), 6);
  ASSERT_NE(file, nullptr);
  // Destroyed while the file is still open. The next WuxNewFileSystem call must be able to close a
  // file that its predecessor opened.
  DestroyFileSystem();
  EXPECT_EQ(ReadAll(file), "disk sfx");
  EXPECT_EQ(WuxNewFileSystem()->CloseFile(file), 0);
  DestroyFileSystem();
}

TEST_F(WuxFileSystem, FolderMountsResolveKnownNames) {
  // The count of 3 includes the null entry, which the mount has to tolerate.
  const char* names[] = {"Music/Theme.ogg", "sfx.wav", nullptr};
  ASSERT_EQ(fs.AddFolderArchive((dir / "data").c_str(), 3, names, true, true), 0);
  EXPECT_EQ(OpenAndRead(fs, "anything/SFX.WAV"), "data sfx");  // base name, any case
  EXPECT_EQ(OpenAndRead(fs, "theme.ogg"), "<none>");            // known but not on disk
  EXPECT_EQ(fs.RemoveArchive("elsewhere"), -1);
  EXPECT_EQ(fs.RemoveArchive((dir / "DATA").c_str()), 0);  // mount names ignore ASCII case
  EXPECT_EQ(fs.GetArchiveCount(), 0);
}

}  // namespace
}  // namespace wux
