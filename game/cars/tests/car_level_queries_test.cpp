// The car's answers to the level's frame queries, asked by the real level: the radial blur's
// suppression, gear, gear-change value and boost, and the ground plane of the shadow pass.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "game/cars/car_physics_body.h"
#include "game/cars/car_visual_entity.h"
#include "game/cars/tests/car_model_fixture.h"
#include "game/cars/tests/fake_track.h"
#include "game/level/tests/level_fakes.h"

namespace kovo::cars::test {
namespace {

constexpr float kBestBoost = 2.5f;
constexpr float kMedBoost = 1.5f;
// One rising step of the blur at 250 km/h or more.
constexpr float kFirstStep = 1.0f / 30.0f;

// The real level with a racing gameplay state and "Nitro_Best_Boost" in its global parameters.
class LevelQueries {
 public:
  explicit LevelQueries(GameLevel& level) : level_(level), raceLink_(log_) {
    raceLink_.gameplay = &gameplay_;
    globals_.library.AddClass("GlobalParams", 1, {{"Nitro_Best_Boost", orlet::test::kTFloat}});
    level_test::FolderWriter top("Top");
    top.AddEntity("GlobalParams",
                  level_test::EntityWriter("globals").Param(orlet::test::ParamWriter().Float(kBestBoost)));
    loaded = globals_.Load(top);
    level_.SetGlobalParams(globals_.Find("globals"));
  }
  ~LevelQueries() {
    level_.SetFocusedCar(nullptr);
    level_.SetGlobalParams(nullptr);
  }
  void Blur(RacerEntity* car) {
    level_.SetFocusedCar(car);
    level_.UpdateRadialBlur();
  }

  bool loaded = false;

