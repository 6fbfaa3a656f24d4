#include "game/race/spline_stunt.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/ext/spline_path.h"
#include "game/cars/tests/fake_track.h"
#include "game/level/chunk_lane.h"
#include "game/race/stunt_base.h"
#include "game/race/tests/fake_stunt_car.h"

namespace {

using kovo::math::Vec3;
namespace cars = kovo::cars;
using kovo::cars::test::ChunkKind;
using kovo::cars::test::FakeTrack;

constexpr float kSpeed = 50.0f;  // m/s: one metre per 20 ms frame
constexpr uint32_t kFrameMs = 20;

// A straight chunk's lanes are the spline paths: 300 m along the engine's forward axis at the
// lane's x (slot 4 on the car's own line).
class SplineStuntTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallStunts();
    ASSERT_TRUE(track.loaded);
  }
  const ChunkLane* Lane(int32_t slot, size_t chunk = 0) const { return track.chunks[chunk]->GetLane(slot); }
  // Arms the spline jump on a path with a blend time and starts it with the car at a distance.
  void Start(const ChunkLane* path, int32_t blendMs, float distance) {
    car.PlaceAt(distance, kSpeed);
    cars::StuntRecord& record = car.slot.GetRecord();
    record.splinePath = path;
    record.splineBlendTime = blendMs;
    record.target = car.position;
    car.SetMotionState(cars::kStuntSpline);
  }
  const StuntSpline* Spline() const { return static_cast<const StuntSpline*>(car.slot.Get()); }

  FakeTrack track{{ChunkKind::kStraight, ChunkKind::kZeroLength}};
  FakeStuntCar car;
};

TEST_F(SplineStuntTest, RegisteredAsTypeThirteen) {
  const auto stunt = CreateStunt(cars::kStuntSpline, &car);
  ASSERT_NE(stunt, nullptr);
  EXPECT_EQ(stunt->GetType(), cars::kStuntSpline);
}

TEST_F(SplineStuntTest, HowTheJumpEnds) {
  struct Case {
    const char* why;
    int32_t pathSlot;  // -1: no path
    size_t chunk;
    float distance;     // where the car starts on its lane
    int32_t frames;     // frames until the car is back on the road (the start and the end's)
    float landingSpeed; // two thirds of the last frame's speed
  };
  const Case cases[] = {
      {"noPathEndsInTheFirstFrame", -1, 0, 100.0f, 2, kSpeed * StuntSpline::kLandingVelocityShare},
      // The first frame's speed is measured from the launch, not from the world's origin.
      {"endReachedInTheFirstFrame", 4, 0, 299.5f, 3, 0.5f / 0.02f * StuntSpline::kLandingVelocityShare},
      {"rideToThePathsEnd", 4, 0, 290.25f, 12, 0.75f / 0.02f * StuntSpline::kLandingVelocityShare},
      {"zeroLengthPathEndsAtOnce", 4, 1, 0.0f, 3, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    car = FakeStuntCar();
    Start(c.pathSlot < 0 ? nullptr : Lane(c.pathSlot, c.chunk), 0, c.distance);
    ASSERT_NE(car.slot.Get(), nullptr);
    EXPECT_EQ(car.FlyUntilDone(kFrameMs, 100), c.frames);
    ASSERT_EQ(car.bodyLinear.size(), 1u);
    EXPECT_NEAR(car.bodyLinear[0].Length(), c.landingSpeed, 0.05f);
    EXPECT_EQ(car.landedRatings.size(), 1u);
    EXPECT_EQ(car.onAir.back(), false);
    EXPECT_EQ(car.armedStunt, 0);
    EXPECT_EQ(car.slot.GetRecord().target, Vec3());
  }
}

TEST_F(SplineStuntTest, BlendsFromTheLaneOntoThePath) {
  // The car drives lane 5 (x = 3); the path is lane 4 of the track (x = 0).
  struct Case {
    const char* why;
    int32_t blendMs;
    float firstX, laterX;  // after the first frame and after 120 ms
  };
  const Case cases[] = {
      {"noBlendTimeIsOnThePathAtOnce", 0, 0.0f, 0.0f},
      {"blendStartsOnTheLane", 100, 3.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    car = FakeStuntCar();
    car.laneSlot = 5;
    Start(Lane(4), c.blendMs, 50.0f);
    car.Frame(kFrameMs);  // the start
    car.Frame(kFrameMs);
    EXPECT_NEAR(car.position.x, c.firstX, 1e-4f);
    for (int i = 0; i < 6; ++i) car.Frame(kFrameMs);
    EXPECT_NEAR(car.position.x, c.laterX, 1e-4f);
    // The place on the path is written back to the record every frame.
    EXPECT_EQ(car.slot.GetRecord().splineSegment, Spline()->GetSegment());
    EXPECT_FLOAT_EQ(car.slot.GetRecord().splineFraction, Spline()->GetSegmentFraction());
    // Ghost mode for the whole ride.
    EXPECT_TRUE(car.ghost.back());
  }
}

TEST_F(SplineStuntTest, AdvanceAlongStopsAtTheEndAndOnNothingToCover) {
  kovo::ext::SplinePath* straight = Lane(4)->GetPath();
  ASSERT_NE(straight, nullptr);
  int32_t segment = 0;
  float fraction = 0.0f;
  EXPECT_FALSE(StuntSpline::AdvanceAlong(*straight, 120.0f, &segment, &fraction));
  EXPECT_NEAR(StuntSpline::PointOn(*straight, segment, fraction).y, -120.0f, 0.05f);
  EXPECT_TRUE(StuntSpline::AdvanceAlong(*straight, 1000.0f, &segment, &fraction));
  EXPECT_NEAR(StuntSpline::PointOn(*straight, segment, fraction).y, -FakeTrack::kLength, 0.05f);
  // A distance that is not a number moves nothing.
  EXPECT_FALSE(StuntSpline::AdvanceAlong(*straight, std::nanf(""), &segment, &fraction));
  kovo::ext::SplinePath* zero = Lane(4, 1)->GetPath();
  ASSERT_NE(zero, nullptr);
  segment = 0;
  fraction = 0.0f;
  EXPECT_TRUE(StuntSpline::AdvanceAlong(*zero, 5.0f, &segment, &fraction));
  // A segment past the path's last one reads the last segment's end points.
  EXPECT_NEAR(StuntSpline::PointOn(*straight, 1 << 20, 1.0f).y, -FakeTrack::kLength, 0.05f);
}

}  // namespace
