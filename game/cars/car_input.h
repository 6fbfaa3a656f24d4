#pragma once

// The per-frame input record every racing car is driven through, and the base of every car
// controller, which is itself the attack AI of the opponent cars: it looks ahead along three lanes
// with rays, dodges, matches the player's speed and takes one of six attack positions around the
// player, shared with the other opponents through two process-wide tables.

#include <array>
#include <cstdint>

#include "engine/core/math.h"

namespace kovo::video {
class Painter;
}  // namespace kovo::video

class GameEntity;
class RacerEntity;
class TrackChunkSequencer;

namespace kovo::cars {

class CarEntity;
class CarInputController;

// What a controller hands its car each frame.
struct CarInput {
  float speedFactor = 0.0f;  // wanted speed as a fraction of the car's top speed
  float steering = 0.0f;     // -1 .. 1
  float brake = 0.0f;
  uint8_t stunt = 0;
  float tiltSteering = 0.0f;
  int32_t laneChange = 0;  // -1 left, +1 right
  int32_t barrelRoll = 0;
  int32_t spin = 0;
  int32_t stabilize = 0;
  int32_t twister = 0;
  int64_t barrelRollTimeMs = 0;
  int64_t leftLaneTimeMs = 0;
  int64_t rightLaneTimeMs = 0;
  uint8_t noInput = 0;  // the car gets no input this frame
};

// The tuning of the attack AI, copied as one block from its level record.
struct AiInputParams {
  int32_t numberOfChunks = 0;
  int32_t waitingForAttackTimeMill = 0;
  float gettingCloseSpeed_k = 0.0f;
  int32_t attackDuration = 0;
  float slowDownSpeedPercent = 0.0f;
  float behindAttackOffset = 0.0f;
  float behindAttackMinDistance = 0.0f;
  float behindAttackSpeedPerc = 0.0f;
  float behindGettingAwaySpeedPerc = 0.0f;
  float frontOvertakeSpeedPerc = 0.0f;
  float frontAttackOffset = 0.0f;
  float frontAttackMinDistance = 0.0f;
  float frontAttackSpeedPerc = 0.0f;
  float frontGettingAwaySpeedPerc = 0.0f;
  float leftAttackOffset = 0.0f;
  float leftAttackMinDistance = 0.0f;
  float leftGettingAwaySpeedPerc = 0.0f;
  float rightAttackOffset = 0.0f;
  float rightAttackMinDistance = 0.0f;
  float rightGettingAwaySpeedPerc = 0.0f;
  float stopLeftAttackOffset = 0.0f;
  float stopLeftAttackMinDistance = 0.0f;
  float stopLeftGettingAwaySpeedPerc = 0.0f;
  float stopRightAttackOffset = 0.0f;
  float stopRightAttackMinDistance = 0.0f;
  float stopRightGettingAwaySpeedPerc = 0.0f;
};
static_assert(sizeof(AiInputParams) == 26 * 4, "the block is 26 values of 32 bits");

// What the controllers ask of the race around them: the race manager hears of a retired
// opponent and starts the boss duel's quick-time event, the quest manager completes and fails
// the mission. The race installs one; without one
// these calls reach nothing.
class ControllerRaceLink {
 public:
  virtual ~ControllerRaceLink() = default;
  virtual void OnRacerRetired(CarInputController* controller) = 0;
  virtual void CompleteMission() = 0;
  virtual void FailMission() = 0;
  // The boss duel's end: the race starts its quick-time event; true when the event runs.
  virtual bool StartQTE() = 0;

  static ControllerRaceLink* Get();
  static void Set(ControllerRaceLink* link);
};

class CarInputController {
 public:
  enum Position : int32_t {
    kBehind = 0,
    kFront = 1,
    kLeft = 2,
    kRight = 3,
    kStopLeft = 4,
    kStopRight = 5,
    kHold = 6,
    kRetiring = 7,
    kRetired = 8,
  };
  static constexpr int32_t kTablePositions = 6;
  static constexpr int32_t kLookLanes[3] = {3, 4, 5};
  static constexpr float kLookAhead = 55.0f;
  static constexpr uint16_t kRayGroup = 2;
  static constexpr uint16_t kRayMask = 0x43;
  static constexpr int32_t kKindFallBack = 1;
  static constexpr int32_t kKindBoss = 3;

  // definition: the record the controller was made from (not owned, may be null).
  CarInputController(const GameEntity* definition, const AiInputParams& params, int32_t kind);
  // Gives up the shared positions it holds.
  virtual ~CarInputController();

  virtual const GameEntity* GetDefinition() const { return definition_; }
  // Stores the racer and its current chunk as the start chunk.
  virtual void AttachRacer(RacerEntity* racer);
  virtual bool IsPlayerControlled() const { return false; }
  virtual bool IsEnabled() const { return enabled_; }
  virtual void SetEnabled(bool enabled) { enabled_ = enabled; }
  // The race state: 0 racing, 1 waiting at the start, 2 controls locked (the run is over). The
  // player's controller takes it as its mode (throttle only, autopilot).
  enum RaceState : int32_t { kRacing = 0, kWaitingAtStart = 1, kControlsLocked = 2 };
  virtual void SetRaceState(int32_t state) { raceState_ = state; }
  int32_t GetRaceState() const { return raceState_; }
  // A short lock of the player's gestures (the takedown cinematic); the car keeps its mode.
  void SetControlsLocked(bool locked) { controlsLocked_ = locked; }
  bool AreControlsLocked() const { return controlsLocked_; }
  // The three look-ahead segments of the last step as debug lines, in two alternating colours,
  // with depth test, depth write and culling off.
  virtual void DebugDraw(video::Painter& painter);
  virtual float GetSlowDownSpeedPercent() const { return params_.slowDownSpeedPercent; }
  // Fills out for this frame. The player is the level's focused car; other is not used here.
  virtual void GetInput(TrackChunkSequencer* sequencer, RacerEntity* other, int32_t dtMs, CarInput* out);
  virtual void GetAway();
  virtual void Retire();
  virtual bool IsRetired() const { return retired_; }
  virtual bool IsAttacking() const;
  virtual void ReleasePosition();
  virtual bool AllPositionsSettled() const;

