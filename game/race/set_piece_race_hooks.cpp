/*
 * Passes the race manager's calls on to the HUD, the police chase, the tutorial link, the online
 * configuration and the drawn car. The first three are fetched afresh on each call, and when one
 * is null the hook does nothing or answers false. No state is kept here, so the hooks need no
 * order among themselves.
 */
#include "game/race/set_piece_race_hooks.h"

#include <cmath>
#include <limits>

#include "game/cars/car_visual_entity.h"
#include "game/race/main_hud.h"
#include "game/online/online_game_config.h"
#include "game/race/police_chase.h"
#include "game/race/race_tutorial_link.h"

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

void SetPieceRaceHooks::UpdatePoliceChase(uint32_t dtMs) {
  if (PoliceChase* chase = PoliceChase::Get()) chase->Update(dtMs);
}

void SetPieceRaceHooks::UpdateHudCombo(uint32_t dtMs) {
  if (MainHud* hud = MainHud::Get()) hud->UpdateTimeCombo(dtMs);
}

bool SetPieceRaceHooks::HasTapTutorial(kovo::cars::CarEntity* car) {
  (void)car;
  const RaceTutorialLink* tutorials = RaceTutorialLink::Get();
  return tutorials != nullptr && tutorials->TakesPlayerTaps();
}

void SetPieceRaceHooks::ShowTapTutorial(kovo::cars::CarEntity* car) {
  (void)car;
  if (RaceTutorialLink* tutorials = RaceTutorialLink::Get()) tutorials->OnCarEvent(RaceTutorialLink::kTapEvent, 0.0f);
}

bool SetPieceRaceHooks::GetCarPerk(kovo::cars::CarEntity* car, int32_t perk, float* value) {
  (void)car;
  // A perk the car has may carry any value, 0 among them: absence is told by the fallback.
  const float found = OnlineGameConfig::GetCurrentCarPerkValue(perk, std::numeric_limits<float>::quiet_NaN());
  if (std::isnan(found)) return false;
  // A null value pointer is allowed: the caller then learns only whether the perk exists.
  if (value != nullptr) *value = found;
  return true;
}

void SetPieceRaceHooks::SetPerk15Value(kovo::cars::CarEntity* car, float value) {
  // A null car, or one that is not a CarVisualEntity, makes the cast null, and the call then does
  // nothing.
  if (auto* visual = dynamic_cast<kovo::cars::CarVisualEntity*>(car)) visual->StartInvincibilityFor(value);
}
