#pragma once

// Invisible volumes that report when chosen kinds of objects enter and leave them. TriggerBase
// owns the volume, a collision object (group 4, mask 10) in the physics world while the trigger
// is enabled, and turns the contacts the level reports into one enter and one exit per partner.
// A partner's entry is dropped once it has left; a partner that is destroyed while inside leaves
// every trigger first, so no trigger ever holds a destroyed partner.

#include <cstdint>
#include <memory>
#include <vector>

#include "game/level/auto_activated_entity.h"

namespace kovo::physics {
class PhysicsCollisionObject;
class PhysicsShape;
struct PhysicsContactManifold;
}  // namespace kovo::physics

class ScriptComponent;

class TriggerBase : public AutoActivatedEntity {
 public:
  KOVO_TYPE(TriggerBase, AutoActivatedEntity)

  // Volume kinds of "Shape".
  enum ShapeKind : uint32_t { kShapeBox = 0, kShapeSphere = 1, kShapeCapsule = 2, kShapeCylinder = 3, kShapeNamed = 4 };
  // Client mask bits: which partners count.
  enum ClientBits : uint32_t { kClientPlayer = 1, kClientRacers = 2, kClientCameras = 4, kClientTraffic = 8 };
  static constexpr uint16_t kVolumeGroup = 4;
  static constexpr uint16_t kVolumeMask = 10;

  struct Contact {
    GameEntity* partner = nullptr;
    bool inside = false;   // inside at the last update
    bool touched = false;  // a contact was reported since the last update
  };

  explicit TriggerBase(const orlet::RecordClass* recordClass);
  ~TriggerBase() override;

  void Init() override;
  void SetEnabled(bool enabled) override;
  // Enter and exit events; the GameEntity update does not run.
  void Update() override;
  void OnTransformChanged(int32_t what) override;
  void UpdateActivationRadius() override {}

  virtual void OnEnter(GameEntity* partner) = 0;
  virtual void OnExit(GameEntity* partner) = 0;

  // A contact of partner with the volume in this frame's physics step.
  void OnContact(GameEntity* partner, const kovo::physics::PhysicsContactManifold* contact);
  uint32_t GetClientMask() const { return clientMask_; }
  void SetClientMask(uint32_t mask) { clientMask_ = mask; }
  // Builds the volume of a shape kind from scale (a named one from "ShapeDefName"); false, with
  // no volume, for an unknown kind or a definition that does not load or has no shapes.
  bool CreateVolume(uint32_t shapeKind, const kovo::math::Vec3& scale);

  // Takes the volume out of the world and destroys it with its shape.
  void DestroyVolume();

  kovo::physics::PhysicsCollisionObject* GetVolume() const { return volume_; }
  kovo::physics::PhysicsShape* GetVolumeShape() const { return shape_; }
  bool IsVolumeInWorld() const { return inWorld_; }
  const std::vector<Contact>& GetContacts() const { return contacts_; }

  // The partner is going away: every trigger it is inside runs its exit now, and every trigger
  // forgets it.
  static void ReleasePartner(GameEntity* partner);
  // The mask of a "TriggerClients" value; traffic (4) only where allowed.
  static uint32_t ClientMaskOf(uint32_t clients, bool trafficAllowed);

 private:
  struct Event {
    GameEntity* partner;
    bool enter;
  };
  void Forget(GameEntity* partner);

  kovo::physics::PhysicsCollisionObject* volume_ = nullptr;
  kovo::physics::PhysicsShape* shape_ = nullptr;
  bool inWorld_ = false;
  std::vector<Contact> contacts_;
  std::vector<Event> pending_;
  uint32_t clientMask_ = 0;
};

// A trigger that runs the "OnEnter" and "OnExit" scripts of its record.
class TriggerEntity : public TriggerBase {
 public:
  KOVO_TYPE(TriggerEntity, TriggerBase)

  explicit TriggerEntity(const orlet::RecordClass* recordClass);
  ~TriggerEntity() override;

  void Init() override;
  void OnEnter(GameEntity* partner) override;
  void OnExit(GameEntity* partner) override;
  kovo::String GetClassName() const override { return kovo::String("triggerBase"); }
  // Null when no script host existed at Init.
  ScriptComponent* GetScriptComponent() override { return scripts_.get(); }

 private:
  void RunScript(const kovo::String& name, GameEntity* partner);

  std::unique_ptr<ScriptComponent> scripts_;
};

// A volume without actions, found by type by other code.
class SnapshotTrigger : public TriggerBase {
 public:
  KOVO_TYPE(SnapshotTrigger, TriggerBase)

  explicit SnapshotTrigger(const orlet::RecordClass* recordClass) : TriggerBase(recordClass) {}
  void Init() override;
  void OnEnter(GameEntity*) override {}
  void OnExit(GameEntity*) override {}
};
