#pragma once

// A civilian car on the lanes of the track chunks. It drives kinematically along its lane from
// chunk to chunk, at a fixed speed or a share of the player's, slows down in front of the player
// to open a takedown window, changes lanes on request, flashes its front lights at a player it
// drives against and plays a pass-by sound when overtaken. Its body enters the physics world
// only when something touches the larger sensor box around it; a hit or a blast makes it a
// dynamic wreck that blinks and disappears. It leaves the level with its chunk.
//
// The definition (TrafficCarDef) is shared and not owned. Every physics object is made by the
// level's factory and taken out only of the world it was added to, while that world lives.

#include <cstdint>
#include <memory>

#include "engine/core/interned_string.h"
#include "engine/core/math.h"
#include "engine/ext/transitions.h"
#include "game/cars/level_collision_filter.h"
#include "game/level/deco.h"
#include "game/level/race_links.h"
#include "game/level/world_entities.h"

namespace kovo::physics {
class PhysicsCollisionObject;
struct PhysicsContactInfo;
class PhysicsFactory;
class PhysicsObject;
class PhysicsRigidBody;
class PhysicsShape;
class PhysicsWorld;
class ShapeDef;
struct Bounds;
}  // namespace kovo::physics

namespace kovo::cars {
class CarEntity;
}  // namespace kovo::cars

namespace ps {
class ParticleSystem;
}  // namespace ps

class ChunkLane;
class TrackChunk;
class TrafficCarDef;

// What traffic needs of the race above it: whether the race is in its playing sub-state, and
// the score keeper's takedown count. Tests install their own; without one the level's gameplay
// state (its sub-state 2) and the score keeper answer.
class TrafficRaceLink {
 public:
  virtual ~TrafficRaceLink() = default;
  virtual bool IsPlaying() = 0;
  virtual void OnTakedown() = 0;

  // The installed link, else the game's own.
  static TrafficRaceLink* Get();
  static void Set(TrafficRaceLink* link);
};

class TrafficCar : public Deco {
 public:
  // The type operations by hand: the class reports the name the track and car code know it by.
  static ::kovo::TypeId GetStaticTypeId() {
    static uint32_t typeWord = 0;
    return &typeWord;
  }
  bool IsKindOf(::kovo::TypeId id) const override { return id == GetStaticTypeId() || Deco::IsKindOf(id); }
  const char* GetTypeName() const override { return "TrafficCarE"; }
  ::kovo::TypeId GetTypeId() const override { return GetStaticTypeId(); }

  // Collision groups and masks of the car's objects.
  static constexpr uint16_t kTrafficGroup = 64;
  static constexpr uint16_t kTrafficMask = 130;
  static constexpr uint16_t kRoofMask = 2;
  static constexpr uint16_t kSensorGroup = 256;
  static constexpr uint16_t kBlastGroup = 512;
  static constexpr uint16_t kWreckMask = 1;
  static constexpr uint16_t kSpecialWreckMask = 3;
  // The group bit of the objects that wake a traffic body.
  static constexpr uint16_t kWakeFlag = 0x80;
  static constexpr float kBlastRadius = 75.0f;
  // The blend with which a frozen scripted animation stops.
  static constexpr int16_t kFreezeBlendMs = 100;
  // The model's sampling mode that samples its animation when it is drawn.
  static constexpr uint32_t kSampleAnimationAtRender = 2;
  static constexpr float kSensorMargin = 5.0f;
  static constexpr uint32_t kLaneChangeMs = 1000;
  static constexpr float kLaneChangeYaw = 0.17453292f;
  static constexpr uint32_t kFlashMs = 150;
  static constexpr float kPassByDistanceSquared = 100.0f;
  static constexpr float kActivationScreenSize = 0.0025f;
  static constexpr int32_t kLowestLane = 1;
  static constexpr int32_t kHighestLane = 7;
  // The scale of a light node without a mesh while off.
  static constexpr float kLightsOffScale = 0.0001f;
  // Level-of-detail thresholds (levels 1 to 4) by graphics quality: high, and low or medium.
  static constexpr float kHighQualityLods[4] = {1200.0f, 200.0f, 80.0f, 18.0f};
  static constexpr float kLowQualityLods[4] = {50.0f, 35.0f, 18.0f, 10.0f};
  // The particle systems the car makes.
  enum Effect : int32_t { kHitFrontBack = 0, kHitSides = 1, kTakedownExtra = 2, kEffectCount = 3 };

  // The car's place on the track.
  struct LanePosition {
    int32_t chunk = -1;
    int32_t lane = 4;
    int32_t segment = 0;
    float t = 0.0f;
  };

  explicit TrafficCar(const orlet::RecordClass* recordClass);
  ~TrafficCar() override;

