#pragma once

// The traffic car as the level's entity list sees it: a spawned entity on a lane of a chunk
// that can be blasted. The traffic code completes this class with its driving and collisions.

#include <cstdint>

#include "engine/core/math.h"
#include "game/level/game_entity.h"

class TrafficCar : public GameEntity {
 public:
  KOVO_TYPE(TrafficCar, GameEntity)

  explicit TrafficCar(const orlet::RecordClass* recordClass) : GameEntity(recordClass) {}

  int32_t GetLane() const { return lane_; }
  void SetLane(int32_t lane) { lane_ = lane; }
  int32_t GetChunkIndex() const { return chunkIndex_; }
  void SetChunkIndex(int32_t chunk) { chunkIndex_ = chunk; }

  // A blast at position: cars near enough crash.
  virtual void ApplyBlast(const kovo::math::Vec3& position, bool flag) {
    (void)position;
    (void)flag;
  }

 private:
  int32_t lane_ = 0;
  int32_t chunkIndex_ = 0;
};
