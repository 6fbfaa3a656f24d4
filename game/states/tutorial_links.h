#pragma once

// The tutorials' reach into the game states: what follows the loading state, the race intro's
// pause, and whether the player's car waits for the graded start. The game installs one for the
// tutorial manager; the subsystems not built yet answer in the manager's stand-ins.

#include "game/missions/tutorial_manager.h"

namespace kovo::states {

class GameTutorialLinks : public TutorialGameLinksUntilMenuStates {
 public:
  bool SetStateAfterLoading(int32_t nextState) override;
  void SetIntroPaused(bool paused) override;
  // The gameplay state's intro with its graded start running.
  bool IsWaitingForRaceStart() override;
};

}  // namespace kovo::states
