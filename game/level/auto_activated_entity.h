#pragma once

// The base of the entities the level switches on and off by their apparent size on screen. The
// level's auto-activation pass keeps the countdown and class here and calls ClassifyActivation
// and ApplyActivationClass; the derived class says how large it is (UpdateActivationRadius).

#include <cstdint>

#include "game/level/game_entity.h"

// The screen-size classes: near, middle, far, out of range.
enum ActivationClass : uint32_t {
  kActivationNear = 0,
  kActivationMiddle = 1,
  kActivationFar = 2,
  kActivationOut = 3,
};

// The screen sizes above which an entity is of class 0, 1 and 2.
inline constexpr float kActivationThresholds[3] = {0.01f, 0.0004f, 0.0001f};

// The class of a bounding sphere of radius at distance from a camera of vertical field of view
// fov (radians): its screen size r^2 / (tan^2(fov / 2) d^2) against the thresholds. A camera at
// the centre (distance 0) and a size that is not a number are near: the camera is inside.
uint32_t ClassifyActivation(float radius, float distance, float fov);

// What a class switches on an entity.
struct ActivationSwitches {
  bool visible = false;
  bool wantsRender = false;
  bool active = false;  // enabled and wants-update
};
// Class 1 is active only inside the camera frustum.
ActivationSwitches GetActivationSwitches(uint32_t activationClass, bool insideFrustum);

class AutoActivatedEntity : public GameEntity {
 public:
  KOVO_TYPE(AutoActivatedEntity, GameEntity)

  explicit AutoActivatedEntity(const orlet::RecordClass* recordClass);
  // Takes the entity off the current level's auto-activated list.
  ~AutoActivatedEntity() override;

  // Called when the level takes the entity off its auto-activated list (RemoveAutoActivated).
  virtual void OnRemovedFromLevel() {}
  // A hook of the breakables.
  virtual void OnActivationHook(int32_t value) { (void)value; }
  // Sets the activation radius from the entity's extent.
  virtual void UpdateActivationRadius() = 0;

  int32_t GetCheckCountdown() const { return checkCountdown_; }
  void SetCheckCountdown(int32_t frames) { checkCountdown_ = frames; }
  float GetActivationRadius() const { return activationRadius_; }
  uint32_t GetActivationClass() const { return activationClass_; }
  void SetActivationClass(uint32_t activationClass) { activationClass_ = activationClass; }

  // Stores the class and switches visibility, wants-render, wants-update and enabled by it.
  void ApplyActivationClass(uint32_t activationClass, bool insideFrustum);

 protected:
  void SetActivationRadius(float radius) { activationRadius_ = radius; }

 private:
  int32_t checkCountdown_ = 0;
  float activationRadius_ = 0.0f;
  uint32_t activationClass_ = 0;
};
