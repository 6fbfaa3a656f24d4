/*
 * Sorts an entity by its squared apparent size into one of four classes and turns that class into
 * its switches for drawing, visibility and updating. On destruction an entity takes itself off the
 * current level's list, if there is a level.
 */
#include "game/level/auto_activated_entity.h"

#include <cmath>

#include "game/level/game_level.h"

uint32_t ClassifyActivation(float radius, float distance, float fov) {
  if (distance == 0.0f) return kActivationNear;
  const double halfTan = std::tan(static_cast<double>(fov) * 0.5);
  // Radius 2 at distance 50 with a 90 degree view gives 4 / 2500 = 0.0016, which is class 1.
  const double size = static_cast<double>(radius) * radius / (halfTan * halfTan * distance * distance);
  // Not-a-number fails every comparison below, so without this line it would end up out of range.
  if (std::isnan(size)) return kActivationNear;
  for (uint32_t i = 0; i < 3; ++i) {
    if (size > kActivationThresholds[i]) return i;
  }
  return kActivationOut;
}

ActivationSwitches GetActivationSwitches(uint32_t activationClass, bool insideFrustum) {
  switch (activationClass) {
    case kActivationNear:
      return {true, true, true};
    case kActivationMiddle:
      return {true, true, insideFrustum};
    case kActivationFar:
      return {true, true, false};
    default:
      return {false, false, false};
  }
}

AutoActivatedEntity::AutoActivatedEntity(const orlet::RecordClass* recordClass) : GameEntity(recordClass) {}

AutoActivatedEntity::~AutoActivatedEntity() {
  if (GameLevel* level = GameLevel::GetCurrent()) level->ForgetAutoActivated(this);
}

void AutoActivatedEntity::ApplyActivationClass(uint32_t activationClass, bool insideFrustum) {
  activationClass_ = activationClass;
  const ActivationSwitches switches = GetActivationSwitches(activationClass, insideFrustum);
  SetRenderEnabled(switches.wantsRender);
  SetVisible(switches.visible);
  SetUpdateEnabled(switches.active);
  SetEnabled(switches.active);
}
