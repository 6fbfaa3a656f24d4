// The endless track's costs against the 20 ms step: one added chunk (pick, background, placement)
// among 200 chunks of 8 lanes and 200 entities over 5 types and 9 intentions with 60
// backgrounds; a chunk's full spawn beside all of Start; the progress of one step (the idle
// update and the advance of the player, 20 racers and 40 traffic cars) and the track distance to
// 40 cars across three chunks; and Start with a ring of 5 followed by RespawnAll beside loading
// the same level.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/common/paired.h"
#include "game/level/billboard.h"
#include "game/level/tests/track_fixture.h"
#include "game/level/track_chunk.h"
#include "game/level/track_chunk_sequencer.h"

namespace {

using namespace track_test;

// The step_share counters below are inverted rates: seconds / (iterations * 0.02). With 1000
// iterations in 0.2 s, the rate is 1000 * 0.02 / 0.2 = 100, and its inverse 0.01 means that one
// iteration takes 1% of a step.
constexpr double kStepNs = 20e6;

// count chunks of shapes 0 to 2 over 5 types and 9 intentions, each with entities along its
// road, and backgrounds of kind 0 in the three shapes.
struct BigTrack {
  // With content, the entities are pickups (copied at each spawn) and obstacles in turn, else
  // markers.
  BigTrack(int count, int entities, int backgroundCount, uint32_t ring, bool content = false)
      : world(Specs(count, entities), Backgrounds(backgroundCount)) {
    // The two definitions are what the pickups and obstacles below name in their Def path, so they
    // are needed only with content.
    if (content) {
      world.records.push_back(Record("CollectibleDef", "Nitro", {Int("Type", 1), Float("CollectionSize", 2.0f)}));
      world.records.push_back(Record("UnbreakableDef", "BoxDef",
                                     {solid_test::Text("Model", "box.pig"), Int("CollisionShape", 0),
                                      Int("CollisionMaterial", 0), Int("RigidBodyPoolSize", entities)}));
    }
    for (int c = 0; c < count; ++c) {
      for (int e = 0; e < entities; ++e) {
        // The entities weave over seven columns, x from -3 to 3, and go 2 units down the road
        // each. Entity 199 lands at x 0, y -398.
        const Vec3 at(static_cast<float>(e % 7) - 3.0f, -2.0f * static_cast<float>(e), 0);
        if (!content) {
          // The name comes from the same helper that fills the chunk's Entities list in Specs; if
          // the two differed, the list would name records that do not exist.
          world.records.push_back(At(Record("marker", Entity(c, e)), at));
        } else if (e % 2 == 0) {
          world.records.push_back(At(Record("Collectible", Entity(c, e), {PathTo("Def", "Nitro")}), at));
        } else {
          world.records.push_back(At(Record("Unbreakable", Entity(c, e), {PathTo("Def", "BoxDef")}), at));
        }
      }
    }
    // Load comes after all records are added. A constructor cannot return a failure, so the result
    // is kept in loaded for the caller to test.
    loaded = world.Load();
    mission.kind = 1;
    mission.steps.clear();
    // One mission step for each type from 0 to 4, the same range that Specs deals out with c % 5,
    // so no step asks for a type that the chunks lack.
    for (uint32_t type = 0; type < 5; ++type) mission.steps.push_back({type, 0.0f, 10.0f, 0});
    world.track.numChunks = ring;
    // The race keeps a pointer to a member of this object, so a BigTrack must stay where it was
    // built.
    race.player = &player;
    player.PlaceOn(0, 10.0f);
  }
  static std::string Entity(int chunk, int entity) { return "e" + std::to_string(chunk) + "_" + std::to_string(entity); }
  // Static, because the constructor calls it before world exists and the loading baseline uses it
  // without making a BigTrack.
  static std::vector<ChunkSpec> Specs(int count, int entities) {
    std::vector<ChunkSpec> chunks;
    for (int c = 0; c < count; ++c) {
      ChunkSpec spec;
      spec.name = "c" + std::to_string(c);
      // The remainders spread the properties without random numbers, so every run gets the same
      // track. Chunk 47 has type 2, intention 2, intensity 7 and shape 2. Type and intention
      // repeat together after 45 chunks, so 200 chunks hold each of the 45 pairs at least four
      // times.
      spec.type = c % 5;
      spec.intention = c % 9;
      spec.intensity = c % 10;
      spec.shape = c % 3;
      spec.lanes = {0, 1, 2, 3, 4, 5, 6, 7};
      std::vector<std::string> names;
      for (int e = 0; e < entities; ++e) names.push_back(Entity(c, e));
      spec.fields.push_back(Paths("Entities", names));
      chunks.push_back(spec);
    }
    return chunks;
  }
  static std::vector<BackgroundSpec> Backgrounds(int count) {
    std::vector<BackgroundSpec> backgrounds;
    // The shapes are dealt out evenly: 60 backgrounds give 20 for each shape, and 6 give two.
    for (int b = 0; b < count; ++b) backgrounds.push_back({"b" + std::to_string(b), 0, b % 3});
    return backgrounds;
  }

