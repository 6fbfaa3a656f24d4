// The level collision filter: a table of pairs for its broad and narrow answers, the order of
// the contact hand-out, and the filter installed on the level's real Bullet world.

#include <gtest/gtest.h>

#include <BulletCollision/CollisionDispatch/btGhostObject.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/ext/physics_object.h"
#include "engine/ext/physics_world.h"
#include "engine/ext/shape_def.h"
#include "game/cars/level_collision_filter.h"
#include "game/cars/tests/fake_track.h"
#include "game/level/camera_entity.h"
#include "game/level/tests/stub_racer.h"
#include "game/level/trigger_base.h"

namespace kovo::cars {
namespace {

using math::Vec3;
using test::ChunkKind;
using test::FakeTrack;

// A racer whose pair rules answer as told and record their calls.
class RecordingRacer : public level_test::StubRacer {
 public:
  // The log is held by reference and shared with the other recorders, so one list shows the order
  // of calls across racers and hooks; it must outlive the racer. The name starts each entry and
  // tells two racers apart.
  explicit RecordingRacer(std::vector<std::string>& log, const char* name) : log_(log), name_(name) {}
  bool EvaluatePairBroad(physics::PhysicsObject*, physics::PhysicsObject*) override {
    log_.push_back(name_ + " broad");
    return broad;
  }
  bool EvaluatePairNarrow(physics::PhysicsObject*, physics::PhysicsObject*) override {
    log_.push_back(name_ + " narrow");
    return narrow;
  }
  void OnCollision(physics::PhysicsContactInfo&) override { log_.push_back(name_ + " contact"); }
  // Both answers start as true, so a racer that a test does not configure refuses no pair.
  bool broad = true;
  bool narrow = true;

 private:
  std::vector<std::string>& log_;
  std::string name_;
};

// Takes the place of the traffic rules that the filter reaches through its hooks. The entries
// carry no name: a test sees that a traffic rule ran and when, but not for which entity.
class RecordingHooks : public CollisionFilterHooks {
 public:
  explicit RecordingHooks(std::vector<std::string>& log) : log_(log) {}
  bool TrafficNarrowRule(GameEntity*, physics::PhysicsObject*, physics::PhysicsObject*) override {
    log_.push_back("traffic narrow");
    return trafficNarrow;
  }
  void OnTrafficContact(GameEntity*, physics::PhysicsContactInfo&) override { log_.push_back("traffic contact"); }
  bool trafficNarrow = true;

 private:
  std::vector<std::string>& log_;
};

// A camera entity without a controller: only its kind matters to the triggers.
class PlainCamera : public CameraEntity {
 public:
  PlainCamera() : CameraEntity(nullptr) {}
  kovo::CameraController* GetController() override { return nullptr; }
};

class LevelCollisionFilterTest : public ::testing::Test {
 protected:
  LevelCollisionFilterTest() : track({ChunkKind::kStraight}) {
    const std::string boxXml = R"(<def><shape type="box" width="1" length="1" height="1"/></def>)";
    // A constructor cannot use the ASSERT macros, because they return, so a shape that fails to
    // load is reported here and the test body still runs.
    EXPECT_TRUE(boxShape.LoadFromText(boxXml.data(), boxXml.size()));
    factory = track.level.GetPhysicsFactory();
    filter.SetHooks(&hooks);
  }
  // A body (or an overlap-only object) of an owner with a collision filter.
  physics::PhysicsObject* Object(GameEntity* owner, uint16_t group, uint16_t mask, bool overlapOnly = false) {
    physics::PhysicsShape* shape = factory->CreateShape(&boxShape, 0);
    // The cast gives both branches of the conditional one pointer type. The new object is not
    // added to the world here; tests that step Bullet do that themselves.
    physics::PhysicsObject* object = overlapOnly ? static_cast<physics::PhysicsObject*>(factory->CreateCollisionObject(shape))
                                                 : factory->CreateRigidBody(shape);
    object->SetCollisionFilter(group, mask);
    object->SetUserData(owner);
    return object;
  }

