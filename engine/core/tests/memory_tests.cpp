#include "engine/core/memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kovo {
namespace {

// Tag names unique within the process, so that tests sharing one process never share a tag.
// The name is interned here and kept, so that asking for the tag's bytes later finds the string
// and allocates nothing under whatever tag is current then.
std::string UniqueTag(const char* base) {
  static std::atomic<int> counter{0};
  static std::mutex keptMutex;
  static std::vector<String> kept;
  std::string name = std::string("test.") + base + "." + std::to_string(counter.fetch_add(1));
  std::lock_guard<std::mutex> lock(keptMutex);
  kept.emplace_back(name.c_str());
  return name;
}

int32_t TagBytes(const std::string& name) { return MemTagGetBytes(String(name.c_str())); }

bool HasTagName(const std::string& name) {
  const std::vector<String> names = MemGetTagNames();
  return std::any_of(names.begin(), names.end(), [&](const String& s) { return s.View() == name; });
}

class MemTracking : public ::testing::Test {
 protected:
  void SetUp() override {
    MemSetTracking(true);
    // The allocation that creates the tracker's tables is not recorded; make sure it is behind us.
    Free(Alloc(8));
  }
  void TearDown() override {
    while (MemTagPop() > 0) {
    }
    MemSetTracking(false);
  }

