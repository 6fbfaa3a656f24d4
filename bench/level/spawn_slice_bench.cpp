// The worst slice of the spread spawn against the 20 ms step. While a new chunk comes to life the
// sequencer spawns one entity candidate per drawn frame (state 3), then one car slot per frame
// (state 4). The heaviest entity candidate is a breakable crate, copied with its model and bodies,
// whose son is a random pickup (a kind drawn, a collectible copy made); the heaviest car slot
// makes a traffic car through the race's own link from the track's traffic definition, measures
// its track distance from the player two chunks back and moves it back by its time to reach.

#include <benchmark/benchmark.h>

#include <string>

#include "bench/common/paired.h"
#include "game/level/tests/spawn_world.h"
#include "game/level/track_chunk.h"
#include "game/level/track_chunk_sequencer.h"
#include "game/race/race_entity_keys.h"
#include "game/race/traffic_car.h"

namespace {

using namespace track_test;

constexpr double kStepNs = 20e6;

// The heavy content on the newest of three placed chunks (c1, c2, then c0), the player on the
// oldest driving at 100 km/h, the traffic made by the race's link.
struct SliceWorld {
  SliceWorld()
      : world(HeavySliceFields(), WithTrafficDef(HeavySliceRecords("TrafficDef")), {"Nitro", "Fuel", "ElectricPulse", "Rage"},
              [](TrackWorld& track) { AddRaceEntityKeys(track.world.fixture.factory); }) {
    if (!world.loaded || TrafficLink::Get() != &TrafficCarLink::Instance()) return;
    TrackChunkSequencer& sequencer = *world.world->sequencer;
    for (const char* name : {"c1", "c2", "c0"}) {
      TrackChunk* chunk = world.world->Chunk(name);
      chunk->SetHeld();
      sequencer.PlaceChunk(chunk, nullptr);
    }
    player.PlaceOn(0, 10.0f);
    player.speed = 100.0f;
    world.race.player = &player;
    ready = world.chunk0->GetChunkIndex() == 2;
  }
  ~SliceWorld() { ReleaseCars(); }
  // The kept cars leave the level's lists as the race's list destroys them.
  void ReleaseCars() {
    for (GameEntity* car : world.race.listed) TrafficCarLink::Instance().DestroyTrafficCar(car);
    world.race.listed.clear();
  }
  static std::vector<Record> WithTrafficDef(std::vector<Record> records) {
    records.push_back(Record("TrafficCarDef", "TrafficDef", {Float("Speed", 20.0f), Float("SpeedPercentage", 80.0f)}));
    return records;
  }
  // One slice's cost, timed with the thread's CPU clock; what the previous slice left is cleared
  // first, outside the clock.
  uint64_t EntitySlice() {
    world.chunk0->ResetSpawnState();
    world.race.listAccepts = false;
    const uint64_t start = kovo::bench::ThreadCpuNs();
    world.chunk0->SpawnEntities(0.0f, 0, 1);
    return kovo::bench::ThreadCpuNs() - start;
  }
  uint64_t TrafficSlice() {
    world.chunk0->ResetSpawnState();
    ReleaseCars();
    world.race.trafficRemoved.clear();
    world.race.listAccepts = true;
    const uint64_t start = kovo::bench::ThreadCpuNs();
    world.chunk0->SpawnTraffic(0.0f, 0, 1);
    return kovo::bench::ThreadCpuNs() - start;
  }

  FixedTier tier{1};
  SpawnWorld world;
  TestRacer player;
  bool ready = false;
};

void ReportSlice(benchmark::State& state, uint64_t totalNs) {
  const double meanNs = state.iterations() > 0 ? static_cast<double>(totalNs) / static_cast<double>(state.iterations()) : 0.0;
  state.counters["slice_us"] = meanNs * 1e-3;
  state.counters["step_share_pct"] = 100.0 * meanNs / kStepNs;
}

void BM_EntitySliceCrateWithRandomPickup(benchmark::State& state) {
  SliceWorld slice;
  if (!slice.ready) {
    state.SkipWithError("the spawn world did not load");
    return;
  }
  slice.EntitySlice();
  if (slice.world.chunk0->GetSpawnedCopyCount() != 2) {
    state.SkipWithError("the slice did not copy the crate and its pickup");
    return;
  }
  uint64_t total = 0;
  for (auto _ : state) {
    const uint64_t ns = slice.EntitySlice();
    total += ns;
    state.SetIterationTime(static_cast<double>(ns) * 1e-9);
  }
  ReportSlice(state, total);
}
BENCHMARK(BM_EntitySliceCrateWithRandomPickup)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_TrafficSliceWithTrackDistance(benchmark::State& state) {
  SliceWorld slice;
  if (!slice.ready) {
    state.SkipWithError("the spawn world did not load");
    return;
  }
  slice.TrafficSlice();
  if (slice.world.race.listed.size() != 1 || kovo::TypeCast<TrafficCar>(slice.world.race.listed[0]) == nullptr) {
    state.SkipWithError("the slice kept no traffic car");
    return;
  }
  const float moved = -slice.world.race.listed[0]->GetPosition().y;
  uint64_t total = 0;
  for (auto _ : state) {
    const uint64_t ns = slice.TrafficSlice();
    total += ns;
    state.SetIterationTime(static_cast<double>(ns) * 1e-9);
  }
  ReportSlice(state, total);
  // Where the car was moved back to, metres down the road from the first chunk's start.
  state.counters["car_at_m"] = moved;
}
BENCHMARK(BM_TrafficSliceWithTrackDistance)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
