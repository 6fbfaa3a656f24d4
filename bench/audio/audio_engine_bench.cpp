// The audio engine's core against plain baselines: the emitter tick's CPU time per voice count
// and kind of source as a fraction of the real time it covers, handle lookups (the cached hit and
// the map path) against a bare std::map find, and the conversion of a sound to decoded PCM against
// memcpy of the same bytes. The offline driver consumes the voices' output at the real-time rate.

#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/common/paired.h"
#include "libs/wux1.1/src/tests/offline_driver.h"
#include "libs/wux1.1/src/tests/test_dir.h"
#include "libs/wux1.1/src/wux_engine_core.h"
#include "libs/wux1.1/src/wux_stream_memorybuffer.h"

namespace {

using namespace wux;
using wux::testing::OfflineDriver;

constexpr int32_t kRate = 44100;
constexpr float kDt = 0.066f;

std::vector<int16_t> Tone(int32_t frames) {
  std::vector<int16_t> pcm(static_cast<size_t>(frames) * 2);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>((i * 13) % 20000 - 10000);
  return pcm;
}

// A fresh engine on the offline driver, without threads.
struct Bench {
  Bench() {
    WuxEngine::ReleaseEngine();
    engine = WuxEngineCore::Get();
    engine->InitializeWithDriver(&driver, false);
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
BENCHMARK(BM_EmitterTick)
    ->ArgsProduct({{32, 64, 128}, {0, 1, 2}})
    ->ArgNames({"voices", "kind"})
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
BENCHMARK(BM_HandleLookup)->Arg(0)->Arg(1)->ArgName("map_path");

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

}  // namespace

BENCHMARK_MAIN();
