// The takedown cinematic of the focused car, beside the race manager whose tuning and race states it
// uses.
#pragma once

#include <cstdint>

#include "engine/core/math.h"
#include "game/level/racer_entity.h"
#include "game/race/race_manager.h"

class GameLevel;
class RaceHooks;

namespace kovo::cars {
class CarInputController;
}  // namespace kovo::cars

// The takedown cinematic of the focused car: a crash sound, slow motion and a short lock of the
// player's controls; and the crash camera while the car is wrecked. A car event listener stepped
// by the level after the contacts.
class TakedownSlowMotion : public RacerWreckListener {
 public:
  // What the cinematic calls (the game's slow motion, the crash sound, the level's crash camera).
  class Hooks {
   public:
    virtual ~Hooks() = default;
    virtual void StartSlowMotion(float ratio, int32_t transitionMs, int32_t durationMs) = 0;
    virtual void PlayCrashSound(const kovo::math::Vec3& position) = 0;
    virtual void SetCameraRequest(bool flag) = 0;
  };
  // The game's: Game::StartSlowMotion, the GlobalSoundParams sound "k_SND_Evt_Takedown_Crash" at
  // the car, and the crash camera switch of the cinematic's level (mode 1 on, 0 off).
  class CinematicEffects : public Hooks {
   public:
    explicit CinematicEffects(const TakedownSlowMotion& owner) : owner_(owner) {}
    void StartSlowMotion(float ratio, int32_t transitionMs, int32_t durationMs) override;
    void PlayCrashSound(const kovo::math::Vec3& position) override;
    void SetCameraRequest(bool flag) override;

   private:
    const TakedownSlowMotion& owner_;
  };

  TakedownSlowMotion();
  // Null: the game's hooks.
  void SetHooks(Hooks* hooks) { hooks_ = hooks != nullptr ? hooks : &gameEffects_; }
  void SetLevel(GameLevel* level) { level_ = level; }
  GameLevel* GetLevel() const { return level_; }
  // The player controller is found through this (the spawner's player car); null: none.
  using PlayerControllerSource = kovo::cars::CarInputController* (*)(void* user);
  void SetPlayerControllerSource(PlayerControllerSource source, void* user) {
    controllerSource_ = source;
    controllerUser_ = user;
  }
  void SetTuning(const RaceTuning& tuning) { tuning_ = tuning; }

  void OnCameraRequest(bool flag) { hooks_->SetCameraRequest(flag); }
  // The car's wreck and its end: the crash camera on while the car is wrecked, off again when it
  // is restored.
  void OnWrecked(RacerEntity* racer, int32_t reason) override;
  // A hit of car (only the level's focused car starts the cinematic).
  void OnCarHit(RacerEntity* car, RacerEntity* other);
  void OnTakedown(RacerEntity* racer, RacerEntity* victim) override;
  void Step(uint32_t dtMs);

  bool IsActive() const { return active_; }
  uint32_t GetElapsedMs() const { return elapsedMs_; }
  int32_t GetSlowMotionCountdownMs() const { return slowMotionCountdownMs_; }

 private:
  // The takedown's own lock of the player's gestures; the controller's mode stays as the race set it.
  void LockPlayerControls(bool locked);

  bool active_ = false;
  uint32_t elapsedMs_ = 0;
  int32_t slowMotionCountdownMs_ = 0;
  bool unlockControls_ = true;
  RaceTuning tuning_;
  CinematicEffects gameEffects_{*this};
  Hooks* hooks_ = &gameEffects_;
  GameLevel* level_ = nullptr;
  PlayerControllerSource controllerSource_ = nullptr;
  void* controllerUser_ = nullptr;
};
