/*
 * Runs objects that stand whole until hit hard enough, then fall into physics-driven fragments,
 * blink and vanish. BreakableDef reads the settings from its record; Breakable finds its
 * definition at Start and builds the model, a sleeping whole body and silent effects from it. A
 * contact only records the request, and the next Update carries out the break. From then on Update
 * copies the fragment bodies' poses to the model nodes until the time since the break runs out and
 * everything physical is released.
 */
#include "game/level/breakable.h"

#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/ext/physics_object.h"
#include "engine/ext/physics_world.h"
#include "engine/ext/shape_def.h"
#include "engine/ps/particle_mgr.h"
#include "engine/ps/particle_system.h"
#include "engine/scene/mesh_instance.h"
#include "engine/scene/model.h"
#include "engine/scene/node.h"
#include "game/app/game.h"
#include "game/level/collision_entity.h"
#include "game/level/game_level.h"
#include "game/level/level_settings.h"
#include "game/level/race_links.h"
#include "game/level/racer_queries.h"
#include "game/level/script_host.h"
#include "libs/orlet/database.h"

using kovo::math::Quaternion;
using kovo::math::Vec3;
using kovo::physics::PhysicsObject;
using kovo::physics::PhysicsRigidBody;
using kovo::physics::PhysicsShape;
using kovo::physics::ShapeDef;
using kovo::physics::ShapeDefMgr;

namespace {

// Read as bits, neither mask contains 16 or 32, so by these filters whole bodies and fragments
// select neither each other nor their own kind.
constexpr uint16_t kWholeGroup = 16;
constexpr uint16_t kWholeMask = 2;
constexpr uint16_t kFragmentGroup = 32;
constexpr uint16_t kFragmentMask = 1;
constexpr uint32_t kRenderModeSampleAtRender = 2;
constexpr float kKmhPerMs = 3.6f;

// Stands in for the game's step count when there is no Game; Render takes its blinking rhythm from
// it.
uint32_t g_fallbackFrameCounter = 0;

// The destruction effects: (effect name, offset) parameters.
constexpr std::array<std::array<const char*, 2>, 2> kEffectParams = {{
    {"DestructionParticlesEffect1", "OffsetEffect1"},
    {"DestructionParticlesEffect2", "OffsetEffect2"},
}};

bool ContainsNoCase(const kovo::String& text, const char* part) { return text.FindNoCase(part) >= 0; }

// Whether a shape of a fragment is named the fragment's name and then no further digit, so that
// "Bone1" does not take the shapes of "Bone10" and up.
bool IsFragmentShapeName(const kovo::String& name, const std::string& prefix) {
  const std::string_view text = name.View();
  if (text.size() < prefix.size() || text.compare(0, prefix.size(), prefix) != 0) return false;
  // For prefix "Bone1", "Bone1" and "Bone1_a" pass and "Bone12" fails. The cast is needed because
  // isdigit is undefined for negative char values.
  return text.size() == prefix.size() || !std::isdigit(static_cast<unsigned char>(text[prefix.size()]));
}

// The shapes of source that pass keep, moved into the frame of a node at (position, rotation).
std::shared_ptr<ShapeDef> ShapesInNodeFrame(const ShapeDef& source, const kovo::String& prefix, bool exactFragment,
                                            const std::string& fragmentName, const Vec3& position,
                                            const Quaternion& rotation, bool reexpress) {
  std::shared_ptr<ShapeDef> copied;
  ShapeDef::CopyShapesWithPrefix(copied, source, prefix);
  auto result = std::make_shared<ShapeDef>();
  // Callers get an empty definition rather than null, so they need to check only the shape count.
  if (copied == nullptr) return result;
  const Quaternion inverse = Quaternion::Conjugate(rotation);
  for (uint32_t i = 0; i < copied->GetShapeCount(); ++i) {
    ShapeDef::Shape* shape = copied->GetShape(i);
    if (exactFragment && !IsFragmentShapeName(shape->name, fragmentName)) continue;
    if (reexpress) {
      // The node's position is subtracted before its rotation is undone; the other order would
      // rotate the offset about the wrong point. With an unrotated node at (2, 0, 0), a shape at
      // (3, 0, 0) ends up at (1, 0, 0).
      shape->position = Quaternion::Rotate(inverse, shape->position - position);
      shape->rotation = Quaternion::Multiply(inverse, shape->rotation);
    }
    result->AddShape(*shape);
  }
  return result;
}

// The world is taken from the object itself, so this works without a current level and does
// nothing for null or for an object already taken out.
void RemoveFromWorld(PhysicsObject* object) {
  if (object != nullptr && object->GetWorld() != nullptr) object->GetWorld()->RemoveObject(object);
}

}  // namespace

