/*
 * Runs a tug of war over one signed progress value: taps lower it, time raises it, and both cars
 * are shifted sideways by it. Start resets the value, Update moves the cars and decides won_, End
 * steers the loser aside, and KillBossEnemy then acts on the same won_. The track request is a
 * separate flag that Start raises and TakeTrackRequest consumes.
 */
#include "game/race/boss_qte.h"

#include <algorithm>

#include "engine/core/log.h"
#include "game/race/main_hud.h"

namespace {
// Tap and time rates: per km/h of the player's speed.
constexpr float kTapPerKmh = 1.0f / 200.0f;
// At 200 km/h a tap takes off 1 and a second adds 2, so two taps a second hold the balance. Both
// rates scale with speed, so that number is the same at any speed above 0.
constexpr float kTimePerMsKmh = 0.002f / 200.0f;
}  // namespace

void BossQte::Start(DuelCar* player, DuelCar* boss) {
  if (player != nullptr) player->SetLane(kMiddleLane);
  if (boss != nullptr) boss->SetLane(kMiddleLane);
  active_ = true;
  progress_ = 0.0f;
  if (hud_ != nullptr) hud_->StartQTE("rapid_0");
  trackRequestPending_ = true;
  kovo::log::Debug("race: the boss duel's quick-time event starts");
}

// Taps are not clamped here; the next Update does that and decides whether they won.
void BossQte::OnInteraction(DuelCar* player) {
  if (player != nullptr) progress_ -= player->GetSpeedKmh() * kTapPerKmh;
  if (active_) kovo::log::Debug("race: a tap in the boss duel's quick-time event, progress %.2f", progress_);
}

// Only the player's side shows: -3 gives 50, -6 or less gives 100, and 0 or more gives 0.
int32_t BossQte::HudProgress(float progress) {
  if (progress >= 0.0f) return 0;
  const float t = std::max(0.0f, progress / -kProgressLimit);
  if (t > 1.0f) return 100;
  return static_cast<int32_t>(t * 100.0f);
}

void BossQte::Update(uint32_t dtMs, DuelCar* player, DuelCar* boss) {
  if (!active_) return;
  // The pair's shift, held where the player's car (the outer one on that side) reaches its limit.
  float shift = progress_;
  const float reach = player != nullptr ? player->GetOffsetReach() : 0.0f;
  // With a reach of 4 the shift stops at 3.25, which puts the player's car at 4 and the boss at
  // 2.5, so the gap between them stays 1.5.
  if (reach > 0.0f) shift = std::min(shift, reach - kCarOffset);
  if (player != nullptr) {
    player->SetLane(kMiddleLane);
    player->SetLateralOffset(shift + kCarOffset);
  }
  if (boss != nullptr) {
    boss->SetLane(kMiddleLane);
    boss->SetLateralOffset(shift - kCarOffset);
  }
  // The clamp comes before the increment: the stored value may leave the range by one step.
  progress_ = std::clamp(progress_, -kProgressLimit, kProgressLimit);
  // Decided afresh each step, so a lead that slips back to -5 or above is no longer a win. End
  // uses the result of the last Update.
  won_ = progress_ < kWinProgress;
  const float speed = player != nullptr ? player->GetSpeedKmh() : 0.0f;
  progress_ += static_cast<float>(dtMs) * kTimePerMsKmh * speed;
  if (hud_ != nullptr) hud_->UpdateProgress(HudProgress(progress_));
}

void BossQte::End(DuelCar* player, DuelCar* boss) {
  float playerOffset = 0.0f;
  float bossOffset = -kLoserOffset;
  if (won_) {
    if (hud_ != nullptr) hud_->StartFinishAnimation("result_win_0", "STR_QTE_WON");
  } else {
    // The losing animation needs an event still active, so this test must come before active_ is
    // cleared; a second End after a loss shows nothing.
    if (active_ && hud_ != nullptr) hud_->StartFinishAnimation("result_lose_0", "STR_QTE_LOSE");
    playerOffset = kLoserOffset;
    const float reach = player != nullptr ? player->GetOffsetReach() : 0.0f;
    if (reach > 0.0f) playerOffset = std::min(playerOffset, reach);
    bossOffset = 0.0f;
  }
  active_ = false;
  if (player != nullptr) {
    player->SetLane(kMiddleLane);
    player->SetLateralOffset(playerOffset);
  }
  if (boss != nullptr) {
    boss->SetLane(kMiddleLane);
    boss->SetLateralOffset(bossOffset);
  }
}

void BossQte::KillBossEnemy(DuelCar* player, DuelCar* boss) {
  // Relies on End leaving won_ set; after Reset this takes the losing branch.
  if (won_) {
    if (boss != nullptr) boss->SetWrecked(true);
    kovo::log::Debug("race: the boss duel is won: the boss is wrecked");
  } else {
    if (player != nullptr) player->SetStopped(true);
    kovo::log::Debug("race: the boss duel is lost: the player's car stops");
  }
}

void BossQte::Reset() {
  active_ = false;
  won_ = false;
  trackRequestPending_ = false;
}

bool BossQte::TakeTrackRequest() {
  const bool pending = trackRequestPending_;
  trackRequestPending_ = false;
  return pending;
}
