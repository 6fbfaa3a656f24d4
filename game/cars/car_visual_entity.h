#pragma once

// The drawn car: completes the car game object with its model instance (materials, levels of
// detail, a mirrored copy for the reflection pass, the planar shadow), its wheel and caliper
// bones, detachable parts, glass, lights, trails, body vibration, the stunt and rail hooks and
// the effects and sounds of the player's car. It is set up after construction by the racer
// spawner (race mode: physics, sounds and effects) or by the garage (garage mode: the model
// only). ApplyVisualDef may run any number of times (a paint change); every component built on
// the model is replaced with it.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/interned_string.h"
#include "engine/core/math.h"
#include "engine/ext/trail_mgr.h"
#include "engine/video/texture.h"
#include "game/cars/car_entity.h"
#include "game/cars/stunt_interface.h"

namespace kovo::scene {
class Model;
class Node;
}  // namespace kovo::scene

namespace kovo::physics {
class PhysicsRigidBody;
class PhysicsShape;
class ShapeDef;
}  // namespace kovo::physics

namespace kovo {
class TrailMgr;
}

class PhysicsMaterialRegistry;
class StuntInitiator;

namespace kovo::cars {

class CarVisualDef;
class CustomCarDef;
class CarWheelBones;
class CarDetachableParts;
class CarGlass;
class CarEffects;
class CarSoundSet;
struct CarSoundInput;
class NitroEffects;
class RandomShake;
class CarVisualEntity;

// A plane n·x + d = 0 with a unit normal.
struct CarPlane {
  math::Vec3 normal{0.0f, 0.0f, 1.0f};
  float d = 0.0f;
};

// The graphics options the drawn car reads; the game fills them from its performance settings.
struct CarVisualOptions {
  bool highDetailCars = true;
  bool carEffects = true;
  bool shadowMaps = true;
  bool paraboloidReflection = true;
  // The level's reflection pass is on (a reflected model is built).
  bool reflectionPass = false;
  // The level definition enables the paraboloid reflection map.
  bool levelParaboloidReflection = false;
  // Added to the level of detail the model chooses.
  int32_t lodBias = 0;
  // The game's HDR option (invincibility then skips its effect and has a fixed slow motion).
  bool hdr = false;
  // The best boost puts the car's "MAT_car_<name>_nitroParticle" material on its particle
  // material.
  bool nitroMaterial = false;
};

// What the garage hears from its cars: a car's visuals changed (ApplyVisualDef ran).
class CarShowroomLink {
 public:
  virtual ~CarShowroomLink() = default;
  virtual void OnCarVisualsChanged(CarVisualEntity* car) = 0;

  // The installed link, or null (no garage running).
  static CarShowroomLink* Get();
  static void Set(CarShowroomLink* link);
};

class CarVisualEntity : public CarEntity, public StuntCar {
 public:
  KOVO_TYPE(CarVisualEntity, CarEntity)
  CarVisualEntity* CastTo(kovo::TypeId id) override { return IsKindOf(id) ? this : nullptr; }

  // The levels of detail used when the definition does not override them.
  static constexpr float kDefaultLodThresholds[4] = {200.0f, 80.0f, 18.0f, 10.0f};
  // Distance travelled per turn of the spin bones while the car is not driving-active.
  static constexpr float kSpinDistancePerTurn = 3.0f;
  // The road vibration's body shake: its largest turn (degrees), offset and redraw interval (s).
  static constexpr float kBodyShakeDegrees = 5.0f;
  static constexpr float kBodyShakeOffset = 0.025f;
  static constexpr float kBodyShakeInterval = 0.15f;
  // The background kind that stands for none.
  static constexpr int32_t kNoBackground = 23;
  static constexpr int32_t kTunnelBackground = 1;

