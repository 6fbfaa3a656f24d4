// Throughput of the engine's byte codecs and of byte-buffer growth.

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

#include "engine/core/byte_buffer.h"
#include "engine/core/codecs.h"
#include "engine/core/interned_string.h"

namespace {

// Times each codec over repeatable input from one generator, with buffers made outside the loop so
// that their later passes can reuse the capacity. The decoding benchmarks first encode their own
// input, untimed. Codec throughput is counted in plain bytes in both directions, so an encoder and
// its decoder can be compared directly, while the buffer benchmark counts appends instead.
std::vector<uint8_t> MakeBytes(size_t size) {
  std::vector<uint8_t> bytes(size);
  uint32_t state = 12345;
  for (uint8_t& b : bytes) {
    // Unsigned arithmetic wraps modulo 2^32, so each size gives the same bytes on every run. The
    // first state is 3554416254; its upper half, 54236, leaves 36 modulo 40, which gives 'e'.
    state = state * 1103515245u + 12345u;
    // Skewed values so that zlib has something to find.
    b = static_cast<uint8_t>((state >> 16) % 40 + 'A');
  }
  return bytes;
}

void BM_Base64Encode(benchmark::State& state) {
  std::vector<uint8_t> bytes = MakeBytes(static_cast<size_t>(state.range(0)));
  std::vector<char> text;
  for (auto _ : state) {
    kovo::Base64Encode(bytes.size(), bytes.data(), text);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Base64Encode)->Arg(64)->Arg(64 << 10);

void BM_Base64Decode(benchmark::State& state) {
  std::vector<uint8_t> bytes = MakeBytes(static_cast<size_t>(state.range(0)));
  std::vector<char> text;
  kovo::Base64Encode(bytes.size(), bytes.data(), text);
  std::vector<uint8_t> decoded;
  for (auto _ : state) {
    kovo::Base64Decode(text.size(), text.data(), decoded);
    benchmark::DoNotOptimize(decoded.data());
  }
  // Counts the decoded bytes, not the Base64 text, which is about a third longer.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Base64Decode)->Arg(64)->Arg(64 << 10);

void BM_XteaEncipher(benchmark::State& state) {
  std::vector<uint8_t> bytes = MakeBytes(static_cast<size_t>(state.range(0)));
  kovo::String key("benchmark key");
  std::vector<uint32_t> words;
  for (auto _ : state) {
    kovo::XteaEncipher(bytes.data(), bytes.size(), key, words);
    benchmark::DoNotOptimize(words.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_XteaEncipher)->Arg(64)->Arg(64 << 10);

void BM_XteaDecipher(benchmark::State& state) {
  std::vector<uint8_t> bytes = MakeBytes(static_cast<size_t>(state.range(0)));
  kovo::String key("benchmark key");
  std::vector<uint32_t> words;
  kovo::XteaEncipher(bytes.data(), bytes.size(), key, words);
  for (auto _ : state) {
    // Works in place, so from the second pass on it deciphers the previous pass's output. XTEA
    // runs the same rounds whatever the values, so the timing still stands for real ciphertext.
    kovo::XteaDecipher(words.data(), words.size(), key);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_XteaDecipher)->Arg(64 << 10);

void BM_Uncompress(benchmark::State& state) {
  std::vector<uint8_t> plain = MakeBytes(static_cast<size_t>(state.range(0)));
  uLongf packedSize = compressBound(static_cast<uLong>(plain.size()));
  std::vector<uint8_t> packed(packedSize);
  // On entry packedSize is the worst-case capacity from compressBound; compress overwrites it with
  // the real length, and the resize drops the unused tail before the data is read back.
  compress(packed.data(), &packedSize, plain.data(), static_cast<uLong>(plain.size()));
  packed.resize(packedSize);
  std::vector<uint8_t> output(plain.size());
  for (auto _ : state) {
    bool ok = kovo::Uncompress(packed, output);
    benchmark::DoNotOptimize(ok);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Uncompress)->Arg(64 << 10)->Arg(1 << 20);

void BM_ByteBufferAppend(benchmark::State& state) {
  const uint8_t piece[24] = {};
  for (auto _ : state) {
    // A new buffer in each iteration makes growth from empty part of the measurement. With 4096
    // pieces it reaches 98,304 bytes; with 16, only 384.
    kovo::ByteBuffer buffer;
    for (int64_t i = 0; i < state.range(0); ++i) buffer.Append(piece, sizeof(piece));
    benchmark::DoNotOptimize(buffer.GetData());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ByteBufferAppend)->Arg(16)->Arg(4096);

}  // namespace
BENCHMARK_MAIN();
