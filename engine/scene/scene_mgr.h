#pragma once

// Collects, frame by frame, what is drawn under each render tag, culls it against the camera and
// submits what survives. Lists and the occluder list are emptied by rendering, so the game adds
// everything again each frame. The most recently constructed or rendering manager is the current
// one: models read its camera for their level of detail and mesh instances cull through it.

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "engine/core/interned_string.h"
#include "engine/core/math.h"
#include "engine/core/stat_server.h"

namespace kovo::scene {

class Camera;
class Renderable;

// A box that hides what lies wholly behind it, seen from the camera of the last Update.
class BoxOccluder {
 public:
  static constexpr uint32_t kMaxPlanes = 9;
  struct Plane {
    math::Vec3 normal;
    float distance = 0.0f;
  };

  explicit BoxOccluder(const math::Vec3& size = math::Vec3(1.0f, 1.0f, 1.0f)) : size_(size) {}
  virtual ~BoxOccluder() = default;

  virtual const String& GetName() const;
  // Rebuilds the planes for the camera's position; a camera inside the box's slabs leaves the
  // occluder without planes.
  virtual void Update(Camera* camera);
  // 1 when the sphere lies wholly behind every plane; an occluder without planes hides nothing.
  virtual int32_t IsOccluded(const math::Vec3& centre, float radius) const;
  virtual void GetBoundingSphere(math::Vec3* centre, float* radius) const;

  void SetTransform(const math::Vec3& position, const math::Quaternion& rotation);
  uint32_t GetPlaneCount() const { return planeCount_; }
  const Plane& GetPlane(uint32_t index) const { return planes_[index]; }
  const math::Vec3& GetPosition() const { return position_; }

 private:
  math::Vec3 position_;
  math::Quaternion rotation_;
  math::Vec3 size_;
  uint32_t planeCount_ = 0;
  Plane planes_[kMaxPlanes];
};

class SceneMgr {
 public:
  static constexpr int32_t kTagCount = 32;
  static constexpr uint32_t kCullFrustum = 0x01;
  static constexpr uint32_t kCullDistance = 0x02;
  static constexpr uint32_t kCullScreenSize = 0x04;
  static constexpr uint32_t kCullOcclusion = 0x08;

  SceneMgr();
  virtual ~SceneMgr();
  SceneMgr(const SceneMgr&) = delete;
  SceneMgr& operator=(const SceneMgr&) = delete;

  // The current scene manager, or null.
  static SceneMgr* GetCurrent();

  virtual void Add(Renderable* renderable) { AddToTag(0, renderable); }
  virtual void Remove(Renderable* renderable) { RemoveFromTag(0, renderable); }
  // A model goes in only when its materials carry the tag; tags of 32 and above are refused.
  virtual void AddToTag(int32_t tag, Renderable* renderable);
  virtual void RemoveFromTag(int32_t tag, Renderable* renderable);
  virtual void AddToTag(const String& tagName, Renderable* renderable);
  virtual void RemoveFromTag(const String& tagName, Renderable* renderable);
  virtual void AddToAllTags(Renderable* renderable);
  virtual void RemoveFromAllTags(Renderable* renderable);
  virtual size_t GetCount(int32_t tag) const;
  virtual Renderable* Get(int32_t tag, size_t index) const;
  virtual void AddOccluder(BoxOccluder* occluder);
  virtual void RemoveOccluder(BoxOccluder* occluder);
  virtual size_t GetOccluderCount() const { return occluders_.size(); }
  virtual BoxOccluder* GetOccluder(size_t index) const { return index < occluders_.size() ? occluders_[index] : nullptr; }
  virtual void SetCullCamera(Camera* camera) { cullCamera_ = camera; }
  virtual Camera* GetCullCamera() const { return cullCamera_ != nullptr ? cullCamera_ : camera_; }
  virtual void SetCamera(Camera* camera) { camera_ = camera; }
  Camera* GetCamera() const { return camera_; }
  virtual void Render() { Render(0); }
  virtual void Render(int32_t tag);
  virtual void Render(const String& tagName);
  virtual void Clear(int32_t tag);
  virtual void Clear(const String& tagName);
  virtual void ClearAll();

  void SetDistanceCulling(float maxRadius, float distance);
  void SetMinScreenSize(float pixels);
  void SetOcclusionCulling(bool on);
  bool IsOcclusionCulling() const { return (cullFlags_ & kCullOcclusion) != 0; }
  void SetCullFlags(uint32_t flags) { cullFlags_ = flags; }
  uint32_t GetCullFlags() const { return cullFlags_; }
  float GetCullMaxRadius() const { return cullMaxRadius_; }
  float GetCullDistance() const { return cullDistance_; }
  float GetMinScreenSize() const { return minScreenSize_; }
  bool IsRendering() const { return rendering_; }

  // 1 when the renderable is not to be drawn.
  int32_t Cull(Renderable* renderable);
  int32_t IsCulledByDistance(float radius, float gap);
  int32_t IsCulledByScreenSize(float radius, float distance, float* size = nullptr);
  int32_t IsOccluded(const math::Vec3& centre, float radius);
  void SortOccluders();
  // The debug tint of a level (0 to 4), or -1.
  static int32_t GetLodColor(int32_t level);

  StatPage& GetStatPage() { return statPage_; }

 private:
  bool IsValidTag(int32_t tag, const char* operation);
  void WriteRows(int32_t tag);
  void TakeCameraFactors();

  bool rendering_ = false;
  std::vector<Renderable*> renderLists_[kTagCount];
  std::vector<BoxOccluder*> occluders_;
  Camera* camera_ = nullptr;
  Camera* cullCamera_ = nullptr;
  float viewportHeight_ = 1.0f;
  float tanHalfFov_ = 1.0f;
  uint32_t cullFlags_ = kCullFrustum | kCullDistance | kCullScreenSize;
  float cullDistance_ = 999999.0f;
  float cullMaxRadius_ = 0.0f;
  float minScreenSize_ = 3.0f;
  StatPage statPage_;
  std::unordered_set<uint32_t> hiddenKeys_;
  bool badTagReported_ = false;
};

}  // namespace kovo::scene
