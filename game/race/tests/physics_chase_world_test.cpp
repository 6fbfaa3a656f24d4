// The police car stands on the ground Bullet reports under it.

#include "game/race/physics_chase_world.h"

#include <gtest/gtest.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/ext/bullet_convert.h"
#include "engine/ext/physics_shape.h"
#include "engine/ext/physics_world.h"
#include "engine/ext/shape_def.h"
#include "game/race/tests/chase_fakes.h"

namespace {

using kovo::math::Quaternion;
using kovo::math::Vec3;
using namespace kovo::physics;

class PhysicsChaseWorldTest : public ::testing::Test {
 protected:
  // A static 40 × 40 × 2 m slab whose top face passes through centre + (0, 0, 1) turned by tilt.
  void Road(const Vec3& centre, float tiltRadians) {
    const std::string xml = R"(<def><shape type="box" width="40" length="40" height="2"/></def>)";
    defs_.push_back(std::make_unique<ShapeDef>());
    ASSERT_TRUE(defs_.back()->LoadFromText(xml.data(), xml.size()));
    PhysicsRigidBody* body = factory_->CreateRigidBody(factory_->CreateShape(defs_.back().get(), 1));
    body->SetMotionType(PhysicsRigidBody::kStatic);
    body->SetTransform(centre, Quaternion::FromAxisAngle({1, 0, 0}, tiltRadians));
    factory_->GetWorld()->AddObject(body);
  }
  // Bullet's own answer for the ground under a point, straight down.
  bool BulletGround(const Vec3& at, Vec3* hit) {
    const Vec3 from = at + Vec3(0, 0, 10);
    const Vec3 to = from - Vec3(0, 0, PhysicsChaseWorld::kRayLength);
    btCollisionWorld::ClosestRayResultCallback reference(ToBullet(from), ToBullet(to));
    factory_->GetWorld()->GetBulletWorld()->rayTest(ToBullet(from), ToBullet(to), reference);
    if (!reference.hasHit()) return false;
    *hit = FromBullet(reference.m_hitPointWorld);
    return true;
  }

  std::vector<std::unique_ptr<ShapeDef>> defs_;
  std::unique_ptr<PhysicsFactory> factory_;
};

TEST_F(PhysicsChaseWorldTest, PoliceCarOnTheRoadBulletReports) {
  struct Case {
    const char* why;
    Vec3 roadCentre;
    float tilt;
    bool ground;
  };
  const Case cases[] = {
      {"flat road", {0, 0, -1}, 0.0f, true},
      {"sloped road", {0, 0, -1}, 0.2f, true},
      {"a gap: nothing under the police car", {0, 60, -1}, 0.0f, false},
  };
  for (const Case& c : cases) {
    factory_ = std::make_unique<PhysicsFactory>();
    Road(c.roadCentre, c.tilt);

    chase_test::ScriptedCar car;
    car.speedKmh = 72.0f;
    car.position = {0.0f, 0.0f, 3.0f};
    chase_test::FixedMission missions;
    missions.mission = chase_test::Getaway();
    chase_test::RecordingDecoration mondeo("DECO_policeCar_fordMondeo");
    PhysicsChaseWorld world(factory_->GetWorld());
    world.SetPlayerCar(&car);
    world.AddDecoration("DECO_policeCar_fordMondeo", &mondeo);
    PoliceChase chase;
    chase.SetWorld(&world);
    chase.SetMissionSource(&missions);
    chase.LoadTuning(chase_test::RoundTuning());
    chase.Reset(false);
    chase.Start(false);
    chase.SetDistanceAndSpeed(15.0f, 20.0f);
    chase.Update(20);
    ASSERT_TRUE(chase.IsPoliceShown()) << c.why;
    // 7 m behind the player along the lane (see the chase's placement).
    Vec3 expected{0.0f, -7.0f, 3.0f};
    Vec3 ground;
    ASSERT_EQ(BulletGround(expected, &ground), c.ground) << c.why;
    if (c.ground) expected = ground;
    EXPECT_NEAR(mondeo.position.x, expected.x, 1e-3f) << c.why;
    EXPECT_NEAR(mondeo.position.y, expected.y, 1e-3f) << c.why;
    EXPECT_NEAR(mondeo.position.z, expected.z, 1e-3f) << c.why;
    if (c.tilt != 0.0f) {
      EXPECT_GT(std::fabs(mondeo.position.z), 0.5f) << "the slope lifts or lowers the car";
    }
    chase.SetWorld(nullptr);
  }
}

TEST_F(PhysicsChaseWorldTest, TheGameLongChaseLetsGoOfALevelThatGoes) {
  factory_ = std::make_unique<PhysicsFactory>();
  Road({0, 0, -1}, 0.0f);
  chase_test::ScriptedCar car;
  chase_test::FixedMission missions;
  missions.mission = chase_test::Getaway();
  PoliceChase chase;
  chase.SetMissionSource(&missions);
  chase.LoadTuning(chase_test::RoundTuning());
  {
    auto decoration = std::make_unique<chase_test::RecordingDecoration>("DECO_policeCar_fordMondeo");
    PhysicsChaseWorld world(factory_->GetWorld());
    world.SetPlayerCar(&car);
    world.AddDecoration(decoration->name, decoration.get());
    chase.SetWorld(&world);
    chase.Reset(false);
    chase.Start(false);
    chase.SetDistanceAndSpeed(15.0f, 20.0f);
    chase.Update(20);
    ASSERT_TRUE(chase.IsPoliceShown());
  }
  // The level's world and decorations are gone: the chase holds none of them (ASan would tell).
  EXPECT_EQ(chase.GetWorld(), nullptr);
  EXPECT_EQ(chase.GetPoliceCar(), nullptr);
  chase.Update(20);
  chase.OnPlayerTeleported();
  chase.Stop();
  chase.Reset(false);
}

}  // namespace
