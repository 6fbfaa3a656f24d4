// What the storage layer and the cached profile cost over what they stand on, each pair in one
// benchmark with its ratio ours / baseline (bench/common/paired.h): a 64 KiB save written with
// SetData through the storage layer and the service base against a bare libcurl POST of the same
// body to the same local service (requests per second in the counters); the template filter of a
// 100-member profile text against a JsonCpp parse and write of the same text; and an event
// dispatched to 10 listeners against 10 direct calls with a copied value.

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <atomic>
#include <string>
#include <thread>

#include "bench/common/paired.h"
#include "libs/ostrum/source/event_dispatcher.h"
#include "libs/ostrum/source/pellis.h"
#include "libs/ostrum/source/tests/online_service.h"
#include "libs/ostrum/source/user_profile.h"
#include "libs/zkwebtools/encoding.h"

namespace {

using kovo::bench::WallTimed;
using ostrum::testing::OnlineService;

constexpr char kToken[] = "BENCH-1";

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

size_t Discard(char*, size_t size, size_t count, void* received) {
  *static_cast<size_t*>(received) += size * count;
  return size * count;
}

void BM_SetDataAgainstBareCurlPost(benchmark::State& state) {
  OnlineService::Get().ClearStore();
  OnlineService::Get().StoreToken(kToken, "anonymous:bench");
  ostrum::Pellis pellis(OnlineService::Get().Base(), "bench");
  Pump pump(pellis);
  std::string save(64 * 1024, 's');
  for (size_t i = 0; i < save.size(); i += 7) save[i] = static_cast<char>('a' + i % 26);
  bool failed = false;
  auto ours = WallTimed([&] { failed = failed || pellis.SetData(kToken, "save", save, "me", 4, nullptr) != 0; });
  std::string encoded;
  zkwebtools::UrlEncode(save, encoded);
  const std::string body = std::string("access_token=") + kToken + "&data=" + encoded;
  const std::string url = OnlineService::Get().TlsUrl("/data/me/save");
  const std::string ca = OnlineService::Get().CaBundle();
  CURL* easy = curl_easy_init();
  size_t received = 0;
  auto base = WallTimed([&] {
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_CAINFO, ca.c_str());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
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
BENCHMARK(BM_SetDataAgainstBareCurlPost)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

// A profile of 100 members: the template's own and others the filter drops.
std::string HundredMemberProfile() {
  Json::Value profile = ostrum::UserProfile::BuildTemplate();
  profile["xp"] = 1200;
  profile["_account_conflicted"] = true;
  for (int i = 0; profile.size() < 100; ++i) profile["extra_" + std::to_string(i)] = i % 2 == 0 ? Json::Value(i) : "text";
  return ostrum::UserProfile::EncodeProfile(profile);
}

void BM_FilterByTemplateAgainstParseAndWrite(benchmark::State& state) {
  const std::string text = HundredMemberProfile();
  const std::string templateText = ostrum::UserProfile::EncodeProfile(ostrum::UserProfile::BuildTemplate());
  bool failed = false;
  auto ours = kovo::bench::Timed([&] {
    Json::Value value;
    failed = failed || ostrum::UserProfile::DecodeProfile(text, value) != 0 ||
             ostrum::UserProfile::FilterByTemplateText(templateText, value) != 0;
    std::string written = ostrum::UserProfile::EncodeProfile(value);
    benchmark::DoNotOptimize(written);
  });
  auto base = kovo::bench::Timed([&] {
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    failed = failed || !reader->parse(text.data(), text.data() + text.size(), &value, nullptr);
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    std::string written = Json::writeString(writer, value);
    benchmark::DoNotOptimize(written);
  });
  kovo::bench::RunPaired(state, 200, ours, base);
  if (failed) state.SkipWithError("filter failed");
}
BENCHMARK(BM_FilterByTemplateAgainstParseAndWrite)->Iterations(20)->Unit(benchmark::kMicrosecond);

int Listen(void* sum, int success, const Json::Value& value) {
  *static_cast<int64_t*>(sum) += success + value["xp"].asInt();
  return 0;
}

void BM_DispatchEventAgainstDirectCalls(benchmark::State& state) {
  ostrum::OstrumSimpleEventDispatcher<Json::Value> dispatcher;
  int64_t sums[10] = {};
  for (int64_t& sum : sums) dispatcher.RegisterEventListener(5, &Listen, &sum);
  Json::Value profile;
  profile["xp"] = 3;
  profile["level"] = 2;
  profile["country"] = "FR";
  auto ours = kovo::bench::Timed([&] { dispatcher.DispatchEvent(5, 1, profile); });
  auto base = kovo::bench::Timed([&] {
    for (int64_t& sum : sums) {
      Json::Value copy = profile;
      Listen(&sum, 1, copy);
    }
  });
  kovo::bench::RunPaired(state, 2000, ours, base);
  benchmark::DoNotOptimize(sums);
}
BENCHMARK(BM_DispatchEventAgainstDirectCalls)->Iterations(20)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
