/*
 * Forwards the race's duel and balance mini-game calls to their two controllers, passing along
 * views of the player's and boss cars that are rebuilt whenever a car is set and are null without
 * one.
 */
#include "game/race/race_set_pieces.h"

#include "game/cars/car_entity.h"
#include "game/race/race_car_views.h"

RaceSetPieces::RaceSetPieces(MiniGameHost* host, MainHud* hud) : qte_(hud), miniGame_(host, hud) {}
// Defined here because the header only forward-declares CarEntityDuelCar, and unique_ptr needs the
// complete type to delete it.
RaceSetPieces::~RaceSetPieces() = default;

void RaceSetPieces::SetPlayerCar(kovo::cars::CarEntity* car) {
  playerCar_ = car;
  player_ = car != nullptr ? std::make_unique<CarEntityDuelCar>(car) : nullptr;
}

void RaceSetPieces::SetBossCar(kovo::cars::CarEntity* car) {
  boss_ = car != nullptr ? std::make_unique<CarEntityDuelCar>(car) : nullptr;
}

void RaceSetPieces::StartQTE() { qte_.Start(player_.get(), boss_.get()); }
void RaceSetPieces::OnQTEInteraction() { qte_.OnInteraction(player_.get()); }
void RaceSetPieces::EndQTE() { qte_.End(player_.get(), boss_.get()); }
void RaceSetPieces::KillBossEnemy() { qte_.KillBossEnemy(player_.get(), boss_.get()); }

void RaceSetPieces::StartTwoWheelsMiniGame() {
  // 90 km/h is passed on as 25 m/s.
  if (playerCar_ != nullptr) miniGame_.StartTwoWheels(playerCar_->GetSpeed() / 3.6f);
}

void RaceSetPieces::EndGrindMiniGame(int32_t coins) {
  EndBalanceStunt(miniGame_, BalanceStunt::kGrind, coins, scoring_, playerCar_ != nullptr);
}

void RaceSetPieces::EndTwoWheelsMiniGame(int32_t coins) {
  EndBalanceStunt(miniGame_, BalanceStunt::kTwoWheels, coins, scoring_, playerCar_ != nullptr);
}

// Already steps the duel, so also calling UpdateQte in the same step would advance it twice.
void RaceSetPieces::Update(uint32_t dtMs) {
  qte_.Update(dtMs, player_.get(), boss_.get());
  miniGame_.Update(dtMs);
}

void RaceSetPieces::UpdateQte(uint32_t dtMs) { qte_.Update(dtMs, player_.get(), boss_.get()); }

// Both cars and the scoring stay set.
void RaceSetPieces::Reset() {
  qte_.Reset();
  miniGame_.Reset();
}
