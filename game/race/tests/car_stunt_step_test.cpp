// The drawn car driving the race's real stunts: its motion states install the factory's stunts,
// its update steps them to their landing, and its rail ride runs the spline jump.

#include <gtest/gtest.h>
#include <LinearMath/btQuaternion.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/ext/physics_object.h"
#include "engine/ext/spline_path.h"
#include "game/cars/car_stunt_link.h"
#include "game/cars/car_visual_entity.h"
#include "game/cars/tests/fake_track.h"
#include "game/level/chunk_lane.h"
#include "game/level/track_chunk.h"
#include "game/level/track_chunk_sequencer.h"
#include "game/race/air_stunts.h"
#include "game/race/spline_stunt.h"
#include "game/race/stunt_base.h"
#include "game/race/swipe_stunts.h"

namespace {

using kovo::math::Quaternion;
using kovo::math::Vec3;
namespace cars = kovo::cars;
using cars::test::ChunkKind;
using cars::test::FakeTrack;

class RecordingStuntLink : public cars::CarStuntLink {
 public:
  RecordingStuntLink() { CarStuntLink::Set(this); }
  ~RecordingStuntLink() override {
    if (CarStuntLink::Get() == this) CarStuntLink::Set(nullptr);
  }
  bool ShowQtePrompt(const char* key) override {
    calls.push_back(std::string("prompt ") + key);
    return true;
  }
  void HideQtePrompt() override { calls.push_back("hide prompt"); }
  void StartSlowMotion(float ratio, int32_t transitionMs, int32_t durationMs) override {
    calls.push_back("slow " + std::to_string(ratio).substr(0, 4) + " " + std::to_string(transitionMs) + " " +
                    std::to_string(durationMs));
  }
  void PlaySoundGroupEntry(int32_t entry, const Vec3&) override { calls.push_back("group " + std::to_string(entry)); }
  void OnHudJump(bool start) override { calls.push_back(start ? "hud jump" : "hud land"); }
  int32_t GetStuntListCount() override { return stuntList; }
  void OnJumpEnded() override { calls.push_back("jump ended"); }
  void OnCarLanded(cars::CarEntity*) override { calls.push_back("landed"); }
  // The invincibility display is not what these stunts are about.
  void PlayInvincibilitySound() override {}
  void OnHudInvincibility(bool) override {}
  void OnHudInvincibilityRatio(float) override {}

  std::vector<std::string> calls;
  int32_t stuntList = 0;
};

class CarStuntStepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallStunts();
    // The race's own link is installed with the stunts: this test's takes its place.
    cars::CarStuntLink::Set(&stunts);
    ASSERT_TRUE(track.loaded);
    car = track.MakeDrawnPlayerCar();
    ASSERT_NE(car, nullptr);
    car->SetEnabled(true);
  }
  void TearDown() override {
    if (car != nullptr) car->GetStuntSlot().Clear();
    // The link is this fixture's: later tests must not reach it.
    cars::CarStuntLink::Set(nullptr);
  }
  // Frames until no stunt runs; -1 when it never ends.
  int32_t RunUntilLanded(int32_t limit) {
    for (int32_t i = 0; i < limit; ++i) {
      if (car->GetStunt() == nullptr) return i;
      track.Run(*car, 1);
    }
    return car->GetStunt() == nullptr ? limit : -1;
  }

  FakeTrack track{{ChunkKind::kStraight, ChunkKind::kStraight}};
  cars::test::RecordingRaceLink link;
  RecordingStuntLink stunts;
  std::unique_ptr<cars::CarVisualEntity> car;
};

