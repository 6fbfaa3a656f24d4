// The player's drawn car on a ramp-surfaced road: its wheels' rays find the ramp's surface in
// Bullet and the car plays the ramp sound once as it gets on (the slow version in slow motion),
// and again only after it left the ramp.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "engine/ext/physics_object.h"
#include "game/cars/car_physics_body.h"
#include "game/cars/car_visual_entity.h"
#include "game/cars/tests/fake_track.h"

namespace {

namespace cars = kovo::cars;
using cars::test::ChunkKind;
using cars::test::FakeTrack;

// Only whole entries match, so the normal ramp sound's count leaves out the slow one, though its
// name begins with the same text.
int CountCalls(const std::vector<std::string>& calls, const std::string& call) {
  return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

TEST(RaceCarRampSoundTest, TheRampSoundPlaysOnceEachTimeTheCarGetsOnARamp) {
  FakeTrack track{{ChunkKind::kStraight, ChunkKind::kStraight}};
  ASSERT_TRUE(track.loaded);
  cars::test::RecordingRaceLink link;
  // A ramp surface just above the road, over the whole road.
  const std::string rampXml = R"(<def><shape type="plane" plane_normal="0 0 1" plane_const="0.05"/></def>)";
  kovo::physics::ShapeDef rampShape;
  ASSERT_TRUE(rampShape.LoadFromText(rampXml.data(), rampXml.size()));
  kovo::physics::PhysicsFactory* factory = track.level.GetPhysicsFactory();
  // The body is only created here. It joins the Bullet world in the loop below, so the first
  // frames run on plain road.
  kovo::physics::PhysicsRigidBody* ramp =
      factory->CreateRigidBody(factory->CreateShape(&rampShape, cars::kSurfaceRamp));
  ramp->SetCollisionFilter(1, 0xFFFF);
  ramp->SetUserData(static_cast<GameEntity*>(track.chunks.front()));

  auto car = std::make_unique<cars::CarVisualEntity>(nullptr);
  car->SetName("car");
  car->SetPosition({FakeTrack::LaneX(4), -20.0f, FakeTrack::kRestHeight});
  car->SetPlayer(true);
  ASSERT_TRUE(car->Setup(*track.custom, false, &track.chassisShape));
  car->ApplySpeeds(100.0f, 10000.0f);
  car->GetTrackPosition().chunk = 0;
  car->GetTargetPosition().chunk = 0;
  car->SetLane(4);
  car->SetEnabled(true);
  // Ten frames without the ramp give a baseline: the car has its physics body and no wheel reports
  // a ramp yet.
  track.Run(*car, 10);
  ASSERT_NE(car->GetBody(), nullptr);
  EXPECT_FALSE(car->GetBody()->HasWheelOnRamp());

  // The link's log is never cleared, so the expected counts are running totals. The third row
  // still expects one normal sound from the first, and the fourth adds one slow sound while the
  // normal count stays at 1.
  const struct {
    const char* why;
    bool rampInWorld;
    float timeScale;
    int rampSounds;
    int slowSounds;
  } steps[] = {
      {"onto the ramp", true, 1.0f, 1, 0},
      {"staying on it plays nothing more", true, 1.0f, 1, 0},
      {"off the ramp", false, 1.0f, 1, 0},
      {"onto it again in slow motion", true, 0.5f, 1, 1},
  };
  bool inWorld = false;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.why);
    // The world changes only when a row differs from the state before it. The second row leaves
    // the ramp in place, so it is not added twice and the car simply stays on it.
    if (step.rampInWorld != inWorld) {
      if (step.rampInWorld) {
        track.world()->AddObject(ramp);
      } else {
        track.world()->RemoveObject(ramp);
      }
      inWorld = step.rampInWorld;
    }
    // The time scale is set before the frames run, so the frame that first meets the ramp already
    // sees 0.5 in the last row.
    link.timeScale = step.timeScale;
    track.Run(*car, 5);
    EXPECT_EQ(car->GetBody()->HasWheelOnRamp(), step.rampInWorld) << "Bullet's wheel rays";
    EXPECT_EQ(CountCalls(link.calls, "sound k_SND_Evt_Car_Take_Ramp"), step.rampSounds);
    EXPECT_EQ(CountCalls(link.calls, "sound k_SND_Evt_Car_Take_Ramp_Slow"), step.slowSounds);
  }
  car->GetStuntSlot().Clear();
  // The car goes while the ramp still exists, so no car is left to refer to the ramp when it is
  // destroyed below.
  car.reset();
  // A Bullet world keeps plain pointers to its objects, so the ramp must leave it before being
  // destroyed. The last row ends with the ramp in the world; the flag also covers a table that
  // ends without it.
  if (inWorld) track.world()->RemoveObject(ramp);
  factory->DestroyRigidBody(ramp);
}

}  // namespace
