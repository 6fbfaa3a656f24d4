/*
 * Loads small levels around one road chunk and checks what becomes of the things listed on it when
 * the chunk is held, moved, turned, shown or enabled. A test queues records in ChunkWorld, calls
 * Load, which appends the chunk last and builds the level, and then drives the chunk and reads
 * flags, positions and lists back from the entities. FixedTier chooses the entity tier through a
 * global source, so it is created before the world and outlives it. The lane path cache is shared
 * as well and is emptied as each ChunkWorld goes.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/level/chunk_lane.h"
#include "game/level/stunt_initiator.h"
#include "game/level/tests/solid_fixture.h"
#include "game/level/track_chunk.h"

namespace {

using orlet::test::EntityWriter;
using orlet::test::ParamWriter;
using solid_test::Bool;
using solid_test::Field;
using solid_test::Int;
using solid_test::PathTo;
using solid_test::At;
using solid_test::Paths;
using solid_test::Quaternion;
using solid_test::Record;
using solid_test::SolidWorld;
using solid_test::Text;
using solid_test::Vec3;
namespace element = orlet::test::element;

constexpr float kTolerance = 1e-3f;
// The index is the slot number, so slots 3, 4 and 5 are LeftLane, CentralLane and RightLane.
const char* const kLaneParams[] = {"BossLane", "Left3Lane", "Left2Lane", "LeftLane",
                                   "CentralLane", "RightLane", "Right2Lane", "Right3Lane"};

// A tier list of placeholders, each standing for a target with its sons.
struct Placeholder {
  std::string target;
  std::vector<std::string> sons;
};
// Builds an entity-list field with one nested "ChunkEntity" record per entry. The parameters are
// written without names, target first and sons second, which is the order the "unusedPlaceholder"
// record declares in ChunkWorld. For example "GameEntities_Tier1" with the entry {"d", {}} yields
// a nested record "GameEntities_Tier1_0" that holds a path to d and an empty son list.
Field Placeholders(std::string name, const std::vector<Placeholder>& entries) {
  ParamWriter writer;
  int index = 0;
  for (const Placeholder& entry : entries) {
    ParamWriter sons;
    for (const std::string& son : entry.sons) sons.Element(element::Path(son));
    const std::string bytes = EntityWriter(name + "_" + std::to_string(index++))
                                  .Param(ParamWriter().Element(element::Path(entry.target)))
                                  .Param(sons)
                                  .Bytes();
    writer.Element(element::Entity("ChunkEntity", bytes));
  }
  // The name is moved only here because the loop above still builds the nested record names from
  // it.
  return {std::move(name), orlet::test::kTEntity, writer};
}

// Installs itself as the global tier source while it lives. The destructor sets the source to null
// and does not restore an earlier one, so two of these must not overlap.
class FixedTier : public MissionTierSource {
 public:
  explicit FixedTier(int32_t tier) : tier_(tier) { MissionTierSource::Set(this); }
  ~FixedTier() override { MissionTierSource::Set(nullptr); }
  bool GetCurrentTier(int32_t* tier) override {
    *tier = tier_;
    return true;
  }

 private:
  int32_t tier_;
};

// A road chunk with lanes in slots 3, 4 and 5 (slot s along -Y at x = 4 s, 400 long), whose
// model has an "end" node 400 down the road unless asked otherwise.
class ChunkWorld {
 public:
  explicit ChunkWorld(bool withEnd = true) {
    // The file names have to match the "Model" texts of RoadDef and RampDef below.
    world.WriteFile("road.pig", solid_test::WriteModel(withEnd ? solid_test::ModelLayout({{"end", Vec3(0, -400, 0)}})
                                                               : solid_test::ModelLayout()));
    world.WriteFile("ramp.pig", solid_test::WriteModel(solid_test::ModelLayout()));
    ParamWriter points;
    for (int k = 0; k < 2; ++k) {
      // Two points, at y = 0 and y = -400, make a lane 400 long, the value the central lane length
      // is compared with.
      points.Element(element::Entity("marker", EntityWriter("p" + std::to_string(k)).Position({0, -400.0f * k, 0}).Bytes()));
    }
    // The marker "unused" gives the paths in the placeholder declarations a target that exists.
    records = {
        Record("marker", "unused"),
        Record("UnbreakableDef", "RoadDef", {Text("Model", "road.pig"), Int("CollisionShape", 0), Int("CollisionMaterial", 0)}),
        Record("StuntInitiatorDef", "RampDef", {Text("Model", "ramp.pig"), Int("CollisionShape", 0), Int("CollisionMaterial", 3)}),
        Record("ChunkLaneDef", "laneDef", {Int("InterpType", 1), Field{"Points", orlet::test::kTEntity, points}}),
        // Declares the placeholder class of the tier lists.
        Record("ChunkEntity", "unusedPlaceholder", {PathTo("Entity", "unused"), Paths("Sons", {})}),
    };
    for (int slot : {3, 4, 5}) {
      // Slot 3 lies at x = 12, slot 4 at 16 and slot 5 at 20; the tests place ramps by these
      // values.
      records.push_back(At(Record("ChunkLane", "lane" + std::to_string(slot), {PathTo("LaneDef", "laneDef")}),
                           Vec3(4.0f * slot, 0, 0)));
    }
  }

  void AddRamp(const std::string& name, Vec3 position) {
    // Ramps share one definition and differ in name and place. They are only queued here, so ramps
    // have to be added before Load.
    records.push_back(At(Record("StuntInitiator", name, {PathTo("Def", "RampDef")}), position));
  }
  void AddMarker(const std::string& name, Vec3 position) { records.push_back(At(Record("marker", name), position)); }

  // The chunk at the origin with the given fields beside its definition and lanes.
  bool Load(std::vector<Field> fields) {
    // The chunk goes in after the records a test has queued. Load appends to the same list each
    // time, so it is meant to be called once per ChunkWorld.
    Record chunk("TrackChunk", "chunk", {PathTo("Def", "RoadDef")});
    for (int slot : {3, 4, 5}) chunk.fields.push_back(PathTo(kLaneParams[slot], "lane" + std::to_string(slot)));
    for (Field& field : fields) chunk.fields.push_back(std::move(field));
    records.push_back(chunk);
    return world.Load(records);
  }
  TrackChunk* Chunk() { return world.Find<TrackChunk>("chunk"); }
  template <class T = orlet::Entity>
  T* Find(const std::string& name) {
    return world.Find<T>(name.c_str());
  }
  // Turns names into pointers in the order given, so comparing the result with a lane's list
  // checks count, membership and order together.
  std::vector<StuntInitiator*> Stunts(const std::vector<std::string>& names) {
    std::vector<StuntInitiator*> out;
    for (const std::string& name : names) out.push_back(Find<StuntInitiator>(name));
    return out;
  }

  // The body of a destructor runs before the members are destroyed, so the cache is emptied while
  // the world and its lanes still exist.
  ~ChunkWorld() { ChunkLane::ClearPathCache(); }

  SolidWorld world;
  std::vector<Record> records;
};

// The lanes lie at x = 12 and 16, so a (12.5), b (11.5) and d (11.8) belong to slot 3 and c (16.2)
// to slot 4. With tier 1 and the common entities both lists are merged before sorting: 11.5, 11.8,
// 12.5 gives b, d, a. The order in which the records list them, a before b, must not show.
TEST(TrackChunkHoldTest, LaneStuntListsAreSortedByXAndNeverRepeat) {
  struct Case {
    const char* why;
    bool common;
    int32_t tier;
    std::vector<std::string> lane3;
    std::vector<std::string> lane4;
  };
  // Tier 0: a (x 12.5) and b (x 11.5) by lane 3, c by lane 4; tier 1: d by lane 3 (x 11.8).
  const std::vector<Case> cases = {
      {"tier 0, sorted by x", false, 0, {"b", "a"}, {"c"}},
      {"tier 1 alone", false, 1, {"d"}, {}},
      {"tier 1 with the common tier-0 initiators", true, 1, {"b", "d", "a"}, {"c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FixedTier tier(c.tier);
    ChunkWorld chunks;
    chunks.AddRamp("a", Vec3(12.5f, -100, 0));
    chunks.AddRamp("b", Vec3(11.5f, -300, 0));
    chunks.AddRamp("c", Vec3(16.2f, -50, 0));
    chunks.AddRamp("d", Vec3(11.8f, -10, 0));
    ASSERT_TRUE(chunks.Load({Paths("Entities", {"a", "b", "c"}), Placeholders("GameEntities_Tier1", {{"d", {}}}),
                             Bool("UseCommonEntities", c.common)}));
    TrackChunk* chunk = chunks.Chunk();
    // The sequencer's fallback pick holds chunks that are held already.
    for (int hold = 0; hold < 3; ++hold) {
      SCOPED_TRACE("hold " + std::to_string(hold));
      // Holding again must give the same lists; if entries were added to the old ones, the second
      // pass would find each initiator twice.
      chunk->SetHeld();
      EXPECT_EQ(chunk->GetLaneStunts(3), chunks.Stunts(c.lane3));
      EXPECT_EQ(chunk->GetLaneStunts(4), chunks.Stunts(c.lane4));
      EXPECT_TRUE(chunk->GetLaneStunts(5).empty());
    }
    // Slots outside 0 to 7 give an empty list rather than an out-of-range access.
    for (int32_t slot : {-1, 8, -100}) EXPECT_TRUE(chunk->GetLaneStunts(slot).empty());
    EXPECT_NEAR(chunk->GetCentralLaneLength(), 400.0f, kTolerance);
    chunk->ClearHeld();
    EXPECT_FALSE(chunk->IsHeld());
    // Letting go of the chunk also empties the lists, so callers can't go on using the stunts of a
    // chunk that is no longer held.
    EXPECT_TRUE(chunk->GetLaneStunts(3).empty());
  }
}

// The mission asks for tier 1 while the entities sit in tier 0 and tier 2, so holding has to reach
// tiers other than the requested one.
TEST(TrackChunkHoldTest, HoldingSwitchesEveryTierEntityOff) {
  FixedTier tier(1);
  ChunkWorld chunks;
  chunks.AddRamp("a", Vec3(12, -100, 0));
  chunks.AddRamp("d", Vec3(16, -100, 0));
  chunks.AddRamp("son", Vec3(16, -110, 0));
  chunks.AddMarker("car", Vec3(20, -10, 0));
  ASSERT_TRUE(chunks.Load({Paths("Entities", {"a"}), Placeholders("GameEntities_Tier2", {{"d", {"son"}}}),
                           Paths("Cars", {"car"})}));
  // Shown beforehand, so that a cleared visible flag afterwards is the work of SetHeld and not the
  // state after loading.
  for (const char* name : {"a", "d", "son"}) chunks.Find<GameEntity>(name)->SetVisible(true);
  chunks.Chunk()->SetHeld();
  EXPECT_TRUE(chunks.Chunk()->IsHeld());
  for (const char* name : {"a", "d", "son"}) {
    SCOPED_TRACE(name);
    const GameEntity* entity = chunks.Find<GameEntity>(name);
    // Expects true for a and d and false for the son, whose flags must be cleared all the same.
    EXPECT_EQ(entity->IsHeld(), std::string(name) != "son") << "sons are switched, not held";
    EXPECT_FALSE(entity->HasFlag(orlet::DataEntity::FlagVisible));
    EXPECT_FALSE(entity->HasFlag(orlet::DataEntity::FlagEnabled));
    EXPECT_FALSE(entity->IsUpdateListed());
    EXPECT_FALSE(entity->IsRenderListed());
  }
  chunks.Chunk()->ClearHeld();
  // The son is left out because it was never held.
  for (const char* name : {"a", "d"}) EXPECT_FALSE(chunks.Find<GameEntity>(name)->IsHeld()) << name;
}

// Rotates the offset from the centre and adds the centre back, so a point at the centre stays
// where it is. This is the rule for things that turn with the chunk about the chunk's position.
Vec3 Turned(const Quaternion& turn, const Vec3& centre, const Vec3& point) {
  return centre + Quaternion::Rotate(turn, point - centre);
}

void ExpectNear(const Vec3& actual, const Vec3& expected) {
  EXPECT_NEAR(actual.x, expected.x, kTolerance);
  EXPECT_NEAR(actual.y, expected.y, kTolerance);
  EXPECT_NEAR(actual.z, expected.z, kTolerance);
}

TEST(TrackChunkHoldTest, MovesAndTurnsCarryEverythingOnTheChunk) {
  // The mission asks for tier 1: tier 2 and the tier-0 entities still move with the chunk.
  FixedTier tier(1);
  ChunkWorld chunks;
  struct Thing {
    const char* name;
    Vec3 position;
    bool ramp;
  };
  // The expected places are worked out from this table at each step, not from positions read
  // earlier, so an error in one step can't hide in the next.
  const std::vector<Thing> things = {
      {"tier0", Vec3(12, -100, 0), true},   {"tier1", Vec3(16, -50, 0), true},   {"tier1son", Vec3(17, -60, 1), false},
      {"tier2", Vec3(20, -80, 0), true},    {"tier2son", Vec3(21, -90, 0), false}, {"car0", Vec3(12, -20, 0), false},
      {"car3", Vec3(16, -30, 0), false},   {"spot", Vec3(5, -5, 0), false},     {"police", Vec3(0, -200, 0), false},
  };
  for (const Thing& thing : things) {
    if (thing.ramp) {
      chunks.AddRamp(thing.name, thing.position);
    } else {
      chunks.AddMarker(thing.name, thing.position);
    }
  }
  // A placeholder class for cars: the car tiers list "ChunkCarEntity" records.
  chunks.records.push_back(Record("ChunkCarEntity", "unusedCar", {PathTo("Car", "unused")}));
  // Written by hand because Placeholders uses the "ChunkEntity" class and adds a son list, while a
  // car placeholder has a single path.
  ParamWriter carTier;
  carTier.Element(element::Entity("ChunkCarEntity", EntityWriter("cp").Param(ParamWriter().Element(element::Path("car3"))).Bytes()));
  // "tier0" is listed twice (also as tier 1's son): it moves once.
  ASSERT_TRUE(chunks.Load({Paths("Entities", {"tier0"}), Placeholders("GameEntities_Tier1", {{"tier1", {"tier1son", "tier0"}}}),
                           Placeholders("GameEntities_Tier2", {{"tier2", {"tier2son"}}}), Paths("Cars", {"car0"}),
                           Field{"CarEntities_Tier3", orlet::test::kTEntity, carTier}, Paths("spawnSpots", {"spot"}),
                           Paths("policeCarMarkers", {"police"})}));
  TrackChunk* chunk = chunks.Chunk();
  chunk->SetHeld();

  const Vec3 move(10, 0, 0);
  chunk->SetPosition(move);
  ExpectNear(chunk->GetPosition(), move);
  for (const Thing& thing : things) {
    SCOPED_TRACE(std::string("moved ") + thing.name);
    // Shows that double listing does no harm: tier0 goes from x = 12 to 22, and would end at 32 if
    // it were moved once per listing.
    ExpectNear(chunks.Find(thing.name)->GetPosition(), thing.position + move);
  }
  for (int slot : {3, 4, 5}) ExpectNear(chunk->GetLane(slot)->GetPosition(), Vec3(4.0f * slot, 0, 0) + move);

  const Quaternion turn = Quaternion::FromAxisAngle(Vec3(0, 0, 1), 1.5707964f);
  chunk->SetRotation(turn);
  for (const Thing& thing : things) {
    SCOPED_TRACE(std::string("turned ") + thing.name);
    const orlet::Entity* entity = chunks.Find(thing.name);
    // The chunk already stands at (10, 0, 0), so that is the centre of the turn, not the world
    // origin.
    ExpectNear(entity->GetPosition(), Turned(turn, move, thing.position + move));
    // Rotations are compared by where they send the x axis. A quaternion and its negative are the
    // same rotation, so comparing components could fail on equal turns.
    ExpectNear(Quaternion::Rotate(entity->GetRotation(), Vec3(1, 0, 0)), Quaternion::Rotate(turn, Vec3(1, 0, 0)));
  }
  for (int slot : {3, 4, 5}) {
    ExpectNear(chunk->GetLane(slot)->GetPosition(), Turned(turn, move, Vec3(4.0f * slot, 0, 0) + move));
  }
  // A second turn composes with the first: back to no rotation.
  chunk->SetRotation(Quaternion());
  // SetRotation takes the whole rotation, not a step, so the entities have to be turned by the
  // difference between old and new. Passing the identity on as a step would leave them in the
  // turned places.
  for (const Thing& thing : things) ExpectNear(chunks.Find(thing.name)->GetPosition(), thing.position + move);
}

// With the node, the offset (0, -400, 0) turns into (-400, 0, 0), and adding the chunk position
// (5, 0, 0) gives (-395, 0, 0). Without a node there is no offset, and the chunk position itself
// is the answer.
TEST(TrackChunkHoldTest, EndPositionFromTheEndNode) {
  struct Case {
    const char* why;
    bool withEnd;
    Vec3 end;
  };
  const std::vector<Case> cases = {
      {"the end node turned and moved with the chunk", true, Vec3(-395, 0, 0)},
      {"no end node: the chunk position", false, Vec3(5, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ChunkWorld chunks(c.withEnd);
    ASSERT_TRUE(chunks.Load({}));
    TrackChunk* chunk = chunks.Chunk();
    chunk->SetHeld();
    chunk->SetPosition(Vec3(5, 0, 0));
    // A quarter turn about z takes -Y to -X.
    chunk->SetRotation(Quaternion::FromAxisAngle(Vec3(0, 0, 1), 1.5707964f));
    ExpectNear(chunk->GetEndPosition(), c.end);
  }
}

// The mission asks for tier 1, which holds ramp1 with its two sons. Tier 0 holds block0 and ramp0,
// the common entities, and ramp2 in tier 2 must stay off in each case. Common entities are enabled
// only if the chunk uses them and is already shown, which is why the cases vary the two flags
// separately.
TEST(TrackChunkHoldTest, EnablingAndShowingSwitchTheCurrentTier) {
  struct Case {
    const char* why;
    bool common;
    bool showFirst;
    // Whether the tier-0 entities are expected to be enabled.
    bool commonSwitched;
  };
  const std::vector<Case> cases = {
      {"common entities switch while shown", true, true, true},
      {"hidden common entities stay off", true, false, false},
      {"without common entities tier 0 stays off", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FixedTier tier(1);
    ChunkWorld chunks;
    chunks.AddRamp("ramp1", Vec3(12, -100, 0));
    chunks.AddRamp("rampSon", Vec3(12, -120, 0));
    chunks.AddMarker("markerSon", Vec3(12, -130, 0));
    chunks.AddRamp("ramp2", Vec3(16, -100, 0));
    chunks.AddRamp("ramp0", Vec3(24, -100, 0));
    // Of the same definition as the chunk but an Unbreakable, which has the player damager used
    // below as a probe.
    chunks.records.push_back(At(Record("Unbreakable", "block0", {PathTo("Def", "RoadDef")}), Vec3(20, -100, 0)));
    ASSERT_TRUE(chunks.Load({Paths("Entities", {"block0", "ramp0"}),
                             Placeholders("GameEntities_Tier1", {{"ramp1", {"rampSon", "markerSon"}}}),
                             Placeholders("GameEntities_Tier2", {{"ramp2", {}}}), Bool("UseCommonEntities", c.common)}));
    TrackChunk* chunk = chunks.Chunk();
    chunk->ApplyActivationClass(kActivationOut, false);
    chunk->SetHeld();
    Unbreakable* block = chunks.Find<Unbreakable>("block0");
    // Set before the chunk is enabled: if the flag is gone afterwards, the switching on reached
    // the block; if it is still there, the block was passed over.
    block->GetPlayerDamager()->SetDamaging(true, true);
    // A son of another kind is left as it is.
    GameEntity* marker = chunks.Find<GameEntity>("markerSon");
    // Both flags are cleared by hand, so one found set later can only come from the chunk.
    marker->SetEnabled(false);
    marker->SetVisible(false);
    // Must come before SetEnabled, since the enabling looks at whether the chunk is shown when it
    // deals with common entities.
    if (c.showFirst) chunk->SetVisible(true);
    chunk->SetEnabled(true);
    struct Expect {
      const char* name;
      bool on;
    };
    const std::vector<Expect> expects = {
        {"ramp1", true}, {"rampSon", true}, {"markerSon", false}, {"ramp2", false}, {"block0", c.commonSwitched},
        {"ramp0", c.commonSwitched}};
    for (const Expect& e : expects) {
      SCOPED_TRACE(e.name);
      const GameEntity* entity = chunks.Find<GameEntity>(e.name);
      EXPECT_EQ(entity->HasFlag(orlet::DataEntity::FlagEnabled), e.on);
      EXPECT_EQ(entity->IsUpdateListed(), e.on);
      // The trailing 0 marks the tier-0 names, block0 and ramp0. In the second case ramp1 is
      // enabled yet not shown, because the chunk was not shown; in the third, block0 is neither,
      // because common entities are not in use.
      const bool shown = c.showFirst && (e.on || (std::string(e.name).back() == '0' && c.common));
      EXPECT_EQ(entity->HasFlag(orlet::DataEntity::FlagVisible), shown);
      EXPECT_EQ(entity->IsRenderListed(), shown);
    }
    EXPECT_EQ(block->GetPlayerDamager()->IsActive(), !c.commonSwitched) << "switching on resets the damage flag";
    chunk->SetEnabled(false);
    chunk->SetVisible(false);
    // Switching off is checked for the whole list, including the entities that were never switched
    // on.
    for (const Expect& e : expects) {
      SCOPED_TRACE(std::string("off ") + e.name);
      const GameEntity* entity = chunks.Find<GameEntity>(e.name);
      EXPECT_FALSE(entity->HasFlag(orlet::DataEntity::FlagEnabled));
      EXPECT_FALSE(entity->IsUpdateListed());
      EXPECT_FALSE(entity->HasFlag(orlet::DataEntity::FlagVisible));
    }
  }
}

}  // namespace
