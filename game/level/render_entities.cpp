/*
 * Keeps level entities in step with the engine objects that occlude or draw for them. The occluder
 * and the particle entity pass on their position and rotation when their transform changes, while
 * the sky box moves itself to the camera as it renders. The particle entity gets its system in
 * Start and tolerates having none. With particles off in the level settings, it stays disabled and
 * hidden.
 */
#include "game/level/render_entities.h"

#include "engine/core/log.h"
#include "engine/ps/particle_mgr.h"
#include "engine/ps/particle_system.h"
#include "engine/scene/camera.h"
#include "game/level/game_level.h"
#include "game/level/level_settings.h"

// --- Occluder ---

void Occluder::Init() {
  GameEntity::Init();
  // The scale is read only here; later transform changes pass on position and rotation alone.
  shape_ = std::make_unique<kovo::scene::BoxOccluder>(GetScale());
  shape_->SetTransform(GetPosition(), GetRotation());
}

void Occluder::OnTransformChanged(int32_t what) {
  GameEntity::OnTransformChanged(what);
  // The shape does not exist until Init has run, and a transform change may come earlier.
  if (shape_ != nullptr) shape_->SetTransform(GetPosition(), GetRotation());
}

// --- ParticleSystemEntity ---

ParticleSystemEntity::ParticleSystemEntity(const orlet::RecordClass* recordClass) : GameEntity(recordClass) {}

ParticleSystemEntity::~ParticleSystemEntity() {
  if (system_ != nullptr) {
    system_->SetRendered(false);
    system_->SetUpdated(false);
    system_.reset();
  }
  // The manager's frame buffers are made again by its next draw.
  if (ps::ParticleMgr* manager = ps::ParticleMgr::GetInstance()) manager->ReleaseBuffers();
}

bool ParticleSystemEntity::ParticlesOn() { return GetLevelSettings().Particles(); }

void ParticleSystemEntity::PlaceSystem() {
  if (system_ != nullptr) system_->SetPositionRotation(GetPosition(), GetRotation());
}

void ParticleSystemEntity::RestartSystem() {
  if (system_ == nullptr) return;
  system_->Reset();
  PlaceSystem();
  system_->SetRendered(true);
  system_->SetUpdated(true);
}

void ParticleSystemEntity::Start() {
  GameEntity::Start();
  if (!ParticlesOn()) {
    GameEntity::SetEnabled(false);
    GameEntity::SetVisible(false);
    return;
  }
  kovo::String effect;
  GetParamString("Template", effect);
  ps::ParticleMgr* manager = ps::ParticleMgr::GetInstance();
  // A placed effect starts the manager's frame buffers afresh; its next draw makes them again.
  if (manager != nullptr) manager->ReleaseBuffers();
  system_ = manager != nullptr ? manager->Create(effect) : nullptr;
  // The entity lives on without a system, which is why the other methods test for null.
  if (system_ == nullptr) {
    kovo::log::Print("%s: no particle effect \"%s\"", GetName().c_str(), effect.c_str());
    return;
  }
  system_->Reset();
  PlaceSystem();
  system_->SetUpdated(true);
  system_->SetRendered(true);
  bool enabled = true;
  GetParamBool("Enabled", enabled);
  system_->SetEmitting(enabled);
  SetUpdateEnabled(enabled);
}

void ParticleSystemEntity::SetEnabled(bool enabled) {
  if (!ParticlesOn()) {
    GameEntity::SetEnabled(false);
    return;
  }
  GameEntity::SetEnabled(enabled);
  SetUpdateEnabled(enabled);
  if (system_ == nullptr) return;
  // Running takes both flags. Enabling a hidden entity stops the system instead, and a later
  // SetVisible(true) restarts it because the enabled flag is already set.
  if (enabled && HasFlag(FlagVisible)) {
    RestartSystem();
  } else {
    system_->Stop(1);
  }
}

void ParticleSystemEntity::SetVisible(bool visible) {
  if (!ParticlesOn()) {
    GameEntity::SetVisible(false);
    return;
  }
  GameEntity::SetVisible(visible);
  if (system_ == nullptr) return;
  // Hiding ends emission but leaves the system's rendered and updated switches as they are.
  system_->SetEmitting(visible);
  if (visible && HasFlag(FlagEnabled)) RestartSystem();
}

void ParticleSystemEntity::Update() {
  GameEntity::Update();
  if (system_ == nullptr) return;
  PlaceSystem();
  // A finished effect disables its own entity, which also turns off these updates until it is
  // enabled again.
  if (system_->IsFinished()) SetEnabled(false);
}

void ParticleSystemEntity::OnTransformChanged(int32_t what) {
  GameEntity::OnTransformChanged(what);
  PlaceSystem();
}

void ParticleSystemEntity::Restart(int32_t value) {
  if (!ParticlesOn()) return;
  if (system_ != nullptr) system_->Reset();
  SetEnabled(true);
  // Enabling a visible entity resets the system once more, so the value is handed over after that.
  if (system_ != nullptr) system_->SetRestartValue(value);
}

void ParticleSystemEntity::Stop(int32_t value) {
  if (ParticlesOn() && system_ != nullptr) system_->Stop(value);
}

// --- SkyBox ---

void SkyBox::Init() {
  Deco::Init();
  // Render overwrites the entity's position, so the placed one is kept here.
  initialPosition_ = GetPosition();
}

void SkyBox::Render() {
  GameLevel* level = GameLevel::GetCurrent();
  // Centring the sky on the camera keeps it equally far away wherever the camera goes. Without a
  // level or camera it is drawn where it last stood.
  if (kovo::scene::Camera* camera = level != nullptr ? level->GetCamera() : nullptr) SetPosition(camera->GetPosition());
  Deco::Render();
}
