/*
 * Drives a player along the fixture's track and checks what the sequencer does in response: the
 * add cycle after a chunk change, the refill of a short ring, forced chunks, checkpoints,
 * distances along lanes and respawning. Race bundles the world with the fake mission, race and
 * player. A test usually calls Start, then PassChunk to raise a request, then RunCycle to let
 * Update work it off. Update does its spawn steps by frame number, so the helpers and tests set a
 * new number through Billboard where the cycle has to move on.
 */
#include <json/json.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/ext/physics_world.h"
#include "engine/ext/shape_def.h"
#include "game/level/billboard.h"
#include "game/level/collectible.h"
#include "game/level/tests/track_fixture.h"

namespace {

using namespace track_test;

// A race on a track of plain chunks with the player on chunk 0.
struct Race {
  // The body runs after all members are built, so the level loads with the mission and race links
  // installed. With load false the test adds records first and calls world.Load itself; Start()
  // then still refuses until loaded is set, so such tests set it or start the sequencer directly.
  explicit Race(std::vector<ChunkSpec> chunks, uint32_t numChunks = 3, std::vector<BackgroundSpec> backgrounds = {},
                bool load = true)
      : world(std::move(chunks), std::move(backgrounds)) {
    loaded = load && world.Load();
    race.player = &player;
    player.PlaceOn(0, 0.0f);
    world.track.numChunks = numChunks;
  }
  bool Start() { return loaded && world.sequencer->Start(&world.track); }
  // Frames until the cycle is idle again, a new frame number each.
  void RunCycle() {
    // The i == 0 part gives at least one Update even when the cycle is idle already. The limit of
    // 50 ends the loop if the cycle never comes to rest, so the test fails on its checks instead
    // of hanging.
    for (int i = 0; i < 50 && (world.sequencer->GetState() != TrackChunkSequencer::kIdle || i == 0); ++i) {
      Billboard::SetFallbackFrameNumber(++frame);
      world.sequencer->Update();
    }
  }
  // Drives the player into the next chunk.
  void PassChunk() {
    // The player's chunk must be live, since its length is read without a null check.
    const TrackChunk* chunk = world.sequencer->GetChunk(player.GetTrackPosition().chunk);
    Vec3 point;
    // The extra metre carries the player over the border: from 0 on a 400 m chunk it moves 401 and
    // stands at 1 on the next. The move goes through AdvanceRacer and not straight to the racer,
    // because that is where the sequencer notices the change.
    world.sequencer->AdvanceRacer(&point, &player, chunk->GetLength() - player.GetTrackPosition().distance + 1.0f);
  }

  TrackWorld world;
  TestMission mission;
  TestRace race;
  TestRacer player;
  uint32_t frame = 100;
  bool loaded = false;
};

bool IsEnabled(const orlet::DataEntity* entity) { return entity->HasFlag(orlet::DataEntity::FlagEnabled); }
bool IsVisible(const orlet::DataEntity* entity) { return entity->HasFlag(orlet::DataEntity::FlagVisible); }

TEST(TrackProgressTest, ProgressOnTheChunkSwitchesTheChunksAround) {
  Race r(Chunks(8), 3, {{"b0", 0, 0}, {"b1", 0, 0}, {"b2", 0, 0}, {"b3", 0, 0}, {"b4", 0, 0}});
  ASSERT_TRUE(r.Start());
  r.PassChunk();
  r.RunCycle();
  ASSERT_NE(r.world.sequencer->GetEvictedChunk(), nullptr);
  TrackChunk* evicted = r.world.sequencer->GetEvictedChunk();
  // The evicted chunk, the next chunk and the second background are each put into the opposite of
  // the state expected later, so that a switch that does not happen shows up.
  evicted->SetEnabled(true);
  TrackChunk* next = r.world.sequencer->GetChunk(r.player.GetTrackPosition().chunk + 1);
  next->SetEnabled(false);
  BackgroundChunk* second = r.world.sequencer->GetRingBackground(1);
  second->SetEnabled(false);
  const float length = r.world.sequencer->GetOldestChunk()->GetLength();
  struct Step {
    float share;
    bool evictedEnabled;
    bool nextEnabled;
  };
  // The steps build on each other. On 400 m, 16 m changes nothing, 24 m turns the evicted chunk
  // off, and 284 m turns on the next chunk and the second background while the evicted one stays
  // off.
  const std::vector<Step> steps = {{0.04f, true, false}, {0.06f, false, false}, {0.71f, false, true}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.share);
    r.player.GetTrackPosition().distance = step.share * length;
    Billboard::SetFallbackFrameNumber(++r.frame);
    r.world.sequencer->Update();
    EXPECT_EQ(IsEnabled(evicted), step.evictedEnabled);
    EXPECT_EQ(IsEnabled(next), step.nextEnabled);
    EXPECT_EQ(IsEnabled(second), step.nextEnabled);
  }
}

