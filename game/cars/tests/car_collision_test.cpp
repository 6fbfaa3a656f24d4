// Contacts built in code and handed to the car, wrecks and their listeners, invulnerability on
// both clocks, and the respawn and takedown impulse checked against Bullet's own body state.

#include <gtest/gtest.h>

#include <BulletDynamics/Dynamics/btRigidBody.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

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

using TestCarPtr = std::unique_ptr<test::TestCar>;

// The engine clock is installed as a plain function with no state of its own, so its time lives
// here. The value carries over between cases; each case sets it before it starts a timer.
int64_t fakeEngineMs = 0;
int64_t FakeEngineClock() { return fakeEngineMs; }

// Tests build a contact with Contact and hand it straight to OnCollision, so no solver step stands
// between the input and the check. The track is declared first because the constructor takes the
// wall's factory from it, and by member order it also outlives the link.
class CarCollisionTest : public ::testing::Test {
 protected:
  CarCollisionTest() : track({ChunkKind::kStraight, ChunkKind::kStraight}) {
    physics::PhysicsFactory* factory = track.level.GetPhysicsFactory();
    wall = factory->CreateRigidBody(factory->CreateShape(&track.groundShape, 25));
  }

  // A contact of the car's body with a partner body of surface flags.
  physics::PhysicsContactInfo Contact(TestCarPtr& car, int32_t flags, const Vec3& normal) {
    // Restitution and friction begin at 0.5, so a later 0.1 or 0 shows that the car rewrote the
    // contact, and an unchanged 0.5 that it left it alone. The flags go in here and not through
    // the shape, which lets one body stand for road, wall or ramp.
    physics::PhysicsContactInfo info;
    info.objectA = car->GetRigidBody();
    info.objectB = wall;
    info.materialA = kChassisMaterial;
    info.materialB = flags;
    info.normalOnB = normal;
    info.restitution = 0.5f;
    info.friction = 0.5f;
    return info;
  }

  FakeTrack track;
  test::RecordingRaceLink link;
  // A body of no entity, out of the world: the partner of the built contacts.
  physics::PhysicsRigidBody* wall = nullptr;
};

struct WallCase {
  const char* why;
  int32_t flags;
  bool drifting;
  bool laneChangeStarted;
  Vec3 normal;
  bool invulnerable;
  bool wrecked;
  int32_t reason;
  bool bounced;  // a lane change back was started
  float restitution, friction;
};

// Surface 25 lowers restitution from 0.5 to 0.1 and wrecks the car. A lane change under way turns
// the wreck into a bounce, and invulnerability stops the wreck but not the change to 0.1. Surface
// 22 while drifting sets both values to 0. Surfaces 0 and 0x400 | 3 leave the contact at 0.5.
TEST_F(CarCollisionTest, WallsBounceOrWreck) {
  const WallCase cases[] = {
      {"a wall hit straight wrecks", 25, false, false, {1, 0, 0}, false, true, kWreckCrash, false, 0.1f, 0.5f},
      {"a wall during a lane change bounces", 25, false, true, {0, 0.9f, 0}, false, false, 0, true, 0.1f, 0.5f},
      {"a wall while drifting wrecks, without restitution or friction", 22, true, false, {1, 0, 0}, false, true,
       kWreckCrash, false, 0.0f, 0.0f},
      {"invulnerable: no wreck", 25, false, false, {1, 0, 0}, true, false, 0, false, 0.1f, 0.5f},
      {"the road does nothing", 0, false, false, {0, 0, 1}, false, false, 0, false, 0.5f, 0.5f},
      {"a ramp surface does nothing", 0x400 | 3, false, false, {0, 0, 1}, false, false, 0, false, 0.5f, 0.5f},
  };
  for (const WallCase& c : cases) {
    SCOPED_TRACE(c.why);
    auto car = track.MakeCar(4);
    car->SetPlayer(true);
    car->SetAge(1000);
    car->Update();
    if (c.laneChangeStarted) {
      ASSERT_TRUE(car->ChangeLane(1, 20.0f, true));
    }
    car->SetDrifting(c.drifting);
    if (c.invulnerable) {
      car->StartInvulnerability(1000.0f);
      car->Update();
      // Set again because the extra Update may have changed the drift state; the contact has to
      // meet the value of the row.
      car->SetDrifting(c.drifting);
    }
    // Read after ChangeLane has already moved the target, so a difference further down comes from
    // OnCollision. From lane 4, direction 1 aims at lane 5; the bounce row needs that target to
    // move again, the other rows need it to stay.
    const int32_t targetBefore = car->GetTargetPosition().lane;
    physics::PhysicsContactInfo info = Contact(car, c.flags, c.normal);
    car->OnCollision(info);
    EXPECT_EQ(car->IsWrecked(), c.wrecked);
    // Starting at -1 shows that GetWreckReason writes a number even for a car that is not wrecked:
    // those rows expect 0.
    int32_t reason = -1;
    car->GetWreckReason(&reason);
    EXPECT_EQ(reason, c.reason);
    EXPECT_EQ(car->GetTargetPosition().lane != targetBefore, c.bounced);
    EXPECT_FLOAT_EQ(info.restitution, c.restitution);
    EXPECT_FLOAT_EQ(info.friction, c.friction);
  }
}

