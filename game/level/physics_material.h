#pragma once

// Surface materials: how a surface the cars touch behaves (friction, vibration, tyre marks, dirt,
// damage) and which particle effects it shows at three speed bands. Each record registers itself
// by its collision material id in the level's registry, where the car code looks it up.

#include <array>
#include <cstdint>
#include <vector>

#include "game/level/game_entity.h"

class PhysicsMaterialDef : public GameEntity {
 public:
  // Keeps the GameEntity type identity.
  enum Effect : uint32_t { kTyre = 0, kChassisGround = 1, kDrift = 2, kLaneChange = 3 };
  static constexpr uint32_t kBands = 3;
  // Ids above this (with the two lowest bits cleared) are walls and cars: tyre names only.
  static constexpr int32_t kLastGroundId = 19;
  static constexpr int32_t kMaxId = 32;

  explicit PhysicsMaterialDef(const orlet::RecordClass* recordClass);
  // Leaves the registry.
  ~PhysicsMaterialDef() override;

  void Init() override;

  // The names of an effect at a speed band (0 to 2).
  const std::vector<kovo::String>& GetParticles(Effect effect, uint32_t band) const {
    return particles_[effect * kBands + band];
  }
  int32_t GetCollisionMaterial() const { return collisionMaterial_; }
  float GetWheelFriction() const { return wheelFriction_; }
  float GetChassisFriction() const { return chassisFriction_; }
  float GetVibrationStrength() const { return vibrationStrength_; }
  float GetVibrationStartSpeed() const { return vibrationStartSpeed_; }
  const std::vector<float>& GetSpeedBands() const { return speedBands_; }
  const std::vector<kovo::math::Vec3>& GetDirEffectStarts() const { return dirEffectStarts_; }
  const std::vector<kovo::math::Vec3>& GetDirEffectEnds() const { return dirEffectEnds_; }
  const kovo::math::Vec3& GetTyreMarkColor() const { return tyreMarkColor_; }
  float GetDirtPerSecond() const { return dirtPerSecond_; }
  uint32_t GetDamagePoints() const { return damagePoints_; }

 private:
  void ReadParticleNames(const char* prefix, Effect into);

  std::array<std::vector<kovo::String>, 4 * kBands> particles_;
  float wheelFriction_ = 0.0f;
  float chassisFriction_ = 0.0f;
  int32_t collisionMaterial_ = -1;
  float vibrationStrength_ = 0.0f;
  float vibrationStartSpeed_ = 0.0f;
  std::vector<float> speedBands_;
  std::vector<kovo::math::Vec3> dirEffectStarts_;
  std::vector<kovo::math::Vec3> dirEffectEnds_;
  int32_t reserved0_ = 0;
  int32_t reserved1_ = 0;
  int32_t reserved2_ = -1;
  kovo::math::Vec3 tyreMarkColor_;
  float dirtPerSecond_ = 0.0f;
  uint32_t damagePoints_ = 0;
};

// The level's surface materials by id; it does not own them. One exists at a time.
class PhysicsMaterialRegistry {
 public:
  // Bits of a surface word that lookups ignore.
  static constexpr int32_t kFlagBits = 0x3F00;

  PhysicsMaterialRegistry();
  ~PhysicsMaterialRegistry();
  PhysicsMaterialRegistry(const PhysicsMaterialRegistry&) = delete;
  PhysicsMaterialRegistry& operator=(const PhysicsMaterialRegistry&) = delete;

  // The registry of the level, or null.
  static PhysicsMaterialRegistry* GetInstance();

  void Register(PhysicsMaterialDef* def);
  void Unregister(PhysicsMaterialDef* def);
  // The first registered material whose id equals id without the flag bits; null when none.
  PhysicsMaterialDef* Find(int32_t id) const;
  size_t GetCount() const { return materials_.size(); }

 private:
  std::vector<PhysicsMaterialDef*> materials_;
};
