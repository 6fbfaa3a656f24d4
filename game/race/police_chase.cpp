/*
 * Models the pursuit as one number, distance_, the metres by which the police trail, which grows
 * while the player outruns policeSpeed_ and shrinks otherwise. LoadTuning supplies the parameters,
 * SetWorld and SetMissionSource the surroundings; Reset then arms the mission's chase and Start
 * lets Update act. An Update step moves the pursuit state through RunPursuit first, then derives
 * voices, danger, boost, police car and siren from the result. The player car's event handlers
 * alter the same state between steps. The gap at which the police car is drawn, displayDistance_,
 * is kept apart from distance_, so it can be animated without moving the police.
 */
#include "game/race/police_chase.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

#include <json/json.h>

#include "engine/core/log.h"
#include "game/online/online_game_config.h"
#include "game/race/global_params.h"

namespace {

PoliceChase* g_chase = nullptr;

// Milliseconds in which dropBack_, the extra metres added to the drawn gap, moves to its target;
// after a crash it takes twice as long.
constexpr int32_t kDropBackMs = 900;
constexpr int32_t kCrashDropBackMs = 1800;
constexpr float kDropBackFar = 4.0f;
constexpr float kDropBackLastCallNitro = 2.0f;
// Milliseconds of last call that the end of a nitro leaves the player: with lastCallTime 5000,
// lastCallMs_ is cut to at most 4250. A stunt leaves 1500.
constexpr uint32_t kNitroEndMargin = 750;
constexpr uint32_t kStuntMargin = 1500;
constexpr uint32_t kTrailDelayMs = 150;
constexpr float kBumpDistance = 0.3f;
constexpr int32_t kCameraReturnMs = 2000;
constexpr int32_t kChaseCameraMs = 500;
constexpr float kTimerSeconds = 11.0f;
// Above these every per-cent-like increase of the danger reaches its bound.
constexpr float kDangerLastCallBase = 0.9f;
// Base plus span rounds to 1 in float, the danger when the last call's time has run out with no
// escape distance gained.
constexpr float kDangerLastCallSpan = 0.10000002f;
// The ground ray starts this many metres above the wanted spot, so rising ground there is still
// hit from above.
constexpr float kRayHeight = 10.0f;

// num / den; a denominator not positive gives the ratio's clamp limit (1 for a positive
// numerator, else 0), so tuning zeros never make NaN or infinities.
float Ratio(float num, float den) {
  // A NaN denominator fails this test too and takes the fallback.
  if (den > 0.0f) return num / den;
  return num > 0.0f ? 1.0f : 0.0f;
}
float Clamp01(float value) { return std::clamp(value, 0.0f, 1.0f); }
uint32_t SaturatingSub(uint32_t a, uint32_t b) { return a > b ? a - b : 0; }
uint32_t SaturatingAdd(uint32_t a, uint32_t b) {
  // Compares before adding, since the unsigned sum would wrap and restart a timer.
  return a > std::numeric_limits<uint32_t>::max() - b ? std::numeric_limits<uint32_t>::max() : a + b;
}
uint32_t SaturatingMs(float ms) {
  // The negated test also catches NaN, whose conversion to an integer is undefined.
  if (!(ms > 0.0f)) return 0;
  // As a float this constant is 2^32, so whatever passes below it fits in uint32_t.
  if (ms >= 4294967295.0f) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(ms);
}

struct PoliceDecoration {
  const char* name;
  // A pointer to the Tuning field and not a number, so the length comes from the tuning loaded
  // when the car is shown.
  float PoliceChase::Tuning::*length;
};
constexpr PoliceDecoration kCountach{"DECO_policeCar_lamborghiniCountach", &PoliceChase::Tuning::countachLength};
constexpr PoliceDecoration kMondeo{"DECO_policeCar_fordMondeo", &PoliceChase::Tuning::mondeoLength};
constexpr PoliceDecoration kMustang{"DECO_policeCar_fordMustangBoss302", &PoliceChase::Tuning::mustangLength};
// Tier 5 gives the Countach, tiers below 3 the Mondeo, and the rest, such as 3, 4 or 6, the
// Mustang.
const PoliceDecoration& DecorationOfTier(int32_t tier) {
  if (tier == 5) return kCountach;
  if (tier < 3) return kMondeo;
  return kMustang;
}

}  // namespace

PoliceChase::PoliceChase() {
  g_chase = this;
  dangerRing_.reserve(kDangerSamples);
  poseHistory_.clear();
}

PoliceChase::~PoliceChase() {
  DropBossDecoration();
  // An instance clears the global only while it is still the registered one, so destroying an
  // older chase leaves a newer one reachable.
  if (g_chase == this) g_chase = nullptr;
}

