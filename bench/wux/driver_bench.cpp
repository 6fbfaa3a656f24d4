// The output driver against plain baselines, side by side: one 1024-frame render of 16, 64 and 256
// voices against a loop adding the same samples × gain into int32, the 44100 → 48000 resampler
// against a memcpy of the output bytes, and voice calls from four threads while a render thread
// renders, against the same renders with no callers. The driver runs on a scripted device, so
// renders are called directly.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "bench/common/paired.h"
#include "libs/wux1.1/src/tests/driver_rig.h"

namespace {

using namespace wux;
using kovo::bench::RunPaired;
using kovo::bench::Timed;

constexpr int kFrames = 1024;
constexpr double kBufferNs = 1e9 * kFrames / 44100.0;  // 23.2 ms

// Half on AUX1 (with a pass-through effect), half on the master.
class PassThrough : public DSP {
 public:
  // Eight bytes a frame: two int32 samples, left and right.
  void Process(const int32_t* in, int32_t* out, int frames, int) override {
    std::memcpy(out, in, static_cast<size_t>(frames) * 8u);
  }
};

const std::vector<int16_t>& Samples() {
  static const std::vector<int16_t> samples = [] {
    // One second of stereo at 44100 Hz. The values form a sawtooth from -10000 to 9999: i = 0
    // gives -10000, and i = 541 wraps (20017 % 20000 = 17) to -9983.
    std::vector<int16_t> s(2 * 44100);
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>((i * 37) % 20000 - 10000);
    return s;
  }();
  return samples;
}

struct VoiceSet {
  explicit VoiceSet(int count, int rate = 44100) : rig(Script(rate)) {
    rig.Buses().SetBusDSP("AUX1", &effect);
    for (int i = 0; i < count; ++i) {
      // The first argument alternates between 1 and 2 while the bus changes every two voices, so
      // each bus gets both kinds. Voices 0 and 1 go to AUX1, 2 and 3 to MASTER.
      DriverCallbackSource* v = rig.NewVoice(1 + i % 2, 44100, 4, i % 4 < 2 ? "AUX1" : "MASTER");
      v->SetPitch(i % 3 == 0 ? 1.3f : 1.0f);
      v->SetGain(0.5f);
      v->Play();
      voices.push_back(v);
    }
    Refill();
  }
  // The bus holds a bare pointer to `effect`, so it is cleared here, before any member is
  // destroyed.
  ~VoiceSet() { rig.Buses().SetBusDSP("AUX1", nullptr); }
  static kovo::host::ScriptedAudioDevice::Script Script(int rate) {
    kovo::host::ScriptedAudioDevice::Script s;
    s.defaultRate = rate;
    return s;
  }
  // Tops up each voice's queue, then restarts the voices that have stopped. Queueing comes first
  // so that a restarted voice has data to play. The same static samples are queued each time, so
  // their memory stays valid while queued.
  void Refill() {
    for (DriverCallbackSource* v : voices) {
      while (v->CanQueueBuffer()) v->QueueBuffer(Samples().data(), 4 * 8192);
      if (v->GetState() != kSourcePlaying) v->Play();
    }
  }
  // Declared before `rig` so that it is destroyed after it.
  PassThrough effect;
  testing::DriverRig rig;
  std::vector<DriverCallbackSource*> voices;
};

void BM_FillBuffer(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  VoiceSet set(count);
  std::vector<int16_t> out(2 * kFrames);
  std::vector<int32_t> accumulator(2 * kFrames);
  const int16_t* samples = Samples().data();
  RunPaired(
      state, 4,
      [&](int calls) {
        // Sums its own time instead of using Timed(), because the refill before each render must
        // not be counted.
        uint64_t total = 0;
        for (int i = 0; i < calls; ++i) {
          set.Refill();
          const uint64_t start = kovo::bench::ThreadCpuNs();
          set.rig.Device().Render(out.data(), kFrames);
          total += kovo::bench::ThreadCpuNs() - start;
        }
        return total;
      },
      Timed([&] {
        std::fill(accumulator.begin(), accumulator.end(), 0);
        for (int v = 0; v < count; ++v) {
          // Q14 gain: 8192 is 0.5, like the voices' SetGain(0.5f), so a sample of 10000 adds 5000.
          // The largest product, 8447 × 10000, is well inside int32. Adding v gives each voice its
          // own gain.
          const int32_t gain = 8192 + v;
          for (int i = 0; i < 2 * kFrames; ++i) accumulator[i] += (gain * samples[i + v]) >> 14;
        }
        benchmark::DoNotOptimize(accumulator.data());
      }));
  // Reads the ours_ns counter, so it must follow RunPaired. A render of 232,000 ns gives about
  // 0.01, or 1% of the buffer's playing time.
  state.counters["buffer_fraction"] = state.counters["ours_ns"] / kBufferNs;
}
BENCHMARK(BM_FillBuffer)->Arg(16)->Arg(64)->Arg(256)->Iterations(30);

void BM_Resample48000(benchmark::State& state) {
  // No voices, so the cost measured is that of the output path and its rate conversion.
  VoiceSet set(0, 48000);
  // 48000 / 1024 truncates to 46, and the extra one makes 47 renders, or 48,128 frames: just over
  // a second of output.
  constexpr int kCallbacksPerSecond = 48000 / kFrames + 1;
  std::vector<int16_t> out(2 * kFrames);
  std::vector<int16_t> copy(2 * 48000);
  std::vector<int16_t> source(2 * 48000, 5);
  RunPaired(
      state, 1, Timed([&] {
        for (int i = 0; i < kCallbacksPerSecond; ++i) set.rig.Device().Render(out.data(), kFrames);
      }),
      Timed([&] {
        std::memcpy(copy.data(), source.data(), copy.size() * 2);
        benchmark::DoNotOptimize(copy.data());
      }));
}
BENCHMARK(BM_Resample48000)->Iterations(30);

// Renders in a loop on its own thread, as the device's thread would, while `callers` threads call
// voice operations; reports the calls per second and the longest render.
void BM_VoiceCallsWhileRendering(benchmark::State& state) {
  const int callers = static_cast<int>(state.range(0));
  VoiceSet set(32);
  std::atomic<bool> stop{false};
  std::atomic<int64_t> calls{0};
  // Plain integers are enough here: only the render thread writes them, and they are read after it
  // has been joined.
  int64_t longestNs = 0;
  int64_t renders = 0;
  for (auto _ : state) {
    stop = false;
    calls = 0;
    std::thread render([&] {
      std::vector<int16_t> out(2 * kFrames);
      for (int i = 0; i < 200; ++i) {
        const auto start = std::chrono::steady_clock::now();
        set.rig.Device().Render(out.data(), kFrames);
        const int64_t ns =
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
        longestNs = std::max(longestNs, ns);
        ++renders;
      }
      // The render thread does a fixed 200 renders and then ends the callers, so the callers run
      // for as long as the rendering does.
      stop = true;
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < callers; ++t) {
      threads.emplace_back([&, t] {
        // Counted locally and added to the shared atomic once at the end, so that the callers do
        // not contend over the counter while being measured.
        int64_t mine = 0;
        for (int i = 0; !stop; ++i, ++mine) {
          // Thread t starts at voice 7t and walks through all 32. Since 32 is a multiple of 4, a
          // thread always makes the same kind of call on a given voice, but the offset of 7 shifts
          // the kind by one per thread: with four callers each voice gets all four kinds.
          DriverCallbackSource* v = set.voices[static_cast<size_t>((t * 7 + i) % 32)];
          const float position[3] = {static_cast<float>(i % 5), 0.0f, -1.0f};
          switch (i % 4) {
            case 0: v->QueueBuffer(Samples().data(), 4096); break;
            case 1: v->SetGain(static_cast<float>(i % 10) / 10.0f); break;
            case 2: v->SetPitch(1.0f + static_cast<float>(i % 3) * 0.1f); break;
            default: v->Set3DParameter(kSourcePosition, position); break;
          }
        }
        calls += mine;
      });
    }
    // Joined first because it is what sets `stop`; the callers cannot finish before that.
    render.join();
    for (std::thread& t : threads) t.join();
    set.Refill();
  }
  state.counters["calls_per_s"] = benchmark::Counter(static_cast<double>(calls), benchmark::Counter::kIsRate);
  state.counters["longest_render_us"] = static_cast<double>(longestNs) / 1000.0;
  state.counters["renders"] = static_cast<double>(renders);
}
// Zero callers gives the renders to compare with. Real time is used because the work happens on
// other threads while this one waits in join().
BENCHMARK(BM_VoiceCallsWhileRendering)->Arg(0)->Arg(4)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
