// ZPAQ decode speed: each test vector as it stands (small, so block set-up weighs in), and 1 MiB
// streams made with the headers of the vectors' models, which show the steady decode rate.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bundle/zpaq/tests/zpaq_test_encoder.h"
#include "bundle/zpaq/tests/zpaq_test_support.h"
#include "bundle/zpaq/zpaq_decoder.h"

namespace {

using kovo::zpaq::testing::VectorCase;

void DecodeLoop(benchmark::State& state, const std::vector<uint8_t>& archive, size_t outputSize) {
  std::vector<uint8_t> output(outputSize);
  for (auto _ : state) {
    size_t written = 0;
    bool ok = kovo::zpaq::Decompress(archive.data(), archive.size(), output.data(), output.size(), &written);
    if (!ok || written != outputSize) {
      state.SkipWithError("decode failed");
      break;
    }
    benchmark::DoNotOptimize(output.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(outputSize));
}

// Text with repeats, numbers and some noise, so every model has something to learn.
std::vector<uint8_t> SampleInput(size_t size) {
  static const char* kWords[] = {"the ", "rain ", "in ", "valley ", "falls ", "mostly ", "on ", "green ", "hills ",
                                 "bridge ", "river ", "stone ", "over ", "and ", "under ", "light "};
  std::vector<uint8_t> data;
  uint32_t x = 2463534242u;
  while (data.size() < size) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    std::string piece = kWords[x & 15];
    if ((x >> 8) % 11 == 0) piece = std::to_string(x % 1000) + ".\n";
    data.insert(data.end(), piece.begin(), piece.end());
  }
  data.resize(size);
  return data;
}

void RegisterAll() {
  const std::string folder = KOVO_ZPAQ_VECTORS;
  static std::vector<VectorCase> vectors = kovo::zpaq::testing::LoadVectors(folder);
  for (const VectorCase& item : vectors) {
    benchmark::RegisterBenchmark(("vector/" + item.name).c_str(), [&item](benchmark::State& state) {
      DecodeLoop(state, item.archive, item.expected.size());
    })->Unit(benchmark::kMicrosecond);
  }

  // Methods without a post-processor can be re-encoded at any size with the decoder's own model.
  static std::vector<uint8_t> input = SampleInput(1 << 20);
  static std::vector<std::vector<uint8_t>> streams;
  streams.reserve(3);
  for (const char* method : {"m1", "cm4", "cm5"}) {
    std::vector<uint8_t> archive = kovo::zpaq::testing::ReadFileBytes(folder + "/input-1." + method + ".zpaq");
    if (archive.size() < 20) continue;
    size_t hsize = archive[18] | archive[19] << 8;
    std::vector<uint8_t> header(archive.begin() + 16, archive.begin() + 20 + hsize);
    kovo::zpaq::testing::StreamWriter writer;
    if (!writer.BeginBlock(header)) continue;
    std::vector<uint8_t> decoded = {0};
    decoded.insert(decoded.end(), input.begin(), input.end());
    writer.Segment(decoded, input);
    writer.EndBlock();
    streams.push_back(std::move(writer.bytes));
    const std::vector<uint8_t>& stream = streams.back();
    benchmark::RegisterBenchmark((std::string("1MiB/") + method).c_str(), [&stream](benchmark::State& state) {
      DecodeLoop(state, stream, input.size());
    })->Unit(benchmark::kMillisecond);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RegisterAll();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
