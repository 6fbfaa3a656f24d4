// The drawn car against stunt initiators on a drivable track: two held road chunks of the level's
// own classes (lanes 3 to 5 along -y at the fake track's lane places) in a sequencer of the test,
// with initiators in their lanes; the car arms stunts ahead, plays the armed initiator's particle,
// clears lane blocks and blocks the lane it changes to.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/ps/particle_system.h"
#include "engine/ps/tests/effect_writer.h"
#include "game/cars/car_effects.h"
#include "game/cars/car_visual_entity.h"
#include "game/cars/tests/car_model_fixture.h"
#include "game/cars/tests/fake_track.h"
#include "game/level/stunt_initiator.h"
#include "game/level/tests/solid_fixture.h"
#include "game/level/tests/track_fixture.h"
#include "game/level/track_chunk.h"
#include "game/level/track_chunk_sequencer.h"

namespace kovo::cars::test {
namespace {

using solid_test::At;
using solid_test::Field;
using solid_test::Int;
using solid_test::LoadRecords;
using solid_test::Paths;
using solid_test::PathTo;
using solid_test::Record;
using solid_test::Text;
using solid_test::Vectors;
using track_test::TierZero;

// Chunk 0 runs from y = 0 to -400 and chunk 1 starts at -400. The same constant gives the road
// model's end, the lanes' second point and the second chunk's place, so the two chunks always join
// without a gap.
constexpr float kChunkLength = 400.0f;
constexpr int32_t kFlipType = 2;  // an initiator kind that arms a flip
// This reach and the next differ on purpose: an initiator 70 m ahead would block a lane but not
// yet arm a stunt. The case distances below are chosen around both values.
constexpr float kActivation = 60.0f;
constexpr float kBlockReach = 80.0f;
// Indexed by lane slot, so the order matters: slot 3 is written as LeftLane, 4 as CentralLane and
// 5 as RightLane.
const char* const kLaneParams[] = {"BossLane", "Left3Lane", "Left2Lane", "LeftLane",
                                   "CentralLane", "RightLane", "Right2Lane", "Right3Lane"};

// An initiator to place: its lane slot and distance down the first chunk.
struct Ramp {
  std::string name;
  int32_t lane;
  // Positive metres down the road; Build negates it because the road runs along -y, so 100 becomes
  // y = -100.
  float distance;
};

class CarStuntTrackTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(track.loaded); }
  void TearDown() override {
    // The cars go first, while the chunks are still held and the test's sequencer is still active.
    // The active sequencer is then handed back, because this fixture's own is a member about to be
    // destroyed. The check leaves another active sequencer alone when Build did not get as far as
    // setting it.
    cars.clear();
    if (TrackChunkSequencer::GetActive() == &sequencer) TrackChunkSequencer::SetActive(&track.sequencer);
    for (TrackChunk* chunk : chunks) chunk->ClearHeld();
  }

