// Ghost mode as Bullet's broadphase sees it: the drawn car's wheel rays, filtered by the car's
// group and mask, pass through a traffic car's body onto the road while the car is in ghost mode,
// and meet the traffic car when it is not.

#include <gtest/gtest.h>

#include <memory>

#include "engine/ext/physics_vehicle.h"
#include "engine/ext/physics_world.h"
#include "game/cars/car_physics_body.h"
#include "game/cars/car_visual_entity.h"
#include "game/race/race_session.h"
#include "game/race/tests/traffic_fixture.h"

namespace race_test {
namespace {

// The traffic car as a low slab 4 wide and 8 long, 0.2 to 0.4 m above the road: under the drawn
// car's wheels, below its chassis.
DefValues SlabTrafficDef() {
  DefValues values = BaseTrafficDef();
  values.insert_or_assign("ShapeDefName", DefValue("slab.xml"));
  // The body where its shape says, not moved by a centre of mass.
  values.insert_or_assign("CenterOfMassOffsetFront", DefValue(0.0));
  values.insert_or_assign("CenterOfMassOffsetUp", DefValue(0.0));
  return values;
}

class GhostModeTest : public TrafficTest {
 protected:
  GhostModeTest() : TrafficTest(SlabTrafficDef()) {
    shapeFolder_.Write("slab.xml", R"(<def><shape type="box" width="4" length="8" height="0.2" position="0 0 0.3"/></def>)");
  }
};

TEST_F(GhostModeTest, WheelRaysPassThroughTrafficOntoTheRoadOnlyInGhostMode) {
  TestCar* player = MakePlayer();
  TrafficCar* traffic = MakeTraffic(0, 4, 20.0f);
  ASSERT_NE(traffic->GetSensor(), nullptr);
  // Touched, the car's body enters the world at its next update.
  kovo::physics::PhysicsContactInfo contact;
  contact.objectA = player->GetRigidBody();
  contact.objectB = traffic->GetSensor();
  contact.positionOnA = contact.positionOnB = traffic->GetPosition();
  traffic->OnPlayerContact(contact);
  Frame();
  ASSERT_NE(traffic->GetRigidBody(), nullptr);
  ASSERT_EQ(traffic->GetRigidBody()->GetWorld(), track_.world()) << "the traffic car's body is in the world";
  const Vec3 at = traffic->GetPosition();
  auto car = std::make_unique<kovo::cars::CarVisualEntity>(nullptr);
  car->SetName("ghost");
  car->SetPosition({at.x, at.y, FakeTrack::kRestHeight});
  ASSERT_TRUE(car->Setup(*track_.custom, false, &track_.chassisShape));
  car->SetEnabled(true);
  // Ghost mode on, the wheels' ray casts alone in the level's world meet the road under the
  // traffic car; off, they do not reach it.
  const struct {
    const char* why;
    bool ghost;
    bool onRoad;
  } cases[] = {
      {"ghost: through the traffic car onto the road", true, true},
      {"not ghost: not onto the road", false, false},
      {"ghost again", true, true},
  };
  kovo::cars::CarPhysicsBody* body = car->GetBody();
  ASSERT_NE(body, nullptr);
  ASSERT_GT(body->GetWheelCount(), 0u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    car->SetGhostMode(c.ghost);
    body->kovo::physics::PhysicsVehicle::Update(track_.world(), 0.0f);
    for (uint32_t i = 0; i < body->GetWheelCount(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(body->GetWheel(i)->groundObject == track_.ground, c.onRoad);
    }
  }
  // The level's hooks start a police car the race manager spawns in ghost mode.
  car->SetGhostMode(false);
  LevelRaceHooks().OnAICarSpawned(car.get());
  body->kovo::physics::PhysicsVehicle::Update(track_.world(), 0.0f);
  for (uint32_t i = 0; i < body->GetWheelCount(); ++i) {
    EXPECT_EQ(body->GetWheel(i)->groundObject, track_.ground) << "a spawned opponent's wheel " << i;
  }
  // Along a wheel's ray, Bullet's broadphase with the wheel rays' group (2) and the two masks: the
  // driving mask (1) lets only the road through, the scripted one (0x51) the traffic car too.
  const kovo::physics::PhysicsWheel& wheel = *body->GetWheel(0);
  const Vec3 from = wheel.hardPoint;
  const Vec3 to = wheel.hardPoint + wheel.direction * 3.0f;
  const struct {
    const char* why;
    uint16_t mask;
    bool road, trafficCar;
  } filters[] = {{"driving", 1, true, false}, {"scripted", 0x51, true, true}};
  for (const auto& f : filters) {
    SCOPED_TRACE(f.why);
    btAlignedObjectArray<kovo::physics::PhysicsRayHit> hits;
    track_.world()->RayTestAll(from, to, 2, f.mask, hits, Vec3(), Vec3());
    bool road = false, trafficCar = false;
    for (int h = 0; h < hits.size(); ++h) {
      road = road || hits[h].object == track_.ground;
      trafficCar = trafficCar || hits[h].object == traffic->GetRigidBody();
    }
    EXPECT_EQ(road, f.road);
    EXPECT_EQ(trafficCar, f.trafficCar);
  }
}

}  // namespace
}  // namespace race_test
