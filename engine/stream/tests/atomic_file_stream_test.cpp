/*
 * Checks that a file saved through AtomicFileStream is either the old version or the new one,
 * never a mixture. A writer gathers its content in memory, and the last Close puts it in a
 * temporary file that is renamed over the target; a reader loads the whole file in Open. The tests
 * break this path at different points (deletion, Discard, a killed process, a failing create or
 * rename) and then look at the target, at HasFailed and at the temporaries left in the folder.
 * Each test works in a TestFolder of its own.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/stream/atomic_file_stream.h"
#include "engine/stream/tests/stream_test_folder.h"

namespace kovo::stream {
namespace {

using testing::PatternBytes;
using testing::TestFolder;

// The temporaries of a target left in the folder: every entry whose name starts with the target's
// name and "_tmp".
std::vector<std::string> Temporaries(const TestFolder& folder, const std::string& target) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
    const std::string name = entry.path().filename().string();
    // rfind with start 0 can match only at the beginning, so this is a prefix test.
    if (name.rfind(target + "_tmp", 0) == 0) names.push_back(name);
  }
  // A directory iterator gives no fixed order; sorting lets a test compare the whole list.
  std::sort(names.begin(), names.end());
  return names;
}

bool WriteWhole(AtomicFileStream& stream, const std::vector<uint8_t>& bytes) {
  return stream.Write(bytes.data(), static_cast<uint32_t>(bytes.size())) == static_cast<int32_t>(bytes.size());
}

TEST(AtomicFileStreamTest, WritesTheTargetAtTheLastClose) {
  TestFolder folder;
  AtomicFileStream stream(String(folder.File("state.json")), AtomicFileStream::kModeWrite);
  ASSERT_NE(stream.Open(), 0);
  // The second Open only raises the nesting count, so it takes two Close calls to commit.
  stream.Open();
  EXPECT_EQ(stream.Write("abc", 3), 3);
  stream.Close();
  EXPECT_FALSE(folder.Exists("state.json"));  // still open once
  stream.Close();
  EXPECT_FALSE(stream.HasFailed());
  EXPECT_EQ(folder.ReadText("state.json"), "abc");
  EXPECT_TRUE(Temporaries(folder, "state.json").empty());
  struct stat info;
  ASSERT_EQ(::stat(folder.File("state.json").c_str(), &info), 0);
  // Only the owner may read or write the new file.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(AtomicFileStreamTest, TargetNameFollowsThePathKind) {
  struct Case {
    const char* why;
    int32_t pathKind;
    const char* written;
    const char* absent;
  };
  const Case cases[] = {
      {"game data is lower-cased", AtomicFileStream::kPathLowerFileName, "gifts.json", "Gifts.JSON"},
      {"a name other programs know keeps its spelling", AtomicFileStream::kPathAsGiven, "Gifts.JSON", "gifts.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TestFolder folder;
    AtomicFileStream stream(String(folder.Path() + "/Gifts.JSON"), AtomicFileStream::kModeWrite, c.pathKind);
    ASSERT_NE(stream.Open(), 0);
    stream.Write("x", 1);
    stream.Close();
    EXPECT_EQ(folder.ReadText(c.written), "x");
    EXPECT_FALSE(folder.Exists(c.absent));
    // A reader of the same kind finds it again.
    AtomicFileStream reader(String(folder.Path() + "/Gifts.JSON"), AtomicFileStream::kModeRead, c.pathKind);
    ASSERT_NE(reader.Open(), 0);
    EXPECT_EQ(reader.GetSize(), 1u);
  }
}

TEST(AtomicFileStreamTest, WritesOverAndPastTheContent) {
  TestFolder folder;
  AtomicFileStream stream(String(folder.File("f")), AtomicFileStream::kModeWrite);
  ASSERT_NE(stream.Open(), 0);
  stream.Write("abcdef", 6);
  stream.Seek(0);
  stream.Write("XY", 2);
  EXPECT_EQ(stream.GetSize(), 6u);
  // Position 5 is the last of six bytes: "123" replaces the f and adds two more, which makes the
  // size 8.
  stream.Seek(5);
  stream.Write("123", 3);
  EXPECT_EQ(stream.GetSize(), 8u);
  stream.Close();
  EXPECT_EQ(folder.ReadText("f"), "XYcde123");
}

TEST(AtomicFileStreamTest, GrowthOfTheContent) {
  // Each size is written in one call to an empty stream. Below a million the capacity is twice the
  // size (999999 gives 1999998); at 1000000 it is 1.171875 times the size, so big files reserve
  // much less spare memory.
  const std::pair<uint32_t, uint32_t> cases[] = {{1000000, 1171875}, {999999, 1999998}, {10, 20}};
  for (const auto& [size, capacity] : cases) {
    TestFolder folder;
    AtomicFileStream stream(String(folder.File("f")), AtomicFileStream::kModeWrite);
    ASSERT_NE(stream.Open(), 0);
    const auto bytes = PatternBytes(size, 1);
    EXPECT_TRUE(WriteWhole(stream, bytes));
    EXPECT_EQ(stream.GetCapacity(), capacity) << size;
    stream.Close();
    EXPECT_EQ(folder.Read("f"), bytes);
  }
}

TEST(AtomicFileStreamTest, WriteNeedsAnOpenWriter) {
  TestFolder folder;
  folder.Write("f", "old");
  AtomicFileStream writer(String(folder.File("f")), AtomicFileStream::kModeWrite);
  // A refused write returns 0, not a negative error, both before Open and on a reader.
  EXPECT_EQ(writer.Write("new", 3), 0);  // before Open
  AtomicFileStream reader(String(folder.File("f")), AtomicFileStream::kModeRead);
  ASSERT_NE(reader.Open(), 0);
  EXPECT_EQ(reader.Write("new", 3), 0);
  reader.Close();
  EXPECT_EQ(folder.ReadText("f"), "old");
}

TEST(AtomicFileStreamTest, ReaderLoadsTheWholeFile) {
  TestFolder folder;
  const auto bytes = PatternBytes(50000, 5);
  folder.Write("data.bin", bytes);
  // The default path kind lower-cases the file name, so DATA.bin finds data.bin.
  AtomicFileStream stream(String(folder.Path() + "/DATA.bin"), AtomicFileStream::kModeRead);
  ASSERT_NE(stream.Open(), 0);
  EXPECT_FALSE(stream.HasFailed());
  ASSERT_EQ(stream.GetSize(), bytes.size());
  const uint8_t* data = static_cast<const uint8_t*>(stream.Lock(0));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::memcmp(data, bytes.data(), bytes.size()), 0);
  stream.Unlock();
  // Three bytes are left, one too few for a 32-bit value: the read must return 0 and change
  // neither the variable nor the position.
  stream.Seek(bytes.size() - 3);
  uint32_t value = 9;
  EXPECT_EQ(stream.ReadU32(&value), 0);
  EXPECT_EQ(value, 9u);
  EXPECT_EQ(stream.Tell(), bytes.size() - 3);
  stream.Close();
  EXPECT_EQ(folder.Read("data.bin"), bytes);  // closing a reader writes nothing
}

TEST(AtomicFileStreamTest, ReaderOfEmptyAndMissingFiles) {
  TestFolder folder;
  folder.Write("empty", std::vector<uint8_t>{});
  AtomicFileStream empty(String(folder.File("empty")), AtomicFileStream::kModeRead);
  ASSERT_NE(empty.Open(), 0);
  EXPECT_EQ(empty.GetSize(), 0u);
  // An empty file opens, but there is no byte to point at, so null from Lock does not mean that
  // Open failed.
  EXPECT_EQ(empty.Lock(0), nullptr);
  empty.Close();
  AtomicFileStream missing(String(folder.File("missing")), AtomicFileStream::kModeRead);
  EXPECT_EQ(missing.Open(), 0);
  EXPECT_FALSE(missing.IsOpen());
  EXPECT_TRUE(missing.HasFailed());
}

TEST(AtomicFileStreamTest, ReaderThatFailsHalfWayIsNotLoaded) {
  // A folder opens read-only but every read of it fails.
  TestFolder folder;
  ::mkdir(folder.File("dir").c_str(), 0700);
  AtomicFileStream stream(String(folder.File("dir")), AtomicFileStream::kModeRead);
  EXPECT_EQ(stream.Open(), 0);
  EXPECT_FALSE(stream.IsOpen());
  EXPECT_TRUE(stream.HasFailed());
  EXPECT_EQ(stream.GetSize(), 0u);
}

TEST(AtomicFileStreamTest, EmptyWriterStillReplacesTheTarget) {
  TestFolder folder;
  folder.Write("f", "old");
  AtomicFileStream stream(String(folder.File("f")), AtomicFileStream::kModeWrite);
  // No Write is made: opening for writing and closing is enough to replace the old content with an
  // empty file.
  ASSERT_NE(stream.Open(), 0);
  stream.Close();
  EXPECT_TRUE(folder.Exists("f"));
  EXPECT_EQ(folder.ReadText("f"), "");
}

TEST(AtomicFileStreamTest, AbandonedWriterLeavesTheOldFile) {
  TestFolder folder;
  folder.Write("save", "good");
  {
    // The destructor must not act as a Close, or an early return in a caller would commit half a
    // save.
    AtomicFileStream stream(String(folder.File("save")), AtomicFileStream::kModeWrite);
    ASSERT_NE(stream.Open(), 0);
    stream.Write("partial", 7);
  }  // deleted while open
  EXPECT_EQ(folder.ReadText("save"), "good");
  EXPECT_TRUE(Temporaries(folder, "save").empty());

  AtomicFileStream discarded(String(folder.File("save")), AtomicFileStream::kModeWrite);
  ASSERT_NE(discarded.Open(), 0);
  discarded.Write("partial", 7);
  discarded.Discard();
  EXPECT_FALSE(discarded.IsOpen());
  // Discard already ended the open state, so this Close has nothing to commit and must leave the
  // target as it was.
  discarded.Close();
  EXPECT_EQ(folder.ReadText("save"), "good");
}

TEST(AtomicFileStreamTest, KilledWriterLeavesTheOldFile) {
  TestFolder folder;
  const auto good = PatternBytes(3000, 1);
  folder.Write("save", good);
  const String path(folder.File("save"));

  // A writer process that dies before its last Close.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // SIGKILL runs no destructors and no exit handlers, so whatever protects the old file must
    // already hold when the process stops.
    AtomicFileStream stream(path, AtomicFileStream::kModeWrite);
    stream.Open();
    const auto partial = PatternBytes(100, 2);
    stream.Write(partial.data(), 100);
    ::raise(SIGKILL);
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Proves that the child died by the signal and did not get as far as _exit.
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(folder.Read("save"), good);

  // Writers killed at any moment of their commits: the target is always one whole version.
  const auto next = PatternBytes(4 << 20, 3);
  // The 4 MiB content makes each commit long enough to be hit, and the rounds kill after about 0,
  // 3, 6, 9 and 12 ms to land in different steps.
  for (int round = 0; round < 5; ++round) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
      ::close(ready[0]);
      bool told = false;
      for (;;) {
        AtomicFileStream stream(path, AtomicFileStream::kModeWrite);
        stream.Open();
        stream.Write(next.data(), static_cast<uint32_t>(next.size()));
        // The byte goes out once, after the first Write and just before the first Close, so the
        // parent's delay starts close to the first commit.
        if (!told) {
          told = ::write(ready[1], "x", 1) == 1;
        }
        stream.Close();
      }
    }
    ::close(ready[1]);
    char byte;
    // Blocks until the child is about to commit. The parent has closed its own write end, so a
    // child that dies early makes read return 0 instead of waiting forever.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ::usleep(static_cast<useconds_t>(round * 3000));
    ::kill(writer, SIGKILL);
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    // The old bytes remain if no rename has happened yet; after one has, in this round or an
    // earlier one, the file holds the complete next version.
    const auto now = folder.Read("save");
    EXPECT_TRUE(now == good || now == next) << "round " << round << ": " << now.size() << " bytes";
  }
  // A later commit truncates whatever temporary file a killed writer left.
  AtomicFileStream stream(path, AtomicFileStream::kModeWrite);
  ASSERT_NE(stream.Open(), 0);
  stream.Write("done", 4);
  stream.Close();
  EXPECT_FALSE(stream.HasFailed());
  EXPECT_EQ(folder.ReadText("save"), "done");
  EXPECT_TRUE(Temporaries(folder, "save").empty());
}

TEST(AtomicFileStreamTest, FailedCommitsAreReportedAndKeepTheTarget) {
  TestFolder folder;
  // The longest file name there can be: the temporary's longer name cannot be created.
  const std::string longest(NAME_MAX, 's');
  folder.Write(longest, "good");
  AtomicFileStream stream(String(folder.File(longest)), AtomicFileStream::kModeWrite);
  // Open succeeds although the commit is bound to fail: the temporary is not created before the
  // last Close, so the error shows only in HasFailed.
  ASSERT_NE(stream.Open(), 0);
  stream.Write("new", 3);
  stream.Close();
  EXPECT_TRUE(stream.HasFailed());
  EXPECT_EQ(folder.ReadText(longest), "good");
  // The next commit that can write succeeds again.
  ASSERT_TRUE(stream.Load(String(folder.File("save")), AtomicFileStream::kModeWrite));
  ASSERT_NE(stream.Open(), 0);
  stream.Write("new", 3);
  stream.Close();
  // HasFailed tells of the latest commit; the earlier failure must not stick to a stream that is
  // loaded with a new path.
  EXPECT_FALSE(stream.HasFailed());
  EXPECT_EQ(folder.ReadText("save"), "new");
}

TEST(AtomicFileStreamTest, TheTemporaryIsANewFileAndStaleOnesGo) {
  TestFolder folder;
  folder.Write("save", "good");
  folder.Write("victim", "untouched");
  // A link planted at the fixed temporary name, and what killed saves left.
  ASSERT_EQ(::symlink(folder.File("victim").c_str(), folder.File("save_tmp").c_str()), 0);
  // A link with a well-formed temporary name: removing it must delete the link itself and leave
  // the file it points to.
  ASSERT_EQ(::symlink(folder.File("victim").c_str(), folder.File("save_tmp.Ab12Cd").c_str()), 0);
  folder.Write("save_tmp.killed", "half");
  // Files that are no temporaries of this target stay.
  folder.Write("save_tmp_notes", "mine");
  // Stale temporaries have exactly six characters after "_tmp."; "toolong" has seven, so this file
  // belongs to somebody else.
  folder.Write("save_tmp.toolong", "mine");
  folder.Write("other_tmp.Ab12Cd", "mine");
  // A save in progress elsewhere holds its temporary locked.
  folder.Write("save_tmp.live01", "busy");
  const int live = ::open(folder.File("save_tmp.live01").c_str(), O_RDONLY);
  ASSERT_GE(live, 0);
  // flock belongs to the open file description, so the lock also holds against another open of the
  // same file within this process.
  ASSERT_EQ(::flock(live, LOCK_EX), 0);

  AtomicFileStream stream(String(folder.File("save")), AtomicFileStream::kModeWrite);
  ASSERT_NE(stream.Open(), 0);
  stream.Write("new", 3);
  stream.Close();
  EXPECT_FALSE(stream.HasFailed());
  EXPECT_EQ(folder.ReadText("save"), "new");
  EXPECT_EQ(folder.ReadText("victim"), "untouched") << "no link was followed";
  struct stat info;
  // lstat looks at the entry itself; stat would follow a link and report a regular file either
  // way.
  ASSERT_EQ(::lstat(folder.File("save").c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode)) << "the target is the new file, not a moved link";
  // Gone are save_tmp, save_tmp.Ab12Cd and save_tmp.killed. The locked file stays because its save
  // is still running, the other two because their names do not fit.
  EXPECT_EQ(Temporaries(folder, "save"), (std::vector<std::string>{"save_tmp.live01", "save_tmp.toolong", "save_tmp_notes"}));
  EXPECT_EQ(folder.ReadText("other_tmp.Ab12Cd"), "mine");
  ::close(live);
}

TEST(AtomicFileStreamTest, FailedRenameIsReportedAndLeavesNoTemporaryFile) {
  TestFolder folder;
  // The target is a non-empty folder: the temporary file cannot be renamed over it.
  ::mkdir(folder.File("target").c_str(), 0700);
  folder.Write("target/inside", "x");
  AtomicFileStream stream(String(folder.File("target")), AtomicFileStream::kModeWrite);
  ASSERT_NE(stream.Open(), 0);
  stream.Write("new", 3);
  stream.Close();
  EXPECT_TRUE(stream.HasFailed());
  // The temporary was already written when the rename failed, so the failing commit has to delete
  // it itself.
  EXPECT_TRUE(Temporaries(folder, "target").empty());
  EXPECT_EQ(folder.ReadText("target/inside"), "x");
}

TEST(AtomicFileStreamTest, MissingFolderIsReported) {
  TestFolder folder;
  AtomicFileStream stream(String(folder.File("no/such/folder/save")), AtomicFileStream::kModeWrite);
  // A missing folder is not noticed here either, so callers must check HasFailed after the last
  // Close.
  ASSERT_NE(stream.Open(), 0);
  stream.Write("x", 1);
  stream.Close();
  EXPECT_TRUE(stream.HasFailed());
}

TEST(AtomicFileStreamTest, TimeStamps) {
  TestFolder folder;
  folder.Write("f", "abc");
  AtomicFileStream stream(String(folder.File("f")), AtomicFileStream::kModeRead);
  // Open records the time stamp that HasChanged compares with later, also after Close.
  ASSERT_NE(stream.Open(), 0);
  EXPECT_FALSE(stream.HasChanged());
  stream.Close();
  ::unlink(folder.File("f").c_str());
  // A file that has vanished counts as changed.
  EXPECT_TRUE(stream.HasChanged());
}

}  // namespace
}  // namespace kovo::stream
