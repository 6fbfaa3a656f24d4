/*
 * Carries the tutorials' requests to whichever game object can serve them at that moment. Each
 * call looks its target up afresh and keeps no pointer, since states come and go between calls.
 * Where a lookup is checked and finds nothing, the request is dropped or answered with false, and
 * nothing is queued for later.
 */
#include "game/states/tutorial_links.h"

#include "game/app/flash_ui_bridge.h"
#include "game/app/game_state.h"
#include "game/dlc/game_dlc_manager.h"
#include "game/missions/running_quest_world.h"
#include "game/race/global_params.h"
#include "game/states/flash_overlay.h"
#include "game/states/gs_gameplay.h"
#include "game/states/gs_loading.h"
#include "game/states/menu_state_common.h"
#include "game/tracking/game_tracking_manager.h"

namespace kovo::states {

void GameTutorialLinks::TrackTutorialStep(const std::string& tutorialId, int32_t step) {
  (void)tutorialId;
  tracking::GameTrackingManager::GetInstance().TrackTutorial(step);
}

void GameTutorialLinks::TrackMissionPlayed(int32_t result) {
  tracking::GameTrackingManager::GetInstance().TrackMissionPlayed(result);
}

bool GameTutorialLinks::IsInClan() { return IsPlayerInClan(); }

bool GameTutorialLinks::IsContentPackEnabled() {
  const dlc::GameDLCManager* packs = dlc::GameDLCManager::Find();
  return packs != nullptr && packs->IsEnabled();
}

// False tells the caller that the next state was not changed, because no loading state was on top
// to take it.
bool GameTutorialLinks::SetStateAfterLoading(int32_t nextState) {
  GameStateStack& stack = GameStateStack::Get();
  if (!stack.IsTop(kStateLoading)) return false;
  // The stack check compares the state's id and the cast checks its class, so both must agree
  // before the call.
  auto* loading = dynamic_cast<GS_Loading*>(stack.Top());
  if (loading == nullptr) return false;
  loading->SetNextState(nextState);
  return true;
}

void GameTutorialLinks::SetIntroPaused(bool paused) {
  if (GS_GamePlay* gameplay = GS_GamePlay::GetCurrentGamePlay()) gameplay->SetIntroPaused(paused);
}

bool GameTutorialLinks::IsWaitingForRaceStart() {
  const GS_GamePlay* gameplay = GS_GamePlay::GetCurrentGamePlay();
  // The sub-state alone is not enough: the intro can be current while the graded start is not
  // running.
  return gameplay != nullptr && gameplay->GetSubState() == GS_GamePlay::kIntro && gameplay->IsQteRunning();
}

void GameTutorialLinks::SetRaceIntro(bool on, bool withBoost) {
  if (GlobalParams* params = GlobalParams::GetInstance()) params->SetRaceIntro(on, withBoost);
}

void GameTutorialLinks::ShowRateThisGame() {
  // Casting the address rather than the reference yields null for another kind of bridge, where a
  // reference cast would throw.
  if (auto* overlay = dynamic_cast<FlashOverlay*>(&FlashUIBridge::Get())) {
    CallMenuRoot(overlay->GetNotifications(), "ShowRateThisGame", nullptr);
  }
}

}  // namespace kovo::states
