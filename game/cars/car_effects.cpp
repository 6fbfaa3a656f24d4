/*
 * Runs the particle and model effects around one car: ambient scenery, wheel spray, chassis
 * sparks, window glass, effects bound to nodes, road lines and animated models. Init binds them to
 * nodes of the car's model and creates the node-bound systems, which stay silent until a Play,
 * Start or Set method switches them on. Update moves the live systems with the car each frame, and
 * Render draws the effect models. Stopped wheel and spark systems pass into dying_, which holds
 * them until they have finished. Chassis contacts wait in pending_ for the next Update.
 */
#include "game/cars/car_effects.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "engine/ext/camera_controller.h"
#include "engine/ext/physics_world.h"
#include "engine/ext/spline_path.h"
#include "engine/ps/particle_mgr.h"
#include "engine/ps/particle_system.h"
#include "engine/scene/model.h"
#include "engine/scene/model_mgr.h"
#include "engine/scene/node.h"
#include "engine/scene/scene_mgr.h"
#include "game/app/debug_settings.h"
#include "game/cars/car_race_link.h"
#include "game/cars/car_visual_entity.h"
#include "game/level/chunk_lane.h"
#include "game/level/deco.h"
#include "game/level/game_level.h"
#include "game/level/physics_material.h"
#include "game/level/track_chunk.h"
#include "game/level/track_chunk_sequencer.h"
#include "libs/orlet/database.h"

