/*
 * Runs a road pickup from activation to the end of its effects. Start finds the definition, and
 * SetHeld, which does nothing without one, builds the model and the trigger volume from it.
 * SetEnabled then creates the particle systems, Update moves them and Render submits the models.
 * OnEnter is the turning point: it sets collected_, which the draw test, the constant particle's
 * restart and any second entry consult. The definition is held by a raw pointer that is not
 * deleted here, so it must outlive the collectibles that use it.
 */
#include "game/level/collectible.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "engine/anim/animation_mgr.h"
#include "engine/ps/particle_mgr.h"
#include "engine/ps/particle_system.h"
#include "engine/scene/model.h"
#include "engine/scene/node.h"
#include "engine/scene/scene_mgr.h"
#include "game/level/game_level.h"
#include "game/level/level_settings.h"
#include "game/level/race_links.h"
#include "game/level/racer_entity.h"
#include "game/level/track_chunk.h"
#include "game/level/track_chunk_sequencer.h"
#include "libs/orlet/database.h"
#include "libs/orlet/path.h"

namespace {

constexpr int16_t kAnimationBlend = 100;

// Asked again at each use, so the answer can change between enabling and a later frame. A
// collectible enabled while the option was off has no particle systems, which is why the users of
// those pointers test for null even when this returns true.
bool CarEffectsOn() { return GetLevelSettings().carEffects; }

// The plain particle name of a definition, or the coin particle the boost flag asks for.
kovo::String PickupParticleName(const CollectibleDef& definition, RacerEntity* player) {
  // If the level, its global parameters or the named parameter is missing, control falls through
  // to the definition's own particle, so boosted coins still get an effect.
  if (definition.GetKind() == CollectibleDef::kCoins && player != nullptr && player->HasBoostFlagD()) {
    GameLevel* level = GameLevel::GetCurrent();
    GameEntity* params = level != nullptr ? level->GetGlobalParams() : nullptr;
    kovo::String name;
    if (params != nullptr && params->GetParamString(kovo::String(Collectible::kFreemiumCoinParticle), name)) return name;
  }
  return definition.GetCollectParticle();
}

RacerEntity* PlayerRacer() {
  RaceManagerLink* race = RaceManagerLink::Get();
  return race != nullptr ? race->GetPlayerRacer() : nullptr;
}

std::shared_ptr<ps::ParticleSystem> MakeParticle(const kovo::String& name) {
  ps::ParticleMgr* manager = ps::ParticleMgr::GetInstance();
  // An empty name means the definition wants no particle. Callers get null for it, the same as for
  // a missing manager, and must test the result.
  if (manager == nullptr || name.IsEmpty()) return nullptr;
  return manager->Create(name);
}

// The three switches go down together, so IsEmitting can stand for the whole state when
// StopParticles and UpdateParticles ask whether a system is on.
void SwitchOff(ps::ParticleSystem& system) {
  system.SetUpdated(false);
  system.SetRendered(false);
  system.SetEmitting(false);
}

void SubmitModel(kovo::scene::Model* model, bool withReflection) {
  kovo::scene::SceneMgr* scene = kovo::scene::SceneMgr::GetCurrent();
  if (scene == nullptr || model == nullptr) return;
  scene->Add(model);
  GameLevel* level = GameLevel::GetCurrent();
  // Reflection is an extra tag on a model already added: with no current level the model is still
  // submitted, just without the tag.
  if (withReflection && level != nullptr) scene->AddToTag(static_cast<int32_t>(level->GetRoadReflectionTag()), model);
}

}  // namespace

void CollectibleDef::Init() {
  GameEntity::Init();
  GetParamString("Model", model_);
  GetParamBool("UseMultiMaterials", useMultiMaterials_);
  GetParamInt("Type", kind_);
  GetParamUInt("Shape", shape_);
  GetParamFloat("CollectionSize", collectionSize_);
  GetParamString("CollectParticle", collectParticle_);
  GetParamString("CollectParticleAttachNode", attachNode_);
  GetParamString("PickupSound", pickupSound_);
  GetParamBool("HasConstatParticle", hasConstantParticle_);
  // Without the flag the name stays empty, and MakeParticle turns an empty name into no system at
  // all.
  if (hasConstantParticle_) GetParamString("ConstantParticle", constantParticle_);
  GetParamBool("PSFollowLane", followLane_);
}

