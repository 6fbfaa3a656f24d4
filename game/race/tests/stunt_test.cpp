/*
 * Flies the stunts on a fake car in fixed time steps and checks what they leave behind: positions,
 * turns, landing velocities, ratings, statistics and the stunt that follows. A typical test gives
 * the car a takeoff point and an armed kind, sets a motion state, which puts the factory's stunt
 * into the car's slot, and steps frames until the slot is empty. The slot's record carries values
 * between the test and the stunt in both directions. Tuning and the factory's maker are static
 * state, so the fixture installs them before a test and puts them back afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "game/cars/car_def_entity.h"
#include "game/race/air_stunts.h"
#include "game/race/ground_stunts.h"
#include "game/race/score_keeper.h"
#include "game/race/stunt_base.h"
#include "game/race/swipe_stunts.h"
#include "game/race/tests/fake_stunt_car.h"
#include "game/race/tests/recording_score_services.h"

namespace {

using kovo::math::Quaternion;
using kovo::math::Vec3;
namespace cars = kovo::cars;

constexpr float kTwoPi = 2.0f * kovo::math::kPi;
// Radians per degree: a tilt of 7 degrees is compared as about 0.1222.
constexpr float kDegree = 0.017453292f;

bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool Finite(const Quaternion& q) {
  return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

// The angle of the rotation from a to b.
float AngleBetween(const Quaternion& a, const Quaternion& b) {
  // The rotation still missing from a to b, normalised so that rounding in the inputs does not
  // distort the angle.
  const Quaternion d = Quaternion::Normalized(Quaternion::Multiply(Quaternion::Inverse(a), b));
  // q and -q are the same rotation, so the absolute w picks the shorter way and the result lies
  // between 0 and pi. atan2 stays accurate for the tiny angles the tests compare with zero.
  return 2.0f * std::atan2(d.Axis().Length(), std::fabs(d.w));
}

// What a flight showed, frame by frame.
struct FlightLog {
  int32_t frames = -1;  // until no stunt ran; -1 when it never ended
  float turned = 0.0f;  // summed angles of the frame-to-frame rotations
  float apex = 0.0f;    // highest car position
  // Kept apart from the car's own height, which FlightsByType leaves unchecked for the rolls; the
  // low arc test reads this one.
  float flightApex = 0.0f;  // highest flight point the stunt kept
  bool finite = true;
};

// Tests that fly several cases assign a fresh FakeStuntCar and then call SetUp by hand. The order
// matters: SetUp fills the car's definition, which a later assignment would wipe, and it does not
// clear the lane, the record or the recorded calls of the old car.
class StuntTest : public ::testing::Test {
 public:
  void SetUp() override {
    InstallStunts();
    // The three wrong-jump limits differ per axis, so a swapped axis shows up in the drawn tilt.
    StuntTuning tuning;
    tuning.barrelRollRotations = 2;
    tuning.flipRotations = 1;
    tuning.twisterRotations = 2;
    tuning.wrongJumpOffset = Vec3(10.0f, 20.0f, 30.0f);
    tuning.minWrongJumpOffset = Vec3(5.0f, 5.0f, 5.0f);
    tuning.wrongJumpSlowSpeedPercent = 0.25f;
    StuntTuning::Set(tuning);
    // Statistics start from zero again on each call: the second barrel roll case of FlightsByType
    // would otherwise find a count of 2 where it expects 1.
    scores.SetTuning({});
    scores.Reset(nullptr);
    // Every stunt has its own distance and height, so one that reads another's key misses its
    // expected apex. The keys need the spelling "Heigth"; the car definition's lookup does not
    // know "BarrelRollHeight".
    car.def = {{"JumpDistance", 30.0f},       {"JumpHeigth", 4.0f},        {"BarrelRollDistance", 60.0f},
               {"BarrelRollHeigth", 8.0f},    {"FlipDistance", 40.0f},     {"FlipHeigth", 10.0f},
               {"ThreeSixtyDistance", 50.0f}, {"ThreeSixtyHeigth", 3.0f},  {"TwisterDistance", 70.0f},
               {"TwisterHeigth", 9.0f},       {"WrongJumpDistance", 20.0f}, {"WrongJumpHeigth", 2.0f}};
  }
  // Both are static and outlive the fixture, so a later test in the same process would inherit
  // them.
  void TearDown() override {
    StuntTuning::Set({});
    cars::StuntFactory::SetMaker(nullptr);
  }

  // The car at the takeoff point at a speed, armed with a kind.
  void Arm(float speed, int32_t armedKind, int32_t rating = cars::kRatingPerfect) {
    // Place first, then copy the position: the takeoff point is where the car stands, so it counts
    // as passed at the first frame and the stunt launches without waiting. The speed is in metres
    // per second.
    car.PlaceAt(100.0f, speed);
    car.slot.GetRecord().target = car.position;
    car.slot.GetRecord().rating = rating;
    car.armedStunt = armedKind;
  }

  // A wrong jump entered straight away: as after a swipe window of 400 ms just passed.
  void PrepareWrongJump() {
    // 420 ms is the first air time past 400 ms when counting in 20 ms frames, the state a waiting
    // stunt hands over in. Call it before the motion state is set.
    car.slot.GetRecord().swipeWindow = 400.0f;
    car.slot.GetRecord().airTime = 420.0f;
  }

  // Steps the car until its slot is empty. The slot is checked before each frame, so frames counts
  // the frames run: 0 when no stunt was set, -1 when the limit ran out first. The default limit is
  // 60 s of 20 ms frames.
  FlightLog Fly(uint32_t dtMs, int32_t limit = 3000) {
    FlightLog log;
    for (int32_t i = 0; i < limit; ++i) {
      if (car.slot.Get() == nullptr) {
        log.frames = i;
        break;
      }
      const Quaternion before = car.rotation;
      car.Frame(dtMs);
      // Each step measures the shorter way round, so the sum is the full turn only while a frame
      // turns less than half a revolution. Summing is what tells two rolls from none, as both end
      // at the same attitude.
      log.turned += AngleBetween(before, car.rotation);
      log.apex = std::fmax(log.apex, car.position.z);
      log.flightApex = std::fmax(log.flightApex, car.slot.GetRecord().lastFlightPosition.z);
      log.finite = log.finite && Finite(car.position) && Finite(car.rotation);
    }
    // Landing hands velocities to the physics body, which the position and rotation checks above
    // would not catch.
    for (const Vec3& v : car.bodyLinear) log.finite = log.finite && Finite(v);
    return log;
  }

  // Declared before the score keeper, which takes its address, so it is built first and destroyed
  // last.
  RecordingScoreServices services;
  ScoreKeeper scores{&services};
  FakeStuntCar car;
};

TEST_F(StuntTest, FactoryMakesEachFlyingType) {
  struct Case {
    int32_t type;
    const char* name;
  };
  // Left and right kinds share a class, so GetType has to come from the number given to the
  // factory, not from the class.
  const Case cases[] = {{1, "StuntJump"},        {2, "StuntBarrelRoll"}, {3, "StuntBarrelRoll"},
                        {4, "StuntFlip"},        {5, "StuntTwister"},    {6, "StuntTwister"},
                        {7, "StuntThreeSixty"},  {8, "StuntThreeSixty"}, {14, "StuntWrongJump"},
                        {15, "StuntWaitingSwipe"}, {9, "StuntTunnel"},     {12, "StuntSkateJump"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const std::unique_ptr<cars::StuntBase> stunt = cars::StuntFactory::Create(c.type, &car);
    ASSERT_NE(stunt, nullptr);
    EXPECT_EQ(stunt->GetType(), c.type);
    EXPECT_STREQ(stunt->GetTypeName(), c.name);
    EXPECT_TRUE(stunt->IsKindOf(cars::StuntBase::GetStaticTypeId()));
    EXPECT_TRUE(stunt->IsKindOf(FlyingStunt::GetStaticTypeId()));
    EXPECT_EQ(stunt->GetState(), cars::kStuntBegin);
    EXPECT_EQ(stunt->GetNextStunt(), 0);
  }
  // 0 means no stunt; numbers without a maker give null instead of a default stunt.
  for (int32_t type : {0, 16, -1, 99}) EXPECT_EQ(cars::StuntFactory::Create(type, &car), nullptr) << type;
  EXPECT_EQ(CreateStunt(16, &car), nullptr);
}

TEST_F(StuntTest, StaysWaitingUntilTheTakeoffPoint) {
  car.PlaceAt(100.0f, 50.0f);
  // A 20 ms frame at 50 m/s covers 1 m, so the point is still well ahead after the first frame.
  car.slot.GetRecord().target = car.LanePoint(110.0f);  // 10 m ahead
  car.SetMotionState(cars::kStuntBarrelRollLeft);
  car.Frame(20);
  EXPECT_EQ(car.slot.Get()->GetState(), cars::kStuntBegin);
  EXPECT_TRUE(services.messages.empty());
  // Standing exactly on the point already counts as having passed it.
  car.position = car.LanePoint(110.0f);
  car.Frame(20);
  EXPECT_EQ(car.slot.Get()->GetState(), cars::kStuntUpdating);
  // No takeoff point: never passed.
  cars::StuntRecord none;
  EXPECT_FALSE(cars::HasPassedTakeoffPoint(none, car));
}

TEST_F(StuntTest, FlightsByType) {
  struct Case {
    const char* why;
    int32_t type;
    float speed;        // m/s at the takeoff point
    float launchSpeed;  // m/s along the lane
    float height;       // apex of the car (0: not checked)
    float turn;         // summed turn (radians)
    float tilt;         // the landing's vertical tilt
    int32_t laneAfter;
    int32_t statistic;
    bool sound;
  };
  // Launch speeds below 150 km/h are raised to it: 30 m/s is 108 km/h and becomes 150 ÷ 3.6 =
  // 41.67 m/s, while 50 m/s is 180 km/h and stays. A negative turn means the turn is not checked.
  const Case cases[] = {
      {"jumpRaisedTo150", 1, 30.0f, 41.666668f, 4.0f, -1.0f, -0.1f, 4, 13, false},
      {"jumpFast", 1, 60.0f, 60.0f, 4.0f, -1.0f, -0.1f, 4, 13, false},
      {"barrelRollLeftTwice", 2, 50.0f, 50.0f, 0.0f, 2.0f * kTwoPi, -0.1f, 4, 15, true},
      {"barrelRollRightSlow", 3, 20.0f, 41.666668f, 0.0f, 2.0f * kTwoPi, -0.1f, 4, 15, true},
      {"flipOnce", 4, 50.0f, 50.0f, 10.0f, kTwoPi, -0.0075f, 4, 16, false},
      {"twisterLeftOneLaneDown", 5, 50.0f, 50.0f, 0.0f, 2.0f * kTwoPi, -0.1f, 3, 17, true},
      {"twisterRightOneLaneUp", 6, 50.0f, 50.0f, 0.0f, 2.0f * kTwoPi, -0.1f, 5, 17, true},
      {"threeSixtyLeft", 7, 50.0f, 50.0f, 3.0f, kTwoPi, -0.1f, 4, 16, true},
      {"threeSixtyRightSlow", 8, 10.0f, 41.666668f, 3.0f, kTwoPi, -0.1f, 4, 16, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    car = FakeStuntCar();
    SetUp();
    Arm(c.speed, 1);
    // The twister's roll finishes at 90 % of its distance, before its wheels near the ground.
    car.slot.GetRecord().twisterPerc = 0.9f;
    car.SetMotionState(c.type);
    const FlightLog log = Fly(20);
    ASSERT_GT(log.frames, 0);
    EXPECT_TRUE(log.finite);
    // One entry for the start and one 0 for the end: the flight never passes through another
    // stunt.
    EXPECT_EQ(car.motionStates, (std::vector<int32_t>{c.type, 0}));
    const cars::StuntRecord& record = car.slot.GetRecord();
    EXPECT_NEAR(record.launchVelocity.Length(), c.launchSpeed, 1e-3f);
    // The car's speed is set only when it had to be raised to 150 km/h.
    EXPECT_EQ(car.speedsSet.empty(), c.speed * 3.6f >= 150.0f);
    if (c.height > 0.0f) {
      EXPECT_NEAR(log.apex, c.height, 0.02f * c.height);
    }
    if (c.turn >= 0.0f) {
      EXPECT_NEAR(log.turned, c.turn, 1e-3f);
    }
    EXPECT_EQ(car.laneSlot, c.laneAfter);
    // Landed exactly once, along the launch direction tilted down.
    ASSERT_EQ(car.bodyLinear.size(), 1u);
    EXPECT_EQ(car.landedRatings, (std::vector<int32_t>{1}));
    EXPECT_EQ(car.armedSet, (std::vector<int32_t>{0}));
    EXPECT_EQ(car.shakes, 1);
    EXPECT_EQ(car.clearMotionCalls, 1);
    // The tilt changes the direction, not the speed, because the sum is normalised first. At 50
    // m/s a tilt of -0.1 gives about 49.75 m/s along the lane and 4.98 m/s downwards.
    Vec3 direction = Vec3::Forward + Vec3(0.0f, 0.0f, c.tilt);
    direction.Normalize();
    const Vec3 expected = direction * c.launchSpeed;
    EXPECT_NEAR((car.bodyLinear[0] - expected).Length(), 0.0f, 1e-3f * c.launchSpeed);
    // A zero target means that there is no takeoff point, so the record cannot launch a later
    // stunt from the old place.
    EXPECT_EQ(record.target, Vec3());
    EXPECT_EQ(record.airTime, 0.0f);
    EXPECT_EQ(car.onAir, (std::vector<bool>{false}));
    // Reported once to the score keeper, with its sound.
    EXPECT_DOUBLE_EQ(scores.GetRunStats().Get(c.statistic), 1.0);
    EXPECT_EQ(car.sounds.size(), c.sound ? 1u : 0u);
    if (c.sound) {
      EXPECT_EQ(car.sounds[0], "ev_corkscrew_jump_short");
    }
    // Back to the lane's attitude.
    if (c.type != cars::kStuntJump) {
      EXPECT_NEAR(AngleBetween(car.rotation, Quaternion::Identity()), 0.0f, 2e-3f);
    }
  }
}

// The rolls' flights end as the wheels near the ground, which comes before the roll's own
// distance: a twister without a shorter roll (its initiator's share 1) and a barrel roll on a low
// arc still land on their wheels, and the car is not left on its side.
TEST_F(StuntTest, AnUnfinishedRollLandsOnItsWheels) {
  struct Case {
    const char* why;
    int32_t type;
    int32_t firstChunk;
  };
  const Case cases[] = {{"twister over its whole distance", cars::kStuntTwisterLeft, 0},
                        {"twister on a low arc", cars::kStuntTwisterRight, 5},
                        {"barrel roll on a low arc", cars::kStuntBarrelRollLeft, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    car = FakeStuntCar();
    SetUp();
    // First chunk 5 selects the low arc, which leaves less time for the roll; 0 keeps the normal
    // one.
    car.firstChunk = c.firstChunk;
    Arm(50.0f, 1);
    car.slot.GetRecord().twisterPerc = 1.0f;
    car.SetMotionState(c.type);
    Quaternion lastFlown = car.rotation;
    for (int i = 0; i < 3000 && car.slot.Get() != nullptr; ++i) {
      // Sampled before the frame and only while the stunt is updating, so it holds the last
      // attitude of the flight and not the levelled one that the landing sets.
      if (car.slot.Get()->GetState() == cars::kStuntUpdating) lastFlown = car.rotation;
      car.Frame(20);
    }
    ASSERT_EQ(car.slot.Get(), nullptr) << "the stunt ended";
    EXPECT_GT(AngleBetween(lastFlown, Quaternion::Identity()), 0.1f) << "the flight's last frame was still rolled";
    EXPECT_NEAR(AngleBetween(car.rotation, Quaternion::Identity()), 0.0f, 2e-3f) << "landed on its wheels";
    EXPECT_EQ(car.motionStates, (std::vector<int32_t>{c.type, 0}));
  }
  // A crash mid-flight is no landing: the car keeps the attitude it had.
  car = FakeStuntCar();
  SetUp();
  Arm(50.0f, 1);
  car.SetMotionState(cars::kStuntTwisterLeft);
  // 600 ms at 50 m/s is 30 m of the twister's 70 m, so the car is in the middle of its roll.
  for (int i = 0; i < 30; ++i) car.Frame(20);
  const Quaternion rolled = car.rotation;
  ASSERT_GT(AngleBetween(rolled, Quaternion::Identity()), 0.1f);
  // Clearing the motion state from outside ends the stunt without its landing step, so the
  // levelling checked above must not happen here.
  car.SetMotionState(0);
  EXPECT_NEAR(AngleBetween(car.rotation, rolled), 0.0f, 1e-6f);
}

TEST_F(StuntTest, LowArcOnEarlyChunksOnly) {
  struct Case {
    int32_t firstChunk;
    bool lowArc;
  };
  // First chunks 1, 5 and 12 give the low arc, but 4 between them does not, and neither do 0, 13
  // or a negative number.
  const Case cases[] = {{0, false}, {1, true}, {4, false}, {5, true}, {12, true}, {13, false}, {-3, false}, {40, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.firstChunk);
    car = FakeStuntCar();
    SetUp();
    car.firstChunk = c.firstChunk;
    Arm(50.0f, 2);
    car.SetMotionState(cars::kStuntBarrelRollLeft);
    // The arc is chosen at launch, so one frame has to run before IsLowArc can be read.
    car.Frame(20);
    const auto* roll = static_cast<StuntBarrelRoll*>(car.slot.Get());
    EXPECT_EQ(roll->IsLowArc(), c.lowArc);
    const FlightLog log = Fly(20);
    // The low arc peaks at 0.75 × 4 m = 3 m, the normal one at the definition's 8 m. The tolerance
    // is there because 20 ms frames sample the arc and can step over its exact top.
    EXPECT_NEAR(log.flightApex, c.lowArc ? 0.75f * 4.0f : 8.0f, 0.1f);
  }
}

TEST_F(StuntTest, EarlySwipeTiltsTheLanding) {
  // kRatingLate is 3, the number that both the landing and the score message must carry at the
  // end.
  Arm(50.0f, 7, cars::kRatingLate);
  car.slot.GetRecord().rotationOffset = Vec3(0.1f, 0.2f, 0.0f);  // the 360 keeps x and y
  car.SetMotionState(cars::kStuntThreeSixtyLeft);
  Fly(20);
  const Vec3 angles = StuntEulerOf(car.rotation);
  EXPECT_NEAR(angles.x, 0.1f, 1e-3f);
  EXPECT_NEAR(angles.y, 0.2f, 1e-3f);
  EXPECT_EQ(car.landedRatings, (std::vector<int32_t>{3}));
  EXPECT_EQ(services.messages.back().rating, 3);
}

TEST_F(StuntTest, ReplacingAStuntEndsItAtMostOnce) {
  struct Case {
    const char* why;
    int32_t first;
    int32_t second;
    // Counted by how often the armed kind was cleared, which ending a stunt does. A waiting stunt
    // must give 0, or the stunt after it would no longer know which ramp it came from.
    size_t ends;
  };
  const Case cases[] = {
      {"waitingReplacedBySwipe", 15, 2, 0},
      {"waitingReplacedByNothing", 15, 0, 0},
      {"anyReplacedByJump", 4, 1, 0},
      {"crashMidFlight", 2, 0, 1},
      {"wrongJumpCrash", 14, 0, 1},
      {"swipedOverAFlight", 7, 5, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    car = FakeStuntCar();
    SetUp();
    Arm(50.0f, 1);
    if (c.first == cars::kStuntWrongJump) PrepareWrongJump();
    car.SetMotionState(c.first);
    // 100 ms is enough to leave the ground but too short for any of these stunts to end by itself.
    for (int i = 0; i < 5; ++i) car.Frame(20);
    ASSERT_NE(car.slot.Get(), nullptr);
    ASSERT_EQ(car.slot.GetType(), c.first);
    car.SetMotionState(c.second);
    EXPECT_EQ(car.armedSet.size(), c.ends);
    EXPECT_EQ(car.slot.GetType(), c.second);
  }
}

TEST_F(StuntTest, NormalEndLandsOnce) {
  Arm(50.0f, 1);
  car.SetMotionState(cars::kStuntJump);
  while (car.slot.Get() != nullptr && car.slot.Get()->GetState() != cars::kStuntEnding) car.Frame(20);
  ASSERT_NE(car.slot.Get(), nullptr);
  // The car's step ends the stunt and then clears the motion state: one landing, not two.
  EXPECT_EQ(car.slot.Step(20), 0);
  EXPECT_TRUE(car.slot.Get()->HasEnded());
  car.SetMotionState(0);
  EXPECT_EQ(car.bodyLinear.size(), 1u);
  EXPECT_EQ(car.shakes, 1);
  EXPECT_EQ(car.slot.Get(), nullptr);
}

TEST_F(StuntTest, DegenerateInputsStayFiniteAndEnd) {
  struct Case {
    const char* why;
    int32_t type;
    // Runs after Arm and before the stunt starts, so it can override the velocity, definition and
    // record that the launch reads.
    std::function<void(StuntTest&)> setUp;
    uint32_t dtMs;
  };
  const Case cases[] = {
      {"zeroVelocityAtTakeoff", 1, [](StuntTest& t) { t.car.velocity = Vec3(); }, 20},
      {"zeroDistanceKey", 1, [](StuntTest& t) { t.car.def.erase("JumpDistance"); }, 20},
      {"zeroBarrelDistance", 2, [](StuntTest& t) { t.car.def["BarrelRollDistance"] = 0.0f; }, 20},
      {"negativeFlipDistance", 4, [](StuntTest& t) { t.car.def["FlipDistance"] = -10.0f; }, 20},
      {"twisterPercZero", 5, [](StuntTest& t) { t.car.slot.GetRecord().twisterPerc = 0.0f; }, 20},
      {"twisterAuxBeyondDistance", 6,
       [](StuntTest& t) { t.car.slot.GetRecord().auxVector = Vec3(0.0f, 0.0f, 200.0f); }, 20},
      {"oneMsFrames", 7, [](StuntTest&) {}, 1},
      {"waitingZeroLaneSpeed", 15, [](StuntTest& t) { t.car.velocity = Vec3(50.0f, 0.0f, 0.0f); }, 20},
      {"wrongJumpZeroLaneSpeed", 14, [](StuntTest& t) { t.car.velocity = Vec3(50.0f, 0.0f, 0.0f); }, 20},
      {"waitingZeroTopSpeed", 15, [](StuntTest& t) { t.car.topSpeed = 0.0f; }, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    car = FakeStuntCar();
    SetUp();
    Arm(50.0f, 1);
    c.setUp(*this);
    car.SetMotionState(c.type);
    // The larger limit is for the 1 ms case: 20000 frames are 20 s there, against 3 s with the
    // default.
    const FlightLog log = Fly(c.dtMs, 20000);
    EXPECT_GT(log.frames, 0);
    EXPECT_TRUE(log.finite);
    const cars::StuntRecord& record = car.slot.GetRecord();
    // Times derived from speeds and distances: a division by zero would stay here as infinity or
    // NaN even if the car's path looked normal.
    for (float value : {record.jumpTime, record.swipeWindow, record.twisterTime}) EXPECT_TRUE(std::isfinite(value));
    EXPECT_TRUE(Finite(record.launchVelocity));
  }
}

TEST_F(StuntTest, TunnelRunsOverTheRoofToTheOtherSide) {
  struct Case {
    int32_t lane;
    int32_t laneAfter;
    float firstAngle, lastAngle;
    bool overTheRoof;
  };
  // From lane 3 the angle runs from 240 down to -60 degrees, 300 degrees by way of the roof, and
  // from lane 5 the same way back. The middle lane has no wall to climb and stays on the floor at
  // 0.
  const Case cases[] = {{3, 5, 240.0f, -60.0f, true}, {5, 3, -60.0f, 240.0f, true}, {4, 4, 0.0f, 0.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lane);
    car = FakeStuntCar();
    SetUp();
    car.laneSlot = c.lane;
    Arm(30.0f, 5);
    car.SetMotionState(cars::kStuntTunnel);
    car.Frame(20);
    auto* tunnel = static_cast<StuntTunnel*>(car.slot.Get());
    EXPECT_EQ(tunnel->GetCurrentAngle(), c.firstAngle);
    // The car counts as being in the middle lane during the run; the far lane is set only by the
    // end.
    EXPECT_EQ(car.laneSlot, 4);
    float highest = 0.0f, lastAngle = 0.0f;
    int32_t frames = 0;
    while (car.slot.Get() != nullptr && frames++ < 1000) {
      // Read before the frame, since the frame may empty the slot; the type check guards the cast.
      if (car.slot.GetType() == cars::kStuntTunnel) lastAngle = static_cast<StuntTunnel*>(car.slot.Get())->GetCurrentAngle();
      car.Frame(20);
      highest = std::fmax(highest, car.position.z);
    }
    ASSERT_EQ(car.slot.Get(), nullptr);
    EXPECT_NEAR(lastAngle, c.lastAngle, 1e-3f);
    EXPECT_EQ(car.laneSlot, c.laneAfter);
    // On the roof the car is 3.8 + 3 m above the floor.
    EXPECT_NEAR(highest, c.overTheRoof ? 6.8f : 0.0f, 0.05f);
    EXPECT_EQ(car.cameraSwitches,
              (std::vector<std::pair<int32_t, int32_t>>{{2, 750}, {0, 1500}, {0, 500}}));
    ASSERT_EQ(car.bodyLinear.size(), 1u);
    // The last frame's displacement × 1.5: along the lane at the launch speed, and across it on the wall.
    EXPECT_NEAR(car.bodyLinear[0].y, -41.666668f * 1.5f, 0.01f);
    // An exact zero is expected: in the middle lane the car never moves sideways, so there is no
    // displacement to scale.
    EXPECT_EQ(car.bodyLinear[0].x == 0.0f, !c.overTheRoof);
    // Counted in the run's statistics, but nothing is passed on to the tracker.
    EXPECT_DOUBLE_EQ(scores.GetRunStats().Get(ScoreKeeper::kTunnel), 1.0);
    EXPECT_TRUE(services.trackerStatistics.empty());
    // 30 m/s is 108 km/h, so the launch raises the speed to 150 km/h, and does so once.
    EXPECT_EQ(car.speedsSet, (std::vector<float>{150.0f}));
  }
}

TEST_F(StuntTest, SkateJumpByScriptOrCarDefinition) {
  struct Case {
    const char* why;
    bool custom;
    float apex;
  };
  const Case cases[] = {{"scriptValues", true, 12.0f}, {"carDefinition", false, 20.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    car = FakeStuntCar();
    SetUp();
    // Added after SetUp, which replaces the whole definition.
    car.def["SkartJumpDistance"] = 80.0f;
    car.def["SkartJumpHeigth"] = 20.0f;
    car.def["SkartJumpRotationOffset_Z"] = 0.5f;
    // Placed without Arm, so the record gets no takeoff point; the skate jump has to start all the
    // same.
    car.PlaceAt(100.0f, 50.0f);
    cars::StuntRecord& record = car.slot.GetRecord();
    // Decides the source of the arc: 12 m high from the record when set, 20 m from the car
    // definition when not. The record's values are filled in both cases to show that they are
    // ignored without the flag.
    record.customJump = c.custom;
    record.customHeight = 12.0f;
    record.customDistance = 60.0f;
    car.SetMotionState(cars::kStuntSkateJump);
    const FlightLog log = Fly(20);
    ASSERT_GT(log.frames, 0);
    EXPECT_NEAR(log.apex, c.apex, 0.02f * c.apex);
    // The turn has fully blended in by the landing.
    EXPECT_NEAR(StuntEulerOf(car.rotation).z, 0.5f, 0.05f);
    ASSERT_EQ(car.bodyLinear.size(), 1u);
    // The car has turned by half a radian, yet it lands with its velocity straight along the lane
    // and at its old speed.
    EXPECT_NEAR(car.bodyLinear[0].x, 0.0f, 1e-3f);
    EXPECT_NEAR(car.bodyLinear[0].y, -50.0f, 1e-3f);
    EXPECT_EQ(car.landedRatings.size(), 1u);
  }
}

TEST(CarDefStuntValues, KeysOfTheCarDefinition) {
  cars::CarDefEntity def(nullptr);
  def.barrelRollHeight = 9.0f;
  def.flipDistance = 44.0f;
  def.skartJumpRotationOffset = Vec3(0.3f, 0.4f, 0.5f);
  struct Case {
    const char* key;
    float value;
  };
  // Keys whose fields are not set above, such as JumpDistance, show the entity's own defaults. An
  // unknown key, or no definition at all, returns the caller's fallback, here -1.
  const Case cases[] = {{"BarrelRollHeigth", 9.0f},          {"FlipDistance", 44.0f},
                        {"JumpDistance", 75.0f},             {"WrongJumpHeigth", 10.0f},
                        {"SkartJumpRotationOffset_Y", 0.4f}, {"SkartJumpRotationOffset_Z", 0.5f},
                        {"Unknown", -1.0f},                  {"BarrelRollHeight", -1.0f}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(cars::GetCarDefStuntValue(&def, c.key, -1.0f), c.value) << c.key;
  EXPECT_FLOAT_EQ(cars::GetCarDefStuntValue(nullptr, "FlipDistance", -1.0f), -1.0f);
}

TEST_F(StuntTest, ZeroMsFramesChangeNothing) {
  Arm(50.0f, 1);
  car.SetMotionState(cars::kStuntFlip);
  car.Frame(20);
  car.Frame(20);
  const Vec3 position = car.position;
  const Quaternion rotation = car.rotation;
  const float track = car.trackDistance;
  // Compared exactly afterwards: a frame of no length may not add even a rounding error, nor end
  // the stunt, which then flies on normally.
  for (int i = 0; i < 50; ++i) car.Frame(0);
  EXPECT_EQ(car.position, position);
  EXPECT_EQ(car.rotation, rotation);
  EXPECT_EQ(car.trackDistance, track);
  EXPECT_EQ(car.slot.Get()->GetState(), cars::kStuntUpdating);
  EXPECT_GT(Fly(20).frames, 0);
}

TEST_F(StuntTest, ChunkGoneMidFlightEndsTheStunt) {
  for (int32_t type : {1, 2, 4, 5, 7, 15, 14}) {
    SCOPED_TRACE(type);
    car = FakeStuntCar();
    SetUp();
    Arm(50.0f, 1);
    if (type == cars::kStuntWrongJump) PrepareWrongJump();
    car.SetMotionState(type);
    for (int i = 0; i < 4; ++i) car.Frame(20);
    car.chunkLive = false;
    car.groundTolerance = -1.0f;  // nothing under the car any more
    // Ten frames are 200 ms, so the stunt has to give up soon after losing the chunk instead of
    // flying its arc to the end.
    const FlightLog log = Fly(20, 10);
    EXPECT_GT(log.frames, 0);
    EXPECT_TRUE(log.finite);
  }
}

TEST_F(StuntTest, WaitingSwipeWindowByArmedKind) {
  struct Case {
    int32_t armedKind;
    float window;  // k × 500 ÷ 50 m/s × (180 ÷ 200 km/h)
  };
  // With 50 m/s the formula is k × 9, so 180 ms stands for k = 20, 414 for 46 and 90 for 10. Kinds
  // with a window of 0 hand over as soon as any air time has passed.
  const Case cases[] = {{1, 180.0f}, {2, 180.0f}, {3, 180.0f}, {7, 180.0f}, {4, 414.0f},
                        {8, 90.0f},  {5, 0.0f},   {6, 0.0f},   {9, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.armedKind);
    car = FakeStuntCar();
    SetUp();
    Arm(50.0f, c.armedKind);
    car.SetMotionState(cars::kStuntWaitingSwipe);
    car.Frame(20);  // launch
    EXPECT_NEAR(car.slot.GetRecord().jumpTime, 30.0f * 10.0f, 1e-3f);
    EXPECT_TRUE(car.speedsSet.empty());
    int32_t handOver = -1;
    for (int32_t frame = 1; frame < 100 && handOver < 0; ++frame) {
      car.Frame(20);
      // The waiting stunt only announces the wrong jump in its next-stunt value; the switch itself
      // comes a frame later.
      if (car.slot.Get() != nullptr && car.slot.Get()->GetNextStunt() == cars::kStuntWrongJump) handOver = frame;
    }
    EXPECT_NEAR(car.slot.GetRecord().swipeWindow, c.window, 1e-2f);
    // The air time counts from the first frame in the air; the hand-over comes once it is past
    // the window.
    const float airTime = car.slot.GetRecord().airTime;
    EXPECT_GT(airTime, c.window);
    // The hand-over comes on the first frame past the window, not later: 414 ms ends at an air
    // time of 420, 90 ms at 100.
    EXPECT_LE(airTime - 20.0f, c.window);
    ASSERT_GT(handOver, 0);
    // The next frame switches without landing the waiting stunt: the armed kind survives.
    car.Frame(20);
    EXPECT_EQ(car.motionStates, (std::vector<int32_t>{15, 14}));
    EXPECT_TRUE(car.armedSet.empty());
    EXPECT_EQ(car.armedStunt, c.armedKind);
    EXPECT_NEAR(car.slot.GetRecord().fallHeight, -2.0f, 1e-5f);
  }
}

TEST_F(StuntTest, WrongJumpFallsAndSlowsOnce) {
  struct Case {
    const char* why;
    int32_t armedKind;
  };
  const Case cases[] = {{"jumpRamp", 1}, {"noWindow", 9}, {"twoWheelsRampEndsAtOnce", 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    car = FakeStuntCar();
    SetUp();
    Arm(50.0f, c.armedKind);
    car.SetMotionState(cars::kStuntWaitingSwipe);
    int32_t frames = 0;
    while (car.slot.GetType() != cars::kStuntWrongJump && frames++ < 200) car.Frame(20);
    ASSERT_EQ(car.slot.GetType(), cars::kStuntWrongJump);
    car.Frame(20);  // the wrong jump's start
    // After this kind the wrong jump is already ending on its first frame and has reported no
    // failure by then; the others report one failed result.
    if (c.armedKind == 8) {
      EXPECT_EQ(car.slot.Get()->GetState(), cars::kStuntEnding);
      EXPECT_TRUE(car.results.empty());
    } else {
      EXPECT_EQ(car.results, (std::vector<bool>{false}));
    }
    const FlightLog log = Fly(20);
    EXPECT_GT(log.frames, 0);
    EXPECT_TRUE(log.finite);
    // The loss is the tuning's slow-speed share and is applied once per wrong jump, however many
    // frames it lasts.
    EXPECT_EQ(car.speedLosses, (std::vector<float>{0.25f}));
    // The car was armed with a perfect rating; the wrong jump replaces it.
    EXPECT_EQ(car.landedRatings, (std::vector<int32_t>{cars::kRatingLate}));
    EXPECT_EQ(car.bodyLinear.size(), 1u);
    EXPECT_EQ(car.motionStates.back(), 0);
  }
}

TEST_F(StuntTest, WrongJumpTiltFromTheSeededDraws) {
  struct Case {
    const char* why;
    Vec3 maximum, minimum;
    std::deque<uint32_t> draws;
    Vec3 degrees;
  };
  // The first draw gives the sign, odd for plus and even for minus. The other three give minimum +
  // draw % (maximum - minimum) per axis: 5 + 7 % 5 = 7, 5 + 8 % 15 = 13 and 5 + 9 % 25 = 14
  // degrees. Equal limits would mean a remainder by zero, so they give the minimum itself.
  const Case cases[] = {
      {"rangesOddSign", {10, 20, 30}, {5, 5, 5}, {1, 7, 8, 9}, {7, 13, 14}},
      {"evenSignNegates", {10, 20, 30}, {5, 5, 5}, {2, 7, 8, 9}, {-7, -13, -14}},
      {"equalLimitsGiveTheMinimum", {5, 6, 7}, {5, 6, 7}, {1, 9, 9, 9}, {5, 6, 7}},
      {"absentLimits", {}, {}, {1, 9, 9, 9}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    car = FakeStuntCar();
    SetUp();
    // Changed after SetUp, which would overwrite it, and starting from the current tuning so that
    // only the limits differ.
    StuntTuning tuning = StuntTuning::Get();
    tuning.wrongJumpOffset = c.maximum;
    tuning.minWrongJumpOffset = c.minimum;
    StuntTuning::Set(tuning);
    Arm(50.0f, 1);
    car.randoms = c.draws;
    car.SetMotionState(cars::kStuntWrongJump);
    car.Frame(20);
    const Vec3 offset = car.slot.GetRecord().rotationOffset;
    EXPECT_NEAR(offset.x, c.degrees.x * kDegree, 1e-6f);
    EXPECT_NEAR(offset.y, c.degrees.y * kDegree, 1e-6f);
    EXPECT_NEAR(offset.z, c.degrees.z * kDegree, 1e-6f);
  }
}

TEST_F(StuntTest, WaitingStuntLandsWithItsVelocityWhenItReachesTheGround) {
  // A swipe window longer than the arc: the waiting stunt comes down by itself.
  car.def["WrongJumpDistance"] = 500.0f;
  Arm(50.0f, 1);
  car.SetMotionState(cars::kStuntWaitingSwipe);
  const FlightLog log = Fly(20);
  EXPECT_GT(log.frames, 0);
  // The wrong jump's 14 never appears: the stunt reached the ground before its window was over.
  EXPECT_EQ(car.motionStates, (std::vector<int32_t>{15, 0}));
  ASSERT_EQ(car.bodyLinear.size(), 1u);
  // A real landing clears the armed kind, unlike the hand-over to a wrong jump, which keeps it.
  EXPECT_EQ(car.armedSet, (std::vector<int32_t>{0}));
  EXPECT_EQ(car.shakes, 1);
  EXPECT_EQ(car.slot.GetRecord().target, Vec3());
}

}  // namespace
