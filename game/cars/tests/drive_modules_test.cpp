/*
 * Drives the drift controller, the nitro ladder, the impact detector and the whole drive module
 * with fixed millisecond steps and compares their state after each one. Tables of cases build a
 * new object for each row, so those rows stand alone. Tables of steps send one object through the
 * rows in order, so an expected value there depends on the rows before it, and inserting a row
 * shifts the later ones. DriftTuning and Ladder supply the delays, thresholds and bonuses behind
 * the expected numbers, so changing one of them moves results in several tests.
 */
#include "game/cars/drive_modules.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/ext/physics_object.h"
#include "engine/ext/physics_world.h"
#include "engine/ext/shape_def.h"
#include "game/cars/car_tuning.h"

namespace kovo::cars {
namespace {

CarTuning DriftTuning() {
  CarTuning t;
  t.driftEnterDelayMs = 100;
  t.driftExitDelayMs = 200;
  t.driftMinSpeedKmh = 60.0f;
  t.driftEnterThresholdPercent = 0.5f;
  t.driftMaxForcedAngle = 2.0f;
  // The two keys make a line of slope 0.5, so an input of 80 reads 40.
  t.driftForcedAngleCurve.AddKey(0.0f, 0.0f);
  t.driftForcedAngleCurve.AddKey(100.0f, 50.0f);
  return t;
}

TEST(DriftControllerTest, StartNeedsSteerSpeedAndGround) {
  const CarTuning tuning = DriftTuning();
  struct Case {
    float steering, speed, ground;
    bool starts;
    const char* why;
  };
  // Rows vary the first one. 0.5 and 60 equal the tuned threshold and minimum speed, so both
  // comparisons must be strict. The height limit has to lie above 1.4 and no higher than 1.5.
  const Case cases[] = {
      {0.8f, 100.0f, 0.0f, true, "strong steer at speed on the ground"},
      {-0.8f, 100.0f, 1.4f, true, "to the left, just above the road"},
      {0.5f, 100.0f, 0.0f, false, "the steer must exceed the threshold"},
      {0.8f, 60.0f, 0.0f, false, "exactly the minimum speed is not enough"},
      {0.8f, 60.01f, 0.0f, true, "just above the minimum speed"},
      {0.8f, 100.0f, 1.5f, false, "too high above the road"},
  };
  for (const Case& c : cases) {
    // A controller shared by the rows would still be drifting from the first row when a row that
    // expects no start is checked.
    DriftController drift(tuning);
    // The second argument is the hold time in milliseconds; it plays no part here, because a
    // single 16 ms update stays inside the 100 ms enter ramp.
    drift.SetInput(c.steering, 100, c.speed, c.ground);
    drift.Update(16);
    EXPECT_EQ(drift.GetState() == DriftController::kEntering, c.starts) << c.why;
    EXPECT_EQ(drift.IsDrifting(), c.starts) << c.why;
    if (c.starts) {
      EXPECT_EQ(drift.IsLeft(), c.steering < 0.0f) << c.why;
      EXPECT_EQ(drift.IsRight(), c.steering > 0.0f) << c.why;
      // 0.8 x 100 on the angle curve gives 40, a hundredth of it against the steer.
      EXPECT_FLOAT_EQ(drift.GetForcedAngle(), c.steering > 0.0f ? -0.4f : 0.4f) << c.why;
    }
  }
}

// A phase that runs out still shows its own state after that update, and the next update shows the
// following one. Entering reaches 50 + 40 + 20 = 110 ms against 100, holding 30 + 30 = 60 against
// 50, and the exit ramp 10 + 150 + 60 = 220 against 200. Leaving is a single step between hold and
// exit ramp.
TEST(DriftControllerTest, PhasesRunOnTheirTimesWhateverTheSteering) {
  const CarTuning tuning = DriftTuning();
  struct Step {
    float steering;
    int32_t dt;
    int32_t state;
    const char* why;
  };
  // Enter 100 ms, hold 50 ms, exit 200 ms; after the start the steering is released.
  const std::vector<Step> steps = {
      {0.9f, 50, DriftController::kEntering, "starts"},
      {0.0f, 40, DriftController::kEntering, "entering (90 ms)"},
      {0.0f, 20, DriftController::kEntering, "the enter ramp finishes in this step"},
      {0.0f, 30, DriftController::kHolding, "hold starts"},
      {0.0f, 30, DriftController::kHolding, "held 60 ms: the hold ends in this step"},
      {0.0f, 10, DriftController::kLeaving, "leaving"},
      {0.0f, 10, DriftController::kExiting, "exit ramp starts"},
      {0.0f, 150, DriftController::kExiting, "still exiting"},
      {0.0f, 60, DriftController::kExiting, "the exit ramp finishes in this step"},
      {0.0f, 10, DriftController::kIdle, "idle again"},
  };
  DriftController drift(tuning);
  for (const Step& s : steps) {
    // Speed and height keep allowing a drift all the way through, so only the released steer and
    // the clock can end it.
    drift.SetInput(s.steering, 50, 100.0f, 0.0f);
    drift.Update(s.dt);
    EXPECT_EQ(drift.GetState(), s.state) << s.why;
  }
  EXPECT_FALSE(drift.IsDrifting());
  EXPECT_FLOAT_EQ(drift.GetAmount(), 0.0f);
}

// With both times at 0 no phase is skipped: entering, holding and leaving each still show after
// one update.
TEST(DriftControllerTest, ZeroHoldLastsOneStepAndEmptyCurveForcesNothing) {
  CarTuning tuning = DriftTuning();
  tuning.driftEnterDelayMs = 0;
  tuning.driftForcedAngleCurve.Clear();
  DriftController drift(tuning);
  drift.SetInput(0.9f, 0, 100.0f, 0.0f);
  drift.Update(16);
  EXPECT_EQ(drift.GetState(), DriftController::kEntering);
  EXPECT_FLOAT_EQ(drift.GetAmount(), 1.0f) << "no enter delay: full drift at once";
  EXPECT_FLOAT_EQ(drift.GetForcedAngle(), 0.0f) << "empty angle curve";
  // No new SetInput comes between these updates; the phases move on from the one input given at
  // the start.
  drift.Update(16);
  EXPECT_EQ(drift.GetState(), DriftController::kHolding);
  drift.Update(16);
  EXPECT_EQ(drift.GetState(), DriftController::kLeaving) << "a hold of 0 lasts one step";
}

NitroParams Ladder(float points, uint32_t chunks) {
  NitroParams p;
  p.nitroTotalPoints = points;
  p.lightSpeedChunks = chunks;
  const uint32_t delays[3] = {100, 0, 200};
  const float bonus[3] = {10.0f, 20.0f, 40.0f};
  // Index i holds level i + 1, so level 2 is the one with a delay of 0.
  for (int i = 0; i < 3; ++i) {
    p.levels[i].delay = delays[i];
    p.levels[i].torqueDelta = bonus[i];
  }
  return p;
}

// The step that enters a level does not count towards its ramp: after 16 ms the bonus is still 0,
// and the next 50 of 100 ms give 5. The second 50 ms complete the ramp and reach level 2 within
// the same step. Level 3 then goes from 20 to 40 over 200 ms, so 100 ms give 30.
TEST(NitroLadderTest, ClimbsLevelsWithRampedBonus) {
  NitroLadder ladder(Ladder(150.0f, 3));
  EXPECT_FALSE(ladder.IsActive());
  EXPECT_FLOAT_EQ(ladder.GetTorqueBonus(), 0.0f);
  ladder.Refill(150.0f);
  struct Step {
    int32_t dt;
    int32_t level;
    float bonus;
    const char* why;
  };
  const std::vector<Step> steps = {
      {16, 1, 0.0f, "level 1 starts its 100 ms ramp"},
      {50, 1, 5.0f, "halfway: half the first bonus"},
      {50, 2, 20.0f, "level 2 has no delay: its bonus at once"},
      {16, 3, 20.0f, "level 3 ramps from level 2's bonus"},
      {100, 3, 30.0f, "halfway between 20 and 40"},
      {200, 3, 40.0f, "never past the count"},
  };
  for (const Step& s : steps) {
    ladder.Step(s.dt);
    EXPECT_EQ(ladder.GetLevel(), s.level) << s.why;
    EXPECT_NEAR(ladder.GetTorqueBonus(), s.bonus, 1e-4f) << s.why;
  }
  EXPECT_EQ(ladder.GetCount(), 3);
  // Climbing all three levels has taken nothing off the points.
  EXPECT_FLOAT_EQ(ladder.GetPoints(), 150.0f);
  ladder.Reset();
  EXPECT_FALSE(ladder.IsActive());
  EXPECT_EQ(ladder.GetCount(), 0);
}

// A negative total wins over a positive refill: the step leaves level and count at 0.
TEST(NitroLadderTest, NegativePointsEndTheLadder) {
  NitroLadder ladder(Ladder(-1.0f, 3));
  ladder.Refill(10.0f);
  ladder.Step(16);
  EXPECT_EQ(ladder.GetLevel(), 0);
  EXPECT_EQ(ladder.GetCount(), 0);
}

TEST(NitroLadderTest, ArmedLightSpeedWaitsForItsChunk) {
  struct Case {
    int32_t chunk;
    bool ends;
    const char* why;
  };
  const Case cases[] = {
      {-1, false, "not on the track yet"},
      {2, false, "before the light-speed chunk"},
      {3, true, "at the light-speed chunk"},
      {7, true, "past it"},
  };
  for (const Case& c : cases) {
    NitroLadder ladder(Ladder(150.0f, 3));
    ladder.Arm();
    ladder.Step(16);
    // Fatal on purpose of the check below: a ladder that never waited would pass as ended. A
    // failure here leaves the whole test, not just the row.
    ASSERT_TRUE(ladder.IsWaiting());
    ASSERT_TRUE(ladder.IsActive());
    // Chunk 3 equals the configured light-speed chunk and 7 lies past it; both end the wait, so
    // the test is "at least", not "equal".
    ladder.Start(c.chunk);
    ladder.Step(16);
    EXPECT_EQ(!ladder.IsWaiting(), c.ends) << c.why;
    EXPECT_EQ(!ladder.IsActive(), c.ends) << c.why;
  }
}

class ImpactDetectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string xml = R"(<def><shape type="box" width="1" length="1" height="1"/></def>)";
    // A fatal failure in SetUp keeps the test body from running, so body_ is not used while still
    // null.
    ASSERT_TRUE(def_.LoadFromText(xml.data(), xml.size()));
    body_ = factory_.CreateRigidBody(factory_.CreateShape(&def_, 0));
    body_->SetMotionType(physics::PhysicsRigidBody::kDynamic);
    body_->SetMass(10.0f);
  }
  // Declared before the factory, so the shape definition is destroyed after it.
  physics::ShapeDef def_;
  physics::PhysicsFactory factory_;
  physics::PhysicsRigidBody* body_ = nullptr;
};

