/*
 * Fills a traffic car's definition from its record's named parameters and converts the units while
 * reading. Init takes the models, material lists, driving and crash values first, then the centre
 * of mass, and hands over to ReadEffectsAndAfter for the effects, alert, pass-by and takedown
 * values. That second half is reached only when both centre-of-mass keys are read, so the order of
 * the reads is part of the behaviour. Radii are stored squared and the alert angle as a cosine.
 */
#include "game/race/traffic_car_def.h"

#include <cmath>
#include <strings.h>

namespace {

constexpr float kMillimetresToMetres = 0.001f;
constexpr float kDegreesToRadians = 0.017453292f;
// The car faces along negative y with z up, so a positive front offset gives a negative y.
const kovo::math::Vec3 kForwardAxis{0.0f, -1.0f, 0.0f};
const kovo::math::Vec3 kUpAxis{0.0f, 0.0f, 1.0f};

int32_t ListMode(bool multiMaterials) { return multiMaterials ? 1 : 0; }

}  // namespace

void TrafficCarDef::Init() {
  GetParamString(kovo::String("Model"), model_);
  GetParamBool(kovo::String("UseMultiMaterials"), useMultiMaterials_);
  // Init may meet a list that is already filled, so it is emptied before the read. The
  // multi-material flag has to be read earlier, as it picks the list mode passed on here.
  materials_.clear();
  ReadMaterialsParam(*this, materials_, kovo::String("Materials"), ListMode(useMultiMaterials_));
  GetParamString(kovo::String("ReflectedModel"), reflectedModel_);
  GetParamBool(kovo::String("ReflectedUseMultiMaterials"), reflectedUseMultiMaterials_);
  reflectedMaterials_.clear();
  ReadMaterialsParam(*this, reflectedMaterials_, kovo::String("ReflectedMaterials"),
                     ListMode(reflectedUseMultiMaterials_));
  GetParamString(kovo::String("ShapeDefName"), shapeDefName_);
  GetParamFloat(kovo::String("Mass"), mass_);
  GetParamFloat(kovo::String("Speed"), speed_);
  // Stored as a fraction: 80 in the record becomes 0.8. Scaling only after a successful read keeps
  // a value that was not read from being scaled.
  if (GetParamFloat(kovo::String("SpeedPercentage"), speedPercentage_)) speedPercentage_ *= 0.01f;
  GetParamFloat(kovo::String("Friction"), friction_);
  GetParamBool(kovo::String("IgnorePlayer"), ignorePlayer_);
  GetParamUInt(kovo::String("TimeAfterCrash"), timeAfterCrash_);
  GetParamUInt(kovo::String("BlinkingTime"), blinkingTime_);
  GetParamBool(kovo::String("Unbreakable"), unbreakable_);
  GetParamInt(kovo::String("UnbreakableCollision"), unbreakableCollision_);
  GetParamBool(kovo::String("Landable"), landable_);
  GetParamInt(kovo::String("FrontalCollision"), frontalCollision_);
  GetParamInt(kovo::String("SideCollision"), sideCollision_);
  GetParamInt(kovo::String("RearCollision"), rearCollision_);
  GetParamFloat(kovo::String("RearSlowPercentage"), rearSlowPercentage_);
  if (GetParamFloat(kovo::String("WheelBase"), wheelBase_)) wheelBase_ *= kMillimetresToMetres;

  uint32_t front = 0;
  uint32_t up = 0;
  // Either return leaves the offset untouched and skips ReadEffectsAndAfter, so a record with only
  // one of the two keys gets neither.
  if (!GetParamUInt(kovo::String("CenterOfMassOffsetFront"), front)) return;
  if (!GetParamUInt(kovo::String("CenterOfMassOffsetUp"), up)) return;
  // With front 200 and up 500 the result is (0, -0.2, 0.5) metres.
  centerOfMassOffset_ = kForwardAxis * (static_cast<float>(front) * kMillimetresToMetres) +
                        kUpAxis * (static_cast<float>(up) * kMillimetresToMetres);
  ReadEffectsAndAfter();
}

void TrafficCarDef::ReadEffectsAndAfter() {
  GetParamString(kovo::String("HitEffectFrontBack"), hitEffectFrontBack_);
  GetParamString(kovo::String("HitEffectSides"), hitEffectSides_);
  // The member holds the plain radius for a moment and is then squared in place: 20 becomes 400.
  if (GetParamFloat(kovo::String("AlertArcRadius"), alertArcRadiusSquared_)) {
    alertArcRadiusSquared_ *= alertArcRadiusSquared_;
  }
  float alertAngle = 0.0f;
  // The record gives degrees: 60 is stored as about 0.5. A larger angle gives a smaller cosine, so
  // comparisons against it run the other way round.
  if (GetParamFloat(kovo::String("AlertArcAngle"), alertAngle)) alertArcCosine_ = std::cos(alertAngle * kDegreesToRadians);
  GetParamUInt(kovo::String("AlertFlashTime"), alertFlashTime_);
  GetParamBool(kovo::String("AlertStartWithLightsOn"), alertStartWithLightsOn_);

  kovo::String sound;
  GetParamString(kovo::String("PassBySound"), sound);
  // Dropping the old record first makes "none" leave a null pointer even if Init runs again.
  passBy_.reset();
  if (strcasecmp(sound.c_str(), "none") != 0) {
    passBy_ = std::make_unique<PassBy>();
    passBy_->sound = sound;
    if (GetParamFloat(kovo::String("PassByArcRadius"), passBy_->radiusSquared)) {
      passBy_->radiusSquared *= passBy_->radiusSquared;
    }
    GetParamFloat(kovo::String("PassByMinAngle"), passBy_->minAngle);
    GetParamFloat(kovo::String("PassByMaxAngle"), passBy_->maxAngle);
    GetParamFloat(kovo::String("PassByMinPlayerSpeed"), passBy_->minPlayerSpeed);
  }

  GetParamFloat(kovo::String("WheelDiameter"), wheelDiameter_);
  GetParamUInt(kovo::String("FrontalDecelaration"), frontalDeceleration_);
  GetParamUInt(kovo::String("FrontalDecelarationTime"), frontalDecelerationTime_);
  GetParamFloat(kovo::String("TakedownSpeedPerc"), takedownSpeedPerc_);
  GetParamFloat(kovo::String("TakedownSpeedDistance"), takedownSpeedDistance_);
  GetParamUInt(kovo::String("TakedownTime"), takedownTime_);
}
