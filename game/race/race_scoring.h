#pragma once

// The balance mini-game's outcome into the score keeper and the player car's stunt reaction.

#include "game/race/balance_mini_game.h"

class ScoreKeeper;
namespace kovo::cars {
class StuntCar;
}

class ScoreKeeperBalanceScoring : public BalanceScoring {
 public:
  // Neither is owned; a null keeper drops the announcements, a null car its reaction.
  ScoreKeeperBalanceScoring(ScoreKeeper* keeper, kovo::cars::StuntCar* car) : keeper_(keeper), car_(car) {}
  void OnSlide(int32_t rating, int32_t coins) override;
  void OnTwoWheels(int32_t rating, int32_t coins) override;
  // The car's failed-stunt reaction: its failure sound and the one wrong jump it reports.
  void OnStuntFailed() override;

 private:
  ScoreKeeper* keeper_;
  kovo::cars::StuntCar* car_;
};