PoliceChase* PoliceChase::Get() { return g_chase; }

void PoliceChase::SetWorld(ChaseWorld* world) {
  if (world == world_) return;
  // Everything taken from the old world goes with it.
  DropBossDecoration();
  // The old world gets no call here: its pointers and the siren's id are simply forgotten. Stop,
  // which hides the car and fades the siren, needs the old world still set.
  policeCar_ = nullptr;
  placedPoliceCar_ = nullptr;
  policeShown_ = false;
  poseHistory_.clear();
  sirenId_ = -1;
  sirenPlaying_ = false;
  world_ = world;
}

// Copies the parameters into a fresh Tuning, so without global parameters the struct's defaults
// stay: zeros, except for the three car lengths.
void PoliceChase::LoadTuning() {
  Tuning tuning;
  if (const GlobalParams* params = GlobalParams::GetInstance()) {
    const GlobalParams::ChaseParams& chase = params->GetChaseParams();
    tuning.warnTrigger = chase.warnTrigger;
    tuning.warnMax = chase.warnMax;
    tuning.sirenCloseDistance = chase.sirenCloseDistance;
    tuning.sirenFarDistance = chase.sirenFarDistance;
    tuning.sirenFadeTime = chase.sirenFadeTime;
    tuning.lastCallTime = chase.lastCallTime;
    tuning.lastCallThreshold = chase.lastCallThreshold;
    tuning.resumeChaseTime = chase.resumeChaseTime;
    tuning.gracePeriod = chase.gracePeriodAfterWreck;
    tuning.boostEnable = chase.boostPoliceDistanceEnable;
    tuning.boostDisable = chase.boostPoliceDistanceDisable;
    tuning.boostSpeedIncrease = chase.boostPoliceSpeedIncrease;
    tuning.decoSpawn = chase.policeDecoSpawn;
    tuning.decoDespawn = chase.policeDecoDespawn;
    tuning.decoFar = chase.policeDecoFar;
    tuning.decoClose = chase.policeDecoClose;
    tuning.nitroGain = chase.nitroGain;
    tuning.nitroGainExtra = chase.nitroGainExtra;
    tuning.mondeoLength = chase.policeFordMondeoLength;
    tuning.mustangLength = chase.policeFordMustangBossLength;
    tuning.countachLength = chase.policeLamborghiniCountachLength;
    tuning.nitroConsumption = params->GetStuntFx().nitroConsumption;
    tuning.endingMessageTime = params->GetEndingParams().messageTime;
  }
  // The start bonus rows are the game configuration's.
  const Json::Value& root = OnlineGameConfig::GetRoot();
  constexpr const char kGlobals[] = "globals";
  // find takes the key as begin and end pointers, hence the size without the terminator, and gives
  // null for a missing key. It may not be called on arrays or plain values, which isObject rules
  // out.
  const Json::Value* globals = root.isObject() ? root.find(kGlobals, kGlobals + sizeof(kGlobals) - 1) : nullptr;
  if (globals != nullptr) tuning.accelBonusRows = ReadAccelBonusRows(*globals);
  LoadTuning(tuning);
}

void PoliceChase::LoadTuning(const Tuning& tuning) {
  tuning_ = tuning;
  sirenFadeMs_ = SaturatingMs(tuning.sirenFadeTime);
  ClearState();
  // The grace time counts up to gracePeriod, so starting at the full period means none is pending.
  // OnPlayerWrecked opens one by setting it to 0.
  graceMs_ = tuning_.gracePeriod;
  sirenId_ = -1;
}

// Leaves distance_, policeSpeed_, the mission's distances, the second chance and the decorations
// alone; those belong to Reset and SetWorld.
void PoliceChase::ClearState() {
  active_ = false;
  phase_ = kNoChase;
  pursuit_ = previousPursuit_ = kPursuing;
  dangerRing_.clear();
  dangerWrite_ = 0;
  closeness_ = 0.0f;
  sirenPlaying_ = false;
  timerShown_ = lostSightSaid_ = closingInSaid_ = false;
  lastCallMs_ = 0;
  escapeDistance_ = 0.0f;
  shakenMs_ = 0;
  nitroGain_ = 0.0f;
  lastCallDisplayDistance_ = 0.0f;
  bustedMs_ = 0;
  bustedShaken_ = false;
  boostPolice_ = false;
  bumpShown_ = false;
  displayDistance_ = 0.0f;
  shownMs_ = 0;
  dropBack_ = kovo::SmoothedFloat();
}

const ChaseMission* PoliceChase::CurrentMission() const {
  return missions_ != nullptr ? missions_->GetCurrentMission() : nullptr;
}

ChaseCar* PoliceChase::PlayerCar() const { return world_ != nullptr ? world_->GetPlayerCar() : nullptr; }