 private:
  GameLevel& level_;
  level_test::CallLog log_;
  level_test::RecordingRaceLink raceLink_;
  level_test::FakeGameplay gameplay_;
  level_test::RecordFixture globals_;
};

// The blur's first rising step at the speed the car reports.
float FirstStep(const CarEntity& car) { return std::clamp(car.GetSpeed() / 250.0f, 0.0f, 1.0f) * kFirstStep; }

// 288 km/h along the road, as the body reports it after a world step.
void Speed(FakeTrack& track, CarEntity& car) {
  car.GetRigidBody()->SetLinearVelocity({0.0f, -80.0f, 0.0f});
  track.world()->Step(20);
}

void ExpectMask(const math::Quaternion& mask, const math::Quaternion& expected) {
  EXPECT_EQ(mask.x, expected.x);
  EXPECT_EQ(mask.y, expected.y);
  EXPECT_EQ(mask.z, expected.z);
  EXPECT_EQ(mask.w, expected.w);
}

TEST(CarLevelQueries, RadialBlurReadsTheCarsNitroLadderAndBoost) {
  struct Case {
    const char* why;
    float tankPercent;  // 0: no nitro started
    bool inGear;
    float boost;
    math::Quaternion mask;
  };
  const Case cases[] = {
      {"no nitro: out of gear, the plain mask", 0.0f, false, 0.0f, {1, 0, 0, 0}},
      {"a full tank burns at the best boost", 100.0f, true, kBestBoost, {0, 0, 1, 0}},
      {"half a tank burns at the medium boost", 50.0f, true, kMedBoost, {0, 1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FakeTrack track({ChunkKind::kStraight, ChunkKind::kStraight});
    ASSERT_TRUE(track.loaded);
    RecordingRaceLink link;
    link.params["Nitro_Best_Boost"] = kBestBoost;
    link.params["Nitro_Med_Boost"] = kMedBoost;
    LevelQueries level(track.level);
    ASSERT_TRUE(level.loaded);
    auto car = track.MakeCar(4, 300.0f);
    track.Run(*car, 1);
    if (c.tankPercent > 0.0f) {
      car->AddNitro(c.tankPercent, false);
      car->StartNitro();
    }
    track.Run(*car, 2);
    Speed(track, *car);
    EXPECT_EQ(car->IsInGear(), c.inGear);
    EXPECT_FLOAT_EQ(car->GetCurrentBoost(), c.boost);
    level.Blur(car.get());
    const float first = FirstStep(*car);
    EXPECT_NEAR(track.level.GetRadialBlurFactor(), first, 1e-6f);
    // Out of gear the level fades the blur by the body's clutch.
    const float clutch = car->GetBody()->GetGearbox().GetClutch();
    EXPECT_FLOAT_EQ(car->GetGearShiftValue(), clutch);
    const float fade = c.inGear ? 0.0f : std::clamp((clutch - 0.5f) / 0.65f, 0.0f, 1.0f);
    EXPECT_NEAR(track.level.GetRadialBlurUniform(), std::max(first - fade, 0.0f), 1e-6f);
    ExpectMask(track.level.GetRadialBlurMask(), c.mask);
  }
}

TEST(CarLevelQueries, ARacerWithoutBodyOrDriveAnswersNeutrally) {
  // Before Init the car has no body and no drive modules.
  TestCar car;
  EXPECT_FALSE(car.IsInGear());
  EXPECT_EQ(car.GetGearShiftValue(), 0.0f);
  EXPECT_EQ(car.GetCurrentBoost(), 0.0f);
  float plane[4] = {9, 9, 9, 9};
  EXPECT_FALSE(car.GetGroundPlane(plane));
  EXPECT_EQ(plane[0], 9.0f) << "left untouched";
}

class DrawnCarQueriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(track.loaded);
    car = std::make_unique<CarVisualEntity>(nullptr);
    car->SetName("car");
    car->SetPosition({FakeTrack::LaneX(4), -10.0f, FakeTrack::kRestHeight});
    car->Setup(*track.custom, false, &track.chassisShape);
    car->ApplySpeeds(300.0f, 10000.0f);
    car->SetLaneChangeSpans(20.0f, 30.0f, 0.5f);
    car->GetTrackPosition().chunk = 0;
    car->GetTargetPosition().chunk = 0;
    car->SetLane(4);
    car->SetEnabled(true);
  }
  void TearDown() override { car.reset(); }

  CarModelFolder models;
  FakeTrack track{{ChunkKind::kStraight, ChunkKind::kStraight}};
  RecordingRaceLink link;
  std::unique_ptr<CarVisualEntity> car;
};

TEST_F(DrawnCarQueriesTest, TheBlurIsSuppressedWhileWreckedOrAsked) {
  struct Case {
    const char* why;
    bool wrecked, asked;
    float factor;
  };
  const Case cases[] = {
      {"driving", false, false, 1.0f},
      {"wrecked", true, false, 0.0f},
      {"asked", false, true, 0.0f},
  };
  LevelQueries level(track.level);
  ASSERT_TRUE(level.loaded);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    car->SetWrecked(false);
    Speed(track, *car);
    ASSERT_GT(car->GetSpeed(), 25.0f);
    if (c.wrecked) car->SetWrecked(true);
    car->SetRadialBlurSuppressed(c.asked);
    EXPECT_EQ(car->IsRadialBlurSuppressed(), c.wrecked || c.asked);
    level.Blur(nullptr);  // starts each case from no blur
    level.Blur(car.get());
    EXPECT_NEAR(track.level.GetRadialBlurFactor(), c.factor * FirstStep(*car), 1e-6f);
    if (!c.wrecked && !c.asked) {
      // Out of gear (no nitro): the blur fades by the body's clutch.
      ASSERT_FALSE(car->IsInGear());
      const float fade = std::clamp((car->GetGearShiftValue() - 0.5f) / 0.65f, 0.0f, 1.0f);
      EXPECT_NEAR(track.level.GetRadialBlurUniform(), std::max(FirstStep(*car) - fade, 0.0f), 1e-6f);
    }
  }
  car->SetWrecked(false);
  car->SetRadialBlurSuppressed(false);
}

TEST_F(DrawnCarQueriesTest, TheGroundPlaneRunsThroughTheRoadUnderTheCarOrTheOverride) {
  // Settled on the fixture's flat road: the plane is the road's, not one through the car's origin.
  track.Run(*car, 30);
  float plane[4] = {};
  ASSERT_TRUE(car->GetGroundPlane(plane));
  const GroundProbe& probe = car->GetBody()->GetGroundProbe();
  ASSERT_NE(probe.object, nullptr) << "the probe sees the road";
  EXPECT_NEAR(plane[0], 0.0f, 1e-4f);
  EXPECT_NEAR(plane[1], 0.0f, 1e-4f);
  EXPECT_NEAR(plane[2], 1.0f, 1e-4f);
  EXPECT_NEAR(plane[3], -probe.point.z, 1e-4f);
  EXPECT_GT(car->GetPosition().z + plane[3], 0.05f) << "the car stands above the plane";
  // The garage's override wins, through both forms.
  CarPlane tilted;
  tilted.normal = {0.0f, 0.6f, 0.8f};
  tilted.d = -2.0f;
  car->SetReflectionPlane(true, tilted);
  ASSERT_TRUE(car->GetGroundPlane(plane));
  EXPECT_EQ(plane[1], 0.6f);
  EXPECT_EQ(plane[2], 0.8f);
  EXPECT_EQ(plane[3], -2.0f);
  CarPlane read;
  car->GetGroundPlane(&read);
  EXPECT_EQ(read.d, -2.0f);
  // In the air (no probe hit) the flat plane through the car's origin.
  car->SetReflectionPlane(false, tilted);
  car->SetPosition({FakeTrack::LaneX(4), -10.0f, 50.0f});
  track.Run(*car, 1);
  ASSERT_EQ(car->GetBody()->GetGroundProbe().object, nullptr);
  ASSERT_TRUE(car->GetGroundPlane(plane));
  EXPECT_EQ(plane[2], 1.0f);
  EXPECT_NEAR(plane[3], -car->GetPosition().z, 1e-4f);
}

}  // namespace
}  // namespace kovo::cars::test
