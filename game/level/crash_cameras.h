#pragma once

// The crash camera set: when the focused car crashes the level shows it from one of seven
// roadside shots around the car, picked at random among those with a clear view, in the
// director's slot 1 above the gameplay camera. And the free camera, an orbiting debug camera
// nothing in the game enables.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/ext/camera_controller.h"
#include "engine/ext/orbit_cameras.h"
#include "engine/scene/camera.h"

namespace kovo {
class CameraManager;
}
namespace kovo::physics {
class PhysicsWorld;
}

class CameraDirector;
class GameEntity;

// A level entity seen as what cameras look at: its position and rotation.
class EntityCameraTarget : public kovo::CameraTarget {
 public:
  void SetEntity(GameEntity* entity) { entity_ = entity; }
  GameEntity* GetEntity() const { return entity_; }
  kovo::math::Vec3 GetTargetPosition() const override;
  kovo::math::Quaternion GetTargetRotation() const override;
  kovo::math::Quaternion GetTargetHeading() const override { return GetTargetRotation(); }
  float GetTargetSize() const override { return 1.0f; }

 private:
  GameEntity* entity_ = nullptr;
};

// The game's random draws; tests script them.
using RandomDraw = std::function<uint32_t()>;

class StaticCrashCamera {
 public:
  static constexpr float kMaxDistance = 35.0f;
  static constexpr float kGroundProbe = 20.0f;
  static constexpr float kMinHeight = 2.0f;

  // offset: (side, forward, up) from the car before the side turn.
  StaticCrashCamera(const kovo::math::Vec3& offset, int32_t zoomSpeedMs, float fov, float zoomIn);
  virtual ~StaticCrashCamera() = default;

  kovo::CameraController* GetController() { return &controller_; }
  // Places the shot on a random side of car and aims it; false (and not aimed) when the camera
  // manager has no active controller to take the field of view from.
  virtual bool Prepare(GameEntity* car, const kovo::math::Vec3& targetOffset, bool relative,
                       const RandomDraw& draw, kovo::CameraManager* manager);
  // The car within reach, nothing between it and the shot, ground at least 2 units below.
  virtual bool IsViewClear(kovo::physics::PhysicsWorld* world) const;
  // Forgets the car (it left the focus or was destroyed).
  void DropCar();

  const kovo::math::Vec3& GetPreparedPosition() const { return position_; }
  const kovo::math::Vec3& GetOffset() const { return offset_; }
  GameEntity* GetCar() const { return target_.GetEntity(); }
  // The side angle of the last Prepare: +pi/2 or -pi/2.
  float GetSideAngle() const { return side_; }

 private:
  kovo::StaticCamera controller_;
  EntityCameraTarget target_;
  float fov_;
  kovo::math::Vec3 offset_;
  // What every shot hands its camera when prepared: zoom in relative to the car, no vibration,
  // and a fresh look at the car.
  bool relative_ = true;
  int32_t lookMode_ = 1;
  int32_t vibrationMode_ = 0;
  float vibrationIntensity_ = 0.0f;
  kovo::math::Vec3 position_;
  float side_ = 0.0f;
};

class CrashCameraSet {
 public:
  static constexpr int32_t kShotCount = 7;

  // director and manager not owned; world null: the current level's; draw null: GameRandom.
  CrashCameraSet(CameraDirector* director, kovo::CameraManager* manager, RandomDraw draw = nullptr);
  ~CrashCameraSet();

  // 1 shows a shot (once per change of mode), anything else switches the crash camera off.
  void SetMode(int32_t mode);
  int32_t GetMode() const { return mode_; }
  // A running crash camera is switched off and every shot forgets the old car.
  void OnFocusedCarChanged(GameEntity* car);
  // A random shot with a clear view of the focused car, other than exclude; null when none.
  StaticCrashCamera* PickShot(StaticCrashCamera* exclude = nullptr);

  StaticCrashCamera* GetChosen() const { return chosen_; }
  StaticCrashCamera* GetShot(int32_t index) const { return shots_[static_cast<size_t>(index)].get(); }
  void SetWorld(kovo::physics::PhysicsWorld* world) { world_ = world; }

 private:
  kovo::physics::PhysicsWorld* World() const;

  CameraDirector* director_;
  kovo::CameraManager* manager_;
  RandomDraw draw_;
  kovo::physics::PhysicsWorld* world_ = nullptr;
  int32_t mode_ = 0;
  StaticCrashCamera* chosen_ = nullptr;
  std::vector<std::unique_ptr<StaticCrashCamera>> shots_;
  GameEntity* car_ = nullptr;
};

// The orbiting debug camera: yaw, pitch and zoom from three inputs around the focused car, or
// a direct camera; it drives its own scene camera.
class FreeCamera {
 public:
  static constexpr float kMinZoom = 1.0f;

  FreeCamera();

  bool IsEnabled() const { return enabled_; }
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  // 0 orbit, 1 direct.
  void SetMode(int32_t mode) { mode_ = mode; }
  // Each input is negative, zero or positive.
  void SetInputs(float yaw, float pitch, float zoom) {
    yawInput_ = yaw;
    pitchInput_ = pitch;
    zoomInput_ = zoom;
  }
  void Update(uint32_t elapsedMs);
  void OnFocusedCarChanged(GameEntity* car) { target_.SetEntity(car); }

  float GetYaw() const { return yaw_; }
  float GetPitch() const { return pitch_; }
  float GetZoom() const { return zoom_; }
  const kovo::scene::Camera& GetCamera() const { return camera_; }

 private:
  bool enabled_ = false;
  int32_t mode_ = 0;
  float yaw_ = 0.0f;
  float pitch_ = 0.0f;
  float zoom_ = 10.0f;
  float yawInput_ = 0.0f, pitchInput_ = 0.0f, zoomInput_ = 0.0f;
  bool keepRelative_ = false;
  EntityCameraTarget target_;
  kovo::FixedCamera orbit_;
  kovo::DirectCamera direct_;
  kovo::scene::Camera camera_;
};