// BreakableDef ------------------------------------------------------------------------------------------

BreakableDef::BreakableDef(const orlet::RecordClass* recordClass) : GameEntity(recordClass) {}

BreakableDef::~BreakableDef() = default;

void BreakableDef::Init() {
  GameEntity::Init();
  GetParamBool("BreaksOnlyWithNitro", breaksOnlyWithNitro);
  GetParamBool("StaticUtilBroken", staticUntilBroken);
  // An object that is static until broken ignores the record's mass and friction; the fixed values
  // replace them. Fragments have their own mass and friction, read below in both cases.
  if (staticUntilBroken) {
    mass = 0.0f;
    friction = 1.0f;
  } else {
    GetParamFloat("Mass", mass);
    GetParamFloat("Friction", friction);
  }
  GetParamFloat("DestructionSpeed", destructionSpeedKmh);
  GetParamUInt("FragmentsDuration", fragmentsDurationMs);
  GetParamUInt("BlinkingDuration", blinkingDurationMs);
  GetParamFloat("TransferLinVelocity", transferLinVelocity);
  GetParamFloat("FragmentsMass", fragmentsMass);
  GetParamFloat("FragmentsFriction", fragmentsFriction);
  GetParamString("Model", model);
  GetParamString("ShapeDefName", shapeDefName);
  uint32_t material = 0;
  GetParamUInt("CollisionMaterial", material);
  collisionMaterial = CollisionMaterialOf(material);
  GetParamString("BreakSound", breakSound);
  // Cleared so that a repeated Init does not double the list. An effect whose name is missing or
  // empty is left out, so the list may be shorter than the table of parameter names.
  destructionEffects.clear();
  if (GetLevelSettings().carEffects) {
    for (const auto& names : kEffectParams) {
      Effect effect;
      if (GetParamString(names[0], effect.name) && !effect.name.IsEmpty()) {
        GetParamVec3(names[1], effect.offset);
        destructionEffects.push_back(effect);
      }
    }
  }
  GetParamFloat("Explosion", explosion);
  GetParamString("PlayerCarEffect", playerCarEffect);
  GetParamString("PlayerCarEffectAttachNode", playerCarEffectAttachNode);
  GetParamBool("OverrideDamage", overrideDamage);
  GetParamInt("Damage", damage);
  // The record gives a percentage and the field holds a fraction: 40 becomes 0.4. The division
  // happens only when the parameter was read, so a default is taken as a fraction already.
  if (GetParamFloat("SlowSpeedPercent", slowSpeed)) slowSpeed /= 100.0f;
  GetParamFloat("BreakableNitroGain", nitroGain);
  useMultiMaterials = false;
  GetParamBool("UseMultiMaterials", useMultiMaterials);
  ReadMaterialsParam(*this, materials, "Materials", useMultiMaterials ? 1 : 0);
  scripts_ = MakeEntityScripts(this);
}

// Starts the definition's own script. Breakable::Break comes here unless the entity overrides the
// script.
void BreakableDef::CallOnBreak() {
  if (scripts_ != nullptr) scripts_->Start(kovo::String("OnBreak"));
}

// Breakable --------------------------------------------------------------------------------------------

Breakable::Breakable(const orlet::RecordClass* recordClass) : Deco(recordClass) {}

Breakable::~Breakable() { ReleaseAll(); }

uint32_t Breakable::GetFrameCounter() {
  const Game* game = Game::Get();
  return game != nullptr ? game->GetStepCount() : g_fallbackFrameCounter;
}

void Breakable::SetFallbackFrameCounter(uint32_t frame) { g_fallbackFrameCounter = frame; }

