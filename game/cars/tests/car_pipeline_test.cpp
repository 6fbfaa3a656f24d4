// From level records to a car standing on the road: the records load through the car record
// factory, the road-ready car resolves its specification, the body is built from it on real Bullet
// and its gearbox set up from the same specification.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "game/cars/car_def_entity.h"
#include "game/cars/car_physics_body.h"
#include "game/cars/car_physics_specs.h"
#include "game/cars/tests/car_body_fixture.h"
#include "data/writers/car_record_writer.h"
#include "game/cars/tests/car_record_set.h"

namespace kovo::cars {
namespace {

using CarPipelineTest = test::CarBodyWorld;

TEST_F(CarPipelineTest, RecordsToARestingCar) {
  // The car definition names the paint, chassis and physics records by path, so the four have to
  // be loaded together in one database for its links to resolve.
  test::CarRecordSet set({test::ChassisRecord(), test::PhysicsRecord(),
                          {"CarVisualDef", "paint", {test::Text("Model", "car.mdl")}},
                          {"CarDef",
                           "car",
                           {test::Paths("CarVisualDefs", {"paint"}), test::PathTo("CarChassisDef", "chassis"),
                            test::PathTo("CarPhysicsDef", "physics")}}});
  ASSERT_TRUE(set.loaded);
  const CustomCarDef custom(set.Get<CarDefEntity>("car"), "paint", {});
  // The specification is dereferenced on the next line, so an unusable car has to end the test
  // here.
  ASSERT_TRUE(custom.IsUsable());
  const CarPhysicsSpecs& specs = *custom.GetSpecs();
  ASSERT_TRUE(specs.CanBuildCar());
  const CarPhysicsParams params = CarPhysicsParams::FromSpecs(specs);
  EXPECT_FLOAT_EQ(params.mass, 1200.0f);
  // The stiffness arrives as the chassis holds it, while the one damping value is scaled twice:
  // 5942.73 * 0.5 = 2971.37 for relaxation and 5942.73 * 0.3 = 1782.82 for compression.
  EXPECT_NEAR(params.stiffness, 29430.0f, 0.05f);
  EXPECT_NEAR(params.relaxationDamping, 5942.73f * 0.5f, 0.01f) << "times DampRelaxMultiplier";
  EXPECT_NEAR(params.compressionDamping, 5942.73f * 0.3f, 0.01f) << "times DampCompressMultiplier";
  EXPECT_FLOAT_EQ(params.restLength, 0.1f);
  EXPECT_FLOAT_EQ(params.maxSpeedKmh, 180.0f);
  EXPECT_FLOAT_EQ(params.minSpeedKmh, 72.0f) << "MinSpeedPerc 40 of 180";
  EXPECT_FLOAT_EQ(params.centreOfMassZ, 0.5f);
  EXPECT_EQ(params.driveWheels, 1);

  CarPhysicsBody car(tuning);
  ASSERT_TRUE(car.Build(factory_, &chassisDef_, params, {0, 0, 0.4f}, {}));
  const EngineParams& engine = specs.GetEngineParams();
  // The body takes the drivetrain value raised by one; the cast comes first so that the addition
  // is done on a signed number.
  car.SetDriveWheels(static_cast<int32_t>(engine.drivetrain) + 1);
  car.SetCurve({});
  car.SetEngineLimits(static_cast<float>(engine.engineIdleRpm), static_cast<float>(engine.engineMaxRpm),
                      static_cast<float>(engine.engineMaxTorque));
  // The gearbox gets the same idle and maximum rpm as the engine limits above. If the two
  // differed, the rpm worked out from the gear would not fit the range the engine accepts.
  car.GetGearbox().Setup({0.3f, 0.6f, 1.0f}, engine.maxSpeedKmh, static_cast<float>(engine.engineIdleRpm),
                         static_cast<float>(engine.engineMaxRpm), static_cast<float>(engine.engineShiftUpRpm),
                         specs.GetChassisDimensions().frontWheelRadius, static_cast<int32_t>(engine.gearShiftTime));
  car.SetSpeedLimits(params.maxSpeedKmh, params.minSpeedKmh);
  // The car is built at height 0.4 and needs these steps to settle on its springs; only then do
  // the wheel contacts, the rest height and the idle rpm below hold.
  Run(car, 200);
  EXPECT_TRUE(car.AllWheelsInContact());
  EXPECT_NEAR(car.GetBody()->GetPosition().z, test::kRestHeight, 0.002f);
  EXPECT_EQ(car.GetGearbox().GetGear(), 1);
  EXPECT_FLOAT_EQ(car.GetEngineRpm(), 800.0f) << "idle at rest";
}

}  // namespace
}  // namespace kovo::cars
