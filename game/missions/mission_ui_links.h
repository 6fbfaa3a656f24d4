#pragma once

// What the menus reach of the race and the missions in the running game: the race HUD's menu, the
// current mission, the tutorials' overlay and the mission reports of event tracking.

#include "game/ui/ui_links.h"

class MissionUiLinks : public UiGameLinks {
 public:
  void TrackMissionPlayed(int32_t trackingId) override;
  // The game's hooks start the mission manager's current quest over.
  void BeginCurrentQuest() override;
  void ClearCurrentQuest() override;
  bool IsTutorialRunning() override;
  // The tutorial manager's overlay movie; null without a manager.
  FlashMenu* GetTutorialMenu() override;
  // The race HUD's movie; null without a HUD.
  FlashMenu* GetHudMenu() override;
};
