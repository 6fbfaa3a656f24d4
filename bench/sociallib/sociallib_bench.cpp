// The social-network layer beside the plain way of doing the same work: a frame of the request
// queue with 1,000 requests waiting (the head finishing every frame) against walking a std::list
// as long, the seven texts of a wall post through the parameter stream against memcpy of the same
// bytes, a GET through the web request runner against a bare libcurl easy request to the same
// loopback service, and a 64 KiB picture through the picture fetch against a bare easy request
// over the same TLS listener. Each pair runs batch by batch (bench/common/paired.h) and prints its ratio
// ours / baseline.

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/paired.h"
#include "libs/zksociallib_development/client_sns_interface.h"
#include "libs/zksociallib_development/shared_routines.h"
#include "libs/zksociallib_development/tests/runner_service.h"
#include "libs/zksociallib_development/tests/sns_test_writers.h"
#include "libs/zksociallib_development/zkwt_manager.h"
#include "libs/zkwebtools/tests/service_process.h"
#include "host/scripted_host.h"

namespace {

using kovo::bench::Timed;
using kovo::bench::WallTimed;

constexpr int kQueued = 1000;

// An interface whose configuration supports the test network, initialised.
sociallib::ClientSNSInterface* Interface() {
  static sociallib::ClientSNSInterface* sns = [] {
    // Removed when the run ends.
    const std::string folder = zkwebtools::testing::MakeTemporaryFolder("/tmp/sociallib-bench-XXXXXX");
    if (folder.empty()) std::abort();
    kovo::host::HostSettings settings;
    settings.withGraphics = false;
    settings.resourcesFolder = folder;
    auto* host = new kovo::host::ScriptedHost(settings);
    sociallib::SetHost(host);
    const std::string text = sociallib::testing::SnsConfigText({{"iPhone", {{"Test", {}}}}});
    FILE* file = std::fopen((std::string(folder) + "/snsconfig.json").c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    sociallib::ClientSNSInterface* made = sociallib::ClientSNSInterface::getInstance();
    made->setSnsInitialized(sociallib::CLIENT_SNS_TEST);
    return made;
  }();
  return sns;
}

// One frame of the queue: the head is started (it fails at once: the stand-in serves no friends
// request) or, finished, read and removed and a new request queued behind the others.
void BM_ProcessRequestsAgainstListWalk(benchmark::State& state) {
  sociallib::ClientSNSInterface* sns = Interface();
  while (sns->getRequests().size() < kQueued) sns->getFriends(sociallib::CLIENT_SNS_TEST, 0, {});
  auto ours = Timed([&] {
    if (sns->processRequests() == 1) {
      benchmark::DoNotOptimize(sns->getErrorMessage());
      sns->popFinishedRequest();
      sns->getFriends(sociallib::CLIENT_SNS_TEST, 0, {});
    }
  });
  std::list<int> plain(kQueued, 1);
  auto base = Timed([&] {
    int sum = 0;
    for (const int value : plain) sum += value;
    benchmark::DoNotOptimize(sum);
    plain.pop_front();
    plain.push_back(1);
  });
  kovo::bench::RunPaired(state, 200, ours, base);
}
BENCHMARK(BM_ProcessRequestsAgainstListWalk)->Iterations(31)->Unit(benchmark::kMicrosecond);

// The seven texts of a POST_TO_WALL written as parameters and read back.
void BM_WallPostParamsAgainstMemcpy(benchmark::State& state) {
  const std::vector<std::string> texts = {"I just beat my best time on the Harbour run!",
                                          "https://example.invalid/race",
                                          "kovo racer",
                                          "https://example.invalid/picture.png",
                                          "A free-to-play arcade racing game",
                                          "Play now",
                                          "Endless track, police chases and stunts"};
  std::string joined;
  for (const std::string& text : texts) joined += text;
  auto ours = Timed([&] {
    sociallib::SNSRequestState request(sociallib::CLIENT_SNS_TEST, nullptr, sociallib::SNS_REQUEST_TYPE_POST_TO_WALL,
                                       0, 0);
    request.beginWriteParams(7);
    for (const std::string& text : texts) request.writeStringParam(text);
    size_t read = 0;
    const int32_t count = request.beginReadParams();
    for (int32_t i = 0; i < count; ++i) {
      request.readIntParam();
      read += request.readStringParam().size();
    }
    benchmark::DoNotOptimize(read);
  });
  auto base = Timed([&] {
    std::vector<char> out(joined.size());
    std::memcpy(out.data(), joined.data(), joined.size());
    std::string back(out.data(), out.size());
    benchmark::DoNotOptimize(back);
  });
  kovo::bench::RunPaired(state, 2000, ours, base);
}
BENCHMARK(BM_WallPostParamsAgainstMemcpy)->Iterations(31)->Unit(benchmark::kMicrosecond);

class Receiver : public sociallib::VKWebComponent {
 public:
  void OnUpdateResponse(int32_t, const std::string& response, bool success) override {
    answered = true;
    failed = failed || !success || response != "ok body";
  }
  bool answered = false;
  bool failed = false;
};

size_t Discard(char*, size_t size, size_t count, void* received) {
  *static_cast<size_t*>(received) += size * count;
  return size * count;
}

// A GET of the runner, updated as the frame loop would update it, against a bare easy request.
void BM_RunnerGetAgainstBareCurl(benchmark::State& state) {
  sociallib::testing::RunnerService& service = sociallib::testing::RunnerService::Get();
  if (!service.IsRunning()) {
    state.SkipWithError("the loopback service did not start");
    return;
  }
  const std::string url = service.Url("plain", "/ok");
  auto runner = std::make_unique<sociallib::ZKWTManager>();
  Receiver receiver;
  int32_t id = 0;
  auto ours = WallTimed([&] {
    receiver.answered = false;
    runner->sendRequest(++id, &receiver, url, "", true);
    while (!receiver.answered) {
      runner->update();
      usleep(100);
    }
  });
  CURL* easy = curl_easy_init();
  size_t received = 0;
  bool curlFailed = false;
  auto base = WallTimed([&] {
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Discard);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &received);
    curlFailed = curlFailed || curl_easy_perform(easy) != CURLE_OK;
  });
  kovo::bench::RunPaired(state, 4, ours, base);
  curl_easy_cleanup(easy);
  runner.reset();
  if (receiver.failed || curlFailed) state.SkipWithError("request failed");
}
BENCHMARK(BM_RunnerGetAgainstBareCurl)->Iterations(9)->UseRealTime()->Unit(benchmark::kMillisecond);

