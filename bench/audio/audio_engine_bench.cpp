// The audio engine's core against plain baselines: the emitter tick's CPU time per voice count
// and kind of source as a fraction of the real time it covers, handle lookups (the cached hit and
// the map path) against a bare std::map find, the conversion of a sound to decoded PCM against
// memcpy of the same bytes, facade calls from four threads against a plain locked map, and
// asynchronous loads against synchronous ones. The offline driver consumes the voices' output at
// the real-time rate.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "bench/common/paired.h"
#include "libs/wux1.1/src/tests/offline_driver.h"
#include "libs/wux1.1/src/tests/test_dir.h"
#include "libs/wux1.1/src/wux_engine_core.h"
#include "libs/wux1.1/src/wux_stream_memorybuffer.h"

namespace {

using kovo::bench::WallNs;
using kovo::bench::WallTimed;

using namespace wux;
using wux::testing::OfflineDriver;

constexpr int32_t kRate = 44100;
constexpr float kDt = 0.066f;

std::vector<int16_t> Tone(int32_t frames) {
  std::vector<int16_t> pcm(static_cast<size_t>(frames) * 2);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>((i * 13) % 20000 - 10000);
  return pcm;
}

// A fresh engine on the offline driver, without threads unless asked.
struct Bench {
  explicit Bench(bool threads = false) {
    WuxEngine::ReleaseEngine();
    engine = WuxEngineCore::Get();
    engine->InitializeWithDriver(&driver, threads);
  }
  ~Bench() { WuxEngine::ReleaseEngine(); }
  DataHandle Memory(const std::vector<int16_t>& pcm) {
    MemoryBufferDescriptor descriptor{pcm.data(), static_cast<int32_t>(pcm.size() * 2), true, false};
    AudioFormat format{2, kRate, 16, static_cast<int32_t>(pcm.size() / 2)};
    return engine->LoadDataSource(kStreamMemoryBuffer, &descriptor, kDecoderRaw, &format, 0);
  }
  OfflineDriver driver;
  WuxEngineCore* engine = nullptr;
};

// Arguments: voices, kind (0 streamed from a file, 1 a copy in memory, 2 decoded).
void BM_EmitterTick(benchmark::State& state) {
  const auto voices = static_cast<int32_t>(state.range(0));
  const int64_t kind = state.range(1);
  wux::testing::TestDir dir;
  const std::vector<int16_t> pcm = Tone(kRate * 4);
  {
    std::ofstream out(dir / "tone.raw", std::ios::binary);
    out.write(reinterpret_cast<const char*>(pcm.data()), static_cast<std::streamsize>(pcm.size() * 2));
  }
  Bench bench;
  PriorityBankDescription wide;
  wide.label = "wide";
  wide.maxPlaybacks = 32;
  wide.behaviour = kStealNothing;
  wide.parent = -1;
  const std::string path = dir / "tone.raw";
  AudioFormat format{2, kRate, 16, kRate * 4};
  DataHandle file = bench.engine->LoadDataSource(kStreamCFile, path.c_str(), kDecoderRaw, &format, 0);
  DataHandle source = kind == 0 ? file : kind == 1 ? bench.engine->ConvertToRamBufferSource(file)
                                                   : bench.engine->ConvertToRawSource(file);
  std::vector<EmitterHandle> handles;
  int32_t bank = 0;
  for (int32_t i = 0; i < voices; ++i) {
    if (i % 32 == 0) bank = bench.engine->AddPriorityBank(wide);  // a bank holds 32 voices
    EmitterParams params;
    params.priorityBankIndex = bank;
    handles.push_back(bench.engine->CreateEmitterFor(source, params));
    bench.engine->Play(handles.back(), true, 0.0f);
  }
  bench.engine->UpdateSources();
  const auto frames = static_cast<int32_t>(kDt * kRate);
  double tickNs = 0.0;
  int64_t ticks = 0;
  for (auto _ : state) {
    const uint64_t start = kovo::bench::ThreadCpuNs();
    bench.engine->UpdateEmitters(kDt);
    tickNs += static_cast<double>(kovo::bench::ThreadCpuNs() - start);
    ++ticks;
    state.PauseTiming();
    benchmark::DoNotOptimize(bench.driver.Render(frames));
    state.ResumeTiming();
  }
  state.counters["realtime_fraction"] = tickNs / static_cast<double>(ticks) / (kDt * 1e9);
}
// A fixed count of ticks: the untimed rendering between ticks costs far more than the tick, so
// letting the library grow the count until the timed part fills its minimum time takes minutes.
BENCHMARK(BM_EmitterTick)
    ->ArgsProduct({{32, 64, 128}, {0, 1, 2}})
    ->ArgNames({"voices", "kind"})
    ->Iterations(300)
    ->Unit(benchmark::kMicrosecond);

// Lookups of 1,000 live voices: cached hits, then the map path after a voice of the same slot
// died, against a std::map find of the same ids.
void BM_HandleLookup(benchmark::State& state) {
  const bool mapPath = state.range(0) != 0;
  Bench bench;
  const std::vector<int16_t> pcm = Tone(4410);
  DataHandle source = bench.Memory(pcm);
  std::vector<EmitterHandle> handles;
  for (int i = 0; i < 1000; ++i) handles.push_back(bench.engine->CreateEmitterFor(source, EmitterParams()));
  bench.engine->UpdateEmitters(kDt);
  if (mapPath) {
    for (int slot = 0; slot < 16; ++slot) bench.engine->Internal()->generations[slot].fetch_add(1);
  }
  std::map<uint64_t, const EmitterHandle*> plain;
  for (const EmitterHandle& h : handles) plain[h.GetId()] = &h;
  WuxEngineInternal* internal = bench.engine->Internal();
  size_t next = 0;
  kovo::bench::RunPaired(
      state, 1000,
      kovo::bench::Timed([&] {
        const EmitterHandle& h = handles[next++ % handles.size()];
        if (mapPath) WuxEngineInternal::SetCacheKey(h, -1, 0);  // stale again: every lookup searches
        benchmark::DoNotOptimize(internal->FindEmitter(h));
      }),
      kovo::bench::Timed([&] {
        const EmitterHandle& h = handles[next++ % handles.size()];
        benchmark::DoNotOptimize(plain.find(h.GetId()));
      }));
}
BENCHMARK(BM_HandleLookup)->Arg(0)->Arg(1)->ArgName("map_path")->Iterations(2000);

// The conversion of 10 MB of raw PCM to a decoded source, against memcpy of the same bytes.
void BM_ConvertToRaw(benchmark::State& state) {
  Bench bench;
  const std::vector<int16_t> pcm = Tone(10 * 1000 * 1000 / 4);
  DataHandle source = bench.Memory(pcm);
  std::vector<uint8_t> copy(pcm.size() * 2);
  kovo::bench::RunPaired(
      state, 1,
      [&](int calls) {
        uint64_t ns = 0;
        for (int i = 0; i < calls; ++i) {
          const uint64_t start = kovo::bench::ThreadCpuNs();
          DataHandle converted = bench.engine->ConvertToRawSource(source);
          ns += kovo::bench::ThreadCpuNs() - start;
          benchmark::DoNotOptimize(converted.GetId());
          converted = DataHandle();
          bench.engine->UpdateSources();  // frees the copy, untimed
        }
        return ns;
      },
      kovo::bench::Timed([&] {
        std::memcpy(copy.data(), pcm.data(), copy.size());
        benchmark::DoNotOptimize(copy.data());
      }));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(copy.size()));
}
BENCHMARK(BM_ConvertToRaw)->Unit(benchmark::kMillisecond)->Iterations(20);

