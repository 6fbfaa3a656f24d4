/*
 * Drives a CameraManager through pushes, removals and timed updates, then checks the pose written
 * to a scene camera and the events sent to a listener. The fixture joins one scene camera, one
 * manager, one recording listener and two fixed-pose controllers. Time passes only through the
 * milliseconds given to Update, so results don't depend on a real clock. The later tests run
 * CameraShake and CameraNoise without a manager and recompute the expected angles and offsets by
 * formula. The noise draws come from the process-wide GameRandom sequence, which one test reseeds
 * in order to replay them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ext/camera_controller.h"
#include "engine/ext/camera_manager.h"
#include "engine/core/game_random.h"
#include "engine/ext/camera_shake.h"
#include "engine/scene/camera.h"

namespace kovo {
namespace {

using math::Quaternion;
using math::Vec3;

// Stores notifications in arrival order, '+' for a push and '-' for a pop. Controllers are
// compared by address, so a test can compare the whole history with one expected vector.
class RecordingListener : public CameraManagerListener {
 public:
  void OnControllerPushed(CameraController* controller) override { events.push_back({'+', controller}); }
  void OnControllerPopped(CameraController* controller) override { events.push_back({'-', controller}); }
  struct Event {
    char kind;
    CameraController* controller;
    bool operator==(const Event& o) const { return kind == o.kind && controller == o.controller; }
  };
  std::vector<Event> events;
};

class CameraManagerTest : public ::testing::Test {
 protected:
  // The scene camera is declared ahead of the manager, so it is built before the manager takes its
  // address and outlives it.
  CameraManagerTest() : manager(&sceneCamera) {
    // At ratio 1 the horizontal and vertical fields of view are the same angle, so a controller's
    // value can be compared directly with the camera's.
    sceneCamera.SetViewRatioOverride(1.0f);
    manager.GetListeners().Add(&listener);
  }
  // The listener is declared after the manager and is therefore destroyed first; it has to be
  // unregistered while both still exist.
  ~CameraManagerTest() override { manager.GetListeners().Remove(&listener); }

  scene::Camera sceneCamera;
  CameraManager manager;
  RecordingListener listener;
  // With a at x = 0 and b at x = 10, the camera's x during a blend from a to b is ten times b's
  // weight.
  DirectCamera a{Vec3(0, 0, 0), Quaternion(), 1.0f};
  DirectCamera b{Vec3(10, 0, 0), Quaternion(0, 0, 1, 0), 2.0f};
};

TEST_F(CameraManagerTest, BlendWeightsAlongTheSmootherCurve) {
  manager.PushController(&a, 0);
  manager.PushController(&b, 1000);
  // Advances add up to 250, 500 and 1000 ms of a 1000 ms blend. The weights follow 6t^5 - 15t^4 +
  // 10t^3: at t = 0.25 that is 0.005859375 - 0.05859375 + 0.15625 = 0.103515625, so x is about
  // 1.035.
  const struct {
    uint32_t advanceMs;
    float weight;
  } script[] = {{250, 0.103515625f}, {250, 0.5f}, {500, 1.0f}};
  for (const auto& s : script) {
    manager.Update(s.advanceMs);
    EXPECT_NEAR(sceneCamera.GetPosition().x, 10.0f * s.weight, 1e-5f) << s.advanceMs;
  }
  EXPECT_EQ(manager.GetControllerCount(), 2u) << "pruning looks at the previous elapsed values";
  // The covered controller leaves one update after its successor reaches full weight, and that is
  // when its '-' event is sent.
  manager.Update(16);
  EXPECT_EQ(manager.GetControllerCount(), 1u);
  const std::vector<RecordingListener::Event> expected = {{'+', &a}, {'+', &b}, {'-', &a}};
  EXPECT_EQ(listener.events, expected);
}

TEST_F(CameraManagerTest, ScriptOfPushesRemovalsAndClears) {
  manager.PushController(nullptr, 0);
  manager.PushController(&a, 0);
  a.SetFov(0.3f, 0);
  manager.PushController(&a, 0);
  EXPECT_EQ(a.GetFov(), 0.3f) << "pushing the top again neither resets nor notifies";
  manager.PushController(&b, 0);
  manager.RemoveController(&a);
  manager.RemoveController(&a);
  manager.PushController(&a, 500);
  manager.ClearControllers();
  EXPECT_EQ(manager.GetActiveController(), nullptr);
  // The null push and the second removal of a leave no event. Clearing reports from the bottom of
  // the stack up: b was below a by then, so b's '-' comes first.
  const std::vector<RecordingListener::Event> expected = {{'+', &a}, {'+', &b}, {'-', &a}, {'+', &a}, {'-', &b}, {'-', &a}};
  EXPECT_EQ(listener.events, expected);
}

TEST_F(CameraManagerTest, AFullStackReplacesTheTopAndReportsIt) {
  std::vector<DirectCamera> cameras(11, DirectCamera(Vec3(), Quaternion()));
  for (DirectCamera& camera : cameras) manager.PushController(&camera, 100);
  EXPECT_EQ(manager.GetControllerCount(), CameraManager::kMaxControllers);
  EXPECT_EQ(manager.GetActiveController(), &cameras[10]);
  // Ten pushes fill the stack (events 0 to 9). The eleventh pops cameras[9] and then pushes
  // cameras[10], giving events 10 and 11.
  ASSERT_EQ(listener.events.size(), 12u);
  EXPECT_EQ(listener.events[10], (RecordingListener::Event{'-', &cameras[9]}));
  EXPECT_EQ(listener.events[11], (RecordingListener::Event{'+', &cameras[10]}));
  // The cameras are local to this test and die before the fixture's manager, so their pointers are
  // taken off the stack here.
  manager.ClearControllers();
}

TEST_F(CameraManagerTest, EmptyStackLeavesTheCameraAndShakeAlone) {
  sceneCamera.SetPosition(Vec3(1, 2, 3));
  manager.StartShake(1.0f, 5.0f, -10.0f, 10.0f, 600);
  manager.Update(100);
  EXPECT_EQ(sceneCamera.GetPosition(), Vec3(1, 2, 3));
  EXPECT_TRUE(manager.IsShaking());
}

TEST_F(CameraManagerTest, ShakeTurnsTheCameraUntilItEndsAndPushStopsIt) {
  manager.PushController(&a, 0);
  // The arguments are amplitude and frequency about Z, the same pair about X, then the duration.
  // Amplitudes are in degrees and may be negative, hence the absolute values below.
  manager.StartShake(1.0f, 5.0f, -10.0f, 10.0f, 600);
  manager.Update(100);
  EXPECT_NE(sceneCamera.GetRotation(), Quaternion());
  // The degrees are turned into radians once: 10 degrees at most.
  EXPECT_LT(std::fabs(sceneCamera.GetRotation().x), std::sin(10.0f * 0.017453292f / 2.0f) + 1e-6f);
  EXPECT_GT(std::fabs(sceneCamera.GetRotation().x), 0.01f);
  // The total is now 700 ms, past the 600 ms duration, so the camera is back at a's own identity
  // rotation.
  manager.Update(600);
  EXPECT_FALSE(manager.IsShaking());
  EXPECT_EQ(sceneCamera.GetRotation(), Quaternion());

  manager.StartShake(1.0f, 5.0f, 1.0f, 5.0f, 600);
  manager.PushController(&b, 0);
  EXPECT_FALSE(manager.IsShaking());
  manager.StartShake(1.0f, 5.0f, 1.0f, 5.0f, 0);
  EXPECT_FALSE(manager.IsShaking()) << "duration 0 leaves the shake idle";
  manager.ClearControllers();
}

TEST_F(CameraManagerTest, FieldOfViewAndUnchangedPose) {
  manager.PushController(&a, 0);
  manager.Update(16);
  EXPECT_NEAR(sceneCamera.GetFov(), 1.0f, 1e-6f) << "horizontal fov at view ratio 1";
  // The camera's own Update clears the dirty mark, so a mark seen after the next manager update
  // could only come from that update.
  sceneCamera.Update();
  EXPECT_FALSE(sceneCamera.IsDirty());
  manager.Update(16);
  EXPECT_FALSE(sceneCamera.IsDirty()) << "an equal pose does not mark the camera";
  manager.ClearControllers();
}

TEST(CameraShakeTest, EnvelopeWavesAndModes) {
  CameraShake idle(CameraShake::kRotational);
  idle.Start(1.0f, 5.0f, 1.0f, 5.0f, 0);
  EXPECT_EQ(idle.GetEnvelope().current, 0.0f);
  idle.Update(16);
  EXPECT_EQ(idle.GetRotation(), Quaternion());

  CameraShake shake(CameraShake::kRotational);
  shake.Start(1.0f, 30.0f, 1.0f, 40.0f, 1000);
  shake.Update(500);
  EXPECT_NEAR(shake.GetEnvelope().current, 0.25f, 1e-6f);
  // Halfway through 1000 ms the envelope is 0.25 and the wave's argument is 0.5 s * 30 = 15
  // radians. That gives 0.25 * sin(15), about 0.163 degrees about Z; the X wave gives 0.25 *
  // sin(20), about 0.228 degrees.
  const float alpha = 0.017453292f * 0.25f * std::sin(0.5f * 30.0f);
  const float beta = 0.017453292f * 0.25f * std::sin(40.0f * 0.5f);
  const Quaternion expected = Then(RotationZ(alpha), RotationX(beta));
  EXPECT_TRUE(math::NearlyEqual(shake.GetRotation(), expected));

  CameraShake positional(CameraShake::kPositional);
  positional.Start(1.0f, 30.0f, 2.0f, 40.0f, 1000);
  positional.Update(500);
  EXPECT_EQ(positional.GetRotation(), Quaternion());
  // Positional mode scales amplitudes by 0.1 and negates x: amplitude 1 gives about -0.0163 in x,
  // amplitude 2 about 0.0456 in z.
  EXPECT_NEAR(positional.GetOffset().x, -0.1f * 0.25f * std::sin(15.0f), 1e-6f);
  EXPECT_NEAR(positional.GetOffset().z, 0.2f * 0.25f * std::sin(20.0f), 1e-6f);
  EXPECT_EQ(positional.GetOffset().y, 0.0f);
}

TEST(CameraNoiseTest, AmountClampsAndSilentNoiseSettles) {
  CameraNoise noise(5.0f, 0.05f, 0.15f);
  noise.SetAmount(1.7f);
  EXPECT_EQ(noise.GetAmount(), 1.0f);
  noise.SetAmount(-2.0f);
  EXPECT_EQ(noise.GetAmount(), 0.0f);
  noise.Start(3, 0);
  // Forty steps of 16 ms make 640 ms, more than the 500 ms in which the next test reaches a
  // target.
  for (int i = 0; i < 40; ++i) noise.Update(16);
  EXPECT_EQ(noise.GetRotation(), Quaternion());
  EXPECT_EQ(noise.GetOffset(), Vec3());
}

TEST(CameraNoiseTest, FourDrawsPerUpdateInOrder) {
  GameRandom::Seed(77);
  int32_t k[4];
  // Each draw becomes a whole number from -100 to 99, a fraction of the range once divided by 100.
  // The cast precedes the subtraction so that negative results are computed in signed arithmetic.
  for (int32_t& value : k) value = static_cast<int32_t>((GameRandom::Next31() >> 2) % 200) - 100;
  const uint32_t after = GameRandom::Next31();

  // Same seed again, so the noise receives the four values already held in k. The fifth value
  // matches only if construction, Start and one Update together take exactly four draws.
  GameRandom::Seed(77);
  CameraNoise noise(5.0f, 0.05f, 0.15f);
  noise.Start(3, 0);
  noise.Update(500);
  EXPECT_EQ(GameRandom::Next31(), after) << "one update takes four draws";
  const float angle = 5.0f * 3.1415927f / 180.0f;
  // Draws are used in the order X angle, z offset, Y angle, x offset. With k[0] = 50 the X angle
  // is 2.5 degrees.
  const Quaternion target = Then(RotationY(angle * k[2] / 100.0f), RotationX(angle * k[0] / 100.0f));
  EXPECT_TRUE(math::NearlyEqual(noise.GetRotation(), target)) << "500 ms reaches the target";
  EXPECT_NEAR(noise.GetOffset().z, 0.05f * k[1] / 100.0f, 1e-6f);
  EXPECT_NEAR(noise.GetOffset().x, -0.15f * k[3] / 100.0f, 1e-6f);
}

}  // namespace
}  // namespace kovo