// Only the pickup particle's name follows later parameter changes; the other fields keep what Init
// read. A collectible that already made its pickup system keeps that one, because SetUpParticles
// asks for the name only while it has none.
void CollectibleDef::OnParamChanged(const kovo::String& name) {
  if (name == "CollectParticle") GetParamString("CollectParticle", collectParticle_);
}

Collectible::~Collectible() {
  // Must run while the members are still alive. The SetEnabled call inside it reaches this class's
  // own override, since virtual calls during destruction go no further down than the class being
  // destroyed.
  Collectible::ClearHeld();
  // The particle manager's lists hold the systems: switched off they go back to its pool.
  if (pickupParticle_ != nullptr) SwitchOff(*pickupParticle_);
  if (constantParticle_ != nullptr) SwitchOff(*constantParticle_);
}

void Collectible::Start() {
  TriggerBase::Start();
  GetParamBool("RenderRfx", renderReflection_);
  // A definition handed over through SetDefinition wins over the "Def" parameter. The reflection
  // flag is read before this return, so it applies in both cases.
  if (definition_ != nullptr) return;
  orlet::Path path;
  orlet::Database* database = orlet::Database::GetInstance();
  if (database != nullptr && GetParamPath("Def", path) && !path.IsEmpty()) {
    // The cast yields null both for a path that finds nothing and for an entity of another type;
    // SetHeld then refuses to activate.
    definition_ = dynamic_cast<CollectibleDef*>(database->FindEntityByPath(path));
  }
}

void Collectible::SetHeld() {
  if (IsHeld() || definition_ == nullptr) return;
  GameEntity::SetHeld();
  // A model that cannot be created does not stop the activation: the volume below is still built,
  // so the pickup can be collected without being visible.
  if (model_.Create(definition_->GetModelName())) {
    model_.PlaceRoot(*this);
    MaterialList materials;
    bool multiple = false;
    definition_->GetParamBool("UseMultiMaterials", multiple);
    ReadMaterialsParam(*definition_, materials, kovo::String("Materials"), multiple ? 1 : 0);
    ApplyMaterials(model_.Get(), materials);
    if (model_.Get()->GetAnimation() != nullptr) model_.Get()->ApplyAnimation(true);
  }
  followsLane_ = definition_->FollowsLane();
  const int32_t kind = definition_->GetKind();
  // These two kinds ignore the definition's shape and size. The others repeat one size on all
  // three axes, so 2.5 gives {2.5, 2.5, 2.5}.
  if (kind == CollectibleDef::kFuelHook || kind == CollectibleDef::kSpeedTrap) {
    CreateVolume(kShapeBox, {1.0f, 1.0f, 1.0f});
  } else {
    const float size = definition_->GetCollectionSize();
    CreateVolume(definition_->GetShape(), {size, size, size});
  }
  SetClientMask(kClientPlayer | kClientRacers);
  SetUpdateEnabled(true);
  SetRenderEnabled(true);
  // The ring is prepared here and only started at the pickup. If the option is off now, turning it
  // on later brings no ring until the next activation.
  if (kind == CollectibleDef::kFuel && CarEffectsOn()) MakeFuelRing();
  fuelRingPlaying_ = false;
}

// Undoes SetHeld, but neither of the two resets collected_: a pickup taken once stays taken if it
// is activated again.
void Collectible::ClearHeld() {
  if (!IsHeld()) return;
  GameEntity::ClearHeld();
  model_.Release();
  fuelRing_.Release();
  fuelRingPlaying_ = false;
  SetEnabled(false);
  DestroyVolume();
}

