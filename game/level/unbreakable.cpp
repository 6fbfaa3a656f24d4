/*
 * Gives track obstacles a model and a physics body from a process-wide pool that is listed by
 * definition name. Start finds the definition, SetHeld loads the model and reserves a body, and
 * SetEnabled puts the body into the physics world or destroys it. While the obstacle is visible
 * and animated, Update moves the body along with the model. The pool can hand a body to another
 * obstacle without telling the former user, so body_ is only a cache and is looked up again
 * through FindBody or GetBody before use. SetHeld gives a hidden obstacle neither model nor body.
 */
#include "game/level/unbreakable.h"

#include <algorithm>
#include <cmath>

#include "engine/ext/physics_object.h"
#include "engine/ext/physics_shape.h"
#include "engine/ext/physics_world.h"
#include "engine/scene/model.h"
#include "engine/scene/node.h"
#include "game/level/collision_entity.h"
#include "game/level/game_level.h"
#include "game/level/level_settings.h"
#include "game/level/track_chunk.h"
#include "libs/orlet/database.h"

using kovo::math::Quaternion;
using kovo::math::Vec3;
using kovo::physics::PhysicsFactory;
using kovo::physics::PhysicsRigidBody;
using kovo::physics::PhysicsShape;

namespace {

constexpr uint16_t kObstacleGroup = 1;
constexpr uint16_t kObstacleMask = 0xEA;
// The model's render mode in which Render samples the node animation itself.
constexpr uint32_t kRenderModeSampleAtRender = 2;
// The node whose pose drives the body of an animated obstacle.
constexpr int32_t kBodyNode = 1;

// Indexed together with the model's lodScreenSizes, so both must keep four elements; index 0
// belongs to level 1.
const char* const kLodParams[] = {"LOD1ScreenSize", "LOD2ScreenSize", "LOD3ScreenSize", "LOD4ScreenSize"};

char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The user data must have been stored as a GameEntity pointer, because the cast back from untyped
// data adjusts no address.
GameEntity* UserOf(const PhysicsRigidBody* body) { return static_cast<GameEntity*>(body->GetUserData()); }

// A new body of the definition, or null when its shape cannot be made.
Unbreakable::RigidBodyPool::Entry CreateEntry(const UnbreakableDef& definition) {
  GameLevel* level = GameLevel::GetCurrent();
  PhysicsFactory* factory = level != nullptr ? level->GetPhysicsFactory() : nullptr;
  uint32_t kind = 0xFF;
  uint32_t material = 0xFFFFFFFFu;
  SolidShapeDesc source;
  definition.GetParamUInt("CollisionShape", kind);
  definition.GetParamUInt("CollisionMaterial", material);
  // A kind past kShapeDef becomes -1, so an unknown number in the data is not passed on as a shape
  // kind.
  source.kind = kind <= SolidShapeDesc::kShapeDef ? static_cast<int32_t>(kind) : -1;
  source.material = CollisionMaterialOf(material);
  source.scale = definition.GetScale();
  definition.GetParamString("MeshModel", source.meshModel);
  definition.GetParamString("ShapeDef", source.shapeDef);
  definition.GetParamBool("OverrideMeshMaterials", source.overrideMeshMaterials);
  PhysicsShape* shape = CreateSolidShape(factory, source, nullptr);
  if (shape == nullptr) return nullptr;
  bool dynamic = false;
  definition.GetParamBool("IsDynamic", dynamic);
  PhysicsRigidBody* body = factory->CreateRigidBody(shape);
  body->SetMotionType(dynamic ? PhysicsRigidBody::kDynamic : PhysicsRigidBody::kKinematic);
  body->SetCollisionFilter(kObstacleGroup, kObstacleMask);
  // Mass and friction are read for dynamic bodies only; a kinematic body keeps what the factory
  // gave it, since its obstacle sets its pose.
  if (dynamic) {
    float mass = 0.0f;
    float friction = 0.0f;
    definition.GetParamFloat("Mass", mass);
    definition.GetParamFloat("Friction", friction);
    body->SetMass(mass);
    body->SetFriction(friction);
  }
  auto entry = std::make_shared<Unbreakable::RigidBodyPool::RigidBodyInfoStruct>();
  entry->body = body;
  entry->shape = shape;
  entry->factory = factory;
  return entry;
}

}  // namespace

// UnbreakableDef -------------------------------------------------------------------------------------

