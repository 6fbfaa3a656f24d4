#pragma once

// A gameplay state for race tests, which read only its sub-state and flags: what the level scripts
// stage on it is taken and dropped.

#include "game/race/gameplay_state.h"

class QuietGameplayState : public GameplayState {
 public:
  void SetIntroMovie(orlet::Movie*) override {}
  void SetIntroCamera(CameraEntity*, GameEntity*) override {}
  void SetIntroMarks(const int32_t*) override {}
  void StartIntroQte() override {}
  void SetIntroEngineSound(bool) override {}
  void SetIntroPaused(bool) override {}
  void StartMotionBlur(float, float, uint32_t) override {}
  bool PlayCinematic(const kovo::String&, const kovo::String&, int32_t, orlet::Group*) override { return false; }
  void FinishCinematic() override {}
  void SetOutroMovieParams(const OutroDescription&, const OutroDescription&) override {}
  void SetThirdOutro(const OutroDescription&) override {}
  void SetBackgroundOutroChunks(int32_t, GameEntity*, GameEntity*, GameEntity*, const kovo::math::Vec3&) override {}
  void SetOutroTrails(GameEntity*, const kovo::String&, float, float, int32_t) override {}
  void FlashScreen(uint32_t) override {}
  void RequestEndLevel() override {}
};
