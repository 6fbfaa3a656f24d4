#include "game/race/set_piece_race_hooks.h"

#include "game/race/main_hud.h"
#include "game/race/police_chase.h"
#include "game/race/race_set_pieces.h"

void SetPieceRaceHooks::ShowStuntGrade(int32_t grade) {
  MainHud* hud = MainHud::Get();
  if (hud == nullptr) return;
  switch (grade) {
    case 1:
      hud->ShowStuntPerfect();
      break;
    case 2:
      hud->ShowStuntEarly();
      break;
    case 3:
      hud->ShowStuntLate();
      break;
    default:
      break;
  }
}

bool SetPieceRaceHooks::IsPlayerBusted() {
  const PoliceChase* chase = PoliceChase::Get();
  return chase != nullptr && chase->GetPursuit() == PoliceChase::kBusted;
}

void SetPieceRaceHooks::StepQte(uint32_t dtMs) {
  if (pieces_ != nullptr) pieces_->UpdateQte(dtMs);
}

void SetPieceRaceHooks::StepMiniGame(uint32_t dtMs) {
  if (pieces_ != nullptr) pieces_->UpdateMiniGame(dtMs);
}

void SetPieceRaceHooks::StopMiniGame() {
  if (pieces_ != nullptr) pieces_->GetMiniGame().Reset();
}
