/*
 * Runs the crash cinematic around the level's focused car. OnCarHit plays the crash sound, may
 * lock the controls and leaves a 100 ms countdown to Step, which asks the hooks for slow motion
 * when it runs out and ends the cinematic once takedownDelayMs has passed since the last hit.
 * OnWrecked works beside this and touches no cinematic state. SetLevel has to come first, since
 * hits without a level are dropped.
 */
#include "game/race/takedown_slow_motion.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/ext/sound_mgr.h"
#include "game/cars/car_input.h"
#include "game/app/game.h"
#include "game/level/game_level.h"
#include "game/race/global_params.h"
#include "game/race/global_sound_params.h"

using kovo::cars::CarInputController;
using kovo::math::Vec3;

namespace {

// Caps at 2147483647 so that a huge unsigned time stays positive: 0xFFFFFFFF becomes the cap and
// not -1.
int32_t ToSigned(uint32_t value) { return static_cast<int32_t>(std::min<uint32_t>(value, 0x7fffffffu)); }

}  // namespace

TakedownSlowMotion::TakedownSlowMotion() : tuning_(RaceTuning::From(GlobalParams::GetInstance())) {}

void TakedownSlowMotion::LockPlayerControls(bool locked) {
  CarInputController* controller = controllerSource_ != nullptr ? controllerSource_(controllerUser_) : nullptr;
  if (controller != nullptr) controller->SetControlsLocked(locked);
}

void TakedownSlowMotion::OnTakedown(RacerEntity* racer, RacerEntity* victim) { OnCarHit(racer, victim); }

void TakedownSlowMotion::OnWrecked(RacerEntity* racer, int32_t reason) {
  (void)reason;
  if (racer != nullptr) OnCameraRequest(racer->IsWrecked());
}

void TakedownSlowMotion::CinematicEffects::StartSlowMotion(float ratio, int32_t transitionMs, int32_t durationMs) {
  kovo::log::Print("takedown: slow motion at %.2f for %d ms", static_cast<double>(ratio), durationMs);
  if (Game* game = Game::Get()) game->StartSlowMotion(ratio, static_cast<uint32_t>(std::max(transitionMs, 0)), durationMs);
}

void TakedownSlowMotion::CinematicEffects::PlayCrashSound(const Vec3& position) {
  const GlobalSoundParams* params = GlobalSoundParams::GetInstance();
  kovo::SoundMgr* sound = kovo::SoundMgr::GetInstance();
  if (params == nullptr || sound == nullptr) return;
  const kovo::String& name = params->GetSoundGroups()[GlobalSoundParams::kTakedownCrash];
  if (!name.IsEmpty()) sound->PlaySound(name, position, 0);
}

void TakedownSlowMotion::CinematicEffects::SetCameraRequest(bool flag) {
  GameLevel* level = owner_.GetLevel();
  if (level == nullptr) return;
  kovo::log::Print("takedown: crash camera %s", flag ? "on" : "off");
  level->SetCrashCameraMode(flag ? 1 : 0);
}

void TakedownSlowMotion::OnCarHit(RacerEntity* car, RacerEntity* other) {
  (void)other;
  if (car == nullptr || level_ == nullptr || level_->GetFocusedCar() != car) return;
  if (active_) {
    // A further hit during the cinematic pushes its end back. The sound, the lock and the
    // countdown are left alone, so slow motion is not requested twice.
    elapsedMs_ = 0;
    return;
  }
  hooks_->PlayCrashSound(car->GetPosition());
  // Added in 64 bits so that two large times cannot wrap to a small sum. 300 + 200 ms leaves the
  // controls free, 301 + 200 locks them.
  const uint64_t cameraMs = uint64_t{tuning_.takedownCameraTransitionMs} + tuning_.takedownCameraDurationMs;
  if (cameraMs > 500) LockPlayerControls(true);
  slowMotionCountdownMs_ = 100;
  active_ = true;
  elapsedMs_ = 0;
}

void TakedownSlowMotion::Step(uint32_t dtMs) {
  if (!active_) return;
  elapsedMs_ += dtMs;
  // The countdown drops to zero or below once per start, so the request goes out once: on the
  // fifth of 20 ms steps, or at once in a step of 150 ms.
  if (slowMotionCountdownMs_ > 0) {
    slowMotionCountdownMs_ -= ToSigned(dtMs);
    if (slowMotionCountdownMs_ <= 0) {
      hooks_->StartSlowMotion(tuning_.takedownSpeedRatio, ToSigned(tuning_.takedownDelayMs),
                              ToSigned(tuning_.takedownDurationMs));
    }
  }
  if (elapsedMs_ >= tuning_.takedownDelayMs) {
    if (unlockControls_) LockPlayerControls(false);
    active_ = false;
  }
}
