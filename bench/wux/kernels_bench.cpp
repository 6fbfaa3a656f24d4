// The mixing and ADPCM kernels on each path against plain baselines, side by side: 64 voices ×
// 1024 frames at pitch 1, at 1.3 and through enhanced 3D (scalar, SSE2, AVX2) against a plain float
// loop of the same shape (float accumulators and gains, the same 16-bit sources read at the same
// Q14 positions, and for enhanced 3D the same four biquads and delay line in float), the ADPCM
// block kernels against the scalar path, and the four biquad designs of one enhanced voice against
// the 23.2 ms buffer. The scalar path is plain C++, built like the baseline: the compiler
// vectorises what it can of either for the build's target. The voices' gains (8000 and 9000, about
// 0.5) fit in 16 bits, as every gain up to 2.0 does; larger ones take the paths' 32-bit products.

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
  std::vector<float> floatAccumulator = std::vector<float>(2 * kFrames);
};

// The baseline of the voice mixes: one voice's frames added into float stereo frames, the gains
// stepping every frame (formed from the frame number, so that the compiler may vectorise what it
// can), the source read at Q14 positions with the fraction as a float.
void FloatMix(const int16_t* source, float* out, bool stereo, int32_t step, float left, float right, float stepLeft,
              float stepRight) {
  constexpr float kFraction = 1.0f / 16384.0f;
  if (step == 16384) {
    for (int k = 0; k < kFrames; ++k) {
      const float gl = left + static_cast<float>(k + 1) * stepLeft;
      const float gr = right + static_cast<float>(k + 1) * stepRight;
      const float l = stereo ? source[2 * k] : source[k];
      const float r = stereo ? source[2 * k + 1] : source[k];
      out[2 * k] += gl * l;
      out[2 * k + 1] += gr * r;
    }
    return;
  }
  int64_t position = 0;
  for (int k = 0; k < kFrames; ++k, position += step) {
    const float gl = left + static_cast<float>(k + 1) * stepLeft;
    const float gr = right + static_cast<float>(k + 1) * stepRight;
    const int64_t i = position >> 14;
    const float f = static_cast<float>(position & 16383) * kFraction;
    if (stereo) {
      const float l = source[2 * i], r = source[2 * i + 1];
      out[2 * k] += gl * (l + f * (source[2 * i + 2] - l));
      out[2 * k + 1] += gr * (r + f * (source[2 * i + 3] - r));
    } else {
      const float s = source[i];
      const float v = s + f * (source[i + 1] - s);
      out[2 * k] += gl * v;
      out[2 * k + 1] += gr * v;
    }
  }
}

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
  auto base = [&] {
    for (int v = 0; v < kVoices; ++v) {
      // The Q14 gains of the kernels' ramp as float factors.
      constexpr float kQ14 = 1.0f / 16384.0f;
      FloatMix(data.source.data() + v * stride, data.floatAccumulator.data(), stereo, step, 8000 * kQ14,
               (stereo ? 8000 : 9000) * kQ14, 1 * kQ14, (stereo ? 1 : -1) * kQ14);
    }
    benchmark::DoNotOptimize(data.floatAccumulator.data());
  };
  RunPaired(state, 20, Timed(ours), Timed(base));
  const double oursNs = state.counters["ours_ns"];
  state.counters["frames_per_us"] = oursNs > 0 ? kVoices * kFrames * 1000.0 / oursNs : 0.0;
}
BENCHMARK(BM_MixVoices)
    ->ArgsProduct({{0, 1, 2}, {0, 1, 2, 3}})
    ->ArgNames({"path", "kind"})
    ->Iterations(30);

// The baseline of the enhanced voices: one float biquad of the same form as the fixed-point one.
struct FloatBiquad {
  float b0, b1, b2, c1, c2;
  float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
  float Run(float in) {
    const float y = b0 * in + b1 * x1 + b2 * x2 + c1 * y1 + c2 * y2;
    x2 = x1;
    x1 = in;
    y2 = y1;
    y1 = y;
    return y;
  }
};

// One voice the plain way: the float delay line, the left ear delayed, each ear through its notch
// and distance filter, the gains stepping every frame, float stereo frames.
void FloatEnhanced(FloatBiquad filters[4], float line[128], int32_t write, int32_t read, const float* input,
                   float* out, float left, float right, float stepLeft, float stepRight) {
  for (int i = 0; i < kFrames; ++i) {
    const float x = input[i];
    line[write] = x;
    const float delayed = line[read];
    write = (write + 1) & 127;
    read = (read + 1) & 127;
    left += stepLeft;
    right += stepRight;
    out[2 * i] += left * filters[2].Run(filters[0].Run(delayed));
    out[2 * i + 1] += right * filters[3].Run(filters[1].Run(x));
  }
}

// 64 enhanced voices × 1024 frames through the enhanced kernel on each path (the interpolated input
// made once), against the plain float loop of the same filters and delay.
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
  static const std::vector<float> floatInput(input.begin(), input.end());
  FloatBiquad floats[4];
  for (int f = 0; f < 4; ++f) floats[f] = {records[f].b0, records[f].b1, records[f].b2, records[f].c1, records[f].c2};
  static float floatLine[128];
  auto base = [&] {
    for (int v = 0; v < kVoices; ++v) {
      constexpr float kQ12 = 1.0f / 4096.0f;
      FloatEnhanced(floats, floatLine, 0, 100, floatInput.data(), data.floatAccumulator.data(), 8000 * kQ12,
                    9000 * kQ12, kQ12, -kQ12);
    }
    benchmark::DoNotOptimize(data.floatAccumulator.data());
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