// Any early return leaves fuelRing_ without a model, and StartFuelRing and RenderFuelRing then do
// nothing.
void Collectible::MakeFuelRing() {
  orlet::Database* database = orlet::Database::GetInstance();
  orlet::DataEntity* record = database != nullptr ? database->FindEntityByName(kovo::String(kFuelRingRecord)) : nullptr;
  if (record == nullptr) return;
  kovo::String modelName;
  record->GetParamString(kovo::String("Model"), modelName);
  if (!fuelRing_.Create(modelName)) return;
  MaterialList materials;
  bool multiple = false;
  record->GetParamBool(kovo::String("UseMultiMaterials"), multiple);
  ReadMaterialsParam(*record, materials, kovo::String("Materials"), multiple ? 1 : 0);
  ApplyMaterials(fuelRing_.Get(), materials);
  kovo::scene::Model* ring = fuelRing_.Get();
  const orlet::Entity* entity = kovo::TypeCast<orlet::Entity>(record);
  // The record's animation is a fallback for a model that brings none of its own.
  if (ring->GetAnimation() == nullptr && entity != nullptr && !entity->GetAnimationName().IsEmpty() &&
      kovo::anim::AnimationMgr::HasInstance()) {
    ring->SetAnimation(kovo::anim::AnimationMgr::GetInstance().Get(entity->GetAnimationName()), kAnimationBlend);
  }
  if (ring->GetAnimation() != nullptr) {
    // Looping is off so that the animation can reach its end, which is what RenderFuelRing waits
    // for to stop drawing. The player stays halted until StartFuelRing rewinds it.
    ring->GetPlayer()->loop = 0;
    ring->GetPlayer()->playing = 0;
  }
}

void Collectible::SetEnabled(bool enabled) {
  const bool was = HasFlag(FlagEnabled);
  TriggerBase::SetEnabled(enabled);
  // Particles are touched only when the flag really changed, so repeated calls with the same value
  // neither create nor stop anything.
  if (was == HasFlag(FlagEnabled)) return;
  if (enabled) {
    if (CarEffectsOn()) SetUpParticles();
  } else {
    StopParticles();
  }
}

void Collectible::SetUpParticles() {
  if (definition_ == nullptr) return;
  // The name is chosen when the system is made, so the player's boost flag counts as it is at that
  // moment; a boost gained later does not change an existing coin particle. If creation failed,
  // the next enabling tries again.
  if (pickupParticle_ == nullptr) {
    pickupParticleName_ = PickupParticleName(*definition_, PlayerRacer());
    constantParticleName_ = definition_->GetConstantParticle();
    pickupParticle_ = MakeParticle(pickupParticleName_);
    if (pickupParticle_ != nullptr) {
      pickupParticle_->Reset();
      SwitchOff(*pickupParticle_);
    }
  }
  // Only a new system is started here. One that already exists but was switched off is restarted
  // by UpdateParticles.
  if (constantParticle_ == nullptr) {
    constantParticle_ = MakeParticle(constantParticleName_);
    if (constantParticle_ != nullptr) {
      constantParticle_->Reset();
      constantParticle_->SetUpdated(true);
      constantParticle_->SetRendered(true);
      constantParticle_->SetEmitting(true);
      constantParticle_->SetPositionRotation(GetPosition(), GetRotation());
    }
  }
}

void Collectible::StopParticles() {
  if (pickupParticle_ != nullptr && pickupParticle_->IsEmitting()) {
    SwitchOff(*pickupParticle_);
    pickupParticleRunning_ = false;
  }
  if (constantParticle_ != nullptr && constantParticle_->IsEmitting()) SwitchOff(*constantParticle_);
}

void Collectible::Update() {
  TriggerBase::Update();
  model_.Update(*this);
  if (CarEffectsOn()) UpdateParticles();
}

