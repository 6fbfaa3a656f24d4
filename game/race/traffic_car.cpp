/*
 * Drives a traffic car along the lanes of the track's chunks and turns it into a physical wreck
 * when it is hit or blasted. TrafficCarLink creates and places the cars; the first Update while
 * the race is playing activates one, building models, effects and collision objects from its
 * definition. Contacts and blasts mostly leave flags behind, which later steps of Update act on,
 * blasts before the lane movement and crashes after it. Until the crash the entity places the
 * body; afterwards the body places the entity. Steps of Update may remove the car, so removed_ is
 * checked after them.
 */
#include "game/race/traffic_car.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "engine/core/game_random.h"
#include "engine/core/log.h"
#include "engine/ext/physics_object.h"
#include "engine/ext/physics_world.h"
#include "engine/ext/shape_def.h"
#include "engine/ext/spline_path.h"
#include "engine/ps/particle_mgr.h"
#include "engine/ps/particle_system.h"
#include "engine/scene/camera.h"
#include "engine/scene/model.h"
#include "engine/scene/model_base.h"
#include "engine/scene/node.h"
#include "engine/scene/scene_mgr.h"
#include "game/app/game.h"
#include "game/app/model_utils.h"
#include "game/app/performance_settings.h"
#include "game/cars/car_visual_entity.h"
#include "game/cars/car_entity.h"
#include "game/level/chunk_lane.h"
#include "game/level/chunk_logic.h"
#include "game/level/game_level.h"
#include "game/level/level_settings.h"
#include "game/level/race_links.h"
#include "game/level/track_chunk.h"
#include "game/level/track_chunk_sequencer.h"
#include "game/race/entity_ref_list.h"
#include "game/race/gameplay_state.h"
#include "game/race/global_params.h"
#include "game/race/global_sound_params.h"
#include "game/race/score_keeper.h"
#include "game/race/traffic_car_def.h"
#include "libs/orlet/database.h"

using kovo::math::Quaternion;
using kovo::math::Vec3;
using kovo::physics::PhysicsObject;
using kovo::physics::PhysicsRigidBody;

namespace {

// A rest of distance this small ends the walk along the lane, so rounding in the path's arithmetic
// cannot keep the loop going.
constexpr float kLeftover = 1.0e-4f;
// Velocities whose components all stay at or below this count as standing still in Move, which
// then keeps the last real ones.
constexpr float kMinVelocity = 1.19e-7f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kPi = 3.1415927f;
constexpr int32_t kPlayingState = 2;
const Vec3 kUp{0.0f, 0.0f, 1.0f};
// Cars face along -Y in their own frame; rotating this vector gives the direction a car looks.
const Vec3 kForward{0.0f, -1.0f, 0.0f};

// These variables are shared by all traffic cars. The setters below replace them, and passing null
// brings the default back, so a test that sets one has to reset it.
TrafficRaceLink* raceLink = nullptr;
bool slowDownSwitch = true;
uint32_t DefaultEngineRandom() { return static_cast<uint32_t>(std::rand()); }
uint32_t (*engineRandom)() = DefaultEngineRandom;
// The lowest bit of the render count changes from one rendered frame to the next, which is what
// makes a wreck blink. Without a game it stays 0, and the car is drawn.
uint32_t DefaultFrameParity() {
  const Game* game = Game::Get();
  return game != nullptr ? game->GetRenderCount() & 1u : 0u;
}
uint32_t (*frameParity)() = DefaultFrameParity;
int64_t (*crashClock)() = nullptr;

// Takes the low 16 bits and returns a value from 0 up to but not including 1. For example 0x8000
// gives 0.5.
float Uniform16() { return static_cast<float>(engineRandom() & 0xFFFFu) * (1.0f / 65536.0f); }
float Sign() { return (engineRandom() & 1u) != 0 ? 1.0f : -1.0f; }

bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

Vec3 ToWorld(const TrackChunk& chunk, const Vec3& local) {
  return chunk.GetPosition() + Quaternion::Rotate(chunk.GetRotation(), local);
}

// The inverse of ToWorld: the chunk's position is taken off first, then its rotation is undone.
// For a unit quaternion the conjugate is the inverse.
Vec3 ToChunk(const TrackChunk& chunk, const Vec3& world) {
  return Quaternion::Rotate(Quaternion::Conjugate(chunk.GetRotation()), world - chunk.GetPosition());
}

kovo::ext::SplinePath* PathOf(const ChunkLane* lane) { return lane != nullptr ? lane->GetPath() : nullptr; }

float PathLength(const kovo::ext::SplinePath& path) {
  float length = 0.0f;
  for (float segment : path.GetSegmentLengths()) length += segment;
  return length;
}

// The comparisons are >= so that a path with no segments also counts as ended once t has reached
// 1.
bool AtPathEnd(const kovo::ext::SplinePath& path, int32_t segment, float t) {
  return segment >= path.GetSegmentCount() - 1 && t >= 1.0f;
}

bool AtPathStart(int32_t segment, float t) { return segment <= 0 && t <= 0.0f; }

float Clamp(float value, float low, float high) { return std::min(std::max(value, low), high); }

// The share of the player's speed scaling hits and blasts; 1 without a top speed.
float SpeedScale(const kovo::cars::CarEntity& player) {
  // The share is held between 0.4 and 1. With a top speed of 250, a speed of 200 gives 0.8, while
  // 50 would give 0.2 and is raised to 0.4. Writing the test as a negation also catches a top
  // speed that is not a number.
  const float top = player.GetMaxSpeed();
  if (!(top > 0.0f)) return 1.0f;
  return Clamp(player.GetSpeed() / top, 0.4f, 1.0f);
}

bool HasWakeFlag(const PhysicsObject* object) { return (object->GetCollisionGroup() & TrafficCar::kWakeFlag) != 0; }

}  // namespace

namespace {

// The game's answers: the level's gameplay state and the run's score keeper.
class GameTrafficRaceLink : public TrafficRaceLink {
 public:
  bool IsPlaying() override {
    // Without a gameplay state the answer is no, so Update goes no further than the ramps and
    // effects and the cars stand.
    const GameplayState* gameplay = GameplayState::GetCurrent();
    return gameplay != nullptr && gameplay->GetSubState() == kPlayingState;
  }
  void OnTakedown() override {
    if (ScoreKeeper* score = ScoreKeeper::GetInstance()) score->OnTakedown();
  }
};

}  // namespace

TrafficRaceLink* TrafficRaceLink::Get() {
  static GameTrafficRaceLink game;
  // The pointer given to Set is not owned. Whoever sets a link must keep it alive until another
  // one, or null, is set.
  return raceLink != nullptr ? raceLink : &game;
}
void TrafficRaceLink::Set(TrafficRaceLink* link) { raceLink = link; }

void TrafficCar::SetSlowDownSwitch(bool on) { slowDownSwitch = on; }
bool TrafficCar::GetSlowDownSwitch() { return slowDownSwitch; }
void TrafficCar::SetEngineRandom(uint32_t (*draw)()) { engineRandom = draw != nullptr ? draw : DefaultEngineRandom; }
void TrafficCar::SetFrameParity(uint32_t (*parity)()) { frameParity = parity != nullptr ? parity : DefaultFrameParity; }
void TrafficCar::SetCrashClock(int64_t (*clock)()) { crashClock = clock; }

TrafficCar::TrafficCar(const orlet::RecordClass* recordClass) : Deco(recordClass) {}

TrafficCar::~TrafficCar() {
  // The collision objects carry this car in their user data, so they have to be gone before the
  // car is.
  DestroyPhysics();
  // The particle manager's lists let go of the car's systems (nothing once the manager is gone).
  for (std::shared_ptr<ps::ParticleSystem>& effect : effects_) {
    if (effect == nullptr) continue;
    effect->SetUpdated(false);
    effect->SetRendered(false);
  }
}

// Calls the entity's Init directly, past any Init that Deco may have.
void TrafficCar::Init() { orlet::Entity::Init(); }

void TrafficCar::Start() {
  // A definition set earlier through SetDef wins. Only a car without one looks up the path in its
  // record's Def parameter.
  if (def_ != nullptr) return;
  orlet::Path path;
  orlet::Database* database = orlet::Database::GetInstance();
  if (GetParamPath(kovo::String("Def"), path) && database != nullptr) {
    def_ = kovo::TypeCast<TrafficCarDef>(static_cast<GameEntity*>(database->FindEntityByPath(path)));
  }
  if (def_ == nullptr) kovo::log::Print("TrafficCar %s: no definition\n", GetName().c_str());
}

void TrafficCar::SetDef(TrafficCarDef* def) {
  Init();
  // With the definition set here, Start returns at once and leaves the record's path alone.
  def_ = def;
}

// These getters answer for a car without a definition too: it counts as breakable and not
// landable, with zero for its takedown values.
bool TrafficCar::IsUnbreakable() const { return def_ != nullptr && def_->GetUnbreakable(); }
bool TrafficCar::IsLandable() const { return def_ != nullptr && def_->GetLandable(); }
float TrafficCar::GetTakedownSpeedDistance() const { return def_ != nullptr ? def_->GetTakedownSpeedDistance() : 0.0f; }
float TrafficCar::GetTakedownSpeedPerc() const { return def_ != nullptr ? def_->GetTakedownSpeedPerc() : 0.0f; }
uint32_t TrafficCar::GetTakedownTime() const { return def_ != nullptr ? def_->GetTakedownTime() : 0; }

const kovo::physics::Bounds* TrafficCar::GetShapeBounds() const {
  return shapeDef_ != nullptr ? &shapeDef_->GetBounds() : nullptr;
}

kovo::cars::CarEntity* TrafficCar::GetPlayerCar() const {
  RaceManagerLink* race = RaceManagerLink::Get();
  return race != nullptr ? kovo::TypeCast<kovo::cars::CarEntity>(race->GetPlayerCar()) : nullptr;
}

float TrafficCar::GetCurrentSpeed() const {
  if (def_ == nullptr) return 0.0f;
  // A speed of 0 or more is the car's own in km/h: 90 gives 25 m/s. A negative one means that the
  // car goes by the player's top speed: a factor of 0.5 and a top speed of 180 also give 25 m/s.
  // UpdateTargetSpeed differs in using the player's current speed.
  if (def_->GetSpeed() >= 0.0f) return def_->GetSpeed() / 3.6f;
  const kovo::cars::CarEntity* player = GetPlayerCar();
  if (player == nullptr) return 0.0f;
  return std::max(0.0f, speedFactor_ * player->GetMaxSpeed() / 3.6f);
}