void Breakable::Init() {
  // The record entity's Init only: the model comes from the definition at Start.
  AutoActivatedEntity::Init();
  if (!GetLevelSettings().breakables) return;
  SetUpdateEnabled(true);
  SetRenderEnabled(true);
  SetVisible(false);
}

// Each body leaves the world before it is destroyed, and goes before the shape it was created
// from. The pointers and lists of handles are reset at the end, so a second call finds nothing
// left to destroy.
void Breakable::ReleaseBodies() {
  if (factory_ != nullptr) {
    if (wholeBody_ != nullptr) {
      RemoveFromWorld(wholeBody_);
      factory_->DestroyRigidBody(wholeBody_);
    }
    if (wholeShape_ != nullptr) factory_->DestroyShape(wholeShape_);
    for (PhysicsRigidBody* body : fragmentBodies_) {
      RemoveFromWorld(body);
      factory_->DestroyRigidBody(body);
    }
    for (PhysicsShape* shape : fragmentShapes_) factory_->DestroyShape(shape);
  }
  wholeBody_ = nullptr;
  wholeShape_ = nullptr;
  wholeBodyInWorld_ = false;
  fragmentBodies_.clear();
  fragmentShapes_.clear();
  fragmentsInWorld_ = false;
}

void Breakable::ReleaseAll() {
  ReleaseBodies();
  // The manager that handed out the shape definition gets it back, if it still exists; the
  // destructor comes through here too.
  if (shapeDef_ != nullptr && ShapeDefMgr::GetInstance() != nullptr) ShapeDefMgr::GetInstance()->Release(shapeDef_);
  shapeDef_ = nullptr;
  for (DestructionParticles& particles : destructionParticles_) {
    // Dropping the pointer here need not end the system, since ownership is shared; switching it
    // off first keeps any remaining owner from showing it.
    particles.system->SetEmitting(false);
    particles.system->SetUpdated(false);
    particles.system->SetRendered(false);
  }
  destructionParticles_.clear();
  if (carEffect_ != nullptr) {
    carEffect_->SetEmitting(false);
    carEffect_->SetUpdated(false);
    carEffect_->SetRendered(false);
  }
  carEffect_.reset();
  carEffectNode_ = nullptr;
  // The node lists and the centre of mass node point into the model, so they are forgotten before
  // the model is released.
  fragmentNodes_.clear();
  fragmentIndices_.clear();
  hideNodes_.clear();
  showNodes_.clear();
  centreOfMassNode_ = nullptr;
  model_.Release();
}

