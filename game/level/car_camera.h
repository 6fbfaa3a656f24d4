#pragma once

// The chase camera behind the player's car. CarCameraCtrl is the controller: a follow camera
// with pull-in, a pitch stabiliser, a vibration and a roll. CameraCarDef ("CameraCarDef") is one
// set-up of it: every tuning value, turned each frame from the car's state into the
// controller's distance, height, offsets, field of view, roll, vibration and shakes.
// CameraCarEntity ("CameraCar") holds the three set-ups, one per car camera mode, and the blend
// time of a switch; the camera director switches between them.

#include <array>
#include <cstdint>

#include "engine/core/curve.h"
#include "engine/ext/camera_manager.h"
#include "engine/ext/camera_shake.h"
#include "engine/ext/transitions.h"
#include "game/level/camera_entity.h"
#include "game/level/camera_pull_in.h"
#include "game/level/chase_camera_car.h"

class CameraDirector;

class CarCameraCtrl : public FollowCameraEx {
 public:
  KOVO_TYPE(CarCameraCtrl, FollowCameraEx)

  // The most the stabilised pitch lags behind the car's.
  static constexpr float kMaxPitchLag = 0.08726647f;

  explicit CarCameraCtrl(kovo::CameraTarget* target) : FollowCameraEx(target) {}

  // Also makes the next update place the camera without lag.
  void SetCarTarget(kovo::CameraTarget* target);
  kovo::CameraTarget* GetTarget() const { return target_; }

  void Update(uint32_t elapsedMs) override;
  // The follow position plus the vibration offset turned by the base rotation.
  kovo::math::Vec3 GetPosition() const override;
  // roll (x) vibration (x) base.
  kovo::math::Quaternion GetRotation() const override;

  // What the chase camera writes every frame.
  float rollAngle = 0.0f;
  bool yawAlignment = false;
  bool yawAboutUpOnly = false;
  int32_t yawAlignmentMs = 1000;
  bool pitchAlignment = false;
  int32_t pitchAlignmentMs = 1000;
  kovo::math::Quaternion vibrationRotation;
  kovo::math::Vec3 vibrationOffset;

  // Sets the stabilisation weight's target (ms): the change restarts its transition from the
  // current value; below 1 ms of duration the weight jumps.
  void SetStabilisationTarget(int32_t weightMs);
  const kovo::SmoothedFloat& GetStabilisationWeight() const { return weight_; }
  const kovo::SmoothedFloat& GetStabilisedPitch() const { return stabilisedPitch_; }
  const kovo::math::Quaternion& GetBaseRotation() const { return baseRotationOut_; }

  // The alignment weight 1 - (1 - dt / time)^2; a time of 0 or less, or dt at or past it,
  // gives 1, a negative dt 0.
  static float AlignmentWeight(int32_t elapsedMs, int32_t timeMs);

 private:
  void Align(int32_t elapsedMs);

  kovo::SmoothedFloat weight_{0.0f, 1000};
  kovo::SmoothedFloat stabilisedPitch_;
  kovo::math::Quaternion baseRotationOut_;
};

class CameraCarDef : public GameEntity, public kovo::CameraManagerListener {
 public:
  KOVO_TYPE(CameraCarDef, GameEntity)

  static constexpr int32_t kNitroFovFallMs = 1500;
  static constexpr int32_t kRollSettleMs = 5000;
  static constexpr int32_t kAirSettleMs = 300;
  static constexpr int32_t kLowSpeedBlendMs = 200;
  static constexpr float kAirborneVertical = 1.5f;

  explicit CameraCarDef(const orlet::RecordClass* recordClass);
  ~CameraCarDef() override;
  CameraCarDef* CastTo(kovo::TypeId id) override { return IsKindOf(id) ? this : nullptr; }

  void Init() override;
  void Start() override;
  void Update() override;
  // Re-reads one parameter by name (ASCII case ignored).
  void OnParamChanged(const kovo::String& name) override;

  void OnControllerPushed(kovo::CameraController* controller) override;
  void OnControllerPopped(kovo::CameraController* controller) override { (void)controller; }

  // A mode's set-up runs (is updated each frame) only while active.
  void SetActive(bool active);
  bool IsActive() const { return active_; }

