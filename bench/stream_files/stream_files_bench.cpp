/*
 * Measures CRC-32 throughput, the opening of redundant files with intact or damaged copies, and
 * the opening of encrypted files. The inputs come from a fixed-seed generator and are prepared
 * before the timing loops, so runs work on the same bytes and no disk access is timed. For the two
 * file formats, the engine's own writing code produces the file image, which each iteration then
 * reads back through a new MemoryStream.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/stream/crc32.h"
#include "engine/stream/encrypted_stream.h"
#include "engine/stream/memory_stream.h"
#include "engine/stream/redundant_stream.h"

namespace {

using namespace kovo::stream;

std::vector<uint8_t> Bytes(size_t count) {
  std::vector<uint8_t> bytes(count);
  uint32_t state = 12345;
  for (auto& byte : bytes) {
    // Unsigned overflow wraps by definition, and the top byte is taken because the high bits of
    // such a generator vary best.
    state = state * 1664525u + 1013904223u;
    byte = static_cast<uint8_t>(state >> 24);
  }
  return bytes;
}

void BM_Crc32(benchmark::State& state) {
  const auto bytes = Bytes(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(kovo::Crc32(bytes.data(), bytes.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Crc32)->Arg(64)->Arg(4096)->Arg(1 << 20);

// The stream is closed before the buffer is read, so whatever Close writes is included. The bytes
// are copied out because output is destroyed on return.
std::vector<uint8_t> Redundant(const std::vector<uint8_t>& payload, uint32_t copies) {
  MemoryStream output;
  RedundantStream stream;
  stream.SetOutput(&output, copies);
  stream.Open();
  stream.Write(payload.data(), static_cast<uint32_t>(payload.size()));
  stream.Close();
  const auto& buffer = output.GetBuffer();
  return std::vector<uint8_t>(buffer.GetData(), buffer.GetData() + buffer.GetLength());
}

// Opening a redundant file: intact (range 1 = 0) or with every copy but the last damaged.
void BM_RedundantRecover(benchmark::State& state) {
  const uint32_t copies = 10;
  const auto payload = Bytes(static_cast<size_t>(state.range(0)));
  auto file = Redundant(payload, copies);
  if (state.range(1) != 0) {
    // Flips one bit in each of the first nine copies and leaves the tenth alone. The stride from
    // copy to copy is the payload, one marker and two headers.
    size_t at = 2 * RedundantStream::kHeaderSize + RedundantStream::kCopyMarkerSize;
    for (uint32_t i = 1; i < copies; ++i) {
      file[at] ^= 1;
      at += payload.size() + RedundantStream::kCopyMarkerSize + 2 * RedundantStream::kHeaderSize;
    }
  }
  for (auto _ : state) {
    // Declared before the stream that reads from it, so it is destroyed after that stream.
    MemoryStream input(file.data(), static_cast<uint32_t>(file.size()));
    RedundantStream stream;
    stream.SetInput(&input, true);
    benchmark::DoNotOptimize(stream.Open());
    stream.Close();
  }
  // The rate counts the whole file with its ten copies, while BM_EncryptedDecode counts only the
  // payload.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size()));
}
BENCHMARK(BM_RedundantRecover)->Args({1000, 0})->Args({1000, 1})->Args({100000, 0})->Args({100000, 1});

void BM_EncryptedDecode(benchmark::State& state) {
  const auto payload = Bytes(static_cast<size_t>(state.range(0)));
  const kovo::String key("bench-key");
  const auto file = EncryptedStream::Encode(payload.data(), static_cast<uint32_t>(payload.size()), key);
  for (auto _ : state) {
    MemoryStream* inner = new MemoryStream(const_cast<uint8_t*>(file.data()), static_cast<uint32_t>(file.size()));
    EncryptedStream stream(inner, key);
    benchmark::DoNotOptimize(stream.Open());
    stream.Close();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_EncryptedDecode)->Arg(4096)->Arg(1 << 20);

}  // namespace

BENCHMARK_MAIN();
