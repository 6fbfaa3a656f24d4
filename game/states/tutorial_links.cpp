#include "game/states/tutorial_links.h"

#include "game/app/game_state.h"
#include "game/states/gs_gameplay.h"
#include "game/states/gs_loading.h"

namespace kovo::states {

bool GameTutorialLinks::SetStateAfterLoading(int32_t nextState) {
  GameStateStack& stack = GameStateStack::Get();
  if (!stack.IsTop(kStateLoading)) return false;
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
  return gameplay != nullptr && gameplay->GetSubState() == GS_GamePlay::kIntro && gameplay->IsQteRunning();
}

}  // namespace kovo::states