  // The chase step with a step of ms; nothing without a car or a controller.
  void Step(int32_t ms);
  void SetTarget(ChaseCameraCar* car);
  ChaseCameraCar* GetTarget() const { return car_; }
  // Null when a required key was missing before the controller could be made.
  CarCameraCtrl* GetController() const { return controller_.get(); }
  void ResetRollTimer();
  void TriggerShake(float x, float y);
  // The director whose roll ring the step uses (null: the current level's).
  void SetDirector(CameraDirector* director) { director_ = director; }
  // The camera manager shakes go to (null: the instance).
  void SetCameraManager(kovo::CameraManager* manager) { manager_ = manager; }
  // True once Start read every required key.
  bool IsComplete() const { return complete_; }

  // The values read, in their stored units (radians, fractions).
  struct Params {
    uint32_t leaningDelay = 2000;
    float leaningMinSpeed = 0.0f, leaningMaxSpeed = 0.0f;
    bool maintainHorizon = false;
    float distance = 10.0f, height = 3.0f, right = 0.0f;
    float horizontalOffset = 0.0f, horizontalOffsetWhenDrifting = 0.0f;
    float horizontalDelayOffsetWhenDrifting = 1000.0f;
    float heightOffset = 0.0f, rightOffset = 0.0f, leaningDistance = 0.0f;
    uint32_t yawCorrectionDelay = 0, defaultConfigCameraDelay = 0;
    kovo::math::Vec3 speedAdditional;
    bool enableCameraDelayWhenDrifting = false;
    float leaningDistanceWhenDrifting = 0.0f;
    uint32_t yawCorrectionDelayWhenDrifting = 0, driftingDeltaFovDelay = 0;
    float driftingDeltaFov = 0.0f;
    float distanceWhenNitroing = 0.0f, heightWhenNitroing = 0.0f;
    uint32_t yawCorrectionDelayWhenNitroing = 0, nitroingConfigCameraDelay = 0;
    kovo::math::Vec3 vibrationDeltasWhenNitroing;
    float jumpMaximumAdditionalFov = 0.0f, jumpMaximumAdditionalDistance = 0.0f;
    float jumpDistanceIncreaseDelay = 0.0f, jumpDistanceIncreaseTime = 0.0f;
    uint32_t jumpDistanceDecreaseTime = 0;
    float horizontalDelayTime = 0.0f, verticalDelayTime = 0.0f;
    bool testCollisions = false;
    float fov = 0.0f;
    kovo::math::Curve speedDeltaFovCurve, rollingCurve, rollingCurveForDrift;
    kovo::math::Vec3 nitroDeltaFov;
    uint32_t nitroFovDelay = 500;
    float minShakeAmplitude = 0.0f, maxShakeAmplitude = 0.0f, shakeFrequency = 0.0f;
    uint32_t minShakeDuration = 0, maxShakeDuration = 0;
    float vibrationMaxPitchIntensity = 0.0f;
    float vibrationMinSpeedPercent = 0.0f, vibrationMaxSpeedPercent = 0.0f;
    float draftingDeltaFov = 0.0f;
    uint32_t draftingDeltaFovTransition = 0, draftingDeltaFovTransitionBack = 0;
  };
  const Params& GetParams() const { return params_; }

  // State the tests read.
  const kovo::SmoothedFloat& GetDistance() const { return distance_; }
  const kovo::SmoothedFloat& GetHeight() const { return height_; }
  const kovo::SmoothedFloat& GetNitroFov() const { return nitroFov_; }
  const kovo::SmoothedFloat& GetDraftingFov() const { return draftingFov_; }
  const kovo::SmoothedFloat& GetLean() const { return lean_; }
  const kovo::SmoothedFloat& GetRoll() const { return roll_; }
  const kovo::SmoothedFloat& GetLowSpeedDistance() const { return lowSpeedDistance_; }
  const kovo::SmoothedFloat& GetLowSpeedHeight() const { return lowSpeedHeight_; }
  const kovo::SmoothedFloat& GetVibrationDelta() const { return vibrationDelta_; }
  const kovo::SmoothedFloat& GetDriftSide() const { return driftSide_; }
  float GetJumpDistance() const { return jumpDistance_.current; }
  float GetVibrationIntensity() const { return vibrationIntensity_; }
  float GetLastShakeMagnitude() const { return lastShake_; }
  // The factor of an interpolation over [low, high]: a step (1 at or above low) when the range
  // is empty.
  static float RangeFactor(float value, float low, float high);