void Breakable::Start() {
  if (!GetLevelSettings().breakables) return;
  AutoActivatedEntity::Start();
  // The lookup is done once, even when it fails: a later Start keeps the result, null included.
  if (!definitionResolved_) {
    definitionResolved_ = true;
    orlet::Path path;
    orlet::Database* database = orlet::Database::GetInstance();
    if (GetParamPath("Def", path) && database != nullptr) {
      definition_ = kovo::TypeCast<BreakableDef>(database->FindEntityByPath(path));
    }
  }
  // A template resolves its definition and then goes quiet, with no model, body or effects built
  // by this Start.
  if (template_) {
    SetUpdateEnabled(false);
    SetRenderEnabled(false);
    return;
  }
  // A repeated Start (an entity set restarts its members on every move) rebuilds from scratch.
  ReleaseAll();
  breakRequested_ = false;
  broken_ = false;
  breakingShown_ = false;
  particlesStarted_ = false;
  impactVelocity_ = Vec3();
  breaker_ = nullptr;
  boundsMin_ = Vec3(-1.0f, -1.0f, -1.0f);
  boundsMax_ = Vec3(1.0f, 1.0f, 1.0f);
  // Without a definition the object keeps the default bounds of -1 to 1 and gets no body, and the
  // steps below, activation radius included, are skipped.
  if (definition_ == nullptr) return;
  const BreakableDef& def = *definition_;
  // Kept squared so that OnContact can compare squared speeds without a root. 36 km/h is 10 m/s,
  // which gives 100.
  threshold_ = (def.destructionSpeedKmh / kKmhPerMs) * (def.destructionSpeedKmh / kKmhPerMs);

  kovo::scene::Model* model = model_.Create(def.model) ? model_.Get() : nullptr;
  if (model != nullptr) {
    model->applyAtRender = kRenderModeSampleAtRender;
    model_.PlaceRoot(*this);
    ApplyMaterials(model, def.materials);
    kovo::String texAnimation;
    if (FindParam("TexAnimation") != nullptr && def.GetParamString("TexAnimation", texAnimation) &&
        !texAnimation.IsEmpty()) {
      model_.SetTexAnimation(texAnimation);
    }
    if (FindParam("OverrideLODs") != nullptr) model_.ReadLodParameters(def);
    if (model_.overrideLods) {
      for (int32_t level = 1; level <= 4; ++level) model->SetLodThreshold(level, model_.lodScreenSizes[level - 1]);
    }
    const int32_t nodeCount = static_cast<int32_t>(model->GetNodeCount());
    char name[32];
    for (int32_t i = 0; i < nodeCount; ++i) {
      std::snprintf(name, sizeof(name), kFragmentFormat, i);
      const int32_t index = model->FindNodeIndex(kovo::String(name));
      // Node 0 is the root and never counts as a fragment; a negative index means no such node.
      // Numbers may have gaps: with only 0 and 2 present, fragmentIndices_ holds {0, 2}, and Break
      // builds the second node's shape name from 2, not from its place in the list.
      if (index > 0) {
        fragmentNodes_.push_back(model->GetNode(index));
        fragmentIndices_.push_back(i);
      }
    }
    for (int32_t i = 0; i < nodeCount; ++i) {
      kovo::scene::Node* node = model->GetNode(i);
      const kovo::String& nodeName = node->GetRecord() != nullptr ? node->GetRecord()->name : kovo::String();
      if (ContainsNoCase(nodeName, kHideOnBreak)) hideNodes_.push_back(node);
      if (ContainsNoCase(nodeName, kShowOnBreak)) showNodes_.push_back(node);
    }
    centreOfMassNode_ = model->FindNode(kovo::String(kCentreOfMassNode));
    // The parts meant for the broken state stay hidden until Break swaps them with hideNodes_.
    for (kovo::scene::Node* node : showNodes_) SetNodeShown(node, false);
  }

  ShapeDefMgr* shapeDefs = ShapeDefMgr::GetInstance();
  shapeDef_ = shapeDefs != nullptr && !def.shapeDefName.IsEmpty() ? shapeDefs->Get(def.shapeDefName) : nullptr;
  GameLevel* level = GameLevel::GetCurrent();
  factory_ = level != nullptr ? level->GetPhysicsFactory() : nullptr;
  if (shapeDef_ != nullptr && factory_ != nullptr) {
    Vec3 comPosition;
    Quaternion comRotation;
    // With a centre of mass node, the whole shapes are moved into that node's frame; without one
    // they stay as defined.
    if (centreOfMassNode_ != nullptr) {
      comPosition = centreOfMassNode_->GetPosition();
      comRotation = centreOfMassNode_->GetRotation();
    }
    std::shared_ptr<ShapeDef> whole = ShapesInNodeFrame(*shapeDef_, kovo::String(kWholeShapePrefix), false, {},
                                                        comPosition, comRotation, centreOfMassNode_ != nullptr);
    if (whole->GetShapeCount() > 0) {
      // The bounds come from a fresh copy of the shapes, because those in whole may already have
      // been moved into the centre of mass node's frame.
      std::shared_ptr<ShapeDef> bounds;
      ShapeDef::CopyShapesWithPrefix(bounds, *shapeDef_, kovo::String(kWholeShapePrefix));
      boundsMin_ = bounds->GetBounds().min;
      boundsMax_ = bounds->GetBounds().max;
      wholeShape_ = factory_->CreateShape(whole.get(), def.collisionMaterial);
      wholeBody_ = factory_->CreateRigidBody(wholeShape_);
      if (centreOfMassNode_ != nullptr) wholeBody_->SetCenterOfMassOffset(comPosition);
      wholeBody_->SetMotionType(def.staticUntilBroken ? PhysicsRigidBody::kStatic : PhysicsRigidBody::kDynamic);
      wholeBody_->SetCollisionFilter(kWholeGroup, kWholeMask);
      wholeBody_->SetFriction(def.friction);
      if (!def.staticUntilBroken) wholeBody_->SetMass(def.mass);
      // OnContact casts a body's user data straight back to GameEntity*, so exactly that pointer
      // type has to be stored, not a Breakable*.
      wholeBody_->SetUserData(static_cast<GameEntity*>(this));
      wholeBody_->SetTransform(GetPosition(), GetRotation());
      // Update copies the body's pose to the model only while the body is awake, so the model
      // rests where it was placed until something wakes the body.
      wholeBody_->SetAwake(false);
      // A disabled object keeps its body outside the world; SetEnabled(true) adds it later.
      // wholeBodyInWorld_ records which of the two holds.
      if (HasFlag(FlagEnabled) && level->GetPhysicsWorld() != nullptr) {
        level->GetPhysicsWorld()->AddObject(wholeBody_);
        wholeBodyInWorld_ = true;
      }
    }
  }

  ps::ParticleMgr* particles = ps::ParticleMgr::GetInstance();
  if (GetLevelSettings().carEffects && particles != nullptr) {
    for (const BreakableDef::Effect& effect : def.destructionEffects) {
      std::shared_ptr<ps::ParticleSystem> system = particles->Create(effect.name);
      // An effect that cannot be created is skipped. The others are set up now but do not emit
      // until the first Update that finds the object broken.
      if (system == nullptr) continue;
      system->SetUpdated(true);
      system->SetRendered(true);
      system->Reset();
      system->SetEmitting(false);
      destructionParticles_.push_back({system, effect.offset});
    }
    if (!def.playerCarEffect.IsEmpty()) {
      carEffect_ = particles->Create(def.playerCarEffect);
      if (carEffect_ != nullptr) {
        carEffect_->Reset();
        carEffect_->SetEmitting(false);
      }
    }
  }
  overrideScript_ = false;
  GetParamBool("OverrideScript", overrideScript_);
  // Compiled once: a restart keeps the entity's functions (and any running "OnBreak").
  if (scripts_ == nullptr) scripts_ = MakeEntityScripts(this);
  UpdateActivationRadius();
}

