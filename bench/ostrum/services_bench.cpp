// What the REST services' client costs over what it stands on, each pair in one benchmark with its
// ratio ours / baseline (bench/common/paired.h): a 1 MiB asset download through the asset layer and
// the request machinery against a bare libcurl GET of the same URL (MB/s of both); an alert event
// from the service's write to the alert callback against a raw loopback socket read of the same
// bytes (latency); and a leaderboard read of 100 entries in the request-object form against the
// explicit form (per-call overhead of the request object).

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "bench/common/paired.h"
#include "libs/ostrum/source/ostrum.h"
#include "libs/ostrum/source/secure_storage_manager.h"
#include "libs/ostrum/source/tests/online_service.h"
#include "host/keychain.h"

namespace {

using kovo::bench::WallNs;
using kovo::bench::WallTimed;
using ostrum::testing::OnlineService;

constexpr size_t kAssetBytes = 1u << 20;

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

size_t Count(char*, size_t size, size_t count, void* received) {
  *static_cast<size_t*>(received) += size * count;
  return size * count;
}

void BM_AssetDownloadAgainstBareCurl(benchmark::State& state) {
  OnlineService::Get().SetAssetBytes("pack", kAssetBytes);
  ostrum::Lyrra lyrra(OnlineService::Get().Base() + "/lyrra", "bench");
  Pump pump(lyrra);
  bool failed = false;
  auto ours = WallTimed([&] {
    char* body = nullptr;
    int32_t size = 0;
    failed = failed || lyrra.GetAsset("pack", &body, &size, -1, -1, "", nullptr) != 0 ||
             size != static_cast<int32_t>(kAssetBytes);
    std::free(body);
  });
  const std::string url = OnlineService::Get().TlsUrl("/lyrra/assets/bench/pack");
  const std::string ca = OnlineService::Get().CaBundle();
  CURL* easy = curl_easy_init();
  size_t received = 0;
  auto base = WallTimed([&] {
    received = 0;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_CAINFO, ca.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Count);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &received);
    failed = failed || curl_easy_perform(easy) != CURLE_OK || received != kAssetBytes;
  });
  kovo::bench::RunPaired(state, 4, ours, base);
  curl_easy_cleanup(easy);
  if (failed) state.SkipWithError("download failed");
  const double mib = static_cast<double>(kAssetBytes) / (1u << 20);
  state.counters["ours_MBps"] = state.counters["ours_ns"] > 0 ? mib * 1e9 / state.counters["ours_ns"] : 0;
  state.counters["base_MBps"] = state.counters["base_ns"] > 0 ? mib * 1e9 / state.counters["base_ns"] : 0;
}
BENCHMARK(BM_AssetDownloadAgainstBareCurl)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

// The newest event's arrival, for the callback side.
struct Arrivals {
  std::mutex mutex;
  size_t count = 0;
  uint64_t lastNs = 0;
  static void Record(int32_t kind, std::string*, void* data) {
    if (kind != ostrum::kAlertEvent) return;
    auto* self = static_cast<Arrivals*>(data);
    std::lock_guard<std::mutex> lock(self->mutex);
    ++self->count;
    self->lastNs = WallNs();
  }
  bool Wait(size_t count, uint64_t& at) {
    const uint64_t limit = WallNs() + 5000000000ull;
    while (WallNs() < limit) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (this->count >= count) {
          at = lastNs;
          return true;
        }
      }
      std::this_thread::yield();
    }
    return false;
  }
};