  // Opens a level with a fresh tag and returns its name.
  std::string PushFreshTag(const char* base) {
    std::string name = UniqueTag(base);
    MemTagPush();
    MemTagSet(name.c_str());
    return name;
  }
};

TEST(MemAllocator, FreeOfNullDoesNothingAndCountsNothing) {
  const uint32_t before = MemGetAllocCount();
  Free(nullptr);
  EXPECT_EQ(MemGetAllocCount(), before);
}

TEST(MemAllocator, EveryAllocationCallIsCountedFreeIsNot) {
  const uint32_t before = MemGetAllocCount();
  void* a = Alloc(10);
  void* b = AllocUninitialized(10);
  b = Realloc(b, 20);
  b = Realloc(b, 20, 40);
  Free(a);
  Free(b);
  EXPECT_EQ(MemGetAllocCount() - before, 4u);
}

TEST(MemAllocator, AllocIsZeroFilled) {
  // Dirty a block first so that a reused block would show stale bytes.
  void* dirty = AllocUninitialized(256);
  std::memset(dirty, 0xAB, 256);
  Free(dirty);
  unsigned char* block = static_cast<unsigned char*>(Alloc(256));
  ASSERT_NE(block, nullptr);
  EXPECT_TRUE(std::all_of(block, block + 256, [](unsigned char b) { return b == 0; }));
  Free(block);
}

TEST(MemAllocator, ReallocKeepsContents) {
  char* block = static_cast<char*>(AllocUninitialized(6));
  std::memcpy(block, "hello", 6);
  block = static_cast<char*>(Realloc(block, 4096));
  ASSERT_NE(block, nullptr);
  EXPECT_STREQ(block, "hello");
  Free(block);
}

TEST(MemAllocator, FrameCounterHookCountsAllocationsOfTheAttachedBank) {
  std::atomic<uint32_t> banks[2] = {0, 0};
  EXPECT_EQ(MemGetFrameAllocCounter(), nullptr);
  MemSetFrameAllocCounter(&banks[0]);
  EXPECT_EQ(MemGetFrameAllocCounter(), &banks[0]);
  void* a = Alloc(1);
  void* b = AllocUninitialized(1);
  MemSetFrameAllocCounter(&banks[1]);  // the driver flips banks at frame start
  a = Realloc(a, 64);
  Free(a);
  Free(b);
  MemSetFrameAllocCounter(nullptr);
  void* c = Alloc(1);
  Free(c);
  EXPECT_EQ(banks[0].load(), 2u);
  EXPECT_EQ(banks[1].load(), 1u);
  EXPECT_EQ(MemGetFrameAllocCounter(), nullptr);
}

TEST(MemAllocator, TagOperationsDoNothingWhileTrackingIsOff) {
  MemSetTracking(false);
  MemTagPush();
  MemTagPush();
  EXPECT_EQ(MemTagPop(), 0);
  const std::string name = UniqueTag("off");
  MemTagSet(name.c_str());
  MemAddExternalBytes(1000);
  EXPECT_EQ(TagBytes(name), 0);
  EXPECT_TRUE(MemGetTagNames().empty());
  MemSetTracking(true);
  EXPECT_FALSE(HasTagName(name));  // nothing was created while off
  EXPECT_EQ(MemTagPop(), 0);
  MemSetTracking(false);
}

TEST_F(MemTracking, CountedSizeIsTheMultipleOf16JustAboveTheRequest) {
  struct Case {
    size_t request;
    int32_t counted;
  };
  const Case cases[] = {{0, 16}, {1, 16}, {15, 16}, {16, 32}, {17, 32}, {100, 112}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    const std::string tag = PushFreshTag("size");
    const int32_t totalBefore = MemGetTrackedBytes();
    void* block = AllocUninitialized(c.request);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(TagBytes(tag), c.counted);
    EXPECT_EQ(MemGetTrackedBytes() - totalBefore, c.counted);
    Free(block);
    EXPECT_EQ(TagBytes(tag), 0);
    EXPECT_EQ(MemGetTrackedBytes(), totalBefore);
    MemTagPop();
  }
}

TEST_F(MemTracking, ReallocMovesTheRecordToTheNewBlockAndSize) {
  const std::string tag = PushFreshTag("realloc");
  void* block = Alloc(10);
  EXPECT_EQ(TagBytes(tag), 16);
  block = Realloc(block, 100);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(TagBytes(tag), 112);
  void* fresh = Realloc(nullptr, 20);  // realloc of null is an allocation
  EXPECT_EQ(TagBytes(tag), 112 + 32);
  Free(block);
  Free(fresh);
  EXPECT_EQ(TagBytes(tag), 0);
}

TEST_F(MemTracking, ReallocToZeroFollowsTheCLibrary) {
  const std::string tag = PushFreshTag("realloc0");
  void* block = Alloc(50);
  void* result = Realloc(block, 0);
  EXPECT_EQ(TagBytes(tag), result ? 16 : 0);
  Free(result);
  EXPECT_EQ(TagBytes(tag), 0);
}

TEST_F(MemTracking, BlockKeepsItsTagAfterTheLevelIsClosed) {
  const std::string outer = PushFreshTag("outer");
  const std::string inner = PushFreshTag("inner");
  void* block = Alloc(1);
  MemTagPop();
  EXPECT_EQ(TagBytes(inner), 16);
  EXPECT_EQ(TagBytes(outer), 0);
  Free(block);  // freed under the outer tag, taken off the inner one
  EXPECT_EQ(TagBytes(inner), 0);
  EXPECT_EQ(TagBytes(outer), 0);
}

TEST_F(MemTracking, PushedLevelStartsWithTheTagBelowAndSettingItLeavesThatAlone) {
  const std::string lower = PushFreshTag("lower");
  MemTagPush();
  void* inherited = Alloc(1);
  EXPECT_EQ(TagBytes(lower), 16);
  const std::string upper = UniqueTag("upper");
  MemTagSet(upper.c_str());
  void* onUpper = Alloc(1);
  MemTagPop();
  void* onLower = Alloc(1);
  EXPECT_EQ(TagBytes(lower), 32);
  EXPECT_EQ(TagBytes(upper), 16);
  Free(inherited);
  Free(onUpper);
  Free(onLower);
}

TEST_F(MemTracking, TagScopeClosesItsLevel) {
  const std::string tag = UniqueTag("scope");
  void* block;
  {
    MemTagScope scope(tag.c_str());
    block = Alloc(1);
  }
  void* after = Alloc(1);
  EXPECT_EQ(TagBytes(tag), 16);
  EXPECT_EQ(MemTagPop(), 0);
  Free(block);
  Free(after);
}

TEST_F(MemTracking, TagStackDepthIsBounded) {
  for (int i = 0; i < kMemTagStackDepth - 1; ++i) MemTagPush();
  MemTagPush();  // at depth 999: dropped
  EXPECT_EQ(MemTagPop(), 998);
  while (MemTagPop() > 0) {
  }
  EXPECT_EQ(MemTagPop(), 0);
}

TEST_F(MemTracking, AskingForAnUnknownTagCreatesItWithTheNumberSetUsesLater) {
  const std::string name = UniqueTag("asked");
  EXPECT_FALSE(HasTagName(name));
  EXPECT_EQ(TagBytes(name), 0);
  EXPECT_TRUE(HasTagName(name));
  MemTagPush();
  MemTagSet(name.c_str());
  void* block = Alloc(100);
  EXPECT_EQ(TagBytes(name), 112);
  Free(block);
  MemTagPop();
}

TEST_F(MemTracking, EmptyNameIsAnOrdinaryTagAndNullStringStandsForIt) {
  const int32_t before = MemTagGetBytes(String());
  MemTagPush();
  MemTagSet("");
  void* block = Alloc(1);
  EXPECT_EQ(MemTagGetBytes(String()) - before, 16);
  EXPECT_EQ(MemTagGetBytes(String("")) - before, 16);
  EXPECT_TRUE(HasTagName(""));
  Free(block);
  MemTagPop();
}

TEST_F(MemTracking, TagNamesAreListedBytewiseAscending) {
  const std::string base = UniqueTag("order");
  const std::string names[] = {base + "b", base + "a", base + "ab", base + "B"};
  for (const std::string& name : names) TagBytes(name);
  std::vector<std::string> listed;
  for (const String& s : MemGetTagNames()) listed.push_back(s.ToStdString());
  EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end()));
  const auto position = [&](const std::string& name) { return std::find(listed.begin(), listed.end(), name) - listed.begin(); };
  EXPECT_LT(position(base + "B"), position(base + "a"));
  EXPECT_LT(position(base + "a"), position(base + "ab"));
  EXPECT_LT(position(base + "ab"), position(base + "b"));
}

