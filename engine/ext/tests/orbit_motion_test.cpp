/*
 * Drives cameras and the motion sensors with fixed inputs and compares the results with geometry
 * or averages worked out by hand. The camera tests place a TestTarget, call Update with a chosen
 * time step and read the camera back. The sensor tests install free functions as the platform: a
 * sample written to a global reaches the motion object on its next Update, and counters report how
 * often the sensors were started or stopped. SetUp resets those globals, and TearDown destroys the
 * shared motion instance.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/game_random.h"
#include "engine/ext/device_motion.h"
#include "engine/ext/orbit_cameras.h"
#include "engine/ext/tests/camera_test_support.h"

namespace kovo {
namespace {

using math::Quaternion;
using math::Vec3;
using testing::TestTarget;

// Distance and height are kept as an angle and a radius, so 3 across and 4 up gives a radius of 5.
// The case with distance 0 needs atan2, since height / distance would divide by zero.
TEST(FixedCameraTest, OrbitAnglesSwingAndSpin) {
  TestTarget target;
  const struct {
    float distance, height, elevation, radius;
  } orbits[] = {{5.25f, 0.0f, 0.0f, 5.25f}, {0.0f, 3.0f, math::kHalfPi, 3.0f}, {3.0f, 4.0f, std::atan2(4.0f, 3.0f), 5.0f}};
  for (const auto& o : orbits) {
    FixedCamera camera(o.distance, o.height, kDefaultCameraFov, 0.0f, false, &target, Vec3(), false);
    EXPECT_NEAR(camera.GetElevation(), o.elevation, 1e-6f);
    EXPECT_NEAR(camera.GetRadius(), o.radius, 1e-6f);
  }
  // The swing adds no lift at either end of its envelope and 12 in the middle, where the radius is
  // sqrt(25 + 144) = 13. The height of 2 given to the constructor has no part in it: at both ends
  // the radius is 5, not sqrt(29).
  const struct {
    float envelope, lift;
  } swings[] = {{0.0f, 0.0f}, {0.5f, 12.0f}, {1.0f, 0.0f}};
  for (const auto& s : swings) {
    FixedCamera camera(5.0f, 2.0f, kDefaultCameraFov, 0.0f, false, &target, Vec3(), false);
    camera.SetSwing(true);
    camera.GetSwingEnvelope() = SmoothedFloat(s.envelope, 1000);
    camera.GetSwingEnvelope().to = 2.0f;
    camera.GetSwingEnvelope().active = true;
    camera.GetSwingEnvelope().elapsed = -100000;  // holds the value at `from`
    camera.Update(0);
    EXPECT_NEAR(camera.GetRadius(), std::sqrt(25.0f + s.lift * s.lift), 1e-4f) << s.envelope;
  }
  FixedCamera spinner(5.0f, 2.0f, kDefaultCameraFov, 0.0f, false, &target, Vec3(), false);
  spinner.SetSpin(true);
  spinner.GetSwingEnvelope() = SmoothedFloat(1.0f, 1000);
  spinner.GetSwingEnvelope().active = true;
  spinner.GetSwingEnvelope().elapsed = -100000;
  // With the envelope held at 1, one second of spin turns the yaw by a quarter turn.
  spinner.Update(1000);
  EXPECT_NEAR(spinner.GetYaw(), math::kHalfPi, 1e-5f);
}

TEST(FixedCameraTest, SitsAtTheRadiusBehindTheTarget) {
  TestTarget target;
  target.position = Vec3(1.0f, 2.0f, 3.0f);
  FixedCamera camera(4.0f, 0.0f, kDefaultCameraFov, 0.0f, false, &target, Vec3(), false);
  camera.Update(16);
  // Behind means along +y here: the target's y of 2 plus the distance of 4 gives 6. With height 0
  // the camera stays at the target's z.
  EXPECT_NEAR(camera.GetPosition().y, 6.0f, 1e-5f);
  EXPECT_NEAR(camera.GetPosition().z, 3.0f, 1e-5f);
}

TEST(StaticCameraTest, CatchUpWithinItsWindow) {
  TestTarget target;
  target.position = Vec3(0.0f, -10.0f, 0.0f);
  for (uint32_t seed = 1; seed < 200; ++seed) {
    // Seeding comes before construction because the camera has its catch-up duration as soon as it
    // is built. Both ends of the range, 300 and 349, are allowed.
    GameRandom::Seed(seed);
    StaticCamera camera(Vec3(), kDefaultCameraFov, &target, Vec3(), 0, 0.0f);
    EXPECT_GE(camera.GetTrackingWeight().duration, 300);
    EXPECT_LE(camera.GetTrackingWeight().duration, 349);
  }
  StaticCamera camera(Vec3(), kDefaultCameraFov, &target, Vec3(), 0, 0.0f);
  camera.Update(16);
  // The target lies straight along -y from the camera, so a camera that faces it has a front
  // vector of (0, -1, 0).
  const Vec3 front = Quaternion::Rotate(camera.GetRotation(), Vec3::Forward);
  EXPECT_NEAR(front.y, -1.0f, 1e-5f);
  // The duration of 1000 does not delay the change: the new value is read back with no Update in
  // between.
  camera.SetFov(1.2f, 1000);
  EXPECT_EQ(camera.GetFov(), 1.2f) << "set at once";
}

TEST(StaticCameraTest, AutomaticZoomAtMostTwiceAndNeverFromNothing) {
  TestTarget target;
  target.position = Vec3(0.0f, -100.0f, 0.0f);
  target.size = 1.0f;
  StaticCamera camera(Vec3(), 1.0f, &target, Vec3(), 0, 0.5f);
  camera.SetAutoZoom(true, true);
  // Ten updates give a third zoom many chances to start, yet the count stays at 2.
  for (int i = 0; i < 10; ++i) camera.Update(16);
  EXPECT_EQ(camera.GetZoomCount(), 2u);
  EXPECT_GT(camera.GetFovTransition().to, 0.0f);
  EXPECT_LT(camera.GetFovTransition().to, math::kPi);

  const struct {
    const char* why;
    float size;
    Vec3 position;
  } degenerate[] = {{"size 0", 0.0f, {0, -100, 0}}, {"target on the camera", 1.0f, {0, 0, 0}}};
  // Both cases would put a zero into the divisor of the narrowed angle: size 0 makes the ratio 0,
  // and a target on the camera makes the distance 0. No zoom may start, and the field of view
  // keeps its 1.
  for (const auto& c : degenerate) {
    target.size = c.size;
    target.position = c.position;
    StaticCamera still(Vec3(), 1.0f, &target, Vec3(), 0, 0.5f);
    still.SetAutoZoom(true, true);
    still.Update(16);
    EXPECT_EQ(still.GetZoomCount(), 0u) << c.why;
    EXPECT_EQ(still.GetFov(), 1.0f) << c.why;
  }
}

TEST(StaticCameraTest, FirstZoomStepNarrowsToTheTargetsAngleWhateverTheZoomSpeed) {
  // Size 1 at 100 units with a field of view of 1: ratio 1 / (100 tan 0.5) is below 0.5, so the
  // view narrows to 1 / (100 * 2 * atan(ratio)), over the field of view's own duration.
  const double ratio = 1.0 / (100.0 * std::tan(0.5));
  // The ratio is about 0.0183, so the view narrows from 1 to about 0.273 radians.
  const float expected = static_cast<float>(1.0 / (100.0 * 2.0 * std::atan(ratio)));
  // A value of -1 means nothing is stored yet. The first zoom speed sets the duration that the
  // others must match.
  int32_t duration = -1;
  for (int32_t zoomSpeed : {0, 250, 5000, -1}) {
    SCOPED_TRACE(zoomSpeed);
    TestTarget target;
    target.position = Vec3(0.0f, -100.0f, 0.0f);
    target.size = 1.0f;
    StaticCamera camera(Vec3(), 1.0f, &target, Vec3(), zoomSpeed, 0.5f);
    EXPECT_EQ(camera.GetZoomSpeed(), zoomSpeed);
    camera.SetAutoZoom(true, true);
    // A step of 0 is enough to start the zoom, so its goal can be read before any time has passed.
    camera.Update(0);
    ASSERT_EQ(camera.GetZoomCount(), 1u);
    EXPECT_NEAR(camera.GetFovTransition().to, expected, 1e-6f);
    if (duration < 0) duration = camera.GetFovTransition().duration;
    EXPECT_EQ(camera.GetFovTransition().duration, duration) << "the zoom speed does not time the zoom";
  }
}

TEST(StaticCameraTest, NoiseKeepsItsFirstAmount) {
  TestTarget target;
  target.position = Vec3(0.0f, -10.0f, 0.0f);
  StaticCamera camera(Vec3(), kDefaultCameraFov, &target, Vec3(), 0, 0.0f);
  camera.SetNoise(true, 0.5f);
  // The second call must neither replace the noise nor change its amount.
  camera.SetNoise(true, 0.9f);
  ASSERT_NE(camera.GetNoise(), nullptr);
  EXPECT_EQ(camera.GetNoise()->GetAmount(), 0.5f);
}

// Platform reads the test scripts.
int g_enables = 0;
int g_disables = 0;
// Globals, because the sensor callbacks are plain functions with no argument through which a test
// object could be passed.
Vec3 g_acceleration;
void CountEnable() { ++g_enables; }
void CountDisable() { ++g_disables; }
void ReadAcceleration(float* x, float* y, float* z) {
  *x = g_acceleration.x;
  *y = g_acceleration.y;
  *z = g_acceleration.z;
}
// A quaternion of all zeros has no length and so cannot be normalised to a rotation.
void ReadZeroAttitude(float* x, float* y, float* z, float* w) { *x = *y = *z = *w = 0.0f; }

class DeviceMotionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_enables = g_disables = 0;
    g_acceleration = Vec3();
    motion = DeviceMotion::Create();
    motion->SetSensors({CountEnable, CountDisable, ReadAcceleration, ReadZeroAttitude});
  }
  void TearDown() override { DeviceMotion::Destroy(); }
  DeviceMotion* motion = nullptr;
};

TEST_F(DeviceMotionTest, SwitchingStartsAndStopsTheSensorsOnce) {
  motion->SetActive(true);
  EXPECT_EQ(g_enables, 0) << "no sensor enabled";
  motion->SetActive(false);
  // The accelerometer is enabled while motion is inactive, so the platform start has to come from
  // SetActive. The repeated SetActive(true) below must not start it a second time.
  DeviceMotion::EnableAccelerometer(true);
  motion->SetActive(true);
  motion->SetActive(true);
  EXPECT_EQ(g_enables, 1);
  EXPECT_EQ(motion->GetCalibrationSamplesLeft(), 25);
  // Withdrawing permission stops the sensors but leaves the active request standing, so granting
  // it again restarts them without another SetActive.
  motion->SetAllowed(false);
  EXPECT_EQ(g_disables, 1);
  for (int i = 0; i < 3; ++i) motion->Update();
  motion->SetAllowed(true);
  EXPECT_EQ(g_enables, 2);
  EXPECT_EQ(motion->GetCalibrationSamplesLeft(), 25) << "calibration restarts";
}

TEST_F(DeviceMotionTest, AverageCalibrationAndOrientation) {
  DeviceMotion::EnableAccelerometer(true);
  motion->SetActive(true);
  const float samples[] = {1, 2, 3, 4, 5, 6, 7, 8};
  // The average covers the last six samples, or fewer until six have arrived: the second is (1 +
  // 2) / 2 = 1.5 and the seventh is (2 + ... + 7) / 6 = 4.5. The user part is what remains, 7 -
  // 4.5 = 2.5.
  const float averages[] = {1, 1.5f, 2, 2.5f, 3, 3.5f, 4.5f, 5.5f};
  for (size_t i = 0; i < 8; ++i) {
    g_acceleration = Vec3(0, 0, samples[i]);
    motion->Update();
    Vec3 a, average, user;
    motion->GetAccelerations(&a, &average, &user);
    EXPECT_NEAR(average.z, averages[i], 1e-5f) << i;
    EXPECT_NEAR(user.z, samples[i] - averages[i], 1e-5f) << i;
  }
  // With the eight above this makes 38 updates, more than the 25 of the calibration, so the
  // counter must stop at 0 and not go below.
  for (int i = 0; i < 30; ++i) motion->Update();
  EXPECT_EQ(motion->GetCalibrationSamplesLeft(), 0);
  const Vec3 gravity = motion->GetGravity();
  motion->Update();
  EXPECT_EQ(motion->GetGravity(), gravity) << "fixed after 25 samples";
  DeviceMotion::EnableAccelerometer(false);
  EXPECT_EQ(motion->GetGravity(), Vec3(0, 0, -1));

  // Kinds 0 to 3 turn the reading clockwise in quarter turns, and a kind outside that range, such
  // as 7, gives the same result as 0.
  const struct {
    int32_t kind;
    Vec3 expected;
  } orientations[] = {{0, {1, 0, 0}}, {1, {0, -1, 0}}, {2, {-1, 0, 0}}, {3, {0, 1, 0}}, {7, {1, 0, 0}}};
  DeviceMotion::EnableAccelerometer(true);
  g_acceleration = Vec3(1, 0, 0);
  for (const auto& o : orientations) {
    motion->SetOrientation(o.kind);
    motion->Update();
    Vec3 a;
    // Outputs the caller does not want may be null.
    motion->GetAccelerations(&a, nullptr, nullptr);
    EXPECT_NEAR(a.x, o.expected.x, 1e-5f) << o.kind;
    EXPECT_NEAR(a.y, o.expected.y, 1e-5f) << o.kind;
  }
}

TEST_F(DeviceMotionTest, AZeroAttitudeIsTheIdentity) {
  DeviceMotion::EnableAttitude(true);
  motion->SetActive(true);
  motion->Update();
  EXPECT_EQ(motion->GetAttitude(), Quaternion());
}

}  // namespace
}  // namespace kovo