  // Two chunks down -y with lanes 3, 4 and 5; the ramps on the first one.
  void Build(const std::vector<Ramp>& ramps) {
    // The records below refer to these files by name, so they are added before LoadRecords runs.
    // The ramp's stunt_start sits at the model's origin, and the arming test compares the car's
    // stunt target with it.
    models.Add("road.pig", solid_test::WriteModel(solid_test::ModelLayout({{"end", math::Vec3(0, -kChunkLength, 0)}})));
    models.Add("ramp.pig", solid_test::WriteModel(solid_test::ModelLayout({{"stunt_start", math::Vec3()}})));
    models.Add("burst.ps", ps::test::WriteEffect({ps::test::EmitterRecord()}));
    orlet::test::ParamWriter points;
    // One pair of points, at 0 and -400, serves all six lanes through the shared laneDef; what
    // tells the lanes apart is the position of each lane's own record.
    for (int k = 0; k < 2; ++k) {
      points.Element(orlet::test::element::Entity(
          "marker", orlet::test::EntityWriter("p" + std::to_string(k)).Position({0, -kChunkLength * k, 0}).Bytes()));
    }
    // Both distance curves hold the same value at their two keys, so the reach stays at 60 m and
    // 80 m wherever between 0 and 1000 they are read.
    std::vector<Record> records = {
        Record("marker", "unused"),
        Record("UnbreakableDef", "RoadDef", {Text("Model", "road.pig"), Int("CollisionShape", 0), Int("CollisionMaterial", 0)}),
        Record("StuntInitiatorDef", "RampDef",
               {Text("Model", "ramp.pig"), Int("CollisionShape", 0), Int("CollisionMaterial", 3), Int("Type", kFlipType),
                Vectors("ActivationDist", {{0, kActivation}, {1000, kActivation}}),
                Vectors("BlockLaneDist", {{0, kBlockReach}, {1000, kBlockReach}}), Text("StuntParticle", "burst.ps")}),
        Record("ChunkLaneDef", "laneDef", {Int("InterpType", 1), Field{"Points", orlet::test::kTEntity, points}}),
    };
    std::vector<std::string> rampNames;
    for (const Ramp& ramp : ramps) {
      records.push_back(At(Record("StuntInitiator", ramp.name, {PathTo("Def", "RampDef")}),
                           math::Vec3(FakeTrack::LaneX(ramp.lane), -ramp.distance, 0.0f)));
      rampNames.push_back(ramp.name);
    }
    // Chunk 0 alone receives the ramp names; chunk 1 gets an empty list, so each initiator belongs
    // to exactly one chunk.
    for (int c = 0; c < 2; ++c) {
      const std::string chunkName = "road" + std::to_string(c);
      const float y = -kChunkLength * static_cast<float>(c);
      Record chunk("TrackChunk", chunkName, {PathTo("Def", "RoadDef")});
      // Lanes on both sides of the central one let a car in lane 4 change either way; the other
      // five slots are left unset.
      for (int slot : {3, 4, 5}) {
        const std::string laneName = chunkName + "_lane" + std::to_string(slot);
        records.push_back(At(Record("ChunkLane", laneName, {PathTo("LaneDef", "laneDef")}), math::Vec3(FakeTrack::LaneX(slot), y, 0)));
        chunk.fields.push_back(PathTo(kLaneParams[slot], laneName));
      }
      chunk.fields.push_back(Paths("Entities", c == 0 ? rampNames : std::vector<std::string>{}));
      records.push_back(At(chunk, math::Vec3(0, y, 0)));
    }
    ASSERT_TRUE(LoadRecords(level, records));
    for (int c = 0; c < 2; ++c) {
      TrackChunk* chunk = level.FindAs<TrackChunk>(("road" + std::to_string(c)).c_str());
      ASSERT_NE(chunk, nullptr);
      // Chunks are held and appended in index order, so chunks[c] and the sequencer's chunk c are
      // the same object. Holding makes a chunk list its initiators by lane but leaves them
      // switched off, so a test that needs one active must enable it itself.
      chunk->SetHeld();
      chunks.push_back(chunk);
      sequencer.AppendChunk(chunk);
    }
    // Comes after both chunks are appended and before any car is made, so the cars work on these
    // chunks and not on the fake track's own.
    TrackChunkSequencer::SetActive(&sequencer);
  }

  StuntInitiator* RampNamed(const char* name) { return level.FindAs<StuntInitiator>(name); }

  // The player's drawn car (or an opponent) on chunk 0 in a lane, distance down the road.
  CarVisualEntity* MakeCar(int32_t lane, float distance, bool player = true) {
    // The car is placed by world position and by chunk index, and the two must agree: the index is
    // fixed at 0, so distance has to stay below 400.
    auto car = std::make_unique<CarVisualEntity>(nullptr);
    car->SetName("car");
    car->SetPlayer(player);
    car->SetPosition({FakeTrack::LaneX(lane), -distance, FakeTrack::kRestHeight});
    car->Setup(*track.custom, false, &track.chassisShape);
    car->ApplySpeeds(100.0f, 10000.0f);
    car->SetLaneChangeSpans(20.0f, 30.0f, 0.5f);
    car->GetTrackPosition().chunk = 0;
    car->GetTargetPosition().chunk = 0;
    car->SetLane(lane);
    car->SetEnabled(true);
    cars.push_back(std::move(car));
    // The fixture keeps ownership. The pointer survives later MakeCar calls, since growing the
    // vector moves the owners and not the cars, but it dies with cars.clear().
    return cars.back().get();
  }

