#include "game/cars/emp_effect.h"

#include "engine/ps/particle_system.h"
#include "engine/scene/node.h"
#include "game/cars/car_entity.h"
#include "game/cars/car_race_link.h"

namespace kovo::cars {

EmpEffect::EmpEffect(CarEntity* car) : car_(car) {
  if (CarRaceLink* link = CarRaceLink::Get()) chargeMs_ = link->GetParam("electricPulseCountTime", 0.0f) * 1000.0f;
}

EmpEffect::~EmpEffect() {
  Stop(charge_.get());
  Stop(blast_.get());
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
}

void EmpEffect::Update(int32_t dtMs) {
  if (!active_) return;
  elapsedMs_ += static_cast<float>(dtMs);
  if (!blasted_ && elapsedMs_ >= chargeMs_) {
    blasted_ = true;
    Start(blast_.get());
    Stop(charge_.get());
    if (CarRaceLink* link = CarRaceLink::Get()) {
      link->StartCameraShake(0.5f, 50.0f, 10.0f, 75.0f, 1500);
      // A model without the pulse node centres the blast on the car.
      link->AlertTrafficNear(GetBlastPoint(), kAlertMode);
    }
  }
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

}  // namespace kovo::cars
