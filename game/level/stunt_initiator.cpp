/*
 * Places a stunt object in the level from a definition record. The definition reads the parameters
 * and makes the main collision shape; the placed object builds its model, main body, optional lane
 * block and particle effect from it in SetHeld. Bodies are only created there: the main one enters
 * the physics world through SetEnabled, the lane block through SetLaneBlockInWorld. OnCollision
 * merely notes that the player's car touched the lane block, and the next Update takes the block
 * out. ClearHeld gives the model and the bodies back.
 */
#include "game/level/stunt_initiator.h"

#include "engine/ext/physics_object.h"
#include "engine/ext/physics_shape.h"
#include "engine/ext/physics_world.h"
#include "engine/ext/shape_def.h"
#include "engine/anim/animation_mgr.h"
#include "engine/scene/mesh_instance.h"
#include "engine/scene/model_mgr.h"
#include "engine/ps/particle_mgr.h"
#include "engine/ps/particle_system.h"
#include "engine/scene/model.h"
#include "engine/scene/node.h"
#include "engine/video/material.h"
#include "engine/video/shader_parameter.h"
#include "game/level/collision_entity.h"
#include "game/level/deco.h"
#include "game/level/game_level.h"
#include "game/level/level_settings.h"
#include "game/level/race_links.h"
#include "game/level/racer_queries.h"
#include "libs/orlet/database.h"

using kovo::math::Quaternion;
using kovo::math::Vec3;
using kovo::physics::PhysicsFactory;
using kovo::physics::PhysicsObject;
using kovo::physics::PhysicsRigidBody;
using kovo::physics::PhysicsShape;
using kovo::physics::ShapeDef;

namespace {

constexpr uint16_t kMainGroup = 1;
// As bits this is 0x80 + 0x08 + 0x02 + 0x01, so the lane block's mask of 2 is a single one of the
// main body's four.
constexpr uint16_t kMainMask = 0x8B;
constexpr uint16_t kLaneBlockGroup = 1;
constexpr uint16_t kLaneBlockMask = 2;
constexpr uint32_t kRenderModeSampleAtRender = 2;
const char* const kLodParams[] = {"LOD1ScreenSize", "LOD2ScreenSize", "LOD3ScreenSize", "LOD4ScreenSize"};

PhysicsFactory* LevelFactory() {
  GameLevel* level = GameLevel::GetCurrent();
  return level != nullptr ? level->GetPhysicsFactory() : nullptr;
}

kovo::physics::PhysicsWorld* LevelWorld() {
  GameLevel* level = GameLevel::GetCurrent();
  return level != nullptr ? level->GetPhysicsWorld() : nullptr;
}

// Stops emission, updates and drawing together but keeps the instance, so that StartParticle can
// run it again.
void SwitchOff(ps::ParticleSystem& system) {
  system.SetEmitting(false);
  system.SetUpdated(false);
  system.SetRendered(false);
}

}  // namespace

// StuntInitiatorDef ------------------------------------------------------------------------------------

StuntInitiatorDef::~StuntInitiatorDef() {
  // The level's factory destroys what is left of its shapes itself when it goes first.
  if (shape_ != nullptr && shapeFactory_ != nullptr && shapeFactory_ == LevelFactory()) shapeFactory_->DestroyShape(shape_);
}

void StuntInitiatorDef::Init() {
  GameEntity::Init();
  GetParamString("Model", modelName_);
  GetParamString("TexAnimation", texAnimationName_);
  useMultiMaterials_ = false;
  GetParamBool("UseMultiMaterials", useMultiMaterials_);
  ReadMaterialsParam(*this, materials_, "Materials", useMultiMaterials_ ? 1 : 0);
  bool casting = false;
  GetParamBool("CastingShadows", casting);
  // The record's wish counts only while the level settings have shadow maps on.
  SetCastShadows(casting && GetLevelSettings().shadowMaps);
  overrideLods_ = false;
  GetParamBool("OverrideLODs", overrideLods_);
  // kLodParams holds four names and SetHeld reads four sizes, so lodScreenSizes_ has to keep
  // exactly four elements.
  for (size_t i = 0; i < lodScreenSizes_.size(); ++i) GetParamFloat(kLodParams[i], lodScreenSizes_[i]);
  GetParamUInt("Type", type_);
  uint32_t material = 0xFFFFFFFFu;
  GetParamUInt("CollisionMaterial", material);
  collisionMaterial_ = CollisionMaterialOf(material);
  // A type beyond the table adds no flags instead of reading past its end.
  if (type_ < kTypeMaterialFlags.size()) collisionMaterial_ |= kTypeMaterialFlags[type_];
  GetParamInt("CollisionShape", collisionShape_);
  SolidShapeDesc source;
  source.kind = collisionShape_;
  source.material = collisionMaterial_;
  source.scale = GetScale();
  GetParamString("MeshModel", source.meshModel);
  GetParamString("ShapeDef", source.shapeDef);
  GetParamBool("OverrideMeshMaterials", source.overrideMeshMaterials);
  // A repeated Init keeps the first shape: bodies may already be built on it, and the destructor
  // destroys just one. The factory is remembered so that the destructor can tell whether it is
  // still the level's.
  if (shape_ == nullptr) {
    shapeFactory_ = LevelFactory();
    shape_ = CreateSolidShape(shapeFactory_, source, nullptr);
  }
  ReadCurveParam(*this, "ActivationDist", activationDist_);
  ReadCurveParam(*this, "BlockLaneDist", blockLaneDist_);
  GetParamBool("IsDynamic", isDynamic_);
  GetParamFloat("Mass", mass_);
  GetParamFloat("Friction", friction_);
  GetParamString("StuntParticle", stuntParticle_);
}

