/*
 * Turns a level record into an invisible physics solid and keeps its rigid body in step with the
 * entity. Start reads the parameters into a SolidShapeDesc, CreateSolidShape makes the shape and
 * its bounds, and the body built on it stays out of the physics world until SetEnabled adds it.
 * The inWorld_ flag records that membership, so a repeated enable or disable does not add or
 * remove the body twice. Update copies a dynamic body's movement back to the entity, while
 * OnTransformChanged pushes the entity's transform to the body.
 */
#include "game/level/collision_entity.h"

#include <array>
#include <memory>
#include <string>

#include "engine/ext/collision_mesh.h"
#include "engine/ext/physics_object.h"
#include "engine/ext/physics_shape.h"
#include "engine/ext/physics_world.h"
#include "game/level/game_level.h"

using kovo::physics::Bounds;
using kovo::physics::CollisionMesh;
using kovo::physics::CollisionMeshMgr;
using kovo::physics::PhysicsFactory;
using kovo::physics::PhysicsRigidBody;
using kovo::physics::PhysicsShape;
using kovo::physics::ShapeDef;
using kovo::physics::ShapeDefMgr;

namespace {

// Indexed directly by material id, so the order must not change: id 20 is "coll_wall_concrete". A
// forgotten entry would still compile and leave a null pointer at the end, which std::string
// cannot be assigned from.
constexpr std::array<const char*, kMaxCollisionMaterial + 1> kMaterialNames = {
    "coll_ground_asphaltnew", "coll_ground_asphaltold", "coll_ground_asphaltwet", "coll_ground_asphaltoil",
    "coll_ground_asphaltice", "coll_ground_asphaltsnow", "coll_ground_sidewalk", "coll_ground_no_particles",
    "coll_ground_waterpond", "coll_ground_grass", "coll_ground_leaves", "coll_ground_dirt",
    "coll_ground_dirtwet", "coll_ground_metal", "coll_ground_metalwet", "coll_ground_snow",
    "coll_ground_dirtysnow", "coll_ground_offroad", "coll_ground_wood", "coll_ground_concrete",
    "coll_wall_concrete", "coll_wall_brick", "coll_wall_metal", "coll_wall_plastic",
    "coll_wall_wheat", "coll_wall_wood", "coll_wall_glass", "coll_wall_snow",
    "coll_wall_stone", "coll_wall_cardboard", "coll_wall_adobe", "coll_chassis",
    "coll_chassisPlayerCar",
};

struct FlagSuffix {
  int32_t bit;
  const char* suffix;
};
// Suffixes are appended in this order, so 0x409 (id 9 plus the ramp bit) becomes
// "coll_ground_grass_ramp".
constexpr FlagSuffix kFlagSuffixes[] = {
    {kMaterialNoWheels, "_nowheels"},
    {kMaterialNoRain, "_norain"},
    {kMaterialRamp, "_ramp"},
    {kMaterialMagnet, "_magnet"},
};

}  // namespace

kovo::String CollisionMaterialName(int32_t value) {
  std::string name;
  // Only bits 8 to 13 are stripped; a higher bit left in the value puts the id out of range and
  // the table name is skipped.
  const int32_t id = value & ~kMaterialFlagMask;
  if (id >= 0 && id <= static_cast<int32_t>(kMaxCollisionMaterial)) name = kMaterialNames[static_cast<size_t>(id)];
  for (const FlagSuffix& flag : kFlagSuffixes) {
    if ((value & flag.bit) != 0) name += flag.suffix;
  }
  if (name.empty()) name = "coll_invalid_material";
  return kovo::String(name.c_str());
}

// Flag bits are not accepted here: 0x409 is above 32 and gives -1. Start adds the ramp flag
// afterwards from its own parameter.
int32_t CollisionMaterialOf(uint32_t id) { return id <= kMaxCollisionMaterial ? static_cast<int32_t>(id) : -1; }

// The caller owns the returned shape and destroys it through the same factory, as the Collision
// destructor does.
PhysicsShape* CreateSolidShape(PhysicsFactory* factory, const SolidShapeDesc& source, Bounds* bounds) {
  if (factory == nullptr) return nullptr;
  PhysicsShape* shape = nullptr;
  Bounds made;
  switch (source.kind) {
    case SolidShapeDesc::kBox: {
      ShapeDef def;
      ShapeDef::Box box;
      box.width = source.scale.x;
      box.length = source.scale.y;
      box.height = source.scale.z;
      def.AddShape(box);
      made = def.GetBounds();
      shape = factory->CreateShape(&def, source.material);
      break;
    }
    case SolidShapeDesc::kMesh: {
      CollisionMeshMgr* meshes = CollisionMeshMgr::GetInstance();
      if (meshes == nullptr || source.meshModel.IsEmpty()) return nullptr;
      CollisionMesh* mesh = source.overrideMeshMaterials
                                ? meshes->GetWithMaterial(source.meshModel, CollisionMaterialName(source.material),
                                                          source.material)
                                : meshes->Get(source.meshModel);
      if (mesh == nullptr) return nullptr;
      // The cache keeps a failed load as an empty mesh.
      if (mesh->GetTriangleCount() > 0) {
        made = mesh->GetBounds();
        shape = factory->CreateMeshShape(mesh, source.scale);
      }
      // Balances the lookup above even when the mesh was empty and no shape was made; mesh must
      // not be used after this.
      meshes->Release(mesh);
      break;
    }
    case SolidShapeDesc::kShapeDef: {
      ShapeDefMgr* defs = ShapeDefMgr::GetInstance();
      if (defs == nullptr || source.shapeDef.IsEmpty()) return nullptr;
      ShapeDef* def = defs->Get(source.shapeDef);
      if (def == nullptr) return nullptr;
      if (def->GetShapeCount() > 0) {
        made = def->GetBounds();
        shape = factory->CreateShape(def, source.material);
      }
      defs->Release(def);
      break;
    }
    // Start sends record kinds above 2 here as 0xFF.
    default:
      return nullptr;
  }
  // The bounds are written only on success, so a failed build leaves the caller's values as they
  // were.
  if (shape != nullptr && bounds != nullptr) *bounds = made;
  return shape;
}

