// The vehicle-sound plug-in: one second of 44100 Hz audio in 512-frame callbacks for 1, 8 and 16
// instances ("realtime" is the CPU share of real time, "refill_share" the shared thread's part of
// it); the interpolating mix of a voice against a plain float linear interpolation of the same
// segment; the enhanced-3D placement against the plain stereo one; the worst single callback over
// ten minutes of rendering while the shared thread refills, against the 11.6 ms period; parsing a
// package against reading its bytes.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/paired.h"
#include "libs/wux1.1/Plugins/VehicleSounds/tests/vs_rig.h"
#include "libs/wux1.1/Plugins/VehicleSounds/vs_configuration.h"

namespace {

using namespace vs_test;
using kovo::bench::RunPaired;
using kovo::bench::ThreadCpuNs;
using kovo::bench::Timed;
using wux::vs::VehicleSounds;

constexpr int32_t kRate = 44100;
constexpr int32_t kFrames = 512;

// Two layers of four RPM voices each, cross-faded over the RPM range, and a gear shift.
Package CarPackage() {
  Package p;
  // Segment ids start at 1 and the voices below select them with v + 1, so the two loops must keep
  // the same count. The pitches are 110, 220, 330 and 440 Hz.
  for (int32_t i = 0; i < 4; ++i) p.segments.push_back(RawSegment(i + 1, Sine(110.0 * (i + 1), kRate, kRate)));
  Configuration c;
  for (int32_t l = 0; l < 2; ++l) {
    Layer layer;
    layer.id = l;
    // The two layers get mirrored end values, 0.2 to 1.0 and 1.0 to 0.2, so one gains as the other
    // falls.
    layer.envelopes.push_back({"load", 1, 0, {{1, 0.0f, l == 0 ? 0.2f : 1.0f}, {0, 1.0f, l == 0 ? 1.0f : 0.2f}}});
    c.layers.push_back(layer);
    for (int32_t v = 0; v < 4; ++v) {
      RpmVoice voice;
      voice.layerId = l;
      voice.segmentId = v + 1;
      voice.baseRpm = 1500 + 1500 * v;
      // Windows are 3000 rpm wide but start only 1000 apart, so neighbours overlap. Voice 1 spans
      // 1000 to 4000, with its fade-in ending at 1800 and its fade-out starting at 3000; at 2500
      // rpm voices 0, 1 and 2 are all inside their windows.
      voice.windowMinimum = 1000 * v;
      voice.fadeInEnd = 1000 * v + 800;
      voice.fadeOutStart = 1000 * v + 2000;
      voice.windowMaximum = 1000 * v + 3000;
      voice.fadeInCurve = 1;
      voice.fadeOutCurve = 1;
      c.rpmVoices.push_back(voice);
    }
  }
  c.sounds.push_back({0, 5, "shift", 1.0f, {{1, true, 2.0f}, {2, true, 1.0f}}, 0.0f});
  for (int i = 0; i < 2; ++i) c.soundVoices.push_back({"s", 5, 2, 0});
  p.configurations.push_back(c);
  return p;
}

// An iteration renders whole callbacks until a second is covered: 87 of them, or 44,544 frames.
// The shared pass and the instances are timed apart, then added for the total.
void BM_InstancesSecond(benchmark::State& state) {
  VsRig rig;
  const std::string path = rig.Write(CarPackage());
  std::vector<std::unique_ptr<VehicleSounds>> sounds;
  for (int64_t i = 0; i < state.range(0); ++i) {
    sounds.push_back(std::make_unique<VehicleSounds>());
    sounds.back()->Init(path.c_str(), "v8", nullptr, nullptr);
    sounds.back()->Play(false);
  }
  std::vector<int32_t> stereo(2 * kFrames);
  uint64_t generateNs = 0, refillNs = 0, seconds = 0;
  int32_t rpm = 1000;
  for (auto _ : state) {
    for (int32_t done = 0; done < kRate; done += kFrames) {
      // The sweep climbs 20 rpm a callback and restarts after 6500, about every 3.2 s of audio. It
      // carries over between iterations, and the gear derived from it below runs from 1 at 1000
      // rpm to 5 at 6500.
      rpm = rpm >= 6500 ? 1000 : rpm + 20;
      const uint64_t t0 = ThreadCpuNs();
      // Running the refill pass on this thread, before the instances generate, puts its cost on
      // the same CPU clock and lets t1 separate the two shares.
      VehicleSounds::RunSharedPass();
      const uint64_t t1 = ThreadCpuNs();
      for (auto& one : sounds) {
        const wux::vs::VehicleState vehicle = VsRig::State(rpm, 1 + rpm / 1500);
        one->Update(&vehicle);
        one->GetInternal()->GenerateWith(stereo.data(), kFrames, kRate, wux::MixGlobals{});
      }
      const uint64_t t2 = ThreadCpuNs();
      refillNs += t1 - t0;
      generateNs += t2 - t1;
      // The rig's clock advances by the length of the audio rendered, not by the time rendering
      // took.
      rig.now += static_cast<double>(kFrames) / kRate;
    }
    ++seconds;
  }
  // This is the cost of all instances together, so 0.01 means one percent of a core for the whole
  // set.
  state.counters["realtime"] = static_cast<double>(generateNs + refillNs) / 1e9 / static_cast<double>(seconds);
  state.counters["refill_share"] = static_cast<double>(refillNs) / static_cast<double>(generateNs + refillNs);
}
BENCHMARK(BM_InstancesSecond)->Arg(1)->Arg(8)->Arg(16)->Iterations(5);

void BM_InterpolatingMix(benchmark::State& state) {
  VsRig rig;
  const std::vector<int16_t> samples = Sine(440.0, kRate, kRate);
  auto sounds = rig.Make(SimplePackage(samples));
  sounds->Play(false);
  const wux::vs::VehicleState vehicle = VsRig::State(4100);
  sounds->Update(&vehicle);
  std::vector<int32_t> stereo(2 * kFrames);
  std::vector<float> plain(kFrames);
  // Source samples advanced per output frame, about 1.367, so a 512-frame call crosses roughly 700
  // samples.
  const double step = 4100.0 / 3000.0;
  double position = 0.0;
  RunPaired(
      state, 64, Timed([&] {
        // The refill pass is inside the timed part, so the ratio covers supplying the voice as
        // well as mixing it. Our side also fills two channels where the baseline fills one.
        VehicleSounds::RunSharedPass();
        sounds->GetInternal()->GenerateWith(stereo.data(), kFrames, kRate, wux::MixGlobals{});
        benchmark::DoNotOptimize(stereo.data());
      }),
      Timed([&] {
        for (int32_t i = 0; i < kFrames; ++i) {
          const size_t at = static_cast<size_t>(position);
          const float f = static_cast<float>(position - static_cast<double>(at));
          // The fraction weights the next sample: position 1.367 reads samples 1 and 2 with f =
          // 0.367.
          plain[static_cast<size_t>(i)] += samples[at] + f * static_cast<float>(samples[at + 1] - samples[at]);
          position += step;
          // Wrapping two samples before the end keeps the read of at + 1 inside the one-second
          // segment. The position persists between calls, so successive calls walk through the
          // whole segment.
          if (position >= kRate - 2) position = 0.0;
        }
        benchmark::DoNotOptimize(plain.data());
      }));
  // ours_ns is the time of one call, not of the batch of 64, and a stereo frame counts as one
  // sample here.
  state.counters["samples_per_s"] = kFrames * 1e9 / state.counters["ours_ns"];
}
BENCHMARK(BM_InterpolatingMix)->Iterations(30);

// Gives the benchmark access to the inherited emitter position. The mix methods are called
// directly, so Generate stays empty.
class Placed : public wux::PositionalGenerator {
 public:
  void Generate(int32_t*, int32_t, int32_t) override {}
  void Place(float x, float z) {
    emitter_.position[0] = x;
    emitter_.position[2] = z;
  }
};

void BM_EnhancedAgainstPlain(benchmark::State& state) {
  // Separate objects at the same position keep anything one path stores in its generator away from
  // the other.
  Placed enhanced, plain;
  enhanced.Place(3.0f, -2.0f);
  plain.Place(3.0f, -2.0f);
  wux::MixGlobals globals;
  globals.enhanced3D = 1;
  std::vector<int32_t> mono(kFrames);
  for (int32_t i = 0; i < kFrames; ++i) mono[static_cast<size_t>(i)] = static_cast<int32_t>(10000 * std::sin(i * 0.1));
  std::vector<int32_t> stereo(2 * kFrames);
  RunPaired(
      state, 64, Timed([&] {
        enhanced.MixEnhanced3D(mono.data(), stereo.data(), kFrames, 16384, kRate, globals, 132);
        benchmark::DoNotOptimize(stereo.data());
      }),
      Timed([&] {
        plain.MixStereo(mono.data(), stereo.data(), kFrames, 16384, globals, 132);
        benchmark::DoNotOptimize(stereo.data());
      }));
  state.counters["enhanced_ns_per_frame"] = state.counters["ours_ns"] / kFrames;
  state.counters["plain_ns_per_frame"] = state.counters["base_ns"] / kFrames;
}
BENCHMARK(BM_EnhancedAgainstPlain)->Iterations(30);

void BM_WorstCallbackOverTenMinutes(benchmark::State& state) {
  VsRig rig;
  VehicleSounds::SetSharedThreadEnabled(true);  // refills run beside the callbacks
  const std::string path = rig.Write(CarPackage());
  std::vector<std::unique_ptr<VehicleSounds>> sounds;
  for (int i = 0; i < 4; ++i) {
    sounds.push_back(std::make_unique<VehicleSounds>());
    sounds.back()->Init(path.c_str(), "v8", nullptr, nullptr);
    sounds.back()->Play(false);
  }
  std::vector<int32_t> stereo(2 * kFrames);
  double worst = 0.0;
  for (auto _ : state) {
    int32_t gear = 1;
    // Integer division gives 51,679 callbacks. Nothing paces them to real time, so they follow one
    // another as fast as they finish.
    for (int64_t callback = 0; callback < int64_t{600} * kRate / kFrames; ++callback) {
      // The gear moves on every 200 callbacks, about 2.3 s of audio, cycling 2, 3, 4, 5, 1.
      if (callback % 200 == 0) gear = gear % 5 + 1;  // shifts make takeovers and resets
      const wux::vs::VehicleState vehicle = VsRig::State(1000 + static_cast<int32_t>(callback % 5000), gear);
      const uint64_t t0 = ThreadCpuNs();
      for (auto& one : sounds) {
        one->Update(&vehicle);
        one->GetInternal()->GenerateWith(stereo.data(), kFrames, kRate, wux::MixGlobals{});
      }
      // The maximum is over one callback for all four instances together. The clock counts this
      // thread's CPU time, so the shared thread's own work and any time spent blocked are not in
      // it.
      worst = std::max(worst, static_cast<double>(ThreadCpuNs() - t0));
      rig.now += static_cast<double>(kFrames) / kRate;
    }
  }
  state.counters["worst_ms"] = worst / 1e6;
  state.counters["period_ms"] = 1000.0 * kFrames / kRate;
}
// One iteration already covers the ten minutes, and the result is a maximum rather than an
// average.
BENCHMARK(BM_WorstCallbackOverTenMinutes)->Iterations(1);

void BM_ParseAgainstRead(benchmark::State& state) {
  VsRig rig;
  const std::string path = rig.Write(CarPackage());
  std::vector<char> bytes;
  RunPaired(
      state, 16, Timed([&] {
        // The parsed result goes out of scope within the timed call, so letting go of it is part
        // of the cost.
        auto parsed = wux::vs::ParseSoundPackage(path.c_str(), "v8", nullptr, wux::vs::VSTiming{}, 1);
        benchmark::DoNotOptimize(parsed.get());
      }),
      Timed([&] {
        std::ifstream in(path, std::ios::binary);
        // The vector lives outside the call and keeps its capacity, so after the first read the
        // baseline is mostly file access and copying.
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        benchmark::DoNotOptimize(bytes.data());
      }));
}
BENCHMARK(BM_ParseAgainstRead)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