// Direction 1 from lane 4 aims at lane 5, so the target has left the start lane when the contact
// comes. Afterwards both the track position and the target must read 4, since a target left at 5
// would steer the car over again. The comparison with a one-entry list also rules out any second
// visual call.
TEST_F(CarCollisionTest, ALaneBarrierSendsTheCarBackToItsStartLane) {
  auto car = track.MakeCar(4);
  car->SetAge(1000);
  car->Update();
  ASSERT_TRUE(car->ChangeLane(1, 20.0f, true));
  car->AdvanceOnTrack(5.0f);
  physics::PhysicsContactInfo info = Contact(car, 17, {1, 0, 0});
  car->OnCollision(info);
  EXPECT_EQ(car->GetTrackPosition().lane, 4);
  EXPECT_EQ(car->GetTargetPosition().lane, 4);
  EXPECT_EQ(car->calls, std::vector<std::string>{"clear stunt path"});
}

// The first contact stores a request and its reason, and Update turns it into the wreck. In
// between comes surface 25, which would otherwise lower restitution to 0.1 and wreck the car; here
// 0.5 must stay and the reason must still be the flip.
TEST_F(CarCollisionTest, AFlippedCarIsWreckedOnTheNextUpdateAndLaterContactsAreIgnored) {
  auto car = track.MakeCar(4);
  car->SetRotation(Quaternion::FromAxisAngle(Vec3::Forward, 2.2f));
  ASSERT_TRUE(car->IsFlipped()) << "no wheel touches and the car's up is 126 degrees off";
  physics::PhysicsContactInfo ground = Contact(car, 0, {0, 0, 1});
  car->OnCollision(ground);
  EXPECT_TRUE(car->IsWreckRequested());
  EXPECT_FALSE(car->IsWrecked()) << "the request waits for the update";
  // This local hides the fixture's wall for the rest of the test, while Contact goes on using the
  // member as the partner body.
  physics::PhysicsContactInfo wall = Contact(car, 25, {1, 0, 0});
  car->OnCollision(wall);
  EXPECT_FLOAT_EQ(wall.restitution, 0.5f) << "a second contact in the frame of the request is ignored";
  int32_t reason = 0;
  car->GetWreckReason(&reason);
  EXPECT_EQ(reason, kWreckFlipped);
  car->Update();
  EXPECT_TRUE(car->IsWrecked());
}

// Records the events and can remove itself or another listener from inside OnWrecked.
class Listener : public RacerWreckListener {
 public:
  // Listeners share the caller's log by reference, which puts their entries in the order they were
  // told. The log has to be declared before them so that it outlives them.
  Listener(std::vector<std::string>& log, const char* name) : log_(log), name_(name) {}
  void OnWrecked(RacerEntity* racer, int32_t reason) override {
    // Written before any removal, so a listener that takes itself off the list still leaves the
    // entry for this call.
    log_.push_back(name_ + " wrecked " + std::to_string(reason));
    if (removeSelf) racer->RemoveWreckListener(this);
    if (removeOther != nullptr) racer->RemoveWreckListener(removeOther);
  }
  bool removeSelf = false;
  RacerWreckListener* removeOther = nullptr;