// Crash times are compared with each other, so they must all come from this one clock. Switching
// the clock during a crash would shift the wreck's lifetime.
int64_t TrafficCar::Now() const { return crashClock != nullptr ? crashClock() : GetGameTimeMs(); }

// ---------------------------------------------------------------------------------------------
// Activation and physics objects

void TrafficCar::Activate() {
  // The flag is raised before the work, so a second call does nothing. A car without a definition
  // does not raise it and asks again in the next update.
  if (activated_ || def_ == nullptr) return;
  activated_ = true;
  // A random start from 0 to 7 makes cars activated in the same update test their distance to the
  // camera in different ones.
  activationCountdown_ = static_cast<int32_t>(kovo::GameRandom::Draw() & 7u);
  baseSpeed_ = def_->GetSpeed() / 3.6f;
  speedFactor_ = def_->GetSpeedPercentage();
  // When the model cannot be created model_.Get() stays null. The steps below allow for that, and
  // the car still gets its body.
  if (!def_->GetModel().IsEmpty() && model_.Create(def_->GetModel())) {
    // A level script's animation of the car is sampled when the car is drawn, as every
    // decoration's is.
    model_.Get()->applyAtRender = kSampleAnimationAtRender;
    model_.PlaceRoot(*this);
    kovo::String texAnimation;
    if (def_->GetParamString("TexAnimation", texAnimation) && !texAnimation.IsEmpty()) model_.SetTexAnimation(texAnimation);
    ApplyMaterials(model_.Get(), def_->GetMaterials());
  }
  if (!def_->GetReflectedModel().IsEmpty() && reflected_.Create(def_->GetReflectedModel())) {
    ApplyMaterials(reflected_.Get(), def_->GetReflectedMaterials());
  }
  ApplyShadowsAndLods();
  frontLightsNode_ = model_.Get() != nullptr ? model_.Get()->FindNodeIndex(kovo::String("front_lights")) : -1;
  // Needs frontLightsNode_ from the line above. The lights start on, and StepFlashing or a lane
  // change switches them from there.
  SetLights(true);
  flashTimer_ = 0;
  // This fills shapeDef_ and factory_, on which CreateRoof and CreateSensor depend. They return
  // early if it fails, so it has to come first.
  CreateBody();
  // Move takes velocities from the difference to these poses. Starting from the present pose keeps
  // the way from the origin from counting as movement.
  lastPosition_ = GetPosition();
  lastRotation_ = GetRotation();
  CreateEffects();
  CreateRoof();
  carNode_ = model_.Get() != nullptr ? model_.Get()->FindNodeIndex(kovo::String("Car")) : -1;
  if (const kovo::scene::Node* node = carNode_ >= 0 ? model_.Get()->GetNode(carNode_) : nullptr) {
    // The rest pose has to be read before an animation moves the node, because
    // FreezeScriptedAnimation gives it back to the node later.
    carNodeRestPosition_ = node->GetPosition();
    carNodeRestRotation_ = node->GetRotation();
  }
  animated_ = false;
  laneChangeState_ = 0;
  // A start value only: RequestLaneChange sets the target before laneChangeState_ leaves 0, and
  // Move does not read it earlier.
  targetLane_ = 4;
  CreateSensor();
  const kovo::video::TexturePtr& reflection = kovo::cars::CarVisualEntity::GetReflectionTextures().paraboloid;
  if (reflection != nullptr) ModelUtils::BindParaboloidReflection(model_.Get(), reflection);
  // The ramp starts at the definition's factor. UpdateTargetSpeed begins a slow-down only while
  // factor_.current equals that same value.
  factor_.Snap(speedFactor_);
}

int32_t TrafficCar::GraphicsQualityLevel() {
  // Maps the setting to 0 for low, 1 for medium and 2 for high; values outside the range go to the
  // nearer end.
  return std::clamp(GetLevelSettings().uiQuality - PerformanceSettings::kUiLow, 0, 2);
}

void TrafficCar::ApplyShadowsAndLods() {
  bool casting = false;
  def_->GetParamBool("CastingShadows", casting);
  // Shadows are decided before the check for a model, so they are set for a car without one as
  // well.
  SetCastShadows(casting && GetLevelSettings().Shadows());
  kovo::scene::Model* model = model_.Get();
  if (model == nullptr) return;
  bool overrideLods = false;
  def_->GetParamBool("OverrideLODs", overrideLods);
  static const char* const kLodKeys[4] = {"LOD1ScreenSize", "LOD2ScreenSize", "LOD3ScreenSize", "LOD4ScreenSize"};
  const int32_t quality = GraphicsQualityLevel();
  for (int32_t level = 1; level <= 4; ++level) {
    const size_t i = static_cast<size_t>(level - 1);
    if (overrideLods) {
      // The model's present threshold is the starting value, and it is written back unchanged if
      // the definition gives none for this level.
      float size = model->GetLodThreshold(level);
      def_->GetParamFloat(kLodKeys[i], size);
      model->SetLodThreshold(level, size);
    } else {
      // Medium shares the low table; only level 2 takes the high one.
      model->SetLodThreshold(level, quality == 2 ? kHighQualityLods[i] : kLowQualityLods[i]);
    }
  }
}

void TrafficCar::CreateEffects() {
  ps::ParticleMgr* particles = ps::ParticleMgr::GetInstance();
  if (particles == nullptr) return;
  const GlobalParams* params = GlobalParams::GetInstance();
  // The order of the names must match the indices kHitFrontBack, kHitSides and kTakedownExtra.
  // Without global parameters the last name is empty and its slot stays null.
  const kovo::String names[kEffectCount] = {def_->GetHitEffectFrontBack(), def_->GetHitEffectSides(),
                                            params != nullptr ? params->GetTakedownParams().extraEffect : kovo::String()};
  // The takedown effect has its node from the start. The two hit effects get theirs from
  // StartHitEffect, since the node depends on the side that was hit.
  if (params != nullptr) effectNodes_[kTakedownExtra] = params->GetTakedownParams().extraEffectNode;
  for (int32_t i = 0; i < kEffectCount; ++i) {
    // Slots already filled are kept, so a repeated call adds what is missing and does not replace
    // a system.
    if (effects_[i] != nullptr || names[i].IsEmpty()) continue;
    // A missing effect leaves only its own feature off.
    effects_[i] = particles->Create(names[i]);
    if (effects_[i] != nullptr) effects_[i]->SetEmitting(false);
  }
}

ps::ParticleSystem* TrafficCar::GetEffect(int32_t effect) const {
  return effect >= 0 && effect < kEffectCount ? effects_[effect].get() : nullptr;
}

void TrafficCar::StartHitEffect(int32_t effect, const char* node) {
  hitEffectNode_ = kovo::String(node);
  effectNodes_[effect] = hitEffectNode_;
  ps::ParticleSystem* system = effects_[effect].get();
  if (system == nullptr) return;
  // Resetting first lets a system that has already run play from its beginning for this hit.
  system->Reset();
  system->SetUpdated(true);
  system->SetRendered(true);
  system->SetEmitting(true);
  hitRunning_[effect] = true;
  hitEffectActive_ = true;
  // Puts the system at its node at once. Waiting for the next update would let it show for a frame
  // where the last hit left it.
  StepEffects();
}

void TrafficCar::StepEffects() {
  for (int32_t i = 0; i < kEffectCount; ++i) {
    ps::ParticleSystem* system = effects_[i].get();
    // The takedown system follows its node whether or not it emits, so it is in place when
    // something starts it. A hit system follows only while its hit is running.
    if (system == nullptr || effectNodes_[i].IsEmpty() || (i != kTakedownExtra && !hitRunning_[i])) continue;
    Vec3 position;
    Quaternion rotation;
    // If the model or the node is missing the system stays where it is.
    if (model_.Get() != nullptr && model_.GetNodeTransform(effectNodes_[i], &position, &rotation)) {
      system->SetPositionRotation(position, rotation);
    }
  }
  if (!hitEffectActive_) return;
  for (int32_t i : {kHitFrontBack, kHitSides}) {
    // The pointer needs no check: hitRunning_ is set in StartHitEffect alone, after that function
    // has returned for a missing system.
    if (hitRunning_[i] && effects_[i]->IsFinished()) hitRunning_[i] = false;
  }
  // The hit counts as active until both systems have finished. Then emission is switched off once
  // for the two of them, and later calls return at the check above.
  if (hitRunning_[kHitFrontBack] || hitRunning_[kHitSides]) return;
  for (int32_t i : {kHitFrontBack, kHitSides}) {
    if (effects_[i] != nullptr) effects_[i]->SetEmitting(false);
  }
  hitEffectActive_ = false;
}

void TrafficCar::StopEffects() {
  if (hitEffectActive_) {
    for (int32_t i : {kHitFrontBack, kHitSides}) {
      if (effects_[i] != nullptr) effects_[i]->SetEmitting(false);
      hitRunning_[i] = false;
    }
    hitEffectActive_ = false;
  }
  // This system is not covered by hitEffectActive_, so it is stopped on every call.
  if (effects_[kTakedownExtra] != nullptr) effects_[kTakedownExtra]->SetEmitting(false);
}

