#pragma once

// The HUD's services with neutral answers for the tests that need a HUD but none of the game
// around it: no low-end overlay, no texts (the missing-text form), no mission, no painter.

#include <string>

#include "game/race/main_hud.h"

namespace hud_test {

class NeutralHudServices : public HudServices {
 public:
  bool IsLowEnd() override { return false; }
  float GetFrameTimeMs() override { return 0.0f; }
  bool IsHudDisabled() override { return false; }
  bool HasText(const char*) override { return false; }
  std::string GetText(const char* id) override { return std::string("!") + (id != nullptr ? id : ""); }
  const HudMission* GetCurrentMission() override { return nullptr; }
  flinta::ASObject* MakeMissionObject(flinta::Vistelle*) override { return nullptr; }
  void ResetInputMap() override {}
  void OnSpeedEvent(float) override {}
  void ShowMiniPausePopUp() override {}
  float GetComboTimeFraction() override { return 0.0f; }
  bool IsComboTimerPaused() override { return false; }
  kovo::video::Painter* GetOverlayPainter() override { return nullptr; }
  int32_t GetScreenWidth() override { return 0; }
  int32_t GetScreenHeight() override { return 0; }
  bool BuildDangerMaterial(kovo::video::Material*) override { return false; }
};

}  // namespace hud_test