// Collision -----------------------------------------------------------------------------------------

Collision::~Collision() {
  // A null factory means neither shape nor body was ever made. The body leaves its world before it
  // is destroyed, and the shape goes last because the body was built on it.
  if (factory_ != nullptr) {
    if (body_ != nullptr) {
      if (inWorld_ && body_->GetWorld() != nullptr) body_->GetWorld()->RemoveObject(body_);
      factory_->DestroyRigidBody(body_);
    }
    if (shape_ != nullptr) factory_->DestroyShape(shape_);
  }
}

void Collision::Start() {
  if (!shapeTried_) {
    // Set before the work, so a failed build is not tried again; a later Start runs only the part
    // after this block.
    shapeTried_ = true;
    uint32_t material = 0;
    GetParamUInt("CollisionShape", shapeKind_);
    GetParamUInt("CollisionMaterial", material);
    GetParamBool("IsRamp", isRamp_);
    SolidShapeDesc source;
    source.kind = static_cast<int32_t>(shapeKind_ <= SolidShapeDesc::kShapeDef ? shapeKind_ : 0xFF);
    source.material = CollisionMaterialOf(material);
    if (isRamp_) source.material |= kMaterialRamp;
    source.scale = GetScale();
    GetParamString("MeshModel", source.meshModel);
    GetParamString("ShapeDef", source.shapeDef);
    GetParamBool("OverrideMeshMaterials", source.overrideMeshMaterials);
    GetParamBool("IsDynamic", isDynamic_);
    GameLevel* level = GameLevel::GetCurrent();
    factory_ = level != nullptr ? level->GetPhysicsFactory() : nullptr;
    shape_ = CreateSolidShape(factory_, source, &bounds_);
    if (shape_ != nullptr) {
      body_ = factory_->CreateRigidBody(shape_);
      body_->SetMotionType(isDynamic_ ? PhysicsRigidBody::kDynamic : PhysicsRigidBody::kStatic);
      body_->SetCollisionFilter(kGroup, kMask);
      // Stored as a GameEntity pointer, so code that reads it back must take it as that type and
      // not as Collision.
      body_->SetUserData(static_cast<GameEntity*>(this));
      if (isDynamic_) {
        float mass = 0.0f;
        float friction = 0.0f;
        GetParamFloat("Mass", mass);
        GetParamFloat("Friction", friction);
        body_->SetMass(mass);
        body_->SetFriction(friction);
      }
      body_->SetTransform(GetPosition(), GetRotation());
    }
  }
  SetUpdateEnabled(true);
  AutoActivatedEntity::Start();
  SetEnabled(false);
  damager_.Reset();
  // Needs the bounds filled in by the build above.
  UpdateActivationRadius();
}

// The entity's flag and the body's membership are tracked separately. Enabling without a physics
// world sets the flag but leaves inWorld_ false, so another SetEnabled(true) tries again to add
// the body.
void Collision::SetEnabled(bool enabled) {
  if (enabled != HasFlag(FlagEnabled)) AutoActivatedEntity::SetEnabled(enabled);
  damager_.Reset();
  if (body_ == nullptr || enabled == inWorld_) return;
  GameLevel* level = GameLevel::GetCurrent();
  kovo::physics::PhysicsWorld* world = level != nullptr ? level->GetPhysicsWorld() : nullptr;
  if (enabled) {
    if (world == nullptr) return;
    // The body takes the entity's current place before it joins the world, not the one it had when
    // last removed.
    body_->SetTransform(GetPosition(), GetRotation());
    world->AddObject(body_);
  } else if (body_->GetWorld() != nullptr) {
    body_->GetWorld()->RemoveObject(body_);
  }
  inWorld_ = enabled;
}

void Collision::Update() {
  if (isDynamic_ && body_ != nullptr) SetPositionRotation(body_->GetPosition(), body_->GetRotation());
  damager_.Update();
}

void Collision::OnTransformChanged(int32_t what) {
  AutoActivatedEntity::OnTransformChanged(what);
  if (body_ != nullptr) body_->SetTransform(GetPosition(), GetRotation());
}

// Half the diagonal of the bounds: an extent of 6 x 2 x 3 has length 7 and gives a radius of 3.5.
void Collision::UpdateActivationRadius() { SetActivationRadius(0.5f * (bounds_.max - bounds_.min).Length()); }

// Has to follow Start, which creates the body and gives it the ordinary filter; an earlier call
// has no effect.
void Collision::SetFlareFilter() {
  if (body_ != nullptr) body_->SetCollisionFilter(kFlareGroup, kFlareMask);
}
