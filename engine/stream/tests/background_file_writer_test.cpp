#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/stream/atomic_file_stream.h"
#include "engine/stream/background_file_writer.h"
#include "engine/stream/tests/stream_test_folder.h"
#include "host/atomic_write.h"

namespace kovo::stream {
namespace {

using testing::TestFolder;

// What the atomic writes did, seen from their fault hook: the thread and target of each "create",
// and a gate that holds the first write of a chosen target until it is opened.
struct WriteWatch {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> created;
  std::vector<std::thread::id> threads;
  std::string holdTarget;
  bool holding = false;
  bool open = true;
};

WriteWatch* g_watch = nullptr;

int WatchStep(const char* step, const char* path) {
  if (std::strcmp(step, "create") != 0 || g_watch == nullptr) return 0;
  std::unique_lock<std::mutex> lock(g_watch->mutex);
  g_watch->created.push_back(path);
  g_watch->threads.push_back(std::this_thread::get_id());
  if (!g_watch->open && g_watch->holdTarget == path) {
    g_watch->holding = true;
    g_watch->changed.notify_all();
    g_watch->changed.wait(lock, [] { return g_watch->open; });
  }
  return 0;
}

class BackgroundFileWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_watch = &watch_;
    host::SetAtomicWriteFaultHook(WatchStep);
  }
  void TearDown() override {
    Open();
    BackgroundFileWriter::Get().Drain();
    host::SetAtomicWriteFaultHook(nullptr);
    g_watch = nullptr;
  }
  // The first write of path waits in its "create" step until Open.
  void Hold(const std::string& path) {
    std::lock_guard<std::mutex> lock(watch_.mutex);
    watch_.holdTarget = path;
    watch_.open = false;
  }
  void WaitUntilHeld() {
    std::unique_lock<std::mutex> lock(watch_.mutex);
    watch_.changed.wait(lock, [this] { return watch_.holding; });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(watch_.mutex);
    watch_.open = true;
    watch_.changed.notify_all();
  }
  static std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

  WriteWatch watch_;
};

// A write-behind stream's last Close hands its content over: the write is made on the writer's
// thread, and a reader of the file meanwhile gets the content handed over, not the old file.
TEST_F(BackgroundFileWriterTest, AWriteBehindLandsOnTheWritersThreadAndAReaderSeesItsContent) {
  TestFolder folder;
  folder.Write("profile", "old");
  const std::string path = folder.File("profile");
  Hold(path);
  AtomicFileStream out(String(path.c_str()), AtomicFileStream::kModeWrite, AtomicFileStream::kPathAsGiven);
  out.SetWriteBehind(true);
  ASSERT_NE(out.Open(), 0);
  ASSERT_EQ(out.Write("new", 3), 3);
  out.Close();
  EXPECT_FALSE(out.HasFailed());
  WaitUntilHeld();
  EXPECT_EQ(folder.ReadText("profile"), "old") << "the write waits on the writer's thread";
  EXPECT_GE(host::AtomicWritesInProgress(), 1) << "a SIGTERM waits for the handed content";
  std::thread opener([this] { Open(); });
  AtomicFileStream in(String(path.c_str()), AtomicFileStream::kModeRead, AtomicFileStream::kPathAsGiven);
  ASSERT_NE(in.Open(), 0);
  ASSERT_EQ(in.GetSize(), 3u);
  EXPECT_EQ(std::string(static_cast<const char*>(in.Lock(3)), 3), "new") << "the reader waited for it";
  in.Unlock();
  in.Close();
  opener.join();
  EXPECT_EQ(folder.ReadText("profile"), "new");
  std::lock_guard<std::mutex> lock(watch_.mutex);
  ASSERT_EQ(watch_.threads.size(), 1u);
  EXPECT_NE(watch_.threads[0], std::this_thread::get_id());
}

