// Breakables and stunt initiators met through the level collision filter, installed on a real
// Bullet world: the world's own pair and contact callbacks reach the objects' entry points.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/ext/physics_object.h"
#include "engine/ext/physics_world.h"
#include "engine/ext/shape_def.h"
#include "game/cars/level_collision_filter.h"
#include "game/level/breakable.h"
#include "game/level/race_links.h"
#include "game/level/stunt_initiator.h"
#include "game/level/tests/solid_fixture.h"
#include "game/level/tests/stub_racer.h"
#include "game/level/tests/neutral_race_links.h"

namespace kovo::cars {
namespace {

using math::Vec3;
using physics::PhysicsRigidBody;
using solid_test::Float;
using solid_test::Int;
using solid_test::PathTo;
using solid_test::Record;
using solid_test::Text;
using solid_test::Vectors;

// The visual car's proxy body filter: it meets breakables (group 16).
constexpr uint16_t kProxyGroup = 2;
// Bits 1 and 16: the 16 lets this body pair with breakables, so a contact with the crate gets as
// far as the filter's callbacks.
constexpr uint16_t kProxyMask = 0x11;

// A racer whose body the test supplies from outside. It does not own the body, so the tests
// destroy it themselves through the physics object.
class BodyRacer : public level_test::StubRacer {
 public:
  physics::PhysicsRigidBody* GetRigidBody() const override { return body; }
  physics::PhysicsRigidBody* body = nullptr;
};

// Installs itself as the race link for as long as it lives and clears the link when destroyed, so
// a test keeps one on its stack while contacts and updates run. The car in player is the one it
// reports as live.
class PlayerRace : public level_test::NeutralRaceManagerLink {
 public:
  PlayerRace() { RaceManagerLink::Set(this); }
  ~PlayerRace() override { RaceManagerLink::Set(nullptr); }
  GameEntity* AsRacer(GameEntity* entity) override { return TypeCast<RacerEntity>(entity); }
  void OnCheckpoint(Checkpoint*, GameEntity*) override {}
  GameEntity* GetPlayerCar() override { return player; }
  bool IsLiveCar(const GameEntity* entity) override { return entity == player; }
  GameEntity* player = nullptr;
};

// Holds a world with no gravity, so a body moves only by the velocity given to it and by contacts.
// filter_ is declared after world_ and therefore dies first, which is why TearDown takes the
// listener off the world while both still exist.
class SolidFilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world_.WriteFile("crate.pig", solid_test::WriteModel(solid_test::ModelLayout({{"glow_ShowOnBreak", Vec3()}})));
    world_.WriteFile("ramp.pig", solid_test::WriteModel(solid_test::ModelLayout({{"stunt_start", Vec3(10, 0, 0)}})));
    world_.WriteText("crate.def", solid_test::ShapeDefXml({{"Total_COL", Vec3(0, 0, 0), Vec3(1, 4, 4)}}));
    world_.World()->SetGravity(Vec3());
    world_.World()->SetContactListener(&filter_);
    // 20000 microseconds match the 20 ms passed to Step, so game time and physics time advance
    // alike.
    world_.application.SetStepUs(20000);
  }
  void TearDown() override {
    // Null when the test never called PlaceCar.
    if (car_.body != nullptr) world_.level.physics.DestroyRigidBody(car_.body);
    world_.World()->SetContactListener(nullptr);
  }
  // The car's body at x, moving along +x at speed (m/s), in the world.
  void PlaceCar(float x, float speed) {
    physics::ShapeDef def;
    physics::ShapeDef::Box box;
    box.width = box.length = box.height = 1.0f;
    def.AddShape(box);
    physics::PhysicsShape* shape = world_.level.physics.CreateShape(&def, -1);
    car_.body = world_.level.physics.CreateRigidBody(shape);
    car_.body->SetMotionType(PhysicsRigidBody::kDynamic);
    car_.body->SetMass(1000.0f);
    car_.body->SetGravity(Vec3());
    // A car placed at speed 0 would otherwise be a candidate for sleeping before its contact is
    // handled.
    car_.body->SetDeactivationAllowed(false);
    car_.body->SetCollisionFilter(kProxyGroup, kProxyMask);
    // The pointer is converted to the GameEntity base first, so what is stored is the base's
    // address and not that of BodyRacer.
    car_.body->SetUserData(static_cast<GameEntity*>(&car_));
    car_.body->SetTransform(Vec3(x, 0, 0), math::Quaternion());
    car_.body->SetLinearVelocity(Vec3(speed, 0, 0));
    world_.World()->AddObject(car_.body);
    filter_.SetPlayerCar(&car_);
  }
  solid_test::SolidWorld world_;
  LevelCollisionFilter filter_;
  BodyRacer car_;
};

