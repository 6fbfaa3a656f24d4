// What the tracking manager costs the game: events added until the event loop stored them (events
// per second) against WriteBatch of the same stamped events alone, paired batch by batch (ratio
// ours / baseline); the time AddEvent takes on the calling thread while the loop waits and while it
// is busy (median and 99th percentile in µs, and the 99th percentile's share of a 33 ms frame);
// and OnResume with its three state commits and the device check (ms, and its share of the frame).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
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

constexpr double kFrameUs = 33000.0;
constexpr char kSchema[] = R"({"events":{"702":{"params":[{"k":"x","p":"first"},{"k":"y","p":"second"}]}}})";

// An online client that is never initialised: every lookup fails at once, as on a device offline.
class OfflineClient : public zkotv3::OnlineClient {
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

// A launched and resumed manager on a folder of its own.
struct BenchManager {
  BenchManager() {
    char pattern[] = "/tmp/zkotv3_manager_bench_XXXXXX";
    folder = ::mkdtemp(pattern);
    zkotv3::Porting::SetOnlineClient(&client);
    zkotv3::Settings settings;
    settings.documentsFolder = folder;
    settings.configurationFolder = folder + "/cfg";
    manager = zkotv3::TrackingManager::Create(settings, zkotv3::Environment());
    manager->OnLaunch(86042, "1.0.2a", kSchema);
    manager->OnResume();
    Settle();
  }
  ~BenchManager() {
    manager->StopWorkers();
    manager.reset();
    zkotv3::Porting::SetOnlineClient(nullptr);
    std::error_code error;
    std::filesystem::remove_all(folder, error);
  }
  void Settle() {
    zkotv3::SingletonMutexedProcessor& processor = manager->GetProcessor();
    for (;;) {
      processor.CheckBuffered();
      if (processor.IsIdle()) return;
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  }
  // Empties the queue files between rounds so that every round commits into the same sizes.
  void Erase() {
    manager->PushEvent(zkotv3::event_new_delete::New<zkotv3::EventOfEraseEverything>(), 0);
    Settle();
  }

  std::string folder;
  OfflineClient client;
  std::shared_ptr<zkotv3::TrackingManager> manager;
};

double Percentile(std::vector<double> values, double share) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(share * static_cast<double>(values.size())))];
}

void BM_AddEventUntilStored(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  BenchManager rig;
  // The baseline's events: stamped as the loop stamps them.
  std::vector<zkotv3::EventPtr> stamped;
  for (int i = 0; i < count; ++i) {
    zkotv3::EventPtr event = zkotv3::NewEvent();
    event->SetType(702);
    event->SetDataInt("x", i);
    event->SetDataInt("y", 0);
    rig.manager->GetProcessor().StampEvent(event);
    stamped.push_back(event);
  }
  const std::string basePath = rig.folder + "/base.bin";
  const auto ours = [&](int calls) {
    uint64_t total = 0;
    for (int c = 0; c < calls; ++c) {
      rig.Erase();
      const uint64_t start = WallNs();
      for (int i = 0; i < count; ++i) rig.manager->AddEvent(702, zkotv3::EventValue(i), zkotv3::EventValue(0));
      rig.Settle();
      total += WallNs() - start;
    }
    return total;
  };
  const auto base = [&](int calls) {
    uint64_t total = 0;
    for (int c = 0; c < calls; ++c) {
      std::filesystem::remove(basePath);
      zkotv3::EventFileWriter writer(basePath);
      const uint64_t start = WallNs();
      writer.WriteBatch(stamped);
      total += WallNs() - start;
    }
    return total;
  };
  kovo::bench::RunPaired(state, 1, ours, base);
  state.counters["events_per_s"] = count / (state.counters["ours_ns"] / 1e9);
  state.counters["base_events_per_s"] = count / (state.counters["base_ns"] / 1e9);
}
BENCHMARK(BM_AddEventUntilStored)->Arg(100)->Arg(1000)->Iterations(10)->UseRealTime();

void BM_AddEventOnTheCaller(benchmark::State& state) {
  BenchManager rig;
  std::vector<double> idle;
  std::vector<double> busy;
  int number = 0;
  for (auto _ : state) {
    // The loop waits: one event at a time, each after the loop went idle.
    for (int i = 0; i < 50; ++i) {
      rig.Settle();
      const uint64_t start = WallNs();
      rig.manager->AddEvent(702, zkotv3::EventValue(number++), zkotv3::EventValue(0));
      idle.push_back((WallNs() - start) / 1e3);
    }
    // The loop is busy: a burst, each added while the loop stamps and commits the ones before.
    for (int i = 0; i < 200; ++i) {
      const uint64_t start = WallNs();
      rig.manager->AddEvent(702, zkotv3::EventValue(number++), zkotv3::EventValue(0));
      busy.push_back((WallNs() - start) / 1e3);
    }
    rig.Settle();
    rig.Erase();
  }
  state.counters["idle_median_us"] = Percentile(idle, 0.5);
  state.counters["idle_p99_us"] = Percentile(idle, 0.99);
  state.counters["busy_median_us"] = Percentile(busy, 0.5);
  state.counters["busy_p99_us"] = Percentile(busy, 0.99);
  state.counters["p99_of_frame"] = std::max(Percentile(idle, 0.99), Percentile(busy, 0.99)) / kFrameUs;
}
BENCHMARK(BM_AddEventOnTheCaller)->Iterations(10)->UseRealTime();

void BM_OnResume(benchmark::State& state) {
  BenchManager rig;
  std::vector<double> ms;
  for (auto _ : state) {
    state.PauseTiming();
    rig.manager->OnPause();
    rig.Settle();
    state.ResumeTiming();
    const uint64_t start = WallNs();
    rig.manager->OnResume();
    ms.push_back((WallNs() - start) / 1e6);
  }
  rig.Settle();
  state.counters["median_ms"] = Percentile(ms, 0.5);
  state.counters["p99_ms"] = Percentile(ms, 0.99);
  state.counters["median_of_frame"] = Percentile(ms, 0.5) * 1000 / kFrameUs;
}
BENCHMARK(BM_OnResume)->Iterations(50)->UseRealTime();

}  // namespace
