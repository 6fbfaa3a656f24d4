// What the authentication layer costs over what it stands on, each pair in one benchmark with its
// ratio ours / baseline (bench/common/paired.h): an Authorize answered from the token cache against
// a std::map find and a token copy; a password-grant Authorize through the whole stack against a
// bare libcurl POST of the same body to the same local service; and keeping the cache after a
// stored answer (one secure-storage item write over the file keychain) against one AtomicFileStream
// write of the same bytes.

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <thread>

#include "bench/common/paired.h"
#include "engine/stream/atomic_file_stream.h"
#include "libs/ostrum/source/secure_storage_manager.h"
#include "libs/ostrum/source/tests/online_service.h"
#include "libs/ostrum/source/tolvek.h"
#include "host/keychain.h"

namespace {

using kovo::bench::WallNs;
using kovo::bench::WallTimed;

using ostrum::testing::OnlineService;

// The keychain stand-in in a folder of the run, not the user's.
struct RunFolder {
  RunFolder() {
    char name[] = "/tmp/ostrum_tolvek_bench_XXXXXX";
    if (mkdtemp(name) != nullptr) path = name;
    keychain = std::make_unique<kovo::host::FileKeychain>(path + "/keychain", "", "shared");
    ostrum::SecureStorageManager::GetInstance()->Attach(keychain.get(), &defaults);
  }
  ~RunFolder() {
    ostrum::SecureStorageManager::GetInstance()->Attach(nullptr, nullptr);
    std::system(("rm -rf '" + path + "'").c_str());
  }
  std::string path;
  std::unique_ptr<kovo::host::FileKeychain> keychain;
  kovo::host::ScriptedUserDefaults defaults;
};

class Pump {
 public:
  explicit Pump(ostrum::BaseServiceManager& service)
      : thread_([this, &service] {
          while (!stop_.load()) {
            service.Update();
            std::this_thread::yield();
          }
        }) {}
  ~Pump() {
    stop_.store(true);
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

void BM_CachedAuthorizeAgainstMapFind(benchmark::State& state) {
  RunFolder folder;
  ostrum::Tolvek tolvek(OnlineService::Get().Base(), "bench");
  std::unique_ptr<Pump> pump = std::make_unique<Pump>(tolvek);
  if (tolvek.Authorize("user", "pw", 19, "storage", "dev", "", 19, "", "", nullptr) != 0) {
    state.SkipWithError("no token");
    return;
  }
  pump.reset();
  bool failed = false;
  std::string token;
  auto ours = kovo::bench::Timed([&] {
    failed = failed || tolvek.Authorize("user", "pw", 19, "storage", "dev", "", 19, "", "", nullptr) != 0;
    token = tolvek.GetToken(19);
    benchmark::DoNotOptimize(token);
  });
  std::map<int32_t, std::string> tokens = {{19, token}, {0, "other"}, {13, "third"}};
  auto base = kovo::bench::Timed([&] {
    auto found = tokens.find(19);
    token = found->second;
    benchmark::DoNotOptimize(token);
  });
  kovo::bench::RunPaired(state, 1000, ours, base);
  if (failed) state.SkipWithError("not answered from the cache");
}
BENCHMARK(BM_CachedAuthorizeAgainstMapFind)->Iterations(20)->Unit(benchmark::kMicrosecond);

size_t Discard(char*, size_t size, size_t count, void* received) {
  *static_cast<size_t*>(received) += size * count;
  return size * count;
}

// Two users take turns on the type, so that every call is a password grant the service answers.
void BM_PasswordGrantAgainstBareCurlPost(benchmark::State& state) {
  RunFolder folder;
  ostrum::Tolvek tolvek(OnlineService::Get().Base(), "bench");
  Pump pump(tolvek);
  bool failed = false;
  int turn = 0;
  auto ours = WallTimed([&] {
    const char* user = (turn++ % 2) != 0 ? "first" : "second";
    failed = failed || tolvek.Authorize(user, "pw", 19, "storage", "dev", "", 19, "", "", nullptr) != 0;
  });
  const std::string url = OnlineService::Get().TlsUrl("/authorize");
  const std::string body =
      "client_id=bench&username=anonymous%3Afirst&password=pw&grant_type=password&scope=storage&device_id=dev";
  const std::string ca = OnlineService::Get().CaBundle();
  CURL* easy = curl_easy_init();
  size_t received = 0;
  auto base = WallTimed([&] {
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_CAINFO, ca.c_str());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Discard);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &received);
    failed = failed || curl_easy_perform(easy) != CURLE_OK;
  });
  kovo::bench::RunPaired(state, 8, ours, base);
  curl_easy_cleanup(easy);
  if (failed) state.SkipWithError("request failed");
  const double oursNs = state.counters["ours_ns"];
  const double baseNs = state.counters["base_ns"];
  state.counters["ours_rps"] = oursNs > 0 ? 1e9 / oursNs : 0;
  state.counters["base_rps"] = baseNs > 0 ? 1e9 / baseNs : 0;
}
BENCHMARK(BM_PasswordGrantAgainstBareCurlPost)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_KeepCacheAgainstAtomicFileStream(benchmark::State& state) {
  RunFolder folder;
  ostrum::Tolvek::TokenEntry entry;
  entry.accountType = 19;
  entry.accessToken = std::string(40, 'a');
  entry.refreshToken = std::string(40, 'r');
  entry.username = "user";
  entry.password = std::string(64, 'd');
  entry.grantedScopes["storage"] = {1700000000, 0};
  const std::string document = ostrum::Tolvek::WriteTokenStore(std::string(32, 's'), {{19, entry}});
  bool failed = false;
  auto ours = WallTimed([&] {
    failed = failed || ostrum::SecureStorageManager::GetInstance()->SetValue(ostrum::kTokenStoreItem,
                                                                             document.c_str()) != 0;
  });
  const kovo::String target((folder.path + "/plain.json").c_str());
  auto base = WallTimed([&] {
    kovo::stream::AtomicFileStream file(target, kovo::stream::AtomicFileStream::kModeWrite);
    file.Open();
    file.Write(document.data(), static_cast<uint32_t>(document.size()));
    file.Close();
  });
  kovo::bench::RunPaired(state, 4, ours, base);
  if (failed) state.SkipWithError("not kept");
}
BENCHMARK(BM_KeepCacheAgainstAtomicFileStream)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
