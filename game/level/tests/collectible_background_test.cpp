/*
 * Checks pickups and background chunks on small levels built from records. PickupWorld surrounds
 * one pickup with a race, a mission and a player car that record its effects, and its tests hold
 * the pickup and call OnEnter directly. BackgroundWorld loads one background with members and
 * possible anchors, and its tests then move, spawn, hide or destroy it. The background tests also
 * depend on state outside the fixture, namely the fallback level settings and the sequencer's
 * registries, so the settings must be in place before the load and a background must unregister
 * when it is destroyed.
 */
#include <json/json.h>
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "game/level/background_chunk.h"
#include "game/level/collision_entity.h"
#include "game/level/collectible.h"
#include "engine/anim/animation_mgr.h"
#include "engine/anim/tests/anim_file_writer.h"
#include "engine/scene/model.h"
#include "engine/scene/tests/scene_fixtures.h"
#include "game/level/deco.h"
#include "game/level/tests/level_test_support.h"
#include "game/level/tests/track_fixture.h"

namespace {

using namespace track_test;
using orlet::test::ParamWriter;
namespace element = orlet::test::element;

// A pickup of one kind on an otherwise empty level, with the race, mission and player car.
struct PickupWorld {
  // Without withDef the Def path leads to a marker, so it names an entity of the wrong type rather
  // than nothing at all. The outcome of the load is kept in loaded for the tests to check, because
  // gtest's ASSERT macros cannot be used in a constructor.
  explicit PickupWorld(int32_t kind, bool withDef = true) {
    records.push_back(Record("CollectibleDef", "def", {Int("Type", kind), Float("CollectionSize", 3.0f),
                                                       solid_test::Text("PickupSound", "snd_pickup")}));
    records.push_back(At(Record("Collectible", "pickup", {PathTo("Def", withDef ? "def" : "missing")}), Vec3(0, -20, 0)));
    records.push_back(Record("marker", "missing"));
    loaded = world.Load(records);
    // The race holds the addresses of two other members, so a copied PickupWorld would still refer
    // to the original's car and configuration.
    race.player = &player;
    race.config = &config;
    pickup = world.Find<Collectible>("pickup");
  }

  solid_test::SolidWorld world;
  std::vector<Record> records;
  TestRace race;
  TestMission mission;
  TestRacer player;
  // A small coin is worth 25. The gold amount is text instead of a number and has to read as 0.
  Json::Value config = ParseJson(R"({"stuntsIncomes":{"coinSmall":{"softCurrency":25},"gold":{"hardCurrency":"lots"}}})");
  Collectible* pickup = nullptr;
  bool loaded = false;
};

// Enters one pickup of each kind from 0 to 16 and compares the calls on the car with the mission's
// totals. Kinds without a call, coins or points must still end up collected.
TEST(CollectibleTest, EachKindHasItsEffect) {
  struct Case {
    int32_t kind;
    std::vector<std::string> calls;
    double coins;
    float points;
  };
  const std::vector<Case> cases = {
      {0, {}, 25.0, 0.0f},           {1, {"Nitro"}, 0, 0},     {2, {}, 0, 0},          {3, {"Wrench"}, 0, 0},
      {4, {"Pulse"}, 0, 0},          {5, {"Rage"}, 0, 0},      {6, {}, 0, 0},          {7, {}, 0, 0},
      {8, {"Fuel"}, 0, 0},           {9, {"Special"}, 0, 0},   {10, {}, 0, 0},         {11, {"Count7"}, 0, 0},
      {12, {"SpeedLoss"}, 0, 0},     {13, {"BigNitro"}, 0, 0}, {14, {"SmallNitro"}, 0, 0}, {15, {}, 0, 3.0f},
      {16, {}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.kind));
    PickupWorld w(c.kind);
    ASSERT_TRUE(w.loaded);
    // Once held, a pickup with a definition has its trigger volume. OnEnter is then called by
    // hand, with no physics step.
    w.pickup->SetHeld();
    ASSERT_NE(w.pickup->GetVolume(), nullptr);
    w.pickup->OnEnter(&w.player);
    EXPECT_EQ(w.player.calls, c.calls);
    EXPECT_EQ(w.mission.coins, c.coins);
    EXPECT_EQ(w.mission.cash, 0.0) << "gold that is not a number is 0";
    EXPECT_EQ(w.mission.points, c.points);
    // Recorded once, under the template's name, which is what chunk spawning compares when it
    // decides whether to leave a pickup out.
    EXPECT_EQ(w.race.collected, (std::vector<kovo::String>{w.pickup->GetTemplateName()}));
    EXPECT_TRUE(w.pickup->IsCollected());
    EXPECT_EQ(w.pickup->IsDrawn(), c.kind == 16) << "only a speed trap stays drawn";
  }
}