void PoliceChase::Reset(bool force) {
  if (active_ && phase_ == kRunning) return;
  dangerRing_.clear();
  dangerWrite_ = 0;
  phase_ = kNoChase;
  pursuit_ = previousPursuit_ = kPursuing;
  const ChaseMission* mission = CurrentMission();
  if (mission == nullptr) return;
  lostSightSaid_ = closingInSaid_ = false;
  active_ = false;
  // The decoration built for an earlier getaway boss fight is this chase's to destroy.
  if (policeShown_) RemovePoliceCar(false);
  DropBossDecoration();
  policeCar_ = nullptr;
  placedPoliceCar_ = nullptr;
  const int32_t type = mission->firstObjectiveType;
  // Other objectives leave the phase at kNoChase unless forced, and Start then does nothing.
  if (!mission->hasObjectives || !(force || type == kObjectiveTime || type == kObjectiveGetaway)) return;
  phase_ = kRunning;
  qteLoseDistance_ = mission->qteLoseDistance;
  lostDistance_ = mission->lostDistance;
  boostEnableDistance_ = lostDistance_ * tuning_.boostEnable;
  boostDisableDistance_ = lostDistance_ * tuning_.boostDisable;
  ChaseCar* car = PlayerCar();
  // policeSpeed_ is in metres per second: 180 km/h becomes 50. A negative speedPolice means the
  // car's own top speed. In that case, and for zero, distance_ keeps its earlier value, which
  // SetDistanceAndSpeed can set.
  if (mission->speedPolice > 0.0f) {
    distance_ = qteLoseDistance_;
    policeSpeed_ = mission->speedPolice / 3.6f;
  } else if (mission->speedPolice < 0.0f && car != nullptr) {
    policeSpeed_ = car->GetMaxSpeedKmh() / 3.6f;
  }
  secondChances_ = car != nullptr && car->HasPerk(kSecondChancePerk) ? 1 : 0;
  poseHistory_.clear();
}

// Takes the bonus of the last row before the first one whose accel is below the statistic, so row
// order matters. With rows (10, 1.0), (8, 1.2), (5, 1.5) and a statistic of 6, the third row stops
// the loop and the factor is 1.2.
float PoliceChase::AccelBonusFactor(const std::vector<std::pair<float, float>>& rows, float accelStat) {
  float factor = 1.0f;
  for (const auto& [accel, bonus] : rows) {
    if (accel < accelStat) break;
    factor = bonus;
  }
  return factor;
}

std::vector<std::pair<float, float>> PoliceChase::ReadAccelBonusRows(const Json::Value& globals) {
  std::vector<std::pair<float, float>> rows;
  if (!globals.isObject()) return rows;
  // On a const value a missing key reads as null, which the array test rejects; the row tests
  // below rely on the same.
  const Json::Value& table = globals["PowerForAccelStat"];
  if (!table.isArray()) return rows;
  for (const Json::Value& row : table) {
    if (!row.isObject() || !row["accel"].isNumeric() || !row["QTE_Bonus"].isNumeric()) continue;
    rows.emplace_back(row["accel"].asFloat(), row["QTE_Bonus"].asFloat());
  }
  return rows;
}

void PoliceChase::Start(bool applyQteBonus) {
  if (phase_ != kRunning) return;
  active_ = true;
  kovo::log::Print("police chase: the pursuit starts %.0f m behind the player", distance_);
  const ChaseMission* mission = CurrentMission();
  if (!applyQteBonus || mission == nullptr || !mission->hasObjectives) return;
  ChaseCar* car = PlayerCar();
  const float stat = car != nullptr ? car->GetAccelerationStat() : 0.0f;
  // With a factor of 1.2 and a pushback of 50 the police start 60 m further behind.
  distance_ += AccelBonusFactor(tuning_.accelBonusRows, stat) * mission->pushbackBonusQteWin;
}

// Can be called repeatedly: once the id is -1 no further stop is sent.
void PoliceChase::StopSiren() {
  if (sirenId_ >= 0 && world_ != nullptr) world_->StopSound(sirenId_, sirenFadeMs_);
  sirenId_ = -1;
  sirenPlaying_ = false;
}

void PoliceChase::Stop() {
  StopSiren();
  if (phase_ != kNoChase) {
    phase_ = kNoChase;
    active_ = false;
    // Has to come before the pointers are cleared and the boss decoration is deleted, because it
    // hides the car through policeCar_.
    RemovePoliceCar(true);
    policeCar_ = nullptr;
    placedPoliceCar_ = nullptr;
  }
  DropBossDecoration();
}

