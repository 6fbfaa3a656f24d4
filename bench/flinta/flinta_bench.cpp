// Flash player base services against their plain baselines: walking every tag and byte of a large
// movie (a Haxe build with a 5 MB embedded text file, or the same shape from the tests' writer when
// haxe is missing) against zlib's uncompress and memcpy; the hash table and the permanent string
// cache against the standard containers; array push_back against std::vector.

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "libs/flinta/array.h"
#include "libs/flinta/file.h"
#include "libs/flinta/hash.h"
#include "libs/flinta/permanent_string_cache.h"
#include "libs/flinta/stream.h"
#include "bench/flinta/large_movie.h"

namespace {

using flinta::bench::largeMovie;
using flinta::testing::Bytes;

// Decodes the little-endian 32-bit length at bytes 4 to 7 of the header, which counts the whole
// uncompressed movie, and takes off the 8 header bytes: 17, 0, 0, 0 gives 9. The top byte is
// widened to uint32_t first, because shifting a promoted int left by 24 could reach the sign bit.
// The movie must hold at least 8 bytes.
uint32_t bodyLength(const Bytes& movie) {
  return (movie[4] | (movie[5] << 8) | (movie[6] << 16) | (uint32_t{movie[7]} << 24)) - 8;
}

// Every tag opened and closed and every byte of it read through the stream.
void walkMovie(benchmark::State& state, bool compressed) {
  const Bytes& movie = largeMovie(compressed);
  int64_t bytesRead = 0;
  for (auto _ : state) {
    flinta::File* memory = flinta::createMemoryFile(movie.data(), static_cast<int>(movie.size()));
    // Skips the signature, version and length, which are stored plain even in a compressed movie,
    // so the inflater starts exactly at the zlib data.
    memory->seek(8);
    flinta::File* source = compressed ? flinta::createInflaterFile(memory) : flinta::createReadAheadFile(memory);
    {
      flinta::Stream stream(source, compressed);
      // The end has to be in the stream's own positions. The inflated body starts again from zero
      // without the header, while the plain file counts from its first byte: a movie of 1,008
      // bytes unpacked ends at 1,000 compressed and at 1,008 plain.
      stream.setDataEnd(static_cast<int>(compressed ? bodyLength(movie) : movie.size()));
      // The frame rectangle, frame rate and frame count come before the first tag, so they must be
      // consumed before openTag can find a tag header.
      flinta::Rect frame;
      stream.readRect(&frame);
      stream.readU16();
      stream.readU16();
      uint32_t sum = 0;
      while (stream.getPosition() < stream.dataEnd()) {
        const int type = stream.openTag();
        while (stream.getPosition() < stream.getTagEndPosition()) sum += stream.readU8();
        stream.closeTag();
        // Type 0 is the End tag. It is closed like the others before the loop stops, so the
        // position counted below includes it.
        if (type == 0) break;
      }
      benchmark::DoNotOptimize(sum);
      bytesRead += stream.getPosition();
    }
    // The stream is already gone with its block. The source reads from the memory file, so it is
    // deleted first.
    delete source;
    delete memory;
  }
  state.SetBytesProcessed(bytesRead);
}

void BM_WalkCompressedMovie(benchmark::State& state) { walkMovie(state, true); }
void BM_WalkPlainMovie(benchmark::State& state) { walkMovie(state, false); }

void BM_UncompressBaseline(benchmark::State& state) {
  const Bytes& movie = largeMovie(true);
  Bytes out(bodyLength(movie));
  for (auto _ : state) {
    // uncompress takes the buffer's capacity in this variable and overwrites it with the length
    // produced, so it is set again for each pass.
    uLongf size = static_cast<uLongf>(out.size());
    uncompress(out.data(), &size, movie.data() + 8, static_cast<uLong>(movie.size() - 8));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(out.size()));
}

void BM_MemcpyBaseline(benchmark::State& state) {
  const Bytes& movie = largeMovie(false);
  Bytes out(movie.size());
  for (auto _ : state) {
    std::memcpy(out.data(), movie.data(), movie.size());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(movie.size()));
}

// Multiplying by 7919 keeps the names distinct but not consecutive: index 2 gives "member_15838".
// The largest product for 100,000 names is 791,892,081, which still fits an int.
std::vector<std::string> memberNames(int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back("member_" + std::to_string(i * 7919));
  return names;
}

constexpr int kNames = 100000;

void BM_FlintaHashOfInternedNames(benchmark::State& state) {
  const auto names = memberNames(kNames);
  // Interning happens once, outside the timed loop. The passes then time only the table, keyed by
  // the pointers the cache returned.
  flinta::PermanentStringCache cache;
  std::vector<const flinta::String*> interned;
  for (const auto& n : names) interned.push_back(cache.get(n.c_str()));
  for (auto _ : state) {
    flinta::hash<flinta::StringPointer, int, flinta::string_pointer_hash_functor> table;
    for (int i = 0; i < kNames; ++i) table.add(flinta::StringPointer{interned[i]}, i);
    // The values 0 to 99,999 add up to 4,999,950,000, which is too large for 32 bits.
    int64_t sum = 0;
    for (int i = 0; i < kNames; ++i) {
      int v = 0;
      table.get(flinta::StringPointer{interned[i]}, &v);
      sum += v;
    }
    benchmark::DoNotOptimize(sum);
  }
  // One item is an add together with its lookup; the standard map's benchmark counts the same way.
  state.SetItemsProcessed(state.iterations() * kNames);
}

void BM_StdUnorderedMapBaseline(benchmark::State& state) {
  const auto names = memberNames(kNames);
  for (auto _ : state) {
    std::unordered_map<std::string, int> table;
    for (int i = 0; i < kNames; ++i) table.emplace(names[i], i);
    int64_t sum = 0;
    // The result of find is dereferenced without a check because every name was inserted just
    // above.
    for (int i = 0; i < kNames; ++i) sum += table.find(names[i])->second;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kNames);
}

void BM_PermanentStringCacheGet(benchmark::State& state) {
  const auto names = memberNames(kNames);
  // The strings are converted before timing, so the loop pays for the cache's work and not for
  // building its arguments.
  std::vector<flinta::String> texts;
  for (const auto& n : names) texts.emplace_back(n.c_str());
  for (auto _ : state) {
    // A new cache for each pass makes every get the first one for its name, matching the fresh set
    // in the baseline.
    flinta::PermanentStringCache cache;
    for (const auto& t : texts) benchmark::DoNotOptimize(cache.get(t));
  }
  state.SetItemsProcessed(state.iterations() * kNames);
}

void BM_StdUnorderedSetBaseline(benchmark::State& state) {
  const auto names = memberNames(kNames);
  for (auto _ : state) {
    std::unordered_set<std::string> set;
    // Takes the address of the stored element, the counterpart of the pointer that the cache's get
    // returns.
    for (const auto& n : names) benchmark::DoNotOptimize(&*set.insert(n).first);
  }
  state.SetItemsProcessed(state.iterations() * kNames);
}

constexpr int kPushes = 1000000;

void BM_FlintaArrayPushBack(benchmark::State& state) {
  for (auto _ : state) {
    // Starts empty with no capacity reserved, so the cost of growing is part of the measurement,
    // as it is for std::vector below.
    flinta::array<int> a;
    for (int i = 0; i < kPushes; ++i) a.push_back(i);
    benchmark::DoNotOptimize(a.data());
  }
  state.SetItemsProcessed(state.iterations() * kPushes);
}

void BM_StdVectorBaseline(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<int> v;
    for (int i = 0; i < kPushes; ++i) v.push_back(i);
    benchmark::DoNotOptimize(v.data());
  }
  state.SetItemsProcessed(state.iterations() * kPushes);
}

BENCHMARK(BM_WalkCompressedMovie)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UncompressBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkPlainMovie)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlintaHashOfInternedNames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdUnorderedMapBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PermanentStringCacheGet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdUnorderedSetBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlintaArrayPushBack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdVectorBaseline)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
