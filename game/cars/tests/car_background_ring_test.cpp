// The drawn car keeps the front of the sequencer's background ring switched on: road chunks and
// background chunks of the level's own classes, registered as a level load does, sequenced by a
// race Start and later chunk adds of a sequencer of the test, under a real drawn car.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/cars/car_visual_entity.h"
#include "game/cars/tests/car_model_fixture.h"
#include "game/cars/tests/fake_track.h"
#include "game/level/background_chunk.h"
#include "game/level/level_records.h"
#include "game/level/tests/solid_fixture.h"
#include "game/level/tests/track_fixture.h"
#include "game/level/track_chunk.h"
#include "game/level/track_chunk_sequencer.h"

namespace kovo::cars::test {
namespace {

using solid_test::Bool;
using solid_test::Field;
using solid_test::Float;
using solid_test::Int;
using solid_test::LoadRecords;
using solid_test::PathTo;
using solid_test::Record;
using solid_test::Text;

constexpr float kChunkLength = 400.0f;
constexpr int kChunks = 5;

class CarBackgroundRingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(track.loaded);
    TrackChunkSequencer::ClearRegistry();
    TrackChunkSequencer::PickRandom().Seed(1);
    TrackChunkSequencer::PickRandom().Script({});
  }
  void TearDown() override {
    cars.clear();
    if (TrackChunkSequencer::GetActive() == &sequencer) TrackChunkSequencer::SetActive(&track.sequencer);
    TrackChunkSequencer::ClearRegistry();
  }

  // Five road chunks with a central lane; backgrounds of kind 0 in the road's shape, used in the
  // game (sequenced) or spare.
  void Load(int backgrounds, bool used) {
    models.Add("road.pig", solid_test::WriteModel(solid_test::ModelLayout({{"end", math::Vec3(0, -kChunkLength, 0)}})));
    orlet::test::ParamWriter points;
    for (int k = 0; k < 2; ++k) {
      points.Element(orlet::test::element::Entity(
          "marker", orlet::test::EntityWriter("p" + std::to_string(k)).Position({0, -kChunkLength * k, 0}).Bytes()));
    }
    std::vector<Record> records = {
        Record("marker", "unused"),
        Record("UnbreakableDef", "RoadDef", {Text("Model", "road.pig"), Int("CollisionShape", 0), Int("CollisionMaterial", 0)}),
        Record("ChunkLaneDef", "laneDef", {Int("InterpType", 1), Field{"Points", orlet::test::kTEntity, points}}),
    };
    for (int b = 0; b < backgrounds; ++b) {
      records.push_back(
          Record("BackgroundChunk", "bg" + std::to_string(b), {Int("type", 0), Int("ChunkShape", 0), Bool("UsedInGame", used)}));
    }
    for (int c = 0; c < kChunks; ++c) {
      const std::string chunkName = "road" + std::to_string(c);
      records.push_back(Record("ChunkLane", chunkName + "_lane4", {PathTo("LaneDef", "laneDef")}));
      records.push_back(Record("TrackChunk", chunkName,
                               {PathTo("Def", "RoadDef"), Int("type", 0), Int("intention", 0), Int("intensity", 1),
                                Int("ChunkShape", 0), Float("lenght", kChunkLength), Bool("UsedInGame", true),
                                PathTo("CentralLane", chunkName + "_lane4")}));
    }
    ASSERT_TRUE(LoadRecords(level, records));
    raceTrack.numChunks = 2;
    TrackChunkSequencer::SetActive(&sequencer);
    ASSERT_TRUE(sequencer.Start(&raceTrack));
  }

  // The player's drawn car on the race's first chunk.
  CarVisualEntity* MakeCar() {
    auto car = std::make_unique<CarVisualEntity>(nullptr);
    car->SetName("car");
    car->SetPlayer(true);
    car->SetPosition({FakeTrack::LaneX(4), -10.0f, FakeTrack::kRestHeight});
    car->Setup(*track.custom, false, &track.chassisShape);
    car->GetTrackPosition().chunk = 0;
    car->GetTargetPosition().chunk = 0;
    car->SetLane(4);
    car->SetEnabled(true);
    cars.push_back(std::move(car));
    return cars.back().get();
  }
  static bool Enabled(const GameEntity* entity) { return entity->HasFlag(orlet::DataEntity::FlagEnabled); }

  CarModelFolder models;
  FakeTrack track{{ChunkKind::kStraight, ChunkKind::kStraight}};
  RecordingRaceLink link;
  track_test::TestMission mission;
  level_test::RecordFixture level;
  RaceTrack raceTrack{nullptr};
  TrackChunkSequencer sequencer;
  std::vector<std::unique_ptr<CarVisualEntity>> cars;
};

TEST_F(CarBackgroundRingTest, TheOldestHeldBackgroundIsSwitchedBackOn) {
  Load(3, true);
  BackgroundChunk* oldest = sequencer.GetRingBackground(0);
  BackgroundChunk* next = sequencer.GetRingBackground(1);
  ASSERT_NE(oldest, nullptr) << "the race start paired a background with each chunk";
  ASSERT_NE(next, nullptr);
  ASSERT_NE(oldest, next);
  CarVisualEntity* car = MakeCar();
  oldest->SetEnabled(false);
  next->SetEnabled(false);
  car->Update();
  EXPECT_TRUE(Enabled(oldest)) << "the front of the ring";
  EXPECT_FALSE(Enabled(next)) << "only the front";

  // The next chunk pushes the oldest background out of the ring: the car leaves it alone and
  // keeps the new front on.
  TrackChunk* added = sequencer.PickNextChunk();
  ASSERT_NE(added, nullptr);
  sequencer.PlaceChunk(added, sequencer.PickBackground(added));
  ASSERT_EQ(sequencer.GetRingBackground(0), next);
  oldest->SetEnabled(false);
  car->GetTrackPosition().chunk = 1;
  car->Update();
  EXPECT_TRUE(Enabled(next));
  EXPECT_FALSE(Enabled(oldest)) << "no longer held by the sequencer";
}

TEST_F(CarBackgroundRingTest, ARingWithoutBackgroundsEnablesNone) {
  // Spare backgrounds are never sequenced: the ring stays without them.
  Load(2, false);
  ASSERT_EQ(sequencer.GetRingBackground(0), nullptr);
  BackgroundChunk* spare = level.FindAs<BackgroundChunk>("bg0");
  ASSERT_NE(spare, nullptr);
  spare->SetEnabled(false);
  CarVisualEntity* car = MakeCar();
  car->Update();
  EXPECT_FALSE(Enabled(spare));
  EXPECT_TRUE(Enabled(sequencer.GetRingChunk(0))) << "the car's own chunk";
}

}  // namespace
}  // namespace kovo::cars::test