  // The background kind (0 to 22) of the oldest background chunk, which the track supplies; null:
  // backgrounds never change.
  using BackgroundSource = int32_t (*)();
  static void SetBackgroundSource(BackgroundSource source);
  // The textures the game renders for the cars: the paraboloid reflection map, the default
  // reflection texture and the licence plate.
  struct ReflectionTextures {
    video::TexturePtr paraboloid;
    video::TexturePtr fallback;
    video::TexturePtr license;
  };
  // Textures set here win; one left null is the colour texture of the video driver's render
  // target the game keeps for it ("ParaboloidReflectionMap", "LicenseTarget"), looked up at each
  // call as the driver may make its targets again, and the default reflection texture is the
  // game's basic reflection texture (Game::GetBasicReflectionTexture): without one a material
  // keeps its own.
  static void SetReflectionTextures(const ReflectionTextures& textures);
  static ReflectionTextures GetReflectionTextures();

  explicit CarVisualEntity(const orlet::RecordClass* recordClass);
  ~CarVisualEntity() override;

  // Set-up after construction. Race mode runs the car's physics set-up on the definition's
  // physics specs (the chassis on shapeDef when given), builds the effects, the nitro effects and
  // the proxy box; garage mode builds the model only. False when the race-mode physics set-up
  // fails (the model is still built).
  bool Setup(const CustomCarDef& def, bool garageMode, const physics::ShapeDef* shapeDef = nullptr);
  // Builds or rebuilds the model and everything drawn on it from a definition; the current
  // definition again only notifies the garage.
  void ApplyVisualDef(const CarVisualDef* def);
  const CarVisualDef* GetVisualDef() const { return visualDef_; }
  // Puts the visual definition's materials back on the model (after the best boost's change).
  void RestoreOwnMaterials();
  // Binds the reflection and licence-plate textures of the model's materials again.
  void BindReflectionMaps();

  // A race car's model made ahead of the car, under the loading screen: the model ApplyVisualDef
  // makes for the paint with options (the paint's materials, marked blended, the reflection
  // maps bound), kept until a race car of that paint takes it in ApplyVisualDef instead of
  // loading its own, or until dropped. The loading's warm-up draws it as it draws every live
  // model, so the race's first frames neither load the car's model nor build its draws. Answers
  // the model made; null when none was (no model manager, no model for the paint).
  static const scene::Model* PrepareRaceModel(const CarVisualDef& def, const CarVisualOptions& options);
  // Releases the prepared models no car took.
  static void DropPreparedModels();
  static size_t GetPreparedModelCount();

  // The options in effect (set them before Setup).
  void SetOptions(const CarVisualOptions& options) { options_ = options; }
  const CarVisualOptions& GetOptions() const { return options_; }

  // Switches.
  void SetLightsEnabled(bool enabled);
  bool AreLightsEnabled() const { return lightsEnabled_; }
  void SetEngineActive(bool active) { engineActive_ = active; }
  bool IsEngineActive() const { return engineActive_; }
  void SetSoundEnabled(bool enabled);
  bool IsSoundEnabled() const { return soundEnabled_; }
  void SetDrivingActive(bool active);
  bool IsDrivingActive() const { return drivingActive_; }
  void SetDrivingActiveAndSync(bool active);
  void SetOnAir(bool onAir) override { RacerEntity::SetOnAir(onAir ? 1.0f : 0.0f); }
  void SetCalipersVisible(bool visible);
  bool AreCalipersVisible() const { return calipersVisible_; }
  void SetTrailsEnabled(bool enabled) { trailsEnabled_ = enabled; }
  // The garage's reflection settings: the first takes effect at the next ApplyVisualDef.
  void SetReflectionUsesMainModel(bool uses) { reflectionUsesMainModel_ = uses; }
  void SetReflectionPlane(bool override, const CarPlane& plane);
  void SetRacerLightsFlag(bool value) { racerLightsFlag_ = value; }
  void SetShowroomFlag(bool value) { showroomFlag_ = value; }
  // The car entity's electric pulse, dressed with the model's node named by "electricPulseNode",
  // the particles of "electricPulseCount" and "electricPulseShot" and instances of the level's
  // "EMP_Charge" and "EMP_Blast" models.
  void CreatePulseEffect() override;
  // Keeps an entity on the model's "fx_top" node; null or no such node keeps nothing.
  void AttachToTopNode(orlet::Entity* entity);
  orlet::Entity* GetTopAttached() const { return topAttached_; }
  bool IsGarageMode() const { return garageMode_; }
  bool HasHitCar() const { return hitCar_; }
  float GetExtraCameraDistance() const { return extraCameraDistance_; }

