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
#include "engine/scene/model.h"
#include "game/cars/car_visual_entity.h"
#include "game/cars/tests/car_model_fixture.h"
#include "game/cars/tests/fake_track.h"
#include "game/level/deco.h"
#include "game/level/tests/record_fixture.h"
#include "game/race/tests/chase_fakes.h"

namespace {

using kovo::math::Quaternion;
using kovo::math::Vec3;
using namespace kovo::physics;

// Builds real Bullet ground and asks Bullet directly for the reference answer. defs_ is declared
// before factory_, so the factory is destroyed first and the shape definitions outlive everything
// created from them.
class PhysicsChaseWorldTest : public ::testing::Test {
 protected:
  // A static 40 × 40 × 2 m slab whose top face passes through centre + (0, 0, 1) turned by tilt.
  void Road(const Vec3& centre, float tiltRadians) {
    // The box is centred on the body, so its top is 1 m above the centre: a centre at z = -1 puts
    // a flat road's surface at z = 0.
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
    // On a miss the output keeps its old value, so the caller reads it only after a true result.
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
  // The slab reaches 20 m each way from its centre. Centred at y = 60 it covers y from 40 to 80,
  // so the police car at y = -7 has nothing below it.
  const Case cases[] = {
      {"flat road", {0, 0, -1}, 0.0f, true},
      {"sloped road", {0, 0, -1}, 0.2f, true},
      {"a gap: nothing under the police car", {0, 60, -1}, 0.0f, false},
  };
  for (const Case& c : cases) {
    // A new factory for each case leaves one slab in the world. The previous case's chase and
    // world are gone by then, as they are locals of the loop body.
    factory_ = std::make_unique<PhysicsFactory>();
    Road(c.roadCentre, c.tilt);

    chase_test::ScriptedCar car;
    car.speedKmh = 72.0f;
    // Three metres up, so that standing on the road (z near 0) and staying on the player's plane
    // (z = 3) can't be mixed up.
    car.position = {0.0f, 0.0f, 3.0f};
    chase_test::FixedMission missions;
    chase_test::RecordingDecoration mondeo("DECO_policeCar_fordMondeo");
    PhysicsChaseWorld world(factory_->GetWorld(), nullptr);
    world.SetPlayerCar(&car);
    world.AddDecoration("DECO_policeCar_fordMondeo", &mondeo);
    PoliceChase chase;
    chase_test::StartGetaway(chase, &world, missions);
    // 20 m/s equals the player's 72 km/h, so the step leaves the distance at 15 m.
    chase.SetDistanceAndSpeed(15.0f, 20.0f);
    chase.Update(20);
    ASSERT_TRUE(chase.IsPoliceShown()) << c.why;
    // 7 m behind the player along the lane (see the chase's placement).
    Vec3 expected{0.0f, -7.0f, 3.0f};
    Vec3 ground;
    // Checks the scene itself first: a slab in the wrong place would otherwise make the wrong
    // expectation look right.
    ASSERT_EQ(BulletGround(expected, &ground), c.ground) << c.why;
    if (c.ground) expected = ground;
    EXPECT_NEAR(mondeo.position.x, expected.x, 1e-3f) << c.why;
    EXPECT_NEAR(mondeo.position.y, expected.y, 1e-3f) << c.why;
    EXPECT_NEAR(mondeo.position.z, expected.z, 1e-3f) << c.why;
    // 7 m back on a 0.2 rad slope the surface is about 1.4 m lower (tan 0.2 is about 0.203), so
    // the 0.5 m limit rules out an answer taken from flat ground.
    if (c.tilt != 0.0f) {
      EXPECT_GT(std::fabs(mondeo.position.z), 0.5f) << "the slope lifts or lowers the car";
    }
    chase.SetWorld(nullptr);
  }
}

// The chase lives in the outer scope and the level's objects in the inner one. No
// SetWorld(nullptr) is called here, so the end of the scope alone has to clear the chase's
// pointers.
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
    // Declared before the world, so the world is destroyed first and its decoration pointer stays
    // valid until then.
    auto decoration = std::make_unique<chase_test::RecordingDecoration>("DECO_policeCar_fordMondeo");
    PhysicsChaseWorld world(factory_->GetWorld(), nullptr);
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
  // The chase was never stopped and its mission source is still set, so these calls run with only
  // the world missing.
  chase.Update(20);
  chase.OnPlayerTeleported();
  chase.Stop();
  chase.Reset(false);
}

// The level's police decorations reach the chase through adapters that show, hide and place the
// entities; the getaway boss decoration is a new decoration with the boss car's model.
TEST(PhysicsChaseWorldLevelTest, TheLevelsPoliceDecorationsAndTheBossDecoration) {
  kovo::cars::test::CarModelFolder models;
  kovo::cars::test::FakeTrack track{{kovo::cars::test::ChunkKind::kStraight}};
  ASSERT_TRUE(track.loaded);
  auto boss = std::make_unique<kovo::cars::CarVisualEntity>(nullptr);
  boss->SetName("boss");
  boss->SetPosition({0.0f, -10.0f, kovo::cars::test::FakeTrack::kRestHeight});
  boss->Setup(*track.custom, false, &track.chassisShape);
  ASSERT_NE(boss->GetModel(), nullptr);

  // The level's records (made last, so the game's database).
  level_test::RecordFixture level;
  level.library.AddClass("deco", 0, {});
  level_test::FolderWriter top("Top");
  top.AddEntity("deco", level_test::EntityWriter("DECO_policeCar_fordMondeo"));
  top.AddEntity("deco", level_test::EntityWriter("DECO_policeCar_lamborghiniCountach"));
  top.AddEntity("deco", level_test::EntityWriter("DECO_policeCar_someOtherCar"));
  ASSERT_TRUE(level.Load(top));

  // No physics world is needed, because the decorations are placed through their adapters and no
  // ground is looked up.
  PhysicsChaseWorld world(nullptr, nullptr);
  EXPECT_EQ(world.AddLevelDecorations(nullptr), 0);
  // The level has three police decorations, but the one with an unlisted name is passed over even
  // though its prefix matches.
  EXPECT_EQ(world.AddLevelDecorations(&level.database), 2) << "only the chase's three names";
  EXPECT_EQ(world.FindDecoration("DECO_policeCar_fordMustangBoss302"), nullptr) << "not in this level";
  ChaseDecoration* mondeo = world.FindDecoration("DECO_policeCar_fordMondeo");
  ASSERT_NE(mondeo, nullptr);
  GameEntity* entity = level.Find("DECO_policeCar_fordMondeo");
  // Hidden first, so that showing it afterwards has flags to change.
  mondeo->SetShown(false);
  EXPECT_FALSE(entity->HasFlag(orlet::DataEntity::FlagEnabled));
  EXPECT_FALSE(entity->HasFlag(orlet::DataEntity::FlagVisible));
  mondeo->SetShown(true);
  EXPECT_TRUE(entity->HasFlag(orlet::DataEntity::FlagEnabled));
  EXPECT_TRUE(entity->HasFlag(orlet::DataEntity::FlagVisible));
  EXPECT_TRUE(entity->WantsRender());
  const Quaternion turned = Quaternion::FromAxisAngle({0, 0, 1}, 0.5f);
  mondeo->Place({1.0f, 2.0f, 3.0f}, turned);
  EXPECT_EQ(entity->GetPosition(), Vec3(1.0f, 2.0f, 3.0f));
  // A turn of 0.5 rad about z has a quaternion z of sin(0.25), about 0.247, so an unturned entity
  // with 0 would fail.
  EXPECT_NEAR(entity->GetRotation().z, turned.z, 1e-6f);

  EXPECT_EQ(world.BuildBossDecoration(), nullptr) << "no boss car";
  world.SetBossCar(boss.get());
  // The raw pointer handed back belongs to the caller, so it goes into a unique_ptr at once.
  std::unique_ptr<ChaseDecoration> built(world.BuildBossDecoration());
  ASSERT_NE(built, nullptr);
  // The static_cast is unchecked and relies on the built decoration being the entity adapter; the
  // dynamic_cast then checks the entity's class at run time.
  auto* deco = dynamic_cast<Deco*>(static_cast<EntityChaseDecoration*>(built.get())->GetEntity());
  ASSERT_NE(deco, nullptr) << "a decoration of the \"deco\" class";
  ASSERT_NE(deco->GetModel(), nullptr);
  // Compares names rather than pointers, so the test holds whether or not the two models share one
  // base.
  EXPECT_EQ(deco->GetModel()->GetBase()->GetName(), boss->GetModel()->GetBase()->GetName());
  EXPECT_EQ(deco->GetPosition(), boss->GetPosition());
  built->SetShown(true);
  EXPECT_TRUE(deco->WantsRender());
  built.reset();  // the caller's: destroys the entity (ASan sees a leak otherwise)
}

}  // namespace