TEST(TrackProgressTest, AChunkChangeRunsTheStatesOneSpawnStepPerFrame) {
  Race r(Chunks(8));
  ASSERT_TRUE(r.Start());
  // Index of the next chunk to be added; the growth of this number counts the chunks the cycles
  // below have added.
  const int32_t nextBefore = r.world.sequencer->GetNextIndex();
  r.PassChunk();
  EXPECT_EQ(r.world.sequencer->GetState(), TrackChunkSequencer::kPassed);
  struct Frame {
    uint32_t number;
    int32_t state;
  };
  const std::vector<Frame> frames = {
      {1, TrackChunkSequencer::kAdd},           {1, TrackChunkSequencer::kSpawnEntities},
      {1, TrackChunkSequencer::kSpawnEntities}, {2, TrackChunkSequencer::kSpawnTraffic},
      {2, TrackChunkSequencer::kSpawnTraffic},  {3, TrackChunkSequencer::kShow},
      {3, TrackChunkSequencer::kIdle},
  };
  // A repeated frame number is a second Update in the same frame. The spawn states hold until the
  // number changes: kSpawnEntities leaves on frame 2 and kSpawnTraffic on frame 3. The steps
  // around them need no new frame, so kAdd goes on within frame 1 and kShow reaches kIdle within
  // frame 3.
  for (const Frame& frame : frames) {
    Billboard::SetFallbackFrameNumber(frame.number);
    r.world.sequencer->Update();
    EXPECT_EQ(r.world.sequencer->GetState(), frame.state) << "frame " << frame.number;
  }
  EXPECT_EQ(r.world.sequencer->GetNextIndex(), nextBefore + 1);
  EXPECT_TRUE(r.world.sequencer->GetNewestChunk()->IsSpawned());
  EXPECT_TRUE(IsVisible(r.world.sequencer->GetNewestChunk()));
  // A second change while the cycle is busy waits for it.
  r.PassChunk();
  Billboard::SetFallbackFrameNumber(10);
  r.world.sequencer->Update();
  r.PassChunk();
  // The cycle has just entered kAdd, and the new request must not throw it back to kPassed.
  EXPECT_EQ(r.world.sequencer->GetState(), TrackChunkSequencer::kAdd);
  // The first run finishes the busy cycle, the second works off the change that waited. With the
  // chunk from the frame table that makes three additions.
  r.RunCycle();
  r.RunCycle();
  EXPECT_EQ(r.world.sequencer->GetNextIndex(), nextBefore + 3);
}

TEST(TrackProgressTest, SpeedIncrementFollowsItsSchedule) {
  Race r(Chunks(8));
  // Each entry is a number of chunk changes and the amount then added, and the last entry repeats.
  // The first 5 comes at change 3, then 1 more at changes 5 and 7, which gives 0, 0, 5, 5, 6, 6,
  // 7.
  r.world.track.speedIncrements = {{3.0f, 5.0f}, {2.0f, 1.0f}};
  ASSERT_TRUE(r.Start());
  std::vector<float> increments;
  for (int change = 0; change < 7; ++change) {
    r.PassChunk();
    r.RunCycle();
    increments.push_back(r.race.speedIncrement);
  }
  EXPECT_EQ(increments, (std::vector<float>{0, 0, 5, 5, 6, 6, 7}));
}