// The latency pair: ours from the push command to the callback (the stream object updated as fast
// as the pump turns); the baseline a write on one end of a loopback TCP connection to its read.
void BM_AlertEventAgainstRawSocketRead(benchmark::State& state) {
  OnlineService::Get().SetAlerts(R"({"steps":[],"end":"hold"})");
  ostrum::Vantis vantis(OnlineService::Get().Base() + "/vantis", "bench");
  Arrivals arrivals;
  std::unique_ptr<Pump> pump = std::make_unique<Pump>(vantis);
  std::thread opener([&] { vantis.GetAlerts(&Arrivals::Record, &arrivals, "token", "", "", "", nullptr); });
  opener.join();
  bool failed = false;
  size_t sent = 0;
  auto ours = [&](int calls) {
    uint64_t total = 0;
    for (int i = 0; i < calls; ++i) {
      const uint64_t start = WallNs();
      OnlineService::Get().PushAlert(std::string("data: e").append(std::to_string(sent)).append("\\n\\n"));
      uint64_t at = 0;
      failed = failed || !arrivals.Wait(++sent, at);
      total += at > start ? at - start : 0;
    }
    return total;
  };
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
  listen(listener, 1);
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  int writer = socket(AF_INET, SOCK_STREAM, 0);
  connect(writer, reinterpret_cast<sockaddr*>(&address), sizeof address);
  int reader = accept(listener, nullptr, nullptr);
  const std::string bytes = "data: e0\n\n";
  auto base = [&](int calls) {
    uint64_t total = 0;
    char buffer[64];
    for (int i = 0; i < calls; ++i) {
      const uint64_t start = WallNs();
      failed = failed || write(writer, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size());
      size_t got = 0;
      while (got < bytes.size()) {
        const ssize_t piece = read(reader, buffer, sizeof buffer);
        if (piece <= 0) {
          failed = true;
          break;
        }
        got += static_cast<size_t>(piece);
      }
      total += WallNs() - start;
    }
    return total;
  };
  kovo::bench::RunPaired(state, 5, ours, base);
  close(reader);
  close(writer);
  close(listener);
  OnlineService::Get().EndAlerts();
  pump.reset();
  if (failed) state.SkipWithError("an event was lost");
}
BENCHMARK(BM_AlertEventAgainstRawSocketRead)->Iterations(10)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The whole client against the loopback services for the leaderboard pair.
struct Client {
  Client() {
    ostrum::SecureStorageManager::GetInstance()->Attach(&keychain, &defaults);
    OnlineService& service = OnlineService::Get();
    setenv(ostrum::kConfigHostVariable, "127.0.0.1", 1);
    setenv(ostrum::kConfigPortVariable, std::to_string(service.TlsPort()).c_str(), 1);
    service.SetConfig("{\"tessary\":\"" + service.TlsUrl("") + "\"}");
    service.SetLocate("auth", service.Base());
    service.SetLocate("leaderboard", service.Base() + "/dunmere");
    client = ostrum::Ostrum::GetInstance();
    std::string response;
    ready = client->Initialize("bench", &response, 0, nullptr, nullptr) == 0;
  }
  ~Client() {
    client->m_usageCount = 0;
    ostrum::Ostrum::Shutdown();
    ostrum::SecureStorageManager::GetInstance()->Attach(nullptr, nullptr);
  }
  kovo::host::ScriptedKeychain keychain;
  kovo::host::ScriptedUserDefaults defaults;
  ostrum::Ostrum* client = nullptr;
  bool ready = false;
};

void BM_LeaderboardReadRequestFormAgainstExplicitForm(benchmark::State& state) {
  Client fixture;
  if (!fixture.ready) {
    state.SkipWithError("the client did not start");
    return;
  }
  ostrum::Ostrum_Dunmere& api = fixture.client->GetDunmereApi();
  for (int i = 0; i < 100; ++i) {
    const std::string entry = std::string("e").append(std::to_string(i));
    api.PostArbitraryEntry(19, "bench", "c", entry, "", i, false, "", "", "", nullptr, false, nullptr,
                           nullptr);
  }
  bool failed = false;
  auto ours = WallTimed([&] {
    ostrum::OstrumRequest request;
    request["accountType"] = 19;
    request["sort"] = false;
    request["name"] = "bench";
    request["limit"] = 100;
    ostrum::EntryList entries;
    failed = failed || api.RetriveTopOfLeaderboard(request) != 0 || request.GetResponse(entries) != 0 ||
             entries.size() != 100;
  });
  auto base = WallTimed([&] {
    ostrum::EntryList entries;
    failed = failed || api.RetriveTopOfLeaderboard(19, "bench", &entries, false, 0, 100, false, nullptr, nullptr) != 0 ||
             entries.size() != 100;
  });
  kovo::bench::RunPaired(state, 3, ours, base);
  if (failed) state.SkipWithError("a read failed");
}
BENCHMARK(BM_LeaderboardReadRequestFormAgainstExplicitForm)->Iterations(6)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