bool Collectible::GetAnchorPosition(RacerEntity* car, kovo::math::Vec3* position, kovo::math::Quaternion* rotation) {
  // Callers that need only the position pass null; this local then receives the rotation.
  kovo::math::Quaternion unused;
  if (rotation == nullptr) rotation = &unused;
  if (anchor_ == ParticleAnchor::kOwnModel) return model_.Get() != nullptr && model_.GetNodeTransform(kovo::String(kSpeedometerNode), position, rotation);
  return car != nullptr && car->GetNodeTransform(definition_->GetAttachNode(), position, rotation);
}

void Collectible::UpdateParticles() {
  if (pickupParticle_ != nullptr && pickupParticleRunning_) {
    // A finished system is switched off here, which ends the run begun by StartPickupParticle.
    // With no player car it simply stays where it was.
    if (pickupParticle_->IsFinished()) {
      SwitchOff(*pickupParticle_);
      pickupParticleRunning_ = false;
    } else if (RacerEntity* car = PlayerRacer()) {
      kovo::math::Quaternion laneRotation;
      car->GetLaneRotation(&laneRotation);
      kovo::math::Vec3 anchor;
      const bool anchored = GetAnchorPosition(car, &anchor, nullptr);
      if (followsLane_) {
        // Along the pickup lane, as far ahead as the anchor is from the car, at the pickup height.
        TrackChunkSequencer* sequencer = TrackChunkSequencer::GetActive();
        TrackChunk* chunk = sequencer != nullptr ? sequencer->GetChunk(car->GetTrackPosition().chunk) : nullptr;
        kovo::math::Vec3 point;
        kovo::math::Vec3 direction;
        int32_t segment = 0;
        float t = 0.0f;
        if (chunk != nullptr && car->GetPointAhead(&point, pickupLane_, 0.0f, nullptr) &&
            car->ComputeLaneFrame(pickupLane_, &direction, &segment, &t)) {
          // The distance from car to anchor is laid out along the lane direction. With the car at
          // (10, 0, 0) and the anchor at (10, 3, 4), ahead is 5; chunk (0, 100, 0), point (2, 10,
          // 0) and direction (0, 1, 0) then give x = 2 and y = 115.
          const float ahead = anchored ? (anchor - car->GetPosition()).Length() : 0.0f;
          kovo::math::Vec3 position = chunk->GetPosition() + point + direction * ahead;
          // Height is pinned to the collectible's own z, so the particle does not rise or sink
          // with the car.
          position.z = pickupHeight_;
          pickupParticle_->SetPositionRotation(position, laneRotation);
        }
      } else if (anchored) {
        pickupParticle_->SetPositionRotation(anchor, laneRotation);
      }
    }
  }
  // collected_ keeps the constant particle off after the pickup, when OnEnter has switched it off;
  // without that test it would come back on the next update.
  if (constantParticle_ != nullptr && !constantParticle_->IsEmitting() && !collected_) {
    constantParticle_->Reset();
    constantParticle_->SetUpdated(true);
    constantParticle_->SetRendered(true);
    constantParticle_->SetEmitting(true);
    constantParticle_->SetPositionRotation(GetPosition(), GetRotation());
  }
}

// The car must not be null: it is used unchecked below, and OnEnter has tested it.
void Collectible::StartPickupParticle(RacerEntity* car, ParticleAnchor anchor) {
  if (!CarEffectsOn() || pickupParticle_ == nullptr) return;
  anchor_ = anchor;
  // The lane is remembered at the pickup, so a lane-following particle stays in it when the car
  // changes lanes.
  pickupLane_ = car->GetTrackPosition().lane;
  // Preset to the collectible's own place, which remains the position if an own-model anchor has
  // no model to read.
  kovo::math::Vec3 position = GetPosition();
  kovo::math::Quaternion rotation;
  GetAnchorPosition(car, &position, &rotation);
  if (followsLane_ || anchor == ParticleAnchor::kOwnModel) car->GetLaneRotation(&rotation);
  pickupParticle_->SetPositionRotation(position, rotation);
  pickupHeight_ = GetPosition().z;
  kovo::math::Vec3 velocity;
  kovo::math::Vec3 laneDirection;
  car->GetLinearVelocity(&velocity);
  car->GetLaneDirection(&laneDirection);
  pickupParticle_->SetVelocity(kovo::math::Vec3(velocity.x * laneDirection.x, velocity.y * laneDirection.y,
                                                velocity.z * laneDirection.z));
  pickupParticle_->Reset();
  pickupParticle_->SetUpdated(true);
  pickupParticle_->SetRendered(true);
  pickupParticle_->SetEmitting(true);
  pickupParticleRunning_ = true;
}