TEST(TrackProgressTest, AShortRingRefillsAtTheNextAdd) {
  Race r(Chunks(10), 4);
  ASSERT_TRUE(r.Start());
  r.player.PlaceOn(1, 5.0f);
  // Takes away the chunks ahead of the player. The player stands on chunk 1, so chunks 0 and 1
  // remain of the four.
  r.world.sequencer->ForceChunks(5, 100, true, 0.0f, 10000.0f);
  ASSERT_EQ(r.world.sequencer->GetLiveCount(), 2u);
  // Without passing a chunk, the short ring asks for chunks.
  Vec3 point;
  // One metre from distance 5 stays well inside the chunk, so the request can come only from the
  // ring being short.
  r.world.sequencer->AdvanceRacer(&point, &r.player, 1.0f);
  EXPECT_EQ(r.world.sequencer->GetState(), TrackChunkSequencer::kPassed);
  r.RunCycle();
  EXPECT_EQ(r.world.sequencer->GetLiveCount(), 4u);
  EXPECT_EQ(r.race.speedIncrement, 0.0f);
}

// The short ring's requests made while its refill runs (the player drives on every step) add
// nothing once it is full: a chunk more would push the player's own chunk, and the road behind
// the car, out of the ring.
TEST(TrackProgressTest, AShortRingsRequestsDuringItsRefillAddNothingOnceItIsFull) {
  Race r(Chunks(16), 3);
  ASSERT_TRUE(r.Start());
  r.player.PlaceOn(0, 5.0f);
  r.world.sequencer->ForceChunks(5, 100, true, 0.0f, 10000.0f);
  ASSERT_EQ(r.world.sequencer->GetLiveCount(), 1u) << "the player's chunk alone";
  Vec3 point;
  r.world.sequencer->AdvanceRacer(&point, &r.player, 1.0f);
  // One Update takes the cycle from kPassed to kAdd, so it is busy when the next requests arrive.
  Billboard::SetFallbackFrameNumber(++r.frame);
  r.world.sequencer->Update();
  ASSERT_NE(r.world.sequencer->GetState(), TrackChunkSequencer::kIdle);
  // The steps while the cycle runs: the ring is still short, so each asks again.
  for (int step = 0; step < 3; ++step) r.world.sequencer->AdvanceRacer(&point, &r.player, 0.5f);
  // Taken before the refill has added anything: one chunk is live and two are still to come.
  const int32_t nextBefore = r.world.sequencer->GetNextIndex();
  // One run is enough for the refill; the further ones give a leftover request the chance to add a
  // chunk, which the index check below would catch.
  r.RunCycle();
  r.RunCycle();
  r.RunCycle();
  EXPECT_EQ(r.world.sequencer->GetLiveCount(), 3u);
  EXPECT_EQ(r.world.sequencer->GetNextIndex(), nextBefore + 2) << "the refill's two chunks, no more";
  ASSERT_NE(r.world.sequencer->GetOldestChunk(), nullptr);
  EXPECT_LE(r.world.sequencer->GetOldestChunk()->GetChunkIndex(), r.player.GetTrackPosition().chunk)
      << "the player's chunk stays in the ring";
}

TEST(TrackProgressTest, ANullPickLeavesTheRingShort) {
  // The ring needs as many chunks as the track has, so there is no spare one to pick.
  Race r(Chunks(4), 4);
  ASSERT_TRUE(r.Start());
  r.player.PlaceOn(1, 5.0f);
  r.world.sequencer->ForceChunks(5, 100, true, 0.0f, 10000.0f);
  // Every chunk of the track is in use: the removed ones are still held, so no pick finds one.
  Vec3 point;
  r.world.sequencer->AdvanceRacer(&point, &r.player, 1.0f);
  r.RunCycle();
  EXPECT_EQ(r.world.sequencer->GetLiveCount(), 2u);
  // A pick that finds nothing must still end the cycle; otherwise the sequencer would stay busy
  // and later changes would wait for good.
  EXPECT_EQ(r.world.sequencer->GetState(), TrackChunkSequencer::kIdle);
}

