#pragma once

// The car's particle effects (player's car, race mode, with the car-effects option on): wheel
// dust and smoke by road surface and speed band, sparks where the body touches the ground, glass
// splinters in a wreck, the event bursts (near miss, takedown, invincibility, landing) and the
// ambient particles of the scenery; and the effect models drawn at the car's nodes (the stunt
// ring, the two drafting envelopes and the grind-rail sprite).

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/interned_string.h"
#include "engine/core/math.h"
#include "engine/ext/transitions.h"
#include "game/app/model_utils.h"

namespace kovo::scene {
class Model;
class Node;
}  // namespace kovo::scene

namespace ps {
class ParticleMgr;
class ParticleSystem;
}  // namespace ps

class PhysicsMaterialDef;

namespace kovo::physics {
class PhysicsRigidBody;
struct PhysicsContactManifold;
}  // namespace kovo::physics

namespace kovo::cars {

class CarVisualEntity;
using ParticleSystemPtr = std::shared_ptr<ps::ParticleSystem>;

// A new instance of the model a level entity of the current level names ("Model"), with the
// entity's materials when it is a decoration; null without the entity, its model name or file.
// The caller releases it to the model manager.
scene::Model* CopyLevelEntityModel(const char* entityName);

// Starts a system at a place: position, rotation, velocity, reset, then updated, rendered and
// emitting.
void StartSystem(ps::ParticleSystem& system, const math::Vec3& position, const math::Quaternion& rotation,
                 const math::Vec3& velocity);
// Not updated, not rendered, not emitting, after a reset.
void QuietSystem(ps::ParticleSystem& system);

// One particle system per kind of scenery, emitted at the car's "nitro_envelope" node; at most one
// emits at a time and the one before fades out where the car is.
class CarAmbientEmitters {
 public:
  static constexpr int32_t kSlotCount = 6;
  static constexpr int32_t kNoSlot = 5;
  static constexpr int32_t kBackgroundKinds = 16;

  explicit CarAmbientEmitters(CarVisualEntity* car) : car_(car) {}
  ~CarAmbientEmitters();
  CarAmbientEmitters(const CarAmbientEmitters&) = delete;
  CarAmbientEmitters& operator=(const CarAmbientEmitters&) = delete;

  // The slot of a background kind; kinds outside the table (negative or above 15) show nothing.
  static int32_t SlotOfKind(int32_t kind);
  // The slot Refresh chooses: the beach for kind 6 and the hills for kind 12 (the tunnel's ends).
  static int32_t RefreshSlotOfKind(int32_t kind);

  void Init(scene::Model* model, ps::ParticleMgr* particles);
  void Update();
  void Restart(int32_t kind);
  void StopAll();
  void SetBackground(int32_t kind) { SwitchTo(SlotOfKind(kind)); }
  void Refresh(int32_t kind) { SwitchTo(RefreshSlotOfKind(kind)); }
  void Reset(int32_t kind) {
    StopAll();
    Restart(kind);
  }

  int32_t GetCurrent() const { return current_; }
  int32_t GetPrevious() const { return previous_; }
  ps::ParticleSystem* GetSystem(int32_t slot) const { return systems_[static_cast<size_t>(slot)].get(); }

 private:
  void SwitchTo(int32_t slot);
  void Start(int32_t slot);
  void Follow(ps::ParticleSystem& system);

  CarVisualEntity* car_;
  math::Quaternion laneRotation_;
  std::array<ParticleSystemPtr, kSlotCount> systems_{};
  scene::Node* node_ = nullptr;
  int32_t current_ = kNoSlot;
  int32_t previous_ = kNoSlot;
};

class CarEffects {
 public:
  static constexpr int32_t kWheelCount = 4;
  static constexpr int32_t kSparkSlots = 2;
  static constexpr int32_t kSparkMs = 100;
  // Beyond this distance from the camera the wheels and the glass show nothing.
  static constexpr float kCullDistance = 100.0f;
  // A contact only counts for sparks this close.
  static constexpr float kContactDistance = 50.0f;

  struct ChassisContact {
    math::Vec3 position;
    float strength = 0.0f;
    const PhysicsMaterialDef* material = nullptr;
  };

  // The effect and node names of the race's global parameters ("NearMissEffect", ...); null or an
  // empty answer: that effect is not built.
  using NameSource = String (*)(const char* key);
  static void SetNameSource(NameSource source);
  // A name of the installed source; empty without one.
  static String EffectName(const char* key);

