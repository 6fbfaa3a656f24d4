/*
 * Drives traffic cars through contacts and blasts and checks how they answer, crash and disappear.
 * A contact or blast mostly records a request, and the car's next update carries it out, so many
 * tests look at the flags, run a frame and look again. The fixture holds the state they share: the
 * track and its physics world, the cars, the player, and the links through which cars learn of
 * live cars and report takedowns. Tests that loop over cases clear the cars between them, and
 * tests that install a random generator, a parity function or a contact listener take it out
 * again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <deque>

#include "engine/ext/physics_object.h"
#include "engine/ext/physics_world.h"
#include "game/cars/level_collision_filter.h"
#include "game/race/entity_ref_list.h"
#include "game/race/score_keeper.h"
#include "game/race/tests/recording_score_services.h"
#include "game/race/tests/traffic_fixture.h"

namespace race_test {
namespace {

using kovo::physics::PhysicsCollisionObject;
using kovo::physics::PhysicsContactInfo;
using kovo::physics::PhysicsObject;
using kovo::physics::PhysicsRigidBody;

constexpr float kPi = 3.1415927f;

// The engine generator's draws, in order (then zeros).
std::deque<uint32_t> draws;
// An exhausted queue answers zero instead of failing, so what is left in draws tells a test how
// many numbers were taken.
uint32_t NextDraw() {
  if (draws.empty()) return 0;
  const uint32_t value = draws.front();
  draws.pop_front();
  return value;
}

// Adds to the traffic fixture a way to make bare physics objects that stand for something other
// than a car.
class TrafficCollisionTest : public TrafficTest {
 protected:
  // A box object of the level's factory owned by owner (null: none), not in the world.
  PhysicsObject* MakeObject(int32_t kind, uint16_t group, GameEntity* owner) {
    kovo::physics::PhysicsFactory* factory = track_.level.GetPhysicsFactory();
    kovo::physics::PhysicsShape* shape = factory->CreateShape(&track_.chassisShape, -1);
    // Any kind other than kCollisionObject gives a rigid body.
    PhysicsObject* object = kind == PhysicsObject::kCollisionObject
                                ? static_cast<PhysicsObject*>(factory->CreateCollisionObject(shape))
                                : static_cast<PhysicsObject*>(factory->CreateRigidBody(shape));
    // The mask has all sixteen low bits set, so this object's own mask shuts out none of those
    // groups.
    object->SetCollisionFilter(group, 0xFFFF);
    object->SetUserData(owner);
    return object;
  }
};

// Feeds one contact to OnContact per case and checks the answer together with the requests it
// leaves behind. By the case names, 1 goes with a contact that is ignored. Once a crash is
// requested, the ground is answered with 1 while the car that requested it still gets 0.
TEST_F(TrafficCollisionTest, ContactAnswers) {
  enum Other { kWakeSensor, kWakeBody, kCar, kStatic };
  struct Case {
    const char* why;
    Other other;
    bool ownRoof;
    bool unbreakable, landable, goalReached, crashRequested;
    int32_t answer;
    bool activation, crash, roofTouched;
  } cases[] = {
      {"a waking sensor requests the body", kWakeSensor, false, false, false, false, false, 1, true, false, false},
      {"a waking body is ignored only", kWakeBody, false, false, false, false, false, 1, false, false, false},
      {"a car crashes a breakable car", kCar, false, false, false, false, false, 0, false, true, false},
      {"a car against an unbreakable one is ignored", kCar, false, true, false, false, false, 1, false, false, false},
      {"a car on a landable roof", kCar, true, true, true, false, false, 1, false, false, true},
      {"a car against a landable body", kCar, false, true, true, false, false, 1, false, false, true},
      {"the static world", kStatic, false, false, false, false, false, 0, false, false, false},
      {"the static world past the goal", kStatic, false, false, false, true, false, 0, false, true, false},
      {"an unbreakable car past the goal", kStatic, false, true, false, true, false, 0, false, false, false},
      {"a crash already requested", kStatic, false, false, false, false, true, 1, false, true, false},
      {"the car that requested it, until the crash starts", kCar, false, false, false, false, true, 0, false, true, false},
  };
  TestCar* player = MakePlayer();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    DefValues values = BaseTrafficDef();
    values.insert_or_assign("Unbreakable", DefValue(c.unbreakable ? 1.0 : 0.0));
    values.insert_or_assign("Landable", DefValue(c.landable ? 1.0 : 0.0));
    TrafficDefRecord record(values);
    TrafficCar* car = MakeTraffic(0, 5, 100.0f, 1, record.def);
    // The frame lets an update see the goal before the contact is judged.
    if (c.goalReached) {
      car->SetGoalChunk(0);
      Frame();
    }
    // Both waking cases use group 0x80 and no owner, so the kind of object is what decides whether
    // the body is requested.
    PhysicsObject* other = c.other == kWakeSensor ? MakeObject(PhysicsObject::kCollisionObject, 0x80, nullptr)
                           : c.other == kWakeBody ? MakeObject(PhysicsObject::kRigidBody, 0x80, nullptr)
                           : c.other == kCar      ? player->GetRigidBody()
                                                  : track_.ground;
    PhysicsObject* own = c.ownRoof ? static_cast<PhysicsObject*>(car->GetRoof()) : car->GetRigidBody();
    ASSERT_NE(own, nullptr);
    // A first contact from the player puts the request in place, so the contact checked below is
    // the second one.
    if (c.crashRequested) car->OnContact(own, player->GetRigidBody());
    EXPECT_EQ(car->OnContact(own, other), c.answer);
    EXPECT_EQ(car->IsBodyActivationRequested(), c.activation);
    EXPECT_EQ(car->IsCrashRequested(), c.crash);
    if (c.roofTouched) {
      // A touched roof enters the world in the next update, not during the contact. This also
      // holds for the case where the car's body, not its roof, was touched.
      Frame();
      EXPECT_TRUE(car->IsRoofInWorld());
      EXPECT_EQ(car->GetRoof()->GetCollisionMask(), TrafficCar::kRoofMask);
    }
    // The goal can also cause a crash, against the static world, and then there is no car to name.
    if (c.crash && c.other == kCar) {
      EXPECT_EQ(car->GetHittingCar(), player);
    }
    // The car was made from record's definition, which ends with this iteration, so the car has to
    // go first.
    cars_.clear();
  }
}

// The sign of dot picks the end that counts: negative tests the front, zero or more tests the
// back. With minY = -2 the front limit is 0.95 * -2 = -1.9, so y = -2 is side 1 while y = -1.9 is
// already a flank. The flank numbers swap with the direction: x = 0.5 gives 3 head-on but 4 from
// behind.
TEST(TrafficSideTest, ClassifiesTheHitSide) {
  struct Case {
    const char* why;
    float dot, x, y;
    int32_t side;
  } cases[] = {
      // Bounds along y: -2 … 2; the car's front is towards -y.
      {"head-on at the front", -0.9f, 0.0f, -2.0f, 1},
      {"head-on exactly at 0.95 minY: a side", -0.9f, 0.5f, -1.9f, 3},
      {"head-on, left of the car", -0.9f, -0.5f, -1.0f, 4},
      {"from behind at the back", 0.9f, 0.0f, 2.0f, 2},
      {"from behind exactly at 0.95 maxY: a side", 0.9f, 0.5f, 1.9f, 4},
      {"from behind, left of the car", 0.9f, -0.5f, 0.0f, 3},
      {"no motion counts as from behind", 0.0f, 0.0f, 2.0f, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(TrafficCar::ClassifySide(c.dot, c.x, c.y, -2.0f, 2.0f), c.side);
  }
}

// A contact of the player's chassis on a traffic object at a world point.
PhysicsContactInfo PlayerContact(TestCar& player, PhysicsObject* own, const Vec3& point) {
  PhysicsContactInfo contact;
  contact.objectA = player.GetRigidBody();
  contact.objectB = own;
  contact.positionOnA = point;
  contact.positionOnB = point;
  return contact;
}

// The two calls the level collision filter makes for a player's hit: the narrow rule, then the
// contact.
void PlayerHit(TrafficCar& car, TestCar& player) {
  car.OnContact(car.GetRigidBody(), player.GetRigidBody());
  PhysicsContactInfo contact = PlayerContact(player, car.GetRigidBody(), car.GetPosition());
  car.OnPlayerContact(contact);
}

// The throw is applied inside OnPlayerContact, so velocities are checked before any further frame.
// With IgnorePlayer set the hit, its side and the later crash still happen, but no number is drawn
// and the velocity stays as it was.
TEST_F(TrafficCollisionTest, APlayerHitOnTheSideThrowsTheCarWithSeededDraws) {
  for (bool ignorePlayer : {false, true}) {
    SCOPED_TRACE(ignorePlayer);
    DefValues values = BaseTrafficDef();
    values.insert_or_assign("IgnorePlayer", DefValue(ignorePlayer ? 1.0 : 0.0));
    TrafficDefRecord record(values);
    TestCar* player = MakePlayer(200.0f);
    SetPlayerSpeed(100.0f);
    TrafficCar* car = MakeTraffic(0, 4, 14.0f, 1, record.def);
    Frame();
    // u1 = 0.5, u2 = 0.25, sign +1.
    draws = {0x8000u, 0x4000u, 1u};
    // The first two draws count as fractions of 0x10000: 0x8000 gives 0.5 and 0x4000 gives 0.25.
    TrafficCar::SetEngineRandom(NextDraw);
    // The player is behind the car and moving the same way, touching it on its right.
    PhysicsContactInfo contact = PlayerContact(*player, car->GetRigidBody(), car->GetPosition() + Vec3{1.0f, 0.0f, 0.5f});
    // A known starting velocity: the IgnorePlayer case must still find -20 along y after the hit.
    car->GetRigidBody()->SetLinearVelocity({0, -20, 0});
    car->OnPlayerContact(contact);
    // Taken out straight after the hit, so the draws left over show what the hit alone used.
    TrafficCar::SetEngineRandom(nullptr);
    EXPECT_TRUE(car->IsHit());
    EXPECT_EQ(car->GetLastHitSide(), 4);
    EXPECT_EQ(car->GetHitEffectNode(), "fx_left");
    const Vec3 linear = car->GetRigidBody()->GetLinearVelocity();
    const Vec3 angular = car->GetRigidBody()->GetAngularVelocity();
    if (ignorePlayer) {
      EXPECT_EQ(draws.size(), 3u) << "no draws";
      EXPECT_FLOAT_EQ(linear.y, -20.0f);
    } else {
      // f = 100 / 200; the impulse frame is the player's rotation (identity) turned by 90° about
      // up: its x is the world's -y... by Rotate's convention, (a, b, c) lands on (b, -a, c).
      const float f = 0.5f;
      // With u1 = 0.5 this is (20, -4, 2.8). Turned, it becomes (-4, -20, 2.8), and times f it is
      // (-2, -10, 1.4) in the world.
      const Vec3 frameLinear{40.0f * 100.0f / 200.0f, 2.0f * 0.5f - 5.0f, (2.0f * 0.5f + 6.0f) * 0.4f};
      const Vec3 world = Quaternion::Rotate(Quaternion::FromEuler(0, 0, kPi / 2), frameLinear) * f;
      EXPECT_NEAR(linear.x, world.x, 1e-3f);
      EXPECT_NEAR(linear.y, world.y, 1e-3f);
      EXPECT_NEAR(linear.z, world.z, 1e-3f);
      EXPECT_NEAR(angular.x, 0.0f, 1e-5f);
      EXPECT_NEAR(angular.y, -kPi / 2 * f, 1e-4f);
      // u2 = 0.25 enters here: (π/4 + π/2) * 0.5, about 1.18.
      EXPECT_NEAR(angular.z, (kPi * 0.25f + kPi / 2) * f, 1e-4f);
    }
    // The crash follows in the next update either way.
    Frame();
    EXPECT_TRUE(car->IsCrashed());
    EXPECT_EQ(car->GetRigidBody()->GetCollisionMask(), TrafficCar::kWreckMask);
    cars_.clear();
    player_.reset();
    // The list holds plain pointers to cars, so the destroyed player must not stay in it for the
    // next round.
    links_.live.clear();
  }
}

// Until it is touched, a car is present through its sensor alone. A player's contact on the sensor
// asks for the body but is no hit; the next frame puts the body in and drops the sensor.
TEST_F(TrafficCollisionTest, TheSensorRequestsTheBodyWhichReplacesIt) {
  TestCar* player = MakePlayer();
  TrafficCar* car = MakeTraffic(0, 4, 30.0f);
  ASSERT_NE(car->GetSensor(), nullptr);
  EXPECT_FALSE(car->IsBodyInWorld()) << "a car stays out of the world until touched";
  PhysicsContactInfo contact = PlayerContact(*player, car->GetSensor(), car->GetPosition());
  car->OnPlayerContact(contact);
  EXPECT_TRUE(car->IsBodyActivationRequested());
  EXPECT_FALSE(car->IsHit());
  Frame();
  EXPECT_TRUE(car->IsBodyInWorld());
  EXPECT_EQ(car->GetSensor(), nullptr);
  EXPECT_EQ(car->GetRigidBody()->GetMotionType(), PhysicsRigidBody::kKinematic) << "kinematic until the crash";
}

// The contact sets the request, and the frame after it turns the body dynamic with the mass and
// friction of the definition. OnContact alone does not make the car count as crashed; the tests
// that expect IsCrashed go through OnPlayerContact or a blast.
TEST_F(TrafficCollisionTest, CrashStatesInOrder) {
  TestCar* player = MakePlayer();
  TrafficCar* car = MakeTraffic(0, 5, 100.0f);
  Frame();
  EXPECT_EQ(car->OnContact(car->GetRigidBody(), player->GetRigidBody()), 0);
  EXPECT_TRUE(car->IsCrashRequested());
  EXPECT_FALSE(car->IsCrashPhysicsStarted());
  Frame();
  EXPECT_TRUE(car->IsCrashPhysicsStarted());
  PhysicsRigidBody* body = car->GetRigidBody();
  EXPECT_EQ(body->GetMotionType(), PhysicsRigidBody::kDynamic);
  EXPECT_FLOAT_EQ(body->GetMass(), 1000.0f);
  EXPECT_FLOAT_EQ(body->GetFriction(), 0.5f);
  EXPECT_EQ(body->GetCollisionGroup(), TrafficCar::kTrafficGroup);
  EXPECT_EQ(body->GetCollisionMask(), TrafficCar::kTrafficMask);
  EXPECT_TRUE(car->IsBodyInWorld());
  EXPECT_FALSE(car->IsCrashed()) << "a crash by another car is not a hit";
  // Forward is -y, so the sign is turned to compare a forward speed.
  EXPECT_GT(-body->GetLinearVelocity().y, 15.0f) << "the body keeps the car's last velocity";
}

// The wreck is drawn in every frame up to 2000 ms, then on even frames up to 3000 ms. At 3020 ms
// it is hidden but still there, and at 3040 ms it is removed.
TEST_F(TrafficCollisionTest, AWreckIsSteadyForTwoSecondsBlinksForOneAndGoes) {
  TestCar* player = MakePlayer();
  TrafficCar* car = MakeTraffic(0, 4, 14.0f);
  uint32_t parity = 0;
  // A lambda without captures cannot reach the local parity, so it reads it through this static
  // pointer.
  static uint32_t* parityValue = nullptr;
  parityValue = &parity;
  TrafficCar::SetFrameParity([] { return *parityValue; });
  PhysicsContactInfo contact = PlayerContact(*player, car->GetRigidBody(), car->GetPosition());
  car->OnPlayerContact(contact);
  Frame();
  ASSERT_TRUE(car->IsCrashed());
  struct Step {
    int64_t atMs;
    bool drawnEven, drawnOdd, removed;
  } steps[] = {
      {1000, true, true, false}, {2000, true, true, false}, {2020, true, false, false},
      {3000, true, false, false}, {3020, false, false, false}, {3040, false, false, true},
  };
  // Times are counted from 20 ms before the present clock value, one frame back, which takes in
  // the frame that began the crash.
  const int64_t start = crashClockMs - 20;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.atMs);
    while (crashClockMs - start < s.atMs) Frame();
    parity = 0;
    EXPECT_EQ(car->IsDrawnThisFrame(), s.drawnEven);
    parity = 1;
    EXPECT_EQ(car->IsDrawnThisFrame(), s.drawnOdd);
    EXPECT_EQ(car->IsRemoved(), s.removed);
  }
  // The installed function reads a local of this test, so it must be gone before the test returns.
  TrafficCar::SetFrameParity(nullptr);
}

// 4294967000 + 1000 = 4294968000, which is 704 more than 2^32. A sum kept in 32 bits would
// therefore remove the wreck after 704 ms.
TEST_F(TrafficCollisionTest, TheCrashTimesAddWithoutWrapping) {
  DefValues values = BaseTrafficDef();
  values.insert_or_assign("TimeAfterCrash", DefValue(4294967000.0));
  values.insert_or_assign("BlinkingTime", DefValue(1000.0));
  TrafficDefRecord record(values);
  TestCar* player = MakePlayer();
  // Makes sure the large number came through the loading exactly; a float could not hold it, and
  // the test would then check another sum.
  ASSERT_EQ(record.def->GetTimeAfterCrash(), 4294967000u);
  TrafficCar* car = MakeTraffic(0, 4, 14.0f, 1, record.def);
  PhysicsContactInfo contact = PlayerContact(*player, car->GetRigidBody(), car->GetPosition());
  car->OnPlayerContact(contact);
  // Past the 704 ms that a 32-bit sum would give.
  Frame(50);
  EXPECT_TRUE(car->IsCrashed());
  EXPECT_FALSE(car->IsRemoved());
}

// The reach is 75 m and the limit itself is outside it: 74 crashes the car, 75 does not.
TEST_F(TrafficCollisionTest, RadialBlasts) {
  struct Case {
    float distance;
    bool crashes;
  } cases[] = {{74.0f, true}, {75.0f, false}, {80.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    TrafficCar* car = MakeTraffic(0, 4, 100.0f);
    draws = {0, 0, 0, 1};
    TrafficCar::SetEngineRandom(NextDraw);
    // The origin lies behind the car, towards +y, so the push points along -y.
    const Vec3 origin = car->GetPosition() + Vec3{0.0f, c.distance, 0.0f};
    car->ApplyBlast(origin, false);
    EXPECT_EQ(car->IsBlastRequested(), c.crashes);
    // ApplyBlast has just set the request; the crash and its velocities come with this update. At
    // 74 m the strength is 75 - 74 = 1, which gives the small numbers below.
    car->Update();
    TrafficCar::SetEngineRandom(nullptr);
    EXPECT_EQ(car->IsCrashed(), c.crashes);
    if (c.crashes) {
      PhysicsRigidBody* body = car->GetRigidBody();
      EXPECT_EQ(body->GetCollisionGroup(), TrafficCar::kBlastGroup);
      EXPECT_EQ(body->GetCollisionMask(), TrafficCar::kWreckMask);
      const Vec3 v = body->GetLinearVelocity();
      // dir = (0, -1, 0): (1 × dir.x, 1 × dir.y, 1 / 75).
      EXPECT_NEAR(v.x, 0.0f, 1e-5f);
      EXPECT_NEAR(v.y, -1.0f, 1e-4f);
      EXPECT_NEAR(v.z, 1.0f / 75.0f, 1e-5f);
      const Vec3 w = body->GetAngularVelocity();
      EXPECT_NEAR(w.x, kPi / 2, 1e-4f);
      EXPECT_NEAR(w.z, kPi / 2, 1e-4f);
    }
    cars_.clear();
  }
}

// The blast starts at the player, and three of the four cars are within 75 m of it. Each of those
// three adds one takedown; the fourth stays uncrashed.
TEST_F(TrafficCollisionTest, DirectedBlastsThroughTheListCountOneTakedownEach) {
  TestCar* player = MakePlayer(200.0f);
  SetPlayerSpeed(100.0f);
  EntityRefList list;
  std::vector<TrafficCar*> listed;
  for (float distance : {20.0f, 40.0f, 60.0f, 200.0f}) {
    // Built by hand because the list, not the fixture, is to hold these cars. The order matters:
    // the lane position is set before the car advances along it, and the car is placed before it
    // is activated.
    auto* car = new TrafficCar(TrafficClass());
    car->SetDef(record_.def);
    car->SetLanePosition({0, 5, 0, 0.0f});
    car->SetEnabled(true);
    car->AdvanceAlongLane(distance);
    car->PlaceOnLane();
    car->Activate();
    list.Add(car, EntityRefList::kListOnly);
    listed.push_back(car);
  }
  list.ApplyBlast(player->GetPosition(), true);
  for (TrafficCar* car : listed) car->Update();
  EXPECT_EQ(links_.takedowns, 3) << "the car 190 m away is out of reach";
  const Vec3 offset = listed[0]->GetPosition() - player->GetPosition();
  const float d = offset.Length();
  // The strength is the reach left over. For a car 10 m away it is 65, giving a push of 0.5 * 65 =
  // 32.5 along the offset and an extra lift of 65 / 20 = 3.25.
  const float m = 75.0f - d;
  const Vec3 v = listed[0]->GetRigidBody()->GetLinearVelocity();
  EXPECT_NEAR(v.y, 0.5f * m * offset.y / d, 1e-3f);
  EXPECT_NEAR(v.z, m / 20.0f + 0.5f * m * offset.z / d, 1e-3f);
  EXPECT_FALSE(listed[3]->IsCrashed());
}

// The origin is the car's own position, so the distance is zero and there is no direction to push
// in. The car must still crash, with a velocity of exactly zero; a division by that distance would
// give NaN and fail the last check.
TEST_F(TrafficCollisionTest, ADirectedBlastWithoutAPlayerCrashesWithoutATakedown) {
  TrafficCar* car = MakeTraffic(0, 5, 20.0f);
  car->ApplyBlast(car->GetPosition(), true);
  car->Update();
  EXPECT_TRUE(car->IsCrashed());
  EXPECT_EQ(links_.takedowns, 0);
  const Vec3 v = car->GetRigidBody()->GetLinearVelocity();
  EXPECT_FLOAT_EQ(v.Length(), 0.0f);
}

// Setting null does not leave the game without a link: Get then returns a built-in one. The keeper
// is not passed to it, so the takedown has to find its way to the current score keeper by itself.
TEST_F(TrafficCollisionTest, WithoutAnInstalledLinkTheGameAnswers) {
  RecordingScoreServices services;
  ScoreKeeper keeper(&services);
  TrafficRaceLink::Set(nullptr);
  TrafficRaceLink* game = TrafficRaceLink::Get();
  ASSERT_NE(game, nullptr);
  EXPECT_FALSE(game->IsPlaying()) << "the test level has no gameplay state";
  game->OnTakedown();
  EXPECT_DOUBLE_EQ(keeper.GetRunStats().Get(ScoreKeeper::kTakedowns), 1.0);
  // Puts the fixture's link back, so the test leaves the shared setting as it found it.
  TrafficRaceLink::Set(&links_);
}

TEST_F(TrafficCollisionTest, TheBodysCentreOfMassSitsAtTheOffsetInCarSpace) {
  // Offsets 500 mm front and 250 mm up: (0, -0.5, 0.25) in car space.
  for (int32_t direction : {1, -1}) {
    SCOPED_TRACE(direction);
    TrafficCar* car = MakeTraffic(0, 4, 40.0f, direction);
    PhysicsRigidBody* body = car->GetRigidBody();
    ASSERT_NE(body, nullptr);
    // The offset is turned by the car's rotation before it is added, so the second direction
    // checks that it follows the car and is not fixed in the world.
    const Vec3 expected = car->GetPosition() + Quaternion::Rotate(car->GetRotation(), Vec3{0.0f, -0.5f, 0.25f});
    const Vec3 centre = body->GetCenterOfMassPosition();
    EXPECT_NEAR(centre.x, expected.x, 1e-4f);
    EXPECT_NEAR(centre.y, expected.y, 1e-4f);
    EXPECT_NEAR(centre.z, expected.z, 1e-4f);
    // Moving the centre of mass must not move the reported position, or the car and its body would
    // drift apart by the offset.
    EXPECT_NEAR(body->GetPosition().y, car->GetPosition().y, 1e-4f) << "the body reports the car's place";
    EXPECT_EQ(body->GetCollisionGroup(), TrafficCar::kTrafficGroup);
    EXPECT_EQ(body->GetCollisionMask(), TrafficCar::kTrafficMask);
    // The sensor has a group of its own but shares the body's mask.
    EXPECT_EQ(car->GetSensor()->GetCollisionGroup(), TrafficCar::kSensorGroup);
    EXPECT_EQ(car->GetSensor()->GetCollisionMask(), TrafficCar::kTrafficMask);
    cars_.clear();
  }
}

// Lifetimes.

TEST_F(TrafficCollisionTest, TheHittingCarDestroyedBeforeTheNextUpdateIsForgotten) {
  // The car keeps a pointer to whichever car hit it. When that car is gone by the next update the
  // pointer must be dropped, yet the crash already requested still starts.
  MakePlayer();
  TrafficCar* car = MakeTraffic(0, 5, 100.0f);
  auto other = track_.MakeCar(6, 100.0f, 90.0f);
  links_.live.push_back(other.get());
  car->OnContact(car->GetRigidBody(), other->GetRigidBody());
  EXPECT_EQ(car->GetHittingCar(), other.get());
  // Leaves the list before it is destroyed, so the next update does not find a dead car there.
  links_.live.pop_back();
  other.reset();
  Frame();
  EXPECT_EQ(car->GetHittingCar(), nullptr);
  EXPECT_TRUE(car->IsCrashPhysicsStarted());
}

TEST_F(TrafficCollisionTest, AChunkRecycledUnderACrashedCarRemovesIt) {
  TestCar* player = MakePlayer();
  TrafficCar* car = MakeTraffic(0, 4, 14.0f);
  PhysicsContactInfo contact = PlayerContact(*player, car->GetRigidBody(), car->GetPosition());
  car->OnPlayerContact(contact);
  Frame();
  ASSERT_TRUE(car->IsCrashed());
  // Evicting the chunks takes away the track under the wreck. The next update then marks the car
  // removed and gives up its body, though the car object itself still exists and can be asked.
  track_.sequencer.EvictOldest();
  track_.sequencer.EvictOldest();
  Frame();
  EXPECT_TRUE(car->IsRemoved());
  EXPECT_EQ(car->GetRigidBody(), nullptr);
}

TEST_F(TrafficCollisionTest, RemoveOnLaneDuringACrashDestroysTheWreck) {
  TestCar* player = MakePlayer();
  EntityRefList list;
  auto* car = new TrafficCar(TrafficClass());
  car->SetDef(record_.def);
  car->SetLanePosition({0, 4, 0, 0.0f});
  car->SetEnabled(true);
  car->AdvanceAlongLane(14.0f);
  car->PlaceOnLane();
  car->Activate();
  list.Add(car, EntityRefList::kListOnly);
  PhysicsContactInfo contact = PlayerContact(*player, car->GetRigidBody(), car->GetPosition());
  car->OnPlayerContact(contact);
  car->Update();
  ASSERT_TRUE(car->IsCrashed());
  // Lane 4 is the one set in SetLanePosition above, so the crashed car is found by its lane
  // although it now moves as a dynamic body.
  list.RemoveOnLane(4);
  EXPECT_TRUE(list.GetEntries().empty());
  // A step after the removal would run into a body left behind in the world by the destroyed car.
  track_.world()->Step(20);
}

// Reverses the usual order of teardown: the world goes while the traffic car still holds a body
// that was in it. The player is destroyed beforehand, so the traffic car is the one left to
// outlive the world.
TEST_F(TrafficCollisionTest, TheLevelsWorldGoingFirstLeavesTheCarsObjectsAlone) {
  TestCar* player = MakePlayer();
  TrafficCar* car = MakeTraffic(0, 4, 14.0f);
  PlayerHit(*car, *player);
  Frame();
  ASSERT_TRUE(car->IsBodyInWorld());
  player_.reset();
  links_.player = nullptr;
  links_.live.clear();
  track_.level.GetPhysicsFactory()->DestroyWorld();
  cars_.clear();  // under ASan: no use of the world that went
}

// The player's chassis driven into a traffic car in Bullet, through the level collision filter.
TEST_F(TrafficCollisionTest, RealCrashesAreClassifiedBySide) {
  // 7.2 km/h is 2 m/s. Head-on the cars close at 2 + 2 = 4 m/s, from behind at 4 - 2 = 2 m/s. In
  // the side cases both go forward at 2 m/s, so the player stays level and drifts in at 3 m/s.
  struct Case {
    const char* why;
    int32_t direction;  // of the traffic car
    float trafficKmh;
    float trafficDistance;
    Vec3 start;         // the player's
    Vec3 velocity;      // the player's
    int32_t side;
  } cases[] = {
      // Slow enough that the shapes meet within a few centimetres of their faces.
      {"into the front of an oncoming car", -1, 7.2f, 30.0f, {0, -20, 0}, {0, -2, 0}, 1},
      {"into the back of a slower car", 1, 7.2f, 26.0f, {0, -20, 0}, {0, -4, 0}, 2},
      {"into the car's right side", 1, 7.2f, 20.0f, {6, -20, 0}, {-3, -2, 0}, 4},
      {"into the car's left side", 1, 7.2f, 20.0f, {-6, -20, 0}, {3, -2, 0}, 3},
  };
  kovo::cars::LevelCollisionFilter filter;
  filter.SetHooks(hooks_.get());
  track_.world()->SetContactListener(&filter);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    DefValues values = BaseTrafficDef();
    values.insert_or_assign("Speed", DefValue(c.trafficKmh));
    // A hit then throws nothing and draws no random numbers, while its side is still recorded.
    values.insert_or_assign("IgnorePlayer", DefValue(1.0));
    TrafficDefRecord record(values);
    TestCar* player = MakePlayer();
    // The player is made anew for each case, so the filter has to be told about the new one.
    filter.SetPlayerCar(player);
    TrafficCar* car = MakeTraffic(0, 4, c.trafficDistance, c.direction, record.def);
    player->GetRigidBody()->SetPosition(c.start + Vec3{0, 0, FakeTrack::kRestHeight});
    int frames = 0;
    // Ends at the first hit; the limit of 200 frames turns a miss into a failed check instead of
    // an endless loop.
    while (!car->IsHit() && frames++ < 200) {
      // Set again before each frame so that friction, gravity and earlier contacts cannot slow or
      // turn the player on its way.
      player->GetRigidBody()->SetLinearVelocity(c.velocity);
      player->GetRigidBody()->SetAngularVelocity({0, 0, 0});
      Frame();
    }
    EXPECT_TRUE(car->IsHit());
    EXPECT_EQ(car->GetLastHitSide(), c.side);
    cars_.clear();
    player_.reset();
    links_.live.clear();
  }
  // The filter is a local while the world belongs to the fixture, so the world must let go of it
  // before the test returns.
  track_.world()->SetContactListener(nullptr);
}

// An unbreakable car keeps no response of its own, but it is solid to a car that runs into its
// back: the car stays behind it and does not pass through (the car's own rules then judge the
// contact; the default data's crash case sees the wreck).
TEST_F(TrafficCollisionTest, ACarDrivenIntoAnUnbreakableCarStaysBehindIt) {
  kovo::cars::LevelCollisionFilter filter;
  filter.SetHooks(hooks_.get());
  track_.world()->SetContactListener(&filter);
  DefValues values = BaseTrafficDef();
  values.insert_or_assign("Speed", DefValue(7.2f));
  values.insert_or_assign("Unbreakable", DefValue(1.0));
  values.insert_or_assign("Landable", DefValue(0.0));
  TrafficDefRecord record(values);
  TestCar* player = MakePlayer();
  filter.SetPlayerCar(player);
  TrafficCar* car = MakeTraffic(0, 4, 26.0f, 1, record.def);
  player->GetRigidBody()->SetPosition(Vec3{0, -20, FakeTrack::kRestHeight});
  // 300 frames of 20 ms are 6 s. The player gains 4 - 2 = 2 m/s, so without resistance it would
  // gain 12 m on a car that starts about 6 m ahead and end well past it.
  for (int frame = 0; frame < 300; ++frame) {
    player->GetRigidBody()->SetLinearVelocity({0, -4, 0});
    player->GetRigidBody()->SetAngularVelocity({0, 0, 0});
    Frame();
  }
  ASSERT_TRUE(car->IsBodyInWorld()) << "the player's approach woke the body";
  // A larger y is further back, since traffic drives towards -y. The extra 2 m keeps the player's
  // centre clear of the car's rear part, not merely behind its middle.
  EXPECT_GT(player->GetRigidBody()->GetPosition().y, car->GetPosition().y + 2.0f)
      << "the player's car is still behind the truck's back";
  EXPECT_FALSE(car->IsHit()) << "an unbreakable car is not hit";
  // The car goes before record, whose definition it was made from.
  cars_.clear();
  player_.reset();
  track_.world()->SetContactListener(nullptr);
}

}  // namespace
}  // namespace race_test