// Content handed for a file whose older content still waits replaces it and goes after what was
// handed before it; the file being written finishes with its content.
TEST_F(BackgroundFileWriterTest, ANewerContentReplacesTheWaitingOneAndLandsAfterWhatCameBefore) {
  TestFolder folder;
  const std::string a = folder.File("a"), b = folder.File("b"), c = folder.File("c");
  BackgroundFileWriter writer;
  Hold(a);
  writer.Hand(a, Bytes("a1"));
  WaitUntilHeld();
  writer.Hand(b, Bytes("b1"));
  writer.Hand(a, Bytes("a2"));
  writer.Hand(c, Bytes("c1"));
  writer.Hand(b, Bytes("b2"));
  Open();
  writer.Drain();
  EXPECT_EQ(folder.ReadText("a"), "a2");
  EXPECT_EQ(folder.ReadText("b"), "b2");
  EXPECT_EQ(folder.ReadText("c"), "c1");
  EXPECT_EQ(writer.GetWrittenCount(), 4u) << "b1 was replaced before it was begun";
  EXPECT_EQ(writer.GetFailedCount(), 0u);
  std::lock_guard<std::mutex> lock(watch_.mutex);
  EXPECT_EQ(watch_.created, (std::vector<std::string>{a, a, c, b}));
}

// A failed write is counted and leaves the old file; what is handed after it is written.
TEST_F(BackgroundFileWriterTest, AFailedWriteKeepsTheOldFileAndTheNextOnesAreWritten) {
  TestFolder folder;
  folder.Write("settings", "kept");
  BackgroundFileWriter writer;
  writer.Hand(folder.File("missing/settings"), Bytes("lost"));
  writer.Hand(folder.File("settings"), Bytes("new"));
  writer.Drain();
  EXPECT_EQ(writer.GetFailedCount(), 1u);
  EXPECT_EQ(writer.GetWrittenCount(), 2u);
  EXPECT_EQ(folder.ReadText("settings"), "new");
  EXPECT_FALSE(folder.Exists("missing/settings"));
}

// A removal is handed over like content: the caller removes nothing itself (the writer may be busy
// with a slow sync), a reader finds the file gone from the call on, a file being written is
// removed once its write lands, a content handed before the removal is never written, and one
// handed after it is. Removals are not counted as writes.
TEST_F(BackgroundFileWriterTest, ARemovalIsHandedOverInOrderAndTheCallerNeverTouchesTheDisk) {
  TestFolder folder;
  folder.Write("snapshot", "old");
  folder.Write("again", "old");
  const std::string snapshot = folder.File("snapshot"), busy = folder.File("busy"), never = folder.File("never"),
                    again = folder.File("again");
  BackgroundFileWriter& writer = BackgroundFileWriter::Get();
  const uint64_t writtenBefore = writer.GetWrittenCount();
  Hold(busy);
  writer.Hand(busy, Bytes("busy"));
  WaitUntilHeld();
  writer.Remove(snapshot);
  EXPECT_TRUE(folder.Exists("snapshot")) << "the writer removes it, not the caller";
  EXPECT_GE(host::AtomicWritesInProgress(), 1);
  writer.Remove(busy);
  writer.Hand(never, Bytes("never"));
  writer.Remove(never);
  writer.Remove(again);
  writer.Hand(again, Bytes("new"));
  std::thread opener([this] { Open(); });
  AtomicFileStream in(String(snapshot.c_str()), AtomicFileStream::kModeRead, AtomicFileStream::kPathAsGiven);
  EXPECT_EQ(in.Open(), 0) << "the reader waited for the removal";
  opener.join();
  writer.Drain();
  EXPECT_FALSE(folder.Exists("snapshot"));
  EXPECT_FALSE(folder.Exists("busy")) << "removed after its write landed";
  EXPECT_FALSE(folder.Exists("never"));
  EXPECT_EQ(folder.ReadText("again"), "new");
  EXPECT_EQ(writer.GetWrittenCount() - writtenBefore, 2u);
  std::lock_guard<std::mutex> lock(watch_.mutex);
  EXPECT_EQ(watch_.created, (std::vector<std::string>{busy, again}));
}

}  // namespace
}  // namespace kovo::stream
