#pragma once

// The plain camera entities a level places, each building its controller from its record:
// "CameraCinematic" (a model file's camera on a deco), "CameraDirect" (the entity's own pose),
// "CameraFixed" and "CameraFollow" (with pull-in), "CameraStatic" (standing, looking at a
// target). Record angles are degrees (stored as radians); the keys are read in a fixed chain
// that stops at the first missing required key, leaving the entity without a controller. A
// field of view of 0 degrees or of 180 or more builds none either (one log line).

#include <memory>

#include "engine/ext/camera_controller.h"
#include "engine/ext/orbit_cameras.h"
#include "game/level/camera_entity.h"
#include "game/level/camera_pull_in.h"

class Deco;

// The field of view read from a record: false (logged with the entity's name) when it is not
// above 0 and below 180 degrees.
bool CheckRecordFov(const GameEntity& entity, float radians);
// "FocusTarget" resolved to a camera target: null when absent or not a target.
kovo::CameraTarget* ResolveFocusTarget(const GameEntity& entity);

class CameraCinematicEntity : public CameraEntity {
 public:
  KOVO_TYPE(CameraCinematicEntity, CameraEntity)

  explicit CameraCinematicEntity(const orlet::RecordClass* recordClass) : CameraEntity(recordClass) {}
  ~CameraCinematicEntity() override;

  void Start() override;
  kovo::CameraController* GetController() override { return controller_.get(); }
  virtual void SetCameraTransform(const kovo::math::Vec3& position, const kovo::math::Quaternion& rotation);
  // Tests and the director's fixtures bind a camera themselves.
  void SetController(std::unique_ptr<kovo::CinematicCamera> controller);

 private:
  std::unique_ptr<kovo::CinematicCamera> controller_;
};

class CameraDirectEntity : public CameraEntity {
 public:
  KOVO_TYPE(CameraDirectEntity, CameraEntity)

  explicit CameraDirectEntity(const orlet::RecordClass* recordClass);
  ~CameraDirectEntity() override;

  void Init() override;
  void Update() override;
  // The controller follows the entity at once when it is moved.
  void OnTransformChanged(int32_t what) override;
  kovo::CameraController* GetController() override { return controller_.get(); }

 private:
  void PlaceController();

  std::unique_ptr<kovo::DirectCamera> controller_;
};

class CameraFixedEntity : public CameraEntity {
 public:
  KOVO_TYPE(CameraFixedEntity, CameraEntity)

  explicit CameraFixedEntity(const orlet::RecordClass* recordClass) : CameraEntity(recordClass) {}
  ~CameraFixedEntity() override;

  void Start() override;
  kovo::CameraController* GetController() override { return controller_.get(); }
  FixedCameraEx* GetFixed() const { return controller_.get(); }
  uint32_t GetRotationDelay() const { return rotationDelay_; }

 private:
  std::unique_ptr<FixedCameraEx> controller_;
  uint32_t rotationDelay_ = 0;
};

class CameraFollowEntity : public CameraEntity {
 public:
  KOVO_TYPE(CameraFollowEntity, CameraEntity)

  explicit CameraFollowEntity(const orlet::RecordClass* recordClass) : CameraEntity(recordClass) {}
  ~CameraFollowEntity() override;

  void Start() override;
  kovo::CameraController* GetController() override { return controller_.get(); }
  FollowCameraEx* GetFollow() const { return controller_.get(); }

 private:
  std::unique_ptr<FollowCameraEx> controller_;
};

class CameraStaticEntity : public CameraEntity {
 public:
  KOVO_TYPE(CameraStaticEntity, CameraEntity)

  explicit CameraStaticEntity(const orlet::RecordClass* recordClass);
  ~CameraStaticEntity() override;

  void Start() override;
  void Update() override;
  kovo::CameraController* GetController() override { return controller_.get(); }
  kovo::StaticCamera* GetStatic() const { return controller_.get(); }

 private:
  std::unique_ptr<kovo::StaticCamera> controller_;
};

// Adds the camera entity type keys to a factory's key table (see entity_factory.cpp).
GameEntity* CreateCameraEntity(const kovo::String& key, const orlet::RecordClass* recordClass);