TEST(TrackProgressTest, AForcedChunkIsPlacedWhereItWasShown) {
  std::vector<ChunkSpec> chunks = Chunks(10);
  // Turns and unequal lengths make a chunk's place depend on the chunks before it, so a chunk laid
  // out from another end point or heading would miss the shown place.
  for (ChunkSpec& chunk : chunks) chunk.turn = 90;
  for (size_t i = 0; i < chunks.size(); ++i) chunks[i].length = i < 5 ? 250.0f : 400.0f;
  Race r(chunks, 2);
  r.mission.steps = {{0, 0.0f, 10.0f, 0}};
  ASSERT_TRUE(r.Start());
  r.world.sequencer->PrepareForcedNext();
  TrackChunk* forced = r.world.sequencer->GetForcedNext();
  ASSERT_NE(forced, nullptr);
  // Place, rotation and heading are noted after the preparation but before the chunk joins the
  // ring. The heading must grow by the chunk's 90 degrees only once it is added, as the last check
  // shows.
  const Vec3 shownAt = forced->GetPosition();
  const Quaternion shownTurned = forced->GetRotation();
  const int32_t heading = r.world.sequencer->GetHeading();
  r.world.sequencer->ShowForcedNext();
  EXPECT_TRUE(IsVisible(forced));
  r.PassChunk();
  // The first Update enters kAdd and the second puts the chunk into the ring of two, at position
  // 1.
  Billboard::SetFallbackFrameNumber(++r.frame);
  r.world.sequencer->Update();
  Billboard::SetFallbackFrameNumber(++r.frame);
  r.world.sequencer->Update();
  ASSERT_EQ(r.world.sequencer->GetRingChunk(1), forced);
  EXPECT_NEAR(forced->GetPosition().x, shownAt.x, 1e-3f);
  EXPECT_NEAR(forced->GetPosition().y, shownAt.y, 1e-3f);
  EXPECT_NEAR(forced->GetRotation().z, shownTurned.z, 1e-5f);
  EXPECT_NEAR(forced->GetRotation().w, shownTurned.w, 1e-5f);
  EXPECT_EQ(r.world.sequencer->GetHeading(), (heading + 90) % 360);
}

TEST(TrackProgressTest, BalancingTablesReadOnlyWhatTheyCan) {
  struct Case {
    const char* why;
    const char* json;
    int32_t tier;
    std::vector<std::pair<uint32_t, uint32_t>> table;
  };
  const std::vector<Case> cases = {
      {"two entries", R"({"tier1":[{"distance":500,"time":10},{"distance":700,"time":8}]})", 1, {{500, 10}, {700, 8}}},
      {"tier 3 reads tier3", R"({"tier1":[{"distance":1,"time":1}],"tier3":[{"distance":300,"time":4}]})", 3, {{300, 4}}},
      {"tier 9 reads tier1", R"({"tier1":[{"distance":100,"time":2}]})", 9, {{100, 2}}},
      {"bad entries are dropped",
       R"({"tier1":[{"distance":0,"time":3},{"distance":-5,"time":3},{"distance":"far","time":3},{"time":3},
          {"distance":400,"time":-1},{"distance":400.5,"time":2},[1,2],{"distance":600,"time":6}]})",
       1,
       {{600, 6}}},
      {"not an array", R"({"tier1":{"distance":5}})", 1, {}},
      {"missing tier", R"({"tier2":[]})", 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Takes the object that holds the tiers directly. Tier 3 has its own key, while tier 9 falls
    // back to tier1. Of the eight bad-entry rows only 600/6 survives: distance must be a whole
    // number above 0, so 0, -5, "far" and 400.5 drop out, and a time of -1 or a row that is no
    // object drops out too.
    const std::vector<TrackChunkSequencer::Balancing> table = TrackChunkSequencer::ReadBalancing(ParseJson(c.json), c.tier);
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    for (const auto& entry : table) pairs.emplace_back(entry.distance, entry.time);
    EXPECT_EQ(pairs, c.table);
  }
  // A root that is no object has to be refused before any key is looked up, as JsonCpp does not
  // allow a lookup by name on text or arrays. The FromRoot form takes the whole configuration and
  // finds the tiers under "tournamentBalancing".
  EXPECT_TRUE(TrackChunkSequencer::ReadBalancing(Json::Value("text"), 1).empty());
  EXPECT_TRUE(TrackChunkSequencer::ReadBalancingFromRoot(ParseJson("[1]"), 1).empty());
}