 private:
  std::vector<std::string>& log_;
  std::string name_;
};

// The second AddWreckListener of first must not count. On the wreck, first removes itself and
// second must still get its turn although the list shrank under the loop; second then removes
// third before its turn. When the wreck is reset only second is left, and its repeated removal of
// third finds nothing to remove.
TEST_F(CarCollisionTest, ListenersMayRemoveThemselvesAndOthersWhileTold) {
  auto car = track.MakeCar(4);
  std::vector<std::string> log;
  Listener first(log, "first"), second(log, "second"), third(log, "third");
  first.removeSelf = true;
  second.removeOther = &third;
  car->AddWreckListener(&first);
  car->AddWreckListener(&first);
  car->AddWreckListener(&second);
  car->AddWreckListener(&third);
  car->SetWrecked(true);
  EXPECT_EQ(log, (std::vector<std::string>{"first wrecked 0", "second wrecked 0"}))
      << "once each; the removed third is not told";
  log.clear();
  car->SetWrecked(true);
  EXPECT_TRUE(log.empty()) << "no change, no call";
  car->SetWrecked(false);
  EXPECT_EQ(log, std::vector<std::string>{"second wrecked 0"});
}

TEST_F(CarCollisionTest, WreckingStopsNitroAndRageAndIsHeardForEveryCar) {
  for (bool player : {true, false}) {
    SCOPED_TRACE(player ? "player" : "other car");
    auto car = track.MakeCar(4);
    car->SetPlayer(player);
    car->AddNitro(50.0f, false);
    car->StartNitro();
    car->StartRage();
    // Starting nitro and rage may have recorded calls of its own. The wreck sound is then searched
    // for rather than compared with the whole list, so other calls made by the wreck do not matter
    // here.
    link.calls.clear();
    car->SetWrecked(true);
    EXPECT_FALSE(car->IsNitroActive());
    EXPECT_FALSE(car->IsRageActive());
    const bool played = std::find(link.calls.begin(), link.calls.end(), "sound k_SND_Evt_Car_Wreck") != link.calls.end();
    EXPECT_TRUE(played);
    EXPECT_TRUE(car->GetBody()->GetWreckedMode());
  }
}

// The tutorials hear the player's car: every setting of its third state (a repeat and the reset of
// a wreck too) and each lane-change request that gets past the third state's fence.
TEST_F(CarCollisionTest, ThePlayersCarTellsTheTutorialsItsThirdStateAndLaneRequests) {
  using Lines = std::vector<std::string>;
  for (bool player : {true, false}) {
    SCOPED_TRACE(player ? "player" : "other car");
    auto car = track.MakeCar(4);
    car->SetPlayer(player);
    car->SetAge(1000);
    car->Update();
    link.tutorialNotices.clear();
    ASSERT_TRUE(car->ChangeLane(1, 20.0f, true));
    car->SetStateC(2);
    car->SetStateC(2);
    EXPECT_FALSE(car->ChangeLane(0, 20.0f, true)) << "the third state fences lane changes";
    car->SetWrecked(true);
    // The lane request is told first, then both settings of 2, though the second changes nothing.
    // The refused request for direction 0 leaves no line, and the wreck adds the reset to 0. The
    // other car goes through the same steps and tells nothing.
    const Lines told = player ? Lines{"lane request 1 20", "state 2", "state 2", "state 0"} : Lines{};
    EXPECT_EQ(link.tutorialNotices, told);
  }
}