  // The tier, mission, race and player stand before world so that they exist while it is built and
  // are destroyed only after it.
  TierZero tier;
  TestMission mission;
  TestRace race;
  TestRacer player;
  TrackWorld world;
  bool loaded = false;
};

void BM_AddOneChunk(benchmark::State& state) {
  BigTrack track(200, 200, 60, 3);
  // The || stops at a failed load, so Start runs only on a loaded track.
  if (!track.loaded || !track.world.sequencer->Start(&track.world.track)) {
    state.SkipWithError("the track did not load or start");
    return;
  }
  TrackChunkSequencer& sequencer = *track.world.sequencer;
  for (auto _ : state) {
    TrackChunk* chunk = sequencer.PickNextChunk();
    if (chunk == nullptr) {
      state.SkipWithError("no chunk to pick");
      return;
    }
    // The background is picked for this very chunk, so the chunk must be chosen first. Each
    // iteration goes on from the track that the one before it left.
    sequencer.PlaceChunk(chunk, sequencer.PickBackground(chunk));
  }
  // The added chunk as a share of the 20 ms step.
  state.counters["step_share"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kStepNs * 1e-9, benchmark::Counter::kIsRate |
                                                                                      benchmark::Counter::kInvert);
}
BENCHMARK(BM_AddOneChunk)->Unit(benchmark::kMicrosecond);

void BM_FullSpawnAgainstStart(benchmark::State& state) {
  BigTrack track(20, 200, 6, 5, true);
  if (!track.loaded || !track.world.sequencer->Start(&track.world.track)) {
    state.SkipWithError("the track did not load or start");
    return;
  }
  TrackChunk* chunk = track.world.sequencer->GetRingChunk(0);
  // The state is reset first so that the trial spawn starts afresh, whatever Start has already
  // spawned on this chunk.
  chunk->ResetSpawnState();
  chunk->SpawnEntities(0.0f, 0, TrackChunkSequencer::kFullSpawn);
  // Without copies the benchmark would time an almost empty loop, so the trial spawn has to prove
  // that the content is there.
  if (chunk->GetSpawnedCopyCount() == 0) {
    state.SkipWithError("the chunk spawned no copies");
    return;
  }
  const kovo::bench::TimedBatch spawn = [&](int calls) {
    uint64_t total = 0;
    for (int i = 0; i < calls; ++i) {
      // The reset stays outside the clock, and only the spawn of entities and traffic is added to
      // the total.
      chunk->ResetSpawnState();
      const uint64_t start = kovo::bench::ThreadCpuNs();
      chunk->SpawnEntities(0.0f, 0, TrackChunkSequencer::kFullSpawn);
      chunk->SpawnTraffic(0.0f, 0, TrackChunkSequencer::kFullSpawn);
      total += kovo::bench::ThreadCpuNs() - start;
    }
    return total;
  };
  const kovo::bench::TimedBatch start = kovo::bench::Timed([&] { track.world.sequencer->Start(&track.world.track); });
  // The chunk was looked up once, before the batches, so the spawn side keeps timing that same
  // chunk even though the other side runs Start again.
  kovo::bench::RunPaired(state, 4, spawn, start);
  state.counters["copies"] = static_cast<double>(chunk->GetSpawnedCopyCount());
}
BENCHMARK(BM_FullSpawnAgainstStart)->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_ProgressPerStep(benchmark::State& state) {
  BigTrack track(20, 20, 6, 5);
  if (!track.loaded || !track.world.sequencer->Start(&track.world.track)) {
    state.SkipWithError("the track did not load or start");
    return;
  }
  TrackChunkSequencer& sequencer = *track.world.sequencer;
  // 20 racers and 40 traffic cars make 60, all played by the same test type with the player flag
  // off.
  std::vector<std::unique_ptr<TestRacer>> others(60);
  for (size_t i = 0; i < others.size(); ++i) {
    others[i] = std::make_unique<TestRacer>();
    others[i]->SetPlayer(false);
  }
  uint32_t frame = 1;
  for (auto _ : state) {
    // Every racer stays on its chunk: the step is the idle one.
    track.player.PlaceOn(1, 10.0f);
    // The counter is raised before use, so the first step is frame 2 and successive steps never
    // share a number.
    Billboard::SetFallbackFrameNumber(++frame);
    sequencer.Update();
    Vec3 point;
    sequencer.AdvanceRacer(&point, &track.player, 0.5f);
    for (size_t i = 0; i < others.size(); ++i) {
      // Placing the racers anew stops the advances from adding up over the iterations. Racer 59
      // goes to chunk 2 at 79. The placing is part of the measured time.
      others[i]->PlaceOn(static_cast<int32_t>(i % 3), 20.0f + static_cast<float>(i));
      sequencer.AdvanceRacer(&point, others[i].get(), 0.5f);
    }
    benchmark::DoNotOptimize(point);
  }
  state.counters["step_share"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kStepNs * 1e-9, benchmark::Counter::kIsRate |
                                                                                      benchmark::Counter::kInvert);
}
BENCHMARK(BM_ProgressPerStep)->Unit(benchmark::kMicrosecond);

void BM_TrackDistanceToFortyCars(benchmark::State& state) {
  BigTrack track(20, 20, 6, 5);
  if (!track.loaded || !track.world.sequencer->Start(&track.world.track)) {
    state.SkipWithError("the track did not load or start");
    return;
  }
  TrackPosition from;
  from.chunk = 0;
  from.distance = 50.0f;
  std::vector<TrackPosition> cars(40);
  for (size_t i = 0; i < cars.size(); ++i) {
    // All cars are two chunks ahead of the start position, so each distance has to span the chunk
    // between. Car 39 is on lane 5 at 195.
    cars[i].chunk = 2;
    cars[i].lane = static_cast<int32_t>(1 + i % 7);
    cars[i].distance = 5.0f * static_cast<float>(i);
  }
  for (auto _ : state) {
    for (const TrackPosition& car : cars) {
      float distance = 0.0f;
      // Both the result and the distance written through the pointer are kept alive, so the
      // compiler cannot drop the call.
      benchmark::DoNotOptimize(track.world.sequencer->GetTrackDistance(from, car, &distance));
      benchmark::DoNotOptimize(distance);
    }
  }
  state.counters["ns_per_call"] = benchmark::Counter(static_cast<double>(state.iterations()) * 40.0,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  // There is no factor of 40 here, unlike the counter above, because one iteration already covers
  // all 40 cars.
  state.counters["step_share_40_cars"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kStepNs * 1e-9, benchmark::Counter::kIsRate |
                                                                                      benchmark::Counter::kInvert);
}
BENCHMARK(BM_TrackDistanceToFortyCars)->Unit(benchmark::kMicrosecond);

void BM_StartAndRespawnAgainstLoading(benchmark::State& state) {
  constexpr int kChunks = 20;
  constexpr int kEntities = 50;
  // Each side makes its own level for the batch (the registries are process-wide); only the
  // measured work is timed.
  const kovo::bench::TimedBatch ours = [](int calls) {
    uint64_t total = 0;
    for (int i = 0; i < calls; ++i) {
      // The track's scope is one pass of the loop, so it is destroyed before the next one is made,
      // and both its making and its end fall outside the clock.
      BigTrack track(kChunks, kEntities, 6, 5);
      const uint64_t start = kovo::bench::ThreadCpuNs();
      track.world.sequencer->Start(&track.world.track);
      track.world.sequencer->RespawnAll();
      total += kovo::bench::ThreadCpuNs() - start;
    }
    return total;
  };
  const kovo::bench::TimedBatch load = [](int calls) {
    uint64_t total = 0;
    for (int i = 0; i < calls; ++i) {
      // The world is put together by hand because BigTrack's constructor would already load it,
      // and here the load is the thing to time.
      TrackWorld world(BigTrack::Specs(kChunks, kEntities), BigTrack::Backgrounds(6));
      for (int c = 0; c < kChunks; ++c) {
        // 20 * 50 = 1000 markers under the names that the chunk specs list, added before the clock
        // starts.
        for (int e = 0; e < kEntities; ++e) world.records.push_back(Record("marker", BigTrack::Entity(c, e)));
      }
      const uint64_t start = kovo::bench::ThreadCpuNs();
      benchmark::DoNotOptimize(world.Load());
      total += kovo::bench::ThreadCpuNs() - start;
    }
    return total;
  };
  // One call per batch is enough, since each call builds and tears down a whole level.
  kovo::bench::RunPaired(state, 1, ours, load);
}
BENCHMARK(BM_StartAndRespawnAgainstLoading)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
