/*
 * Forwards the balance mini-game's slides and two-wheel rides to the score keeper, and its failure
 * to the car as an unsuccessful stunt result.
 */
#include "game/race/race_scoring.h"

#include "game/cars/stunt_interface.h"
#include "game/race/score_keeper.h"

void ScoreKeeperBalanceScoring::OnSlide(int32_t rating, int32_t coins) {
  if (keeper_ != nullptr) keeper_->OnSlide(rating, coins);
}

void ScoreKeeperBalanceScoring::OnTwoWheels(int32_t rating, int32_t coins) {
  if (keeper_ != nullptr) keeper_->OnTwoWheels(rating, coins);
}

void ScoreKeeperBalanceScoring::OnStuntFailed() {
  if (car_ != nullptr) car_->OnStuntResult(false);
}