void Breakable::UpdateActivationRadius() {
  // The radius is half the diagonal of a cube whose edge is the mean of the three extents. The
  // default bounds give an edge of 2 and a radius of about 1.73.
  const Vec3 extent = boundsMax_ - boundsMin_;
  const float e = (extent.x + extent.y + extent.z) / 3.0f;
  SetActivationRadius(0.5f * std::sqrt(e * e + 2.0f * e * e));
}

void Breakable::SetEnabled(bool enabled) {
  // The old flag is compared here, so the base class, which takes the new state, must be called
  // last. Asking for the state already held leaves the body alone.
  if (enabled != HasFlag(FlagEnabled) && wholeBody_ != nullptr) {
    if (enabled && !wholeBodyInWorld_) {
      GameLevel* level = GameLevel::GetCurrent();
      if (level != nullptr && level->GetPhysicsWorld() != nullptr) {
        wholeBody_->SetTransform(GetPosition(), GetRotation());
        level->GetPhysicsWorld()->AddObject(wholeBody_);
        wholeBodyInWorld_ = true;
      }
    } else if (!enabled && wholeBodyInWorld_) {
      RemoveFromWorld(wholeBody_);
      wholeBodyInWorld_ = false;
    }
  }
  Deco::SetEnabled(enabled);
}

void Breakable::SetPosition(const Vec3& position) {
  // Only the whole body follows the entity; fragment bodies keep their own course once the object
  // is broken.
  if (wholeBody_ != nullptr) wholeBody_->SetTransform(position, GetRotation());
  Deco::SetPosition(position);
}

// Drops all bodies whatever the value. The model, its nodes and the shape definition stay.
void Breakable::OnActivationHook(int32_t value) {
  (void)value;
  if (wholeBodyInWorld_) RemoveFromWorld(wholeBody_);
  wholeBodyInWorld_ = false;
  ReleaseBodies();
}

