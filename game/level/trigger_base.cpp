/*
 * Keeps a collision volume per trigger and turns raw physics contacts into enter and exit events.
 * OnContact only marks a partner as touched; Update then compares that mark with the partner's
 * last known state, queues the differences and runs OnEnter or OnExit. Contacts must therefore be
 * reported between two updates, since an update without a new contact counts as leaving. A list of
 * live triggers shared by the whole program lets ReleasePartner reach each of them when an entity
 * goes away. The derived classes choose a client mask and what the events do.
 */
#include "game/level/trigger_base.h"

#include <algorithm>
#include <cmath>

#include "engine/ext/physics_object.h"
#include "engine/ext/physics_world.h"
#include "engine/ext/shape_def.h"
#include "game/level/game_level.h"
#include "game/level/script_host.h"

namespace {

// The triggers that exist, so that a destroyed partner can leave all of them.
std::vector<TriggerBase*>& LiveTriggers() {
  // Created on first use, so the list exists before the first trigger's constructor adds itself.
  // Each trigger is in it from construction until its destructor starts.
  static std::vector<TriggerBase*> triggers;
  return triggers;
}

kovo::physics::PhysicsFactory* LevelFactory() {
  GameLevel* level = GameLevel::GetCurrent();
  return level != nullptr ? level->GetPhysicsFactory() : nullptr;
}

kovo::physics::PhysicsWorld* LevelWorld() {
  GameLevel* level = GameLevel::GetCurrent();
  return level != nullptr ? level->GetPhysicsWorld() : nullptr;
}

// A definition of one primitive sized from the entity's scale; null for kinds other than the four.
std::unique_ptr<kovo::physics::ShapeDef> BuildShapeDef(uint32_t kind, const kovo::math::Vec3& scale) {
  using kovo::physics::ShapeDef;
  auto def = std::make_unique<ShapeDef>();
  // The sphere follows the largest of the three axes, while capsule and cylinder take their radius
  // from x and y and their height from z. A scale of (2, 4, 6) gives a sphere of radius 3, or a
  // capsule or cylinder of radius 2 and height 6.
  const float largest = std::max({scale.x, scale.y, scale.z});
  const float across = std::max(scale.x, scale.y);
  switch (kind) {
    case TriggerBase::kShapeBox: {
      ShapeDef::Box box;
      box.width = scale.x;
      box.length = scale.y;
      box.height = scale.z;
      def->AddShape(box);
      break;
    }
    case TriggerBase::kShapeSphere: {
      ShapeDef::Sphere sphere;
      sphere.radius = largest * 0.5f;
      def->AddShape(sphere);
      break;
    }
    case TriggerBase::kShapeCapsule: {
      ShapeDef::Capsule capsule;
      capsule.radius = across * 0.5f;
      capsule.height = scale.z;
      def->AddShape(capsule);
      break;
    }
    case TriggerBase::kShapeCylinder: {
      ShapeDef::Cylinder cylinder;
      cylinder.radius = across * 0.5f;
      cylinder.height = scale.z;
      def->AddShape(cylinder);
      break;
    }
    default:
      return nullptr;
  }
  def->UpdateBounds();
  return def;
}

}  // namespace

TriggerBase::TriggerBase(const orlet::RecordClass* recordClass) : AutoActivatedEntity(recordClass) {
  contacts_.reserve(16);
  LiveTriggers().push_back(this);
}

TriggerBase::~TriggerBase() {
  std::vector<TriggerBase*>& live = LiveTriggers();
  // Leaves the list before the volume goes, so ReleasePartner can no longer find a trigger that is
  // being torn down.
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
  DestroyVolume();
}

void TriggerBase::DestroyVolume() {
  if (volume_ != nullptr) {
    // The object has to leave the world before the factory destroys it, or the world would keep a
    // dangling pointer. The shape is destroyed last because the object was created from it.
    if (inWorld_ && volume_->GetWorld() != nullptr) volume_->GetWorld()->RemoveObject(volume_);
    inWorld_ = false;
  }
  kovo::physics::PhysicsFactory* factory = LevelFactory();
  if (factory != nullptr) {
    if (volume_ != nullptr) factory->DestroyCollisionObject(volume_);
    if (shape_ != nullptr) factory->DestroyShape(shape_);
  }
  volume_ = nullptr;
  shape_ = nullptr;
}

void TriggerBase::Init() {
  AutoActivatedEntity::Init();
  uint32_t shape = kShapeBox;
  GetParamUInt("Shape", shape);
  CreateVolume(shape, GetScale());
  // Runs after CreateVolume, which puts the volume in the world if the entity is already enabled;
  // this takes it out again, so a trigger starts disabled.
  SetEnabled(false);
}