void PoliceChase::DropBossDecoration() {
  if (bossDecoration_ == nullptr) return;
  // policeCar_ may be the same object, so it is cleared first and does not dangle after the
  // delete.
  if (policeCar_ == bossDecoration_) {
    policeCar_ = nullptr;
    policeShown_ = false;
  }
  delete bossDecoration_;
  bossDecoration_ = nullptr;
}

void PoliceChase::SetDistanceAndSpeed(float distance, float speed) {
  distance_ = distance;
  policeSpeed_ = speed;
}

int32_t PoliceChase::GetMapState() const {
  // Holds until the next pursuit step, when Update copies pursuit_ into previousPursuit_.
  if (previousPursuit_ == kLastCall && pursuit_ == kShakenOff) return 4;
  if (pursuit_ == kLastCall) return 3;
  return policeShown_ ? 2 : 1;
}

// Appends until 20 samples are held, then overwrites the oldest: the 21st lands at index 0, the
// 22nd at 1.
void PoliceChase::PushDangerSample(float value) {
  if (static_cast<int32_t>(dangerRing_.size()) < kDangerSamples) {
    dangerRing_.push_back(value);
    return;
  }
  dangerRing_[static_cast<size_t>(dangerWrite_)] = value;
  dangerWrite_ = (dangerWrite_ + 1) % kDangerSamples;
}

float PoliceChase::GetDangerMean() const {
  if (dangerRing_.empty()) return 0.0f;
  float sum = 0.0f;
  for (float value : dangerRing_) sum += value;
  return sum / static_cast<float>(dangerRing_.size());
}

float PoliceChase::ComputeDanger() const {
  float danger;
  if (pursuit_ == kLastCall) {
    // Time raises the danger and escape distance lowers it. With lastCallTime 4000 and threshold
    // 20, 2000 ms and 5 m give 0.9 + 0.05 - 0.025 = 0.925.
    danger = kDangerLastCallBase +
             kDangerLastCallSpan * Ratio(static_cast<float>(lastCallMs_), static_cast<float>(tuning_.lastCallTime)) -
             kDangerLastCallSpan * Ratio(escapeDistance_, tuning_.lastCallThreshold);
    danger = std::min(1.0f, std::max(kDangerLastCallBase, danger));
  } else if (distance_ <= qteLoseDistance_) {
    // With qteLoseDistance_ 100 and lostDistance_ 200: 0 m gives 0.9, 50 m gives 0.55, 100 m gives
    // 0.2, 150 m gives 0.1, and from 200 m on it is 0. The value at 0 m meets the last call's
    // base.
    danger = 0.9f - 0.7f * Ratio(distance_, qteLoseDistance_);
  } else {
    const float t = std::max(0.0f, Ratio(distance_ - qteLoseDistance_, lostDistance_ - qteLoseDistance_));
    danger = t > 1.0f ? 0.0f : 0.2f - 0.2f * t;
  }
  if (!(danger >= 0.0f)) return 0.0f;
  return std::min(danger, 1.0f);
}

float PoliceChase::GainSpeed(ChaseCar* car) const { return car->GetSpeedKmh() / 3.6f; }

// Boosted police ignore policeSpeed_ and gain a fraction of the player's speed: at 50 m/s and an
// increase of 0.1 they close 0.5 m in 100 ms. Otherwise, in boost gear, the player gains
// nitroGain_ metres per second whatever the car's speed.
void PoliceChase::ChangeDistance(ChaseCar* car, uint32_t dtMs) {
  const float v = GainSpeed(car);
  float police = policeSpeed_;
  if (boostPolice_) {
    police = v * (1.0f + tuning_.boostSpeedIncrease);
  } else if (car->IsBoostGearEngaged()) {
    police = v - nitroGain_;
  }
  distance_ += (v - police) * static_cast<float>(dtMs) / 1000.0f;
}

// Leaving kRunning silences the player car's events, but Update still runs, as it stops only for
// kNoChase, and so plays the busted animation.
void PoliceChase::Bust() {
  phase_ = kBustedPhase;
  pursuit_ = kBusted;
  StopSiren();
}

void PoliceChase::DropBackTo(float value, int32_t ms) {
  // Update repeats the same request every step while the car drops back; without this test each
  // repeat would restart the movement.
  if (dropBack_.active && kovo::math::NearlyEqual(dropBack_.to, value)) return;
  dropBack_.from = dropBack_.current;
  dropBack_.to = value;
  dropBack_.duration = ms;
  dropBack_.elapsed = 0;
  dropBack_.active = ms > 0 && !kovo::math::NearlyEqual(dropBack_.from, value);
  if (ms <= 0) dropBack_.current = value;
}