void Breakable::SetNodeShown(kovo::scene::Node* node, bool shown) {
  kovo::scene::Model* model = model_.Get();
  if (model == nullptr || node == nullptr) return;
  // A node with a mesh slot is switched by that slot's flag, which leaves its scale alone. A node
  // without one is shrunk instead, and showing it sets the scale to 1 whatever it was before.
  for (size_t i = 0; i < model->GetMeshSlotCount(); ++i) {
    kovo::scene::MeshSlot* slot = model->GetMeshSlot(i);
    if (slot->GetNode() == node) {
      slot->visible = shown ? 1 : 0;
      return;
    }
  }
  node->SetScale(shown ? Vec3(1.0f, 1.0f, 1.0f) : Vec3(kHiddenNodeScale, kHiddenNodeScale, kHiddenNodeScale));
}

// Anything about to use the breaker as a car should ask here and not read breaker_. Without a race
// manager the breaker is forgotten as well, and it stays forgotten.
GameEntity* Breakable::GetLiveBreaker() {
  if (breaker_ == nullptr) return nullptr;
  RaceManagerLink* race = RaceManagerLink::Get();
  // Traffic cars die as their chunks fall behind: a breaker no longer listed is forgotten.
  if (race == nullptr || !race->IsLiveCar(breaker_)) breaker_ = nullptr;
  return breaker_;
}

int64_t Breakable::TimeSinceBreak() const { return GameEntity::GetGameTimeMs() - breakTimeMs_; }

// Once broken, the object collides only while its fragments last, not while they blink. With a
// fragment time of 2000 ms, it still collides at 2000 and no longer at 2001.
bool Breakable::ShouldCollide(const PhysicsObject* own) const {
  (void)own;
  if (!broken_) return true;
  const uint32_t fragmentsMs = definition_ != nullptr ? definition_->fragmentsDurationMs : 0;
  return TimeSinceBreak() <= static_cast<int64_t>(fragmentsMs);
}

// Only notes the hit. Break destroys the very body this contact is reported for, so it has to wait
// for Update. Between the request and the break further contacts return false, and the first hit's
// velocity and breaker are kept.
bool Breakable::OnContact(PhysicsObject* own, PhysicsObject* other) {
  (void)own;
  if (broken_) return true;
  if (breakRequested_) return false;
  if (other == nullptr || other->GetKind() != PhysicsObject::kRigidBody) return true;
  Vec3 difference = static_cast<PhysicsRigidBody*>(other)->GetLinearVelocity();
  if (wholeBody_ != nullptr) difference = difference - wholeBody_->GetLinearVelocity();
  // What counts is the speed relative to this object, and it must exceed the limit. With a
  // threshold of 100, a difference of (6, 8, 0) gives exactly 100 and does not break it; (8, 7, 0)
  // gives 113 and does.
  if (kovo::math::Dot(difference, difference) > threshold_) {
    breakRequested_ = true;
    impactVelocity_ = difference;
    // This may be null when the other body carries no user data; the object then breaks without a
    // breaker.
    breaker_ = static_cast<GameEntity*>(other->GetUserData());
  }
  return true;
}

