/*
 * Exercises the thread that carries out cache reads and writes, using real files and FIFOs rather
 * than mocks. Requests go in through Submit, run on the runner's thread, and come back either
 * through PopCompleted or through the manager's Update on the calling thread. A FIFO without a
 * writer holds a read in progress, which lets a test look at what is queued behind it. The last
 * test leaves the runner out and kills a forked process in the middle of writing, then has a new
 * manager index what remains on disk.
 */
#include "social_framework/cache_request_runner.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "social_framework/cache.h"
#include "social_framework/cache_files.h"
#include "social_framework/tests/cache_test_support.h"

namespace socialframework {
namespace {

using testing::CacheFixture;
using testing::DataOf;
using testing::ReadFile;
using testing::WriteFile;

// Pops the next finished request, waiting for the runner (bounded).
bool PopWithin(CacheRunnerThread& thread, CacheRequestHandle& out) {
  // 200000 tries with 100 microseconds between them give the runner at least 20 seconds, so a
  // request that never finishes fails the test instead of hanging it.
  for (int i = 0; i < 200000; ++i) {
    if (thread.PopCompleted(out) == 1) return true;
    usleep(100);
  }
  return false;
}

TEST(CacheRunner, WriteThenReadOfOneKeyInThatOrder) {
  CacheFixture fixture;
  CacheRequestRunner& runner = fixture.manager->GetRunner();
  Cache* items = fixture.Items();
  // Both requests are submitted before either is popped, so the order seen below is the runner's
  // own. The read starts with an empty CacheData, so "payload" and "tag" can only have come from
  // the files the write produced.
  const CacheRequestHandle write = runner.Submit(items, CacheRequest::kWrite, "k", DataOf("payload", "tag"));
  const CacheRequestHandle read = runner.Submit(items, CacheRequest::kRead, "k", CacheData());
  CacheRequestHandle first;
  CacheRequestHandle second;
  ASSERT_TRUE(PopWithin(runner.GetThread(), first));
  ASSERT_TRUE(PopWithin(runner.GetThread(), second));
  EXPECT_EQ(first->GetId(), write->GetId());
  EXPECT_EQ(second->GetId(), read->GetId());
  EXPECT_EQ(second->GetResult().code, 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(second->GetData().bytes), second->GetData().size), "payload");
  EXPECT_EQ(second->GetData().etag, "tag");
}

TEST(CacheRunner, EmptyFileReadsAsNoBytes) {
  CacheFixture fixture;
  ASSERT_TRUE(WriteFile(fixture.Folder() + "empty", ""));
  CacheRequestRunner& runner = fixture.manager->GetRunner();
  // The request goes in holding "stale", so the null pointer and zero size below show that a read
  // of an empty file replaces the old buffer and doesn't leave it in place.
  runner.Submit(fixture.Items(), CacheRequest::kRead, "empty", DataOf("stale"));
  CacheRequestHandle done;
  ASSERT_TRUE(PopWithin(runner.GetThread(), done));
  EXPECT_EQ(done->GetResult().code, 0);
  EXPECT_EQ(done->GetData().bytes, nullptr);
  EXPECT_EQ(done->GetData().size, 0u);
}

TEST(CacheRunner, StartsOnceAndStopsWhileWaiting) {
  // This runner belongs to no manager, so nothing has started it before the explicit Start.
  CacheRequestRunner runner(0);
  EXPECT_FALSE(runner.IsStarted());
  runner.Start();
  const char* name = runner.GetThread().GetThreadName();
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name, "Cache Request Runner");
  runner.Start();
  // EXPECT_EQ on two char pointers compares addresses, not text, so it asks for the very same name
  // pointer as after the first Start.
  EXPECT_EQ(runner.GetThread().GetThreadName(), name) << "a second Start does nothing";
  // The thread waits on its empty queue; the null marker wakes it and Stop returns after the join.
  runner.GetThread().Stop();
  EXPECT_FALSE(runner.GetThread().IsRunning());
  EXPECT_EQ(runner.GetThread().GetThreadName(), nullptr);
}

// The first read blocks on a FIFO while the manager goes away: the write queued behind it is
// cancelled and never runs.
TEST(CacheRunner, ShutdownCancelsQueuedRequests) {
  CacheFixture fixture;
  const std::string fifo = fixture.Folder() + "slow";
  // Opening a FIFO for reading blocks until something opens it for writing, which keeps the first
  // request running for as long as the test needs.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  CacheRequestRunner& runner = fixture.manager->GetRunner();
  const CacheRequestHandle read = runner.Submit(fixture.Items(), CacheRequest::kRead, "slow", CacheData());
  const CacheRequestHandle write = runner.Submit(fixture.Items(), CacheRequest::kWrite, "later", DataOf("x"));
  // The read must be running before the manager goes. If it were still queued it could be
  // cancelled as well, and the releaser's open for writing would then wait for a reader that never
  // comes.
  for (int i = 0; i < 200000 && read->GetState() != CacheRequest::kRunning; ++i) usleep(100);
  ASSERT_EQ(read->GetState(), CacheRequest::kRunning);
  // The main thread is inside the manager's destruction, so another thread has to end the read. It
  // waits until the write is cancelled, then opens and closes the FIFO, which gives the reader an
  // end of file. The wait is bounded, so the FIFO is opened even if the cancellation never shows.
  std::thread releaser([&] {
    for (int i = 0; i < 2000000 && !write->IsCancelled(); ++i) usleep(100);
    const int fd = open(fifo.c_str(), O_WRONLY);
    if (fd >= 0) close(fd);
  });
  fixture.manager.reset();
  releaser.join();
  EXPECT_TRUE(write->IsCancelled());
  // The manager is already destroyed here, so a request has to stay alive for as long as a handle
  // refers to it.
  EXPECT_EQ(write->GetState(), CacheRequest::kQueued) << "not run";
  EXPECT_NE(access((fixture.Folder() + "later").c_str(), F_OK), 0);
}