TEST_F(ImpactDetectorTest, FirstSampleAndThreshold) {
  ImpactDetector detector(body_);
  detector.SetLinearThreshold(5.0f);
  body_->SetLinearVelocity({20, 0, 0});
  detector.Update();
  // The starting -1 shows that GetChanges writes the linear change even when it returns false.
  float linear = -1, angular = -1;
  EXPECT_FALSE(detector.GetChanges(linear, angular)) << "no impact on the first sample";
  EXPECT_EQ(linear, 0.0f);
  struct Step {
    math::Vec3 velocity, spin;
    bool impact;
    const char* why;
  };
  // Each velocity is compared with the one from the row before: 20 to 16 is 4, 16 to 10 is 6, and
  // the last row moves 5.1 on y alone.
  const Step steps[] = {
      {{16, 0, 0}, {0, 0, 0}, false, "a change of 4 is below 5"},
      {{10, 0, 0}, {0, 0, 0}, true, "a change of 6"},
      {{10, 0, 0}, {0, 0, 50}, false, "angular changes never count"},
      {{10, 5.1f, 0}, {0, 0, 50}, true, "sideways change"},
  };
  for (const Step& s : steps) {
    body_->SetLinearVelocity(s.velocity);
    body_->SetAngularVelocity(s.spin);
    detector.Update();
    EXPECT_EQ(detector.HasImpact(), s.impact) << s.why;
  }
  // Without the reset, the jump from x = 10 to x = -50 would be far over the threshold of 5.
  detector.Reset();
  body_->SetLinearVelocity({-50, 0, 0});
  detector.Update();
  EXPECT_FALSE(detector.HasImpact()) << "reset: first sample again";
}

