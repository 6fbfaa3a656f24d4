#pragma once

// The tutorials' reach into the game states: what follows the loading state, the race intro's
// pause and switches, whether the player's car waits for the graded start, and the rating offer of
// the game's Flash overlay, and the player's clan. The game installs one for the tutorial manager;
// the content packs' enable flag, not built yet, answers in the manager's stand-in.

#include "game/missions/tutorial_manager.h"

namespace kovo::states {

class GameTutorialLinks : public TutorialGameLinksUntilDlc {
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
};

}  // namespace kovo::states
