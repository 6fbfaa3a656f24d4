// The profile document's build and load beside JsonCpp alone on the same value and text, and the
// per-frame updates (reported beside the 33 ms frame as "of_frame").

#include <benchmark/benchmark.h>
#include <json/reader.h>
#include <json/writer.h>

#include <memory>
#include <string>

#include "game/profile/player_profile.h"

namespace {

using kovo::profile::PlayerProfile;

// A profile of 100 owned cars and 500 played quests, in memory (never loaded: nothing is saved).
std::unique_ptr<PlayerProfile> BigProfile() {
  auto profile = std::make_unique<PlayerProfile>();
  kovo::profile::PlayerInventory& inventory = profile->GetInventory();
  for (int i = 0; i < 100; ++i) inventory.AddCar("car_" + std::to_string(i));
  kovo::profile::QuestProgress& progress = profile->GetQuestProgress();
  for (int i = 0; i < 500; ++i) {
    const kovo::String id(("quest_" + std::to_string(i)).c_str());
    progress.IncrementCounter(id);
    progress.SetStars(id, i % 4);
    progress.SetBestScore(id, i * 10.5);
  }
  return profile;
}

std::string Compact(const Json::Value& document) {
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  return Json::writeString(writer, document);
}

void BM_BuildJsonAndWrite(benchmark::State& state) {
  auto profile = BigProfile();
  for (auto _ : state) {
    Json::Value document;
    profile->BuildJson(document);
    benchmark::DoNotOptimize(Compact(document));
  }
}
BENCHMARK(BM_BuildJsonAndWrite);

void BM_JsonCppWriteAlone(benchmark::State& state) {
  auto profile = BigProfile();
  Json::Value document;
  profile->BuildJson(document);
  for (auto _ : state) benchmark::DoNotOptimize(Compact(document));
}
BENCHMARK(BM_JsonCppWriteAlone);

// The document applied as a load applies it (no files: the online copy path) beside the parse.
void BM_LoadDocument(benchmark::State& state) {
  auto source = BigProfile();
  Json::Value document;
  source->BuildJson(document);
  const std::string text = Compact(document);
  auto profile = std::make_unique<PlayerProfile>();
  profile->DisableSaving();
  for (auto _ : state) {
    Json::Value parsed;
    Json::Reader().parse(text, parsed);
    profile->ApplyJson(parsed);
    benchmark::DoNotOptimize(profile->GetXp());
  }
}
BENCHMARK(BM_LoadDocument);

void BM_JsonReaderAlone(benchmark::State& state) {
  auto source = BigProfile();
  Json::Value document;
  source->BuildJson(document);
  const std::string text = Compact(document);
  for (auto _ : state) {
    Json::Value parsed;
    Json::Reader().parse(text, parsed);
    benchmark::DoNotOptimize(parsed);
  }
}
BENCHMARK(BM_JsonReaderAlone);

// The time of one iteration as a share of the 33 ms frame.
benchmark::Counter FrameShare() {
  return benchmark::Counter(0.033, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_InventoryUpdatePerFrame(benchmark::State& state) {
  auto profile = BigProfile();
  kovo::profile::PlayerInventory& inventory = profile->GetInventory();
  inventory.SetMaxEnergy(10);
  inventory.SetEnergyRecoverySeconds(300);
  inventory.ConsumeEnergy(3);
  for (auto _ : state) inventory.Update(33);
  state.counters["of_frame"] = FrameShare();
}
BENCHMARK(BM_InventoryUpdatePerFrame);

void BM_ProfileUpdatePerFrame(benchmark::State& state) {
  auto profile = BigProfile();
  for (auto _ : state) profile->Update(33);
  state.counters["of_frame"] = FrameShare();
}
BENCHMARK(BM_ProfileUpdatePerFrame);

}  // namespace

BENCHMARK_MAIN();
