// Nitro, light speed, rage, speed losses, fuel and car pimping.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "engine/core/log.h"
#include "game/app/debug_settings.h"
#include "game/cars/car_def_entity.h"
#include "game/cars/car_entity.h"
#include "game/cars/car_race_link.h"
#include "game/cars/car_sound_set.h"

namespace kovo::cars {

namespace {

// Start, elapsed time and the old target are overwritten before SetTarget runs, so nothing of a
// blend still in progress carries over into them.
void StartBlend(SmoothedFloat& blend, float from, float to, int32_t ms) {
  blend.from = blend.current = from;
  blend.duration = ms;
  blend.elapsed = 0;
  blend.to = from;
  blend.SetTarget(to);
}

// The score keeper's event of a fuel pickup.
constexpr int32_t kFuelPickupEvent = 8;

}  // namespace

float CarEntity::GetNitroCapacity() const { return Param("NitroCapacity", 100.0f); }

// The tank's level at the moment of activation picks the boost for the whole run; AddNitro during
// the run does not change boostFactor_.
void CarEntity::StartNitro() {
  CarRaceLink* link = CarRaceLink::Get();
  // UpdateNitro writes an exact 0.0 when it ends a run, which is the value this equality test
  // matches.
  if (nitroActive_ || nitroAmount_ == 0.0 || wrecked_ || link == nullptr || !link->IsMissionRunning()) return;
  // Rage and nitro exclude each other: StartRage likewise stops a nitro whose ladder is active.
  if (rageActive_) StopRage();
  const float capacity = GetNitroCapacity();
  // An empty or broken capacity reads as a level of 0: the medium boost.
  const float level = capacity > 0.0f ? static_cast<float>(nitroAmount_) / capacity : 0.0f;
  // With the default capacity of 100 and threshold of 1.0, a tank of 60 gives level 0.6 and the
  // medium boost; only a full tank reaches the best one.
  boostFactor_ = level < Param("Nitro_Best_Activation", 1.0f) ? Param("Nitro_Med_Boost", 0.0f)
                                                               : Param("Nitro_Best_Boost", 0.0f);
  nitroSound_ = PlaySoundAtCar("k_SND_Evt_Nitro_Start");
  nitroActive_ = true;
  boostBlend_.duration = 1000;
  boostBlend_.SetTarget(1.0f);
  if (drive_ != nullptr) drive_->RefillNitro();
  if (IsPlayer()) {
    kovo::log::Print("race: the player's nitro starts (boost %.2f)", static_cast<double>(boostFactor_));
    link->CallHudFlag("ChangedNitroStatus", true);
    link->TellPoliceChase(CarRaceLink::ChaseEvent::kNitroStart);
  }
  link->OnCarNotice(this, "nitro started");
}

// Does nothing without a running nitro, so SetWrecked can call it unconditionally and the HUD, the
// police chase and the race hear of one end per run.
void CarEntity::StopNitro() {
  if (!nitroActive_) return;
  nitroActive_ = false;
  boostBlend_.duration = 1000;
  boostBlend_.SetTarget(0.0f);
  if (drive_ != nullptr) drive_->ResetNitro();
  boostFactor_ = 0.0f;
  StopSound(&nitroSound_, "k_SND_Evt_Nitro_End");
  if (CarRaceLink* link = CarRaceLink::Get()) {
    if (IsPlayer()) {
      link->CallHudFlag("ChangedNitroStatus", false);
      link->TellPoliceChase(CarRaceLink::ChaseEvent::kNitroEnd);
    }
    link->OnCarNotice(this, "nitro stopped");
  }
}

// Does not test nitroActive_ itself, so it drains the tank whenever it is called.
void CarEntity::UpdateNitro(int32_t dtMs) {
  const float capacity = GetNitroCapacity();
  const DebugFlags* flags = ::DebugSettings::GetFlags();
  if (::DebugSettings::IsEnabled() && flags != nullptr && (*flags)[kDebugInfiniteNitro]) {
    // The debug flag skips consumption altogether; an empty tank is filled first, because
    // StartNitro refuses an empty one.
    if (nitroAmount_ <= 0.0) {
      nitroAmount_ = capacity;
      StartNitro();
    }
  } else {
    float rate = Param("NitroConsumption", 0.0f);
    if (AllWheelsInAir()) rate *= Param("NitroConsumptionRatioJumps", 1.0f);
    // The rate is in units per second: a consumption of 10 over a 16 ms step takes 10 * 0.001 * 16
    // = 0.16 from the tank.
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

// Adds a percentage of the capacity, scaled by the car definition's tank fraction; a negative
// percent stands for the full 100. Without force a running nitro refuses the gift, which is why
// the pickups pass true.
void CarEntity::AddNitro(float percent, bool force) {
  const float capacity = GetNitroCapacity();
  // The negated comparison turns away a full tank and also a NaN on either side, which a plain >=
  // would let through.
  if ((nitroActive_ && !force) || !(nitroAmount_ < capacity) || !std::isfinite(percent)) return;
  const float tank = carDef_ != nullptr ? carDef_->GetNitroTankFraction() : 1.0f;
  // With a capacity of 100, a tank fraction of 0.5 and 20 percent, 0.2 * 100 * 0.5 = 10 units are
  // added.
  const double added = static_cast<double>(percent < 0.0f ? 1.0f : percent * 0.01f) * capacity * tank;
  nitroAmount_ += added;
  if (nitroAmount_ >= capacity) {
    nitroAmount_ = capacity;
    PlaySoundAtCar("k_SND_SFX_Nitro_Ready");
  }
  if (CarRaceLink* link = CarRaceLink::Get(); link != nullptr && IsPlayer()) {
    link->CallHud("SetNitroLevel", capacity > 0.0f ? static_cast<float>(nitroAmount_) / capacity * 100.0f : 0.0f);
    // The HUD gets ten times the computed gain rounded to the nearest whole number, so 2.34 shows
    // as 23; the gain is not reduced by what the cap cut off.
    link->CallHud("ShowNitroRaise", std::floor(static_cast<float>(added) * 10.0f + 0.5f));
  }
}

// The loss is a share of the maximum speed, not of the current one: at a maximum of 200 and a
// fraction of 0.1, a base speed of 150 drops to 130.
void CarEntity::ApplySpeedLoss(float fraction) {
  // Written as a negation so that NaN is refused along with zero and negative fractions.
  if (!(fraction > 0.0f) || rageActive_ || (drive_ != nullptr && drive_->GetNitroLadder().IsWaiting())) return;
  // A free hit is used up before the sound and the loss, so it also spares a running nitro.
  if (freeHits_ > 0) {
    --freeHits_;
    return;
  }
  CarSoundSet::PostSpeedLoss(fraction);
  baseSpeed_ -= maxSpeed_ * fraction;
  if (nitroActive_) StopNitro();
  baseSpeed_ = std::max(baseSpeed_, minSpeed_);
  // Acceleration starts over, including its initial wait, so the car does not resume in the middle
  // of its old build-up.
  accelerationElapsedMs_ = 0;
  accelerationWaitOver_ = false;
}

// The blend heads for 1.5, above the 1.0 of an ordinary nitro, and the drive is armed here rather
// than refilled.
void CarEntity::StartLightSpeed() {
  lightSpeedSound_ = PlaySoundAtCar("k_SND_Evt_LightSpeed_Start");
  StartBlend(boostBlend_, 0.0f, 1.5f, 1000);
  if (drive_ != nullptr) drive_->ArmNitro();
  lightSpeedPending_ = true;
}

void CarEntity::StartRage() {
  if (drive_ != nullptr && drive_->GetNitroLadder().IsActive()) StopNitro();
  const int32_t chunks = static_cast<int32_t>(Param("RageChunks", 0.0f));
  // Past 0.9 of a chunk one more is granted, as the current one is nearly used up: from chunk 10
  // with RageChunks 3, t = 0.5 ends at 14 and t = 0.95 at 15.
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

void CarEntity::AddRepairPoints(int32_t points) {
  // The sum is taken in 64 bits so that large points cannot wrap, then held between 0 and
  // lifeMax_. A negative lifeMax_ counts as 0, because std::clamp needs its low bound not above
  // its high one.
  const int64_t life = static_cast<int64_t>(life_) + points;
  life_ = static_cast<int32_t>(std::clamp<int64_t>(life, 0, std::max(lifeMax_, 0)));
}

void CarEntity::UseFixit() { AddRepairPoints(static_cast<int32_t>(Param("FixitTotalPoints", 0.0f))); }

void CarEntity::UseWrench() { AddRepairPoints(static_cast<int32_t>(Param("WrenchTotalPoints", 0.0f))); }

void CarEntity::AddFuelPickup() {
  if (CarRaceLink* link = CarRaceLink::Get()) link->OnScoreEvent(this, "pickup event", kFuelPickupEvent);
  // The lower bound is applied first and the maximum last, so conditionMax_ wins if the two ever
  // conflict.
  condition_ = std::min(std::max(condition_ + Param("FuelTotalPoints", 0.0f), 0.0f), conditionMax_);
  // Lifts the heavy damping at once, unless SetStopped still holds it.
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

namespace kovo::cars {

namespace {

// What a pickup tells the score keeper: its state code and its pickup event (0: none).
struct PickupReport {
  int32_t state;
  int32_t event;
};
constexpr int32_t kPickupBegin = 11;
constexpr int32_t kPickupEnd = 12;
constexpr int32_t kPickupEndState = 17;
constexpr PickupReport kNitroPickup{1, 36};
constexpr PickupReport kBigNitroPickup{13, 40};
constexpr PickupReport kSmallNitroPickup{14, 41};
constexpr PickupReport kFixitPickup{2, 0};
constexpr PickupReport kPulsePickup{4, 37};
constexpr PickupReport kWrenchPickup{3, 0};
constexpr PickupReport kRagePickup{5, 38};
// Inventory items of the pickup kinds 1 to 5.
constexpr int32_t kFirstPickupItem = 6;

// The score keeper's car after the pickup's reports, or null (then nothing happens).
CarEntity* ReportPickup(const PickupReport& report) {
  CarRaceLink* link = CarRaceLink::Get();
  CarEntity* car = link != nullptr ? link->GetScoreKeeperCar() : nullptr;
  if (car == nullptr) return nullptr;
  // The begin and end events bracket the pickup's own codes, so this order must stay. Fixit and
  // wrench have event 0 and send only their state in between.
  link->OnScoreEvent(car, "pickup event", kPickupBegin);
  link->OnScoreEvent(car, "pickup state", report.state);
  if (report.event != 0) link->OnScoreEvent(car, "pickup event", report.event);
  link->OnScoreEvent(car, "pickup event", kPickupEnd);
  link->OnScoreEvent(car, "pickup state", kPickupEndState);
  return car;
}

}  // namespace

void CarEntity::CollectNitroPickup() {
  if (CarEntity* car = ReportPickup(kNitroPickup)) {
    car->StartNitro();
    // The link needs no null test here, because ReportPickup returns a car only when it found one.
    CarRaceLink::Get()->PlayVoice("nitro");
  }
}

void CarEntity::CollectBigNitroPickup() {
  // The gain parameter is read through this car, but the nitro goes to the score keeper's car; the
  // same split holds for the small pickup.
  if (CarEntity* car = ReportPickup(kBigNitroPickup)) car->AddNitro(Param("NitroGainCollectibleBig", 0.0f), true);
}

void CarEntity::CollectSmallNitroPickup() {
  if (CarEntity* car = ReportPickup(kSmallNitroPickup)) car->AddNitro(Param("NitroGainCollectibleSmall", 0.0f), true);
}

void CarEntity::CollectFixitPickup() {
  if (CarEntity* car = ReportPickup(kFixitPickup)) car->UseFixit();
}

void CarEntity::CollectPulsePickup() {
  if (CarEntity* car = ReportPickup(kPulsePickup)) car->FireElectricPulse();
}

void CarEntity::CollectWrenchPickup() {
  if (CarEntity* car = ReportPickup(kWrenchPickup)) car->UseWrench();
}

void CarEntity::CollectRagePickup() {
  if (CarEntity* car = ReportPickup(kRagePickup)) car->StartRage();
}

void CarEntity::CountPickup(int32_t kind) {
  CarRaceLink* link = CarRaceLink::Get();
  if (link == nullptr) return;
  link->RecordPickup(kind);
  // RecordPickup above has already seen every kind; the item statistic is limited to kinds 1 to 5
  // and to a mission that has not ended.
  if (kind < 1 || kind > 5 || link->IsMissionEnded()) return;
  // Kind 3 becomes item 6 + 3 - 1 = 8, so the five kinds fill items 6 to 10.
  const int32_t item = kFirstPickupItem + kind - 1;
  const int64_t count = static_cast<int64_t>(link->GetItemCount(item)) + 1;
  link->SetRaceItemStatistic(item, static_cast<int32_t>(std::min<int64_t>(count, INT32_MAX)));
}

void CarEntity::AddEnergy(int32_t amount) {
  CarRaceLink* link = CarRaceLink::Get();
  int32_t energy = 0, maximum = 0;
  if (link == nullptr || !link->GetPlayerEnergy(&energy, &maximum)) return;
  // 64 bits: a large gift must not wrap around to a loss.
  const int64_t raised = std::min<int64_t>(static_cast<int64_t>(energy) + amount, maximum);
  // Only a real gain is written: a negative amount changes nothing, and energy already above the
  // maximum is not cut down. With 8 of 10, a gift of 5 gives 10.
  if (raised > energy) link->SetPlayerEnergy(static_cast<int32_t>(raised));
}

void CarEntity::AddCash(int32_t amount) {
  if (CarRaceLink* link = CarRaceLink::Get()) link->AddPlayerCash(amount);
}

// The contact flags must be raised anew before each call, since the end of this method clears
// them. Contact time starts a draft, a short gap prepares a chain step, and a gap beyond the safe
// time ends the draft.
void CarEntity::UpdateDrafting(int32_t dtMs) {
  CarRaceLink* link = CarRaceLink::Get();
  const bool running = link != nullptr && link->IsMissionRunning();
  const float dt = static_cast<float>(std::max(0, dtMs));
  const float safeMs = Param("DraftingSafeTime", 0.0f) * 1000.0f;
  if ((draftingUnbreakable_ || draftingBreakable_) && running) {
    draftTimeMs_ += dt;
    // Contact must add up to more than 100 ms: in 16 ms steps the sixth call reaches 96 and the
    // seventh, at 112, starts the draft.
    if (draftTimeMs_ > 100.0f) {
      if (!drafting_) {
        drafting_ = true;
        draftCount_ = 1;
        draftCoins_ = 1.0f;
        draftChain_ = 1;
        draftReentered_ = false;
        draftCoinConversion_ = static_cast<int32_t>(Param("DraftingCoinConversion", 0.0f));
        OnDraftingStarted(0);
        PlaySoundAtCar("k_SND_Evt_Drafting");
        if (IsPlayer()) draftLoop_ = link->PlayLoop("k_SND_Evt_Drafting_Loop", GetPosition(), 0.5f);
      }
      draftTouching_ = draftWas_ = true;
      draftSinceContactMs_ = 0.0f;
      draftCoins_ += dt * Param("DraftingCoinsPerSecond", 0.0f) * 0.001f;
      // Contact again after a gap shorter than the safe time: the chain grows.
      if (draftReentered_) {
        draftReentered_ = false;
        draftChain_ = std::min(draftChain_ + 1, INT32_MAX - 1);
      }
    }
  } else {
    draftSinceContactMs_ += dt;
    if (draftSinceContactMs_ > safeMs) {
      // Clearing draftTouching_ leads to EndDrafting further down in the same call, and the zeroed
      // contact time makes the next draft earn its 100 ms again.
      draftTouching_ = false;
      draftTimeMs_ = 0.0f;
    } else if (draftTouching_ && !draftReentered_) {
      // Only notes the gap; the chain grows when contact returns, so a gap that is never closed
      // adds nothing.
      draftReentered_ = true;
    }
  }
  if (drafting_) {
    float blend = 0.0f;
    if (draftSinceContactMs_ > 0.0f) {
      // A safe time of 0 (or less) fades out at once rather than dividing by 0.
      blend = safeMs > 0.0f ? std::clamp((safeMs - draftSinceContactMs_) / safeMs, 0.0f, 1.0f) : 0.0f;
    } else {
      // The effect rises over the first 500 ms of contact: at 200 ms rise is 0.6 and the blend
      // 0.4, and from 500 ms on it is 1.
      const float rise = (500.0f - draftTimeMs_) / 500.0f;
      blend = rise > 1.0f ? 0.0f : 1.0f - std::max(0.0f, rise);
    }
    SetDraftingBlend(blend);
  }
  if (!draftTouching_ && draftWas_) EndDrafting();
  draftingUnbreakable_ = draftingBreakable_ = false;
}

// Pays out the draft before clearing it, so a count of 1 with a chain of 3 scores 3. ResetDrafting
// is the variant that forfeits the award.
void CarEntity::EndDrafting() {
  CarRaceLink* link = CarRaceLink::Get();
  if (drafting_ && link != nullptr) {
    const int64_t award = static_cast<int64_t>(draftCount_) * draftChain_;
    link->OnScoreEvent(this, "drafting", static_cast<int32_t>(std::min<int64_t>(award, INT32_MAX)));
  }
  const bool wasDrafting = drafting_;
  draftChain_ = 1;
  draftCoins_ = 0.0f;
  draftCount_ = 0;
  draftTouching_ = draftWas_ = drafting_ = draftReentered_ = false;
  if (wasDrafting) SetDraftingBlend(0.0f);
  if (draftLoop_ != -1) {
    if (link != nullptr) link->FadeOutSound(draftLoop_, 0.5f);
    draftLoop_ = -1;
  }
}

void CarEntity::ResetDrafting() {
  const bool wasDrafting = drafting_;
  draftChain_ = 1;
  draftCoins_ = 0.0f;
  draftCount_ = 0;
  draftTouching_ = draftWas_ = drafting_ = draftReentered_ = false;
  // The timers go back to zero too, so contact that continues after a bounce or crash has to build
  // up again before a draft starts.
  draftTimeMs_ = draftSinceContactMs_ = 0.0f;
  if (wasDrafting) SetDraftingBlend(0.0f);
  StopSound(&draftLoop_, nullptr);
}

}  // namespace kovo::cars