TEST_F(MemTracking, ExternalBytesCountUnderTheCurrentTagAndRemovalClampsAtZero) {
  const std::string tag = PushFreshTag("external");
  const int32_t totalBefore = MemGetTrackedBytes();
  MemAddExternalBytes(5000);
  EXPECT_EQ(TagBytes(tag), 5000);
  EXPECT_EQ(MemGetTrackedBytes() - totalBefore, 5000);
  MemRemoveExternalBytes(3000);
  EXPECT_EQ(TagBytes(tag), 2000);
  MemRemoveExternalBytes(2500);
  EXPECT_EQ(TagBytes(tag), 0);
  MemAddExternalBytes(100);
  MemRemoveExternalBytes(std::numeric_limits<int32_t>::max());
  EXPECT_EQ(TagBytes(tag), 0);
  EXPECT_EQ(MemGetTrackedBytes(), 0);
}

TEST_F(MemTracking, BlocksFreedWhileTrackingIsOffStayCountedUntilTrackedAgain) {
  const std::string tag = PushFreshTag("offfree");
  void* block = Alloc(1);
  MemSetTracking(false);
  void* untracked = Alloc(1);  // allocated while the tracked block is live, so at another address
  Free(block);
  MemSetTracking(true);
  EXPECT_EQ(TagBytes(tag), 16);
  Free(untracked);  // no record: nothing changes
  EXPECT_EQ(TagBytes(tag), 16);
}

// Runs checks in a child process started with extra AddressSanitizer options (which a build
// without the sanitizer ignores); the checks answer true on success.
template <class Checks>
void ExpectInChild(const char* sanitizerOptions, Checks checks) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const char* inherited = std::getenv("ASAN_OPTIONS");
  const std::string saved = inherited ? inherited : "";
  const std::string options = saved.empty() ? sanitizerOptions : saved + ":" + sanitizerOptions;
  setenv("ASAN_OPTIONS", options.c_str(), 1);
  EXPECT_EXIT(std::exit(checks() ? 0 : 1), ::testing::ExitedWithCode(0), "");
  if (inherited) {
    setenv("ASAN_OPTIONS", saved.c_str(), 1);
  } else {
    unsetenv("ASAN_OPTIONS");
  }
}