  TierZero tier;
  CarModelFolder models;
  FakeTrack track{{ChunkKind::kStraight, ChunkKind::kStraight}};
  RecordingRaceLink link;
  level_test::RecordFixture level;
  TrackChunkSequencer sequencer;
  std::vector<TrackChunk*> chunks;
  // Declared last so that it is destroyed first, before the level that owns the chunks and before
  // the track the cars were set up from.
  std::vector<std::unique_ptr<CarVisualEntity>> cars;
};

TEST_F(CarStuntTrackTest, TheHeldChunksListTheirInitiatorsByLane) {
  // Both ramps stand at the same distance, so the lane is the one thing that can sort them into
  // different lists.
  Build({{"flip4", 4, 100.0f}, {"flip5", 5, 100.0f}});
  const std::vector<StuntInitiator*>& lane4 = chunks[0]->GetLaneStunts(4);
  ASSERT_EQ(lane4.size(), 1u);
  EXPECT_EQ(lane4[0], RampNamed("flip4"));
  EXPECT_EQ(chunks[0]->GetLaneStunts(5).size(), 1u);
  EXPECT_TRUE(chunks[0]->GetLaneStunts(3).empty());
  EXPECT_EQ(sequencer.GetChunk(1), chunks[1]);
}

TEST_F(CarStuntTrackTest, AnInitiatorAheadInReachArmsItsStunt) {
  struct Case {
    const char* why;
    // Metres down the road, not the gap to the ramp: with the ramp at 100, a car at 60 has 40 m to
    // go and one at 120 is 20 m past it.
    float carDistance;
    bool disabled;
    bool armed;
  };
  const Case cases[] = {
      {"40 m before it, within the 60 m reach", 60.0f, false, true},
      {"90 m before it: out of reach", 10.0f, false, false},
      {"a disabled initiator arms nothing", 60.0f, true, false},
      {"passed already: it lies behind", 120.0f, false, false},
  };
  Build({{"flip4", 4, 100.0f}});
  StuntInitiator* ramp = RampNamed("flip4");
  ASSERT_NE(ramp, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Set for every case, because holding the chunk left the ramp off and the disabled case would
    // otherwise carry over into the next one.
    ramp->SetEnabled(!c.disabled);
    CarVisualEntity* car = MakeCar(4, c.carDistance);
    car->CheckRails();
    // The initiator's kind and the car's state use different numbers: kind 2 on the ramp shows up
    // as state 4 in the car, and 0 means nothing is armed.
    EXPECT_EQ(car->GetStateC(), c.armed ? 4 : 0) << "a flip initiator arms a flip";
    if (c.armed) {
      EXPECT_EQ(car->GetStuntSlot().GetRecord().target, ramp->GetStuntStart()) << "the stunt path point";
      EXPECT_EQ(car->GetArmedStunt(), 4);
    }
    // A fresh car for each case, so a stunt armed in one cannot be mistaken for one armed in the
    // next.
    cars.clear();
  }
  ramp->SetEnabled(true);
}

