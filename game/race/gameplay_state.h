#pragma once

// The gameplay state as the race reads and sets it: the race sub-state, whether the start-of-race
// intro runs, the busted flag the police chase sets, the particle-effects switch. The game states
// proper come later; until then this object stands in for the running gameplay state. At most one
// is current; the race code and the level reach it through GameplayState::GetCurrent.

#include <cstdint>

#include "game/level/game_level.h"

class GameplayState : public LevelGameplayView {
 public:
  // The sub-states the race code tests.
  enum SubState : int32_t {
    kSubStateNone = 0,
    kSubStateIntro = 1,
    kSubStateRacing = 2,
    kSubStateResults = 3,
    kSubStateOutro = 6,
    kSubStateRaceOver = 7,
  };

  // Becomes current unless another state already is.
  GameplayState();
  // Stops being current when it is.
  ~GameplayState() override;
  GameplayState(const GameplayState&) = delete;
  GameplayState& operator=(const GameplayState&) = delete;

  // The current gameplay state, null outside gameplay.
  static GameplayState* GetCurrent();

  int32_t GetSubState() const override { return subState_; }
  void SetSubState(int32_t subState) override { subState_ = subState; }
  bool HasParticleEffects() const override { return particleEffects_; }
  void SetParticleEffects(bool on) { particleEffects_ = on; }

  bool IsIntroRunning() const { return introRunning_; }
  void SetIntroRunning(bool running) { introRunning_ = running; }
  bool IsBusted() const { return busted_; }
  void SetBusted(bool busted) { busted_ = busted; }

 private:
  int32_t subState_ = kSubStateNone;
  bool introRunning_ = false;
  bool busted_ = false;
  bool particleEffects_ = true;
};