void TrafficCar::CreateBody() {
  // SetEnabled may ask for the body again, so an existing one is kept.
  if (body_ != nullptr || def_ == nullptr) return;
  GameLevel* level = GameLevel::GetCurrent();
  kovo::physics::ShapeDefMgr* shapes = kovo::physics::ShapeDefMgr::GetInstance();
  kovo::physics::ShapeDef* source =
      shapes != nullptr && !def_->GetShapeDefName().IsEmpty() ? shapes->Get(def_->GetShapeDefName()) : nullptr;
  if (source == nullptr || source->GetShapeCount() == 0 || level == nullptr || level->GetPhysicsFactory() == nullptr) {
    // Without a body the car neither moves nor collides.
    kovo::log::Print("TrafficCar %s: no collision shape \"%s\"\n", GetName().c_str(), def_->GetShapeDefName().c_str());
    // Get must be matched by Release on this way out too, when the shape was found but is empty or
    // there is no physics factory.
    if (source != nullptr) shapes->Release(source);
    return;
  }
  factory_ = level->GetPhysicsFactory();
  // The car works on its own copy, since the next step moves the shapes and the definition from
  // the manager is handed back right after.
  kovo::physics::ShapeDef::CopyTo(shapeDef_, *source);
  shapes->Release(source);
  const Vec3 offset = def_->GetCenterOfMassOffset();
  // The shapes move by the negative offset and the body is told the offset, so the mass centre
  // becomes the origin of the shapes while the car's outline stays in place. With an offset of
  // 0.25 along Y, a shape at y = 1 is stored at 0.75.
  for (uint32_t i = 0; i < shapeDef_->GetShapeCount(); ++i) shapeDef_->GetShape(i)->position -= offset;
  // The bounds must follow the shift: the sensor's box and the classification of hits are built on
  // them.
  shapeDef_->UpdateBounds();
  bodyShape_ = factory_->CreateShape(shapeDef_.get(), -1);
  body_ = factory_->CreateRigidBody(bodyShape_);
  body_->SetCollisionFilter(kTrafficGroup, kTrafficMask);
  body_->SetCenterOfMassOffset(offset);
  // A kinematic body goes where SetTransform puts it. StartCrashPhysics makes it dynamic. It does
  // not join the world here; Update adds it once a contact has asked for it.
  body_->SetMotionType(PhysicsRigidBody::kKinematic);
  // User data is an untyped pointer that the contact handlers cast back to GameEntity*. It
  // therefore has to be stored as exactly that type, as the address of a base can differ from that
  // of the car.
  body_->SetUserData(static_cast<GameEntity*>(this));
  body_->SetTransform(GetPosition(), GetRotation());
}

void TrafficCar::CreateSensor() {
  // Needs the shape and the factory that CreateBody leaves behind; a car whose body failed gets no
  // sensor.
  if (sensor_ != nullptr || shapeDef_ == nullptr || factory_ == nullptr) return;
  const kovo::physics::Bounds& bounds = shapeDef_->GetBounds();
  kovo::physics::ShapeDef::Box box;
  box.position = (bounds.min + bounds.max) * 0.5f;
  // The margin is added to the full extent, so the box reaches beyond the car by half of it on
  // each side.
  box.width = bounds.max.x - bounds.min.x + kSensorMargin;
  box.length = bounds.max.y - bounds.min.y + kSensorMargin;
  box.height = bounds.max.z - bounds.min.z + kSensorMargin;
  auto def = std::make_shared<kovo::physics::ShapeDef>();
  def->AddShape(box);
  sensorShape_ = factory_->CreateShape(def.get(), -1);
  // A plain collision object, not a rigid body: it reports what comes near and must later be given
  // back through DestroyCollisionObject.
  sensor_ = factory_->CreateCollisionObject(sensorShape_);
  sensor_->SetCollisionFilter(kSensorGroup, kTrafficMask);
  sensor_->SetUserData(static_cast<GameEntity*>(this));
  sensor_->SetTransform(GetPosition(), GetRotation());
}

void TrafficCar::CreateRoof() {
  if (roof_ != nullptr || !IsLandable() || factory_ == nullptr) return;
  kovo::physics::ShapeDef::Box box;
  // The box is 1 high and centred 3 above the car's origin, so it spans heights from 2.5 to 3.5.
  // It joins the world only after a car has touched a landable car, in StepCrash.
  box.position = Vec3{0.0f, 0.0f, 3.0f};
  box.width = 3.0f;
  box.length = 14.0f;
  box.height = 1.0f;
  roofDef_ = std::make_shared<kovo::physics::ShapeDef>();
  roofDef_->AddShape(box);
  roofShape_ = factory_->CreateShape(roofDef_.get(), -1);
  roof_ = factory_->CreateRigidBody(roofShape_);
  roof_->SetCollisionFilter(kTrafficGroup, kRoofMask);
  roof_->SetMotionType(PhysicsRigidBody::kKinematic);
  roof_->SetUserData(static_cast<GameEntity*>(this));
  roof_->SetTransform(GetPosition(), GetRotation());
}

bool TrafficCar::IsSensorInWorld() const { return sensor_ != nullptr && sensorWorld_ != nullptr; }
bool TrafficCar::IsBodyInWorld() const { return body_ != nullptr && bodyWorld_ != nullptr; }
bool TrafficCar::IsRoofInWorld() const { return roof_ != nullptr && roofWorld_ != nullptr; }

void TrafficCar::AddToWorld(PhysicsObject* object) {
  if (object == nullptr || factory_ == nullptr) return;
  kovo::physics::PhysicsWorld* world = factory_->GetWorld();
  if (world == nullptr) return;
  // The slot remembers which world the object has joined, so a second call adds nothing. What is
  // neither body nor sensor is taken for the roof, and RemoveFromWorld sorts objects the same way.
  kovo::physics::PhysicsWorld** slot = object == body_ ? &bodyWorld_ : object == sensor_ ? &sensorWorld_ : &roofWorld_;
  if (*slot != nullptr) return;
  world->AddObject(object);
  *slot = world;
}

void TrafficCar::RemoveFromWorld(PhysicsObject* object) {
  if (object == nullptr) return;
  kovo::physics::PhysicsWorld** slot = object == body_ ? &bodyWorld_ : object == sensor_ ? &sensorWorld_ : &roofWorld_;
  // Only from the world it joined, and only while the factory still has that world.
  if (*slot != nullptr && factory_ != nullptr && factory_->GetLevelWorld() == *slot) (*slot)->RemoveObject(object);
  *slot = nullptr;
}

void TrafficCar::DestroyObject(PhysicsObject*& object, bool rigid) {
  if (object == nullptr) return;
  // The object must leave the world before the factory destroys it.
  RemoveFromWorld(object);
  if (factory_ != nullptr) {
    if (rigid) {
      factory_->DestroyRigidBody(object);
    } else {
      factory_->DestroyCollisionObject(object);
    }
  }
  object = nullptr;
}

