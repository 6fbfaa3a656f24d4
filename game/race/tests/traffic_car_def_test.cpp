/*
 * Checks how a traffic car definition is filled from a table of named values. A test copies one
 * full table, drops or overwrites a few keys, loads it through LoadedTrafficDef and reads the
 * result from params. The checks cover unit conversion, the point where reading stops when a key
 * is missing, the optional pass-by record and the derived squares and cosine. Since the tests
 * change a copy, the shared table stays the same for them all.
 */
#include "game/race/traffic_car_def.h"

#include <gtest/gtest.h>

#include <cmath>

#include "game/race/tests/traffic_records.h"

namespace {

using race_test::DefValues;
using race_test::LoadedTrafficDef;

// Neighbouring keys of the same kind get different numbers, such as 4, 5 and 6 for the three
// collision values, so a value that lands in the wrong field shows up. Values are in data units:
// percent, millimetres and degrees.
const DefValues kEveryKey = {
    {"Model", "taxi.pig"}, {"ReflectedModel", "taxi_r.pig"}, {"ShapeDefName", "taxi.xml"}, {"Mass", 1200.0},
    {"Speed", -1.0}, {"SpeedPercentage", 80.0}, {"Friction", 0.7}, {"IgnorePlayer", 1.0}, {"TimeAfterCrash", 2000.0},
    {"BlinkingTime", 1000.0}, {"Unbreakable", 1.0}, {"UnbreakableCollision", 3.0}, {"Landable", 1.0},
    {"FrontalCollision", 4.0}, {"SideCollision", 5.0}, {"RearCollision", 6.0}, {"RearSlowPercentage", 30.0},
    {"WheelBase", 2500.0}, {"CenterOfMassOffsetFront", 400.0}, {"CenterOfMassOffsetUp", 250.0},
    {"HitEffectFrontBack", "fx_fb"}, {"HitEffectSides", "fx_s"}, {"AlertArcRadius", 20.0}, {"AlertArcAngle", 60.0},
    {"AlertFlashTime", 300.0}, {"AlertStartWithLightsOn", 1.0}, {"PassBySound", "whoosh"}, {"PassByArcRadius", 8.0},
    {"PassByMinAngle", 10.0}, {"PassByMaxAngle", 80.0}, {"PassByMinPlayerSpeed", 90.0}, {"WheelDiameter", 0.6},
    {"FrontalDecelaration", 11.0}, {"FrontalDecelarationTime", 12.0}, {"TakedownSpeedPerc", 40.0},
    {"TakedownSpeedDistance", 50.0}, {"TakedownTime", 700.0},
};

TEST(TrafficCarDefTest, EveryKeyLandsInItsFieldConverted) {
  LoadedTrafficDef loaded(kEveryKey);
  ASSERT_TRUE(loaded.loaded);
  const TrafficCarDef* def = loaded.params;
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def->GetModel(), "taxi.pig");
  EXPECT_EQ(def->GetReflectedModel(), "taxi_r.pig");
  EXPECT_EQ(def->GetShapeDefName(), "taxi.xml");
  EXPECT_FLOAT_EQ(def->GetMass(), 1200.0f);
  EXPECT_FLOAT_EQ(def->GetSpeed(), -1.0f);
  // 80 percent is stored as the fraction 0.8, while RearSlowPercentage and TakedownSpeedPerc
  // further down keep the number from the table, 30 and 40.
  EXPECT_FLOAT_EQ(def->GetSpeedPercentage(), 0.8f);
  EXPECT_FLOAT_EQ(def->GetFriction(), 0.7f);
  EXPECT_TRUE(def->GetIgnorePlayer());
  EXPECT_EQ(def->GetTimeAfterCrash(), 2000u);
  EXPECT_EQ(def->GetBlinkingTime(), 1000u);
  EXPECT_TRUE(def->GetUnbreakable());
  EXPECT_EQ(def->GetUnbreakableCollision(), 3);
  EXPECT_TRUE(def->GetLandable());
  EXPECT_EQ(def->GetFrontalCollision(), 4);
  EXPECT_EQ(def->GetSideCollision(), 5);
  EXPECT_EQ(def->GetRearCollision(), 6);
  EXPECT_FLOAT_EQ(def->GetRearSlowPercentage(), 30.0f);
  EXPECT_FLOAT_EQ(def->GetWheelBase(), 2.5f) << "millimetres to metres";
  // Front along (0, -1, 0), up along (0, 0, 1), in metres.
  EXPECT_FLOAT_EQ(def->GetCenterOfMassOffset().x, 0.0f);
  EXPECT_FLOAT_EQ(def->GetCenterOfMassOffset().y, -0.4f);
  EXPECT_FLOAT_EQ(def->GetCenterOfMassOffset().z, 0.25f);
  EXPECT_EQ(def->GetHitEffectFrontBack(), "fx_fb");
  EXPECT_EQ(def->GetHitEffectSides(), "fx_s");
  // The radius is kept as its square, 20 * 20 = 400, and the angle as its cosine, cos 60° = 0.5.
  EXPECT_FLOAT_EQ(def->GetAlertArcRadiusSquared(), 400.0f);
  EXPECT_NEAR(def->GetAlertArcCosine(), 0.5f, 1e-6f);
  EXPECT_EQ(def->GetAlertFlashTime(), 300u);
  EXPECT_TRUE(def->GetAlertStartWithLightsOn());
  // Must stop the test here when null, because the next checks read through the pointer.
  ASSERT_NE(def->GetPassBy(), nullptr);
  EXPECT_EQ(def->GetPassBy()->sound, "whoosh");
  EXPECT_FLOAT_EQ(def->GetPassBy()->radiusSquared, 64.0f);
  EXPECT_FLOAT_EQ(def->GetPassBy()->minAngle, 10.0f);
  EXPECT_FLOAT_EQ(def->GetPassBy()->maxAngle, 80.0f);
  EXPECT_FLOAT_EQ(def->GetPassBy()->minPlayerSpeed, 90.0f);
  EXPECT_FLOAT_EQ(def->GetWheelDiameter(), 0.6f);
  // The data key is spelt FrontalDecelaration, unlike the getter, and the table has to use the
  // key's spelling for the value to arrive.
  EXPECT_EQ(def->GetFrontalDeceleration(), 11u);
  EXPECT_EQ(def->GetFrontalDecelerationTime(), 12u);
  EXPECT_FLOAT_EQ(def->GetTakedownSpeedPerc(), 40.0f);
  EXPECT_FLOAT_EQ(def->GetTakedownSpeedDistance(), 50.0f);
  EXPECT_EQ(def->GetTakedownTime(), 700u);
}

