// What the game tracking manager costs the game thread, each against the plain work it stands on,
// paired batch by batch with the ratio ours / baseline (bench/common/paired.h): a Single Mission
// Played built and handed to the tracking library's AddEvent against making its 28 EventValues
// alone; LoadDescriptors of the embedded schema against RapidJSON's parse of the same text; and
// GetCarCode and GetItemCode against a lookup in an unordered_map of lower-cased names.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <string>
#include <unordered_map>

#include "bench/common/paired.h"
#include "game/tracking/game_tracking_manager.h"
#include "game/tracking/game_tracking_setup.h"
#include "game/tracking/tracking_schema.h"
#include "libs/zkotv3/src/event_descriptors.h"
#include "libs/zkotv3/src/tracking_manager.h"

namespace {

using kovo::tracking::GameTrackingManager;

// A race in progress, as the game would answer; everything else neutral.
class RaceData : public kovo::tracking::TrackingGameData {
 public:
  // The answers are constants, so each report is built from the same inputs and the timings differ
  // only by the work done. Only GetMissionFacts has content that MissionReport fills in.
  bool IsStartedFromRemote() override { return false; }
  bool IsResumedFromRemote() override { return false; }
  bool IsStartedFromLocal() override { return false; }
  bool IsResumedFromLocal() override { return false; }
  bool HasPromotionCode() override { return false; }
  bool IsExternalScreenConnected() override { return false; }
  std::string GetTopStateName() override { return "GS_GamePlay"; }
  bool IsTopStateActive() override { return true; }
  int32_t CountCompletedGetaways() override { return 3; }
  int32_t GetCash() override { return 10; }
  int32_t GetCoins() override { return 100; }
  int32_t GetEnergy() override { return 3; }
  int32_t GetEnergyCapacity() override { return 5; }
  int32_t GetXp() override { return 40; }
  int32_t GetTotalStars() override { return 12; }
  int32_t GetOwnedCarCount() override { return 2; }
  int32_t GetUnlockedMissionCount() override { return 4; }
  bool IsTutorialStepRecorded(const std::string&) override { return true; }
  std::string GetSelectedCarName() override { return "ferrari458Italia"; }
  void CountRaceAndSave() override {}
  void StampQuestProgress() override {}
  // Returns a copy of `facts`, so the manager works on a snapshot and changes to the member show
  // up only at the next call.
  kovo::tracking::MissionFacts GetMissionFacts() override { return facts; }
  int32_t GetLoadedLevelArea() override { return 2; }
  void SetContentPacksPaused(bool) override {}
  int32_t GetLeagueIndex() override { return 1; }
  bool IsWelcomeScreenOnScreen() override { return false; }
  void SetPAU(bool) override {}
  int32_t GetLanguageIndex() override { return 0; }
  bool IsFrameworkReady() override { return false; }
  kovo::tracking::MainPlayer GetMainPlayer() override { return {}; }
  kovo::tracking::NetworkUser GetNetworkUser(int32_t) override { return {}; }
  void LoadNetworkUser(int32_t) override {}
  kovo::tracking::ActiveSocialRequest GetActiveSocialRequest() override { return {}; }
  void ListenToSocialRequests(std::function<void(bool)>) override {}
  std::string GetAccountUserName(int32_t) override { return std::string(); }
  std::string GetSocialCredential() override { return std::string(); }
  bool AreOnlineServicesInitialised() override { return false; }
  void EnterSection(int32_t) override {}
  void ExitSection(int32_t) override {}
  void EnterSection(const std::string&) override {}
  void ExitSection(const std::string&) override {}
  std::string GetGangId() override { return std::string(); }
  std::string GetGangName() override { return std::string(); }
  void AddInvitedFriend(const std::string&) override {}
  kovo::tracking::MissionFacts facts;
};

// The tracking library over a folder of its own, built once for every run of the benchmark and
// stopped at the process's end.
std::shared_ptr<zkotv3::TrackingManager> Library(const std::filesystem::path& folder) {
  // The static's initialiser runs on the first call only. Later calls ignore `folder` and get the
  // same pointer, also when it is null, so a library that could not be built stays missing for the
  // whole process.
  static const std::shared_ptr<zkotv3::TrackingManager> library = [&] {
    // Files left by an earlier process would otherwise be there at launch. A folder that does not
    // exist is no error for remove_all.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    zkotv3::Settings settings;
    settings.documentsFolder = folder.string();
    settings.configurationFolder = folder.string();
    zkotv3::TrackingManager::Configure(settings);
    auto built = zkotv3::TrackingManager::GetInstance();
    if (built != nullptr) {
      built->OnLaunch(GameTrackingManager::kNki, GameTrackingManager::kGameVersion, kovo::tracking::GetEventSchema());
      // Registered before the static pointer finishes its initialisation, so at exit, which runs
      // in reverse order, the reference held here is released first and Shutdown runs after it.
      std::atexit([] { zkotv3::TrackingManager::Shutdown(); });
    }
    return built;
  }();
  return library;
}

// Times one TrackMissionPlayed call with the real sink and clock, so the measured path runs from
// reading the mission facts to handing the event to the library. The benchmark framework may enter
// this function more than once, which is why the library and the linked objects are static.
void MissionReport(benchmark::State& state) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kovo_tracking_bench";
  if (Library(folder) == nullptr) {
    state.SkipWithError("the tracking library cannot be built");
    return;
  }
  // SetLinks receives the addresses of this object, the sink and the clock, and the manager is a
  // singleton that outlives this call. As plain locals they would leave it with dangling pointers
  // once the function returns.
  static RaceData data;
  // The facts are filled before anything is tracked, since the manager reads them through
  // GetMissionFacts while it builds the report.
  data.facts.levelLoaded = true;
  data.facts.state = kovo::tracking::MissionState::kCompleted;
  data.facts.carName = "ferrari458Italia";
  data.facts.coinsEarned = 500;
  static kovo::tracking::LibraryEventSink sink;
  static kovo::tracking::SystemTrackingClock clock;
  GameTrackingManager& manager = GameTrackingManager::GetInstance();
  manager.SetLinks(&data, &sink, &clock);
  // The manager gets the same folder as the library, so the files of both stay inside the
  // benchmark's own temporary directory.
  manager.Configure(folder.string(), "");

