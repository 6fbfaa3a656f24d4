// The map screens' classes against the quest manager they read: "CanStartRace" called as a
// movie's script calls a native member (the player's call by name on the class) against
// QuestManager::CanLaunchQuest called directly, and an entry point's playable list and star count
// on a 50-mission chain against the manager's own walk of that chain.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "game/bindings/game_bindings.h"
#include "game/missions/tests/mission_test_world.h"
#include "game/ui/native_packages.h"
#include "libs/flinta/action_buffer.h"
#include "libs/flinta/as_environment.h"
#include "libs/flinta/host_interface.h"
#include "libs/flinta/player.h"

namespace {

constexpr int kChain = 50;

// Builds a straight chain in which each quest names the next: Q0 names Q1, Q48 names Q49, and Q49
// passes an empty next id, so the walk ends there instead of looping.
Json::Value ChainConfig() {
  std::vector<mission_test::QuestSpec> quests;
  for (int i = 0; i < kChain; ++i) {
    quests.emplace_back("Q" + std::to_string(i), "Distance", 1000.0f, 0.0f, 1000.0f, 1,
                        i + 1 < kChain ? "Q" + std::to_string(i + 1) : "");
  }
  Json::Value root = mission_test::Config(quests);
  // The area and the entry point below are tied by areaName "A", not by the id; the constructor of
  // MapBench asks for the same "A" and "Ladder Run", so these names have to change together.
  root["mapAreas"]["areas"][0]["areaId"] = "idA";
  root["mapAreas"]["areas"][0]["areaName"] = "A";
  root["mapAreas"]["areas"][0]["tierRelated"] = 1;
  Json::Value entry;
  entry["entryPoint"] = "Ladder Run";
  entry["areaName"] = "A";
  // The entry point starts at Q0, the quest through which the constructor also reaches the
  // EntryPoint for the direct walk, so the script and direct benchmarks work on one chain.
  entry["idQuestInit"] = "Q0";
  entry["atStart"] = "Yes";
  root["mapAreas"]["entryPoints"].append(entry);
  return root;
}

// The player with the menus' packages and the manager over a 50-mission chain, half completed.
struct MapBench {
  // Order matters: the runtime gets its host before a player is made from its context, the
  // packages are added before a class is looked up, and the missions exist before a script call
  // asks for them.
  MapBench() {
    flinta::initialize(&host);
    kovo::bindings::InstallGameBindings();
    player = new flinta::Player(flinta::playerContext());
    RegisterNativePackages(player.get(), [this](flinta::ASPackage* package) { player->as3Engine().addPackage(package); });
    missions = std::make_unique<mission_test::Missions>(ChainConfig());
    // With kChain at 50 this raises the counters of Q0 to Q24 once each and leaves Q25 to Q49
    // untouched.
    for (int i = 0; i < kChain / 2; ++i) {
      missions->profile.GetQuestProgress().IncrementCounter(kovo::String(("Q" + std::to_string(i)).c_str()));
    }
    logic = player->as3Engine().getClass(flinta::String("QF.Game"), flinta::String("GameLogic"), true);
    quest = missions->manager->FindQuest(kovo::String("Q0"));
    entryPoint = quest->entryPoint;
    // The script values are fetched once here and kept, so the timed loops pay for the member call
    // alone and not for finding its target.
    Call(&mission, logic, "GetQuestByID", {flinta::ASValue("Q0")});
    flinta::ASValue area;
    Call(&area, logic, "GetMapArea", {flinta::ASValue("A")});
    Call(&entry, area.toObject(), "GetEntryPoint", {flinta::ASValue("Ladder Run")});
  }
  // Members are destroyed only after this body has run, so the script values are cleared by hand;
  // left alone, they would be released after the player and the runtime are gone.
  ~MapBench() {
    mission.setUndefined();
    entry.setUndefined();
    missions.reset();
    player = nullptr;
    kovo::bindings::UninstallGameBindings();
    flinta::shutdown();
  }
  // Makes a new environment for each call, and callers build the argument vector each time too, so
  // both are part of the script-side figures. Without arguments the count passed is 0.
  void Call(flinta::ASValue* result, flinta::ASObject* object, const char* member,
            const std::vector<flinta::ASValue>& arguments = {}) {
    flinta::ASEnvironment env(player.get());
    flinta::callMethodByName(result, &env, object, member, arguments.data(), static_cast<int>(arguments.size()));
  }

  // Declared first and so destroyed last: the runtime holds its address from initialize until
  // shutdown.
  flinta::HostInterface host;
  flinta::smart_ptr<flinta::Player> player;
  std::unique_ptr<mission_test::Missions> missions;
  // These three raw pointers are borrowed; the destructor deletes none of them, and they are of
  // use only while the player and the missions live.
  flinta::ASClass* logic = nullptr;
  Quest* quest = nullptr;
  EntryPoint* entryPoint = nullptr;
  flinta::ASValue mission;
  flinta::ASValue entry;
};

void BM_CanLaunchQuestDirect(benchmark::State& state) {
  MapBench bench;
  for (auto _ : state) benchmark::DoNotOptimize(bench.missions->manager->CanLaunchQuest(bench.quest));
}
BENCHMARK(BM_CanLaunchQuestDirect);

void BM_CanStartRaceFromScript(benchmark::State& state) {
  MapBench bench;
  flinta::ASValue result;
  for (auto _ : state) {
    // Asks about Q0, the quest the direct benchmark passes, so the two times differ by the route
    // and not by the question.
    bench.Call(&result, bench.logic, "CanStartRace", {bench.mission});
    benchmark::DoNotOptimize(result.toNumber());
  }
}
BENCHMARK(BM_CanStartRaceFromScript);

void BM_ChainWalkDirect(benchmark::State& state) {
  MapBench bench;
  std::vector<Quest*> quests;
  for (auto _ : state) {
    // Clearing keeps the vector's capacity, so later iterations don't pay for growing it again.
    quests.clear();
    bench.missions->manager->CollectChainQuests(bench.entryPoint, &quests);
    benchmark::DoNotOptimize(quests.data());
  }
}
BENCHMARK(BM_ChainWalkDirect);

void BM_GetPlayableMissionList(benchmark::State& state) {
  MapBench bench;
  flinta::ASValue result;
  for (auto _ : state) {
    // Called on the entry object found in the constructor, whereas CanStartRace is called on the
    // class itself.
    bench.Call(&result, bench.entry.toObject(), "GetPlayableMissionList");
    benchmark::DoNotOptimize(result.toObject());
  }
}
BENCHMARK(BM_GetPlayableMissionList);

void BM_GetStarCount(benchmark::State& state) {
  MapBench bench;
  flinta::ASValue result;
  for (auto _ : state) {
    bench.Call(&result, bench.entry.toObject(), "GetStarCount");
    benchmark::DoNotOptimize(result.toNumber());
  }
}
BENCHMARK(BM_GetStarCount);

}  // namespace

BENCHMARK_MAIN();
