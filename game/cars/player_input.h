#pragma once

// The player's car controller: the player's swipes and device tilt become the car's input record,
// with a throttle-only mode for the mission intro and an autopilot that hands the car to the
// attack AI. PlayerInputDef is the level record that tunes the tilt steering, also live.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/curve.h"
#include "engine/ext/transitions.h"
#include "game/app/game_debug_hooks.h"
#include "game/level/level_game_hooks.h"
#include "game/cars/car_input.h"
#include "game/level/game_entity.h"

struct InputActionEvent;

namespace kovo::cars {

// The tilt tuning, copied as one block into the controller. Angles in radians.
struct PlayerInputBlock {
  static constexpr float kDegrees = 3.14159265358979f / 180.0f;
  uint32_t delay = 0;
  float minInputTilt = 20.0f * kDegrees;  // full steering at sensitivity 1
  float maxInputTilt = 40.0f * kDegrees;  // full steering at sensitivity 0
  float tiltCameraLimit = 80.0f * kDegrees;
  float tiltSensitivity = 0.5f;  // 0 .. 1
  math::Curve sensitivityCurve;  // tilt in percent of full -> steering in percent
  bool autoAccelerate = true;
  uint32_t inputSchemeType = 0;  // 0 tilt steering, 1 delayed input

  // The tilt that gives full steering before the 2/pi scale; not positive makes no steering.
  float FullTiltAngle() const { return maxInputTilt + tiltSensitivity * (minInputTilt - maxInputTilt); }
};

class PlayerInputDef : public GameEntity {
 public:
  KOVO_TYPE(PlayerInputDef, GameEntity)
  PlayerInputDef* CastTo(kovo::TypeId id) override { return IsKindOf(id) ? this : nullptr; }

  explicit PlayerInputDef(const orlet::RecordClass* recordClass) : GameEntity(recordClass) {}

  // Reads the rows of the record's scheme; a tilt pair without a positive full-tilt angle is
  // refused (the defaults stay).
  void Init() override;
  // A live change of one parameter (names ignore letter case); the block then reaches the player's
  // controller.
  void OnParamChanged(const kovo::String& name) override;
  kovo::String GetClassName() const override { return kovo::String("PlayerInputDef"); }

  const PlayerInputBlock& GetBlock() const { return block_; }

 private:
  PlayerInputBlock block_;
};

class PlayerInputController;

// Told of every input action the player's controller handles.
class PlayerInputListener {
 public:
  virtual ~PlayerInputListener() = default;
  virtual void OnPlayerInput(int32_t action, int32_t value) = 0;
};

class PlayerInputController : public CarInputController {
 public:
  enum Mode : int32_t { kNormal = 0, kThrottleOnly = 1, kAutopilot = 2 };

  PlayerInputController(const GameEntity* definition, const AiInputParams& params, const PlayerInputBlock& block);
  ~PlayerInputController() override;

  // The living player controller, or null.
  static PlayerInputController* GetInstance();
  // The clock of the request times (ms); null restores the engine clock.
  static void SetClock(int64_t (*clock)());

  // Stores the racer only (the player's car has no chunk budget).
  void AttachRacer(RacerEntity* racer) override { racer_ = racer; }
  bool IsPlayerControlled() const override { return true; }
  void DebugDraw(video::Painter& painter) override;
  void GetInput(TrackChunkSequencer* sequencer, RacerEntity* other, int32_t dtMs, CarInput* out) override;

  // One input action; then every listener hears of it.
  void OnInputEvent(const InputActionEvent& event);
  void AddListener(PlayerInputListener* listener);
  // Drops every entry of listener; safe from inside a listener's call.
  void RemoveListener(PlayerInputListener* listener);
  // Expires when the controller goes (with the player's car): a listener that outlives it (a
  // sequence's condition) knows not to call it any more.
  std::weak_ptr<const void> GetLifetime() const { return lifetime_; }

  // Takes the block; a block without a positive full-tilt angle keeps the previous tilt limits.
  void SetInputDef(const PlayerInputBlock& block);
  const PlayerInputBlock& GetInputDef() const { return block_; }
  PlayerInputBlock& GetInputDef() { return block_; }
  float GetFullTiltAngle() const { return fullTiltAngle_; }
  // 0 normal, 1 throttle only (the mission intro, a getaway's end), 2 autopilot (the run is over,
  // or a script hands the car to the AI).
  void SetMode(int32_t mode);
  int32_t GetMode() const { return mode_; }
  // The race state is the mode.
  void SetRaceState(int32_t state) override;
  // The car's lane-path segment recorded in the last input frame while it followed its lane path
  // (-1: none yet, or the sequencer does not hold its chunk).
  int32_t GetLaneSegment() const { return laneSegment_; }

 private:
  float TiltSteering(float tilt) const;

  EasedValue unusedChannel_;
  EasedValue brake_;
  PlayerInputBlock block_;
  float fullTiltAngle_ = 0.0f;
  int32_t mode_ = kNormal;
  int32_t laneSegment_ = -1;
  CarInput pending_;
  std::vector<PlayerInputListener*> listeners_;
  std::shared_ptr<const void> lifetime_ = std::make_shared<int>(0);
};

// The Game's debug hooks with the car layer's reach: "Auto accelerate" reaches the player's
// controller.
// The level's debug hooks with the player's input items.
class CarDebugSettingsHooks : public LevelDebugSettingsHooks {
 public:
  void ApplyPlayerInput(bool autoAccelerate) override;
};

// The debug hooks the game's hooks make for the Game.
std::unique_ptr<GameDebugSettingsHooks> MakeCarDebugSettingsHooks();

}  // namespace kovo::cars
