/*
 * Reads one surface material from its level record into plain members and lists it in a level-wide
 * registry that finds materials by collision id. Init fills the values and registers the object,
 * and the destructor takes it out again. The registry holds bare pointers, so that pairing keeps
 * its list valid; both sides reach it through GetInstance, which may answer null.
 */
#include "game/level/physics_material.h"

#include <algorithm>

namespace {

PhysicsMaterialRegistry* g_registry = nullptr;

}  // namespace

PhysicsMaterialDef::PhysicsMaterialDef(const orlet::RecordClass* recordClass) : GameEntity(recordClass) {
  (void)reserved0_, (void)reserved1_, (void)reserved2_;
}

PhysicsMaterialDef::~PhysicsMaterialDef() {
  if (PhysicsMaterialRegistry* registry = PhysicsMaterialRegistry::GetInstance()) registry->Unregister(this);
}

void PhysicsMaterialDef::Init() {
  GameEntity::Init();
  int32_t id = -1;
  // An id outside -1 to 32 becomes -1, the unset id.
  if (GetParamInt("CollisionMaterial", id)) collisionMaterial_ = id >= -1 && id <= kMaxId ? id : -1;
  GetParamFloat("FrictionChassis", chassisFriction_);
  GetParamFloat("FrictionWheels", wheelFriction_);
  // Percent to fraction, 50 giving 0.5; an absent parameter skips the division.
  if (GetParamFloat("VibrationStrengthPrct", vibrationStrength_)) vibrationStrength_ /= 100.0f;
  if (GetParamFloat("VibrationStartSpeedPrct", vibrationStartSpeed_)) vibrationStartSpeed_ /= 100.0f;
  for (const char* name : {"SpeedMax0", "SpeedMax1", "SpeedMax2"}) {
    float band = 0.0f;
    // An absent band adds no entry, so later ones move up. A second Init would append again.
    if (GetParamFloat(name, band)) speedBands_.push_back(band / 100.0f);
  }
  for (const char* name : {"DirEffectStart0", "DirEffectStart1"}) {
    kovo::math::Vec3 point;
    if (GetParamVec3(name, point)) dirEffectStarts_.push_back(point);
  }
  for (const char* name : {"DirEffectEnd0", "DirEffectEnd1"}) {
    kovo::math::Vec3 point;
    if (GetParamVec3(name, point)) dirEffectEnds_.push_back(point);
  }

  // Walls, cars and the unset id (-1 as a byte is 0xFF) show only tyre effects, as chassis scrapes.
  const int32_t idClass = static_cast<int32_t>(static_cast<uint8_t>(collisionMaterial_) & 0xFCu);
  // Clearing the two low bits groups ids by four: 19 becomes 16 and reads all four effects, while
  // 20 stays 20.
  if (idClass > kLastGroundId) {
    ReadParticleNames("TyreParticle", kChassisGround);
  } else {
    ReadParticleNames("TyreParticle", kTyre);
    ReadParticleNames("DriftParticle", kDrift);
    ReadParticleNames("SwitchingLane", kLaneChange);
    ReadParticleNames("ChassisGroundParticle", kChassisGround);
  }

  GetParamVec3("TireMarksColor", tyreMarkColor_);
  if (GetParamFloat("DirtPerSecond", dirtPerSecond_)) dirtPerSecond_ *= 0.01f;
  GetParamUInt("DamagePoints", damagePoints_);
  if (PhysicsMaterialRegistry* registry = PhysicsMaterialRegistry::GetInstance()) registry->Register(this);
}

void PhysicsMaterialDef::ReadParticleNames(const char* prefix, Effect into) {
  for (uint32_t band = 0; band < kBands; ++band) {
    for (uint32_t variant = 0; variant < 2; ++variant) {
      kovo::String name;
      // Band 1, variant 0 of "TyreParticle" gives "TyreParticleV1E0". With kDrift, band 1 lands in
      // slot 2 * 3 + 1 = 7.
      const kovo::String key = kovo::String::Format("%sV%uE%u", prefix, band, variant);
      if (GetParamString(key, name) && !name.IsEmpty()) particles_[into * kBands + band].push_back(name);
    }
  }
}

PhysicsMaterialRegistry::PhysicsMaterialRegistry() { g_registry = this; }

PhysicsMaterialRegistry::~PhysicsMaterialRegistry() {
  // A registry created later keeps its place when an older one goes.
  if (g_registry == this) g_registry = nullptr;
}

PhysicsMaterialRegistry* PhysicsMaterialRegistry::GetInstance() { return g_registry; }

void PhysicsMaterialRegistry::Register(PhysicsMaterialDef* def) {
  if (def != nullptr && std::find(materials_.begin(), materials_.end(), def) == materials_.end()) {
    materials_.push_back(def);
  }
}

void PhysicsMaterialRegistry::Unregister(PhysicsMaterialDef* def) {
  // Keeps the order of the rest, which decides the match in Find when ids repeat.
  materials_.erase(std::remove(materials_.begin(), materials_.end(), def), materials_.end());
}

PhysicsMaterialDef* PhysicsMaterialRegistry::Find(int32_t id) const {
  // 0x0105 looks up 5. For -1 the cleared bits give a key other than -1, so materials with the
  // unset id are never found.
  const int32_t key = id & ~kFlagBits;
  for (PhysicsMaterialDef* def : materials_) {
    if (def->GetCollisionMaterial() == key) return def;
  }
  return nullptr;
}
