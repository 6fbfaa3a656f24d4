#pragma once

// The tutorials' reach into the game states: what follows the loading state, the race intro's
// pause and switches, whether the player's car waits for the graded start, and the rating offer of
// the game's Flash overlay, the player's clan and the content packs' enable flag. The game installs
// one for the tutorial manager.

#include "game/missions/tutorial_manager.h"

namespace kovo::states {

class GameTutorialLinks : public TutorialGameLinks {
 public:
  bool SetStateAfterLoading(int32_t nextState) override;
  void SetIntroPaused(bool paused) override;
  // The gameplay state's intro with its graded start running.
  bool IsWaitingForRaceStart() override;
  // The global tuning record's two race-intro switches (nothing without the record).
  void SetRaceIntro(bool on, bool withBoost) override;
  // "ShowRateThisGame" on the overlay's notifications movie (nothing without it).
  void ShowRateThisGame() override;
  // The game tracking manager.
  void TrackTutorialStep(const std::string& tutorialId, int32_t step) override;
  void TrackMissionPlayed(int32_t result) override;
  // The online layer's clan manager holds a current clan.
  bool IsInClan() override;
  // The content-pack manager's enable flag (false before it is made).
  bool IsContentPackEnabled() override;
};

}  // namespace kovo::states