void PoliceChase::RunPursuit(ChaseCar* car, uint32_t dtMs) {
  const uint32_t gracePeriod = tuning_.gracePeriod;
  switch (pursuit_) {
    case kPursuing:
      // After a wreck the distance stands still until the grace time is used up.
      if (graceMs_ < gracePeriod) {
        graceMs_ = SaturatingAdd(graceMs_, dtMs);
      } else {
        ChangeDistance(car, dtMs);
      }
      if (distance_ <= 0.0f) {
        // A second chance is spent in place of the last call and puts the police back at
        // lostDistance_.
        if (secondChances_ != 0) {
          --secondChances_;
          distance_ = lostDistance_;
        } else {
          pursuit_ = kLastCall;
          kovo::log::Print("police chase: the police make their last call");
          lastCallMs_ = 0;
          escapeDistance_ = 0.0f;
          bumpShown_ = false;
          distance_ = 0.0f;
          DropBackTo(0.0f, kDropBackMs);
        }
      }
      break;
    case kLastCall: {
      if (graceMs_ < gracePeriod) {
        graceMs_ = SaturatingAdd(graceMs_, dtMs);
        break;
      }
      // Held at zero during the last call; progress is counted in escapeDistance_ instead.
      distance_ = 0.0f;
      const float v = GainSpeed(car);
      const bool boostGear = car->IsBoostGearEngaged();
      float gainRate;
      if (boostGear) {
        gainRate = v - nitroGain_;
      } else {
        // The clock advances only out of boost gear, so nitro pauses the last call. The cap keeps
        // the time ratios at 1 or below.
        lastCallMs_ = std::min(SaturatingAdd(lastCallMs_, dtMs), tuning_.lastCallTime);
        gainRate = v - policeSpeed_;
        // followOffset_ is half the two cars' lengths together, so this is roughly the space
        // between the bumpers. It uses the previous step's drawn gap, because the car is placed
        // after the pursuit moves. The effect plays once per contact and is rearmed when the gap
        // opens again.
        const float gap = displayDistance_ - followOffset_;
        if (!bumpShown_ && gap <= kBumpDistance && car->IsPlayerCarClass()) {
          car->PlayBumpEffect();
          bumpShown_ = true;
        } else if (bumpShown_ && gap > kBumpDistance) {
          bumpShown_ = false;
        }
      }
      // Floored at zero, so time spent slower than the police builds no debt to win back.
      escapeDistance_ = std::max(0.0f, escapeDistance_ + gainRate * static_cast<float>(dtMs) / 1000.0f);
      // Escape is judged before time: passing the threshold in the very step the time runs out
      // still shakes the police off.
      if (escapeDistance_ <= tuning_.lastCallThreshold) {
        if (lastCallMs_ >= tuning_.lastCallTime) {
          kovo::log::Print("police chase: the player is busted");
          Bust();
          if (world_ != nullptr) world_->PlayVoice("busted", CurrentMission() != nullptr && CurrentMission()->getawayQuest);
          bustedMs_ = 0;
        }
      } else {
        pursuit_ = kShakenOff;
        kovo::log::Print("police chase: the player shakes the police off");
        shakenMs_ = 0;
        if (boostGear && world_ != nullptr) world_->PlayVoiceAt("nitro", car->GetPosition());
      }
      break;
    }
    case kShakenOff: {
      const float before = distance_;
      ChangeDistance(car, dtMs);
      // While shaken off the police may fall back but not gain, even when the player slows down.
      distance_ = std::max(distance_, before);
      shakenMs_ = SaturatingAdd(shakenMs_, dtMs);
      // An engaged boost gear keeps the police shaken off past the resume time.
      if (shakenMs_ >= tuning_.resumeChaseTime && !car->IsBoostGearEngaged()) {
        pursuit_ = kPursuing;
        DropBackTo(0.0f, kDropBackMs);
      }
      break;
    }
    default:
      break;
  }
}

// Each line is rearmed only past a margin, so hovering at the limit does not repeat it. With
// warnTrigger 100, "closingin" plays below 100 and is rearmed above 110; with lostDistance_ 200,
// "lostsight" plays above 200 and is rearmed below 180.
void PoliceChase::SayVoices(const ChaseMission& mission) {
  if (world_ == nullptr) return;
  if (!closingInSaid_ && distance_ < tuning_.warnTrigger) {
    world_->PlayVoice("closingin", mission.getawayQuest);
    closingInSaid_ = true;
  }
  if (!lostSightSaid_ && distance_ > lostDistance_) {
    world_->PlayVoice("lostsight", mission.getawayQuest);
    lostSightSaid_ = true;
  }
  if (distance_ > 1.1f * tuning_.warnTrigger) closingInSaid_ = false;
  if (distance_ < 0.9f * lostDistance_) lostSightSaid_ = false;
}

