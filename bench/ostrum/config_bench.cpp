// What the configuration cache and the campaign manager cost over what they stand on, each pair
// in one benchmark with its ratio ours / baseline (bench/common/paired.h): deciphering a 1 MiB
// configuration record against the MD5 hex digest of the same bytes and against a memcpy of them
// (MB/s in the counters); storing a 256 KiB configuration (record, file, index) against one atomic
// write of the same bytes; and one pointcut over 100 campaigns with two conditions each, in
// microseconds and as a share of a 33 ms frame.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/common/paired.h"
#include "libs/ostrum/source/OstrumImplementation/ostrum_brisel.h"
#include "libs/ostrum/source/crm_manager.h"
#include "libs/ostrum/source/tests/config_record_writer.h"
#include "libs/zkwebtools/encoding.h"
#include "host/atomic_write.h"

namespace {

using kovo::bench::Timed;
using kovo::bench::WallTimed;

class Folder : public ostrum::DocumentsFileHelper {
 public:
  Folder() {
    char pattern[] = "/tmp/config_bench_XXXXXX";
    path_ = ::mkdtemp(pattern) != nullptr ? pattern : "/tmp";
  }
  ~Folder() override { std::filesystem::remove_all(path_); }
  std::string GetBasePath() override { return path_; }

 private:
  std::string path_;
};

// A configuration text of about the given size.
std::string ConfigText(size_t size) {
  std::string text = R"({"expiry":null,"filler":")";
  while (text.size() + 2 < size) text += "abcdefghijklmnopqrstuvwxyz0123456789";
  return text + "\"}";
}

void BM_DecryptConfigAgainstMd5AndMemcpy(benchmark::State& state) {
  ostrum::testing::InstallTestConfigRecordKey();
  const std::string text = ConfigText(1 << 20);
  const std::vector<unsigned char> record = ostrum::testing::WriteConfigRecord(text);
  std::string out;
  bool failed = false;
  auto ours = Timed([&] { failed = failed || ostrum::Ostrum_Brisel::DecryptConfig(record, out) != 0; });
  char digest[33];
  auto md5 = Timed([&] {
    zkwebtools::GetMD5Hex(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()), digest);
    benchmark::DoNotOptimize(digest);
  });
  std::vector<unsigned char> copy(record.size());
  auto copying = Timed([&] {
    std::memcpy(copy.data(), record.data(), record.size());
    benchmark::ClobberMemory();
  });
  // The ratio against the digest, which deciphering includes; then the copy's speed beside it.
  kovo::bench::RunPaired(state, 4, ours, md5);
  const uint64_t start = kovo::bench::ThreadCpuNs();
  for (int i = 0; i < 16; ++i) copying(1);
  const double copyNs = static_cast<double>(kovo::bench::ThreadCpuNs() - start) / 16;
  const double megabytes = static_cast<double>(record.size()) / 1e6;
  state.counters["ours_MBps"] = megabytes / (state.counters["ours_ns"] / 1e9);
  state.counters["md5_MBps"] = megabytes / (state.counters["base_ns"] / 1e9);
  state.counters["memcpy_MBps"] = megabytes / (copyNs / 1e9);
  state.counters["ratio_memcpy"] = state.counters["ours_ns"] / copyNs;
  if (failed) state.SkipWithError("a record did not decipher");
}
BENCHMARK(BM_DecryptConfigAgainstMd5AndMemcpy)->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_StoreConfigAgainstOneAtomicWrite(benchmark::State& state) {
  ostrum::testing::InstallTestConfigRecordKey();
  Folder folder;
  ostrum::Ostrum_Brisel brisel;
  brisel.SetFileAccess(&folder);
  const std::string text = ConfigText(256 << 10);
  Json::Value document;
  document["expiry"] = Json::Value();
  document["filler"] = text;
  const std::vector<ostrum::BaseJsonServiceResponse> list = {ostrum::BaseJsonServiceResponse(document, 27)};
  bool failed = false;
  // Each store into an empty cache (emptied untimed): a store of a key already held changes nothing.
  const kovo::bench::TimedBatch ours = [&](int calls) {
    uint64_t total = 0;
    for (int i = 0; i < calls; ++i) {
      brisel.RemoveConfigsFrom(0);
      const uint64_t start = kovo::bench::WallNs();
      failed = failed || brisel.StoreConfig(list, "\"tag\"") < 0;
      total += kovo::bench::WallNs() - start;
    }
    return total;
  };
  const std::string path = folder.GetFullPath("plain");
  auto base = WallTimed([&] { kovo::host::WriteFileAtomically(path.c_str(), text.data(), text.size(), nullptr); });
  kovo::bench::RunPaired(state, 4, ours, base);
  brisel.SetFileAccess(nullptr);
  if (failed) state.SkipWithError("a store failed");
}
BENCHMARK(BM_StoreConfigAgainstOneAtomicWrite)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_TriggerPointCutOverAHundredCampaigns(benchmark::State& state) {
  Folder folder;
  ostrum::CrmManager manager;
  manager.SetFileAccess(&folder);
  std::string config = R"({"pointcut_actions":[)";
  for (int i = 0; i < 100; ++i) {
    config += std::string(i != 0 ? "," : "") + R"({"id":"c)" + std::to_string(i) +
              R"(","type":"launch_store","frequency":1,"limit":[{"max":1000000,"interval":60}],)"
              R"("pointcuts":[{"name":"finish_mission","conditions":["level > 4","mission == desert run"]}]})";
  }
  config += "]}";
  if (manager.Initialize(config) != 0) {
    state.SkipWithError("the configuration did not read");
    return;
  }
  Json::Value arguments;
  arguments["level"] = 5;
  arguments["mission"] = "desert run";
  auto ours = Timed([&] { manager.TriggerPointCut("finish_mission", 1700000000, arguments); });
  // The baseline: the same conditions checked directly, 100 times.
  const Json::Value conditions = [] {
    Json::Value list(Json::arrayValue);
    list.append("level > 4");
    list.append("mission == desert run");
    return list;
  }();
  auto base = Timed([&] {
    for (int i = 0; i < 100; ++i) benchmark::DoNotOptimize(ostrum::CrmAction::CheckConditions(conditions, arguments));
  });
  kovo::bench::RunPaired(state, 50, ours, base);
  state.counters["us_per_call"] = state.counters["ours_ns"] / 1e3;
  state.counters["frame_share"] = state.counters["ours_ns"] / 33e6;
}
BENCHMARK(BM_TriggerPointCutOverAHundredCampaigns)->Iterations(20)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