TEST_F(CarStuntStepTest, MotionStatesInstallTheFactorysStunts) {
  struct Case {
    int32_t state;
    int32_t stunt;  // the type installed, 0 for none
  };
  const Case cases[] = {{cars::kStuntJump, cars::kStuntJump},       {cars::kStuntFlip, cars::kStuntFlip},
                        {cars::kStuntSpline, cars::kStuntSpline},   {cars::kStuntWaitingSwipe, cars::kStuntWaitingSwipe},
                        {cars::kStuntNone, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    car->SetMotionState(c.state);
    EXPECT_EQ(car->GetMotionState(), c.state);
    EXPECT_EQ(car->GetStuntSlot().GetType(), c.stunt);
  }
}

TEST_F(CarStuntStepTest, TheStuntStepFliesAJumpToItsLanding) {
  track.carDef->jumpDistance = 30.0f;
  track.carDef->jumpHeight = 3.0f;
  // The takeoff point is just behind the car: the jump launches on its first step.
  car->SetStuntPathPoint(car->GetPosition() - Vec3::Forward, 100.0f);
  car->SetArmedStunt(cars::kStuntJump);
  car->SetMotionState(cars::kStuntJump);
  const float startY = car->GetPosition().y;
  car->StepStunt(20);
  ASSERT_NE(car->GetStunt(), nullptr);
  EXPECT_EQ(car->GetStunt()->GetState(), cars::kStuntUpdating);
  EXPECT_EQ(car->GetReportedStuntKind(), cars::kStuntJump);
  float apex = car->GetPosition().z;
  int32_t frames = 0;
  for (; frames < 500 && car->GetStunt() != nullptr; ++frames) {
    car->StepStunt(20);
    track.world()->Step(20);
    car->UpdateWheels(20);
    apex = std::max(apex, car->GetPosition().z);
  }
  EXPECT_LT(frames, 500);
  EXPECT_EQ(car->GetMotionState(), cars::kStuntNone);
  EXPECT_EQ(car->GetArmedStunt(), 0);
  EXPECT_EQ(car->GetStuntPathPoint(), Vec3());
  // Launched at 150 km/h along the lane over the jump's distance and height, then the player's
  // landing shake.
  EXPECT_LT(car->GetPosition().y, startY - 20.0f);
  EXPECT_GT(apex, FakeTrack::kRestHeight + 2.0f);
  EXPECT_NE(std::find(link.calls.begin(), link.calls.end(), "shake 1 5 10 600"), link.calls.end());
}

// What Bullet reports of the car's body right after each flight's landing: the landing's velocity
// R = |v| × 1.5 × normalize(normalize(v) + (0, 0, t)), v the flight's velocity with the launch's
// horizontal part ÷ 1.5, and no spin. From R and the launch velocity L alone: R's horizontal part
// is L's divided by m = |normalize(v) + (0, 0, t)|, which gives normalize(v)'s height u and |v|;
// normalize(v) must then be a unit vector.
TEST_F(CarStuntStepTest, BulletReportsEachFlightsLandingVelocity) {
  track.carDef->jumpDistance = 30.0f;
  track.carDef->jumpHeight = 3.0f;
  const struct {
    const char* why;
    int32_t type;
    float tilt;
  } cases[] = {
      {"jump", cars::kStuntJump, -0.1f},
      {"barrel roll", cars::kStuntBarrelRollLeft, -0.1f},
      {"flip: the flatter landing", cars::kStuntFlip, -0.0075f},
      {"360", cars::kStuntThreeSixtyRight, -0.1f},
      {"twister", cars::kStuntTwisterRight, -0.1f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    car = track.MakeDrawnPlayerCar();
    ASSERT_NE(car, nullptr);
    car->SetEnabled(true);
    car->SetStuntPathPoint(car->GetPosition() - Vec3::Forward, 100.0f);
    car->SetArmedStunt(c.type);
    car->SetMotionState(c.type);
    int32_t frames = 0;
    for (; frames < 500 && car->GetStunt() != nullptr; ++frames) {
      car->StepStunt(20);
      if (car->GetStunt() == nullptr) break;
      track.world()->Step(20);
      car->UpdateWheels(20);
    }
    ASSERT_LT(frames, 500);
    kovo::physics::PhysicsRigidBody* body = car->GetRigidBody();
    ASSERT_NE(body, nullptr);
    const Vec3 landing = body->GetLinearVelocity();
    const Vec3 launch = car->GetStuntSlot().GetRecord().launchVelocity;
    const float launchFlat = std::hypot(launch.x, launch.y);
    const float landingFlat = std::hypot(landing.x, landing.y);
    ASSERT_GT(launchFlat, 1.0f);
    ASSERT_GT(landingFlat, 0.0f);
    EXPECT_NEAR(launch.x * landing.y - launch.y * landing.x, 0.0f, 1e-3f * launchFlat * landingFlat)
        << "the landing keeps the launch's heading";
    const float m = launchFlat / landingFlat;
    const float u = (m * m - 1.0f - c.tilt * c.tilt) / (2.0f * c.tilt);
    const float speed = landing.z * m / (1.5f * (u + c.tilt));
    const float flat = launchFlat / (1.5f * speed);
    EXPECT_NEAR(flat * flat + u * u, 1.0f, 2e-3f) << "R = |v| x 1.5 x normalize(normalize(v) + (0, 0, t))";
    EXPECT_EQ(body->GetAngularVelocity(), Vec3()) << "no spin";
    car->GetStuntSlot().Clear();
  }
}

// What Bullet reports of the car's body right after the landings that take the stunt's last
// velocity as it is, × 1.5, with no tilt and no spin: the waiting stunt, the slide, two wheels, the
// tunnel and the skate jump. (The waiting stunt comes down by itself only at the ends of its arc;
// without a jump distance that is its first frame.) Where the landing keeps the launch's horizontal velocity (the slide,
// two wheels and the skate jump fly at it ÷ 1.5), the body's horizontal velocity is the launch's
// own.
TEST_F(CarStuntStepTest, BulletReportsTheUntiltedLandings) {
  track.carDef->jumpDistance = 30.0f;
  track.carDef->jumpHeight = 3.0f;
  track.carDef->skartJumpDistance = 30.0f;
  track.carDef->skartJumpHeight = 3.0f;
  const struct {
    const char* why;
    int32_t type;
    int32_t lane;
    bool launchFlat;  // the landing's horizontal velocity is the launch's
    float jumpDistance;
  } cases[] = {
      {"waiting for the swipe without a distance: the wait's velocity", cars::kStuntWaitingSwipe, 4, false, 0.0f},
      {"slide", cars::kStuntSlide, 4, true, 30.0f},
      {"two wheels without a mini-game: one frame", cars::kStuntTwoWheels, 4, true, 30.0f},
      {"tunnel from lane 3", cars::kStuntTunnel, 3, false, 30.0f},
      {"tunnel from lane 5", cars::kStuntTunnel, 5, false, 30.0f},
      {"skate jump: the launch's heading kept", cars::kStuntSkateJump, 4, true, 30.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    track.carDef->jumpDistance = c.jumpDistance;
    car = track.MakeDrawnPlayerCar(c.lane);
    ASSERT_NE(car, nullptr);
    car->SetEnabled(true);
    car->SetStuntPathPoint(car->GetPosition() - Vec3::Forward, 100.0f);
    car->SetArmedStunt(cars::kStuntJump);
    car->SetMotionState(c.type);
    ASSERT_EQ(car->GetStuntSlot().GetType(), c.type);
    Vec3 flight;  // the stunt's velocity as its last frame left it
    int32_t frames = 0;
    for (; frames < 3000 && car->GetStunt() != nullptr; ++frames) {
      flight = car->GetStunt()->GetVelocity();
      car->StepStunt(20);
      if (car->GetStunt() == nullptr) break;
      track.world()->Step(20);
      car->UpdateWheels(20);
    }
    ASSERT_LT(frames, 3000) << "the stunt landed";
    kovo::physics::PhysicsRigidBody* body = car->GetRigidBody();
    ASSERT_NE(body, nullptr);
    const Vec3 landing = body->GetLinearVelocity();
    const Vec3 launch = car->GetStuntSlot().GetRecord().launchVelocity;
    const Vec3 expected = c.launchFlat ? Vec3(launch.x, launch.y, flight.z * 1.5f) : flight * 1.5f;
    ASSERT_GT(expected.Length(), 0.0f) << "a velocity to compare";
    const float tolerance = 1e-3f * expected.Length();
    for (int axis = 0; axis < 3; ++axis) {
      SCOPED_TRACE(axis);
      EXPECT_NEAR((&landing.x)[axis], (&expected.x)[axis], tolerance);
    }
    if (c.launchFlat) {
      EXPECT_GT(std::hypot(landing.x, landing.y), 1.0f) << "a launch to keep";
    }
    EXPECT_EQ(body->GetAngularVelocity(), Vec3()) << "no spin";
    car->GetStuntSlot().Clear();
  }
}

// A script's skate jump ("StartSkateJump"): a first value above 1 flies the script's height, any
// other the car definition's.
TEST_F(CarStuntStepTest, AScriptsSkateJumpFliesTheScriptsHeightOrTheCarDefinitions) {
  track.carDef->skartJumpDistance = 30.0f;
  track.carDef->skartJumpHeight = 3.0f;
  const struct {
    const char* why;
    int32_t mode;
    float apex;
  } cases[] = {
      {"the script's height and distance", 1, 8.0f},
      {"the car definition's", 0, 3.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    car = track.MakeDrawnPlayerCar(4);
    ASSERT_NE(car, nullptr);
    car->SetEnabled(true);
    const float startZ = car->GetPosition().z;
    car->EnterQteState(c.mode, 8.0f, 40.0f);
    ASSERT_EQ(car->GetStuntSlot().GetType(), cars::kStuntSkateJump);
    float highest = startZ;
    int32_t frames = 0;
    for (; frames < 3000 && car->GetStunt() != nullptr; ++frames) {
      car->StepStunt(20);
      if (car->GetStunt() == nullptr) break;
      highest = std::max(highest, car->GetPosition().z);
      track.world()->Step(20);
      car->UpdateWheels(20);
    }
    ASSERT_LT(frames, 3000) << "the jump landed";
    EXPECT_NEAR(highest - startZ, c.apex, 0.1f * c.apex);
    car->GetStuntSlot().Clear();
  }
}

// The rail ride's landing as Bullet reports it: two thirds of the ride's last velocity along its
// path (the last two positions of the ride over the frame), no spin.
TEST_F(CarStuntStepTest, BulletReportsTheRailRidesLandingAtTwoThirdsOfItsEndVelocity) {
  car->ApplySpeeds(200.0f, 10000.0f);
  ChunkLane* main = track.chunks[0]->GetLane(3);
  car->EnterRailState(main, track.chunks[0]->GetLane(5), track.chunks[0]->GetPosition(), 0.0f);
  ASSERT_EQ(car->GetStuntSlot().GetType(), cars::kStuntSpline);
  Vec3 previous = car->GetPosition();
  Vec3 last = previous;
  int32_t frames = 0;
  for (; frames < 3000 && car->GetStunt() != nullptr; ++frames) {
    car->StepStunt(20);
    if (car->GetStunt() == nullptr) break;
    previous = last;
    last = car->GetPosition();
    track.world()->Step(20);
    car->UpdateWheels(20);
  }
  ASSERT_LT(frames, 3000) << "the ride reached the end of its path";
  const Vec3 endVelocity = (last - previous) / 0.02f;
  ASSERT_GT(endVelocity.Length(), 1.0f);
  kovo::physics::PhysicsRigidBody* body = car->GetRigidBody();
  ASSERT_NE(body, nullptr);
  const Vec3 landing = body->GetLinearVelocity();
  for (int axis = 0; axis < 3; ++axis) {
    SCOPED_TRACE(axis);
    EXPECT_NEAR((&landing.x)[axis], (&endVelocity.x)[axis] * 0.6666667f, 1e-2f * endVelocity.Length());
  }
  EXPECT_EQ(body->GetAngularVelocity(), Vec3()) << "no spin";
}

// Bullet's quaternions count each flight's turn: the angles of the frame-to-frame rotations of the
// car, launched level on the straight lane, add up to the stunt's whole turns. (The barrel roll
// and the twister end on touching the ground before their roll is complete, so they are not
// rows here.)
TEST_F(CarStuntStepTest, BulletCountsEachFlightsTurn) {
  track.carDef->jumpDistance = 30.0f;
  track.carDef->jumpHeight = 3.0f;
  StuntTuning tuning = StuntTuning::Get();
  const StuntTuning saved = tuning;
  tuning.flipRotations = 2;
  StuntTuning::Set(tuning);
  const struct {
    const char* why;
    int32_t type;
    float turns;
  } cases[] = {
      {"flip: StuntFlipRotations", cars::kStuntFlip, 2.0f},
      {"360 to the right: one turn", cars::kStuntThreeSixtyRight, 1.0f},
      {"360 to the left: one turn", cars::kStuntThreeSixtyLeft, 1.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    car = track.MakeDrawnPlayerCar();
    ASSERT_NE(car, nullptr);
    // Where the car stands on its lane: 20 m into the chunk.
    for (TrackPosition* at : {&car->GetTrackPosition(), &car->GetTargetPosition()}) {
      at->distance = 20.0f;
      at->segment = 0;
      at->t = 0.2f;
    }
    car->SetEnabled(true);
    car->SetStuntPathPoint(car->GetPosition() - Vec3::Forward, 100.0f);
    car->SetArmedStunt(c.type);
    car->SetMotionState(c.type);
    const Quaternion start = car->GetRotation();
    btQuaternion previous(start.x, start.y, start.z, start.w);
    double turned = 0.0;
    int32_t frames = 0;
    for (; frames < 500 && car->GetStunt() != nullptr; ++frames) {
      car->StepStunt(20);
      if (car->GetStunt() == nullptr) break;
      const Quaternion now = car->GetRotation();
      const btQuaternion current(now.x, now.y, now.z, now.w);
      turned += (previous.inverse() * current).getAngleShortestPath();
      previous = current;
      track.world()->Step(20);
      car->UpdateWheels(20);
    }
    ASSERT_LT(frames, 500);
    EXPECT_NEAR(turned, c.turns * 2.0 * SIMD_PI, 1e-3);
    car->GetStuntSlot().Clear();
  }
  StuntTuning::Set(saved);
}

TEST_F(CarStuntStepTest, AnUnarmedPassWithoutARampEndsTheFlight) {
  // Past the takeoff point off any ramp, the car's trigger check drops the stunt it armed.
  car->SetStuntPathPoint(car->GetPosition() - Vec3::Forward, 100.0f);
  car->SetArmedStunt(cars::kStuntJump);
  car->SetMotionState(cars::kStuntJump);
  track.Run(*car, 1);
  EXPECT_EQ(car->GetStunt(), nullptr);
  EXPECT_EQ(car->GetMotionState(), cars::kStuntNone);
  EXPECT_EQ(car->GetArmedStunt(), 0);
}

TEST_F(CarStuntStepTest, NoStuntStepWhileTheNitroLadderWaits) {
  car->SetStuntPathPoint(car->GetPosition() - Vec3::Forward, 100.0f);
  car->SetMotionState(cars::kStuntJump);
  car->GetNitroLadder()->Arm();
  ASSERT_TRUE(car->GetNitroLadder()->IsWaiting());
  // The stunt step alone: the car's own update would start the ladder on its chunk.
  car->StepStunt(20);
  car->StepStunt(20);
  ASSERT_NE(car->GetStunt(), nullptr);
  EXPECT_EQ(car->GetStunt()->GetState(), cars::kStuntBegin);
}

TEST_F(CarStuntStepTest, TheRailRideRunsTheSplineJumpOnTheChosenPath) {
  struct Case {
    const char* why;
    bool show, hide;
    int32_t slot;  // the lane whose path the ride takes
  };
  const Case cases[] = {
      {"noPromptTakesTheMainPath", false, false, 3},
      {"promptShownTakesTheAlternatePath", true, false, 5},
      {"promptHiddenAgainTakesTheMainPath", true, true, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    SetUp();
    stunts.calls.clear();
    if (c.show) car->ShowQtePrompt();
    if (c.hide) car->HideQtePrompt();
    ChunkLane* main = track.chunks[0]->GetLane(3);
    ChunkLane* alternate = track.chunks[0]->GetLane(5);
    car->EnterRailState(main, alternate, track.chunks[0]->GetPosition(), 50.0f);
    EXPECT_EQ(car->GetRailPath(), track.chunks[0]->GetLane(c.slot));
    EXPECT_FALSE(car->IsQtePromptShown());
    EXPECT_EQ(car->GetMotionState(), cars::kStuntSpline);
    ASSERT_EQ(car->GetStuntSlot().GetType(), cars::kStuntSpline);
    EXPECT_EQ(car->GetStuntSlot().GetRecord().splineBlendTime, 50);
    // A second start while riding changes nothing.
    car->EnterRailState(alternate, main, track.chunks[0]->GetPosition(), 0.0f);
    EXPECT_EQ(car->GetRailPath(), track.chunks[0]->GetLane(c.slot));
    track.Run(*car, 10);
    // The ride starts at the car's own place: its passed point must not end it.
    ASSERT_EQ(car->GetStuntSlot().GetType(), cars::kStuntSpline)
        << "stunt state " << (car->GetStunt() != nullptr ? car->GetStunt()->GetState() : -1);
    // On the rail the car is drawn in the rail's frame.
    const Quaternion expected = cars::CarVisualEntity::RailOrientation(Vec3::Forward, Quaternion::Identity());
    const Quaternion drawn = car->GetAuxRotation();
    EXPECT_NEAR(std::fabs(drawn.x * expected.x + drawn.y * expected.y + drawn.z * expected.z + drawn.w * expected.w), 1.0f,
                1e-4f);
    // On the chosen path once the blend is over (its points lie along the engine's forward axis).
    EXPECT_NEAR(car->GetPosition().x, car->GetRailPath()->GetPath()->GetPoints().front().x, 0.05f);
    car->GetStuntSlot().Clear();
    car->SetMotionState(cars::kStuntNone);
  }
  // The prompt's show and hide reach the movie; the hide eases the time back.
  stunts.calls.clear();
  car->ShowQtePrompt();
  car->HideQtePrompt();
  EXPECT_EQ(stunts.calls, (std::vector<std::string>{"prompt STR_QTE_PREPARE", "hide prompt", "slow 1.00 500 -1"}));
}

TEST_F(CarStuntStepTest, APassedTakeoffPointWaitsForTheSwipeOrResets) {
  struct Case {
    const char* why;
    int32_t motion, armed;
    float ahead;  // metres of the takeoff point ahead of the car (negative: behind)
    int32_t motionAfter, armedAfter;
    bool pointKept;
  };
  const Case cases[] = {
      {"armedJumpPassedWaitsForTheSwipe", 0, cars::kStuntJump, -1.0f, cars::kStuntWaitingSwipe, cars::kStuntJump, true},
      {"armedTwisterPassedResets", 0, cars::kStuntTwisterLeft, -1.0f, 0, 0, false},
      {"pointAheadChangesNothing", 0, cars::kStuntJump, 5.0f, 0, cars::kStuntJump, true},
      {"waitingWithoutARampResets", cars::kStuntWaitingSwipe, cars::kStuntJump, -1.0f, 0, 0, false},
      {"aRunningThreeSixtyKeepsItsStunt", cars::kStuntWaitingSwipe, cars::kStuntThreeSixtyLeft, -1.0f,
       cars::kStuntWaitingSwipe, cars::kStuntThreeSixtyLeft, true},
      {"nothingArmedChangesNothing", 0, 0, -1.0f, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    car->SetMotionState(c.motion);
    car->SetStuntPathPoint(car->GetPosition() + Vec3::Forward * c.ahead, 100.0f);
    car->SetArmedStunt(c.armed);
    car->CheckRails();
    EXPECT_EQ(car->GetMotionState(), c.motionAfter);
    EXPECT_EQ(car->GetStuntSlot().GetType(), c.motionAfter);
    EXPECT_EQ(car->GetArmedStunt(), c.armedAfter);
    EXPECT_EQ(car->GetStuntPathPoint() != Vec3(), c.pointKept);
    car->GetStuntSlot().Clear();
    car->SetMotionState(0);
    car->SetArmedStunt(0);
  }
}

// A wheel on a ramp's surface puts a car that runs no stunt on the lane of its chunk nearest to
// it, and marks it on the trigger; off the ramp the lane stays.
TEST_F(CarStuntStepTest, AWheelOnARampPutsTheCarOnItsNearestLane) {
  TrackChunkSequencer* sequencer = TrackChunkSequencer::GetActive();
  ASSERT_NE(sequencer, nullptr);
  TrackChunk* chunk = sequencer->GetChunk(car->GetTrackPosition().chunk);
  ASSERT_NE(chunk, nullptr);
  int32_t segment = 0;
  float t = 0.0f;
  const int32_t nearest = chunk->FindNearestLane(car->GetPosition(), &segment, &t);
  ASSERT_GE(nearest, 0);
  const int32_t other = nearest == 1 ? 2 : 1;
  car->SetLane(other);
  car->CheckRails();
  EXPECT_EQ(car->GetTrackPosition().lane, other) << "no ramp under the wheels";
  EXPECT_FALSE(car->IsOnTrigger());
  kovo::physics::PhysicsWheel* wheel = car->GetBody()->GetWheel(0);
  wheel->groundObject = car->GetBody()->GetBody();
  wheel->groundMaterial = cars::kSurfaceRamp;
  car->CheckRails();
  EXPECT_EQ(car->GetTrackPosition().lane, nearest);
  EXPECT_EQ(car->GetTargetPosition().lane, nearest);
  EXPECT_TRUE(car->IsOnTrigger());
  wheel->groundObject = nullptr;
}

TEST_F(CarStuntStepTest, JumpSoundsFollowTheStuntList) {
  struct Case {
    int32_t listLength;
    const char* startSound;  // null: none
  };
  const Case cases[] = {{0, "group 17"}, {1, "group 18"}, {2, "group 19"}, {3, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.listLength);
    stunts.calls.clear();
    stunts.stuntList = c.listLength;
    car->OnJump(true);
    std::vector<std::string> expected = {"hud jump"};
    if (c.startSound != nullptr) expected.push_back(c.startSound);
    EXPECT_EQ(stunts.calls, expected);
  }
  stunts.calls.clear();
  car->OnJump(false);
  EXPECT_EQ(stunts.calls, (std::vector<std::string>{"hud land", "group 20", "jump ended"}));
  // Only the player's car.
  stunts.calls.clear();
  car->SetPlayer(false);
  EXPECT_EQ(car->OnJump(true), 0);
  EXPECT_TRUE(stunts.calls.empty());
}

// The player's near misses sound the sound-group entries 6 to 8 by their kind; other kinds and
// other cars are silent.
TEST_F(CarStuntStepTest, NearMissSoundsAreTheSoundGroupEntriesOfTheirKind) {
  struct Case {
    int32_t kind;
    const char* sound;  // null: none
  };
  const Case cases[] = {{0, "group 6"}, {1, "group 7"}, {2, "group 8"}, {3, nullptr}, {-1, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    stunts.calls.clear();
    car->OnNearMiss(c.kind, car->GetPosition());
    std::vector<std::string> expected;
    if (c.sound != nullptr) expected.push_back(c.sound);
    EXPECT_EQ(stunts.calls, expected);
  }
  stunts.calls.clear();
  car->SetPlayer(false);
  car->OnNearMiss(0, car->GetPosition());
  EXPECT_TRUE(stunts.calls.empty());
}

// A stunt's start reports its result to the car: success is the jump's start (the HUD and the
// sound of the stunt list's length), failure the jump's end with its sound.
TEST_F(CarStuntStepTest, AStuntsResultIsTheCarsJump) {
  stunts.stuntList = 1;
  car->OnStuntResult(true);
  EXPECT_EQ(stunts.calls, (std::vector<std::string>{"hud jump", "group 18"}));
  stunts.calls.clear();
  car->OnStuntResult(false);
  EXPECT_EQ(stunts.calls, (std::vector<std::string>{"hud land", "group 20", "jump ended"}));
}

}  // namespace
