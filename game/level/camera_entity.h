#pragma once

// The base of the camera entities a level places: each type reads its record and builds one
// camera controller, owned by the entity, which the director, scripts and menus put into the
// director's slots. An entity whose record did not allow a controller answers null.

#include "game/level/game_entity.h"

namespace kovo {
class CameraController;
}

class CameraEntity : public GameEntity {
 public:
  KOVO_TYPE(CameraEntity, GameEntity)

  // The update order of the camera entities that update: the level updates the highest first, so
  // they run after the cars and other entities of the frame and take their poses of this frame.
  static constexpr int32_t kUpdateOrder = -500;

  explicit CameraEntity(const orlet::RecordClass* recordClass) : GameEntity(recordClass) {}
  CameraEntity* CastTo(kovo::TypeId id) override { return IsKindOf(id) ? this : nullptr; }

  virtual kovo::CameraController* GetController() = 0;

 protected:
  // Takes controller out of the director's slots and the camera manager before its owner
  // deletes it (nothing when null).
  static void ReleaseController(kovo::CameraController* controller);
};