  explicit CarEffects(CarVisualEntity* car);
  ~CarEffects();
  CarEffects(const CarEffects&) = delete;
  CarEffects& operator=(const CarEffects&) = delete;

  // The speed band of a speed ratio: the first limit it is strictly below, else the third.
  static uint32_t SpeedBand(const PhysicsMaterialDef& material, float ratio);
  // The names a wheel shows on a material: drift, lane-change or tyre list of the band.
  static const std::vector<String>& WheelList(const PhysicsMaterialDef& material, float ratio, bool drifting,
                                              bool changingLane);
  // Whether a front wheel's side faces the camera (rear wheels always qualify).
  static bool WheelFacesCamera(int32_t wheel, const math::Quaternion& carRotation, const math::Vec3& viewDirection);

  // A model of a level entity drawn at a node of the car.
  struct EffectModel {
    scene::Model* model = nullptr;  // owned, released to the model manager
    scene::Node* node = nullptr;
    bool visible = false;
    bool oneShot = false;  // hidden once its animation has ended
  };
  enum class ModelKind : int32_t { kRing = 0, kDraftingStart, kDraftingConstant, kGrindSprite };
  static constexpr int32_t kModelKinds = 4;
  // The level entities the effect models copy and the car nodes they are drawn at.
  static constexpr const char* kModelEntities[kModelKinds] = {"Ring_Stunt", "Envelope_Drafting_start",
                                                              "Envelope_Drafting_constant", "FX_GrindRail_Sprite"};
  static constexpr const char* kModelNodes[kModelKinds] = {"fx_front", "nitro_envelope", "nitro_envelope",
                                                           "fx_bottom"};

  // Builds the effects on a model (a second call rebuilds them on the new one, the effect models
  // too once they were loaded).
  void Init(scene::Model* model);
  // Makes the effect models from the current level's entities of kModelEntities (each a copy of
  // the entity's "Model" with the entity's materials); one whose entity, model or car node is
  // missing is left out. All start hidden. Collects the "intensity" parameters of the sprite's
  // materials (the grind intensity) and of the two envelopes' (the drafting intensity).
  void LoadEffectModels();
  // Stops every system, releases the effect models and forgets the model's nodes (the model is
  // about to change).
  void Shutdown();
  void Update(int32_t dtMs);
  // Draws the visible effect models at their nodes, their animations advanced by the game step.
  void Render();
  const EffectModel& GetEffectModel(ModelKind kind) const { return models_[static_cast<size_t>(kind)]; }
  size_t GetGrindParameterCount() const { return grindSlots_.size(); }
  size_t GetDraftingParameterCount() const { return draftingSlots_.size(); }

  // The camera the culling and the wheel sides use; without one nothing is culled and the front
  // wheels always show.
  void SetCamera(const math::Vec3& position, const math::Vec3& viewDirection);
  void ClearCamera() { hasCamera_ = false; }

  // The end of a run: the wheel and spark systems stop emitting and die out, the drafting's
  // constant system and road lines go off. The scenery's ambient systems stay.
  void StopRunning();
  void SetWrecked(bool wrecked);
  // One point of a chassis contact: queues sparks for the surface's chassis-ground effects.
  void OnChassisContact(const math::Vec3& position, float strength, int32_t materialId);
  // A contact of the car's body: every point with the material of the side that is not the body.
  void OnChassisContact(const physics::PhysicsRigidBody* body, const physics::PhysicsContactManifold& contact);
  void ResetOnRespawn();
  void PlayNearMiss();
  void PlayTakedown(bool show, bool left);
  void StartInvincibility();
  void StartLandingSmoke();
  // A jump's aerial effect (success) or the failed one; 1 when a system started, else 0.
  int32_t PlayAerial(bool success);
  // The police chase's end; not restarted while it shows.
  void ShowChaseEnd();
  void StartDrafting();
  // x 0 switches the constant drafting system off.
  void SetDraftingIntensity(float x);
  // The road speed lines beside the car (drafting): both on or both off.
  void SetDraftingRoadEffects(bool on);
  // The slide's sparks on or off at the slide node, and their quality.
  void SetGrinding(bool on);
  // The scripts' notice of the ambiance particles; the effects take nothing from it.
  void NotifyAmbianceParticles(bool on, const char* name) { (void)on, (void)name; }
  void SetSlideQuality(bool good);
  float GetGrindIntensityTarget() const { return grindIntensity_.to; }