TEST_F(MemTracking, ReusedAddressOfAStaleRecordIsNotCountedTwice) {
  // Without a quarantine the allocator hands a freed address out again at once.
  ExpectInChild("quarantine_size_mb=0:thread_local_quarantine_size_kb=0", [this] {
    const std::string stale = PushFreshTag("stale");
    void* block = AllocUninitialized(48);
    MemSetTracking(false);
    Free(block);
    MemSetTracking(true);
    if (TagBytes(stale) != 64) return false;
    const std::string fresh = PushFreshTag("reuse");
    std::vector<void*> blocks;
    void* reused = nullptr;
    for (int i = 0; i < 64 && reused == nullptr; ++i) {
      void* candidate = AllocUninitialized(48);
      if (candidate == block) {
        reused = candidate;
      } else {
        blocks.push_back(candidate);
      }
    }
    for (void* other : blocks) Free(other);
    if (reused == nullptr) return false;
    const bool counted = TagBytes(stale) == 0 && TagBytes(fresh) == 64;
    Free(reused);
    return counted && TagBytes(fresh) == 0;
  });
}

TEST_F(MemTracking, FailedReallocKeepsTheOldBlockCounted) {
  ExpectInChild("allocator_may_return_null=1", [this] {
    const std::string tag = PushFreshTag("failedrealloc");
    void* block = Alloc(10);
    const uint32_t countBefore = MemGetAllocCount();
    void* result = Realloc(block, std::numeric_limits<size_t>::max() / 2);
    const bool failed = result == nullptr && MemGetAllocCount() - countBefore == 1;  // failed calls count
    const bool stillCounted = TagBytes(tag) == 16;
    Free(block);
    return failed && stillCounted && TagBytes(tag) == 0;
  });
}

TEST_F(MemTracking, TagStacksArePerThread) {
  const std::string mine = PushFreshTag("mine");
  const std::string theirs = UniqueTag("theirs");
  std::thread other([&] {
    MemTagSet(theirs.c_str());  // level 0 of the new thread
    void* block = Alloc(1);
    EXPECT_EQ(TagBytes(theirs), 16);
    EXPECT_EQ(MemTagPop(), 0);
    Free(block);
  });
  other.join();
  void* block = Alloc(1);
  EXPECT_EQ(TagBytes(mine), 16);
  EXPECT_EQ(TagBytes(theirs), 0);
  Free(block);
}

TEST_F(MemTracking, ConcurrentAllocationsBalanceOut) {
  constexpr int kThreads = 4;
  std::vector<std::string> tags;
  for (int t = 0; t < kThreads; ++t) tags.push_back(UniqueTag("concurrent"));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      MemTagPush();
      MemTagSet(tags[t].c_str());
      std::vector<void*> blocks;
      for (int i = 0; i < 2000; ++i) {
        blocks.push_back(Alloc(static_cast<size_t>(i % 200)));
        if (i % 3 == 0) blocks.back() = Realloc(blocks.back(), 300);
        if (i % 2 == 1) {
          Free(blocks.front());
          blocks.erase(blocks.begin());
        }
      }
      for (void* block : blocks) Free(block);
      MemTagPop();
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const std::string& tag : tags) EXPECT_EQ(TagBytes(tag), 0) << tag;
}

