/*
 * Exercises traffic cars driven by a definition record: their speed, the takedown window, travel
 * along lanes and across chunks, lane changes, lights, pass-by sound, the physics sensor and the
 * links to the track and race. A test builds a definition, places the player and a car through the
 * fixture, then moves time with Frame(), which updates cars, steps the world and advances the
 * crash clock, or with Update() alone. Lane travel is also tested directly: AdvanceAlongLane()
 * changes the lane position and PlaceOnLane() must follow before the world position is read. The
 * crash clock, slow-down switch, active sequencer and installed links are shared statics, so a
 * test that changes one mid-way has to put it back. Tables reuse one fixture for all their rows
 * and therefore clear cars and links between rows.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/ext/spline_path.h"
#include "game/level/chunk_lane.h"
#include "game/level/track_chunk_sequencer.h"
#include "engine/scene/camera.h"
#include "game/level/chunk_logic.h"
#include "game/race/tests/quiet_gameplay_state.h"
#include "game/race/global_sound_params.h"
#include "game/race/tests/traffic_fixture.h"

namespace race_test {
namespace {

float LaneX(int32_t slot) { return FakeTrack::LaneX(slot); }

// Distance from the start of the track along -Y.
float TrackY(const TrafficCar& car) { return -car.GetPosition().y; }

class TrafficDrivingTest : public TrafficTest {};

TEST_F(TrafficDrivingTest, TargetSpeeds) {
  struct Case {
    const char* why;
    // A value of 0 or more is the car's own speed, so 72 km/h gives 72 / 3.6 = 20 m/s. A negative
    // one takes SpeedPercentage, 80 here, of the player's speed: 200 * 0.8 / 3.6 = 44.44 m/s.
    float speed;       // the definition's Speed, km/h
    bool player;
    float playerKmh;
    bool stopped;      // crashed into a stop before the frame
    float target;      // m/s
  } cases[] = {
      {"fixed speed", 72.0f, true, 100.0f, false, 20.0f},
      {"fixed speed 0", 0.0f, true, 100.0f, false, 0.0f},
      {"a share of the player's 200 km/h", -1.0f, true, 200.0f, false, 44.444443f},
      {"a standing player", -1.0f, true, 0.0f, false, 0.0f},
      {"a stopped car", 72.0f, true, 100.0f, true, 0.0f},
      {"no player car", 72.0f, false, 0.0f, false, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    DefValues values = BaseTrafficDef();
    values.insert_or_assign("Speed", DefValue(c.speed));
    TrafficDefRecord record(values);
    // Rows without a player rely on this null, since the link hands out this pointer as the
    // player's car.
    links_.player = nullptr;
    if (c.player) {
      MakePlayer();
      SetPlayerSpeed(c.playerKmh);
    }
    TrafficCar* car = MakeTraffic(0, 5, 200.0f, 1, record.def);
    // Out of the takedown window: the player is far behind.
    TrafficCar::SetSlowDownSwitch(false);
    // The blast comes from 1 m below the car's own position, and it has to land before the frame
    // so that the update already sees a crashed car and aims for 0.
    if (c.stopped) car->ApplyBlast(car->GetPosition() + Vec3{0, 0, -1}, false);
    Frame();
    EXPECT_NEAR(car->GetTargetSpeed(), c.target, 0.05f);
    // The car points at the definition owned by this row's record, which dies at the end of the
    // loop body, so the car has to go first.
    cars_.clear();
    player_.reset();
    // The link holds plain pointers to the player's car. They are dropped along with it, or the
    // next row's updates would follow a pointer to a destroyed car.
    links_.player = nullptr;
    links_.live.clear();
  }
}

TEST_F(TrafficDrivingTest, CurrentSpeedIsAShareOfThePlayersTopSpeed) {
  DefValues values = BaseTrafficDef();
  values.insert_or_assign("Speed", DefValue(-1.0));
  TrafficDefRecord record(values);
  TrafficCar* car = MakeTraffic(0, 5, 100.0f, 1, record.def);
  // The car is made before there is a player, which shows that the speed is worked out on each
  // call and not stored at creation.
  EXPECT_FLOAT_EQ(car->GetCurrentSpeed(), 0.0f) << "no player car";
  MakePlayer(180.0f);
  // The player stands still here, so the 40 m/s can only come from the top speed: 0.8 * 180 / 3.6.
  // GetTargetSpeed() uses the speed the player has at the moment instead.
  EXPECT_FLOAT_EQ(car->GetCurrentSpeed(), 0.8f * 180.0f / 3.6f);
}

// The time is the distance divided by the closing speed, taking the car's average factor as (m +
// s) / 2. For the first row 40 m / 11.11 m/s = 3.6 s.
TEST(TakedownWindowTest, TransitionDurations) {
  struct Case {
    const char* why;
    float distance, playerKmh, m, s;
    uint32_t ms;
  } cases[] = {
      // (P - P (m + s) / 2) / 3.6 = (100 - 60) / 3.6 m/s.
      {"a running player", 40.0f, 100.0f, 0.4f, 0.8f, 3600},
      {"no distance", 0.0f, 100.0f, 0.4f, 0.8f, 0},
      {"a standing player", 40.0f, 0.0f, 0.4f, 0.8f, 0},
      {"a divisor of 0", 40.0f, 100.0f, 1.0f, 1.0f, 0},
      {"a negative divisor", 40.0f, 100.0f, 1.5f, 1.0f, 0},
      {"a reversing player", 40.0f, -50.0f, 0.4f, 0.8f, 0},
  };
  // The result is unsigned, so a closing speed of 0 or less has to be caught before the division.
  // With m = 1.5 and s = 1 it would be 100 - 125 = -25 km/h, and 1 and 1 give exactly 0; both
  // yield 0 ms.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(TrafficCar::TakedownTransitionMs(c.distance, c.playerKmh, c.m, c.s), c.ms);
  }
}

TEST_F(TrafficDrivingTest, TakedownWindowSlowsDownHoldsAndComesBack) {
  DefValues values = BaseTrafficDef();
  values.insert_or_assign("Speed", DefValue(-1.0));
  TrafficDefRecord record(values);
  MakePlayer();
  // The car 40.75 m along the track from the player's track place (the start of chunk 0):
  // x - 0.75 = 40 m at (100 - 60) / 3.6 m/s.
  TrafficCar* car = MakeTraffic(0, 4, 40.75f, 1, record.def);
  car->SetLanePosition(car->GetLanePosition());
  SetPlayerSpeed(100.0f);
  std::vector<int32_t> states;
  // Records a state only when it differs from the last one, so hundreds of frames shrink to the
  // order of states compared at the end.
  auto note = [&] {
    if (states.empty() || states.back() != car->GetSlowDownState()) states.push_back(car->GetSlowDownState());
  };
  // Keep the player's speed and keep the car in place: the window runs on time alone.
  auto frame = [&] {
    SetPlayerSpeed(100.0f);
    car->Update();
    // The world is not stepped here, so the crash clock that Frame() would advance is moved by
    // hand, by the same 20 ms.
    crashClockMs += 20;
    note();
  };
  frame();
  EXPECT_EQ(car->GetSlowDownState(), 1);
  EXPECT_NEAR(car->GetTrackDistanceToPlayer(), 40.75f, 1.0f);
  float previous = car->GetSpeedFactor();
  EXPECT_LT(previous, 0.8f);
  // The factor falls to 0.4 over about 3.6 s.
  for (int i = 0; i < 170; ++i) frame();
  EXPECT_LT(car->GetSpeedFactor(), previous);
  // 171 frames are 3420 ms, just short of the 3600 ms slow-down, so the first state must still
  // hold.
  EXPECT_EQ(car->GetSlowDownState(), 1);
  for (int i = 0; i < 20; ++i) frame();
  // 191 frames are 3820 ms: past the slow-down at 3600 ms but before the 500 ms hold ends at 4100
  // ms. The factor rests at TakedownSpeedPerc, 40 percent.
  EXPECT_NEAR(car->GetSpeedFactor(), 0.4f, 1e-4f);
  EXPECT_NEAR(car->GetTargetSpeed(), 100.0f * 0.4f / 3.6f, 0.2f);
  for (int i = 0; i < 40; ++i) frame();
  // 231 frames are 4620 ms, so the car is on its way back to the normal factor.
  EXPECT_EQ(car->GetSlowDownState(), 3) << "the 500 ms hold ended";
  // Back to 0.8 over D / divisor = 50 / (40 / 3.6) s = 4.5 s.
  for (int i = 0; i < 230; ++i) frame();
  // 461 frames are 9220 ms, beyond the 4100 + 4500 = 8600 ms at which the return is complete.
  EXPECT_NEAR(car->GetSpeedFactor(), 0.8f, 1e-4f);
  EXPECT_EQ(states, (std::vector<int32_t>{1, 2, 3}));
}

TEST_F(TrafficDrivingTest, TakedownWindowWithAStandingPlayerJumps) {
  DefValues values = BaseTrafficDef();
  values.insert_or_assign("Speed", DefValue(-1.0));
  // With no hold time either, all three phases last 0 ms, and any share of elapsed time over
  // duration would divide by 0. That is why each frame checks that the factor is finite.
  values.insert_or_assign("TakedownTime", DefValue(0.0));
  TrafficDefRecord record(values);
  MakePlayer();
  TrafficCar* car = MakeTraffic(0, 4, 30.0f, 1, record.def);
  SetPlayerSpeed(0.0f);
  std::vector<int32_t> states;
  for (int i = 0; i < 4; ++i) {
    car->Update();
    states.push_back(car->GetSlowDownState());
    EXPECT_TRUE(std::isfinite(car->GetSpeedFactor()));
  }
  // Each update moves on by one state at most, even when the time is already up, and the last
  // state stays once reached.
  EXPECT_EQ(states, (std::vector<int32_t>{1, 2, 3, 3})) << "durations of 0 jump";
  EXPECT_NEAR(car->GetSpeedFactor(), 0.8f, 1e-6f);
}

TEST_F(TrafficDrivingTest, NoWindowForUnbreakableCarsOrWithTheSwitchOff) {
  for (bool unbreakable : {true, false}) {
    DefValues values = BaseTrafficDef();
    values.insert_or_assign("Speed", DefValue(-1.0));
    values.insert_or_assign("Unbreakable", DefValue(unbreakable ? 1.0 : 0.0));
    TrafficDefRecord record(values);
    MakePlayer();
    // The switch is on for the unbreakable car and off for the breakable one, so each pass has
    // exactly one reason to keep the window shut. At 30 m the car is otherwise near enough, as the
    // slow-down distance is 50 m.
    TrafficCar::SetSlowDownSwitch(unbreakable);
    TrafficCar* car = MakeTraffic(0, 4, 30.0f, 1, record.def);
    SetPlayerSpeed(100.0f);
    car->Update();
    EXPECT_EQ(car->GetSlowDownState(), 0) << unbreakable;
    // Without a window the plain 80 percent share of 100 km/h applies.
    EXPECT_NEAR(car->GetTargetSpeed(), 80.0f / 3.6f, 0.1f);
    cars_.clear();
    player_.reset();
    links_.live.clear();
  }
}

TEST_F(TrafficDrivingTest, DrivesAlongItsLaneAndIntoTheNextChunk) {
  MakePlayer();
  TrafficCar* car = MakeTraffic(0, 5, 290.0f);
  EXPECT_NEAR(car->GetPosition().x, LaneX(5), 1e-3f);
  EXPECT_NEAR(TrackY(*car), 290.0f, 1e-2f);
  // 72 km/h: 0.4 m a frame; 50 frames is 20 m, past the chunk's end at 300.
  Frame(50);
  EXPECT_EQ(car->GetChunkIndex(), 1);
  EXPECT_NEAR(TrackY(*car), 310.0f, 0.05f);
  EXPECT_NEAR(car->GetPosition().x, LaneX(5), 1e-3f);
  EXPECT_FALSE(car->IsRemoved());
}

TEST_F(TrafficDrivingTest, AdvanceAlongLane) {
  struct Case {
    const char* why;
    int32_t chunk;
    float start;       // distance in, along the path
    int32_t direction;
    // Distances still owed, which an advance pays off before the car moves. With 30 m owed, an
    // advance of 50 m moves the car by 20 m, from 100 to 120.
    float pendingBackward, pendingForward;
    float advance;
    int32_t liveChunks;  // chunks kept live from the first
    int32_t endChunk;
    float endY;        // along the track
    // The distance handed back to the caller. It differs from the carried distance below, which
    // the car keeps for itself: 290 + 20 with no live next chunk stops at 300, returns 0 and
    // carries 10.
    float returned;
    float carried;
    bool removed;
  } cases[] = {
      {"within a lane", 0, 10, 1, 0, 0, 50, 3, 0, 60, 0, 0, false},
      {"into the next chunk", 0, 290, 1, 0, 0, 20, 3, 1, 310, 0, 0, false},
      {"next chunk not live: waits at the end", 0, 290, 1, 0, 0, 20, 1, 0, 300, 0, 10, false},
      {"backwards into the previous chunk", 1, 5, 1, 0, 0, -15, 3, 0, 290, 0, 0, false},
      {"against the player: backwards along the path", 1, 5, -1, 0, 0, 15, 3, 0, 290, 0, 0, false},
      {"pending backward first", 0, 100, 1, 30, 0, 20, 3, 0, 100, 0, 0, false},
      {"pending backward used up", 0, 100, 1, 30, 0, 50, 3, 0, 120, 0, 0, false},
      {"pending forward next", 0, 100, 1, 0, 10, 30, 3, 0, 120, 0, 0, false},
      {"a distance that is not a number", 0, 100, 1, 0, 0, NAN, 3, 0, 100, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TrafficCar* car = MakeTraffic(c.chunk, 5, 0.0f, c.direction);
    car->SetLanePosition({c.chunk, 5, 0, 0.0f});
    // AdvanceAlongLane() multiplies by the direction, so the start is reached facing forward. With
    // direction -1 a start of 5 m in chunk 1 would lead back into chunk 0.
    car->SetDirection(1);
    car->AdvanceAlongLane(c.start);
    car->SetDirection(c.direction);
    // Only the first chunks live: a sequencer of those.
    TrackChunkSequencer partial;
    for (int32_t i = 0; i < c.liveChunks; ++i) partial.AppendChunk(track_.chunks[static_cast<size_t>(i)]);
    // Switched only after the car stands at its start, so the placing itself can use the whole
    // track.
    TrackChunkSequencer::SetActive(&partial);
    car->SetPendingBackward(c.pendingBackward);
    car->SetPendingForward(c.pendingForward);
    EXPECT_NEAR(car->AdvanceAlongLane(c.advance), c.returned, 1e-3f);
    car->PlaceOnLane();
    EXPECT_EQ(car->GetChunkIndex(), c.endChunk);
    EXPECT_NEAR(TrackY(*car), c.endY, 0.02f);
    EXPECT_NEAR(car->GetCarriedDistance(), c.carried, 1e-3f);
    EXPECT_EQ(car->IsRemoved(), c.removed);
    cars_.clear();
    // The partial sequencer is local to this pass, so the full one has to be active again before
    // it goes out of scope.
    TrackChunkSequencer::SetActive(&track_.sequencer);
  }
}

TEST_F(TrafficDrivingTest, PendingDistancesHoldTheCarBackAsTheSpawnerSetsThem) {
  TrafficCar* car = MakeTraffic(0, 5, 100.0f);
  car->SetPendingBackward(5.0f);
  EXPECT_FLOAT_EQ(car->AdvanceAlongLane(3.0f), 0.0f);
  EXPECT_FLOAT_EQ(car->GetPendingBackward(), 2.0f);
  car->PlaceOnLane();
  EXPECT_NEAR(TrackY(*car), 100.0f, 1e-3f) << "waiting while the pending distance lasts";
  // Of these 3 m the first 2 pay off what is still owed and the last one moves the car, from 100
  // to 101.
  car->AdvanceAlongLane(3.0f);
  car->PlaceOnLane();
  EXPECT_NEAR(TrackY(*car), 101.0f, 1e-3f);
}

TEST_F(TrafficDrivingTest, TheChunkGoneRemovesTheCar) {
  MakePlayer();
  TrafficCar* car = MakeTraffic(1, 5, 10.0f);
  // The first call drops chunk 0 and the second drops chunk 1, the one the car is on.
  track_.sequencer.EvictOldest();
  track_.sequencer.EvictOldest();
  Frame();
  EXPECT_TRUE(car->IsRemoved());
  // Removal does not delete the object, which cars_ still owns. It gives up its body and is
  // disabled and hidden.
  EXPECT_EQ(car->GetRigidBody(), nullptr);
  EXPECT_FALSE(car->HasFlag(orlet::DataEntity::FlagEnabled));
  EXPECT_FALSE(car->HasFlag(orlet::DataEntity::FlagVisible));
}

class ZeroLengthTrafficTest : public TrafficTest {
 protected:
  ZeroLengthTrafficTest() : TrafficTest(BaseTrafficDef(), {ChunkKind::kStraight, ChunkKind::kZeroLength, ChunkKind::kZeroLength}) {}
};

TEST_F(ZeroLengthTrafficTest, AZeroLengthLaneEndsTheWalkWithTheRestCarried) {
  TrafficCar* car = MakeTraffic(1, 5, 0.0f);
  // Crossing a lane of length 0 uses up no distance, so a walk that runs until the 10 m are spent
  // would make no progress here. It has to stop and keep the rest.
  EXPECT_FLOAT_EQ(car->AdvanceAlongLane(10.0f), 0.0f);
  EXPECT_GE(car->GetChunkIndex(), 1);
  EXPECT_GT(car->GetCarriedDistance(), 9.0f) << "the distance waits instead of looping";
}

class MissingLaneTrafficTest : public TrafficTest {
 protected:
  // The last argument lists missing lanes by chunk: none in chunk 0, lane 5 in chunk 1.
  MissingLaneTrafficTest()
      : TrafficTest(BaseTrafficDef(), {ChunkKind::kStraight, ChunkKind::kStraight}, {{}, {5}}) {}
};

TEST_F(MissingLaneTrafficTest, ANextChunkWithoutTheLaneKeepsTheCarAtTheEndAndReturnsTheRest) {
  TrafficCar* car = MakeTraffic(0, 5, 290.0f);
  // 10 m reach the end of the chunk and the other 15 go back to the caller. Where the next chunk
  // is merely not live, the rest is carried instead.
  EXPECT_NEAR(car->AdvanceAlongLane(25.0f), 15.0f, 1e-3f);
  car->PlaceOnLane();
  EXPECT_EQ(car->GetChunkIndex(), 0);
  EXPECT_NEAR(TrackY(*car), 300.0f, 1e-3f);
}

// Lane 5 of chunk 0 ends there: its traffic does not go on into chunk 1.
class EndingLaneTrafficTest : public TrafficTest {
 protected:
  EndingLaneTrafficTest()
      : TrafficTest(BaseTrafficDef(), {ChunkKind::kStraight, ChunkKind::kStraight, ChunkKind::kStraight}, {}, {{5}}) {}
};

TEST_F(EndingLaneTrafficTest, ALaneThatDoesNotContinueHoldsTheCarAtItsEnds) {
  struct Case {
    const char* why;
    int32_t chunk;
    int32_t lane;
    float start;
    float advance;
    int32_t endChunk;
    float endY;  // along the track
    float carried;
    // What the car owes after being held while moving backwards. From 5 m into chunk 1, an advance
    // of -15 uses 5 m to reach the start at 300 and leaves 10 m that later forward travel must pay
    // off first.
    float pendingBackward;
  };
  const std::vector<Case> cases = {
      {"forward: waits at the lane's end with the rest carried", 0, 5, 290.0f, 20.0f, 0, 300.0f, 10.0f, 0.0f},
      {"a lane beside it goes on", 0, 4, 290.0f, 20.0f, 1, 310.0f, 0.0f, 0.0f},
      {"backward: stays at the next chunk's start and owes the rest", 1, 5, 5.0f, -15.0f, 1, 300.0f, 0.0f, 10.0f},
      {"backward within the chunk is not held", 1, 5, 50.0f, -15.0f, 1, 335.0f, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TrafficCar* car = MakeTraffic(c.chunk, c.lane, c.start);
    // Checks the setup and not the row: lane 5 of chunk 0 must be the one that ends, or the rows
    // would pass or fail for another reason.
    ASSERT_EQ(track_.chunks[0]->GetUsableLane(5)->TrafficGoesToNextChunk(), false);
    EXPECT_FLOAT_EQ(car->AdvanceAlongLane(c.advance), 0.0f);
    car->PlaceOnLane();
    EXPECT_EQ(car->GetChunkIndex(), c.endChunk);
    EXPECT_NEAR(TrackY(*car), c.endY, 0.02f);
    EXPECT_NEAR(car->GetCarriedDistance(), c.carried, 1e-3f);
    EXPECT_NEAR(car->GetPendingBackward(), c.pendingBackward, 1e-3f);
    EXPECT_FALSE(car->IsRemoved());
    cars_.clear();
  }
  // The carried distance is used once the car can move again: backwards, within its lane.
  TrafficCar* car = MakeTraffic(0, 5, 290.0f);
  car->AdvanceAlongLane(20.0f);
  car->SetDirection(-1);
  // The carried 10 m count forward against the 15 m backwards, so the car moves back 5 m net, from
  // 300 to 295.
  car->AdvanceAlongLane(15.0f);
  car->PlaceOnLane();
  EXPECT_EQ(car->GetChunkIndex(), 0);
  EXPECT_NEAR(TrackY(*car), 295.0f, 0.02f) << "the carried 10 m went forward first";
}

// A stretch of lane 4 on chunk 0 with its lane-change permissions, for the length of the lane.
struct LogicStretch {
  // The lane receives a pointer to this object's own member, so the object must stay at one
  // address and must not be copied or moved while it is registered. An end of 1000 covers the
  // whole 300 m lane.
  explicit LogicStretch(ChunkLane* lane, bool left, bool right) : lane_(lane), segment_(nullptr) {
    segment_.begin = 0.0f;
    segment_.end = 1000.0f;
    segment_.canSwitchToLeft = left;
    segment_.canSwitchToRight = right;
    Segments().push_back(&segment_);
  }
  // Empties the lane's whole list, not just this segment, so only one stretch can be in use on a
  // lane at a time.
  ~LogicStretch() { Segments().clear(); }
  std::vector<ChunkLaneLogicSegment*>& Segments() {
    return const_cast<std::vector<ChunkLaneLogicSegment*>&>(lane_->GetLogicSegments());
  }
  ChunkLane* lane_;
  ChunkLaneLogicSegment segment_;
};

TEST_F(TrafficDrivingTest, LaneChangeRequests) {
  enum Segment { kNone, kLeftOnly, kRightOnly, kBoth };
  struct Case {
    const char* why;
    // The request is relative to the way the car drives: the target is lane + request * direction.
    // Lane 4 with direction -1 and request 1 gives 3, and lane 7 with -1 and -1 gives 8, which is
    // refused because only 1 to 7 are allowed.
    int32_t lane, direction, request;
    bool running;
    Segment segment;
    float distance;   // along the lane
    int32_t target;   // -1: refused
  } cases[] = {
      {"up", 4, 1, 1, false, kNone, 100, 5},
      {"down", 4, 1, -1, false, kNone, 100, 3},
      {"against the player, up", 4, -1, 1, false, kNone, 100, 3},
      {"lane 7 up", 7, 1, 1, false, kNone, 100, -1},
      {"lane 1 down", 1, 1, -1, false, kNone, 100, -1},
      {"lane 7 against the player, down: lane 8", 7, -1, -1, false, kNone, 100, -1},
      {"lane 1 against the player, up: lane 0", 1, -1, 1, false, kNone, 100, -1},
      {"lane 7 against the player, up: lane 6", 7, -1, 1, false, kNone, 100, 6},
      {"a change running", 4, 1, 1, true, kNone, 100, -1},
      {"the segment allows the left only: up refused", 4, 1, 1, false, kLeftOnly, 100, -1},
      {"the segment allows the left only: down", 4, 1, -1, false, kLeftOnly, 100, 3},
      {"the segment allows the right only: up", 4, 1, 1, false, kRightOnly, 100, 5},
      {"the segment allows both", 4, 1, -1, false, kBoth, 100, 3},
      {"outside the target lane's extent", 4, 1, 1, false, kNone, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Lives for one row only, so its destructor takes the segment off the lane before the next row
    // uses that lane.
    std::unique_ptr<LogicStretch> stretch;
    ChunkLane* lane = track_.chunks[0]->GetUsableLane(c.lane);
    // Left is the side of the lower lane numbers for a car driving with the player: left only lets
    // lane 4 go to 3 but not to 5.
    if (c.segment != kNone) stretch = std::make_unique<LogicStretch>(lane, c.segment != kRightOnly, c.segment != kLeftOnly);
    TrafficCar* car = MakeTraffic(0, c.lane, c.distance, c.direction);
    if (c.running) {
      // Starts a change to the opposite side first, so a wrongly accepted second request would
      // show up as a different target lane.
      ASSERT_TRUE(car->RequestLaneChange(c.request == 1 ? -1 : 1));
    }
    const int32_t before = car->GetTargetLane();
    const bool started = car->RequestLaneChange(c.request);
    EXPECT_EQ(started, c.target >= 0);
    if (c.target >= 0) {
      EXPECT_EQ(car->GetTargetLane(), c.target);
      EXPECT_TRUE(car->IsChangingLane());
      EXPECT_TRUE(car->AreLightsOn());
    } else {
      EXPECT_EQ(car->GetTargetLane(), before);
    }
    cars_.clear();
  }
}

// A script's change to a lane: one lane towards it whichever way the car drives; 0 picks a side;
// lanes outside 1 to 7, and the lane the car is on, change nothing.
TEST_F(TrafficDrivingTest, ScriptedLaneChangesGoTowardsTheLane) {
  struct Case {
    const char* why;
    int32_t lane, direction, to;
    int32_t target;  // -1: refused
  };
  const Case cases[] = {
      {"towards a higher lane", 4, 1, 7, 5},
      {"towards a lower lane", 4, 1, 1, 3},
      {"against the player, towards a higher lane", 4, -1, 6, 5},
      {"against the player, towards a lower lane", 4, -1, 2, 3},
      {"the lane the car is on", 4, 1, 4, -1},
      {"lane 8 is no lane", 4, 1, 8, -1},
      {"a negative lane", 4, 1, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TrafficCar* car = MakeTraffic(0, c.lane, 100.0f, c.direction);
    const int32_t before = car->GetTargetLane();
    // The argument is a lane number and not a step, and the car moves by one lane only: from 4
    // towards 7 the target is 5.
    EXPECT_EQ(car->ChangeLane(c.to), c.target >= 0);
    EXPECT_EQ(car->GetTargetLane(), c.target >= 0 ? c.target : before);
    cars_.clear();
  }
  TrafficCar* car = MakeTraffic(0, 4, 100.0f);
  EXPECT_TRUE(car->ChangeLane(0)) << "0 lets the car pick a side";
  EXPECT_TRUE(car->GetTargetLane() == 3 || car->GetTargetLane() == 5);
  cars_.clear();
}

TEST_F(TrafficDrivingTest, ALaneChangeLastsASecondWithTheYawAtItsPeakHalfway) {
  MakePlayer();
  TrafficCar* car = MakeTraffic(0, 4, 100.0f);
  ASSERT_TRUE(car->RequestLaneChange(1));
  Frame(25);  // 500 ms
  EXPECT_TRUE(car->IsChangingLane());
  // The peak is 10 degrees in radians, and halfway through the car is also midway between the two
  // lanes.
  EXPECT_NEAR(car->GetLaneChangeYaw(), 0.17453292f, 1e-5f);
  EXPECT_NEAR(car->GetPosition().x, 0.5f * (LaneX(4) + LaneX(5)), 1e-3f);
  Frame(24);
  // 49 frames are 980 ms, so the change is still running; the next frame completes the second.
  EXPECT_TRUE(car->IsChangingLane());
  Frame(1);  // 1000 ms
  EXPECT_FALSE(car->IsChangingLane());
  EXPECT_EQ(car->GetLane(), 5);
  EXPECT_FALSE(car->AreLightsOn()) << "the lights go off at the end";
  EXPECT_NEAR(car->GetPosition().x, LaneX(5), 1e-3f);
}

TEST_F(TrafficDrivingTest, LightsFlashOnlyAtAPlayerDrivenAgainst) {
  track_.application.SetStepUs(33000);
  MakePlayer();
  for (int32_t direction : {-1, 1}) {
    SCOPED_TRACE(direction);
    TrafficCar* car = MakeTraffic(0, 5, 200.0f, direction);
    Frame();  // the first move gives the car its direction of travel
    // Changes are counted from the state after the first frame, so lights that were already on do
    // not count as a flash.
    const bool start = car->AreLightsOn();
    int changes = 0;
    bool lights = start;
    std::vector<int> perFive;
    for (int frame = 1; frame <= 20; ++frame) {
      Frame();
      if (car->AreLightsOn() != lights) ++changes;
      lights = car->AreLightsOn();
      if (frame % 5 == 0) {
        perFive.push_back(changes);
        changes = 0;
      }
    }
    // Twice 33 ms a frame: over 150 ms on every third frame, then the timer restarts.
    if (direction < 0) {
      int total = 0;
      for (int n : perFive) total += n;
      EXPECT_EQ(total, 8) << "two changes every five frames";
      // The eight changes need not fall evenly, but no group of five frames may pass without one.
      for (int n : perFive) EXPECT_GE(n, 1);
    } else {
      EXPECT_EQ(perFive, (std::vector<int>{0, 0, 0, 0}));
      EXPECT_EQ(car->GetFlashTimer(), 0u);
    }
    cars_.clear();
  }
}

// Sound plays recorded by event name.
class RecordingSounds : public EntitySoundLink {
 public:
  RecordingSounds() { EntitySoundLink::Set(this); }
  ~RecordingSounds() override {
    // Takes itself out only if it is still the installed link, so a link set later is left in
    // place.
    if (EntitySoundLink::Get() == this) EntitySoundLink::Set(nullptr);
  }
  bool IsListed(int32_t) override { return false; }
  bool HasEmitter(int32_t) override { return false; }
  void Stop(int32_t) override {}
  void SetPosition(int32_t, const Vec3&) override {}
  void SetParameter(int32_t, int32_t, float) override {}
  int32_t Play(const kovo::String& event, const Vec3&, uint32_t) override {
    played.push_back(event.ToStdString());
    return 1;
  }
  bool IsPlaying(int32_t) override { return false; }
  void StopWithFade(int32_t, float) override {}
  std::vector<std::string> played;
};

TEST_F(TrafficDrivingTest, OnePassBySoundWhenOvertakenCloseBy) {
  struct Case {
    const char* why;
    bool unbreakable;
    int32_t lane;  // 4 m apart
    std::vector<std::string> played;
    // Has a default so that only the row about the ended run needs to give it.
    bool passByEffects = true;  // the player's car's, off after the end of a run
  } cases[] = {
      {"a car next to the player", false, 5, {"car by"}},
      {"a truck next to the player", true, 5, {"truck by"}},
      {"three lanes away: 12 m", false, 7, {}},
      {"the player's run has ended", false, 5, {}, false},
  };
  RecordingSounds sounds;
  TuningRecord soundRecord("GlobalSoundParams", {{"k_SND_Evt_PassBy_Car", orlet::test::kTString},
                                                 {"k_SND_Evt_PassBy_Truck", orlet::test::kTString}});
  soundRecord.SetString("k_SND_Evt_PassBy_Car", "car by").SetString("k_SND_Evt_PassBy_Truck", "truck by");
  level_test::RecordFixture soundFixture;
  ASSERT_TRUE(soundRecord.Load(soundFixture));
  ASSERT_NE(GlobalSoundParams::GetInstance(), nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    DefValues values = BaseTrafficDef();
    // A speed of 0 keeps the car at 14 m, so only the player's moves decide when it is overtaken.
    values.insert_or_assign("Speed", DefValue(0.0));
    values.insert_or_assign("Unbreakable", DefValue(c.unbreakable ? 1.0 : 0.0));
    TrafficDefRecord record(values);
    MakePlayer();
    player_->SetPassByEffects(c.passByEffects);
    TrafficCar* car = MakeTraffic(0, c.lane, 14.0f, 1, record.def);
    sounds.played.clear();
    // The player drives by: from 4 m behind the car to well past it, and back again.
    for (float y : {-10.0f, -13.0f, -15.0f, -20.0f, -40.0f, -13.0f, -15.0f}) {
      player_->SetPosition({LaneX(4), y, FakeTrack::kRestHeight});
      car->Update();
    }
    // The player passes y = -14 twice, between -13 and -15 each time, yet one sound at most is
    // expected: the car remembers that it has played it.
    EXPECT_EQ(sounds.played, c.played);
    EXPECT_EQ(car->HasPlayedPassBy(), !c.played.empty());
    cars_.clear();
    player_.reset();
    links_.live.clear();
  }
}

TEST_F(TrafficDrivingTest, ThePhysicsActivationTestAddsAndRemovesTheSensorByScreenSize) {
  kovo::scene::Camera& camera = camera_;
  // The countdown comes from the game's generator: its low three bits.
  kovo::GameRandom::Seed(1234);
  // Draws the value the car is going to draw, then the second seeding rewinds the generator so the
  // car gets the same one. The low three bits give 0 to 7 frames.
  const int32_t expected = static_cast<int32_t>(kovo::GameRandom::Draw() & 7u);
  kovo::GameRandom::Seed(1234);
  TrafficCar* car = MakeTraffic(0, 5, 120.0f);
  EXPECT_EQ(car->GetActivationCountdown(), expected);
  struct Case {
    const char* why;
    Vec3 camera;
    bool inWorld;
  } cases[] = {
      {"near", {LaneX(5), -130.0f, 2.0f}, true},
      {"far", {LaneX(5), -120.0f + 500.0f, 2.0f}, false},
      {"a camera at the car", {0, 0, 0}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // An x and y of 0 select the car's own position, which puts the camera at distance 0, where a
    // size divided by distance has no finite value.
    camera.SetPosition(c.camera.x == 0 && c.camera.y == 0 ? car->GetPosition() : c.camera);
    // Long enough for the countdown of at most seven frames to run out.
    for (int i = 0; i < 9; ++i) car->Update();
    // One car goes through all the rows, so their order matters: the sensor is added, then
    // removed, then added again.
    EXPECT_EQ(car->IsSensorInWorld(), c.inWorld);
  }
}

}  // namespace
}  // namespace race_test

namespace race_test {
namespace {

class TrafficLinkTest : public TrafficTest {};

TEST_F(TrafficLinkTest, TheTrackMakesMovesAndAsksCarsThroughTheLink) {
  TrafficLink* link = TrafficLink::Get();
  ASSERT_EQ(link, &TrafficCarLink::Instance()) << "installed with the race's entity keys";
  MakePlayer(180.0f);
  TrafficCar slot(TrafficClass());
  // The slot serves as the pattern: the car made from it must have the same definition, as checked
  // below.
  slot.SetDef(record_.def);
  GameEntity* made = link->CreateTrafficCar(TrafficClass(), kovo::String("spawned"), &slot);
  ASSERT_NE(made, nullptr);
  auto* car = kovo::TypeCast<TrafficCar>(made);
  ASSERT_NE(car, nullptr);
  EXPECT_STREQ(car->GetTypeName(), "TrafficCarE");
  EXPECT_EQ(car->GetDef(), record_.def);
  TrackPosition place;
  place.chunk = 1;
  place.lane = 5;
  link->SetTrackPosition(car, place);
  // The spawner puts the car back to where it would be by now.
  link->AdvanceAlongLane(car, -20.0f);
  const TrackPosition moved = link->GetTrackPosition(car);
  EXPECT_EQ(moved.chunk, 0);
  EXPECT_EQ(moved.lane, 5);
  EXPECT_NEAR(-car->GetPosition().y, 280.0f, 0.02f);
  EXPECT_NEAR(car->GetPosition().x, FakeTrack::LaneX(5), 1e-3f);
  // The base definition has a fixed speed of 72 km/h, hence an own speed of 20 m/s.
  EXPECT_TRUE(link->HasOwnSpeed(car));
  EXPECT_FLOAT_EQ(link->GetSpeed(car), 20.0f);
  EXPECT_FLOAT_EQ(link->GetSpeedFactor(car), 0.8f);
  // This car was made by the link and is not in cars_, so the fixture would not clean it up.
  link->DestroyTrafficCar(car);

  TrafficCar noDef(TrafficClass());
  // A slot without a definition, like no slot at all, gives no car, so callers have to be ready
  // for null.
  EXPECT_EQ(link->CreateTrafficCar(TrafficClass(), kovo::String("lost"), &noDef), nullptr);
  EXPECT_EQ(link->CreateTrafficCar(TrafficClass(), kovo::String("lost"), nullptr), nullptr);
}

TEST_F(TrafficLinkTest, WithoutAnInstalledLinkTheLevelsGameplayStateGatesTheUpdate) {
  // Only the traffic link is taken away; the race manager link stays, so the player's car can
  // still be found.
  TrafficRaceLink::Set(nullptr);
  TrafficCar* car = MakeTraffic(0, 5, 100.0f);
  MakePlayer();
  const float before = -car->GetPosition().y;
  Frame(5);
  EXPECT_FLOAT_EQ(-car->GetPosition().y, before) << "no gameplay state: the car waits";
  {
    QuietGameplayState gameplay;
    gameplay.SetSubState(GameplayState::kSubStateIntro);
    Frame(5);
    EXPECT_FLOAT_EQ(-car->GetPosition().y, before) << "the intro: still waiting";
    gameplay.SetSubState(GameplayState::kSubStateRacing);
    Frame(5);
    // Five frames of 20 ms at 20 m/s are 2 m. The time spent waiting is not made up, or the car
    // would be farther on.
    EXPECT_NEAR(-car->GetPosition().y, before + 2.0f, 0.01f) << "racing: 72 km/h for 100 ms";
  }
  TrafficRaceLink::Set(&links_);
}

}  // namespace
}  // namespace race_test
