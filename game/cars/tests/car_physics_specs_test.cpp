/*
 * Checks how stock and upgraded record values become one car specification, with integer pairs and
 * whole curves blended by upgrade factors. Keys and KeysOf turn lists of points into curves and
 * back, so that a blended curve can be compared key by key. The specification test feeds in test
 * records together with a tuning shared through SetCarTuning, which has to be set before the
 * specifications are built and is cleared afterwards. Specifications without records are covered
 * too: they must stay usable but refuse to build a car.
 */
#include "game/cars/car_physics_specs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "game/cars/car_tuning.h"
#include "data/writers/car_record_writer.h"
#include "game/cars/tests/car_record_set.h"

namespace kovo::cars {
namespace {

math::Curve Keys(const std::vector<std::pair<float, float>>& keys) {
  math::Curve curve;
  for (const auto& [x, y] : keys) curve.AddKey(x, y);
  return curve;
}

std::vector<std::pair<float, float>> KeysOf(const math::Curve& curve) {
  std::vector<std::pair<float, float>> keys;
  for (size_t i = 0; i < curve.GetKeyCount(); ++i) keys.emplace_back(curve.GetKey(i).x, curve.GetKey(i).y);
  return keys;
}

TEST(CarPhysicsSpecsTest, PairsResolvedByTheirFactors) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    uint32_t min, max;
    float t;
    uint32_t expected;
    const char* why;
  };
  // The blend is min + t * (max - min), cut to a whole number: 300 + 0.5 * 101 = 350.5 gives 350.
  // In the falling pair max - min would wrap around in unsigned arithmetic. NaN fails every
  // comparison, so an ordinary clamp may let it through, and converting it to an integer is
  // undefined.
  const Case cases[] = {
      {300, 401, 0.5f, 350, "350.5 truncated"},
      {180, 240, 0.25f, 195, "a quarter of the way"},
      {300, 401, 0.0f, 300, "stock"},
      {300, 401, 1.0f, 401, "fully upgraded"},
      {300, 401, 2.0f, 401, "above 1 clamped"},
      {300, 401, -1.0f, 300, "below 0 clamped (no negative value converted)"},
      {401, 300, 5.0f, 300, "a falling pair clamped too"},
      {300, 401, nan, 300, "NaN is stock"},
  };
  for (const Case& c : cases) EXPECT_EQ(CarPhysicsSpecs::ResolvePair({c.min, c.max}, c.t), c.expected) << c.why;
}