void PoliceChase::UpdateSiren(const ChaseMission& mission) {
  constexpr const char* kSiren = "sfx_siren_loop";
  if (sirenPlaying_) {
    if (std::fabs(closeness_) <= FLT_EPSILON) {
      StopSiren();
      return;
    }
    // A loop that has ended is started again without a fade-in, as the siren was already audible.
    if (!world_->IsSoundPlaying(sirenId_) && !mission.bossMission) {
      sirenId_ = world_->PlaySound(kSiren, sirenPosition_, 0);
    }
    world_->MoveSound(sirenId_, sirenPosition_);
    return;
  }
  if (pursuit_ == kBusted || std::fabs(closeness_) <= FLT_EPSILON || mission.bossMission) return;
  sirenId_ = world_->PlaySound(kSiren, sirenPosition_, sirenFadeMs_);
  // A failed start leaves the flag false, so the next step tries again.
  sirenPlaying_ = sirenId_ >= 0;
}

void PoliceChase::ResetTrail(ChaseCar* car) {
  // Stands in for the path's direction until a recorded pose is 150 ms old.
  trailDirection_ = car->GetLaneDirection();
  poseHistory_.clear();
}

void PoliceChase::ShowPoliceCar(ChaseCar* car, const ChaseMission& mission) {
  const PoliceDecoration& kind = DecorationOfTier(mission.tier);
  // The decoration is looked up or built once; hiding keeps the pointer for the next appearance.
  if (policeCar_ == nullptr) {
    if (mission.getawayBossFight) {
      bossDecoration_ = world_->BuildBossDecoration();
      policeCar_ = bossDecoration_;
    } else {
      placedPoliceCar_ = world_->FindDecoration(kind.name);
      policeCar_ = placedPoliceCar_;
    }
    followOffset_ = (tuning_.*kind.length + car->GetLength()) * 0.5f;
  }
  if (policeCar_ == nullptr) return;
  policeShown_ = true;
  displayDistance_ = 0.0f;
  shownMs_ = 0;
  ResetTrail(car);
  policeCar_->SetShown(true);
  // The police behind the player: the car camera of the chase, until the police car goes.
  world_->SetPoliceCarCamera(kChaseCameraMs);
}

void PoliceChase::PlacePoliceCar(ChaseCar* car, uint32_t dtMs) {
  shownMs_ = SaturatingAdd(shownMs_, dtMs);
  const float close = tuning_.decoClose;
  float shown;
  if (pursuit_ == kLastCall) {
    const float t = static_cast<float>(lastCallMs_);
    const float total = static_cast<float>(tuning_.lastCallTime);
    // The car creeps up, hangs back, then lunges into contact. With lastCallTime 4000, close 8 and
    // followOffset_ 4.5, the gap is 8 m at the start, 5.5 at 3500 ms, 6 at 3900 ms and 4.5,
    // exactly followOffset_, at 4000 ms.
    shown = close + (followOffset_ + 1.0f - close) * Clamp01(Ratio(t, 0.875f * total)) +
            0.5f * Clamp01(Ratio(t - 0.875f * total, 0.1f * total)) -
            1.5f * Clamp01(Ratio(t - 0.975f * total, 0.025f * total));
    // Kept as the starting gap for the busted and shaken-off movements, so the car does not jump
    // when the state changes.
    lastCallDisplayDistance_ = shown;
  } else if (pursuit_ == kBusted) {
    if (!bustedShaken_) {
      bustedShaken_ = true;
      world_->StartCameraShake(-10.0f, 10.0f, 1.0f, 5.0f, 500);
      world_->PlaySound("ev_police_car_hit_player", car->GetPosition(), 0);
    }
    bustedMs_ = SaturatingAdd(bustedMs_, dtMs);
    // After the hit the car drifts back by up to 1 m over endingMessageTime.
    shown = lastCallDisplayDistance_ +
            Clamp01(Ratio(static_cast<float>(bustedMs_), static_cast<float>(tuning_.endingMessageTime)));
  } else {
    // With decoSpawn 100, close 8 and far 28, a distance of 50 m is drawn as 18 m.
    shown = close + Clamp01(Ratio(distance_, tuning_.decoSpawn)) * (tuning_.decoFar - close);
    if (pursuit_ == kShakenOff) {
      const float blend = Clamp01(Ratio(static_cast<float>(shakenMs_), static_cast<float>(tuning_.resumeChaseTime)));
      shown = lastCallDisplayDistance_ + (shown - lastCallDisplayDistance_) * blend;
    }
  }
  dropBack_.Step(static_cast<int32_t>(std::min<uint32_t>(dtMs, 0x7fffffff)));
  displayDistance_ = shown + dropBack_.current;

  // The police follow the player's path about 150 ms behind: the direction from the oldest pose
  // past that delay to the car.
  const kovo::math::Vec3 position = car->GetPosition();
  poseHistory_.push_back(Pose{shownMs_, car->GetRotation(), position});
  // Uses up every pose past the delay, and the last one more than a millimetre away sets the
  // direction. A standing car thus keeps its former direction instead of normalising a zero
  // vector.
  while (!poseHistory_.empty() && poseHistory_.front().atMs + kTrailDelayMs <= shownMs_) {
    const kovo::math::Vec3 step = position - poseHistory_.front().position;
    if (step.Length() > 1.0e-3f) trailDirection_ = step.Normalized();
    poseHistory_.pop_front();
  }
  kovo::math::Vec3 target = position - trailDirection_ * displayDistance_;
  kovo::math::Vec3 ground;
  const kovo::math::Vec3 up = car->GetUpAxis();
  if (world_->CastGround(target + kovo::math::Vec3(0.0f, 0.0f, kRayHeight), &ground)) {
    target = ground;
  } else {
    // Over a gap the car stays on the plane through the player along its up axis.
    target = target - up * kovo::math::Dot(up, target - position);
  }
  if (policeCar_ != nullptr) policeCar_->Place(target, car->GetRotation());
}

