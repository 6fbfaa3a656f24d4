// What the social service's client costs over what it stands on, each pair in one benchmark with its
// ratio ours / baseline (bench/common/paired.h): a list of 500 connections through the whole client
// against a bare libcurl GET of the same URL (requests per second of both); the explicit group read
// (its own lenient parse into one item) against the request form (the strict parser into items) on
// a group of 200 members; and the parameter text of a group's creation with 20 extra parameters
// against a plain append of the same pieces.

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdlib>
#include <string>

#include "bench/common/paired.h"
#include "libs/ostrum/source/ostrum.h"
#include "libs/ostrum/source/secure_storage_manager.h"
#include "libs/ostrum/source/tests/online_service.h"
#include "host/keychain.h"

namespace {

using kovo::bench::Timed;
using kovo::bench::WallTimed;
using ostrum::testing::OnlineService;

constexpr int32_t kAnonymous = 19;
constexpr int kConnections = 500;
constexpr int kMembers = 200;

// The whole client against the loopback services, the social service located there.
struct Client {
  Client() {
    ostrum::SecureStorageManager::GetInstance()->Attach(&keychain, &defaults);
    OnlineService& service = OnlineService::Get();
    setenv(ostrum::kConfigHostVariable, "127.0.0.1", 1);
    setenv(ostrum::kConfigPortVariable, std::to_string(service.TlsPort()).c_str(), 1);
    service.SetConfig("{\"tessary\":\"" + service.TlsUrl("") + "\"}");
    service.SetLocate("auth", service.Base());
    service.SetLocate("social", service.Base() + "/maravel");
    service.ClearServices();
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

size_t Count(char*, size_t size, size_t count, void* received) {
  *static_cast<size_t*>(received) += size * count;
  return size * count;
}

void BM_ConnectionListAgainstBareCurl(benchmark::State& state) {
  Client fixture;
  if (!fixture.ready) {
    state.SkipWithError("the client did not start");
    return;
  }
  ostrum::Ostrum_Maravel& api = fixture.client->GetMaravelApi();
  for (int i = 0; i < kConnections; ++i) {
    api.AddConnection(kAnonymous, 0, 0, std::to_string(i), "", "False", false, nullptr, nullptr);
  }
  bool failed = false;
  auto ours = WallTimed([&] {
    ostrum::SocialList list;
    failed = failed || api.GetConnections(kAnonymous, 0, &list, 0, 0, "mygame", false, 0, false, nullptr, nullptr) != 0 ||
             list.size() != kConnections;
  });
  const std::string url =
      OnlineService::Get().TlsUrl("/maravel/accounts/me/connections/friend?access_token=AT&game=mygame");
  const std::string ca = OnlineService::Get().CaBundle();
  CURL* easy = curl_easy_init();
  size_t received = 0;
  auto base = WallTimed([&] {
    received = 0;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_CAINFO, ca.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Count);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &received);
    failed = failed || curl_easy_perform(easy) != CURLE_OK || received == 0;
  });
  kovo::bench::RunPaired(state, 4, ours, base);
  curl_easy_cleanup(easy);
  if (failed) state.SkipWithError("a list failed");
  state.counters["ours_per_s"] = state.counters["ours_ns"] > 0 ? 1e9 / state.counters["ours_ns"] : 0;
  state.counters["base_per_s"] = state.counters["base_ns"] > 0 ? 1e9 / state.counters["base_ns"] : 0;
}
BENCHMARK(BM_ConnectionListAgainstBareCurl)->Iterations(8)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_GroupReadExplicitAgainstRequestForm(benchmark::State& state) {
  Client fixture;
  if (!fixture.ready) {
    state.SkipWithError("the client did not start");
    return;
  }
  ostrum::Ostrum_Maravel& api = fixture.client->GetMaravelApi();
  ostrum::SocialList created;
  api.CreateGroup(kAnonymous, &created, 0, "Bench", "fun", "", 0, "big", 0, nullptr, false, nullptr, nullptr);
  for (int i = 1; i < kMembers; ++i) api.AddGroupMember(kAnonymous, "big", 0, std::to_string(i), false, nullptr, nullptr);
  bool failed = false;
  // The thread's CPU clock: the reads differ in their parsing on this thread, not in the wait.
  auto ours = Timed([&] {
    ostrum::SocialList list;
    failed = failed || api.GetGroup(kAnonymous, &list, "big", false, nullptr, nullptr) != 0 || list.size() != 1 ||
             list[0].GetValue()["members"].size() != kMembers;
  });
  auto base = Timed([&] {
    ostrum::OstrumRequest request;
    request["accountType"] = kAnonymous;
    request["group_id"] = "big";
    ostrum::SocialList list;
    failed = failed || api.GetGroup(request) != 0 || request.GetResponse(list) != 0 || list.size() != 1;
  });
  kovo::bench::RunPaired(state, 3, ours, base);
  if (failed) state.SkipWithError("a read failed");
}
BENCHMARK(BM_GroupReadExplicitAgainstRequestForm)->Iterations(6)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_GroupParametersAgainstPlainAppend(benchmark::State& state) {
  ostrum::SocialParams extra;
  for (int i = 0; i < 20; ++i) extra["key" + std::to_string(i + 10)] = "value " + std::to_string(i);
  const int32_t clan = ostrum::Maravel::kClan;
  std::string sink;
  auto ours = Timed([&] {
    sink = ostrum::Maravel::GroupParameters("AT-1", "Racers", "fun", "the fast ones", 25, "g1", 1, &clan, &extra);
    benchmark::DoNotOptimize(sink.data());
  });
  // The same pieces, already encoded, appended in order.
  std::string encoded[20];
  for (int i = 0; i < 20; ++i) encoded[i] = "&key" + std::to_string(i + 10) + "=value%20" + std::to_string(i);
  auto base = Timed([&] {
    std::string query = "access_token=AT-1";
    query += "&name=Racers";
    query += "&category=fun";
    query += "&description=the%20fast%20ones";
    query += "&member_limit=25";
    query += "&group_id=g1";
    query += "&membership=owner_approved";
    query += "&type=clan";
    for (const std::string& piece : encoded) query += piece;
    sink = std::move(query);
    benchmark::DoNotOptimize(sink.data());
  });
  kovo::bench::RunPaired(state, 2000, ours, base);
  state.counters["same_text"] = sink == ostrum::Maravel::GroupParameters("AT-1", "Racers", "fun", "the fast ones", 25,
                                                                         "g1", 1, &clan, &extra)
                                    ? 1
                                    : 0;
}
BENCHMARK(BM_GroupParametersAgainstPlainAppend)->Iterations(20)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