TEST(TrackProgressTest, CheckpointsRepeatTheLastEntry) {
  Race r(Chunks(6));
  const Json::Value root =
      ParseJson(R"({"tournamentBalancing":{"tier1":[{"distance":500,"time":10},{"distance":700,"time":8}]}})");
  // Configuration and balancing flag have to be set before Start, which reads the table.
  r.race.config = &root;
  r.mission.balancing = true;
  ASSERT_TRUE(r.Start());
  ASSERT_TRUE(r.world.sequencer->HasBalancing());
  std::vector<float> distances;
  std::vector<float> bonuses;
  // The distance is read before the pick, because PickCheckpoint moves on to the next one. Table
  // distances are steps and not positions: 500, then 500 + 700 = 1200, then 700 more each time,
  // with the last bonus of 8 repeating.
  for (int i = 0; i < 4; ++i) {
    distances.push_back(r.world.sequencer->GetNextCheckpointDistance());
    bonuses.push_back(r.world.sequencer->PickCheckpoint());
  }
  EXPECT_EQ(distances, (std::vector<float>{500, 1200, 1900, 2600}));
  EXPECT_EQ(bonuses, (std::vector<float>{10, 8, 8, 8}));
  EXPECT_EQ(r.race.hudBonuses, bonuses);
  // Between the checkpoints at 2600 and 3300.
  r.player.progress = 2775.0f;
  // Progress is the share of the way from the last checkpoint to the next: (2775 - 2600) / 700 =
  // 0.25.
  EXPECT_FLOAT_EQ(r.world.sequencer->GetCheckpointProgress(), 0.25f);
}

TEST(TrackProgressTest, AnEmptyTableGivesNoCheckpoints) {
  // Neither a configuration nor the balancing flag is set, so the table stays empty. Each query
  // must then answer 0, the pick must not reach the HUD, and progress has no interval to divide
  // by.
  Race r(Chunks(6));
  ASSERT_TRUE(r.Start());
  EXPECT_FALSE(r.world.sequencer->HasBalancing());
  EXPECT_EQ(r.world.sequencer->GetNextCheckpointDistance(), 0.0f);
  EXPECT_EQ(r.world.sequencer->PickCheckpoint(), 0.0f);
  EXPECT_TRUE(r.race.hudBonuses.empty());
  EXPECT_EQ(r.world.sequencer->GetNextCheckpointDistance(), 0.0f);
  r.player.progress = 100.0f;
  EXPECT_EQ(r.world.sequencer->GetCheckpointProgress(), 0.0f);
}

TEST(TrackProgressTest, CheckpointCopiesStandOnTheChunkTheyFallIn) {
  std::vector<ChunkSpec> chunks = Chunks(6);
  chunks[0].length = 500.0f;
  chunks[1].length = 500.0f;
  chunks[2].length = 400.0f;
  chunks[2].lanes = {3, 4};
  // Loading is put off because the checkpoint and its definition must be among the records first.
  Race r(chunks, 3, {}, false);
  r.world.records.push_back(Record("CollectibleDef", "CheckpointDef", {Int("Type", 2), Float("CollectionSize", 3.0f)}));
  r.world.records.push_back(Record("Collectible", "checkpoint", {PathTo("Def", "CheckpointDef")}));
  ASSERT_TRUE(r.world.Load());
  r.world.track.checkpointEntity = r.world.Find<GameEntity>("checkpoint");
  // These values make the sequencer pick c0, c1 and c2 in order, so chunk 2 covers 1000 to 1400 m.
  TrackChunkSequencer::PickRandom().Script({0, 0, 0});
  ASSERT_TRUE(r.world.sequencer->Start(&r.world.track));
  r.world.sequencer->SetBalancing({{500, 10}, {700, 8}});
  TrackChunk* c2 = r.world.Chunk("c2");
  ASSERT_EQ(c2->GetChunkIndex(), 2);
  ASSERT_FLOAT_EQ(c2->GetStartDistance(), 1000.0f);
  // The cursor stands at 1200: chunk 2 takes that checkpoint, not 1900.
  r.world.sequencer->AdvancePlacement();
  // Placement happens when the chunk is switched on, so it is switched off first to make the next
  // call a real change. Copies made up to here are counted apart.
  c2->SetEnabled(false);
  const size_t before = c2->GetSpawnedCopyCount();
  c2->SetEnabled(true);
  EXPECT_EQ(r.world.sequencer->GetNextPlacementDistance(), 1900.0f);
  ASSERT_GE(c2->GetSpawnedCopyCount(), before + 2) << "a copy per lane";
  // With a car 4 m long h is 2, so the checkpoint at 1200 stands 200 + 2 = 202 m into chunk 2,
  // along -Y.
  const float h = r.player.dimensions.y / 2.0f;
  for (size_t i = before; i < c2->GetSpawnedCopyCount(); ++i) {
    const orlet::Entity* copy = c2->GetSpawnedCopies()[i].second;
    EXPECT_NEAR(copy->GetPosition().y, c2->GetPosition().y - (200.0f + h), 0.5f);
    EXPECT_NE(kovo::TypeCast<Collectible>(copy), nullptr);
  }
  // Enabling again places nothing more.
  const size_t placed = c2->GetSpawnedCopyCount();
  // The cursor has moved to 1900, beyond the chunk's end at 1400, so switching it on again finds
  // no checkpoint to place.
  c2->SetEnabled(false);
  c2->SetEnabled(true);
  EXPECT_EQ(c2->GetSpawnedCopyCount(), placed);
}