  // Shows or hides a model node by name (its mesh instance's flag, else its scale).
  void SetNodeVisible(const kovo::String& name, bool visible) override;
  // Shows or hides one node: its mesh instance's flag, else scale 1 or 0.0001.
  static void SetNodeShown(scene::Model* model, scene::Node* node, bool visible);

  // The reflection plane: the override, else the car entity's plane through its ground probe,
  // else (no body) the flat road under the car.
  void GetGroundPlane(CarPlane* plane) const;
  bool GetGroundPlane(float plane[4]) const override;
  // The radial blur is off while the car is wrecked or while a caller (a script, a cut scene)
  // asks for it.
  bool IsRadialBlurSuppressed() const override { return radialBlurSuppressed_ || IsWrecked(); }
  void SetRadialBlurSuppressed(bool suppressed) { radialBlurSuppressed_ = suppressed; }
  // The drawn model: the level's paraboloid and GPU-particle passes draw around it.
  scene::Model* GetRenderModel() const override { return model_; }
  // Places the reflected model's root as the car mirrored in the plane.
  static void MirrorThroughPlane(const CarPlane& plane, const math::Vec3& position, const math::Quaternion& rotation,
                                 math::Vec3* mirroredPosition, math::Quaternion* mirroredRotation);

  // GameEntity and the car entity.
  void Update() override;
  void Render() override;
  void OnTransformChanged(int32_t what) override;
  void OnAnimationChanged() override;
  bool GetNodeTransform(const kovo::String& nodeName, kovo::math::Vec3* position,
                        kovo::math::Quaternion* rotation) override;
  kovo::math::Vec3 GetPositionValue() const override;
  kovo::math::Quaternion GetRotationValue() const override;
  void SetWrecked(bool wrecked) override;
  bool ChangeLane(int32_t direction, float span, bool force) override;
  void GetChassisOffset(kovo::math::Vec3* offset) const override;
  void Respawn(const kovo::math::Vec3& position, float speed, int32_t invulnerableMs) override;
  void OnCollision(kovo::physics::PhysicsContactInfo& contact) override;
  void OnSensorContact(GameEntity* entity, kovo::physics::PhysicsObject* a, kovo::physics::PhysicsObject* b,
                       const kovo::physics::PhysicsContactManifold* contact) override;

  // The operations the car entity leaves to the drawn car.
  void RestartAmbientEffect() override;
  void StopAmbientEffects() override;
  void SetInvincible(bool on) override;
  // Invincible for a time of its own in place of the global "InvincibilityDuration" (the
  // race-start perk's seconds); 0 or less: nothing.
  void StartInvincibilityFor(float seconds);
  void SetDraftingBlend(float blend) override;
  void OnNearMiss(int32_t kind, const kovo::math::Vec3& position) override;
  void OnLandedOnTraffic(bool roof) override;
  bool IsInTunnelBackground() const override { return inTunnelBackground_; }
  void ClearStuntPath() override;
  void OnDraftingStarted(int32_t kind) override;
  void OnTakedownSide(bool show, bool left) override;
  bool CanChangeLane(int32_t direction) override;

