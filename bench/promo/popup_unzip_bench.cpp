// Unpacking a pop-up asset of 2 MiB in 200 files through the library's bounded minizip reader
// against the unzip tool on the same zip, side by side (print the ratio of the two times).
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "promo/popup_unzip.h"

namespace {

const std::string& BenchZip() {
  static const std::string path = [] {
    const std::string zipPath = std::filesystem::temp_directory_path() / ("popup_bench_" + std::to_string(getpid()) + ".zip");
    zipFile zip = zipOpen(zipPath.c_str(), APPEND_STATUS_CREATE);
    std::mt19937 random(7);
    for (int i = 0; i < 200; ++i) {
      std::string bytes(10486, '\0');
      // Half random, half repeated: a page's mix of images and text.
      for (size_t j = 0; j < bytes.size(); ++j) bytes[j] = j % 2 == 0 ? static_cast<char>(random()) : 'a';
      const std::string name = i == 0 ? "index.html" : "files/f" + std::to_string(i) + ".bin";
      zip_fileinfo info{};
      zipOpenNewFileInZip(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6);
      zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size()));
      zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
    return zipPath;
  }();
  return path;
}

std::string Scratch() { return std::filesystem::temp_directory_path() / ("popup_bench_out_" + std::to_string(getpid())); }

void BM_PopUpUnzip(benchmark::State& state) {
  const std::string folder = Scratch();
  for (auto _ : state) {
    std::filesystem::remove_all(folder);
    std::string reason;
    if (!PopUpsLib::Unzip(BenchZip(), folder + "/", &reason)) state.SkipWithError(reason.c_str());
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_PopUpUnzip)->Unit(benchmark::kMillisecond);

void BM_BaselineUnzipTool(benchmark::State& state) {
  const std::string folder = Scratch();
  const std::string command = "unzip -qo " + BenchZip() + " -d " + folder;
  for (auto _ : state) {
    std::filesystem::remove_all(folder);
    if (std::system(command.c_str()) != 0) state.SkipWithError("unzip failed");
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_BaselineUnzipTool)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