 private:
  bool ReadParams();
  bool ReadParam(const kovo::String& key);
  void CreateController();
  kovo::CameraManager* Manager() const;
  CameraDirector* Director() const;
  int64_t RollTimerMs() const;
  void StepNitro(const ChaseCarState& state);
  void StepRoll(const ChaseCarState& state, int32_t ms);

  Params params_;
  ChaseCameraCar* car_ = nullptr;
  std::unique_ptr<CarCameraCtrl> controller_;
  CameraDirector* director_ = nullptr;
  kovo::CameraManager* manager_ = nullptr;
  kovo::CameraManager* listenedManager_ = nullptr;
  bool ownControllerCurrent_ = false;
  bool complete_ = false;
  bool active_ = false;
  float lastShake_ = 0.0f;
  kovo::SmoothedFloat distance_{10.0f, 1000};
  kovo::SmoothedFloat height_{3.0f, 1000};
  kovo::SmoothedFloat vibrationDelta_{0.0f, 1000};
  kovo::SmoothedFloat nitroFov_{0.0f, 500};
  int32_t nitroFovFallMs_ = kNitroFovFallMs;
  kovo::SmoothedFloat draftingFov_{0.0f, 0};
  kovo::SmoothedFloat lean_{0.0f, 2000};
  kovo::SmoothedFloat roll_{0.0f, 300};
  kovo::SmoothedFloat yawDelay_{0.0f, 1000};
  kovo::SmoothedFloat lowSpeedDistance_{0.0f, kLowSpeedBlendMs};
  kovo::SmoothedFloat lowSpeedHeight_{0.0f, kLowSpeedBlendMs};
  kovo::SmoothedFloat heightOffset_{0.0f, 1000};
  kovo::SmoothedFloat driftSide_{0.0f, 1000};
  kovo::SmoothedFloat jumpDistance_{0.0f, 0};
  float jumpRate_ = 0.0f;
  float jumpValue_ = 0.0f;
  float airTime_ = 0.0f;
  int64_t rollTimerStart_ = 0;
  int64_t airTimerStart_ = 0;
  int32_t lastNitroLevel_ = 0;
  bool snap_ = true;
  float vibrationIntensity_ = 0.0f;
  kovo::CameraNoise vibration_{1.2f, 0.03f, 0.005f};
};

class CameraCarEntity : public CameraEntity {
 public:
  KOVO_TYPE(CameraCarEntity, CameraEntity)

  static constexpr int32_t kModeCount = 3;
  // The blend times read from records are clamped to this many milliseconds.
  static constexpr int32_t kMaxBlendMs = 2147483647;

  // Hands itself to the current director, which forgets it when it dies.
  explicit CameraCarEntity(const orlet::RecordClass* recordClass);
  ~CameraCarEntity() override;
  CameraCarEntity* CastTo(kovo::TypeId id) override { return IsKindOf(id) ? this : nullptr; }

  void Start() override;
  // The current mode's controller, null when that mode has no set-up or none was built.
  kovo::CameraController* GetController() override;

  // Modes outside 0 to 2 are refused (false).
  bool SetMode(int32_t mode);
  int32_t GetMode() const { return mode_; }
  CameraCarDef* GetCurrentDef() const { return GetDef(mode_); }
  // Null outside 0 to 2.
  CameraCarDef* GetDef(int32_t mode) const;
  float GetLaneSwitchDelay() const { return laneSwitchDelay_; }
  // LaneSwitchDelay in whole milliseconds, clamped to [0, kMaxBlendMs], NaN as 0.
  int32_t GetLaneSwitchDelayMs() const;
  void SetTarget(ChaseCameraCar* car);

  // Tests build the set-ups themselves.
  void SetDef(int32_t mode, CameraCarDef* def);
  void SetLaneSwitchDelay(float seconds) { laneSwitchDelay_ = seconds; }

 private:
  std::array<CameraCarDef*, kModeCount> defs_{};
  int32_t mode_ = 0;
  float laneSwitchDelay_ = 0.0f;
};