void UnbreakableDef::Init() {
  GameEntity::Init();
  bool hide = false;
  GetParamBool("HideOnLowEnd", hide);
  hiddenOnLowEnd_ = hide && GetLevelSettings().lowEnd;
}

// RigidBodyPool ----------------------------------------------------------------------------------------

bool Unbreakable::RigidBodyPool::NameLessNoCase::operator()(const kovo::String& a, const kovo::String& b) const {
  // Only ASCII letters are folded and other bytes compare as they are. "Rock" and "ROCK" therefore
  // share one list, and "rock" sorts before "rock2".
  const std::string_view x = a.View();
  const std::string_view y = b.View();
  return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(),
                                      [](char p, char q) { return FoldAscii(p) < FoldAscii(q); });
}

Unbreakable::RigidBodyPool& Unbreakable::RigidBodyPool::GetInstance() {
  static RigidBodyPool pool;
  return pool;
}

// Searches by the name the obstacle copied in Start and inserts nothing, unlike GetBody. An
// obstacle that never found a definition has an empty name and so no list, which turns releasing
// its bodies into a no-op.
Unbreakable::RigidBodyPool::List* Unbreakable::RigidBodyPool::FindList(const Unbreakable* entity) {
  if (entity == nullptr || entity->GetDefinitionName().IsEmpty()) return nullptr;
  const auto found = lists_.find(entity->GetDefinitionName());
  return found != lists_.end() ? &found->second : nullptr;
}

const Unbreakable::RigidBodyPool::List* Unbreakable::RigidBodyPool::FindList(const Unbreakable* entity) const {
  // The cast is sound because the other overload changes nothing in the pool.
  return const_cast<RigidBodyPool*>(this)->FindList(entity);
}

// Tries the cheapest source first: the obstacle's own body, a new one while the list is below the
// cap, a body without a user, the body of a disabled obstacle, and last the body of the first user
// in the list. With a pool size of 2 and A and B enabled, a request from C disables A and destroys
// its body, then creates one for C, leaving the list as B, C.
PhysicsRigidBody* Unbreakable::RigidBodyPool::GetBody(UnbreakableDef* definition, Unbreakable* entity) {
  if (definition == nullptr || entity == nullptr || entity->GetDefinitionName() != definition->GetName()) return nullptr;
  List& list = lists_[definition->GetName()];
  // Converted to the base pointer first, so that the address stored as user data is the one UserOf
  // casts back to.
  GameEntity* requester = entity;
  for (const Entry& entry : list) {
    if (UserOf(entry->body) == requester) return entry->body;
  }
  // Changes the user only. The pose and the world membership stay as they were, so the caller must
  // place the body before adding it to the world.
  auto hand = [requester](const Entry& entry) {
    entry->body->SetUserData(requester);
    return entry->body;
  };
  auto create = [&]() -> PhysicsRigidBody* {
    Entry entry = CreateEntry(*definition);
    // A failed creation adds nothing to the list, so the loops over it can use each entry without
    // a null check.
    if (entry == nullptr) return nullptr;
    list.push_back(entry);
    return hand(entry);
  };
  if (list.size() < entity->GetPoolSize()) return create();
  for (const Entry& entry : list) {
    if (UserOf(entry->body) == nullptr) return hand(entry);
  }
  // The loop above has returned if a body had no user, so UserOf is not null here.
  for (const Entry& entry : list) {
    if (!UserOf(entry->body)->HasFlag(orlet::DataEntity::FlagEnabled)) return hand(entry);
  }
  // Every body serves an enabled obstacle (or the cap is 0 and there is none): the first user
  // gives its body up, which frees a place for a new one.
  if (list.empty()) return nullptr;
  Unbreakable* first = kovo::TypeCast<Unbreakable>(UserOf(list.front()->body));
  if (first == nullptr) return nullptr;
  first->SetEnabled(false);
  // SetEnabled normally releases the body already. It can return early, though, for instance for a
  // hidden obstacle, and this call makes sure the place is free before create adds an entry.
  ReleaseBodies(first);
  return create();
}

PhysicsRigidBody* Unbreakable::RigidBodyPool::FindBody(const Unbreakable* entity) const {
  const List* list = FindList(entity);
  if (list == nullptr) return nullptr;
  for (const Entry& entry : *list) {
    if (UserOf(entry->body) == static_cast<const GameEntity*>(entity)) return entry->body;
  }
  return nullptr;
}

