#pragma once

// Roadside objects a car smashes. A breakable is a decoration with one whole body; a car hitting
// it faster than the definition's destruction speed breaks it: the whole body goes, each "Bone<i>"
// node gets a fragment body that flies off with the impact velocity, some nodes hide and others
// show, the car gets its rewards, and the sound, the particles and "OnBreak" run. After the
// fragments' time and a blinking phase the object switches itself off. Placed breakables are
// templates and stay inert; the copies spawned from them come alive. Nothing of this runs while
// the device's breakables option is off.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/interned_string.h"
#include "engine/core/math.h"
#include "game/level/deco.h"

namespace kovo::physics {
class PhysicsFactory;
class PhysicsObject;
class PhysicsRigidBody;
class PhysicsShape;
class ShapeDef;
}  // namespace kovo::physics

namespace kovo::scene {
class Node;
}  // namespace kovo::scene

class ScriptComponent;

// The shared parameters of breakables and their "OnBreak" script.
class BreakableDef : public GameEntity {
 public:
  KOVO_TYPE(BreakableDef, GameEntity)

  struct Effect {
    kovo::String name;
    kovo::math::Vec3 offset;
  };

  explicit BreakableDef(const orlet::RecordClass* recordClass);
  ~BreakableDef() override;

  void Init() override;
  ScriptComponent* GetScriptComponent() override { return scripts_.get(); }
  void CallOnBreak();

  bool breaksOnlyWithNitro = false;
  bool staticUntilBroken = false;
  float mass = 0.0f;
  float friction = 0.0f;
  float destructionSpeedKmh = 0.0f;
  uint32_t fragmentsDurationMs = 0;
  uint32_t blinkingDurationMs = 0;
  float transferLinVelocity = 1.0f;
  float fragmentsMass = 0.0f;
  float fragmentsFriction = 0.0f;
  kovo::String model;
  kovo::String shapeDefName;
  int32_t collisionMaterial = 0;
  kovo::String breakSound;
  // Only with the car-effects option; empty names are left out.
  std::vector<Effect> destructionEffects;
  float explosion = 0.0f;
  kovo::String playerCarEffect;
  kovo::String playerCarEffectAttachNode;
  bool overrideDamage = false;
  int32_t damage = 0;
  float slowSpeed = 0.0f;  // "SlowSpeedPercent" / 100
  float nitroGain = 0.0f;
  bool useMultiMaterials = false;
  MaterialList materials;

 private:
  std::unique_ptr<ScriptComponent> scripts_;
};

class Breakable : public Deco {
 public:
  static ::kovo::TypeId GetStaticTypeId() {
    static uint32_t typeWord = 0;
    return &typeWord;
  }
  bool IsKindOf(::kovo::TypeId id) const override { return id == GetStaticTypeId() || Deco::IsKindOf(id); }
  const char* GetTypeName() const override { return "BreakableEntity"; }
  ::kovo::TypeId GetTypeId() const override { return GetStaticTypeId(); }

  static constexpr const char* kWholeShapePrefix = "Total_COL";
  static constexpr const char* kFragmentFormat = "Bone%d";
  static constexpr const char* kCentreOfMassNode = "Bone_CenterOfMass";
  static constexpr const char* kHideOnBreak = "_HideOnBreak";
  static constexpr const char* kShowOnBreak = "_ShowOnBreak";
  // The scale of a hidden node without a mesh.
  static constexpr float kHiddenNodeScale = 0.0001f;

  explicit Breakable(const orlet::RecordClass* recordClass);
  // Releases every body and shape, the shape definition and the particles (the
  // scripts stay compiled until the breakable goes).
  ~Breakable() override;

  void Init() override;
  // Builds the model, the whole body and the particles; a repeated Start releases what the
  // previous one built first.
  void Start() override;
  void SetEnabled(bool enabled) override;
  void Update() override;
  void SetPosition(const kovo::math::Vec3& position) override;
  void Render() override;
  // Releases every body.
  void OnActivationHook(int32_t value) override;
  void UpdateActivationRadius() override;
  ScriptComponent* GetScriptComponent() override { return scripts_.get(); }

