/*
 * Checks what a cache does with its entries as they are added, loaded, stored, unloaded, removed,
 * evicted and found again at start-up. Calls made through the cache or a handle change states and
 * byte counters at once, while the file work is queued; many tests therefore look both before and
 * after Settle, when the results have been delivered. To get entries that are on disk but not
 * loaded, tests plant files first and create a manager afterwards, since creating a cache scans
 * its folder. Stopping the runner's thread keeps requests queued, and a FIFO keeps one running. A
 * manager must be initialised before it can create a cache.
 */
#include "social_framework/cache.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <list>
#include <string>
#include <vector>

#include "social_framework/cache_files.h"
#include "social_framework/tests/cache_test_support.h"

namespace socialframework {
namespace {

using testing::BytesOf;
using testing::CacheFixture;
using testing::DataOf;
using testing::ReadFile;
using testing::WriteFile;

// The three byte totals of a cache, compared as one value and always written in the order memory,
// disk, removing. The totals overlap: an entry waiting for its removal still counts on disk, and
// in memory if it was loaded, as well as under removing.
struct Counters {
  uint64_t memory;
  uint64_t disk;
  uint64_t removing;
  bool operator==(const Counters& o) const { return memory == o.memory && disk == o.disk && removing == o.removing; }
};

Counters CountersOf(const Cache& cache) {
  return Counters{cache.GetMemoryBytes(), cache.GetDiskBytes(), cache.GetRemovingBytes()};
}

// Lets a failed comparison print the totals by name. The test framework finds it by
// argument-dependent lookup, so it has to stay in the same namespace as Counters.
std::ostream& operator<<(std::ostream& out, const Counters& c) {
  return out << "{memory " << c.memory << ", disk " << c.disk << ", removing " << c.removing << "}";
}

TEST(CacheData, AssignmentKeepsEqualBytesAndTheirTag) {
  CacheData held = DataOf("abc", "old");
  // Assigning equal bytes leaves the whole value as it was, including the tag.
  // StoreOfEqualBytesKeepsTheOldTag shows the same rule reaching the metadata file.
  held = DataOf("abc", "new");
  EXPECT_EQ(held.etag, "old") << "equal bytes keep the tag";
  held = DataOf("abcd", "new");
  EXPECT_EQ(held.etag, "new");
  EXPECT_EQ(held.size, 4u);
  EXPECT_TRUE(held.ownsBytes);
  const std::string caller = "xyz";
  held = CacheData(caller.data(), caller.size());
  // The caller's string may go away before held does, so held must not end up pointing into it.
  EXPECT_NE(held.bytes, reinterpret_cast<const uint8_t*>(caller.data())) << "the cache keeps its own copy";
}

TEST(Cache, AddSizesAndKeys) {
  struct Case {
    const char* why;
    std::vector<std::pair<std::string, size_t>> before;  // keys added first (then settled)
    std::string key;
    size_t size;
    int32_t expected;
    std::vector<std::string> keysAfter;
  };
  // The fixture's capacity is 100. In the third case 60 + 30 + 30 is 20 too many, so the oldest
  // entry, a, is evicted before the existing key b is noticed and refused; the failed add has
  // still cost an entry. In the fourth, 40 + 40 + 40 is also 20 too many, and removing a alone
  // frees enough.
  const Case cases[] = {
      {"a size equal to the capacity is accepted", {}, "a", 100, 0, {"a"}},
      {"one byte more is too large", {}, "a", 101, 11009, {}},
      {"an existing key evicts first, then 11002", {{"a", 60}, {"b", 30}}, "b", 30, 11002, {"b"}},
      {"over-full adds evict the oldest", {{"a", 40}, {"b", 40}}, "c", 40, 0, {"b", "c"}},
      {"fitting adds evict nothing", {{"a", 40}}, "c", 40, 0, {"a", "c"}},
  };
  for (const Case& c : cases) {
    CacheFixture fixture;
    ASSERT_EQ(fixture.createResult.code, 0);
    // Each earlier add is settled, so no write is still in progress when the add under test has to
    // make room.
    for (const auto& [key, size] : c.before) {
      ASSERT_EQ(fixture.Items()->Add(key, DataOf(std::string(size, 'x'))).code, 0) << c.why;
      ASSERT_TRUE(fixture.Settle());
    }
    EXPECT_EQ(fixture.Items()->Add(c.key, DataOf(std::string(c.size, 'y'))).code, c.expected) << c.why;
    ASSERT_TRUE(fixture.Settle());
    EXPECT_EQ(fixture.Items()->GetKeys(), c.keysAfter) << c.why;
  }
}

TEST(Cache, EmptyPolicyListSelectsNothingAndTheAddProceeds) {
  AccessTimePolicy policy;
  std::vector<CacheEntry*> out;
  // With no entries to offer, asking for 10 bytes yields 0 and an empty list, so a caller can't
  // assume it gets what it asked for.
  EXPECT_EQ(policy.SelectVictims(10, out), 0u);
  EXPECT_TRUE(out.empty());
  // Entries still being written are in the list; those being removed are not.
  CacheFixture fixture;
  // No Settle follows, so a is still being written when it is removed. That is what makes the
  // removal queued instead of immediate.
  ASSERT_EQ(fixture.Items()->Add("a", DataOf(std::string(80, 'a'))).code, 0);
  ASSERT_EQ(fixture.Ref().Open("a").Remove().code, 0);  // queued removal: no longer a victim
  // 80 bytes on disk, 80 being removed and 80 new ones exceed the capacity by 140, yet the policy
  // has no victim left. The add goes ahead all the same, and the excess lasts until the removal of
  // a is delivered.
  EXPECT_EQ(fixture.Items()->Add("b", DataOf(std::string(80, 'b'))).code, 0);
  EXPECT_EQ(fixture.Items()->GetRemovingBytes(), 80u);
  ASSERT_TRUE(fixture.Settle());
  EXPECT_EQ(fixture.Items()->GetKeys(), std::vector<std::string>{"b"});
}

TEST(Cache, QueuedRemovalsCountAsOccupied) {
  CacheFixture fixture;
  Cache& items = *fixture.Items();
  ASSERT_EQ(items.Add("a", DataOf(std::string(50, 'a'))).code, 0);
  ASSERT_EQ(items.Add("b", DataOf(std::string(30, 'b'))).code, 0);
  ASSERT_EQ(fixture.Ref().Open("a").Remove().code, 0);  // a: 50 bytes queued for removal
  // Occupied 80 disk + 50 removing; 20 more need 50 bytes: b (30) is not enough alone, so both
  // remaining entries in the list go.
  ASSERT_EQ(items.Add("c", DataOf(std::string(20, 'c'))).code, 0);
  ASSERT_TRUE(fixture.Settle());
  EXPECT_EQ(items.GetKeys(), std::vector<std::string>{"c"});
  // Once delivered, the removals of a and b come off the disk total: 50 + 30 + 20 less 80 leaves
  // the 20 bytes of c, and nothing remains under removing.
  EXPECT_EQ(CountersOf(items), (Counters{20, 20, 0}));
}

TEST(Cache, AccessTimePolicyHandsOutOldestFirstAndEqualTimesInListOrder) {
  AccessTimePolicy policy;
  CacheEntry a("a"), b("b"), c("c"), d("d");
  // Access times are set by hand, with b and d equal, so the order doesn't depend on the clock and
  // the tie has to be settled by the order of OnAdd.
  a.lastAccess = 30;
  b.lastAccess = 10;
  c.lastAccess = 20;
  d.lastAccess = 10;
  for (CacheEntry* e : {&a, &b, &c, &d}) {
    e->data.size = 10;
    policy.OnAdd(e);
  }
  std::vector<CacheEntry*> out;
  // Victims are whole entries, so the answer can exceed the request: b and d give 20, which is
  // short of 25, and c brings it to 30. The most recently used entry, a, is not reached.
  EXPECT_EQ(policy.SelectVictims(25, out), 30u);
  EXPECT_EQ(out, (std::vector<CacheEntry*>{&b, &d, &c}));
  InsertionOrderPolicy insertion;
  for (CacheEntry* e : {&a, &b, &c, &d}) insertion.OnAdd(e);
  insertion.OnRemove(&b);
  // Access times play no part here: the list is a, c, d once b is removed, and a and c give 20 for
  // the 15 asked. The vector still held three victims from the call above, so SelectVictims has to
  // replace its contents, not append to them.
  EXPECT_EQ(insertion.SelectVictims(15, out), 20u);
  EXPECT_EQ(out, (std::vector<CacheEntry*>{&a, &c}));
}

// Walks one key through the states: 0 no entry, 1 in memory, 2 on disk only, 3 being read, 4 being
// written, 5 being removed. The totals are checked at each step because they move at different
// moments from the files.
TEST(Cache, StateTableWithCounters) {
  CacheFixture fixture;
  Cache& items = *fixture.Items();
  CacheRef ref = fixture.Ref();
  struct Step {
    const char* what;
    int32_t state;
    Counters counters;
  };
  // Opens the key anew for each check, so the state seen is that of the cache's entry and doesn't
  // depend on what an older handle has been through.
  auto check = [&](const Step& step) {
    EXPECT_EQ(ref.Open("k").GetState(), step.state) << step.what;
    EXPECT_EQ(CountersOf(items), step.counters) << step.what;
  };
  ASSERT_EQ(items.Add("k", DataOf("0123456789", "t1")).code, 0);
  // The bytes count as on disk from the moment of the add, before the write is delivered, so later
  // adds already see the space as taken.
  check({"new by Add: being written", 4, {10, 10, 0}});
  ASSERT_TRUE(fixture.Settle());
  check({"write delivered: in memory", 1, {10, 10, 0}});
  CacheHandle handle = ref.Open("k");
  ASSERT_EQ(handle.Unload().code, 0);
  // Unload gives back only the memory. The disk total stays at 10 because the file is untouched.
  check({"Unload: on disk only", 2, {0, 10, 0}});
  ASSERT_EQ(handle.Load().code, 0);
  // A load adds to the memory total only when the read is delivered, not when it is asked for.
  check({"Load: being read", 3, {0, 10, 0}});
  ASSERT_TRUE(fixture.Settle());
  check({"read delivered: in memory", 1, {10, 10, 0}});
  EXPECT_EQ(BytesOf(handle), "0123456789");
  EXPECT_EQ(handle.GetEtag(), "t1");
  // A store replaces the entry's share in both totals immediately: 10 becomes 6 here and 8 after
  // the next store, even though the earlier write may still be on its way.
  ASSERT_EQ(handle.Store(DataOf("abcdef", "t2")).code, 0);
  check({"Store from 1: being written", 4, {6, 6, 0}});
  ASSERT_EQ(handle.Store(DataOf("abcdefgh", "t3")).code, 0);
  check({"Store from 4", 4, {8, 8, 0}});
  ASSERT_TRUE(fixture.Settle());
  check({"both writes delivered", 1, {8, 8, 0}});
  ASSERT_EQ(handle.Unload().code, 0);
  // Storing to an unloaded entry needs no read first. The new bytes go into memory, from 0 to 3,
  // and the disk total drops from 8 to 3.
  ASSERT_EQ(handle.Store(DataOf("xyz", "t4")).code, 0);
  check({"Store from 2", 4, {3, 3, 0}});
  ASSERT_EQ(handle.Remove().code, 0);
  // A write is outstanding, so the removal has to queue behind it. Until it is delivered, the 3
  // bytes stay in all three totals.
  check({"Remove from 4: being removed", 5, {3, 3, 3}});
  // An entry being removed refuses loads, further removals and stores with the same code, so
  // nothing can bring it back before the removal is delivered.
  EXPECT_EQ(handle.Load().code, 15004);
  EXPECT_EQ(handle.Remove().code, 15004);
  EXPECT_EQ(handle.Store(DataOf("no")).code, 15004);
  ASSERT_TRUE(fixture.Settle());
  check({"remove delivered: gone", 0, {0, 0, 0}});
  EXPECT_NE(access((fixture.Folder() + "k").c_str(), F_OK), 0);
  EXPECT_NE(access((fixture.Folder() + "k.metadata").c_str(), F_OK), 0);

  // The handle was opened for the first entry, which is gone. Its Remove below works on this new
  // entry, so a handle finds its entry by key and survives the entry's removal.
  ASSERT_EQ(items.Add("k", DataOf("12345")).code, 0);
  ASSERT_TRUE(fixture.Settle());
  ASSERT_EQ(handle.Remove().code, 0);
  check({"Remove from 1: gone at once", 0, {0, 0, 0}});
  // There is no Settle since the Remove: with no request outstanding for the key, the file is
  // deleted within the call itself.
  EXPECT_NE(access((fixture.Folder() + "k").c_str(), F_OK), 0);
}

TEST(Cache, FailedReadStaysReadingAndTellsTheListeners) {
  CacheFixture fixture;
  ASSERT_TRUE(WriteFile(fixture.Folder() + "k", "data"));
  // The file was planted behind the first manager's back. A new manager scans the folder in
  // CreateCache and so knows k as an entry on disk only, state 2, that has never been loaded.
  fixture.manager = std::make_unique<CacheManager>(CacheManager::kFolderName, 0);
  ASSERT_EQ(fixture.manager->Init().code, 0);
  CacheConfig config("items");
  config.maxSize = 100;
  ASSERT_EQ(fixture.manager->CreateCache(config).code, 0);
  CacheHandle handle = fixture.Ref().Open("k");
  ASSERT_EQ(handle.GetState(), 2);
  std::vector<int32_t> successes;
  // The lambda captures nothing so that it converts to a plain function pointer; the vector
  // reaches it through the user pointer and must outlive the delivery. A call for the wrong key
  // would be recorded as -1.
  auto listener = [](void* user, int32_t success, const std::string* key) -> int32_t {
    static_cast<std::vector<int32_t>*>(user)->push_back(*key == "k" ? success : -1);
    return 0;
  };
  ASSERT_EQ(handle.RegisterListener(CacheEntry::kEventRead, listener, &successes), 1);
  // Deleted only after the scan, so the cache still believes in the file and the failure appears
  // in the read, not in the call to Load.
  ASSERT_EQ(unlink((fixture.Folder() + "k").c_str()), 0);
  ASSERT_EQ(handle.Load().code, 0);
  ASSERT_TRUE(fixture.Settle());
  EXPECT_EQ(successes, std::vector<int32_t>{0});
  // A failed read doesn't fall back to state 2. The entry stays in 3, so waiting for the state to
  // change is no way to notice the failure; the listener and GetLastResult report it.
  EXPECT_EQ(handle.GetState(), 3);
  EXPECT_EQ(handle.GetLastResult().code, 13002);
  EXPECT_EQ(handle.Load().code, 15002) << "through the same handle";
  CacheHandle fresh("k", fixture.Items());
  EXPECT_EQ(fresh.Load().code, 0) << "through another handle, without a new read";
  // No request is open, so the 0 returned to the fresh handle doesn't mean that a read is under
  // way.
  EXPECT_EQ(fixture.manager->GetRunner().GetOpenCount(), 0u);
  // 3 -> 5 -> gone: the removal of an entry being read is queued and deletes it when delivered.
  ASSERT_EQ(handle.Remove().code, 0);
  EXPECT_EQ(handle.GetState(), 5);
  // The 4 bytes of "data" never reached memory. They still count on disk although the file is
  // already gone, because the totals follow the entry and not the folder.
  EXPECT_EQ(CountersOf(*fixture.Items()), (Counters{0, 4, 4}));
  ASSERT_TRUE(fixture.Settle());
  EXPECT_EQ(handle.GetState(), 0);
  EXPECT_EQ(CountersOf(*fixture.Items()), (Counters{0, 0, 0}));
}

TEST(Cache, LoadInMemoryRefreshesOnlyTheAccessTime) {
  CacheFixture fixture;
  ASSERT_EQ(fixture.Items()->Add("k", DataOf("abc")).code, 0);
  ASSERT_TRUE(fixture.Settle());
  CacheHandle handle = fixture.Ref().Open("k");
  // A value far in the past lets the refreshed time be told apart without sleeping between the two
  // calls.
  handle.GetEntry()->lastAccess = 5;
  // The code is not 0 although the data is there to use, so a caller has to treat 15003 as
  // "already in memory" and not as a failed load.
  EXPECT_EQ(handle.Load().code, 15003);
  EXPECT_GT(handle.GetEntry()->lastAccess, 5);
  EXPECT_EQ(handle.GetState(), 1);
  EXPECT_EQ(fixture.manager->GetRunner().GetOpenCount(), 0u);
}

// A read blocks while its data file is a FIFO nobody writes to: the test sees it running.
TEST(Cache, LoadTwiceThroughOneHandle) {
  CacheFixture fixture;
  ASSERT_TRUE(WriteFile(fixture.Folder() + "k", "abc"));
  fixture.manager = std::make_unique<CacheManager>(CacheManager::kFolderName, 0);
  ASSERT_EQ(fixture.manager->Init().code, 0);
  CacheConfig config("items");
  config.maxSize = 100;
  ASSERT_EQ(fixture.manager->CreateCache(config).code, 0);
  const std::string path = fixture.Folder() + "k";
  // The swap has to come after CreateCache, because the start-up scan doesn't index a FIFO and
  // there would be no entry to load.
  ASSERT_EQ(unlink(path.c_str()), 0);
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  CacheHandle handle = fixture.Ref().Open("k");
  ASSERT_EQ(handle.Load().code, 0);
  // A separate reference to the request, so that its state can be polled while the read is
  // blocked.
  const CacheRequestHandle read = handle.GetRequest();
  ASSERT_FALSE(read.IsNull());
  // Queued or running: the second call may meet either, so wait for the running read.
  for (int i = 0; i < 200000 && read->GetState() != CacheRequest::kRunning; ++i) usleep(100);
  ASSERT_EQ(read->GetState(), CacheRequest::kRunning);
  EXPECT_EQ(handle.Load().code, 15002) << "once started";
  CacheHandle fresh("k", fixture.Items());
  // The refusal belongs to the handle that follows the running read. A handle that follows nothing
  // gets 0 for the same entry in the same state.
  EXPECT_EQ(fresh.Load().code, 0) << "a fresh handle while running";
  // The shell's redirection opens the FIFO for writing, which releases the read, and closing it
  // marks the end of the data. The bytes differ from the file's original "abc", so the last check
  // proves they came through this read.
  const std::string writer = "printf 'xyz' > '" + path + "'";
  ASSERT_EQ(std::system(writer.c_str()), 0);
  ASSERT_TRUE(fixture.Settle());
  EXPECT_EQ(handle.Load().code, 15003) << "after delivery";
  EXPECT_EQ(BytesOf(handle), "xyz");
}

TEST(Cache, LoadTwiceWhileQueued) {
  CacheFixture fixture;
  ASSERT_EQ(fixture.Items()->Add("k", DataOf("abc")).code, 0);
  ASSERT_TRUE(fixture.Settle());
  CacheHandle handle = fixture.Ref().Open("k");
  ASSERT_EQ(handle.Unload().code, 0);
  // Stopped runner: the read stays queued.
  fixture.manager->GetRunner().GetThread().Stop();
  ASSERT_EQ(handle.Load().code, 0);
  EXPECT_EQ(handle.Load().code, 0) << "while queued";
  EXPECT_EQ(handle.GetRequest()->GetState(), CacheRequest::kQueued);
}

// A store's handle follows the new write unless it still follows a request of its own; another
// handle's older write waiting for the key is not its own.
TEST(Cache, StoreTracksItsOwnWriteUnlessOneIsStillOpen) {
  CacheFixture fixture;
  ASSERT_EQ(fixture.Items()->Add("k", DataOf("abc")).code, 0);
  ASSERT_TRUE(fixture.Settle());
  CacheHandle first = fixture.Ref().Open("k");
  CacheHandle second = fixture.Ref().Open("k");
  // The precondition for the rest: once the first write is delivered, a newly opened handle
  // follows no request, so whatever first follows later comes from its own Store.
  ASSERT_TRUE(first.GetTrackedRequest().IsNull());
  // Stopped runner: the writes stay queued.
  fixture.manager->GetRunner().GetThread().Stop();
  ASSERT_EQ(second.Store(DataOf("one")).code, 0);
  ASSERT_EQ(first.Store(DataOf("two")).code, 0);
  // Pending requests for a key are listed in the order they were submitted, so the front is the
  // write of "one" and the back is the write of "two".
  const std::list<CacheRequestHandle>* pending = fixture.Items()->GetPending("k");
  ASSERT_NE(pending, nullptr);
  ASSERT_EQ(pending->size(), 2u);
  EXPECT_EQ(second.GetTrackedRequest().Get(), pending->front().Get());
  EXPECT_EQ(first.GetTrackedRequest().Get(), pending->back().Get()) << "its own write, not the older one";
  ASSERT_EQ(second.Store(DataOf("three")).code, 0);
  // The third store is accepted but doesn't move the handle on: while its first write is open,
  // second keeps following that one.
  EXPECT_EQ(second.GetTrackedRequest().Get(), pending->front().Get()) << "its first write is still queued";
}

TEST(Cache, StoreOfEqualBytesKeepsTheOldTag) {
  CacheFixture fixture;
  ASSERT_EQ(fixture.Items()->Add("k", DataOf("abc", "tag-1")).code, 0);
  ASSERT_TRUE(fixture.Settle());
  CacheHandle handle = fixture.Ref().Open("k");
  // The store reports success, yet the new tag is dropped both in memory and in the file, because
  // the bytes are equal. Adding one byte, as in "abcd" below, is enough for the new tag to be
  // taken.
  ASSERT_EQ(handle.Store(DataOf("abc", "tag-2")).code, 0);
  ASSERT_TRUE(fixture.Settle());
  EXPECT_EQ(handle.GetEtag(), "tag-1");
  EXPECT_EQ(ParseMetadataEtag(ReadFile(fixture.Folder() + "k.metadata")), "tag-1");
  ASSERT_EQ(handle.Store(DataOf("abcd", "tag-2")).code, 0);
  ASSERT_TRUE(fixture.Settle());
  // Compares the whole companion file, so its exact form, one line of JSON ending in a newline, is
  // fixed by this test.
  EXPECT_EQ(ReadFile(fixture.Folder() + "k.metadata"), "{\"Etag\":\"tag-2\"}\n");
  EXPECT_EQ(ReadFile(fixture.Folder() + "k"), "abcd");
}

TEST(Cache, ConfigurationPathsAndNames) {
  struct Case {
    const char* why;
    const char* name;
    const char* path;
    int32_t expected;
  };
  const Case cases[] = {
      {"good", "items", "items", 0},
      {"a blank in the path", "items", "it ems", 11010},
      {".metadata in the path", "items", "x.metadata", 11010},
      {"a blank in the name", "it ems", "items", 11011},
      {".metadata in the name", "a.metadata", "items", 11011},
      {"both bad: the name's code", "a b", "c d", 11011},
  };
  for (const Case& c : cases) {
    // This fixture is made without its usual cache, so "items" is still free and each code comes
    // from the name or path under test.
    CacheFixture fixture(100, 1, false);
    CacheConfig config;
    config.name = c.name;
    config.path = c.path;
    EXPECT_EQ(fixture.manager->CreateCache(config).code, c.expected) << c.why;
    // A refused configuration must leave no cache registered under its name, not even a partly set
    // up one.
    EXPECT_EQ(fixture.manager->HasCache(c.name), c.expected == 0 ? 1 : 0) << c.why;
  }
  CacheFixture fixture;
  EXPECT_EQ(fixture.manager->CreateCache(CacheConfig("items")).code, 11001) << "initialised before";
  EXPECT_EQ(fixture.manager->Init().code, 14002);
  CacheManager unstarted("other", 0);
  EXPECT_EQ(unstarted.CreateCache(CacheConfig("items")).code, 14003);
}

TEST(Cache, MetadataFilesGiveATagOrNone) {
  struct Case {
    const char* why;
    std::string metadata;
    // Tells a companion file that is absent from one that exists, since an empty metadata string
    // alone wouldn't show which is meant.
    bool write;
    std::string expected;
  };
  // Whatever can't be read as a string tag gives an empty tag and not an error. The case of 5000
  // opening brackets is there because a parser that recurses for each level without a limit could
  // run out of stack.
  const Case cases[] = {
      {"a string tag", "{\"Etag\":\"abc\"}\n", true, "abc"},
      {"only the first line", "{\"Etag\":\"abc\"}\n{\"Etag\":\"def\"}\n", true, "abc"},
      {"missing", "", false, ""},
      {"an empty line", "\n", true, ""},
      {"not JSON", "Etag=abc\n", true, ""},
      {"a numeric tag", "{\"Etag\":12}\n", true, ""},
      {"an object tag", "{\"Etag\":{\"a\":1}}\n", true, ""},
      {"an array", "[1,2]\n", true, ""},
      {"deep nesting", std::string(5000, '[') + "\n", true, ""},
  };
  for (const Case& c : cases) {
    const std::string root = testing::MakeCachesFolder();
    const std::string folder = root + "/sf_cache/items/";
    ASSERT_EQ(system(("mkdir -p '" + folder + "'").c_str()), 0);
    ASSERT_TRUE(WriteFile(folder + "k", "data"));
    if (c.write) {
      ASSERT_TRUE(WriteFile(folder + "k.metadata", c.metadata));
    }
    CacheManager manager(CacheManager::kFolderName, 0);
    ASSERT_EQ(manager.Init().code, 0);
    ASSERT_EQ(manager.CreateCache(CacheConfig("items")).code, 0) << c.why;
    CacheHandle handle = CacheRef(&manager, "items").Open("k");
    // Nothing has been loaded at this point, so the tag is available from the scan alone. The size
    // of 4 is that of "data": a bad companion file costs the entry its tag but not its place in
    // the cache.
    EXPECT_EQ(handle.GetEtag(), c.expected) << c.why;
    EXPECT_EQ(handle.GetSize(), 4) << c.why;
    system(("rm -rf '" + root + "'").c_str());
  }
}

// A link planted at the temporary's old fixed name is never written through: the victim keeps its
// bytes, the entry and its companion are regular files with the new bytes and tag, and the
// temporaries are named as the start-up scan knows them.
TEST(CacheFiles, ReplacingNeverWritesThroughAPlantedLink) {
  const std::string root = testing::MakeCachesFolder();
  const std::string folder = root + "/sf_cache/items/";
  ASSERT_EQ(system(("mkdir -p '" + folder + "'").c_str()), 0);
  const std::string victim = root + "/victim";
  ASSERT_TRUE(WriteFile(victim, "precious"));
  ASSERT_EQ(symlink(victim.c_str(), (folder + ".k.tmp").c_str()), 0);
  ASSERT_EQ(symlink(victim.c_str(), (folder + ".k.metadata.tmp").c_str()), 0);
  ASSERT_EQ(WriteCacheEntry(folder + "k", DataOf("download", "\"t1\"")), 0);
  EXPECT_EQ(ReadFile(victim), "precious");
  for (const char* name : {"k", "k.metadata"}) {
    struct stat info;
    // lstat looks at the name itself. stat would follow a link to the victim and report a regular
    // file even if the link had survived.
    ASSERT_EQ(lstat((folder + name).c_str(), &info), 0) << name;
    EXPECT_TRUE(S_ISREG(info.st_mode)) << name << " is no link";
  }
  EXPECT_EQ(ReadFile(folder + "k"), "download");
  EXPECT_EQ(ReadCacheEtag(folder + "k"), "\"t1\"");
  EXPECT_TRUE(IsTemporaryCacheFile(".k.Ab12Cd.tmp"));
  // The start-up scan removes the planted links (never their targets).
  CacheManager manager(CacheManager::kFolderName, 0);
  ASSERT_EQ(manager.Init().code, 0);
  ASSERT_EQ(manager.CreateCache(CacheConfig("items")).code, 0);
  struct stat info;
  // lstat again, so this fails only when the link itself is gone; a check that follows links would
  // speak about the victim instead.
  EXPECT_NE(lstat((folder + ".k.tmp").c_str(), &info), 0);
  EXPECT_EQ(ReadFile(victim), "precious");
  system(("rm -rf '" + root + "'").c_str());
}

TEST(Cache, StartUpScanKeepsAndDeletesInListingOrder) {
  const std::string root = testing::MakeCachesFolder();
  const std::string folder = root + "/sf_cache/items/";
  ASSERT_EQ(system(("mkdir -p '" + folder + "'").c_str()), 0);
  const std::vector<std::pair<std::string, size_t>> files = {
      {"a", 40}, {"b", 50}, {"c", 30}, {"d", 5}, {"e", 200}, {".x.tmp", 3}, {".hidden", 3}};
  for (const auto& [name, size] : files) ASSERT_TRUE(WriteFile(folder + name, std::string(size, 'z')));
  ASSERT_TRUE(WriteFile(folder + "a.metadata", "{\"Etag\":\"ta\"}\n"));
  ASSERT_EQ(mkfifo((folder + "pipe").c_str(), 0600), 0);
  // The listing is taken before the manager exists, because the scan deletes files and would
  // change what is listed.
  std::vector<std::string> listing;
  ASSERT_TRUE(ListFiles(folder, listing).IsOk());
  // The expectation follows the folder's own listing order.
  std::vector<std::string> kept;
  std::vector<std::string> deleted;
  uint64_t indexed = 0;
  for (const std::string& name : listing) {
    if (name.find(".metadata") != std::string::npos || name == ".hidden" || name == ".x.tmp" || name == "pipe") {
      continue;
    }
    uint64_t size = 0;
    GetFileSize(folder + name, size);
    // A file that doesn't fit is dropped, but the scan goes on, so a smaller one later can still
    // be kept. If the order were a, b, c, d, e: a and b make 90, c would make 120 and goes, d
    // makes 95 and stays, e goes.
    if (size + indexed <= 100) {
      kept.push_back(name);
      indexed += size;
    } else {
      deleted.push_back(name);
    }
  }
  // GetKeys returns the keys sorted, whatever order the folder listed them in, so the expected
  // list is sorted to match.
  std::sort(kept.begin(), kept.end());
  CacheManager manager(CacheManager::kFolderName, 0);
  ASSERT_EQ(manager.Init().code, 0);
  CacheConfig config("items");
  config.maxSize = 100;
  ASSERT_EQ(manager.CreateCache(config).code, 0);
  const Cache& items = *manager.FindCache("items");
  EXPECT_EQ(items.GetKeys(), kept);
  EXPECT_EQ(items.GetDiskBytes(), indexed);
  // The scan only indexes files. Their bytes count on disk, and none are read into memory.
  EXPECT_EQ(items.GetMemoryBytes(), 0u);
  for (const std::string& name : deleted) EXPECT_NE(access((folder + name).c_str(), F_OK), 0) << name;
  EXPECT_NE(access((folder + ".x.tmp").c_str(), F_OK), 0) << "an interrupted write's leftover";
  EXPECT_EQ(access((folder + ".hidden").c_str(), F_OK), 0) << "not ours: left alone";
  EXPECT_EQ(items.FindEntry("pipe"), nullptr) << "a FIFO is neither sized nor indexed";
  system(("rm -rf '" + root + "'").c_str());
}

TEST(Cache, MissingKeysAndUnboundHandles) {
  CacheFixture fixture;
  CacheHandle missing = fixture.Ref().Open("absent");
  // Validity is about having a cache and a usable key, not about an entry being there; Exists
  // answers that.
  EXPECT_TRUE(missing.IsValid());
  EXPECT_FALSE(missing.Exists());
  EXPECT_EQ(missing.GetSize(), -1);
  EXPECT_EQ(missing.GetState(), 0);
  EXPECT_EQ(missing.GetEtag(), "");
  EXPECT_EQ(missing.GetData(), nullptr);
  EXPECT_EQ(missing.Load().code, 15001);
  // The refused Load above is not recorded here: GetLastResult stays at -1, so the code returned
  // by the call is the only sign of it.
  EXPECT_EQ(missing.GetLastResult().code, -1);
  EXPECT_EQ(missing.RegisterListener(0, nullptr, nullptr), 0);
  EXPECT_EQ(CacheRef(fixture.manager.get(), "nope").Add("k", DataOf("a")).code, 11005);
  EXPECT_EQ(missing.Add(DataOf("a")).code, 0) << "Add needs only a cache and a key";
  // The handle that found nothing before now sees the entry, without being opened again.
  EXPECT_TRUE(missing.Exists());
}

TEST(Cache, FoldersThatAreFiles) {
  const std::string root = testing::MakeCachesFolder();
  ASSERT_TRUE(WriteFile(root + "/sf_cache", "not a folder"));
  CacheManager manager(CacheManager::kFolderName, 0);
  EXPECT_EQ(manager.Init().code, 10001);
  EXPECT_FALSE(manager.IsInitialised());
  ASSERT_EQ(unlink((root + "/sf_cache").c_str()), 0);
  // Uses a new manager after the obstacle is gone, so this part doesn't depend on whether a failed
  // Init can be repeated on the same object.
  CacheManager second(CacheManager::kFolderName, 0);
  ASSERT_EQ(second.Init().code, 0);
  ASSERT_TRUE(WriteFile(root + "/sf_cache/items", "file"));
  EXPECT_EQ(second.CreateCache(CacheConfig("items")).code, 10001);
  // The cache is not registered when its folder can't be made, so later lookups don't find one
  // without a folder.
  EXPECT_EQ(second.HasCache("items"), 0);
  system(("rm -rf '" + root + "'").c_str());
}

TEST(Cache, UnsafeKeysAreRefused) {
  // The string with a NUL needs its explicit length, or it would end at "a", which is a good key.
  // The literal after \x01 is split because the b would otherwise be read as another hexadecimal
  // digit.
  const std::string keys[] = {"../x", "a/b", "a\\b", ".hidden", "x.metadata", std::string("a\0b", 3),
                              "a\x01" "b", "tab\tkey", "del\x7f", std::string(300, 'k'), "..", ""};
  CacheFixture fixture;
  // This is where "../x" would lead from the cache's own folder, so a key that escaped would
  // overwrite the sentinel.
  const std::string sentinel = fixture.root + "/sf_cache/x";
  ASSERT_TRUE(WriteFile(sentinel, "sentinel"));
  for (const std::string& key : keys) {
    EXPECT_FALSE(IsSafeCacheKey(key)) << key;
    const int32_t expected = key.empty() ? 0 : 11004;
    if (!key.empty()) {
      EXPECT_EQ(fixture.Items()->Add(key, DataOf("evil")).code, expected) << key;
    }
    CacheHandle handle = fixture.Ref().Open(key);
    // A handle opened with a bad key is unbound from the start, so its Add gives 15001, the code
    // for a handle without a usable key or entry, and not the 11004 that the cache itself returns.
    EXPECT_FALSE(handle.IsValid()) << key;
    EXPECT_EQ(handle.Add(DataOf("evil")).code, 15001) << key;
  }
  ASSERT_TRUE(fixture.Settle());
  EXPECT_EQ(ReadFile(sentinel), "sentinel");
  EXPECT_TRUE(fixture.Items()->GetKeys().empty());
  // The rules must not be so strict that ordinary keys fail: colons, underscores and digits are
  // accepted.
  for (const char* key : {"0123456789ABCDEF0123456789ABCDEF", "G:12345", "friends_list"}) {
    EXPECT_TRUE(IsSafeCacheKey(key)) << key;
  }
}

TEST(Cache, FileGrownPastTheCapacityFailsToRead) {
  CacheFixture fixture;
  ASSERT_EQ(fixture.Items()->Add("k", DataOf("abc")).code, 0);
  ASSERT_TRUE(fixture.Settle());
  CacheHandle handle = fixture.Ref().Open("k");
  ASSERT_EQ(handle.Unload().code, 0);
  // The file grows to one byte over the capacity of 100 while the cache still counts it as 3
  // bytes. The limit therefore has to be applied to the size found when reading, not to the size
  // recorded earlier.
  ASSERT_TRUE(WriteFile(fixture.Folder() + "k", std::string(101, 'g')));
  ASSERT_EQ(handle.Load().code, 0);
  ASSERT_TRUE(fixture.Settle());
  EXPECT_EQ(handle.GetLastResult().code, 13004);
  EXPECT_EQ(handle.GetState(), 3);
}

// A sparse file of 4 GiB and one byte is larger than any capacity: deleted at start-up, not kept
// as one byte.
TEST(Cache, HugeFileIsDeletedAtStartUp) {
  const std::string root = testing::MakeCachesFolder();
  const std::string folder = root + "/sf_cache/items/";
  ASSERT_EQ(system(("mkdir -p '" + folder + "'").c_str()), 0);
  ASSERT_TRUE(WriteFile(folder + "huge", ""));
  // truncate extends the file without writing data, so the test needs hardly any disk space. The
  // length cut to 32 bits would be 1, which fits any capacity, so the size has to be kept in 64
  // bits up to the comparison.
  ASSERT_EQ(truncate((folder + "huge").c_str(), (1LL << 32) + 1), 0);
  CacheManager manager(CacheManager::kFolderName, 0);
  ASSERT_EQ(manager.Init().code, 0);
  ASSERT_EQ(manager.CreateCache(CacheConfig("items")).code, 0);
  EXPECT_TRUE(manager.FindCache("items")->GetKeys().empty());
  EXPECT_NE(access((folder + "huge").c_str(), F_OK), 0);
  system(("rm -rf '" + root + "'").c_str());
}

}  // namespace
}  // namespace socialframework