// Play, SetGain and Stop from four threads on voices of their own, with the update threads running
// (they take the write locks to merge new voices and remove dead ones) or stopped; against the same
// threads doing what a facade call does at least: a shared lock, a map find and a store under the
// object's mutex. A batch is one round of every thread's calls, timed on the wall clock.
void BM_FacadeCalls(benchmark::State& state) {
  constexpr int kThreads = 4;
  constexpr int kCallsPerThread = 30000;  // Play, SetGain and Stop in turn
  const bool ticks = state.range(0) != 0;
  Bench bench(ticks);
  const std::vector<int16_t> pcm = Tone(4410);
  DataHandle source = bench.Memory(pcm);
  std::vector<std::vector<EmitterHandle>> voices(kThreads);
  for (auto& own : voices) {
    for (int i = 0; i < 8; ++i) own.push_back(bench.engine->CreateEmitterFor(source, EmitterParams()));
  }
  struct Plain {
    std::mutex mutex;
    float gain = 0.0f;
    int state = 0;
  };
  std::shared_mutex plainLock;
  std::unordered_map<uint64_t, Plain> plain;
  for (auto& own : voices) {
    for (const EmitterHandle& h : own) plain[h.GetId()];
  }
  uint64_t oursLongest = 0;
  uint64_t baseLongest = 0;
  // Runs `call` kCallsPerThread times on each thread; wall ns of the round, longest single call.
  auto round = [&](auto call, uint64_t& longest) {
    std::atomic<int> ready{0};
    std::vector<uint64_t> worst(kThreads, 0);
    std::vector<std::thread> threads;
    uint64_t start = 0;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        ready.fetch_add(1);
        while (ready.load() < kThreads) std::this_thread::yield();
        for (int i = 0; i < kCallsPerThread; ++i) {
          const uint64_t before = WallNs();
          call(voices[t][static_cast<size_t>(i) % voices[t].size()], i % 3);
          worst[t] = std::max(worst[t], WallNs() - before);
        }
      });
    }
    while (ready.load() < kThreads) std::this_thread::yield();
    start = WallNs();
    for (std::thread& t : threads) t.join();
    const uint64_t took = WallNs() - start;
    longest = std::max(longest, *std::max_element(worst.begin(), worst.end()));
    return took;
  };
  auto ours = [&](int rounds) {
    uint64_t ns = 0;
    for (int r = 0; r < rounds; ++r) {
      ns += round(
          [&](const EmitterHandle& h, int which) {
            if (which == 0) bench.engine->Play(h, true, 0.0f);
            if (which == 1) bench.engine->SetGain(h, 0.5f, 0.01f);
            if (which == 2) bench.engine->Stop(h, 0.0f);
          },
          oursLongest);
    }
    return ns;
  };
  auto base = [&](int rounds) {
    uint64_t ns = 0;
    for (int r = 0; r < rounds; ++r) {
      ns += round(
          [&](const EmitterHandle& h, int which) {
            std::shared_lock<std::shared_mutex> shared(plainLock);
            auto found = plain.find(h.GetId());
            if (found == plain.end()) return;
            std::lock_guard<std::mutex> lock(found->second.mutex);
            if (which == 1) found->second.gain = 0.5f;
            else found->second.state = which;
          },
          baseLongest);
    }
    return ns;
  };
  kovo::bench::RunPaired(state, 1, ours, base);
  constexpr double kCalls = double{kThreads} * kCallsPerThread;
  state.counters["calls_per_s"] = state.counters["ours_ns"] > 0 ? kCalls * 1e9 / state.counters["ours_ns"] : 0.0;
  state.counters["base_calls_per_s"] = state.counters["base_ns"] > 0 ? kCalls * 1e9 / state.counters["base_ns"] : 0.0;
  state.counters["longest_wait_us"] = static_cast<double>(oursLongest) / 1e3;
  state.counters["base_longest_wait_us"] = static_cast<double>(baseLongest) / 1e3;
}
BENCHMARK(BM_FacadeCalls)->Arg(0)->Arg(1)->ArgName("ticks")->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