// StuntInitiator ---------------------------------------------------------------------------------------

StuntInitiator::~StuntInitiator() {
  DestroyBodies();
  ReleaseModel();
  // Switched off before the reference goes, so that the effect does not run on if something else
  // still holds it.
  if (stuntParticle_ != nullptr) SwitchOff(*stuntParticle_);
  stuntParticle_.reset();
}

// Without a definition the answer is 0, the same as for a definition whose type is 0.
uint32_t StuntInitiator::GetType() const { return definition_ != nullptr ? definition_->GetType() : 0; }

void StuntInitiator::ReleaseModel() {
  // The model manager may be gone before the entity; then the pointer is simply dropped.
  if (model_ != nullptr && kovo::scene::ModelMgr::HasInstance()) kovo::scene::ModelMgr::GetInstance().Release(model_);
  model_ = nullptr;
}

// Takes each body out of its world, destroys it, and only then destroys the lane block's shape,
// which its body uses. The main body's shape belongs to the definition and is left alone. All
// pointers and flags are cleared, so a second call, as from the destructor after ClearHeld, finds
// nothing to do.
void StuntInitiator::DestroyBodies() {
  if (factory_ != nullptr) {
    for (PhysicsRigidBody* body : {mainBody_, laneBlockBody_}) {
      if (body == nullptr) continue;
      if (body->GetWorld() != nullptr) body->GetWorld()->RemoveObject(body);
      factory_->DestroyRigidBody(body);
    }
    if (laneBlockShape_ != nullptr) factory_->DestroyShape(laneBlockShape_);
  }
  mainBody_ = nullptr;
  laneBlockBody_ = nullptr;
  laneBlockShape_ = nullptr;
  mainBodyInWorld_ = false;
  laneBlockInWorld_ = false;
  laneBlockTouched_ = 0;
}

