#pragma once

// Mesh slots and mesh instances: a slot belongs to one mesh-carrying node of a model instance and
// holds up to six meshes of it (one per level code), with the instance to draw at each of the
// levels 1 to 5. An instance keeps its mesh's world bounds, culls itself a second time inside its
// model and keeps one render job per sub-mesh across frames, rebuilt when the sub-mesh's data
// generation moves.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/mesh.h"
#include "engine/video/render_job.h"

namespace kovo::video {
class Material;
}

namespace kovo::scene {

class Model;
class Node;
class MeshSlot;
struct MeshSlotRecord;

class MeshInstance {
 public:
  struct SubMeshState {
    uint8_t enabled = 1;
    math::Vec3 centre;
    video::Material* material = nullptr;
    video::RenderJob job;
    uint32_t dataGeneration = 0;
    uint32_t lastUsedFrame = 0;
  };

  MeshInstance(MeshSlot* slot, const std::shared_ptr<Mesh>& mesh);
  virtual ~MeshInstance();
  MeshInstance(const MeshInstance&) = delete;
  MeshInstance& operator=(const MeshInstance&) = delete;

  virtual void Render();
  // Minimum then maximum corner.
  virtual void GetLocalBox(math::Vec3 out[2]) const;
  virtual void GetWorldBox(math::Vec3 out[2]) const;
  virtual void UpdateBounds();
  virtual void CreateJob(size_t index);
  virtual void ReleaseJob(size_t index);
  virtual void RefreshJob(size_t index);

  void GetUpdatedWorldBox(math::Vec3 out[2]);
  video::RenderJob& TouchJob(size_t index);
  // True when the job has geometry and a drawable material.
  bool IsJobComplete(size_t index) const;

  MeshSlot* GetSlot() const { return slot_; }
  const std::shared_ptr<Mesh>& GetMesh() const { return mesh_; }
  size_t GetSubMeshCount() const { return subMeshes_.size(); }
  SubMeshState& GetSubMeshState(size_t index) { return subMeshes_[index]; }
  const math::Vec3& GetCentre() const { return centre_; }
  float GetRadius() const { return radius_; }

  uint8_t ready = 1;
  uint8_t cullResult = 0;

 protected:
  // The second culling inside the model; false when the instance is not to be drawn. The box
  // test follows an intersecting sphere only with testBox.
  bool CullInstance(bool testBox);
  // Fills and submits sub-mesh i.
  void SubmitSubMesh(size_t index);
  // Refreshes sub-mesh i's job and fills its per-draw values; null when it is not drawn in the
  // driver's current tags.
  video::RenderJob* PrepareSubMeshJob(size_t index);
  // Counts a submitted job in the model's statistics.
  void CountSubmitted(size_t index);
  Model* GetModel() const;
  Node* GetNode() const;

  MeshSlot* slot_;
  std::shared_ptr<Mesh> mesh_;
  uint32_t nodeStamp_ = 71;
  math::Vec3 boxMin_{-1.0f, -1.0f, -1.0f};
  math::Vec3 boxMax_{1.0f, 1.0f, 1.0f};
  float radius_ = 0.0f;
  math::Vec3 centre_;
  std::vector<SubMeshState> subMeshes_;
};

// The instance for a mesh: a skinned one for skinned meshes.
std::unique_ptr<MeshInstance> MakeMeshInstance(MeshSlot* slot, const std::shared_ptr<Mesh>& mesh);

class MeshSlot {
 public:
  static constexpr int kLevelCount = 6;  // level codes 0 to 5
  static constexpr int kMaxLevel = 5;

  explicit MeshSlot(Model* owner) : owner_(owner) {}
  ~MeshSlot();
  MeshSlot(const MeshSlot&) = delete;
  MeshSlot& operator=(const MeshSlot&) = delete;

  void Init(const MeshSlotRecord& record);
  // Fills instanceForLevel from the level instances and the base's level count.
  void BuildLodTable(uint32_t baseLevelCount);
  void Render();
  // The instance Render draws: the model's level with its bias, or null.
  MeshInstance* SelectInstance() const;
  // The instance drawn at a level (1 to 5), or null.
  MeshInstance* GetInstanceForLevel(int32_t level) const {
    return level >= 1 && level <= kMaxLevel ? instanceForLevel_[level] : nullptr;
  }
  MeshInstance* GetLevelInstance(int32_t code) const {
    return code >= 0 && code < kLevelCount ? levelInstances_[code].get() : nullptr;
  }
  Model* GetOwner() const { return owner_; }
  Node* GetNode() const { return node_; }
  uint16_t GetNodeIndex() const { return nodeIndex_; }
  uint16_t GetLevelCount() const { return levelCount_; }

  uint8_t visible = 1;
  uint8_t enabled = 1;

 private:
  Model* owner_;
  std::unique_ptr<MeshInstance> levelInstances_[kLevelCount];
  MeshInstance* instanceForLevel_[kLevelCount] = {};
  Node* node_ = nullptr;
  uint16_t nodeIndex_ = 0;
  uint16_t levelCount_ = 1;
};

}  // namespace kovo::scene