namespace kovo::cars {
namespace {

// Shared by all cars. Until SetNameSource has run, NameOf gives empty names and MakeNodeEffect
// returns empty pairs, so the source must be set before Init.
CarEffects::NameSource g_names = nullptr;

String NameOf(const char* key) { return g_names != nullptr ? g_names(key) : String(); }

constexpr const char* kAmbientKeys[CarAmbientEmitters::kNoSlot] = {
    "AmbientParticles_Beach", "AmbientParticles_Cliff", "AmbientParticles_Financial", "AmbientParticles_Hills",
    "AmbientParticles_Tunnel"};
// Background kind to ambient slot: 0 beach, 1 cliff, 2 financial district, 3 hills, 4 tunnel, 5 none.
constexpr int32_t kKindSlots[CarAmbientEmitters::kBackgroundKinds] = {0, 4, 5, 3, 5, 0, 4, 5, 5, 5, 5, 3, 4, 5, 2, 1};
constexpr const char* kWindowNodes[] = {"glass_window_L", "glass_window_R", "glass_window_F", "glass_window_B"};
constexpr const char* kGlassEffect = "PS_T_A8_Impact_Glass_Broken2.ps";
constexpr const char* kLandingNodes[CarEffects::kWheelCount] = {"bone_wheel_FL_steer", "bone_wheel_FR_steer",
                                                                 "bone_wheel_BL_steer", "bone_wheel_BR_steer"};
// The engine's side axis, which the front wheels' camera test turns with the car.
constexpr math::Vec3 kSideAxis{1.0f, 0.0f, 0.0f};
// Squared speeds, compared with a dot product to spare the square root: 10 means a speed of about
// 3.16, and the 7 below about 2.65.
constexpr float kMinSpeedSquared = 10.0f;
constexpr float kMinContactSpeedSquared = 7.0f;

ps::ParticleMgr* Particles() {
  GameLevel* level = GameLevel::GetCurrent();
  return level != nullptr ? level->GetParticleMgr() : nullptr;
}

// Stop(0) ends emission but lets the particles already out live on, so the systems move to dying,
// which owns them until Update sees them finished. Entries must not be null.
void StopInto(std::vector<ParticleSystemPtr>& from, std::vector<ParticleSystemPtr>& dying) {
  for (ParticleSystemPtr& system : from) {
    system->Stop(0);
    dying.push_back(std::move(system));
  }
  from.clear();
}

}  // namespace

String CarEffects::EffectName(const char* key) { return NameOf(key); }

// Places the system before it is reset and switched on, so nothing is emitted at its former place.
// Updating, rendering and emitting are separate switches; QuietSystem turns the same three off.
void StartSystem(ps::ParticleSystem& system, const math::Vec3& position, const math::Quaternion& rotation,
                 const math::Vec3& velocity) {
  system.SetPositionRotation(position, rotation);
  system.SetVelocity(velocity);
  system.Reset();
  system.SetUpdated(true);
  system.SetRendered(true);
  system.SetEmitting(true);
}

void QuietSystem(ps::ParticleSystem& system) {
  system.Reset();
  system.SetUpdated(false);
  system.SetRendered(false);
  system.SetEmitting(false);
}

// Ambient set.

int32_t CarAmbientEmitters::SlotOfKind(int32_t kind) {
  return kind >= 0 && kind < kBackgroundKinds ? kKindSlots[kind] : kNoSlot;
}

// Differs from SlotOfKind for two kinds: 6 gives beach (0) and 12 gives hills (3), where the table
// has tunnel (4) for both. Kind 15, for example, still goes through the table and gives cliff (1).
int32_t CarAmbientEmitters::RefreshSlotOfKind(int32_t kind) {
  if (kind == 6) return 0;
  if (kind == 12) return 3;
  return SlotOfKind(kind);
}

CarAmbientEmitters::~CarAmbientEmitters() { StopAll(); }

void CarAmbientEmitters::Init(scene::Model* model, ps::ParticleMgr* particles) {
  StopAll();
  current_ = previous_ = kNoSlot;
  systems_ = {};
  node_ = model != nullptr ? model->FindNode(String("nitro_envelope")) : nullptr;
  if (node_ == nullptr || particles == nullptr) return;
  for (int32_t slot = 0; slot < kNoSlot; ++slot) {
    const String name = NameOf(kAmbientKeys[slot]);
    if (!name.IsEmpty()) systems_[static_cast<size_t>(slot)] = particles->Create(name);
  }
  // The new systems are kept quiet until Start picks one of them.
  StopAll();
}

void CarAmbientEmitters::Follow(ps::ParticleSystem& system) {
  system.SetPositionRotation(node_->GetWorldPosition(), laneRotation_);
  system.SetVelocity(car_->GetVelocity());
}

// Fetches the lane rotation first, since Follow uses it for both systems. The system left behind
// by SwitchTo is carried along with the car until it has finished and is then quieted, so the old
// scenery fades out while the new one already plays.
void CarAmbientEmitters::Update() {
  if (node_ == nullptr) return;
  car_->GetLaneRotation(&laneRotation_);
  if (ps::ParticleSystem* before = GetSystem(previous_); before != nullptr && before->IsEmitting()) {
    if (before->IsFinished()) {
      QuietSystem(*before);
    } else {
      Follow(*before);
    }
  }
  if (ps::ParticleSystem* now = GetSystem(current_)) Follow(*now);
}

void CarAmbientEmitters::Start(int32_t slot) {
  ps::ParticleSystem* system = GetSystem(slot);
  if (system == nullptr || node_ == nullptr) return;
  StartSystem(*system, node_->GetWorldPosition(), laneRotation_, car_->GetVelocity());
}

// Asking for the current slot changes nothing, so the call may be repeated. Going from beach to
// hills makes previous_ 0 and current_ 3: the first is stopped and fades, the second starts.
void CarAmbientEmitters::SwitchTo(int32_t slot) {
  if (slot == current_) return;
  previous_ = current_;
  current_ = slot;
  // The scenery left behind stops emitting; its particles live on.
  if (ps::ParticleSystem* before = GetSystem(previous_)) before->Stop(0);
  Start(current_);
}

// Starts the system even when the slot is unchanged, which SwitchTo would ignore. The lane
// rotation is fetched here because Start uses the stored one, which may date from an earlier
// frame.
void CarAmbientEmitters::Restart(int32_t kind) {
  current_ = SlotOfKind(kind);
  previous_ = kNoSlot;
  car_->GetLaneRotation(&laneRotation_);
  Start(current_);
}

void CarAmbientEmitters::StopAll() {
  for (ParticleSystemPtr& system : systems_) {
    if (system != nullptr) QuietSystem(*system);
  }
}

// Effects.

void CarEffects::SetNameSource(NameSource source) { g_names = source; }

CarEffects::CarEffects(CarVisualEntity* car) : car_(car), ambient_(car) {}

CarEffects::~CarEffects() { Shutdown(); }

// Returns the first band whose limit lies above ratio, or the last band when none does. With
// limits 0.3 and 0.6, a ratio of 0.2 gives band 0, while 0.3 gives band 1, as a ratio equal to a
// limit belongs to the next band.
uint32_t CarEffects::SpeedBand(const PhysicsMaterialDef& material, float ratio) {
  const std::vector<float>& limits = material.GetSpeedBands();
  for (uint32_t band = 0; band < PhysicsMaterialDef::kBands && band < limits.size(); ++band) {
    if (ratio < limits[band]) return band;
  }
  return PhysicsMaterialDef::kBands - 1;
}

const std::vector<String>& CarEffects::WheelList(const PhysicsMaterialDef& material, float ratio, bool drifting,
                                                 bool changingLane) {
  const uint32_t band = SpeedBand(material, ratio);
  // A drift takes precedence over a lane change, and either of them over plain rolling.
  const PhysicsMaterialDef::Effect effect = drifting       ? PhysicsMaterialDef::kDrift
                                            : changingLane ? PhysicsMaterialDef::kLaneChange
                                                           : PhysicsMaterialDef::kTyre;
  return material.GetParticles(effect, band);
}

// Rear wheels always pass. For an unrotated car, a view direction of (0.5, 0.8, 0) gives a side
// value of 0.5: wheel 1 passes and wheel 0 does not. A view straight along the car gives 0, and
// then neither front wheel passes.
bool CarEffects::WheelFacesCamera(int32_t wheel, const math::Quaternion& carRotation, const math::Vec3& viewDirection) {
  if (wheel >= 2) return true;
  const float side = math::Dot(math::Quaternion::Rotate(carRotation, kSideAxis), viewDirection);
  return wheel == 0 ? side < -0.2f : side > 0.2f;
}

// Gives a complete pair or an empty one: if a name, the node or the system is missing, both
// members are null. FollowNode relies on this when it tests only the system before using the node.
CarEffects::NodeEffect CarEffects::MakeNodeEffect(const char* systemKey, const char* nodeKey) const {
  NodeEffect effect;
  if (model_ == nullptr) return effect;
  const String systemName = NameOf(systemKey);
  const String nodeName = NameOf(nodeKey);
  effect.node = nodeName.IsEmpty() ? nullptr : model_->FindNode(nodeName);
  if (effect.node == nullptr || systemName.IsEmpty()) return {};
  effect.system = Create(systemName);
  if (effect.system == nullptr) return {};
  effect.system->SetEmitting(false);
  return effect;
}

void CarEffects::Init(scene::Model* model) {
  // Without this, a second Init would leave effects bound to nodes of the former model.
  Shutdown();
  model_ = model;
  windows_.clear();
  if (model_ != nullptr) {
    // A window without its node gets no record: its splinters would have no place.
    for (const char* name : kWindowNodes) {
      if (scene::Node* node = model_->FindNode(String(name))) windows_.push_back({nullptr, node});
    }
  }
  nearMiss_ = MakeNodeEffect("NearMissEffect", "NearMissEffectAttachNode");
  invincibility_ = MakeNodeEffect("InvincibilityParticles", "InvincibilityEffectNode");
  takedownLeft_ = MakeNodeEffect("TakedownLeftParticle", "TakedownLeftNode");
  takedownRight_ = MakeNodeEffect("TakedownRightParticle", "TakedownRightNode");
  // Both sides or neither, so PlayTakedown never works for one side only.
  if (takedownLeft_.system == nullptr || takedownRight_.system == nullptr) takedownLeft_ = takedownRight_ = {};
  aerial_ = MakeNodeEffect("ArialParticle", "ArialAttachNode");
  failedAerial_ = MakeNodeEffect("FailedArialParticle", "FailedArialAttachNode");
  chaseEnd_ = MakeNodeEffect("ChaseEndParticles", "ChaseEndParticlesNode");
  draftingStart_ = MakeNodeEffect("DraftingParticleStart", "DraftingNodeStart");
  draftingConstant_ = MakeNodeEffect("DraftingParticleConstant", "DraftingNodeConstant");
  const String slideNode = NameOf("SlideAttachNode");
  slideNode_ = model_ != nullptr && !slideNode.IsEmpty() ? model_->FindNode(slideNode) : nullptr;
  const String good = NameOf("SlideParticleGood");
  const String bad = NameOf("SlideParticleBad");
  slideGood_ = slideNode_ != nullptr && !good.IsEmpty() ? Create(good) : nullptr;
  slideBad_ = slideNode_ != nullptr && !bad.IsEmpty() ? Create(bad) : nullptr;
  for (ParticleSystemPtr* slide : {&slideGood_, &slideBad_}) {
    if (*slide != nullptr) (*slide)->SetEmitting(false);
  }
  grindIntensity_ = SmoothedFloat(1.0f, 300);
  // The road lines are kept only as a pair.
  roadLeft_ = Create(NameOf("roadPS_speedLeft"));
  roadRight_ = roadLeft_ != nullptr ? Create(NameOf("roadPS_speedRight")) : nullptr;
  if (roadRight_ == nullptr) roadLeft_ = nullptr;
  for (ParticleSystemPtr* road : {&roadLeft_, &roadRight_}) {
    if (*road != nullptr) (*road)->SetEmitting(false);
  }
  landing_ = {};
  const String smoke = NameOf("SmokeWheelsLandParticle");
  // The smoke needs every wheel: the first missing node or system ends the loop, and the whole set
  // is emptied below.
  bool allLanding = model_ != nullptr && !smoke.IsEmpty();
  for (int32_t i = 0; i < kWheelCount && allLanding; ++i) {
    NodeEffect& effect = landing_[static_cast<size_t>(i)];
    effect.node = model_->FindNode(String(kLandingNodes[i]));
    effect.system = effect.node != nullptr ? Create(smoke) : nullptr;
    allLanding = effect.system != nullptr;
  }
  if (!allLanding) landing_ = {};
  ambient_.Init(model_, Particles());
  // Shutdown releases the effect models but leaves the request standing, so a new car model gets
  // its copies again.
  if (effectModelsWanted_) LoadEffectModels();
}

// Finds a level entity by name and creates a model from its "Model" parameter, or returns null
// when the level, database, entity or parameter is missing. The caller has to release the result;
// for models_ that is done by ReleaseEffectModels.
scene::Model* CopyLevelEntityModel(const char* entityName) {
  GameLevel* level = GameLevel::GetCurrent();
  orlet::Database* database = level != nullptr ? level->GetDatabase() : nullptr;
  orlet::DataEntity* entity = database != nullptr ? database->FindEntityByName(String(entityName)) : nullptr;
  if (entity == nullptr) return nullptr;
  String modelName;
  if (!entity->GetParamString(String("Model"), modelName) || modelName.IsEmpty()) return nullptr;
  const Deco* deco = TypeCast<Deco>(entity);
  return ModelUtils::CreateRecordModel(modelName, deco != nullptr ? deco->GetModel() : nullptr);
}

void CarEffects::LoadEffectModels() {
  // Noted before the test for a model, so a request made before Init is carried out by Init.
  effectModelsWanted_ = true;
  ReleaseEffectModels();
  if (model_ == nullptr) return;
  for (int32_t i = 0; i < kModelKinds; ++i) {
    EffectModel& effect = models_[static_cast<size_t>(i)];
    effect.node = model_->FindNode(String(kModelNodes[i]));
    if (effect.node == nullptr) continue;
    effect.model = CopyLevelEntityModel(kModelEntities[i]);
    if (effect.model == nullptr) {
      effect.node = nullptr;
      continue;
    }
    // Render hides one-shot models when their animation ends; the others run until they are
    // switched off.
    effect.oneShot = i == static_cast<int32_t>(ModelKind::kRing) || i == static_cast<int32_t>(ModelKind::kDraftingStart);
    effect.visible = false;
  }
  static const String kIntensity("intensity");
  ModelUtils::CollectParameterSlots(ModelOf(ModelKind::kGrindSprite).model, kIntensity, grindSlots_);
  ModelUtils::CollectParameterSlots(ModelOf(ModelKind::kDraftingStart).model, kIntensity, draftingSlots_);
  // Both drafting models share one slot list, so SetDraftingIntensity reaches them with a single
  // call.
  ModelUtils::CollectParameterSlots(ModelOf(ModelKind::kDraftingConstant).model, kIntensity, draftingSlots_);
}

void CarEffects::ReleaseEffectModels() {
  for (EffectModel& effect : models_) {
    // Without a manager there is nothing to release to, but the entry is still cleared so that no
    // stale pointer remains.
    if (effect.model != nullptr && scene::ModelMgr::HasInstance()) scene::ModelMgr::GetInstance().Release(effect.model);
    effect = {};
  }
  grindSlots_.clear();
  draftingSlots_.clear();
}

void CarEffects::PlayModel(EffectModel& effect, bool loop) {
  if (effect.model == nullptr) return;
  effect.visible = true;
  scene::AnimationPlayer* player = effect.model->GetPlayer();
  player->Rewind();
  player->SetFrame(0);
  player->loop = loop ? 1 : 0;
  player->playing = 1;
}

void CarEffects::HideModel(EffectModel& effect) {
  effect.visible = false;
  if (effect.model != nullptr) effect.model->GetPlayer()->playing = 0;
}

// Holds only in the opening phase of a stunt whose type matches the car's present motion state.
bool CarEffects::RingFollowsRotation() const {
  const StuntBase* stunt = car_->GetStuntSlot().Get();
  return stunt != nullptr && stunt->GetType() == car_->GetMotionState() && stunt->GetState() == kStuntBegin;
}

void CarEffects::Render() {
  GameLevel* level = GameLevel::GetCurrent();
  scene::SceneMgr* scene = level != nullptr ? level->GetSceneMgr() : scene::SceneMgr::GetCurrent();
  // The game step: 0 while the game is paused.
  const int32_t t = std::max(0, GameEntity::GetFrameStepMs());
  for (int32_t i = 0; i < kModelKinds; ++i) {
    EffectModel& effect = models_[static_cast<size_t>(i)];
    if (!effect.visible || effect.model == nullptr) continue;
    const ModelKind kind = static_cast<ModelKind>(i);
    scene::AnimationPlayer* player = effect.model->GetPlayer();
    if (player->playing != 0) player->Advance(t);
    effect.model->ApplyAnimation(false);
    scene::Node* root = effect.model->GetNode(0);
    // Set after ApplyAnimation, so that the scale and place given here stand over what the
    // animation left on the root.
    root->SetScale({1.0f, 1.0f, 1.0f});
    const bool envelope = kind == ModelKind::kDraftingStart || kind == ModelKind::kDraftingConstant;
    if (envelope || (kind == ModelKind::kRing && RingFollowsRotation())) {
      root->SetPositionRotation(effect.node->GetWorldPosition(), effect.node->GetWorldRotation());
    } else {
      root->SetPosition(effect.node->GetWorldPosition());
    }
    if (scene != nullptr) scene->Add(effect.model);
    // Tested after the model was added to the scene, so its last frame is still drawn.
    if (effect.oneShot && player->reachedEnd != 0 && player->loop == 0) HideModel(effect);
  }
}

// Drops everything tied to the car's model. Wheel and spark systems go to dying_, which is not
// emptied here, so later updates can let them run out. Window, slide and road systems get Stop(1)
// and are let go at once.
void CarEffects::Shutdown() {
  for (WheelSlot& wheel : wheels_) {
    StopInto(wheel.live, dying_);
    // Cleared along with the systems, because UpdateWheels creates new ones only when the wanted
    // list differs from this one.
    wheel.names.clear();
  }
  for (SparkSlot& spark : sparks_) {
    StopInto(spark.live, dying_);
    spark.timerMs = 0;
  }
  for (Window& window : windows_) {
    if (window.system != nullptr) window.system->Stop(1);
    window.system = nullptr;
  }
  windows_.clear();
  pending_.clear();
  ambient_.StopAll();
  nearMiss_ = invincibility_ = takedownLeft_ = takedownRight_ = {};
  aerial_ = failedAerial_ = chaseEnd_ = draftingStart_ = draftingConstant_ = {};
  for (ParticleSystemPtr* system : {&slideGood_, &slideBad_, &roadLeft_, &roadRight_}) {
    if (*system != nullptr) (*system)->Stop(1);
    *system = nullptr;
  }
  slideNode_ = nullptr;
  landing_ = {};
  ReleaseEffectModels();
  model_ = nullptr;
}

// Until the first call hasCamera_ is false, so BeyondCamera culls nothing and the front wheels
// skip the facing test.
void CarEffects::SetCamera(const math::Vec3& position, const math::Vec3& viewDirection) {
  hasCamera_ = true;
  cameraPosition_ = position;
  viewDirection_ = viewDirection;
}

// The particle flag counts only while debug settings are enabled; otherwise effects are allowed.
bool CarEffects::EffectsAllowed() const {
  return !DebugSettings::IsEnabled() || (*DebugSettings::GetFlags())[kDebugEnableParticles];
}

bool CarEffects::BeyondCamera(float distance) const {
  return hasCamera_ && math::Distance(cameraPosition_, car_->GetPosition()) > distance;
}

// Gives the speed as a share of the maximum, from 0 to 1: 30 of 60 gives 0.5, and 80 of 60 is held
// at 1. The negated test also catches a maximum that is not a number, and a quotient that is not
// finite becomes 0.
float CarEffects::SpeedRatio() const {
  const float maxSpeed = car_->GetMaxSpeed();
  if (!(maxSpeed > 0.0f)) return 0.0f;
  const float ratio = car_->GetSpeed() / maxSpeed;
  return std::isfinite(ratio) ? std::clamp(ratio, 0.0f, 1.0f) : 0.0f;
}

ParticleSystemPtr CarEffects::Create(const String& name) const {
  ps::ParticleMgr* particles = Particles();
  return particles != nullptr ? particles->Create(name) : nullptr;
}

// Here dtMs drives the spark timers and the grind intensity. Finished systems in dying_ are
// released last, after the wheel and spark steps may have added to it.
void CarEffects::Update(int32_t dtMs) {
  ambient_.Update();
  UpdateRoadLines();
  UpdateWheels();
  UpdateSparks(dtMs);
  UpdateWindows();
  FollowNode(nearMiss_);
  FollowNode(invincibility_);
  FollowNode(takedownLeft_);
  FollowNode(takedownRight_);
  FollowNode(aerial_);
  FollowNode(failedAerial_);
  // The slide: the good sparks while they show, else the bad ones.
  ps::ParticleSystem* slide = slideGood_ != nullptr && slideGood_->IsEmitting() ? slideGood_.get()
                              : slideBad_ != nullptr && slideBad_->IsEmitting() ? slideBad_.get()
                                                                                  : nullptr;
  if (slide != nullptr) {
    if (slide->IsFinished()) {
      slide->SetEmitting(false);
    } else {
      // The slide systems are created only when Init has found slideNode_, so it needs no test
      // here.
      slide->SetPositionRotation(slideNode_->GetWorldPosition(), slideNode_->GetWorldRotation());
    }
  }
  if (ModelOf(ModelKind::kGrindSprite).visible) ModelUtils::SetParameterSlots(grindSlots_, grindIntensity_.current);
  grindIntensity_.Step(dtMs);
  for (NodeEffect& effect : landing_) FollowNode(effect);
  FollowNode(draftingStart_);
  FollowNode(draftingConstant_);
  // FollowNode only ends the emission of a finished system; this also stops its updating and
  // drawing.
  OffWhenFinished(draftingStart_);
  OffWhenFinished(draftingConstant_);
  FollowNode(chaseEnd_);
  OffWhenFinished(chaseEnd_);
  std::erase_if(dying_, [](const ParticleSystemPtr& system) { return system->IsFinished(); });
}

// Keeps for each wheel the systems that fit its ground, speed band and manoeuvre. The name list
// acts as the key: while it stays equal, the live systems are only moved; when it changes, say
// from rolling to drifting, the old ones fade out and new ones start. A wheel in the air or a slow
// car gives an empty list.
void CarEffects::UpdateWheels() {
  const PhysicsMaterialRegistry* materials = PhysicsMaterialRegistry::GetInstance();
  const math::Vec3 velocity = car_->GetVelocity();
  const bool fast = math::Dot(velocity, velocity) > kMinSpeedSquared;
  const float ratio = SpeedRatio();
  const bool culled = BeyondCamera(kCullDistance);
  for (int32_t i = 0; i < kWheelCount; ++i) {
    const CarWheelRecord& record = car_->GetWheelRecord(i);
    const PhysicsMaterialDef* material = materials != nullptr ? materials->Find(record.groundMaterial) : nullptr;
    if (material == nullptr) continue;
    WheelSlot& slot = wheels_[static_cast<size_t>(i)];
    const bool shows =
        fast && record.contact && (!hasCamera_ || WheelFacesCamera(i, car_->GetRotation(), viewDirection_));
    // A lasting object, so that the choice below can bind by reference.
    static const std::vector<String> kNone;
    const std::vector<String>& names =
        shows ? WheelList(*material, ratio, car_->IsDrifting(), car_->IsLaneChangeStarted()) : kNone;
    slot.contact = record.contactPoint;
    if (culled) {
      for (ParticleSystemPtr& system : slot.live) system->Stop(1);
      slot.live.clear();
      slot.names = names;
      continue;
    }
    if (names != slot.names) {
      StopInto(slot.live, dying_);
      if (EffectsAllowed()) {
        for (const String& name : names) {
          if (ParticleSystemPtr system = Create(name)) {
            // The velocity is reversed, so the spray is sent against the car's travel.
            StartSystem(*system, slot.contact, math::Quaternion(), -velocity);
            slot.live.push_back(std::move(system));
          }
        }
      }
      slot.names = names;
    }
    for (ParticleSystemPtr& system : slot.live) {
      system->SetPosition(slot.contact);
      system->SetVelocity(-velocity);
    }
    // The name list stays as it is, so a system that has run out is not created again until the
    // list changes.
    std::erase_if(slot.live, [](const ParticleSystemPtr& system) { return system->IsFinished(); });
  }
}

// Filters one contact and queues it for UpdateSparks; no system is created here. A wrecked car
// skips the squared-speed test and is judged by kCullDistance instead of kContactDistance. The
// ratio test holds for it as well: with a maximum speed of 60 it must still reach 1.5.
void CarEffects::OnChassisContact(const math::Vec3& position, float strength, int32_t materialId) {
  if (!EffectsAllowed()) return;
  if (car_->IsWrecked() ? BeyondCamera(kCullDistance) : BeyondCamera(kContactDistance)) return;
  const math::Vec3 velocity = car_->GetVelocity();
  if (!car_->IsWrecked() && math::Dot(velocity, velocity) < kMinContactSpeedSquared) return;
  const PhysicsMaterialRegistry* materials = PhysicsMaterialRegistry::GetInstance();
  const PhysicsMaterialDef* material = materials != nullptr ? materials->Find(materialId) : nullptr;
  const float ratio = SpeedRatio();
  if (material == nullptr || ratio < 0.025f) return;
  if (material->GetParticles(PhysicsMaterialDef::kChassisGround, SpeedBand(*material, ratio)).empty()) return;
  const ChassisContact contact{position - math::Vec3{0.0f, 0.0f, 0.3f}, strength, material};
  // Only the two strongest contacts of a frame can make sparks: keep no more.
  if (pending_.size() < kSparkSlots) {
    pending_.push_back(contact);
  } else {
    auto weakest = std::min_element(pending_.begin(), pending_.end(),
                                    [](const ChassisContact& a, const ChassisContact& b) { return a.strength < b.strength; });
    // With strengths 3 and 5 queued, a contact of 4 replaces the 3, while one of 2, or of exactly
    // 3, is dropped.
    if (weakest->strength < strength) *weakest = contact;
  }
}

// The car's body can be either object of the manifold. The position is taken on the car's side and
// the material from the other side, as the surface touched decides which sparks fly. The count is
// clamped so that the loop stays within the points array.
void CarEffects::OnChassisContact(const physics::PhysicsRigidBody* body, const physics::PhysicsContactManifold& contact) {
  const bool bodyIsA = contact.objectA == body;
  const int32_t count = std::clamp(contact.pointCount, 0, static_cast<int32_t>(std::size(contact.points)));
  for (int32_t i = 0; i < count; ++i) {
    const physics::PhysicsContactPoint& point = contact.points[static_cast<size_t>(i)];
    OnChassisContact(bodyIsA ? point.positionOnA : point.positionOnB, point.distance,
                     bodyIsA ? point.materialB : point.materialA);
  }
}

// Hands the strongest queued contacts to the free slots, then moves the running sparks with the
// car. Contacts left without a slot are discarded with the queue, so none carries over to a later
// frame. When effects are not allowed nothing new starts, but running sparks still finish.
void CarEffects::UpdateSparks(int32_t dtMs) {
  if (EffectsAllowed()) {
    std::sort(pending_.begin(), pending_.end(),
              [](const ChassisContact& a, const ChassisContact& b) { return a.strength > b.strength; });
    const float ratio = SpeedRatio();
    size_t next = 0;
    for (SparkSlot& slot : sparks_) {
      if (slot.timerMs != 0 || next >= pending_.size()) continue;
      const ChassisContact& contact = pending_[next++];
      slot.timerMs = kSparkMs;
      // Kept in the car's frame so the sparks travel with it. For an unrotated car at (10, 0, 0),
      // a contact at (11, 0, -0.3) is stored as (1, 0, -0.3); once the car is at (20, 0, 0), it is
      // placed at (21, 0, -0.3).
      slot.localPosition = math::Quaternion::Rotate(math::Quaternion::Conjugate(car_->GetRotation()),
                                                    contact.position - car_->GetPosition());
      for (const String& name : contact.material->GetParticles(PhysicsMaterialDef::kChassisGround,
                                                               SpeedBand(*contact.material, ratio))) {
        if (ParticleSystemPtr system = Create(name)) {
          StartSystem(*system, contact.position, car_->GetRotation(), car_->GetVelocity());
          slot.live.push_back(std::move(system));
        }
      }
    }
  }
  pending_.clear();
  for (SparkSlot& slot : sparks_) {
    if (slot.timerMs == 0) continue;
    slot.timerMs -= dtMs;
    const math::Vec3 world = car_->GetPosition() + math::Quaternion::Rotate(car_->GetRotation(), slot.localPosition);
    // Along the car's travel with the world's up axis; a car without travel keeps its rotation.
    math::Quaternion travel = car_->GetRotation();
    LookRotation(car_->GetVelocity(), &travel);
    for (ParticleSystemPtr& system : slot.live) {
      if (!system->IsEmitting()) continue;
      system->SetPositionRotation(world, travel);
      system->SetVelocity(car_->GetVelocity() * 0.99f);
    }
    if (slot.timerMs <= 0) {
      // Exactly 0 marks a free slot; a negative remainder would keep the slot busy.
      slot.timerMs = 0;
      StopInto(slot.live, dying_);
    }
  }
}

size_t CarEffects::GetWindowSystemCount() const {
  return static_cast<size_t>(
      std::count_if(windows_.begin(), windows_.end(), [](const Window& window) { return window.system != nullptr; }));
}

// Glass follows its window until it has finished or the car is too far from the camera. Once
// dropped, it returns only with the next wreck, as SetWrecked acts on changes alone.
void CarEffects::UpdateWindows() {
  const bool culled = BeyondCamera(kCullDistance);
  for (Window& window : windows_) {
    if (window.system == nullptr) continue;
    if (culled || window.system->IsFinished()) {
      window.system->Stop(1);
      window.system = nullptr;
      continue;
    }
    window.system->SetPositionRotation(window.node->GetWorldPosition(), window.node->GetWorldRotation());
    window.system->SetVelocity(car_->GetVelocity() * 0.99f);
  }
}

void CarEffects::SetWrecked(bool wrecked) {
  if (wrecked == glassBroken_) return;
  glassBroken_ = wrecked;
  if (!wrecked || BeyondCamera(kCullDistance)) {
    for (Window& window : windows_) {
      if (window.system != nullptr) window.system->Stop(1);
      window.system = nullptr;
    }
    return;
  }
  for (Window& window : windows_) {
    window.system = Create(String(kGlassEffect));
    if (window.system == nullptr) continue;
    StartSystem(*window.system, window.node->GetWorldPosition(), window.node->GetWorldRotation(), car_->GetVelocity());
  }
}

void CarEffects::StartAtNode(NodeEffect& effect) {
  if (effect.system == nullptr || effect.node == nullptr) return;
  StartSystem(*effect.system, effect.node->GetWorldPosition(), effect.node->GetWorldRotation(), car_->GetVelocity());
}

// Carries an emitting system with its node but leaves the velocity as StartAtNode set it. At the
// end it turns emission off, so later calls return at the first test.
void CarEffects::FollowNode(NodeEffect& effect) {
  if (effect.system == nullptr || !effect.system->IsEmitting()) return;
  if (effect.system->IsFinished()) {
    effect.system->SetEmitting(false);
    return;
  }
  effect.system->SetPositionRotation(effect.node->GetWorldPosition(), effect.node->GetWorldRotation());
}

void CarEffects::PlayNearMiss() { StartAtNode(nearMiss_); }

// With show false the system is reset and left off, since the three switches that StartAtNode
// turns on are overwritten below.
void CarEffects::PlayTakedown(bool show, bool left) {
  NodeEffect& effect = left ? takedownLeft_ : takedownRight_;
  if (effect.system == nullptr) return;
  StartAtNode(effect);
  effect.system->SetUpdated(show);
  effect.system->SetRendered(show);
  effect.system->SetEmitting(show);
}

void CarEffects::StartInvincibility() { StartAtNode(invincibility_); }

void CarEffects::OffWhenFinished(NodeEffect& effect) {
  if (effect.system == nullptr || !effect.system->IsFinished()) return;
  effect.system->SetUpdated(false);
  effect.system->SetRendered(false);
  effect.system->SetEmitting(false);
}

// The caller does not own the result, which is null when Init could not set up that effect, and
// should not keep it across Init or Shutdown.
ps::ParticleSystem* CarEffects::GetEventSystem(Event event) const {
  switch (event) {
    case Event::kAerial: return aerial_.system.get();
    case Event::kFailedAerial: return failedAerial_.system.get();
    case Event::kChaseEnd: return chaseEnd_.system.get();
    case Event::kDraftingStart: return draftingStart_.system.get();
    case Event::kDraftingConstant: return draftingConstant_.system.get();
    case Event::kSlideGood: return slideGood_.get();
    case Event::kSlideBad: return slideBad_.get();
    case Event::kRoadLeft: return roadLeft_.get();
    case Event::kRoadRight: return roadRight_.get();
  }
  return nullptr;
}

// Returns 1 when the effect's system exists and 0 when it is missing; in the second case the ring
// is not played either.
int32_t CarEffects::PlayAerial(bool success) {
  NodeEffect& effect = success ? aerial_ : failedAerial_;
  if (effect.system == nullptr) return 0;
  EffectModel& ring = ModelOf(ModelKind::kRing);
  if (success && ring.model != nullptr) {
    PlayModel(ring, false);
    // Render turns the ring with its node only while RingFollowsRotation holds, so it gets its
    // full starting pose here.
    ring.model->GetNode(0)->SetPositionRotation(ring.node->GetWorldPosition(), ring.node->GetWorldRotation());
  }
  StartAtNode(effect);
  return 1;
}

void CarEffects::ShowChaseEnd() {
  // Repeated calls do not restart the effect while it is still emitting.
  if (chaseEnd_.system != nullptr && chaseEnd_.system->IsEmitting()) return;
  StartAtNode(chaseEnd_);
}

void CarEffects::StartDrafting() {
  PlayModel(ModelOf(ModelKind::kDraftingStart), false);
  StartAtNode(draftingStart_);
  PlayModel(ModelOf(ModelKind::kDraftingConstant), true);
  StartAtNode(draftingConstant_);
}

// Scales x by 5 for the models, so 0.4 is written as 2. Exactly 0 also ends the constant effect
// and its looping model, while the start effect is left to run out by itself.
void CarEffects::SetDraftingIntensity(float x) {
  ModelUtils::SetParameterSlots(draftingSlots_, x * 5.0f);
  if (x != 0.0f) return;
  if (draftingConstant_.system != nullptr && draftingConstant_.system->IsEmitting()) {
    draftingConstant_.system->SetUpdated(false);
    draftingConstant_.system->SetRendered(false);
    draftingConstant_.system->SetEmitting(false);
  }
  HideModel(ModelOf(ModelKind::kDraftingConstant));
}

void CarEffects::SetDraftingRoadEffects(bool on) {
  // The left line stands for the pair. A call that asks for the state already held returns here,
  // since going on would reset both systems.
  if (roadLeft_ == nullptr || roadRight_ == nullptr || roadLeft_->IsEmitting() == on) return;
  for (ps::ParticleSystem* road : {roadLeft_.get(), roadRight_.get()}) {
    road->SetVelocity(car_->GetVelocity());
    road->Reset();
    road->SetUpdated(on);
    road->SetRendered(on);
    road->SetEmitting(on);
  }
}

// Sets the two road lines beside the car by their lanes. The right system is used without a null
// test because Init keeps the lines only as a pair. On a wrecked car, or without a track chunk,
// they stay where they were.
void CarEffects::UpdateRoadLines() {
  if (roadLeft_ == nullptr || !roadLeft_->IsEmitting() || !roadRight_->IsEmitting() || car_->IsWrecked()) return;
  const TrackChunkSequencer* sequencer = TrackChunkSequencer::GetActive();
  const TrackChunk* chunk = sequencer != nullptr ? sequencer->GetChunk(car_->GetTrackPosition().chunk) : nullptr;
  if (chunk == nullptr) return;
  CarRaceLink* link = CarRaceLink::Get();
  const auto param = [link](const char* key) { return link != nullptr ? link->GetParam(key, 0.0f) : 0.0f; };
  struct Side {
    ps::ParticleSystem* system;
    int32_t lane;
    float sign;
  };
  const Side sides[2] = {{roadLeft_.get(), 3, 1.0f}, {roadRight_.get(), 5, -1.0f}};
  math::Quaternion rotation;
  car_->GetTrackPathRotation(&rotation);
  for (const Side& side : sides) {
    if (side.system->IsFinished()) {
      side.system->SetEmitting(false);
      continue;
    }
    // The lane's direction at the car, from its path in the chunk's frame.
    math::Vec3 d = car_->GetLaneForward();
    const ChunkLane* lane = chunk->GetLane(side.lane);
    if (ext::SplinePath* path = lane != nullptr ? lane->GetPath() : nullptr) {
      int32_t segment = 0;
      float t = 0.0f;
      // The car's position is turned into the chunk's frame for the search, and the direction
      // found is turned back into the world. A lane without a path leaves d as the car's own lane
      // direction.
      const math::Vec3 local = math::Quaternion::Rotate(math::Quaternion::Conjugate(chunk->GetRotation()),
                                                        car_->GetPosition() - chunk->GetPosition());
      path->FindClosestPoint(local, &segment, &t);
      math::Quaternion along;
      path->GetRotation(&along, segment, t);
      d = math::Quaternion::Rotate(math::Quaternion::Multiply(chunk->GetRotation(), along), math::Vec3::Forward);
    }
    const float across = std::sqrt(d.x * d.x + d.y * d.y);
    // This is d turned a quarter to the left on the ground plane: (3, 4, 0) has a length of 5 and
    // gives (-0.8, 0.6, 0). For a vertical d the zero vector avoids a division by zero. The sign
    // of each side mirrors the offset.
    const math::Vec3 s = across > math::kFloatEpsilon ? math::Vec3(-d.y / across, d.x / across, 0.0f) : math::Vec3();
    math::Vec3 point;
    int32_t chunkIndex = 0;
    if (!car_->GetPointAhead(&point, side.lane, 0.0f, &chunkIndex)) continue;
    math::Vec3 position = chunk->GetPosition() + point + d * param("road_frontPos") + s * (side.sign * param("road_horizontalPos"));
    // The height comes from the car, replacing the one in the sum above.
    position.z = car_->GetPosition().z + param("road_upPos");
    side.system->SetPositionRotation(position, rotation);
  }
}

// Callers must have checked slideNode_. The horizontal velocity is cut to 30 percent and the
// vertical part removed, so (20, 10, -3) becomes (6, 3, 0). With on false the system is reset and
// left off.
void CarEffects::StartSlide(ps::ParticleSystem& system, bool on) {
  math::Quaternion lane;
  car_->GetLaneRotation(&lane);
  const math::Vec3 v = car_->GetVelocity();
  system.SetPositionRotation(slideNode_->GetWorldPosition(), lane);
  system.SetVelocity({v.x * 0.3f, v.y * 0.3f, 0.0f});
  system.Reset();
  system.SetUpdated(on);
  system.SetRendered(on);
  system.SetEmitting(on);
}

void CarEffects::SetGrinding(bool on) {
  if (slideNode_ != nullptr && slideGood_ != nullptr) {
    StartSlide(*slideGood_, on);
    if (slideBad_ != nullptr) StartSlide(*slideBad_, on);
  }
  EffectModel& sprite = ModelOf(ModelKind::kGrindSprite);
  if (sprite.model == nullptr || sprite.visible == on) return;
  PlayModel(sprite, true);
  // PlayModel has just set visible and playing to on; both are overwritten, so switching off
  // leaves the sprite hidden and rewound.
  sprite.visible = on;
  sprite.model->GetPlayer()->playing = on ? 1 : 0;
  math::Quaternion lane;
  car_->GetLaneRotation(&lane);
  sprite.model->GetNode(0)->SetPositionRotation(sprite.node->GetWorldPosition(), lane);
}

// Each system is touched only if its state has to change, because StartSlide resets it. With good
// true and only the bad sparks showing, the good ones start and the bad ones stop. The grind
// intensity does not jump but moves to its target through Step in Update.
void CarEffects::SetSlideQuality(bool good) {
  if (slideNode_ != nullptr) {
    if (slideGood_ != nullptr && slideGood_->IsEmitting() != good) StartSlide(*slideGood_, good);
    if (slideBad_ != nullptr && slideBad_->IsEmitting() == good) StartSlide(*slideBad_, !good);
  }
  grindIntensity_.SetTarget(good ? 10.0f : 0.5f);
}

void CarEffects::StartLandingSmoke() {
  for (int32_t i = 0; i < kWheelCount; ++i) {
    // A wheel in the air gives no smoke, and with an empty landing set StartAtNode returns at
    // once.
    if (car_->GetWheelRecord(i).contact) StartAtNode(landing_[static_cast<size_t>(i)]);
  }
}

void CarEffects::RestartAmbient() { ambient_.Restart(car_->GetBackgroundType()); }

void CarEffects::RefreshAmbient() { ambient_.Refresh(car_->GetBackgroundType()); }

// Ends the effects of driving but, unlike Shutdown, keeps the model, its nodes and the systems
// made by Init, so they can start again without another Init.
void CarEffects::StopRunning() {
  for (WheelSlot& wheel : wheels_) {
    StopInto(wheel.live, dying_);
    wheel.names.clear();
  }
  for (SparkSlot& spark : sparks_) {
    StopInto(spark.live, dying_);
    spark.timerMs = 0;
  }
  pending_.clear();
  SetDraftingIntensity(0.0f);
  SetDraftingRoadEffects(false);
}

void CarEffects::ResetOnRespawn() {
  SetGrinding(false);
  ambient_.Reset(car_->GetBackgroundType());
}

}  // namespace kovo::cars