// Drives a car at a standing crate at two speeds and checks the filter's answer apart from the
// break itself: the contact only requests the break, and Update carries it out later.
TEST_F(SolidFilterTest, BreakableStopsASlowCarAndLetsAFastOneThrough) {
  struct Case {
    float speed;
    bool passes;
    const char* why;
  } cases[] = {
      {5.0f, false, "below the destruction speed the crate stands"},
      {20.0f, true, "above it the break is requested and the car drives on"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // A fresh world per case, so a break requested in one case cannot influence the next. The
    // fixture's own world_ stays unused here.
    solid_test::SolidWorld world;
    world.WriteFile("crate.pig", solid_test::WriteModel(solid_test::ModelLayout({{"glow_ShowOnBreak", Vec3()}})));
    world.WriteText("crate.def", solid_test::ShapeDefXml({{"Total_COL", Vec3(0, 0, 0), Vec3(1, 4, 4)}}));
    world.World()->SetGravity(Vec3());
    LevelCollisionFilter filter;
    world.World()->SetContactListener(&filter);
    // DestructionSpeed must lie between the two case speeds. Read as km/h, 36 is 10 m/s, with 5
    // m/s below it and 20 m/s above.
    ASSERT_TRUE(world.Load({Record("BreakableDef", "D",
                                   {Text("Model", "crate.pig"), Text("ShapeDefName", "crate.def"),
                                    Float("DestructionSpeed", 36.0f), Int("StaticUtilBroken", 1),
                                    Int("FragmentsDuration", 5000)}),
                            Record("Breakable", "crate", {PathTo("Def", "D")})}));
    // The loaded record serves as the source; the crate under test is a clone of it, marked as no
    // template before the cloning, and the clone is what stands in the world.
    Breakable* source = world.Find<Breakable>("crate");
    Breakable crate(source->GetRecordClass());
    crate.SetTemplate(false);
    crate.CloneFrom(*source);
    ASSERT_TRUE(crate.IsWholeBodyInWorld());

    physics::ShapeDef def;
    physics::ShapeDef::Box box;
    box.width = box.length = box.height = 1.0f;
    def.AddShape(box);
    physics::PhysicsShape* shape = world.level.physics.CreateShape(&def, -1);
    BodyRacer car;
    car.body = world.level.physics.CreateRigidBody(shape);
    car.body->SetMotionType(PhysicsRigidBody::kDynamic);
    car.body->SetMass(1000.0f);
    car.body->SetGravity(Vec3());
    car.body->SetDeactivationAllowed(false);
    car.body->SetCollisionFilter(kProxyGroup, kProxyMask);
    car.body->SetUserData(static_cast<GameEntity*>(&car));
    car.body->SetTransform(Vec3(-3, 0, 0), math::Quaternion());
    car.body->SetLinearVelocity(Vec3(c.speed, 0, 0));
    world.World()->AddObject(car.body);
    // No update runs yet: the whole body stays until the break is carried out, so the car
    // passes it only through the filter's answer.
    for (int i = 0; i < 50; ++i) {
      // 50 steps of 20 ms make one second. From x = -3 an unhindered car at 20 m/s ends near 17,
      // while one at 5 m/s would reach 2 if nothing held it.
      world.World()->Step(20);
      world.application.AdvanceGameClock(20);
    }
    EXPECT_EQ(crate.IsBreakRequested(), c.passes);
    EXPECT_TRUE(crate.IsWholeBodyInWorld());
    if (c.passes) {
      EXPECT_GT(car.body->GetPosition().x, 2.0f) << "through the standing crate";
    } else {
      // Half the car's width plus half the crate's, 0.5 + 0.5, holds the car's centre near -1; the
      // limit of -0.9 leaves room for slight overlap.
      EXPECT_LT(car.body->GetPosition().x, -0.9f) << "held at the crate's face";
    }
    crate.Update();
    EXPECT_EQ(crate.IsBroken(), c.passes);
    // The listener goes first, since filter is destroyed before world at the end of the case. The
    // body goes before the shape it uses.
    world.World()->SetContactListener(nullptr);
    world.level.physics.DestroyRigidBody(car.body);
    world.level.physics.DestroyShape(shape);
  }
}

TEST_F(SolidFilterTest, PlayerCarTouchingTheLaneBlockThroughTheWorldTakesItOut) {
  PlayerRace race;
  ASSERT_TRUE(world_.Load({Record("StuntInitiatorDef", "D",
                                  {Text("Model", "ramp.pig"), Int("CollisionShape", 0), Int("CollisionMaterial", 3),
                                   Vectors("BlockLaneDist", {{200, 20}})}),
                           Record("StuntInitiator", "ramp", {PathTo("Def", "D")})}));
  StuntInitiator* ramp = world_.Find<StuntInitiator>("ramp");
  // The test holds the initiator and puts the block in the world by hand, so it needs no approach
  // by a car to set the scene.
  ramp->SetHeld();
  ramp->SetLaneBlockInWorld(true);
  // The car starts inside the block's span (x -10 to 10) and meets it at once.
  PlaceCar(0.0f, 0.0f);
  // Replaces the proxy filter that PlaceCar set. The mask 0x147 holds 1, 2, 4, 64 and 256, without
  // the 16 of breakables.
  car_.body->SetCollisionFilter(2, 0x147);
  race.player = &car_;
  world_.World()->Step(20);
  EXPECT_TRUE(ramp->IsLaneBlockTouched()) << "the contact reached the initiator through the filter";
  // The contact only marks the block as touched; taking it out of the world waits for this update,
  // outside the physics step.
  ramp->Update();
  EXPECT_FALSE(ramp->IsLaneBlockInWorld());
}

}  // namespace
}  // namespace kovo::cars