TEST_F(CarCollisionTest, InvulnerabilityRunsOnEitherClockAndHoldsWhilePaused) {
  // The clock is static and so shared by all cars, which is why the test ends by setting it back
  // to nullptr.
  CarEntity::SetEngineClock(FakeEngineClock);
  struct Case {
    const char* why;
    bool engineClock;
    bool paused;
    int64_t advanceMs;
    bool invulnerable;
  } const cases[] = {
      {"game clock, within the time", false, false, 999, true},
      {"game clock, at the end", false, false, 1000, false},
      {"engine clock, within the time", true, false, 999, true},
      {"engine clock, at the end", true, false, 1000, false},
      {"paused, the time stands", false, true, 5000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    auto car = track.MakeCar(4);
    track.application.SetGameClockMs(10000);
    fakeEngineMs = 50000;
    // The clock is chosen before the start, so the start time and the later reading come from the
    // same one. The two begin 40000 ms apart: a start at 10000 on the game clock read against
    // 50999 on the engine clock would look like 40999 ms and end the protection at once.
    car->SetInvulnerabilityClock(c.engineClock);
    car->StartInvulnerability(1000.0f);
    car->SetInvulnerabilityPaused(c.paused);
    track.application.SetGameClockMs(10000 + static_cast<uint64_t>(c.advanceMs));
    fakeEngineMs = 50000 + c.advanceMs;
    EXPECT_EQ(car->IsInvulnerable(), c.invulnerable);
    car->SetWrecked(true);
    EXPECT_EQ(car->IsWrecked(), !c.invulnerable) << "no wreck while invulnerable";
    if (car->IsWrecked()) {
      EXPECT_FALSE(car->IsInvulnerable()) << "a wrecked car is never invulnerable";
    }
  }
  CarEntity::SetEngineClock(nullptr);
}

// The run under throttle and the added spin give the body motion that Respawn has to replace. 90
// km/h divided by 3.6 is 25, and forward is -y, hence -25. The velocities are read from Bullet's
// body itself, so a value held only in the wrapper would not pass.
TEST_F(CarCollisionTest, RespawnGivesBulletTheLaneVelocityAndNoSpin) {
  auto car = track.MakeCar(4);
  car->SetThrottleInput(1.0f);
  track.Run(*car, 50);
  car->GetRigidBody()->SetAngularVelocity({0.3f, -0.2f, 1.0f});
  car->Respawn({FakeTrack::LaneX(4), -40.0f, FakeTrack::kRestHeight}, 90.0f, 2000);
  const btRigidBody* bullet = car->GetRigidBody()->GetBulletBody();
  const btVector3 v = bullet->getLinearVelocity();
  const btVector3 w = bullet->getAngularVelocity();
  EXPECT_NEAR(v.x(), 0.0f, 1e-4f);
  EXPECT_NEAR(v.y(), -25.0f, 1e-4f) << "the lane's forward axis times 90 km/h";
  EXPECT_NEAR(v.z(), 0.0f, 1e-4f);
  EXPECT_EQ(w.length(), 0.0f);
  EXPECT_TRUE(car->IsInvulnerable());
  EXPECT_FLOAT_EQ(car->GetLaneChangeProgress(), 0.0f);
  EXPECT_EQ(car->GetYawStabiliserTimer(), 0);
}

TEST_F(CarCollisionTest, RespawnSwitchesTheCarsChunkBackOn) {
  auto car = track.MakeCar(4);
  TrackChunk* chunk = track.chunks[static_cast<size_t>(car->GetTrackPosition().chunk)];
  chunk->SetEnabled(false);
  ASSERT_FALSE(chunk->HasFlag(orlet::DataEntity::FlagEnabled));
  car->Respawn({FakeTrack::LaneX(4), -40.0f, FakeTrack::kRestHeight}, 90.0f, 2000);
  EXPECT_TRUE(chunk->HasFlag(orlet::DataEntity::FlagEnabled));
}

// The expected change is a velocity, so the victim's mass has dropped out of it. A relative speed
// of 0 still gives 5, 10 gives 5.01 and 2500 gives 7.5. The same car is hit three times and its
// speed adds up, so each step compares with the speed just before it.
TEST_F(CarCollisionTest, ATakedownLiftsTheVictimByTheImpulseOverItsMass) {
  auto victim = track.MakeCar(5);
  const btRigidBody* bullet = victim->GetRigidBody()->GetBulletBody();
  for (float relativeSpeed : {0.0f, 10.0f, 2500.0f}) {
    SCOPED_TRACE(relativeSpeed);
    const float before = bullet->getLinearVelocity().z();
    victim->ApplyImpulseUp(relativeSpeed);
    EXPECT_NEAR(bullet->getLinearVelocity().z() - before, relativeSpeed * 0.001f + 5.0f, 1e-3f);
  }
}

}  // namespace
}  // namespace kovo::cars

