// The crash camera set over a real Bullet world and scripted random draws: the pick rule, the
// side of each shot, blocked views, the mode switches and focus changes; the free camera's
// inputs.

#include "game/level/crash_cameras.h"

#include <gtest/gtest.h>

#include <deque>

#include "game/level/camera_director.h"
#include "game/level/tests/camera_test_support.h"

namespace {

using kovo::math::Quaternion;
using kovo::math::Vec3;

// Draws from a script; past its end, 0.
struct ScriptedDraws {
  // The returned function reads through this, so a script assigned to values after Fn() was called
  // is still the one used. The object must stay at its address for as long as the function may be
  // called.
  RandomDraw Fn() {
    return [this]() -> uint32_t {
      ++taken;
      if (values.empty()) return 0;
      const uint32_t v = values.front();
      values.pop_front();
      return v;
    };
  }
  std::deque<uint32_t> values;
  // Counts calls, including those past the end of the script, so a test with an empty script can
  // still tell whether a pick took place.
  int taken = 0;
};

// Declaration order matters: crash is built from director, manager and draws, and manager from
// camera, so each must be declared before its user. The constructor puts a gameplay camera in slot
// 0 so that a crash shot has an active controller to take over from and hand back to. Ground is
// left to each test, because its absence is one of the cases.
struct CrashFixture {
  CrashFixture() {
    car.SetPosition(Vec3(0, 0, 0.5f));
    director.SetSlotCamera(0, &gameplay, 0);
    director.SetSlotActive(0, true, 0);
    crash.SetWorld(world.World());
  }
  // The slab is 1 thick and centred at -0.5, so its top lies at z = 0, half a unit under the car.
  void Ground() { world.Box({0, 0, -0.5f}, {200, 200, 1}); }
  camera_test::TestClocks clocks;
  kovo::scene::Camera camera;
  kovo::CameraManager manager{&camera};
  CameraDirector director{&manager, nullptr};
  kovo::DirectCamera gameplay{Vec3(), Quaternion(), 1.0f};
  camera_test::BoxWorld world;
  ScriptedDraws draws;
  CrashCameraSet crash{&director, &manager, draws.Fn()};
  GameEntity car{nullptr};
};

// Each case scripts two draws, first the shot and then the side. In the third case the first draw
// without its high bit is 20, and (20 >> 2) mod 6 = 5; with the bit kept the result would be 1, so
// the expected shot tells the two apart. Its side draw of 3 sets the two low bits but not bit 2,
// which leaves the side at +pi/2.
TEST(CrashCameraSetTest, PicksByTheModNMinusOneRuleOnADrawnSide) {
  struct Case {
    const char* why;
    std::deque<uint32_t> draws;
    int32_t shot;
    float side;
  };
  const Case cases[] = {
      {"draw 12: (12 >> 2) mod 6 = 3; side draw with bit 2 set: -pi/2", {12, 4}, 3, -kovo::math::kHalfPi},
      {"draw 24: 6 mod 6 = 0, the last shot is not drawn first", {24, 0}, 0, kovo::math::kHalfPi},
      {"the high bit is dropped before the shift", {0x80000000u | 20u, 3}, 5, kovo::math::kHalfPi},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    CrashFixture f;
    f.Ground();
    f.draws.values = c.draws;
    f.crash.OnFocusedCarChanged(&f.car);
    f.crash.SetMode(1);
    ASSERT_EQ(f.crash.GetChosen(), f.crash.GetShot(c.shot));
    EXPECT_FLOAT_EQ(f.crash.GetChosen()->GetSideAngle(), c.side);
    EXPECT_EQ(f.manager.GetActiveController(), f.crash.GetChosen()->GetController());
    EXPECT_TRUE(f.director.GetSlot(CameraDirector::kCrashSlot).enabled);
    // The shot stands at the car plus its offset turned by the side angle about the up axis.
    const Vec3 expected = f.car.GetPosition() + Quaternion::Rotate(kovo::RotationZ(c.side), f.crash.GetChosen()->GetOffset());
    EXPECT_TRUE(kovo::math::NearlyEqual(f.crash.GetChosen()->GetPreparedPosition(), expected));
    // It looks straight at the car's position: a car's camera point is its position.
    const Vec3 toCar = (f.car.GetPosition() - expected).Normalized();
    const Vec3 look = Quaternion::Rotate(f.crash.GetChosen()->GetController()->GetRotation(), Vec3::Forward);
    // Both vectors have unit length, so their dot product reaches 1 only when they point the same
    // way.
    EXPECT_NEAR(kovo::math::Dot(look, toCar), 1.0f, 1e-5f);
  }
}

// Each case takes away one thing a shot needs and keeps the other two. The refusal must leave the
// crash slot disabled and without a controller, not half set up.
TEST(CrashCameraSetTest, NoShotWithoutAClearViewACarOrAnActiveCamera) {
  struct Case {
    const char* why;
    bool ground;
    bool car;
    bool gameplayCamera;
  };
  const Case cases[] = {
      {"no ground under any shot: every view is blocked", false, true, true},
      {"no focused car", true, false, true},
      {"no active camera to take the field of view from", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    CrashFixture f;
    if (c.ground) f.Ground();
    // Removes the gameplay controller that the fixture activated. The final check is skipped for
    // this case, since there is no longer a gameplay camera that could have stayed.
    if (!c.gameplayCamera) f.manager.ClearControllers();
    if (c.car) f.crash.OnFocusedCarChanged(&f.car);
    f.crash.SetMode(1);
    EXPECT_EQ(f.crash.GetChosen(), nullptr);
    EXPECT_FALSE(f.director.GetSlot(CameraDirector::kCrashSlot).enabled);
    EXPECT_EQ(f.director.GetSlot(CameraDirector::kCrashSlot).controller, nullptr);
    if (c.gameplayCamera) {
      EXPECT_EQ(f.manager.GetActiveController(), &f.gameplay) << "the gameplay camera stays";
    }
  }
}

TEST(CrashCameraSetTest, ModeSwitchesActOnceAndAFocusChangeSwitchesOff) {
  CrashFixture f;
  f.Ground();
  f.crash.OnFocusedCarChanged(&f.car);
  f.crash.SetMode(1);
  ASSERT_NE(f.crash.GetChosen(), nullptr);
  // The script is empty here, so this count is what shows whether the second SetMode(1) draws
  // again.
  const int drawn = f.draws.taken;
  f.crash.SetMode(1);
  EXPECT_EQ(f.draws.taken, drawn) << "on twice picks once";
  f.crash.SetMode(0);
  EXPECT_FALSE(f.director.GetSlot(CameraDirector::kCrashSlot).enabled);
  EXPECT_EQ(f.manager.GetActiveController(), &f.gameplay);
  f.crash.SetMode(1);
  ASSERT_NE(f.crash.GetChosen(), nullptr);
  // A focus change while the mode is on returns it to 0 and clears the car from every shot. The
  // new car is not handed to the shots either: GetCar is null, not &other.
  GameEntity other(nullptr);
  f.crash.OnFocusedCarChanged(&other);
  EXPECT_EQ(f.crash.GetMode(), 0);
  EXPECT_EQ(f.crash.GetChosen(), nullptr);
  EXPECT_EQ(f.manager.GetActiveController(), &f.gameplay);
  for (int i = 0; i < CrashCameraSet::kShotCount; ++i) EXPECT_EQ(f.crash.GetShot(i)->GetCar(), nullptr);
}

TEST(StaticCrashCameraTest, ViewIsClearWithinReachOverGroundWithNothingBetween) {
  struct Case {
    const char* why;
    float carDistance;  // from the shot along +X
    bool wall;
    float groundBelow;  // 0: no ground
    bool clear;
  };
  const Case cases[] = {
      {"35 units away over ground 2.5 below", 35.0f, false, 2.5f, true},
      {"36 units away", 36.0f, false, 2.5f, false},
      {"a wall between", 20.0f, true, 2.5f, false},
      {"ground only 1.5 below", 20.0f, false, 1.5f, false},
      {"no ground within 20 units", 20.0f, false, 0.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    camera_test::TestClocks clocks;
    kovo::scene::Camera camera;
    kovo::CameraManager manager(&camera);
    kovo::DirectCamera gameplay(Vec3(), Quaternion(), 1.0f);
    // Prepare needs an active controller for the field of view, so this push has to come before
    // it.
    manager.PushController(&gameplay, 0);
    camera_test::BoxWorld world;
    GameEntity car(nullptr);
    StaticCrashCamera shot(Vec3(1.5f, 1.5f, 2.0f), 500, 0.7853982f, 0.1f);
    ASSERT_TRUE(shot.Prepare(&car, Vec3(), true, []() -> uint32_t { return 0; }, &manager));
    const Vec3 p = shot.GetPreparedPosition();
    // The car moves after Prepare, so the check must use the car's present position and not the
    // one it had when the shot was set. Measuring from the prepared position keeps the distance
    // exact whatever side the draw gave.
    car.SetPosition(p + Vec3(c.carDistance, 0, 0));
    if (c.wall) world.Box(p + Vec3(10, 0, 0), {0.2f, 10, 10});
    // The centre lies half the slab's thickness below its top, so groundBelow is the distance down
    // to the surface: 2.5 puts the centre 3 below. The slab is 4 by 4 and does not reach the car
    // 20 or more units away, so it is the ground under the shot that counts.
    if (c.groundBelow > 0.0f) world.Box(p - Vec3(0, 0, c.groundBelow + 0.5f), {4, 4, 1});
    EXPECT_EQ(shot.IsViewClear(world.World()), c.clear);
  }
}

// Each crash starts the shot's zoom and its catch-up on the car afresh: a wide gameplay view
// zooms in on the far car at once, and a shot used before looks at the car anew.
TEST(StaticCrashCameraTest, APreparedShotZoomsInOnTheCarAndLooksAtItAfresh) {
  camera_test::TestClocks clocks;
  kovo::scene::Camera camera;
  kovo::CameraManager manager(&camera);
  kovo::DirectCamera gameplay(Vec3(), Quaternion(), 2.0f);
  manager.PushController(&gameplay, 0);
  GameEntity car(nullptr);
  StaticCrashCamera shot(Vec3(6.0f, 3.0f, 8.0f), 500, 0.7853982f, 0.1f);
  auto* controller = dynamic_cast<kovo::StaticCamera*>(shot.GetController());
  ASSERT_NE(controller, nullptr);
  // The second pass uses the same shot after Update has brought its tracking weight to 1. If
  // Prepare kept old state, the weight would not start at 0 again, and a leftover zoom would raise
  // the count to 2.
  for (int crash = 0; crash < 2; ++crash) {
    SCOPED_TRACE(crash);
    ASSERT_TRUE(shot.Prepare(&car, Vec3(), true, []() -> uint32_t { return 0; }, &manager));
    EXPECT_EQ(controller->GetZoomCount(), 1u) << "the car fills 1 / (10.4 tan 1) < 0.1 of the view";
    EXPECT_TRUE(controller->GetTrackingWeight().active);
    EXPECT_FLOAT_EQ(controller->GetTrackingWeight().current, 0.0f);
    EXPECT_EQ(controller->GetNoise(), nullptr) << "no shot vibrates";
    controller->Update(1000);
    EXPECT_FLOAT_EQ(controller->GetTrackingWeight().current, 1.0f);
  }
}

TEST(FreeCameraTest, InputsTurnAndZoomWithWrapsAndAFloor) {
  struct Step {
    float yaw, pitch, zoom;  // inputs
    uint32_t ms;
    float expectYaw, expectPitch, expectZoom;
  };
  const float quarter = kovo::math::kHalfPi;
  const float full = 2.0f * kovo::math::kPi;
  const Step steps[] = {
      {-1, 0, 0, 1000, quarter, 0, 10},                    // a negative yaw input turns left
      {1, 0, 0, 2000, full - quarter, 0, 10},              // past 0 wraps to below 2 pi
      {0, 1, 0, 1000, full - quarter, quarter, 10},        // positive pitch input raises
      {0, -1, 0, 2000, full - quarter, full - quarter, 10},  // wraps too
      {0, 0, -1, 1000, full - quarter, full - quarter, 15},  // zoom out by 1.5
      {0, 0, 1, 1000, full - quarter, full - quarter, 7.5f},
      {0, 0, 1, 1900, full - quarter, full - quarter, 1.0f},  // never below 1
  };
  camera_test::TestClocks clocks;
  FreeCamera free;
  free.Update(1000);
  EXPECT_EQ(free.GetYaw(), 0.0f) << "nothing without a focused car";
  GameEntity car(nullptr);
  free.OnFocusedCarChanged(&car);
  for (const Step& s : steps) {
    free.SetInputs(s.yaw, s.pitch, s.zoom);
    free.Update(s.ms);
    EXPECT_NEAR(free.GetYaw(), s.expectYaw, 1e-4f);
    EXPECT_NEAR(free.GetPitch(), s.expectPitch, 1e-4f);
    EXPECT_NEAR(free.GetZoom(), s.expectZoom, 1e-4f);
  }
  // The steps end with the pitch a quarter turn from level, so the position is checked in a
  // vertical view.
  EXPECT_TRUE(std::isfinite(free.GetCamera().GetPosition().x));
}

}  // namespace
