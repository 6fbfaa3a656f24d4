// The car on the fake track in a real Bullet world: lane following, the track position across
// chunks, points ahead and lane changes.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/ext/physics_object.h"
#include "game/cars/car_entity.h"
#include "game/cars/tests/fake_track.h"
#include "game/level/tests/stub_racer.h"

namespace kovo::cars {
namespace {

using math::Vec3;
using math::Quaternion;
using test::ChunkKind;
using test::FakeTrack;

TEST(CarEntityIdentity, AnswersAsACarAndARacer) {
  test::TestCar car;
  // The whole chain of base types must answer, since code holding a base pointer relies on these
  // ids to find out what it has.
  EXPECT_TRUE(car.IsKindOf(CarEntity::GetStaticTypeId()));
  EXPECT_TRUE(car.IsKindOf(RacerEntity::GetStaticTypeId()));
  EXPECT_TRUE(car.IsKindOf(GameEntity::GetStaticTypeId()));
  EXPECT_TRUE(car.IsKindOf(orlet::DataEntity::GetStaticTypeId()));
  EXPECT_FALSE(car.IsKindOf(TrackChunk::GetStaticTypeId()));
  EXPECT_STREQ(car.GetTypeName(), "CarEntity");
  // The class name differs from the type name just above: a car reports its base's key here, so
  // the two cannot be used in place of each other.
  EXPECT_TRUE(car.GetClassName() == "RacerEntity") << "the collision code knows racers by this key";
  level_test::StubRacer racer;
  EXPECT_FALSE(racer.IsKindOf(CarEntity::GetStaticTypeId())) << "a racer that is not a car";
}

// The racer's body flag is kept by the physics body: what is set reads back; without a body 0.
TEST(CarEntityIdentity, TheBodyFlagReadsBackWhatWasSet) {
  FakeTrack track({ChunkKind::kStraight});
  ASSERT_TRUE(track.loaded);
  test::RecordingRaceLink link;
  auto car = track.MakeCar(4, 100.0f);
  EXPECT_EQ(car->GetBodyFlag(), 0);
  car->SetBodyFlag(3);
  EXPECT_EQ(car->GetBodyFlag(), 3);
  // A car that was never given a physics body has nowhere to keep the flag, so the set is dropped
  // and the read gives 0 instead of 3.
  test::TestCar bodiless;
  bodiless.SetBodyFlag(3);
  EXPECT_EQ(bodiless.GetBodyFlag(), 0);
}

TEST(CarOnTrack, HoldsAStraightLaneAlongTheForwardAxisAtCruiseSpeed) {
  FakeTrack track({ChunkKind::kStraight, ChunkKind::kStraight, ChunkKind::kStraight});
  ASSERT_TRUE(track.loaded);
  // Nothing is handed this link explicitly, but it is declared before the car so that it outlives
  // it. Tests that need global parameters set them on the link before the car drives.
  test::RecordingRaceLink link;
  auto car = track.MakeCar(4, 100.0f);
  car->SetThrottleInput(1.0f);
  float worstOffset = 0.0f;
  for (int second = 0; second < 25; ++second) {
    track.Run(*car, 50);
    // The first two rounds are left out, so the car may settle after the start without counting as
    // having left its lane.
    if (second >= 2) worstOffset = std::max(worstOffset, std::fabs(car->GetPosition().x - FakeTrack::LaneX(4)));
  }
  EXPECT_GT(car->GetSpeed(), 60.0f) << "the car drives";
  EXPECT_LT(worstOffset, 0.5f) << "it stays on its lane";
  // A straight chunk is 300 m long, so reaching index 1 means the car has really driven across a
  // boundary.
  EXPECT_GE(car->GetTrackPosition().chunk, 1) << "the track position follows it onto the next chunk";
  EXPECT_EQ(car->GetTrackPosition().lane, 4);
  // The road runs along -y from 0, so the negated y is the distance driven and can be compared
  // with the progress directly.
  const float travelled = -car->GetPosition().y;
  EXPECT_NEAR(car->GetTrackProgress(), travelled, 2.0f) << "progress counts metres along the lane";
}

// The lane follower steers within the global parameters' "StabilizeCarMaxSteeringAngle": a car
// beside its lane steers back onto it; where they give no limit it does not steer at all.
TEST(CarOnTrack, SteersBackOntoItsLaneFromTheSide) {
  for (const float limit : {30.0f, 0.0f}) {
    SCOPED_TRACE(testing::Message() << "a steering limit of " << limit);
    FakeTrack track({ChunkKind::kStraight, ChunkKind::kStraight});
    ASSERT_TRUE(track.loaded);
    test::RecordingRaceLink link;
    // For the limit of 0 the parameter is left out altogether rather than set to 0, which covers a
    // race whose parameters do not name it.
    if (limit > 0.0f) link.params = {{"StabilizeCarMaxSteeringAngle", limit}};
    auto car = track.MakeCar(4, 100.0f);
    // Two metres to the side: the steering car must end within 0.5 m of the lane, while the one
    // without a limit must still be more than 1.5 m away, so a partial correction fails both
    // checks.
    car->SetPosition({FakeTrack::LaneX(4) + 2.0f, -10.0f, FakeTrack::kRestHeight});
    car->SetThrottleInput(1.0f);
    track.Run(*car, 400);
    const float off = std::fabs(car->GetPosition().x - FakeTrack::LaneX(4));
    if (limit > 0.0f) {
      EXPECT_LT(off, 0.5f);
    } else {
      EXPECT_GT(off, 1.5f);
    }
  }
}

// The yaw stabiliser turns a car back to its lane's heading only once it spins faster than
// "StabilizeCarMaxAngleVelocity" above "StabilizeCarMinSpeedKph" (a car away from its lane's line):
// a car below either limit keeps its spin, so the lane follower can steer it to an offset.
TEST(CarOnTrack, TheYawStabiliserHoldsOnlyAFastSpinAboveTheSpeed) {
  // The limits set below are 90 degrees per second and 20 km/h. The first row is above both, and
  // each of the others misses exactly one, so a stabiliser that checked a single limit would fail
  // a row.
  struct Case {
    const char* why;
    float spinDegPerS;
    float speedKmh;
    bool held;
  } cases[] = {
      {"a fast spin above the speed", 180.0f, 60.0f, true},
      {"a fast spin below the speed", 180.0f, 10.0f, false},
      {"a slow turn above the speed", 45.0f, 60.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FakeTrack track({ChunkKind::kStraight, ChunkKind::kStraight});
    ASSERT_TRUE(track.loaded);
    test::RecordingRaceLink link;
    link.params = {{"StabilizeCarMaxSteeringAngle", 30.0f},
                   {"StabilizeCarMaxAngleVelocity", 90.0f},
                   {"StabilizeCarMinSpeedKph", 20.0f}};
    auto car = track.MakeCar(4, 100.0f);
    track.Run(*car, 110);  // past the stabiliser's delay after the start
    physics::PhysicsRigidBody* rigid = car->GetRigidBody();
    ASSERT_NE(rigid, nullptr);
    // Three metres beside its lane's line, facing along the lane.
    rigid->SetPosition({FakeTrack::LaneX(4) + 3.0f, rigid->GetPosition().y, rigid->GetPosition().z});
    // Speeds are in km/h and the body takes metres per second: 60 becomes about 16.7 and 10 about
    // 2.8. The velocity follows the car's own heading, so it counts as forward speed.
    rigid->SetLinearVelocity(Quaternion::Rotate(car->GetRotation(), Vec3::Forward) * (c.speedKmh / 3.6f));
    // Degrees to radians: 180 degrees per second is about 3.14 and 45 about 0.79.
    const float spin = c.spinDegPerS / 57.29578f;
    rigid->SetAngularVelocity({0.0f, 0.0f, spin});
    // A single update of the car, without track.Run, so the spin is read right after the
    // stabiliser has had one chance to act.
    car->Update();
    const float after = std::fabs(rigid->GetAngularVelocity().z);
    if (c.held) {
      // A held spin of 3.14 must fall below about 0.79, while one left alone must keep three
      // quarters of its value. The wide gap between the two bounds leaves room for small losses
      // that have nothing to do with the stabiliser.
      EXPECT_LT(after, 0.25f * spin);
    } else {
      EXPECT_GT(after, 0.75f * spin);
    }
  }
}

struct AdvanceCase {
  const char* why;
  std::vector<ChunkKind> chunks;
  // One list of absent lane slots for each chunk, in chunk order; chunks without a list have every
  // lane.
  std::vector<std::vector<int>> missing;
  int32_t lane;
  float startDistance;  // where the car stands on chunk 0
  float advance;
  // Expected return value: true when the walk ended on a chunk after crossing a boundary, false
  // when it stayed on its chunk or ran out of chunks.
  bool crossed;
  // Both may point one past the last chunk. Zero-length chunks count as passed as well.
  int32_t chunk, passed;
  int32_t laneAfter;
  // Metres from the start of chunk 0, not from the car's starting place.
  float progress;
};

TEST(CarTrackPosition, AdvancesAcrossChunks) {
  // Worked rows: from 10 m, 600 m more gives 610, which is past two 300 m chunks and so on index
  // 2. With a single chunk, 400 m more stops at its end: the progress is 300, the index 1 and the
  // result false. In the mapped row the next chunk lacks lanes 2 and 3, so the car in lane 2 goes
  // on in lane 4.
  const AdvanceCase cases[] = {
      {"within a chunk", {ChunkKind::kStraight, ChunkKind::kStraight}, {}, 4, 10, 50, false, 0, 0, 4, 60},
      {"onto the next chunk", {ChunkKind::kStraight, ChunkKind::kStraight}, {}, 4, 10, 300, true, 1, 1, 4, 310},
      {"across two chunks", {ChunkKind::kStraight, ChunkKind::kStraight, ChunkKind::kStraight}, {}, 4, 10, 600, true,
       2, 2, 4, 610},
      {"the lane is mapped onto the next chunk", {ChunkKind::kStraight, ChunkKind::kStraight}, {{}, {2, 3}}, 2, 10,
       300, true, 1, 1, 4, 310},
      {"no next chunk: stops at the new index", {ChunkKind::kStraight}, {}, 4, 10, 400, false, 1, 1, 4, 300},
      {"a zero-length chunk adds no progress", {ChunkKind::kStraight, ChunkKind::kZeroLength, ChunkKind::kStraight},
       {}, 4, 10, 400, true, 2, 2, 4, 410},
      {"a zero-length chunk at the end stops the walk", {ChunkKind::kStraight, ChunkKind::kZeroLength}, {}, 4, 10,
       400, false, 2, 2, 4, 300},
      {"a distance of 0 moves nothing", {ChunkKind::kStraight}, {}, 4, 10, 0, false, 0, 0, 4, 10},
      {"an infinite distance moves nothing", {ChunkKind::kStraight}, {}, 4, 10, INFINITY, false, 0, 0, 4, 10},
      {"NaN moves nothing", {ChunkKind::kStraight}, {}, 4, 10, NAN, false, 0, 0, 4, 10},
  };
  for (const AdvanceCase& c : cases) {
    SCOPED_TRACE(c.why);
    FakeTrack track(c.chunks, c.missing);
    ASSERT_TRUE(track.loaded);
    auto car = track.MakeCar(c.lane, 100.0f, c.startDistance);
    car->Update();  // takes the lane frame: the segment and parameter of the car's place
    // A step of 1 mm, well inside the 0.01 m tolerance of the check below, so the expected totals
    // need no correction for it.
    car->AdvanceOnTrack(0.001f);
    const float before = car->GetTrackProgress();
    EXPECT_NEAR(before, c.startDistance, 0.01f);
    EXPECT_EQ(car->AdvanceOnTrackCrossed(c.advance), c.crossed);
    EXPECT_EQ(car->GetTrackPosition().chunk, c.chunk);
    EXPECT_EQ(car->GetChunksPassed(), c.passed);
    EXPECT_EQ(car->GetTrackPosition().lane, c.laneAfter);
    // Outside a lane change the target lane has to follow the car's lane through the mapping; if
    // it kept the old number, the car would seem to be changing lanes.
    EXPECT_EQ(car->GetTargetPosition().lane, c.laneAfter);
    EXPECT_NEAR(car->GetTrackProgress(), c.progress, 0.05f);
    // Guards the infinite and NaN rows: such a distance must be turned away before it reaches the
    // sum, since a progress that became NaN would stay so.
    EXPECT_TRUE(std::isfinite(car->GetTrackProgress()));
  }
}

TEST(CarTrackPosition, PointsAheadCrossChunksBothWays) {
  FakeTrack track({ChunkKind::kStraight, ChunkKind::kStraight, ChunkKind::kStraight});
  ASSERT_TRUE(track.loaded);
  auto car = track.MakeCar(4, 100.0f, 10.0f);
  struct Case {
    const char* why;
    int32_t lane;
    float distance;
    bool found;
    int32_t chunk;
    // Chunks are 300 m long and the car stands at 10 m, so 320 m ahead is 330 in total, or 30 m
    // into chunk 1, and 650 m ahead is 660, or 60 m into chunk 2. Walks beyond either end of the
    // track still succeed and give the end point.
    Vec3 point;  // relative to the chunk reached
  } const cases[] = {
      {"ahead on the chunk", 4, 50, true, 0, {FakeTrack::LaneX(4), -60, 0}},
      {"another lane", 6, 50, true, 0, {FakeTrack::LaneX(6), -60, 0}},
      {"onto the next chunk", 4, 320, true, 1, {FakeTrack::LaneX(4), -30, 0}},
      {"two chunks on", 4, 650, true, 2, {FakeTrack::LaneX(4), -60, 0}},
      {"past the last chunk keeps its end", 4, 2000, true, 2, {FakeTrack::LaneX(4), -300, 0}},
      {"behind stops at the first chunk's start", 4, -50, true, 0, {FakeTrack::LaneX(4), 0, 0}},
      {"no move for a tiny distance", 4, 0.00001f, true, 0, {FakeTrack::LaneX(4), -10, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Vec3 point;
    int32_t chunk = -1;
    ASSERT_EQ(car->GetPointAhead(&point, c.lane, c.distance, &chunk), c.found);
    EXPECT_EQ(chunk, c.chunk);
    EXPECT_NEAR(point.x, c.point.x, 0.01f);
    EXPECT_NEAR(point.y, c.point.y, 0.01f);
  }
  // Backwards across a chunk boundary: the car on chunk 1, 20 m in.
  car->SetPosition({FakeTrack::LaneX(4), -320.0f, FakeTrack::kRestHeight});
  // The chunk index is set together with the position, because the place along the lane is looked
  // up on the chunk named here. From 20 m in, 50 m back uses up those 20 m and then 30 m of chunk
  // 0, which ends at y = -270.
  car->GetTrackPosition().chunk = 1;
  Vec3 point;
  int32_t chunk = -1;
  ASSERT_TRUE(car->GetPointAhead(&point, 4, -50.0f, &chunk));
  EXPECT_EQ(chunk, 0);
  EXPECT_NEAR(point.y, -270.0f, 0.01f);
}

// A script of lane-change requests and the state after it.
struct Request {
  // 1 asks for the next higher lane number, 0 for the next lower one.
  int32_t direction;  // -1: no request, only the drive before it
  float advanceBefore;  // track metres driven before the request
};
struct LaneChangeCase {
  const char* why;
  int32_t lane;
  // Lanes absent from the first chunk only; the scripts drive at most 25 m from the 10 m mark, so
  // the car never leaves that chunk.
  std::vector<int> missing;
  bool drifting;
  uint32_t ageMs;
  float span;
  std::vector<Request> requests;
  // The answer to the last real request; a drive-only entry after it leaves the value as it was.
  bool lastAccepted;
  int32_t laneAfter, target;
  // The share of the change already driven, counted from the lane in the car's track position, and
  // the metres the whole change takes. Both are 0 when no change is running.
  float p, spanAfter;
};

TEST(CarLaneChange, RequestScripts) {
  // How the numbers arise: 5 m into a 20 m change is p = 0.25. Reversing swaps the two lanes, so p
  // becomes 1 - 0.25 = 0.75 and the span stays 20. Asking again in the same direction keeps the
  // metres driven and lengthens the span: 10 of 20 becomes 10 of 40, or 10 of 30 while drifting. A
  // refused extension leaves the running change as it was, here at p = 0.25 and a span of 20.
  const LaneChangeCase cases[] = {
      {"a change starts", 4, {}, false, 1000, 20, {{1, 0}}, true, 4, 5, 0, 20},
      {"refused within the first 500 ms", 4, {}, false, 400, 20, {{1, 0}}, false, 4, 4, 0, 0},
      {"lane 0 cannot go lower", 0, {}, false, 1000, 20, {{0, 0}}, false, 0, 0, 0, 0},
      {"lane 7 cannot go higher", 7, {}, false, 1000, 20, {{1, 0}}, false, 7, 7, 0, 0},
      {"reversal at half way keeps the place", 4, {}, false, 1000, 20, {{1, 0}, {0, 10}}, true, 5, 4, 0.5f, 20},
      {"reversed a quarter of the way over: three quarters back", 4, {}, false, 1000, 20, {{1, 0}, {0, 5}}, true, 5,
       4, 0.75f, 20},
      {"reversed three quarters of the way over: a quarter back", 4, {}, false, 1000, 20, {{1, 0}, {0, 15}}, true, 5,
       4, 0.25f, 20},
      {"the same direction again doubles the span, halves p", 4, {}, false, 1000, 20, {{1, 0}, {1, 10}}, true, 4, 6,
       0.25f, 40},
      {"while drifting the extension sums the factor", 4, {}, true, 1000, 20, {{1, 0}, {1, 10}}, true, 4, 6,
       10.0f / 30.0f, 30},
      {"a missing target lane steps back to its neighbour", 4, {6}, false, 1000, 20, {{1, 0}, {1, 5}}, true, 4, 5,
       0.25f, 20},
      {"a span of 0 is refused", 4, {}, false, 1000, 0, {{1, 0}}, false, 4, 4, 0, 0},
      {"an extension past lane 0 is refused", 1, {}, false, 1000, 20, {{0, 0}, {0, 5}}, false, 1, 0, 0.25f, 20},
      {"an extension past lane 7 is refused", 6, {}, false, 1000, 20, {{1, 0}, {1, 5}}, false, 6, 7, 0.25f, 20},
      {"the change ends on the target lane", 4, {}, false, 1000, 20, {{1, 0}, {-1, 25}}, true, 5, 5, 0, 0},
  };
  for (const LaneChangeCase& c : cases) {
    SCOPED_TRACE(c.why);
    FakeTrack track({ChunkKind::kStraight, ChunkKind::kStraight}, {c.missing});
    ASSERT_TRUE(track.loaded);
    auto car = track.MakeCar(c.lane, 100.0f, 10.0f);
    car->Update();
    car->SetDrifting(c.drifting);
    // Set after the update, so that the age at the first request is the row's own value and not
    // one the update has moved on.
    car->SetAge(c.ageMs);
    bool accepted = false;
    for (const Request& r : c.requests) {
      if (r.advanceBefore > 0.0f) car->AdvanceOnTrack(r.advanceBefore);
      // Such an entry must not reach ChangeLane: -1 is a marker of this table and not a direction,
      // and skipping it also keeps the earlier answer.
      if (r.direction < 0) continue;  // only a drive
      // The last argument leaves the request unforced. A drifting row always asks for 20 m,
      // whatever its span column holds.
      accepted = car->ChangeLane(r.direction, c.drifting ? 20.0f : c.span, false);
    }
    EXPECT_EQ(accepted, c.lastAccepted);
    EXPECT_EQ(car->GetTrackPosition().lane, c.laneAfter);
    EXPECT_EQ(car->GetTargetPosition().lane, c.target);
    EXPECT_NEAR(car->GetLaneChangeProgress(), c.p, 1e-4f);
    EXPECT_NEAR(car->GetActiveLaneChangeSpan(), c.spanAfter, 1e-3f);
  }
}

}  // namespace
}  // namespace kovo::cars

namespace kovo::cars {
namespace {

// The lane frame's angles come in the order the pickups read them: the turn about the up axis in
// the third component, the other two first.
TEST(CarTrackPosition, TheLaneFrameKeepsTheHeadingInItsThirdAngle) {
  FakeTrack track({ChunkKind::kBanked});
  ASSERT_TRUE(track.loaded);
  // 120 m into the banked chunk, where the lane has already taken its turn.
  auto car = track.MakeCar(4, 100.0f, 120.0f);
  Vec3 angles;
  int32_t segment = 0;
  float t = 0.0f;
  ASSERT_TRUE(car->ComputeLaneFrame(4, &angles, &segment, &t));
  EXPECT_NEAR(angles.z, FakeTrack::kBankedTurn, 1e-4f) << "the lane turns about the up axis";
  EXPECT_NEAR(angles.x, 0.0f, 1e-4f);
  EXPECT_NEAR(angles.y, 0.0f, 1e-4f);
  // Slot 11 lies outside the lanes 0 to 7, so no lane can be found and the call fails.
  EXPECT_FALSE(car->ComputeLaneFrame(6 + 5, &angles, &segment, &t)) << "no such lane";
  // The angles are written even on failure, as a fixed vector and not as zeros or the previous
  // result, so a caller has to look at the return value before using them.
  EXPECT_EQ(angles, Vec3(1.0f, 0.0f, 0.0f));
}

// A request against the outer lanes is refused but still recorded: its direction (a bounce goes
// the other way), the started flag and the lane it started from.
TEST(CarLaneChange, ARequestRefusedAtTheOuterLanesIsStillRecorded) {
  const struct {
    const char* why;
    int32_t lane;
    int32_t direction;
  } cases[] = {{"lane 0 towards lower lanes", 0, 0}, {"lane 7 towards higher lanes", 7, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    FakeTrack track({ChunkKind::kStraight, ChunkKind::kStraight});
    ASSERT_TRUE(track.loaded);
    auto car = track.MakeCar(c.lane, 100.0f, 10.0f);
    car->Update();
    // Older than the first 500 ms, in which every request is refused, so the refusal below is due
    // to the missing outer lane.
    car->SetAge(1000);
    EXPECT_FALSE(car->ChangeLane(c.direction, 20.0f, false));
    // The refused request has left its direction and the started flag behind, while the target
    // lane is still the car's own. The flag therefore does not prove that the car is on its way to
    // another lane; compare the lanes for that.
    EXPECT_EQ(car->GetLaneChangeDirection(), c.direction);
    EXPECT_TRUE(car->IsLaneChangeStarted());
    EXPECT_EQ(car->GetTargetPosition().lane, c.lane);
  }
}

// A positive lane offset reaches as far as the outermost lane on that side of the car's chunk (the
// fake track's lower slots lie towards +x, the offset's positive side); the boss lane, on the
// chunk's axis in the game's data, does not count.
TEST(CarTrackPosition, APositiveOffsetReachesTheOutermostLaneOnItsSide) {
  const struct {
    const char* why;
    std::vector<int> missing;
    int32_t lane;
    // Counted from central lane 4, where lanes 3, 2 and 1 lie one, two and three spacings away.
    // With 1 and 2 absent the reach is one spacing, and it stays one for a car in lane 5, although
    // lane 3 is two spacings from that car. Without lane 4 there is nothing to measure from and
    // the reach is 0.
    float reach;
  } cases[] = {
      {"every lane: the third left lane", {}, 4, 3.0f * FakeTrack::kLaneSpacing},
      {"only the first left lane", {1, 2}, 4, FakeTrack::kLaneSpacing},
      {"from another lane, still from the central one", {1, 2}, 5, FakeTrack::kLaneSpacing},
      {"no lane on that side", {1, 2, 3}, 4, 0.0f},
      {"no central lane", {4}, 5, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    FakeTrack track({ChunkKind::kStraight, ChunkKind::kStraight}, {c.missing});
    ASSERT_TRUE(track.loaded);
    auto car = track.MakeCar(c.lane, 100.0f, 10.0f);
    car->Update();
    EXPECT_NEAR(car->GetPositiveOffsetReach(), c.reach, 1e-3f);
  }
}

TEST(CarTrackPosition, LaneRotationsAheadFromTheCarsOwnPlace) {
  // A curve follows the straight chunk, so the walk is also tried on a chunk where the rotation is
  // not the same all along.
  FakeTrack track({ChunkKind::kStraight, ChunkKind::kCurve});
  ASSERT_TRUE(track.loaded);
  auto car = track.MakeCar(4, 100.0f, 10.0f);
  car->Update();
  struct Case {
    const char* why;
    float distance;
    // The car stands at 10 m, so 290 m brings it to the end of the first chunk and 100 m more lead
    // into the curve. Going back 100 m finds only 10 m of road and stops on chunk 0.
    int32_t chunk;
  } const cases[] = {
      {"no distance: the rotation at the car's place", 0.0f, 0},
      {"ahead on the straight chunk", 100.0f, 0},
      {"into the curve", 290.0f + 100.0f, 1},
      {"back from the car's place stays on the first chunk", -100.0f, 0},
  };
  math::Quaternion own;
  car->GetTrackPathRotation(&own);
  math::Quaternion here;
  ASSERT_TRUE(car->GetLaneRotationAhead(&here, 4, 0.0f, nullptr));
  // The absolute value is needed because a quaternion and its negative describe the same rotation,
  // with dot products of 1 and -1. The chunk output may be left null, as in the call above.
  EXPECT_NEAR(std::fabs(math::Dot(here, own)), 1.0f, 1e-5f) << "the walk starts at the car's own place";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    math::Quaternion rotation;
    int32_t chunk = -1;
    ASSERT_TRUE(car->GetLaneRotationAhead(&rotation, 4, c.distance, &chunk));
    EXPECT_EQ(chunk, c.chunk);
    // The walk ends where the point ahead does.
    math::Vec3 point;
    int32_t pointChunk = -1;
    // Both walks take the same lane and distance and have to agree on the chunk; otherwise a
    // caller would pair a point on one chunk with a rotation from another.
    ASSERT_TRUE(car->GetPointAhead(&point, 4, c.distance, &pointChunk));
    EXPECT_EQ(pointChunk, c.chunk);
  }
  math::Quaternion none;
  // Lane 3 is absent from the car's own chunk while the car drives in lane 4, so the failure comes
  // from the lane asked for and not from the car's place.
  FakeTrack holed({ChunkKind::kStraight}, {{3}});
  auto onHoled = holed.MakeCar(4, 100.0f, 10.0f);
  EXPECT_FALSE(onHoled->GetLaneRotationAhead(&none, 3, 10.0f, nullptr)) << "a lane the chunk lacks";
}

TEST(CarTrackPosition, SnapToLanePathTakesTheBodysClosestPointOutsideLaneChanges) {
  FakeTrack track({ChunkKind::kStraight});
  ASSERT_TRUE(track.loaded);
  auto car = track.MakeCar(4, 100.0f, 10.0f);
  car->Update();
  car->SetAge(1000);
  // One metre beside the lane and halfway between two lane points. The sideways offset must not
  // matter: (150 - 100) / 100 gives t = 0.5 on segment 1.
  car->SetPosition({FakeTrack::LaneX(4) + 1.0f, -150.0f, FakeTrack::kRestHeight});
  ASSERT_TRUE(car->SnapToLanePath());
  EXPECT_EQ(car->GetTrackPosition().segment, 1) << "between the points at -100 and -200";
  EXPECT_NEAR(car->GetTrackPosition().t, 0.5f, 1e-3f);
  ASSERT_TRUE(car->ChangeLane(1, 20.0f, true));
  // 5 m of the 20 m change, so the car is a quarter of the way over and the change is still
  // running when the snap is tried.
  car->AdvanceOnTrack(5.0f);
  ASSERT_GT(car->GetLaneChangeProgress(), 0.0f);
  // A snap from here would give segment 2, so a position that stays as it was shows that the call
  // did nothing, and not that it found the same place again.
  car->SetPosition({FakeTrack::LaneX(4), -250.0f, FakeTrack::kRestHeight});
  const TrackPosition before = car->GetTrackPosition();
  EXPECT_FALSE(car->SnapToLanePath()) << "not during a lane change";
  EXPECT_EQ(car->GetTrackPosition().segment, before.segment);
  EXPECT_FLOAT_EQ(car->GetTrackPosition().t, before.t);
}

TEST(CarLaneChange, AHeldLaneRefusesUnforcedChangesAwayFromIt) {
  struct Case {
    const char* why;
    // A held value of -1 means that no lane is held. Direction decides the rest: from lane 3 with
    // lane 4 held, 1 leads towards the held lane and is accepted, while 0 leads away and is
    // refused unless forced.
    int32_t lane, held, direction;
    bool force;
    bool accepted;
  } const cases[] = {
      {"away from the held lane: refused", 4, 4, 1, false, false},
      {"forced: accepted", 4, 4, 1, true, true},
      {"towards the held lane: accepted", 3, 4, 1, false, true},
      {"away on the other side: refused", 3, 4, 0, false, false},
      {"no lane held", 4, -1, 0, false, true},
  };
  FakeTrack track({ChunkKind::kStraight});
  ASSERT_TRUE(track.loaded);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    auto car = track.MakeCar(c.lane, 100.0f, 10.0f);
    car->Update();
    // Past the first 500 ms, so that the held lane is what refuses a request here and not the
    // car's age.
    car->SetAge(1000);
    if (c.held >= 0) car->HoldLane(c.held);
    EXPECT_EQ(car->ChangeLane(c.direction, 20.0f, c.force), c.accepted);
    // Also called in the row that held nothing; the held lane has to read -1 in both situations.
    car->ReleaseLane();
    EXPECT_EQ(car->GetHeldLane(), -1);
  }
}

}  // namespace
}  // namespace kovo::cars