// Handles copied and assigned on two threads while the game thread submits and pumps.
TEST(CacheRunner, HandlesCrossThreadsWhileTheRunnerWorks) {
  // Ten keys of at most 249 bytes stay far below this capacity, so nothing is evicted and the
  // final loop finds an entry for each key.
  CacheFixture fixture(1 << 20);
  Cache& items = *fixture.Items();
  CacheRequestHandle shared;
  std::atomic<bool> done{false};
  std::thread copier([&] {
    CacheRequestHandle local;
    while (!done.load()) {
      // This copy can coincide with the assignment to shared in the loop below, so copying and
      // assigning a handle must be atomic with respect to each other. The IsCancelled call touches
      // the request through the local reference, which has to keep it alive.
      CacheRequestHandle copy(shared);
      local = copy;
      if (!local.IsNull()) local->IsCancelled();
    }
  });
  for (int i = 0; i < 200; ++i) {
    const std::string key = "k" + std::to_string(i % 10);
    // Rounds 0 to 9 add the keys and later rounds store to them. Round 10 stores 60 bytes to k0
    // and round 199 stores 249 to k9, so no two stores have equal bytes.
    if (items.FindEntry(key) == nullptr) {
      ASSERT_EQ(items.Add(key, DataOf(std::string(100, static_cast<char>('a' + i % 26)))).code, 0);
    } else {
      CacheHandle handle = fixture.Ref().Open(key);
      handle.Store(DataOf(std::string(50 + i, 'z')));
      shared = handle.GetRequest();
    }
    fixture.manager->Update();
  }
  done.store(true);
  copier.join();
  ASSERT_TRUE(fixture.Settle());
  for (int i = 0; i < 10; ++i) {
    const std::string key = "k" + std::to_string(i);
    // The file must hold the last store, not an earlier one: for k0 that is round 190, with 240
    // bytes.
    EXPECT_EQ(ReadFile(fixture.Folder() + key).size(), items.FindEntry(key)->data.size) << key;
  }
}

// A version of an entry: its number in every byte, and the tag that names it.
std::string VersionBytes(uint32_t version, size_t size) { return std::string(size, static_cast<char>('A' + version % 26)); }
// Uses the same remainder as the bytes, so one byte of a file is enough to rebuild its tag:
// version 27 fills the file with 'B' and is tagged "v1" in quotes, and 'B' - 'A' is 1.
std::string VersionTag(uint32_t version) { return "\"v" + std::to_string(version % 26) + "\""; }

TEST(CacheRunner, KilledWritesLeaveWholeVersionsWithTheirTags) {
  constexpr size_t kEntryBytes = 1 << 20;
  constexpr int kRuns = 20;
  const std::string root = testing::MakeCachesFolder();
  const std::string folder = root + "/sf_cache/items/";
  ASSERT_EQ(system(("mkdir -p '" + folder + "'").c_str()), 0);
  std::mt19937 random(105);
  for (int run = 0; run < kRuns; ++run) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The runner's write of the cache, over and over, without threads in the child.
      for (uint32_t version = run * 1000;; ++version) {
        const std::string key = "e" + std::to_string(version % 3);
        CacheData data = DataOf(VersionBytes(version, kEntryBytes), VersionTag(version));
        WriteCacheEntry(folder + key, data);
      }
    }
    usleep(std::uniform_int_distribution<int>(1000, 60000)(random));
    kill(child, SIGKILL);
    int status = 0;
    // The child has to be gone before the new manager scans the folder, or it could still be
    // changing files under the scan.
    waitpid(child, &status, 0);
    CacheManager manager(CacheManager::kFolderName, 0);
    ASSERT_EQ(manager.Init().code, 0);
    CacheConfig config("items");
    // The three keys need at most 3 MiB, so the scan has no reason to drop a whole entry for lack
    // of room.
    config.maxSize = 4 * kEntryBytes;
    ASSERT_EQ(manager.CreateCache(config).code, 0);
    const Cache& items = *manager.FindCache("items");
    for (const std::string& key : items.GetKeys()) {
      const std::string bytes = ReadFile(folder + key);
      ASSERT_EQ(bytes.size(), kEntryBytes) << "run " << run << ", " << key << ": a short data file";
      ASSERT_EQ(bytes.find_first_not_of(bytes[0]), std::string::npos) << "run " << run << ", " << key;
      const std::string tag = items.FindEntry(key)->data.etag;
      const std::string expected = "\"v" + std::to_string(bytes[0] - 'A') + "\"";
      // A kill can land between the data file and its companion, so an entry without a tag is
      // accepted. A tag that belongs to another version is not.
      EXPECT_TRUE(tag.empty() || tag == expected) << "run " << run << ", " << key << ": " << tag;
    }
  }
  system(("rm -rf '" + root + "'").c_str());
}

}  // namespace
}  // namespace socialframework
