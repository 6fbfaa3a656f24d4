/*
 * Passes the menus' calls on to the objects of the running game, which are looked up afresh on
 * each call and not kept. When the quest link, the tutorial manager or the HUD is absent, the call
 * does nothing or answers false or null.
 */
#include "game/missions/mission_ui_links.h"

#include "game/app/game.h"
#include "game/app/game_hooks.h"
#include "game/missions/tutorial_manager.h"
#include "game/race/main_hud.h"
#include "game/race/quest_link.h"
#include "game/tracking/game_tracking_manager.h"

void MissionUiLinks::TrackMissionPlayed(int32_t trackingId) {
  kovo::tracking::GameTrackingManager::GetInstance().TrackMissionPlayed(trackingId);
}

void MissionUiLinks::BeginCurrentQuest() { Game::GetHooks().BeginCurrentQuest(); }

void MissionUiLinks::ClearCurrentQuest() {
  if (QuestLink* link = QuestLink::Get()) link->ClearCurrentQuest();
}

bool MissionUiLinks::IsTutorialRunning() {
  const TutorialManager* tutorials = TutorialManager::Get();
  return tutorials != nullptr && tutorials->IsTutorialRunning();
}

FlashMenu* MissionUiLinks::GetTutorialMenu() {
  const TutorialManager* tutorials = TutorialManager::Get();
  return tutorials != nullptr ? tutorials->GetMenu() : nullptr;
}

FlashMenu* MissionUiLinks::GetHudMenu() {
  MainHud* hud = MainHud::Get();
  // The movie is the HUD's, so the pointer must not be kept beyond the HUD's life.
  return hud != nullptr ? &hud->GetMovie() : nullptr;
}