// Dropping either key leaves both y and z at zero, so one offset without the other is not stored.
// Fields whose keys come later keep their defaults: empty strings, no pass-by record and zero
// times.
TEST(TrafficCarDefTest, AnAbsentCentreOfMassKeyStopsTheReading) {
  for (const char* dropped : {"CenterOfMassOffsetFront", "CenterOfMassOffsetUp"}) {
    SCOPED_TRACE(dropped);
    DefValues values = kEveryKey;
    values.erase(dropped);
    LoadedTrafficDef loaded(values);
    ASSERT_NE(loaded.params, nullptr);
    const TrafficCarDef* def = loaded.params;
    EXPECT_FLOAT_EQ(def->GetWheelBase(), 2.5f) << "keys before it are read";
    EXPECT_FLOAT_EQ(def->GetCenterOfMassOffset().y, 0.0f);
    EXPECT_FLOAT_EQ(def->GetCenterOfMassOffset().z, 0.0f);
    EXPECT_TRUE(def->GetHitEffectFrontBack().IsEmpty());
    EXPECT_TRUE(def->GetHitEffectSides().IsEmpty());
    EXPECT_EQ(def->GetPassBy(), nullptr);
    EXPECT_EQ(def->GetTakedownTime(), 0u);
    EXPECT_FLOAT_EQ(def->GetTakedownSpeedDistance(), 0.0f);
  }
}

// Just the word "none", in any case, suppresses the record. An absent or empty sound still gives
// one, with an empty sound name and its other fields filled from their own keys.
TEST(TrafficCarDefTest, PassBySoundNoneInAnyCaseMakesNoRecord) {
  struct Case {
    const char* why;
    const char* sound;  // null: key absent
    bool record;
  } cases[] = {
      {"none", "none", false},
      {"capitals", "NONE", false},
      {"mixed case", "NoNe", false},
      {"absent", nullptr, true},
      {"empty", "", true},
      {"a sound", "horn", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    DefValues values = kEveryKey;
    // Erased first so that the null case really has no key; the other cases then put their own
    // sound in.
    values.erase("PassBySound");
    if (c.sound != nullptr) values.insert_or_assign("PassBySound", race_test::DefValue(c.sound));
    LoadedTrafficDef loaded(values);
    ASSERT_NE(loaded.params, nullptr);
    const TrafficCarDef::PassBy* passBy = loaded.params->GetPassBy();
    ASSERT_EQ(passBy != nullptr, c.record);
    if (passBy != nullptr) {
      EXPECT_EQ(passBy->sound, c.sound != nullptr ? c.sound : "");
      EXPECT_FLOAT_EQ(passBy->radiusSquared, 64.0f);
      EXPECT_FLOAT_EQ(passBy->minPlayerSpeed, 90.0f);
    }
  }
}

// Squaring drops the sign, so a radius of -4 gives 16. The cosine falls as the angle grows, from 1
// at 0° to -1 at 180°.
TEST(TrafficCarDefTest, RadiiAreSquaredAndTheAngleIsACosine) {
  struct Case {
    float radius, angle, squared, cosine;
  } cases[] = {
      {0.0f, 0.0f, 0.0f, 1.0f},
      {3.0f, 90.0f, 9.0f, 0.0f},
      {-4.0f, 180.0f, 16.0f, -1.0f},
      {12.5f, 45.0f, 156.25f, 0.70710677f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    DefValues values = kEveryKey;
    // Both radius keys get the same number, so the one squared column checks both fields.
    values.insert_or_assign("AlertArcRadius", race_test::DefValue(c.radius));
    values.insert_or_assign("PassByArcRadius", race_test::DefValue(c.radius));
    values.insert_or_assign("AlertArcAngle", race_test::DefValue(c.angle));
    LoadedTrafficDef loaded(values);
    ASSERT_NE(loaded.params, nullptr);
    EXPECT_FLOAT_EQ(loaded.params->GetAlertArcRadiusSquared(), c.squared);
    EXPECT_FLOAT_EQ(loaded.params->GetPassBy()->radiusSquared, c.squared);
    // An absolute tolerance is needed because the float cosine of 90° is a tiny number rather than
    // exact zero, which a relative comparison would reject.
    EXPECT_NEAR(loaded.params->GetAlertArcCosine(), c.cosine, 1e-6f);
  }
}

}  // namespace
