// The string pool against std::unordered_set<std::string>, paired (see bench/common/paired.h):
// looking up names already there (as a counted handle, and borrowed), interning new names, 1000 names in and out with N resident,
// and == on equal names, and on two handles against a pointer compare.

#include <algorithm>
#include <atomic>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "bench/common/paired.h"
#include "engine/core/interned_string.h"

namespace {

using kovo::bench::RunPaired;
using kovo::bench::Timed;

// Resource-like names of mixed length, distinct for each index and each prefix.
std::vector<std::string> MakeWords(int64_t count, const std::string& prefix) {
  static const char* const kStems[] = {"textures/car_body_", "Sound/Engine", "lod", "models/chunks/city_block_lane_"};
  std::vector<std::string> words;
  words.reserve(static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) {
    words.push_back(prefix + kStems[i % 4] + std::to_string(i * 2654435761u % 1000003u) + "_" + std::to_string(i));
  }
  return words;
}

kovo::String Intern(const std::string& word) { return kovo::String(std::string_view(word)); }

// The look-ups a round of the look-up rows makes: whole passes over the count names, at least
// 16,000 of them. One pass of 1,000 names is some 40 microseconds, where one interrupt or cache
// refill moved a round's ratio by a tenth and the median of 31 such rounds by up to 15% from one
// run to the next; a round of 16 passes is about a millisecond a side, and the names a pass reads
// are the same.
int LookUpCalls(int64_t count) { return static_cast<int>(count * std::max<int64_t>(1, 16000 / count)); }

void BM_LookUpExisting(benchmark::State& state) {
  const auto count = state.range(0);
  const std::vector<std::string> words = MakeWords(count, "look.");
  std::vector<kovo::String> resident;
  for (const std::string& word : words) resident.push_back(Intern(word));
  const std::unordered_set<std::string> set(words.begin(), words.end());
  RunPaired(state, LookUpCalls(count), Timed([&, i = size_t{0}]() mutable {
              const kovo::String found = Intern(words[i++ % words.size()]);
              benchmark::DoNotOptimize(found.c_str());
            }),
            Timed([&, i = size_t{0}]() mutable { benchmark::DoNotOptimize(set.find(words[i++ % words.size()])); }));
}

// The same look-ups against a set spread over as many buckets as the pool has (65536), so that
// both sides touch a bucket array of the same size: whether the pool's larger, sparser array
// (which a small set's array would beat in the caches) is what the plain look-up pays for.
void BM_LookUpSameBuckets(benchmark::State& state) {
  const auto count = state.range(0);
  const std::vector<std::string> words = MakeWords(count, "look.");
  std::vector<kovo::String> resident;
  for (const std::string& word : words) resident.push_back(Intern(word));
  std::unordered_set<std::string> set;
  set.max_load_factor(1.0f);
  set.rehash(65536);
  set.insert(words.begin(), words.end());
  RunPaired(state, LookUpCalls(count), Timed([&, i = size_t{0}]() mutable {
              const kovo::String found = Intern(words[i++ % words.size()]);
              benchmark::DoNotOptimize(found.c_str());
            }),
            Timed([&, i = size_t{0}]() mutable { benchmark::DoNotOptimize(set.find(words[i++ % words.size()])); }));
}

// The same look-ups against a map whose found value is counted up and down, as a handle that
// owns a reference (kovo::String) must be: two atomic steps per look-up, whatever the table.
void BM_LookUpCountedFloor(benchmark::State& state) {
  const auto count = state.range(0);
  const std::vector<std::string> words = MakeWords(count, "look.");
  std::vector<kovo::String> resident;
  for (const std::string& word : words) resident.push_back(Intern(word));
  std::unordered_map<std::string, std::atomic<int32_t>> counted;
  for (const std::string& word : words) counted[word].store(1);
  RunPaired(state, LookUpCalls(count), Timed([&, i = size_t{0}]() mutable {
              const kovo::String found = Intern(words[i++ % words.size()]);
              benchmark::DoNotOptimize(found.c_str());
            }),
            Timed([&, i = size_t{0}]() mutable {
              auto found = counted.find(words[i++ % words.size()]);
              if (found == counted.end()) return;
              found->second.fetch_add(1, std::memory_order_acquire);
              benchmark::DoNotOptimize(found->first.data());
              found->second.fetch_sub(1, std::memory_order_acq_rel);
            }));
}

// The like-for-like of a set's find: a look-up that hands back what identifies the name (a
// StringRef) and holds nothing, as the set's iterator holds nothing. The counted-handle rows above
// take and give back a reference on top of it.
void BM_LookUpBorrowed(benchmark::State& state) {
  const auto count = state.range(0);
  const std::vector<std::string> words = MakeWords(count, "look.");
  std::vector<kovo::String> resident;
  for (const std::string& word : words) resident.push_back(Intern(word));
  const std::unordered_set<std::string> set(words.begin(), words.end());
  RunPaired(state, LookUpCalls(count), Timed([&, i = size_t{0}]() mutable {
              const std::string& word = words[i++ % words.size()];
              const kovo::StringRef found{std::string_view(word)};
              benchmark::DoNotOptimize(found.GetHash());
            }),
            Timed([&, i = size_t{0}]() mutable { benchmark::DoNotOptimize(set.find(words[i++ % words.size()])); }));
}

// N names that are new to the pool interned and then all dropped, against building a set of them.
void BM_InternNew(benchmark::State& state) {
  const auto count = state.range(0);
  const std::vector<std::string> words = MakeWords(count, "new.");
  std::vector<kovo::String> held(words.size());
  auto ours = [&](int) {
    const uint64_t start = kovo::bench::ThreadCpuNs();
    for (size_t i = 0; i < words.size(); ++i) held[i] = Intern(words[i]);
    for (kovo::String& name : held) name = kovo::String();
    return kovo::bench::ThreadCpuNs() - start;
  };
  auto base = [&](int) {
    const uint64_t start = kovo::bench::ThreadCpuNs();
    {
      std::unordered_set<std::string> set;
      for (const std::string& word : words) set.insert(word);
      benchmark::DoNotOptimize(set.size());
    }
    return kovo::bench::ThreadCpuNs() - start;
  };
  RunPaired(state, 1, ours, base);
}

// 1000 new names in and out while N names stay resident.
void BM_Churn(benchmark::State& state) {
  const auto count = state.range(0);
  const std::vector<std::string> residentWords = MakeWords(count, "resident.");
  const std::vector<std::string> churnWords = MakeWords(1000, "churn.");
  std::vector<kovo::String> resident;
  for (const std::string& word : residentWords) resident.push_back(Intern(word));
  std::unordered_set<std::string> set(residentWords.begin(), residentWords.end());
  std::vector<kovo::String> held(churnWords.size());
  auto ours = [&](int calls) {
    const uint64_t start = kovo::bench::ThreadCpuNs();
    for (int call = 0; call < calls; ++call) {
      for (size_t i = 0; i < churnWords.size(); ++i) held[i] = Intern(churnWords[i]);
      for (kovo::String& name : held) name = kovo::String();
    }
    return kovo::bench::ThreadCpuNs() - start;
  };
  auto base = [&](int calls) {
    const uint64_t start = kovo::bench::ThreadCpuNs();
    for (int call = 0; call < calls; ++call) {
      for (const std::string& word : churnWords) set.insert(word);
      for (const std::string& word : churnWords) set.erase(word);
    }
    return kovo::bench::ThreadCpuNs() - start;
  };
  // A round of one pass (about 0.1 ms) read one cache refill or interrupt as a tenth of its time.
  // Eight passes a round (about 1 ms a side) still left the median of a run between 0.81 and 1.12
  // on a busy machine, where a round often straddles a switch to another process and the refill
  // after it falls on one side only; a round of 32 passes (some 4.5 ms a side) takes such a switch
  // on both sides alike, and 12 runs read 0.80-0.96 beside the eight-pass build's 0.81-1.12.
  RunPaired(state, 32, ours, base);
}

// == on two separately made copies of each name, with N names resident.
void BM_CompareEqual(benchmark::State& state) {
  const auto count = state.range(0);
  const std::vector<std::string> a = MakeWords(count, "equal.");
  const std::vector<std::string> b = MakeWords(count, "equal.");
  std::vector<kovo::String> handlesA;
  std::vector<kovo::String> handlesB;
  for (size_t i = 0; i < a.size(); ++i) {
    handlesA.push_back(Intern(a[i]));
    handlesB.push_back(Intern(b[i]));
  }
  auto ours = [&](int) {
    const uint64_t start = kovo::bench::ThreadCpuNs();
    size_t equal = 0;
    for (size_t i = 0; i < handlesA.size(); ++i) equal += handlesA[i] == handlesB[i];
    benchmark::DoNotOptimize(equal);
    return kovo::bench::ThreadCpuNs() - start;
  };
  auto base = [&](int) {
    const uint64_t start = kovo::bench::ThreadCpuNs();
    size_t equal = 0;
    for (size_t i = 0; i < a.size(); ++i) equal += a[i] == b[i];
    benchmark::DoNotOptimize(equal);
    return kovo::bench::ThreadCpuNs() - start;
  };
  RunPaired(state, 1, ours, base);
}

// == on two handles of each name (copies of one handle) against comparing the two handles'
// addresses of their texts, the pointer compare that handle equality stands on. A second row
// compares each handle with the next name's, so that every pair differs.
void CompareHandles(benchmark::State& state, size_t shift) {
  const auto count = state.range(0);
  const std::vector<std::string> words = MakeWords(count, "handle.");
  std::vector<kovo::String> handlesA;
  for (const std::string& word : words) handlesA.push_back(Intern(word));
  std::vector<kovo::String> handlesB;
  for (size_t i = 0; i < handlesA.size(); ++i) handlesB.push_back(handlesA[(i + shift) % handlesA.size()]);
  std::vector<const char*> pointersA;
  std::vector<const char*> pointersB;
  for (size_t i = 0; i < handlesA.size(); ++i) {
    pointersA.push_back(handlesA[i].c_str());
    pointersB.push_back(handlesB[i].c_str());
  }
  auto ours = [&](int) {
    const uint64_t start = kovo::bench::ThreadCpuNs();
    size_t equal = 0;
    for (size_t i = 0; i < handlesA.size(); ++i) equal += handlesA[i] == handlesB[i];
    benchmark::DoNotOptimize(equal);
    return kovo::bench::ThreadCpuNs() - start;
  };
  auto base = [&](int) {
    const uint64_t start = kovo::bench::ThreadCpuNs();
    size_t equal = 0;
    for (size_t i = 0; i < pointersA.size(); ++i) equal += pointersA[i] == pointersB[i];
    benchmark::DoNotOptimize(equal);
    return kovo::bench::ThreadCpuNs() - start;
  };
  RunPaired(state, 1, ours, base);
}
void BM_CompareSameAgainstPointers(benchmark::State& state) { CompareHandles(state, 0); }
void BM_CompareDifferentAgainstPointers(benchmark::State& state) { CompareHandles(state, 1); }

void Counts(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgName("names")->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(31);
}

BENCHMARK(BM_LookUpExisting)->Apply(Counts);
BENCHMARK(BM_LookUpSameBuckets)->Apply(Counts);
BENCHMARK(BM_LookUpCountedFloor)->Apply(Counts);
BENCHMARK(BM_LookUpBorrowed)->Apply(Counts);
BENCHMARK(BM_InternNew)->Apply(Counts);
BENCHMARK(BM_Churn)->Apply(Counts)->Iterations(101);
BENCHMARK(BM_CompareEqual)->Apply(Counts);
BENCHMARK(BM_CompareSameAgainstPointers)->Apply(Counts);
BENCHMARK(BM_CompareDifferentAgainstPointers)->Apply(Counts);

}  // namespace

BENCHMARK_MAIN();
