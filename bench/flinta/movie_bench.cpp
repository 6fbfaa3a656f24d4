// Movie definitions against their plain baselines: reading the large compressed movie into its
// definition against zlib's uncompress of the same file; a 1024 x 1024 DefineBitsLossless2 to its
// image against inflating its data alone; 10 s of stereo SWF ADPCM decoded against memcpy of the
// same output size.

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "bench/flinta/large_movie.h"
#include "libs/flinta/file.h"
#include "libs/flinta/host_interface.h"
#include "libs/flinta/membuf.h"
#include "libs/flinta/movie_def_impl.h"
#include "libs/flinta/player.h"
#include "libs/flinta/sound.h"
#include "libs/flinta/tag_loaders.h"

namespace {

using flinta::testing::Bytes;

// The host, the library setup and the player are function-local statics: they are made once, on
// the first call, and shared by the benchmarks that read a definition. The host is declared before
// the player because the player's initializer hands its address to initialize; being built first,
// it is also destroyed last.
flinta::Player* benchPlayer() {
  static flinta::HostInterface host;
  static flinta::smart_ptr<flinta::Player> player = [] {
    // Setup order matters here: the library is initialized and the tag loaders are registered
    // before the player is built, and so before a definition is read.
    flinta::initialize(&host);
    flinta::registerTagLoaders();
    return flinta::smart_ptr<flinta::Player>(new flinta::Player(flinta::playerContext()));
  }();
  return player.get();
}

// Each iteration makes a new definition and a new memory file over the same bytes, so parsing
// starts again from the header. loadedBytes is passed to DoNotOptimize to give the result a use.
void readDefinition(benchmark::State& state, const Bytes& movie) {
  flinta::Player* player = benchPlayer();
  for (auto _ : state) {
    flinta::smart_ptr<flinta::MovieDefImpl> def = new flinta::MovieDefImpl(player, false, false, "bench.swf");
    def->read(flinta::createMemoryFile(movie.data(), static_cast<int>(movie.size())));
    benchmark::DoNotOptimize(def->loadedBytes());
  }
  // The rate counts the bytes of the movie as stored, as the uncompress baseline does, so the two
  // rates can be compared directly.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(movie.size()));
}

void BM_ReadCompressedMovieDefinition(benchmark::State& state) { readDefinition(state, flinta::bench::largeMovie(true)); }

void BM_UncompressMovieBaseline(benchmark::State& state) {
  const Bytes& movie = flinta::bench::largeMovie(true);
  // Bytes 4 to 7 give the whole movie's length, lowest byte first, including the 8 header bytes
  // that are not compressed. For example 08 01 00 00 is 264, which leaves 256 bytes to inflate.
  // The top byte is widened to uint32_t first, since shifting a promoted int by 24 could reach the
  // sign bit.
  const uint32_t length = (movie[4] | (movie[5] << 8) | (movie[6] << 16) | (uint32_t{movie[7]} << 24)) - 8;
  Bytes out(length);
  for (auto _ : state) {
    // uncompress reads size as the room in the buffer and overwrites it with the count written, so
    // it is set again on every pass.
    uLongf size = length;
    uncompress(out.data(), &size, movie.data() + 8, static_cast<uLong>(movie.size() - 8));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(movie.size()));
}

constexpr int kBitmapSide = 1024;

// Premultiplied ARGB of a gradient with soft alpha.
const Bytes& bitmapPixels() {
  static Bytes pixels = [] {
    Bytes p;
    for (int y = 0; y < kBitmapSide; ++y) {
      for (int x = 0; x < kBitmapSide; ++x) {
        // Alpha runs from 128 to 255 along the diagonals. Each colour is scaled by it and so stays
        // at or below it, as premultiplied data requires: at x = 512, y = 0 alpha is 128 and the
        // second byte is 512 * 128 / 1024 = 64.
        const int alpha = 128 + (x + y) % 128;
        p.insert(p.end(), {static_cast<uint8_t>(alpha), static_cast<uint8_t>(x * alpha / 1024),
                           static_cast<uint8_t>(y * alpha / 1024), static_cast<uint8_t>(((x ^ y) & 255) * alpha / 255)});
      }
    }
    return p;
  }();
  return pixels;
}

const Bytes& bitmapMovie() {
  static Bytes movie = [] {
    flinta::testing::SwfMovie writer;
    writer.tags.tag(flinta::kTagDefineBitsLossless2,
                    flinta::testing::losslessBody(1, 5, kBitmapSide, kBitmapSide, bitmapPixels()), true);
    return writer.build(false);
  }();
  return movie;
}

void BM_LosslessBitmapToImage(benchmark::State& state) {
  readDefinition(state, bitmapMovie());
  // Replaces the count readDefinition has just set from the movie's size with the size of the
  // pixels, 1024 * 1024 * 4 = 4,194,304 bytes an iteration, to match the inflate baseline.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bitmapPixels().size()));
}

void BM_InflateBitmapDataBaseline(benchmark::State& state) {
  // Compression happens before the loop, so only the inflating is timed.
  const Bytes compressed = flinta::testing::zlibCompress(bitmapPixels());
  Bytes out(bitmapPixels().size());
  for (auto _ : state) {
    uLongf size = static_cast<uLongf>(out.size());
    uncompress(out.data(), &size, compressed.data(), static_cast<uLong>(compressed.size()));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(out.size()));
}

constexpr int kAdpcmFrames = 441000;

// Two sines of different pitch and height, interleaved one sample per channel, give 882,000
// samples. Their peaks of 12000 and 9000 fit in int16_t. The encoding runs once, on the first
// call, outside the timed loop.
const Bytes& adpcmData() {
  static Bytes data = [] {
    std::vector<int16_t> samples;
    for (int i = 0; i < kAdpcmFrames; ++i) {
      samples.push_back(static_cast<int16_t>(12000 * std::sin(i * 0.0627)));
      samples.push_back(static_cast<int16_t>(9000 * std::sin(i * 0.0419)));
    }
    flinta::testing::SwfAdpcmEncoder encoder(samples, 4, true);
    return encoder.bytes();
  }();
  return data;
}

void BM_DecodeStereoAdpcm(benchmark::State& state) {
  const Bytes& data = adpcmData();
  flinta::membuf out;
  for (auto _ : state) {
    flinta::decodeSwfAdpcm(data.data(), static_cast<int>(data.size()), kAdpcmFrames, true, &out);
    benchmark::DoNotOptimize(out.data());
  }
  // A decoded frame is two 16-bit samples, 4 bytes, so an iteration counts 1,764,000 bytes of
  // output, the same as the memcpy baseline.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kAdpcmFrames * 4);
}

void BM_MemcpyAdpcmOutputBaseline(benchmark::State& state) {
  // Both buffers are written while being built, so the first timed copy does not pay for touching
  // fresh memory.
  Bytes from(static_cast<size_t>(kAdpcmFrames) * 4, 1), to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(from.size()));
}

}  // namespace

BENCHMARK(BM_ReadCompressedMovieDefinition)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UncompressMovieBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LosslessBitmapToImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InflateBitmapDataBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeStereoAdpcm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyAdpcmOutputBaseline)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
