// The car's per-frame update on the fake track in a real Bullet world: the drive input record,
// the throttle lock, the track-following controller (heading ring, yaw stabiliser, steering
// clamp against the lane-change push, lane-change steering) and the drift speed control.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/ext/physics_object.h"
#include "game/cars/car_entity.h"
#include "game/cars/car_physics_body.h"
#include "game/cars/tests/fake_track.h"

namespace kovo::cars {
namespace {

using math::Vec3;
using test::ChunkKind;
using test::FakeTrack;

// The test car with the replay hooks open.
class UpdateCar : public test::TestCar {
 public:
  using CarEntity::SetAge;
  using CarEntity::SetDrifting;
};

std::unique_ptr<UpdateCar> MakeUpdateCar(FakeTrack& track, int32_t lane, float xOffset) {
  auto car = std::make_unique<UpdateCar>();
  car->SetPosition({FakeTrack::LaneX(lane) + xOffset, -10.0f, FakeTrack::kRestHeight});
  car->SetCarDef(track.carDef);
  EXPECT_TRUE(car->Init(track.custom->GetSpecs(), &track.chassisShape));
  car->ApplySpeeds(100.0f, 10000.0f);
  car->SetLaneChangeSpans(20.0f, 30.0f, 0.5f);
  car->GetTrackPosition().chunk = 0;
  car->GetTargetPosition().chunk = 0;
  car->SetLane(lane);
  car->SetEnabled(true);
  return car;
}

float RingSum(const CarEntity& car) {
  float sum = 0.0f;
  for (int32_t i = 0; i < CarEntity::kHeadingRing; ++i) sum += car.GetHeadingErrors()[i];
  return sum;
}

TEST(CarUpdateInput, ScriptedSteeringLastsOneFrameAndIsClamped) {
  struct Case {
    const char* why;
    float override;
    bool drifting;
    float firstFrame;
  } cases[] = {
      {"an override steers the next frame", 0.4f, false, 0.4f},
      {"beyond full lock it is clamped", -2.5f, false, -1.0f},
      {"no override leaves the steering at 0", 0.0f, false, 0.0f},
      {"while drifting the override is dropped", 0.6f, true, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FakeTrack track({ChunkKind::kStraight, ChunkKind::kStraight});
    ASSERT_TRUE(track.loaded);
    test::RecordingRaceLink link;
    auto car = MakeUpdateCar(track, 4, 0.0f);
    car->SetScriptedSteer(c.override, 0);
    car->SetDrifting(c.drifting);
    car->Update();
    EXPECT_FLOAT_EQ(car->GetDriveInput().steering, c.firstFrame);
    car->Update();
    EXPECT_FLOAT_EQ(car->GetDriveInput().steering, 0.0f) << "the override is consumed";
  }
}

TEST(CarUpdateInput, ThrottleLockHoldsTheThrottleAndTheSpeedLimitsAtZero) {
  FakeTrack track({ChunkKind::kStraight, ChunkKind::kStraight});
  ASSERT_TRUE(track.loaded);
  test::RecordingRaceLink link;
  auto car = MakeUpdateCar(track, 4, 0.0f);
  car->SetThrottleInput(1.0f);
  car->SetThrottleLocked(true);
  track.Run(*car, 20);
  EXPECT_FLOAT_EQ(car->GetDriveInput().throttle, 0.0f);
  EXPECT_FLOAT_EQ(car->GetThrottleInput(), 0.0f) << "the stored throttle is cleared too";
  EXPECT_FLOAT_EQ(car->GetBody()->GetMaxSpeedKmh(), 0.0f);
  EXPECT_LT(car->GetSpeed(), 1.0f);
  car->SetThrottleLocked(false);
  car->SetThrottleInput(1.0f);
  track.Run(*car, 20);
  EXPECT_FLOAT_EQ(car->GetDriveInput().throttle, 1.0f);
  EXPECT_GT(car->GetBody()->GetMaxSpeedKmh(), 0.0f);
  EXPECT_GT(car->GetSpeed(), 5.0f);
}

// The lost boss duel stops the player's car: it comes to a halt under its heavy damping, its
// throttle held at 0, and drives on again once released (a respawn).
TEST(CarUpdateInput, AStoppedCarGetsNoThrottleAndComesToAHalt) {
  FakeTrack track({ChunkKind::kStraight, ChunkKind::kStraight});
  ASSERT_TRUE(track.loaded);
  test::RecordingRaceLink link;
  auto car = MakeUpdateCar(track, 4, 0.0f);
  car->SetThrottleInput(1.0f);
  track.Run(*car, 40);
  const float driving = car->GetSpeed();
  ASSERT_GT(driving, 20.0f);
  car->SetStopped(true);
  car->SetThrottleInput(1.0f);
  track.Run(*car, 120);
  EXPECT_FLOAT_EQ(car->GetDriveInput().throttle, 0.0f);
  EXPECT_LT(car->GetSpeed(), 2.0f) << "from " << driving << " km/h";
  car->SetStopped(false);
  car->SetThrottleInput(1.0f);
  track.Run(*car, 40);
  EXPECT_FLOAT_EQ(car->GetDriveInput().throttle, 1.0f);
  EXPECT_GT(car->GetSpeed(), 5.0f);
}

TEST(CarUpdateTrack, NonFiniteVelocityProjectionSkipsTheTrackFollowing) {
  FakeTrack track({ChunkKind::kStraight, ChunkKind::kStraight});
  ASSERT_TRUE(track.loaded);
  test::RecordingRaceLink link;
  auto car = MakeUpdateCar(track, 4, 0.0f);
  track.Run(*car, 3);
  const float progress = car->GetTrackProgress();
  const int32_t timer = car->GetYawStabiliserTimer();
  const float inf = std::numeric_limits<float>::infinity();
  car->GetRigidBody()->SetLinearVelocity({0.0f, -inf, 0.0f});
  car->Update();
  EXPECT_EQ(car->GetYawStabiliserTimer(), timer) << "the steering controller did not run";
  EXPECT_FLOAT_EQ(car->GetTrackProgress(), progress) << "the car did not advance";
  car->GetRigidBody()->SetLinearVelocity({});
  car->Update();
  EXPECT_EQ(car->GetYawStabiliserTimer(), timer + 20) << "a finite velocity follows the track again";
}

TEST(CarUpdateStates, MotionStateZeroAfterFifteenClearsThePosition) {
  struct Case {
    const char* why;
    int32_t before;
    bool recorded;
  } cases[] = {
      {"after state 15 the position is cleared", 15, false},
      {"after another state the position is recorded", 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FakeTrack track({ChunkKind::kStraight});
    ASSERT_TRUE(track.loaded);
    auto car = MakeUpdateCar(track, 4, 0.0f);
    car->SetMotionState(c.before);
    car->SetPosition({7.0f, -20.0f, 1.0f});
    car->SetMotionState(0);
    EXPECT_EQ(car->GetPreviousMotionState(), c.before);
    const Vec3 expected = c.recorded ? Vec3{7.0f, -20.0f, 1.0f} : Vec3{};
    EXPECT_FLOAT_EQ(car->GetStateChangePosition().x, expected.x);
    EXPECT_FLOAT_EQ(car->GetStateChangePosition().y, expected.y);
  }
}

// With only the integral term the controller's output is the ring's sum / 50 × ki: a car off
// its lane on one side has negative heading errors (kept), on the other side positive ones
// (the ring is emptied in the same frame).
TEST(CarUpdateTrack, HeadingRingKeptByNegativeErrorsAndEmptiedByPositiveOnes) {
  struct Case {
    const char* why;
    float xOffset;
    bool kept;
  } cases[] = {
      {"left of the lane: negative errors are summed", 3.0f, true},
      {"right of the lane: a positive error empties the ring", -3.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FakeTrack track({ChunkKind::kStraight, ChunkKind::kStraight});
    ASSERT_TRUE(track.loaded);
    test::RecordingRaceLink link;
    link.params = {{"SwitchingLane_kp", 0.0f}, {"SwitchingLane_ki", 50.0f}, {"SwitchingLane_kd", 0.0f},
                   {"SwitchingLane_prediction_len", 0.5f}, {"StabilizeCarMaxSteeringAngle", 90.0f}};
    auto car = MakeUpdateCar(track, 4, c.xOffset);
    for (int frame = 1; frame <= 3; ++frame) {
      car->Update();
      if (c.kept) {
        EXPECT_LT(car->GetHeadingErrors()[frame - 1], -1.7453294e-05f) << "frame " << frame;
        EXPECT_NEAR(car->GetUnclampedSteering(), RingSum(*car), 1e-5f) << "frame " << frame;
      } else {
        EXPECT_FLOAT_EQ(RingSum(*car), 0.0f) << "frame " << frame;
        EXPECT_FLOAT_EQ(car->GetUnclampedSteering(), 0.0f) << "frame " << frame;
      }
    }
    if (c.kept) {
      EXPECT_LT(RingSum(*car), 3.0f * car->GetHeadingErrors()[0] * 0.5f) << "three errors summed";
    }
  }
}

// The stabiliser sets the angular velocity from the car's heading against the lane: a car
// heading along its lane is held still about its up axis.
TEST(CarUpdateTrack, YawStabiliserWaitsTwoSecondsAndNeverActsWhileDrifting) {
  struct Case {
    const char* why;
    int framesBefore;
    bool drifting;
    bool stabilised;
  } cases[] = {
      {"within 2000 ms of the start nothing happens", 90, false, false},
      {"after 2000 ms the yaw is stopped", 110, false, true},
      {"while drifting nothing happens", 110, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FakeTrack track({ChunkKind::kStraight, ChunkKind::kStraight});
    ASSERT_TRUE(track.loaded);
    test::RecordingRaceLink link;
    auto car = MakeUpdateCar(track, 4, 0.0f);
    track.Run(*car, c.framesBefore);
    car->SetDrifting(c.drifting);
    // Spinning at 172 degrees per second while moving faster than the minimum speed.
    car->GetRigidBody()->SetLinearVelocity({0.0f, -10.0f, 0.0f});
    car->GetRigidBody()->SetAngularVelocity({0.0f, 0.0f, 3.0f});
    car->Update();
    const float yaw = car->GetRigidBody()->GetAngularVelocity().z;
    if (c.stabilised) {
      EXPECT_NEAR(yaw, 0.0f, 0.05f);
    } else {
      EXPECT_GT(yaw, 2.5f);
    }
  }
}

TEST(CarUpdateTrack, SteeringIsClampedWhileTheLaneChangePushUsesTheWholeOutput) {
  FakeTrack track({ChunkKind::kStraight, ChunkKind::kStraight});
  ASSERT_TRUE(track.loaded);
  test::RecordingRaceLink link;
  link.params = {{"StabilizeCarMaxSteeringAngle", 2.0f}, {"SwitchingLane_kp", 5.0f}};
  auto car = MakeUpdateCar(track, 4, 3.0f);
  track.Run(*car, 2);
  car->SetAge(1000);
  ASSERT_TRUE(car->ChangeLane(1, 20.0f, false));
  car->GetRigidBody()->SetLinearVelocity({0.0f, -20.0f, 0.0f});
  car->GetRigidBody()->SetAngularVelocity({});
  car->Update();
  ASSERT_GT(car->GetLaneChangeProgress(), 0.0f);
  const float limit = 2.0f * 3.14159265f / 180.0f;
  const float output = car->GetUnclampedSteering();
  EXPECT_GT(std::fabs(output), 3.0f * limit) << "the output is well beyond the limit";
  EXPECT_LE(std::fabs(car->GetSteeringAngle()), limit + 1e-6f);
  // Below 200 km/h the push factor is 1.
  EXPECT_NEAR(car->GetRigidBody()->GetAngularVelocity().z, output, 0.02f * std::fabs(output));
}

// During a lane change the car is moved sideways onto the change's line, and its steering is a
// third, unless it collided within the last 500 ms.
TEST(CarUpdateTrack, LaneChangeMovesTheCarOntoItsLineAfterTheCollisionPause) {
  struct Case {
    const char* why;
    int framesBefore;
    bool moved;
  } cases[] = {
      {"within 500 ms of the last collision the car is left alone", 5, false},
      {"later the car is put on the line", 40, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FakeTrack track({ChunkKind::kStraight, ChunkKind::kStraight});
    ASSERT_TRUE(track.loaded);
    test::RecordingRaceLink link;
    link.params = {{"StabilizeCarMaxSteeringAngle", 90.0f}};
    auto car = MakeUpdateCar(track, 4, 0.0f);
    track.Run(*car, c.framesBefore);
    car->SetAge(1000);
    ASSERT_TRUE(car->ChangeLane(1, 20.0f, false));
    car->GetRigidBody()->SetLinearVelocity({0.0f, -20.0f, 0.0f});
    const float before = car->GetRigidBody()->GetPosition().x;
    car->Update();
    const float p = car->GetLaneChangeProgress();
    ASSERT_GT(p, 0.0f);
    Vec3 line;
    car->GetTrackPoint(&line);
    const float x = car->GetRigidBody()->GetPosition().x;
    if (c.moved) {
      EXPECT_NEAR(x, line.x, 0.05f) << "on the blended lane line";
      EXPECT_GT(std::fabs(x - before), 0.01f);
      EXPECT_NEAR(car->GetSteeringAngle(), car->GetUnclampedSteering() / 3.0f, 1e-5f);
    } else {
      EXPECT_NEAR(x, before, 1e-4f);
      EXPECT_NEAR(car->GetSteeringAngle(), car->GetUnclampedSteering(), 1e-5f);
    }
  }
}

// A drift with all wheels down moves the speed towards the drift's target speed by the car's
// acceleration and spins the car at a bounded rate; the velocity ring smooths only a drift through
// a lane change.
TEST(CarUpdateDrift, SpeedMovesTowardsTheTargetAndTheRingFillsOnlyDuringALaneChange) {
  struct Case {
    const char* why;
    bool laneChange;
    size_t ringAfterThree;
  } cases[] = {
      {"a drift on its lane keeps no ring", false, 0},
      {"a drift through a lane change fills the ring", true, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FakeTrack track({ChunkKind::kStraight, ChunkKind::kStraight});
    ASSERT_TRUE(track.loaded);
    test::RecordingRaceLink link;
    // Half the maximum speed of 100 km/h: 13.9 m/s; the acceleration is 0.01 km/h per ms.
    link.params = {{"DriftAngleToTargetSpeed", 50.0f}};
    auto car = MakeUpdateCar(track, 4, 0.0f);
    car->SetThrottleInput(1.0f);
    track.Run(*car, 10);
    ASSERT_TRUE(car->GetBody()->AllWheelsInContact());
    car->SetAge(1000);
    if (c.laneChange) {
      ASSERT_TRUE(car->ChangeLane(1, 200.0f, false));
    }
    const float step = 20.0f * 0.01f / 3.6f;
    // The body measures its speed in the world's step.
    car->GetRigidBody()->SetLinearVelocity({0.0f, -20.0f, 0.0f});
    track.world()->Step(20);
    float expected = car->GetRigidBody()->GetLinearVelocity().Length();
    ASSERT_GT(expected, 15.0f);
    car->GetRigidBody()->SetLinearVelocity({0.0f, -expected, 0.0f});
    car->SetScriptedSteer(1.0f, 5000);
    float pushedSum = 0.0f;
    for (int frame = 1; frame <= 3; ++frame) {
      car->Update();
      ASSERT_TRUE(car->IsDrifting()) << "frame " << frame;
      expected -= step;
      pushedSum += expected;
      // Through a lane change the velocity is the mean of the speeds pushed so far.
      const float mean = c.laneChange ? pushedSum / static_cast<float>(frame) : expected;
      EXPECT_NEAR(car->GetRigidBody()->GetLinearVelocity().Length(), mean, 0.01f) << "frame " << frame;
      EXPECT_EQ(car->GetVelocityRingSize(), c.laneChange ? static_cast<size_t>(frame) : 0u) << "frame " << frame;
      // The spin is kept from frame to frame: the drift holds it at its rate of 1 rad/s about the
      // car's up axis, it does not add that rate again in every frame.
      const Vec3 up = math::Quaternion::Rotate(car->GetRotation(), Vec3::Up);
      EXPECT_NEAR(math::Dot(car->GetRigidBody()->GetAngularVelocity(), up), 1.0f, 0.02f) << "frame " << frame;
      car->GetRigidBody()->SetLinearVelocity({0.0f, -expected, 0.0f});
    }
    EXPECT_EQ(car->GetVelocityRingSize(), c.ringAfterThree);
    if (c.laneChange) continue;
    // Below the target the speed grows by the same step, never past it.
    for (const float start : {13.7f, 13.87f}) {
      car->GetRigidBody()->SetLinearVelocity({0.0f, -start, 0.0f});
      car->Update();
      EXPECT_NEAR(car->GetRigidBody()->GetLinearVelocity().Length(), std::min(start + step, 100.0f / 7.2f), 0.01f)
          << "from " << start;
    }
  }
}

// With all wheels down and no drift the wing force pushes the car onto the road; the forward
// push of the nitro drift exit needs a maximum speed and a wheel radius, and a zero maximum
// forced angle reads as no drift angle (no division by 0).
TEST(CarUpdateForces, WingForcePushesTheCarDown) {
  struct Case {
    const char* why;
    float wingForce;
    bool pushedDown;
  } cases[] = {
      {"no wing force", 0.0f, false},
      {"a wing force of 50 kN", 50000.0f, true},
  };
  float restingZ = 0.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FakeTrack track({ChunkKind::kStraight, ChunkKind::kStraight});
    ASSERT_TRUE(track.loaded);
    test::RecordingRaceLink link;
    link.params = {{"ExtraAdherenceWingForceCurve", c.wingForce}, {"DriftMaxForcedAngle", 0.0f}};
    auto car = MakeUpdateCar(track, 4, 0.0f);
    track.Run(*car, 60);
    ASSERT_TRUE(car->AllWheelsOnGround());
    const float z = car->GetRigidBody()->GetPosition().z;
    ASSERT_TRUE(std::isfinite(z));
    if (!c.pushedDown) {
      restingZ = z;
    } else {
      EXPECT_LT(z, restingZ - 0.01f) << "the car sits lower on its springs";
    }
  }
}

}  // namespace
}  // namespace kovo::cars
