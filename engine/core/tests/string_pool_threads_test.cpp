// Names interned and dropped on several threads while purges run: look-ups that take no lock must
// never hand out an entry a purge is reclaiming, and what dies must still be reclaimed. Run under
// ThreadSanitizer as well (the tsan build of the test command).

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/interned_string.h"

namespace kovo {
namespace {

// Runs purges until count more have happened, creating throw-away names to make them due.
void RunPurges(uint32_t count, const char* prefix) {
  StringPool& pool = StringPool::GetInstance();
  const uint32_t target = pool.GetStats().purges + count;
  for (uint32_t i = 0; pool.GetStats().purges < target; ++i) String filler((prefix + std::to_string(i)).c_str());
}

TEST(StringPoolThreads, NamesDroppedAndFoundAgainWhilePurgesRun) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 4000;
  constexpr int kNames = 64;
  const uint32_t canonicalBefore = StringPool::GetInstance().GetStats().canonicalEntries;
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &wrong] {
      for (int i = 0; i < kRounds; ++i) {
        // A few names that every thread keeps letting die and finding again; long enough for their
        // texts to live on the heap, so that a text freed under a look-up is caught.
        const std::string text = "race.name.long.enough.for.a.heap.text." + std::to_string((i * 7 + t) % kNames);
        const String first(text.c_str());
        const String second(text.c_str());
        std::string upper = text;
        for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        const String spelled(upper.c_str());
        if (first.View() != text || second.c_str() != first.c_str() || !(spelled == first) ||
            spelled.View() != upper) {
          ++wrong;
        }
      }
    });
  }
  threads.emplace_back([&stop] {
    for (int i = 0; !stop.load(); ++i) RunPurges(1, ("race.filler." + std::to_string(i) + ".").c_str());
  });
  for (int t = 0; t < kThreads; ++t) threads[t].join();
  stop = true;
  threads.back().join();
  EXPECT_EQ(wrong.load(), 0);

  // Everything the test made is unreferenced now and goes with the next purges.
  RunPurges(2, "race.after.");
  EXPECT_LE(StringPool::GetInstance().GetStats().canonicalEntries, canonicalBefore + 2);
}

// Borrowed look-ups of names that other threads keep letting die while purges run: a name held
// by the looking-up thread is always found and equal, a name it does not hold never equals the
// strings it holds, whatever state the looked-up entry is in.
TEST(StringPoolThreads, BorrowedLookUpsWhileNamesDieAndPurgesRun) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 4000;
  constexpr int kNames = 64;
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &wrong] {
      const String own(("race.ref.own.long.enough.for.a.heap.text." + std::to_string(t)).c_str());
      for (int i = 0; i < kRounds; ++i) {
        const std::string text = "race.ref.shared.long.enough.for.a.heap.text." + std::to_string((i * 7 + t) % kNames);
        std::string upper = text;
        for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        if (i % 2 == 0) {
          const String held(text.c_str());
          const StringRef ref(text);
          if (!ref.IsFound() || !(held == ref) || !(held == StringRef(upper)) || own == ref) ++wrong;
        } else {
          // Held elsewhere or dying: found or not, it is never this thread's own name.
          const StringRef ref(upper);
          if (own == ref || !(own == StringRef(own.View()))) ++wrong;
        }
      }
    });
  }
  threads.emplace_back([&stop] {
    for (int i = 0; !stop.load(); ++i) RunPurges(1, ("race.ref.filler." + std::to_string(i) + ".").c_str());
  });
  for (int t = 0; t < kThreads; ++t) threads[t].join();
  stop = true;
  threads.back().join();
  EXPECT_EQ(wrong.load(), 0);
}

// A look-up stands on an entry that has lost its last reference while a purge takes that entry
// out and new names take over the freed entries: the purge must wait for the look-up, so that it
// can never hand out an entry that meanwhile holds another text.
std::atomic<std::thread::id> g_pausedThread;
std::atomic<bool> g_inside{false};
std::atomic<bool> g_release{false};

void PauseTheLookUp() {
  if (std::this_thread::get_id() != g_pausedThread.load()) return;
  g_pausedThread = std::thread::id();  // only once
  g_inside = true;
  while (!g_release.load()) std::this_thread::yield();
}
void ReleaseTheLookUp() { g_release = true; }

TEST(StringPoolThreads, PurgeWaitsForALookUpStandingOnADeadEntry) {
  const std::string text = "race.paused.name.long.enough.for.a.heap.text";
  { const String dropped(text.c_str()); }  // now unreferenced, still in its bucket
  g_inside = false;
  g_release = false;
  StringPool::TestHooks hooks;
  hooks.lookUpFound = &PauseTheLookUp;
  hooks.purgeWaiting = &ReleaseTheLookUp;
  StringPool::SetTestHooks(hooks);

  std::string seen;
  std::thread reader([&] {
    g_pausedThread = std::this_thread::get_id();
    const String found(text.c_str());
    seen = found.ToStdString();
  });
  while (!g_inside.load()) std::this_thread::yield();
  // The purge takes the dead entry out; new names held here take over whatever it freed.
  RunPurges(1, "race.paused.filler.");
  std::vector<String> takers;
  for (int i = 0; i < 2000; ++i) takers.emplace_back(("race.paused.taker." + std::to_string(i)).c_str());
  ReleaseTheLookUp();
  reader.join();
  StringPool::SetTestHooks(StringPool::TestHooks());
  EXPECT_EQ(seen, text);
}

}  // namespace
}  // namespace kovo
