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
        // A few names that every thread keeps letting die and finding again.
        const std::string text = "race.name." + std::to_string((i * 7 + t) % kNames);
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

}  // namespace
}  // namespace kovo