void PoliceChase::RemovePoliceCar(bool withCamera) {
  if (policeCar_ != nullptr) policeCar_->SetShown(false);
  // The camera returns only when a shown car goes, so a repeated call does not disturb it.
  if (!policeShown_) return;
  policeShown_ = false;
  displayDistance_ = 0.0f;
  shownMs_ = 0;
  poseHistory_.clear();
  if (withCamera && world_ != nullptr) world_->SetDefaultCarCamera(kCameraReturnMs);
}

void PoliceChase::Update(uint32_t dtMs) {
  if (!active_ || phase_ == kNoChase || dtMs == 0 || world_ == nullptr) return;
  ChaseCar* car = PlayerCar();
  // Nothing advances while the car is wrecked or not driving normally, so the grace time begins to
  // count only after the recovery.
  if (car == nullptr || car->IsWrecked() || car->GetMotionState() != 0) return;
  const ChaseMission* mission = CurrentMission();
  if (mission == nullptr) return;

  // Once the objective's distance is covered the pursuit no longer moves and the siren stops, but
  // a visible police car is still placed behind the player.
  if (mission->objectiveDistance > 0.0f && mission->remainingDistance < 0.0f) {
    phase_ = kDistanceReached;
    if (policeShown_) PlacePoliceCar(car, dtMs);
    StopSiren();
  } else {
    // Must come before RunPursuit, or GetMapState could not see the change from last call to
    // shaken off.
    previousPursuit_ = pursuit_;
    RunPursuit(car, dtMs);
    SayVoices(*mission);
    PushDangerSample(ComputeDanger());
    // Two limits keep the boost from flickering: with lostDistance_ 200 and fractions 0.8 and 0.5
    // it starts at 160 m and lasts until 100 m.
    if (distance_ >= boostEnableDistance_) {
      boostPolice_ = true;
    } else if (distance_ <= boostDisableDistance_) {
      boostPolice_ = false;
    }
    if (!policeShown_ && distance_ <= tuning_.decoSpawn && !car->IsDecorationBlocked() && car->AllWheelsOnGround()) {
      ShowPoliceCar(car, *mission);
    }
    if (policeShown_) {
      PlacePoliceCar(car, dtMs);
      if (distance_ > tuning_.decoDespawn) {
        // The car leaves in two stages: it first falls 4 m further back, then is hidden once
        // dropBack_ arrives there.
        if (dropBack_.current < kDropBackFar && !kovo::math::NearlyEqual(dropBack_.current, kDropBackFar)) {
          DropBackTo(kDropBackFar, kDropBackMs);
        } else {
          RemovePoliceCar(true);
        }
      }
    }
    if (distance_ >= tuning_.warnTrigger) {
      closeness_ = 0.0f;
    } else if (distance_ <= tuning_.warnMax || pursuit_ == kLastCall) {
      closeness_ = 1.0f;
    } else {
      // With warnTrigger 100 and warnMax 20, 40 m gives 1 - 20 / 80 = 0.75. The branches above
      // leave only distances between the two limits, so the divisor is positive.
      closeness_ = 1.0f - (distance_ - tuning_.warnMax) / (tuning_.warnTrigger - tuning_.warnMax);
    }
    UpdateSiren(*mission);
    const float behind =
        tuning_.sirenCloseDistance + (1.0f - closeness_) * (tuning_.sirenFarDistance - tuning_.sirenCloseDistance);
    // At closeness 0.75, with siren distances 5 and 45, the siren sits 15 m behind. It is set
    // after UpdateSiren, which therefore plays at the previous step's position.
    sirenPosition_ = car->GetPosition() - car->GetLaneDirection() * behind;
  }
  if (mission->remainingTimeSeconds < kTimerSeconds && !timerShown_) {
    timerShown_ = true;
    world_->CallHud("SeeAnimatedTimer");
  }
}