void Breakable::Break() {
  const BreakableDef* def = definition_;
  broken_ = true;
  breakingShown_ = true;
  breakTimeMs_ = GameEntity::GetGameTimeMs();
  if (factory_ != nullptr) {
    if (wholeBody_ != nullptr) {
      RemoveFromWorld(wholeBody_);
      factory_->DestroyRigidBody(wholeBody_);
    }
    if (wholeShape_ != nullptr) factory_->DestroyShape(wholeShape_);
  }
  // Cleared so that ReleaseBodies, which runs when the blinking ends, does not destroy the body
  // and shape a second time.
  wholeBody_ = nullptr;
  wholeShape_ = nullptr;
  wholeBodyInWorld_ = false;
  for (kovo::scene::Node* node : hideNodes_) SetNodeShown(node, false);
  for (kovo::scene::Node* node : showNodes_) SetNodeShown(node, true);

  GameLevel* level = GameLevel::GetCurrent();
  kovo::physics::PhysicsWorld* world = level != nullptr ? level->GetPhysicsWorld() : nullptr;
  if (def != nullptr && shapeDef_ != nullptr && factory_ != nullptr && world != nullptr) {
    char name[32];
    for (size_t i = 0; i < fragmentNodes_.size(); ++i) {
      kovo::scene::Node* node = fragmentNodes_[i];
      std::snprintf(name, sizeof(name), kFragmentFormat, fragmentIndices_[i]);
      std::shared_ptr<ShapeDef> shapes = ShapesInNodeFrame(*shapeDef_, kovo::String(name), true, name,
                                                           node->GetPosition(), node->GetRotation(), true);
      // A fragment node without shapes of its own gets no body and is left where the model has it.
      if (shapes->GetShapeCount() == 0) continue;
      PhysicsShape* shape = factory_->CreateShape(shapes.get(), def->collisionMaterial);
      PhysicsRigidBody* body = factory_->CreateRigidBody(shape);
      body->SetMotionType(PhysicsRigidBody::kDynamic);
      body->SetCollisionFilter(kFragmentGroup, kFragmentMask);
      body->SetMass(def->fragmentsMass);
      body->SetFriction(def->fragmentsFriction);
      body->SetUserData(static_cast<GameEntity*>(this));
      // The shapes were moved into the node's frame above, so the body takes the node's world pose
      // and the fragment starts exactly where it was drawn.
      body->SetTransform(node->GetWorldPosition(), node->GetWorldRotation());
      // Every fragment starts with the same share of the impact velocity: a hit of (10, 0, 0) with
      // a factor of 0.5 gives (5, 0, 0).
      body->SetLinearVelocity(impactVelocity_ * def->transferLinVelocity);
      world->AddObject(body);
      body->SetAwake(true);
      // The body drives the node from now on.
      node->flags |= kovo::scene::Node::kNotAnimatedFlag;
      fragmentBodies_.push_back(body);
      fragmentShapes_.push_back(shape);
      fragmentNodeOfBody_.push_back(node);
      fragmentsInWorld_ = true;
    }
  }
  // Without a definition the break ends here: the nodes are swapped, but no car, sound or script
  // is told.
  if (def == nullptr) return;
  if (GameEntity* car = GetLiveBreaker()) RacerOnBreak(car, *def);
  if (!def->breakSound.IsEmpty()) {
    if (EntitySoundLink* sound = EntitySoundLink::Get()) sound->Play(def->breakSound, GetPosition(), 0);
  }
  // Just one "OnBreak" is started, the entity's own or the definition's. If the entity overrides
  // but has no scripts, none runs.
  if (overrideScript_) {
    if (scripts_ != nullptr) scripts_->Start(kovo::String("OnBreak"));
  } else {
    definition_->CallOnBreak();
  }
}

