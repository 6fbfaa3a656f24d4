#pragma once

// The boss duel and the balance mini-game as the race manager offers them to the boss
// controller, the stunts, the level scripts and the HUD's native tap: one of each, over the
// player's car and the registered boss car. The race manager steps it after its own drive steps
// and resets it with the race.

#include <memory>

#include "game/race/balance_mini_game.h"
#include "game/race/boss_qte.h"

namespace kovo::cars {
class CarEntity;
}
class CarEntityDuelCar;

class RaceSetPieces {
 public:
  // host and hud are not owned (null: the game's defaults, no HUD calls).
  RaceSetPieces(MiniGameHost* host, MainHud* hud);
  ~RaceSetPieces();

  // The player's car and the boss car, not owned; null when there is none.
  void SetPlayerCar(kovo::cars::CarEntity* car);
  void SetBossCar(kovo::cars::CarEntity* car);
  kovo::cars::CarEntity* GetPlayerCar() const { return playerCar_; }
  void SetScoring(BalanceScoring* scoring) { scoring_ = scoring; }
  // The HUD both call (null: none); not owned.
  void SetHud(MainHud* hud) {
    qte_.SetHud(hud);
    miniGame_.SetHud(hud);
  }

  // The duel.
  void StartQTE();
  void OnQTEInteraction();
  void EndQTE();
  void KillBossEnemy();
  bool IsQteSuccess() const { return qte_.IsSuccess(); }
  // The sequencer's duel track mode, asked for once per start.
  bool TakeQteTrackRequest() { return qte_.TakeTrackRequest(); }

  // The mini-game.
  void StartGrindMiniGame() { miniGame_.StartGrind(); }
  // Nothing without a player car; its speed in km/h ÷ 3.6 otherwise.
  void StartTwoWheelsMiniGame();
  bool IsMiniGameRunning() const { return miniGame_.IsRunning(); }
  bool IsMiniGameInRedZone() const { return miniGame_.GetZone() == MiniGameController::kRed; }
  bool IsMiniGameInPerfectZone() const { return miniGame_.GetZone() == MiniGameController::kPerfect; }
  float GetMiniGameNeedle() const { return miniGame_.GetNeedle(); }
  void EndGrindMiniGame(int32_t coins);
  void EndTwoWheelsMiniGame(int32_t coins);
  float GetMiniGameLean() const { return ::GetMiniGameLean(miniGame_); }

  // The per-step work of both (the race manager's update), and of each alone.
  void Update(uint32_t dtMs);
  void UpdateQte(uint32_t dtMs);
  void UpdateMiniGame(uint32_t dtMs) { miniGame_.Update(dtMs); }
  void Reset();
  void OnRaceStart() { qte_.OnRaceStart(); }

  BossQte& GetQte() { return qte_; }
  MiniGameController& GetMiniGame() { return miniGame_; }

 private:
  BossQte qte_;
  MiniGameController miniGame_;
  BalanceScoring* scoring_ = nullptr;
  kovo::cars::CarEntity* playerCar_ = nullptr;
  std::unique_ptr<CarEntityDuelCar> player_;
  std::unique_ptr<CarEntityDuelCar> boss_;
};
