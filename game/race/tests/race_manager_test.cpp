/*
 * Runs a race manager against cars with real Bullet bodies and checks what happens to them frame
 * by frame. A typical test builds cars and controllers, adds them as racers, calls Reset, sets
 * scripted hook values such as speed, health or armed stunt, and advances in 20 ms steps. The
 * outcome is then read from the car, the racer record or the list of recorded hook calls. Where
 * physics matters, a test steps the world and the wheels itself before the manager, so that the
 * manager sees fresh contacts. Row tables drive the airborne, wreck and gesture cases, with a new
 * fixture per row. The end of the code covers the ring-buffer graph and the takedown slow motion,
 * which work without a manager step.
 */
#include "game/race/race_manager.h"

#include <gtest/gtest.h>

#include <cmath>

#include <btBulletDynamicsCommon.h>

#include "engine/ext/physics_object.h"
#include "game/app/input_map.h"
#include "game/cars/boss_input.h"
#include "game/cars/drive_modules.h"
#include "game/race/entity_ref_list.h"
#include "game/race/game_scoring.h"
#include "game/race/race_set_pieces.h"
#include "game/race/takedown_slow_motion.h"
#include "game/race/score_keeper.h"
#include "game/race/tests/race_fixture.h"
#include "game/race/tests/recording_score_services.h"
#include "game/race/traffic_car.h"