// 100 sounds loaded from files: asynchronously (the sources thread opens them) until every one is
// ready, against 100 synchronous loads on the caller's thread. Wall time per round of 100.
void BM_AsyncLoads(benchmark::State& state) {
  constexpr int kLoads = 100;
  wux::testing::TestDir dir;
  const std::vector<int16_t> pcm = Tone(4410);
  std::vector<std::string> paths;
  for (int i = 0; i < kLoads; ++i) {
    paths.push_back(dir / ("tone" + std::to_string(i) + ".raw"));
    std::ofstream out(paths.back(), std::ios::binary);
    out.write(reinterpret_cast<const char*>(pcm.data()), static_cast<std::streamsize>(pcm.size() * 2));
  }
  Bench bench(true);
  AudioFormat format{2, kRate, 16, static_cast<int32_t>(pcm.size() / 2)};
  bool timedOut = false;
  auto async = [&](int rounds) {
    uint64_t ns = 0;
    for (int r = 0; r < rounds; ++r) {
      std::vector<DataHandle> handles;
      const uint64_t start = WallNs();
      for (const std::string& path : paths) {
        handles.push_back(bench.engine->LoadDataSourceAsync(kStreamCFile, path.c_str(), kDecoderRaw, &format, 0, 0));
      }
      for (const DataHandle& h : handles) {
        while (bench.engine->GetDuration(h) <= 0.0f) {
          if (WallNs() - start > 10'000'000'000u) {
            timedOut = true;
            break;
          }
          std::this_thread::yield();
        }
      }
      ns += WallNs() - start;
    }
    return ns;
  };
  auto sync = [&](int rounds) {
    uint64_t ns = 0;
    for (int r = 0; r < rounds; ++r) {
      std::vector<DataHandle> handles;
      const uint64_t start = WallNs();
      for (const std::string& path : paths) {
        handles.push_back(bench.engine->LoadDataSource(kStreamCFile, path.c_str(), kDecoderRaw, &format, 0));
      }
      ns += WallNs() - start;
    }
    return ns;
  };
  kovo::bench::RunPaired(state, 1, async, sync);
  if (timedOut) state.SkipWithError("an asynchronous load never became ready");
}
BENCHMARK(BM_AsyncLoads)->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
