// The HTTP task layer beside the plain way of doing the same work: a GET through a connection
// against a bare libcurl easy transfer to the same loopback service (plain and TLS, connections
// reused), the JSON reader against JsonCpp's reader alone, and handle resolution against a hash
// map. Each pair runs in one benchmark, batch by batch (bench/common/paired.h), and prints its
// ratio ours / baseline; transfers are timed on the wall clock, the rest on the thread's CPU clock.

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <chrono>

#include "bench/common/paired.h"
#include "libs/zkf/clock.h"
#include "libs/zkwebtools/handle_table.h"
#include "libs/zkwebtools/json.h"
#include "libs/zkwebtools/tests/test_service.h"
#include "libs/zkwebtools/zkwebtools.h"

namespace {

using kovo::bench::WallNs;
using kovo::bench::WallTimed;

using zkwebtools::testing::TestService;

std::string UrlFor(int64_t tls, int64_t bytes) {
  const std::string path = "/bytes/" + std::to_string(bytes);
  TestService& service = TestService::Get();
  return tls ? service.TlsUrl("server", path) : service.PlainUrl(path);
}

// The library with a 1 ms update interval, so that dispatch does not wait for a long tick.
zkwebtools::ZkWebTools& Library() {
  static zkwebtools::ZkWebTools* library = [] {
    auto* made = new zkwebtools::ZkWebTools;
    zkwebtools::ZkWebTools::CreationSettings settings;
    settings.updateIntervalMs = 1;
    made->Initialize(settings);
    return made;
  }();
  return *library;
}

size_t Discard(char*, size_t size, size_t count, void* received) {
  *static_cast<size_t*>(received) += size * count;
  return size * count;
}

// Median latency per GET (ours_ns, base_ns), requests per second of each and their ratio.
void AddRates(benchmark::State& state) {
  const double ours = state.counters["ours_ns"];
  const double base = state.counters["base_ns"];
  state.counters["ours_rps"] = ours > 0 ? 1e9 / ours : 0;
  state.counters["base_rps"] = base > 0 ? 1e9 / base : 0;
}

// A GET through a connection of the library against a bare libcurl easy transfer of the same
// URL, both reusing their connection.
void BM_GetAgainstBareCurl(benchmark::State& state) {
  const std::string url = UrlFor(state.range(0), state.range(1));
  const std::string ca = TestService::Get().CaBundle();
  zkwebtools::UrlConnection::CreationSettings settings;
  settings.caBundlePath = ca;
  zkwebtools::UrlConnection connection = Library().CreateUrlConnection(settings);
  zkwebtools::UrlRequest request = Library().CreateUrlRequest();
  bool failed = false;
  auto ours = WallTimed([&] {
    request.SetUrl(url);
    connection.StartRequest(request);
    while (connection.IsRunning()) zkwebtools::Sleep(0);
    failed = failed || connection.GetUrlResponse().GetResponseCode() != 200;
  });
  CURL* easy = curl_easy_init();
  size_t received = 0;
  auto base = WallTimed([&] {
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_CAINFO, ca.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Discard);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &received);
    failed = failed || curl_easy_perform(easy) != CURLE_OK;
  });
  kovo::bench::RunPaired(state, state.range(1) > 1024 ? 4 : 32, ours, base);
  curl_easy_cleanup(easy);
  if (failed) state.SkipWithError("request failed");
  AddRates(state);
}
BENCHMARK(BM_GetAgainstBareCurl)
    ->ArgsProduct({{0, 1}, {1024, 1 << 20}})
    ->ArgNames({"tls", "bytes"})
    ->Iterations(15)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// A document of about 200 KB: records with numbers, texts, flags and a nested list.
