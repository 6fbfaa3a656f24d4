// What batch compaction costs over the merge it performs: 10,000 batched events of 50 identities
// read from a sending file and compacted by the queue processor (identity keys by SHA-1, saturated
// sums, the 50 merged entries stored again), against the same file read and its events merged in a
// std::map keyed by the identity text (ms, wall clock, paired round by round).

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/paired.h"
#include "libs/zkotv3/src/event_file.h"
#include "libs/zkotv3/src/library_events.h"
#include "libs/zkotv3/src/porting.h"
#include "libs/zkotv3/src/tracking_manager.h"

namespace {

using kovo::bench::WallNs;

constexpr char kSchema[] =
    R"({"events":{"705":{"batch_size":1000000,"params":[{"k":"id","p":"name"},{"k":"t","p":"time_spent","batching":"yes"}]}}})";
constexpr int kEvents = 10000;
// 10,000 events over 50 identities give 200 events to merge into each entry.
constexpr int kIdentities = 50;

// Requests fail at once with -1 and never call their LookupDone, so no network time enters the
// figures; values that are set are dropped, and a read gives "1" whatever the key.
class NoLookups : public zkotv3::OnlineClient {
 public:
  bool IsInitialized() override { return false; }
  int GetCredentialDetails(int, int, std::string&) override { return -1; }
  int GetAccessToken(int, std::string&) override { return -1; }
  int GetDeviceIdentifier(std::string&) override { return -1; }
  std::string GetPersistentValue(const std::string&) override { return "1"; }
  int SetPersistentValue(const std::string&, const std::string&) override { return 0; }
  int RequestServerTime(zkotv3::LookupDone, uint64_t) override { return -1; }
  int RequestServiceUrl(const std::string&, zkotv3::LookupDone, uint64_t) override { return -1; }
  int RequestAuthorization(int, const std::string&, zkotv3::LookupDone, uint64_t) override { return -1; }
};

// Polls until the processor is idle, calling CheckBuffered before each look at IsIdle. There is no
// time limit, so call it while the workers are still running.
void Settle(zkotv3::SingletonMutexedProcessor& processor) {
  for (;;) {
    processor.CheckBuffered();
    if (processor.IsIdle()) return;
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
}

void BM_CompactTenThousandBatchedEvents(benchmark::State& state) {
  char pattern[] = "/tmp/zkotv3_compaction_bench_XXXXXX";
  const std::string folder = ::mkdtemp(pattern);
  NoLookups lookups;
  zkotv3::Porting::SetOnlineClient(&lookups);
  zkotv3::Settings settings;
  settings.documentsFolder = folder;
  settings.configurationFolder = folder + "/cfg";
  settings.timerPeriodSeconds = 0;
  std::shared_ptr<zkotv3::TrackingManager> manager = zkotv3::TrackingManager::Create(settings, zkotv3::Environment());
  manager->OnLaunch(86042, "1.0.2a", kSchema);
  manager->OnResume();
  zkotv3::SingletonMutexedProcessor& processor = manager->GetProcessor();
  Settle(processor);
  // Past the first pass after a resume, which promotes everything.
  {
    std::vector<uint8_t> none;
    zkotv3::EventFileReader empty(none);
    processor.CompactBatched(empty);
  }
  Settle(processor);

  const std::string sending = folder + "/batched.records";
  {
    std::vector<zkotv3::EventPtr> events;
    for (int i = 0; i < kEvents; ++i) {
      zkotv3::EventPtr event = zkotv3::NewEvent();
      event->SetType(705);
      event->SetDataMember("id", "identity-" + std::to_string(i % kIdentities));
      // identity-0 gets i = 0, 50, ... 9950, so its t values add up to 50 * 19,900 = 995,000; the
      // largest sum, for identity-49, is 1,004,800, far below the uint32 limit.
      event->SetDataUint("t", static_cast<uint32_t>(i));
      events.push_back(event);
    }
    // The writer is destroyed at the end of this block, before a reader opens the file.
    zkotv3::EventFileWriter writer(sending, 64u << 20);
    if (!writer.WriteBatch(events)) std::abort();
  }
  const auto ours = [&](int calls) {
    uint64_t total = 0;
    for (int i = 0; i < calls; ++i) {
      // Every round stores its 50 entries into an empty queue file.
      manager->PushEvent(zkotv3::event_new_delete::New<zkotv3::EventOfEraseEverything>(), 0);
      Settle(processor);
      // The erase and the wait above stay outside the clock; opening the file is inside it, as in
      // the baseline.
      const uint64_t start = WallNs();
      zkotv3::EventFileReader reader(sending);
      processor.CompactBatched(reader);
      total += WallNs() - start;
    }
    return total;
  };
  const auto base = kovo::bench::WallTimed([&] {
    zkotv3::EventFileReader reader(sending);
    std::map<std::string, zkotv3::EventPtr> merged;
    for (;;) {
      // A new event for each read, because the map keeps the first one of each identity and
      // reading into that again would overwrite the merged sums.
      zkotv3::EventPtr event = zkotv3::NewEvent();
      if (!reader.ReadNext(event)) break;
      // Gives, for example, "705 # name # identity-7": the event type, the schema's name for the
      // id parameter, and its value.
      const std::string key = "705 # name # " + event->GetDataString("id");
      auto found = merged.find(key);
      if (found == merged.end()) {
        merged.emplace(key, event);
      } else {
        found->second->SetDataUint("t", found->second->GetDataUint("t") + event->GetDataUint("t"));
        // Runs 199 times for each identity, as the first event goes into the map unchanged.
        found->second->SetCountSb(found->second->GetCountSb() + 1);
      }
    }
    benchmark::DoNotOptimize(merged.size());
  });
  // RunPaired leaves ours_ns and base_ns in the counters, so the conversion to ms has to follow
  // it.
  kovo::bench::RunPaired(state, 1, ours, base);
  state.counters["ours_ms"] = state.counters["ours_ns"] / 1e6;
  state.counters["base_ms"] = state.counters["base_ns"] / 1e6;
  // The order matters: the workers stop first, then the manager is released, then the pointer to
  // the local lookups is cleared, and the folder the manager was working in is removed last.
  manager->StopWorkers();
  manager.reset();
  zkotv3::Porting::SetOnlineClient(nullptr);
  std::error_code error;
  std::filesystem::remove_all(folder, error);
}
BENCHMARK(BM_CompactTenThousandBatchedEvents)->Iterations(10)->UseRealTime();

}  // namespace