  // Stunts and rails. SetMotionState replaces the current stunt with the factory's one for the
  // new state (the old one ended unless it waits for a swipe or the new state is a jump).
  void SetMotionState(int32_t state);
  // The stunt rotation blend while a stunt flies (angles in degrees); answers the phase: 1 inside
  // the window, 2 after it, 3 before it.
  int32_t BlendStuntRotation(const math::Vec3& first, const math::Vec3& second);
  const math::Vec3& GetStuntRotationOffset() const { return stuntRotation_; }
  void ClearStuntMotion() override;
  void EnterQteState(int32_t mode, float a, float b);
  void ShowQtePrompt();
  void HideQtePrompt();
  bool IsQtePromptShown() const { return qtePromptShown_; }
  bool IsQtePromptDone() const { return qtePromptDone_; }
  // The skate jump's mode and, for mode 1, its two values.
  int32_t GetQteMode() const { return qteMode_; }
  float GetQteA() const { return qteA_; }
  float GetQteB() const { return qteB_; }
  // The rail ride along a lane path (the alternate one while the prompt shows and was not
  // hidden), rebased from target onto the car's chunk.
  void EnterRailState(ChunkLane* path, ChunkLane* alternatePath, const math::Vec3& target, float value);
  ChunkLane* GetRailPath() const { return railPath_; }
  float GetRailValue() const { return railValue_; }
  // The car's place on the rail path (the spline jump writes it back each frame).
  void SetRailPlace(int32_t segment, float t);
  // The car's orientation as drawn: on a rail the rail's frame, else the lane's.
  math::Quaternion GetVisualOrientation() const;
  math::Quaternion GetAuxRotation() const override { return GetVisualOrientation(); }
  // Update step 4: one frame of the current stunt.
  void StepStunt(uint32_t dtMs);
  // Update step 14: the stunt triggers of the initiators ahead.
  void CheckRails();
  // A jump's start or end for the player's car: the HUD, the sounds and the aerial effect.
  int32_t OnJump(bool start);
  // Restarts the stunt particle of the initiator that started the stunt.
  void PlayStuntParticle();
  // Takes the lane blocks of the car's lane on this chunk and the next out of the world (the
  // player's wreck).
  void ClearLaneBlocks();
  void StartLandingEffects();
  StuntSlot& GetStuntSlot() { return stuntSlot_; }
  StuntBase* GetStunt() const { return stuntSlot_.Get(); }
  int32_t GetReportedStuntKind() const { return reportedStuntKind_; }
  const StuntInitiator* GetTriggerInitiator() const { return triggerInitiator_; }
  float GetStuntValue() const { return stuntValue_; }
  float GetSquaredTriggerDistance() const { return squaredTriggerDistance_; }
  bool IsOnTrigger() const { return onTrigger_; }
  int32_t GetBlendPhase() const { return blendPhase_; }

  // StuntCar: what the stunts ask of the car.
  math::Vec3 GetStuntPosition() const override { return GetPosition(); }
  math::Quaternion GetStuntRotation() const override { return GetRotation(); }
  void SetStuntPosition(const math::Vec3& position) override;
  void SetStuntRotation(const math::Quaternion& rotation) override;
  void SyncWithCollisionBox() override;
  math::Vec3 GetStuntVelocity() const override;
  math::Vec3 GetLaneForward() override;
  math::Quaternion GetLaneRotationNow() override;
  int32_t GetLaneSlot() const override { return GetTrackPosition().lane; }
  void SetStuntSpeed(float kmh) override;
  float GetTopSpeed() const override { return GetMaxSpeed(); }
  void ApplyStuntSpeedLoss(float fraction) override { ApplySpeedLoss(fraction); }
  void SetGhostMode(bool ghost) override { SetDrivingActive(ghost); }
  int32_t GetArmedStunt() const override { return GetStateC(); }
  void SetArmedStunt(int32_t kind) override { SetStateC(kind); }
  void SetBodyVelocities(const math::Vec3& linear, const math::Vec3& angular) override;
  bool IsOnGround() const override;
  bool IsWheelNearGround(float metres) const override;
  math::Vec3 GetBodyExtents() const override;
  bool ChangeStuntLane(int32_t direction, float span) override { return ChangeLane(direction, span, true); }
  void OnStuntResult(bool success) override;
  void OnStuntLanded(int32_t rating) override;
  bool IsPlayerCar() const override { return IsPlayer(); }
  float GetDefValue(const char* key, float fallback) const override;
  bool GetChunkPoint(float advance, math::Vec3* point) override;
  int32_t GetChunkIndex() const override { return GetTrackPosition().chunk; }
  int32_t GetFirstChunkIndex() const override;
  void StartStuntShake(float amplitudeB, float frequencyB, float amplitudeA, float frequencyA, int32_t ms) override;
  void PlayStuntSound(const char* event) override;
  void SetStuntLane(int32_t lane) override { SetLane(lane); }
  uint32_t StuntRandom() override { return DrawShared(); }
  // The player's car switches the current level's camera director; other cars have no camera.
  void SwitchCarCamera(int32_t mode, int32_t blendMs) override;
  // The drawn car keeps no health of its own to change.
  void ChangeHealth(float amount) override { (void)amount; }
  // The grind-in: "grinding_in.anim" on the car's model, the body at its "Car" node while it
  // plays, the entity synced to that node when it is over.
  bool StartGrindIn() override;
  bool IsGrindInPlaying() const override;
  void PlaceBodyAtGrindNode() override;
  void FinishGrindIn() override;
  void SetGrindEffect(bool on) override { SetGrinding(on); }
  void ShowGrindZone(bool perfect) override;
  void SetGrindSound(bool on) override;
  // The balance mini-game's needle for the sound module (-1 to 1), read by the car's sounds.
  // The balance needle of the grind sets the grind loop's level at once.
  void SetSoundNeedle(float needle) override;
  float GetSoundNeedle() const { return soundNeedle_; }
  void SetTwoWheelsSound(bool on) override;
  // Game::StartSlowMotion towards 1 over ms.
  void EaseTimeBack(int32_t ms) override;
  void AddStuntNitro(float amount) override { AddNitro(amount, true); }
  void AddBodySpin(const math::Vec3& spin) override;
  void WreckFromStunt() override;
  // A number drawn from the race's seeded generator (the C generator without a race).
  static uint32_t DrawShared();
  bool IsInvincible() const { return invincible_; }
  int32_t GetInvincibilityTimer() const { return invincibilityTimerMs_; }
  // The takeoff point of the armed stunt, shared with the stunts as their record's target.
  const math::Vec3& GetStuntPathPoint() const { return stuntSlot_.GetRecord().target; }
  void SetStuntPathPoint(const math::Vec3& point, float squaredTriggerDistance);
  void CancelStunt();

