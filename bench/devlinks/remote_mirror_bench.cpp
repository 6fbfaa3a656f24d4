// The remote mirror: opening an up-to-date mirrored file (no message) against opening the same
// file through a plain folder factory; and syncing 100 files of 64 KiB from a test host (MB/s)
// against inflating and atomically writing the same files without the link.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/codecs.h"
#include "engine/stream/atomic_file_stream.h"
#include "engine/stream/dir_stream_factory.h"
#include "engine/stream/file_system.h"
#include "engine/stream/remote_file_cache.h"
#include "engine/stream/tests/file_host.h"
#include "engine/stream/tests/stream_test_folder.h"

namespace {

using kovo::String;
using kovo::stream::testing::FileHost;
using kovo::stream::testing::HostBytes;
using kovo::stream::testing::TestFolder;

constexpr int kFiles = 100;
constexpr size_t kFileSize = 64 * 1024;

FileHost::Folders HostFolders() {
  FileHost::Folders folders;
  for (int i = 0; i < kFiles; ++i) {
    // The third argument pair matters to the baseline too: BM_InflateAndWrite100Files builds its
    // contents from the same size and index, and stamps its files with the same time, 1000.
    folders["data/"]["f" + std::to_string(i)] = {kovo::stream::testing::PatternBytes(kFileSize, i), 1000};
  }
  return folders;
}

bool Attach(kovo::stream::RemoteFileCache& cache, FileHost& host) {
  // Port 0 lets the system choose a free port, so the port can only be read once Listen has
  // succeeded.
  if (!cache.Listen(0) || !host.Connect(cache.GetBoundPort())) return false;
  // The link is completed by polling on this same thread. The limit of 1000 polls turns a host
  // that does not connect into a false result instead of an endless loop.
  for (int i = 0; i < 1000 && !cache.IsConnected(); ++i) cache.Poll();
  return cache.IsConnected();
}

void BM_MirrorCreateStreamUpToDate(benchmark::State& state) {
  // Declared before the cache and the host, so the folder is destroyed after both.
  TestFolder folder;
  kovo::stream::RemoteFileCache cache{String(folder.Path())};
  FileHost host;
  host.SetFolders({{"data", {{"a.bin", {kovo::stream::testing::PatternBytes(kFileSize, 1), 1000}}}}});
  // The error marks the run as failed, and returning at once keeps the timing loop from running
  // without a link.
  if (!Attach(cache, host)) return state.SkipWithError("no host");
  auto factory = cache.CreateFactory(String("data"), String(folder.Path()), String("*"));
  delete factory->CreateStream(String("a.bin"));  // fetched once
  for (auto _ : state) {
    kovo::stream::IStream* stream = factory->CreateStream(String("a.bin"));
    benchmark::DoNotOptimize(stream);
    delete stream;
  }
}
BENCHMARK(BM_MirrorCreateStreamUpToDate);

void BM_DirCreateStream(benchmark::State& state) {
  TestFolder folder;
  // Same size and pattern as the mirrored file, so the two rows differ in the factory that opens
  // it.
  folder.Write("a.bin", kovo::stream::testing::PatternBytes(kFileSize, 1));
  kovo::stream::DirStreamFactory factory(String(folder.Path()), String("*"));
  for (auto _ : state) {
    kovo::stream::IStream* stream = factory.CreateStream(String("a.bin"));
    benchmark::DoNotOptimize(stream);
    delete stream;
  }
}
BENCHMARK(BM_DirCreateStream);

void BM_Sync100Files(benchmark::State& state) {
  const FileHost::Folders folders = HostFolders();
  for (auto _ : state) {
    state.PauseTiming();
    // Folder, cache and host are made anew for each pass with the clock stopped, so a pass does
    // not start from the mirror the previous one filled, and connecting is not counted.
    TestFolder folder;
    kovo::stream::RemoteFileCache cache{String(folder.Path())};
    FileHost host;
    host.SetFolders(folders);
    if (!Attach(cache, host)) return state.SkipWithError("no host");
    state.ResumeTiming();
    cache.Sync();
  }
  // Counts unpacked bytes: 100 files of 65536 bytes are 6553600 bytes a pass, the same figure the
  // baseline reports, which makes the two rates comparable.
  state.SetBytesProcessed(state.iterations() * kFiles * static_cast<int64_t>(kFileSize));
}
BENCHMARK(BM_Sync100Files)->Unit(benchmark::kMillisecond);

void BM_InflateAndWrite100Files(benchmark::State& state) {
  std::vector<std::vector<uint8_t>> packed;
  // Packed once before the loop, so that compression stays out of the measured time.
  for (int i = 0; i < kFiles; ++i) packed.push_back(HostBytes::Compress(kovo::stream::testing::PatternBytes(kFileSize, i)));
  for (auto _ : state) {
    state.PauseTiming();
    TestFolder folder;
    std::filesystem::create_directories(folder.File("data"));
    state.ResumeTiming();
    for (int i = 0; i < kFiles; ++i) {
      // Sized to the full unpacked length beforehand, as the vector is the output buffer;
      // allocating it is part of the timed work.
      std::vector<uint8_t> content(kFileSize);
      kovo::Uncompress(packed[static_cast<size_t>(i)], content);
      kovo::stream::AtomicFileStream file(String(folder.File("data/f" + std::to_string(i))),
                                          kovo::stream::AtomicFileStream::kModeWrite);
      file.Open();
      file.Write(content.data(), static_cast<uint32_t>(content.size()));
      file.Close();
      // Set after Close, since writing to a file moves its modification time.
      kovo::stream::SetFileTime(String(folder.File("data/f" + std::to_string(i))), 1000);
    }
  }
  state.SetBytesProcessed(state.iterations() * kFiles * static_cast<int64_t>(kFileSize));
}
BENCHMARK(BM_InflateAndWrite100Files)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