  RacerEntity* GetRacer() const { return racer_; }
  int32_t GetPosition() const { return position_; }
  int32_t GetKind() const { return kind_; }
  const AiInputParams& GetParams() const { return params_; }
  int32_t GetWaitTimer() const { return waitTimerMs_; }
  int32_t GetAttackTimer() const { return attackTimerMs_; }
  int32_t GetGetAwayTimer() const { return getAwayTimerMs_; }
  bool IsFinished() const { return finished_; }
  // The look-ahead of the last step: per looked-at lane (3, 4, 5) blocked and the distance.
  bool IsLaneBlocked(int32_t index) const { return blocked_[static_cast<size_t>(index)]; }
  float GetLaneDistance(int32_t index) const { return distance_[static_cast<size_t>(index)]; }
  // The ray of a looked-at lane (0 to 2) in the last step.
  void GetLookAheadSegment(int32_t index, math::Vec3* start, math::Vec3* end) const {
    *start = rayStart_[static_cast<size_t>(index)];
    *end = rayEnd_[static_cast<size_t>(index)];
  }
  // The AI's output of the last step.
  float GetSpeedFactor() const { return speedFactor_; }

  // The shared tables (positions 0 to 5; false elsewhere) and the retire flag.
  static bool IsPositionTaken(int32_t position);
  static bool IsPositionAttacking(int32_t position);
  static bool IsRetireFlagSet();

 protected:
  // The AI step; false when the car was left alone this frame.
  bool RunAi(int32_t dtMs);
  void CopyOutput(CarInput* out) const;
  // Gives up the table entries of its position, when it holds them: a controller that has already
  // let its position go never clears the entry another controller took since.
  void ReleaseTables();
  // Marks taken and attacking at its position, when it is one of the six.
  void MarkTables();
  CarEntity* GetCar() const;
  static CarEntity* GetPlayerCar();
  void Abandon(const CarEntity* car, const CarEntity* player);
  // The step's speed ratio: the player's speed over this car's top speed (0 without a top speed).
  static float SpeedRatio(const CarEntity* car, const CarEntity* player);

  RacerEntity* racer_ = nullptr;
  bool enabled_ = false;
  int32_t raceState_ = kRacing;
  bool controlsLocked_ = false;
  int32_t startChunk_ = 0;
  float speedFactor_ = 0.0f;
  float steering_ = 0.0f;
  uint8_t stunt_ = 0;
  int32_t barrelRoll_ = 0;
  int32_t spin_ = 0;
  int32_t stuntTimerMs_ = 0;

 private:
  struct Target {
    float ratio = 0.0f;
    float distance = 0.0f;  // along the player's heading, to the target point
    bool behind = false;    // the car is behind the target point
  };

  void LookAhead(CarEntity* car, const CarEntity* player);
  void Stunts(CarEntity* car, int32_t dtMs);
  bool Dodge(CarEntity* car, const CarEntity* player);
  void AttackStep(CarEntity* car, CarEntity* player, const Target& target, int32_t dtMs);
  void Approach(CarEntity* car, CarEntity* player, const Target& target);
  void StartAttack(float speedFactor, bool laneChange, int32_t direction);
  void DrawPosition();
  void EndAttackAsRetired();
  // Whether a lane is one of the looked-at three and not blocked.
  bool IsLaneFree(int32_t lane) const;
  // Changes one lane towards the player's lane when that neighbour is free.
  void ChangeTowards(CarEntity* car, int32_t lane);
  // Leaves the lane towards a free neighbour.
  void LeaveLane(CarEntity* car);
  void GetOffsetAndDistance(float* offset, float* minDistance) const;

  int32_t position_ = kBehind;
  int32_t waitTimerMs_ = 0;
  int32_t attackTimerMs_ = 0;
  int32_t getAwayTimerMs_ = 0;
  float getAwaySpeedFactor_ = 0.0f;
  float approachSpeedFactor_ = 0.0f;
  float attackSpeedFactor_ = 0.0f;
  int32_t attackLaneDirection_ = 0;
  bool attackLaneChangePending_ = false;
  bool inAttack_ = false;  // the attack runs until its strike is settled
  int32_t kind_ = 0;
  bool finished_ = false;
  const GameEntity* definition_ = nullptr;
  AiInputParams params_;
  std::array<math::Vec3, 3> rayStart_{}, rayEnd_{};
  std::array<bool, 3> blocked_{};
  std::array<float, 3> distance_{kLookAhead, kLookAhead, kLookAhead};
  bool retired_ = false;
  bool holdsEntry_ = false;  // the taken entry of its position is this controller's
};

}  // namespace kovo::cars