  // The order of these members matters. They are destroyed from the bottom up, so the filter goes
  // before the hooks it points to, and the hooks before the log they refer to. The track goes
  // last, so a test that installs the filter on the world has to take it off again before it ends.
  FakeTrack track;
  physics::PhysicsFactory* factory = nullptr;
  physics::ShapeDef boxShape;
  std::vector<std::string> log;
  RecordingHooks hooks{log};
  LevelCollisionFilter filter;
};

// Asks the filter directly, without stepping the world. The broad and narrow answers are
// independent: narrow is asked even after broad has refused, so the first row expects false and
// then true.
TEST_F(LevelCollisionFilterTest, BroadAndNarrowAnswersByOwnersKindsAndMasks) {
  auto car = track.MakeCar(4);
  auto otherCar = track.MakeCar(5);
  // Client mask 1 means this car and mask 2 a racer other than this car, so the trigger rows
  // depend on this call.
  filter.SetPlayerCar(car.get());
  RecordingRacer racer(log, "racer");
  TriggerEntity trigger(nullptr);
  GameEntity* traffic = track.records.Find("traffic");
  ASSERT_NE(traffic, nullptr);
  TrackChunk* chunk = track.chunks.front();

  physics::PhysicsObject* chassis = car->GetRigidBody();
  physics::PhysicsObject* otherChassis = otherCar->GetRigidBody();
  // This object has the car as its owner but is not its rigid body. It shows that the exemption
  // from chunks is for the chassis alone. The masks match: 0x147 contains the road's group 1, and
  // the road's 0xFFFF contains group 2.
  physics::PhysicsObject* carPart = Object(car.get(), 2, 0x147);
  physics::PhysicsObject* road = Object(chunk, 1, 0xFFFF);
  physics::PhysicsObject* roadOverlap = Object(chunk, 1, 0xFFFF, true);
  physics::PhysicsObject* volume = Object(&trigger, 4, 0xFFFF, true);
  physics::PhysicsObject* trafficBody = Object(traffic, 2, 0xFFFF);
  physics::PhysicsObject* racerBody = Object(&racer, 2, 0xFFFF);
  physics::PhysicsObject* loose = Object(nullptr, 1, 0xFFFF);
  // Group 128 is within the other objects' masks, but a mask of 0 accepts no group. Both
  // directions have to match, so this object pairs with nothing.
  physics::PhysicsObject* deaf = Object(&racer, 128, 0);
  PlainCamera camera;
  physics::PhysicsObject* cameraBody = Object(&camera, 2, 0xFFFF);

  struct Case {
    const char* why;
    physics::PhysicsObject* a;
    physics::PhysicsObject* b;
    // The bits select who fires the trigger: 1 the player's car, 2 another racer, 4 a camera
    // entity and 8 traffic. An unowned object stays out even with 0xF, which sets all four. Rows
    // without the volume leave it at 0.
    uint32_t clientMask;
    bool racerBroad, racerNarrow, trafficNarrow;
    bool broad, narrow;
    // The expected log, with the broad entries before the narrow ones. Traffic has only a narrow
    // hook. In the last row both objects belong to the same racer, so it is asked twice; the
    // narrow answer does not look at the masks, which is why these calls appear although broad
    // refused without asking.
    std::vector<std::string> calls;
  } const cases[] = {
      {"the chassis stays off a chunk's body", chassis, road, 0, true, true, true, false, true, {}},
      {"and off a chunk's overlap object", chassis, roadOverlap, 0, true, true, true, false, true, {}},
      {"either way round", road, chassis, 0, true, true, true, false, true, {}},
      {"another part of the car meets the chunk", carPart, road, 0, true, true, true, true, true, {}},
      {"an unowned body meets the chunk", loose, road, 0, true, true, true, true, true, {}},
      {"mask 1 fires for the player's car", volume, chassis, 1, true, true, true, true, true, {}},
      {"mask 1 ignores another racer", volume, otherChassis, 1, true, true, true, false, true, {}},
      {"mask 2 ignores the player's car", volume, chassis, 2, true, true, true, false, true, {}},
      {"mask 2 fires for another racer", volume, otherChassis, 2, true, true, true, true, true, {}},
      {"mask 8 fires for traffic", volume, trafficBody, 8, true, true, true, true, true, {"traffic narrow"}},
      {"mask 2 ignores traffic", volume, trafficBody, 2, true, true, true, false, true, {"traffic narrow"}},
      {"mask 4 fires for a camera entity", volume, cameraBody, 4, true, true, true, true, true, {}},
      {"mask 8 ignores a camera entity", volume, cameraBody, 8, true, true, true, false, true, {}},
      {"a trigger never fires for an unowned object", volume, loose, 0xF, true, true, true, false, true, {}},
      {"a racer's own rules decide both ways", racerBody, trafficBody, 0, false, true, true, false, true,
       {"racer broad", "racer narrow", "traffic narrow"}},
      {"a racer's narrow refusal", racerBody, loose, 0, true, false, true, true, false,
       {"racer broad", "racer narrow"}},
      {"traffic's narrow refusal", trafficBody, loose, 0, true, true, false, true, false, {"traffic narrow"}},
      {"masks that do not match never reach the rules", deaf, racerBody, 0, true, true, true, false, true,
       {"racer narrow", "racer narrow"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    trigger.SetClientMask(c.clientMask);
    racer.broad = c.racerBroad;
    racer.narrow = c.racerNarrow;
    hooks.trafficNarrow = c.trafficNarrow;
    // All rows share the objects and the log, so the entries of the row before must go first.
    log.clear();
    EXPECT_EQ(filter.EvaluateBroad(c.a, c.b), c.broad);
    EXPECT_EQ(filter.EvaluateNarrow(c.a, c.b), c.narrow);
    EXPECT_EQ(log, c.calls);
  }
}

// Contacts are handed out by kind before side: with traffic as object A and a racer as object B,
// the racer still hears first. Between two racers, A comes before B.
TEST_F(LevelCollisionFilterTest, ContactsGoToRacersThenTrafficThenStuntInitiators) {
  RecordingRacer first(log, "first"), second(log, "second");
  GameEntity* traffic = track.records.Find("traffic");
  struct Case {
    const char* why;
    GameEntity* a;
    GameEntity* b;
    std::vector<std::string> calls;
  } const cases[] = {
      {"two racers, first then second", &first, &second, {"first contact", "second contact"}},
      {"traffic after the racer, whichever side", traffic, &first, {"first contact", "traffic contact"}},
      {"nobody", nullptr, nullptr, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    log.clear();
    physics::PhysicsContactInfo contact;
    // A null owner leaves the object without an entity, and the filter must pass over it without a
    // call.
    contact.objectA = Object(c.a, 1, 1);
    contact.objectB = Object(c.b, 1, 1);
    filter.OnCollisionEvent(contact);
    EXPECT_EQ(log, c.calls);
  }
}

// The filter on the level's world: the chassis sunk into the road gets no manifold while its
// wheel rays still hit the road; without the filter Bullet makes one.
TEST_F(LevelCollisionFilterTest, BulletGivesTheSunkChassisNoManifoldWithTheRoad) {
  // The plain run is the control. It shows that the sunk chassis really touches the road, so the
  // missing manifold in the filtered run is the filter's doing.
  for (bool filtered : {true, false}) {
    SCOPED_TRACE(filtered ? "filtered" : "plain");
    // The level installs its filter before any car enters the world.
    track.world()->SetContactListener(filtered ? &filter : nullptr);
    auto car = track.MakeCar(4);
    // These masks do not keep the chassis off the road, as the plain run proves by its manifold.
    // The difference between the runs comes from the filter's own rule.
    car->GetRigidBody()->SetCollisionFilter(2, 0x147);
    car->GetRigidBody()->SetTransform({FakeTrack::LaneX(4), -10.0f, -0.6f}, {});
    // Without gravity the depth comes from the transform above and not from a fall during the
    // step.
    car->GetRigidBody()->SetGravity({0, 0, 0});
    car->GetBody()->PreStep(20);
    track.world()->Step(20);
    car->UpdateWheels(20);
    bool manifold = false;
    for (const physics::PhysicsContactManifold& m : track.world()->GetContacts()) {
      // Bullet may report the pair in either order, so both are accepted.
      const bool pair = (m.objectA == car->GetRigidBody() && m.objectB == track.ground) ||
                        (m.objectB == car->GetRigidBody() && m.objectA == track.ground);
      // A manifold can exist without contact points, so only one with points counts.
      manifold = manifold || (pair && m.pointCount > 0);
    }
    EXPECT_EQ(manifold, !filtered);
    EXPECT_TRUE(car->AllWheelsOnGround()) << "the wheel rays hit the road";
    track.world()->SetContactListener(nullptr);
  }
}

TEST_F(LevelCollisionFilterTest, BulletPairsThatDoNotMatchNeverReachTheRules) {
  RecordingRacer racer(log, "racer");
  physics::PhysicsObject* matching = Object(&racer, 2, 0xFFFF);
  physics::PhysicsObject* deaf = Object(&racer, 128, 0);
  // Both boxes take the same place, so nothing but the masks can keep them apart.
  matching->SetTransform({0, 0, 0.4f}, {});
  deaf->SetTransform({0, 0, 0.4f}, {});
  track.world()->SetContactListener(&filter);
  // The deaf object enters alone first. Its mask of 0 must drop every pair before the racer's rule
  // is asked, so the count stays at 0 and any later entry comes from the step after the matching
  // body has joined.
  track.world()->AddObject(deaf);
  track.world()->Step(20);
  EXPECT_EQ(std::count(log.begin(), log.end(), "racer broad"), 0) << "deaf to the road and the other";
  track.world()->AddObject(matching);
  track.world()->Step(20);
  // Only a count above zero is required, since how often Bullet asks about a pair is its own
  // affair.
  EXPECT_GT(std::count(log.begin(), log.end(), "racer broad"), 0) << "the matching body reaches the rule";
  track.world()->SetContactListener(nullptr);
}

// A trigger volume in Bullet overlaps only the cars its client mask lets through.
TEST_F(LevelCollisionFilterTest, BulletTriggersOverlapOnlyTheirClients) {
  track.world()->SetContactListener(&filter);
  // The cars start at 10 and 12 and the 20 by 20 volume is centred at -11 between them, so it
  // reaches both. Only the client mask can leave one out.
  auto player = track.MakeCar(4, 100.0f, 10.0f);
  auto other = track.MakeCar(4, 100.0f, 12.0f);
  filter.SetPlayerCar(player.get());
  for (uint32_t mask : {1u, 2u}) {
    SCOPED_TRACE(mask);
    TriggerEntity trigger(nullptr);
    trigger.SetClientMask(mask);
    const std::string volumeXml = R"(<def><shape type="box" width="20" length="20" height="4"/></def>)";
    physics::ShapeDef volumeShape;
    ASSERT_TRUE(volumeShape.LoadFromText(volumeXml.data(), volumeXml.size()));
    auto* volume = factory->CreateCollisionObject(factory->CreateShape(&volumeShape, 0));
    // Mask 10 is 2 + 8: it accepts group 2, which the other tests give to cars, and leaves out
    // group 1, which they give to the road.
    volume->SetCollisionFilter(4, 10);
    // The cast passes the owner as the same pointer type the fixture's helper uses. A pointer to
    // the derived class may hold a different address.
    volume->SetUserData(static_cast<GameEntity*>(&trigger));
    volume->SetTransform({FakeTrack::LaneX(4), -11.0f, 1.0f}, {});
    track.world()->AddObject(volume);
    track.world()->Step(20);
    // The upcast gives null for anything but a ghost object, so the assertion also checks what
    // kind of object the factory made.
    const btGhostObject* ghost = btGhostObject::upcast(volume->GetBulletObject());
    ASSERT_NE(ghost, nullptr);
    std::vector<const btCollisionObject*> overlaps;
    // Bullet fills this list from broadphase pairs, so it reflects the filter's broad answer and
    // needs no contact points.
    for (int i = 0; i < ghost->getNumOverlappingObjects(); ++i) overlaps.push_back(ghost->getOverlappingObject(i));
    const auto has = [&](const CarEntity& car) {
      return std::find(overlaps.begin(), overlaps.end(), car.GetRigidBody()->GetBulletObject()) != overlaps.end();
    };
    EXPECT_EQ(has(*player), mask == 1);
    EXPECT_EQ(has(*other), mask == 2);
    // The world must let go of the volume before it is destroyed, and both must happen before the
    // trigger and the shape of this round go out of scope.
    track.world()->RemoveObject(volume);
    factory->DestroyCollisionObject(volume);
  }
  track.world()->SetContactListener(nullptr);
}

}  // namespace
}  // namespace kovo::cars