  // Only the record entity's own Init: the definition brings the parameters.
  void Init() override;
  // Resolves "Def" when no definition was given.
  void Start() override;
  void SetEnabled(bool enabled) override;
  void Update() override;
  void SetPosition(const kovo::math::Vec3& position) override;
  void SetRotation(const kovo::math::Quaternion& rotation) override;
  // Blinking of the wreck; the model otherwise.
  void Render() override;

  // Runs Init and takes the definition (the spawner's way instead of Start).
  void SetDef(TrafficCarDef* def);
  TrafficCarDef* GetDef() const { return def_; }
  // Set-up once the car comes into range: speeds, model, body, roof and sensor.
  void Activate();
  bool IsActivated() const { return activated_; }

  // Moves the lane position by a signed distance (along the driving direction); the distance
  // that could not be used.
  float AdvanceAlongLane(float distance);
  // Places the entity on its lane position.
  LanePosition PlaceOnLane();
  // 0 draws the side; true when a change started.
  bool RequestLaneChange(int32_t direction);
  // A scripted change towards lane (1 to 7), one lane at a time; 0 lets the car pick a side at
  // random; any other lane does nothing. True when a change started.
  bool ChangeLane(int32_t lane);

  bool IsUnbreakable() const;
  bool IsLandable() const;
  // A level script's animation holds the car (its body follows the "Car" node).
  bool IsAnimated() const { return animated_; }
  // The car stands: its scripted animation ended, or it crashed.
  bool IsStopped() const { return stopped_; }
  // m/s.
  float GetTargetSpeed() const { return targetSpeed_; }
  float GetCurrentSpeed() const;
  float GetTakedownSpeedDistance() const;
  float GetTakedownSpeedPerc() const;
  uint32_t GetTakedownTime() const;
  const kovo::physics::Bounds* GetShapeBounds() const;

  // The level collision filter's calls: 1 ignores the contact's response, 0 keeps it.
  int32_t OnContact(kovo::physics::PhysicsObject* own, kovo::physics::PhysicsObject* other);
  void OnPlayerContact(kovo::physics::PhysicsContactInfo& contact);
  // Within the blast radius a blast is requested: radial (flag false) from position, or
  // directed away from the player's car.
  virtual void ApplyBlast(const kovo::math::Vec3& position, bool flag);

  // Lane position.
  const LanePosition& GetLanePosition() const { return lane_; }
  void SetLanePosition(const LanePosition& position);
  int32_t GetLane() const { return lane_.lane; }
  void SetLane(int32_t lane) { lane_.lane = lane; }
  int32_t GetChunkIndex() const { return lane_.chunk; }
  void SetChunkIndex(int32_t chunk) { lane_.chunk = chunk; }
  int32_t GetDirection() const { return direction_; }
  void SetDirection(int32_t direction) { direction_ = direction < 0 ? -1 : 1; }
  float GetCarriedDistance() const { return carried_; }
  void SetPendingBackward(float distance) { pendingBackward_ = distance; }
  void SetPendingForward(float distance) { pendingForward_ = distance; }
  float GetPendingBackward() const { return pendingBackward_; }
  float GetPendingForward() const { return pendingForward_; }
  void SetGoalChunk(int32_t chunk) { goalChunk_ = chunk; }
  bool HasReachedGoal() const { return goalReached_; }

  // States for the race, the sound code and tests.
  int32_t GetSlowDownState() const { return slowDownState_; }
  float GetSpeedFactor() const { return factor_.current; }
  float GetTrackDistanceToPlayer() const { return playerDistance_; }
  bool IsChangingLane() const { return laneChangeState_ != 0; }
  int32_t GetTargetLane() const { return targetLane_; }
  float GetLaneChangeYaw() const { return laneChangeYaw_; }
  bool AreLightsOn() const { return lightsOn_; }
  uint32_t GetFlashTimer() const { return flashTimer_; }
  bool HasPlayedPassBy() const { return passByPlayed_; }
  bool IsSensorInWorld() const;
  bool IsBodyInWorld() const;
  bool IsRoofInWorld() const;
  bool IsBodyActivationRequested() const { return bodyActivationRequested_; }
  bool IsCrashRequested() const { return crashRequested_; }
  bool IsCrashPhysicsStarted() const { return crashPhysics_; }
  bool IsHit() const { return hit_; }
  // The player damager the car hands the player's car (its traits and hold).
  PlayerDamager& GetDamager() { return damager_; }
  bool IsCrashed() const { return crashed_; }
  bool IsRemoved() const { return removed_; }
  bool IsBlastRequested() const { return blastRequested_; }
  int32_t GetLastHitSide() const { return lastHitSide_; }
  // The model node the running hit effect follows ("fx_front" …), empty when none.
  const kovo::String& GetHitEffectNode() const { return hitEffectNode_; }
  // A particle system of the car, null when its effect is not named or could not be made.
  ps::ParticleSystem* GetEffect(int32_t effect) const;
  // Whether a hit effect runs (until both hit systems have finished).
  bool IsHitEffectActive() const { return hitEffectActive_; }
  // The reflection pass's model (null without one) and the "front_lights" node (-1: none).
  kovo::scene::Model* GetReflectedModel() const { return reflected_.Get(); }
  int32_t GetFrontLightsNode() const { return frontLightsNode_; }
  // The graphics quality level the level-of-detail thresholds follow (0 to 2).
  static int32_t GraphicsQualityLevel();
  // Whether the render hook draws the car in this frame.
  bool IsDrawnThisFrame() const;
  kovo::physics::PhysicsRigidBody* GetRigidBody() const { return body_; }
  kovo::physics::PhysicsCollisionObject* GetSensor() const { return sensor_; }
  kovo::physics::PhysicsRigidBody* GetRoof() const { return roof_; }
  GameEntity* GetHittingCar() const { return hittingCar_; }
  int32_t GetActivationCountdown() const { return activationCountdown_; }