void TrafficCar::DestroyPhysics() {
  // DestroyObject takes a reference to a PhysicsObject pointer, to which the typed members cannot
  // bind, so a copy is passed and the member cleared by hand. The member must still be set during
  // the call: RemoveFromWorld finds the right world slot by comparing with it.
  PhysicsObject* body = body_;
  DestroyObject(body, true);
  body_ = nullptr;
  PhysicsObject* sensor = sensor_;
  DestroyObject(sensor, false);
  sensor_ = nullptr;
  PhysicsObject* roof = roof_;
  DestroyObject(roof, true);
  roof_ = nullptr;
  // The shapes go after the objects that use them.
  if (factory_ != nullptr) {
    for (kovo::physics::PhysicsShape** shape : {&bodyShape_, &sensorShape_, &roofShape_}) {
      if (*shape != nullptr) factory_->DestroyShape(*shape);
      *shape = nullptr;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Update

void TrafficCar::Update() {
  const int32_t stepMs = GetFrameStepMs();
  // A step of no time is skipped here, and Move can divide by the step's seconds because of it.
  if (stepMs < 1 || removed_) return;
  const uint32_t ms = static_cast<uint32_t>(stepMs);
  Deco::Update();
  // The ramps and the effects advance before the question of whether the race is playing, so they
  // go on when the lane movement does not.
  factor_.Step(stepMs);
  hold_.Step(stepMs);
  StepEffects();
  TrafficRaceLink* link = TrafficRaceLink::Get();
  if (link == nullptr || !link->IsPlaying()) return;
  if (!activated_) Activate();
  // Comes before the crash steps, which would otherwise use a pointer to a car that no longer
  // exists.
  ForgetLostCars();
  damager_.Update();
  TestPhysicsActivation();
  // A contact has asked for the real body. The body takes the sensor's place and the sensor is
  // destroyed for good, and from then on TestPhysicsActivation returns early and leaves the body
  // in the world.
  if (bodyActivationRequested_ && body_ != nullptr && bodyWorld_ == nullptr) {
    AddToWorld(body_);
    PhysicsObject* sensor = sensor_;
    DestroyObject(sensor, false);
    sensor_ = nullptr;
    bodyActivationRequested_ = false;
  }
  // A blast has to start before the movement: it sets crashPhysics_, which makes Move leave the
  // car to the physics in this same update.
  StartBlast();
  if (!crashPhysics_) FollowScriptedAnimation();
  // Must run before UpdateTargetSpeed, whose slow-down starts at a certain distance to the player.
  if (slowDownSwitch) MeasurePlayerDistance();
  if (!ChunkIsLive()) {
    Remove();
    return;
  }
  // Once set the flag stays set. From then on OnContact lets a contact with something other than a
  // car request the crash of a breakable car too.
  if (goalChunk_ >= 0 && lane_.chunk >= goalChunk_) goalReached_ = true;
  UpdateTargetSpeed(ms);
  Move(ms);
  // The walk along the lane may have removed the car, and with it the body the steps below work
  // on.
  if (removed_) return;
  // Once on its own and once at the start of the physics step.
  StepFlashing(ms);
  StepFlashing(ms);
  StepCrash();
  if (removed_) return;
  StepPassBy();
}

void TrafficCar::ForgetLostCars() {
  RaceManagerLink* race = RaceManagerLink::Get();
  for (GameEntity** car : {&hittingCar_, &hitByPlayer_}) {
    // With no race manager there is nobody to vouch for the cars, so both pointers are dropped.
    if (*car != nullptr && (race == nullptr || !race->IsLiveCar(*car))) *car = nullptr;
  }
}

void TrafficCar::TestPhysicsActivation() {
  // A drawn number n skips n updates: with 3 the test runs in the fourth. On average this spares
  // most of the distance tests.
  if (activationCountdown_ >= 1) {
    --activationCountdown_;
    return;
  }
  activationCountdown_ = static_cast<int32_t>(engineRandom() & 7u);
  if (sensor_ == nullptr) return;
  GameLevel* level = GameLevel::GetCurrent();
  kovo::scene::Camera* camera = level != nullptr ? level->GetCamera() : nullptr;
  if (camera == nullptr) return;
  const kovo::physics::Bounds* bounds = GetShapeBounds();
  const Vec3 extent = bounds != nullptr ? bounds->max - bounds->min : Vec3{};
  // Half the diagonal of the bounds is the radius of a sphere around the car.
  const float radius = 0.5f * std::sqrt(extent.x * extent.x + extent.y * extent.y + extent.z * extent.z);
  const Vec3 offset = GetPosition() - camera->GetPosition();
  const float d2 = offset.x * offset.x + offset.y * offset.y + offset.z * offset.z;
  const float tanHalf = std::tan(camera->GetFov() * 0.5f);
  const float divisor = d2 * tanHalf * tanHalf;
  // A camera at the car is inside it; a ratio that is not finite never counts.
  bool inRange = d2 == 0.0f;
  if (!inRange && divisor > 0.0f) {
    // The square of the radius over the half height of the view at that distance. Staying with
    // squares avoids a root. For a radius of 2, a distance of 20 and a half-angle tangent of 0.5
    // it is 4 / 100 = 0.04, so the limit is a squared share as well.
    const float ratio = radius * radius / divisor;
    inRange = std::isfinite(ratio) && ratio > kActivationScreenSize;
  }
  // A car that is hidden or too small on the screen takes no part in the collisions. Both calls do
  // nothing for an object already in the wanted state.
  if (inRange && HasFlag(FlagVisible)) {
    AddToWorld(sensor_);
  } else {
    RemoveFromWorld(sensor_);
    RemoveFromWorld(body_);
    RemoveFromWorld(roof_);
  }
}

bool TrafficCar::ChunkIsLive() const {
  // The chunk the sequencer keeps only as its last evicted one counts as gone.
  TrackChunkSequencer* sequencer = TrackChunkSequencer::GetActive();
  const TrackChunk* chunk = sequencer != nullptr ? sequencer->GetChunk(lane_.chunk) : nullptr;
  return chunk != nullptr && chunk != sequencer->GetEvictedChunk();
}

TrackChunk* TrafficCar::GetChunk(int32_t chunk) const {
  TrackChunkSequencer* sequencer = TrackChunkSequencer::GetActive();
  return sequencer != nullptr ? sequencer->GetChunk(chunk) : nullptr;
}

ChunkLane* TrafficCar::GetChunkLane(int32_t chunk, int32_t lane) const {
  TrackChunk* found = GetChunk(chunk);
  return found != nullptr ? found->GetUsableLane(lane) : nullptr;
}

void TrafficCar::MeasurePlayerDistance() {
  // -1 stands for an unknown distance. The slow-down asks for a distance above 0, so it does not
  // start on this value.
  playerDistance_ = -1.0f;
  kovo::cars::CarEntity* player = GetPlayerCar();
  TrackChunkSequencer* sequencer = TrackChunkSequencer::GetActive();
  if (player == nullptr || sequencer == nullptr) return;
  TrackPosition own;
  own.chunk = lane_.chunk;
  own.lane = lane_.lane;
  own.segment = lane_.segment;
  own.t = lane_.t;
  float distance = 0.0f;
  if (sequencer->GetTrackDistance(player->GetTrackPosition(), own, &distance)) playerDistance_ = distance;
}

uint32_t TrafficCar::TakedownTransitionMs(float distance, float playerKmh, float m, float s) {
  // The time in which the player covers the distance relative to the car while the car's factor
  // goes evenly from one value to the other, averaging (m + s) / 2. For 30 m, 108 km/h, m = 0.2
  // and s = 0.8 the player gains 54 km/h, which is 15 m/s, and the result is 2000 ms.
  const float divisor = (playerKmh - playerKmh * (m + s) * 0.5f) / 3.6f;
  // With a standing player, or factors averaging 1 or more, the gap does not close. The callers
  // take 0 to mean an immediate change.
  if (!(divisor > 0.0f)) return 0;
  const float ms = distance / divisor * 1000.0f;
  if (!std::isfinite(ms) || ms <= 0.0f) return 0;
  return ms >= 4.0e9f ? 4000000000u : static_cast<uint32_t>(ms);
}

void TrafficCar::UpdateTargetSpeed(uint32_t ms) {
  (void)ms;
  kovo::cars::CarEntity* player = GetPlayerCar();
  // Without a player car the traffic stands, even a car with its own speed.
  if (def_ == nullptr || stopped_ || player == nullptr) {
    targetSpeed_ = 0.0f;
    return;
  }
  // A car with its own speed takes no part in the slow-down below.
  if (def_->GetSpeed() >= 0.0f) {
    targetSpeed_ = def_->GetSpeed() / 3.6f;
    return;
  }
  const float playerKmh = player->GetSpeed();
  float factor = def_->GetSpeedPercentage();
  if (!IsUnbreakable() && slowDownSwitch) {
    // The takedown value is a percentage and the speed percentage a plain factor: 40 becomes 0.4
    // here, while s is used as it is.
    const float m = def_->GetTakedownSpeedPerc() / 100.0f;
    const float s = def_->GetSpeedPercentage();
    const float x = playerDistance_;
    const float reach = def_->GetTakedownSpeedDistance();
    // The states run in order: 0 waits for the player, 1 ramps the factor from s to m, 2 holds it,
    // 3 ramps it back to s. Nothing leads out of 3, so a car slows down once.
    switch (slowDownState_) {
      case 0:
        // The exact comparison of floats works because Activate put the definition's own value
        // into the ramp unchanged.
        if (x > 0.0f && x <= reach && !factor_.active && factor_.current == s) {
          factor_.SetDuration(static_cast<int32_t>(TakedownTransitionMs(std::max(x - 0.75f, 0.0f), playerKmh, m, s)));
          factor_.SetTarget(m);
          // A ramp of no duration is set to its target at once, so the next state does not wait
          // for it.
          if (factor_.duration == 0) factor_.Snap(m);
          slowDownState_ = 1;
        }
        break;
      case 1:
        if (!factor_.active) {
          // hold_ is used as a timer: it runs from 0 to 1 over the takedown time, and only whether
          // it is still active matters.
          hold_.Snap(0.0f);
          // The time is unsigned in the definition, so it is limited before it becomes a signed
          // duration.
          hold_.SetDuration(static_cast<int32_t>(std::min<uint32_t>(def_->GetTakedownTime(), INT32_MAX)));
          hold_.SetTarget(1.0f);
          if (hold_.duration == 0) hold_.Snap(1.0f);
          slowDownState_ = 2;
        }
        break;
      case 2:
        if (!hold_.active) {
          factor_.SetDuration(static_cast<int32_t>(TakedownTransitionMs(reach, playerKmh, m, s)));
          factor_.SetTarget(s);
          if (factor_.duration == 0) factor_.Snap(s);
          slowDownState_ = 3;
        }
        break;
      default:
        break;
    }
    // In state 0 the definition's factor applies. Afterwards the ramp's value does, also in the
    // last state, when it has returned to s.
    if (slowDownState_ != 0) factor = factor_.current;
  }
  // For example a player at 180 km/h and a factor of 0.5 give 25 m/s.
  targetSpeed_ = playerKmh * factor / 3.6f;
}

void TrafficCar::LanePose(int32_t lane, Vec3* position, Quaternion* rotation) const {
  TrackChunk* chunk = GetChunk(lane_.chunk);
  kovo::ext::SplinePath* path = PathOf(chunk != nullptr ? chunk->GetUsableLane(lane) : nullptr);
  // Without a usable lane the car's present pose is returned, so placing the car on it moves
  // nothing.
  if (path == nullptr) {
    *position = GetPosition();
    *rotation = GetRotation();
    return;
  }
  Vec3 local;
  // The path is kept in the chunk's own frame. The lane asked for is read at the car's current
  // segment and t, also when it is the target of a lane change.
  path->GetPosition(&local, lane_.segment, lane_.t);
  Quaternion localRotation;
  path->GetRotation(&localRotation, lane_.segment, lane_.t);
  *position = ToWorld(*chunk, local);
  *rotation = Quaternion::Normalized(Quaternion::Multiply(chunk->GetRotation(), localRotation));
}

void TrafficCar::Move(uint32_t ms) {
  // A car without a body does not drive, and after a hit the physics or the coming crash step
  // decides where the car goes.
  if (body_ == nullptr || crashPhysics_ || crashed_ || hit_) return;
  // A held or stopped car keeps its lane position; only its collision objects follow the drawn Car
  // node.
  if (animated_ || stopped_) {
    PlaceObjectsAtCarNode();
    return;
  }
  if (!(targetSpeed_ > 0.0f)) return;
  const float seconds = static_cast<float>(ms) * 0.001f;
  AdvanceAlongLane(targetSpeed_ * seconds);
  if (removed_) return;
  Vec3 position;
  Quaternion rotation;
  LanePose(lane_.lane, &position, &rotation);
  laneChangeYaw_ = 0.0f;
  if (laneChangeState_ != 0) {
    laneChangeMs_ += ms;
    // lane_ changes only at the end of the manoeuvre. Until then the car walks its old lane and
    // the new one is just blended in, so its lane position stays that of the old lane.
    if (laneChangeMs_ >= kLaneChangeMs) {
      lane_.lane = targetLane_;
      laneChangeState_ = 0;
      SetLights(false);
      // The pose above was that of the old lane, so it has to be read again for the new one.
      LanePose(lane_.lane, &position, &rotation);
    } else {
      // The share of the manoeuvre that is done, from 0 up to but not including 1. At 0.25 the car
      // is a quarter of the way across.
      const float o = static_cast<float>(laneChangeMs_) / static_cast<float>(kLaneChangeMs);
      Vec3 target;
      Quaternion targetRotation;
      LanePose(targetLane_, &target, &targetRotation);
      position = position * (1.0f - o) + target * o;
      // The sign follows the car's own sense of direction: going from lane 4 to 5 gives +1 for a
      // car driving along the lane and -1 for one driving against it.
      const float side = static_cast<float>(direction_ * (targetLane_ - lane_.lane)) >= 0.0f ? 1.0f : -1.0f;
      // The sine is 0 at both ends and greatest halfway, so the car turns out of its lane and back
      // again without a jump.
      laneChangeYaw_ = side * kLaneChangeYaw * std::sin(kPi * o);
      rotation = Quaternion::Multiply(rotation, Quaternion::FromAxisAngle(kUp, laneChangeYaw_));
    }
  }
  SetPosition(position);
  SetRotation(rotation);
  const Vec3 moved = GetPosition() - lastPosition_;
  const Vec3 velocity = moved * (1.0f / seconds);
  // The velocity is kept for the crash, in which StepCrash hands it to the body. A frame without
  // movement must not wipe it, or a car hit just then would crash from standstill.
  if (std::fabs(velocity.x) > kMinVelocity || std::fabs(velocity.y) > kMinVelocity || std::fabs(velocity.z) > kMinVelocity) {
    lastLinearVelocity_ = velocity;
    const float length = moved.Length();
    if (length > 0.0f) lastMoveDirection_ = moved * (1.0f / length);
  }
  // The turn that leads from the last rotation to the present one.
  const Quaternion turn = Quaternion::Multiply(GetRotation(), Quaternion::Conjugate(lastRotation_));
  float angle = 0.0f;
  Vec3 axis;
  Quaternion::ToAxisAngle(turn, &angle, &axis);
  // Takes the short way round: a turn of 350 degrees becomes one of -10.
  if (angle > kPi) angle -= 2.0f * kPi;
  const Vec3 spin = axis * (angle / seconds);
  // A turn close to nothing may have no proper axis, so a spin that is not finite is dropped and
  // the last good one stays.
  if (Finite(spin) &&
      (std::fabs(spin.x) > kMinVelocity || std::fabs(spin.y) > kMinVelocity || std::fabs(spin.z) > kMinVelocity)) {
    lastAngularVelocity_ = spin;
  }
  lastPosition_ = GetPosition();
  lastRotation_ = GetRotation();
}

void TrafficCar::SetPosition(const Vec3& position) {
  Deco::SetPosition(position);
  PlaceObjects();
}

void TrafficCar::PlaceObjects() {
  // After the crash has started the body is the leader, and writing the entity's pose back would
  // undo the physics step.
  if (crashPhysics_) return;
  // Whole transforms: the body's origin carries the centre of mass turned with the car.
  const Vec3 position = GetPosition();
  const Quaternion rotation = GetRotation();
  if (body_ != nullptr) body_->SetTransform(position, rotation);
  if (sensor_ != nullptr) sensor_->SetTransform(position, rotation);
  if (roof_ != nullptr) roof_->SetTransform(position, rotation);
}

void TrafficCar::SetRotation(const Quaternion& rotation) {
  // A car driving against the player faces back along its lane.
  Quaternion turned = rotation;
  // The half turn is added on every call, so the argument has to be the lane's rotation. A pose
  // that is already final, from the body or the Car node, goes through Deco::SetRotation instead,
  // or the car would end up turned round.
  if (direction_ < 0) turned = Quaternion::Multiply(Quaternion::FromAxisAngle(kUp, kPi), rotation);
  Deco::SetRotation(turned);
  PlaceObjects();
}

// ---------------------------------------------------------------------------------------------
// Lanes

void TrafficCar::SetLanePosition(const LanePosition& position) { lane_ = position; }

TrafficCar::LanePosition TrafficCar::PlaceOnLane() {
  Vec3 position;
  Quaternion rotation;
  LanePose(lane_.lane, &position, &rotation);
  SetPosition(position);
  SetRotation(rotation);
  // The jump to the lane is not movement: without this, the next Move would turn it into a huge
  // velocity.
  lastPosition_ = GetPosition();
  lastRotation_ = GetRotation();
  return lane_;
}

float TrafficCar::AdvanceAlongLane(float distance) {
  // A distance that is not finite moves nothing.
  if (!std::isfinite(distance)) return 0.0f;
  // From here on d is signed along the lane: positive towards higher chunks, negative for a car
  // driving against it. carried_ holds what an earlier call could not use and already has that
  // sign.
  float d = carried_ + distance * static_cast<float>(direction_);
  carried_ = 0.0f;
  // Distance owed from an earlier stop is paid off first. With 3 owed and 5 to go, 2 remain for
  // the walk; with 3 owed and 2 to go, 1 stays owed and the car does not move.
  for (float* pending : {&pendingBackward_, &pendingForward_}) {
    if (*pending > 0.0f) {
      const float used = std::min(*pending, std::fabs(d));
      *pending -= used;
      d = d > 0.0f ? d - used : d + used;
      if (*pending > 0.0f) return 0.0f;
    }
  }
  // Each pass walks within one chunk. With 10 left in the chunk and 12 to go, the first pass
  // covers 10 and moves on to the start of the next chunk, and the second covers the other 2.
  while (std::fabs(d) > kLeftover) {
    TrackChunk* chunk = GetChunk(lane_.chunk);
    if (chunk == nullptr) {
      Remove();
      return 0.0f;
    }
    ChunkLane* lane = chunk->GetUsableLane(lane_.lane);
    kovo::ext::SplinePath* path = PathOf(lane);
    if (path == nullptr) {
      // The chunk has no usable lane here, so the car stays and the distance waits for the next
      // call.
      carried_ = d;
      return 0.0f;
    }
    float covered = 0.0f;
    const bool stoppedAtEnd = path->Advance(lane_.segment, lane_.t, d, &lane_.segment, &lane_.t, &covered);
    covered = std::fabs(covered);
    // The limit at 0 keeps rounding in the covered distance from turning the direction round.
    d = d > 0.0f ? std::max(0.0f, d - covered) : std::min(0.0f, d + covered);
    if (std::fabs(d) <= kLeftover) break;
    if (d > 0.0f && (stoppedAtEnd || AtPathEnd(*path, lane_.segment, lane_.t))) {
      TrackChunk* next = GetChunk(lane_.chunk + 1);
      // The track may not be built that far yet, or the lane does not lead on. The car is set to
      // the very end of its lane and the rest is carried over.
      if (next == nullptr || !lane->TrafficGoesToNextChunk()) {
        lane_.segment = std::max(0, path->GetSegmentCount() - 1);
        lane_.t = 1.0f;
        carried_ = d;
        return 0.0f;
      }
      if (next->GetUsableLane(lane_.lane) == nullptr) {
        lane_.segment = std::max(0, path->GetSegmentCount() - 1);
        lane_.t = 1.0f;
        // The next chunk lacks this lane: the car waits at the end and the caller gets the unused
        // distance back, which is not carried over.
        return d;
      }
      ++lane_.chunk;
      lane_.segment = 0;
      lane_.t = 0.0f;
      // Two lanes of no length in a row would let the loop run on through chunks without using up
      // any distance, so the rest waits for the next call.
      if (covered <= 0.0f && PathLength(*path) <= 0.0f && PathLength(*PathOf(next->GetUsableLane(lane_.lane))) <= 0.0f) {
        carried_ = d;
        return 0.0f;
      }
    } else if (d < 0.0f && (stoppedAtEnd || AtPathStart(lane_.segment, lane_.t))) {
      TrackChunk* previous = GetChunk(lane_.chunk - 1);
      // Going backwards, a missing chunk means that the track behind is gone, so the car is
      // removed instead of waiting as it does at the front.
      if (previous == nullptr) {
        Remove();
        return 0.0f;
      }
      ChunkLane* previousLane = previous->GetUsableLane(lane_.lane);
      if (previousLane == nullptr) return d;
      if (!previousLane->TrafficGoesToNextChunk()) {
        // The lane behind does not lead into this chunk. The rest is noted as owed, and the part
        // at the top of this function works it off before the car moves again.
        pendingBackward_ += -d;
        return 0.0f;
      }
      kovo::ext::SplinePath* previousPath = PathOf(previousLane);
      --lane_.chunk;
      lane_.segment = std::max(0, previousPath->GetSegmentCount() - 1);
      lane_.t = 1.0f;
      if (covered <= 0.0f && PathLength(*path) <= 0.0f && PathLength(*previousPath) <= 0.0f) {
        carried_ = d;
        return 0.0f;
      }
    } else if (covered <= 0.0f) {
      // A pass that consumes nothing ends the walk; the rest waits.
      carried_ = d;
      return 0.0f;
    }
  }
  return 0.0f;
}

bool TrafficCar::ChangeLane(int32_t lane) {
  // 0 leaves the side to chance.
  if (lane == 0) return RequestLaneChange(0);
  if (lane < kLowestLane || lane > kHighestLane || lane == lane_.lane) return false;
  // RequestLaneChange counts its direction along the car's own driving direction.
  return RequestLaneChange((lane > lane_.lane ? 1 : -1) * direction_);
}

bool TrafficCar::RequestLaneChange(int32_t direction) {
  // A second request during a change would swap the target in mid-manoeuvre, so it is refused.
  if (laneChangeState_ != 0) return false;
  if (direction == 0) direction = (kovo::GameRandom::Draw() & 1u) != 0 ? 1 : -1;
  direction = direction < 0 ? -1 : 1;
  const int32_t target = lane_.lane + direction * direction_;
  // The target lane itself must be one of the traffic lanes.
  if (target < kLowestLane || target > kHighestLane) return false;
  TrackChunk* chunk = GetChunk(lane_.chunk);
  ChunkLane* targetLane = chunk != nullptr ? chunk->GetUsableLane(target) : nullptr;
  if (targetLane == nullptr) return false;
  // The lane's extent: the car's place projects inside the target lane, not past its ends.
  int32_t segment = 0;
  float t = 0.0f;
  float along = 0.0f;
  // Project works in the chunk's frame, so the car's world position is converted first.
  if (!targetLane->Project(ToChunk(*chunk, GetPosition()), &segment, &t, &along)) return false;
  kovo::ext::SplinePath* targetPath = PathOf(targetLane);
  // A projection at the very start or end means that the car is beside the lane's tip or beyond
  // it.
  if (AtPathStart(segment, t) || AtPathEnd(*targetPath, segment, t)) return false;
  ChunkLane* current = chunk->GetUsableLane(lane_.lane);
  // A place without a logic segment sets no limits on changing lanes.
  const ChunkLaneLogicSegment* logic = current != nullptr ? current->FindLogicSegmentAt(lane_.segment, lane_.t) : nullptr;
  if (logic != nullptr) {
    // Lower lane numbers lie to the left, higher ones to the right.
    if (target < lane_.lane && !logic->canSwitchToLeft) return false;
    if (target > lane_.lane && !logic->canSwitchToRight) return false;
  }
  targetLane_ = target;
  // All state is set after the last check, so a refused request leaves the car as it was. The
  // lights stay on until Move finishes the change.
  laneChangeMs_ = 0;
  laneChangeState_ = 1;
  SetLights(true);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Lights, enabling, pass-by

void TrafficCar::SetLights(bool on) {
  // The state is stored even when there is no lights node, so flashing keeps its rhythm on such a
  // car too.
  lightsOn_ = on;
  kovo::scene::Model* model = model_.Get();
  kovo::scene::Node* node = model != nullptr ? model->GetNode(frontLightsNode_) : nullptr;
  if (node == nullptr) return;
  // The first mesh slot on the node takes the switch and ends the function. The scaling below is
  // reached only if no slot hangs on the node.
  for (size_t i = 0; i < model->GetMeshSlotCount(); ++i) {
    kovo::scene::MeshSlot* slot = model->GetMeshSlot(i);
    if (slot->GetNode() != node) continue;
    slot->visible = on ? 1 : 0;
    return;
  }
  const float scale = on ? 1.0f : kLightsOffScale;
  node->SetScale({scale, scale, scale});
}

void TrafficCar::StepFlashing(uint32_t ms) {
  if (crashed_) return;
  kovo::cars::CarEntity* player = GetPlayerCar();
  if (player == nullptr) return;
  const Vec3 forward = Quaternion::Rotate(player->GetRotation(), kForward);
  // Both vectors have length 1, so the product is the cosine between them. Below -0.8 means that
  // the car comes towards the player within about 37 degrees of head-on.
  if (lastMoveDirection_.x * forward.x + lastMoveDirection_.y * forward.y + lastMoveDirection_.z * forward.z >= -0.8f) {
    return;
  }
  flashTimer_ += ms;
  // The time above the limit is dropped with the reset, so intervals are whole steps: with steps
  // of 20 ms and a limit of 150 the lights switch after 160.
  if (flashTimer_ > kFlashMs) {
    SetLights(!lightsOn_);
    flashTimer_ = 0;
  }
}

void TrafficCar::ComputeDirection() {
  TrackChunk* chunk = GetChunk(lane_.chunk);
  kovo::ext::SplinePath* path = PathOf(chunk != nullptr ? chunk->GetUsableLane(lane_.lane) : nullptr);
  // Without a path to compare with, the direction stays as it was.
  if (path == nullptr) return;
  Quaternion local;
  path->GetRotation(&local, lane_.segment, lane_.t);
  const Vec3 laneAngles = Quaternion::ToEulerClamped(Quaternion::Multiply(chunk->GetRotation(), local));
  const Vec3 own = Quaternion::ToEulerClamped(GetRotation());
  direction_ = laneAngles.x * own.x + laneAngles.y * own.y + laneAngles.z * own.z >= 0.0f ? 1 : -1;
}

void TrafficCar::SetEnabled(bool enabled) {
  Deco::SetEnabled(enabled);
  if (enabled) {
    damager_.Reset();
    // Has to come before the marking of the mesh passes below, which depends on the direction.
    ComputeDirection();
    // Before activation the body is left to Activate. Afterwards a car that is enabled again
    // without a body gets another try.
    if (def_ != nullptr && body_ == nullptr && activated_) CreateBody();
    if (direction_ > 0) ModelUtils::MarkMeshPassesSkippingFx(model_.Get());
  } else {
    StopEffects();
    hitEffectNode_ = kovo::String();
  }
}

void TrafficCar::StepPassBy() {
  kovo::cars::CarEntity* player = GetPlayerCar();
  // A car found behind the player at its first look, or after it was passed, has side -1 and is
  // done: the sound belongs to the change from in front to behind.
  if (player == nullptr || !player->ArePassByEffectsOn() || passByPlayed_ || passBySide_ < 0) return;
  const Vec3 forward = Quaternion::Rotate(player->GetRotation(), kForward);
  const Vec3 offset = GetPosition() - player->GetPosition();
  const int32_t side = offset.x * forward.x + offset.y * forward.y + offset.z * forward.z >= 0.0f ? 1 : -1;
  // Distances are compared as squares. A car that falls behind while too far away only changes its
  // side, and the check above then keeps it silent.
  if (passBySide_ > 0 && side < 0 && offset.x * offset.x + offset.y * offset.y + offset.z * offset.z < kPassByDistanceSquared) {
    const GlobalSoundParams* sounds = GlobalSoundParams::GetInstance();
    EntitySoundLink* link = EntitySoundLink::Get();
    if (sounds != nullptr && link != nullptr) {
      const auto group = IsUnbreakable() ? GlobalSoundParams::kPassByTruck : GlobalSoundParams::kPassByCar;
      link->Play(sounds->GetSoundGroups()[group], GetPosition(), 0);
    }
    // Set even if there was nothing to play the sound with, so the pass is not tried again.
    passByPlayed_ = true;
  }
  passBySide_ = side;
}

// ---------------------------------------------------------------------------------------------
// Contacts

int32_t TrafficCar::OnContact(PhysicsObject* own, PhysicsObject* other) {
  // The sensor only wakes the body, through OnPlayerContact; it has no response to keep.
  if (other == nullptr || own == nullptr || own == sensor_) return 0;
  // Something marked to wake traffic has met the car, and the body is not in the world yet. Update
  // adds it.
  if (other->GetKind() == PhysicsObject::kCollisionObject && HasWakeFlag(other) && bodyWorld_ == nullptr) {
    bodyActivationRequested_ = true;
  }
  GameEntity* owner = static_cast<GameEntity*>(other->GetUserData());
  // The world asks again for the parts of the shapes within the same step: the car that requested
  // the crash keeps its contact until the crash starts.
  if (crashRequested_ && !crashPhysics_ && owner != nullptr && owner == hittingCar_) return 0;
  // The answer 1 makes TrafficNarrowRule drop the pair for a breakable car, while 0 lets it go on.
  // Once a crash is requested, further objects get 1.
  if (crashRequested_ || HasWakeFlag(other)) return 1;
  if (kovo::TypeCast<kovo::cars::CarEntity>(owner) != nullptr) {
    if (IsUnbreakable()) {
      // The roof cannot join the world from within a contact query, so StepCrash adds it later.
      if (IsLandable() && roof_ != nullptr) roofTouched_ = true;
      return 1;
    }
    // Remembered for StepCrash, which tells this car that it has hit traffic, and for the check
    // above, which keeps its contact alive.
    hittingCar_ = owner;
    crashRequested_ = true;
    return 0;
  }
  if (goalReached_ && !IsUnbreakable()) crashRequested_ = true;
  return 0;
}

void TrafficCar::OnPlayerContact(kovo::physics::PhysicsContactInfo& contact) {
  // The world may report the pair in either order, so the car first finds out which of the two
  // objects is its own.
  const bool ownA = static_cast<GameEntity*>(contact.objectA->GetUserData()) == this;
  PhysicsObject* own = ownA ? contact.objectA : contact.objectB;
  PhysicsObject* other = ownA ? contact.objectB : contact.objectA;
  if (HasWakeFlag(other) || other->GetKind() != PhysicsObject::kRigidBody) return;
  // Something solid has come into the sensor's box. This asks for the body and nothing more; the
  // hit itself needs the body.
  if (own == sensor_) {
    bodyActivationRequested_ = true;
    return;
  }
  if (own != body_) return;
  GameEntity* owner = static_cast<GameEntity*>(other->GetUserData());
  kovo::cars::CarEntity* car = kovo::TypeCast<kovo::cars::CarEntity>(owner);
  if (car == nullptr) return;
  // Comes before the check for unbreakable cars, so that contact with them does damage as well.
  damager_.SetDamaging(true, false);
  if (IsUnbreakable()) return;
  // Every contact point of the hit reaches here: the response runs for the first.
  const bool firstHit = !hit_;
  hit_ = true;
  // A hit by another car also sets hit_, so the player's response is left out if the player
  // touches the car only afterwards.
  if (firstHit && car == GetPlayerCar()) {
    hitByPlayer_ = car;
    // The point on the player is the position belonging to the other object, B when this car is A.
    SideHitResponse(*car, ownA ? contact.positionOnB : contact.positionOnA);
  }
}

int32_t TrafficCar::ClassifySide(float dot, float x, float y, float minY, float maxY) {
  // A negative cosine means that the two move against each other. Sides are 1 front, 2 back, 3 and
  // 4 the flanks. With bounds of -2.2 and 2.2 the limits lie at 2.09: against each other y = -2.15
  // is a front hit, while y = -2.0 with x = 0.5 is side 3. In the same direction y = 2.15 is a
  // back hit and x = 0.5 is side 4.
  if (dot < 0.0f) {
    if (y < 0.95f * minY) return 1;
    return x >= 0.0f ? 3 : 4;
  }
  if (y > 0.95f * maxY) return 2;
  return x >= 0.0f ? 4 : 3;
}

void TrafficCar::SideHitResponse(kovo::cars::CarEntity& player, const Vec3& pointOnPlayer) {
  if (body_ == nullptr || def_ == nullptr) return;
  Vec3 playerVelocity;
  player.GetLinearVelocity(&playerVelocity);
  Vec3 ownVelocity = body_->GetLinearVelocity();
  // A kinematic body placed by transforms may report no velocity, so the one last measured on the
  // lane stands in.
  if (ownVelocity.Length() <= 0.0f) ownVelocity = lastLinearVelocity_;
  const float a = playerVelocity.Length();
  const float b = ownVelocity.Length();
  // The cosine of the angle between the two velocities. If either stands still it is 0, which
  // ClassifySide treats like driving the same way.
  const float dot = a > 0.0f && b > 0.0f ? (playerVelocity.x * ownVelocity.x + playerVelocity.y * ownVelocity.y +
                                            playerVelocity.z * ownVelocity.z) / (a * b)
                                         : 0.0f;
  // In the body's frame, where the shape's bounds are (the shape is shifted by the centre of mass).
  const Vec3 local = Quaternion::Rotate(Quaternion::Conjugate(body_->GetRotation()),
                                        pointOnPlayer - body_->GetCenterOfMassPosition());
  const kovo::physics::Bounds* bounds = GetShapeBounds();
  const float minY = bounds != nullptr ? bounds->min.y : 0.0f;
  const float maxY = bounds != nullptr ? bounds->max.y : 0.0f;
  lastHitSide_ = ClassifySide(dot, local.x, local.y, minY, maxY);
  // Indexed by the side, so entry 0 only fills the place before side 1.
  static const char* const kNodes[] = {"", "fx_front", "fx_back", "fx_right", "fx_left"};
  // Front and back share one system and the two flanks the other; the node tells them apart.
  StartHitEffect(lastHitSide_ <= 2 ? kHitFrontBack : kHitSides, kNodes[lastHitSide_]);
  // Such a car shows the effect but gets no kick. It then crashes with the velocities it had on
  // its lane.
  if (def_->GetIgnorePlayer()) return;
  // The random numbers are drawn before the branch, so a hit uses three of them whichever side it
  // is on.
  const float u1 = Uniform16();
  const float u2 = Uniform16();
  const float sigma = Sign();
  const float speed = player.GetSpeed();
  const float f = SpeedScale(player);
  const Quaternion frame = Quaternion::Multiply(player.GetRotation(), Quaternion::FromEuler(0.0f, 0.0f, kHalfPi));
  Vec3 linear;
  Vec3 angular;
  if (lastHitSide_ <= 2) {
    // The first part grows with the player's speed, 25 at a speed of 100. The random sign makes
    // the part across either 14 or -10.
    linear = {50.0f * speed / 200.0f, 2.0f + 12.0f * sigma, 0.0f};
    // The last part has a size from a quarter turn to three quarter turns per second, and its sign
    // is the one used for the push across.
    angular = {0.0f, -2.0f * kPi, sigma * (kPi * u2 + kHalfPi)};
  } else {
    const Vec3 offset = Quaternion::Rotate(Quaternion::Conjugate(frame), player.GetPosition() - GetPosition());
    const float k = offset.y < -2.5f ? 1.0f : 0.4f;
    // Side 4 gets a value from -5 to -3 and side 3 one from 5 down to 3, so the two flanks are
    // pushed opposite ways.
    const float across = lastHitSide_ == 4 ? 2.0f * u1 - 5.0f : 5.0f - 2.0f * u1;
    // The upward part lies between 6 and 8, or between 2.4 and 3.2 when k is 0.4.
    linear = {40.0f * speed / 200.0f, across, (2.0f * u1 + 6.0f) * k};
    angular = {0.0f, -kHalfPi, sigma * (kPi * u2 + kHalfPi)};
  }
  // Stored and not just set on the body: StepCrash writes these two values to it again once it is
  // dynamic, and would otherwise bring back the lane's velocities.
  lastLinearVelocity_ = Quaternion::Rotate(frame, linear) * f;
  lastAngularVelocity_ = angular * f;
  body_->SetLinearVelocity(lastLinearVelocity_);
  body_->SetAngularVelocity(lastAngularVelocity_);
}

// ---------------------------------------------------------------------------------------------
// Scripted animations

bool TrafficCar::PlaysScriptedAnimation() const {
  const kovo::scene::Model* model = model_.Get();
  if (model == nullptr || carNode_ < 0 || model->GetAnimation() == nullptr) return false;
  // The const_cast is there for GetPlayer; the player is only read.
  const kovo::scene::AnimationPlayer* player = const_cast<kovo::scene::Model*>(model)->GetPlayer();
  // An animation that is set but not playing does not hold the car.
  return player != nullptr && player->playing != 0;
}

bool TrafficCar::GetCarNodePose(Vec3* position, Quaternion* rotation) const {
  kovo::scene::Model* model = model_.Get();
  kovo::scene::Node* node = model != nullptr && carNode_ >= 0 ? model->GetNode(carNode_) : nullptr;
  // The outputs are left untouched on failure, so callers must look at the result.
  if (node == nullptr) return false;
  *position = node->GetWorldPosition();
  *rotation = node->GetWorldRotation();
  return true;
}

void TrafficCar::PlaceObjectsAtCarNode() {
  Vec3 position;
  Quaternion rotation;
  // A model without a Car node leaves the objects at the entity's own pose.
  if (!GetCarNodePose(&position, &rotation)) {
    PlaceObjects();
    return;
  }
  if (body_ != nullptr) body_->SetTransform(position, rotation);
  if (sensor_ != nullptr) sensor_->SetTransform(position, rotation);
  if (roof_ != nullptr) roof_->SetTransform(position, rotation);
}

void TrafficCar::FollowScriptedAnimation() {
  if (PlaysScriptedAnimation()) {
    animated_ = true;
    return;
  }
  // This catches the one update in which the animation has ended: the freeze clears animated_, so
  // it does not run again.
  if (animated_) FreezeScriptedAnimation();
}

void TrafficCar::FreezeScriptedAnimation() {
  animated_ = false;
  kovo::scene::Model* model = model_.Get();
  Vec3 position;
  Quaternion rotation;
  // The pose has to be read before the animation is taken off and the nodes are written, since
  // both can change it.
  const bool haveNode = GetCarNodePose(&position, &rotation);
  if (model != nullptr) {
    // The nodes keep the pose the animation left them in; the Car node's own offset moves into
    // the entity below, so the node takes its rest transform back and nothing jumps.
    std::vector<std::pair<Vec3, Quaternion>> poses;
    // The poses are copied first and written back after the animation is gone, so that taking it
    // off does not change what is drawn.
    const size_t nodeCount = model->GetBase() != nullptr ? model->GetBase()->GetNodes().size() : 0;
    for (size_t i = 0; i < nodeCount; ++i) {
      const kovo::scene::Node* node = model->GetNode(static_cast<int32_t>(i));
      poses.emplace_back(node != nullptr ? node->GetPosition() : Vec3(), node != nullptr ? node->GetRotation() : Quaternion());
    }
    model->SetAnimation(nullptr, kFreezeBlendMs);
    model->GetPlayer()->playing = 0;
    for (size_t i = 0; i < poses.size(); ++i) {
      kovo::scene::Node* node = model->GetNode(static_cast<int32_t>(i));
      if (node == nullptr) continue;
      if (static_cast<int32_t>(i) == carNode_) {
        node->SetPositionRotation(carNodeRestPosition_, carNodeRestRotation_);
      } else {
        node->SetPositionRotation(poses[i].first, poses[i].second);
      }
    }
  }
  if (haveNode) {
    // The node's world rotation is final, so the base's setters are used; the car's own
    // SetRotation would add the half turn of a car driving against the lane.
    Deco::SetPosition(position);
    Deco::SetRotation(rotation);
    PlaceObjects();
    // The entity jumps here from its lane to the animated pose, and that jump must not count as
    // velocity.
    lastPosition_ = position;
    lastRotation_ = rotation;
  }
  // The car does not return to its lane: Move and UpdateTargetSpeed treat a stopped car as
  // standing.
  stopped_ = true;
  targetSpeed_ = 0.0f;
}

// ---------------------------------------------------------------------------------------------
// Crashes and blasts

void TrafficCar::StartCrashPhysics(uint16_t group, uint16_t mask) {
  // Has to come before crashPhysics_ is set: the freeze moves the body to the animated pose
  // through PlaceObjects, which does nothing once the crash is on.
  if (animated_) FreezeScriptedAnimation();
  stopped_ = true;
  // Set even for a car without a body, so that the lane movement ends there too.
  crashPhysics_ = true;
  if (body_ == nullptr || def_ == nullptr) return;
  body_->SetMotionType(PhysicsRigidBody::kDynamic);
  body_->SetMass(def_->GetMass());
  body_->SetFriction(def_->GetFriction());
  body_->SetCollisionFilter(group, mask);
  // Bullet takes the new motion type when the body joins the world again.
  if (bodyWorld_ != nullptr) bodyWorld_->ReregisterObject(body_);
  // A body that has not been in the world yet, as in a blast before any contact, joins it now; for
  // one already there this does nothing.
  AddToWorld(body_);
}

void TrafficCar::StepCrash() {
  // Joins the world once; the roof's world slot keeps later updates from trying again.
  if (roofTouched_ && roof_ != nullptr && roofWorld_ == nullptr) AddToWorld(roof_);
  // A crash asked for by a contact. After a blast crashPhysics_ is already set, so this part does
  // not overwrite the blast's velocities.
  if (crashRequested_ && !crashPhysics_) {
    StartCrashPhysics(kTrafficGroup, kTrafficMask);
    if (body_ != nullptr) {
      // The velocities follow the switch to a dynamic body, so the wreck goes on with the movement
      // it had or with the kick from SideHitResponse.
      body_->SetLinearVelocity(lastLinearVelocity_);
      body_->SetAngularVelocity(lastAngularVelocity_);
    }
    if (auto* car = kovo::TypeCast<kovo::cars::CarEntity>(hittingCar_)) car->MarkHitTraffic();
  }
  // Runs once per car. It sets the mask of a wreck, which depends on whether the player's rage is
  // active, and starts the clock for its lifetime.
  if (hit_ && !crashed_) {
    crashed_ = true;
    kovo::cars::CarEntity* player = kovo::TypeCast<kovo::cars::CarEntity>(hitByPlayer_);
    const bool special = player != nullptr && player->IsRageActive();
    if (body_ != nullptr) {
      body_->SetCollisionFilter(kTrafficGroup, special ? kSpecialWreckMask : kWreckMask);
    }
    crashStartMs_ = Now();
    SetLights(false);
  }
  if (crashPhysics_ && body_ != nullptr && bodyWorld_ != nullptr) {
    // From here the body leads. The base's setters take its pose as it is, without the half turn
    // for cars driving against the lane.
    Deco::SetPosition(body_->GetPosition());
    Deco::SetRotation(body_->GetRotation());
  }
  if (crashed_ && def_ != nullptr) {
    const int64_t elapsed = Now() - crashStartMs_;
    // Added in 64 bits, so two large times cannot overflow. With 2000 and 1000 the car goes once
    // more than 3000 ms have passed.
    const int64_t lifetime = static_cast<int64_t>(def_->GetTimeAfterCrash()) + static_cast<int64_t>(def_->GetBlinkingTime());
    if (elapsed > lifetime) Remove();
  }
}

void TrafficCar::ApplyBlast(const Vec3& position, bool flag) {
  const Vec3 offset = GetPosition() - position;
  // The first blast counts until StartBlast has dealt with it. A car at exactly the radius is out
  // of reach.
  if (offset.Length() >= kBlastRadius || blastRequested_) return;
  blastRequested_ = true;
  blastDirected_ = flag;
  // The origin matters only for an undirected blast. A directed one pushes away from the player's
  // car, wherever that is when StartBlast runs.
  if (!flag) blastOrigin_ = position;
}

void TrafficCar::StartBlast() {
  if (!blastRequested_) return;
  blastRequested_ = false;
  if (def_ == nullptr) return;
  StartCrashPhysics(kBlastGroup, kWreckMask);
  // Setting this here keeps StepCrash from treating a hit as a new crash, which would change the
  // wreck's mask and restart its clock.
  crashed_ = true;
  crashStartMs_ = Now();
  SetLights(false);
  Vec3 linear;
  Vec3 angular;
  if (!blastDirected_) {
    const Vec3 offset = GetPosition() - blastOrigin_;
    const float b = offset.Length();
    // A car exactly at the origin has no direction to be pushed in, so it gets only the upward
    // part.
    const Vec3 dir = b > 0.0f ? offset * (1.0f / b) : Vec3{};
    // The push falls off evenly with the distance, down to 0 at the radius. At a quarter of the
    // radius m is three quarters of it, and the upward part is 0.75.
    const float m = kBlastRadius - b;
    linear = {m * dir.x, m * dir.y, m / kBlastRadius};
    const float u1 = Uniform16(), u2 = Uniform16(), u3 = Uniform16();
    const float sigma = Sign();
    // Each axis spins by a quarter to three quarters of a turn per second, and one sign is shared
    // by the three.
    angular = Vec3{kPi * u1 + kHalfPi, kPi * u2 + kHalfPi, kPi * u3 + kHalfPi} * sigma;
  } else {
    kovo::cars::CarEntity* player = GetPlayerCar();
    // Without a player car the car crashes where it is and counts no takedown.
    if (player == nullptr) return;
    const Vec3 offset = GetPosition() - player->GetPosition();
    const float d = offset.Length();
    const Vec3 dir = d > 0.0f ? offset * (1.0f / d) : Vec3{};
    const float m = kBlastRadius - d;
    // The player's share of its top speed scales the push, though not below 0.4, so a slow player
    // still throws the car aside.
    const float f = SpeedScale(*player);
    linear = {f * m * dir.x, f * m * dir.y, m / 20.0f + f * m * dir.z};
    const float u1 = Uniform16(), u2 = Uniform16(), u3 = Uniform16();
    const float sigma = Sign();
    // Unlike in the undirected blast, the spin also fades with the distance, through m.
    angular = Vec3{kPi * u1 + kHalfPi, kPi * u2 + kHalfPi, kPi * u3 + kHalfPi} * (sigma * 0.1f * m);
    // Only a blast directed from the player counts as a takedown.
    if (TrafficRaceLink* link = TrafficRaceLink::Get()) link->OnTakedown();
  }
  if (body_ != nullptr) {
    // Written after StartCrashPhysics has made the body dynamic, replacing the velocity it had on
    // the lane.
    body_->SetLinearVelocity(linear);
    body_->SetAngularVelocity(angular);
  }
}

bool TrafficCar::IsDrawnThisFrame() const {
  if (removed_) return false;
  if (!crashed_ || def_ == nullptr) return true;
  const int64_t elapsed = Now() - crashStartMs_;
  const int64_t steady = def_->GetTimeAfterCrash();
  // With 2000 ms steady and 1000 ms of blinking, the wreck is drawn normally up to 2000, in every
  // other frame up to 3000 and not at all after that, until StepCrash removes it.
  if (elapsed <= steady) return true;
  if (elapsed - steady > static_cast<int64_t>(def_->GetBlinkingTime())) return false;
  // The parity changes with each rendered frame, so the blinking follows the frame rate and not
  // the clock.
  return (frameParity() & 1u) == 0;
}

void TrafficCar::Render() {
  // The reflection is skipped together with the car, so the two blink in step.
  if (!IsDrawnThisFrame()) return;
  Deco::Render();
  RenderReflection();
}

void TrafficCar::RenderReflection() {
  kovo::scene::Model* reflected = reflected_.Get();
  GameLevel* level = GameLevel::GetCurrent();
  kovo::scene::SceneMgr* scene = kovo::scene::SceneMgr::GetCurrent();
  if (reflected == nullptr || level == nullptr || !level->AreReflectionsOn() || scene == nullptr) return;
  // Turned as the car and flipped along its own up axis: the image under the road.
  if (kovo::scene::Node* root = reflected->GetNode(0)) {
    const Vec3 scale = GetScale();
    root->SetTransform(GetPosition(), GetRotation(), {scale.x, scale.y, -scale.z});
  }
  // The model is handed over again on each draw, under the tag that the level gives for its road
  // reflection.
  scene->AddToTag(static_cast<int32_t>(level->GetRoadReflectionTag()), reflected);
}

void TrafficCar::Remove() {
  if (removed_) return;
  // Raised first, so a nested call returns at once and code further up in Update can see that the
  // car is gone. The entity is not deleted here; it is only taken out of play.
  removed_ = true;
  DestroyPhysics();
  SetRegistered(false);
  SetEnabled(false);
  SetVisible(false);
}

bool TrafficCollisionHooks::TrafficNarrowRule(GameEntity* traffic, PhysicsObject* a, PhysicsObject* b) {
  TrafficCar* car = kovo::TypeCast<TrafficCar>(traffic);
  // The pair test below asks the world's rules again for the shapes' parts: those pass.
  static bool testingPair = false;
  if (car == nullptr || testingPair) return true;
  // The world asks for every pair whose boxes overlap, before the shapes touch; the car decides
  // on touching pairs only, so that its first answer comes with the first contact.
  if (a->GetKind() == PhysicsObject::kRigidBody && b->GetKind() == PhysicsObject::kRigidBody && a->GetWorld() != nullptr) {
    // A pair with an object that is not a rigid body, such as the sensor, skips this test and goes
    // straight to OnContact.
    Vec3 onA, onB, normal;
    // The flag is up only during the test. Without it the test would come back into this rule and
    // call itself again.
    testingPair = true;
    const bool touching = a->GetWorld()->ContactPairTest(static_cast<PhysicsRigidBody*>(a),
                                                         static_cast<PhysicsRigidBody*>(b), onA, onB, normal);
    testingPair = false;
    // The boxes overlap but the shapes do not touch yet. The pair passes without OnContact, so the
    // car does not crash from a near miss.
    if (!touching) return true;
  }
  if (car->OnContact(a, b) == 0) return true;
  // An unbreakable car keeps no response of its own, but it is solid to a car that meets it: the
  // car's own rules take the contact (its wreck, its bounce, its landing on the roof).
  return car->IsUnbreakable() && b->GetKind() == PhysicsObject::kRigidBody &&
         kovo::TypeCast<kovo::cars::CarEntity>(static_cast<GameEntity*>(b->GetUserData())) != nullptr;
}

void TrafficCollisionHooks::OnTrafficContact(GameEntity* traffic, kovo::physics::PhysicsContactInfo& contact) {
  // An entity that is not a traffic car is passed over.
  if (TrafficCar* car = kovo::TypeCast<TrafficCar>(traffic)) car->OnPlayerContact(contact);
}

// ---------------------------------------------------------------------------------------------
// The track's link

TrafficCarLink& TrafficCarLink::Instance() {
  static TrafficCarLink link;
  return link;
}

TrafficCollisionHooks& TrafficCarLink::CollisionHooks() {
  static TrafficCollisionHooks hooks;
  return hooks;
}

GameEntity* TrafficCarLink::CreateTrafficCar(const orlet::RecordClass* recordClass, const kovo::String& name,
                                             orlet::DataEntity* carRecord) {
  TrafficCarDef* def = nullptr;
  // The record in the slot can itself be a traffic car, and then its definition is shared. If it
  // has none, the path in the record's Def parameter is tried.
  if (const TrafficCar* source = kovo::TypeCast<TrafficCar>(static_cast<GameEntity*>(kovo::TypeCast<GameEntity>(carRecord)))) {
    def = source->GetDef();
  }
  orlet::Database* database = orlet::Database::GetInstance();
  orlet::Path path;
  if (def == nullptr && carRecord != nullptr && database != nullptr && carRecord->GetParamPath(kovo::String("Def"), path)) {
    def = kovo::TypeCast<TrafficCarDef>(kovo::TypeCast<GameEntity>(database->FindEntityByPath(path)));
  }
  // A car without a definition could neither be drawn nor move, so none is made and the caller has
  // to deal with null.
  if (def == nullptr) {
    kovo::log::Print("TrafficCar %s: the car slot names no traffic definition\n", name.c_str());
    return nullptr;
  }
  auto* car = new TrafficCar(recordClass);
  car->SetName(name);
  // Set before the car is handed out, so its Start does not look for a definition.
  car->SetDef(def);
  car->SetHeld();
  return car;
}

void TrafficCarLink::DestroyTrafficCar(GameEntity* car) { EntityRefList::DestroyEntity(car); }

void TrafficCarLink::AdvanceAlongLane(GameEntity* car, float distance) {
  if (TrafficCar* traffic = kovo::TypeCast<TrafficCar>(car)) {
    // The walk changes only the lane position. PlaceOnLane then brings the entity and its
    // collision objects there and resets the last pose, so the jump gives no velocity.
    traffic->AdvanceAlongLane(distance);
    traffic->PlaceOnLane();
  }
}

TrackPosition TrafficCarLink::GetTrackPosition(const GameEntity* car) {
  // Something that is not a traffic car gets the default position.
  TrackPosition position;
  if (const TrafficCar* traffic = kovo::TypeCast<TrafficCar>(car)) {
    const TrafficCar::LanePosition& lane = traffic->GetLanePosition();
    position.chunk = lane.chunk;
    position.lane = lane.lane;
    position.segment = lane.segment;
    position.t = lane.t;
  }
  return position;
}

void TrafficCarLink::SetTrackPosition(GameEntity* car, const TrackPosition& position) {
  if (TrafficCar* traffic = kovo::TypeCast<TrafficCar>(car)) {
    // Only the lane position is stored; the car itself moves with the next placement or update.
    traffic->SetLanePosition({position.chunk, position.lane, position.segment, position.t});
  }
}

float TrafficCarLink::GetSpeed(const GameEntity* car) {
  const TrafficCar* traffic = kovo::TypeCast<TrafficCar>(car);
  return traffic != nullptr ? traffic->GetCurrentSpeed() : 0.0f;
}

bool TrafficCarLink::HasOwnSpeed(const GameEntity* car) {
  const TrafficCar* traffic = kovo::TypeCast<TrafficCar>(car);
  // 0 counts as a speed of its own, that of a parked car. Negative values mean that the car goes
  // by the player's speed.
  return traffic != nullptr && traffic->GetDef() != nullptr && traffic->GetDef()->GetSpeed() >= 0.0f;
}

float TrafficCarLink::GetSpeedFactor(const GameEntity* car) {
  const TrafficCar* traffic = kovo::TypeCast<TrafficCar>(car);
  // This is the definition's constant factor, not the present value of the slow-down's ramp.
  return traffic != nullptr && traffic->GetDef() != nullptr ? traffic->GetDef()->GetSpeedPercentage() : 0.0f;
}

float TrafficCarLink::GetTimingOffset(const GameEntity* car) {
  (void)car;
  return 0.0f;
}