void Breakable::Update() {
  if (!GetLevelSettings().breakables) return;
  // Break comes before the rest of the step, so new fragments are already handled in this same
  // Update.
  if (breakRequested_ && !broken_) Break();
  kovo::scene::Model* model = model_.Get();
  const BreakableDef* def = definition_;
  if (def != nullptr && !def->staticUntilBroken && wholeBody_ != nullptr && wholeBody_->IsAwake() && model != nullptr) {
    if (kovo::scene::Node* root = model->GetNode(0)) root->SetPositionRotation(wholeBody_->GetPosition(), wholeBody_->GetRotation());
  }
  if (!broken_) return;
  for (size_t i = 0; i < fragmentBodies_.size(); ++i) {
    PhysicsRigidBody* body = fragmentBodies_[i];
    // A sleeping fragment has stopped moving, so its node keeps the last pose written.
    if (!body->IsAwake()) continue;
    kovo::scene::Node* node = fragmentNodeOfBody_[i];
    // The body's world pose, in the node's parent frame.
    kovo::scene::Node* parent = node->GetParent();
    Vec3 position = body->GetPosition();
    Quaternion rotation = body->GetRotation();
    // With an unrotated parent at (10, 0, 0), a body at (12, 0, 1) puts the node at (2, 0, 1). A
    // node without a parent takes the world pose as it is.
    if (parent != nullptr) {
      const Quaternion inverse = Quaternion::Conjugate(parent->GetWorldRotation());
      position = Quaternion::Rotate(inverse, position - parent->GetWorldPosition());
      rotation = Quaternion::Multiply(inverse, rotation);
    }
    node->SetPositionRotation(position, rotation);
  }
  const int64_t since = TimeSinceBreak();
  const uint32_t fragmentsMs = def != nullptr ? def->fragmentsDurationMs : 0;
  const uint32_t blinkingMs = def != nullptr ? def->blinkingDurationMs : 0;
  // The sum is made in 64 bits, since two large 32-bit durations could wrap round. With 2000 ms of
  // fragments and 1000 ms of blinking, the object goes at the first Update past 3000 ms.
  if (since > static_cast<int64_t>(fragmentsMs) + static_cast<int64_t>(blinkingMs)) {
    // The bodies go first; SetEnabled(false) then finds no whole body and changes only the
    // entity's own state.
    ReleaseBodies();
    SetEnabled(false);
    SetVisible(false);
    SetUpdateEnabled(false);
    SetRenderEnabled(false);
    return;
  }
  GameEntity* car = GetLiveBreaker();
  if (car != nullptr && def != nullptr) RacerWhileBroken(car, *def, carEffect_.get());
  // Effects start once per break, placed by the car as it is at that moment. Systems without a
  // looping emitter are not started here; later Updates stop those that have finished.
  if (!particlesStarted_) {
    particlesStarted_ = true;
    for (DestructionParticles& particles : destructionParticles_) {
      if (!HasLoopingEmitter(*particles.system)) continue;
      PlaceDestructionParticles(*particles.system, car);
      particles.system->Reset();
      particles.system->SetEmitting(true);
    }
  } else {
    for (DestructionParticles& particles : destructionParticles_) {
      if (particles.system->IsEmitting() && particles.system->IsFinished()) particles.system->SetEmitting(false);
    }
  }
}

void Breakable::PlaceDestructionParticles(ps::ParticleSystem& system, GameEntity* car) {
  PhysicsRigidBody* body = car != nullptr ? RacerBody(car) : nullptr;
  // Without a car body the effect takes the breaker's pose. If GetLiveBreaker has just forgotten
  // the breaker, the system stays where it was.
  if (body == nullptr) {
    if (breaker_ != nullptr) system.SetPositionRotation(breaker_->GetPosition(), breaker_->GetRotation());
    return;
  }
  const Vec3 velocity = body->GetLinearVelocity();
  // One unit along the car's negative y axis, turned by the car's rotation: an unrotated car at
  // (5, 5, 0) gives (5, 4, 0).
  const Vec3 position = car->GetPosition() + Quaternion::Rotate(car->GetRotation(), Vec3(0.0f, -1.0f, 0.0f));
  system.SetPosition(position);
  system.SetVelocity(velocity);
  const float speed = velocity.Length();
  // At rest there is no direction to align with, so the system keeps its rotation and takes only
  // position and velocity.
  if (speed <= 0.0f) return;
  // Second axis along the motion: x = normalise(up x f), third axis f x x, f = -v normalised.
  const Vec3 f = velocity * (-1.0f / speed);
  Vec3 x = kovo::math::Cross(Vec3(0.0f, 0.0f, 1.0f), f);
  // Motion straight up or down is parallel to the up vector and makes the cross product zero; the
  // rotation is then left alone rather than divided by zero.
  if (x.Length() <= 0.0f) return;
  x = x * (1.0f / x.Length());
  const Vec3 z = kovo::math::Cross(f, x);
  const float basis[9] = {x.x, x.y, x.z, f.x, f.y, f.z, z.x, z.y, z.z};
  system.SetRotation(Quaternion::FromMatrix(basis));
}

bool Breakable::HasLoopingEmitter(const ps::ParticleSystem& system) { return system.HasLoopingEmitter(); }

void Breakable::Render() {
  if (!GetLevelSettings().breakables || showNodes_.empty()) return;
  const uint32_t fragmentsMs = definition_ != nullptr ? definition_->fragmentsDurationMs : 0;
  // Blinking begins when the fragment time is over and follows bit 1 of the counter, two frames
  // drawn and two skipped: 4 and 5 are drawn, 6 and 7 return here.
  if (broken_ && TimeSinceBreak() > static_cast<int64_t>(fragmentsMs) && (GetFrameCounter() & 2u) != 0) return;
  Deco::Render();
}