void StuntInitiator::SetHeld() {
  // A second call would build another set of bodies over the pointers to the first.
  if (IsHeld()) return;
  GameEntity::SetHeld();
  // Looked up once and kept through ClearHeld, so holding the entity again skips the database. The
  // cast gives null for a missing record or one of another type, and the code below copes with
  // that.
  if (definition_ == nullptr) {
    orlet::Path path;
    orlet::Database* database = orlet::Database::GetInstance();
    if (GetParamPath("Def", path) && database != nullptr) {
      definition_ = kovo::TypeCast<StuntInitiatorDef>(database->FindEntityByPath(path));
    }
  }
  stuntValue_ = 1.0f;
  float twister = 0.0f;
  // A percentage: 150 gives 1.5. Without the parameter the value stays 1.
  if (GetParamFloat("TwisterPerc", twister)) stuntValue_ = twister / 100.0f;

  kovo::scene::ModelMgr& models = kovo::scene::ModelMgr::GetInstance();
  if (definition_ != nullptr && !definition_->GetModelName().IsEmpty()) {
    if (kovo::scene::Model* made = models.Create(definition_->GetModelName())) {
      // The old model is released only once the new one exists, so a failed creation does not
      // leave the entity without one.
      ReleaseModel();
      model_ = made;
    }
  }
  if (model_ == nullptr) model_ = models.Create(kFallbackModel);
  // Without even the fallback model the entity gets no bodies and no particle, and is not switched
  // on for updates and rendering here.
  if (model_ == nullptr) return;
  model_->applyAtRender = kRenderModeSampleAtRender;
  // Placed before the lane block is built, because that reads the world position of one of this
  // model's nodes.
  if (kovo::scene::Node* root = model_->GetNode(0)) root->SetTransform(GetPosition(), GetRotation(), GetScale());
  if (definition_ != nullptr) {
    if (!definition_->GetTexAnimationName().IsEmpty() && kovo::anim::AnimationMgr::HasInstance() &&
        model_->SetMaterialAnimation(kovo::anim::AnimationMgr::GetInstance().Get(definition_->GetTexAnimationName()))) {
      model_->GetMaterialPlayer()->playing = 1;
      model_->GetMaterialPlayer()->loop = 1;
    }
    ApplyMaterials(model_, definition_->GetMaterials());
    if (definition_->GetOverrideLods()) {
      for (int32_t level = 1; level <= 4; ++level) {
        // Levels count from 1, the array from 0: level 1 takes element 0.
        model_->SetLodThreshold(level, definition_->GetLodScreenSizes()[static_cast<size_t>(level - 1)]);
      }
    }
  }
  if (model_->GetAnimation() != nullptr) model_->ApplyAnimation(true);

  factory_ = LevelFactory();
  if (definition_ != nullptr && definition_->GetShape() != nullptr && factory_ != nullptr) {
    mainBody_ = factory_->CreateRigidBody(definition_->GetShape());
    mainBody_->SetCollisionFilter(kMainGroup, kMainMask);
    // Stored as a GameEntity pointer, so code that reads the user data back has to cast it to that
    // type first.
    mainBody_->SetUserData(static_cast<GameEntity*>(this));
    mainBody_->SetMotionType(definition_->IsDynamic() ? PhysicsRigidBody::kDynamic : PhysicsRigidBody::kStatic);
    // Mass and friction are passed on only for a dynamic body; a static one ignores what the
    // definition gives.
    if (definition_->IsDynamic()) {
      mainBody_->SetMass(definition_->GetMass());
      mainBody_->SetFriction(definition_->GetFriction());
    }
    mainBody_->SetTransform(GetPosition(), GetRotation());
  }

  // The lane block ends where the stunt starts and reaches back the block-lane distance at the
  // reference speed.
  const float length =
      definition_ != nullptr ? definition_->GetBlockLaneDist().Evaluate(kLaneBlockSpeed) : 0.0f;
  // A positive length also proves that there is a definition, which the block below uses
  // unchecked.
  if (length > 0.0f && factory_ != nullptr) {
    Vec3 start;
    if (kovo::scene::Node* node = model_->FindNode(kovo::String(kStuntStartNode))) {
      // The box is placed in the entity's frame, so the node's offset is taken into it.
      start = Quaternion::Rotate(Quaternion::Conjugate(GetRotation()), node->GetWorldPosition() - GetPosition());
    }
    ShapeDef def;
    ShapeDef::Box box;
    // The centre lies half a length behind the start, so the box ends exactly there: with start.x
    // 4 and length 10 the centre is at -1 and the box spans -6 to 4.
    box.position = Vec3(start.x - length * 0.5f, start.y, kLaneBlockCentreZ);
    box.width = length;
    box.length = kLaneBlockWidth;
    box.height = kLaneBlockHeight;
    def.AddShape(box);
    uint32_t material = 0xFFFFFFFFu;
    definition_->GetParamUInt("CollisionInvisibleMaterial", material);
    // Without "CollisionInvisibleMaterial" the all-ones value arrives here as -1.
    laneBlockShape_ = factory_->CreateShape(&def, static_cast<int32_t>(material));
    laneBlockBody_ = factory_->CreateRigidBody(laneBlockShape_);
    laneBlockBody_->SetMotionType(PhysicsRigidBody::kStatic);
    laneBlockBody_->SetCollisionFilter(kLaneBlockGroup, kLaneBlockMask);
    laneBlockBody_->SetUserData(static_cast<GameEntity*>(this));
    laneBlockBody_->SetTransform(GetPosition(), GetRotation());
  }
  SetUpdateEnabled(true);
  SetRenderEnabled(true);
  if (definition_ != nullptr && !definition_->GetStuntParticleName().IsEmpty() && ps::ParticleMgr::GetInstance() != nullptr) {
    stuntParticle_ = ps::ParticleMgr::GetInstance()->Create(definition_->GetStuntParticleName());
    // Created in advance but silent until StartParticle.
    if (stuntParticle_ != nullptr) SwitchOff(*stuntParticle_);
  }
}

