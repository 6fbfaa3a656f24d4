// The reverb against a plain stereo copy of the same buffers: one second of 44100 Hz audio in
// 128-frame chunks through the portable and the vector network, with parameters steady and with
// parameters fading (coefficients recomputed every block). "realtime" is the CPU share of real
// time the reverb takes. The coefficient update alone is measured in µs against the 2.9 ms that a
// 128-frame block lasts.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bench/common/paired.h"
#include "libs/wux1.1/Plugins/hq_reverb/hq_reverb_variant.h"
#include "libs/wux1.1/Plugins/hq_reverb/tests/reverb_rig.h"

namespace {

using namespace wux;
using kovo::bench::RunPaired;
using kovo::bench::ThreadCpuNs;
using kovo::bench::Timed;

constexpr int kRate = 44100;
constexpr int kBlock = 128;

void BM_ReverbSecond(benchmark::State& state) {
  const bool vector = state.range(0) != 0;
  const bool fading = state.range(1) != 0;
  std::unique_ptr<HqReverbVariant> reverb;
  if (vector) reverb = std::make_unique<HqReverbVector>();
  else reverb = std::make_unique<HqReverbPortable>();
  reverb->Configure(static_cast<float>(kRate), 2, 0);
  const std::vector<int32_t> input = testing::Noise(kRate, 8000);
  std::vector<int32_t> output(input.size());
  const HqReverbPreset presets[2] = {testing::PresetWith({{kDensity, 0.2f}, {kWetGain, 0.5f}}),
                                     testing::PresetWith({{kDensity, 1.0f}, {kDecayTime, 4.0f}})};
  int flip = 0;
  RunPaired(
      state, 1, Timed([&] {
        // A fade longer than the second keeps every block recomputing its coefficients.
        if (fading) reverb->ApplyPreset(presets[flip ^= 1], 2.0f);
        for (int done = 0; done < kRate; done += kBlock) {
          const int n = std::min(kBlock, kRate - done);
          reverb->Process(input.data() + 2 * done, output.data() + 2 * done, n);
        }
        benchmark::DoNotOptimize(output.data());
      }),
      Timed([&] {
        for (int done = 0; done < kRate; done += kBlock) {
          const int n = std::min(kBlock, kRate - done);
          std::memcpy(output.data() + 2 * done, input.data() + 2 * done, static_cast<size_t>(n) * 8u);
          benchmark::ClobberMemory();
        }
      }));
  state.counters["realtime"] = state.counters["ours_ns"] / 1e9;
  state.SetLabel(std::string(reverb->Name()) + (fading ? " fading" : " steady"));
}
BENCHMARK(BM_ReverbSecond)->ArgsProduct({{0, 1}, {0, 1}})->Iterations(20);

void BM_CoefficientUpdate(benchmark::State& state) {
  HqReverbPreset preset = testing::PresetWith({{kDecayHfRatio, 0.5f}});
  uint64_t total = 0;
  int64_t calls = 0;
  for (auto _ : state) {
    preset.values[kDensity] = 0.5f + 0.001f * static_cast<float>(calls % 100);
    const uint64_t start = ThreadCpuNs();
    HqReverbCoefficients c = ComputeHqReverbCoefficients(preset.values, static_cast<float>(kRate));
    benchmark::DoNotOptimize(c);
    total += ThreadCpuNs() - start;
    ++calls;
  }
  const double us = static_cast<double>(total) / 1e3 / static_cast<double>(calls);
  state.counters["us"] = us;
  state.counters["of_block"] = us / (1e6 * kBlock / kRate);  // the share of a 2.9 ms block
}
BENCHMARK(BM_CoefficientUpdate);

}  // namespace

BENCHMARK_MAIN();