// Input and output objects are reused, so a field set for one step stays set for the next, and
// each step is judged against the drift state left by the one before.
TEST(CarDriveModuleTest, StepsAndTheWreckedBranch) {
  const CarTuning tuning = DriftTuning();
  auto specs = std::make_shared<const CarPhysicsSpecs>(nullptr, nullptr, UpgradeFactors());
  CarDriveModule module(specs, tuning);
  module.SetMaxSpeed(200.0f);
  DrivingInput in;
  in.steering = 0.2f;
  in.throttle = 0.7f;
  in.controlB = 0.4f;
  in.speedKmh = 100.0f;
  DrivingOutput out;
  module.Step(in, out, 16);
  EXPECT_FALSE(out.drifting);
  EXPECT_FLOAT_EQ(out.passThrough, 0.7f);
  EXPECT_FLOAT_EQ(out.steering[0], 0.2f);
  EXPECT_FLOAT_EQ(out.throttle, 0.0f) << "throttle term only in the air";
  EXPECT_FLOAT_EQ(out.boostForce, 0.0f);
  EXPECT_LT(out.maxSpeedKmh, 200.0f) << "the max speed eases toward the specification's (0 here)";
  in.allWheelsInAir = true;
  // 0.9 is over the 0.5 threshold where 0.2 was not; the wheels-in-air flag alone does not keep a
  // drift from starting.
  in.steering = 0.9f;
  module.Step(in, out, 16);
  EXPECT_FLOAT_EQ(out.throttle, 0.8f);
  EXPECT_TRUE(out.drifting);
  EXPECT_TRUE(out.driftingChanged);
  EXPECT_FLOAT_EQ(out.passThrough, 1.0f);
  EXPECT_FLOAT_EQ(out.steering[1], 0.9f);
  EXPECT_GT(out.driftAmount, 0.0f);
  in.wrecked = true;
  module.Step(in, out, 16);
  EXPECT_FALSE(out.drifting);
  EXPECT_TRUE(out.driftingChanged) << "the previous drifting value";
  EXPECT_FLOAT_EQ(out.throttle, 0.0f);
  EXPECT_FLOAT_EQ(out.steering[0], 0.0f);
  EXPECT_FLOAT_EQ(out.driftAmount, 0.0f);
  EXPECT_FALSE(module.IsDrifting());
  EXPECT_FALSE(module.GetNitroLadder().IsActive());
  // Same wrecked input again: the previous step was already not drifting, so the change flag lasts
  // for one step only.
  module.Step(in, out, 16);
  EXPECT_FALSE(out.driftingChanged);
}

}  // namespace
}  // namespace kovo::cars
