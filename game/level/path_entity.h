#pragma once

// A smooth path through placed points, with the points' rotations and widths, built into the
// engine's spline path that other code searches and walks; and the placed point with its width.

#include <cstdint>
#include <memory>
#include <vector>

#include "game/level/game_entity.h"

namespace kovo::ext {
class SplinePath;
}  // namespace kovo::ext

class PathPoint : public GameEntity {
 public:
  explicit PathPoint(const orlet::RecordClass* recordClass) : GameEntity(recordClass) {}

  // Reads "NodeWidth" only: a path point resolves no attachment of its own.
  void Init() override;
  // 0 or less: the width of the path.
  float GetNodeWidth() const { return nodeWidth_; }
  void SetNodeWidth(float width) { nodeWidth_ = width; }

 private:
  float nodeWidth_ = 0.0f;
};

class Path : public GameEntity {
 public:
  explicit Path(const orlet::RecordClass* recordClass);
  ~Path() override;

  // Builds (or rebuilds) the spline path from "Points"; without points there is none.
  void Init() override;
  // Paths run no timer and no sounds.
  void Update() override {}

  // Null until a build with at least one point.
  kovo::ext::SplinePath* GetSplinePath() const { return spline_.get(); }
  float GetPathWidth() const { return pathWidth_; }
  uint32_t GetNumSamples() const { return numSamples_; }
  float GetTension() const { return tension_; }
  float GetBias() const { return bias_; }
  // The widths handed to the spline path: empty when every point has the path's width.
  const std::vector<float>& GetBuiltWidths() const { return widths_; }
  // Objects owned by the path and destroyed with it.
  void Attach(std::unique_ptr<GameEntity> object) { attached_.push_back(std::move(object)); }

 private:
  float pathWidth_ = 0.0f;
  uint32_t numSamples_ = 0;
  uint32_t interpType_ = 0;
  float tension_ = 0.0f;
  float bias_ = 0.0f;
  std::vector<float> widths_;
  std::unique_ptr<kovo::ext::SplinePath> spline_;
  std::vector<std::unique_ptr<GameEntity>> attached_;
};