bool TriggerBase::CreateVolume(uint32_t shapeKind, const kovo::math::Vec3& scale) {
  // Any earlier volume is destroyed first, so calling this again replaces the volume. If building
  // then fails, the trigger is left without one.
  DestroyVolume();
  kovo::physics::PhysicsFactory* factory = LevelFactory();
  std::unique_ptr<kovo::physics::ShapeDef> built;
  kovo::physics::ShapeDef* named = nullptr;
  const kovo::physics::ShapeDef* def = nullptr;
  if (shapeKind == kShapeNamed) {
    kovo::String name;
    kovo::physics::ShapeDefMgr* manager = kovo::physics::ShapeDefMgr::GetInstance();
    if (GetParamString("ShapeDefName", name) && manager != nullptr) named = manager->Get(name);
    def = named;
  } else {
    built = BuildShapeDef(shapeKind, scale);
    def = built.get();
  }
  if (def != nullptr && def->GetShapeCount() > 0 && factory != nullptr) {
    shape_ = factory->CreateShape(def, -1);
    const kovo::physics::Bounds& bounds = def->GetBounds();
    // Half the diagonal of the bounds, the radius of a sphere that encloses them. Bounds of 2 by 4
    // by 4 have a diagonal of 6 and give a radius of 3.
    SetActivationRadius(0.5f * (bounds.max - bounds.min).Length());
  }
  // Get is paired with this Release, which waits until the shape and the bounds have been taken
  // from the definition. A definition built from the scale belongs to the unique_ptr and is not
  // released here.
  if (named != nullptr) kovo::physics::ShapeDefMgr::GetInstance()->Release(named);
  if (shape_ != nullptr) {
    volume_ = factory->CreateCollisionObject(shape_);
    if (volume_ != nullptr) {
      volume_->SetCollisionFilter(kVolumeGroup, kVolumeMask);
      volume_->SetUserData(static_cast<GameEntity*>(this));
      volume_->SetTransform(GetPosition(), GetRotation());
    } else {
      // A shape without an object is of no use, so both are dropped: after this function volume_
      // and shape_ are either both set or both null.
      factory->DestroyShape(shape_);
      shape_ = nullptr;
    }
  }
  // A trigger that is already enabled gets its new volume into the world here, because
  // SetEnabled(true) would return early on the unchanged flag.
  if (volume_ != nullptr && HasFlag(FlagEnabled)) {
    if (kovo::physics::PhysicsWorld* world = LevelWorld()) {
      world->AddObject(volume_);
      inWorld_ = true;
    }
  }
  return volume_ != nullptr;
}

void TriggerBase::SetEnabled(bool enabled) {
  if (HasFlag(FlagEnabled) == enabled) return;
  GameEntity::SetEnabled(enabled);
  if (volume_ == nullptr) return;
  // inWorld_ records whether this trigger added its volume, which prevents a second add and a
  // removal without an add.
  if (enabled && !inWorld_) {
    if (kovo::physics::PhysicsWorld* world = LevelWorld()) {
      world->AddObject(volume_);
      inWorld_ = true;
    }
  } else if (!enabled && inWorld_) {
    if (volume_->GetWorld() != nullptr) volume_->GetWorld()->RemoveObject(volume_);
    inWorld_ = false;
  }
}

void TriggerBase::OnTransformChanged(int32_t what) {
  AutoActivatedEntity::OnTransformChanged(what);
  if (volume_ != nullptr) volume_->SetTransform(GetPosition(), GetRotation());
}

void TriggerBase::OnContact(GameEntity* partner, const kovo::physics::PhysicsContactManifold* contact) {
  (void)contact;
  if (partner == nullptr || partner == this) return;
  for (Contact& entry : contacts_) {
    if (entry.partner == partner) {
      // Several contacts with one partner in a step end in the same entry, so they cause a single
      // enter.
      entry.touched = true;
      return;
    }
  }
  contacts_.push_back({partner, false, true});
}

void TriggerBase::Update() {
  pending_.clear();
  for (Contact& entry : contacts_) {
    // Only a change makes an event. A partner touched before updates 1 and 2 but not before update
    // 3 gets its enter in update 1, nothing in update 2 and its exit in update 3.
    if (entry.touched != entry.inside) {
      entry.inside = entry.touched;
      pending_.push_back({entry.partner, entry.inside});
    }
    entry.touched = false;
  }
  // A partner that is neither inside nor touching has had its exit: its entry goes.
  contacts_.erase(std::remove_if(contacts_.begin(), contacts_.end(), [](const Contact& c) { return !c.inside; }),
                  contacts_.end());
  // The events run after the entries are settled; a partner destroyed by an earlier event is
  // taken out of the pending list by ReleasePartner.
  for (size_t i = 0; i < pending_.size(); ++i) {
    // Copied by value and reached by index, since a handler may call ReleasePartner, which sets
    // partners in this list to null while the loop runs. Entries are nulled, not erased, so the
    // positions stay valid.
    const Event event = pending_[i];
    if (event.partner == nullptr) continue;
    if (event.enter) {
      OnEnter(event.partner);
    } else {
      OnExit(event.partner);
    }
  }
  pending_.clear();
}

