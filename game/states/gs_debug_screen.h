#pragma once

// The debug items as a touch list over the paused game: each tap on an item flips it and saves the
// debug settings at once; "Back" pops the screen when a state lies below it. The level keeps being
// updated and drawn behind a veil.

#include <cstdint>
#include <vector>

#include "engine/core/interned_string.h"
#include "game/app/game_state.h"

struct TouchSlot;

namespace kovo::states {

struct DebugScreenEntry {
  kovo::String name;
  float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
  bool enabled = true;
  bool pressable = true;
  bool value = false;

  bool Contains(float x, float y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

class GS_DebugScreen : public GameState {
 public:
  static constexpr const char* kBackName = "Back";
  static constexpr float kReferenceWidth = 1024.0f;
  static constexpr float kColumnHeight = 768.0f;
  static constexpr uint32_t kVeilColour = 0x80ffffff;
  static constexpr uint32_t kValueColour = 0xc0ff8080;
  static constexpr uint32_t kPressedColour = 0x80ffffff;

  struct Size {
    uint32_t width = 0;
    uint32_t height = 0;
  };
  // The layout for the item names with their measured sizes and "Back"'s, at a window width (0:
  // no window, laid out at scale 1); values all off, "Back" last.
  static std::vector<DebugScreenEntry> Layout(const std::vector<kovo::String>& names, const std::vector<Size>& sizes,
                                              Size backSize, uint32_t windowWidth);

  // Lays out the debug items (measured by the debug text) and reads their values.
  GS_DebugScreen();
  // The same over a given layout (its item values are read from the debug settings).
  explicit GS_DebugScreen(std::vector<DebugScreenEntry> entries);

  void Enter() override;
  void Exit() override;
  void UpdateState() override;
  void Draw() override;
  void OnCommand(const char* command) override;
  const char* GetName() const override { return kStateDebugScreen; }
  bool OnInput(const InputActionEvent& event) override;

  const std::vector<DebugScreenEntry>& GetEntries() const { return entries_; }
  bool IsTracking() const { return trackedTouch_ != nullptr; }

 private:
  // The tracked touch while its slot still holds that finger; forgotten otherwise.
  const TouchSlot* TrackedTouch();

  const TouchSlot* trackedTouch_ = nullptr;
  int32_t trackedId_ = -1;
  std::vector<DebugScreenEntry> entries_;
};

}  // namespace kovo::states
