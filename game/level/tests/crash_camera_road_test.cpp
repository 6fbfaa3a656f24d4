// The crash camera over the level's own solids in a real Bullet world: a road chunk's body from
// the obstacle pool, the invisible "ground" collision entity under it and an obstacle's body. A
// shot stands only over something its ground ray meets (the road, not the ground the cars drive
// on), and an obstacle between the car and every shot leaves the gameplay camera in place.

#include <gtest/gtest.h>

#include "game/level/camera_director.h"
#include "game/level/collision_entity.h"
#include "game/level/crash_cameras.h"
#include "game/level/tests/camera_test_support.h"
#include "game/level/tests/solid_fixture.h"
#include "game/level/track_chunk.h"

namespace {

using solid_test::Int;
using solid_test::PathTo;
using solid_test::Quaternion;
using solid_test::Record;
using solid_test::SolidWorld;
using solid_test::Text;
using solid_test::Vec3;

// The default road's measures: a chunk 12 wide and 40 long whose body is a slab in the ground's
// top face, the ground a box under it much wider than the road.
constexpr float kRoadWidth = 12.0f;
constexpr float kChunkLength = 40.0f;

Record RoadDef(int32_t poolSize) {
  Record def{"UnbreakableDef", "RoadDef",
             {Text("Model", "box.pig"), Int("CollisionShape", 0), Int("CollisionMaterial", 0),
              Int("RigidBodyPoolSize", poolSize)}};
  def.scale = Vec3(kRoadWidth, kChunkLength, 0.02f);
  return def;
}

Record Ground() {
  Record ground{"Collision", "ground", {Int("CollisionShape", 0), Int("CollisionMaterial", 0)}};
  ground.position = Vec3(0, 0, -1.0f);
  ground.scale = Vec3(200.0f, 400.0f, 2.0f);
  return ground;
}

// A low roof just over the car (from 1.5 to 2 up, 2.8 square): an obstacle of the track, solid
// to the camera's rays. It stands between the car and every shot, and under none of them.
Record Roof() {
  Record def{"UnbreakableDef", "RoofDef",
             {Text("Model", "box.pig"), Int("CollisionShape", 0), Int("CollisionMaterial", 20), Int("RigidBodyPoolSize", 1)}};
  def.scale = Vec3(2.8f, 2.8f, 0.5f);
  return def;
}

class CrashCameraRoadTest : public ::testing::Test {
 protected:
  CrashCameraRoadTest() {
    director_.SetSlotCamera(0, &gameplay_, 0);
    director_.SetSlotActive(0, true, 0);
    car_.SetPosition(Vec3(0, 0, 0.5f));
  }

  // Loads the ground, one road chunk of a definition with that many bodies and, when asked, a
  // roof over the car; every solid is then enabled as the level's activation does near the
  // camera.
  void Load(int32_t roadBodies, bool roof) {
    std::vector<Record> records = {RoadDef(roadBodies), Ground(), Record("TrackChunk", "chunk", {PathTo("Def", "RoadDef")})};
    if (roof) {
      records.push_back(Roof());
      Record obstacle{"Unbreakable", "roof", {PathTo("Def", "RoofDef")}};
      obstacle.position = Vec3(0, 0, 1.75f);
      records.push_back(obstacle);
    }
    ASSERT_TRUE(world_.Load(records));
    TrackChunk* chunk = world_.Find<TrackChunk>("chunk");
    ASSERT_NE(chunk, nullptr);
    chunk->ApplyActivationClass(kActivationOut, false);
    chunk->SetHeld();
    chunk->SetVisible(true);
    chunk->SetEnabled(true);
    Collision* ground = world_.Find<Collision>("ground");
    ASSERT_NE(ground, nullptr);
    ground->SetVisible(true);
    ground->SetEnabled(true);
    ASSERT_TRUE(ground->IsInWorld());
    if (roof) {
      Unbreakable* obstacle = world_.Find<Unbreakable>("roof");
      ASSERT_NE(obstacle, nullptr);
      obstacle->ApplyActivationClass(kActivationOut, false);
      obstacle->SetHeld();
      obstacle->SetVisible(true);
      obstacle->SetEnabled(true);
    }
    world_.World()->Step(20);
    crash_.SetWorld(world_.World());
    crash_.OnFocusedCarChanged(&car_);
  }

  kovo::physics::PhysicsRigidBody* RoadBody() {
    return Unbreakable::RigidBodyPool::GetInstance().FindBody(world_.Find<TrackChunk>("chunk"));
  }

