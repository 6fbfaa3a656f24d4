#include "game/cars/nitro_effects.h"

#include <algorithm>

#include "engine/scene/model.h"
#include "game/cars/car_race_link.h"
#include "game/cars/car_visual_entity.h"

namespace kovo::cars {

NitroEffects::NitroEffects(scene::Model* model, NitroLadder* ladder, CarVisualEntity* car)
    : model_(model), ladder_(ladder), car_(car) {
  if (model_ == nullptr) return;
  exhaust_[0] = model_->FindNode(String("nitro_dummy_1"));
  exhaust_[1] = model_->FindNode(String("nitro_dummy_2"));
  envelope_ = model_->FindNode(String("nitro_envelope"));
}

int32_t NitroEffects::ChooseMode(bool rage, bool ladderWaiting, int32_t ladderLevel, int32_t startBoostMs) {
  if (rage) return kRage;
  if (ladderWaiting) return kWaiting;
  if (ladderLevel != 0) return kNitro;
  if (startBoostMs > 0) return kStartBoost;
  return kNone;
}

int32_t NitroEffects::ChooseVariant(float boostFactor, float bestBoost, float mediumBoost) {
  if (boostFactor == bestBoost) return kBest;
  if (boostFactor == mediumBoost) return kMedium;
  return kLow;
}

void NitroEffects::StartIntroBoost() {
  if (CarRaceLink* link = CarRaceLink::Get()) link->PlaySound("ev_sfx_intro_boost", {});
  startBoostMs_ = kStartBoostMs;
}

void NitroEffects::Step(int32_t dtMs) {
  startBoostMs_ = std::max(startBoostMs_ - dtMs, 0);
  intensity_.StepSmooth(dtMs);
  blend_.StepSmooth(dtMs);
  scale_.StepEaseOut(dtMs);
}

void NitroEffects::Draw(int32_t mode, float value) { draws_.emplace_back(mode, value); }

void NitroEffects::Enter(int32_t mode) {
  if (mode == kNitro) {
    CarRaceLink* link = CarRaceLink::Get();
    const float best = link != nullptr ? link->GetParam("Nitro_Best_Boost", 0.0f) : 0.0f;
    const float medium = link != nullptr ? link->GetParam("Nitro_Med_Boost", 0.0f) : 0.0f;
    variant_ = ChooseVariant(car_ != nullptr ? car_->GetBoostFactor() : 0.0f, best, medium);
    bestBoost_ = variant_ == kBest;
  }
  entered_ = mode;
}

void NitroEffects::Update() {
  draws_.clear();
  const bool rage = car_ != nullptr && car_->IsRageActive();
  const bool waiting = ladder_ != nullptr && ladder_->IsWaiting();
  const int32_t level = ladder_ != nullptr ? ladder_->GetLevel() : 0;
  const int32_t m = ChooseMode(rage, waiting, level, startBoostMs_);
  if (m == kNone) {
    bestBoost_ = false;
    intensity_.SetTarget(0.0f);
    mode_ = kNone;
    entered_ = kNone;
    scale_.Snap(0.8f);
    blend_.Snap(0.0f);
    return;
  }
  if (m != entered_) Enter(m);
  switch (m) {
    case kNitro:
      intensity_.SetTarget(1.0f);
      scale_.SetTarget(0.8f);
      blend_.Snap(1.0f);
      Draw(kNitro, intensity_.current);
      if (blend_.current == 1.0f) mode_ = kNitro;
      break;
    case kWaiting: {
      intensity_.SetTarget(1.0f);
      scale_.SetTarget(1.0f);
      blend_.SetTarget(2.0f);
      const float y = intensity_.current * std::clamp(blend_.current - 1.0f, 0.0f, 1.0f);
      if (y < 1.0f && mode_ != kNone) Draw(mode_, 1.0f - y);
      if (y > 0.0f) Draw(kWaiting, y);
      if (y == 1.0f) mode_ = kWaiting;
      break;
    }
    case kRage: {
      intensity_.SetTarget(1.0f);
      scale_.SetTarget(1.4f);
      blend_.SetTarget(3.0f);
      if (mode_ == kNone) {
        mode_ = kRage;
      } else if (mode_ == kRage) {
        Draw(kRage, 1.0f);
      } else {
        const float y = intensity_.current;
        if (y < 1.0f) Draw(mode_, 1.0f - y);
        if (y > 0.0f) Draw(kRage, y);
        if (y == 1.0f) mode_ = kRage;
      }
      break;
    }
    default:
      mode_ = kStartBoost;
      Draw(kStartBoost, 1.0f);
      break;
  }
}

}  // namespace kovo::cars