void PoliceChase::OnPlayerWrecked() {
  if (!active_ || phase_ != kRunning) return;
  if (policeShown_) RemovePoliceCar(true);
  // A wreck during the last call ends the chase at once, without waiting for the time to run out.
  if (pursuit_ == kLastCall) {
    kovo::log::Print("police chase: the player is wrecked in the last call and busted");
    Bust();
    if (world_ != nullptr) world_->SetBusted();
    return;
  }
  graceMs_ = 0;
  // With qteLoseDistance_ 100, a distance of 120 becomes 70, 300 becomes 100 and 30 becomes 0. The
  // inner max keeps the upper bound from falling below the lower, which std::clamp does not allow.
  distance_ = std::clamp(distance_ - 0.5f * qteLoseDistance_, 0.0f, std::max(0.0f, qteLoseDistance_));
  kovo::log::Print("police chase: the player is wrecked; the police close in to %.0f m", static_cast<double>(distance_));
}

void PoliceChase::OnNitroStart() {
  if (!active_ || phase_ != kRunning) return;
  ChaseCar* car = PlayerCar();
  if (car == nullptr) return;
  const float amount = car->GetNitroAmount();
  const float capacity = car->GetNitroCapacity();
  const float consumption = tuning_.nitroConsumption;
  nitroGain_ = 0.0f;
  if (amount > 0.0f && capacity > 0.0f && consumption > 0.0f) {
    const float metres =
        amount == capacity ? tuning_.nitroGain + tuning_.nitroGainExtra : tuning_.nitroGain * amount / capacity;
    // Spreads the metres a nitro is worth over the seconds it lasts. Half of a 100 tank at
    // consumption 10 lasts 5 s; with nitroGain 100 it is worth 50 m, so 10 m/s. Only an exactly
    // full tank earns nitroGainExtra.
    const float gain = metres / (amount / consumption);
    if (std::isfinite(gain) && gain >= 0.0f) nitroGain_ = gain;
  }
  // Top speed above the base adds to the gain: 270 against 252 km/h gives 5 m/s more.
  const float extra = (car->GetMaxSpeedKmh() - car->GetBaseMaxSpeedKmh()) / 3.6f;
  if (extra > 0.0f) nitroGain_ += extra;
  if (policeShown_) DropBackTo(pursuit_ == kLastCall ? kDropBackLastCallNitro : kDropBackFar, kDropBackMs);
}

void PoliceChase::OnNitroEnd() {
  if (!active_ || phase_ != kRunning) return;
  if (pursuit_ == kLastCall) lastCallMs_ = std::min(lastCallMs_, SaturatingSub(tuning_.lastCallTime, kNitroEndMargin));
  nitroGain_ = 0.0f;
  if (policeShown_) DropBackTo(0.0f, kDropBackMs);
}

void PoliceChase::OnPlayerStunt() {
  if (!active_ || phase_ != kRunning) return;
  // Only ever winds the clock back: a last call with more than the margin left is unchanged, and
  // the saturating subtraction gives 0 when lastCallTime is shorter than the margin.
  if (pursuit_ == kLastCall) lastCallMs_ = std::min(lastCallMs_, SaturatingSub(tuning_.lastCallTime, kStuntMargin));
  ChaseCar* car = PlayerCar();
  if (car == nullptr || car->IsBoostGearEngaged() || !policeShown_) return;
  ResetTrail(car);
  // Jumps the drawn car back 4 m, then lets it close in again; distance_ is not touched.
  dropBack_.Snap(kDropBackFar);
  DropBackTo(0.0f, kDropBackMs);
  // Restarting the clock fits here because ResetTrail has emptied the poses stamped with the old
  // one.
  shownMs_ = 0;
}

void PoliceChase::OnPlayerCrash() {
  if (!active_ || phase_ != kRunning) return;
  ChaseCar* car = PlayerCar();
  if (car == nullptr || car->IsBoostGearEngaged() || !policeShown_) return;
  dropBack_.Snap(kDropBackFar);
  DropBackTo(0.0f, kCrashDropBackMs);
}

void PoliceChase::OnPlayerTeleported() {
  if (!active_ || phase_ != kRunning || !policeShown_) return;
  dropBack_.Snap(kDropBackFar);
  DropBackTo(0.0f, kDropBackMs);
}
