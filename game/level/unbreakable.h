#pragma once

// Solid track objects cars cannot break: a model, a physics body cars collide with, and the
// player-damage flag. Their look and body come from a shared definition record; their bodies
// come from one process-wide pool that caps the bodies made for each definition and hands them
// from obstacle to obstacle. Only enabled obstacles hold a body in the physics world.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/core/interned_string.h"
#include "game/level/auto_activated_entity.h"
#include "game/level/deco.h"
#include "game/level/world_entities.h"

namespace kovo::physics {
class PhysicsFactory;
class PhysicsRigidBody;
class PhysicsShape;
}  // namespace kovo::physics

namespace kovo::scene {
class Model;
}  // namespace kovo::scene

// The shared parameters of obstacles; its scale sizes box and mesh bodies.
class UnbreakableDef : public GameEntity {
 public:
  KOVO_TYPE(UnbreakableDef, GameEntity)

  explicit UnbreakableDef(const orlet::RecordClass* recordClass) : GameEntity(recordClass) {}

  // Reads "HideOnLowEnd", effective only when the device hides low-end content.
  void Init() override;

  bool IsHiddenOnLowEnd() const { return hiddenOnLowEnd_; }

 private:
  bool hiddenOnLowEnd_ = false;
};

class Unbreakable : public AutoActivatedEntity {
 public:
  static ::kovo::TypeId GetStaticTypeId() {
    static uint32_t typeWord = 0;
    return &typeWord;
  }
  // Also answers for the embedded player-damage flag.
  bool IsKindOf(::kovo::TypeId id) const override {
    return id == GetStaticTypeId() || id == PlayerDamager::GetStaticTypeId() || AutoActivatedEntity::IsKindOf(id);
  }
  const char* GetTypeName() const override { return "Unbreakable"; }
  ::kovo::TypeId GetTypeId() const override { return GetStaticTypeId(); }

  // The bodies of every obstacle, listed by definition name (letter case ignored). A body's user
  // pointer names the obstacle using it, or is null; the pool holds no obstacle itself.
  class RigidBodyPool {
   public:
    struct RigidBodyInfoStruct {
      kovo::physics::PhysicsRigidBody* body = nullptr;
      kovo::physics::PhysicsShape* shape = nullptr;
      // The factory that made both; it destroys them.
      kovo::physics::PhysicsFactory* factory = nullptr;
      bool inWorld = false;
    };
    using Entry = std::shared_ptr<RigidBodyInfoStruct>;

    static RigidBodyPool& GetInstance();

    // The body the obstacle is to use, its user set to the obstacle; null when the definition
    // makes none (no shape, no factory, or a pool size of 0 with nothing to hand over).
    kovo::physics::PhysicsRigidBody* GetBody(UnbreakableDef* definition, Unbreakable* entity);
    // The listed body whose user is the obstacle, or null.
    kovo::physics::PhysicsRigidBody* FindBody(const Unbreakable* entity) const;
    // Destroys every body the obstacle uses (out of the world, body then shape) and drops its entries.
    void ReleaseBodies(const Unbreakable* entity);
    bool IsInWorld(const Unbreakable* entity, const kovo::physics::PhysicsRigidBody* body) const;
    // Adds the listed body to its world or removes it; unlisted bodies and unchanged states do nothing.
    void SetInWorld(const Unbreakable* entity, kovo::physics::PhysicsRigidBody* body, bool on);
    // Destroys every listed body and shape and empties the pool; the level calls it before its
    // physics factory and world go.
    void Clear();

    // The length of a definition's list (0 when it has none).
    size_t GetListLength(const kovo::String& definitionName) const;

   private:
    struct NameLessNoCase {
      bool operator()(const kovo::String& a, const kovo::String& b) const;
    };
    using List = std::vector<Entry>;

    List* FindList(const Unbreakable* entity);
    const List* FindList(const Unbreakable* entity) const;
    static void Destroy(RigidBodyInfoStruct& entry);

    std::map<kovo::String, List, NameLessNoCase> lists_;
  };

  // The model used when the named one cannot be made.
  static constexpr const char* kFallbackModel = "box.pig";

  explicit Unbreakable(const orlet::RecordClass* recordClass);
  // Releases the model and every pooled body the obstacle uses.
  ~Unbreakable() override;

  void Start() override;
  void SetEnabled(bool enabled) override;
  void Update() override;
  void SetPosition(const kovo::math::Vec3& position) override;
  void OnAnimationChanged() override;
  void OnTransformChanged(int32_t what) override;
  bool GetNodeTransform(const kovo::String& name, kovo::math::Vec3* position, kovo::math::Quaternion* rotation) override;
  void Render() override;
  // Loads the model and materials and reserves a body from the pool; stays disabled.
  void SetHeld() override;
  void ClearHeld() override;
  void UpdateActivationRadius() override;
  // Places the entity and, while enabled, its body.
  virtual void SetPositionRotation(const kovo::math::Vec3& position, const kovo::math::Quaternion& rotation);

  // The model's bounding-box size; zero when hidden or without a model.
  kovo::math::Vec3 GetBoundsSize() const;
  bool IsHidden() const { return hidden_; }
  void SetTextureAnimation(const kovo::String& name);

  PlayerDamager* GetPlayerDamager() { return &damager_; }
  UnbreakableDef* GetDefinition() const { return definition_; }
  // The definition's name, kept apart: the pool finds the obstacle's list by it even after the
  // definition has gone (a level unloads in record order).
  const kovo::String& GetDefinitionName() const { return definitionName_; }
  kovo::scene::Model* GetModel() const { return model_.Get(); }
  kovo::physics::PhysicsRigidBody* GetBody() const { return body_; }
  int32_t GetCollisionMaterial() const { return collisionMaterial_; }
  uint32_t GetPoolSize() const { return poolSize_; }

 protected:
  // Moves the held body to the entity's pose.
  void PlaceBody();

 private:
  PlayerDamager damager_;
  UnbreakableDef* definition_ = nullptr;
  kovo::String definitionName_;
  int32_t animationMode_ = 1;
  // The model with its name, texture animation, materials and level-of-detail settings.
  DecoModel model_;
  kovo::physics::PhysicsRigidBody* body_ = nullptr;
  int32_t collisionMaterial_ = -1;
  uint32_t poolSize_ = 0;
  bool hidden_ = false;
};

using RigidBodyPool = Unbreakable::RigidBodyPool;
