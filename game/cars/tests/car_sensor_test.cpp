// The player's car's sensors as Bullet sees them, and the near-miss life cycle.

#include <gtest/gtest.h>

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/CollisionShapes/btCollisionShape.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/ext/bullet_convert.h"
#include "engine/ext/physics_object.h"
#include "engine/ext/physics_world.h"
#include "game/cars/car_entity.h"
#include "game/cars/tests/fake_track.h"

namespace kovo::cars {
namespace {

using math::Quaternion;
using math::Vec3;
using test::ChunkKind;
using test::FakeTrack;

// Bullet's bounding box of a collision object.
void BulletBox(const physics::PhysicsObject* object, Vec3* low, Vec3* high) {
  btVector3 a, b;
  const btCollisionObject* bullet = object->GetBulletObject();
  bullet->getCollisionShape()->getAabb(bullet->getWorldTransform(), a, b);
  *low = {a.x(), a.y(), a.z()};
  *high = {b.x(), b.y(), b.z()};
}

TEST(CarSensors, BulletPlacesTheCapsulesWhereTheRotationAndOffsetsPutThem) {
  FakeTrack track({ChunkKind::kStraight});
  ASSERT_TRUE(track.loaded);
  test::RecordingRaceLink link;
  link.params["DraftingDistance"] = 30.0f;
  auto car = track.MakeCar(4);
  car->SetPlayer(true);
  car->CreateSensors();
  ASSERT_NE(car->GetNearMissSensor(), nullptr);
  ASSERT_NE(car->GetDraftingSensor(), nullptr);
  EXPECT_EQ(car->GetNearMissSensor()->GetCollisionGroup(), 128);
  EXPECT_EQ(car->GetNearMissSensor()->GetCollisionMask(), 337);
  EXPECT_EQ(car->GetDraftingSensor()->GetCollisionMask(), 320);
  // The records' near-miss sensor: radius 2, height 1.5, offset 0.5.
  struct Case {
    const char* why;
    float heading;  // the car's turn about the up axis
  } const cases[] = {{"heading along the lane", 0.0f}, {"turned a quarter", 1.5707964f}, {"turned back", 3.1415927f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const Quaternion heading = Quaternion::FromAxisAngle(Vec3::Up, c.heading);
    car->SetRotation(heading);
    const Vec3 origin = car->GetPosition();
    const struct {
      const physics::PhysicsObject* sensor;
      float radius, height, offset;
    } sensors[] = {{car->GetNearMissSensor(), 2.0f, 1.5f, -0.5f}, {car->GetDraftingSensor(), 1.0f, 30.0f, -20.0f}};
    for (const auto& s : sensors) {
      // In car space the capsule's axis and its centre are the sensor rotation applied to the
      // shape's z axis and to its offset along it.
      const Quaternion world = Quaternion::Multiply(heading, CarEntity::kSensorRotation);
      const Vec3 centre = origin + Quaternion::Rotate(world, {0, 0, s.offset});
      const Vec3 axis = Quaternion::Rotate(world, {0, 0, 1});
      const Vec3 half{std::fabs(axis.x) * (s.height * 0.5f) + s.radius, std::fabs(axis.y) * (s.height * 0.5f) + s.radius,
                      std::fabs(axis.z) * (s.height * 0.5f) + s.radius};
      Vec3 low, high;
      BulletBox(s.sensor, &low, &high);
      EXPECT_NEAR((low.x + high.x) * 0.5f, centre.x, 0.01f);
      EXPECT_NEAR((low.y + high.y) * 0.5f, centre.y, 0.01f);
      EXPECT_NEAR((low.z + high.z) * 0.5f, centre.z, 0.01f);
      // Bullet pads each box by its collision margin (0.04).
      EXPECT_NEAR((high.x - low.x) * 0.5f, half.x, 0.06f);
      EXPECT_NEAR((high.y - low.y) * 0.5f, half.y, 0.06f);
      EXPECT_NEAR((high.z - low.z) * 0.5f, half.z, 0.06f);
    }
  }
  // Where the drafting sensor lies along the car's forward axis: positive ahead.
  car->SetRotation({});
  Vec3 low, high;
  BulletBox(car->GetDraftingSensor(), &low, &high);
  const float ahead = math::Dot((low + high) * 0.5f - car->GetPosition(), Vec3::Forward);
  EXPECT_NEAR(ahead, -20.0f, 0.01f) << "the rotation and the sign put the drafting sensor behind the car";
}

TEST(CarSensors, TeardownRemovesTheSensorsOnlyFromTheirOwnWorld) {
  FakeTrack track({ChunkKind::kStraight});
  ASSERT_TRUE(track.loaded);
  test::RecordingRaceLink link;
  auto car = track.MakeCar(4);
  car->CreateSensors();
  physics::PhysicsWorld* world = car->GetNearMissSensor()->GetWorld();
  ASSERT_EQ(world, track.world());
  // The level's world goes first: the sensors lose their world pointer, and the car's
  // destruction must not make a new world or touch the old one.
  track.level.physics.DestroyWorld();
  EXPECT_EQ(car->GetNearMissSensor()->GetWorld(), nullptr);
  EXPECT_EQ(track.level.physics.GetLevelWorld(), nullptr);
  car.reset();
  EXPECT_EQ(track.level.physics.GetLevelWorld(), nullptr) << "no new world was made";
}

TEST(CarSensors, NearMissLifeCycle) {
  FakeTrack track({ChunkKind::kStraight});
  ASSERT_TRUE(track.loaded);
  test::RecordingRaceLink link;
  auto car = track.MakeCar(4);
  car->SetPlayer(true);
  car->CreateSensors();
  GameEntity* traffic = track.records.Find("traffic");
  physics::PhysicsObject* sensor = car->GetNearMissSensor();
  physics::PhysicsObject* chassis = car->GetRigidBody();
  // The records' delay is 300 ms; frames of 20 ms.
  struct Case {
    const char* why;
    int touchFrames;  // frames the traffic touches the sensor
    bool hitsCar;
    int framesAfter;
    std::vector<std::string> calls;
  } const cases[] = {
      {"passing by counts once the delay is over", 3, false, 20, {"near miss 1"}},
      {"not before the delay", 3, false, 10, {}},
      {"touching the car cancels it", 3, true, 20, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    car->calls.clear();
    car->ClearNearMisses();
    for (int i = 0; i < c.touchFrames; ++i) {
      car->OnSensorContact(traffic, sensor, nullptr, nullptr);
      if (c.hitsCar) car->OnSensorContact(traffic, chassis, nullptr, nullptr);
      car->UpdateNearMisses(20);
    }
    for (int i = 0; i < c.framesAfter; ++i) car->UpdateNearMisses(20);
    EXPECT_EQ(car->calls, c.calls);
  }
}

TEST(CarSensors, ANearMissPartnerDestroyedBeforeTheDelayIsNeverReached) {
  FakeTrack track({ChunkKind::kStraight});
  ASSERT_TRUE(track.loaded);
  test::RecordingRaceLink link;
  auto car = track.MakeCar(4);
  car->SetPlayer(true);
  car->CreateSensors();
  auto obstacle = std::make_unique<GameEntity>(track.records.Find("traffic")->GetRecordClass());
  obstacle->SetPosition({1, 2, 3});
  car->OnSensorContact(obstacle.get(), car->GetNearMissSensor(), nullptr, nullptr);
  car->UpdateNearMisses(20);
  car->UpdateNearMisses(20);
  obstacle.reset();
  ASSERT_EQ(car->GetNearMisses().size(), 1u);
  EXPECT_EQ(car->GetNearMisses()[0].entity, nullptr) << "its destruction cleared the entry";
  for (int i = 0; i < 20; ++i) car->UpdateNearMisses(20);
  EXPECT_EQ(car->calls, std::vector<std::string>{"near miss 1"}) << "it still counts, at the origin";
}

}  // namespace
}  // namespace kovo::cars
