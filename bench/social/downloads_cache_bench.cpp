// The framework's downloads and disk cache beside the plain way of doing the same work: a GET
// through the download service (one channel, interval 0) against a bare libcurl easy request to
// the same loopback service, in ms per request; Load and Pump of 1,000 cached entries of 64 KiB
// against fread of the same files, and Store of them against write, fsync and rename by hand, in
// MB/s. The runner here does not pause between requests (the game's runner pauses 20 ms, which
// would measure the pause). Each pair runs batch by batch (bench/common/paired.h) and prints its
// ratio ours / baseline on the wall clock.

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/paired.h"
#include "libs/zkwebtools/tests/test_service.h"
#include "social_framework/cache.h"
#include "social_framework/download_service.h"
#include "host/system_info.h"

namespace {

using kovo::bench::WallTimed;
using socialframework::CacheData;
using socialframework::CacheHandle;
using socialframework::CacheManager;
using socialframework::CacheRef;

constexpr int kEntries = 1000;
constexpr size_t kEntryBytes = 64 * 1024;
constexpr double kBatchMegabytes = kEntries * kEntryBytes / 1e6;

std::string TransferUrl() { return zkwebtools::testing::TestService::Get().PlainUrl("/bytes/4096"); }

size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }

void Finished(const zkwebtools::UrlResponse&, void* done, bool, bool) { *static_cast<bool*>(done) = true; }

void BM_DownloadServiceGetAgainstCurl(benchmark::State& state) {
  socialframework::DownloadService service;
  service.AddChannel("bench", 0, 0, socialframework::ChannelSettings());
  socialframework::DownloadChannel* channel = service.GetChannel("bench");
  const std::string url = TransferUrl();
  CURL* easy = curl_easy_init();
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Discard);
  const auto ours = WallTimed([&] {
    bool done = false;
    socialframework::RequestDescription description;
    description.url = url;
    description.userData = &done;
    description.callback = &Finished;
    socialframework::DownloadTask* task = service.CreateTask(description);
    channel->Enqueue(task);
    while (!done) {
      service.Update(0);
      if (!done) usleep(50);
    }
    socialframework::ReleaseTask(task);
  });
  const auto base = WallTimed([&] { curl_easy_perform(easy); });
  kovo::bench::RunPaired(state, 20, ours, base);
  state.counters["ours_ms"] = state.counters["ours_ns"] / 1e6;
  state.counters["base_ms"] = state.counters["base_ns"] / 1e6;
  curl_easy_cleanup(easy);
}
BENCHMARK(BM_DownloadServiceGetAgainstCurl)->Iterations(9)->UseRealTime()->Unit(benchmark::kMillisecond);

// A cache of 1,000 entries of 64 KiB in a fresh caches folder.
struct CacheBench {
  CacheBench() {
    char name[] = "/tmp/sf-cache-bench-XXXXXX";
    folder = mkdtemp(name) != nullptr ? name : "/tmp";
    kovo::platform::SetCachesPath(folder.c_str());
    manager = std::make_unique<CacheManager>(CacheManager::kFolderName, 0);
    manager->Init();
    socialframework::CacheConfig config("bench");
    config.maxSize = 2ull * kEntries * kEntryBytes;
    manager->CreateCache(config);
    bytes.assign(kEntryBytes, 'a');
    for (int i = 0; i < kEntries; ++i) CacheRef(manager.get(), "bench").Add(Key(i), CacheData(bytes.data(), bytes.size()));
    Settle();
  }
  ~CacheBench() {
    manager.reset();
    std::system(("rm -rf '" + folder + "'").c_str());
  }
  static std::string Key(int i) { return "entry" + std::to_string(i); }
  std::string Path(int i) const { return folder + "/sf_cache/bench/" + Key(i); }
  void Settle() {
    while (manager->GetRunner().GetOpenCount() != 0) {
      manager->Update();
      usleep(20);
    }
  }

  std::string folder;
  std::unique_ptr<CacheManager> manager;
  std::string bytes;
};

void AddMegabytesPerSecond(benchmark::State& state) {
  const double ours = state.counters["ours_ns"];
  const double base = state.counters["base_ns"];
  state.counters["ours_MBps"] = ours > 0 ? kBatchMegabytes * 1e9 / ours : 0;
  state.counters["base_MBps"] = base > 0 ? kBatchMegabytes * 1e9 / base : 0;
}

void BM_CacheLoadAgainstFread(benchmark::State& state) {
  CacheBench bench;
  CacheRef ref(bench.manager.get(), "bench");
  std::vector<char> buffer(kEntryBytes);
  const auto ours = [&](int) {
    for (int i = 0; i < kEntries; ++i) ref.Open(CacheBench::Key(i)).Unload();
    const uint64_t start = kovo::bench::WallNs();
    for (int i = 0; i < kEntries; ++i) {
      CacheHandle handle = ref.Open(CacheBench::Key(i));
      handle.Load();
    }
    bench.Settle();
    return kovo::bench::WallNs() - start;
  };
  const auto base = WallTimed([&] {
    for (int i = 0; i < kEntries; ++i) {
      FILE* file = std::fopen(bench.Path(i).c_str(), "rb");
      if (file == nullptr) continue;
      std::vector<char> read(kEntryBytes);
      benchmark::DoNotOptimize(std::fread(read.data(), 1, read.size(), file));
      std::fclose(file);
    }
  });
  kovo::bench::RunPaired(state, 1, ours, base);
  AddMegabytesPerSecond(state);
}
BENCHMARK(BM_CacheLoadAgainstFread)->Iterations(7)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_CacheStoreAgainstWriteFsyncRename(benchmark::State& state) {
  CacheBench bench;
  CacheRef ref(bench.manager.get(), "bench");
  char fill = 'b';
  const auto ours = WallTimed([&] {
    // New bytes every batch: equal bytes would not be written again.
    bench.bytes.assign(kEntryBytes, fill++);
    for (int i = 0; i < kEntries; ++i) {
      CacheHandle handle = ref.Open(CacheBench::Key(i));
      handle.Store(bench.bytes.data(), bench.bytes.size());
    }
    bench.Settle();
  });
  const auto base = WallTimed([&] {
    for (int i = 0; i < kEntries; ++i) {
      const std::string path = bench.Path(i) + ".plain";
      const std::string temporary = path + ".tmp";
      const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0) continue;
      benchmark::DoNotOptimize(write(fd, bench.bytes.data(), bench.bytes.size()));
      fsync(fd);
      close(fd);
      std::rename(temporary.c_str(), path.c_str());
    }
  });
  kovo::bench::RunPaired(state, 1, ours, base);
  AddMegabytesPerSecond(state);
}
BENCHMARK(BM_CacheStoreAgainstWriteFsyncRename)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
