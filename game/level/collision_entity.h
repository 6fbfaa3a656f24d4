#pragma once

// Invisible solids of the level (a box, a collision mesh or a shape definition with a collision
// material, static or dynamic), in the physics world only while enabled; the names of the
// collision materials; and the shape building that obstacles and stunt ramps share with them.

#include <cstdint>

#include "engine/core/interned_string.h"
#include "engine/core/math.h"
#include "engine/ext/shape_def.h"
#include "game/level/auto_activated_entity.h"
#include "game/level/world_entities.h"

namespace kovo::physics {
class PhysicsFactory;
class PhysicsRigidBody;
class PhysicsShape;
}  // namespace kovo::physics

// The surface flag bits of a material value; the id is the value without bits 8 to 13.
inline constexpr int32_t kMaterialNoWheels = 0x100;
inline constexpr int32_t kMaterialNoRain = 0x200;
inline constexpr int32_t kMaterialRamp = 0x400;
inline constexpr int32_t kMaterialMagnet = 0x800;
inline constexpr int32_t kMaterialFlagMask = 0x3F00;
// The highest material id of the table.
inline constexpr uint32_t kMaxCollisionMaterial = 32;

// The material's table name followed by "_nowheels", "_norain", "_ramp", "_magnet" for each flag
// bit set; "coll_invalid_material" when that leaves nothing.
kovo::String CollisionMaterialName(int32_t value);
// A record's material id: 0 to 32 as it is, anything else no material (-1).
int32_t CollisionMaterialOf(uint32_t id);

// What a solid's physics shape is made of.
struct SolidShapeDesc {
  enum Kind : int32_t { kBox = 0, kMesh = 1, kShapeDef = 2 };

  int32_t kind = kBox;
  int32_t material = -1;
  // Box size (width, length, height) and mesh scale.
  kovo::math::Vec3 scale{1.0f, 1.0f, 1.0f};
  kovo::String meshModel;
  kovo::String shapeDef;
  // The whole mesh takes the material: a copy of the mesh for this user, the file's other users
  // keep its own materials.
  bool overrideMeshMaterials = false;
};

// The shape through factory, with the bounds of what it was made of; null (and nothing made)
// for an unknown kind, a missing or empty mesh or shape definition, or no factory.
kovo::physics::PhysicsShape* CreateSolidShape(kovo::physics::PhysicsFactory* factory, const SolidShapeDesc& source,
                                              kovo::physics::Bounds* bounds);

class Collision : public AutoActivatedEntity {
 public:
  static ::kovo::TypeId GetStaticTypeId() {
    static uint32_t typeWord = 0;
    return &typeWord;
  }
  bool IsKindOf(::kovo::TypeId id) const override {
    return id == GetStaticTypeId() || id == PlayerDamager::GetStaticTypeId() || AutoActivatedEntity::IsKindOf(id);
  }
  const char* GetTypeName() const override { return "CollisionEntity"; }
  ::kovo::TypeId GetTypeId() const override { return GetStaticTypeId(); }

  static constexpr uint16_t kGroup = 1;
  static constexpr uint16_t kMask = 2;
  static constexpr uint16_t kFlareGroup = 1024;
  static constexpr uint16_t kFlareMask = 1032;

  explicit Collision(const orlet::RecordClass* recordClass) : AutoActivatedEntity(recordClass) {}
  // Takes the body out of the world and destroys body and shape.
  ~Collision() override;

  // Builds the shape and body once; the entity starts disabled.
  void Start() override;
  void SetEnabled(bool enabled) override;
  void Update() override;
  void OnTransformChanged(int32_t what) override;
  void UpdateActivationRadius() override;

  // The filter of flare members of a background chunk; nothing without a body.
  void SetFlareFilter();

  PlayerDamager* GetPlayerDamager() { return &damager_; }
  kovo::physics::PhysicsRigidBody* GetBody() const { return body_; }
  kovo::physics::PhysicsShape* GetShape() const { return shape_; }
  bool IsInWorld() const { return inWorld_; }
  bool IsDynamic() const { return isDynamic_; }
  const kovo::physics::Bounds& GetBounds() const { return bounds_; }

 private:
  PlayerDamager damager_;
  kovo::physics::PhysicsFactory* factory_ = nullptr;
  kovo::physics::PhysicsRigidBody* body_ = nullptr;
  kovo::physics::PhysicsShape* shape_ = nullptr;
  uint32_t shapeKind_ = 0;
  bool shapeTried_ = false;
  bool isDynamic_ = false;
  bool inWorld_ = false;
  bool isRamp_ = false;
  kovo::physics::Bounds bounds_;
};
