#pragma once

// One drivable line through a track chunk: the authored points of a shared lane definition,
// sampled once per (definition, lane slot, chunk shape) into a path relative to the chunk
// origin that every chunk of that kind shares, with the lane's logic segments (where it is open,
// closed, or open to the player only). Cars project onto it and measure distances along it.
//
// A lane without a path (no or unresolved definition, no points) answers no query: Project
// finds nothing, distances are 0, segments null and the player is refused.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "game/level/game_entity.h"

namespace kovo::ext {
class SplinePath;
}  // namespace kovo::ext

class ChunkLaneLogicSegment;

// The shared definition of lanes: data only, read by the lanes.
class ChunkLaneDef : public GameEntity {
 public:
  explicit ChunkLaneDef(const orlet::RecordClass* recordClass) : GameEntity(recordClass) {}
};

class ChunkLane : public GameEntity {
 public:
  // The sampled path of a (definition, slot, shape), shared by the lanes that use it: the path
  // and the sampled, origin-relative points and rotations it was built from.
  struct SharedPath;

  explicit ChunkLane(const orlet::RecordClass* recordClass);
  ~ChunkLane() override;

  void Start() override;

  // Builds or fetches the lane's path for a chunk at origin (once per lane).
  void BuildPath(const kovo::math::Vec3& origin, int32_t laneSlot, uint32_t chunkShape);
  // Samples the points with S samples between two authored ones and subtracts origin.
  void Resample(uint32_t samples, float tension, float bias, const kovo::math::Vec3& origin);
  // Moves the points from the last origin (or oldOrigin before any path) to newOrigin and
  // builds a path of the lane's own.
  void Rebase(const kovo::math::Vec3& oldOrigin, const kovo::math::Vec3& newOrigin);

  kovo::ext::SplinePath* GetPath() const;
  bool HasPath() const { return GetPath() != nullptr; }
  // Distance from the path's start to (segment, t), both clamped to the path; 0 without a path.
  float GetDistanceAt(int32_t segment, float t) const;
  // The first listed segment with Begin <= distance <= End, or null.
  ChunkLaneLogicSegment* FindLogicSegment(float distance) const;
  ChunkLaneLogicSegment* FindLogicSegmentAt(int32_t segment, float t) const;
  // Projects a chunk-relative position; false (outputs untouched) without a path. On a stretch
  // that is closed but open to the player the point moves to the stretch's nearer end.
  bool Project(const kovo::math::Vec3& position, int32_t* segment, float* t, float* distance) const;
  // Whether the player may be at a world position on this lane.
  bool IsAvailableForPlayer(const kovo::math::Vec3& worldPosition) const;

  // Forgets every cached path; paths still used live on with their lanes. The level calls it
  // when it goes.
  static void ClearPathCache();
  static size_t GetPathCacheSize();

  const std::vector<kovo::math::Vec3>& GetPoints() const { return points_; }
  const std::vector<kovo::math::Quaternion>& GetRotations() const { return rotations_; }
  const std::vector<ChunkLaneLogicSegment*>& GetLogicSegments() const { return segments_; }
  orlet::DataEntity* GetLaneDef() const { return laneDef_; }
  uint32_t GetSampleCount() const { return sampleCount_; }
  uint8_t GetInterpolation() const { return interpolation_; }
  float GetPathWidth() const { return pathWidth_; }
  bool IsBuilt() const { return built_; }
  bool TrafficGoesToNextChunk() const { return trafficGoesToNextChunk_; }
  int32_t GetLaneSlot() const { return laneSlot_; }
  void SetLaneSlot(int32_t slot) { laneSlot_ = slot; }

 private:
  std::vector<kovo::math::Vec3> points_;
  std::vector<kovo::math::Quaternion> rotations_;
  std::vector<float> values_;
  std::shared_ptr<SharedPath> shared_;
  std::unique_ptr<kovo::ext::SplinePath> own_;
  float pathWidth_ = 1.0f;
  float tension_ = 0.0f;
  float bias_ = 0.0f;
  uint32_t sampleCount_ = 0;
  bool built_ = false;
  uint8_t interpolation_ = 0;
  std::vector<ChunkLaneLogicSegment*> segments_;
  orlet::DataEntity* laneDef_ = nullptr;
  kovo::math::Vec3 lastOrigin_;
  bool trafficGoesToNextChunk_ = true;
  int32_t laneSlot_ = 0;
};
