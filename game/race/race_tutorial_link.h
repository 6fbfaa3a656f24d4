#pragma once

// What the race tells the tutorials and asks of them: the HUD's mini pause pop-up, a tap the
// running tutorial takes instead of a lane change, and the player's car's notices. The tutorial
// manager (above the race) installs itself; while none exists, no tutorial takes a tap, the
// pop-up does not show and the notices go nowhere.

#include <cstdint>

class RaceTutorialLink {
 public:
  // The car events: the player's lane-change requests carry their direction (0 left, 1 right) and
  // span; the race reports a tap the tutorial took and the end of a stunt jump.
  static constexpr int32_t kLaneChangeLeftEvent = 0;
  static constexpr int32_t kLaneChangeRightEvent = 1;
  static constexpr int32_t kTapEvent = 2;
  static constexpr int32_t kStuntEvent = 3;

  virtual ~RaceTutorialLink() = default;
  // The installed link, null when none.
  static RaceTutorialLink* Get();
  // Null removes it; not owned.
  static void Set(RaceTutorialLink* link);

  virtual void ShowMiniPausePopUp() = 0;
  // A running tutorial fences the player's taps: a tap is the tutorial's, not a lane change.
  virtual bool TakesPlayerTaps() const = 0;
  // The player's car's third state was set, it jumped, or it reported an event (above).
  virtual void OnCarStateChanged(int32_t state) = 0;
  virtual void OnCarJump(int32_t jump) = 0;
  virtual void OnCarEvent(int32_t event, float value) = 0;
};