  // The traffic slow-down switch shared by every car (on at start).
  static void SetSlowDownSwitch(bool on);
  static bool GetSlowDownSwitch();
  // The engine's generator (std::rand unless replaced) and the frame parity (the level's render
  // count unless replaced).
  static void SetEngineRandom(uint32_t (*draw)());
  static void SetFrameParity(uint32_t (*parity)());
  static void SetCrashClock(int64_t (*clock)());
  // The side of a player hit from the dot product of the two velocities and the contact point in
  // car space: 1 front, 2 back, 3 and 4 the sides.
  static int32_t ClassifySide(float dot, float x, float y, float minY, float maxY);
  // The duration in ms of the takedown factor moving over a distance, for a player at km/h
  // speed; 0 (a jump) when the divisor is not positive or the result not finite.
  static uint32_t TakedownTransitionMs(float distance, float playerKmh, float m, float s);

 private:
  ChunkLane* GetChunkLane(int32_t chunk, int32_t lane) const;
  TrackChunk* GetChunk(int32_t chunk) const;
  kovo::cars::CarEntity* GetPlayerCar() const;
  void CreateBody();
  void CreateSensor();
  void CreateRoof();
  void DestroyPhysics();
  // The body, sensor and roof at the entity's transform (not while the crash moves the body).
  void PlaceObjects();
  void AddToWorld(kovo::physics::PhysicsObject* object);
  void RemoveFromWorld(kovo::physics::PhysicsObject* object);
  void DestroyObject(kovo::physics::PhysicsObject*& object, bool rigid);
  void TestPhysicsActivation();
  void MeasurePlayerDistance();
  bool ChunkIsLive() const;
  void UpdateTargetSpeed(uint32_t ms);
  void Move(uint32_t ms);
  void LanePose(int32_t lane, kovo::math::Vec3* position, kovo::math::Quaternion* rotation) const;
  void StepFlashing(uint32_t ms);
  void SetLights(bool on);
  void ApplyShadowsAndLods();
  void CreateEffects();
  // Restarts a hit system at a model node.
  void StartHitEffect(int32_t effect, const char* node);
  // The systems follow their nodes; the hit effect ends once both hit systems have finished.
  void StepEffects();
  void StopEffects();
  // The reflected model mirrored about the plane through the car across its up axis.
  void RenderReflection();
  void StepPassBy();
  void StepCrash();
  void StartBlast();
  // A level script's animation of the model holds the car: while it plays, the body and the
  // sensor follow the "Car" node and the car leaves its lane; when it ends, or a crash or a blast
  // begins, the car stays where the node took it and stops.
  bool PlaysScriptedAnimation() const;
  void FollowScriptedAnimation();
  void FreezeScriptedAnimation();
  // The "Car" node's world transform; false without the node.
  bool GetCarNodePose(kovo::math::Vec3* position, kovo::math::Quaternion* rotation) const;
  void PlaceObjectsAtCarNode();
  void StartCrashPhysics(uint16_t group, uint16_t mask);
  void SideHitResponse(kovo::cars::CarEntity& player, const kovo::math::Vec3& pointOnPlayer);
  void Remove();
  void ComputeDirection();
  void ForgetLostCars();
  int64_t Now() const;

  TrafficCarDef* def_ = nullptr;
  bool activated_ = false;
  bool removed_ = false;
  int32_t activationCountdown_ = 0;

