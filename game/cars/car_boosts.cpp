// Nitro, light speed, rage, speed losses, fuel and car pimping.

#include <algorithm>
#include <cmath>

#include "game/app/debug_settings.h"
#include "game/cars/car_def_entity.h"
#include "game/cars/car_entity.h"
#include "game/cars/car_race_link.h"

namespace kovo::cars {

namespace {

void StartBlend(SmoothedFloat& blend, float from, float to, int32_t ms) {
  blend.from = blend.current = from;
  blend.duration = ms;
  blend.elapsed = 0;
  blend.to = from;
  blend.SetTarget(to);
}

}  // namespace

float CarEntity::GetNitroCapacity() const { return Param("NitroCapacity", 100.0f); }

void CarEntity::StartNitro() {
  CarRaceLink* link = CarRaceLink::Get();
  if (nitroActive_ || nitroAmount_ == 0.0 || wrecked_ || link == nullptr || !link->IsMissionRunning()) return;
  if (rageActive_) StopRage();
  const float capacity = GetNitroCapacity();
  // An empty or broken capacity reads as a level of 0: the medium boost.
  const float level = capacity > 0.0f ? static_cast<float>(nitroAmount_) / capacity : 0.0f;
  boostFactor_ = level < Param("Nitro_Best_Activation", 1.0f) ? Param("Nitro_Med_Boost", 0.0f)
                                                               : Param("Nitro_Best_Boost", 0.0f);
  nitroSound_ = PlaySoundAtCar("k_SND_Evt_Nitro_Start");
  nitroActive_ = true;
  boostBlend_.duration = 1000;
  boostBlend_.SetTarget(1.0f);
  if (drive_ != nullptr) drive_->RefillNitro();
  if (IsPlayer()) link->CallHud("ChangedNitroStatus", 1.0f);
}

void CarEntity::StopNitro() {
  if (!nitroActive_) return;
  nitroActive_ = false;
  boostBlend_.duration = 1000;
  boostBlend_.SetTarget(0.0f);
  if (drive_ != nullptr) drive_->ResetNitro();
  boostFactor_ = 0.0f;
  StopSound(&nitroSound_, "k_SND_Evt_Nitro_End");
  if (CarRaceLink* link = CarRaceLink::Get(); link != nullptr && IsPlayer()) link->CallHud("ChangedNitroStatus", 0.0f);
}

void CarEntity::UpdateNitro(int32_t dtMs) {
  const float capacity = GetNitroCapacity();
  const DebugFlags* flags = ::DebugSettings::GetFlags();
  if (::DebugSettings::IsEnabled() && flags != nullptr && (*flags)[kDebugInfiniteNitro]) {
    if (nitroAmount_ <= 0.0) {
      nitroAmount_ = capacity;
      StartNitro();
    }
  } else {
    float rate = Param("NitroConsumption", 0.0f);
    if (AllWheelsInAir()) rate *= Param("NitroConsumptionRatioJumps", 1.0f);
    nitroAmount_ -= static_cast<double>(rate) * 0.001 * dtMs;
  }
  if (nitroAmount_ <= 0.0 && drive_ != nullptr && drive_->GetNitroLadder().IsActive()) {
    StopNitro();
    nitroAmount_ = 0.0;
  }
  if (CarRaceLink* link = CarRaceLink::Get(); link != nullptr && IsPlayer()) {
    link->CallHud("SetNitroLevel", capacity > 0.0f ? static_cast<float>(nitroAmount_) / capacity * 100.0f : 0.0f);
  }
}

void CarEntity::AddNitro(float percent, bool force) {
  const float capacity = GetNitroCapacity();
  if ((nitroActive_ && !force) || !(nitroAmount_ < capacity) || !std::isfinite(percent)) return;
  const float tank = carDef_ != nullptr ? carDef_->GetNitroTankFraction() : 1.0f;
  const double added = static_cast<double>(percent < 0.0f ? 1.0f : percent * 0.01f) * capacity * tank;
  nitroAmount_ += added;
  if (nitroAmount_ >= capacity) {
    nitroAmount_ = capacity;
    PlaySoundAtCar("k_SND_SFX_Nitro_Ready");
  }
  if (CarRaceLink* link = CarRaceLink::Get(); link != nullptr && IsPlayer()) {
    link->CallHud("SetNitroLevel", capacity > 0.0f ? static_cast<float>(nitroAmount_) / capacity * 100.0f : 0.0f);
    link->CallHud("ShowNitroRaise", std::floor(static_cast<float>(added) * 10.0f + 0.5f));
  }
}

void CarEntity::ApplySpeedLoss(float fraction) {
  if (!(fraction > 0.0f) || rageActive_ || (drive_ != nullptr && drive_->GetNitroLadder().IsWaiting())) return;
  if (freeHits_ > 0) {
    --freeHits_;
    return;
  }
  baseSpeed_ -= maxSpeed_ * fraction;
  if (nitroActive_) StopNitro();
  baseSpeed_ = std::max(baseSpeed_, minSpeed_);
  accelerationElapsedMs_ = 0;
  accelerationWaitOver_ = false;
}

void CarEntity::StartLightSpeed() {
  lightSpeedSound_ = PlaySoundAtCar("k_SND_Evt_LightSpeed_Start");
  StartBlend(boostBlend_, 0.0f, 1.5f, 1000);
  if (drive_ != nullptr) drive_->ArmNitro();
  lightSpeedPending_ = true;
}

void CarEntity::StartRage() {
  if (drive_ != nullptr && drive_->GetNitroLadder().IsActive()) StopNitro();
  const int32_t chunks = static_cast<int32_t>(Param("RageChunks", 0.0f));
  rageEndChunk_ = position_.chunk + chunks + (position_.t > 0.9f ? 2 : 1);
  rageSound_ = PlaySoundAtCar("k_SND_Evt_Rage_Mode_Start");
  rageActive_ = true;
  rageElapsedMs_ = 0;
}

void CarEntity::StopRage() {
  rageEndChunk_ = 0;
  rageActive_ = false;
  if (rageSound_ != -1) {
    StopSound(&rageSound_, nullptr);
  }
  PlaySoundAtCar("k_SND_Evt_Rage_Mode_End");
}

void CarEntity::UseFixit() { AddRepairPoints(static_cast<int32_t>(Param("FixitTotalPoints", 0.0f))); }

void CarEntity::UseWrench() { AddRepairPoints(static_cast<int32_t>(Param("WrenchTotalPoints", 0.0f))); }

void CarEntity::AddFuelPickup() {
  condition_ = std::min(std::max(condition_ + Param("FuelTotalPoints", 0.0f), 0.0f), conditionMax_);
  SetDamped(false);
  conditionTimer_ = 0;
}

void CarEntity::ApplyCarPimping() {
  pimpSpeed_ += Param("CarPimpingExtraSpeed", 0.0f);
  pimpAcceleration_ += Param("CarPimpingExtraAccel", 0.0f);
  pimpNitro_ += Param("CarPimpingExtraNitroCapacity", 0.0f);
  // The factors apply to the speeds the statistics set, so a second call does not compound.
  maxSpeed_ = statsMaxSpeed_ * pimpSpeed_;
  minSpeed_ = statsMinSpeed_ * pimpSpeed_;
  respawnSpeed_ = statsRespawnSpeed_ * pimpSpeed_;
  accelerationPerMs_ = statsAccelerationPerMs_ * pimpAcceleration_;
  baseSpeed_ = maxSpeed_;
}

}  // namespace kovo::cars