  auto ours = kovo::bench::Timed([&] { manager.TrackMissionPlayed(0); });
  // Makes the values alone: 27 integers, 0 to 26, and one text, which gives the 28 of a Single
  // Mission Played. The deque is built and destroyed inside the timed call, so allocation and
  // release count towards the baseline too.
  auto base = kovo::bench::Timed([] {
    std::deque<zkotv3::EventValue> values;
    for (int i = 0; i < 27; ++i) values.emplace_back(i);
    values.emplace_back("0");
    // Without this the compiler could drop the deque, as nothing else reads it.
    benchmark::DoNotOptimize(values);
  });
  kovo::bench::RunPaired(state, 200, ours, base);
}
BENCHMARK(MissionReport)->Unit(benchmark::kMicrosecond);

void SchemaLoad(benchmark::State& state) {
  const std::string& schema = kovo::tracking::GetEventSchema();
  auto ours = kovo::bench::Timed([&] {
    // A new object for each call, so every load starts without descriptors from the one before.
    zkotv3::EventDescriptors descriptors;
    benchmark::DoNotOptimize(descriptors.LoadDescriptors(schema));
  });
  auto base = kovo::bench::Timed([&] {
    zkotv3::JsonDocument document;
    // Parse on a const string leaves the text as it is, so both sides read the same unchanged
    // schema on each call. The document is also new each time, which keeps its allocations in the
    // measurement.
    document.Parse(schema.c_str());
    benchmark::DoNotOptimize(document.HasParseError());
  });
  kovo::bench::RunPaired(state, 20, ours, base);
}
BENCHMARK(SchemaLoad)->Unit(benchmark::kMicrosecond);

// Works on its own copy of the text, for example "hummerH4" becomes "hummerh4". The lambda takes
// an unsigned char because tolower is undefined for negative values other than EOF, which a plain
// char may hold.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

void CodeLookup(benchmark::State& state) {
  // The names mix upper and lower case, so a lookup has to fold case before it can match.
  static const char* kNames[] = {"ferrari458Italia", "LAMBORGHINIVENENO", "fordExplorer",    "unknownCar",
                                 "hummerH4",         "paganiZondaR",      "fiatAbarthRally", "ferrari458"};
  std::unordered_map<std::string, int32_t> table;
  // The right side is evaluated before the left since C++17, so size() does not yet count the new
  // key: the first name gets 123085 and the eighth 123092. All eight names stay distinct in lower
  // case.
  for (const char* name : kNames) table[Lower(name)] = static_cast<int32_t>(table.size()) + 123085;
  // One counter serves both lambdas, each call moving it on by one. The remainder keeps the index
  // in range: with eight names, a counter of 9 picks name 1.
  size_t next = 0;
  auto ours = kovo::bench::Timed([&] {
    const char* name = kNames[next++ % std::size(kNames)];
    benchmark::DoNotOptimize(GameTrackingManager::GetCarCode(name));
    benchmark::DoNotOptimize(GameTrackingManager::GetItemCode("fullNitro_2", "item"));
  });
  auto base = kovo::bench::Timed([&] {
    const char* name = kNames[next++ % std::size(kNames)];
    // The baseline lower-cases the name inside the timed part, so it pays for the string copy and
    // the folding as well as for the hash lookup.
    const auto found = table.find(Lower(name));
    benchmark::DoNotOptimize(found == table.end() ? 0 : found->second);
    // "fullnitro" is not a key of the table, so this second lookup is always a miss and yields 0.
    const auto item = table.find(Lower("fullNitro"));
    benchmark::DoNotOptimize(item == table.end() ? 0 : item->second);
  });
  kovo::bench::RunPaired(state, 1000, ours, base);
}
BENCHMARK(CodeLookup)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