// An enter collects only if the car is the player's, the pickup has not been collected yet and the
// nitro ladder is not waiting. A refused enter leaves the pickup uncollected, so it stays
// available.
TEST(CollectibleTest, OnlyTheWaitingFreePlayerCarCollectsOnce) {
  struct Case {
    const char* why;
    bool otherRacer;
    bool ladderWaiting;
    int enters;
    size_t calls;
  };
  const std::vector<Case> cases = {
      {"the player once", false, false, 1, 1},
      {"a second enter does nothing", false, false, 2, 1},
      {"another racer", true, false, 1, 0},
      {"the nitro ladder waits", false, true, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    PickupWorld w(CollectibleDef::kNitro);
    ASSERT_TRUE(w.loaded);
    w.pickup->SetHeld();
    w.race.ladderWaiting = c.ladderWaiting;
    TestRacer other;
    other.SetPlayer(false);
    for (int i = 0; i < c.enters; ++i) w.pickup->OnEnter(c.otherRacer ? &other : &w.player);
    // Adding up the calls of both cars also catches an effect that reaches the wrong one.
    EXPECT_EQ(w.player.calls.size() + other.calls.size(), c.calls);
    EXPECT_EQ(w.pickup->IsCollected(), c.calls > 0);
  }
}

TEST(CollectibleTest, SpeedTrapFlashesWhenBeaten) {
  for (bool beaten : {false, true}) {
    SCOPED_TRACE(beaten);
    PickupWorld w(CollectibleDef::kSpeedTrap);
    ASSERT_TRUE(w.loaded);
    w.pickup->SetHeld();
    // Set before OnEnter, because the flash is decided when the car enters.
    w.mission.speedTrapBeaten = beaten;
    w.pickup->OnEnter(&w.player);
    EXPECT_EQ(w.race.flashes.size(), beaten ? 1u : 0u);
  }
}

// A pickup without a definition does not stop the level from loading. It refuses to be held, has
// no volume, and an enter does nothing to the car.
TEST(CollectibleTest, WithoutADefinitionItStaysInactive) {
  PickupWorld w(CollectibleDef::kNitro, false);
  ASSERT_TRUE(w.loaded);
  EXPECT_EQ(w.pickup->GetDefinition(), nullptr);
  w.pickup->SetHeld();
  EXPECT_FALSE(w.pickup->IsHeld());
  EXPECT_EQ(w.pickup->GetVolume(), nullptr);
  w.pickup->OnEnter(&w.player);
  EXPECT_TRUE(w.player.calls.empty());
}

// An income counts only if it is a finite number found under its item and currency; otherwise it
// is 0. Fractions and negative numbers pass unchanged, as 12.5 and -3 show.
TEST(CollectibleTest, IncomesReadOnlyNumbers) {
  TestRace race;
  const Json::Value config = ParseJson(
      R"({"stuntsIncomes":{"coinSmall":{"softCurrency":12.5},"gold":{"hardCurrency":[1]},"x":{"y":-3}}})");
  EXPECT_EQ(Collectible::ReadIncome("coinSmall", "softCurrency"), 0.0) << "no configuration yet";
  // ReadIncome finds the configuration through the race, so until this assignment it can only give
  // 0.
  race.config = &config;
  EXPECT_EQ(Collectible::ReadIncome("coinSmall", "softCurrency"), 12.5);
  EXPECT_EQ(Collectible::ReadIncome("gold", "hardCurrency"), 0.0);
  EXPECT_EQ(Collectible::ReadIncome("x", "y"), -3.0);
  EXPECT_EQ(Collectible::ReadIncome("missing", "y"), 0.0);
  // Values the reader is handed directly, as a configuration built in memory holds them.
  Json::Value built;
  // JSON has no notation for infinity, so this value can only be tried on a tree built in memory.
  built["stuntsIncomes"]["coinSmall"]["softCurrency"] = std::numeric_limits<double>::infinity();
  built["stuntsIncomes"]["gold"]["hardCurrency"] = 7u;
  built["stuntsIncomes"]["x"] = "text";
  EXPECT_EQ(Collectible::ReadIncomeFromRoot(built, "coinSmall", "softCurrency"), 0.0) << "no reward is infinite";
  EXPECT_EQ(Collectible::ReadIncomeFromRoot(built, "gold", "hardCurrency"), 7.0);
  EXPECT_EQ(Collectible::ReadIncomeFromRoot(built, "x", "y"), 0.0) << "an item that is not an object";
  // JsonCpp does not allow a lookup by key in a number, so the reader has to check the type of the
  // root before it indexes.
  EXPECT_EQ(Collectible::ReadIncomeFromRoot(Json::Value(3), "gold", "hardCurrency"), 0.0) << "a root that is not an object";
}

// The lookup ignores case but needs the whole name: BEACH_NIGHT gives 18, while beach_nigh matches
// nothing. Valid indexes run from 0 to 22, and beyond either end a fixed text is returned instead
// of a null pointer.
TEST(BackgroundChunkTest, TypeNamesBothWays) {
  int32_t index = -1;
  EXPECT_TRUE(BackgroundChunk::FindType("BEACH_NIGHT", &index));
  EXPECT_EQ(index, 18);
  EXPECT_FALSE(BackgroundChunk::FindType("beach_nigh", &index));
  EXPECT_EQ(index, 18) << "unchanged when nothing matches";
  EXPECT_STREQ(BackgroundChunk::GetTypeName(0), "beach");
  EXPECT_STREQ(BackgroundChunk::GetTypeName(22), "tunnel_7_lanes");
  EXPECT_STREQ(BackgroundChunk::GetTypeName(23), "BGTYPE NOT FOUND");
  EXPECT_STREQ(BackgroundChunk::GetTypeName(-1), "BGTYPE NOT FOUND");
}

// A level with one background of type 3 and shape 1. It offers an obstacle and a decoration as
// anchors, and members that each bring a rule of their own into play: a flare, an animated marker,
// a breakable and an animated decoration.
struct BackgroundWorld {
  explicit BackgroundWorld(bool lensFlares, bool withUnbreakable = true) {
    // Must be set before the load, which is when flares are kept in the group or dropped from it.
    GetFallbackLevelSettings().lensFlares = lensFlares;
    world.level.scriptHost = &scripts;
    kovo::anim::test::AnimDesc spin;
    // Moves the node top from z 0 to z 4 between times 0 and 500. The model written below has a
    // node of the same name, which is what the track acts on.
    spin.nodeTracks.push_back(kovo::scene::test::PositionTrack("top", {0, 500}, {{0, 0, 0}, {0, 0, 4}}));
    world.WriteFile("spin.anim", kovo::anim::test::WriteAnimationFile(spin).bytes);
    world.WriteFile("wheel.pig", solid_test::WriteModel(solid_test::ModelLayout({{"top", Vec3(0, 0, 1)}})));
    kovo::anim::AnimationMgr::GetInstance();
    records = {
        Record("UnbreakableDef", "BoxDef",
               {solid_test::Text("Model", "box.pig"), Int("CollisionShape", 0), Int("CollisionMaterial", 0)}),
        At(Record("Unbreakable", "anchor", {PathTo("Def", "BoxDef")}), Vec3(10, 20, 0)),
        At(Record("deco", "decoAnchor"), Vec3(-5, 0, 0)),
        At(Record("marker", "tree"), Vec3(12, 20, 0)),
        At(Record("marker", "Lamp_FLARE"), Vec3(14, 20, 0)),
        At(Record("marker", "swing"), Vec3(16, 20, 0)),
        At(Record("Breakable", "fence"), Vec3(18, 20, 0)),
        At(Record("deco", "wheel", {solid_test::Text("Model", "wheel.pig")}), Vec3(20, 20, 0)),
    };
    Record background("BackgroundChunk", "bg",
                      {Int("type", 3), Int("ChunkShape", 1), Bool("UsedInGame", true),
                       Paths("Entities", {"tree", "Lamp_FLARE", "swing", "fence", "wheel", ""}), PathTo("DecoRef", "decoAnchor"),
                       solid_test::Text("OnSpawn", "spawned()")});
    // The obstacle is in the level either way, and only the reference to it is optional. DecoRef
    // is set in both cases, so when both references exist the obstacle wins.
    if (withUnbreakable) background.fields.push_back(PathTo("UnbreakableRef", "anchor"));
    records.push_back(background);
    // Indexes into the list above: 5 is swing and 7 is wheel. A record inserted before them would
    // hand the animations to other entities.
    records[5].animation = "swing.anim";
    records[7].animation = "spin.anim";
    loaded = world.Load(records);
    bg = world.Find<BackgroundChunk>("bg");
  }
  // The backgrounds leave the registries themselves when they go.
  ~BackgroundWorld() { GetFallbackLevelSettings() = PerformanceSettings(); }
  // Returns the names in the group's own order, so a test can compare them with the order of the
  // Entities paths.
  std::vector<std::string> Members() const {
    std::vector<std::string> names;
    for (const orlet::Entity* member : bg->GetMembers()) names.push_back(member->GetName().ToStdString());
    return names;
  }

  // Declared before the world: the entities' script sets record into it until they go.
  level_test::RecordingScriptHost scripts{{"OnSpawn"}};
  solid_test::SolidWorld world;
  std::vector<Record> records;
  BackgroundChunk* bg = nullptr;
  bool loaded = false;
};

// Lamp_FLARE and tree are both markers, so it is the name that makes one of them a flare. Without
// lens flares it leaves the group and the others keep their order. The group takes the position of
// its reference: (10, 20, 0) for the obstacle, (-5, 0, 0) for the decoration.
TEST(BackgroundChunkTest, GroupAnchorAndRegistration) {
  struct Case {
    const char* why;
    bool lensFlares;
    bool withUnbreakable;
    std::vector<std::string> members;
    Vec3 position;
  };
  const std::vector<Case> cases = {
      {"flares kept with lens flares", true, true, {"tree", "Lamp_FLARE", "swing", "fence", "wheel"}, Vec3(10, 20, 0)},
      {"no flares without them", false, true, {"tree", "swing", "fence", "wheel"}, Vec3(10, 20, 0)},
      {"the decoration anchors without an obstacle", true, false, {"tree", "Lamp_FLARE", "swing", "fence", "wheel"}, Vec3(-5, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    BackgroundWorld w(c.lensFlares, c.withUnbreakable);
    ASSERT_TRUE(w.loaded);
    EXPECT_EQ(w.Members(), c.members);
    EXPECT_NEAR(w.bg->GetPosition().x, c.position.x, 1e-4f);
    EXPECT_NEAR(w.bg->GetPosition().y, c.position.y, 1e-4f);
    EXPECT_EQ(w.bg->GetReference(), c.withUnbreakable ? w.world.Find<GameEntity>("anchor") : w.world.Find<GameEntity>("decoAnchor"));
    // The lookup uses the type and ChunkShape from the background's record, 3 and 1.
    EXPECT_EQ(TrackChunkSequencer::GetRegisteredBackgrounds(3, 1), (std::vector<BackgroundChunk*>{w.bg}));
    // A freshly loaded background is disabled and hidden, which is why the spawn tests switch it
    // on first.
    EXPECT_FALSE(w.bg->HasFlag(orlet::DataEntity::FlagEnabled));
    EXPECT_FALSE(w.bg->HasFlag(orlet::DataEntity::FlagVisible));
  }
}

// A background carries its members and its anchor along, except a member whose animation is
// active. swing is made active after the load, so it must keep its place through both the move and
// the turn.
TEST(BackgroundChunkTest, MovesAndTurnsCarryAllButAnimatedMembers) {
  BackgroundWorld w(true);
  ASSERT_TRUE(w.loaded);
  orlet::Entity* tree = w.world.Find<orlet::Entity>("tree");
  orlet::Entity* swing = w.world.Find<orlet::Entity>("swing");
  // A bound animation is active while a movie plays it on an entity that accepts animation.
  ASSERT_FALSE(swing->IsAnimationActive());
  swing->SetAnimationEnabled(true);
  swing->SetAnimationPlaying(true);
  ASSERT_TRUE(swing->IsAnimationActive());
  // Start anchored the group on the obstacle: the members moved with it.
  const Vec3 anchorAt = w.bg->GetPosition();
  const Vec3 treeAt = tree->GetPosition();
  EXPECT_NEAR(anchorAt.x, 10.0f, 1e-4f);
  // tree was recorded at x 12 and the group started at 0. Anchoring moved both by 10, so tree now
  // stands at 22, and 22 - 10 is still 12.
  EXPECT_NEAR(treeAt.x - anchorAt.x, 12.0f, 1e-4f) << "the tree keeps its offset from the group's old origin";
  const Vec3 swingAt = swing->GetPosition();
  const Vec3 moved = anchorAt + Vec3(0, 100, 0);
  w.bg->SetPosition(moved);
  EXPECT_NEAR(tree->GetPosition().y, treeAt.y + 100.0f, 1e-4f);
  EXPECT_NEAR(tree->GetPosition().x, treeAt.x, 1e-4f);
  EXPECT_NEAR(w.world.Find<orlet::Entity>("anchor")->GetPosition().y, moved.y, 1e-4f);
  EXPECT_NEAR(swing->GetPosition().y, swingAt.y, 1e-4f);
  // A quarter turn about Z around the chunk position.
  const Vec3 treeBeforeTurn = tree->GetPosition();
  // 0.7071 is both the sine and the cosine of 45 degrees. A quaternion holds half the angle, so
  // this is a turn of 90 degrees.
  const Quaternion turn{0.0f, 0.0f, 0.70710677f, 0.70710677f};
  w.bg->SetRotation(turn);
  // Turns the offset from the pivot and then adds the pivot back. The tree stands at (22, 140) and
  // the pivot at (10, 120), so the offset is (12, 20).
  const Vec3 expected = moved + Quaternion::Rotate(turn, treeBeforeTurn - moved);
  EXPECT_NEAR(tree->GetPosition().x, expected.x, 1e-3f);
  EXPECT_NEAR(tree->GetPosition().y, expected.y, 1e-3f);
  EXPECT_NEAR(swing->GetPosition().y, swingAt.y, 1e-4f);
  EXPECT_NEAR(swing->GetPosition().x, swingAt.x, 1e-4f);
}

// Spawn has to restart the wheel, switch the members on and run the script a single time.
TEST(BackgroundChunkTest, SpawnRestartsDecorationsAndRunsOnSpawnOnce) {
  BackgroundWorld w(true);
  ASSERT_TRUE(w.loaded);
  Deco* wheel = w.world.Find<Deco>("wheel");
  ASSERT_NE(wheel->GetModel(), nullptr);
  ASSERT_NE(wheel->GetModel()->GetAnimation(), nullptr) << "the bound animation reached the model";
  kovo::scene::AnimationPlayer* player = wheel->GetModel()->GetPlayer();
  // The player is stopped and moved to a later frame, so that a restart can be told from an
  // animation that was simply left alone.
  player->playing = 0;
  player->SetFrame(300);
  ASSERT_NE(player->frame, player->startFrame);
  // Drops whatever was logged up to here, so the log shows just what switching on and spawning
  // did.
  w.scripts.log.calls.clear();
  w.bg->SetVisible(true);
  w.bg->SetEnabled(true);
  w.bg->Spawn();
  EXPECT_EQ(player->playing, 1) << "the decoration plays again";
  EXPECT_EQ(player->frame, player->startFrame) << "from its first frame";
  EXPECT_EQ(w.scripts.log.calls, (std::vector<std::string>{"bg.OnSpawn()"}));
  EXPECT_TRUE(w.world.Find<GameEntity>("tree")->HasFlag(orlet::DataEntity::FlagEnabled));
  EXPECT_TRUE(w.world.Find<GameEntity>("tree")->HasFlag(orlet::DataEntity::FlagVisible));
  EXPECT_FALSE(w.world.Find<GameEntity>("fence")->HasFlag(orlet::DataEntity::FlagVisible)) << "a breakable shows its copy";
}

// A collision entity named as a flare must end up with a broadphase filter of its own, while an
// ordinary wall in the same group keeps a different one.
TEST(BackgroundChunkTest, SpawnGivesFlareCollisionsTheFlareFilter) {
  GetFallbackLevelSettings().lensFlares = true;
  solid_test::SolidWorld world;
  Record flare("Collision", "Glow_FLARE", {Int("CollisionShape", 0)});
  Record wall("Collision", "wall", {Int("CollisionShape", 0)});
  flare.position = Vec3(2, 0, 0);
  wall.position = Vec3(-2, 0, 0);
  const std::vector<Record> records = {
      flare, wall,
      Record("BackgroundChunk", "bg", {Int("type", 4), Paths("Entities", {"Glow_FLARE", "wall"})}),
  };
  ASSERT_TRUE(world.Load(records));
  BackgroundChunk* bg = world.Find<BackgroundChunk>("bg");
  // With lens flares off the glow would not be a member, and its filter would go untested.
  ASSERT_EQ(bg->GetMembers().size(), 2u);
  bg->SetVisible(true);
  bg->SetEnabled(true);
  bg->Spawn();
  struct Case {
    const char* name;
    int group, mask;
  };
  // The flare filter keeps the glow's body out of everything but the flares' visibility rays.
  const Case cases[] = {{"Glow_FLARE", 1024, 1032}, {"wall", 1, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Collision* collision = world.Find<Collision>(c.name);
    ASSERT_NE(collision->GetBody(), nullptr);
    ASSERT_TRUE(collision->IsInWorld());
    // Bullet gives a body its broadphase handle when the body is added to a world, so IsInWorld
    // has to be checked before the proxy is read.
    const btBroadphaseProxy* proxy = collision->GetBody()->GetBulletObject()->getBroadphaseHandle();
    EXPECT_EQ(proxy->m_collisionFilterGroup, c.group);
    EXPECT_EQ(proxy->m_collisionFilterMask, c.mask);
  }
}

TEST(BackgroundChunkTest, SpawnedCopiesGoWhenHiddenOrDisabled) {
  BackgroundWorld w(true);
  ASSERT_TRUE(w.loaded);
  // One world serves both passes, so the second also shows that a background can spawn again after
  // it was hidden.
  for (bool hide : {true, false}) {
    SCOPED_TRACE(hide ? "hidden" : "disabled");
    w.bg->SetVisible(true);
    w.bg->SetEnabled(true);
    w.bg->Spawn();
    w.bg->Spawn();
    // fence is the only breakable member, so each Spawn adds one copy. A second Spawn adds to the
    // earlier copies and does not replace them.
    EXPECT_EQ(w.bg->GetSpawnedCopyCount(), 2u) << "two spawns, two sets";
    EXPECT_TRUE(w.world.Find<GameEntity>("tree")->HasFlag(orlet::DataEntity::FlagVisible));
    if (hide) {
      w.bg->SetVisible(false);
    } else {
      w.bg->SetEnabled(false);
    }
    EXPECT_EQ(w.bg->GetSpawnedCopyCount(), 0u);
  }
  // Whatever a destroyed background leaves: it is out of the registries.
}

// The extent comes from whatever anchors the group: the bounds of the obstacle, or the model box
// of the decoration.
TEST(BackgroundChunkTest, ExtentOfTheReference) {
  {
    BackgroundWorld w(true, true);
    ASSERT_TRUE(w.loaded);
    const Vec3 extent = w.bg->GetExtent();
    const Vec3 bounds = w.world.Find<Unbreakable>("anchor")->GetBoundsSize();
    EXPECT_EQ(extent.x, bounds.x);
    EXPECT_EQ(extent.y, bounds.y);
  }
  {
    // The obstacle is still in this level but the background does not refer to it, so its bounds
    // must not be used.
    BackgroundWorld w(true, false);
    ASSERT_TRUE(w.loaded);
    const Vec3 extent = w.bg->GetExtent();
    const Vec3 model = w.world.Find<Deco>("decoAnchor")->GetModelExtent();
    EXPECT_EQ(extent.x, model.x) << "the decoration's model box";
    EXPECT_EQ(extent.z, model.z);
  }
}

// The registries are reached through static functions and outlast a single world, so a background
// that stayed listed would be a dangling pointer for the next reader. Holding the world in a
// unique_ptr lets the test destroy it midway and query the registry afterwards.
TEST(BackgroundChunkTest, ADestroyedBackgroundLeavesTheRegistries) {
  auto w = std::make_unique<BackgroundWorld>(true);
  ASSERT_TRUE(w->loaded);
  ASSERT_EQ(TrackChunkSequencer::GetRegisteredBackgrounds(3, 1).size(), 1u);
  w.reset();
  EXPECT_TRUE(TrackChunkSequencer::GetRegisteredBackgrounds(3, 1).empty());
}

}  // namespace
