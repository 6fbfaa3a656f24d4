// Decode speed of the WAV and Musepack decoders on sox-made (and mpcenc-encoded) files in memory:
// each decodes the whole file per call, paired with a memcpy of the same output bytes as the
// baseline. Counters: the multiple of real time and the output in MB/s (of the decoder side),
// and the paired ratio decoder / memcpy. The outside anchor (sox decoding the same files, timed with
// hyperfine) is run by hand.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/paired.h"
#include "libs/wux1.1/src/wux_thread_pthread.h"
#include "libs/wux1.1/src/tests/test_dir.h"
#include "libs/wux1.1/src/wux_decoder_mpc8.h"
#include "libs/wux1.1/src/wux_decoder_mswav.h"
#include "libs/wux1.1/src/wux_stream_memorybuffer.h"

#include <mpc/mpcdec.h>
#include <random>

namespace {

using namespace wux;

constexpr int kSeconds = 10;

std::string Make(const std::string& encoding, int channels, bool musepack, int seconds = kSeconds) {
  wux::testing::TestDir dir;
  const std::string wav = dir / "a.wav";
  const std::string command = "sox -n -r 44100 -c " + std::to_string(channels) + " " + encoding + " " + wav +
                              " synth " + std::to_string(seconds) + " sine 440 sine 554 >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return {};
  std::string path = wav;
  if (musepack) {
    path = dir / "a.mpc";
    if (std::system(("mpcenc --silent --quality 5 " + wav + " " + path + " </dev/null >/dev/null 2>&1").c_str()) != 0) return {};
  }
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Decodes the whole file once; the output bytes.
int64_t DecodeOnce(DecoderInterface& decoder, const std::string& file, std::vector<char>& buffer) {
  StreamMemoryBuffer memory(MemoryBufferDescriptor{file.data(), static_cast<int32_t>(file.size()), false, false});
  StreamCursorInterface* bytes = memory.CreateNewCursor();
  DecoderCursorInterface* cursor = decoder.CreateNewCursor(bytes);
  int64_t total = 0;
  while (cursor->HasData()) {
    const int32_t got = cursor->Decode(buffer.data(), static_cast<int32_t>(buffer.size()));
    if (got <= 0) break;
    total += got;
  }
  decoder.DestroyCursor(cursor);
  memory.DestroyCursor(bytes);
  return total;
}

// Arguments: format (0 PCM 16, 1 PCM 24, 2 IMA ADPCM, 3 Microsoft ADPCM, 4 Musepack), channels.
void BM_Decode(benchmark::State& state) {
  static const char* kEncodings[] = {"-b 16", "-b 24", "-e ima-adpcm", "-e ms-adpcm", "-b 16"};
  const auto format = static_cast<int>(state.range(0));
  const auto channels = static_cast<int>(state.range(1));
  const bool musepack = format == 4;
  const std::string file = Make(kEncodings[format], musepack ? 2 : channels, musepack);
  if (file.empty()) {
    state.SkipWithError("sox or mpcenc failed");
    return;
  }
  std::unique_ptr<DecoderInterface> decoder;
  if (musepack) {
    decoder = std::make_unique<DecoderMPC8Factory>(-1);
  } else {
    decoder = std::make_unique<DecoderMSWavFactory>();
  }
  std::vector<char> buffer(16384);
  const int64_t output = DecodeOnce(*decoder, file, buffer);
  std::vector<char> source(static_cast<size_t>(output)), target(static_cast<size_t>(output));
  kovo::bench::RunPaired(
      state, 1, kovo::bench::Timed([&] { benchmark::DoNotOptimize(DecodeOnce(*decoder, file, buffer)); }),
      kovo::bench::Timed([&] {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::ClobberMemory();
      }));
  const double oursSeconds = state.counters["ours_ns"] * 1e-9;
  if (oursSeconds > 0) {
    state.counters["x_realtime"] = kSeconds / oursSeconds;
    state.counters["MB_per_s"] = static_cast<double>(output) / oursSeconds / 1e6;
  }
}
BENCHMARK(BM_Decode)
    ->ArgsProduct({{0, 1, 2, 3}, {1, 2}})
    ->Args({4, 2})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// The ADPCM files decoded with the vector kernels' block groups against the per-block path (the
// vector unit forced off for the baseline). Arguments: format (2 IMA, 3 Microsoft), channels.
void BM_AdpcmGroupsVsPerBlock(benchmark::State& state) {
  static const char* kEncodings[] = {"", "", "-e ima-adpcm", "-e ms-adpcm"};
  const std::string file = Make(kEncodings[state.range(0)], static_cast<int>(state.range(1)), false);
  if (file.empty()) {
    state.SkipWithError("sox failed");
    return;
  }
  DecoderMSWavFactory decoder;
  std::vector<char> buffer(16384);
  auto decode = [&](bool vectorUnit) {
    return [&, vectorUnit](int calls) {
      wux::ForceVectorUnitOff(!vectorUnit);
      const uint64_t start = kovo::bench::ThreadCpuNs();
      for (int i = 0; i < calls; ++i) benchmark::DoNotOptimize(DecodeOnce(decoder, file, buffer));
      const uint64_t spent = kovo::bench::ThreadCpuNs() - start;
      wux::ForceVectorUnitOff(false);
      return spent;
    };
  };
  kovo::bench::RunPaired(state, 1, decode(true), decode(false));
}
BENCHMARK(BM_AdpcmGroupsVsPerBlock)->ArgsProduct({{2, 3}, {1, 2}})->Iterations(5)->Unit(benchmark::kMillisecond);

// Our Musepack cursor (the library behind the stream glue, with the float-to-16-bit conversion
// and the counting) against the library's own decode loop over the same bytes.
struct MemoryReader {
  const std::string* bytes;
  int64_t at = 0;
};
mpc_int32_t ReadMemory(mpc_reader* r, void* out, mpc_int32_t size) {
  auto* m = static_cast<MemoryReader*>(r->data);
  const int64_t n = std::min<int64_t>(size, static_cast<int64_t>(m->bytes->size()) - m->at);
  std::memcpy(out, m->bytes->data() + m->at, static_cast<size_t>(n));
  m->at += n;
  return static_cast<mpc_int32_t>(n);
}
mpc_bool_t SeekMemory(mpc_reader* r, mpc_int32_t offset) {
  static_cast<MemoryReader*>(r->data)->at = offset;
  return 1;
}
mpc_int32_t TellMemory(mpc_reader* r) { return static_cast<mpc_int32_t>(static_cast<MemoryReader*>(r->data)->at); }
mpc_int32_t SizeMemory(mpc_reader* r) { return static_cast<mpc_int32_t>(static_cast<MemoryReader*>(r->data)->bytes->size()); }
mpc_bool_t CanSeekMemory(mpc_reader*) { return 1; }

int64_t LibraryDecode(const std::string& file) {
  MemoryReader memory{&file};
  mpc_reader reader{ReadMemory, SeekMemory, TellMemory, SizeMemory, CanSeekMemory, &memory};
  mpc_demux* demux = mpc_demux_init(&reader);
  if (demux == nullptr) return 0;
  MPC_SAMPLE_FORMAT samples[MPC_DECODER_BUFFER_LENGTH];
  int64_t total = 0;
  for (;;) {
    mpc_frame_info frame{};
    frame.buffer = samples;
    if (mpc_demux_decode(demux, &frame) != MPC_STATUS_OK || frame.bits == -1) break;
    total += frame.samples;
    benchmark::DoNotOptimize(samples);
  }
  mpc_demux_exit(demux);
  return total;
}

void BM_MusepackCursorVsLibrary(benchmark::State& state) {
  const std::string file = Make("-b 16", 2, true);
  if (file.empty()) {
    state.SkipWithError("sox or mpcenc failed");
    return;
  }
  DecoderMPC8Factory decoder(-1);
  std::vector<char> buffer(16384);
  kovo::bench::RunPaired(state, 1, kovo::bench::Timed([&] { benchmark::DoNotOptimize(DecodeOnce(decoder, file, buffer)); }),
                         kovo::bench::Timed([&] { benchmark::DoNotOptimize(LibraryDecode(file)); }));
}
BENCHMARK(BM_MusepackCursorVsLibrary)->Iterations(5)->Unit(benchmark::kMillisecond);

// Random seeks in a ten-minute file, each followed by one 4096-byte decode, against the same
// decode going on without a seek. Argument: 2 IMA ADPCM, 3 Microsoft ADPCM, 4 Musepack.
void BM_RandomSeeks(benchmark::State& state) {
  static const char* kEncodings[] = {"", "", "-e ima-adpcm", "-e ms-adpcm", "-b 16"};
  const bool musepack = state.range(0) == 4;
  const std::string file = Make(kEncodings[state.range(0)], 2, musepack, 600);
  if (file.empty()) {
    state.SkipWithError("sox or mpcenc failed");
    return;
  }
  std::unique_ptr<DecoderInterface> decoder;
  if (musepack) {
    decoder = std::make_unique<DecoderMPC8Factory>(-1);
  } else {
    decoder = std::make_unique<DecoderMSWavFactory>();
  }
  StreamMemoryBuffer memory(MemoryBufferDescriptor{file.data(), static_cast<int32_t>(file.size()), false, false});
  StreamCursorInterface* bytes = memory.CreateNewCursor();
  DecoderCursorInterface* cursor = decoder->CreateNewCursor(bytes);
  const int64_t frames = cursor->GetSampleCount();
  std::mt19937_64 random(7);
  std::vector<char> buffer(4096);
  kovo::bench::RunPaired(
      state, 200,
      kovo::bench::Timed([&] {
        cursor->Seek(static_cast<int64_t>(random() % static_cast<uint64_t>(std::max<int64_t>(frames - 2048, 1))));
        benchmark::DoNotOptimize(cursor->Decode(buffer.data(), 4096));
      }),
      kovo::bench::Timed([&] {
        if (!cursor->HasData()) cursor->Seek(0);
        benchmark::DoNotOptimize(cursor->Decode(buffer.data(), 4096));
      }));
  state.counters["seeks_per_s"] = state.counters["ours_ns"] > 0 ? 1e9 / state.counters["ours_ns"] : 0.0;
  decoder->DestroyCursor(cursor);
  memory.DestroyCursor(bytes);
}
BENCHMARK(BM_RandomSeeks)->Arg(2)->Arg(3)->Arg(4)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
