#pragma once

// What the cameras ask of the car they follow: one call gives every quantity the chase camera
// turns into distance, height, field of view, lean, roll, vibration and shakes, another the
// target the controllers follow. The car entity implements it; tests script it frame by frame.

#include <cstdint>

#include "engine/core/math.h"

namespace kovo {
class CameraTarget;
}

// The car's state as the cameras read it in one frame. Speeds in km/h.
struct ChaseCarState {
  float currentTopSpeed = 0.0f;  // the speed the car is allowed at the moment
  float maxSpeed = 0.0f;         // the car's maximum speed
  float signedSpeed = 0.0f;      // negative while reversing
  float physicsTopSpeed = 0.0f;  // top speed of the car's physics model
  float steering = 0.0f;
  float laneChangeAmount = 0.0f;  // lane-change progress times +1 or -1 by its direction
  float driftAmount = 0.0f;       // drift direction times strength
  float slideValue = 0.0f;
  bool drifting = false;
  bool inAir = false;  // no wheel touches the ground
  bool wrecked = false;
  bool allWheelsOnGround = true;
  bool drafting = false;
  int32_t nitroLevel = 0;  // 0 to 3
  float nitroBlend = 0.0f;
  kovo::math::Quaternion rotation;
  int32_t landingState = 0;  // 0 in normal driving
  bool justLanded = false;   // true on the frame the car lands
  kovo::math::Vec3 linearVelocity;
  bool crashTimerRunning = false;
  float verticalPhysicsValue = 0.0f;
  float verticalPushValue = 0.0f;
  bool activeDriving = true;
  int32_t motionState = 0;  // the stunt type, 0 when none
  // From the car's definition.
  float additionalCameraDistance = 0.0f;
  float additionalCameraHeight = 0.0f;
};

class ChaseCameraCar {
 public:
  virtual ~ChaseCameraCar() = default;
  virtual ChaseCarState GetChaseState() const = 0;
  // What camera controllers follow and look at; never null.
  virtual kovo::CameraTarget* GetCameraTarget() = 0;
};