void Collectible::StartFuelRing() {
  if (fuelRing_.Get() == nullptr) return;
  fuelRingPlaying_ = true;
  kovo::scene::AnimationPlayer* player = fuelRing_.Get()->GetPlayer();
  player->Rewind();
  player->playing = 1;
}

void Collectible::RenderFuelRing() {
  kovo::scene::Model* ring = fuelRing_.Get();
  if (ring == nullptr || !fuelRingPlaying_) return;
  kovo::math::Vec3 position;
  kovo::math::Quaternion rotation;
  RacerEntity* car = PlayerRacer();
  if (car == nullptr || !car->GetNodeTransform(definition_->GetAttachNode(), &position, &rotation)) {
    // If the attach node cannot be read the ring sits on the car itself, and without a car on the
    // pickup.
    position = car != nullptr ? car->GetPosition() : GetPosition();
    rotation = car != nullptr ? car->GetRotation() : GetRotation();
  }
  const bool animated = ring->GetAnimation() != nullptr;
  if (animated) {
    // The ring's animation moves forward here, not in Update, so a second Render within one frame
    // would advance it twice.
    ring->GetPlayer()->Advance(GetFrameStepMs());
    ring->ApplyAnimation(false);
  }
  if (kovo::scene::Node* root = ring->GetNode(0)) root->SetTransform(position, rotation, kovo::math::Vec3(1.0f, 1.0f, 1.0f));
  SubmitModel(ring, false);
  // Without an animation the ring shows for one frame.
  if (!animated || ring->GetPlayer()->reachedEnd != 0 || ring->GetPlayer()->playing == 0) fuelRingPlaying_ = false;
}

void Collectible::OnAnimationChanged() {
  if (!IsHeld()) return;
  TriggerBase::OnAnimationChanged();
  model_.OnAnimationChanged(*this, 0);
}

void Collectible::OnTransformChanged(int32_t what) {
  TriggerBase::OnTransformChanged(what);
  model_.PlaceRoot(*this);
}

bool Collectible::IsDrawn() const {
  return !collected_ || (definition_ != nullptr && definition_->GetKind() == CollectibleDef::kSpeedTrap);
}

void Collectible::Render() {
  if (IsDrawn()) {
    ++renderCount_;
    if (kovo::scene::Model* model = model_.Get()) {
      if (model->GetAnimation() != nullptr) {
        model->ApplyAnimation(false);
        UpdateAttachedChildren(1);
      }
      SubmitModel(model, renderReflection_);
    }
  }
  // Kept outside the IsDrawn block because the ring plays after the pickup, when a fuel
  // collectible is no longer drawn.
  if (CarEffectsOn() && definition_ != nullptr && definition_->GetKind() == CollectibleDef::kFuel) RenderFuelRing();
}

double Collectible::ReadIncome(const char* item, const char* currency) {
  RaceManagerLink* race = RaceManagerLink::Get();
  const Json::Value* root = race != nullptr ? race->GetOnlineConfigRoot() : nullptr;
  return root != nullptr ? ReadIncomeFromRoot(*root, item, currency) : 0.0;
}