void StuntInitiator::ClearHeld() {
  if (!IsHeld()) return;
  GameEntity::ClearHeld();
  ReleaseModel();
  // The pointers go with the bodies: later moves, switches and contacts find nothing.
  DestroyBodies();
}

void StuntInitiator::SetEnabled(bool enabled) {
  GameEntity::SetEnabled(enabled);
  if (!IsLoaded()) return;
  // Comparing with the flag keeps a repeated call from adding or removing the body twice. Without
  // a world the flag stays false, so a later enabling tries again.
  if (mainBody_ != nullptr && enabled != mainBodyInWorld_) {
    kovo::physics::PhysicsWorld* world = LevelWorld();
    if (enabled && world != nullptr) {
      world->AddObject(mainBody_);
      mainBodyInWorld_ = true;
    } else if (!enabled) {
      if (mainBody_->GetWorld() != nullptr) mainBody_->GetWorld()->RemoveObject(mainBody_);
      mainBodyInWorld_ = false;
    }
  }
  if (enabled) {
    kovo::scene::Node* node = model_->FindNode(kovo::String(kStuntStartNode));
    // Taken anew at each enabling; a model without the start node uses the entity's own position.
    stuntStart_ = node != nullptr ? node->GetWorldPosition() : GetPosition();
  }
}

// The flag changes only when the body really went in or out: if there is no world to add it to,
// the early return leaves the flag false and a later call can try again.
void StuntInitiator::SetLaneBlockInWorld(bool inWorld) {
  if (laneBlockBody_ == nullptr || inWorld == laneBlockInWorld_) return;
  if (inWorld) {
    kovo::physics::PhysicsWorld* world = LevelWorld();
    if (world == nullptr) return;
    world->AddObject(laneBlockBody_);
  } else if (laneBlockBody_->GetWorld() != nullptr) {
    laneBlockBody_->GetWorld()->RemoveObject(laneBlockBody_);
  }
  laneBlockInWorld_ = inWorld;
  // A touch noted before the change no longer counts, so a block put back in is not removed at
  // once by the next Update.
  laneBlockTouched_ = 0;
}

void StuntInitiator::Update() {
  if (!IsLoaded()) return;
  GameEntity::Update();
  // A hidden entity's animations stand still. Attached children are refreshed only for a model
  // animation, not for a material animation alone.
  if (HasFlag(FlagVisible) && (model_->GetAnimation() != nullptr || model_->GetMaterialPlayer() != nullptr)) {
    model_->Update(GetFrameStepMs());
    if (model_->GetAnimation() != nullptr) UpdateAttachedChildren(1);
  }
  // The contact was noted in OnCollision; the body is taken out here, not from inside the contact
  // callback.
  if (laneBlockTouched_ != 0) SetLaneBlockInWorld(false);
  GameLevel* level = GameLevel::GetCurrent();
  GameEntity* car = level != nullptr ? level->GetFocusedCar() : nullptr;
  if (car != nullptr && definition_ != nullptr) {
    // The activation distance at the focused car's present speed, handed to the first pass of each
    // material every frame, so the arrow's length follows the car as it speeds up or slows down.
    float arrowLength = definition_->GetActivationDist().Evaluate(RacerSpeedKmh(car));
    kovo::video::ShaderParameter parameter(kovo::video::kUniformFloat, 1, nullptr);
    parameter.SetFloats(0, &arrowLength, 1);
    for (size_t i = 0; i < model_->GetMaterialCount(); ++i) {
      kovo::video::Material& material = model_->GetMaterialForWrite(i);
      if (material.GetPassCount() > 0) material.SetParameter(0, kovo::String("arrowLength"), parameter);
    }
  }
  if (stuntParticle_ != nullptr && stuntParticle_->IsEmitting()) {
    if (stuntParticle_->IsFinished()) {
      // Also clears the emitting state, which StartParticle checks before it starts the effect
      // again.
      SwitchOff(*stuntParticle_);
    } else {
      stuntParticle_->SetPositionRotation(GetPosition(), GetRotation());
    }
  }
}

void StuntInitiator::StartParticle() {
  // Started only when it is not already running, so that a repeated call does not cut it short.
  if (stuntParticle_ == nullptr || stuntParticle_->IsEmitting()) return;
  stuntParticle_->SetVelocity(Vec3());
  // Reset and placed before emission starts, so that no particle appears where the effect last
  // ran.
  stuntParticle_->Reset();
  stuntParticle_->SetPositionRotation(GetPosition(), GetRotation());
  stuntParticle_->SetUpdated(true);
  stuntParticle_->SetRendered(true);
  stuntParticle_->SetEmitting(true);
}