// A static box of the level's world whose top face lies at top, under (x, y).
kovo::physics::PhysicsRigidBody* AddGround(kovo::physics::PhysicsFactory& factory, float x, float y, float top) {
  kovo::physics::ShapeDef def;
  kovo::physics::ShapeDef::Box box;
  box.width = 2.0f;
  box.length = 20.0f;
  box.height = 1.0f;
  def.AddShape(box);
  def.UpdateBounds();
  kovo::physics::PhysicsRigidBody* body = factory.CreateRigidBody(factory.CreateShape(&def, 0));
  body->SetMotionType(kovo::physics::PhysicsRigidBody::kStatic);
  // The transform sets the middle of the box, which is 1 m high, so it goes half a metre below the
  // wanted top: a top at 1.25 puts the middle at 0.75.
  body->SetTransform(Vec3(x, y, top - 0.5f), Quaternion());
  factory.GetWorld()->AddObject(body);
  return body;
}

TEST(TrackProgressTest, CheckpointCopiesStandWhereBulletsRaysHitTheGround) {
  std::vector<ChunkSpec> chunks = Chunks(6);
  chunks[0].length = 500.0f;
  chunks[1].length = 500.0f;
  chunks[2].length = 400.0f;
  chunks[2].lanes = {3, 4, 5};
  Race r(chunks, 3, {}, false);
  r.world.records.push_back(Record("CollectibleDef", "CheckpointDef", {Int("Type", 2), Float("CollectionSize", 1.0f)}));
  r.world.records.push_back(Record("Collectible", "checkpoint", {PathTo("Def", "CheckpointDef")}));
  ASSERT_TRUE(r.world.Load());
  r.world.track.checkpointEntity = r.world.Find<GameEntity>("checkpoint");
  TrackChunkSequencer::PickRandom().Script({0, 0, 0});
  ASSERT_TRUE(r.world.sequencer->Start(&r.world.track));
  r.world.sequencer->SetBalancing({{500, 10}, {700, 8}});
  TrackChunk* c2 = r.world.Chunk("c2");
  r.world.sequencer->AdvancePlacement();
  // The checkpoint at 1200 lies h past 200 into chunk 2; lane 3 over ground at -0.75, lane 4
  // over ground at 1.25, lane 5 over empty space.
  const float h = r.player.dimensions.y / 2.0f;
  const float y = c2->GetPosition().y - (200.0f + h);
  // The ground must be in the physics world before the chunk is enabled, since the rays are cast
  // at that moment. The 2 m wide boxes are narrower than the 4 m between lanes, so each lies under
  // its own lane and lane 5 stays empty.
  AddGround(r.world.world.level.physics, -4.0f, y, -0.75f);
  AddGround(r.world.world.level.physics, 0.0f, y, 1.25f);
  c2->SetEnabled(false);
  const size_t before = c2->GetSpawnedCopyCount();
  c2->SetEnabled(true);
  ASSERT_EQ(c2->GetSpawnedCopyCount(), before + 3) << "one copy per lane";
  struct Expected {
    float x, z;
  };
  // In lane order 3, 4, 5, as the copies are appended: x is 4 * (slot - 4), z the top of the box
  // hit, or the lane's own height of 0 where nothing is hit.
  const std::vector<Expected> expected = {{-4.0f, -0.75f}, {0.0f, 1.25f}, {4.0f, 0.0f}};
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    const orlet::Entity* copy = c2->GetSpawnedCopies()[before + i].second;
    EXPECT_NEAR(copy->GetPosition().x, expected[i].x, 1e-3f);
    EXPECT_NEAR(copy->GetPosition().y, y, 0.5f);
    EXPECT_NEAR(copy->GetPosition().z, expected[i].z, 1e-3f) << "the hit point, or the lane point over nothing";
  }
}

