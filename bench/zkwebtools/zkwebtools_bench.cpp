// The HTTP task layer beside the plain way of doing the same work: a GET through a connection
// against a bare libcurl easy transfer to the same loopback service (plain and TLS, connections
// reused), the JSON reader against JsonCpp's reader alone, and handle resolution against a hash
// map. Compare the rows of one run side by side (--benchmark_repetitions gives medians).

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "libs/zkf/clock.h"
#include "libs/zkwebtools/handle_table.h"
#include "libs/zkwebtools/json.h"
#include "libs/zkwebtools/tests/test_service.h"
#include "libs/zkwebtools/zkwebtools.h"

namespace {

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

void BM_ConnectionGet(benchmark::State& state) {
  const std::string url = UrlFor(state.range(0), state.range(1));
  zkwebtools::UrlConnection::CreationSettings settings;
  settings.caBundlePath = TestService::Get().CaBundle();
  zkwebtools::UrlConnection connection = Library().CreateUrlConnection(settings);
  zkwebtools::UrlRequest request = Library().CreateUrlRequest();
  for (auto _ : state) {
    request.SetUrl(url);
    connection.StartRequest(request);
    while (connection.IsRunning()) zkwebtools::Sleep(0);
    if (connection.GetUrlResponse().GetResponseCode() != 200) state.SkipWithError("request failed");
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * state.range(1));
}

size_t Discard(char*, size_t size, size_t count, void* received) {
  *static_cast<size_t*>(received) += size * count;
  return size * count;
}

void BM_BareCurlGet(benchmark::State& state) {
  const std::string url = UrlFor(state.range(0), state.range(1));
  const std::string ca = TestService::Get().CaBundle();
  CURL* easy = curl_easy_init();
  size_t received = 0;
  for (auto _ : state) {
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_CAINFO, ca.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Discard);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &received);
    if (curl_easy_perform(easy) != CURLE_OK) state.SkipWithError("request failed");
  }
  curl_easy_cleanup(easy);
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * state.range(1));
}

void TransferArgs(benchmark::internal::Benchmark* bench) {
  for (int64_t tls : {0, 1}) {
    for (int64_t bytes : {1024, 1 << 20}) bench->Args({tls, bytes});
  }
  bench->ArgNames({"tls", "bytes"})->UseRealTime()->Unit(benchmark::kMicrosecond);
}
BENCHMARK(BM_ConnectionGet)->Apply(TransferArgs);
BENCHMARK(BM_BareCurlGet)->Apply(TransferArgs);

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

void BM_JsonReaderTyped(benchmark::State& state) {
  const std::string& text = Document();
  for (auto _ : state) {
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
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_JsonReaderTyped)->Unit(benchmark::kMillisecond);

void BM_JsonCppReaderAlone(benchmark::State& state) {
  const std::string& text = Document();
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  for (auto _ : state) {
    Json::Value root;
    std::string errors;
    reader->parse(text.data(), text.data() + text.size(), &root, &errors);
    int64_t sum = 0;
    for (const Json::Value& player : root["players"]) {
      sum += player["id"].asInt() + static_cast<int64_t>(player["score"].asDouble()) +
             static_cast<int64_t>(player["name"].asString().size());
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_JsonCppReaderAlone)->Unit(benchmark::kMillisecond);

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

void BM_HandleFind(benchmark::State& state) {
  Table& t = SharedTable();
  size_t i = static_cast<size_t>(state.thread_index()) * 97;
  for (auto _ : state) {
    benchmark::DoNotOptimize(t.table.Find(t.keys[i++ % kRecords]));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HandleFind)->Threads(1)->Threads(8)->UseRealTime();

// The plain way with the same guarantee: a hash map under one mutex.
void BM_UnorderedMapFind(benchmark::State& state) {
  Table& t = SharedTable();
  size_t i = static_cast<size_t>(state.thread_index()) * 97;
  for (auto _ : state) {
    std::lock_guard<std::mutex> lock(t.mapMutex);
    benchmark::DoNotOptimize(t.map.find(t.keys[i++ % kRecords].id));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UnorderedMapFind)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