  // The end of a run's calls the drawn car supplies (each does nothing without its object): the
  // sound set's loops stop and its engine model is reset; the slide's sparks and grind sprite
  // end and the car's running particle effects stop (with the car-effects option on); the
  // ambiance particles are told.
  void StopLoopSound() override;
  void ResetSoundController() override;
  void ResetSlide() override;
  void SetAmbianceParticles(bool on, const char* name) override { NotifyAmbianceParticles(on, name); }
  void StopEffectController() override;

  // Sounds and effects forwarders (each does nothing without its object).
  void PlayCarSound(int32_t type) override;
  void SetInTunnel(bool inTunnel);
  void StopAmbiance();
  void StopDriftSound();
  void StartTunnelAmbience();
  void StopTunnelAmbience();
  // The car effects' chase-end effect and grind (nothing with the car-effects option off), and
  // the ambiance particles' notice of the scripts and game states.
  void ShowChaseEndEffect();
  void SetGrinding(bool on);
  void NotifyAmbianceParticles(bool on, const char* name);
  void UpdateBackground();
  int32_t GetBackgroundType() const { return backgroundType_; }

  // Components (null when not built).
  scene::Model* GetModel() const { return model_; }
  scene::Model* GetReflectedModel() const { return reflectedModel_; }
  CarWheelBones* GetWheelBones() const { return wheelBones_.get(); }
  CarDetachableParts* GetDetachableParts() const { return parts_.get(); }
  CarGlass* GetGlass() const { return glass_.get(); }
  CarEffects* GetEffects() const { return effects_.get(); }
  CarSoundSet* GetSoundSet() const { return soundSet_.get(); }
  NitroEffects* GetNitroEffects() const { return nitroEffects_.get(); }
  RandomShake* GetBodyShake() const { return bodyShake_.get(); }
  physics::PhysicsRigidBody* GetProxyBody() const { return proxyBody_; }
  float GetWheelSpinAngle() const { return wheelSpinAngle_; }
  // The road vibration's intensity of the last update.
  float GetVibration() const { return vibration_; }
  // The contact effect of a bump from behind (the police car's): the body shakes at full strength,
  // fading over kBumpMs. Only with the extra car effects on.
  void PlayBumpEffect();
  static constexpr int32_t kBumpMs = 400;
  int32_t GetBumpMsLeft() const { return bumpMsLeft_; }
  const std::vector<TrailMgr::Trail*>& GetTrails() const { return trails_; }

