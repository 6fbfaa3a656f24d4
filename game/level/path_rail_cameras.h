#pragma once

// Cameras that move along a line laid out in the level and keep looking at a target:
// PathCamera travels along a spline path at a share of the target's speed; RailCamera slides
// along a polyline of rail points so that it keeps a set distance from the target. And their
// entities, "CameraPath" and "CameraRail".

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/ext/camera_controller.h"
#include "engine/ext/spline_path.h"
#include "game/level/camera_entity.h"
#include "game/level/rail_camera_state.h"

class PathCamera : public kovo::CameraController {
 public:
  PathCamera(float speedPercent, float fov, kovo::CameraTarget* target, const kovo::math::Vec3& targetOffset);

  kovo::math::Vec3 GetPosition() const override { return position_; }
  kovo::math::Quaternion GetRotation() const override { return rotation_; }
  kovo::String GetName() const override;
  void Update(uint32_t elapsedMs) override;

  // Not owned.
  void SetPath(kovo::ext::SplinePath* path) { path_ = path; }
  kovo::ext::SplinePath* GetPath() const { return path_; }
  void SetTarget(kovo::CameraTarget* target) { target_ = target; }
  // Back to the construction field of view; the next update starts at the point nearest the
  // target (the camera manager calls it whenever it pushes the camera).
  void ResetFov() override;

  int32_t GetSegment() const { return segment_; }
  float GetParameter() const { return t_; }

 private:
  kovo::CameraTarget* target_;
  kovo::math::Vec3 targetOffset_;
  float speedPercent_;
  kovo::math::Vec3 position_;
  kovo::math::Quaternion rotation_;
  int32_t segment_ = 0;
  float t_ = 0.0f;
  bool restart_ = true;
  kovo::ext::SplinePath* path_ = nullptr;
};

class RailCamera : public kovo::CameraController {
 public:
  static constexpr uint32_t kModeCount = 4;
  // The byte size of a saved state.
  static constexpr uint32_t kStateSize = kRailCameraStateSize;

  struct Segment {
    float start = 0.0f;
    float length = 0.0f;
    kovo::math::Vec3 direction;
  };
  struct Plane {
    kovo::math::Vec3 normal;
    float offset = 0.0f;
  };

  // Consecutive equal points are dropped; mode is 0 to 3 (callers refuse others).
  RailCamera(const kovo::math::Vec3& position, float fov, kovo::CameraTarget* target,
             const kovo::math::Vec3& targetOffset, uint32_t mode, float distance, float width,
             const std::vector<kovo::math::Vec3>& points);

  kovo::math::Vec3 GetPosition() const override { return position_; }
  kovo::math::Quaternion GetRotation() const override { return rotation_; }
  kovo::String GetName() const override;
  void Update(uint32_t elapsedMs) override;
  void SaveState(kovo::stream::IStream& stream) const override;
  // Changes nothing unless the whole state was read and its segment lies in the table.
  void LoadState(kovo::stream::IStream& stream) override;

  void SetTarget(kovo::CameraTarget* target) { target_ = target; }
  // Moves every rail point (and the table) by delta.
  void Translate(const kovo::math::Vec3& delta);

  const std::vector<kovo::math::Vec3>& GetPoints() const { return points_; }
  const std::vector<Segment>& GetSegments() const { return segments_; }
  const std::vector<Plane>& GetPlanes() const { return planes_; }
  float GetTotalLength() const { return segments_.empty() ? 0.0f : segments_.back().start + segments_.back().length; }
  int32_t GetSegment() const { return segment_; }
  int32_t GetLastSide() const { return lastSide_; }
  const kovo::math::Vec3& GetRailPoint() const { return railPoint_; }
  float GetRailParameter() const { return parameter_.current; }

 private:
  struct Root {
    float r = 0.0f;
    bool valid = false;
    int32_t side = 2;
  };
  void BuildTable();
  kovo::math::Vec3 LookPoint() const;
  Root SegmentRoot(int32_t k, const kovo::math::Vec3& look) const;
  float RailParameter(const kovo::math::Vec3& look);
  kovo::math::Vec3 PointAt(float s, kovo::math::Vec3* direction) const;
  int32_t NearestSegment(const kovo::math::Vec3& look) const;

  kovo::math::Vec3 position_;
  kovo::math::Quaternion rotation_;
  kovo::CameraTarget* target_;
  kovo::math::Vec3 targetOffset_;
  uint32_t mode_;
  float distance_;
  float width_;
  std::vector<kovo::math::Vec3> points_;
  float distanceSquared_;
  std::vector<Segment> segments_;
  std::vector<Plane> planes_;
  kovo::SmoothedFloat parameter_;
  kovo::SmoothedFloat transitionTime_;
  kovo::math::Vec3 railPoint_;
  bool atStartSide_;
  int32_t segment_ = 0;
  int32_t lastSide_ = 0;
  bool firstUpdate_ = true;
};

// Limits of record values that build the path and rail cameras.
inline constexpr int32_t kMaxInterpolationType = 4;
inline constexpr uint64_t kMaxCameraPathSamples = uint64_t{1} << 20;

class CameraPathEntity : public CameraEntity {
 public:
  KOVO_TYPE(CameraPathEntity, CameraEntity)

  explicit CameraPathEntity(const orlet::RecordClass* recordClass) : CameraEntity(recordClass) {}
  ~CameraPathEntity() override;

  void Init() override;
  void Start() override;
  kovo::CameraController* GetController() override { return controller_.get(); }
  PathCamera* GetPathCamera() const { return controller_.get(); }
  // Moves the entity and the path's points with it (a rotation does not turn the points).
  void MoveTo(const kovo::math::Vec3& position);
  void MoveTo(const kovo::math::Vec3& position, const kovo::math::Quaternion& rotation);

 private:
  float fov_ = 0.0f;
  kovo::math::Vec3 focusOffset_;
  std::unique_ptr<kovo::ext::SplinePath> path_;
  std::unique_ptr<PathCamera> controller_;
  // What the spline was built from, to rebuild it when the entity moves.
  std::vector<kovo::math::Vec3> points_;
  std::vector<kovo::math::Quaternion> rotations_;
  float width_ = 0.0f;
  int32_t type_ = 0;
  uint32_t samples_ = 0;
  float tension_ = 0.0f, bias_ = 0.0f;
};

class CameraRailEntity : public CameraEntity {
 public:
  KOVO_TYPE(CameraRailEntity, CameraEntity)

  explicit CameraRailEntity(const orlet::RecordClass* recordClass) : CameraEntity(recordClass) {}
  ~CameraRailEntity() override;

  void Init() override;
  void Start() override;
  kovo::CameraController* GetController() override { return controller_.get(); }
  RailCamera* GetRailCamera() const { return controller_.get(); }
  void MoveTo(const kovo::math::Vec3& position);
  void MoveTo(const kovo::math::Vec3& position, const kovo::math::Quaternion& rotation);

 private:
  float fov_ = 0.0f;
  std::unique_ptr<RailCamera> controller_;
};

// The points of a point-list parameter ("PathPoints", "RailPoints"): each listed entity's
// position as an offset in owner's frame; entries that do not resolve are skipped.
void ReadCameraPoints(const GameEntity& owner, const char* key, std::vector<kovo::math::Vec3>* points,
                      std::vector<kovo::math::Quaternion>* rotations);
