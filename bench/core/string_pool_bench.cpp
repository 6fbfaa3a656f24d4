// Interning and comparing names through the string pool against a standard hash set of the
// same words.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "engine/core/interned_string.h"

namespace {

// Resource-like names of mixed length, distinct for each index.
std::vector<std::string> MakeWords(int64_t count) {
  static const char* const kStems[] = {"textures/car_body_", "Sound/Engine", "lod", "models/chunks/city_block_lane_"};
  std::vector<std::string> words;
  words.reserve(static_cast<size_t>(count));
  // The stems repeat every four names, and the number keeps them distinct: 1000003 is prime and
  // does not divide the multiplier, so the remainders do not repeat for i below 1000003. Index 0
  // gives "textures/car_body_0" and index 1 gives "Sound/Engine427799". The product is computed in
  // 64 bits, so it does not wrap at these counts.
  for (int64_t i = 0; i < count; ++i) words.push_back(kStems[i % 4] + std::to_string(i * 2654435761u % 1000003u));
  return words;
}

void BM_StringPoolIntern(benchmark::State& state) {
  const std::vector<std::string> words = MakeWords(state.range(0));
  // The handles outlive the timing loop, so from the second pass on a slot is assigned the name it
  // already holds.
  std::vector<kovo::String> held(words.size());
  for (auto _ : state) {
    for (size_t i = 0; i < words.size(); ++i) held[i] = words[i].c_str();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_StdUnorderedSetInsert(benchmark::State& state) {
  const std::vector<std::string> words = MakeWords(state.range(0));
  for (auto _ : state) {
    // The set is built and destroyed inside the pass, so the time includes its nodes, its growth
    // and its teardown.
    std::unordered_set<std::string> set;
    for (const std::string& word : words) set.insert(word);
    benchmark::DoNotOptimize(set.size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_StringPoolCompare(benchmark::State& state) {
  const std::vector<std::string> words = MakeWords(state.range(0));
  std::vector<kovo::String> a;
  std::vector<kovo::String> b;
  for (const std::string& word : words) {
    a.emplace_back(word.c_str());
    b.emplace_back(word.c_str());
  }
  for (auto _ : state) {
    size_t equal = 0;
    // The stride of 7 pairs mostly different names. With 10000 names it reaches each index of b
    // once, and only i = 0 and i = 5000 meet their own name, so equal ends at 2.
    for (size_t i = 0; i < a.size(); ++i) equal += a[i] == b[(i * 7) % b.size()];
    benchmark::DoNotOptimize(equal);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_StdStringCompare(benchmark::State& state) {
  const std::vector<std::string> a = MakeWords(state.range(0));
  // A second, separately built list, so that equal names lie in different storage and std::string
  // has to compare their characters.
  const std::vector<std::string> b = MakeWords(state.range(0));
  for (auto _ : state) {
    size_t equal = 0;
    for (size_t i = 0; i < a.size(); ++i) equal += a[i] == b[(i * 7) % b.size()];
    benchmark::DoNotOptimize(equal);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Finding words already interned (the common case: names looked up again) against lookups in a
// filled standard set.
void BM_StringPoolLookupExisting(benchmark::State& state) {
  const std::vector<std::string> words = MakeWords(state.range(0));
  // These handles keep the names resident while the loop runs; the temporary handle below then
  // finds an existing entry instead of creating and dropping one.
  std::vector<kovo::String> held;
  for (const std::string& word : words) held.emplace_back(word.c_str());
  for (auto _ : state) {
    for (const std::string& word : words) {
      kovo::String s(word.c_str());
      benchmark::DoNotOptimize(s.c_str());
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_StdUnorderedSetFind(benchmark::State& state) {
  const std::vector<std::string> words = MakeWords(state.range(0));
  const std::unordered_set<std::string> set(words.begin(), words.end());
  for (auto _ : state) {
    for (const std::string& word : words) benchmark::DoNotOptimize(set.find(word));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_StringPoolIntern)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_StdUnorderedSetInsert)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_StringPoolLookupExisting)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_StdUnorderedSetFind)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_StringPoolCompare)->Arg(10000);
BENCHMARK(BM_StdStringCompare)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