  // The road vibration of the wheels on the ground: each wheel adds its share of how far the
  // speed ratio is past its surface's start speed, scaled by the surface's strength.
  static float ComputeVibration(const std::array<CarWheelRecord, kWheelCount>& wheels, float speed, float maxSpeed,
                                const PhysicsMaterialRegistry* materials);
  // The motion state an initiator type starts (a barrel roll by its definition's name).
  static int32_t StuntForInitiator(int32_t type, const char* definitionName);
  // The debug display's names of a stunt kind (0 to 15) and phase (0 to 3); "" outside them.
  static const char* StuntKindName(int32_t kind);
  static const char* StuntPhaseName(int32_t phase);
  // The car's orientation on a rail going along direction: rows right, -direction and
  // direction x right, with right = up x direction. A vertical rail gives no right: previous.
  static math::Quaternion RailOrientation(const math::Vec3& direction, const math::Quaternion& previous);
  // An exhaust model turned to face the camera about its axis; previous when the camera's up lies
  // along the axis.
  static math::Quaternion FaceCamera(const math::Vec3& axis, const math::Vec3& cameraUp,
                                     const math::Quaternion& previous);
  // Static world bodies never count as car hits.
  static bool IsStaticBody(const physics::PhysicsObject* object);
  // The ribbon trails: node pairs collected from the model, trails allocated on first use.
  void UpdateTrails();
  // Binds the entity's animation to the model (OnAnimationChanged): a new name becomes the
  // model's animation with the entity's loop flag (100 ms blend); the player runs by itself only
  // while the entity's animation is not active, else it stands at the entity's frame.
  void BindAnimation();
  // While an animation plays: every node but the root and "Car" goes back to its file pose
  // keeping its animated rotation; the steer bones also keep their animated height offset.
  void ResetAnimatedPose();
  void SetPoseResetEnabled(bool enabled) { poseResetEnabled_ = enabled; }
  bool IsPoseResetEnabled() const { return poseResetEnabled_; }
  // The debug line of the current stunt ("CurrentStunt: <kind> - <phase>", "No CurrentStunt"),
  // drawn by the player's car at (0, 150) while the stunt display is on.
  static std::string CurrentStuntLine(const StuntSlot& slot);
  static void SetStuntDisplay(bool on);
  static bool IsStuntDisplayOn();
  // Frees this car's trails only (other cars keep theirs).
  void ReleaseOwnTrails(bool immediate);
  // Fills the sound set's input of a frame and updates it (the game states call it directly too).
  void FeedEngineSound(int32_t dtMs);
  // What the car tells its sound set in a frame of dtMs.
  CarSoundInput MakeSoundInput(int32_t dtMs) const;
  // The reflection pass's tag of the current level.
  int32_t ReflectionTag() const;

 private:
  void RefreshSoundSet();
  // The pulse's node on the current model (none without a model or a node of that name).
  void FindPulseNode();
  void ReleaseComponents();
  void ReleaseModels();
  void CreateProxyBox();
  void DestroyProxyBox();
  void SpinWheels(int32_t dtMs);
  void UpdateLights(int32_t dtMs);
  void UpdateBodyVibration(int32_t dtMs);
  void CollectTrailNodes();
  void UpdateInvincibility(int32_t dtMs);
  void ApplyLodThresholds(const CarVisualDef& def);
  void ApplyReflectedMaterials(const CarVisualDef& def);
  void LookUpNodes();