namespace kovo::cars {
namespace {

TEST(CarVoices, TakedownOnTheThirdWithin3000Ms) {
  FakeTrack track({ChunkKind::kStraight});
  ASSERT_TRUE(track.loaded);
  test::RecordingRaceLink link;
  auto car = track.MakeCar(4);
  car->SetPlayer(true);
  struct Step {
    int framesBefore;  // 20 ms updates before the takedown
    bool voice;
  };
  // The first three calls come at 0, 1000 and 2000 ms, and the third speaks. That ends the count:
  // the next call, 200 ms later, is a first one again. After the 3200 ms gap counting restarts, so
  // the call that follows is the second and stays silent, and the last one is the third.
  const Step script[] = {{0, false}, {50, false}, {50, true},    // three within 3000 ms of each other
                         {10, false}, {160, false}, {10, false}, {10, true}};  // a gap of 3200 ms restarts
  for (const Step& s : script) {
    for (int i = 0; i < s.framesBefore; ++i) car->Update();
    // Cleared after the updates, which are what moves time on, so that a sound made by an update
    // is not taken for the voice.
    link.calls.clear();
    car->PlayTakedownVoice();
    EXPECT_EQ(link.calls.size() == 1 && link.calls[0] == "voice takedown", s.voice);
  }
}

// The loop stops at the first call that plays, and the list must then hold just that one line. In
// the second row the fourth draw is as high as the three before it, so the fourth call has to play
// because of the count and not the draw.
TEST(CarVoices, DestroyAtTheLatestOnTheFourthCall) {
  FakeTrack track({ChunkKind::kStraight});
  ASSERT_TRUE(track.loaded);
  struct Case {
    const char* why;
    std::vector<uint32_t> draws;
    int callOfTheLine;  // 1-based
  } const cases[] = {
      {"a low draw plays at once", {10}, 1},
      {"high draws miss three times, the fourth call plays", {99, 99, 99, 99}, 4},
      {"a low draw after a miss", {99, 20}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    test::RecordingRaceLink link;
    link.randoms = c.draws;
    auto car = track.MakeCar(4);
    car->SetPlayer(true);
    int played = 0;
    for (int call = 1; call <= 4 && played == 0; ++call) {
      car->PlayDestroyVoice();
      if (!link.calls.empty()) played = call;
    }
    EXPECT_EQ(played, c.callOfTheLine);
    EXPECT_EQ(link.calls, std::vector<std::string>{"voice destroy"});
  }
}

// Whether the last line still plays is the audio device's to say: the race's draws are the same
// either way.
TEST(CarVoices, DestroyDrawsAlikeWhetherTheLastLineStillPlays) {
  FakeTrack track({ChunkKind::kStraight});
  ASSERT_TRUE(track.loaded);
  for (const bool playing : {false, true}) {
    SCOPED_TRACE(playing ? "the line still plays" : "the line has ended");
    test::RecordingRaceLink link;
    link.randoms = {10};
    auto car = track.MakeCar(4);
    car->SetPlayer(true);
    car->PlayDestroyVoice();
    link.soundsPlaying = playing;
    car->PlayDestroyVoice();
    // Two calls must take two draws, even when the second stays silent because the first line
    // still plays. Skipping the draw in that case would shift the random numbers for whatever
    // draws next.
    EXPECT_EQ(link.randomIndex, 2u);
    EXPECT_EQ(link.calls.size(), playing ? 1u : 2u);
  }
}

}  // namespace
}  // namespace kovo::cars

namespace kovo::cars {
namespace {

// A traffic car of the level's "TrafficCar" records that moves.
class MovingTraffic : public GameEntity {
 public:
  using GameEntity::GameEntity;
  // The test gives the traffic body no velocity, so this override is where a row's speed enters
  // the collision.
  Vec3 GetVelocity() const override { return velocity; }
  Vec3 velocity;
};

// The two lists are compared whole, so both the calls and their order are part of a row. The last
// two fields have defaults, which lets rows without a roll or a flash end at baseSpeed.
struct TrafficCase {
  const char* why;
  CarRaceLink::TrafficTraits traits;
  Vec3 trafficVelocity;
  Vec3 contactLocal;  // in the traffic car's frame
  bool rage, microPause;
  Vec3 trafficOffset;  // from the car
  bool wrecked;
  std::vector<std::string> calls;
  std::vector<std::string> visuals;
  float baseSpeed;
  float rollDegrees = 0.0f;  // the car turned about its forward axis just before the contact
  bool flash = false;        // the hit flash starts
};

TEST_F(CarCollisionTest, TrafficHitsFromEverySide) {
  CarRaceLink::TrafficTraits breakable;
  // A rear hit takes this share of the base speed: 100 * (1 - 0.3) = 70, the number in the two
  // rear rows.
  breakable.rearSlow = 0.3f;
  CarRaceLink::TrafficTraits truck;
  truck.unbreakable = true;
  CarRaceLink::TrafficTraits landableTruck = truck;
  landableTruck.landable = true;
  CarRaceLink::TrafficTraits hit = breakable;
  hit.alreadyHit = true;
  // The car drives at -20 along y, so forward is -y. Traffic at +20 comes towards it and traffic
  // at -10 is slower and gets caught. With the traffic car 3 units ahead, a contact at y = 2 is on
  // its rear and one at y = -2 on its front.
  const Vec3 oncoming{0, 20, 0}, ahead{0, -10, 0}, ahead3{0, -3, 0};
  // Contacts at 1.75 and 1.65 lie on either side of 0.85 of the length, which makes that length
  // about 2. For a truck the limit is 0.9, about 1.8, so the same 1.75 is still its side. The sign
  // of x picks the first or second takedown. A truck hit at y = 2.5 wrecks the car when it is
  // ahead, but counts as a landing when it is landable and 2 units below.
  const TrafficCase cases[] = {
      {"head-on wrecks", breakable, oncoming, {0, -2, 0}, false, false, ahead3, true,
       {"damager on", "sound k_SND_Evt_Car_Wreck", "score combo 2"}, {}, 100.0f},
      {"head-on in rage is a heavy crash", breakable, oncoming, {0, -2, 0}, true, false, ahead3, false,
       {"damager on", "sound ev_crash_heavy"}, {}, 100.0f},
      {"from behind: a speed loss", breakable, ahead, {0, 2, 0}, false, false, ahead3, false,
       {"damager on", "score combo 2", "hud CarHit 1", "sound ev_crash_heavy"}, {}, 70.0f, 0.0f, true},
      {"just past 0.85 of the length is the rear", breakable, ahead, {-1, 1.75f, 0}, false, false, ahead3, false,
       {"damager on", "score combo 2", "hud CarHit 1", "sound ev_crash_heavy"}, {}, 70.0f, 0.0f, true},
      {"just within 0.85 of the length is the side", breakable, ahead, {-1, 1.65f, 0}, false, false, ahead3, false,
       {"damager on", "score takedown 6", "sound k_SND_Evt_Takedown_Crash", "shake -10 10 5 500"},
       {"takedown first"}, 100.0f},
      {"a truck's side reaches 0.9 of its length", truck, ahead, {1, 1.75f, 0}, false, false, ahead3, false,
       {"damager on", "sound k_SND_Evt_No_Takedown_Coll"}, {}, 100.0f},
      {"the first side is a takedown", breakable, ahead, {-1, 0, 0}, false, false, ahead3, false,
       {"damager on", "score takedown 6", "sound k_SND_Evt_Takedown_Crash", "shake -10 10 5 500"},
       {"takedown first"}, 100.0f},
      {"the second side shakes harder", breakable, ahead, {1, 0, 0}, false, false, ahead3, false,
       {"damager on", "score takedown 7", "sound k_SND_Evt_Takedown_Crash", "shake -10 10 10 500"},
       {"takedown second"}, 100.0f},
      {"the micro pause when it is on", breakable, ahead, {1, 0, 0}, false, true, ahead3, false,
       {"micro pause", "damager on", "score takedown 7", "sound k_SND_Evt_Takedown_Crash", "shake -10 10 10 500"},
       {"takedown second"}, 100.0f},
      {"a truck from the side bounces the car", truck, ahead, {1, 0, 0}, false, false, ahead3, false,
       {"damager on", "sound k_SND_Evt_No_Takedown_Coll"}, {}, 100.0f},
      {"a truck from behind wrecks", truck, ahead, {0, 2.5f, 0}, false, false, ahead3, true,
       {"damager on", "sound k_SND_Evt_Car_Wreck", "score combo 2"}, {}, 100.0f},
      {"landing on a landable truck", landableTruck, ahead, {0, 2.5f, 0}, false, false, {0, 0, -2}, false,
       {"damager on"}, {"landed"}, 100.0f},
      {"a car rolled far over lands by the ground's normal, not its own up axis", landableTruck, ahead,
       {0, 2.5f, 0}, false, false, {0, 0, -2}, false, {"damager on"}, {"landed"}, 100.0f, 80.0f},
      {"a traffic car already hit is ignored", hit, oncoming, {0, -2, 0}, false, false, ahead3, false, {}, {},
       100.0f},
  };
  const orlet::RecordClass* trafficClass = track.records.Find("traffic")->GetRecordClass();
  for (const TrafficCase& c : cases) {
    SCOPED_TRACE(c.why);
    link.traffic = c.traits;
    // The link is shared by the rows, so the switch is written for each of them; otherwise the
    // micro pause row would leave it on for the rows after it.
    link.params["Takedown_EnableMicroPause"] = c.microPause ? 1.0f : 0.0f;
    auto car = track.MakeCar(4);
    car->SetPlayer(true);
    car->SetAge(1000);
    car->Update();
    car->GetRigidBody()->SetLinearVelocity({0, -20, 0});
    if (c.rage) car->StartRage();
    if (c.rollDegrees != 0.0f) car->SetRotation(Quaternion::FromAxisAngle(Vec3::Forward, c.rollDegrees * 3.14159265f / 180.0f));
    MovingTraffic traffic(trafficClass);
    traffic.velocity = c.trafficVelocity;
    traffic.SetPosition(car->GetPosition() + c.trafficOffset);
    auto* body = track.level.GetPhysicsFactory()->CreateRigidBody(
        track.level.GetPhysicsFactory()->CreateShape(&track.groundShape, 0));
    // Stored as a GameEntity pointer, so that code reading the user data back as a GameEntity gets
    // a matching address. The traffic object lives on the stack for one row, and the contact is
    // handled before it goes.
    body->SetUserData(static_cast<GameEntity*>(&traffic));
    physics::PhysicsContactInfo info;
    info.objectA = car->GetRigidBody();
    info.objectB = body;
    info.materialA = kPlayerChassisMaterial;
    info.materialB = kChassisMaterial;
    // The traffic car is not turned, so its local contact point only needs its position added.
    info.positionOnA = traffic.GetPosition() + c.contactLocal;
    // Both logs are emptied after Update and StartRage, right before the contact, because the
    // checks compare them whole.
    link.calls.clear();
    car->calls.clear();
    car->OnCollision(info);
    EXPECT_EQ(car->IsWrecked(), c.wrecked);
    EXPECT_EQ(link.calls, c.calls);
    EXPECT_EQ(car->calls, c.visuals);
    EXPECT_FLOAT_EQ(car->GetBaseSpeed(), c.baseSpeed);
    EXPECT_EQ(car->GetHitFlash().to, c.flash ? 1.0f : 0.0f);
    EXPECT_EQ(car->GetHitFlash().duration, c.flash ? 1000 : 0);
  }
}

}  // namespace
}  // namespace kovo::cars
