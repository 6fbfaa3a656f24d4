/*
 * Runs one car's pulse as a two-phase timer: SetActive starts the charge, Update adds up
 * milliseconds until the charge time is reached and then goes over to the blast once, and the end
 * of the blast particles switches the pulse off again. The pair active_ and blasted_ decides which
 * particle system and which model the other methods work on. Update places the particles while
 * Draw advances and submits the model, so a running pulse needs both each frame. The models go
 * back to the model manager, while the particle systems are shared pointers.
 */
#include "game/cars/emp_effect.h"

#include <algorithm>

#include "engine/ps/particle_system.h"
#include "engine/scene/model.h"
#include "engine/scene/model_mgr.h"
#include "engine/scene/node.h"
#include "engine/scene/scene_mgr.h"
#include "game/cars/car_entity.h"
#include "game/cars/car_race_link.h"
#include "game/level/game_level.h"
#include "libs/orlet/database.h"

namespace kovo::cars {

EmpEffect::EmpEffect(CarEntity* car) : car_(car) {
  // The parameter is in seconds and the timer in milliseconds: 1.5 becomes 1500. Without a race
  // link the charge time stays 0 and the first Update already blasts.
  if (CarRaceLink* link = CarRaceLink::Get()) chargeMs_ = link->GetParam("electricPulseCountTime", 0.0f) * 1000.0f;
  GameLevel* level = GameLevel::GetCurrent();
  orlet::Database* database = level != nullptr ? level->GetDatabase() : nullptr;
  if (database == nullptr) return;
  for (const char* name : {kChargeModelEntity, kBlastModelEntity}) {
    orlet::DataEntity* entity = database->FindEntityByName(String(name));
    if (entity == nullptr) continue;
    entity->SetEnabled(false);
    entity->SetVisible(false);
  }
}

EmpEffect::~EmpEffect() {
  Stop(charge_.get());
  Stop(blast_.get());
  ReleaseModels();
}

void EmpEffect::ReleaseModels() {
  if (scene::ModelMgr::HasInstance()) {
    for (scene::Model* model : {chargeModel_, blastModel_}) {
      if (model != nullptr) scene::ModelMgr::GetInstance().Release(model);
    }
  }
  // Cleared even when the manager is gone, so a second call has nothing to release again.
  chargeModel_ = blastModel_ = nullptr;
}

void EmpEffect::SetModels(scene::Model* charge, scene::Model* blast) {
  ReleaseModels();
  chargeModel_ = charge;
  blastModel_ = blast;
  // A running pulse goes on with the new models where it is.
  Rewind(chargeModel_, active_ && !blasted_);
  Rewind(blastModel_, active_ && blasted_);
}

void EmpEffect::Rewind(scene::Model* model, bool playing) {
  if (model == nullptr) return;
  scene::AnimationPlayer* player = model->GetPlayer();
  player->Rewind();
  player->playing = playing ? 1 : 0;
}

void EmpEffect::SetParticles(std::shared_ptr<ps::ParticleSystem> charge, std::shared_ptr<ps::ParticleSystem> blast) {
  charge_ = std::move(charge);
  blast_ = std::move(blast);
}

math::Vec3 EmpEffect::GetBlastPoint() const {
  return node_ != nullptr ? node_->GetWorldPosition() : car_->GetPosition();
}

void EmpEffect::Start(ps::ParticleSystem* system) {
  if (system == nullptr) return;
  // Taken once per start; Update later changes just the position and rotation.
  system->SetVelocity(car_->GetVelocity());
  system->Reset();
  system->SetUpdated(true);
  system->SetRendered(true);
  system->SetEmitting(true);
}

void EmpEffect::Stop(ps::ParticleSystem* system) {
  if (system == nullptr) return;
  system->SetUpdated(false);
  system->SetRendered(false);
  system->SetEmitting(false);
}

void EmpEffect::SetActive(bool on) {
  // Without this test a caller that repeats "on" every frame would set the timer back to 0 each
  // time and the blast would never come.
  if (on == active_) return;
  active_ = on;
  elapsedMs_ = 0.0f;
  blasted_ = false;
  CarRaceLink* link = CarRaceLink::Get();
  if (on) {
    if (link != nullptr) sound_ = link->PlaySound("k_SND_SFX_EMP_Blast", car_->GetPosition());
    Start(charge_.get());
  } else {
    if (link != nullptr && sound_ != -1) link->StopSound(sound_);
    sound_ = -1;
    Stop(charge_.get());
  }
  Rewind(chargeModel_, on);
  Rewind(blastModel_, false);
}

void EmpEffect::Update(int32_t dtMs) {
  if (!active_) return;
  elapsedMs_ += static_cast<float>(dtMs);
  // With a charge time of 1500 and steps of 33, the 45th step reaches 1485 and the 46th, at 1518,
  // blasts. The blasted_ flag keeps later steps out of this block.
  if (!blasted_ && elapsedMs_ >= chargeMs_) {
    blasted_ = true;
    Start(blast_.get());
    Stop(charge_.get());
    Rewind(blastModel_, true);
    Rewind(chargeModel_, false);
    if (CarRaceLink* link = CarRaceLink::Get()) {
      link->StartCameraShake(0.5f, 50.0f, 10.0f, 75.0f, 1500);
      // A model without the pulse node centres the blast on the car.
      link->AlertTrafficNear(GetBlastPoint(), kAlertMode);
    }
  }
  // The timer and the blast above go on for a wrecked car; placing the particles and ending the
  // pulse wait until it is no longer wrecked.
  if (car_->IsWrecked()) return;
  ps::ParticleSystem* placed = blasted_ ? blast_.get() : charge_.get();
  if (placed != nullptr && node_ != nullptr && placed->IsEmitting()) {
    placed->SetPositionRotation(node_->GetWorldPosition(), node_->GetWorldRotation());
  }
  // Without blast particles there is nothing left to wait for.
  if (blasted_ && (blast_ == nullptr || blast_->IsFinished())) {
    if (blast_ != nullptr) blast_->SetEmitting(false);
    SetActive(false);
  }
}

void EmpEffect::Draw(int32_t dtMs) {
  if (!active_ || node_ == nullptr || car_->IsWrecked()) return;
  scene::Model* model = blasted_ ? blastModel_ : chargeModel_;
  if (model == nullptr) return;
  scene::AnimationPlayer* player = model->GetPlayer();
  // A blast model whose animation has played is not shown again.
  if (blasted_ && player->playing == 0) return;
  scene::Node* root = model->GetNode(0);
  root->SetScale({1.0f, 1.0f, 1.0f});
  if (player->playing != 0) player->Advance(std::max(dtMs, 0));
  if (model->GetAnimation() != nullptr) model->ApplyAnimation(false);
  // Written after the animation is applied, so the pulse node decides where the root stands.
  root->SetPositionRotation(node_->GetWorldPosition(), node_->GetWorldRotation());
  GameLevel* level = GameLevel::GetCurrent();
  scene::SceneMgr* scene = level != nullptr ? level->GetSceneMgr() : scene::SceneMgr::GetCurrent();
  if (scene != nullptr) scene->Add(model);
  // Tested after the model was added, so the last frame of the animation is still drawn; the next
  // call leaves at the test above.
  if (blasted_ && player->reachedEnd != 0 && player->loop == 0) player->playing = 0;
}

}  // namespace kovo::cars
