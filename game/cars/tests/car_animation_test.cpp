// The drawn car's animation binding and pose reset on the car model of the tests, with an
// animation file written by the test; and the debug line of the current stunt.

#include <gtest/gtest.h>

#include <memory>

#include "engine/anim/tests/anim_file_writer.h"
#include "engine/scene/model.h"
#include "engine/scene/node.h"
#include "engine/scene/tests/scene_fixtures.h"
#include "game/cars/car_visual_entity.h"
#include "game/cars/tests/car_model_fixture.h"
#include "game/cars/tests/fake_track.h"

namespace kovo::cars::test {
namespace {

constexpr uint16_t kTicksPerSecond = 125;  // one tick is 8 ms

// Over one second: the front-left steer bone sinks by 0.1, the front-right one sinks and moves
// out sideways, the hood rises by a metre.
anim::test::AnimDesc WheelsAnimation() {
  anim::test::AnimDesc desc;
  desc.nodeTracks.push_back(scene::test::PositionTrack(
      "bone_wheel_FL_steer", {0, kTicksPerSecond}, {{-0.8f, -1.3f, kSteerHeight}, {-0.8f, -1.3f, kSteerHeight - 0.1f}}));
  desc.nodeTracks.push_back(scene::test::PositionTrack(
      "bone_wheel_FR_steer", {0, kTicksPerSecond}, {{0.8f, -1.3f, kSteerHeight}, {1.0f, -1.3f, kSteerHeight - 0.1f}}));
  desc.nodeTracks.push_back(
      scene::test::PositionTrack("detach_hood", {0, kTicksPerSecond}, {{0.0f, -1.6f, 0.8f}, {0.0f, -1.6f, 1.8f}}));
  return desc;
}

class CarAnimationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(track.loaded);
    models.Add("wheels.anim", anim::test::WriteAnimationFile(WheelsAnimation()).bytes);
    car = std::make_unique<CarVisualEntity>(nullptr);
    car->SetName("car");
    car->SetPosition({FakeTrack::LaneX(4), -10.0f, FakeTrack::kRestHeight});
    car->Setup(*track.custom, false, &track.chassisShape);
    ASSERT_NE(car->GetModel(), nullptr);
  }
  void TearDown() override { car.reset(); }

  scene::Node* NodeOf(CarNode index) { return car->GetModel()->GetNode(index); }

  CarModelFolder models;
  FakeTrack track{{ChunkKind::kStraight}};
  RecordingRaceLink link;
  std::unique_ptr<CarVisualEntity> car;
};

TEST_F(CarAnimationTest, TheEntitysAnimationBindsToTheModel) {
  scene::Model* model = car->GetModel();
  orlet::AnimationPlayback playback;
  playback.loop = 1;
  car->SetAnimation(String("wheels.anim"), playback);
  ASSERT_NE(model->GetAnimation(), nullptr);
  EXPECT_STREQ(model->GetAnimation()->GetName().c_str(), "wheels.anim");
  const scene::AnimationPlayer* player = model->GetPlayer();
  EXPECT_EQ(player->loop, 1) << "the entity's loop flag";
  EXPECT_EQ(player->playing, 1) << "runs by itself while the entity's animation is not active";
  const auto* bound = model->GetAnimation();

  // Driven by the entity (a movie): the player stands at the entity's frame; the same name is
  // not bound again.
  car->SetAnimationPlaying(true);
  playback.current = 400;
  car->SetAnimation(String("wheels.anim"), playback);
  EXPECT_EQ(model->GetAnimation(), bound);
  EXPECT_EQ(player->playing, 0);
  EXPECT_EQ(player->frame, 400);
}

TEST_F(CarAnimationTest, PoseResetKeepsTheSteerBonesAnimatedHeightOnly) {
  car->SetAnimation(String("wheels.anim"), orlet::AnimationPlayback());
  scene::Model* model = car->GetModel();
  ASSERT_NE(model->GetAnimation(), nullptr);
  scene::AnimationPlayer* player = model->GetPlayer();
  const math::Vec3 hoodRest = NodeOf(kHood)->GetPosition();
  // The first reset under the animation, at frame 0, takes the steer bones' rest heights.
  player->SetFrame(0);
  model->ApplyAnimation(true);
  car->ResetAnimatedPose();
  player->SetFrame(1000);
  model->ApplyAnimation(true);
  ASSERT_NEAR(NodeOf(kSteerFR)->GetPosition().x, 1.0f, 1e-4f) << "the animation moved it";
  car->ResetAnimatedPose();
  struct Case {
    const char* why;
    CarNode node;
    math::Vec3 expected;
  };
  const Case cases[] = {
      {"a bone lowered by 0.1 keeps the offset", kSteerFL, {-0.8f, -1.3f, kSteerHeight - 0.1f}},
      {"its sideways move goes back to the file pose", kSteerFR, {0.8f, -1.3f, kSteerHeight - 0.1f}},
      {"other nodes go back to the file pose", kHood, hoodRest},
      {"a bone the animation left alone stays", kSteerBL, {-0.8f, 1.3f, kSteerHeight}},
  };
  for (const Case& c : cases) {
    const math::Vec3 p = NodeOf(c.node)->GetPosition();
    EXPECT_NEAR(p.x, c.expected.x, 1e-4f) << c.why;
    EXPECT_NEAR(p.y, c.expected.y, 1e-4f) << c.why;
    EXPECT_NEAR(p.z, c.expected.z, 1e-4f) << c.why;
  }
  // Stopped and not driven by the entity: nothing is reset.
  player->playing = 0;
  model->ApplyAnimation(true);
  car->ResetAnimatedPose();
  EXPECT_NEAR(NodeOf(kSteerFR)->GetPosition().x, 1.0f, 1e-4f);
}

TEST(CarStuntDisplay, TheLineWithoutAStunt) {
  StuntSlot slot;
  EXPECT_EQ(CarVisualEntity::CurrentStuntLine(slot), "No CurrentStunt");
  EXPECT_FALSE(CarVisualEntity::IsStuntDisplayOn()) << "off unless asked";
}

}  // namespace
}  // namespace kovo::cars::test
