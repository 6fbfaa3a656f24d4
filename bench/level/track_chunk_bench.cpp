// The track chunk's costs: a lane's first path build (resampling 50 points with 8 samples between
// each two, then the spline path) beside the build that takes the cached path; the nearest of 7
// lanes of 400 sampled points beside a plain scan of the same points, and 60 cars' look-ups
// against the 20 ms step; and a placement (move and turn) of a chunk with 8 lanes, 200 entities and
// 50 cars over its six tiers beside the same placement with only the current tier's share.

#include <benchmark/benchmark.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/paired.h"
#include "engine/ext/spline_path.h"
#include "game/level/chunk_lane.h"
#include "game/level/tests/track_fixture.h"
#include "game/level/track_chunk.h"

namespace {

using namespace track_test;
using orlet::test::ParamWriter;
namespace element = orlet::test::element;

constexpr double kStepNs = 20e6;

ChunkSpec Named(const std::string& name) {
  ChunkSpec spec;
  spec.name = name;
  return spec;
}

// A lane definition of count points along -Y with a little weave, sampled with samples between
// each two.
Record LaneDef(const std::string& name, int count, int32_t samples, float length) {
  ParamWriter points;
  for (int k = 0; k < count; ++k) {
    const float along = length * static_cast<float>(k) / static_cast<float>(count - 1);
    points.Element(element::Entity("marker", orlet::test::EntityWriter(name + "_p" + std::to_string(k))
                                                 .Position({2.0f * std::sin(along * 0.01f), -along, 0})
                                                 .Bytes()));
  }
  return Record("ChunkLaneDef", name,
                {Int("InterpType", 2), Int("NumSamples", samples), Field{"Points", orlet::test::kTEntity, points}});
}

// count lanes of one definition of 50 points and 8 samples, each started (its points read).
struct LaneBatch {
  explicit LaneBatch(int count) {
    std::vector<Record> records = {Record("marker", "unused"), LaneDef("def", 50, 8, 400.0f)};
    for (int i = 0; i < count; ++i) records.push_back(Record("ChunkLane", "lane" + std::to_string(i), {PathTo("LaneDef", "def")}));
    world.Load(records);
    for (int i = 0; i < count; ++i) lanes.push_back(world.Find<ChunkLane>(("lane" + std::to_string(i)).c_str()));
  }
  ~LaneBatch() { ChunkLane::ClearPathCache(); }
  solid_test::SolidWorld world;
  std::vector<ChunkLane*> lanes;
};

void BM_LaneBuildFirstAgainstCached(benchmark::State& state) {
  constexpr int kLanes = 64;
  // Ours: every lane builds its own (slot, shape), so each resamples and makes its path.
  const kovo::bench::TimedBatch first = [](int calls) {
    LaneBatch batch(calls);
    ChunkLane::ClearPathCache();
    const uint64_t start = kovo::bench::ThreadCpuNs();
    for (int i = 0; i < calls; ++i) batch.lanes[static_cast<size_t>(i)]->BuildPath({}, i % 8, static_cast<uint32_t>(i / 8));
    return kovo::bench::ThreadCpuNs() - start;
  };
  // The baseline: one lane builds the path, the others take it from the cache.
  const kovo::bench::TimedBatch cached = [](int calls) {
    LaneBatch batch(calls + 1);
    ChunkLane::ClearPathCache();
    batch.lanes[0]->BuildPath({}, 4, 0);
    const uint64_t start = kovo::bench::ThreadCpuNs();
    for (int i = 1; i <= calls; ++i) batch.lanes[static_cast<size_t>(i)]->BuildPath({}, 4, 0);
    return kovo::bench::ThreadCpuNs() - start;
  };
  kovo::bench::RunPaired(state, kLanes, first, cached);
}
BENCHMARK(BM_LaneBuildFirstAgainstCached)->Iterations(20)->Unit(benchmark::kMillisecond);

// A chunk with lanes in slots 1 to 7 of 400 sampled points each (134 points, 2 samples between).
struct SevenLanes {
  SevenLanes() : world(Specs()) {
    for (Record& record : world.records) {
      if (record.name == "laneDef400") record = LaneDef("laneDef400", 134, 2, 400.0f);
    }
    loaded = world.Load();
    if (!loaded) return;
    chunk = world.Chunk("c0");
    chunk->SetHeld();
    for (int32_t slot = 1; slot <= 7; ++slot) {
      if (const ChunkLane* lane = chunk->GetUsableLane(slot)) {
        const std::vector<Vec3>& lanePoints = lane->GetPath()->GetPoints();
        points.insert(points.end(), lanePoints.begin(), lanePoints.end());
      }
    }
    for (int car = 0; car < 60; ++car) {
      cars.push_back(Vec3(-14.0f + 28.0f * static_cast<float>(car % 7) / 6.0f, -6.0f * static_cast<float>(car), 0.5f));
    }
  }
  static std::vector<ChunkSpec> Specs() {
    ChunkSpec spec;
    spec.name = "c0";
    spec.lanes = {1, 2, 3, 4, 5, 6, 7};
    return {spec, Named("c1"), Named("c2")};
  }
  TestRace race;
  TestMission mission;
  TrackWorld world;
  TrackChunk* chunk = nullptr;
  std::vector<Vec3> points;
  std::vector<Vec3> cars;
  bool loaded = false;
};

// The plain baseline: the nearest of the same sampled points by squared distance.
size_t NearestPoint(const std::vector<Vec3>& points, const Vec3& at) {
  size_t best = 0;
  float bestDistance = std::numeric_limits<float>::max();
  for (size_t i = 0; i < points.size(); ++i) {
    const Vec3 d = points[i] - at;
    const float distance = d.x * d.x + d.y * d.y + d.z * d.z;
    if (distance < bestDistance) {
      bestDistance = distance;
      best = i;
    }
  }
  return best;
}

void BM_FindNearestLaneAgainstPointScan(benchmark::State& state) {
  SevenLanes lanes;
  if (!lanes.loaded || lanes.points.size() != 7 * 400) {
    state.SkipWithError("the seven-lane chunk did not load");
    return;
  }
  size_t car = 0;
  const kovo::bench::TimedBatch ours = kovo::bench::Timed([&] {
    int32_t segment = 0;
    float t = 0.0f;
    benchmark::DoNotOptimize(lanes.chunk->FindNearestLane(lanes.cars[car++ % lanes.cars.size()], &segment, &t));
  });
  const kovo::bench::TimedBatch base = kovo::bench::Timed(
      [&] { benchmark::DoNotOptimize(NearestPoint(lanes.points, lanes.cars[car++ % lanes.cars.size()])); });
  kovo::bench::RunPaired(state, 600, ours, base);
  // 60 cars once per step, as a share of the 20 ms step.
  state.counters["step_share_60_cars"] = state.counters["ours_ns"] * 60.0 / kStepNs;
}
BENCHMARK(BM_FindNearestLaneAgainstPointScan)->Iterations(40)->Unit(benchmark::kMillisecond);

// A tier list of placeholders for the targets.
Field Placeholders(const std::string& name, const char* className, const std::vector<std::string>& targets) {
  ParamWriter writer;
  int index = 0;
  const bool cars = std::string(className) == "ChunkCarEntity";
  for (const std::string& target : targets) {
    orlet::test::EntityWriter entry(name + "_" + std::to_string(index++));
    entry.Param(ParamWriter().Element(element::Path(target)));
    if (!cars) entry.Param(ParamWriter());
    entry.Param(ParamWriter().Float(100.0f));
    writer.Element(element::Entity(className, entry.Bytes()));
  }
  return {name, orlet::test::kTEntity, writer};
}

// A chunk of 8 lanes with entities and cars (markers) spread over the six tiers, or, with
// currentOnly, only the current tier's (0) share of them.
struct TieredChunk {
  explicit TieredChunk(bool currentOnly) : world(Specs(currentOnly)) {
    world.records.push_back(Record("ChunkEntity", "entityDecl", {PathTo("Entity", "unused"), Paths("Sons", {}), Float("Random", 0)}));
    world.records.push_back(Record("ChunkCarEntity", "carDecl", {PathTo("Car", "unused"), Float("Random", 0)}));
    for (int i = 0; i < kEntities; ++i) world.records.push_back(At(Record("marker", "e" + std::to_string(i)), Vec3(2, -2.0f * i, 0)));
    for (int i = 0; i < kCars; ++i) world.records.push_back(At(Record("marker", "car" + std::to_string(i)), Vec3(-2, -8.0f * i, 0)));
    loaded = world.Load();
    if (!loaded) return;
    chunk = world.Chunk("c0");
    chunk->SetHeld();
  }
  static constexpr int kEntities = 200;
  static constexpr int kCars = 50;
  static constexpr int kTiers = 6;
  static std::vector<ChunkSpec> Specs(bool currentOnly) {
    ChunkSpec spec;
    spec.name = "c0";
    spec.lanes = {0, 1, 2, 3, 4, 5, 6, 7};
    const int tiers = currentOnly ? 1 : kTiers;
    std::vector<std::vector<std::string>> entities(kTiers), cars(kTiers);
    for (int i = 0; i < kEntities; ++i) entities[static_cast<size_t>(i % kTiers)].push_back("e" + std::to_string(i));
    for (int i = 0; i < kCars; ++i) cars[static_cast<size_t>(i % kTiers)].push_back("car" + std::to_string(i));
    spec.fields.push_back(Paths("Entities", entities[0]));
    spec.fields.push_back(Paths("Cars", cars[0]));
    for (int tier = 1; tier < tiers; ++tier) {
      spec.fields.push_back(Placeholders("GameEntities_Tier" + std::to_string(tier), "ChunkEntity", entities[static_cast<size_t>(tier)]));
      spec.fields.push_back(Placeholders("CarEntities_Tier" + std::to_string(tier), "ChunkCarEntity", cars[static_cast<size_t>(tier)]));
    }
    return {spec, Named("c1"), Named("c2")};
  }
  TestRace race;
  TestMission mission;
  TrackWorld world;
  TrackChunk* chunk = nullptr;
  bool loaded = false;
};

void BM_PlaceChunkAllTiersAgainstCurrentTier(benchmark::State& state) {
  TieredChunk all(false);
  TieredChunk current(true);
  if (!all.loaded || !current.loaded) {
    state.SkipWithError("the tiered chunks did not load");
    return;
  }
  float step = 0.0f;
  const auto place = [&step](TrackChunk* chunk) {
    step += 1.0f;
    const float angle = std::fmod(step, 360.0f) * 0.0174533f;
    chunk->SetPosition(Vec3(0, -400.0f * std::fmod(step, 50.0f), 0));
    chunk->SetRotation(Quaternion(0.0f, 0.0f, std::sin(angle / 2.0f), std::cos(angle / 2.0f)));
  };
  kovo::bench::RunPaired(state, 50, kovo::bench::Timed([&] { place(all.chunk); }),
                         kovo::bench::Timed([&] { place(current.chunk); }));
  state.counters["step_share"] = state.counters["ours_ns"] / kStepNs;
}
BENCHMARK(BM_PlaceChunkAllTiersAgainstCurrentTier)->Iterations(40)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
