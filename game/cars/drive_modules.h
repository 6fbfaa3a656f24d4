#pragma once

// The small modules the car steps between its controller's input and its physics body: the timed
// drift, the nitro ladder that climbs the car's nitro levels, the impact detector on the chassis
// velocities, and the drive module that turns the frame's driving input into its output.

#include <cstdint>
#include <memory>

#include "engine/core/math.h"
#include "engine/ext/transitions.h"
#include "game/cars/car_physics_specs.h"

namespace kovo::physics {
class PhysicsRigidBody;
}

namespace kovo::cars {

struct CarTuning;

// A strong steer at speed enters a drift, holds it for the hold time and leaves it on fixed
// times, whatever the steering does meanwhile.
class DriftController {
 public:
  enum State : int32_t { kIdle = 0, kEntering = 1, kHolding = 2, kLeaving = 3, kExiting = 4 };

  explicit DriftController(const CarTuning& tuning);

  void SetInput(float steering, int32_t holdTimeMs, float speedKmh, float groundDistance);
  void Update(int32_t dtMs);
  void Reset();

  bool IsDrifting() const { return enter_.current > 0.0f || enter_.to > 0.0f; }
  float GetAmount() const { return enter_.current; }
  float GetAngle() const;
  float GetForcedAngle() const { return forcedAngle_.current; }
  int32_t GetState() const { return state_; }
  bool IsLeft() const { return left_; }
  bool IsRight() const { return right_; }
  float GetSteeringCopy() const { return steeringCopy_[0]; }
  const SmoothedFloat& GetEnterRamp() const { return enter_; }
  const SmoothedFloat& GetHoldRamp() const { return hold_; }

 private:
  const CarTuning& tuning_;
  bool left_ = false;
  bool right_ = false;
  float steering_ = 0.0f;
  float speedKmh_ = 0.0f;
  float groundDistance_ = 0.0f;
  float steeringCopy_[2] = {0.0f, 0.0f};
  bool updated_ = false;
  int32_t sign_ = 0;
  SmoothedFloat enter_{0.0f, 1000};
  SmoothedFloat forcedAngle_{0.0f, 700};
  SmoothedFloat hold_;
  int32_t holdTimeMs_ = 0;
  int32_t state_ = kIdle;
};

// Steps through the car's nitro levels, each blending its torque bonus in over the level's delay.
// While waiting (light speed armed) it climbs until the car reaches the light-speed chunk.
class NitroLadder {
 public:
  struct Entry {
    float firstValue = 0.0f;
    uint32_t threshold = 0;
    uint32_t delayMs = 0;
    float torqueBonus = 0.0f;
  };
  static constexpr int32_t kLevels = 3;

  explicit NitroLadder(const NitroParams& params);

  // Ends the waiting once the car's chunk index reaches the threshold; a car not on the track yet
  // (negative chunk index) has not reached it.
  void Start(int32_t chunkIndex);
  void Step(int32_t dtMs);
  void Reset();
  void Refill(float points);
  void Arm();

  bool IsActive() const { return level_ != 0; }
  int32_t GetLevel() const { return level_; }
  int32_t GetCount() const { return count_; }
  float GetRamp() const { return ramp_.current; }
  float GetPoints() const { return points_; }
  float GetFirstValue() const { return entries_[0].firstValue; }
  bool IsWaiting() const { return waiting_; }
  float GetTorqueBonus() const;

 private:
  int32_t count_ = 0;
  int32_t level_ = 0;
  SmoothedFloat ramp_;
  float points_ = 0.0f;
  bool waiting_ = false;
  Entry entries_[kLevels];
};

// Watches the chassis velocities for a sudden change of the linear one.
class ImpactDetector {
 public:
  explicit ImpactDetector(const physics::PhysicsRigidBody* body) : body_(body) {}

  void Update();
  void SetLinearThreshold(float v) { linearThresholdSquared_ = v * v; }
  // The lengths of the last changes; answers the impact flag.
  bool GetChanges(float& linear, float& angular) const;
  void Reset();
  bool HasImpact() const { return impact_; }

 private:
  const physics::PhysicsRigidBody* body_;
  math::Vec3 previousLinear_;
  math::Vec3 previousAngular_;
  math::Vec3 linearChange_;
  math::Vec3 angularChange_;
  float linearThresholdSquared_ = 3.4028235e38f;
  float angularThresholdSquared_ = 3.4028235e38f;
  bool impact_ = false;
  bool firstSample_ = true;
};

struct DrivingInput {
  float controlA = 0.0f;
  float controlB = 0.0f;  // the throttle term while airborne
  float steering = 0.0f;
  float throttle = 0.0f;  // handed on as the pass-through value
  float unused = 0.0f;
  float groundDistance = 0.0f;
  bool firstFlag = false;
  bool wrecked = false;
  bool damped = false;
  bool allWheelsInAir = false;
  float speedKmh = 0.0f;
  float speedRatio = 0.0f;
  int32_t chunkIndex = -1;
  bool laneChange = false;
  int32_t driftHoldTimeMs = 0;
};

struct DrivingOutput {
  float throttle = 0.0f;
  float steering[2] = {0.0f, 0.0f};
  float passThrough = 0.0f;
  float brake = 0.0f;
  bool wrecked = false;
  float maxSpeedKmh = 0.0f;
  float minSpeedKmh = 0.0f;
  float boostForce = 0.0f;
  bool drifting = false;
  bool driftingChanged = false;
  float driftAngle = 0.0f;
  float driftAmount = 0.0f;
  float forcedAngle = 0.0f;
};

class CarDriveModule {
 public:
  CarDriveModule(std::shared_ptr<const CarPhysicsSpecs> specs, const CarTuning& tuning);
  virtual ~CarDriveModule() = default;

  void Step(const DrivingInput& in, DrivingOutput& out, int32_t dtMs);
  void RefillNitro();
  void ResetNitro() { ladder_.Reset(); }
  void ArmNitro() { ladder_.Arm(); }
  void ResetDrift() { drift_.Reset(); }
  void SetMaxSpeed(float v) { maxSpeed_.Snap(v); }

  const DriftController& GetDrift() const { return drift_; }
  const NitroLadder& GetNitroLadder() const { return ladder_; }
  bool IsDrifting() const { return drifting_; }

 private:
  const CarTuning& tuning_;
  DriftController drift_;
  NitroLadder ladder_;
  SmoothedFloat maxSpeed_{0.0f, 1000};
  std::shared_ptr<const CarPhysicsSpecs> specs_;
  bool drifting_ = false;
};

}  // namespace kovo::cars
