// The quest manager's costs: ns per fixed step of a run against the empty step of the same world,
// and µs to load and refresh a map of 500 quests, 10 areas and 60 entry points against the JSON
// parse of its configuration text.
#include <benchmark/benchmark.h>
#include <json/reader.h>
#include <json/writer.h>

#include "game/missions/tests/mission_test_world.h"

namespace {

using mission_test::Missions;
using mission_test::QuestSpec;

// 500 quests in chains of 10 (the last of each chain loops to its first), 10 areas of 6 entry
// points each, starting a chain each (every area has a ladder, a boss fight and four side runs).
Json::Value BigMap() {
  std::vector<QuestSpec> quests;
  for (int i = 0; i < 500; ++i) {
    const int next = i % 10 == 9 ? i - 9 : i + 1;
    quests.emplace_back("quest_" + std::to_string(i), i % 2 == 0 ? "Getaway" : "High Score", 10.0f, 60.0f, 800.0f,
                        static_cast<uint32_t>(1 + i / 50), "quest_" + std::to_string(next), "General", 1000.0f, 2000.0f);
  }
  Json::Value root = mission_test::Config(quests);
  const char* kinds[] = {"Ladder Run", "Boss Fight", "Side A", "Side B", "Side C", "Side D"};
  for (int a = 0; a < 10; ++a) {
    Json::Value& area = root["mapAreas"]["areas"][a];
    area["areaId"] = "area_" + std::to_string(a);
    area["areaName"] = "Area " + std::to_string(a);
    area["tierRelated"] = 1 + a / 2;
    for (int e = 0; e < 6; ++e) {
      Json::Value entry;
      entry["entryPoint"] = kinds[e];
      entry["areaName"] = "Area " + std::to_string(a);
      entry["idQuestInit"] = "quest_" + std::to_string((a * 6 + e) * 10 % 500);
      entry["atStart"] = e == 0 ? "Yes" : "No";
      entry["starsRequired"] = 3 * e;
      root["mapAreas"]["entryPoints"].append(entry);
    }
  }
  root["entryPoints"]["ladderRun"]["lockAfterPlay"] = 5;
  return root;
}

std::string Text(const Json::Value& root) {
  Json::StreamWriterBuilder builder;
  return Json::writeString(builder, root);
}

void BM_EmptyStep(benchmark::State& state) {
  Missions missions(mission_test::Config({{"run", "Distance", 0, 0, 1.0e9f}}));
  for (auto _ : state) missions.manager->Update(20);
}
BENCHMARK(BM_EmptyStep);

void BM_DistanceStep(benchmark::State& state) {
  Missions missions(mission_test::Config({{"run", "Distance", 0, 0, 1.0e9f}}));
  missions.Start("run");
  for (auto _ : state) {
    missions.manager->Update(20);
    missions.world.stats.AddFloat(0, 0.5);
  }
  benchmark::DoNotOptimize(missions.manager->GetRemainingDistance());
}
BENCHMARK(BM_DistanceStep);

void BM_HighScoreStep(benchmark::State& state) {
  Missions missions(mission_test::Config({{"run", "High Score", 0, 1.0e9f}}));
  missions.Start("run");
  for (auto _ : state) {
    missions.manager->Update(20);
    missions.world.stats.AddFloat(0, 0.5);
  }
  benchmark::DoNotOptimize(missions.manager->GetRemainingTime());
}
BENCHMARK(BM_HighScoreStep);

void BM_ParseConfiguration(benchmark::State& state) {
  const std::string text = Text(BigMap());
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  for (auto _ : state) {
    Json::Value root;
    std::string errors;
    reader->parse(text.data(), text.data() + text.size(), &root, &errors);
    benchmark::DoNotOptimize(root);
  }
  state.SetLabel(std::to_string(text.size()) + " bytes");
}
BENCHMARK(BM_ParseConfiguration)->Unit(benchmark::kMicrosecond);

void BM_LoadConfiguration(benchmark::State& state) {
  Missions missions(BigMap());
  for (auto _ : state) missions.manager->Load(1);
  state.SetLabel(std::to_string(missions.manager->GetQuests().size()) + " quests");
}
BENCHMARK(BM_LoadConfiguration)->Unit(benchmark::kMicrosecond);

void BM_RefreshMap(benchmark::State& state) {
  Missions missions(BigMap());
  for (int i = 0; i < 250; ++i) {
    missions.profile.GetQuestProgress().SetCompletionCount(kovo::String(("quest_" + std::to_string(i)).c_str()), 1);
    missions.profile.GetQuestProgress().SetStars(kovo::String(("quest_" + std::to_string(i)).c_str()), i % 4);
  }
  for (auto _ : state) missions.manager->RefreshMapProgress();
}
BENCHMARK(BM_RefreshMap)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
