/*
 * Chooses a car's boost effect each frame and cross-fades it with the one before. Update turns
 * rage, ladder and timer into a mode, Enter prepares that mode's slot when it changes, and Draw
 * places the slot's models and particles at the car's nodes. Step moves the timer and the fades
 * that Update reads, so both must keep being called. The hand-over rests on two fields: entered_
 * is the mode last asked for, while mode_ is the one that has taken over and is still drawn as the
 * next one comes in.
 */
#include "game/cars/nitro_effects.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

#include "engine/ps/particle_mgr.h"
#include "engine/ps/particle_system.h"
#include "engine/scene/camera.h"
#include "engine/scene/model.h"
#include "engine/scene/model_mgr.h"
#include "engine/scene/node.h"
#include "engine/scene/scene_mgr.h"
#include "engine/video/render_technique.h"
#include "game/cars/car_effects.h"
#include "game/cars/car_race_link.h"
#include "game/cars/car_visual_entity.h"
#include "game/level/deco.h"
#include "game/level/game_level.h"
#include "game/level/material_entity.h"
#include "game/level/track_chunk.h"
#include "game/level/track_chunk_sequencer.h"
#include "libs/orlet/database.h"

namespace kovo::cars {
namespace {

constexpr const char* kFlameKeys[3] = {"flarePS_nitro_low", "flarePS_nitro_med", "flarePS_nitro_high"};
constexpr const char* kIntroBoostEffect = "ps_t_qf_boost_introqte.ps";
constexpr const char* kExhaustModel = "Nitro3";
constexpr const char* kBestEnvelope = "Nitro_envelope_3";
constexpr const char* kMediumEnvelope = "Nitro_envelope_02";
constexpr const char* kRageEnvelope = "Envelope_RageTrails";
// The technique file of the car material the best boost replaces; names compare on this many
// characters, letter case ignored.
constexpr const char* kParticleTechnique = "car_particle.xml";
// This is exactly the length of "car_particle.xml", so the end of the string is not compared and a
// longer name that begins with it matches too.
constexpr size_t kTechniqueNameLength = 16;

// Gives null without a level, without its particle manager or for an empty name, which is why the
// users of these pointers test them first.
NitroEffects::ParticleSystemPtr Make(const String& name) {
  GameLevel* level = GameLevel::GetCurrent();
  ps::ParticleMgr* particles = level != nullptr ? level->GetParticleMgr() : nullptr;
  if (particles == nullptr || name.IsEmpty()) return nullptr;
  NitroEffects::ParticleSystemPtr system = particles->Create(name);
  if (system != nullptr) QuietSystem(*system);
  return system;
}

// An effect name of the global parameters.
String GlobalName(const char* key) { return CarEffects::EffectName(key); }

// A missing race link reads as 0, so the offsets built from these parameters simply vanish.
float Global(const char* key) {
  CarRaceLink* link = CarRaceLink::Get();
  return link != nullptr ? link->GetParam(key, 0.0f) : 0.0f;
}

}  // namespace

NitroEffects::NitroEffects(scene::Model* model, NitroLadder* ladder, CarVisualEntity* car)
    : model_(model), ladder_(ladder), car_(car) {
  for (size_t variant = 0; variant < flames_.size(); ++variant) {
    for (ParticleSystemPtr& flame : flames_[variant]) flame = Make(GlobalName(kFlameKeys[variant]));
  }
  // The nodes must be found before the start boost's systems and the models are made, because both
  // are built only for the points that exist.
  if (model_ != nullptr) {
    exhaust_[0] = model_->FindNode(String("nitro_dummy_1"));
    exhaust_[1] = model_->FindNode(String("nitro_dummy_2"));
    envelope_ = model_->FindNode(String("nitro_envelope"));
  }
  // The start boost's particles at each exhaust point the model has.
  for (size_t side = 0; side < exhaust_.size(); ++side) {
    if (exhaust_[side] != nullptr) slots_[SlotIndex(kStartBoost)][side] = Make(String(kIntroBoostEffect));
  }
  BuildFlares();
  BuildModels();
  speedLines_ = Make(GlobalName("roadPS_speedNitro"));
  SetSpeedLines(false);
  // Done last, once the flares and models have been copied from the level's entities.
  HideTemplates();
}

NitroEffects::~NitroEffects() {
  for (SlotSystems& slot : slots_) {
    for (ParticleSystemPtr& system : slot) {
      if (system != nullptr) system->Stop(1);
    }
  }
  if (speedLines_ != nullptr) speedLines_->Stop(1);
  // The model manager may already be gone when the car is destroyed; its models are then left
  // alone.
  if (scene::ModelMgr::HasInstance()) {
    for (scene::Model* model : owned_) scene::ModelMgr::GetInstance().Release(model);
  }
  for (Deco* flare : flares_) delete flare;
}

void NitroEffects::BuildFlares() {
  GameLevel* level = GameLevel::GetCurrent();
  orlet::Database* database = level != nullptr ? level->GetDatabase() : nullptr;
  const orlet::Entity* record =
      database != nullptr ? TypeCast<orlet::Entity>(database->FindEntityByName(String("Nitro_Flare_GPUBillboard"))) : nullptr;
  // Without the record the flares stay null, and ShowFlares and DrawModels skip them.
  if (record == nullptr) return;
  for (Deco*& flare : flares_) {
    flare = new Deco(record->GetRecordClass());
    flare->CloneFrom(*record);
  }
  ShowFlares(false);
}

// All four switches move together. DrawModels reads the enabled flag to decide whether a flare has
// to follow its exhaust.
void NitroEffects::ShowFlares(bool shown) {
  for (Deco* flare : flares_) {
    if (flare == nullptr) continue;
    flare->SetVisible(shown);
    flare->SetEnabled(shown);
    flare->SetRenderEnabled(shown);
    flare->SetUpdateEnabled(shown);
  }
}

scene::Model* NitroEffects::MakeModel(const char* entityName) {
  scene::Model* model = CopyLevelEntityModel(entityName);
  // Only real copies are noted, so the destructor has no null to release.
  if (model != nullptr) owned_.push_back(model);
  return model;
}

void NitroEffects::BuildModels() {
  static const String kAlpha("AlphaScale");
  // The nitro and the waiting ladder show an exhaust model at each exhaust point.
  for (size_t side = 0; side < exhaust_.size(); ++side) {
    if (exhaust_[side] == nullptr) continue;
    for (int32_t mode : {kNitro, kWaiting}) {
      SlotModels& slot = models_[static_cast<size_t>(SlotIndex(mode))];
      slot.exhaust[side] = MakeModel(kExhaustModel);
      ModelUtils::CollectParameterSlots(slot.exhaust[side], kAlpha, slot.exhaustAlpha);
    }
  }
  if (envelope_ == nullptr) return;
  SlotModels& nitro = models_[static_cast<size_t>(SlotIndex(kNitro))];
  // Both candidates are made up front and Enter later picks the one to show. The parameters are
  // collected from both because the choice is not known yet.
  nitro.choices = {MakeModel(kBestEnvelope), MakeModel(kMediumEnvelope)};
  for (scene::Model* choice : nitro.choices) ModelUtils::CollectParameterSlots(choice, kAlpha, nitro.envelopeAlpha);
  for (int32_t mode : {kWaiting, kRage}) {
    SlotModels& slot = models_[static_cast<size_t>(SlotIndex(mode))];
    slot.envelopes[0] = MakeModel(kRageEnvelope);
    ModelUtils::CollectParameterSlots(slot.envelopes[0], kAlpha, slot.envelopeAlpha);
  }
}

void NitroEffects::DrawModels(int32_t mode, float value) {
  SlotModels& slot = models_[static_cast<size_t>(SlotIndex(mode))];
  ModelUtils::SetParameterSlots(slot.envelopeAlpha, value);
  GameLevel* level = GameLevel::GetCurrent();
  scene::SceneMgr* scene = level != nullptr ? level->GetSceneMgr() : scene::SceneMgr::GetCurrent();
  const scene::Camera* camera = level != nullptr ? level->GetCamera() : nullptr;
  const math::Vec3 up = camera != nullptr ? camera->GetUp() : math::Vec3{0.0f, 0.0f, 1.0f};
  const float s = scale_.current;
  // The waiting ladder's flame grows along the exhaust's axis with its fade. At scale 0.8 and
  // value 0.25 the y scale is 0.25 * 0.8 = 0.2, while x and z stay 0.8. The floor of 0.001 keeps a
  // flame that has hardly begun from being squashed to nothing.
  const math::Vec3 exhaustScale{s, mode == kWaiting ? std::max(value, 0.001f) * s : s, s};
  for (size_t side = 0; side < exhaust_.size(); ++side) {
    scene::Model* model = slot.exhaust[side];
    if (exhaust_[side] == nullptr) continue;
    Deco* flare = flares_[side];
    // This comes before the model test, so a flare follows its exhaust even when the slot has no
    // exhaust model.
    if (flare != nullptr && flare->HasFlag(orlet::DataEntity::FlagEnabled)) {
      flare->SetPosition(exhaust_[side]->GetWorldPosition());
    }
    if (model == nullptr) continue;
    // Turned about the exhaust's axis (the node's -y) to face the camera.
    const math::Vec3 axis = math::Quaternion::Rotate(exhaust_[side]->GetWorldRotation(), {0.0f, -1.0f, 0.0f});
    // The last facing goes in and the new one is kept, so each side carries its own rotation from
    // one draw to the next, across modes.
    facing_[side] = CarVisualEntity::FaceCamera(axis, up, facing_[side]);
    model->GetNode(0)->SetTransform(exhaust_[side]->GetWorldPosition(), facing_[side], exhaustScale);
    if (scene != nullptr) scene->Add(model);
  }
  // The envelopes play on the game clock, which stands while the game is paused.
  const int64_t timeMs = GameEntity::GetGameTimeMs();
  scene::Node* const envelopeNodes[2] = {envelope_, nullptr};
  for (size_t point = 0; point < slot.envelopes.size(); ++point) {
    scene::Model* envelope = slot.envelopes[point];
    scene::Node* node = envelopeNodes[point];
    if (envelope == nullptr || node == nullptr) continue;
    scene::AnimationPlayer* player = envelope->GetPlayer();
    const int64_t length = static_cast<int64_t>(player->endFrame) - player->startFrame;
    // The animation loops with one frame per millisecond. With frames 100 to 1100 and a clock of
    // 2350, 2350 % 1000 = 350 gives frame 450. The end frame itself is never set, and an empty
    // range holds the start frame instead of dividing by 0.
    player->SetFrame(length > 0 ? player->startFrame + static_cast<int32_t>(timeMs % length) : player->startFrame);
    envelope->ApplyAnimation(false);
    // Written after the animation is applied, so the placement at the car's node is the last word
    // on the first node's transform.
    envelope->GetNode(0)->SetTransform(node->GetWorldPosition(), node->GetWorldRotation(), {1.0f, 1.0f, 1.0f});
    if (scene != nullptr) scene->Add(envelope);
  }
}

void NitroEffects::SwitchBestBoostMaterial() {
  // Set before any of the checks, so a car without the option or the record is not looked up again
  // on each entry; RestoreMaterial clears it.
  materialSwitched_ = true;
  if (car_ == nullptr || !car_->GetOptions().nitroMaterial || model_ == nullptr || model_->GetMaterialCount() == 0) return;
  GameLevel* level = GameLevel::GetCurrent();
  orlet::Database* database = level != nullptr ? level->GetDatabase() : nullptr;
  if (database == nullptr) return;
  const std::string name = "MAT_car_" + car_->GetName().ToStdString() + "_nitroParticle";
  MaterialEntity* record = TypeCast<MaterialEntity>(database->FindEntityByName(String(name.c_str())));
  if (record == nullptr) return;
  // If no material uses the particle technique, the first one is replaced.
  size_t target = 0;
  for (size_t i = 0; i < model_->GetMaterialCount(); ++i) {
    const video::RenderTechnique* technique = model_->GetMaterial(i).GetTechnique();
    if (technique != nullptr &&
        strncasecmp(technique->GetName().c_str(), kParticleTechnique, kTechniqueNameLength) == 0) {
      target = i;
      break;
    }
  }
  // The passes are loaded before the material is handed to the model.
  record->LoadPasses();
  model_->SetMaterial(target, record->GetMaterial());
}

void NitroEffects::RestoreMaterial() {
  if (!materialSwitched_) return;
  materialSwitched_ = false;
  // While the car has boost flag C its materials are left as they are, though the switch is
  // already marked as undone.
  if (car_ != nullptr && !car_->HasBoostFlagC()) car_->RestoreOwnMaterials();
}

void NitroEffects::HideTemplates() {
  GameLevel* level = GameLevel::GetCurrent();
  orlet::Database* database = level != nullptr ? level->GetDatabase() : nullptr;
  if (database == nullptr) return;
  for (const char* name : kTemplateNames) {
    orlet::DataEntity* entity = database->FindEntityByName(String(name));
    if (entity == nullptr) continue;
    entity->SetEnabled(false);
    entity->SetVisible(false);
  }
}

void NitroEffects::SetSpeedLines(bool on) {
  // Update calls this in every nitro frame. Without the comparison each call would reset the
  // system and the lines would never get going.
  if (speedLines_ == nullptr || speedLines_->IsEmitting() == on) return;
  speedLines_->SetVelocity(car_ != nullptr ? car_->GetVelocity() : math::Vec3());
  speedLines_->Reset();
  speedLines_->SetUpdated(on);
  // Switching off also ends updating and rendering, so the lines vanish at once, unlike a stopped
  // slot.
  speedLines_->SetRendered(on);
  speedLines_->SetEmitting(on);
}

void NitroEffects::PlaceSpeedLines() {
  if (speedLines_ == nullptr || !speedLines_->IsEmitting() || car_ == nullptr || car_->IsWrecked()) return;
  const TrackChunkSequencer* sequencer = TrackChunkSequencer::GetActive();
  const TrackChunk* chunk = sequencer != nullptr ? sequencer->GetChunk(car_->GetTrackPosition().chunk) : nullptr;
  math::Vec3 point;
  int32_t chunkIndex = 0;
  if (chunk == nullptr || !car_->GetPointAhead(&point, car_->GetTrackPosition().lane, 0.0f, &chunkIndex)) return;
  math::Vec3 position = chunk->GetPosition() + point + car_->GetLaneForward() * Global("road_frontPosNitro");
  // The height comes from the car and not from the lane point. With the car at z 3 and a parameter
  // of 1.5 the lines sit at 4.5, whatever the height of the track there.
  position.z = car_->GetPosition().z + Global("road_upPosNitro");
  math::Quaternion rotation;
  car_->GetTrackPathRotation(&rotation);
  speedLines_->SetPositionRotation(position, rotation);
}

void NitroEffects::StartSlot(int32_t mode) {
  for (ParticleSystemPtr& system : slots_[static_cast<size_t>(SlotIndex(mode))]) {
    if (system == nullptr) continue;
    system->Reset();
    system->SetUpdated(true);
    system->SetRendered(true);
    system->SetEmitting(true);
  }
}

void NitroEffects::StopSlot(int32_t mode) {
  for (ParticleSystemPtr& system : slots_[static_cast<size_t>(SlotIndex(mode))]) {
    // Only the emission ends. Updating and rendering stay on, so particles already in the air can
    // live out their time.
    if (system != nullptr) system->SetEmitting(false);
  }
}

// The order of the tests is the priority. With a ladder level of 1 and 500 ms of start boost left
// the answer is nitro; with level 0 it is the start boost.
int32_t NitroEffects::ChooseMode(bool rage, bool ladderWaiting, int32_t ladderLevel, int32_t startBoostMs) {
  if (rage) return kRage;
  if (ladderWaiting) return kWaiting;
  if (ladderLevel != 0) return kNitro;
  if (startBoostMs > 0) return kStartBoost;
  return kNone;
}

int32_t NitroEffects::ChooseVariant(float boostFactor, float bestBoost, float mediumBoost) {
  // The comparison is exact, so the factor must be the very value of the parameter. With best 1.5
  // and medium 1.3, a factor of 1.3 is medium and 1.4 is low. If both parameters are equal, best
  // wins.
  if (boostFactor == bestBoost) return kBest;
  if (boostFactor == mediumBoost) return kMedium;
  return kLow;
}

void NitroEffects::StartIntroBoost() {
  if (CarRaceLink* link = CarRaceLink::Get()) link->PlaySound("ev_sfx_intro_boost", {});
  // A second call starts the full time again and does not add to what is left. The timer runs even
  // when there is no link to play the sound.
  startBoostMs_ = kStartBoostMs;
}

void NitroEffects::Step(int32_t dtMs) {
  // Held at 0, so a step of 16 ms with 10 ms left ends the boost and does not leave a negative
  // time.
  startBoostMs_ = std::max(startBoostMs_ - dtMs, 0);
  intensity_.StepSmooth(dtMs);
  blend_.StepSmooth(dtMs);
  scale_.StepEaseOut(dtMs);
  PlaceSpeedLines();
}

void NitroEffects::Draw(int32_t mode, float value) {
  // Noted before drawing, in call order, so during a cross-fade the outgoing mode comes before the
  // incoming one.
  draws_.emplace_back(mode, value);
  DrawModels(mode, value);
  // Each side's systems at its exhaust point, the fifth at the envelope.
  SlotSystems& slot = slots_[static_cast<size_t>(SlotIndex(mode))];
  for (size_t i = 0; i < 4; ++i) {
    // The remainder maps systems 0 and 2 to the first exhaust and 1 and 3 to the second.
    scene::Node* node = exhaust_[i % 2];
    if (slot[i] != nullptr && node != nullptr) {
      slot[i]->SetPositionRotation(node->GetWorldPosition(), node->GetWorldRotation());
    }
  }
  if (slot[4] != nullptr && envelope_ != nullptr) {
    slot[4]->SetVelocity(car_ != nullptr ? car_->GetVelocity() : math::Vec3());
    slot[4]->SetPositionRotation(envelope_->GetWorldPosition(), envelope_->GetWorldRotation());
  }
}

void NitroEffects::Enter(int32_t mode) {
  if (mode == kNitro) {
    CarRaceLink* link = CarRaceLink::Get();
    const float best = link != nullptr ? link->GetParam("Nitro_Best_Boost", 0.0f) : 0.0f;
    const float medium = link != nullptr ? link->GetParam("Nitro_Med_Boost", 0.0f) : 0.0f;
    // The variant is fixed on entry. A boost factor that changes while nitro stays the mode is not
    // looked at until nitro is entered again.
    variant_ = ChooseVariant(car_ != nullptr ? car_->GetBoostFactor() : 0.0f, best, medium);
    bestBoost_ = variant_ == kBest;
    // The low and medium boosts burn their flames at the exhausts; the best one keeps the slot's.
    if (variant_ != kBest) {
      SlotSystems& slot = slots_[static_cast<size_t>(SlotIndex(kNitro))];
      for (size_t side = 0; side < 2; ++side) {
        slot[side] = exhaust_[side] != nullptr ? flames_[static_cast<size_t>(variant_)][side] : nullptr;
      }
    }
    SlotModels& models = models_[static_cast<size_t>(SlotIndex(kNitro))];
    // The low boost shows no envelope, and the null also clears the one left by an earlier boost.
    models.envelopes[0] = variant_ == kBest ? models.choices[0] : variant_ == kMedium ? models.choices[1] : nullptr;
    if (bestBoost_ && !materialSwitched_) SwitchBestBoostMaterial();
    ShowFlares(true);
  } else if (mode_ == kNitro || entered_ == kNitro) {
    // Both fields are tested because nitro may still be fading out as mode_ after another mode was
    // entered.
    ShowFlares(false);
  }
  entered_ = mode;
  StartSlot(mode);
}

void NitroEffects::Update() {
  draws_.clear();
  const bool rage = car_ != nullptr && car_->IsRageActive();
  const bool waiting = ladder_ != nullptr && ladder_->IsWaiting();
  const int32_t level = ladder_ != nullptr ? ladder_->GetLevel() : 0;
  const int32_t m = ChooseMode(rage, waiting, level, startBoostMs_);
  if (m == kNitro) SetSpeedLines(true);
  if (m == kNone) {
    if (mode_ != kNone || entered_ != kNone) {
      SetSpeedLines(false);
      // The mode last entered owns the running particles, even if its fade never finished and
      // mode_ still names the one before.
      StopSlot(entered_ != kNone ? entered_ : mode_);
      if (mode_ == kNitro || entered_ == kNitro) ShowFlares(false);
      RestoreMaterial();
    }
    bestBoost_ = false;
    // The intensity fades down while scale and blend snap, so a boost that starts again soon picks
    // up from what is left of it.
    intensity_.SetTarget(0.0f);
    mode_ = kNone;
    entered_ = kNone;
    scale_.Snap(0.8f);
    blend_.Snap(0.0f);
    return;
  }
  // Compared with entered_ and not mode_, since mode_ lags behind during a fade and the slot would
  // be restarted every frame.
  if (m != entered_) Enter(m);
  switch (m) {
    case kNitro:
      intensity_.SetTarget(1.0f);
      scale_.SetTarget(0.8f);
      // A blend of 1 is the point from which the waiting fade starts to count, so a ladder that
      // waits after nitro begins to show at once.
      blend_.Snap(1.0f);
      Draw(kNitro, intensity_.current);
      if (blend_.current == 1.0f) mode_ = kNitro;
      break;
    case kWaiting: {
      intensity_.SetTarget(1.0f);
      scale_.SetTarget(1.0f);
      blend_.SetTarget(2.0f);
      // Only the stretch of the blend from 1 to 2 counts. At intensity 1 and blend 1.25, y is
      // 0.25: the old mode is drawn at 0.75 and the waiting one at 0.25. After rage, with the
      // blend already above 2, the clamp gives 1 and the intensity alone decides.
      const float y = intensity_.current * std::clamp(blend_.current - 1.0f, 0.0f, 1.0f);
      if (y < 1.0f && mode_ != kNone) Draw(mode_, 1.0f - y);
      if (y > 0.0f) Draw(kWaiting, y);
      if (y == 1.0f) mode_ = kWaiting;
      break;
    }
    case kRage: {
      intensity_.SetTarget(1.0f);
      scale_.SetTarget(1.4f);
      blend_.SetTarget(3.0f);
      if (mode_ == kNone) {
        // With nothing to fade from, rage takes over without drawing in this frame; from the next
        // one it is drawn at full value.
        mode_ = kRage;
      } else if (mode_ == kRage) {
        Draw(kRage, 1.0f);
      } else {
        // The intensity alone drives this fade. At 0.4 the old mode is drawn at 0.6; if an earlier
        // boost has already brought it to 1, rage replaces that mode at once.
        const float y = intensity_.current;
        if (y < 1.0f) Draw(mode_, 1.0f - y);
        if (y > 0.0f) Draw(kRage, y);
        if (y == 1.0f) mode_ = kRage;
      }
      break;
    }
    default:
      // The start boost has no fade: it takes over and is drawn at full value in the same frame.
      mode_ = kStartBoost;
      Draw(kStartBoost, 1.0f);
      break;
  }
}

}  // namespace kovo::cars
