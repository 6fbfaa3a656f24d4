// Leaderboard ranges beside the plain way of doing the same work: a range answer of 100 entries
// parsed, filtered by its members' types and made into entries with their custom attributes,
// against JsonCpp's reader parsing the same text alone; and 1,000 reads through entry handles
// (rank, credential, a custom attribute) against the same reads through plain pointers. Each pair
// runs batch by batch (bench/common/paired.h) and prints its ratio ours / baseline.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/common/paired.h"
#include "libs/zkwebtools/json.h"
#include "social_framework/leaderboard_range.h"
#include "social_framework/tests/leaderboard_answer_writer.h"

namespace {

using kovo::bench::Timed;
using socialframework::testing::RangeAnswerText;
using socialframework::testing::RangeElementText;

constexpr int kEntries = 100;
constexpr int kReads = 1000;

std::string HundredEntries() {
  std::vector<std::string> elements;
  for (int i = 0; i < kEntries; ++i) {
    elements.push_back(RangeElementText(i, i + 1, "facebook:" + std::to_string(1000 + i), 5000.0 - i * 7,
                                        "Driver " + std::to_string(i), R"("car":"red","stars":4,"ratio":0.75)"));
  }
  return RangeAnswerText(elements, 5000);
}

void BM_RangeAnswerAgainstJsonReader(benchmark::State& state) {
  const std::string text = HundredEntries();
  size_t made = 0;
  auto ours = Timed([&] {
    Json::Value value;
    zkwebtools::ParseJsonText(text.data(), text.data() + text.size(), &value, 64);
    socialframework::RangeAnswer answer;
    socialframework::ReadRangeAnswer(value, socialframework::kDefaultRangeElementCap, answer);
    socialframework::LeaderboardObjectTable table;
    std::vector<socialframework::LeaderboardEntry*> entries;
    for (const socialframework::RangeElement& element : answer.entries) {
      socialframework::LeaderboardEntry* entry = table.NewEntry();
      entries.push_back(entry);
      entry->index = element.index;
      entry->rank = element.rank;
      entry->credential = element.credential;
      entry->displayName = element.displayName;
      entry->score = element.score;
      for (const auto& [key, attribute] : element.customAttributes) entry->customAttributes.Get(key) = attribute;
    }
    made += static_cast<size_t>(table.GetLiveEntryCount());
    // The table frees only its arrays: the entries go as a range's unload deletes them.
    for (socialframework::LeaderboardEntry*& entry : entries) table.DeleteEntry(entry);
  });
  Json::CharReaderBuilder builder;
  auto base = Timed([&] {
    Json::Value value;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    reader->parse(text.data(), text.data() + text.size(), &value, &errors);
    made += value["data"].size();
  });
  kovo::bench::RunPaired(state, 20, ours, base);
  benchmark::DoNotOptimize(made);
}
BENCHMARK(BM_RangeAnswerAgainstJsonReader)->Iterations(31)->Unit(benchmark::kMicrosecond);

void BM_HandleReadsAgainstPointers(benchmark::State& state) {
  socialframework::LeaderboardObjectTable table;
  std::vector<socialframework::LeaderboardEntry*> entries;
  std::vector<socialframework::LeaderboardEntryHandle> handles;
  for (int i = 0; i < kEntries; ++i) {
    socialframework::LeaderboardEntry* entry = table.NewEntry();
    entry->rank = i + 1;
    entry->credential = "facebook:" + std::to_string(1000 + i);
    entry->customAttributes.Get("car") = "red";
    entries.push_back(entry);
    handles.push_back(table.MakeEntryHandle(entry));
  }
  size_t sum = 0;
  auto ours = Timed([&] {
    for (int i = 0; i < kReads; ++i) {
      const socialframework::LeaderboardEntryHandle& handle = handles[static_cast<size_t>(i % kEntries)];
      sum += static_cast<size_t>(handle.GetRank()) + handle.GetCredential().size() +
             handle.GetCustomAttribute("car").size();
    }
  });
  auto base = Timed([&] {
    for (int i = 0; i < kReads; ++i) {
      socialframework::LeaderboardEntry* entry = entries[static_cast<size_t>(i % kEntries)];
      sum += static_cast<size_t>(entry->rank) + std::string(entry->credential).size() +
             std::string(entry->customAttributes.Get("car")).size();
    }
  });
  kovo::bench::RunPaired(state, 20, ours, base);
  benchmark::DoNotOptimize(sum);
  for (socialframework::LeaderboardEntry*& entry : entries) table.DeleteEntry(entry);
}
BENCHMARK(BM_HandleReadsAgainstPointers)->Iterations(31)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
