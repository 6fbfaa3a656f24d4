#pragma once

// The race manager's hooks into the boss duel, the mini-game, the race HUD and the police chase.
// The race's full hooks derive from this one for the rest.

#include "game/race/race_manager.h"

class RaceSetPieces;

class SetPieceRaceHooks : public RaceHooks {
 public:
  // pieces is not owned (null: no duel and no mini-game).
  explicit SetPieceRaceHooks(RaceSetPieces* pieces) : pieces_(pieces) {}

  // The HUD's rating of a stunt's timing: 1 perfect, 2 early, 3 late.
  void ShowStuntGrade(int32_t grade) override;
  // The game's police chase has busted the player.
  bool IsPlayerBusted() override;
  void StepQte(uint32_t dtMs) override;
  void StepMiniGame(uint32_t dtMs) override;
  // The race's reset: the mini-game back to never started.
  void StopMiniGame() override;

 private:
  RaceSetPieces* pieces_;
};
