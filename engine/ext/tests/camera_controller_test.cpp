/*
 * Tests the camera controllers through their public calls: building a look rotation, blending the
 * field of view, saving state, and the poses of the cinematic and follow cameras. Time passes in
 * the milliseconds given to Update. The follow tests also run on a fake game clock, which their
 * fixture installs and removes again. Most expected values are worked out by hand from small
 * positions and round durations.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/ext/camera_controller.h"
#include "engine/ext/camera_manager.h"
#include "engine/ext/tests/camera_test_support.h"
#include "engine/scene/camera.h"
#include "engine/stream/memory_stream.h"

namespace kovo {
namespace {

using math::Quaternion;
using math::Vec3;
using testing::TestTarget;

void ExpectNear(const Vec3& a, const Vec3& b, float tolerance, const char* why) {
  EXPECT_NEAR(a.x, b.x, tolerance) << why;
  EXPECT_NEAR(a.y, b.y, tolerance) << why;
  EXPECT_NEAR(a.z, b.z, tolerance) << why;
}

TEST(LookRotationTest, FrontTurnsIntoTheDirectionWithoutRoll) {
  // The directions have various lengths, since LookRotation must not need a unit vector. The last
  // one is almost vertical, close to the case where no rotation can be chosen.
  const Vec3 directions[] = {{0, -1, 0}, {1, 0, 0}, {0, 1, 0}, {3, -4, 0}, {1, 1, 1}, {-2, 0.5f, -3}, {0, 0.001f, 5}};
  for (const Vec3& d : directions) {
    Quaternion q;
    ASSERT_TRUE(LookRotation(d, &q));
    ExpectNear(Quaternion::Rotate(q, Vec3::Forward), d.Normalized(), 1e-4f, "front");
    const Vec3 up = Quaternion::Rotate(q, Vec3::Up);
    // No roll: the turned up lies in the vertical plane through d, and points upwards.
    EXPECT_NEAR(Dot(up, Cross(Vec3::Up, d).Normalized()), 0.0f, 1e-4f);
    // An upside-down camera would pass the plane test as well; the sign rules it out.
    EXPECT_GT(up.z, 0.0f);
  }
}

TEST(LookRotationTest, DegenerateDirectionsKeepThePreviousRotation) {
  // Differs from the identity, so a function that reset its output instead of leaving it alone
  // would be caught.
  const Quaternion previous(0.0f, 0.0f, 0.70710677f, 0.70710677f);
  const struct {
    const char* why;
    // A vertical direction leaves the heading open, and a zero or tiny one gives no usable
    // direction at all.
    Vec3 d;
  } cases[] = {{"zero", {0, 0, 0}}, {"straight up", {0, 0, 2}}, {"straight down", {0, 0, -0.5f}}, {"tiny", {1e-9f, 0, 0}}};
  for (const auto& c : cases) {
    Quaternion q = previous;
    EXPECT_FALSE(LookRotation(c.d, &q)) << c.why;
    EXPECT_EQ(q, previous) << c.why;
  }
}

TEST(CameraControllerTest, SetFovJumpsOrBlends) {
  DirectCamera camera(Vec3(), Quaternion(), 1.0f);
  camera.SetFov(0.5f, 0);
  EXPECT_EQ(camera.GetFov(), 0.5f);
  EXPECT_EQ(camera.GetFovTransition().duration, 0) << "a jump keeps the previous duration";
  camera.SetFov(1.5f, 1000);
  camera.Update(250);
  // A quarter of the way through, the smooth curve 3t^2 - 2t^3 gives 0.1875 - 0.03125 = 0.15625 of
  // the step from 0.5 to 1.5.
  EXPECT_NEAR(camera.GetFov(), 0.5f + 1.0f * 0.15625f, 1e-6f);
  // Called in the middle of the blend: the constructor's value must be back at once, without
  // another Update.
  camera.ResetFov();
  EXPECT_EQ(camera.GetFov(), 1.0f);
}

TEST(CameraControllerTest, TypeIdentity) {
  TestTarget target;
  FollowCamera follow(&target);
  DirectCamera direct{Vec3(), Quaternion()};
  EXPECT_TRUE(follow.IsKindOf(FollowCamera::GetStaticTypeId()));
  EXPECT_TRUE(follow.IsKindOf(CameraController::GetStaticTypeId()));
  EXPECT_TRUE(direct.IsKindOf(CameraController::GetStaticTypeId()));
  EXPECT_FALSE(direct.IsKindOf(FollowCamera::GetStaticTypeId()));
  EXPECT_STREQ(follow.GetTypeName(), "FollowCamera");
  // DirectCamera reports the type name of its base class, while GetName still tells it apart.
  EXPECT_STREQ(direct.GetTypeName(), "CameraController");
  EXPECT_STREQ(direct.GetName().c_str(), "DirectCamera");
}

TEST(DirectCameraTest, StateRoundTripsAndShortStateChangesNothing) {
  const Vec3 position(1.0f, -2.0f, 3.5f);
  // A unit quaternion with four different parts, so swapped or dropped components would show.
  const Quaternion rotation(0.1f, 0.2f, 0.3f, 0.927362f);
  DirectCamera saved(position, rotation);
  stream::MemoryStream state;
  saved.SaveState(state);
  ASSERT_EQ(state.GetSize(), DirectCamera::kStateSize);

  DirectCamera loaded{Vec3(), Quaternion()};
  // Loading has to start at the first byte that was saved.
  state.Seek(0);
  loaded.LoadState(state);
  EXPECT_EQ(loaded.GetPosition(), position);
  EXPECT_EQ(loaded.GetRotation(), rotation);

  // Twelve bytes would hold just the three floats of a position, and 27 is one less than seven
  // floats take. A loader that applied fields as it read them would change the position before
  // finding the rest missing.
  for (uint32_t size : {0u, 12u, 27u}) {
    stream::MemoryStream shortState(state.GetBuffer().GetData(), size);
    DirectCamera untouched(Vec3(9, 9, 9), Quaternion());
    untouched.LoadState(shortState);
    EXPECT_EQ(untouched.GetPosition(), Vec3(9, 9, 9)) << size;
    EXPECT_EQ(untouched.GetRotation(), Quaternion()) << size;
  }
}

TEST(CinematicCameraTest, PoseAndFieldOfView) {
  scene::Camera modelCamera(Vec3(0.0f, 0.0f, 2.0f));
  CinematicCamera cinematic(&modelCamera);
  cinematic.SetTransform(Vec3(10.0f, 0.0f, 0.0f), Quaternion());
  // The model camera's own offset is added to the placement: (0, 0, 2) at (10, 0, 0) gives (10, 0,
  // 2).
  ExpectNear(cinematic.GetPosition(), Vec3(10.0f, 0.0f, 2.0f), 1e-6f, "model camera placed");
  EXPECT_FLOAT_EQ(cinematic.GetFov(), kDefaultCameraFov) << "no manager";

  scene::Camera sceneCamera;
  sceneCamera.SetViewRatioOverride(2.0f);
  // The manager is never handed to the cinematic camera, and must be created after the check
  // above, which expects the default without one.
  CameraManager manager(&sceneCamera);
  modelCamera.SetFov(1.0f);
  // The model's angle of 1.0 is vertical. With a view ratio of 2 the horizontal angle comes to
  // about 1.66.
  EXPECT_NEAR(cinematic.GetFov(), 2.0f * std::atan(std::tan(0.5f) * 2.0f), 1e-6f) << "vertical to horizontal";
  // The cast selects the constructor that takes a model; a bare nullptr has no pointer type to
  // choose by.
  CinematicCamera withoutModel(static_cast<scene::Model*>(nullptr));
  withoutModel.SetFov(0.6f, 0);
  EXPECT_FLOAT_EQ(withoutModel.GetFov(), 0.6f) << "own field of view";
}

class FollowCameraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fixed start makes the timed phases repeatable and independent of how fast the test runs.
    testing::g_testGameClockMs = 1000;
    SetCameraClocks(testing::TestGameClock, testing::TestWallClock);
  }
  // Removes the fake clocks, so tests that run later do not inherit them.
  void TearDown() override { SetCameraClocks(nullptr, nullptr); }
  TestTarget target;
};

TEST_F(FollowCameraTest, SitsBehindTheHeadingAndClampsItsHeight) {
  // The camera sits 10 behind the heading and 4 above the target, and then its height is limited.
  // A target at height 100 asks for 104 and gets 50, and one at 0 asks for 4 and gets 20. With
  // limits 30 and 10 the minimum wins.
  const struct {
    const char* why;
    float minHeight, maxHeight, targetZ;
    float yaw;
    Vec3 expected;
  } cases[] = {
      {"behind along forward", -1e5f, 1e5f, 0.0f, 0.0f, {0.0f, 10.0f, 4.0f}},
      {"turned a quarter (Rotate turns by minus the angle)", -1e5f, 1e5f, 0.0f, math::kHalfPi, {10.0f, 0.0f, 4.0f}},
      {"above the maximum", -1e5f, 50.0f, 100.0f, 0.0f, {0.0f, 10.0f, 50.0f}},
      {"below the minimum", 20.0f, 1e5f, 0.0f, 0.0f, {0.0f, 10.0f, 20.0f}},
      {"minimum above maximum wins", 30.0f, 10.0f, 0.0f, 0.0f, {0.0f, 10.0f, 30.0f}},
  };
  for (const auto& c : cases) {
    // A new camera for each case, so no smoothing or limits carry over from the one before.
    FollowCamera camera(&target);
    camera.SetHeightLimits(c.minHeight, c.maxHeight);
    target.position = Vec3(0.0f, 0.0f, c.targetZ);
    target.heading = RotationZ(c.yaw);
    camera.Update(16);
    ExpectNear(camera.GetPosition(), c.expected, 1e-4f, c.why);
  }
}

TEST_F(FollowCameraTest, FocusOffsetActsOnlyAlongUp) {
  FollowCamera plain(10.0f, 4.0f, kDefaultCameraFov, &target, Vec3());
  FollowCamera offset(10.0f, 4.0f, kDefaultCameraFov, &target, Vec3(5.0f, 7.0f, 0.0f));
  plain.Update(16);
  offset.Update(16);
  // An offset of (5, 7, 0) has no part along up, so both cameras must look the same way.
  EXPECT_TRUE(math::NearlyEqual(plain.GetRotation(), offset.GetRotation()));
  // Raising the focus by 4 puts it level with the camera, which sits 4 above the target, so the
  // look direction has no vertical part.
  FollowCamera raised(10.0f, 4.0f, kDefaultCameraFov, &target, Vec3(0.0f, 0.0f, 4.0f));
  raised.Update(16);
  ExpectNear(Quaternion::Rotate(raised.GetRotation(), Vec3::Forward), Vec3(0, -1, 0), 1e-5f, "level look");
}

TEST_F(FollowCameraTest, DelaysOffFollowAtOnceAndRampIn) {
  FollowCamera camera(&target);
  camera.SetDelayTimes(1000.0f, 1000.0f);
  camera.Update(16);
  target.position = Vec3(0.0f, 5.0f, 3.0f);
  camera.Update(16);
  // The position follows within a single update: y is 5 + 10 and z is 3 + 4.
  ExpectNear(camera.GetPosition(), Vec3(0.0f, 15.0f, 7.0f), 1e-4f, "no lag with delays off");

  camera.SetDelaysEnabled(true);
  // Ten steps of 100 ms cover the ramp of one second, so the delays have full weight before the
  // target moves.
  for (int i = 0; i < 10; ++i) camera.Update(100);
  EXPECT_FLOAT_EQ(camera.GetDelayWeight().current, 1.0f) << "ramped in over a second";
  target.position = Vec3(0.0f, 25.0f, 3.0f);
  camera.Update(100);
  // The goal is now 25 + 10 = 35, but the update that notices the change still answers the old
  // position.
  EXPECT_EQ(camera.GetPosition().y, 15.0f) << "the new y starts a transition";
  camera.Update(500);
  // Half of the 1000 ms delay has passed, and the curve is at one half there: midway between 15
  // and 35 is 25.
  EXPECT_NEAR(camera.GetPosition().y, 25.0f, 1e-4f) << "half-way along the smoother curve";
  EXPECT_NEAR(camera.GetPosition().z, 7.0f, 1e-4f) << "z did not move";
}

TEST_F(FollowCameraTest, TimedLookAtPhasesOnTheGameClock) {
  FollowCamera camera(&target);
  TestTarget other;
  other.position = Vec3(50.0f, 10.0f, 4.0f);
  camera.Update(16);
  // Holds for 500 ms and blends for 200 ms each way.
  camera.StartLookAt(&other, 500, 200, true);
  EXPECT_TRUE(camera.IsLookAtActive());
  camera.StartLookAt(&other, 900, 900, true);
  // Had the second call been accepted, the duration would be 900.
  EXPECT_EQ(camera.GetLookWeight().duration, 200) << "same target ignored";

  // After the start the steps end at 100, 200, 600, 700, 800 and 900 ms. Blending in ends at 200
  // and the release begins at 200 + 500 = 700, so the weight is still 1 there and one half at 800.
  const struct {
    uint32_t advanceMs;
    float weight;
    const char* phase;
  } script[] = {{100, 0.5f, "blending in"}, {100, 1.0f, "blended"}, {400, 1.0f, "holding"},
                {100, 1.0f, "release starts at blend + hold"}, {100, 0.5f, "releasing"}, {100, 0.0f, "released"}};
  for (const auto& s : script) {
    // The clock and the update step move by the same amount, so the phases and the weight stay in
    // step.
    testing::g_testGameClockMs += s.advanceMs;
    camera.Update(s.advanceMs);
    EXPECT_NEAR(camera.GetLookWeight().current, s.weight, 1e-5f) << s.phase;
  }
}

TEST_F(FollowCameraTest, HeldLookAtAimsAtTheLookTarget) {
  FollowCamera camera(&target);
  TestTarget other;
  other.position = Vec3(50.0f, 10.0f, 4.0f);
  camera.Update(16);
  // A blend time of 0 lets the look take full weight without a ramp, and the long hold keeps it
  // from being released during the test.
  camera.StartLookAt(&other, 10000, 0, false);
  camera.Update(16);
  camera.Update(16);
  // The expected direction is measured from the camera's own position, not from the followed
  // target.
  ExpectNear(Quaternion::Rotate(camera.GetRotation(), Vec3::Forward),
             (other.position - camera.GetPosition()).Normalized(), 1e-4f, "looks at the other target");
  camera.StartLookAt(nullptr, 0, 0, false);
  // Checked without another Update, so the call itself must clear the weight.
  EXPECT_EQ(camera.GetLookWeight().current, 0.0f) << "without a target the weight goes back";
}

}  // namespace
}  // namespace kovo
