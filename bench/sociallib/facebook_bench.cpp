// The Facebook side beside the plain way of doing the same work: a Graph GET through the Graph
// web client (the main queue polled until its answer) against a bare libcurl easy request to the
// same loopback Graph service, and reading a 5,000-friend FQL answer into user records (no
// pictures) against JsonCpp's parse of the same text alone. Each pair runs batch by batch
// (bench/common/paired.h) and prints its ratio ours / baseline.

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bench/common/paired.h"
#include "libs/zksociallib_development/facebook_session.h"
#include "libs/zksociallib_development/graph_web_client.h"
#include "libs/zksociallib_development/scripted_facebook_client.h"
#include "libs/zksociallib_development/tests/graph_service.h"
#include "libs/zksociallib_development/sns_platform.h"
#include "host/main_queue.h"
#include "host/scripted_host.h"
#include "host/sign_in_view.h"

namespace {

using kovo::bench::Timed;
using kovo::bench::WallTimed;

size_t Keep(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

void BM_GraphGetAgainstBareCurl(benchmark::State& state) {
  sociallib::testing::GraphService& service = sociallib::testing::GraphService::Get();
  if (!service.IsRunning()) {
    state.SkipWithError("the Graph service did not start");
    return;
  }
  // The host the task layer asks whether the machine is online.
  static kovo::host::ScriptedHost* host = [] {
    kovo::host::HostSettings hostSettings;
    hostSettings.withGraphics = false;
    auto* made = new kovo::host::ScriptedHost(hostSettings);
    sociallib::SetHost(made);
    return made;
  }();
  (void)host;
  kovo::host::ScriptedSignInView view;
  sociallib::GraphWebSettings settings;
  settings.graphHost = service.Host();
  settings.caBundlePath = service.CaBundle();
  sociallib::GraphWebClient client(settings, view);
  int done = 0;
  auto ours = WallTimed([&] {
    bool answered = false;
    client.Graph("me", {}, "GET", [&](const Json::Value* answer, const sociallib::FacebookErrorOpt& error) {
      answered = true;
      ++done;
      if (answer == nullptr || error) {
        std::fprintf(stderr, "graph answer %d failed: %s\n", done, error ? error->description.c_str() : "none");
        std::abort();
      }
    });
    while (!answered) kovo::host::DrainMainThreadQueue();
  });
  CURL* easy = curl_easy_init();
  const std::string url = service.Host() + "/me";
  auto base = WallTimed([&] {
    std::string body;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_CAINFO, service.CaBundle().c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Keep);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    if (curl_easy_perform(easy) != CURLE_OK || body.empty()) std::abort();
  });
  kovo::bench::RunPaired(state, 10, ours, base);
  curl_easy_cleanup(easy);
}
BENCHMARK(BM_GraphGetAgainstBareCurl)->Iterations(15)->UseRealTime()->Unit(benchmark::kMillisecond);

std::string FriendsAnswer(int count) {
  std::string text = "[";
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += ",";
    text += R"({"uid":)" + std::to_string(100000000000000ull + static_cast<uint64_t>(i)) + R"(,"name":"Friend )" +
            std::to_string(i) + R"(","sex":"female","profile_update_time":1356998400,"pic":"https://p/)" +
            std::to_string(i) + R"(.jpg"})";
  }
  return text + "]";
}

Json::Value Parse(const std::string& text) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  if (!reader->parse(text.data(), text.data() + text.size(), &value, nullptr)) std::abort();
  return value;
}

void BM_FriendsDataAgainstJsonParse(benchmark::State& state) {
  const std::string text = FriendsAnswer(5000);
  sociallib::ScriptedFacebookClient client;
  sociallib::FacebookiOSZKSocialLib facebook(client);
  auto ours = Timed([&] {
    sociallib::SNSRequestState request(2, nullptr, 5, 0, 1);
    const Json::Value answer = Parse(text);
    if (!facebook.ParseFriendsDataResponse(&answer, &request) || request.m_resultUserData.size() != 5000) {
      std::abort();
    }
  });
  auto base = Timed([&] { benchmark::DoNotOptimize(Parse(text)); });
  kovo::bench::RunPaired(state, 3, ours, base);
}
BENCHMARK(BM_FriendsDataAgainstJsonParse)->Iterations(15)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