const std::string& Document() {
  static const std::string text = [] {
    std::string out = "{\"players\":[";
    for (int i = 0; i < 2000; ++i) {
      if (i) out += ",";
      out += "{\"id\":" + std::to_string(i) + ",\"name\":\"player number " + std::to_string(i) +
             "\",\"score\":" + std::to_string(i * 1.5) + ",\"vip\":" + (i % 2 ? "true" : "false") +
             ",\"cars\":[1,2,3]}";
    }
    return out + "]}";
  }();
  return text;
}

// The reader's parse and typed reads against JsonCpp's reader alone on the same text.
void BM_JsonReaderAgainstJsonCpp(benchmark::State& state) {
  const std::string& text = Document();
  auto ours = kovo::bench::Timed([&] {
    zkwebtools::JsonReader reader;
    reader.parse(text);
    const zkwebtools::JsonReader players = reader["players"];
    int64_t sum = 0;
    for (auto it = players.begin(); it != players.end(); ++it) {
      const zkwebtools::JsonReader player = *it;
      int32_t id = 0;
      double score = 0;
      std::string name;
      player >> zkwebtools::ByName("id", id);
      player >> zkwebtools::ByName("score", score);
      player >> zkwebtools::ByName("name", name);
      sum += id + static_cast<int64_t>(score) + static_cast<int64_t>(name.size());
    }
    benchmark::DoNotOptimize(sum);
  });
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> jsonCpp(builder.newCharReader());
  auto base = kovo::bench::Timed([&] {
    Json::Value root;
    std::string errors;
    jsonCpp->parse(text.data(), text.data() + text.size(), &root, &errors);
    int64_t sum = 0;
    for (const Json::Value& player : root["players"]) {
      sum += player["id"].asInt() + static_cast<int64_t>(player["score"].asDouble()) +
             static_cast<int64_t>(player["name"].asString().size());
    }
    benchmark::DoNotOptimize(sum);
  });
  kovo::bench::RunPaired(state, 2, ours, base);
}
BENCHMARK(BM_JsonReaderAgainstJsonCpp)->Iterations(20)->Unit(benchmark::kMillisecond);

// Handle resolution: 4096 registered records looked up in turn.
class NullRecord : public zkwebtools::HandleRecord {
 public:
  int CanBeDestroyed() override { return 0; }
  int32_t AddRef() override { return 1; }
  int32_t Release() override { return 0; }
};

constexpr int kRecords = 4096;

struct Table {
  zkwebtools::HandleManager table;
  std::vector<NullRecord> records = std::vector<NullRecord>(kRecords);
  std::vector<zkwebtools::HandleKey> keys = std::vector<zkwebtools::HandleKey>(kRecords);
  std::unordered_map<uint32_t, NullRecord*> map;
  std::mutex mapMutex;
  Table() {
    for (int i = 0; i < kRecords; ++i) {
      table.Register(1, static_cast<uint64_t>(i + 1), &records[i], &keys[i]);
      map[keys[i].id] = &records[i];
    }
  }
};

Table& SharedTable() {
  static Table* table = new Table;
  return *table;
}

// Find against a hash map under one mutex (the plain way with the same guarantee), on one thread
// and on eight at once; each thread pairs its own batches and the counters are thread averages.
void BM_HandleFindAgainstMap(benchmark::State& state) {
  Table& t = SharedTable();
  size_t i = static_cast<size_t>(state.thread_index()) * 97;
  size_t j = i;
  auto ours = kovo::bench::Timed([&] { benchmark::DoNotOptimize(t.table.Find(t.keys[i++ % kRecords])); });
  auto base = kovo::bench::Timed([&] {
    std::lock_guard<std::mutex> lock(t.mapMutex);
    benchmark::DoNotOptimize(t.map.find(t.keys[j++ % kRecords].id));
  });
  kovo::bench::RunPaired(state, 10000, ours, base);
  for (auto& counter : state.counters) counter.second.flags = benchmark::Counter::kAvgThreads;
}
BENCHMARK(BM_HandleFindAgainstMap)->Threads(1)->Threads(8)->Iterations(50)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