// One 64 KiB picture over TLS, each side with a connection of its own per picture (the fetch
// makes one per call), so both pay the handshake.
void BM_PictureFetchAgainstBareCurl(benchmark::State& state) {
  sociallib::testing::RunnerService& service = sociallib::testing::RunnerService::Get();
  if (!service.IsRunning()) {
    state.SkipWithError("the loopback service did not start");
    return;
  }
  const std::string url = service.Url("server", "/pic/64k");
  const std::string ca = service.CaBundle();
  sociallib::GetPictureFetchSettings().caBundlePath = ca;
  bool oursFailed = false;
  auto ours = WallTimed([&] {
    sociallib::CDynamicMemoryStream buffer;
    sociallib::downloadURLToBuffer(url, buffer);
    oursFailed = oursFailed || buffer.size() < (60 << 10);
  });
  size_t received = 0;
  bool curlFailed = false;
  auto base = WallTimed([&] {
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_CAINFO, ca.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Discard);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &received);
    curlFailed = curlFailed || curl_easy_perform(easy) != CURLE_OK;
    curl_easy_cleanup(easy);
  });
  kovo::bench::RunPaired(state, 4, ours, base);
  if (oursFailed || curlFailed) state.SkipWithError("picture fetch failed");
}
BENCHMARK(BM_PictureFetchAgainstBareCurl)->Iterations(9)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
