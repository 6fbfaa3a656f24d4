// A game-portal GET from Start to its answer in the pool's Update, against a bare libcurl easy
// request of the same URL, both to the online layer's loopback portal over verified TLS.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <string>
#include <thread>

#include "game/online/game_portal_request.h"
#include "game/online/online_settings.h"
#include "game/online/task_thread.h"
#include "game/online/tests/online_layer_service.h"
#include "libs/ostrum/source/ostrum.h"

namespace {

using kovo::online::testing::OnlineLayerService;

// Times one GET at a time to a loopback TLS service, first through GamePortalRequest and the task
// pool, then through a bare libcurl handle. The pool path needs the portal settings and the
// request source in place before the first Send. CountingRequest raises a counter for a 200
// answer, and the benchmark loop pumps the pool until that counter moves or nothing is pending.
class LoopbackPortal : public kovo::online::GamePortalSource {
 public:
  const char* GetDataCenter() override { return "bench"; }
  std::string GetAccessToken() override { return "token"; }
  zkwebtools::ZkWebTools& GetWebTools() override { return ostrum::Ostrum::GetZkWebTools(); }
};

class CountingRequest : public kovo::online::GamePortalRequest {
 public:
  // Keeps a reference to the caller's counter, which must outlive the request.
  explicit CountingRequest(int& answered) : answered_(answered) {}
  void OnResponse() override {
    // The base handles the response first; the result code is read after it.
    GamePortalRequest::OnResponse();
    if (GetResultCode() == 200) ++answered_;
  }

 private:
  int& answered_;
};

void BM_GamePortalGet(benchmark::State& state) {
  OnlineLayerService& service = OnlineLayerService::Get();
  kovo::online::OnlineSettings& settings = kovo::online::GetOnlineSettings();
  settings.portalHostPattern = "127.0.0.1";
  settings.portalPort = service.TlsPort();
  LoopbackPortal source;
  kovo::online::GamePortalRequest::SetSource(&source);
  kovo::online::TaskThread pool;
  int answered = 0;
  for (auto _ : state) {
    const int before = answered;
    auto* request = new CountingRequest(answered);
    request->Send("bench", "clan/info", 1, {{"id", "7"}});
    kovo::online::GamePortalRequest::Start(request, pool);
    // Two ways out: the counter rises on a 200, or the pending count reaches zero. Without the
    // second, a failed request would keep the loop spinning forever.
    while (answered == before && pool.GetPendingRequestCount() > 0) {
      pool.Update();
      std::this_thread::yield();
    }
    if (answered == before) state.SkipWithError("the portal did not answer");
  }
  // The source is a local of this function, so the static pointer to it is cleared before it goes
  // out of scope.
  kovo::online::GamePortalRequest::SetSource(nullptr);
}
BENCHMARK(BM_GamePortalGet)->Unit(benchmark::kMillisecond)->UseRealTime();

// A libcurl write callback: it may be called several times for one body, with data that has no
// terminating zero, hence the append by length. Returning any count other than the one received
// makes libcurl abort the transfer.
size_t Collect(char* data, size_t size, size_t count, void* body) {
  static_cast<std::string*>(body)->append(data, size * count);
  return size * count;
}

void BM_BareCurlGet(benchmark::State& state) {
  OnlineLayerService& service = OnlineLayerService::Get();
  const std::string url = "https://127.0.0.1:" + std::to_string(service.TlsPort()) +
                          "/2519/public/clan/info?id=7&version=1.0.2a&access_token=token";
  const std::string ca = service.CaBundle();
  for (auto _ : state) {
    // A new handle for each iteration brings no open connection along, so every pass pays for the
    // connect and the TLS handshake as well as the GET.
    CURL* easy = curl_easy_init();
    std::string body;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    // libcurl verifies the peer by default, so it is given the service's own CA bundle to check
    // the certificate against.
    curl_easy_setopt(easy, CURLOPT_CAINFO, ca.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    if (curl_easy_perform(easy) != CURLE_OK) state.SkipWithError("curl failed");
    curl_easy_cleanup(easy);
    benchmark::DoNotOptimize(body);
  }
}
BENCHMARK(BM_BareCurlGet)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
