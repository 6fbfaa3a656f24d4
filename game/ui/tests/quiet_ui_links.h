#pragma once

// The menus' links to the libraries above them, answering "none"; tests override what they watch.
#include "game/ui/ui_links.h"

class QuietUiLinks : public UiGameLinks {
 public:
  void TrackMissionPlayed(int32_t trackingId) override { (void)trackingId; }
  void BeginCurrentQuest() override {}
  void ClearCurrentQuest() override {}
  bool IsTutorialRunning() override { return false; }
  FlashMenu* GetTutorialMenu() override { return nullptr; }
  FlashMenu* GetHudMenu() override { return nullptr; }
};