TEST(TrackProgressTest, TrackDistancesAlongTheLanes) {
  std::vector<ChunkSpec> chunks = Chunks(9);
  const float lengths[] = {400, 400, 400, 400, 300, 500, 200, 400, 400};
  for (size_t i = 0; i < chunks.size(); ++i) {
    chunks[i].length = lengths[i];
    chunks[i].lanes = {3, 4, 5};
  }
  // Gaps in the lanes: chunk 5 has no lane 3 and chunk 6 no lane 4. The cases use them to see
  // which lane the distance is measured on when one of the two is missing.
  chunks[5].lanes = {4, 5};
  chunks[6].lanes = {3, 5};
  Race r(chunks, 7);
  TrackChunkSequencer::PickRandom().Script({0, 0, 0, 0, 0, 0, 0});
  ASSERT_TRUE(r.Start());
  ASSERT_EQ(r.world.Ring(), (std::vector<std::string>{"c0", "c1", "c2", "c3", "c4", "c5", "c6"}));
  // Segments are a quarter of the chunk; A is 30 m into chunk 4 (300 long), B 50 m into chunk 6.
  const auto at = [](int32_t chunk, int32_t lane, int32_t segment, float t) {
    TrackPosition p;
    p.chunk = chunk;
    p.lane = lane;
    p.segment = segment;
    p.t = t;
    return p;
  };
  struct Case {
    const char* why;
    TrackPosition a;
    TrackPosition b;
    bool ok;
    float distance;
  };
  const std::vector<Case> cases = {
      {"the same point", at(4, 4, 1, 0.5f), at(4, 4, 1, 0.5f), true, 0.0f},
      {"chunks 4 to 6 on the central lane's lengths", at(4, 4, 0, 0.4f), at(6, 5, 1, 0.0f), true, 300 + 500 - 30 + 50},
      {"B's lane taken onto A's chunk", at(4, 3, 0, 0.4f), at(4, 5, 2, 0.0f), true, 150 - 30},
      {"A's lane missing in B's chunk", at(4, 3, 0, 0.4f), at(5, 5, 0, 0.0f), true, 300 - 30},
      {"B's lane missing in A's chunk", at(6, 3, 0, 0.0f), at(6, 4, 2, 0.0f), false, 0.0f},
      {"B behind A", at(5, 4, 0, 0.0f), at(4, 4, 0, 0.0f), false, 0.0f},
      {"A ahead on one chunk", at(4, 4, 2, 0.0f), at(4, 4, 1, 0.0f), false, 0.0f},
      {"a chunk not live", at(4, 4, 0, 0.0f), at(9, 4, 0, 0.0f), false, 0.0f},
  };
  // Worked through for chunks 4 to 6: A is at 0.4 of a 75 m segment, so 30 m in, and B at the
  // start of segment 1 of a 200 m chunk, so 50 m in. That leaves 270 m of chunk 4, all 500 m of
  // chunk 5 and 50 m of chunk 6, together 820.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    float distance = -1.0f;
    EXPECT_EQ(r.world.sequencer->GetTrackDistance(c.a, c.b, &distance), c.ok);
    if (c.ok) {
      EXPECT_NEAR(distance, c.distance, 1.0f);
    }
  }
  float distance = -1.0f;
  // Unlike GetTrackDistance, this form answers false for two equal points, yet it still writes 0
  // over the -1.
  EXPECT_FALSE(r.world.sequencer->GetTrackDistanceSameLane(at(4, 4, 1, 0.5f), at(4, 4, 1, 0.5f), &distance));
  EXPECT_EQ(distance, 0.0f);
  EXPECT_TRUE(r.world.sequencer->GetTrackDistanceSameLane(at(4, 4, 0, 0.4f), at(5, 4, 1, 0.0f), &distance));
  // 270 m are left on chunk 4, and segment 1 of the 500 m chunk starts at 125, which makes 395.
  EXPECT_NEAR(distance, 300 - 30 + 125, 1.0f);
}

