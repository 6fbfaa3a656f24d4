// The drawn car's engine sound, fed each frame with what the car is doing.

#include "engine/ext/sound_mgr.h"
#include "game/cars/car_physics_body.h"
#include "game/cars/car_race_link.h"
#include "game/cars/car_sound_set.h"
#include "game/cars/car_visual_entity.h"
#include "game/cars/nitro_effects.h"
#include "game/level/game_level.h"

namespace kovo::cars {

CarSoundInput CarVisualEntity::MakeSoundInput(int32_t dtMs) const {
  GameLevel* level = GameLevel::GetCurrent();
  RacerEntity* focused = level != nullptr ? level->GetFocusedCar() : nullptr;
  CarSoundInput input;
  input.isFocused = focused == this;
  input.isBraking = IsBrakingOrDrifting();
  input.isDrifting = IsDrifting();
  input.isScrubbing = IsAnyWheelSkidding();
  input.isWrecked = IsWrecked();
  input.isDamped = IsDamped();
  input.onGround = AllWheelsOnGround();
  input.isAirborne = GetOnAir() > 0.0f;
  input.isJumping = GetBody() != nullptr && GetBody()->IsJumpAssistActive();
  input.hasImpact = HasImpact();
  input.onTwoWheels = GetMotionState() == 11;
  // The frame of a takedown: the timer restarts at 0 on a takedown and counts up each update.
  input.takedownFrame = IsDrivingActive() && GetTakedownTimerMs() <= dtMs;
  input.stateCSet = GetStateC() != 0;
  NitroLadder* ladder = GetNitroLadder();
  input.nitroLayer = ladder != nullptr ? ladder->GetLevel() : 0;
  input.speed = GetSpeed();
  input.maxSpeed = GetMaxSpeed();
  input.bodyValue = GetBodyValueA();
  input.extraValue = GetThrottleOutput();
  input.position = GetPosition();
  input.focusedPosition = focused != nullptr ? focused->GetPosition() : math::Vec3{};
  input.playerFocused = focused != nullptr && focused->IsPlayer();
  CarRaceLink* link = CarRaceLink::Get();
  input.raceRunning = link == nullptr || link->IsMissionRunning();
  input.raceEnding = link != nullptr && link->IsRaceEnding();
  return input;
}

namespace {

// Whether the audio engine can be heard: a master gain of 0 (the "nosound" setting fades it out)
// leaves the car's sounds unfed. Without a sound manager there is no engine to ask.
bool MasterGainAudible() {
  SoundMgr* sounds = SoundMgr::GetInstance();
  wux::WuxEngine* engine = sounds != nullptr ? sounds->GetEngine() : nullptr;
  return engine == nullptr || engine->GetMasterGain() > 0.0f;
}

}  // namespace

void CarVisualEntity::FeedEngineSound(int32_t dtMs) {
  if (soundSet_ == nullptr || !MasterGainAudible()) return;
  const float maxRpm = GetBody() != nullptr ? GetBody()->GetGearbox().GetMaxRpm() : 0.0f;
  soundSet_->Update(MakeSoundInput(dtMs), maxRpm, dtMs);
}

}  // namespace kovo::cars