void TriggerBase::Forget(GameEntity* partner) {
  bool exitDue = false;
  for (Event& event : pending_) {
    if (event.partner != partner) continue;
    // Update has already erased the contact entry of a partner whose exit is queued, so this queue
    // is the only place that still shows the exit is owed.
    exitDue = !event.enter;  // an exit not yet run; an enter not yet run leaves it inside
    event.partner = nullptr;
  }
  for (size_t i = 0; i < contacts_.size(); ++i) {
    if (contacts_[i].partner != partner) continue;
    exitDue = exitDue || contacts_[i].inside;
    contacts_.erase(contacts_.begin() + static_cast<std::ptrdiff_t>(i));
    break;
  }
  // Runs last, when the partner is gone from both lists, so a nested release of the same partner
  // finds nothing and cannot cause a second exit. A partner that was touched but not yet inside is
  // dropped without an exit.
  if (exitDue) OnExit(partner);
}

void TriggerBase::ReleasePartner(GameEntity* partner) {
  if (partner == nullptr) return;
  // A copy: an exit may create or destroy triggers.
  const std::vector<TriggerBase*> triggers = LiveTriggers();
  for (TriggerBase* trigger : triggers) {
    const std::vector<TriggerBase*>& live = LiveTriggers();
    // Each trigger in the copy is looked up in the current list before use, as an earlier exit may
    // have destroyed it. A trigger that is itself the partner is skipped.
    if (trigger == partner || std::find(live.begin(), live.end(), trigger) == live.end()) continue;
    trigger->Forget(partner);
  }
}

// The setting is a choice, not a set of bits: 1 means player and racers and gives mask 3, while 4
// gives mask 8, or 0 where traffic is not allowed. Unknown values give 0, which selects no
// clients.
uint32_t TriggerBase::ClientMaskOf(uint32_t clients, bool trafficAllowed) {
  switch (clients) {
    case 0:
      return kClientPlayer;
    case 1:
      return kClientPlayer | kClientRacers;
    case 2:
      return kClientRacers;
    case 3:
      return kClientCameras;
    case 4:
      return trafficAllowed ? uint32_t{kClientTraffic} : 0u;
    default:
      return 0;
  }
}

TriggerEntity::TriggerEntity(const orlet::RecordClass* recordClass) : TriggerBase(recordClass) {}

TriggerEntity::~TriggerEntity() = default;

void TriggerEntity::Init() {
  TriggerBase::Init();
  // This start value matches no case in ClientMaskOf, so if the read leaves it unchanged the mask
  // becomes 0.
  uint32_t clients = 0xFFFFFFFFu;
  GetParamUInt("TriggerClients", clients);
  SetClientMask(ClientMaskOf(clients, true));
  scripts_ = MakeEntityScripts(this);
  SetEnabled(false);
}

void TriggerEntity::RunScript(const kovo::String& name, GameEntity* partner) {
  // scripts_ is filled at the end of Init and may be null; events are then ignored. Without a
  // script VM the script is still started, just with no other entity set.
  if (scripts_ == nullptr) return;
  GameLevel* level = GameLevel::GetCurrent();
  ScriptHost* host = level != nullptr ? level->GetScriptHost() : nullptr;
  LuaVM* vm = host != nullptr ? host->GetVM() : nullptr;
  // The handler sees the partner as its other entity, only during its event.
  if (vm != nullptr) vm->SetOtherEntity(partner);
  scripts_->Start(name);
  if (vm != nullptr) vm->SetOtherEntity(nullptr);
}

void TriggerEntity::OnEnter(GameEntity* partner) { RunScript("OnEnter", partner); }
void TriggerEntity::OnExit(GameEntity* partner) { RunScript("OnExit", partner); }

void SnapshotTrigger::Init() {
  TriggerBase::Init();
  uint32_t clients = 0xFFFFFFFFu;
  GetParamUInt("TriggerClients", clients);
  // Traffic is refused for this kind of trigger, so a setting of 4 yields an empty mask here.
  SetClientMask(ClientMaskOf(clients, false));
}
