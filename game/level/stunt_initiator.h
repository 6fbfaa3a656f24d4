#pragma once

// Ramps and twisters: a model with a solid body, the point where the stunt begins, an optional
// stunt particle, and a lane block (an invisible box before the ramp that the player's lane
// change puts into the world so that the car cannot swerve onto the ramp from the side). The
// look, the shape and the distances come from a shared definition.

#include <array>
#include <cstdint>
#include <memory>

#include "engine/core/curve.h"
#include "engine/core/interned_string.h"
#include "game/level/game_entity.h"

namespace kovo::physics {
class PhysicsObject;
class PhysicsRigidBody;
class PhysicsShape;
class PhysicsFactory;
}  // namespace kovo::physics

// The definition shared by initiators; its scale sizes box shapes. The physics shape is made at
// Init and shared by every initiator of the definition.
class StuntInitiatorDef : public GameEntity {
 public:
  KOVO_TYPE(StuntInitiatorDef, GameEntity)

  // The surface flags the stunt kinds 0, 1 and 2 add to the collision material.
  static constexpr std::array<int32_t, 3> kTypeMaterialFlags = {0x400, 0x1000, 0x2000};

  explicit StuntInitiatorDef(const orlet::RecordClass* recordClass) : GameEntity(recordClass) {}
  ~StuntInitiatorDef() override;

  void Init() override;

  uint32_t GetType() const { return type_; }
  const kovo::math::Curve& GetActivationDist() const { return activationDist_; }
  const kovo::math::Curve& GetBlockLaneDist() const { return blockLaneDist_; }
  const kovo::String& GetModelName() const { return modelName_; }
  const kovo::String& GetTexAnimationName() const { return texAnimationName_; }
  const MaterialList& GetMaterials() const { return materials_; }
  bool GetOverrideLods() const { return overrideLods_; }
  const std::array<float, 4>& GetLodScreenSizes() const { return lodScreenSizes_; }
  // The material with the stunt kind's flag; -1 alone for no material and a kind above 2.
  int32_t GetCollisionMaterial() const { return collisionMaterial_; }
  int32_t GetCollisionShape() const { return collisionShape_; }
  // Null when the shape could not be made.
  kovo::physics::PhysicsShape* GetShape() const { return shape_; }
  bool IsDynamic() const { return isDynamic_; }
  float GetMass() const { return mass_; }
  float GetFriction() const { return friction_; }
  const kovo::String& GetStuntParticleName() const { return stuntParticle_; }

 private:
  uint32_t type_ = 0;
  kovo::math::Curve activationDist_;
  kovo::math::Curve blockLaneDist_;
  kovo::String modelName_;
  kovo::String texAnimationName_;
  MaterialList materials_;
  bool useMultiMaterials_ = false;
  bool overrideLods_ = false;
  std::array<float, 4> lodScreenSizes_{};
  int32_t collisionShape_ = -1;
  int32_t collisionMaterial_ = -1;
  kovo::physics::PhysicsShape* shape_ = nullptr;
  kovo::physics::PhysicsFactory* shapeFactory_ = nullptr;
  bool isDynamic_ = false;
  float mass_ = 0.0f;
  float friction_ = 0.0f;
  kovo::String stuntParticle_;
};

class StuntInitiator : public GameEntity {
 public:
  KOVO_TYPE(StuntInitiator, GameEntity)

  // The speed (km/h) at which the block-lane curve sizes the lane block, and the box's fixed
  // width, height and centre height.
  static constexpr float kLaneBlockSpeed = 200.0f;
  static constexpr float kLaneBlockWidth = 6.5f;
  static constexpr float kLaneBlockHeight = 3.0f;
  static constexpr float kLaneBlockCentreZ = 1.5f;
  static constexpr const char* kStuntStartNode = "stunt_start";
  static constexpr const char* kFallbackModel = "box.pig";

  explicit StuntInitiator(const orlet::RecordClass* recordClass) : GameEntity(recordClass) {}
  ~StuntInitiator() override;

  void SetEnabled(bool enabled) override;
  void Update() override;
  void SetPosition(const kovo::math::Vec3& position) override;
  void SetRotation(const kovo::math::Quaternion& rotation) override;
  void OnTransformChanged(int32_t what) override;
  bool GetNodeTransform(const kovo::String& name, kovo::math::Vec3* position, kovo::math::Quaternion* rotation) override;
  void Render() override;
  // Loads the model and makes both bodies, out of the world.
  void SetHeld() override;
  // Destroys both bodies and the model.
  void ClearHeld() override;
  void SetPositionRotation(const kovo::math::Vec3& position, const kovo::math::Quaternion& rotation);

  // The definition's stunt kind (0 without a definition).
  uint32_t GetType() const;
  // Adds the lane block to the world or takes it out, clearing the touched flag; nothing on an
  // unchanged state or without a lane block.
  void SetLaneBlockInWorld(bool inWorld);
  // Restarts the stunt particle.
  void StartParticle();
  // A contact of the level's physics world: the player car touching the lane block marks it
  // for removal at the next Update.
  void OnCollision(kovo::physics::PhysicsObject* a, kovo::physics::PhysicsObject* b);

  StuntInitiatorDef* GetDefinition() const { return definition_; }
  kovo::scene::Model* GetModel() const { return model_; }
  kovo::physics::PhysicsRigidBody* GetMainBody() const { return mainBody_; }
  kovo::physics::PhysicsRigidBody* GetLaneBlockBody() const { return laneBlockBody_; }
  bool IsLaneBlockInWorld() const { return laneBlockInWorld_; }
  bool IsMainBodyInWorld() const { return mainBodyInWorld_; }
  bool IsLaneBlockTouched() const { return laneBlockTouched_ != 0; }
  const kovo::math::Vec3& GetStuntStart() const { return stuntStart_; }
  float GetStuntValue() const { return stuntValue_; }
  const std::shared_ptr<ps::ParticleSystem>& GetStuntParticle() const { return stuntParticle_; }

 private:
  // Moves both bodies after a change of the entity's transform; offsetRotation turns the main
  // body's present offset instead of placing it at the entity.
  void MoveBodies(bool offsetRotation);
  void DestroyBodies();
  void ReleaseModel();
  // Whether loading got as far as the model (the bodies depend on it).
  bool IsLoaded() const { return model_ != nullptr; }

  StuntInitiatorDef* definition_ = nullptr;
  kovo::scene::Model* model_ = nullptr;
  kovo::physics::PhysicsRigidBody* mainBody_ = nullptr;
  kovo::physics::PhysicsRigidBody* laneBlockBody_ = nullptr;
  kovo::physics::PhysicsShape* laneBlockShape_ = nullptr;
  kovo::physics::PhysicsFactory* factory_ = nullptr;
  bool laneBlockInWorld_ = false;
  bool mainBodyInWorld_ = false;
  kovo::math::Vec3 stuntStart_;
  kovo::math::Vec3 mainBodyOffset_;
  int32_t laneBlockTouched_ = 0;
  float stuntValue_ = 1.0f;
  std::shared_ptr<ps::ParticleSystem> stuntParticle_;
};
