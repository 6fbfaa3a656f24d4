// The mixing and ADPCM kernels on each path against plain baselines, side by side: 64 voices ×
// 1024 frames at pitch 1, at 1.3 and through enhanced 3D (scalar, SSE2, AVX2) against a memcpy of the same source and
// accumulator bytes (the memory-bound limit), the ADPCM block kernels against the scalar path, and
// the four biquad designs of one enhanced voice against the 23.2 ms buffer.

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "bench/common/paired.h"
#include "libs/wux1.1/src/wux_enhanced3d.h"
#include "libs/wux1.1/src/wux_kernels.h"

namespace {

using namespace wux;
using kovo::bench::RunPaired;
using kovo::bench::Timed;

constexpr int kVoices = 64;
constexpr int kFrames = 1024;

std::vector<int16_t> Noise(size_t count) {
  std::mt19937 random(5);
  std::vector<int16_t> out(count);
  for (int16_t& v : out) v = static_cast<int16_t>(random());
  return out;
}

struct MixData {
  std::vector<int16_t> source = Noise(kVoices * (2 * kFrames * 2 + 8));
  std::vector<int32_t> accumulator = std::vector<int32_t>(2 * kFrames);
  std::vector<uint8_t> copy = std::vector<uint8_t>(kVoices * (2 * kFrames * 2 + 8) * 2 + 2 * kFrames * 4);
};

// arg 0: path; arg 1: 0 mono at pitch 1, 1 stereo at pitch 1, 2 mono at 1.3, 3 stereo at 1.3.
void BM_MixVoices(benchmark::State& state) {
  const KernelPath path = static_cast<KernelPath>(state.range(0));
  if (!KernelPathSupported(path)) {
    state.SkipWithError("path not available here");
    return;
  }
  const int kind = static_cast<int>(state.range(1));
  const bool stereo = kind & 1;
  const int32_t step = kind >= 2 ? 21299 : 16384;
  static MixData data;
  const size_t stride = 2 * kFrames * 2 + 8;
  auto ours = [&] {
    for (int v = 0; v < kVoices; ++v) {
      const int16_t* source = data.source.data() + v * stride;
      GainRamp ramp{8000, 9000, 1, -1};
      if (step == 16384) {
        stereo ? MixStereoRun(source, data.accumulator.data(), kFrames, &ramp, path)
               : MixMonoRun(source, data.accumulator.data(), kFrames, &ramp, path);
      } else {
        int64_t position = 0;
        stereo ? MixStereoPitchedRun(source, &position, step, data.accumulator.data(), kFrames, &ramp, path)
               : MixMonoPitchedRun(source, &position, step, data.accumulator.data(), kFrames, &ramp, path);
      }
    }
    benchmark::DoNotOptimize(data.accumulator.data());
  };
  const size_t sourceBytes = static_cast<size_t>(kFrames) * (stereo ? 4 : 2) * step / 16384;
  auto base = [&] {
    for (int v = 0; v < kVoices; ++v) {
      std::memcpy(data.copy.data(), data.source.data() + v * stride, sourceBytes);
      std::memcpy(data.copy.data() + sourceBytes, data.accumulator.data(), kFrames * 8);
    }
    benchmark::DoNotOptimize(data.copy.data());
  };
  RunPaired(state, 20, Timed(ours), Timed(base));
  const double oursNs = state.counters["ours_ns"];
  state.counters["frames_per_us"] = oursNs > 0 ? kVoices * kFrames * 1000.0 / oursNs : 0.0;
}
BENCHMARK(BM_MixVoices)
    ->ArgsProduct({{0, 1, 2}, {0, 1, 2, 3}})
    ->ArgNames({"path", "kind"})
    ->Iterations(30);

// 64 enhanced voices × 1024 frames through the enhanced kernel on each path (the interpolated input
// made once), against a memcpy of the same input and accumulator bytes.
void BM_EnhancedVoices(benchmark::State& state) {
  const KernelPath path = static_cast<KernelPath>(state.range(0));
  if (!KernelPathSupported(path)) {
    state.SkipWithError("path not available here");
    return;
  }
  static MixData data;
  static std::vector<int32_t> input = [] {
    const std::vector<int16_t> noise = Noise(kFrames);
    return std::vector<int32_t>(noise.begin(), noise.end());
  }();
  Biquad records[4];
  DesignPeakingEQ(&records[0], 8001.6f, -40.0f, 0.025f, 44100.0f);
  DesignPeakingEQ(&records[1], 7400.0f, -30.0f, 0.1f, 44100.0f);
  DesignBandPass(&records[2], 12.0f, 1500.0f, 44100.0f);
  DesignBandPass(&records[3], 4.0f, 1500.0f, 44100.0f);
  static int16_t line[128];
  auto ours = [&] {
    for (int v = 0; v < kVoices; ++v) {
      EnhancedKernelParams block = PackEnhancedKernelParams(records, line, 0, 100, 1);
      block.input = input.data();
      block.output = data.accumulator.data();
      block.frames = kFrames;
      block.gains = {8000, 9000, 1, -1};
      Enhanced3DKernel(&block, path);
      UnpackEnhancedKernelParams(block, records);
    }
    benchmark::DoNotOptimize(data.accumulator.data());
  };
  auto base = [&] {
    for (int v = 0; v < kVoices; ++v) {
      std::memcpy(data.copy.data(), input.data(), kFrames * 4);
      std::memcpy(data.copy.data() + kFrames * 4, data.accumulator.data(), kFrames * 8);
    }
    benchmark::DoNotOptimize(data.copy.data());
  };
  RunPaired(state, 20, Timed(ours), Timed(base));
  const double oursNs = state.counters["ours_ns"];
  state.counters["frames_per_us"] = oursNs > 0 ? kVoices * kFrames * 1000.0 / oursNs : 0.0;
}
BENCHMARK(BM_EnhancedVoices)->Arg(0)->Arg(1)->Arg(2)->ArgName("path")->Iterations(10);

// IMA stereo and Microsoft ADPCM stereo blocks, 2048 bytes each, against a memcpy of the output.
void BM_AdpcmBlocks(benchmark::State& state) {
  const bool ms = state.range(0) != 0;
  std::vector<int16_t> noise = Noise(1024);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(noise.data());
  std::vector<int16_t> out(4096 * 2), copy(4096 * 2);
  auto ours = [&] {
    if (ms) {
      MsAdpcmLanes lanes;
      DecodeMsAdpcmStereoBlocksVector(&lanes, bytes, bytes + 1024, out.data(), bytes + 1024, out.data() + 2048);
    } else {
      ImaPairState state;
      DecodeImaStereoBlockVector(&state, bytes, bytes + 2048, out.data());
    }
    benchmark::DoNotOptimize(out.data());
  };
  auto base = [&] {
    std::memcpy(copy.data(), out.data(), 8192);
    benchmark::DoNotOptimize(copy.data());
  };
  RunPaired(state, 50, Timed(ours), Timed(base));
  const double oursNs = state.counters["ours_ns"];
  state.counters["out_MB_per_s"] = oursNs > 0 ? 8192.0 * 1000.0 / oursNs : 0.0;
}
BENCHMARK(BM_AdpcmBlocks)->Arg(0)->Arg(1)->ArgName("ms")->Iterations(30);

// Each ADPCM kernel on a vector path against the same kernel's scalar path, 4096 bytes of codes a
// call: kernel 0 IMA stereo, 1 IMA two mono blocks, 2 Microsoft ADPCM two stereo blocks, 3 four
// mono blocks; path 1 SSE2, 2 AVX2; codes as below.
void BM_AdpcmKernelPaths(benchmark::State& state) {
  const int kernel = static_cast<int>(state.range(0));
  const KernelPath path = state.range(1) == 1 ? KernelPath::kSse2 : KernelPath::kAvx2;
  if (!KernelPathSupported(path)) {
    state.SkipWithError("path not supported here");
    return;
  }
  // codes 0: magnitudes below 4 with either sign, as an encoder tracking a signal mostly writes
  // (the running sums rarely reach the 16-bit limits); 1: any code, saturating often.
  std::vector<int16_t> noise = Noise(2048);
  if (state.range(2) == 0) {
    for (int16_t& v : noise) v = static_cast<int16_t>(v & 0xBBBB);
  }
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(noise.data());
  std::vector<int16_t> out(8192);
  auto run = [&](KernelPath p) {
    switch (kernel) {
      case 0: {
        ImaPairState s;
        DecodeImaStereoBlockVector(&s, bytes, bytes + 4096, out.data(), p);
        break;
      }
      case 1: {
        ImaPairState s;
        DecodeImaMonoBlocksVector(&s, bytes, bytes + 2048, out.data(), bytes + 2048, out.data() + 4096, p);
        break;
      }
      case 2: {
        MsAdpcmLanes lanes;
        DecodeMsAdpcmStereoBlocksVector(&lanes, bytes, bytes + 2048, out.data(), bytes + 2048, out.data() + 4096, p);
        break;
      }
      default: {
        MsAdpcmLanes lanes;
        const uint8_t* sources[4] = {bytes, bytes + 1024, bytes + 2048, bytes + 3072};
        int16_t* destinations[4] = {out.data(), out.data() + 2048, out.data() + 4096, out.data() + 6144};
        DecodeMsAdpcmMonoBlocksVector(&lanes, sources, bytes + 1024, destinations, p);
        break;
      }
    }
    benchmark::DoNotOptimize(out.data());
  };
  RunPaired(state, 50, Timed([&] { run(path); }), Timed([&] { run(KernelPath::kScalar); }));
  const double oursNs = state.counters["ours_ns"];
  const double baseNs = state.counters["base_ns"];
  state.counters["out_MB_per_s"] = oursNs > 0 ? 16384.0 * 1000.0 / oursNs : 0.0;
  state.counters["scalar_MB_per_s"] = baseNs > 0 ? 16384.0 * 1000.0 / baseNs : 0.0;
}
BENCHMARK(BM_AdpcmKernelPaths)
    ->ArgsProduct({{0, 1, 2, 3}, {1, 2}, {0, 1}})
    ->ArgNames({"kernel", "path", "codes"})
    ->Iterations(30);

// The two notches and two distance filters of one enhanced voice.
void BM_EnhancedDesigns(benchmark::State& state) {
  Biquad filters[4];
  float f = 8000.0f;
  auto ours = [&] {
    f = f > 9000.0f ? 8000.0f : f + 1.0f;
    DesignPeakingEQ(&filters[0], f - 100.0f, -40.0f, 0.025f, 44100.0f);
    DesignPeakingEQ(&filters[1], f + 100.0f, -38.0f, 0.03f, 44100.0f);
    DesignBandPass(&filters[2], 12.0f, 1500.0f, 44100.0f);
    DesignBandPass(&filters[3], 11.0f, 1500.0f, 44100.0f);
    benchmark::DoNotOptimize(filters);
  };
  const double bufferNs = 1e9 * 1024 / 44100.0;
  auto base = [&](int calls) { return static_cast<uint64_t>(bufferNs * calls); };
  RunPaired(state, 100, Timed(ours), base);
}
BENCHMARK(BM_EnhancedDesigns)->Iterations(30);

}  // namespace

BENCHMARK_MAIN();