  // The systems of the stunt, chase and drafting events (null when not built).
  enum class Event {
    kAerial, kFailedAerial, kChaseEnd, kDraftingStart, kDraftingConstant, kSlideGood, kSlideBad, kRoadLeft, kRoadRight
  };
  ps::ParticleSystem* GetEventSystem(Event event) const;
  void RestartAmbient();
  void StopAmbient() { ambient_.StopAll(); }
  void SetAmbientBackground(int32_t kind) { ambient_.SetBackground(kind); }
  void RefreshAmbient();

  const std::vector<ChassisContact>& GetPendingContacts() const { return pending_; }
  const std::vector<String>& GetWheelNames(int32_t wheel) const { return wheels_[static_cast<size_t>(wheel)].names; }
  size_t GetWheelSystemCount(int32_t wheel) const { return wheels_[static_cast<size_t>(wheel)].live.size(); }
  int32_t GetSparkTimer(int32_t slot) const { return sparks_[static_cast<size_t>(slot)].timerMs; }
  const std::vector<ParticleSystemPtr>& GetSparkSystems(int32_t slot) const {
    return sparks_[static_cast<size_t>(slot)].live;
  }
  size_t GetWindowCount() const { return windows_.size(); }
  size_t GetWindowSystemCount() const;
  size_t GetDyingCount() const { return dying_.size(); }
  CarAmbientEmitters& GetAmbient() { return ambient_; }

 private:
  struct WheelSlot {
    std::vector<String> names;
    std::vector<ParticleSystemPtr> live;
    math::Vec3 contact;
  };
  struct SparkSlot {
    std::vector<ParticleSystemPtr> live;
    int32_t timerMs = 0;
    math::Vec3 localPosition;
  };
  struct Window {
    ParticleSystemPtr system;
    scene::Node* node = nullptr;
  };
  struct NodeEffect {
    ParticleSystemPtr system;
    scene::Node* node = nullptr;
  };

  bool EffectsAllowed() const;
  bool BeyondCamera(float distance) const;
  float SpeedRatio() const;
  ParticleSystemPtr Create(const String& name) const;
  void UpdateWheels();
  void UpdateSparks(int32_t dtMs);
  void UpdateWindows();
  void StartAtNode(NodeEffect& effect);
  void FollowNode(NodeEffect& effect);
  NodeEffect MakeNodeEffect(const char* systemKey, const char* nodeKey) const;
  void Retire(std::vector<ParticleSystemPtr>& systems);

  CarVisualEntity* car_;
  scene::Model* model_ = nullptr;
  std::array<WheelSlot, kWheelCount> wheels_{};
  std::vector<ChassisContact> pending_;
  std::vector<ParticleSystemPtr> dying_;
  std::array<SparkSlot, kSparkSlots> sparks_{};
  std::vector<Window> windows_;
  bool glassBroken_ = false;
  // Switches a system off (not updated, not rendered, not emitting) once it has finished.
  static void OffWhenFinished(NodeEffect& effect);
  void StartSlide(ps::ParticleSystem& system, bool on);
  void UpdateRoadLines();
  void ReleaseEffectModels();
  EffectModel& ModelOf(ModelKind kind) { return models_[static_cast<size_t>(kind)]; }
  // Shows a model and plays its animation from frame 0.
  static void PlayModel(EffectModel& effect, bool loop);
  static void HideModel(EffectModel& effect);
  // The ring turns with its node only while the stunt of the car's motion state is beginning.
  bool RingFollowsRotation() const;

  NodeEffect nearMiss_, invincibility_, takedownLeft_, takedownRight_;
  NodeEffect aerial_, failedAerial_, chaseEnd_, draftingStart_, draftingConstant_;
  ParticleSystemPtr slideGood_, slideBad_;
  ParticleSystemPtr roadLeft_, roadRight_;
  scene::Node* slideNode_ = nullptr;
  SmoothedFloat grindIntensity_{1.0f, 300};
  std::array<NodeEffect, kWheelCount> landing_{};
  CarAmbientEmitters ambient_;
  std::array<EffectModel, kModelKinds> models_{};
  bool effectModelsWanted_ = false;
  std::vector<ModelUtils::MaterialParameterSlot> grindSlots_;
  std::vector<ModelUtils::MaterialParameterSlot> draftingSlots_;
  bool hasCamera_ = false;
  math::Vec3 cameraPosition_;
  math::Vec3 viewDirection_;
};

}  // namespace kovo::cars
