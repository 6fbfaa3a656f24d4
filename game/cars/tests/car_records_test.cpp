/*
 * Loads car records into a fresh database and checks what the definitions make of them: fields and
 * defaults, links between records, live parameter changes and the garage's lists. The fixture's
 * fake services supply the tiers and the racers, and register themselves globally. Definitions
 * read their tier and enter the garage while they load, so a test fills the services and creates
 * its garage before it builds a record set. Live changes go the other way: a definition re-reads
 * the named parameter and passes the new value to the racers that use it. The last test loads
 * through the level factory instead.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "game/cars/car_def_entity.h"
#include "game/cars/car_physics_specs.h"
#include "game/cars/car_services.h"
#include "game/cars/car_visual_def.h"
#include "game/cars/car_record_factory.h"
#include "data/writers/car_record_writer.h"
#include "game/cars/tests/car_record_set.h"
#include "game/level/level_game_hooks.h"
#include "game/level/tests/test_level_hooks.h"

namespace kovo::cars {
namespace {

using namespace test;

// Game configuration and race of these tests.
class FakeServices : public CarServices {
 public:
  // A racer that only remembers what a definition hands it. The zeros it starts with also mean
  // "never called", which is how the tests see that a change passed a racer by.
  struct Car : CarTuningTarget {
    const CarDefEntity* definition = nullptr;
    float spans[3] = {0, 0, 0};
    float cruise = 0.0f;
    const CarDefEntity* GetCarDefinition() const override { return definition; }
    void SetLaneChangeSpans(float a, float b, float c) override {
      spans[0] = a;
      spans[1] = b;
      spans[2] = c;
    }
    void SetCruiseSpeed(float v) override { cruise = v; }
  };

  // Registers itself for the whole process and takes itself out again on destruction, so no later
  // test reaches a dead object. Only one may live at a time, since the second would replace the
  // first and then clear the entry.
  FakeServices() { SetCarServices(this); }
  ~FakeServices() override { SetCarServices(nullptr); }

  // The first entry with this name wins. The name asked for is the converted car name, such as
  // redFoxGT2, not the text in the record. Without an entry the tier text stays untouched.
  bool GetConfiguredTier(const String& carName, std::string& tier) const override {
    for (const auto& [name, text] : tiers) {
      if (carName == name.c_str()) {
        tier = text;
        return true;
      }
    }
    return false;
  }
  // Only statistic 2 gives a value, so the nitro tank fraction of 0.35 in the tests shows both
  // that this statistic was asked for and that its 35 was divided by 100.
  float ComputeCarStat(const String&, int32_t statistic, int32_t, int32_t) const override {
    return statistic == 2 ? 35.0f : 0.0f;
  }
  uint32_t GetRacerCount() const override { return static_cast<uint32_t>(racers.size()); }
  // Entries may be null as well, and an index past the end gives null, so callers have to check
  // each car.
  CarTuningTarget* GetRacerCar(uint32_t index) const override { return index < racers.size() ? racers[index] : nullptr; }

  std::vector<std::pair<std::string, std::string>> tiers;
  std::vector<Car*> racers;
};

// The name is the one other records use in paths; carName is the text shown for the car, which
// loading converts. Values such as Speed 72 and Life 250 differ from the defaults 50 and 100, so a
// field that was not read cannot pass. Some stunt values are left out on purpose to show their
// defaults.
Record CarDefRecord(const std::string& name, const std::string& carName, bool available,
                    const std::vector<std::string>& visuals = {"paintA"}, const std::string& chassis = "chassis",
                    const std::string& physics = "physics") {
  return {"CarDef",
          name,
          {Text("CarName", carName), Bool("BigCar", true), Text("EngineSound", "engine_v8"),
           Text("EngineSoundGarage", "engine_v8_garage"), Text("Region", "EU"), Text("Country", "IT"),
           Text("Manufactorer", "Fox"), PathTo("ManufactorerLogo", "logo"), Bool("Electric", true), UInt("Year", 2019),
           Bool("AvailableInGame", available), UInt("Life", 250), Float("LaneChangeMeters", 12.0f),
           Float("DriftingLaneChangeMeters", 14.0f), Float("PercentageDriftingSwipeMeters", 0.5f),
           Float("Speed", 72.0f), Float("FuelConsumption", 2.0f), Float("AdditionalCameraDistance", 1.5f),
           Float("AdditionalCameraHeight", 0.25f), Choices("Class", {"sport", "muscle"}), Float("JumpDistance", 80.0f),
           Float("SkartJumpRotationOffset_Z", 0.7f), Paths("CarVisualDefs", visuals), PathTo("CarChassisDef", chassis),
           PathTo("CarPhysicsDef", physics)}};
}

// The second LOD size is left out, so the tests can see that each size is read by itself: the
// third is still found and the second stays 0.
Record VisualRecord(const std::string& name, bool overwrite = false) {
  return {"CarVisualDef",
          name,
          {Text("Model", name + ".mdl"), Bool("UseMultiMaterials", true),
           LabelledPaths("Materials", {{"body", "matBody"}, {"exterior", "matExterior"}}),
           Text("ReflectedModel", ""), Bool("ReflectedUseMultiMaterials", false),
           LabelledPaths("ReflectedMaterials", {{"body", "matBody"}}), Bool("OverrideLODs", true),
           Float("LOD1ScreenSize", 0.5f), Float("LOD3ScreenSize", 0.1f), Text("ColorCategory", "metallic red"),
           PathTo("FrontLights", "lights/front"), PathTo("TrailData", "trail"), Bool("OverwriteRGBColor", overwrite),
           Vectors("OverwrittenRGBColor", {{1, 0, 0}})}};
}

// For records of which only the class and the name matter; the single field is filler.
Record Plain(const std::string& className, const std::string& name) { return {className, name, {UInt("Any", 1)}}; }

class CarRecordsTest : public ::testing::Test {
 protected:
  // carFox lists a logo and an unknown path between its two paints, so the tests see that both are
  // skipped and that the paints keep their order. carHidden is not available in the game and
  // belongs in the garage's hidden list.
  std::vector<Record> StandardRecords() {
    return {ChassisRecord(),
            PhysicsRecord(),
            VisualRecord("paintA"),
            VisualRecord("paintB", true),
            Plain("Material", "matBody"),
            Plain("Material", "matExterior"),
            Plain("Logo", "logo"),
            Plain("Trail", "trail"),
            CarDefRecord("carFox", "Red Fox GT-2", true, {"paintA", "logo", "nowhere", "paintB"}),
            CarDefRecord("carHidden", "Hidden One", false)};
  }
  // A member and not a local, so it is registered before a test body starts and still there when
  // the body's record sets and garage are destroyed.
  FakeServices services;
};

TEST_F(CarRecordsTest, CarDefinitionFields) {
  // The key is the converted name, because the definition looks up its tier after converting "Red
  // Fox GT-2".
  services.tiers = {{"redFoxGT2", "tier 3"}};
  Garage garage;
  CarRecordSet set(StandardRecords());
  ASSERT_TRUE(set.loaded);
  CarDefEntity* car = set.Get<CarDefEntity>("carFox");
  ASSERT_NE(car, nullptr);
  EXPECT_STREQ(car->GetTypeName(), "CarDefEntity");
  // Spaces and the hyphen are dropped and the first letter becomes small, while the other capitals
  // stay.
  EXPECT_EQ(car->carName, "redFoxGT2");
  EXPECT_TRUE(car->bigCar);
  EXPECT_EQ(car->engineSound, "engine_v8");
  EXPECT_EQ(car->engineSoundGarage, "engine_v8_garage");
  EXPECT_EQ(car->region, "EU");
  EXPECT_EQ(car->country, "IT");
  EXPECT_EQ(car->manufacturer, "Fox");
  EXPECT_TRUE(car->electric);
  EXPECT_EQ(car->year, 2019u);
  EXPECT_TRUE(car->availableInGame);
  EXPECT_EQ(car->life, 250u);
  EXPECT_FLOAT_EQ(car->laneChangeMeters, 12.0f);
  EXPECT_FLOAT_EQ(car->driftingLaneChangeMeters, 14.0f);
  EXPECT_FLOAT_EQ(car->percentageDriftingSwipeMeters, 0.5f);
  EXPECT_FLOAT_EQ(car->speed, 72.0f);
  EXPECT_FLOAT_EQ(car->fuelConsumption, 2.0f);
  EXPECT_FLOAT_EQ(car->GetAdditionalCameraDistance(), 1.5f);
  EXPECT_FLOAT_EQ(car->GetAdditionalCameraHeight(), 0.25f);
  ASSERT_EQ(car->classes.size(), 2u);
  EXPECT_EQ(car->classes[1], "muscle");
  EXPECT_FLOAT_EQ(car->jumpDistance, 80.0f);
  EXPECT_FLOAT_EQ(car->jumpHeight, 5.0f) << "missing stunt values keep their defaults";
  EXPECT_FLOAT_EQ(car->flipDistance, 48.0f);
  // Each component has a parameter of its own: the record gives only z, so y keeps its default.
  EXPECT_FLOAT_EQ(car->skartJumpRotationOffset.y, 0.1f);
  EXPECT_FLOAT_EQ(car->skartJumpRotationOffset.z, 0.7f);
  EXPECT_EQ(car->tier, 3);
  EXPECT_FLOAT_EQ(car->GetMaxCondition(), 100.0f);
  EXPECT_FLOAT_EQ(car->GetNitroTankFraction(), 0.35f);
  // The logo is named and switched off.
  EXPECT_EQ(car->manufacturerLogo, "logo");
  auto* logo = set.Get<orlet::Entity>("logo");
  EXPECT_FALSE(logo->HasFlag(orlet::DataEntity::FlagVisible));
  EXPECT_FALSE(logo->HasFlag(orlet::DataEntity::FlagEnabled));
  // Links: entries of another class and unresolved paths are skipped.
  ASSERT_EQ(car->GetVisualDefs().size(), 2u);
  EXPECT_EQ(car->GetVisualDefs()[0], set.Get<CarVisualDef>("paintA"));
  EXPECT_EQ(car->GetVisualDefs()[1], set.Get<CarVisualDef>("paintB"));
  EXPECT_EQ(car->FindVisualDef("paintB"), set.Get<CarVisualDef>("paintB"));
  EXPECT_EQ(car->FindVisualDef("paintC"), nullptr);
  EXPECT_EQ(car->GetChassisDef(), set.Get<CarChassisDef>("chassis"));
  EXPECT_EQ(car->GetPhysicsDef(), set.Get<CarPhysicsDef>("physics"));
  // Garage lists.
  EXPECT_EQ(garage.FindCarDefByCarName("redFoxGT2", false), car);
  EXPECT_EQ(garage.FindCarDefByEntityName("carFox", false), car);
  EXPECT_EQ(garage.FindCarDefByCarName("hiddenOne", false), nullptr) << "hidden list only when asked";
  EXPECT_EQ(garage.FindCarDefByCarName("hiddenOne", true), set.Get<CarDefEntity>("carHidden"));
  EXPECT_EQ(garage.GetCars().size(), 1u);
  EXPECT_EQ(garage.GetHiddenCars().size(), 1u);
}

TEST_F(CarRecordsTest, DefaultsOfAnEmptyCarDefinition) {
  // The one parameter is none that a car definition reads, so the values below are those it is
  // constructed with.
  CarRecordSet set({{"CarDef", "bare", {UInt("Unrelated", 1)}}});
  ASSERT_TRUE(set.loaded);
  CarDefEntity* car = set.Get<CarDefEntity>("bare");
  ASSERT_NE(car, nullptr);
  EXPECT_EQ(car->life, 100u);
  EXPECT_FLOAT_EQ(car->speed, 50.0f);
  EXPECT_FLOAT_EQ(car->laneChangeMeters, 10.0f);
  EXPECT_FLOAT_EQ(car->barrelRollDistance, 100.0f);
  EXPECT_FLOAT_EQ(car->skartJumpHeight, 50.0f);
  EXPECT_EQ(car->tier, 0);
  EXPECT_TRUE(car->carName.IsEmpty());
  EXPECT_EQ(car->GetChassisDef(), nullptr);
  EXPECT_TRUE(car->GetVisualDefs().empty());
  EXPECT_EQ(Garage::Get(), nullptr) << "no garage: registration does nothing";
}

TEST_F(CarRecordsTest, TierFromTheGameConfiguration) {
  struct Case {
    const char* text;
    bool configured;
    int32_t tier;
  };
  // The word is matched without regard to case and a single digit is the tier. "Tier 10" gives 0
  // rather than 1 or 10, the same value as for a car without an entry.
  const Case cases[] = {{"tier 3", true, 3}, {"Tier 9", true, 9}, {"Tier 10", true, 0}, {"", true, 0}, {"Tier 2", false, 0}};
  for (const Case& c : cases) {
    // The services outlive the loop, so the entry of the previous case has to go, and the new one
    // must be in place before the records load.
    services.tiers.clear();
    if (c.configured) services.tiers = {{"redFoxGT2", c.text}};
    CarRecordSet set({CarDefRecord("car", "Red Fox GT-2", true)});
    ASSERT_TRUE(set.loaded);
    EXPECT_EQ(set.Get<CarDefEntity>("car")->tier, c.tier) << c.text << " configured " << c.configured;
  }
}

TEST_F(CarRecordsTest, LinksOfTheWrongClassOrUnresolvedAreNull) {
  struct Case {
    const char* chassis;
    const char* physics;
    bool chassisFound, physicsFound;
    const char* why;
  };
  // A path that finds a record of another class ends like one that finds nothing: the link is
  // null. The two links are independent, so one failing leaves the other intact.
  const Case cases[] = {
      {"chassis", "physics", true, true, "both resolve"},
      {"chassis", "chassis", true, false, "a physics path naming a chassis record"},
      {"physics", "physics", false, true, "a chassis path naming a physics record"},
      {"nowhere", "physics", false, true, "an unresolved path"},
  };
  for (const Case& c : cases) {
    CarRecordSet set({ChassisRecord(), PhysicsRecord(), VisualRecord("paintA"),
                      CarDefRecord("car", "car", true, {"paintA"}, c.chassis, c.physics)});
    ASSERT_TRUE(set.loaded);
    CarDefEntity* car = set.Get<CarDefEntity>("car");
    EXPECT_EQ(car->GetChassisDef() != nullptr, c.chassisFound) << c.why;
    EXPECT_EQ(car->GetPhysicsDef() != nullptr, c.physicsFound) << c.why;
    // Built even when a link is null, so the constructor has to cope with that. Either missing
    // link is enough to make the car unusable.
    const CustomCarDef custom(car, "paintA", {});
    EXPECT_EQ(custom.IsUsable(), c.chassisFound && c.physicsFound) << c.why;
  }
  // No visual definition at all: unusable, no dereference of an empty list.
  CarRecordSet set({ChassisRecord(), PhysicsRecord(), Plain("Other", "other"),
                    CarDefRecord("car", "car", true, {"other"})});
  const CustomCarDef custom(set.Get<CarDefEntity>("car"), "x", {});
  EXPECT_FALSE(custom.IsUsable());
  EXPECT_EQ(custom.GetVisualDef(), nullptr);
  EXPECT_FALSE(CustomCarDef(nullptr, "x", {}).IsUsable());
}

TEST_F(CarRecordsTest, CustomCarPicksItsPaint) {
  CarRecordSet set(StandardRecords());
  const CarDefEntity* car = set.Get<CarDefEntity>("carFox");
  EXPECT_EQ(CustomCarDef(car, "paintB", {}).GetVisualDef(), set.Get<CarVisualDef>("paintB"));
  EXPECT_EQ(CustomCarDef(car, "unknown", {}).GetVisualDef(), set.Get<CarVisualDef>("paintA"))
      << "an unknown paint takes the first";
  // The specification points at the definition's own chassis and does not copy it, so the record
  // set has to outlive the custom car; being declared first, it is destroyed last.
  const CustomCarDef custom(car, "paintA", {});
  ASSERT_TRUE(custom.IsUsable());
  EXPECT_EQ(custom.GetEngineSound(), "engine_v8");
  EXPECT_EQ(custom.GetSpecs()->GetChassisDef(), car->GetChassisDef());
}

TEST_F(CarRecordsTest, LiveChangesReachOnlyCarsOfThisDefinition) {
  CarRecordSet set(StandardRecords());
  CarDefEntity* fox = set.Get<CarDefEntity>("carFox");
  CarDefEntity* hidden = set.Get<CarDefEntity>("carHidden");
  FakeServices::Car onFox, onOther;
  onFox.definition = fox;
  onOther.definition = hidden;
  // The null stands between the two cars, so the walk over the racers has to step over it and go
  // on.
  services.racers = {&onFox, nullptr, &onOther};
  // The database has changed the parameter value before it calls the hook; here the record's
  // value stays and the field was changed by hand to see the re-read.
  fox->speed = 1.0f;
  fox->OnParamChanged("Speed");
  EXPECT_FLOAT_EQ(fox->speed, 72.0f);
  // The record's speed is in km/h and the racer takes m/s: 72 / 3.6 = 20.
  EXPECT_FLOAT_EQ(onFox.cruise, 20.0f);
  EXPECT_FLOAT_EQ(onOther.cruise, 0.0f) << "a racer on another definition keeps its speed";
  // The three spans are handed over together, so a change of this one parameter also passes on the
  // drifting span and the swipe fraction.
  fox->laneChangeMeters = 0.0f;
  fox->OnParamChanged("LaneChangeMeters");
  EXPECT_FLOAT_EQ(onFox.spans[0], 12.0f);
  EXPECT_FLOAT_EQ(onFox.spans[1], 14.0f);
  EXPECT_FLOAT_EQ(onFox.spans[2], 0.5f);
  EXPECT_FLOAT_EQ(onOther.spans[0], 0.0f);
  fox->life = 0;
  fox->OnParamChanged("Life");
  EXPECT_EQ(fox->life, 250u) << "re-read only";
  fox->speed = 3.0f;
  // Cleared so that a call made for an unrelated name would show up as a cruise speed other than
  // 0.
  onFox.cruise = 0.0f;
  fox->OnParamChanged("Unrelated");
  EXPECT_FLOAT_EQ(fox->speed, 3.0f) << "another name changes nothing";
  EXPECT_FLOAT_EQ(onFox.cruise, 0.0f);
}

TEST_F(CarRecordsTest, GarageForgetsDestroyedDefinitions) {
  // Created before the records so that it outlives them. The definitions take themselves off its
  // lists when they are destroyed; otherwise the lists would keep pointers to freed records.
  Garage garage;
  {
    CarRecordSet set(StandardRecords());
    EXPECT_EQ(garage.GetCars().size(), 1u);
  }
  EXPECT_TRUE(garage.GetCars().empty());
  EXPECT_TRUE(garage.GetHiddenCars().empty());
  EXPECT_EQ(garage.FindCarDefByCarName("redFoxGT2", true), nullptr);
}

// The chassis chain: each case drops one parameter; it and everything after it stays 0.
TEST_F(CarRecordsTest, ChassisChainStopsAtTheFirstMissingParameter) {
  // In the order in which the chassis reads its parameters; the two value arrays below follow the
  // same order, so one index means the same parameter in all three.
  const char* const chain[] = {"FrontAxisWidth",      "BackAxisWidth",          "WheelBase",     "FrontWheelDiameter",
                               "BackWheelDiameter",   "FrontWheelWidth",        "BackWheelWidth", "SuspHeightOffset",
                               "SuspMaxTravel",       "SuspVisualMaxTravelUp", "SuspVisualMaxTravelDown",
                               "Mass",                "CenterOfMassOffsetFront", "CenterOfMassOffsetUp", "CarHeight",
                               "CarWidth",            "CarLength"};
  const int count = static_cast<int>(std::size(chain));
  // The last round, with cut equal to count, removes nothing and checks the complete record.
  for (int cut = 0; cut <= count; ++cut) {
    Record chassis = ChassisRecord();
    // Replaces the field by position, so index 12 has to stay this parameter in the shared chassis
    // record. The 300 is in millimetres and is read as 0.3 m.
    chassis.fields[12] = UInt("CenterOfMassOffsetFront", 300);
    if (cut < count) {
      std::erase_if(chassis.fields, [&](const Field& f) { return f.name == chain[cut]; });
    }
    CarRecordSet set({chassis});
    ASSERT_TRUE(set.loaded);
    const CarChassisDef* c = set.Get<CarChassisDef>("chassis");
    // The record gives wheel diameters and the definition keeps radii. The front offset of the
    // centre of mass is stored as a negative y, since forward is towards smaller y, so it is
    // negated here to compare with the record.
    const float read[] = {c->dimensions.frontAxleWidth,         c->dimensions.backAxleWidth,
                          c->dimensions.wheelBase,              c->dimensions.frontWheelRadius,
                          c->dimensions.backWheelRadius,        c->dimensions.frontWheelWidth,
                          c->dimensions.backWheelWidth,         c->suspension.heightOffset,
                          c->suspension.maxTravel,              c->suspension.visualMaxTravelUp,
                          c->suspension.visualMaxTravelDown,    c->dimensions.mass,
                          -c->dimensions.centreOfMass.y,        c->dimensions.centreOfMass.z,
                          c->dimensions.carHeight,              c->dimensions.carWidth,
                          c->dimensions.carLength};
    const float full[] = {1.6f, 1.6f, 2.6f, 0.33f, 0.33f, 0.25f, 0.28f, 0.1f, 0.2f,
                          0.08f, 0.06f, 1200.0f, 0.3f, 0.5f, 1.4f, 1.9f, 4.5f};
    // The centre of mass and the body sizes are stored together once the last one is read.
    const int storedUpTo = cut >= 12 && cut < count ? 12 : cut;
    // With CarHeight missing, cut is 14 but only the first 12 values are stored: the centre of
    // mass was read, yet it stays 0 with the sizes. With WheelBase missing, cut is 2 and just the
    // two axle widths remain.
    for (int i = 0; i < count; ++i) {
      const float expected = i < storedUpTo ? full[i] : 0.0f;
      EXPECT_NEAR(read[i], expected, 1e-5f) << "cut at " << (cut < count ? chain[cut] : "none") << ", field " << chain[i];
    }
    // A chassis is usable once everything up to the mass, index 11, has been read; it can do
    // without the centre of mass and the body sizes.
    EXPECT_EQ(c->IsUsable(), cut >= 12 || cut == count) << (cut < count ? chain[cut] : "none");
  }
}

TEST_F(CarRecordsTest, ChassisSpringAndUsability) {
  CarRecordSet set({ChassisRecord()});
  const CarChassisDef* c = set.Get<CarChassisDef>("chassis");
  // Each wheel carries 1200 * 9.81 / 4 = 2943 N, and over 0.1 m, half of the 0.2 m travel, this
  // gives 29430.
  EXPECT_NEAR(c->suspension.stiffness, 29430.0f, 0.05f);
  // The square root of 29430 * 1200, which is critical damping for the quarter of the mass on one
  // wheel. Both directions get this value; the multipliers of the physics record come in later.
  EXPECT_NEAR(c->suspension.dampingCompression, 5942.73f, 0.01f);
  EXPECT_FLOAT_EQ(c->suspension.dampingRelaxation, c->suspension.dampingCompression);
  EXPECT_EQ(c->collisionShapeName, "car_body");
  EXPECT_TRUE(c->IsUsable());
  EXPECT_STREQ(c->GetTypeName(), "CarChassisDef");

  Record noShape = ChassisRecord();
  std::erase_if(noShape.fields, [](const Field& f) { return f.name == "CollisionShapeName"; });
  CarRecordSet shapeless({noShape});
  const CarChassisDef* s = shapeless.Get<CarChassisDef>("chassis");
  EXPECT_TRUE(s->collisionShapeName.IsEmpty());
  EXPECT_FLOAT_EQ(s->dimensions.carLength, 4.5f) << "the shape name never ends the chain";

  Record noTravel = ChassisRecord();
  // Index 8 has to stay the travel in the shared chassis record. The stiffness is a load divided
  // by the travel, so a travel of 0 must be caught before the division, and the chassis then
  // counts as unusable.
  noTravel.fields[8] = UInt("SuspMaxTravel", 0);
  CarRecordSet flat({noTravel});
  const CarChassisDef* f = flat.Get<CarChassisDef>("chassis");
  EXPECT_EQ(f->suspension.stiffness, 0.0f) << "no infinite spring";
  EXPECT_FALSE(f->IsUsable());
}

TEST_F(CarRecordsTest, PhysicsDefinitionFields) {
  Record oneElement = PhysicsRecord("short");
  // These fields are replaced by position, so indices 0 and 5 have to match the order of the
  // shared physics record. One is a float and one an integer pair, because each kind is read
  // separately.
  oneElement.fields[0] = Floats("MaxSpeedKmH", {200.0f});
  oneElement.fields[5] = Ints("EngineMaxTorque", {350});
  CarRecordSet set({PhysicsRecord()});
  const CarPhysicsDef* p = set.Get<CarPhysicsDef>("physics");
  ASSERT_NE(p, nullptr);
  EXPECT_FLOAT_EQ(p->maxSpeedKmh.min, 180.0f);
  EXPECT_FLOAT_EQ(p->maxSpeedKmh.max, 240.0f);
  EXPECT_EQ(p->engineMaxTorque.max, 401u);
  EXPECT_EQ(p->gearBoxTemplate, 10u) << "12 is stored as 10";
  EXPECT_FLOAT_EQ(p->rollInfluence, 0.4f);
  EXPECT_FLOAT_EQ(p->nitroTorqueDelta.max.y, 50.0f);
  EXPECT_EQ(p->steeringAngleCurveMax.GetKeyCount(), 3u);
  EXPECT_EQ(p->drivetrain, 2u);
  EXPECT_FLOAT_EQ(p->nearMissTimeDelay, 300.0f);
  EXPECT_FLOAT_EQ(p->fixedFactor, 1.0f);

  CarRecordSet shortSet({oneElement});
  const CarPhysicsDef* s = shortSet.Get<CarPhysicsDef>("short");
  EXPECT_FLOAT_EQ(s->maxSpeedKmh.max, 200.0f) << "a one-element pair takes its element twice";
  EXPECT_EQ(s->engineMaxTorque.max, 350u);

  CarRecordSet bare({{"CarPhysicsDef", "bare", {UInt("Unrelated", 0)}}});
  const CarPhysicsDef* b = bare.Get<CarPhysicsDef>("bare");
  EXPECT_EQ(b->rollInfluence, 0.0f) << "no roll influence without the record's value";
  EXPECT_TRUE(b->frictionMultiplierCurve.IsEmpty());
}

TEST_F(CarRecordsTest, VisualDefinitionFieldsAndLiveChanges) {
  CarRecordSet set(StandardRecords());
  CarVisualDef* v = set.Get<CarVisualDef>("paintA");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->model, "paintA.mdl");
  // Loading gives the second model the same name as the first, since the record has no value for
  // it.
  EXPECT_EQ(v->secondModel, "paintA.mdl");
  ASSERT_EQ(v->materials.size(), 2u);
  EXPECT_EQ(v->materials[1].first, "exterior");
  EXPECT_EQ(v->materials[1].second, set.Get<MaterialEntity>("matExterior"));
  EXPECT_TRUE(v->ghostMaterials.empty());
  EXPECT_TRUE(v->reflectedMaterials.empty()) << "no reflected model: no reflected materials";
  EXPECT_TRUE(v->overrideLODs);
  EXPECT_FLOAT_EQ(v->lodScreenSize[0], 0.5f);
  EXPECT_FLOAT_EQ(v->lodScreenSize[1], 0.0f);
  EXPECT_FLOAT_EQ(v->lodScreenSize[2], 0.1f);
  EXPECT_EQ(v->colorCategory, "metallicRed");
  EXPECT_EQ(v->frontLights.ToString(), "lights/front");
  EXPECT_TRUE(v->backLights.IsEmpty());
  EXPECT_EQ(v->trailData, set.database.FindEntityByName("trail"));

  // Loading skipped these materials, although the record lists one. The live change reads the list
  // without that condition.
  v->OnParamChanged("ReflectedMaterials");
  EXPECT_EQ(v->reflectedMaterials.size(), 1u) << "a live change fills them";
  // Both names are altered by hand to tell them apart: the change restores the model from the
  // record but does not copy it to the second model again, as loading does.
  v->model = "";
  v->secondModel = "kept";
  v->OnParamChanged("model");
  EXPECT_EQ(v->model, "paintA.mdl") << "names compare without case";
  EXPECT_EQ(v->secondModel, "kept");
  v->colorCategory = "x";
  v->OnParamChanged("ColorCategory");
  EXPECT_EQ(v->colorCategory, "x") << "the category is not re-read";
  v->lodScreenSize[2] = 9.0f;
  v->OnParamChanged("lod3screensize");
  EXPECT_FLOAT_EQ(v->lodScreenSize[2], 0.1f);
}

TEST_F(CarRecordsTest, PaintColor) {
  CarRecordSet set(StandardRecords());
  EXPECT_EQ(set.Get<CarVisualDef>("paintB")->GetPaintColor(), math::Vec3(1, 0, 0)) << "the fixed colour";
  CarVisualDef* v = set.Get<CarVisualDef>("paintA");
  // Without a fixed colour the paint comes from the material in the exterior slot. Asking for it
  // is what loads the material's passes, so the check on the next line has to follow this call.
  EXPECT_EQ(v->GetPaintColor(), math::Vec3::Zero) << "an exterior material without paintColor";
  EXPECT_TRUE(set.Get<MaterialEntity>("matExterior")->ArePassesLoaded()) << "passes loaded on demand";
  // From here each step takes away one more thing the colour depends on, first the material and
  // then the slot; the answer has to stay zero without a null being followed.
  v->materials[1].second = nullptr;
  EXPECT_EQ(v->GetPaintColor(), math::Vec3::Zero) << "an unresolved exterior material";
  v->materials.clear();
  EXPECT_EQ(v->GetPaintColor(), math::Vec3::Zero) << "no exterior slot";
}

}  // namespace
}  // namespace kovo::cars

namespace kovo::cars {
namespace {

// The game's factory (the level hooks the executable installs) makes the car records by key.
TEST(CarRecordKeysTest, TheLevelFactoryMakesCarRecords) {
  level_test::TestLevelGameHooks hooks;
  // The keys have to be added before the record set is built, since the records are created while
  // it loads. The set is given the hooks' factory, so its own test factory takes no part.
  AddCarRecordKeys(hooks.GetLevelFactory());
  test::CarRecordSet set({test::ChassisRecord(), test::PhysicsRecord(),
                          {"CarVisualDef", "paint", {test::Text("Model", "car.mdl")}},
                          {"CarDef", "car", {test::Paths("CarVisualDefs", {"paint"})}}},
                         hooks.GetEntityFactory());
  ASSERT_TRUE(set.loaded);
  // Get casts to the class asked for, so a result that is not null also shows that the key made
  // the right class and not a plain entity.
  EXPECT_NE(set.Get<CarChassisDef>("chassis"), nullptr);
  EXPECT_NE(set.Get<CarPhysicsDef>("physics"), nullptr);
  EXPECT_NE(set.Get<CarVisualDef>("paint"), nullptr);
  ASSERT_NE(set.Get<CarDefEntity>("car"), nullptr);
  EXPECT_EQ(set.Get<CarDefEntity>("car")->GetVisualDefs().size(), 1u);
}

}  // namespace
}  // namespace kovo::cars