void StuntInitiator::OnCollision(PhysicsObject* a, PhysicsObject* b) {
  if (!IsLoaded() || a == nullptr || b == nullptr || laneBlockBody_ == nullptr) return;
  RaceManagerLink* race = RaceManagerLink::Get();
  GameEntity* player = race != nullptr ? race->GetPlayerCar() : nullptr;
  if (player == nullptr) return;
  // The lane block may be either of the pair; a contact without it, such as one of the main body,
  // gives null and is ignored.
  PhysicsObject* other = a == laneBlockBody_ ? b : (b == laneBlockBody_ ? a : nullptr);
  // Only the player's own car opens the lane; other cars and loose objects leave the block in
  // place.
  if (other == nullptr || other != RacerBody(player)) return;
  laneBlockTouched_ = 1;
}

// Brings the bodies to the entity's current transform. With offsetRotation the main body is placed
// at its stored offset, turned by the new rotation; otherwise it goes exactly to the entity's
// position.
void StuntInitiator::MoveBodies(bool offsetRotation) {
  if (!IsLoaded()) return;
  if (mainBody_ != nullptr) {
    Vec3 position = GetPosition();
    if (offsetRotation) position = position + Quaternion::Rotate(GetRotation(), mainBodyOffset_);
    kovo::physics::PhysicsWorld* world = mainBodyInWorld_ ? mainBody_->GetWorld() : nullptr;
    // Taken out, moved and added again, so the world never holds the body while its transform is
    // being replaced. A body that was not in the world is only moved.
    if (world != nullptr) world->RemoveObject(mainBody_);
    mainBody_->SetTransform(position, GetRotation());
    if (world != nullptr) world->AddObject(mainBody_);
  }
  if (laneBlockBody_ != nullptr) {
    // The block leaves the world before it is moved and is not put back here; that takes another
    // SetLaneBlockInWorld call.
    SetLaneBlockInWorld(false);
    laneBlockBody_->SetTransform(GetPosition(), GetRotation());
  }
}

void StuntInitiator::SetPosition(const Vec3& position) {
  GameEntity::SetPosition(position);
  MoveBodies(false);
}

void StuntInitiator::SetRotation(const Quaternion& rotation) {
  // The main body keeps its offset from the entity, turned with it.
  if (mainBody_ != nullptr) mainBodyOffset_ = Quaternion::Rotate(Quaternion::Conjugate(GetRotation()), mainBody_->GetPosition() - GetPosition());
  // The offset above is expressed in the old rotation's frame, so it has to be taken before this
  // call. A body 2 units along x from an unrotated entity ends up 2 units along y after a quarter
  // turn about z.
  GameEntity::SetRotation(rotation);
  MoveBodies(true);
}

void StuntInitiator::SetPositionRotation(const Vec3& position, const Quaternion& rotation) {
  orlet::Entity::SetPositionRotation(position, rotation);
  MoveBodies(false);
}

void StuntInitiator::OnTransformChanged(int32_t what) {
  GameEntity::OnTransformChanged(what);
  if (!IsLoaded()) return;
  // The model is moved here along with the bodies, so that what is drawn and what is hit stay in
  // one place.
  if (kovo::scene::Node* root = model_->GetNode(0)) root->SetTransform(GetPosition(), GetRotation(), GetScale());
  MoveBodies(false);
}

bool StuntInitiator::GetNodeTransform(const kovo::String& name, Vec3* position, Quaternion* rotation) {
  if (name.IsEmpty() || model_ == nullptr) {
    if (position != nullptr) *position = GetPosition();
    if (rotation != nullptr) *rotation = GetRotation();
    return true;
  }
  kovo::scene::Node* node = model_->FindNode(name);
  if (node == nullptr) {
    // The name may also be that of a mesh slot, whose node then gives the transform.
    kovo::scene::MeshSlot* slot = model_->FindMeshSlot(name);
    node = slot != nullptr ? slot->GetNode() : nullptr;
  }
  // The outputs are left untouched on failure, so callers have to check the result. Either output
  // may be null when it is not wanted.
  if (node == nullptr) return false;
  if (position != nullptr) *position = node->GetWorldPosition();
  if (rotation != nullptr) *rotation = node->GetWorldRotation();
  return true;
}

void StuntInitiator::Render() {
  if (!IsLoaded()) return;
  RenderSolidModel(*this, model_);
}