void Collectible::OnEnter(GameEntity* partner) {
  RaceManagerLink* race = RaceManagerLink::Get();
  if (race == nullptr || definition_ == nullptr || collected_) return;
  RacerEntity* car = kovo::TypeCast<RacerEntity>(partner);
  // Leaving before collected_ is set keeps the pickup available: a car turned away because of its
  // nitro ladder can still take it on a later entry.
  if (car == nullptr || car != race->GetPlayerRacer() || race->IsNitroLadderWaiting(car)) return;
  // Set before the effect is applied, so an entry arriving while the effect runs is turned away by
  // the test above.
  collected_ = true;
  race->MarkCollectibleUsed(templateName_);
  // The volume leaves the world: nothing more is collected here.
  TriggerBase::SetEnabled(false);
  ApplyEffect(car);
  // A speed trap has already started its particle in ApplyEffect, on its own model and only if the
  // check succeeded. It also keeps its constant particle.
  if (definition_->GetKind() != CollectibleDef::kSpeedTrap) {
    StartPickupParticle(car, ParticleAnchor::kCar);
    // The constant particle shows the pickup waiting on the road.
    if (constantParticle_ != nullptr) SwitchOff(*constantParticle_);
  }
  GameLevel* level = GameLevel::GetCurrent();
  EntitySoundLink* sounds = EntitySoundLink::Get();
  // The sound plays only when the collecting car is the one the level focuses on; the effect does
  // not depend on that.
  if (level != nullptr && level->GetFocusedCar() == car && sounds != nullptr &&
      !definition_->GetPickupSound().IsEmpty()) {
    sounds->Play(definition_->GetPickupSound(), GetPosition(), 0);
  }
}

// Relies on OnEnter having checked the car and the definition. The pickup is already marked as
// collected, so without a mission the coin, gold and points kinds are used up and add nothing.
void Collectible::ApplyEffect(RacerEntity* car) {
  TrackMissionLink* mission = TrackMissionLink::Get();
  switch (definition_->GetKind()) {
    case CollectibleDef::kCoins:
      if (mission != nullptr) mission->AddCoins(ReadIncome("coinSmall", "softCurrency"));
      break;
    case CollectibleDef::kNitro:
      car->CollectNitroPickup();
      break;
    case CollectibleDef::kWrench:
      car->CollectWrenchPickup();
      break;
    case CollectibleDef::kPulse:
      car->CollectPulsePickup();
      break;
    case CollectibleDef::kRage:
      car->CollectRagePickup();
      break;
    case CollectibleDef::kFuel:
      car->AddFuelPickup();
      StartFuelRing();
      break;
    case CollectibleDef::kFuelHook:
      car->OnSpecialPickup();
      break;
    case CollectibleDef::kGold:
      if (mission != nullptr) mission->AddCash(ReadIncome("gold", "hardCurrency"));
      break;
    case CollectibleDef::kCounted:
      car->CountPickup(mission != nullptr ? mission->GetCountedPickupKind() : 0);
      break;
    case CollectibleDef::kSpeedLoss:
      car->ApplyHitSpeedLoss();
      break;
    case CollectibleDef::kBigNitro:
      car->CollectBigNitroPickup();
      break;
    case CollectibleDef::kSmallNitro:
      car->CollectSmallNitroPickup();
      break;
    case CollectibleDef::kPoints:
      // The points awarded are the same number SetHeld uses for the volume: 50 gives 50 points and
      // a volume built from {50, 50, 50}. Changing one changes the other.
      if (mission != nullptr) mission->AddPoints(definition_->GetCollectionSize());
      break;
    case CollectibleDef::kSpeedTrap:
      if (mission != nullptr && mission->CheckSpeedTrap(car)) {
        StartPickupParticle(car, ParticleAnchor::kOwnModel);
        if (RaceManagerLink* race = RaceManagerLink::Get()) {
          // Clamped first because converting a negative float to an unsigned integer is undefined
          // in C++. A tuning of -5 gives 0, and 250.9 is cut to 250.
          race->FlashSpeedTrap(static_cast<uint32_t>(std::max(0.0f, TrackChunkSequencer::GetTuning("SpeedTrapFlashDuration", 0.0f))));
        }
      }
      break;
    // kRandom and unknown values land here: the pickup is consumed with its particle and sound but
    // without an effect.
    default:
      break;
  }
}
