// Avatar pictures: DecodeAvatarImage (size asked first, decoded, squared into a power-of-two
// buffer) against stb_image's decode alone, of a 256 x 256 PNG and a 100 x 50 JPEG; each pair
// reports the ratio ours / baseline (bench/common/paired.h).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_NO_STDIO
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

#include "bench/common/paired.h"
#include "social_framework/avatar_image.h"
#include "social_framework/tests/avatar_image_writer.h"

namespace {

using kovo::bench::Timed;

// Times two ways of decoding the same encoded bytes and hands both to RunPaired, which runs them
// against each other. Each lambda performs one full decode and adds a size from its result to the
// shared sink, or 0 if decoding failed. The sink is consumed at the end, so neither decode can be
// optimised away.
void Pair(benchmark::State& state, const std::vector<uint8_t>& bytes) {
  size_t sink = 0;
  const auto ours = Timed([&] {
    int32_t width = 0;
    int32_t height = 0;
    int32_t texSize = 0;
    int32_t components = 0;
    socialframework::AvatarPixels pixels = socialframework::DecodeAvatarImage(
        bytes.data(), bytes.size(), &width, &height, &texSize, &components);
    sink += pixels != nullptr ? static_cast<size_t>(texSize) : 0;
  });
  const auto base = Timed([&] {
    int width = 0;
    int height = 0;
    int components = 0;
    // The final 0 asks for the channels the file itself has, so the baseline pays for no
    // conversion.
    stbi_uc* pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height,
                                            &components, 0);
    sink += pixels != nullptr ? static_cast<size_t>(width) : 0;
    // Freeing belongs to the timed work, and a null pointer from a failed decode is harmless here.
    stbi_image_free(pixels);
  });
  kovo::bench::RunPaired(state, 8, ours, base);
  benchmark::DoNotOptimize(sink);
}

void BM_DecodeAvatarPng256(benchmark::State& state) {
  // The picture is encoded once, before any timing starts. At 256 x 256 it is already square with
  // a power-of-two side.
  Pair(state, socialframework::testing::WritePatternPng(256, 256, 4));
}
BENCHMARK(BM_DecodeAvatarPng256)->Iterations(30)->Unit(benchmark::kMicrosecond);

void BM_DecodeAvatarJpeg100x50(benchmark::State& state) {
  // Neither square nor a power of two in size, so this picture also exercises the squaring step
  // that the baseline does not have.
  Pair(state, socialframework::testing::WritePatternJpeg(100, 50, 3));
}
BENCHMARK(BM_DecodeAvatarJpeg100x50)->Iterations(30)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