TEST(TrackProgressTest, RespawnAllPurgesOnceAndRespawnsTheLiveChunks) {
  Race r(Chunks(8), 4);
  ASSERT_TRUE(r.Start());
  r.PassChunk();
  r.RunCycle();
  ASSERT_NE(r.world.sequencer->GetEvictedChunk(), nullptr);
  r.race.trafficRemoved.clear();
  r.world.sequencer->RespawnAll();
  // The list of spawned entities is shared by the chunks, so it is purged once for the whole call
  // and not once per chunk.
  EXPECT_EQ(r.race.purges, 1);
  for (size_t i = 0; i < r.world.sequencer->GetLiveCount(); ++i) {
    const TrackChunk* chunk = r.world.sequencer->GetRingChunk(i);
    EXPECT_TRUE(chunk->IsSpawned());
    EXPECT_TRUE(IsEnabled(chunk));
    EXPECT_EQ(chunk->GetTrafficState(), TrackChunk::kTrafficDone) << "no chunks without traffic: all get traffic";
  }
  // The evicted chunk has left the ring, so the loop above does not cover it, but it must be
  // respawned as well.
  EXPECT_TRUE(r.world.sequencer->GetEvictedChunk()->IsSpawned());
}

TEST(TrackProgressTest, RespawnAllCountsShortChunksTowardsTraffic) {
  struct Case {
    const char* why;
    std::vector<float> lengths;  // of the four chunks of the ring, oldest first
    std::vector<bool> traffic;
  };
  // Three chunks without traffic in a ring of four: chunk i gets traffic while i < 4 + s - 3,
  // s counting the earlier chunks shorter than 300.
  const std::vector<Case> cases = {
      {"no short chunk: the oldest alone", {400, 400, 400, 400}, {true, false, false, false}},
      {"300 is not short", {300, 300, 300, 300}, {true, false, false, false}},
      {"one short chunk lets the next have traffic", {200, 400, 400, 400}, {true, true, false, false}},
      {"two short chunks", {200, 250, 400, 400}, {true, true, true, false}},
      {"a short chunk counts only for the chunks after it", {400, 400, 400, 200}, {true, false, false, false}},
  };
  // Traced for 200, 250, 400, 400: chunk 0 has 0 < 1, chunk 1 has 1 < 2, chunk 2 has 2 < 3, and
  // chunk 3 has 3 < 3, which fails. In the last case the short chunk comes at the end, so s is
  // still 0 for each chunk and chunk 0 alone gets traffic.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // One chunk of each type 0 to 3, picked in turn by the design's steps; two that never fit.
    std::vector<ChunkSpec> chunks = Chunks(6);
    for (size_t i = 0; i < chunks.size(); ++i) {
      // Type 7 appears in no design step, so c4 and c5 stay out of the ring and the order below is
      // fixed.
      chunks[i].type = static_cast<int32_t>(i < 4 ? i : 7);
      if (i < 4) chunks[i].length = c.lengths[i];
    }
    Race r(chunks, 4, {}, false);
    // The record serves here just as a carrier for the parameter; SetGlobalParams hands it to the
    // level before the race starts.
    r.world.records.push_back(Record("CollectibleDef", "tuning", {Int("ChunksWithoutTraffic", 3)}));
    // Race was built without loading, so the flag has to be set by hand or Start() would return
    // false.
    r.loaded = r.world.Load();
    ASSERT_TRUE(r.loaded);
    r.world.world.level.SetGlobalParams(r.world.Find<GameEntity>("tuning"));
    r.mission.steps = {{0, 0.0f, 10.0f, 0}, {1, 0.0f, 10.0f, 0}, {2, 0.0f, 10.0f, 0}, {3, 0.0f, 10.0f, 0}};
    ASSERT_TRUE(r.Start());
    ASSERT_EQ(r.world.Ring(), (std::vector<std::string>{"c0", "c1", "c2", "c3"}));
    r.world.sequencer->RespawnAll();
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(r.world.sequencer->GetRingChunk(i)->GetTrafficState() == TrackChunk::kTrafficDone, c.traffic[i])
          << "chunk " << i;
    }
  }
}

}  // namespace
