// Collectibles in a real Bullet world: the volumes Bullet reports for each kind and shape, and the
// pickup made by the contacts of a car body driven through the volume, through the level's
// contact dispatch and the trigger's enter events.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ext/physics_world.h"
#include "engine/ext/shape_def.h"
#include "game/level/collectible.h"
#include "game/level/tests/track_fixture.h"

namespace {

using namespace track_test;

// One collectible of a kind, shape and collection size at the origin, activated and enabled.
struct VolumeWorld {
  // Activation through SetHeld builds the volume, and enabling follows it. If the record is not
  // found the pickup stays null, so tests check the load before using it.
  VolumeWorld(int32_t kind, int32_t shape, float size) {
    records = {Record("CollectibleDef", "def", {Int("Type", kind), Int("Shape", shape), Float("CollectionSize", size)}),
               Record("Collectible", "pickup", {PathTo("Def", "def")})};
    loaded = world.Load(records);
    pickup = world.Find<Collectible>("pickup");
    if (pickup != nullptr) {
      pickup->SetHeld();
      pickup->SetEnabled(true);
    }
  }

  solid_test::SolidWorld world;
  std::vector<Record> records;
  TestRace race;
  TestMission mission;
  Collectible* pickup = nullptr;
  bool loaded = false;
};

TEST(CollectibleWorldTest, BulletReportsTheVolumeOfEachKind) {
  struct Case {
    const char* why;
    int32_t kind;
    int32_t shape;
    float size;
    Vec3 extent;  // of Bullet's box of the volume
  };
  // The size is a full edge or diameter, not a half extent: a sphere of size 2 gives a box of 2 on
  // each axis. The fuel hook and the speed trap get sizes 6 and 8, so a volume that used them
  // could not pass for a unit box.
  const std::vector<Case> cases = {
      {"a box of the collection size", CollectibleDef::kNitro, TriggerBase::kShapeBox, 3.0f, Vec3(3, 3, 3)},
      {"a sphere of that diameter", CollectibleDef::kCoins, TriggerBase::kShapeSphere, 2.0f, Vec3(2, 2, 2)},
      {"the fuel hook: a unit box whatever its shape", CollectibleDef::kFuelHook, TriggerBase::kShapeSphere, 6.0f,
       Vec3(1, 1, 1)},
      {"the speed trap: a unit box", CollectibleDef::kSpeedTrap, TriggerBase::kShapeBox, 8.0f, Vec3(1, 1, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    VolumeWorld w(c.kind, c.shape, c.size);
    ASSERT_TRUE(w.loaded);
    ASSERT_NE(w.pickup->GetVolume(), nullptr);
    EXPECT_TRUE(w.pickup->IsVolumeInWorld());
    EXPECT_EQ(w.pickup->GetVolume()->GetWorld(), w.world.World());
    const solid_test::Aabb box = solid_test::BulletAabb(w.pickup->GetVolume());
    // Bullet pads every box by its collision margin.
    const Vec3 extent = box.max - box.min;
    // The tolerance of 0.1 takes in the margin but is far below the gap to a wrong size, such as 1
    // for a sphere built with half its diameter.
    EXPECT_NEAR(extent.x, c.extent.x, 0.1f);
    EXPECT_NEAR(extent.y, c.extent.y, 0.1f);
    EXPECT_NEAR(extent.z, c.extent.z, 0.1f);
  }
}

TEST(CollectibleWorldTest, DeactivationDestroysTheVolume) {
  VolumeWorld w(CollectibleDef::kNitro, TriggerBase::kShapeBox, 3.0f);
  ASSERT_TRUE(w.loaded);
  ASSERT_NE(w.pickup->GetVolume(), nullptr);
  w.pickup->ClearHeld();
  EXPECT_FALSE(w.pickup->IsVolumeInWorld());
  EXPECT_EQ(w.pickup->GetVolume(), nullptr) << "the collision object is destroyed";
  EXPECT_EQ(w.pickup->GetVolumeShape(), nullptr) << "and its shape";
  // Activated again, it builds a fresh volume.
  w.pickup->SetHeld();
  EXPECT_NE(w.pickup->GetVolume(), nullptr);
}

// A sphere body with the car's collision group, owned by a racer, driven along +X.
struct DrivenCar {
  // Frees nothing itself; whoever creates it has to remove and destroy the body and then the
  // shape.
  DrivenCar(level_test::TestLevel& level, RacerEntity& owner, float startX) {
    // One less than the array size leaves out the terminating zero.
    def.LoadFromText(kSphere, sizeof(kSphere) - 1);
    shape = level.physics.CreateShape(&def, 1);
    body = level.physics.CreateRigidBody(shape);
    body->SetMotionType(kovo::physics::PhysicsRigidBody::kDynamic);
    body->SetMass(1.0f);
    // Set before AddObject, because Bullet takes the group and mask when a body enters the world.
    body->SetCollisionFilter(kCarGroup, kCarMask);
    // Stored as a GameEntity pointer, so code reading the user data has to convert it back to that
    // same type.
    body->SetUserData(static_cast<GameEntity*>(&owner));
    body->SetTransform(Vec3(startX, 0, 0), Quaternion());
    level.GetPhysicsWorld()->AddObject(body);
    body->SetLinearVelocity(Vec3(10, 0, 0));
  }
  static constexpr uint16_t kCarGroup = 2;
  static constexpr uint16_t kCarMask = 0x147;
  static constexpr char kSphere[] = R"(<def><shape type="sphere" radius="0.5"/></def>)";
  kovo::physics::ShapeDef def;
  kovo::physics::PhysicsShape* shape = nullptr;
  kovo::physics::PhysicsRigidBody* body = nullptr;
};

TEST(CollectibleWorldTest, TheContactsOfThePlayersCarCollectOnce) {
  struct Case {
    const char* why;
    bool player;
    bool twice;  // driven through a second time
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {"the player's car collects", true, false, {"Nitro"}},
      {"driving through again collects nothing more", true, true, {"Nitro"}},
      {"another racer's car collects nothing", false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    VolumeWorld w(CollectibleDef::kNitro, TriggerBase::kShapeBox, 2.0f);
    ASSERT_TRUE(w.loaded);
    // Without gravity the sphere keeps to the X axis and cannot drop below the volume on its way.
    w.world.World()->SetGravity(Vec3());
    TestRacer player;
    TestRacer other;
    other.SetPlayer(false);
    // The race's player stays the same in each case; only the owner of the driven body changes.
    w.race.player = &player;
    RacerEntity& driver = c.player ? static_cast<RacerEntity&>(player) : other;
    DrivenCar car(w.world.level, driver, -6.0f);
    // 80 frames of 20 ms are 1.6 s, so at 10 units a second the sphere travels about 16 units,
    // from -6 to about 10. That takes it right through the box, which spans -1 to 1, and past the
    // limit of 6 checked next.
    for (int frame = 0; frame < 80; ++frame) w.world.level.Frame(20);
    ASSERT_GT(car.body->GetPosition().x, 6.0f) << "the car passed through";
    if (c.twice) {
      // Puts the same body back at the start and renews its speed, so the second pass meets a
      // pickup that is already collected.
      car.body->SetTransform(Vec3(-6, 0, 0), Quaternion());
      car.body->SetLinearVelocity(Vec3(10, 0, 0));
      for (int frame = 0; frame < 80; ++frame) w.world.level.Frame(20);
    }
    // Reads the log of the racer that drove, so an effect given to the wrong car does not count as
    // collected.
    const std::vector<std::string>& calls = c.player ? player.calls : other.calls;
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(w.pickup->IsCollected(), !c.calls.empty());
    EXPECT_EQ(w.pickup->IsVolumeInWorld(), c.calls.empty()) << "a collected pickup's volume leaves the world";
    // The body leaves the world before it is destroyed, and the shape goes last because the body
    // uses it.
    w.world.level.GetPhysicsWorld()->RemoveObject(car.body);
    w.world.level.physics.DestroyRigidBody(car.body);
    w.world.level.physics.DestroyShape(car.shape);
  }
}

}  // namespace
