/*
 * Steps through its states one Update at a time: armedFrames_ stays at -1 until the first arming,
 * then counts calls up to kTakedownAfterFrames, after which done_ makes later calls return at
 * once.
 */
#include "game/running/race_probe.h"

#include "host/host_log.h"

namespace kovo::running {

void RaceProbe::Update(kovo::cars::CarVisualEntity* car) {
  if (car == nullptr || done_) return;
  // The sign test comes first, so calls before the first arming are not counted.
  if (armedFrames_ >= 0 && ++armedFrames_ >= kTakedownAfterFrames) {
    kovo::host::LogLine("probe: the player's car takes itself down and wrecks\n");
    car->SetTakedownPartner(car);
    car->SetWrecked(true);
    done_ = true;
    return;
  }
  if (car->GetMotionState() == kovo::cars::kStuntNone && car->GetArmedStunt() == kovo::cars::kStuntNone) {
    car->SetStuntPathPoint(car->GetPosition() + car->GetLaneForward() * 40.0f, 40.0f * 40.0f);
    car->SetArmedStunt(kovo::cars::kStuntBarrelRollLeft);
    if (armedFrames_ < 0) {
      kovo::host::LogLine("probe: a barrel roll is armed on the player's car\n");
      armedFrames_ = 0;
    }
  }
}

}  // namespace kovo::running