  kovo::physics::PhysicsFactory* factory_ = nullptr;
  std::shared_ptr<kovo::physics::ShapeDef> shapeDef_;
  std::shared_ptr<kovo::physics::ShapeDef> roofDef_;
  kovo::physics::PhysicsShape* bodyShape_ = nullptr;
  kovo::physics::PhysicsShape* sensorShape_ = nullptr;
  kovo::physics::PhysicsShape* roofShape_ = nullptr;
  kovo::physics::PhysicsRigidBody* body_ = nullptr;
  kovo::physics::PhysicsCollisionObject* sensor_ = nullptr;
  kovo::physics::PhysicsRigidBody* roof_ = nullptr;
  // The world each object was added to (null while out).
  kovo::physics::PhysicsWorld* bodyWorld_ = nullptr;
  kovo::physics::PhysicsWorld* sensorWorld_ = nullptr;
  kovo::physics::PhysicsWorld* roofWorld_ = nullptr;

  LanePosition lane_;
  int32_t direction_ = 1;
  float carried_ = 0.0f;
  float pendingBackward_ = 0.0f;
  float pendingForward_ = 0.0f;
  int32_t goalChunk_ = -1;
  bool goalReached_ = false;

  int32_t laneChangeState_ = 0;
  uint32_t laneChangeMs_ = 0;
  int32_t targetLane_ = 4;
  float laneChangeYaw_ = 0.0f;

  float baseSpeed_ = 0.0f;
  float speedFactor_ = 1.0f;
  float targetSpeed_ = 0.0f;
  kovo::SmoothedFloat factor_;
  kovo::SmoothedFloat hold_;
  float playerDistance_ = -1.0f;
  int32_t slowDownState_ = 0;
  bool stopped_ = false;

  bool lightsOn_ = true;
  uint32_t flashTimer_ = 0;
  int32_t passBySide_ = 1;
  bool passByPlayed_ = false;

  bool bodyActivationRequested_ = false;
  bool roofTouched_ = false;
  bool crashRequested_ = false;
  bool crashPhysics_ = false;
  bool hit_ = false;
  bool crashed_ = false;
  bool blastRequested_ = false;
  bool blastDirected_ = false;
  kovo::math::Vec3 blastOrigin_;
  int64_t crashStartMs_ = 0;
  GameEntity* hittingCar_ = nullptr;
  GameEntity* hitByPlayer_ = nullptr;
  int32_t lastHitSide_ = 0;
  kovo::String hitEffectNode_;
  std::shared_ptr<ps::ParticleSystem> effects_[kEffectCount];
  kovo::String effectNodes_[kEffectCount];
  bool hitEffectActive_ = false;
  // The hit systems started by the running hit effect and not finished yet.
  bool hitRunning_[2] = {false, false};
  DecoModel reflected_;
  int32_t frontLightsNode_ = -1;
  int32_t carNode_ = -1;
  // The "Car" node's own transform in the model file, which it takes back when a scripted
  // animation freezes (its offset has then moved into the entity).
  kovo::math::Vec3 carNodeRestPosition_;
  kovo::math::Quaternion carNodeRestRotation_;
  bool animated_ = false;

  kovo::math::Vec3 lastPosition_;
  kovo::math::Quaternion lastRotation_;
  kovo::math::Vec3 lastLinearVelocity_;
  kovo::math::Vec3 lastAngularVelocity_;
  kovo::math::Vec3 lastMoveDirection_;

  PlayerDamager damager_;
};

// The traffic rules the level collision filter calls: the narrow rule keeps a pair unless the
// car's OnContact ignores it, and every contact goes to OnPlayerContact.
class TrafficCollisionHooks : public kovo::cars::CollisionFilterHooks {
 public:
  bool TrafficNarrowRule(GameEntity* traffic, kovo::physics::PhysicsObject* a, kovo::physics::PhysicsObject* b) override;
  void OnTrafficContact(GameEntity* traffic, kovo::physics::PhysicsContactInfo& contact) override;
};

// The track's link to traffic: traffic cars made from the chunks' car slots, moved along their
// lanes and asked for their speeds. Installed with the race's entity keys.
class TrafficCarLink : public TrafficLink {
 public:
  // A held car with the slot's definition ("Def"); null without one.
  GameEntity* CreateTrafficCar(const orlet::RecordClass* recordClass, const kovo::String& name,
                               orlet::DataEntity* carRecord) override;
  void DestroyTrafficCar(GameEntity* car) override;
  // Moves and places the car.
  void AdvanceAlongLane(GameEntity* car, float distance) override;
  TrackPosition GetTrackPosition(const GameEntity* car) override;
  void SetTrackPosition(GameEntity* car, const TrackPosition& position) override;
  float GetSpeed(const GameEntity* car) override;
  bool HasOwnSpeed(const GameEntity* car) override;
  float GetSpeedFactor(const GameEntity* car) override;
  // No definition value shifts the timing: 0.
  float GetTimingOffset(const GameEntity* car) override;
  bool UsesRefinedTiming() override { return refinedTiming_; }
  void SetRefinedTiming(bool on) { refinedTiming_ = on; }

  static TrafficCarLink& Instance();
  static TrafficCollisionHooks& CollisionHooks();

 private:
  bool refinedTiming_ = false;
};
