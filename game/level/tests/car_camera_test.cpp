// The chase camera over records and a scripted car: nitro, low speed, lean, roll, vibration and
// landing shakes frame by frame; the record chain; the controller's pitch stabiliser and pose.

#include "game/level/car_camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <LinearMath/btQuaternion.h>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/euler.h"
#include "game/level/camera_director.h"
#include "game/level/tests/camera_test_support.h"
#include "game/level/tests/level_test_support.h"

namespace {

using camera_test::RecordKey;
using kovo::math::Quaternion;
using kovo::math::Vec3;

// Expected angles are written in degrees and multiplied by this, since the parameters and the
// camera angles are checked in radians.
constexpr float kDeg = kovo::math::kPi / 180.0f;

// Loads one CameraCarDef record named chase and ties it to a director and a scripted car. The same
// keys describe the class and fill the entity, so a key left out by a test is absent from both. A
// test changes car.state, calls Run and then reads the eased values from def.
struct ChaseFixture {
  explicit ChaseFixture(const std::vector<RecordKey>& keys = camera_test::ChaseKeys()) {
    camera_test::AddClass(records, "CameraCarDef", keys);
    level_test::FolderWriter top("Top");
    top.AddEntity("CameraCarDef", camera_test::Entity("chase", keys));
    loaded = records.Load(top);
    def = records.FindAs<CameraCarDef>("chase");
    // def stays null when the record is not found, so a test can assert on it before any
    // dereference.
    if (def == nullptr) return;
    def->SetDirector(&director);
    def->SetTarget(&car);
    // All three top speeds are equal, so the car's top speed stands at 100 % of its maximum and
    // the low speed extras stay at 0 until a test lowers currentTopSpeed.
    car.state.maxSpeed = 200.0f;
    car.state.currentTopSpeed = 200.0f;
    car.state.physicsTopSpeed = 200.0f;
  }
  // Frames of ms, the clocks moving with them.
  void Run(int frames, int32_t ms = 50) {
    // The clocks move before the step, so code that reads a clock and code that uses ms see the
    // same frame time. A test's elapsed time is frames times ms, for example 5 frames of 50 ms for
    // 250 ms.
    for (int i = 0; i < frames; ++i) {
      clocks.Advance(ms);
      def->Step(ms);
    }
  }
  camera_test::TestClocks clocks;
  level_test::TestLevel level;
  // Members are initialised in declaration order. This reference needs level, and director below
  // needs both this reference and records, so those must stay declared above.
  kovo::CameraManager& manager = *level.GetCameraManager();
  level_test::RecordFixture records;
  CameraDirector director{&manager, &records.database};
  camera_test::ScriptedCar car;
  // Points at the entity found in records and is not deleted here.
  CameraCarDef* def = nullptr;
  bool loaded = false;
};

// The quadratic ease-out the expected values are computed with: fast at first, flat at the end.
// Half the time gives 1 - 0.5 * 0.5 = 0.75 of the way, not 0.5.
float EaseOut(float t) { return 1.0f - (1.0f - t) * (1.0f - t); }

// One fixture runs through all the rows, so a row starts from the values the row before left and
// cannot be moved or run alone.
TEST(CarCameraTest, NitroMovesDistanceHeightAndFieldOfViewWithTheirDelays) {
  ChaseFixture f;
  ASSERT_NE(f.def, nullptr);
  ASSERT_NE(f.def->GetController(), nullptr);
  f.Run(1);
  // Without the snap the first frame would ease from an unset distance, and the rows below would
  // start from the wrong base of 8 and 2.
  EXPECT_FLOAT_EQ(f.def->GetDistance().current, 8.0f) << "the first frame after Start snaps";
  EXPECT_FLOAT_EQ(f.def->GetHeight().current, 2.0f);
  // Worked through: 5 frames are 250 of 500 ms, so the distance is 8 + 4 * 0.75 = 11 while the
  // field of view, with 250 ms in all, has already arrived. Falling for 500 ms gives 12 - 3 = 9,
  // and the field of view keeps 4/9 of its 6 degrees because only a third of its 1500 ms has
  // passed.
  struct Row {
    int32_t nitro;
    int frames;       // 50 ms frames at this level
    float distance;   // after them
    float height;
    float nitroFov;   // radians
  };
  // The x part of NitroDeltaFov, 6 degrees, expected at all three nitro levels here.
  const float up = 6.0f * kDeg;
  const Row rows[] = {
      // Rising: distance and height over 500 ms, the field of view over 250 ms.
      {1, 5, 8.0f + 4.0f * EaseOut(0.5f), 2.0f + EaseOut(0.5f), up},
      {1, 5, 12.0f, 3.0f, up},
      // Falling: over the default 1000 ms, the field of view over 1500 ms.
      {0, 10, 12.0f - 4.0f * EaseOut(0.5f), 3.0f - EaseOut(0.5f), up * (1.0f - EaseOut(500.0f / 1500.0f))},
      {0, 20, 8.0f, 2.0f, up * (1.0f - EaseOut(1500.0f / 1500.0f))},
      // Levels 2 and 3 change nothing of level 1's targets.
      {1, 20, 12.0f, 3.0f, up},
      {2, 4, 12.0f, 3.0f, up},
      {3, 4, 12.0f, 3.0f, up},
  };
  for (const Row& r : rows) {
    f.car.state.nitroLevel = r.nitro;
    f.Run(r.frames);
    SCOPED_TRACE(testing::Message() << "nitro " << r.nitro << " for " << r.frames << " frames");
    EXPECT_NEAR(f.def->GetDistance().current, r.distance, 1e-4f);
    EXPECT_NEAR(f.def->GetHeight().current, r.height, 1e-4f);
    EXPECT_NEAR(f.def->GetNitroFov().current, r.nitroFov, 1e-5f);
  }
}

// The share is currentTopSpeed over maxSpeed, and the extras fade linearly from full at x % to
// nothing at 100 %. With x = 50, 150 of 200 is 75 %, half way, so 1 of the 2 units of distance and
// 0.5 of the 1 unit of height remain.
TEST(CarCameraTest, LowSpeedExtrasByShareOfTheMaximumSpeed) {
  struct Case {
    const char* why;
    float speed;
    float maxSpeed;
    float distance;
    float height;
  };
  // SpeedAdditionalParameters (50 %, 2, 1).
  const Case cases[] = {
      {"at 100 % nothing extra", 200.0f, 200.0f, 0.0f, 0.0f},
      {"above 100 % nothing extra", 250.0f, 200.0f, 0.0f, 0.0f},
      {"exactly at x % the full extras", 100.0f, 200.0f, 2.0f, 1.0f},
      {"below x % the full extras", 20.0f, 200.0f, 2.0f, 1.0f},
      {"half way between x % and 100 %: half", 150.0f, 200.0f, 1.0f, 0.5f},
      {"a maximum speed of 0 gives nothing extra", 0.0f, 0.0f, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ChaseFixture f(camera_test::With(camera_test::ChaseKeys(),
                                     camera_test::Vec3Key("SpeedAdditionalParameters", 50.0f, 2.0f, 1.0f)));
    // The low speed extras are driven by the car's current top speed, not by signedSpeed, which
    // this test leaves alone.
    f.car.state.currentTopSpeed = c.speed;
    f.car.state.maxSpeed = c.maxSpeed;
    f.Run(1);
    // One 50 ms frame closes a quarter of the gap over 200 ms.
    EXPECT_NEAR(f.def->GetLowSpeedDistance().current, 0.25f * c.distance, 1e-5f);
    // Another 3000 ms, far beyond the 200 ms easing, so what is compared now is the target itself.
    f.Run(60);
    EXPECT_NEAR(f.def->GetLowSpeedDistance().current, c.distance, 1e-4f);
    EXPECT_NEAR(f.def->GetLowSpeedHeight().current, c.height, 1e-4f);
    // With a maximum speed of 0 the share would be 0 / 0. A NaN from it would spread into the
    // follow distance and stay there, so the result must be finite.
    EXPECT_TRUE(std::isfinite(f.def->GetController()->GetDistance()));
  }
}

// For the nose-up case the pitch adds 10 * 0.1 = 1 unit: the distance is 8 + 1 + 1 = 10 and the
// height 2 + 0.5 - 1 = 1.5. If the heading were taken for pitch, the 90 degree turn would shift
// both by 9 units.
TEST(CarCameraTest, PitchExtrasFollowTheCarsNoseNotItsHeading) {
  struct Case {
    const char* why;
    Quaternion rotation;
    float distance;  // the controller's follow distance and height after one frame
    float height;
  };
  // The car's own extras: 1 unit further, 0.5 higher; the base set-up stands at 8 and 2.
  const Case cases[] = {
      {"level and straight: the extras as they are", Quaternion(), 9.0f, 2.5f},
      {"turned 90 degrees on a level road: no pitch, the same extras", kovo::RotationZ(90.0f * kDeg), 9.0f, 2.5f},
      {"nose up 10 degrees: 0.1 per degree closer down, further out", kovo::RotationX(10.0f * kDeg), 10.0f, 1.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ChaseFixture f;
    ASSERT_NE(f.def, nullptr);
    f.car.state.additionalCameraDistance = 1.0f;
    f.car.state.additionalCameraHeight = 0.5f;
    // Set before the first frame, which snaps, so a single frame shows the final distance and
    // height.
    f.car.state.rotation = c.rotation;
    f.Run(1);
    EXPECT_NEAR(f.def->GetController()->GetDistance(), c.distance, 1e-3f);
    EXPECT_NEAR(f.def->GetController()->GetHeight(), c.height, 1e-3f);
  }
}

// The lean is the place in the speed range, times steering plus lane change, times a distance
// mixed from 2 to 4 by the drift amount. The third case gives 0.5 * 0.5 * (2 + 0.5 * 2) = 0.75. An
// empty range must not divide by max - min = 0, hence the two step cases.
TEST(CarCameraTest, LeanFromSteeringAndDriftOverTheSpeedRange) {
  struct Case {
    const char* why;
    float minSpeed, maxSpeed, speed, steering, lane, drift;
    float lean;
  };
  // LeaningDistance 2, LeaningDistanceWhenDrifting 4, CameraLeaningDelay 0 (the lean follows at once).
  const Case cases[] = {
      {"half way up the range, half the steering lean", 0, 100, 50, 0.5f, 0, 0, 0.5f},
      {"a lane change leans like steering", 0, 100, 100, 0, -0.5f, 0, -1.0f},
      {"drifting mixes in the drift lean by the drift amount", 0, 100, 50, 0.5f, 0, 0.5f, 0.75f},
      {"below the range nothing", 20, 100, 10, 1, 0, 0, 0.0f},
      {"an empty range is a step: at its speed, full", 60, 60, 60, 0.5f, 0, 0, 1.0f},
      {"an empty range is a step: below it, nothing", 60, 60, 59.9f, 0.5f, 0, 0, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::vector<RecordKey> keys = camera_test::ChaseKeys();
    keys = camera_test::With(keys, camera_test::FloatKey("LeaningMinSpeed", c.minSpeed));
    keys = camera_test::With(keys, camera_test::FloatKey("LeaningMaxSpeed", c.maxSpeed));
    keys = camera_test::With(keys, camera_test::FloatKey("LeaningDistance", 2.0f));
    keys = camera_test::With(keys, camera_test::FloatKey("LeaningDistanceWhenDrifting", 4.0f));
    ChaseFixture f(keys);
    f.car.state.signedSpeed = c.speed;
    f.car.state.steering = c.steering;
    f.car.state.laneChangeAmount = c.lane;
    f.car.state.driftAmount = c.drift;
    f.Run(1);
    EXPECT_NEAR(f.def->GetLean().current, c.lean, 1e-5f);
    // The focus point moves against the sign of the lean, so a positive lean gives a negative x.
    // Its z keeps the height offset whatever the lean is.
    EXPECT_NEAR(f.def->GetController()->GetFocusOffset().x, -c.lean, 1e-5f);
    EXPECT_FLOAT_EQ(f.def->GetController()->GetFocusOffset().z, 1.0f) << "HeightOffset";
  }
}

// Full steering at speed 100 aims at the whole LeaningDistance of 2. Five frames are 250 of the
// 500 ms, so 0.75 of it, 1.5, is reached.
TEST(CarCameraTest, LeanEasesOverTheLeaningDelay) {
  ChaseFixture f(camera_test::With(camera_test::With(camera_test::ChaseKeys(), camera_test::UIntKey("CameraLeaningDelay", 500)),
                                   camera_test::FloatKey("LeaningDistance", 2.0f)));
  f.car.state.signedSpeed = 100.0f;
  f.car.state.steering = 1.0f;
  f.Run(5);
  EXPECT_NEAR(f.def->GetLean().current, 2.0f * EaseOut(0.5f), 1e-4f);
}

// The rows are one continuous run, and the order matters: settle, roll, crash, settle again, roll
// again.
TEST(CarCameraTest, RollWaitsFiveSecondsAfterASwitchOrACrashThenFollowsTheRingsMean) {
  ChaseFixture f;
  f.car.state.signedSpeed = 100.0f;
  f.car.state.slideValue = 0.05f;  // limited to 0.02: RollingCurve at 2 gives 1, a sample of 0.1
  // Starts the five second wait as a camera switch does. Without a known start, the 49 frames of
  // the first row would prove nothing.
  f.def->ResetRollTimer();
  struct Row {
    const char* why;
    bool crashTimer;
    // 49 frames are 4.9 s, just inside the wait, and 20 more reach 6.9 s. After the crash the wait
    // counts from the moment the timer stops: counted from its start, 5 + 49 frames would be 5.4 s
    // and the roll would already be back.
    int frames;  // 100 ms each
    bool zero;   // roll still 0 after them
  };
  const Row rows[] = {
      {"settling after the switch", false, 49, true},
      {"past five seconds the ring's mean", false, 20, false},
      {"a crash holds it at 0", true, 5, true},
      {"and five seconds after it", false, 49, true},
      {"then the roll comes back", false, 20, false},
  };
  for (const Row& r : rows) {
    f.car.state.crashTimerRunning = r.crashTimer;
    f.Run(r.frames, 100);
    if (r.zero) {
      EXPECT_EQ(f.def->GetController()->rollAngle, 0.0f) << r.why;
    } else {
      // Only bounds are checked in the rows: a mean of samples between 0 and 0.1 lies above 0 once
      // one sample counts, and can't pass 0.1.
      EXPECT_GT(f.def->GetController()->rollAngle, 0.0f) << r.why;
      EXPECT_LE(f.def->GetController()->rollAngle, 0.1f + 1e-6f) << r.why;
    }
  }
  // By the end the mean has reached the sample value itself, which also shows that the slide of
  // 0.05 was limited to 0.02 first.
  EXPECT_NEAR(f.director.GetRollAverage(), 0.1f, 1e-6f);
}

TEST(CarCameraTest, VibrationFadesInOverItsSpeedRange) {
  struct Case {
    const char* why;
    float minPercent, maxPercent, speed, physicsTop;
    float intensity;
  };
  // VibrationMaxPitchIntensity 0.5.
  const Case cases[] = {
      {"half way through the range", 20, 80, 100, 200, 0.25f},
      {"at the top", 20, 80, 200, 200, 0.5f},
      {"equal fractions are a step: above", 50, 50, 150, 200, 0.5f},
      {"equal fractions are a step: below", 50, 50, 50, 200, 0.0f},
      {"both 0 (Start stopped early) vibrate fully", 0, 0, 10, 200, 0.5f},
      {"a physics top speed of 0 gives r = 0", 20, 80, 100, 0, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::vector<RecordKey> keys = camera_test::ChaseKeys();
    keys = camera_test::With(keys, camera_test::FloatKey("VibrationMinSpeedPercent", c.minPercent));
    keys = camera_test::With(keys, camera_test::FloatKey("VibrationMaxSpeedPercent", c.maxPercent));
    ChaseFixture f(keys);
    f.car.state.signedSpeed = c.speed;
    f.car.state.physicsTopSpeed = c.physicsTop;
    f.Run(1);
    EXPECT_NEAR(f.def->GetVibrationIntensity(), c.intensity, 1e-5f);
  }
}

// A shake needs the chase controller on top of the camera manager. While one runs, only a stronger
// landing replaces it.
TEST(CarCameraTest, LandingShakesWhileTheChaseCameraIsOnTop) {
  ChaseFixture f;
  f.Run(1);
  // The same strength as the first landing below, which does start a shake, so only the missing
  // push can keep this one from starting.
  f.def->TriggerShake(0.0f, 4.0f);
  EXPECT_FALSE(f.manager.IsShaking()) << "not while another camera is on top";
  f.manager.PushController(f.def->GetController(), 0);
  // The vertical speed is divided by 5 to give the strength y: 20 gives 4 and 150 gives 30.
  struct Row {
    const char* why;
    float verticalSpeed;
    float magnitude;  // the last shake's after the landing
  };
  const Row rows[] = {
      {"y = 4 starts the weakest shake", 20.0f, 4.0f},
      {"a weaker hit during it changes nothing", 10.0f, 4.0f},
      {"a stronger one restarts it", 150.0f, 30.0f},
  };
  // The rows are one frame of 50 ms apart, so the shake of the first row is still running when the
  // weaker and the stronger landings arrive.
  for (const Row& r : rows) {
    // Set again for each row, so that its frame counts as a new landing.
    f.car.state.justLanded = true;
    f.car.state.linearVelocity = Vec3(0.0f, 0.0f, r.verticalSpeed);
    f.Run(1);
    EXPECT_TRUE(f.manager.IsShaking()) << r.why;
    EXPECT_FLOAT_EQ(f.def->GetLastShakeMagnitude(), r.magnitude) << r.why;
  }
}

// Drops one key at a time and checks how far Start got. Curves and drafting keys may be missing;
// without one of the others the set-up is incomplete.
TEST(CarCameraTest, EveryRequiredKeyMissingEndsStart) {
  const std::vector<RecordKey> all = camera_test::ChaseKeys();
  // Tracks the reading order of Start. A missing key up to and including NitroFovDelay ends it
  // before the controller exists; a later one leaves a controller on an incomplete set-up. This
  // relies on ChaseKeys listing the keys in the order Start reads them.
  bool beforeController = true;
  for (const RecordKey& key : all) {
    SCOPED_TRACE(key.name);
    // rfind with position 0 can match only at the front, so the second half means "starts with
    // Drafting".
    const bool optional = key.name.find("Curve") != std::string::npos || key.name.rfind("Drafting", 0) == 0;
    ChaseFixture f(camera_test::Without(all, key.name));
    ASSERT_NE(f.def, nullptr);
    if (optional) {
      EXPECT_TRUE(f.def->IsComplete());
      EXPECT_NE(f.def->GetController(), nullptr);
    } else {
      EXPECT_FALSE(f.def->IsComplete());
      EXPECT_EQ(f.def->GetController() != nullptr, !beforeController);
      // For the early keys this steps a def whose controller is null, which must do nothing and
      // not crash.
      f.Run(3);  // the chase step runs only with a controller
    }
    // Flipped after the checks, because NitroFovDelay itself still belongs to the keys before the
    // controller.
    if (key.name == "NitroFovDelay") beforeController = false;
  }
}

// Angles are kept in radians and percentages as fractions, so 80 % becomes 0.8. Code that uses
// Params must not convert them again, except for the drafting angle, which it still has to.
TEST(CarCameraTest, StartConvertsUnits) {
  ChaseFixture f;
  const CameraCarDef::Params& p = f.def->GetParams();
  EXPECT_NEAR(p.fov, 60.0f * kDeg, 1e-6f);
  EXPECT_NEAR(p.nitroDeltaFov.z, 12.0f * kDeg, 1e-6f);
  EXPECT_NEAR(p.driftingDeltaFov, 10.0f * kDeg, 1e-6f);
  EXPECT_NEAR(p.vibrationMaxSpeedPercent, 0.8f, 1e-6f);
  EXPECT_NEAR(p.jumpDistanceIncreaseTime, 1.0f, 1e-6f);
  EXPECT_FLOAT_EQ(p.draftingDeltaFov, 4.0f) << "drafting stays in degrees until used";
  EXPECT_TRUE(f.def->GetController()->GetKeepHorizon());
}

// CarCameraCtrl

// The stabilised pitch trails the follow pitch on the side the pitch comes from, never ahead of it.
TEST(CarCameraCtrlTest, PitchStabiliserLagsAtMostFiveDegreesAndCatchesUpOverTheWeight) {
  struct Case {
    int32_t weight;
    float stepDegrees;
    // The lag behind the follow pitch at 0, 100, 200 and 300 ms after the step, measured towards
    // where the pitch came from.
    float lag[4];
  };
  // The largest lag the stabiliser allows. A step of 20 degrees is beyond it, so the lag starts at
  // exactly this value whatever the size of the step.
  const float rest = 5.0f * kDeg;
  // The lag shrinks with the ease-out over 300 ms. After 100 ms 4/9 of 5 degrees is left, about
  // 2.2, after 200 ms 1/9, about 0.56, and after 300 ms nothing.
  const float lags[4] = {rest, rest * (1.0f - EaseOut(1.0f / 3.0f)), rest * (1.0f - EaseOut(2.0f / 3.0f)), 0.0f};
  const Case cases[] = {
      {0, 20.0f, {0.0f, 0.0f, 0.0f, 0.0f}},
      {300, 20.0f, {lags[0], lags[1], lags[2], lags[3]}},
      {300, -20.0f, {lags[0], lags[1], lags[2], lags[3]}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "weight " << c.weight << ", step " << c.stepDegrees);
    camera_test::TestClocks clocks;
    camera_test::StillTarget target;
    CarCameraCtrl ctrl(&target);
    ctrl.SetOffsets(10.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    ctrl.SetStabilisationTarget(c.weight);
    // Far longer than the 300 ms weight, so nothing of the start-up is left in the lags measured
    // below.
    ctrl.Update(2000);  // the weight settles
    float bz = 0, before = 0, by = 0;
    // ToEuler writes the angles in the order Z, X, Y, so the pitch is the second output.
    Quaternion::ToEuler(ctrl.GetFollowRotation(), &bz, &before, &by);
    // A pitch step of the follow view.
    ctrl.SetOffsets(10.0f, 10.0f * std::tan(c.stepDegrees * kDeg), 0.0f, 0.0f, 0.0f);
    for (int i = 0; i < 4; ++i) {
      // The first update passes 0 ms: it takes in the new offsets but no catching up has happened,
      // which shows the full lag. The height of 10 * tan(step) at distance 10 makes the view turn
      // by the step itself.
      ctrl.Update(i == 0 ? 0 : 100);
      float z = 0, followPitch = 0, y = 0, cz = 0, cameraPitch = 0, cy = 0;
      Quaternion::ToEuler(ctrl.GetFollowRotation(), &z, &followPitch, &y);
      Quaternion::ToEuler(ctrl.GetBaseRotation(), &cz, &cameraPitch, &cy);
      // Guards against a false pass: if the follow view had not moved, a lag of 0 would fit the
      // weight 0 case without testing anything.
      ASSERT_GT(std::fabs(followPitch - before), 10.0f * kDeg) << "the follow view stepped";
      // Turns the difference so that trailing is positive for steps up and down. A camera ahead of
      // the follow view would give a negative lag and fail.
      const float towardsBefore = followPitch > before ? 1.0f : -1.0f;
      EXPECT_NEAR((followPitch - cameraPitch) * towardsBefore, c.lag[i], 2e-4f) << "at " << i * 100 << " ms";
    }
  }
}

// The rotation is roll * vibration * base in that order. Quaternion products don't commute, so the
// last case, with both roll and vibration, fails if two factors are swapped.
TEST(CarCameraCtrlTest, RotationComposesRollVibrationAndBaseAsHamiltonProducts) {
  camera_test::TestClocks clocks;
  camera_test::StillTarget target;
  CarCameraCtrl ctrl(&target);
  ctrl.Update(16);
  // Taken once and used in all cases. That holds because the loop changes only the roll and
  // vibration fields and never calls Update.
  const Quaternion base = ctrl.GetBaseRotation();
  EXPECT_TRUE(kovo::math::NearlyEqual(ctrl.GetRotation(), base)) << "roll 0 and no vibration: the base";
  struct Case {
    float roll;
    Quaternion vibration;
    Vec3 offset;
  };
  const Case cases[] = {
      {0.3f, Quaternion(), {}},
      {0.0f, kovo::RotationX(0.05f), {0.0f, 0.0f, 0.2f}},
      {-0.2f, kovo::RotationZ(-0.1f), {0.1f, 0.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    ctrl.rollAngle = c.roll;
    ctrl.vibrationRotation = c.vibration;
    ctrl.vibrationOffset = c.offset;
    // A turn about the Y axis by half angles. glm's constructor takes w first, unlike the x, y, z,
    // w order of the checks below.
    const glm::quat r(std::cos(c.roll / 2), 0.0f, std::sin(c.roll / 2), 0.0f);
    const glm::quat v(c.vibration.w, c.vibration.x, c.vibration.y, c.vibration.z);
    const glm::quat b(base.w, base.x, base.y, base.z);
    const glm::quat expected = r * v * b;
    const Quaternion got = ctrl.GetRotation();
    EXPECT_NEAR(got.x, expected.x, 1e-6f);
    EXPECT_NEAR(got.y, expected.y, 1e-6f);
    EXPECT_NEAR(got.z, expected.z, 1e-6f);
    EXPECT_NEAR(got.w, expected.w, 1e-6f);
    // The qualified call skips the override and gives the position without vibration, so the
    // difference is the vibration offset alone.
    const Vec3 moved = ctrl.GetPosition() - ctrl.FollowCamera::GetPosition();
    // The offset is turned by the base rotation only; the roll and the vibration rotation have no
    // part in it.
    const Vec3 turned = Quaternion::Rotate(base, c.offset);
    EXPECT_NEAR(moved.x, turned.x, 1e-6f);
    EXPECT_NEAR(moved.z, turned.z, 1e-6f);
  }
}

// The weight is the ease-out of dt / time, limited to 0 … 1: 50 of 100 gives 0.75. A time of 0 or
// less means at once, weight 1, which also avoids the division.
TEST(CarCameraCtrlTest, AlignmentWeight) {
  struct Case {
    int32_t dt, time;
    float weight;
  };
  const Case cases[] = {{-5, 100, 0.0f}, {0, 100, 0.0f}, {50, 100, 0.75f}, {100, 100, 1.0f},
                        {150, 100, 1.0f}, {10, 0, 1.0f}, {10, -20, 1.0f}};
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(CarCameraCtrl::AlignmentWeight(c.dt, c.time), c.weight) << c.dt << " of " << c.time;
    // The alignment slerp from identity matches glm's at that weight.
    const Quaternion target = kovo::RotationZ(0.8f);
    // Both ends are turns about Z, so x and y are 0 and comparing z and w covers the whole
    // quaternion.
    const Quaternion ours = Quaternion::Slerp(Quaternion(), target, CarCameraCtrl::AlignmentWeight(c.dt, c.time));
    const glm::quat theirs =
        glm::slerp(glm::quat(1, 0, 0, 0), glm::quat(target.w, target.x, target.y, target.z), c.weight);
    EXPECT_NEAR(ours.z, theirs.z, 1e-5f);
    EXPECT_NEAR(ours.w, theirs.w, 1e-5f);
  }
}

// Random angles go to a quaternion, to Euler angles and back, then the result is held against
// Bullet. The second part pins down that FromEuler uses another order of turns, so the two
// functions can't stand in for each other.
TEST(EulerTest, FromEulerYXZUndoesToEulerAndDiffersFromFromEuler) {
  // A fixed seed makes the 50 samples the same in every run. Unsigned arithmetic wraps on
  // overflow, which the generator relies on.
  uint32_t seed = 12345;
  const auto next = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    // The upper 24 bits give a value from 0 up to 1, which becomes -1.4 … 1.4 radians. That stays
    // short of 90 degrees, where the pitch would make the other two angles ambiguous.
    return (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f) * 2.8f;
  };
  for (int i = 0; i < 50; ++i) {
    const float ax = next(), ay = next(), az = next();
    const Quaternion q = kovo::math::FromEulerYXZ(ax, ay, az);
    float a = 0, b = 0, c = 0;
    Quaternion::ToEuler(q, &a, &b, &c);
    // ToEuler returned Z, X, Y in a, b, c, while FromEulerYXZ takes X, Y, Z, hence the order b, c,
    // a.
    const Quaternion back = kovo::math::FromEulerYXZ(b, c, a);
    // q and -q are the same rotation, so the absolute value of the dot product is compared with 1.
    EXPECT_NEAR(std::fabs(kovo::math::Dot(back, q)), 1.0f, 1e-5f) << ax << " " << ay << " " << az;
    // Bullet's yaw-pitch-roll construction is the same rotation.
    btQuaternion bullet;
    // Bullet takes yaw, pitch, roll, which here are the Y, X and Z angles.
    bullet.setEuler(ay, ax, az);
    EXPECT_NEAR(q.x, bullet.x(), 1e-5f);
    EXPECT_NEAR(q.y, bullet.y(), 1e-5f);
    EXPECT_NEAR(q.z, bullet.z(), 1e-5f);
    EXPECT_NEAR(q.w, bullet.w(), 1e-5f);
    // FromEuler is the product of the X, Y and Z turns.
    const btQuaternion xyz = btQuaternion(btVector3(1, 0, 0), ax) * btQuaternion(btVector3(0, 1, 0), ay) *
                             btQuaternion(btVector3(0, 0, 1), az);
    const Quaternion other = Quaternion::FromEuler(ax, ay, az);
    EXPECT_NEAR(std::fabs(other.x * xyz.x() + other.y * xyz.y() + other.z * xyz.z() + other.w * xyz.w()), 1.0f, 1e-5f);
    // For small angles the order of the turns hardly matters and the two results nearly agree, so
    // only samples with three clear turns are compared.
    if (std::fabs(ax) > 0.3f && std::fabs(ay) > 0.3f && std::fabs(az) > 0.3f) {
      EXPECT_LT(std::fabs(kovo::math::Dot(other, q)), 0.9999f) << "two different rotations";
    }
  }
}

}  // namespace

namespace {

// The record itself does not change, so re-reading a key must give the same values as Start. The
// names include other letter cases, keys that are not handled and one that doesn't exist.
TEST(CarCameraTest, LiveChangesRereadWithTheirUnitsOnceAndSkipTheKeysTheyDoNotHandle) {
  ChaseFixture f;
  struct Case {
    const char* name;
  };
  const Case cases[] = {{"Fov"}, {"FOV"}, {"nitrodeltafov"}, {"VibrationMaxSpeedPercent"}, {"SpeedDeltaFov"},
                        {"MaintainHorizont"}, {"JumpDistanceIncreaseTime"}, {"NoSuchKey"}};
  for (const Case& c : cases) f.def->OnParamChanged(kovo::String(c.name));
  const CameraCarDef::Params& p = f.def->GetParams();
  // Converting the stored value again would turn 1.047 radians into about 0.018.
  EXPECT_NEAR(p.fov, 60.0f * kDeg, 1e-6f) << "converted once, not again";
  EXPECT_NEAR(p.nitroDeltaFov.x, 6.0f * kDeg, 1e-6f);
  EXPECT_NEAR(p.vibrationMaxSpeedPercent, 0.8f, 1e-6f);
  EXPECT_NEAR(p.jumpDistanceIncreaseTime, 1.0f, 1e-6f) << "the jump keys are not re-read";
}

// A mode key may name any entity, but only a CameraCarDef counts. One path here is good, one leads
// back to the car camera itself and one leads nowhere.
TEST(CarCameraTest, ModePathsToOtherEntitiesCountAsAbsent) {
  camera_test::TestClocks clocks;
  level_test::TestLevel level;
  level_test::RecordFixture records;
  CameraDirector director(level.GetCameraManager(), &records.database);
  camera_test::AddClass(records, "CameraCarDef", camera_test::ChaseKeys());
  const std::vector<RecordKey> carKeys = {camera_test::PathKey("CentralLaneCam", "central"),
                                          camera_test::PathKey("PoliceChaseCam", "carCamera"),
                                          camera_test::PathKey("FullPipeCam", "nowhere")};
  camera_test::AddClass(records, "CameraCar", carKeys);
  level_test::FolderWriter top("Top");
  top.AddEntity("CameraCarDef", camera_test::Entity("central", camera_test::ChaseKeys()))
      .AddEntity("CameraCar", camera_test::Entity("carCamera", carKeys));
  ASSERT_TRUE(records.Load(top));
  auto* carCamera = records.FindAs<CameraCarEntity>("carCamera");
  ASSERT_NE(carCamera, nullptr);
  // The index follows the mode keys: 0 is CentralLaneCam, 1 PoliceChaseCam, 2 FullPipeCam.
  EXPECT_NE(carCamera->GetDef(0), nullptr);
  EXPECT_EQ(carCamera->GetDef(1), nullptr) << "a car camera is no chase set-up";
  EXPECT_EQ(carCamera->GetDef(2), nullptr) << "a path that resolves to nothing";
  EXPECT_EQ(carCamera->GetDef(3), nullptr);
  EXPECT_EQ(carCamera->GetDef(-1), nullptr);
  EXPECT_FALSE(carCamera->SetMode(3));
  // The director accepts mode 1 although it has no set-up. Callers can't take true as a sign that
  // a controller exists, as the two checks below show.
  EXPECT_TRUE(director.SetCarCameraMode(1, 0));
  EXPECT_EQ(carCamera->GetController(), nullptr);
  EXPECT_EQ(director.GetSlot(0).controller, nullptr) << "no camera for a mode without a set-up";
}

}  // namespace