void Unbreakable::RigidBodyPool::Destroy(RigidBodyInfoStruct& entry) {
  entry.body->SetUserData(nullptr);
  // The body has to leave the world before the factory destroys it, or the world would keep a
  // pointer to a dead object. The body goes before its shape because it still refers to that
  // shape.
  if (entry.inWorld && entry.body->GetWorld() != nullptr) entry.body->GetWorld()->RemoveObject(entry.body);
  entry.inWorld = false;
  if (entry.factory != nullptr) {
    entry.factory->DestroyRigidBody(entry.body);
    entry.factory->DestroyShape(entry.shape);
  }
  entry.body = nullptr;
  entry.shape = nullptr;
}

void Unbreakable::RigidBodyPool::ReleaseBodies(const Unbreakable* entity) {
  List* list = FindList(entity);
  if (list == nullptr) return;
  const GameEntity* user = entity;
  // Erasing moves the next entry to index i, so i advances only past entries that stay.
  for (size_t i = 0; i < list->size();) {
    if (UserOf((*list)[i]->body) == user) {
      Destroy(*(*list)[i]);
      list->erase(list->begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

bool Unbreakable::RigidBodyPool::IsInWorld(const Unbreakable* entity, const PhysicsRigidBody* body) const {
  const List* list = FindList(entity);
  if (list == nullptr || body == nullptr) return false;
  for (const Entry& entry : *list) {
    // The body must also still name this obstacle as its user; one handed on to another obstacle
    // counts as not in the world for this one.
    if (entry->body == body) return UserOf(entry->body) == static_cast<const GameEntity*>(entity) && entry->inWorld;
  }
  return false;
}

void Unbreakable::RigidBodyPool::SetInWorld(const Unbreakable* entity, PhysicsRigidBody* body, bool on) {
  List* list = FindList(entity);
  if (list == nullptr || body == nullptr) return;
  for (const Entry& entry : *list) {
    if (entry->body != body || entry->inWorld == on) continue;
    if (on) {
      GameLevel* level = GameLevel::GetCurrent();
      kovo::physics::PhysicsWorld* world = level != nullptr ? level->GetPhysicsWorld() : nullptr;
      // Leaves inWorld false when there is no world, so a later call tries to add the body again.
      if (world == nullptr) return;
      world->AddObject(body);
    } else if (body->GetWorld() != nullptr) {
      body->GetWorld()->RemoveObject(body);
    }
    entry->inWorld = on;
    return;
  }
}

// The obstacles are not told, so their body_ pointers must not be used afterwards without a new
// lookup.
void Unbreakable::RigidBodyPool::Clear() {
  for (auto& [name, list] : lists_) {
    for (const Entry& entry : list) Destroy(*entry);
  }
  lists_.clear();
}

size_t Unbreakable::RigidBodyPool::GetListLength(const kovo::String& definitionName) const {
  const auto found = lists_.find(definitionName);
  return found != lists_.end() ? found->second.size() : 0;
}

// Unbreakable -----------------------------------------------------------------------------------------

Unbreakable::Unbreakable(const orlet::RecordClass* recordClass) : AutoActivatedEntity(recordClass) {
  damager_.Reset();
}

Unbreakable::~Unbreakable() {
  // The pool must not keep this obstacle as a user: its bodies would hand the freed entity to
  // the pool's later requests, the contact dispatch and the collision filter.
  RigidBodyPool::GetInstance().ReleaseBodies(this);
  body_ = nullptr;
}

void Unbreakable::Start() {
  AutoActivatedEntity::Start();
  // The definition is resolved once; a repeated Start keeps the first one. Without a definition
  // GetBody returns null, and the obstacle gets no body.
  if (definition_ != nullptr) return;
  orlet::Path path;
  orlet::Database* database = orlet::Database::GetInstance();
  if (GetParamPath("Def", path) && database != nullptr) {
    definition_ = kovo::TypeCast<UnbreakableDef>(database->FindEntityByPath(path));
  }
  if (definition_ != nullptr) definitionName_ = definition_->GetName();
}

void Unbreakable::SetHeld() {
  if (IsHeld()) return;
  AutoActivatedEntity::SetHeld();
  if (!IsKindOf(TrackChunk::GetStaticTypeId())) {
    hidden_ = definition_ != nullptr && definition_->IsHiddenOnLowEnd();
    if (!hidden_) GetParamBool("HideOnLowEnd", hidden_);
    // Stops before a model or body is made. The other methods test hidden_ for the same reason.
    if (hidden_) return;
  }
  const orlet::DataEntity* definition = definition_;
  kovo::String modelName;
  if (definition != nullptr) definition->GetParamString("Model", modelName);
  model_.modelName = modelName;
  const bool created = model_.Create(modelName);
  // A failed load still goes on if an earlier model is present or the fallback can be made. Setup
  // ends here only when there is no model at all.
  if (!created && model_.Get() == nullptr && !model_.Create(kFallbackModel)) return;
  kovo::scene::Model* model = model_.Get();
  model->applyAtRender = kRenderModeSampleAtRender;
  model_.PlaceRoot(*this);
  if (definition != nullptr) {
    kovo::String texAnimation;
    if (definition->GetParamString("TexAnimation", texAnimation) && !texAnimation.IsEmpty()) {
      SetTextureAnimation(texAnimation);
    }
    model_.useMultiMaterials = false;
    definition->GetParamBool("UseMultiMaterials", model_.useMultiMaterials);
    // Read only while the list is empty, so materials that are already present survive another
    // hold.
    if (model_.materials.empty()) {
      ReadMaterialsParam(*definition, model_.materials, "Materials", model_.useMultiMaterials ? 1 : 0);
    }
    bool casting = false;
    definition->GetParamBool("CastingShadows", casting);
    SetCastShadows(casting && GetLevelSettings().shadowMaps);
    model_.overrideLods = false;
    definition->GetParamBool("OverrideLODs", model_.overrideLods);
    for (size_t i = 0; i < model_.lodScreenSizes.size(); ++i) {
      definition->GetParamFloat(kLodParams[i], model_.lodScreenSizes[i]);
    }
    // Must be read before GetBody is called below: with the initial size of 0 the pool creates no
    // body for this obstacle.
    definition->GetParamUInt("RigidBodyPoolSize", poolSize_);
  }
  // The new model takes the entity's pose and bound animation.
  model_.PlaceRoot(*this);
  OnAnimationChanged();
  ApplyMaterials(model, model_.materials);
  if (model_.overrideLods) {
    // Levels count from 1 and the array from 0, so level 1 takes lodScreenSizes[0] and level 4
    // takes lodScreenSizes[3].
    for (int32_t level = 1; level <= 4; ++level) model->SetLodThreshold(level, model_.lodScreenSizes[level - 1]);
  }
  if (model->GetAnimation() != nullptr) model->ApplyAnimation(true);
  body_ = RigidBodyPool::GetInstance().GetBody(definition_, this);
  // Kept in a field because the body may be destroyed or handed on later, while the material stays
  // available. It is -1 without a body or shape.
  collisionMaterial_ = body_ != nullptr && body_->GetShape() != nullptr ? body_->GetShape()->GetMaterial(-1, -1) : -1;
  UpdateActivationRadius();
  damager_.Reset();
  // If the obstacle was already disabled and its body is outside the world, this returns early and
  // the reserved body stays in the pool. If it was enabled, the body is released.
  SetEnabled(false);
}

void Unbreakable::ClearHeld() {
  if (IsHeld()) AutoActivatedEntity::ClearHeld();
}

void Unbreakable::SetEnabled(bool enabled) {
  if (hidden_) {
    AutoActivatedEntity::SetEnabled(false);
    return;
  }
  // An invisible obstacle cannot be enabled, so it never becomes solid without being seen;
  // disabling is not held back.
  if (enabled && !HasFlag(FlagVisible)) return;
  RigidBodyPool& pool = RigidBodyPool::GetInstance();
  body_ = pool.FindBody(this);
  const bool inWorld = pool.IsInWorld(this, body_);
  const bool flag = HasFlag(FlagEnabled);
  // Both the flag and the world state must match before the call is skipped. An enabled obstacle
  // whose body is not in the world thus gets another try at obtaining one.
  if (enabled == flag && enabled == inWorld) return;
  if (enabled != flag) AutoActivatedEntity::SetEnabled(enabled);
  if (enabled) {
    damager_.Reset();
    body_ = pool.GetBody(definition_, this);
    if (body_ == nullptr) return;
    // Placed before it joins the world, since a body taken over from another obstacle still has
    // that obstacle's pose.
    PlaceBody();
    pool.SetInWorld(this, body_, true);
  } else if (body_ != nullptr) {
    pool.ReleaseBodies(this);
    body_ = nullptr;
  }
}

void Unbreakable::PlaceBody() {
  if (body_ != nullptr) body_->SetTransform(GetPosition(), GetRotation());
}

void Unbreakable::Update() {
  if (hidden_) return;
  AutoActivatedEntity::Update();
  kovo::scene::Model* model = model_.Get();
  if (model != nullptr && HasFlag(FlagVisible) &&
      (model->GetAnimation() != nullptr || model->GetMaterialPlayer() != nullptr)) {
    // Advances the animation before the node is read, so that the body follows this frame's pose
    // and not the last one's.
    model->Update(GetFrameStepMs());
    if (model->GetAnimation() != nullptr) {
      UpdateAttachedChildren(1);
      body_ = RigidBodyPool::GetInstance().FindBody(this);
      // A model of one node has no node 1: its root drives the body.
      kovo::scene::Node* node = model->GetNode(kBodyNode);
      if (node == nullptr) node = model->GetNode(0);
      if (body_ != nullptr && node != nullptr) body_->SetTransform(node->GetWorldPosition(), node->GetWorldRotation());
    }
  }
  // Runs even without a model or while invisible, so the damage flag still lapses.
  damager_.Update();
}

void Unbreakable::Render() {
  if (hidden_) return;
  AutoActivatedEntity::Render();
  model_.Render(*this);
}

// Moves the model only; the setters below move the body.
void Unbreakable::OnTransformChanged(int32_t what) {
  if (hidden_) return;
  AutoActivatedEntity::OnTransformChanged(what);
  model_.PlaceRoot(*this);
}

void Unbreakable::SetPosition(const Vec3& position) {
  if (hidden_) return;
  AutoActivatedEntity::SetPosition(position);
  // A disabled obstacle must not ask for a body here, as GetBody could take one from an enabled
  // obstacle. SetEnabled places the body at the current pose later.
  if (!HasFlag(FlagEnabled)) return;
  body_ = RigidBodyPool::GetInstance().GetBody(definition_, this);
  PlaceBody();
}

void Unbreakable::SetPositionRotation(const Vec3& position, const Quaternion& rotation) {
  if (hidden_) return;
  // Calls orlet::Entity directly and bypasses this class's SetPosition, so the body is placed
  // once, with position and rotation together.
  orlet::Entity::SetPositionRotation(position, rotation);
  if (!HasFlag(FlagEnabled)) return;
  body_ = RigidBodyPool::GetInstance().GetBody(definition_, this);
  PlaceBody();
}

void Unbreakable::OnAnimationChanged() {
  if (hidden_ || !IsHeld()) return;
  model_.OnAnimationChanged(*this, animationMode_);
}

bool Unbreakable::GetNodeTransform(const kovo::String& name, Vec3* position, Quaternion* rotation) {
  if (hidden_) return false;
  if (name.IsEmpty()) return AutoActivatedEntity::GetNodeTransform(name, position, rotation);
  // Without a model the entity's own pose stands in for the node. Either output pointer may be
  // null in this case.
  if (model_.Get() == nullptr) {
    if (position != nullptr) *position = GetPosition();
    if (rotation != nullptr) *rotation = GetRotation();
    return true;
  }
  return model_.GetNodeTransform(name, position, rotation);
}

void Unbreakable::UpdateActivationRadius() {
  if (model_.Get() == nullptr) return;
  const Vec3 extent = model_.GetExtent();
  // The radius is half the diagonal of a cube whose side is the mean extent. Extents of 2, 4 and 6
  // give a side of 4 and a radius of about 3.46.
  const float side = (extent.x + extent.y + extent.z) / 3.0f;
  SetActivationRadius(side * std::sqrt(3.0f) * 0.5f);
}

Vec3 Unbreakable::GetBoundsSize() const { return hidden_ ? Vec3() : model_.GetExtent(); }

void Unbreakable::SetTextureAnimation(const kovo::String& name) {
  if (hidden_) return;
  // Compared before the name is set, so that loop is written only for a changed name and a
  // repeated call leaves the player's setting alone.
  const bool newName = !(name == model_.texAnimationName);
  model_.SetTexAnimation(name);
  // An obstacle's texture animation runs for as long as the obstacle shows.
  kovo::scene::Model* model = model_.Get();
  if (newName && model != nullptr && model->GetMaterialPlayer() != nullptr) model->GetMaterialPlayer()->loop = 1;
}