TEST_F(CarStuntTrackTest, TheArmedInitiatorsParticlePlaysWhileItsChunkListsIt) {
  Build({{"flip4", 4, 100.0f}});
  StuntInitiator* ramp = RampNamed("flip4");
  ramp->SetEnabled(true);  // held initiators start switched off
  CarVisualEntity* car = MakeCar(4, 60.0f);
  // This is the call that makes the car remember the initiator; PlayStuntParticle below works from
  // that memory.
  car->CheckRails();
  ASSERT_EQ(car->GetStateC(), 4);
  const std::shared_ptr<ps::ParticleSystem> particle = ramp->GetStuntParticle();
  ASSERT_NE(particle, nullptr);
  // Quieted first, so that emission seen afterwards comes from the call under test.
  QuietSystem(*particle);
  car->PlayStuntParticle();
  EXPECT_TRUE(particle->IsEmitting());
  // Once the chunk no longer lists it (let go), the car forgets the initiator.
  QuietSystem(*particle);
  chunks[0]->ClearHeld();
  car->PlayStuntParticle();
  EXPECT_FALSE(particle->IsEmitting());
  chunks[0]->SetHeld();
  car->PlayStuntParticle();
  // Holding the chunk again may leave the ramp with no particle, the same one or a new one, so any
  // of these passes as long as nothing emits.
  const std::shared_ptr<ps::ParticleSystem> again = ramp->GetStuntParticle();
  EXPECT_FALSE(particle->IsEmitting()) << "forgotten, not found again";
  EXPECT_TRUE(again == nullptr || again == particle || !again->IsEmitting());
}

TEST_F(CarStuntTrackTest, AWreckTakesThePlayersLaneBlocksOut) {
  Build({{"flip4", 4, 100.0f}});
  StuntInitiator* ramp = RampNamed("flip4");
  ASSERT_NE(ramp->GetLaneBlockBody(), nullptr);
  struct Case {
    const char* why;
    bool player;
    int32_t lane;
    bool blockStays;
  };
  const Case cases[] = {
      {"the player's car in the initiator's lane", true, 4, false},
      {"an opponent's wreck leaves it", false, 4, true},
      {"the player's car in another lane", true, 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The block is put into the world by hand, without any car near, so its absence after the
    // wreck is the wreck's doing.
    ramp->SetLaneBlockInWorld(true);
    ASSERT_TRUE(ramp->IsLaneBlockInWorld());
    CarVisualEntity* car = MakeCar(c.lane, 60.0f, c.player);
    car->SetWrecked(true);
    EXPECT_EQ(ramp->IsLaneBlockInWorld(), c.blockStays);
    cars.clear();
    // In the two cases where the block stays it is still in the world here, so it is taken out
    // before the next round.
    ramp->SetLaneBlockInWorld(false);
  }
}

TEST_F(CarStuntTrackTest, ChangingLaneBlocksTheNewLaneBeforeAnInitiatorInReach) {
  Build({{"flip5", 5, 100.0f}});
  StuntInitiator* ramp = RampNamed("flip5");
  ramp->SetEnabled(true);  // held initiators start switched off
  struct Case {
    const char* why;
    float carDistance;
    // 1 asks for the next higher lane and 0 for the next lower one, so from lane 4 they mean lanes
    // 5 and 3.
    int32_t direction;
    bool blocked;
  };
  const Case cases[] = {
      {"towards lane 5, 40 m before the initiator", 60.0f, 1, true},
      {"towards lane 5, 90 m before it: beyond the 80 m reach", 10.0f, 1, false},
      {"towards lane 3: another lane", 60.0f, 0, false},
      {"towards lane 5 past the initiator", 120.0f, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ramp->SetLaneBlockInWorld(false);
    CarVisualEntity* car = MakeCar(4, c.carDistance);
    // The question itself has a side effect: asking whether the lane can be taken puts the
    // initiator's lane block into the world. The answer is yes in every case, blocked or not. With
    // the ramp at 100, a car at 60 is 40 m away and within the 80 m reach, while one at 10 is 90 m
    // away.
    EXPECT_TRUE(car->CanChangeLane(c.direction));
    EXPECT_EQ(ramp->IsLaneBlockInWorld(), c.blocked);
    cars.clear();
  }
  ramp->SetLaneBlockInWorld(false);
}

}  // namespace
}  // namespace kovo::cars::test