namespace race_test {
namespace {

using kovo::math::Quaternion;

// GoogleTest builds a new object of this class for each test, so queued respawns, hook values and
// recorded calls do not carry over from one test to the next.
class RaceManagerTest : public ::testing::Test {
 protected:
  RaceFixture f;
};

// The opponent goes in first, so the player racer sits at index 1. That separates "first racer"
// from "first racer with a player controller", which is the one the manager reports as the player.
TEST_F(RaceManagerTest, AddAndRemoveKeepOrderPlayerAndFlags) {
  auto ai = f.MakeSettledCar(3);
  auto first = f.MakeSettledCar(4);
  auto second = f.MakeSettledCar(5);
  auto aiController = f.MakeAiController();
  auto firstController = f.MakePlayerController();
  auto secondController = f.MakePlayerController();
  RaceManager& m = *f.manager;

  // A null car or a null controller is refused and leaves no record behind, which is why the count
  // below is 3 after five calls.
  EXPECT_EQ(m.AddRacer(nullptr, aiController.get()), nullptr);
  EXPECT_EQ(m.AddRacer(ai.get(), nullptr), nullptr);
  Racer* aiRacer = m.AddRacer(ai.get(), aiController.get());
  Racer* firstRacer = m.AddRacer(first.get(), firstController.get());
  Racer* secondRacer = m.AddRacer(second.get(), secondController.get());
  ASSERT_EQ(m.GetRacerCount(), 3u);
  EXPECT_EQ(m.GetPlayerRacer(), firstRacer) << "a second player controller does not take over";
  EXPECT_EQ(m.GetPlayerCar(), first.get());
  EXPECT_EQ(m.GetRacer(0), aiRacer);
  EXPECT_EQ(m.GetRacer(2), secondRacer);
  // With three racers the valid indices are 0 to 2, so 3 is the first one past the end. Both
  // out-of-range sides give null.
  EXPECT_EQ(m.GetRacer(3), nullptr);
  EXPECT_EQ(m.GetRacer(-1), nullptr);
  EXPECT_EQ(m.GetLastRacer(), secondRacer);
  EXPECT_EQ(m.FindRacerByCar(second.get()), secondRacer);
  EXPECT_FALSE(ai->IsPlayer());
  // The player mark on a car follows its controller's kind, not its role as the player racer: both
  // cars with player controllers carry it, though GetPlayerRacer returns just one of them.
  EXPECT_TRUE(first->IsPlayer());
  EXPECT_TRUE(second->IsPlayer());
  EXPECT_EQ(aiController->GetRacer(), ai.get());
  EXPECT_EQ(secondRacer->index, 2);
  EXPECT_FLOAT_EQ(aiRacer->steerGraph.x, 10.0f);
  EXPECT_FLOAT_EQ(secondRacer->throttleGraph.x, 420.0f);
  EXPECT_FLOAT_EQ(secondRacer->throttleGraph.y, 620.0f);
  EXPECT_EQ(secondRacer->steerGraph.format, "steer %0.2f");

  // Racers are removed by car pointer. Player and opponent are treated differently afterwards: the
  // player's car stays enabled, the opponent's is disabled.
  m.RemoveRacer(first.get());
  EXPECT_EQ(m.GetPlayerRacer(), secondRacer) << "the first remaining player racer is promoted";
  EXPECT_EQ(firstController->GetRacer(), nullptr) << "the controller no longer holds the removed car";
  EXPECT_TRUE(first->HasFlag(orlet::DataEntity::FlagEnabled)) << "the player's car stays active";

  m.RemoveRacer(ai.get());
  EXPECT_FALSE(ai->HasFlag(orlet::DataEntity::FlagEnabled)) << "a removed opponent's car is deactivated";
  EXPECT_EQ(m.GetRacerCount(), 1u);
  m.RemoveRacer(second.get());
  // With the list empty, both lookups must return null, not a pointer to a record that has gone.
  EXPECT_EQ(m.GetPlayerRacer(), nullptr);
  EXPECT_EQ(m.GetLastRacer(), nullptr);
}

// Queue entries refer to racer records, so removing a racer must also take its entry out, or the
// next step would work on a freed record.
TEST_F(RaceManagerTest, RemovedRacerLeavesTheRespawnQueue) {
  auto player = f.MakeSettledCar(4);
  auto playerController = f.MakePlayerController();
  RaceManager& m = *f.manager;
  m.AddRacer(player.get(), playerController.get());
  CarEntity* ai = m.SpawnAIRacer(kovo::String("car"), kovo::String("paint"), kovo::String("police"), nullptr,
                                 Vec3{0, -50, 0}, Vec3{0, -1, 0}, 1);
  ASSERT_NE(ai, nullptr);
  Racer* aiRacer = m.FindRacerByCar(ai);
  m.RequestRespawn(aiRacer);
  // This request names a different racer from the first, so a count of 1 shows that the queue
  // takes one entry in total, not one per racer. The opponent, which asked first, keeps the place.
  m.RequestRespawn(m.GetPlayerRacer());
  EXPECT_EQ(m.GetQueuedRespawnCount(), 1u) << "a second request while one is queued is ignored";
  EXPECT_TRUE(m.IsRespawnQueued(aiRacer));
  // The manager owns the spawned car and controller: removal frees them and the queue forgets
  // the record (ASan reports a use after free otherwise).
  m.RemoveRacer(ai);
  EXPECT_EQ(m.GetQueuedRespawnCount(), 0u);
  // The reset and the two steps run the manager after the removal, which is when a leftover queue
  // entry would be used.
  m.Reset();
  f.Steps(2);
  EXPECT_EQ(m.GetRacerCount(), 1u);
  // Another spawned racer stays listed and is freed with the manager (LeakSanitizer).
  EXPECT_NE(m.SpawnAIRacer(kovo::String("car"), kovo::String("paint"), kovo::String("police2"), nullptr,
                           Vec3{0, -60, 0}, Vec3{0, -1, 0}, 1),
            nullptr);
  // With no way to make a car, spawning returns null to the caller, so callers have to check the
  // result.
  f.hooks.makeCar = nullptr;
  EXPECT_EQ(m.SpawnAIRacer(kovo::String("none"), kovo::String(), kovo::String("x"), nullptr, Vec3{}, Vec3{0, -1, 0}, 1),
            nullptr);
}

TEST_F(RaceManagerTest, SpawnedRacerIsPlacedBehindItsPointFacingItsDirection) {
  CarEntity* ai = f.manager->SpawnAIRacer(kovo::String("car"), kovo::String("paint"), kovo::String("police"), nullptr,
                                          Vec3{0, -50, 0}, Vec3{0, -1, 0}, 1);
  ASSERT_NE(ai, nullptr);
  EXPECT_EQ(ai->GetName(), kovo::String("police"));
  const Vec3 position = ai->GetPosition();
  // The direction is -y, so behind means a larger y: -50 + 5 = -45.
  EXPECT_NEAR(position.y, -45.0f, 1e-4f) << "5 m behind the point";
  // The point has z = 0; the car is put 0.1 higher, the same lift that PlaceCar gives.
  EXPECT_NEAR(position.z, 0.1f, 1e-4f);
  EXPECT_FALSE(ai->IsPlayer());
}

// When an airborne, flipped or slow car is wrecked, queued or respawned.
struct AirRow {
  // Becomes the suffix of the generated test name, so it has to be unique within the table and
  // made of letters, digits or underscores.
  const char* name;
  int32_t motionState;
  bool flipped;
  // Air time the car already has before the single step. The rows use 2000, which is still
  // accepted, and 2001, which is past the limit.
  float airTimeMs;
  // Expected result: the car waits in the respawn queue. In these rows a car is queued or wrecked
  // or neither, but not both.
  bool queued;
  bool wrecked;
};

class AirborneTest : public ::testing::TestWithParam<AirRow> {};

// Sets up one car in the air, runs a single step and checks which of the three outcomes follows:
// queued for respawn, wrecked, or left flying with a growing air time.
TEST_P(AirborneTest, CarInTheAir) {
  const AirRow& row = GetParam();
  RaceFixture f;
  auto car = f.track.MakeCar(4);
  car->SetPosition({0, -10, 30});  // high above the road: no wheel touches
  // Half a turn about the forward axis puts the roof down while the car still points along the
  // road.
  if (row.flipped) car->SetRotation(Quaternion::FromAxisAngle(Vec3::Forward, 3.14159265f));
  auto controller = f.MakePlayerController();
  Racer* racer = f.manager->AddRacer(car.get(), controller.get());
  f.manager->Reset();
  // State and air time are set after Reset, so the step starts from exactly the row's values.
  car->SetMotionState(row.motionState);
  car->SetOnAir(row.airTimeMs);
  f.Steps(1);
  EXPECT_EQ(f.manager->IsRespawnQueued(racer), row.queued);
  EXPECT_EQ(car->IsWrecked(), row.wrecked);
  if (!row.queued && !row.wrecked) {
    // The limit is tested on the air time from before this step. In the atLimit row 2000 is not
    // past the limit, so the car flies on and ends at 2020, which the next step would judge.
    EXPECT_FLOAT_EQ(car->GetOnAir(), row.airTimeMs + 20.0f) << "the air time grows";
  }
}

// The 2001 ms rows differ in motion state or attitude alone: state 3 is exempt, states 0, 9 and 15
// are queued, and an upside-down car is wrecked instead of queued.
INSTANTIATE_TEST_SUITE_P(
    Rows, AirborneTest,
    ::testing::Values(AirRow{"state0", 0, false, 2001.0f, true, false}, AirRow{"state3exempt", 3, false, 2001.0f, false, false},
                      AirRow{"state9", 9, false, 2001.0f, true, false}, AirRow{"state15", 15, false, 2001.0f, true, false},
                      AirRow{"atLimit", 0, false, 2000.0f, false, false},
                      AirRow{"upsideDownWrecks", 0, true, 2001.0f, false, true}),
    [](const ::testing::TestParamInfo<AirRow>& info) { return std::string(info.param.name); });

// The car is airborne as well as upside down, but 51 steps are 1020 ms, about half the 2000 ms air
// limit, so it is the upside-down time that wrecks it here.
TEST_F(RaceManagerTest, UpsideDownTooLongWrecks) {
  auto car = f.track.MakeCar(4);
  car->SetPosition({0, -10, 30});
  car->SetRotation(Quaternion::FromAxisAngle(Vec3::Forward, 3.14159265f));
  auto controller = f.MakePlayerController();
  Racer* racer = f.manager->AddRacer(car.get(), controller.get());
  f.manager->Reset();
  f.Steps(50);  // 1000 ms: not past the limit yet
  EXPECT_FALSE(car->IsWrecked());
  EXPECT_EQ(racer->corruptedTimeMs, 1000u);
  // Step 51 takes the time past 1000 ms. The counter goes back to 0 along with the wreck, so a
  // later spell upside down starts from nothing.
  f.Steps(1);
  EXPECT_TRUE(car->IsWrecked());
  EXPECT_EQ(racer->corruptedTimeMs, 0u);
}

// The wrecked and stopped checks over 20 ms steps.
struct WreckRow {
  const char* name;
  // This field and the next three are conditions that hold back a respawn. The table sets at most
  // one per row, so a failing row points at a single cause.
  bool busted;
  bool missionEnded;
  // The controller is disabled and the speed is left at the hook's own value, where the other rows
  // report 100.
  bool held;
  bool stopped;
  bool respawnedAfterWait;
};

class WreckTest : public ::testing::TestWithParam<WreckRow> {};

// The wait is found by counting steps. Step 16 tests 300 ms and does not queue, step 17 tests 320
// ms and does, and step 18 carries out the queued respawn. Changing the step length or the order
// of test and count shifts these numbers.
TEST_P(WreckTest, WreckedCarWaitsThenRespawns) {
  const WreckRow& row = GetParam();
  RaceFixture f;
  auto car = f.MakeSettledCar(4);
  auto controller = f.MakePlayerController();
  Racer* racer = f.manager->AddRacer(car.get(), controller.get());
  f.manager->Reset();
  if (!row.held) f.hooks.speeds[car.get()] = 100.0f;
  f.hooks.busted = row.busted;
  f.hooks.missionEnded = row.missionEnded;
  if (row.held) controller->SetEnabled(false);  // a disabled controller holds its car
  f.manager->SetCarStopped(car.get(), row.stopped);
  car->SetWrecked(true);
  f.Steps(16);  // 320 ms counted, the queue is tested before the count grows
  EXPECT_FALSE(f.manager->IsRespawnQueued(racer));
  f.Steps(1);
  EXPECT_EQ(f.manager->IsRespawnQueued(racer), row.respawnedAfterWait);
  f.Steps(1);
  // The respawn clears the wrecked flag; a car held back by its row's condition stays wrecked.
  EXPECT_EQ(car->IsWrecked(), !row.respawnedAfterWait);
  if (row.respawnedAfterWait) {
    // The count restarted in the course of the respawn and one 20 ms step has been added since.
    // Without the restart it would stand at 340 or more.
    EXPECT_EQ(racer->wreckedTimeMs, 20u);
    EXPECT_EQ(f.raceTrack.playerRespawns, 1);
    // Respawning the player's car also asks for the camera to return. Other calls may be recorded
    // too, so the list is searched, not compared whole.
    EXPECT_NE(std::find(f.hooks.calls.begin(), f.hooks.calls.end(), "camera back"), f.hooks.calls.end());
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, WreckTest,
                         ::testing::Values(WreckRow{"plain", false, false, false, false, true},
                                           WreckRow{"busted", true, false, false, false, false},
                                           WreckRow{"missionEnded", false, true, false, false, false},
                                           WreckRow{"held", false, false, true, false, false},
                                           WreckRow{"stopped", false, false, false, true, false}),
                         [](const ::testing::TestParamInfo<WreckRow>& info) { return std::string(info.param.name); });

// The three slow spells add up to 2700 ms, well past the 1000 ms limit, so a timer that merely
// paused at speed would respawn the car. It has to go back to 0.
TEST_F(RaceManagerTest, StallTimerRestartsAtSpeed) {
  auto car = f.MakeSettledCar(4);
  auto controller = f.MakePlayerController();
  Racer* racer = f.manager->AddRacer(car.get(), controller.get());
  f.manager->Reset();
  // Slow spells of 900 ms separated by a step at speed never reach the 1000 ms limit.
  for (int spell = 0; spell < 3; ++spell) {
    f.hooks.speeds[car.get()] = 1.0f;
    // 45 steps of 20 ms make 900 ms, one tenth short of the limit.
    f.Steps(45);
    f.hooks.speeds[car.get()] = 50.0f;
    f.Steps(1);
    EXPECT_EQ(racer->slowTimeMs, 0u);
  }
  EXPECT_EQ(f.raceTrack.playerRespawns, 0);
  // One long spell respawns the car at once, and the count starts over.
  f.hooks.speeds[car.get()] = 1.0f;
  // 52 steps make 1040 ms, enough to pass the limit once. The count left over is small because it
  // began again at the respawn.
  f.Steps(52);
  EXPECT_EQ(f.raceTrack.playerRespawns, 1);
  EXPECT_LT(racer->slowTimeMs, 100u);
}

// The stalled car is the second one with a player controller, so it is not the player racer. The
// first car is kept at speed so that just one of the two timers runs.
TEST_F(RaceManagerTest, StalledSecondPlayerRacerRespawnsOnce) {
  auto player = f.MakeSettledCar(4);
  auto other = f.MakeSettledCar(2);
  auto playerController = f.MakePlayerController();
  auto otherController = f.MakePlayerController();
  f.manager->AddRacer(player.get(), playerController.get());
  Racer* second = f.manager->AddRacer(other.get(), otherController.get());
  f.manager->Reset();
  f.hooks.speeds[player.get()] = 50.0f;
  f.hooks.speeds[other.get()] = 0.0f;
  f.Steps(52);
  const Vec3 placed = other->GetPosition();
  EXPECT_NEAR(placed.z, second->lastSafePosition.z + 0.1f, 1e-4f) << "respawned where it stood";
  // 52 steps would have counted 1040 ms; 20 means a single step has been counted since the
  // respawn.
  EXPECT_EQ(second->slowTimeMs, 20u) << "its respawn restarted the count";
  // Ten more steps add 200 ms, far below the limit, so the car must stay put. If the count had not
  // restarted, it would be put back again on each of them.
  f.Steps(10);
  EXPECT_EQ(other->GetPosition(), placed) << "not respawned again at every step";
}

// Walks one car through three sources for a respawn place: points on its chunk, no points at all,
// and a chunk index that the sequencer does not hold.
TEST_F(RaceManagerTest, RespawnOnTheNearestPointAndLane) {
  auto car = f.MakeSettledCar(4, 30.0f);
  auto controller = f.MakePlayerController();
  Racer* racer = f.manager->AddRacer(car.get(), controller.get());
  f.manager->Reset();
  f.hooks.speeds[car.get()] = 50.0f;
  f.Steps(1);
  const Vec3 safe = racer->lastSafePosition;
  const float lane6 = kovo::cars::test::FakeTrack::LaneX(6);
  // Two of the three points are equal. The one at y = -40 is chosen over the one at -200, and the
  // tie between the duplicates does no harm.
  f.raceTrack.points[0] = {Vec3{lane6, -200, 0}, Vec3{lane6, -40, 0}, Vec3{lane6, -40, 0}};
  // Traffic on the respawn lane goes; traffic elsewhere stays.
  EntityRefList refs;
  f.manager->SetEntityRefList(&refs);
  auto* onLane = new TrafficCar(nullptr);
  // The respawn point lies on lane 6, so this car is in the way although the racer itself started
  // on lane 4.
  onLane->SetLane(6);
  auto* elsewhere = new TrafficCar(nullptr);
  elsewhere->SetLane(5);
  refs.Add(onLane, EntityRefList::kListOnly);
  refs.Add(elsewhere, EntityRefList::kListOnly);
  f.manager->RespawnRacer(racer);
  EXPECT_EQ(refs.GetEntries(), (std::vector<GameEntity*>{elsewhere}));
  // The list is local to this test while the manager belongs to the fixture and outlives it, so
  // the manager must let go of the list before the test ends.
  f.manager->SetEntityRefList(nullptr);
  EXPECT_EQ(car->GetTrackPosition().lane, 6);
  // Current and target lane are set together; if they differed, the car would set off on a lane
  // change right after the respawn.
  EXPECT_EQ(car->GetTargetPosition().lane, 6);
  EXPECT_NEAR(car->GetPosition().y, -40.0f, 1e-4f);
  EXPECT_NEAR(car->GetPosition().z, 0.1f, 1e-4f);
  EXPECT_FALSE(racer->respawned);

  // Without respawn points the car goes back to its last safe position on its own lanes.
  f.raceTrack.points.clear();
  // The safe position was recorded by the step near the start of the test, before the first
  // respawn, while lane 6 is what that respawn left behind. The height of the road comes from the
  // former and the lane from the latter.
  f.manager->RespawnRacer(racer);
  EXPECT_NEAR(car->GetPosition().y, safe.y, 1e-4f);
  EXPECT_EQ(car->GetTrackPosition().lane, 6);

  // A chunk the sequencer does not hold (and its points) is never read; 8 never becomes a lane.
  f.raceTrack.points[7] = {Vec3{lane6, -900, 0}};
  car->GetTrackPosition().chunk = 7;
  f.manager->RespawnRacer(racer);
  // Points do exist under index 7, at y = -900. Landing at the safe position shows they were not
  // used.
  EXPECT_NEAR(car->GetPosition().y, safe.y, 1e-4f);
  EXPECT_EQ(car->GetTrackPosition().lane, 6);
  EXPECT_EQ(car->GetTargetPosition().lane, 6);
}

// A respawn that puts the player's car back behind where it was wrecked: the run's distance (and so
// its score) read by the game's score keeper through the game's view of the car keeps what it had.
TEST_F(RaceManagerTest, ARespawnBehindTakesNothingFromTheRunsDistance) {
  auto car = f.MakeSettledCar(4, 30.0f);
  auto controller = f.MakePlayerController();
  Racer* racer = f.manager->AddRacer(car.get(), controller.get());
  f.manager->Reset();
  f.hooks.speeds[car.get()] = 50.0f;
  RecordingScoreServices services;
  ScoreKeeper keeper(&services);
  CarScorePlayer player(car.get());
  keeper.Reset(&player);
  // The car drives 40 m on along its lane.
  for (int i = 0; i < 20; ++i) {
    // 20 moves of 2 m make 40 m. The keeper is updated after each one, so it sees a series of
    // small advances and not a single jump.
    car->AdvanceOnTrack(2.0f);
    f.Steps(1);
    keeper.Update(RaceFixture::kStepMs);
  }
  const double before = keeper.GetRunStats().Get(ScoreKeeper::kDistance);
  ASSERT_GT(before, 35.0) << "the car drove on";
  // The point lies 5 m along the road, far behind where the car has got to.
  f.raceTrack.points[0] = {Vec3{0.0f, -5.0f, 0.0f}};
  f.manager->RespawnRacer(racer);
  f.Steps(1);
  // A small move forward after the respawn gives the keeper a changed position to read, now with a
  // progress much lower than before.
  car->AdvanceOnTrack(0.1f);
  ASSERT_LT(car->GetTrackProgress(), before - 20.0) << "the car is back behind";
  keeper.Update(RaceFixture::kStepMs);
  // Exact equality covers both directions: the jump back is not subtracted, and the 0.1 m driven
  // again behind the old position is not added.
  EXPECT_DOUBLE_EQ(keeper.GetRunStats().Get(ScoreKeeper::kDistance), before);
}

TEST_F(RaceManagerTest, RespawnWaitsWhileBustedOrEnded) {
  auto car = f.MakeSettledCar(4, 30.0f);
  auto controller = f.MakePlayerController();
  Racer* racer = f.manager->AddRacer(car.get(), controller.get());
  const Vec3 before = car->GetPosition();
  // Moves the safe position far from the car, so a respawn that went ahead would show as a changed
  // position instead of putting the car back where it stands.
  racer->lastSafePosition = Vec3{0, -100, 0};
  for (int row = 0; row < 2; ++row) {
    // Both flags are written on each pass, so busted and ended are tested one at a time.
    f.hooks.busted = row == 0;
    f.hooks.missionEnded = row == 1;
    f.manager->RespawnRacer(racer);
    EXPECT_EQ(car->GetPosition(), before) << row;
  }
}

// Where a car is put back, Bullet holds the chassis at the target with the requested velocity.
TEST_F(RaceManagerTest, PlacedCarIsWhereBulletSaysWithItsVelocity) {
  auto car = f.MakeSettledCar(4, 30.0f);
  auto controller = f.MakePlayerController();
  Racer* racer = f.manager->AddRacer(car.get(), controller.get());
  f.manager->Reset();
  kovo::physics::PhysicsRigidBody* rigid = car->GetRigidBody();
  ASSERT_NE(rigid, nullptr);
  // Speeds on the car are in km/h and Bullet works in m/s: 30 / 3.6 is about 8.33.
  const float minSpeed = car->GetMinSpeed() / 3.6f;
  ASSERT_NEAR(minSpeed, 30.0f / 3.6f, 1e-3f);

  const Vec3 direction = Vec3{1, -1, 0}.Normalized();
  // The last argument is a multiple of the minimum speed in the car's own terms, not a world
  // velocity. With x = 2 the car leaves at 2 * 8.33 = 16.67 m/s along the diagonal direction, not
  // along the world's x axis.
  f.manager->PlaceCar(racer, Vec3{2, -60, 0}, direction, Vec3{2, 0, 0});
  // Read back from Bullet's body.
  auto bulletVelocity = [rigid] {
    const btVector3 v = rigid->GetBulletBody()->getLinearVelocity();
    return Vec3{v.x(), v.y(), v.z()};
  };
  Vec3 position = rigid->GetPosition();
  Vec3 velocity = bulletVelocity();
  const btVector3 spin = rigid->GetBulletBody()->getAngularVelocity();
  const Vec3 angular{spin.x(), spin.y(), spin.z()};
  EXPECT_NEAR(position.x, 2.0f, 1e-4f);
  EXPECT_NEAR(position.y, -60.0f, 1e-4f);
  EXPECT_NEAR(position.z, 0.1f, 1e-4f) << "raised by 0.1";
  EXPECT_NEAR(velocity.Length(), minSpeed * 2.0f, 1e-3f);
  EXPECT_NEAR(kovo::math::Dot(velocity.Normalized(), direction), 1.0f, 1e-4f);
  // Any spin from before has to be gone, or the car would start turning away from the direction it
  // was placed in.
  EXPECT_NEAR(angular.Length(), 0.0f, 1e-6f);

  // Input mode 2 places at the position with the given speed along the direction.
  RacerInput place;
  place.mode = RacerInput::kPlace;
  place.position = Vec3{-4, -80, 1};
  place.direction = Vec3{0, -1, 0};
  place.placeSpeed = 12.0f;
  // The input is just stored here; the placing happens in the manager's next step.
  f.manager->SetScriptedInput(racer, place);
  f.Steps(1);
  position = rigid->GetPosition();
  velocity = bulletVelocity();
  EXPECT_NEAR(position.y, -80.0f, 1e-4f);
  // Scripted placing uses the height as given, without the 0.1 lift seen above for PlaceCar.
  EXPECT_NEAR(position.z, 1.0f, 1e-4f);
  // The speed is taken in m/s and is not scaled by the minimum speed, so 12 stays 12. The sign
  // comes from the direction along -y.
  EXPECT_NEAR(velocity.y, -12.0f, 1e-3f);
  EXPECT_NEAR(velocity.x, 0.0f, 1e-3f);

  // A direction of zero length or along the up axis gives no rotation: the car keeps its own.
  for (const Vec3& degenerate : {Vec3{0, 0, 0}, Vec3{0, 0, 3}}) {
    // Remembered on each pass because the expected result is "unchanged", not some fixed rotation.
    const Quaternion kept = car->GetRotation();
    f.manager->PlaceCar(racer, Vec3{0, -90, 0}, degenerate, Vec3{1, 0, 0});
    const Quaternion now = car->GetRotation();
    EXPECT_FLOAT_EQ(now.w, kept.w);
    EXPECT_FLOAT_EQ(now.z, kept.z);
    // Normalizing a zero vector divides by zero, and the resulting NaN would spread into the
    // position. A finite x shows it did not.
    EXPECT_TRUE(std::isfinite(car->GetPosition().x));
  }
}

// Checks which parts of a step wait for the mission. Driving, token ages and the duel stand still;
// the respawn queue and the track sequencer go on.
TEST_F(RaceManagerTest, BeforeTheMissionStartsNobodyDrivesAndTokensKeep) {
  auto car = f.MakeSettledCar(4);
  auto controller = f.MakePlayerController();
  Racer* racer = f.manager->AddRacer(car.get(), controller.get());
  f.manager->Reset();
  // One 20 ms step short of the 1000 ms limit, so a single counted step brings it exactly there
  // and a second one past it.
  f.manager->SetTokenAge(kovo::String("token"), 980);
  f.hooks.missionState = 0;
  f.manager->RequestRespawn(racer);
  // A value that the player's controller would not leave in place: once the mission has started,
  // the first step sets the throttle to 1.
  car->SetThrottleInput(0.25f);
  f.manager->SetPlayerCar(car.get());
  f.manager->StartQTE();
  f.Steps(3);
  EXPECT_FLOAT_EQ(car->GetThrottleInput(), 0.25f) << "not driven";
  EXPECT_EQ(f.manager->GetTokenAges().at(kovo::String("token")), 980u);
  EXPECT_EQ(f.manager->GetQueuedRespawnCount(), 0u) << "queued respawns still run";
  EXPECT_EQ(f.raceTrack.updates, 3) << "the sequencer still steps";
  EXPECT_FLOAT_EQ(f.manager->GetSetPieces().GetQte().GetProgress(), 0.0f) << "the duel waits too";

  f.hooks.missionState = RaceHooks::kMissionStarted;
  f.Steps(1);
  EXPECT_FLOAT_EQ(car->GetThrottleInput(), 1.0f);
  EXPECT_EQ(f.manager->GetTokenAges().at(kovo::String("token")), 1000u) << "exactly the limit stays";
  // 1020 ms is past the limit, and the token is removed, not just reported as expired.
  f.Steps(1);
  EXPECT_FALSE(f.manager->HasToken(kovo::String("token")));
}

// The boss's controller is an opponent's: the race manager steps it every frame of a started
// mission, so the boss's nitro from the fight's start ends once its lead passes the start limit,
// and the player's hit then counts.
TEST_F(RaceManagerTest, TheBossControllerStepsEveryFrameSoItsLeadEndsItsNitro) {
  f.carLink->params["BossNitroDurationFightStart"] = 20.0f;
  f.carLink->params["BossMaxHealth"] = 2.0f;
  // The cars stand at 10 and 50 along the same lane, which gives the boss its lead of 40 m, twice
  // the start limit set above.
  auto playerCar = f.track.MakeCar(4, 100.0f, 10.0f);
  auto bossCar = f.track.MakeCar(4, 100.0f, 50.0f);
  auto player = f.MakePlayerController();
  kovo::cars::BossInputController boss(nullptr, kovo::cars::AiInputParams{});
  f.manager->AddRacer(playerCar.get(), player.get());
  f.manager->AddRacer(bossCar.get(), &boss);
  f.manager->Reset();
  ASSERT_TRUE(bossCar->IsNitroActive()) << "the fight starts the boss's nitro";
  bossCar->GetNitroLadder()->Step(RaceFixture::kStepMs);  // the ladder's first level, as the car climbs it

  f.hooks.missionState = 0;
  f.Steps(1);
  EXPECT_TRUE(bossCar->IsNitroActive()) << "before the mission starts nobody is stepped";
  // OnHitByPlayer runs only if CanBeHit is true, because && stops at the first false. Either of
  // the two may turn the hit down.
  EXPECT_FALSE(boss.CanBeHit() && boss.OnHitByPlayer()) << "on nitro the boss takes no hit";

  f.hooks.missionState = RaceHooks::kMissionStarted;
  f.Steps(60);  // past the refused hit's cooldown
  EXPECT_NEAR(boss.GetLead(), 40.0f, 1.0f);
  EXPECT_FALSE(bossCar->IsNitroActive()) << "a lead of 40 m passes the start limit of 20 m";
  EXPECT_EQ(bossCar->GetNitroLadder()->GetCount(), 0) << "the nitro's end resets the ladder";
  EXPECT_TRUE(boss.CanBeHit() && boss.OnHitByPlayer()) << "off nitro the hit counts";
  // Health started at 2, and one accepted hit takes off 1. The hit tried during the nitro must not
  // have counted, or this would be 0.
  EXPECT_EQ(boss.GetHealth(), 1);
}

// The boss races on its controller's driving values: its speeds are its car's statistics (100 km/h
// here, minimum as maximum), its speed factor is its car's throttle, and while it leads it drives at
// the speed loss's share of its top speed. Placed ahead at the race's start, it keeps the speed it
// was placed with along the road instead of losing it to a standing car's limits.
TEST_F(RaceManagerTest, TheBossDrivesAtItsSpeedFactorOfItsTopSpeed) {
  struct Case {
    // Despite the name, this is the percentage of the top speed that is kept: 100 means no loss
    // and 50 means half speed.
    float lossPercent;
    float speedKmh;
    const char* why;
  };
  const Case cases[] = {
      {50.0f, 50.0f, "leading, it drives at half its top speed"},
      {100.0f, 100.0f, "with no loss it drives at its top speed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Each case builds its own fixture, so the cars and parameters of the first do not reach into
    // the second.
    RaceFixture g;
    g.carLink->params["BossSpeedLossIfAheadOfPlayer"] = c.lossPercent;
    // With a distance of 0 the speed loss applies from the smallest lead on.
    g.carLink->params["BossSpeedLossIfAheadOfPlayerDistance"] = 0.0f;
    g.carLink->params["DistanceToFailMission"] = 1000.0f;
    auto playerCar = g.track.MakeCar(4, 100.0f, 10.0f);
    playerCar->SetThrottleLocked(true);  // the player stands: the boss leads all along
    auto bossCar = g.track.MakeCar(4, 100.0f, 20.0f);
    auto player = g.MakePlayerController();
    kovo::cars::BossInputController boss(nullptr, kovo::cars::AiInputParams{});
    g.manager->AddRacer(playerCar.get(), player.get());
    g.manager->AddRacer(bossCar.get(), &boss);
    g.manager->SetPlayerCar(playerCar.get());
    g.manager->SetBossCar(bossCar.get());
    EXPECT_FLOAT_EQ(bossCar->GetMaxSpeed(), 100.0f) << "the boss's top speed is its car's statistic";
    EXPECT_FLOAT_EQ(bossCar->GetMinSpeed(), 100.0f);
    g.manager->Reset();
    g.manager->OnRaceStart();
    // The throttle is a fraction of the top speed: 50 km/h out of 100 gives 0.5. It is already set
    // before the first step.
    EXPECT_FLOAT_EQ(bossCar->GetThrottleInput(), c.speedKmh / 100.0f) << "the race's start hands its speed factor on";
    const float startY = bossCar->GetPosition().y;
    // 50 frames of 20 ms make one second, so the distance covered equals the speed in m/s: about
    // 13.9 m at 50 km/h and 27.8 m at 100 km/h.
    for (int frame = 0; frame < 50; ++frame) {
      // The order matters: physics first, then wheel contacts, then the cars, and the manager
      // last, so its decisions rest on this frame's positions.
      g.track.world()->Step(RaceFixture::kStepMs);
      playerCar->UpdateWheels(RaceFixture::kStepMs);
      bossCar->UpdateWheels(RaceFixture::kStepMs);
      playerCar->Update();
      bossCar->Update();
      g.manager->Update(RaceFixture::kStepMs);
    }
    EXPECT_FLOAT_EQ(bossCar->GetThrottleInput(), c.speedKmh / 100.0f);
    const Vec3 velocity = bossCar->GetRigidBody()->GetLinearVelocity();
    EXPECT_NEAR(velocity.Length() * 3.6f, c.speedKmh, 2.0f);
    // The sideways and vertical parts together must stay under a tenth of the speed. A car that
    // slid or bounced could match the speed alone.
    EXPECT_LT(std::fabs(velocity.x) + std::fabs(velocity.z), 0.1f * velocity.Length()) << "it drives along the road";
    EXPECT_NEAR(startY - bossCar->GetPosition().y, c.speedKmh / 3.6f, 1.0f) << "a second's travel forward";
  }
}

TEST_F(RaceManagerTest, TokenLimitDoesNotWrapIn32Bits) {
  RaceTuning tuning = f.tuning;
  // 4294968 * 1000 is 4294968000, which is 704 more than 2^32. A limit of 704 ms would drop the
  // token, whose age is 1000 ms; the true limit is far away.
  tuning.collectibleTokenTimeS = 4294968;  // times 1000 wraps to 704 in 32 bits
  f.manager->SetTuning(tuning);
  f.manager->SetTokenAge(kovo::String("token"), 1000);
  f.Steps(1);
  EXPECT_TRUE(f.manager->HasToken(kovo::String("token")));
}

// Follows a boss duel through the manager: start, track request, steps, a win, the boss's wreck,
// the reset and the boss leaving the race.
TEST_F(RaceManagerTest, TheDuelsTrackRequestAndStepsRunOnItsSetPieces) {
  auto player = f.MakeSettledCar(2);
  auto boss = f.MakeSettledCar(6);
  auto controller = f.MakePlayerController();
  f.manager->AddRacer(player.get(), controller.get());
  f.manager->SetPlayerCar(player.get());
  f.manager->SetBossCar(boss.get());
  f.manager->StartQTE();
  EXPECT_TRUE(f.manager->IsQteActive());
  f.Steps(2);
  // Two steps have run and the track was asked for once, so the request belongs to the start of
  // the duel and not to its steps.
  ASSERT_EQ(f.raceTrack.modes.size(), 1u) << "asked for once per start";
  EXPECT_EQ(f.raceTrack.modes[0], (std::vector<int32_t>{5, 100, 10000}));
  EXPECT_GT(f.manager->GetSetPieces().GetQte().GetProgress(), 0.0f) << "the tug of war ran";
  // The cars came from lanes 2 and 6, and the duel brings both targets to the middle lane.
  EXPECT_EQ(player->GetTargetPosition().lane, BossQte::kMiddleLane);
  EXPECT_EQ(boss->GetTargetPosition().lane, BossQte::kMiddleLane);

  // Taps push the boss; a won duel wrecks the boss car.
  // A tap pushes by the player's speed (the duel's own tests); here the boss is pushed past the line.
  f.manager->OnQTEInteraction();
  // The negative side is the player's winning side. The step that follows is needed for the duel
  // to notice that the line was passed.
  f.manager->GetSetPieces().GetQte().SetProgress(-5.5f);
  f.Steps(1);
  EXPECT_TRUE(f.manager->IsQteSuccess());
  f.manager->EndQTE();
  f.manager->KillBossEnemy();
  EXPECT_TRUE(boss->IsWrecked());
  EXPECT_FALSE(player->IsWrecked());
  EXPECT_EQ(f.raceTrack.modes.size(), 1u);

  // The race's reset clears the outcome; a racer leaving the race leaves the duel.
  f.manager->Reset();
  EXPECT_FALSE(f.manager->IsQteSuccess());
  // The boss car was known to the manager only through SetBossCar. It needs a controller and a
  // racer record before RemoveRacer can take it out.
  auto bossController = f.MakeAiController();
  f.manager->AddRacer(boss.get(), bossController.get());
  f.manager->RemoveRacer(boss.get());
  EXPECT_EQ(f.manager->GetBossCar(), nullptr);
}

// Gestures: the armed kind and the gesture decide the stunt or lane change.
struct GestureRow {
  const char* name;
  int32_t armed;
  int32_t laneSide;
  // Swipes are signed: x is -1 for left and 1 for right, y is 1 for up and -1 for down. Zero means
  // no gesture on that axis.
  int32_t swipeX, tap, swipeY;
  int32_t motionState;
  const char* expected;  // the stunt started, "lane left"/"lane right", "cleared ..." or "none"
};

class GestureTest : public ::testing::TestWithParam<GestureRow> {};

// Feeds one gesture to a moving car on lane 4 and turns the recorded calls into a short text, so
// that a stunt, a disarm and a lane change can be compared in one expectation.
TEST_P(GestureTest, ArmedKindAndGesture) {
  const GestureRow& row = GetParam();
  RaceFixture f;
  auto car = f.MakeSettledCar(4);
  auto controller = f.MakePlayerController();
  Racer* racer = f.manager->AddRacer(car.get(), controller.get());
  f.manager->Reset();
  f.hooks.speeds[car.get()] = 80.0f;
  f.hooks.armed = row.armed;
  f.hooks.laneSide = row.laneSide;
  car->SetMotionState(row.motionState);
  f.Gesture(racer, row.swipeX, row.tap, row.swipeY);
  f.Steps(1);
  // Later calls overwrite earlier ones, so the text shows the last stunt or disarm that was
  // recorded, and "none" if there was neither.
  std::string got = "none";
  for (const std::string& call : f.hooks.calls) {
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    if (call.rfind("stunt ", 0) == 0) got = call;
    if (call == "armed 0") got = "cleared";
  }
  if (got == "none" || got == "cleared") {
    // The lane change is looked at only when no stunt started. A span above 0 means one is
    // running, and a target below the starting lane 4 means it goes left.
    if (car->GetActiveLaneChangeSpan() > 0.0f) {
      got += car->GetTargetPosition().lane < 4 ? " lane left" : " lane right";
    }
  }
  EXPECT_EQ(got, row.expected);
}

// The tunnel rows depend on the lane side: on side 3 a left swipe starts stunt 9, on side 5 an
// upward one does, and the other swipes shown disarm it and change lane. Slide and two wheels
// start without a gesture. State 3 blocks a flip, state 15 does not.
INSTANTIATE_TEST_SUITE_P(
    Rows, GestureTest,
    ::testing::Values(GestureRow{"swipeLeft", 0, 3, -1, 0, 0, 0, "none lane left"},
                      GestureRow{"swipeRight", 0, 3, 1, 0, 0, 0, "none lane right"},
                      GestureRow{"jumpTap", 1, 3, 0, 1, 0, 0, "stunt 1"},
                      GestureRow{"twisterUp", 1, 3, 0, 0, 1, 0, "stunt 5"},
                      GestureRow{"twisterRight", 1, 3, 1, 0, 0, 0, "stunt 6"},
                      GestureRow{"barrelRoll", 2, 3, 0, 0, -1, 0, "stunt 2"},
                      GestureRow{"flip", 4, 3, 0, 1, 0, 15, "stunt 4"},
                      GestureRow{"flipBusy", 4, 3, 0, 1, 0, 3, "none"},
                      GestureRow{"tunnelSide3", 5, 3, -1, 0, 0, 0, "stunt 9"},
                      GestureRow{"tunnelSide3Right", 5, 3, 1, 0, 0, 0, "cleared lane right"},
                      GestureRow{"tunnelSide5", 5, 5, 0, 0, 1, 0, "stunt 9"},
                      GestureRow{"tunnelSide5Left", 5, 5, -1, 0, 0, 0, "cleared lane left"},
                      GestureRow{"spinLeft", 6, 3, -1, 0, 0, 0, "stunt 7"},
                      GestureRow{"spinDown", 6, 3, 0, 0, -1, 0, "stunt 8"},
                      GestureRow{"slide", 7, 3, 0, 0, 0, 0, "stunt 10"},
                      GestureRow{"twoWheels", 8, 3, 0, 0, 0, 0, "stunt 11"},
                      GestureRow{"armedNoGesture", 2, 3, 0, 0, 0, 0, "none"}),
    [](const ::testing::TestParamInfo<GestureRow>& info) { return std::string(info.param.name); });

// Starts four stunts in a row on the same car and checks what each reports: its time window, its
// grade, and the income passed along when the objective is asked about.
TEST_F(RaceManagerTest, StuntGradeWindowAndObjective) {
  auto car = f.MakeSettledCar(4);
  auto controller = f.MakePlayerController();
  Racer* racer = f.manager->AddRacer(car.get(), controller.get());
  f.manager->Reset();
  f.hooks.speeds[car.get()] = 80.0f;
  const struct {
    int32_t armed, tap, swipeY, grade;
    bool objective;
    float window;
    const char* objectiveAsk;
  } rows[] = {{1, 1, 0, 1, true, 0.0f, "objective? 10"},  // jump: its window and income
              {6, 0, 1, 2, false, 4.0f, "objective? 0"},  // 360: its window, no income
              {4, 1, 0, 3, false, 3.0f, "objective? 0"},  // flip: no income set
              {2, 1, 0, 0, false, 2.0f, "objective? 0"}};
  for (const auto& row : rows) {
    // Both records are emptied for each row, so the single window expected below belongs to this
    // row's stunt.
    f.hooks.calls.clear();
    f.hooks.windows.clear();
    f.hooks.armed = row.armed;
    f.hooks.grade = row.grade;
    f.hooks.objectiveCompletes = row.objective;
    // The previous stunt may have left the car in another state, and some states refuse a new
    // stunt, as the flipBusy row of the gesture table shows.
    car->SetMotionState(0);
    f.Gesture(racer, 0, row.tap, row.swipeY);
    f.Steps(1);
    ASSERT_EQ(f.hooks.windows.size(), 1u);
    EXPECT_FLOAT_EQ(f.hooks.windows[0].x, row.window);
    const bool graded = std::find(f.hooks.calls.begin(), f.hooks.calls.end(), "grade " + std::to_string(row.grade)) !=
                        f.hooks.calls.end();
    // A grade of 0 means nothing to show, and no grade call is expected for it.
    EXPECT_EQ(graded, row.grade != 0);
    EXPECT_NE(std::find(f.hooks.calls.begin(), f.hooks.calls.end(), row.objectiveAsk), f.hooks.calls.end());
    EXPECT_EQ(std::find(f.hooks.calls.begin(), f.hooks.calls.end(), "objective stunt") != f.hooks.calls.end(),
              row.objective);
  }
  // A tap with the tutorial hint armed shows the hint and changes nothing else.
  f.hooks.calls.clear();
  f.hooks.armed = 0;
  f.hooks.tapTutorial = true;
  car->SetMotionState(0);
  // The swipe to the left would normally change lane. Here it comes together with the tap, and the
  // whole call list must be the hint alone.
  f.Gesture(racer, -1, 1, 0);
  f.Steps(1);
  EXPECT_EQ(f.hooks.calls, (std::vector<std::string>{"tap tutorial"}));
}

// The first landing uses up the test whether or not it qualifies. A short flight comes first, so
// the long one after it goes unreported; a second fixture then shows that a long first flight is
// reported.
TEST_F(RaceManagerTest, OnlyTheFirstLandingIsTestedForAHighFlyer) {
  auto car = f.MakeSettledCar(4);
  auto controller = f.MakePlayerController();
  Racer* racer = f.manager->AddRacer(car.get(), controller.get());
  f.manager->Reset();
  f.hooks.speeds[car.get()] = 80.0f;
  const Vec3 road = car->GetPosition();
  // Lifts the car 30 m, flies it for the given number of steps and puts it back on the road.
  // Physics and wheels then run 25 steps without the manager, so the wheels have settled before
  // the manager's last two steps see the landing.
  auto fly = [&](int steps) {
    RaceManager::TeleportCar(car.get(), road + Vec3{0, 0, 30}, car->GetRotation(), 0.0f, 0);
    for (int i = 0; i < steps; ++i) {
      f.track.world()->Step(20);
      car->UpdateWheels(20);
      f.Steps(1);
    }
    RaceManager::TeleportCar(car.get(), road, car->GetRotation(), 0.0f, 0);
    for (int i = 0; i < 25; ++i) {
      f.track.world()->Step(20);
      car->UpdateWheels(20);
    }
    f.Steps(2);
  };
  fly(10);  // 200 ms: below the 500 ms minimum
  EXPECT_TRUE(f.manager->IsHighFlyerTested());
  EXPECT_EQ(std::count(f.hooks.calls.begin(), f.hooks.calls.end(), "high flyer"), 0);
  // 60 steps are 1200 ms, more than twice the minimum, so the flight's length is not what keeps it
  // from being reported.
  fly(60);  // a long flight later in the level is not reported
  EXPECT_EQ(std::count(f.hooks.calls.begin(), f.hooks.calls.end(), "high flyer"), 0);
  (void)racer;

  // The first manager has already used up its landing test, so the positive case needs a manager
  // of its own.
  RaceFixture fresh;
  auto other = fresh.MakeSettledCar(4);
  auto otherController = fresh.MakePlayerController();
  fresh.manager->AddRacer(other.get(), otherController.get());
  fresh.manager->Reset();
  fresh.hooks.speeds[other.get()] = 80.0f;
  const Vec3 otherRoad = other->GetPosition();
  RaceManager::TeleportCar(other.get(), otherRoad + Vec3{0, 0, 30}, other->GetRotation(), 0.0f, 0);
  // 30 steps give 600 ms in the air, past the 500 ms minimum.
  for (int i = 0; i < 30; ++i) {
    fresh.track.world()->Step(20);
    other->UpdateWheels(20);
    fresh.Steps(1);
  }
  RaceManager::TeleportCar(other.get(), otherRoad, other->GetRotation(), 0.0f, 0);
  for (int i = 0; i < 25; ++i) {
    fresh.track.world()->Step(20);
    other->UpdateWheels(20);
  }
  fresh.Steps(1);
  EXPECT_EQ(std::count(fresh.hooks.calls.begin(), fresh.hooks.calls.end(), "high flyer"), 1);
}

TEST_F(RaceManagerTest, RaceStartAppliesBoostsInOrderAndPerk) {
  auto car = f.MakeSettledCar(4);
  auto controller = f.MakePlayerController();
  f.manager->AddRacer(car.get(), controller.get());
  // The flags are combined in a different order from the one expected below, so the order of the
  // calls comes from the manager and not from the caller.
  f.hooks.boosts = RaceHooks::kBoostComboExtender | RaceHooks::kBoostFullNitro | RaceHooks::kBoostDoubleBills;
  f.hooks.perks[15] = 0.25f;
  f.manager->OnRaceStart();
  // Each boost is followed directly by its own sound, and the perk comes after the last boost.
  EXPECT_EQ(f.hooks.calls, (std::vector<std::string>{"boost 1", "sound BoostNitroFillPopup", "boost 4", "sound Boostx2Popup",
                                                     "boost 8", "sound BoostComboExtendPopup", "perk15 0.25"}));
  f.hooks.calls.clear();
  f.hooks.perks.clear();
  f.manager->OnRaceStart();
  EXPECT_TRUE(f.hooks.calls.empty()) << "boosts are consumed once; no perk, no value";
}

// The race start puts a car on the track where it stands: a car the spawner made is on no chunk
// yet, and the sequencer moves only a car on a live chunk.
TEST(RaceManagerTrackTest, RaceStartPutsACarNotOnTheTrackOnTheFirstChunksNearestLane) {
  const struct Case {
    const char* why;
    int32_t standsOnLane;  // the lane whose start the car stands at
    // -1 stands for no chunk. The row with 7 uses an index beyond the chunks in the ring, which
    // counts as being off the track as well.
    int32_t chunkBefore;
    int32_t laneBefore;
    bool sequencer;  // an active sequencer holds the fixture's chunks
    int32_t chunk;   // after the race start
    int32_t lane;
  } cases[] = {
      {"a spawned car takes the first chunk and the lane it stands on", 2, -1, 4, true, 0, 2},
      {"on the central lane", 4, -1, 4, true, 0, 4},
      {"an index past the ring is not on the track either", 6, 7, 4, true, 0, 6},
      {"a car on a live chunk keeps its place", 2, 1, 5, true, 1, 5},
      {"without a sequencer the car stays off the track", 2, -1, 4, false, -1, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    RaceFixture f;
    auto car = f.MakeSettledCar(c.standsOnLane);
    // Clears the place that the fixture gave the car, so that the row's values are the only ones
    // the race start can find.
    car->GetTrackPosition() = TrackPosition{};
    car->GetTrackPosition().chunk = c.chunkBefore;
    car->GetTrackPosition().lane = c.laneBefore;
    car->GetTargetPosition() = car->GetTrackPosition();
    auto controller = f.MakePlayerController();
    f.manager->AddRacer(car.get(), controller.get());
    // The active sequencer is shared state outside the manager. It is taken away after the fixture
    // is built and before the race starts, so the lookup finds none.
    if (!c.sequencer) TrackChunkSequencer::SetActive(nullptr);
    f.manager->OnRaceStart();
    EXPECT_EQ(car->GetTrackPosition().chunk, c.chunk);
    // In the first row the stored lane is 4 but the car stands on lane 2, and 2 is expected: the
    // lane comes from the position. A car on a live chunk keeps its stored lane 5 even though it
    // stands on 2.
    EXPECT_EQ(car->GetTrackPosition().lane, c.lane);
    EXPECT_EQ(car->GetTargetPosition().chunk, c.chunk) << "no lane change runs";
    EXPECT_EQ(car->GetTargetPosition().lane, c.lane);
    f.manager->RemoveRacer(car.get());
  }
}

TEST_F(RaceManagerTest, PlayerHealthBelowOneEndsTheRaceOnce) {
  auto car = f.MakeSettledCar(4);
  auto controller = f.MakePlayerController();
  f.manager->AddRacer(car.get(), controller.get());
  f.manager->Reset();
  f.hooks.speeds[car.get()] = 80.0f;
  f.Steps(2);
  // The car is healthy at first, so two steps must leave the race running. This rules out a race
  // that ends for some other cause.
  EXPECT_FALSE(f.manager->IsRaceFinished());
  f.hooks.health[car.get()] = 0;
  // Several steps are run at zero health, and the finished state has to hold through them.
  f.Steps(3);
  EXPECT_TRUE(f.manager->IsRaceFinished());
}

// Use is tracked by entity name, so a track chunk serves here as well as a real collectible. A
// null entity counts as not used.
TEST_F(RaceManagerTest, CollectiblesUsedByName) {
  GameEntity* chunk = f.track.chunks[0];
  EXPECT_FALSE(f.manager->IsCollectibleUsed(chunk));
  EXPECT_FALSE(f.manager->IsCollectibleUsed(nullptr));
  f.manager->MarkCollectibleUsed(chunk->GetName());
  f.manager->MarkCollectibleUsed(chunk->GetName());
  EXPECT_TRUE(f.manager->IsCollectibleUsed(chunk));
  // Marking the same name twice stores it twice; the list is not reduced to unique names.
  EXPECT_EQ(f.manager->GetUsedCollectibles().size(), 2u);
  f.manager->Reset();
  EXPECT_FALSE(f.manager->IsCollectibleUsed(chunk));
}

// The same event is refused during the intro and accepted while racing. The return value tells the
// caller whether it was taken.
TEST_F(RaceManagerTest, HandleInputOnlyWhileRacing) {
  auto car = f.MakeSettledCar(4);
  auto controller = f.MakePlayerController();
  f.manager->AddRacer(car.get(), controller.get());
  InputActionEvent event;
  event.action = kGameInputChangeLaneLeft;
  f.gameplay.SetSubState(GameplayState::kSubStateIntro);
  EXPECT_FALSE(f.manager->HandleInput(event));
  f.gameplay.SetSubState(GameplayState::kSubStateRacing);
  EXPECT_TRUE(f.manager->HandleInput(event));
  kovo::cars::CarInput in;
  f.manager->Reset();
  // The accepted lane change is still waiting after Reset, and the controller hands it out here as
  // -1, meaning left.
  controller->GetInput(nullptr, nullptr, 20, &in);
  EXPECT_EQ(in.laneChange, -1);
}

// Traces a graph with room for three samples: how the scale follows the largest sample, how the
// indices wrap, and what Draw prints.
TEST(RaceGraphTest, RingScaleAndRepeats) {
  RaceGraph graph;
  graph.height = 300.0f;
  graph.zeroOffset = 150.0f;
  graph.SetSampleCount(3);
  graph.AddSample(1.0f);
  // The scale is the room above the zero line divided by the largest sample so far: (300 - 150) /
  // 1 = 150, and after the sample 3 it is 150 / 3 = 50.
  EXPECT_FLOAT_EQ(graph.scale, 150.0f);
  graph.AddSample(3.0f);
  EXPECT_FLOAT_EQ(graph.scale, 50.0f);
  EXPECT_FALSE(graph.wrapped);
  graph.AddSample(2.0f);
  // The third sample fills the ring, so the write index returns to 0 and the next sample
  // overwrites the oldest.
  EXPECT_TRUE(graph.wrapped);
  EXPECT_EQ(graph.writeIndex, 0u);
  graph.AddSample(4.0f);
  EXPECT_EQ(graph.readIndex, 2u);
  graph.skipRepeats = true;
  graph.AddSample(4.0f);
  EXPECT_EQ(graph.writeIndex, 1u) << "a repeated sample is dropped";
  std::vector<std::string> texts;
  graph.format = "v %0.1f";
  graph.caption = "Player";
  // The callback captures nothing and reaches the vector through the user pointer, so the pointer
  // has to be set before Draw.
  graph.text = [](float, float, const char* text, void* user) {
    static_cast<std::vector<std::string>*>(user)->push_back(text);
  };
  graph.textUser = &texts;
  graph.Draw();
  // The printed value is the latest sample, 4, followed by the caption.
  EXPECT_EQ(texts, (std::vector<std::string>{"v 4.0", "Player"}));
}

// The takedown cinematic of the focused car.
class RecordingTakedownHooks : public TakedownSlowMotion::Hooks {
 public:
  void StartSlowMotion(float ratio, int32_t transitionMs, int32_t durationMs) override {
    char text[64];
    // %g drops trailing zeros, so a ratio of 0.25 prints as "0.25"; the expected strings in the
    // test rely on that.
    std::snprintf(text, sizeof(text), "slow %g %d %d", ratio, transitionMs, durationMs);
    calls.push_back(text);
  }
  void PlayCrashSound(const Vec3&) override { calls.push_back("crash"); }
  void SetCameraRequest(bool flag) override { calls.push_back(flag ? "crash camera" : "gameplay camera"); }
  std::vector<std::string> calls;
};

// Runs the cinematic with and without a player controller and with three camera timings. It starts
// only for the level's focused car, asks for slow motion after 100 ms, and ends 300 ms after the
// last hit.
TEST_F(RaceManagerTest, TakedownSlowMotionSteps) {
  auto focused = f.MakeSettledCar(4);
  auto other = f.MakeSettledCar(2);
  auto controller = f.MakePlayerController();
  f.track.level.SetFocusedCar(focused.get());
  // Camera times: over 500 ms in all (also when their 32-bit sum would wrap to 1) lock the controls.
  const struct {
    uint32_t transition, duration;
    // The third row adds up to 1 in 32 bits, since 0xffffffff + 2 wraps. Adding in a wider type
    // gives a sum far over 500, so the controls must lock.
    bool locks;
  } cameras[] = {{300, 300, true}, {200, 200, false}, {0xffffffffu, 2, true}};
  for (const bool withController : {true, false}) {
    for (const auto& camera : cameras) {
      // Just a number on the right side of 500 for the expectation and its message, not the real
      // sum of the row.
      const uint32_t cameraMs = camera.locks ? 600u : 400u;
      RaceTuning tuning;
      tuning.takedownSpeedRatio = 0.25f;
      tuning.takedownDelayMs = 300;
      tuning.takedownDurationMs = 900;
      tuning.takedownCameraTransitionMs = camera.transition;
      tuning.takedownCameraDurationMs = camera.duration;
      TakedownSlowMotion takedown;
      RecordingTakedownHooks hooks;
      takedown.SetHooks(&hooks);
      takedown.SetTuning(tuning);
      takedown.SetLevel(&f.track.level);
      CarInputController* source = withController ? controller.get() : nullptr;
      // The controller is asked for through a callback. In the passes without one it returns null,
      // and the cinematic must run the same, simply without locking anything.
      takedown.SetPlayerControllerSource([](void* user) { return static_cast<CarInputController*>(user); }, source);
      f.hooks.calls.clear();

      // The focused car is present here but as the second argument, and that is not enough to
      // start the cinematic.
      takedown.OnCarHit(other.get(), focused.get());
      EXPECT_FALSE(takedown.IsActive()) << "an unfocused car starts nothing";
      takedown.OnTakedown(focused.get(), other.get());
      ASSERT_TRUE(takedown.IsActive());
      EXPECT_EQ(hooks.calls, (std::vector<std::string>{"crash"}));
      EXPECT_EQ(controller->AreControlsLocked(), withController && cameraMs > 500) << cameraMs;
      // Four steps make 80 ms; the fifth reaches 100 ms and triggers the request.
      for (int i = 0; i < 4; ++i) takedown.Step(20);
      EXPECT_EQ(hooks.calls.size(), 1u) << "slow motion waits 100 ms";
      takedown.Step(20);
      // The 300 and 900 are the takedown delay and duration from the tuning. The camera times vary
      // from row to row, yet this text stays the same.
      EXPECT_EQ(hooks.calls.back(), "slow 0.25 300 900");
      takedown.OnCarHit(focused.get(), other.get());
      EXPECT_EQ(takedown.GetElapsedMs(), 0u) << "a hit while active restarts the count";
      // The second hit restarts the time but plays no second crash sound.
      EXPECT_EQ(hooks.calls.size(), 2u);
      // 14 steps make 280 ms since the restart. The fifteenth reaches the 300 ms delay and ends
      // the cinematic; without the restart it would have ended 100 ms earlier.
      for (int i = 0; i < 14; ++i) takedown.Step(20);
      EXPECT_TRUE(takedown.IsActive());
      takedown.Step(20);
      EXPECT_FALSE(takedown.IsActive());
      EXPECT_FALSE(controller->AreControlsLocked()) << "the lock ends with the cinematic";
      EXPECT_TRUE(f.hooks.calls.empty()) << "the lock leaves the race state (the mode) alone";
      EXPECT_EQ(controller->GetRaceState(), CarInputController::kRacing);
    }
  }
}

}  // namespace
}  // namespace race_test
