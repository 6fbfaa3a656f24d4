// The drawn car's engine sound, fed each frame with what the car is doing.

#include "game/cars/car_physics_body.h"
#include "game/cars/car_race_link.h"
#include "game/cars/car_sound_set.h"
#include "game/cars/car_visual_entity.h"
#include "game/cars/nitro_effects.h"
#include "game/level/game_level.h"

namespace kovo::cars {

void CarVisualEntity::FeedEngineSound(int32_t dtMs) {
  if (soundSet_ == nullptr) return;
  GameLevel* level = GameLevel::GetCurrent();
  RacerEntity* focused = level != nullptr ? level->GetFocusedCar() : nullptr;
  CarSoundInput input;
  input.isFocused = focused == this;
  input.isBraking = IsBrakingOrDrifting();
  input.isDrifting = IsDrifting();
  input.isWrecked = IsWrecked();
  input.isDamped = IsDamped();
  input.onGround = AllWheelsOnGround();
  input.isAirborne = GetOnAir() > 0.0f;
  input.hasImpact = HasImpact();
  input.onTwoWheels = GetMotionState() == 11;
  input.stateCSet = GetStateC() != 0;
  NitroLadder* ladder = GetNitroLadder();
  input.nitroLayer = ladder != nullptr ? ladder->GetLevel() : 0;
  input.speed = GetSpeed();
  input.maxSpeed = GetMaxSpeed();
  input.position = GetPosition();
  input.focusedPosition = focused != nullptr ? focused->GetPosition() : math::Vec3{};
  input.playerFocused = focused != nullptr && focused->IsPlayer();
  CarRaceLink* link = CarRaceLink::Get();
  input.raceRunning = link == nullptr || link->IsMissionRunning();
  const float maxRpm = GetBody() != nullptr ? GetBody()->GetGearbox().GetMaxRpm() : 0.0f;
  soundSet_->Update(input, maxRpm, dtMs);
}

}  // namespace kovo::cars
