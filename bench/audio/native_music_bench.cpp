// Interactive music's CPU per second of audio (44.1 kHz stereo PCM segments): one layer decoded
// straight into the buffer against a copy of the same bytes (the raw decode), three overlapping
// layers mixed against the one layer, the cost of a snapshot of the engine, and rolling back one
// second (and decoding it again) against decoding that second.

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/common/paired.h"
#include "libs/wux1.1/src/tests/native_music_fixture.h"
#include "libs/wux1.1/src/wux_native_music.h"

namespace {

using wux::testing::Music;
using wux::testing::Player;

constexpr int32_t kRate = 44100;
constexpr int32_t kSecondBytes = kRate * 4;
constexpr int32_t kCall = 4096;  // bytes a decode call, as the mixer asks

// Ten-second segments in an endless playlist; with `overlap` each segment's exit cue comes a
// third of the way in, so two tails sound under every segment (three layers mixed).
Music Segments(bool overlap) {
  Music music;
  music.channels = 2;
  music.rate = kRate;
  music.segmentFrames = {10 * kRate, 10 * kRate, 10 * kRate};
  if (overlap) music.cues = {{2, 0, 10 * kRate / 3}, {2, 1, 10 * kRate / 3}, {2, 2, 10 * kRate / 3}};
  music.playlists = {{{0, false, overlap}, {1, false, overlap}, {2, false, overlap}}};
  music.playlistLoops = {-1};
  music.states = {"only"};
  return music;
}

// Decodes one second in mixer-sized calls.
void DecodeSecond(Player& player, std::vector<char>& buffer) {
  for (int32_t done = 0; done < kSecondBytes; done += kCall) {
    benchmark::DoNotOptimize(player->Decode(buffer.data(), kCall));
  }
}

void BM_NativeMusic_OneLayerVsRawCopy(benchmark::State& state) {
  const Music music = Segments(false);
  Player player(music.WritePcm());
  const std::string pcm = music.Pcm();
  std::vector<char> buffer(kCall), copy(kCall);
  size_t at = 0;
  auto raw = [&] {
    for (int32_t done = 0; done < kSecondBytes; done += kCall) {
      if (at + kCall > pcm.size()) at = 0;
      std::memcpy(copy.data(), pcm.data() + at, kCall);
      at += kCall;
      benchmark::DoNotOptimize(copy.data());
    }
  };
  kovo::bench::RunPaired(state, 1, kovo::bench::Timed([&] { DecodeSecond(player, buffer); }), kovo::bench::Timed(raw));
  state.counters["cpu_share_of_audio"] = state.counters["ours_ns"] / 1e9;
}
BENCHMARK(BM_NativeMusic_OneLayerVsRawCopy)->Iterations(20);

void BM_NativeMusic_ThreeLayersVsOne(benchmark::State& state) {
  Player three(Segments(true).WritePcm());
  Player one(Segments(false).WritePcm());
  std::vector<char> buffer(kCall);
  kovo::bench::RunPaired(state, 1, kovo::bench::Timed([&] { DecodeSecond(three, buffer); }),
                         kovo::bench::Timed([&] { DecodeSecond(one, buffer); }));
  state.counters["cpu_share_of_audio"] = state.counters["ours_ns"] / 1e9;
}
BENCHMARK(BM_NativeMusic_ThreeLayersVsOne)->Iterations(20);

// A snapshot of the engine with three layers playing, against one decode call.
void BM_NativeMusic_SnapshotVsOneCall(benchmark::State& state) {
  Player player(Segments(true).WritePcm());
  std::vector<char> buffer(kCall);
  DecodeSecond(player, buffer);
  wux::NativeSubDecoderState snapshot;
  kovo::bench::RunPaired(
      state, 100, kovo::bench::Timed([&] {
        player->GetEngine()->Save(&snapshot);
        benchmark::DoNotOptimize(&snapshot);
      }),
      kovo::bench::Timed([&] { benchmark::DoNotOptimize(player->Decode(buffer.data(), kCall)); }));
}
BENCHMARK(BM_NativeMusic_SnapshotVsOneCall)->Iterations(20);

// Rolling back one second and decoding it again, against decoding one second on.
void BM_NativeMusic_RollbackOneSecond(benchmark::State& state) {
  Player player(Segments(true).WritePcm());
  std::vector<char> buffer(kCall);
  for (int i = 0; i < 3; ++i) DecodeSecond(player, buffer);
  auto rollback = [&](int calls) {
    const uint64_t start = kovo::bench::ThreadCpuNs();
    for (int i = 0; i < calls; ++i) {
      player->Rollback(kSecondBytes);
      DecodeSecond(player, buffer);
    }
    return kovo::bench::ThreadCpuNs() - start;
  };
  kovo::bench::RunPaired(state, 1, rollback, kovo::bench::Timed([&] { DecodeSecond(player, buffer); }));
  state.counters["max_rollback_s"] = static_cast<double>(player->GetMaxRollback()) / kSecondBytes;
}
BENCHMARK(BM_NativeMusic_RollbackOneSecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