// Bytes are counted on the thread that allocates or frees, and added up when read: blocks made on
// some threads and freed on another must balance out under their own tag (not the freeing
// thread's), counts of threads that have ended must stay in the sums, and a reader running
// meanwhile must never see a block's bytes taken off before they were added.
TEST_F(MemTracking, BlocksFreedOnAnotherThreadBalanceOutAndReadersSeeWholeBlocks) {
  constexpr int kMakers = 3;
  constexpr int kBlocksPerMaker = 3000;
  const std::string made = UniqueTag("made");
  const std::string freeing = PushFreshTag("freeing");
  std::mutex queueMutex;
  std::vector<void*> queue;
  std::atomic<int> makersLeft{kMakers};
  std::atomic<bool> sawBadSum{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kMakers; ++t) {
    threads.emplace_back([&, t] {
      MemTagSet(made.c_str());
      for (int i = 0; i < kBlocksPerMaker; ++i) {
        void* block = AllocUninitialized(static_cast<size_t>((i + t) % 150));
        std::lock_guard<std::mutex> lock(queueMutex);
        queue.push_back(block);
      }
      makersLeft.fetch_sub(1);
    });
  }
  std::thread reader([&] {
    const String name(made.c_str());
    while (makersLeft.load() > 0) {
      const int32_t bytes = MemTagGetBytes(name);
      if (bytes < 0 || bytes % 16 != 0) sawBadSum.store(true);
    }
  });
  // This thread frees what the makers made, under a tag of its own.
  int freed = 0;
  while (freed < kMakers * kBlocksPerMaker) {
    std::vector<void*> taken;
    {
      std::lock_guard<std::mutex> lock(queueMutex);
      taken.swap(queue);
    }
    for (void* block : taken) Free(block);
    freed += static_cast<int>(taken.size());
    if (taken.empty()) std::this_thread::yield();
  }
  for (std::thread& thread : threads) thread.join();
  reader.join();
  EXPECT_FALSE(sawBadSum.load());
  EXPECT_EQ(TagBytes(made), 0);
  EXPECT_EQ(TagBytes(freeing), 0);

  // Blocks of a thread that has ended stay counted until freed here.
  std::vector<void*> left;
  std::thread maker([&] {
    MemTagSet(made.c_str());
    for (int i = 0; i < 100; ++i) left.push_back(Alloc(20));
  });
  maker.join();
  EXPECT_EQ(TagBytes(made), 100 * 32);
  for (void* block : left) Free(block);
  EXPECT_EQ(TagBytes(made), 0);
}

// Enough live blocks for every record table to grow several times, freed in an order that takes
// records out of the middle of runs: each count must stay exact throughout.
TEST_F(MemTracking, ManyLiveBlocksAreCountedExactly) {
  const std::string tag = PushFreshTag("many");
  constexpr int kBlocks = 40000;
  std::vector<void*> blocks;
  int64_t expected = 0;
  for (int i = 0; i < kBlocks; ++i) {
    const size_t size = static_cast<size_t>(i % 97);
    blocks.push_back(AllocUninitialized(size));
    expected += static_cast<int64_t>((size + 16) & ~size_t{15});
  }
  ASSERT_EQ(TagBytes(tag), expected);
  for (int pass = 0; pass < 3; ++pass) {
    for (int i = pass; i < kBlocks; i += 3) {
      expected -= static_cast<int64_t>(((i % 97) + 16) & ~15);
      Free(blocks[static_cast<size_t>(i)]);
    }
    EXPECT_EQ(TagBytes(tag), expected) << "pass " << pass;
  }
  EXPECT_EQ(TagBytes(tag), 0);
}

// Fills the tag counters, so it runs in a child process to leave this process's tags alone.
TEST(MemTagLimit, NamesBeyondTheLastCounterAreCountedUnderTagZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        MemSetTracking(true);
        Free(Alloc(8));
        // Tag numbers 1..255 can be named; create names until the table stops growing.
        std::vector<std::string> named;
        for (int i = 0; i < kMemTagCount + 10; ++i) {
          named.push_back("limit." + std::to_string(i));
          TagBytes(named.back());
        }
        const size_t listed = MemGetTagNames().size();
        const std::string overflow = "limit.overflow";
        MemTagPush();
        MemTagSet(overflow.c_str());
        const int32_t totalBefore = MemGetTrackedBytes();
        void* block = Alloc(100);
        const bool countedInTotal = MemGetTrackedBytes() - totalBefore == 112;
        const bool notUnderName = TagBytes(overflow) == 0 && !HasTagName(overflow);
        Free(block);
        const bool balanced = MemGetTrackedBytes() == totalBefore;
        // A tag created before the table filled still works.
        MemTagSet(named.front().c_str());
        void* early = Alloc(1);
        const bool earlyWorks = TagBytes(named.front()) == 16;
        Free(early);
        const bool ok = listed == static_cast<size_t>(kMemTagCount - 1) && countedInTotal && notUnderName &&
                        balanced && earlyWorks;
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace kovo
