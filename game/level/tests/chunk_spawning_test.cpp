/*
 * Spawns the contents of track chunks under scripted percent rolls and checks what appears:
 * obstacles, pickup copies, police cars and traffic. Typically a test fixes the tier, builds a
 * small world from records, queues values with ScriptRolls, calls SpawnEntities or SpawnTraffic,
 * and then inspects flags, the chunk's copy list or the race and traffic doubles. The queue is
 * read in order, so the scripted values must follow the order in which the spawning code draws
 * them, entities before cars. The last test instead starts the sequencer on a whole ring and
 * measures how far traffic is moved.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "game/level/breakable.h"
#include "game/level/collectible.h"
#include "game/level/game_level.h"
#include "game/level/tests/spawn_world.h"

namespace {

using namespace track_test;

// An entity spawns when its roll is below the chance, a car when its roll is at most the chance.
// With chance 50, a roll of 49 spawns both, 50 spawns only the car and 51 spawns neither.
TEST(ChunkSpawningTest, EntityChancesAreStrictCarChancesInclusive) {
  struct Case {
    float chance;
    int32_t roll;
    bool entity;
    bool car;
  };
  const std::vector<Case> cases = {
      {50, 1, true, true},   {50, 49, true, true},  {50, 50, false, true}, {50, 51, false, false},
      {99, 98, true, true},  {99, 99, false, true}, {100, 99, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("chance " + std::to_string(c.chance) + " roll " + std::to_string(c.roll));
    FixedTier tier(1);
    // The entity and the car slot sit in separate tier 1 lists with the same chance, so one case
    // tests both comparisons.
    SpawnWorld w({Placeholders("GameEntities_Tier1", {{"u", c.chance}}), CarPlaceholders("CarEntities_Tier1", {{"slot", c.chance}})},
                 {Obstacle("u", 200), At(Record("marker", "slot"), Vec3(0, -300, 0))});
    ASSERT_TRUE(w.loaded);
    TestTraffic traffic;
    w.race.listAccepts = true;
    w.chunk0->SetChunkIndex(1);
    // SpawnEntities draws the first value for u, SpawnTraffic the second for the slot.
    TrackChunkSequencer::ScriptRolls({c.roll, c.roll});
    EXPECT_TRUE(w.chunk0->SpawnEntities(0.0f, 0, TrackChunkSequencer::kFullSpawn));
    EXPECT_EQ(w.Spawned("u"), c.entity);
    // A failed entity must also be hidden, not merely skipped, since the chunk may already show
    // the entities of its tier.
    if (!c.entity) {
      EXPECT_FALSE(w.world->Find<GameEntity>("u")->HasFlag(orlet::DataEntity::FlagVisible));
    }
    EXPECT_TRUE(w.chunk0->SpawnTraffic(0.0f, 0, TrackChunkSequencer::kFullSpawn));
    EXPECT_EQ(traffic.created, c.car ? 1 : 0);
  }
}

// u shares the list, the chance and the roll with the ramp as a control: 99 against 30 has to hide
// u and still leave the ramp visible and enabled.
TEST(ChunkSpawningTest, StuntInitiatorsIgnoreTheirChance) {
  struct Case {
    const char* why;
    float chance;
    int32_t roll;
  };
  const std::vector<Case> cases = {
      {"a chance of 0", 0.0f, 1},
      {"a roll above the chance", 30.0f, 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FixedTier tier(1);
    SpawnWorld w({Placeholders("GameEntities_Tier1", {{"u", c.chance}, {"ramp", c.chance}})},
                 {Obstacle("u", 200),
                  Record("StuntInitiatorDef", "RampDef",
                         {solid_test::Text("Model", "box.pig"), Int("CollisionShape", 0), Int("CollisionMaterial", 3)}),
                  At(Record("StuntInitiator", "ramp", {PathTo("Def", "RampDef")}), Vec3(0, -250, 0))});
    ASSERT_TRUE(w.loaded);
    auto* ramp = w.world->Find<GameEntity>("ramp");
    ASSERT_NE(ramp, nullptr);
    // Both flags are raised first, so the checks at the end fail if a lost roll clears them.
    ramp->SetVisible(true);
    ramp->SetEnabled(true);
    // Two failing values, enough for one per placeholder, so the ramp cannot stay on through a
    // lucky roll.
    TrackChunkSequencer::ScriptRolls({c.roll, c.roll});
    EXPECT_TRUE(w.chunk0->SpawnEntities(0.0f, 0, TrackChunkSequencer::kFullSpawn));
    EXPECT_FALSE(w.world->Find<GameEntity>("u")->HasFlag(orlet::DataEntity::FlagVisible)) << "the obstacle's roll failed";
    EXPECT_TRUE(ramp->HasFlag(orlet::DataEntity::FlagVisible)) << "the initiator stays whatever the roll";
    EXPECT_TRUE(ramp->HasFlag(orlet::DataEntity::FlagEnabled));
  }
}

// Obstacles of a released chunk must leave the level's autoList, or they would be switched on
// again without their chunk. Tier 0 reaches the obstacle by a direct path, tier 1 through a
// placeholder, and the release has to cover both.
TEST(ChunkSpawningTest, ReleaseTakesEveryTiersEntitiesOffTheAutoActivatedList) {
  struct Case {
    const char* why;
    int32_t tier;
  };
  const Case cases[] = {
      {"a tier 0 obstacle", 0},
      {"the target of a tier 1 placeholder", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FixedTier tier(c.tier);
    SpawnWorld w({c.tier == 0 ? Paths("Entities", {"u"}) : Placeholders("GameEntities_Tier1", {{"u", 100}})},
                 {Obstacle("u", 200)});
    ASSERT_TRUE(w.loaded);
    auto* obstacle = kovo::TypeCast<AutoActivatedEntity>(w.world->Find<GameEntity>("u"));
    ASSERT_NE(obstacle, nullptr);
    // Searches the live list at each call, so the same check serves before and after the release.
    const auto listed = [&] {
      const auto& list = w.world->world.level.autoList;
      return std::find(list.begin(), list.end(), obstacle) != list.end();
    };
    TrackChunkSequencer::ScriptRolls({1});
    w.chunk0->SpawnEntities(0.0f, 0, TrackChunkSequencer::kFullSpawn);
    // Without this step the last check would also pass for an obstacle that had never been listed.
    ASSERT_TRUE(listed()) << "the spawned obstacle is auto-activated";
    w.chunk0->ReleaseSpawned();
    EXPECT_FALSE(listed()) << "a released chunk's obstacle must not come back by auto-activation";
  }
}

// The roll picks the kind by ranges: 1 to 39 Nitro, 40 to 69 Fuel, 70 to 89 ElectricPulse, 90 to
// 94 Rage, and 95 to 99 Nitro again. The cases sit on both sides of each border, so a border that
// shifts by one is noticed.
TEST(ChunkSpawningTest, RandomPickupsFollowTheShares) {
  // The level's default tier would leave tier 0 unused.
  FixedTier tier(0);
  struct Case {
    int32_t roll;
    const char* definition;
  };
  const std::vector<Case> cases = {{1, "Nitro"},          {39, "Nitro"}, {40, "Fuel"},  {69, "Fuel"}, {70, "ElectricPulse"},
                                   {89, "ElectricPulse"}, {90, "Rage"},  {94, "Rage"},  {95, "Nitro"}, {99, "Nitro"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.roll);
    SpawnWorld w({Paths("Entities", {"pickup"})}, {At(Record("Collectible", "pickup", {PathTo("Def", "RandomDef")}), Vec3(0, -200, 0))});
    ASSERT_TRUE(w.loaded);
    // The entity's own roll, then the pickup's.
    TrackChunkSequencer::ScriptRolls({1, c.roll});
    w.chunk0->SpawnEntities(0.0f, 0, TrackChunkSequencer::kFullSpawn);
    EXPECT_EQ(w.CopyDefinitions(), (std::vector<std::string>{c.definition}));
    // The recorded pickup is a template. Spawning makes a copy of it and lists the two as a pair,
    // template first.
    ASSERT_EQ(w.chunk0->GetSpawnedCopyCount(), 1u);
    const orlet::Entity* copy = w.chunk0->GetSpawnedCopies()[0].second;
    EXPECT_NEAR(copy->GetPosition().y, -200.0f, 1e-3f);
    // The copy keeps the template's name although the roll chose its definition. The race
    // remembers collected pickups by that name, so a copy with another name would come back after
    // being collected.
    EXPECT_EQ(kovo::TypeCast<Collectible>(copy)->GetTemplateName(), kovo::String("pickup"));
  }
}

// A fixed kind needs just the entity's roll, while a random one draws a second to choose the kind,
// here 50 for Fuel. Both ways of building the copy must hand over the animation.
TEST(ChunkSpawningTest, PickupCopiesCarryTheTemplatesAnimation) {
  // The level's default tier would leave tier 0 unused.
  FixedTier tier(0);
  struct Case {
    const char* why;
    const char* definition;
    std::vector<int32_t> rolls;  // the entity's own roll, then the random pickup's
  };
  const Case cases[] = {
      {"a pickup of a fixed kind", "Fuel", {1}},
      {"a random pickup", "RandomDef", {1, 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    SpawnWorld w({Paths("Entities", {"pickup"})},
                 {At(Record("Collectible", "pickup", {PathTo("Def", c.definition)}), Vec3(0, -200, 0))});
    ASSERT_TRUE(w.loaded);
    auto* pickup = w.world->Find<orlet::Entity>("pickup");
    ASSERT_NE(pickup, nullptr);
    orlet::AnimationPlayback spin;
    spin.start = 3;
    spin.loop = 1;
    // Set after the load and before the spawn, so the copy can only get it from the template's
    // state at spawn time and not from the record.
    pickup->SetAnimation(kovo::String("spin"), spin);
    TrackChunkSequencer::ScriptRolls(c.rolls);
    w.chunk0->SpawnEntities(0.0f, 0, TrackChunkSequencer::kFullSpawn);
    ASSERT_EQ(w.chunk0->GetSpawnedCopyCount(), 1u);
    const orlet::Entity* copy = w.chunk0->GetSpawnedCopies()[0].second;
    EXPECT_EQ(copy->GetAnimationName(), kovo::String("spin"));
    EXPECT_EQ(copy->GetAnimationParams(), spin);
  }
}

// A kind whose definition is not in the level is replaced by Nitro. When Nitro is missing too, the
// pickup is left out.
TEST(ChunkSpawningTest, MissingPickupDefinitionsFallBackToNitro) {
  // The level's default tier would leave tier 0 unused.
  FixedTier tier(0);
  const Record pickup = At(Record("Collectible", "pickup", {PathTo("Def", "RandomDef")}), Vec3(0, -200, 0));
  {
    SpawnWorld w({Paths("Entities", {"pickup"})}, {pickup}, {"Nitro", "Fuel", "ElectricPulse"});
    ASSERT_TRUE(w.loaded);
    // 92 lies in the Rage range, and this world has no Rage definition, so Nitro takes its place.
    TrackChunkSequencer::ScriptRolls({1, 92});
    w.chunk0->SpawnEntities(0.0f, 0, TrackChunkSequencer::kFullSpawn);
    EXPECT_EQ(w.CopyDefinitions(), (std::vector<std::string>{"Nitro"}));
  }
  {
    SpawnWorld w({Paths("Entities", {"pickup"})}, {pickup}, {"Fuel"});
    ASSERT_TRUE(w.loaded);
    // 10 selects Nitro itself. Fuel is the one definition present, and it must not serve as a
    // substitute.
    TrackChunkSequencer::ScriptRolls({1, 10});
    w.chunk0->SpawnEntities(0.0f, 0, TrackChunkSequencer::kFullSpawn);
    EXPECT_TRUE(w.CopyDefinitions().empty()) << "no Nitro: no pickup";
  }
}

// A crate and its pickup son count as one candidate, so the range 0 to 1 spawns both and
// completes. At chance 100 the crate passes with 60, 45 makes the son Fuel, and the car passes
// with 60. At chance 50 the crate fails with 60 and its son draws nothing, so the next 60 goes to
// the car, which fails as well.
TEST(ChunkSpawningTest, OneSliceSpawnsAPlaceholderWithItsSons) {
  struct Case {
    const char* why;
    float chance;
    // The crate's roll, the pickup's kind when the crate spawns (40-69: Fuel), the car's roll.
    std::vector<int32_t> rolls;
    std::vector<std::string> copies;  // definitions of the copies, "" for the crate
    int cars;
  };
  const Case cases[] = {
      {"the roll passes: the crate, its pickup son and the car", 100.0f, {60, 45, 60}, {"", "Fuel"}, 1},
      {"the roll fails: neither the crate nor its son, no car", 50.0f, {60, 60}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FixedTier tier(1);
    SpawnWorld w(HeavySliceFields(c.chance), HeavySliceRecords());
    ASSERT_TRUE(w.loaded);
    TestTraffic traffic;
    TrackChunkSequencer::ScriptRolls(c.rolls);
    EXPECT_TRUE(w.chunk0->SpawnEntities(0.0f, 0, 1)) << "one candidate: complete in the first slice";
    EXPECT_EQ(w.CopyDefinitions(), c.copies);
    // Copies are listed parent before son: index 0 is the crate, index 1 its pickup. After a
    // failed roll the list is empty and must not be indexed.
    if (!c.copies.empty()) {
      const auto& [source, copy] = w.chunk0->GetSpawnedCopies()[0];
      EXPECT_EQ(source, w.world->Find<orlet::Entity>("crate"));
      const Breakable* crate = kovo::TypeCast<Breakable>(copy);
      ASSERT_NE(crate, nullptr);
      EXPECT_NE(crate->GetModel(), nullptr) << "the copy is built as its template";
      EXPECT_EQ(kovo::TypeCast<Collectible>(w.chunk0->GetSpawnedCopies()[1].second)->GetTemplateName(),
                kovo::String("pickup"));
    }
    EXPECT_TRUE(w.chunk0->SpawnTraffic(0.0f, 0, 1));
    EXPECT_EQ(traffic.created, c.cars);
    // This runs for the failed roll too: releasing a chunk that has no copies is valid.
    w.chunk0->ReleaseSpawned();
    EXPECT_EQ(w.chunk0->GetSpawnedCopyCount(), 0u);
  }
}

// The first call draws the rolls of all candidates, whatever range it is given: a gets 10 and b
// gets 90 against a chance of 50. So b goes off at once, although its own slice comes with the
// second call; otherwise it would stay in view until then.
TEST(ChunkSpawningTest, AFailedRollSwitchesItsEntityOffWhateverTheSlice) {
  FixedTier tier(1);
  SpawnWorld w({Placeholders("GameEntities_Tier1", {{"a", 50}, {"b", 50}})}, {Obstacle("a", 150), Obstacle("b", 200)});
  ASSERT_TRUE(w.loaded);
  // The chunk shows the entities of its tier before their slices come.
  w.chunk0->SetVisible(false);
  w.chunk0->SetVisible(true);
  w.chunk0->SetEnabled(true);
  auto* b = w.world->Find<GameEntity>("b");
  ASSERT_NE(b, nullptr);
  ASSERT_TRUE(b->HasFlag(orlet::DataEntity::FlagVisible));
  TrackChunkSequencer::ScriptRolls({10, 90});
  EXPECT_FALSE(w.chunk0->SpawnEntities(0.0f, 0, 1)) << "two candidates: the first slice is not the last";
  EXPECT_TRUE(w.Spawned("a"));
  EXPECT_FALSE(b->HasFlag(orlet::DataEntity::FlagVisible)) << "b's roll failed on the first call";
  EXPECT_FALSE(b->HasFlag(orlet::DataEntity::FlagEnabled));
  // The range 1 to 2 reaches the last candidate, so the spawn is complete even though b has
  // nothing to show.
  EXPECT_TRUE(w.chunk0->SpawnEntities(0.0f, 1, 2));
  EXPECT_FALSE(w.Spawned("b"));
}

// Spreading a spawn over several calls must give the same entities, the same number of rolls and
// the same police cars as a single call. Against a chance of 50, the rolls 10, 90 and 10 keep a
// and d and drop b.
TEST(ChunkSpawningTest, SlicesAndAFullSpawnGiveOneSet) {
  FixedTier tier(1);
  // Each mode gets a fresh world, because a chunk that has completed its spawn adds nothing when
  // asked again.
  const auto make = [] {
    return std::make_unique<SpawnWorld>(
        std::vector<Field>{Placeholders("GameEntities_Tier1", {{"a", 50}, {"b", 50}, {"d", 50}}),
                           Paths("policeCarMarkers", {"police1", "police2"})},
        std::vector<Record>{Obstacle("a", 150), Obstacle("b", 200), Obstacle("d", 250),
                            At(Record("marker", "police1"), Vec3(0, -120, 0)), At(Record("marker", "police2"), Vec3(0, -220, 0))});
  };
  const std::vector<int32_t> rolls = {10, 90, 10, 77};
  for (bool sliced : {false, true}) {
    SCOPED_TRACE(sliced ? "a candidate per call" : "all at once");
    auto w = make();
    ASSERT_TRUE(w->loaded);
    w->chunk0->SetChunkIndex(2);
    TrackChunkSequencer::ScriptRolls(rolls);
    // The calls cover 0 to 1, 1 to 2 and 2 to 3, and the third reports completion while step is
    // still 2. A candidate that failed its roll uses up its slice all the same. The limit of 10
    // ends the loop if completion never comes.
    if (sliced) {
      int32_t step = 0;
      while (!w->chunk0->SpawnEntities(0.0f, step, step + 1)) ASSERT_LT(++step, 10);
      EXPECT_EQ(step, 2);
    } else {
      EXPECT_TRUE(w->chunk0->SpawnEntities(0.0f, 0, TrackChunkSequencer::kFullSpawn));
    }
    EXPECT_TRUE(w->Spawned("a"));
    EXPECT_FALSE(w->Spawned("b"));
    EXPECT_TRUE(w->Spawned("d"));
    EXPECT_FALSE(w->world->Find<GameEntity>("b")->HasFlag(orlet::DataEntity::FlagVisible));
    EXPECT_EQ(w->race.police.size(), 2u) << "police cars once";
    // These 36 characters name the car's definition and visual; whatever follows them in the
    // recorded text is not compared.
    EXPECT_EQ(w->race.police[0].substr(0, 36), "CarDef_PoliceCar|CarVisual_PoliceCar");
    // Each roll was drawn once: the next one is the fourth scripted value.
    EXPECT_EQ(TrackChunkSequencer::RollPercent(), 77);
    // Again (the sequencer marks a completed spawn): nothing more.
    EXPECT_TRUE(w->chunk0->SpawnEntities(0.0f, 0, TrackChunkSequencer::kFullSpawn));
    EXPECT_EQ(w->race.police.size(), 2u);
  }
}

// Without the central lane the police marker is passed over, and that does not hold up the spawn:
// SpawnEntities still reports completion.
TEST(ChunkSpawningTest, PoliceNeedTheCentralLane) {
  // The level's default tier would leave tier 0 unused.
  FixedTier tier(0);
  ChunkSpec chunk;
  chunk.name = "c0";
  // The marker record itself is valid, so an empty police list comes from the lanes and not from a
  // path that leads nowhere.
  chunk.lanes = {3};
  chunk.fields = {Paths("policeCarMarkers", {"police1"})};
  TrackWorld world({chunk, Named("c1")});
  world.records.push_back(At(Record("marker", "police1"), Vec3(0, -120, 0)));
  ASSERT_TRUE(world.Load());
  TestRace race;
  // The sequencer is not started in this test, so the chunk is held by hand.
  world.Chunk("c0")->SetHeld();
  EXPECT_TRUE(world.Chunk("c0")->SpawnEntities(0.0f, 0, TrackChunkSequencer::kFullSpawn));
  EXPECT_TRUE(race.police.empty());
}

// With a minimum of 100, an obstacle 50 along the chunk with index 0 is skipped and the spawn
// still counts as complete. At 150, or in the chunk with index 3, it appears. The empty range 0 to
// 0 reports an incomplete spawn, because its one candidate is still waiting.
TEST(ChunkSpawningTest, FirstChunkKeepsItsStartClearAndEmptyRangesSpawnNothing) {
  // The level's default tier would leave tier 0 unused.
  FixedTier tier(0);
  struct Case {
    const char* why;
    int32_t chunkIndex;
    float along;
    int32_t first;
    int32_t end;
    bool spawned;
    bool complete;
  };
  const std::vector<Case> cases = {
      {"near the start of the first chunk", 0, 50, 0, 1000, false, true},
      {"past the clear stretch", 0, 150, 0, 1000, true, true},
      {"near the start of a later chunk", 3, 50, 0, 1000, true, true},
      {"an empty range rolls but spawns nothing", 3, 50, 0, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    SpawnWorld w({Paths("Entities", {"u"})}, {Obstacle("u", c.along)});
    ASSERT_TRUE(w.loaded);
    w.chunk0->SetChunkIndex(c.chunkIndex);
    // The 1 is for the entity, and the 55 is read back at the end of the case. Finding it there
    // shows that one roll was drawn, even where the entity was skipped or the range was empty.
    TrackChunkSequencer::ScriptRolls({1, 55});
    const float minimum = TrackChunkSequencer::GetTuning("MinDistanceWithoutEntities", 0.0f);
    // The fallback passed above is 0, so this shows that the tuning value was really found.
    ASSERT_EQ(minimum, 100.0f);
    EXPECT_EQ(w.chunk0->SpawnEntities(minimum, c.first, c.end), c.complete);
    EXPECT_EQ(w.Spawned("u"), c.spawned);
    EXPECT_EQ(TrackChunkSequencer::RollPercent(), 55) << "one roll per entity";
  }
}

// A pickup whose name is in the race's collected list is passed over, at the first spawn and again
// after a release and a reset. No rolls are scripted, so the result has to hold whatever is drawn.
TEST(ChunkSpawningTest, CollectedPickupsAreNotSpawnedAgain) {
  // The level's default tier would leave tier 0 unused.
  FixedTier tier(0);
  SpawnWorld w({Paths("Entities", {"pickup", "other"})},
               {At(Record("Collectible", "pickup", {PathTo("Def", "Fuel")}), Vec3(0, -200, 0)),
                At(Record("Collectible", "other", {PathTo("Def", "Fuel")}), Vec3(0, -250, 0))});
  ASSERT_TRUE(w.loaded);
  w.race.collected.push_back(kovo::String("pickup"));
  w.chunk0->SpawnEntities(0.0f, 0, TrackChunkSequencer::kFullSpawn);
  ASSERT_EQ(w.chunk0->GetSpawnedCopyCount(), 1u);
  EXPECT_EQ(w.chunk0->GetSpawnedCopies()[0].first, w.world->Find<orlet::Entity>("other"));
  // A release destroys the copies (ASan checks that nothing is left or freed twice).
  w.chunk0->ReleaseSpawned();
  EXPECT_EQ(w.chunk0->GetSpawnedCopyCount(), 0u);
  // After the reset the chunk spawns anew. The race's collected list is untouched, so just one of
  // the two pickups returns.
  w.chunk0->ResetSpawnState();
  w.chunk0->SpawnEntities(0.0f, 0, TrackChunkSequencer::kFullSpawn);
  EXPECT_EQ(w.chunk0->GetSpawnedCopyCount(), 1u);
}

// Hiding a track chunk destroys its copies, while disabling keeps them, so it can be enabled again
// without a new spawn. A background chunk differs: it drops its copies in both cases.
TEST(ChunkSpawningTest, HidingAChunkDestroysItsCopiesSwitchingItOffKeepsThem) {
  struct Case {
    const char* why;
    bool hide;
    size_t copiesLeft;
  };
  const Case cases[] = {
      {"hidden: the copies go with the chunk", true, 0},
      {"switched off: the copies stay for the next switch on", false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FixedTier tier(0);
    SpawnWorld w({Paths("Entities", {"pickup"})}, {At(Record("Collectible", "pickup", {PathTo("Def", "Fuel")}), Vec3(0, -200, 0))});
    ASSERT_TRUE(w.loaded);
    w.chunk0->SetVisible(true);
    w.chunk0->SetEnabled(true);
    w.chunk0->SpawnEntities(0.0f, 0, TrackChunkSequencer::kFullSpawn);
    ASSERT_EQ(w.chunk0->GetSpawnedCopyCount(), 1u);
    // In the hidden case this pointer outlives the copy. After the hide it is compared as an
    // address and not dereferenced.
    auto* copy = kovo::TypeCast<GameEntity>(w.chunk0->GetSpawnedCopies()[0].second);
    ASSERT_NE(copy, nullptr);
    const bool activated = std::find(w.world->world.level.autoList.begin(), w.world->world.level.autoList.end(),
                                     kovo::TypeCast<AutoActivatedEntity>(copy)) != w.world->world.level.autoList.end();
    ASSERT_TRUE(activated) << "the copy is auto-activated";
    if (c.hide) {
      w.chunk0->SetVisible(false);
    } else {
      w.chunk0->SetEnabled(false);
    }
    EXPECT_EQ(w.chunk0->GetSpawnedCopyCount(), c.copiesLeft);
    if (c.hide) {
      // Destroyed (ASan): the level no longer lists it.
      for (AutoActivatedEntity* listed : w.world->world.level.autoList) EXPECT_NE(static_cast<GameEntity*>(listed), copy);
    }
    // Whatever is left goes with the release.
    w.chunk0->ReleaseSpawned();
    EXPECT_EQ(w.chunk0->GetSpawnedCopyCount(), 0u);
  }
}

// Traffic is shifted back by the distance it would drive until the player reaches it. At 72 km/h,
// which is 20 m/s, the 500 m take 25 s, and a car at 10 m/s covers 250 m in that time, hence -250.
// A standing player gives no usable time, so the car stays where it is.
TEST(ChunkSpawningTest, TrafficIsMovedBackByItsTimeToReach) {
  FixedTier tier(0);
  struct Case {
    const char* why;
    bool player;
    bool placed;  // the player's car has its place on the track
    float playerKmh;
    bool refined;
    float offset;
    bool kept;
    float expectedMove;  // 0: not moved
  };
  // The car slot of chunk c1 lies 500 m ahead of the player: chunk 0 and 100 m into chunk 1.
  const std::vector<Case> cases = {
      {"the player standing", true, true, 0.0f, false, 0.0f, true, 0.0f},
      {"the player driving 72 km/h, the car 10 m/s", true, true, 72.0f, false, 0.0f, true, -250.0f},
      {"the player not on the track yet: timed from the track's start", true, false, 72.0f, false, 0.0f, true, -250.0f},
      {"no player: the distance cannot be measured", false, false, 0.0f, false, 0.0f, false, 0.0f},
      {"refined timing, standing", true, true, 0.0f, true, 10.0f, true, 0.0f},
      {"refined timing, driving", true, true, 72.0f, true, 100.0f, true, -(10.0f * (400.0f / 20.0f + 25.0f / 300.0f))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::vector<ChunkSpec> chunks = Chunks(6);
    chunks[1].fields = {Paths("Cars", {"slot"})};
    TrackWorld world(chunks);
    // Positions along a chunk run towards negative y, so -100 is 100 m past the start of c1.
    world.records.push_back(At(Record("marker", "slot"), Vec3(0, -100, 0)));
    ASSERT_TRUE(world.Load());
    TestMission mission;
    TestRace race;
    race.listAccepts = true;
    TestRacer player;
    player.speed = c.playerKmh;
    if (c.player) race.player = &player;
    if (c.placed) player.PlaceOn(0, 0.0f);
    // Has to exist and be set up before Start, which spawns the traffic of the ring by itself.
    TestTraffic traffic;
    traffic.refined = c.refined;
    traffic.offset = c.offset;
    world.track.numChunks = 3;
    // Scripted picks fix the order c0, c1, c2. In another order the slot would not lie 500 m ahead
    // and the expected moves would not hold.
    TrackChunkSequencer::PickRandom().Script({0, 0, 0});
    ASSERT_TRUE(world.sequencer->Start(&world.track));
    ASSERT_EQ(world.Ring(), (std::vector<std::string>{"c0", "c1", "c2"}));
    EXPECT_EQ(traffic.created, 1);
    if (c.expectedMove == 0.0f) {
      EXPECT_TRUE(traffic.moves.empty());
    } else {
      ASSERT_EQ(traffic.moves.size(), 1u);
      EXPECT_TRUE(std::isfinite(traffic.moves[0]));
      // The refined driving case comes to 10 * (20 + 0.083), about 200.8 m. The tolerance of 0.5
      // is narrow enough to notice a loss of the 25/300 term, which is worth 0.83 m.
      EXPECT_NEAR(traffic.moves[0], c.expectedMove, 0.5f);
    }
    // The car is created in each case. Without a player it is destroyed again instead of being
    // listed.
    EXPECT_EQ(race.listed.size(), c.kept ? 1u : 0u);
    EXPECT_EQ(traffic.destroyed, c.kept ? 0 : 1);
    // Cars that the race accepted are left to this test to delete, and the list is then emptied so
    // that it holds no stale pointers.
    for (GameEntity* entity : race.listed) delete entity;
    race.listed.clear();
  }
}

}  // namespace
