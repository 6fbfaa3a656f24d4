// The car's narrow rule with its boost bytes against boxes in the real Bullet world: the world's
// contact pair test decides whether a boosted car's contact counts, then the wall or traffic
// classification whether it bounces or passes through.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/ext/physics_object.h"
#include "engine/ext/physics_world.h"
#include "engine/ext/shape_def.h"
#include "game/cars/car_entity.h"
#include "game/cars/tests/fake_track.h"

namespace kovo::cars {
namespace {

using math::Vec3;
using test::ChunkKind;
using test::FakeTrack;

constexpr int32_t kWallSurface = 25;

struct NarrowFixture {
  NarrowFixture() {
    car = track.MakeCar(4, 100.0f, 10.0f);
    car->Update();
    car->SetAge(1000);
    const std::string xml = R"(<def><shape type="box" width="2" length="2" height="2" position="0 0 1"/></def>)";
    EXPECT_TRUE(boxShape.LoadFromText(xml.data(), xml.size()));
  }
  ~NarrowFixture() {
    for (physics::PhysicsRigidBody* box : boxes) track.world()->RemoveObject(box);
  }
  // A static box of a surface owned by an entity, touching the car or 50 m ahead of it.
  physics::PhysicsRigidBody* Box(int32_t surface, GameEntity* owner, bool touching) {
    physics::PhysicsFactory* factory = track.level.GetPhysicsFactory();
    physics::PhysicsRigidBody* box = factory->CreateRigidBody(factory->CreateShape(&boxShape, surface));
    box->SetMotionType(physics::PhysicsRigidBody::kStatic);
    box->SetCollisionFilter(1, 0xFFFF);
    const Vec3 at = car->GetPosition() + Vec3{1.0f, touching ? 0.0f : -50.0f, 0.0f};
    box->SetTransform({at.x, at.y, 0.0f}, {});
    box->SetUserData(owner);
    track.world()->AddObject(box);
    boxes.push_back(box);
    return box;
  }

  FakeTrack track{{ChunkKind::kStraight, ChunkKind::kStraight}};
  test::RecordingRaceLink link;
  std::unique_ptr<test::TestCar> car;
  physics::ShapeDef boxShape;
  std::vector<physics::PhysicsRigidBody*> boxes;
};

TEST(CarNarrowRule, BoostBytesThePairTestAndTheClassifications) {
  struct Case {
    const char* why;
    bool boostA, boostC;
    bool traffic;       // the box is a traffic car's (else a wall)
    bool unbreakable;   // the traffic car's trait
    bool touching;
    bool collides;
    std::vector<std::string> carCalls;   // the drawn car's
    std::vector<std::string> linkCalls;  // the race's
    bool bounced;
  } const cases[] = {
      {"without boosts a wall collides", false, false, false, false, true, true, {}, {}, false},
      {"boost C keeps only ground-like surfaces", false, true, false, false, true, false, {}, {}, false},
      {"boost A: a wall the car does not touch collides untested", true, false, false, false, false, true, {}, {},
       false},
      {"boost A: a touched wall is a crash, passed through", true, false, false, false, true, false, {"invincible"}, {},
       false},
      {"boost A: an unbreakable truck from the side bounces the car", true, false, true, true, true, true, {},
       {"damager on"}, true},
      {"boost A: a breakable car from the side is a takedown, it collides", true, false, true, false, true, true, {}, {},
       false},
      {"boost A: traffic out of reach collides", true, false, true, true, false, true, {}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    NarrowFixture f;
    f.link.traffic.unbreakable = c.unbreakable;
    GameEntity* owner = c.traffic ? f.track.records.Find("traffic") : nullptr;
    physics::PhysicsRigidBody* box = f.Box(c.traffic ? 3 : kWallSurface, owner, c.touching);
    if (c.boostA) f.car->SetBoostFlagA(true);
    if (c.boostC) f.car->SetBoostFlagC(true);
    f.car->calls.clear();
    f.link.calls.clear();
    EXPECT_EQ(f.car->EvaluatePairNarrow(f.car->GetRigidBody(), box), c.collides);
    EXPECT_EQ(f.car->calls, c.carCalls);
    EXPECT_EQ(f.link.calls, c.linkCalls);
    EXPECT_EQ(f.car->IsLaneChangeStarted(), c.bounced);
  }
}

}  // namespace
}  // namespace kovo::cars
