#pragma once

// The spline jump: the car leaves its lane for an authored path placed in the level (a corkscrew
// or a loop), blending from the lane onto the path over the script's blend time, and lands where
// the path ends.

#include "engine/ext/transitions.h"
#include "game/race/stunt_base.h"

namespace kovo::ext {
class SplinePath;
}  // namespace kovo::ext

class StuntSpline : public FlyingStunt {
 public:
  KOVO_TYPE(StuntSpline, FlyingStunt)
  using FlyingStunt::FlyingStunt;

  // The landing keeps this share of the path's end velocity.
  static constexpr float kLandingVelocityShare = 0.6666667f;
  // Past the path's last segment the car lands once a wheel is this near the ground (metres).
  static constexpr float kLandingHeight = 1.0f;

  void Start(kovo::cars::StuntRecord& record) override;
  void Update(uint32_t dtMs, kovo::cars::StuntRecord& record) override;
  void End(kovo::cars::StuntRecord& record) override;
  int32_t GetType() const override { return kovo::cars::kStuntSpline; }

  int32_t GetSegment() const { return segment_; }
  float GetSegmentFraction() const { return segmentFraction_; }
  float GetBlend() const { return blend_.current; }
  const kovo::math::Vec3& GetEndVelocity() const { return endVelocity_; }

  // Moves (segment, fraction) distance metres on along the path, pass after pass, stopping when a
  // pass moves nothing or the path's end is reached; true at the end.
  static bool AdvanceAlong(kovo::ext::SplinePath& path, float distance, int32_t* segment, float* fraction);
  // The linear blend of a segment's end points, the segment clamped to the path.
  static kovo::math::Vec3 PointOn(const kovo::ext::SplinePath& path, int32_t segment, float fraction);

 private:
  kovo::ext::SplinePath* Path(const kovo::cars::StuntRecord& record) const;

  int32_t segment_ = 0;
  float segmentFraction_ = 0.0f;
  kovo::SmoothedFloat blend_{0.0f, 0};
  kovo::math::Vec3 endVelocity_;
  kovo::math::Vec3 lastPosition_;
};
