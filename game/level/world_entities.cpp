/*
 * Starts and stops ambient sounds as cameras cross a volume, and runs the timed damage flag that
 * obstacles embed.
 */
#include "game/level/world_entities.h"

void AmbientSoundEntity::Init() {
  TriggerBase::Init();
  SetClientMask(kClientCameras);
  GetParamString("AmbientSound", soundEvent_);
  GetParamUInt("FadeIn", fadeInMs_);
  GetParamUInt("FadeOut", fadeOutMs_);
}

void AmbientSoundEntity::OnEnter(GameEntity* partner) {
  (void)partner;
  EntitySoundLink* link = EntitySoundLink::Get();
  if (link == nullptr) return;
  // A sound that is still playing is kept, so entering again does not start a second one.
  if (link->IsListed(soundId_) && link->IsPlaying(soundId_)) return;
  soundId_ = link->Play(soundEvent_, GetPosition(), fadeInMs_);
}

void AmbientSoundEntity::OnExit(GameEntity* partner) {
  (void)partner;
  EntitySoundLink* link = EntitySoundLink::Get();
  if (link == nullptr) return;
  if (!link->IsListed(soundId_) || !link->HasEmitter(soundId_) || !link->IsPlaying(soundId_)) return;
  // The fade is stored in milliseconds and passed on in seconds: 1500 becomes 1.5.
  link->StopWithFade(soundId_, static_cast<float>(fadeOutMs_) / 1000.0f);
  soundId_ = -1;
}

void PlayerDamager::Reset() {
  damaging_ = false;
  elapsedMs_ = 0;
  held_ = false;
}

void PlayerDamager::Update() {
  if (!damaging_ || held_) return;
  elapsedMs_ += static_cast<uint32_t>(GameEntity::GetFrameStepMs());
  // Exactly 500 ms does not lapse yet; with steps of 100 ms the sixth one clears the flag.
  if (elapsedMs_ > kLapseMs) {
    damaging_ = false;
    elapsedMs_ = 0;
  }
}

bool PlayerDamager::IsDamaging() {
  // Asking keeps the flag alive, so use IsActive to look without extending it.
  if (damaging_) elapsedMs_ = 0;
  return damaging_ || held_;
}

void PlayerDamager::SetDamaging(bool damaging, bool held) {
  damaging_ = damaging;
  if (damaging) elapsedMs_ = 0;
  held_ = held;
}
