// The probe test and the pull-in of the follow and fixed cameras against boxes in a real Bullet
// world: a wall halfway between target and camera, walls behind the near plane, walls only the
// two outer probes see, the wall taken away again.

#include "game/level/camera_pull_in.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/ext/physics_object.h"
#include "engine/ext/physics_world.h"
#include "engine/ext/shape_def.h"
#include "game/level/tests/camera_test_support.h"

namespace {

using kovo::math::Quaternion;
using kovo::math::Vec3;
using camera_test::BoxWorld;
using kovo::physics::PhysicsRigidBody;

// The camera 10 units behind a target at the origin that heads along -Y: at (0, 10, 0) looking
// along -Y. Near plane 0.5 units ahead, 90 degrees wide, square.
const CameraProbeFrame kFrame{0.5f, kovo::math::kHalfPi, 1.0f};

Quaternion LookAlongMinusY() { return Quaternion(); }

TEST(CameraCollisionTestTest, ProbesCountHitsInFrontOfTheNearPlaneSuccessivelyCloser) {
  struct Case {
    const char* why;
    Vec3 centre, size;
    uint32_t mask;
    uint32_t blocked;
    float hitY;  // of the point written, when blocked
  };
  const Case cases[] = {
      {"a wall halfway blocks every probe; the first is the closest", {0, 5, 0}, {40, 0.02f, 40}, 0x7FF, 1u, 4.99f},
      {"a wall behind the near plane is ignored", {0, 9.8f, 0}, {40, 0.02f, 40}, 0x7FF, 0u, 0.0f},
      {"a ledge above only probe 9 sees", {0, 5, 0.5f}, {40, 0.02f, 0.2f}, 0x7FF, 1u << 9, 4.99f},
      {"a masked probe casts no ray", {0, 5, 0}, {40, 0.02f, 40}, 0x600, 1u << 9, 4.99f},
      {"nothing in the way", {50, 50, 50}, {1, 1, 1}, 0x7FF, 0u, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    BoxWorld world;
    world.Box(c.centre, c.size);
    Vec3 hit(0, 0, 0);
    const uint32_t blocked =
        CameraCollisionTest(world.World(), kFrame, Vec3(0, 10, 0), LookAlongMinusY(), Vec3(), &hit, c.mask);
    EXPECT_EQ(blocked, c.blocked);
    if (c.blocked != 0) {
      EXPECT_NEAR(hit.y, c.hitY, 0.02f);  // Bullet pads boxes by its margin
    }
  }
  EXPECT_EQ(CameraCollisionTest(nullptr, kFrame, Vec3(0, 10, 0), Quaternion(), Vec3(), nullptr, 0x7FF), 0u);
}

struct PullFixture {
  PullFixture() : camera(10.0f, 0.0f, kovo::kDefaultCameraFov, &target, Vec3()) {
    camera.SetWorld(world.World());
    camera.SetProbeFrame(kFrame);
    camera.SetTestCollisions(true);
  }
  // The camera's distance from the target after ms of 20 ms frames.
  float Run(int32_t ms) {
    for (int32_t t = 0; t < ms; t += 20) camera.Update(20);
    return camera.GetPosition().y;
  }
  camera_test::TestClocks clocks;
  camera_test::StillTarget target;
  BoxWorld world;
  FollowCameraEx camera;
};

TEST(FollowCameraExTest, PullsInFastBehindAWallAndLetsOutSlowly) {
  PullFixture f;
  EXPECT_NEAR(f.Run(200), 10.0f, 1e-4f) << "a free view keeps the full distance";
  PhysicsRigidBody* wall = f.world.Box({0, 5, 0}, {40, 0.02f, 40});
  f.Run(20);
  EXPECT_NEAR(f.camera.GetPullFactor().to, 0.499f, 2e-3f) << "a wall halfway: a pull target of one half";
  EXPECT_LT(f.Run(300), 5.5f) << "closed within about 300 ms";
  f.world.Remove(wall);
  const float afterHalfSecond = f.Run(500);
  EXPECT_LT(afterHalfSecond, 9.5f) << "letting out is slow";
  EXPECT_GT(afterHalfSecond, 5.5f);
  EXPECT_NEAR(f.Run(3000), 10.0f, 0.05f) << "back over about 3000 ms";
}

TEST(FollowCameraExTest, TheOuterProbesAloneDoNotPullIn) {
  PullFixture f;
  f.world.Box({0, 5, 0.5f}, {40, 0.02f, 0.2f});
  EXPECT_NEAR(f.Run(1000), 10.0f, 1e-4f);
  EXPECT_FLOAT_EQ(f.camera.GetPullFactor().current, 1.0f);
}

TEST(FollowCameraExTest, WithTheTestOffItIsTheFollowCamera) {
  PullFixture f;
  f.world.Box({0, 5, 0}, {40, 0.02f, 40});
  f.camera.SetTestCollisions(false);
  kovo::FollowCamera plain(10.0f, 0.0f, kovo::kDefaultCameraFov, &f.target, Vec3());
  const Vec3 path[] = {{0, 0, 0}, {1, 0, 0}, {1, -2, 0.5f}, {3, -5, 1}};
  for (const Vec3& p : path) {
    f.target.position = p;
    f.camera.Update(20);
    plain.Update(20);
    EXPECT_TRUE(kovo::math::NearlyEqual(f.camera.GetPosition(), plain.GetPosition()));
    EXPECT_TRUE(kovo::math::NearlyEqual(f.camera.GetRotation(), plain.GetRotation()));
  }
}

TEST(FixedCameraExTest, FiveProbesPullTheFixedCameraInAndSwitchingOffLetsItOut) {
  camera_test::TestClocks clocks;
  camera_test::StillTarget target;
  BoxWorld world;
  FixedCameraEx camera(10.0f, 0.0f, kovo::kDefaultCameraFov, kovo::math::kHalfPi, false, &target, Vec3());
  camera.SetWorld(world.World());
  camera.SetProbeFrame(kFrame);
  camera.SetTestCollisions(true);
  for (int i = 0; i < 10; ++i) camera.Update(20);
  const Vec3 free = camera.GetPosition();
  const float distance = Length(free - target.position);
  ASSERT_NEAR(distance, 10.0f, 1e-3f);
  // A thin wall across the view halfway, along the axis the camera lies on.
  const bool alongX = std::fabs(free.x) > std::fabs(free.y);
  ASSERT_NEAR(std::fabs(alongX ? free.x : free.y), 10.0f, 1e-2f);
  world.Box(free * 0.5f, alongX ? Vec3(0.02f, 40, 40) : Vec3(40, 0.02f, 40));
  for (int i = 0; i < 20; ++i) camera.Update(20);
  EXPECT_NEAR(Length(camera.GetPosition() - target.position), 4.99f, 0.5f) << "pulled in within about 300 ms";
  camera.SetTestCollisions(false);
  for (int i = 0; i < 200; ++i) camera.Update(20);
  EXPECT_NEAR(Length(camera.GetPosition() - target.position), 10.0f, 0.05f) << "off: back to the full distance";
}

}  // namespace