  // The broad-phase rule of the level's collision filter: false once the fragments' time is over.
  bool ShouldCollide(const kovo::physics::PhysicsObject* own) const;
  // The narrow-phase rule for a contact of own with other (a car's body): false while a break is
  // requested (the car passes through); a fast enough contact requests the break.
  bool OnContact(kovo::physics::PhysicsObject* own, kovo::physics::PhysicsObject* other);

  // The game's frame counter (its update steps); while no Game runs, the fallback value.
  static uint32_t GetFrameCounter();
  static void SetFallbackFrameCounter(uint32_t frame);

  bool IsTemplate() const { return template_; }
  void SetTemplate(bool isTemplate) { template_ = isTemplate; }
  bool IsBreakRequested() const { return breakRequested_; }
  bool IsBroken() const { return broken_; }
  BreakableDef* GetDefinition() const { return definition_; }
  kovo::physics::PhysicsRigidBody* GetWholeBody() const { return wholeBody_; }
  bool IsWholeBodyInWorld() const { return wholeBodyInWorld_; }
  const std::vector<kovo::physics::PhysicsRigidBody*>& GetFragmentBodies() const { return fragmentBodies_; }
  const std::vector<kovo::scene::Node*>& GetFragmentNodes() const { return fragmentNodes_; }
  float GetThreshold() const { return threshold_; }
  const kovo::math::Vec3& GetImpactVelocity() const { return impactVelocity_; }
  GameEntity* GetBreaker() const { return breaker_; }
  const kovo::math::Vec3& GetBoundsMin() const { return boundsMin_; }
  const kovo::math::Vec3& GetBoundsMax() const { return boundsMax_; }

 private:
  struct DestructionParticles {
    std::shared_ptr<ps::ParticleSystem> system;
    kovo::math::Vec3 offset;
  };

  void Break();
  void ReleaseBodies();
  void ReleaseAll();
  void SetNodeShown(kovo::scene::Node* node, bool shown);
  // The breaker while it is still a live car, else null (and forgotten).
  GameEntity* GetLiveBreaker();
  int64_t TimeSinceBreak() const;
  void PlaceDestructionParticles(ps::ParticleSystem& system, GameEntity* car);
  static bool HasLoopingEmitter(const ps::ParticleSystem& system);

  BreakableDef* definition_ = nullptr;
  bool definitionResolved_ = false;
  bool template_ = true;
  bool overrideScript_ = false;
  kovo::physics::PhysicsFactory* factory_ = nullptr;
  kovo::physics::PhysicsRigidBody* wholeBody_ = nullptr;
  kovo::physics::PhysicsShape* wholeShape_ = nullptr;
  bool wholeBodyInWorld_ = false;
  kovo::physics::ShapeDef* shapeDef_ = nullptr;
  kovo::math::Vec3 boundsMin_{-1.0f, -1.0f, -1.0f};
  kovo::math::Vec3 boundsMax_{1.0f, 1.0f, 1.0f};
  std::vector<kovo::scene::Node*> fragmentNodes_;
  // The number i of each fragment node's name "Bone<i>".
  std::vector<int32_t> fragmentIndices_;
  std::vector<kovo::scene::Node*> fragmentNodeOfBody_;
  std::vector<kovo::scene::Node*> hideNodes_;
  std::vector<kovo::scene::Node*> showNodes_;
  kovo::scene::Node* centreOfMassNode_ = nullptr;
  std::vector<kovo::physics::PhysicsRigidBody*> fragmentBodies_;
  std::vector<kovo::physics::PhysicsShape*> fragmentShapes_;
  bool fragmentsInWorld_ = false;
  bool breakRequested_ = false;
  bool broken_ = false;
  bool breakingShown_ = false;
  kovo::math::Vec3 impactVelocity_;
  GameEntity* breaker_ = nullptr;
  float threshold_ = 0.0f;
  int64_t breakTimeMs_ = 0;
  std::vector<DestructionParticles> destructionParticles_;
  bool particlesStarted_ = false;
  std::shared_ptr<ps::ParticleSystem> carEffect_;
  kovo::scene::Node* carEffectNode_ = nullptr;
  std::unique_ptr<ScriptComponent> scripts_;
};