  SolidWorld world_;
  camera_test::TestClocks clocks_;
  kovo::scene::Camera camera_;
  kovo::CameraManager manager_{&camera_};
  CameraDirector director_{&manager_, nullptr};
  kovo::DirectCamera gameplay_{Vec3(), Quaternion(), 1.0f};
  uint32_t draws_ = 0;
  // Every shot is drawn in turn, each on both sides of the car.
  CrashCameraSet crash_{&director_, &manager_, [this]() -> uint32_t { return (draws_++ * 4u) & 0x7FFFFFFFu; }};
  GameEntity car_{nullptr};
};

// A car wrecked in the middle of a road chunk that has its body: a shot is chosen, it stands over
// the road (its ground ray meets the chunk's body at least 2 below it) and it is the camera.
TEST_F(CrashCameraRoadTest, AWreckOnARoadChunkWithItsBodyGetsAShotOverTheRoad) {
  Load(1, false);
  ASSERT_NE(RoadBody(), nullptr);
  crash_.SetMode(1);
  StaticCrashCamera* shot = crash_.GetChosen();
  ASSERT_NE(shot, nullptr);
  EXPECT_EQ(manager_.GetActiveController(), shot->GetController());
  EXPECT_TRUE(director_.GetSlot(CameraDirector::kCrashSlot).enabled);
  const Vec3 at = shot->GetPreparedPosition();
  kovo::physics::PhysicsRayHit hit;
  ASSERT_TRUE(world_.World()->RayTest(at, at - Vec3(0, 0, 20.0f), 8, 67, hit, Vec3::Zero, Vec3::Zero));
  EXPECT_EQ(hit.object, RoadBody()) << "the shot stands over the road";
  EXPECT_LE(hit.point.z, at.z - 2.0f);
  // Every shot the set can choose here stands over the road beside the car.
  int clear = 0;
  for (int i = 0; i < CrashCameraSet::kShotCount; ++i) {
    StaticCrashCamera* each = crash_.GetShot(i);
    ASSERT_TRUE(each->Prepare(&car_, Vec3(), true, []() -> uint32_t { return 0; }, &manager_));
    if (!each->IsViewClear(world_.World())) continue;
    ++clear;
    EXPECT_LE(std::fabs(each->GetPreparedPosition().x), kRoadWidth * 0.5f) << "shot " << i;
  }
  EXPECT_GT(clear, 0);
}

// The same wreck with the road's pool holding no bodies: the ground the cars drive on answers no
// camera ray, so no shot is chosen and the gameplay camera stays.
TEST_F(CrashCameraRoadTest, WithoutTheRoadsBodiesNoShotStandsOverTheGround) {
  Load(0, false);
  EXPECT_EQ(RoadBody(), nullptr);
  crash_.SetMode(1);
  EXPECT_EQ(crash_.GetChosen(), nullptr);
  EXPECT_FALSE(director_.GetSlot(CameraDirector::kCrashSlot).enabled);
  EXPECT_EQ(manager_.GetActiveController(), &gameplay_);
}

// An obstacle between the car and every shot: each view is refused, the crash slot stays empty
// and the gameplay camera stays, though the shots over the road still have the road below them.
TEST_F(CrashCameraRoadTest, AnObstacleBetweenTheCarAndEveryShotRefusesThemAll) {
  Load(1, true);
  ASSERT_NE(RoadBody(), nullptr);
  int overRoad = 0;
  for (int i = 0; i < CrashCameraSet::kShotCount; ++i) {
    StaticCrashCamera* each = crash_.GetShot(i);
    ASSERT_TRUE(each->Prepare(&car_, Vec3(), true, []() -> uint32_t { return 0; }, &manager_));
    const Vec3 at = each->GetPreparedPosition();
    kovo::physics::PhysicsRayHit hit;
    if (world_.World()->RayTest(at, at - Vec3(0, 0, 20.0f), 8, 67, hit, Vec3::Zero, Vec3::Zero) && hit.object == RoadBody()) {
      ++overRoad;
    }
    EXPECT_FALSE(each->IsViewClear(world_.World())) << "shot " << i;
  }
  EXPECT_GT(overRoad, 0);
  crash_.SetMode(1);
  EXPECT_EQ(crash_.GetChosen(), nullptr);
  EXPECT_FALSE(director_.GetSlot(CameraDirector::kCrashSlot).enabled);
  EXPECT_EQ(director_.GetSlot(CameraDirector::kCrashSlot).controller, nullptr);
  EXPECT_EQ(manager_.GetActiveController(), &gameplay_);
  EXPECT_EQ(crash_.GetMode(), 1);
}

}  // namespace