TEST(CarPhysicsSpecsTest, SpecificationFromRecords) {
  CarTuning tuning;
  tuning.nitroTotalPoints = 150.0f;
  tuning.lightSpeedChunks = 4;
  tuning.nitroDelays[0] = 100;
  tuning.nitroDelays[1] = 200;
  tuning.nitroDelays[2] = 300;
  // The tuning is passed by address and is a local of this test, so it must stay alive until
  // SetCarTuning(nullptr) below.
  SetCarTuning(&tuning);
  test::CarRecordSet set({test::ChassisRecord(), test::PhysicsRecord()});
  ASSERT_TRUE(set.loaded);
  const CarChassisDef* chassis = set.Get<CarChassisDef>("chassis");
  const CarPhysicsDef* physics = set.Get<CarPhysicsDef>("physics");
  struct Case {
    UpgradeFactors f;
    float maxSpeed;
    uint32_t torque, shiftTime, drift;
    float nitroTorque2;
    const char* why;
  };
  // The last row tells the factors apart. The first, 3, becomes 1 and gives the full speed of 240;
  // the second, -2, becomes 0 and leaves both torque and shift time at stock; the third, 9, gives
  // the full drift torque; the fourth, -1, leaves the nitro at 20. Shift time falls with the
  // upgrade: 300 at stock, 200 halfway, 100 at the top.
  const Case cases[] = {
      {{0, 0, 0, 0}, 180.0f, 300, 300, 1000, 20.0f, "all stock"},
      {{0.25f, 0.5f, 0.5f, 0.5f}, 195.0f, 350, 200, 1500, 35.0f, "mixed"},
      {{1, 1, 1, 1}, 240.0f, 401, 100, 2000, 50.0f, "all upgraded"},
      {{3, -2, 9, -1}, 240.0f, 300, 300, 2000, 20.0f, "outside [0, 1] clamped"},
  };
  for (const Case& c : cases) {
    const CarPhysicsSpecs specs(chassis, physics, c.f);
    EXPECT_FLOAT_EQ(specs.GetEngineParams().maxSpeedKmh, c.maxSpeed) << c.why;
    EXPECT_EQ(specs.GetEngineParams().engineMaxTorque, c.torque) << c.why;
    EXPECT_EQ(specs.GetEngineParams().gearShiftTime, c.shiftTime) << c.why;
    EXPECT_EQ(specs.GetEngineParams().torqueForDrift, c.drift) << c.why;
    EXPECT_FLOAT_EQ(specs.GetNitroParams().levels[1].torqueDelta, c.nitroTorque2) << "level 2 uses y: " << c.why;
    EXPECT_TRUE(specs.CanBuildCar()) << c.why;
  }
  // Only the nitro factor is raised here, so the nitro levels show their upgraded values while the
  // rest stays stock.
  const CarPhysicsSpecs specs(chassis, physics, {0, 0, 0, 1});
  const NitroParams& nitro = specs.GetNitroParams();
  EXPECT_FLOAT_EQ(nitro.nitroTotalPoints, 150.0f);
  EXPECT_EQ(nitro.lightSpeedChunks, 4u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(nitro.levels[i].delay, tuning.nitroDelays[i]);
  EXPECT_FLOAT_EQ(nitro.levels[2].maxSpeedDelta, 17.0f);
  EXPECT_FLOAT_EQ(nitro.levels[0].consumptionSpeed, 3.0f);
  EXPECT_EQ(specs.GetEngineParams().gearBoxTemplate, 10u);
  EXPECT_EQ(specs.GetEngineParams().drivetrain, 2u);
  EXPECT_FLOAT_EQ(specs.GetEngineParams().minSpeedPerc, 40.0f);
  EXPECT_FLOAT_EQ(specs.EvaluateFriction(100.0f), 0.75f);
  EXPECT_FLOAT_EQ(specs.GetRollInfluence(), 0.4f);
  EXPECT_FLOAT_EQ(specs.GetChassisDimensions().mass, 1200.0f);
  EXPECT_FLOAT_EQ(specs.GetSuspensionParams().maxTravel, 0.2f);
  EXPECT_EQ(specs.GetCollisionShapeName(), "car_body");
  EXPECT_EQ(specs.GetSuspensionCurve().GetKeyCount(), 2u);
  SetCarTuning(nullptr);

  // Null records are accepted: the mass stays 0 and the friction factor is a neutral 1, not a 0
  // that would take all grip away.
  const CarPhysicsSpecs none(nullptr, nullptr, {});
  EXPECT_FALSE(none.CanBuildCar());
  EXPECT_FLOAT_EQ(none.EvaluateFriction(10.0f), 1.0f) << "an empty friction curve keeps the grip";
  EXPECT_EQ(none.GetChassisDimensions().mass, 0.0f);
}

TEST(CarPhysicsSpecsTest, BlendCurves) {
  using Pairs = std::vector<std::pair<float, float>>;
  const math::Curve stock = Keys({{0, 0.5f}, {100, 0.1f}});
  const math::Curve upgraded = Keys({{0, 0.7f}, {50, 0.5f}, {100, 0.3f}});
  const math::Curve disjoint = Keys({{25, 1.0f}, {75, 0.0f}});
  const math::Curve empty;
  struct Case {
    const math::Curve* a;
    const math::Curve* b;
    float t;
    Pairs expected;
    const char* why;
  };
  // The result has a key wherever either curve has one, even at t 0 or 1. A curve is interpolated
  // between its own keys and held at its end values outside them. In the disjoint case, key 0
  // blends 0.5 with the held 1.0 to 0.75, and key 25 blends 0.4 with 1.0 to 0.7.
  const Case cases[] = {
      {&stock, &upgraded, 0.5f, {{0, 0.6f}, {50, 0.4f}, {100, 0.2f}}, "shared and one extra key: 50 halfway between 0.3 and 0.5"},
      {&stock, &upgraded, 0.0f, {{0, 0.5f}, {50, 0.3f}, {100, 0.1f}}, "t 0 is the stock curve at every key"},
      {&stock, &upgraded, 1.0f, {{0, 0.7f}, {50, 0.5f}, {100, 0.3f}}, "t 1 is the upgraded curve"},
      {&stock, &disjoint, 0.5f, {{0, 0.75f}, {25, 0.7f}, {75, 0.1f}, {100, 0.05f}}, "disjoint keys"},
      {&stock, &empty, 0.5f, {{0, 0.5f}, {100, 0.1f}}, "an empty upgraded curve: a copy of the stock one"},
      {&empty, &upgraded, 0.5f, {{0, 0.7f}, {50, 0.5f}, {100, 0.3f}}, "an empty stock curve: a copy of the other"},
      {&empty, &empty, 0.5f, {}, "both empty"},
  };
  for (const Case& c : cases) {
    const Pairs keys = KeysOf(CarPhysicsSpecs::BlendCurves(*c.a, *c.b, c.t));
    // The sizes must match before the loop, which indexes the expected list by the result's
    // length.
    ASSERT_EQ(keys.size(), c.expected.size()) << c.why;
    for (size_t i = 0; i < keys.size(); ++i) {
      EXPECT_FLOAT_EQ(keys[i].first, c.expected[i].first) << c.why;
      EXPECT_NEAR(keys[i].second, c.expected[i].second, 1e-5f) << c.why;
    }
  }
}

}  // namespace
}  // namespace kovo::cars
