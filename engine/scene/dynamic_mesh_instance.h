#pragma once

// The mesh instance of a skinned mesh: each sub-mesh follows its bone nodes. The instance keeps a
// palette of the bones' world matrices and draws from its own dynamic copy of the sub-mesh's
// geometry; a skin task attached to the render job recomputes the copy's vertices on the drawing
// thread just before the draw, and only when a bone moved since the copy was last skinned. The
// "Disable Skinning" debug switch freezes the skinned shapes.

#include <cstdint>
#include <vector>

#include "engine/core/task_manager.h"
#include "engine/scene/mesh_instance.h"

namespace kovo::scene {

class DynamicMeshInstance;

// Skins one sub-mesh of its owner into the target geometry. The driver may hold it queued past
// its owner's life: the owner clears itself on destruction and Run then does nothing.
class SkinTask : public Task {
 public:
  SkinTask(DynamicMeshInstance* owner, uint32_t subMesh) : owner(owner), subMesh(subMesh) {}
  int Run() override;

  DynamicMeshInstance* owner;
  video::GeometryPtr target;
  uint32_t subMesh;
  uint32_t stamp = 0;
};

class DynamicMeshInstance : public MeshInstance {
 public:
  struct SkinData {
    SkinnedCopy* copy = nullptr;
    std::vector<Node*> boneNodes;
    std::vector<math::Matrix4> palette;
    uint32_t skinStamp = 0;
    uint32_t vertexCount = 0;
    bool jobCreated = false;
    boost::shared_ptr<SkinTask> task;
  };

  DynamicMeshInstance(MeshSlot* slot, const std::shared_ptr<Mesh>& mesh);
  ~DynamicMeshInstance() override;

  void Render() override;
  void GetLocalBox(math::Vec3 out[2]) const override;
  void GetWorldBox(math::Vec3 out[2]) const override;
  void UpdateBounds() override;
  void CreateJob(size_t index) override;
  void ReleaseJob(size_t index) override;
  void RefreshJob(size_t index) override;

  // Skins sub-mesh i for the bone stamp into the target geometry (the skin task's work).
  void RunSkin(uint32_t index, uint32_t stamp, const video::GeometryPtr& target);
  // The sum of the bone nodes' world stamps of sub-mesh i.
  uint32_t BoneStamp(size_t index) const;
  const SkinData& GetSkinData(size_t index) const { return skin_[index]; }

  // The "Disable Skinning" switch.
  static bool IsSkinningDisabled();
  static void SetSkinningDisabled(bool disabled);

 private:
  std::vector<SkinData> skin_;
};

}  // namespace kovo::scene
