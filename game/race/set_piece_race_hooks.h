#pragma once

// The race manager's hooks into the race HUD and the police chase of the game: the stunt grades,
// the bust, and the level's chase and HUD combo steps. The race's full hooks derive from this one
// for the rest. The duel and the mini-game are the manager's own (RaceManager::GetSetPieces).

#include "game/race/race_manager.h"

class SetPieceRaceHooks : public RaceHooks {
 public:
  // The HUD's rating of a stunt's timing: 1 perfect, 2 early, 3 late.
  void ShowStuntGrade(int32_t grade) override;
  // The game's police chase has busted the player.
  bool IsPlayerBusted() override;
  // The game's chase over the level's chase world.
  void UpdatePoliceChase(uint32_t dtMs) override;
  // The HUD's combo timer and map positions.
  void UpdateHudCombo(uint32_t dtMs) override;
  // A tap while a tutorial fences the player's taps is the tutorial's: it hears it as a car event
  // instead of the car changing lanes.
  bool HasTapTutorial(kovo::cars::CarEntity* car) override;
  void ShowTapTutorial(kovo::cars::CarEntity* car) override;
  // The online configuration's perk of the car in use (the player's car while a race runs).
  bool GetCarPerk(kovo::cars::CarEntity* car, int32_t perk, float* value) override;
  // The drawn car's invincibility for the perk's seconds.
  void SetPerk15Value(kovo::cars::CarEntity* car, float value) override;
};
