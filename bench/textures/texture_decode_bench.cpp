// Decode throughput of the texture image path against stb_image called directly on the same
// files (made by ImageMagick in a temporary folder), and the software ETC1 and PVRTC decoders in
// megapixels per second.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/video/etc1.h"
#include "engine/video/image_file.h"
#include "engine/video/pvrtc.h"

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_NO_STDIO
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace {

// The image of a kind ("png", "jpg", "tga"), 512 x 512, made once; empty without ImageMagick.
const std::vector<uint8_t>& ImageFile(const std::string& extension) {
  // Keeps the result for each extension. A returned reference holds only until a call with a new
  // extension, since adding an element may move the others. The benchmarks each fetch their file
  // once and finish with it before the next one runs.
  static std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
  for (const auto& [ext, bytes] : files)
    if (ext == extension) return bytes;
  // The process id keeps two runs at the same time from overwriting each other's file.
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("kovo-bench-" + std::to_string(getpid()) + "." + extension)).string();
  // The exclamation mark forces exactly 512 x 512 whatever the aspect ratio of the source, and
  // convert picks the output format from the extension of the path.
  const std::string command = "convert logo: -resize 512x512! '" + path + "' >/dev/null 2>&1";
  std::vector<uint8_t> bytes;
  if (std::system(command.c_str()) == 0) {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::filesystem::remove(path);
  // An empty result is stored too, so a failed conversion is not tried again for the same
  // extension.
  files.emplace_back(extension, std::move(bytes));
  return files.back().second;
}

void TextureDecode(benchmark::State& state, const char* extension) {
  const std::vector<uint8_t>& file = ImageFile(extension);
  if (file.empty()) {
    state.SkipWithError("ImageMagick is not installed");
    return;
  }
  for (auto _ : state) {
    kovo::video::DecodedImage image;
    benchmark::DoNotOptimize(image.Decode(file.data(), file.size()));
  }
  // Both decoders are credited with 512 x 512 x 4 = 1,048,576 bytes per image, whatever the
  // channel count of the file, so their rates can be compared directly.
  state.SetBytesProcessed(int64_t(state.iterations()) * 512 * 512 * 4);
}

void StbDecode(benchmark::State& state, const char* extension) {
  const std::vector<uint8_t>& file = ImageFile(extension);
  if (file.empty()) {
    state.SkipWithError("ImageMagick is not installed");
    return;
  }
  for (auto _ : state) {
    int w, h, c;
    // The final 0 asks for the file's own channel count, so no conversion to four channels is
    // included in the time.
    stbi_uc* pixels = stbi_load_from_memory(file.data(), int(file.size()), &w, &h, &c, 0);
    benchmark::DoNotOptimize(pixels);
    // Freeing is part of the measured time, as is the destruction of the DecodedImage in
    // TextureDecode.
    stbi_image_free(pixels);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 512 * 512 * 4);
}

// Each format is registered for both decoders in turn, so the pairs stand together in the report
// and share one cached file.
BENCHMARK_CAPTURE(TextureDecode, png, "png");
BENCHMARK_CAPTURE(StbDecode, png, "png");
BENCHMARK_CAPTURE(TextureDecode, jpeg, "jpg");
BENCHMARK_CAPTURE(StbDecode, jpeg, "jpg");
BENCHMARK_CAPTURE(TextureDecode, tga, "tga");
BENCHMARK_CAPTURE(StbDecode, tga, "tga");

std::vector<uint8_t> Noise(size_t size) {
  std::vector<uint8_t> bytes(size);
  uint32_t x = 12345;
  // The assignment inside the expression advances the generator for each byte, and the cast keeps
  // bits 16 to 23.
  for (uint8_t& b : bytes) b = uint8_t((x = x * 1103515245u + 12345u) >> 16);
  return bytes;
}

void SoftwareEtc1(benchmark::State& state) {
  const int32_t side = 512;
  const std::vector<uint8_t> blocks = Noise(kovo::video::GetETC1ByteSize(side, side));
  std::vector<uint8_t> rgba(size_t(side) * side * 4);
  for (auto _ : state) kovo::video::DecompressETC1(blocks.data(), blocks.size(), side, side, rgba.data());
  // This kind of counter is multiplied by the iterations and divided by the time. One image is
  // 0.262144 megapixels, so 2 ms per image shows as about 131 Mpixel/s.
  state.counters["Mpixel/s"] = benchmark::Counter(double(side) * side / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(SoftwareEtc1);

void SoftwarePvrtc(benchmark::State& state) {
  // The benchmark argument is the number of bits per pixel, 2 or 4, and it decides both the size
  // of the input and the decoding mode.
  const bool twoBit = state.range(0) == 2;
  const int32_t side = 512;
  const std::vector<uint8_t> words = Noise(kovo::video::GetPVRTCByteSize(twoBit, side, side));
  std::vector<uint8_t> rgba(size_t(side) * side * 4);
  for (auto _ : state) kovo::video::DecompressPVRTC(words.data(), words.size(), twoBit, side, side, rgba.data());
  state.counters["Mpixel/s"] = benchmark::Counter(double(side) * side / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(SoftwarePvrtc)->Arg(2)->Arg(4);

}  // namespace

BENCHMARK_MAIN();
