// Contacts between racers built in code on the fake track: hits from behind and the boss, lane
// swaps and bounces, the grip recovery, and knocking racers down by side, speed and angle.

#include <gtest/gtest.h>

#include <BulletDynamics/Dynamics/btRigidBody.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/ext/physics_object.h"
#include "game/cars/car_entity.h"
#include "game/cars/car_physics_body.h"
#include "game/cars/tests/fake_track.h"

namespace kovo::cars {
namespace {

using math::Quaternion;
using math::Vec3;
using test::ChunkKind;
using test::FakeTrack;
using TestCarPtr = std::unique_ptr<test::TestCar>;

constexpr int32_t kRacerSurface = 31;
constexpr float kDeg = math::kPi / 180.0f;

// The car's body against the other's at a contact point, the other's surface a racer's.
physics::PhysicsContactInfo RacerContact(CarEntity& car, CarEntity& other, const Vec3& point) {
  // The contact is seen from the car whose OnCollision receives it, so that car is object A. Both
  // positions are the same point and the normal is the same in each case, so differing results
  // come from where the racers stand and how they are set up, not from the normal.
  physics::PhysicsContactInfo info;
  info.objectA = car.GetRigidBody();
  info.objectB = other.GetRigidBody();
  info.materialA = 0;
  info.materialB = kRacerSurface;
  info.positionOnA = info.positionOnB = point;
  info.normalOnB = Vec3::Right;
  return info;
}

// Two cars on one straight track, in lanes 4 and 5, both with a base speed of 100. The members are
// destroyed in reverse order, so the cars go before the link and the track they were made with.
struct Racers {
  Racers() {
    car = track.MakeCar(4, 100.0f, 10.0f);
    other = track.MakeCar(5, 100.0f, 10.0f);
    for (test::TestCar* c : {car.get(), other.get()}) {
      c->Update();  // the lane frame
      // Set after Update, so both cars start a case at exactly this age whatever the update did to
      // it.
      c->SetAge(1000);
    }
  }
  // Only x and y of the given place count: the height is replaced by the rest height, so the zeros
  // in the tables do not sink a car into the road.
  void Place(CarEntity& c, const Vec3& at, float yawDegrees = 0.0f) {
    c.SetPosition({at.x, at.y, FakeTrack::kRestHeight});
    c.SetRotation(Quaternion::FromAxisAngle(Vec3::Up, yawDegrees * kDeg));
  }
  FakeTrack track{{ChunkKind::kStraight, ChunkKind::kStraight}};
  test::RecordingRaceLink link;
  TestCarPtr car, other;
};

// The cars drive towards smaller y. With the car near y = -10, another racer at y = -4 is behind
// it, one at y = -16 is ahead, and one at x = -4 with the same y is beside it in the next lane.
TEST(CarRacerContacts, FromBehindSideBossAndLaneSwap) {
  struct Case {
    const char* why;
    bool player;
    std::function<void(Racers&)> setUp;
    Vec3 otherAt;   // the other racer's place
    Vec3 contact;   // the contact point
    float carBase, otherBase;
    bool carChanging;    // a lane change was started (a bounce)
    bool swapped;        // current and target positions swapped
    bool wreckRequested;
  } const cases[] = {
      {"hit from behind in a boss fight slows the player", true, [](Racers& r) { r.link.bossFight = true; },
       {0, -4, 0}, {-1.5f, -4, 0}, 80.0f, 100.0f, false, false, false},
      {"outside a boss fight a hit from behind does nothing", true, [](Racers&) {}, {0, -4, 0}, {-1.5f, -4, 0}, 100.0f,
       100.0f, false, false, false},
      {"another car hit from behind slows and bounces the racer behind", false,
       [](Racers& r) { r.link.bossFight = true; }, {0, -4, 0}, {-1.5f, -4, 0}, 100.0f, 80.0f, false, false, false},
      {"the player beside a racer bounces", true, [](Racers&) {}, {-4, -10, 0}, {-2, -10, 0}, 100.0f, 100.0f, true,
       false, false},
      {"changing into the racer's lane swaps the positions", true,
       [](Racers& r) { ASSERT_TRUE(r.car->ChangeLane(1, 20.0f, true)); }, {-4, -10, 0}, {-2, -10, 0}, 100.0f, 100.0f,
       true, true, false},
      {"a boss changing into the player's lane wrecks the player", true,
       [](Racers& r) {
         // The other racer must be known as the boss and already be moving into the player's lane
         // when the contact comes; a boss that keeps its lane only causes the bounce of the next
         // case. A failed ASSERT in these lambdas leaves the lambda, not the test.
         r.link.boss = r.other.get();
         ASSERT_TRUE(r.other->ChangeLane(0, 20.0f, true));
       },
       {-4, -10, 0}, {-2, -10, 0}, 100.0f, 100.0f, true, false, true},
      {"the player's hit on the boss costs the player speed", true,
       [](Racers& r) {
         r.link.boss = r.other.get();
         r.link.bossHit = true;
       },
       {-4, -10, 0}, {-2, -10, 0}, 90.0f, 100.0f, true, false, false},
      {"a racer ahead touching from the front leaves the car alone", true, [](Racers&) {}, {0, -16, 0},
       {1.5f, -16, 0}, 100.0f, 100.0f, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // New racers for each case, since a contact changes speeds, lanes and wreck requests that
    // would otherwise carry over.
    Racers r;
    // Both losses are set in every case, so an unchanged speed shows that the rule did not apply
    // and not that its value was missing. From the base speed of 100 the first leaves 80 and the
    // second 90.
    r.link.params["PlayerSpeedLossAfterBossHit"] = 20.0f;
    r.link.params["PlayerSpeedLossAfterHitingBoss"] = 10.0f;
    r.car->SetPlayer(c.player);
    r.Place(*r.other, c.otherAt);
    // Runs after the placing, so that a lane change begun here starts from the case's final
    // positions.
    c.setUp(r);
    // Taken after the set-up, because the lane change begun there already sets the target that the
    // swap is compared with.
    const bool changingBefore = r.car->IsChangingLane();
    const TrackPosition before = r.car->GetTrackPosition();
    const TrackPosition targetBefore = r.car->GetTargetPosition();
    physics::PhysicsContactInfo contact = RacerContact(*r.car, *r.other, c.contact);
    r.car->OnCollision(contact);
    EXPECT_FLOAT_EQ(r.car->GetBaseSpeed(), c.carBase);
    EXPECT_FLOAT_EQ(r.other->GetBaseSpeed(), c.otherBase);
    EXPECT_EQ(r.car->IsChangingLane(), c.carChanging);
    // In the swap case the set-up has itself started a lane change, so the started flag would say
    // nothing about the contact.
    if (!changingBefore) {
      EXPECT_EQ(r.car->IsLaneChangeStarted(), c.carChanging);
    }
    EXPECT_EQ(r.car->IsLaneSwapped(), c.swapped);
    // A car in lane 4 heading for lane 5 is afterwards in lane 5 heading for lane 4: it is sent
    // back to where it came from.
    if (c.swapped) {
      EXPECT_EQ(r.car->GetTrackPosition().lane, targetBefore.lane);
      EXPECT_EQ(r.car->GetTargetPosition().lane, before.lane);
    }
    EXPECT_EQ(r.car->IsWreckRequested(), c.wreckRequested);
    // Starts at 0, so a case without a wreck expects 0 whether or not the call writes anything.
    int32_t reason = 0;
    r.car->GetWreckReason(&reason);
    EXPECT_EQ(reason, c.wreckRequested ? kWreckPushed : 0);
  }
}

TEST(CarRacerContacts, GripRecoversSlowlyOnlyAfterAFirstByteRacerWithTheBodyContactByte) {
  for (bool otherFlag : {false, true}) {
    SCOPED_TRACE(otherFlag ? "first racer byte set" : "clear");
    Racers r;
    r.Place(*r.other, {-4, -10, 0});
    r.other->SetRacerFlagA(otherFlag);
    // The car's own byte is set in both runs, so the other racer's byte alone decides. The factor
    // is read straight after the contact, before any update could raise it again.
    r.car->SetBodyContactFlag(true);
    physics::PhysicsContactInfo contact = RacerContact(*r.car, *r.other, {-2, -10, 0});
    r.car->OnCollision(contact);
    EXPECT_FLOAT_EQ(r.car->GetBody()->GetGripFactor(), otherFlag ? 0.1f : 1.0f);
  }
}

// Knocks by a non-player car with the knocks-racers byte, side by side in lanes 4 and 5.
TEST(CarKnocks, SideSpeedAndAngleDecideATakedown) {
  struct Case {
    const char* why;
    float otherYaw;     // degrees
    Vec3 otherAt;
    float carSpeed;     // m/s along the lane; the other drives at 10
    float carMaxSpeed;  // km/h
    std::function<void(Racers&)> setUp;
    bool takedown;
    // False only for the racer out of the race, whose contact is ignored altogether. In the other
    // refused takedowns the car still bounces away.
    bool bounced;
  } const cases[] = {
      {"a side knock faster by the delta takes the other down", 20.0f, {-4, -10, 0}, 20.0f, 100.0f, nullptr, true, true},
      {"parallel cars are not taken down", 0.0f, {-4, -10, 0}, 20.0f, 100.0f, nullptr, false, true},
      {"nor a car straight ahead", 20.0f, {0, -16, 0}, 20.0f, 100.0f, nullptr, false, true},
      {"too little faster: no takedown", 20.0f, {-4, -10, 0}, 12.0f, 100.0f, nullptr, false, true},
      {"by speed alone at the speed factor", 20.0f, {-4, -10, 0}, 10.0f, 100.0f,
       [](Racers& r) { r.link.params["TakedownMinSpeedFactor"] = 0.0f; }, true, true},
      {"a moving car without a maximum speed takes nobody down by its speed", 20.0f, {-4, -10, 0}, 10.0f, 100.0f,
       [](Racers& r) {
         // With a factor of 0 almost any speed would be enough, so what has to stop the takedown
         // here is the missing maximum speed.
         r.link.params["TakedownMinSpeedFactor"] = 0.0f;
         // The body measures the speed it is given, then the car loses its maximum.
         r.car->GetBody()->SetSpeedLimits(500.0f, 0.0f);
         // Bullet does not move a sleeping body, so it is woken before the step that lets the car
         // measure its speed. The maximum is removed only after that step: the case needs a
         // measured speed above zero together with a maximum of zero.
         r.car->GetRigidBody()->SetAwake(true);
         r.track.world()->Step(20);
         r.car->ApplySpeeds(0.0f, 10000.0f);
         ASSERT_GT(r.car->GetSpeed(), 1.0f);
         // Equal velocities shut out a takedown by speed difference, which would hide the rule
         // being tested.
         r.other->GetRigidBody()->SetLinearVelocity(r.car->GetRigidBody()->GetLinearVelocity());  // no faster
       },
       false, true},
      {"a racer already taken down is not wrecked again", 20.0f, {-4, -10, 0}, 20.0f, 100.0f,
       [](Racers& r) { r.link.racers[r.other.get()].state = 3; }, false, true},
      {"a racer out of the race is left alone", 20.0f, {-4, -10, 0}, 20.0f, 100.0f,
       [](Racers& r) { r.link.racers[r.other.get()].out = true; }, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Racers r;
    // The threshold is in km/h and the velocities are in m/s. At 20 against 10 the difference is
    // 10 m/s = 36 km/h, which passes 20; at 12 against 10 it is 7.2 km/h, which does not.
    r.link.params["TakedownDeltaKm"] = 20.0f;
    r.link.racers[r.other.get()].found = true;
    r.car->SetKnocksRacers(true);
    r.car->ApplySpeeds(c.carMaxSpeed, 10000.0f);
    // The other must not have been hit in the last 3000 ms.
    for (int i = 0; i < 151; ++i) r.other->Update();
    // Placed only after the updates above, which could move the racer, and given velocities only
    // after that. The case's own set-up comes last so that it can override any of this.
    r.Place(*r.car, {0, -10, 0});
    r.Place(*r.other, c.otherAt, c.otherYaw);
    r.car->GetRigidBody()->SetLinearVelocity(Vec3::Forward * c.carSpeed);
    r.other->GetRigidBody()->SetLinearVelocity(Vec3::Forward * 10.0f);
    if (c.setUp) c.setUp(r);
    // Read after the set-up, which may change the velocity, so that the difference below is the
    // lift from the contact alone.
    const float liftBefore = r.other->GetRigidBody()->GetBulletBody()->getLinearVelocity().z();
    physics::PhysicsContactInfo contact = RacerContact(*r.car, *r.other, (r.car->GetPosition() + r.other->GetPosition()) * 0.5f);
    r.car->OnCollision(contact);
    EXPECT_EQ(r.other->IsWreckRequested(), c.takedown);
    EXPECT_EQ(r.car->GetTakedownVictim(), c.takedown ? r.other.get() : nullptr);
    EXPECT_EQ(r.car->IsLaneChangeStarted(), c.bounced);
    if (c.takedown) {
      int32_t reason = 0;
      r.other->GetWreckReason(&reason);
      EXPECT_EQ(reason, kWreckPushed);
      // At 20 against 10 the expected lift is 10 * 0.001 + 5 = 5.01 m/s. In the case decided by
      // speed alone the cars are equally fast and the constant 5 remains.
      const float relative = c.carSpeed - 10.0f;
      EXPECT_NEAR(r.other->GetRigidBody()->GetBulletBody()->getLinearVelocity().z() - liftBefore,
                  relative * 0.001f + 5.0f, 1e-3f)
          << "Bullet lifts the victim by the impulse over its mass";
    }
  }
}

TEST(CarKnocks, AKnockedRacerRestsForThreeSecondsAndALaneChangerCostsTheHitValueOnce) {
  Racers r;
  r.link.params["TakedownDeltaKm"] = 20.0f;
  CarRaceLink::RacerRecordView& record = r.link.racers[r.other.get()];
  record.found = true;
  record.hitValue = 0.1f;
  r.car->SetKnocksRacers(true);
  // Uses up the rest time first; otherwise the first knock would be refused just as the second one
  // is meant to be.
  for (int i = 0; i < 151; ++i) r.other->Update();
  r.Place(*r.other, {-4, -10, 0}, 20.0f);
  // The hit value is charged for a racer that is changing lanes, so the other must be on its way
  // into the car's lane before the knock.
  ASSERT_TRUE(r.other->ChangeLane(0, 20.0f, true));
  // Both velocities are set again for each knock, because the first contact changes them. The
  // second knock thus has the same speed difference as the first, and only the recent hit can
  // refuse it.
  const auto knock = [&r]() {
    r.car->GetRigidBody()->SetLinearVelocity(Vec3::Forward * 20.0f);
    r.other->GetRigidBody()->SetLinearVelocity(Vec3::Forward * 10.0f);
    physics::PhysicsContactInfo contact = RacerContact(*r.car, *r.other, {-2, -10, 0});
    r.car->OnCollision(contact);
  };
  knock();
  // The hit value is a fraction of the speed: 100 less 0.1 of it is 90. A second charge would show
  // below as a speed under 90.
  EXPECT_FLOAT_EQ(r.car->GetBaseSpeed(), 90.0f) << "the knocker loses the racer's hit value";
  EXPECT_TRUE(r.link.racers[r.other.get()].hit);
  EXPECT_EQ(r.other->GetHitsLeft(), 0);
  knock();
  EXPECT_FLOAT_EQ(r.car->GetBaseSpeed(), 90.0f) << "only once";
  EXPECT_EQ(r.other->GetHitsLeft(), 0) << "a racer hit less than 3000 ms ago takes no further hit";
}

}  // namespace
}  // namespace kovo::cars