  CarVisualOptions options_;
  const CarVisualDef* visualDef_ = nullptr;
  kovo::String engineSoundName_;
  scene::Model* model_ = nullptr;
  float soundNeedle_ = 0.0f;
  scene::Model* reflectedModel_ = nullptr;
  bool reflectionUsesMainModel_ = false;
  std::unique_ptr<CarWheelBones> wheelBones_;
  std::unique_ptr<CarDetachableParts> parts_;
  std::unique_ptr<CarGlass> glass_;
  std::unique_ptr<CarEffects> effects_;
  std::unique_ptr<CarSoundSet> soundSet_;
  std::unique_ptr<NitroEffects> nitroEffects_;
  std::unique_ptr<RandomShake> bodyShake_;
  bool soundEnabled_ = false;
  bool engineActive_ = false;
  bool racerLightsFlag_ = true;
  bool showroomFlag_ = false;
  bool calipersVisible_ = true;
  bool hitCar_ = false;
  physics::PhysicsShape* proxyShape_ = nullptr;
  physics::PhysicsRigidBody* proxyBody_ = nullptr;
  physics::PhysicsWorld* proxyWorld_ = nullptr;
  physics::PhysicsFactory* proxyFactory_ = nullptr;
  std::unique_ptr<physics::ShapeDef> proxyShapeDef_;
  bool drivingActive_ = true;
  bool reflectionPlaneOverride_ = false;
  bool radialBlurSuppressed_ = false;
  CarPlane reflectionPlane_;
  float extraCameraDistance_ = 0.0f;
  int32_t backgroundType_ = kNoBackground;
  bool inTunnelBackground_ = false;
  int32_t lastChunkIndex_ = -1;
  std::array<scene::Node*, 4> wheelSpinNodes_{};
  // The pose reset: the animation it last saw, the node of "Car" and the steer bones (FR, FL,
  // BR, BL) with their heights under that animation's first reset.
  bool poseResetEnabled_ = false;
  const void* poseAnimation_ = nullptr;
  int32_t poseCarIndex_ = -1;
  std::array<int32_t, 4> poseSteerIndices_{-1, -1, -1, -1};
  std::array<float, 4> poseRestHeights_{};
  float wheelSpinAngle_ = 0.0f;
  bool lightsEnabled_ = true;
  scene::Node* brakeGlowNode_ = nullptr;
  scene::Node* frontGlowNode_ = nullptr;
  scene::Node* topNode_ = nullptr;
  orlet::Entity* topAttached_ = nullptr;
  int32_t carNodeIndex_ = -1;
  bool trailsEnabled_ = true;
  orlet::DataEntity* trailDef_ = nullptr;
  TrailMgr::TrailParams trailParams_;
  std::vector<TrailMgr::Trail*> trails_;
  std::vector<scene::Node*> trailStartNodes_;
  std::vector<scene::Node*> trailEndNodes_;
  float vibration_ = 0.0f;
  int32_t bumpMsLeft_ = 0;
  bool garageMode_ = false;

  // Stunts.
  void PutOnNearestLane(const TrackChunk& chunk);
  void ResetStuntTrigger();
  StuntSlot stuntSlot_;
  int32_t reportedStuntKind_ = 0;
  // CanChangeLane step 6: the first initiator ahead on the new lane may put its lane block in.
  void BlockLaneAhead(const TrackChunk& chunk, int32_t lane);
  StuntInitiator* triggerInitiator_ = nullptr;
  int32_t triggerChunk_ = -1;
  float stuntValue_ = 0.0f;
  bool onTrigger_ = false;
  ChunkLane* railPath_ = nullptr;
  int32_t railSegment_ = 0;
  float railT_ = 0.0f;
  float railValue_ = 0.0f;
  mutable math::Quaternion railOrientation_;
  float squaredTriggerDistance_ = 0.0f;
  math::Vec3 stuntRotation_;
  int32_t blendPhase_ = 0;
  math::Vec3 stuntStartPosition_;
  math::Quaternion stuntStartRotation_;
  math::Vec3 stuntStartVelocity_;
  kovo::SmoothedFloat stuntBlend_;
  uint8_t qteMode_ = 0;
  float qteA_ = 0.0f, qteB_ = 0.0f;
  bool qtePromptShown_ = false;
  bool qtePromptDone_ = false;
  bool invincible_ = false;
  bool shieldArmed_ = false;
  int32_t invincibilityTimerMs_ = 0;
  // The running invincibility's own length in ms; 0: the global one.
  float invincibilityDurationMs_ = 0.0f;
  int32_t hudCounter_ = 0;
};

}  // namespace kovo::cars
