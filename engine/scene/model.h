#pragma once

// One drawable instance of a loaded model file. The shared ModelBase is never changed; the
// instance owns what differs between copies: its nodes, its copies of the materials, its mesh
// slots with their level-of-detail instances, its cameras, and two animation players (nodes and
// material texture offsets). Cached results (tag mask, attribute sync, world matrices, bounds,
// sampling) are guarded by change counters.

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

#include "engine/core/interned_string.h"
#include "engine/core/math.h"
#include "engine/scene/camera.h"
#include "engine/scene/mesh_instance.h"
#include "engine/scene/model_base.h"
#include "engine/scene/node.h"
#include "engine/scene/renderable.h"
#include "engine/video/material.h"

namespace kovo::anim {
class Animation;
}

namespace kovo::scene {

class Model;

// Plays a range of frames (milliseconds) at a 16.16 fixed-point speed. The game reads and writes
// the members directly (rewinding, jumping, changing speed or looping).
class AnimationPlayer {
 public:
  static constexpr int32_t kUnitSpeed = 0x10000;

  AnimationPlayer(Model* owner, uint32_t secondary) : owner(owner), secondary(secondary) {}
  // Moves by elapsed milliseconds at the current speed; loops or stops at the end frame.
  void Advance(int32_t elapsedMs);
  // Loop count, end flag and frame back to the start; previous frame -1; playing.
  void Rewind();
  // Jumps to frame, brought into [startFrame, endFrame]; the old frame becomes the previous one.
  // The main player (secondary 0) refreshes its model's root motion without a reset. Nothing
  // happens when frame is the current one.
  void SetFrame(int32_t target);
  // The frame brought into [startFrame, endFrame] (a game may set it outside).
  int32_t ClampedFrame() const;

  Model* owner;
  uint32_t secondary;
  int32_t frame = 0;
  int32_t previousFrame = -1;
  int32_t totalFrames = 0;
  int32_t speed = kUnitSpeed;
  int32_t fraction = 0;
  int32_t startFrame = 0;
  int32_t endFrame = 0;
  int32_t loopCount = 0;
  uint8_t loop = 1;
  uint8_t reachedEnd = 0;
  uint8_t playing = 1;
};

class Model : public Renderable, public NodeTree {
 public:
  KOVO_TYPE(Model, Renderable)

  // animFlags bits.
  static constexpr uint8_t kBlendWorldSpace = 0x01;
  static constexpr uint8_t kBlendRotations = 0x02;
  static constexpr uint8_t kBlendPositions = 0x04;
  static constexpr uint8_t kCrossFade = 0x80;
  static constexpr int32_t kMaxLodLevel = 5;
  static constexpr float kLodHysteresis = 1.05f;

  struct NumberedNode {
    String stem;
    Node* node = nullptr;
    math::Vec3 initialPosition;
    math::Quaternion initialRotation;
    int32_t number = 0;
  };

  struct NodeAnimState {
    uint8_t animated = 0;
    uint8_t hasPositionKeys = 0;
    uint8_t hasScaleKeys = 0;
    math::Vec3 blendFromPosition;
    math::Quaternion blendFromRotation;
    std::unique_ptr<uint32_t[]> keyCache;
  };

  explicit Model(const std::shared_ptr<ModelBase>& base);
  ~Model() override;

  // Process-wide defaults (levels 1 to 4; others ignored) and this model's thresholds.
  static void SetDefaultLodThreshold(int32_t level, float value);
  static float GetDefaultLodThreshold(int32_t level);
  void SetLodThreshold(int32_t level, float value);
  float GetLodThreshold(int32_t level) const { return level >= 1 && level <= 4 ? lodThresholds_[level - 1] : 0.0f; }
  void SetLodBias(int32_t bias) { lodBias_ = bias; }
  int32_t GetLodBias() const { return lodBias_; }
  int32_t GetLodLevel() const { return lodLevel_; }
  void SetLodLevel(int32_t level) { lodLevel_ = level; }
  // The level with the bias applied, within 1 and the base's level count.
  int32_t GetBiasedLodLevel() const;
  void SetAutoLod(bool on) { autoLod_ = on; }

  const std::shared_ptr<ModelBase>& GetBase() const { return base_; }
  Node* GetNode(int32_t index) { return NodeTree::GetNode(index); }
  const Node* GetNodeConst(int32_t index) const { return NodeTree::GetNode(index); }
  int32_t FindNodeIndex(const String& name) const { return base_->FindNode(name); }
  Node* FindNode(const String& name) { return GetNode(FindNodeIndex(name)); }
  int32_t FindCameraIndex(const String& name) const { return base_->FindCamera(name); }
  Camera* GetCamera(size_t index) { return index < cameras_.size() ? cameras_[index].get() : nullptr; }
  size_t GetCameraCount() const { return cameras_.size(); }
  // The n-th numbered node (from 0) with that stem, and its index in the list.
  NumberedNode* FindNumberedNode(const String& stem, int32_t n, int32_t* index = nullptr);
  MeshSlot* FindMeshSlot(const String& name);
  size_t GetMeshSlotCount() const { return meshSlots_.size(); }
  MeshSlot* GetMeshSlot(size_t index) { return meshSlots_[index].get(); }

  size_t GetMaterialCount() const { return materials_.size(); }
  const video::Material& GetMaterial(size_t index) const { return materials_[index]; }
  video::Material* GetMaterialPtr(size_t index) { return &materials_[index]; }
  video::Material& GetMaterialForWrite(size_t index);
  void SetMaterial(size_t index, const video::Material& material);
  const MaterialRecord& GetMaterialRecord(size_t index) const { return base_->GetMaterials()[index]; }
  int32_t FindMaterialIndex(const String& name) const { return base_->FindMaterial(name); }
  video::Material* FindMaterial(const String& name);
  uint32_t GetMaterialTagMask();

  // Animation. SetAnimation fails, changing nothing, when no track drives a node other than the
  // root.
  bool SetAnimation(anim::Animation* animation, int16_t blendDuration);
  bool SetMaterialAnimation(anim::Animation* animation);
  anim::Animation* GetAnimation() const { return animation_; }
  void Update(int32_t elapsedMs);
  void ApplyAnimation(bool force);
  void ApplyMaterialAnimation(bool force);
  void UpdateMovementDummy(bool accumulate);
  AnimationPlayer* GetPlayer();
  AnimationPlayer* GetMaterialPlayer() const { return materialPlayer_.get(); }
  void SetPostSampleHook(std::function<void()> hook) { postSampleHook_ = std::move(hook); }
  const NodeAnimState* GetNodeState(size_t index) const {
    return index < nodeStates_.size() ? &nodeStates_[index] : nullptr;
  }
  float GetBlendFactor() const;

  uint8_t animFlags = 0x7F;
  uint32_t applyAtRender = 1;
  uint32_t movementDeltaMode = 1;
  math::Vec3 movementDelta;
  math::Vec3 movementTotal;
  uint16_t trianglesThisFrame = 0;
  uint16_t drawCallsThisFrame = 0;

  // Renderable.
  int32_t OnFrame() override;
  void PrepareRender() override;
  void Render() override;

  void SyncMaterialAttributes();
  void ResetSubMeshAttributes();
  void PreloadRenderJobs();
  // A change the running game makes to a material before drawing it (null: none).
  using MaterialVariant = void (*)(video::Material& material);
  // Submits the first triangle of each static sub-mesh of every level, its world collapsed to one
  // point so that nothing is drawn, for each draw not yet in seen (its geometry, technique and
  // material state), with the material as it is and as the variant changes it: the driver builds
  // its code for that draw state (program, render state, vertex layout, textures) before the
  // mesh is first seen. Answers the draws submitted.
  uint32_t SubmitWarmUpDraws(std::unordered_set<uint64_t>* seen, MaterialVariant variant);
  void ReleaseRenderJobs();
  void UpdateBounds();
  // Brings every world matrix up to date when a node moved since the last call.
  void UpdateWorldTransforms();
  bool HasInitialBox() const { return hasInitialBox_; }
  const math::Vec3& GetInitialBoxMin() const { return initialBoxMin_; }
  const math::Vec3& GetInitialBoxMax() const { return initialBoxMax_; }

 private:
  // The bindings of an animation, collected without touching the model.
  struct Binding {
    std::vector<uint32_t> nodes;
    std::vector<uint32_t> cameras;
  };
  // False when no track names a node or a camera.
  bool CollectBindings(anim::Animation* animation, Binding* binding) const;
  // Makes the bindings current: node states, un-keyed channels, the root-motion track.
  void CommitBindings(anim::Animation* animation, Binding&& binding);
  uint32_t BindMaterialAnimation(anim::Animation* animation);
  void EnsureNodeStates();
  void SnapshotBlendPose();
  void ResetKeyCaches();
  void SetCameraFovFromScale(Camera* camera, const math::Vec3& scale);
  void SelectLevel();

  std::shared_ptr<ModelBase> base_;
  std::vector<video::Material> materials_;
  uint32_t materialChangeCount_ = 5;
  uint32_t tagMaskStamp_ = 0;
  uint32_t attributeSyncStamp_ = 0;
  uint32_t tagMask_ = 0;
  std::vector<NumberedNode> numberedNodes_;
  float lodThresholds_[4];
  int32_t lodLevel_ = 1;
  int32_t lodBias_ = 0;
  std::vector<std::unique_ptr<MeshSlot>> meshSlots_;
  std::vector<std::unique_ptr<Camera>> cameras_;
  uint32_t worldStamp_ = 4123;
  uint32_t boundsStamp_ = 41;
  math::Vec3 initialBoxMin_{-1.0f, -1.0f, -1.0f};
  math::Vec3 initialBoxMax_{1.0f, 1.0f, 1.0f};
  bool hasInitialBox_ = false;
  bool autoLod_ = true;
  bool animatedSinceSet_ = false;
  std::unique_ptr<AnimationPlayer> player_;
  std::unique_ptr<AnimationPlayer> materialPlayer_;
  int32_t movementDummyTrack_ = -1;
  int32_t lastDummyFrame_ = 0;
  int32_t lastDummyLoop_ = 0;
  math::Vec3 lastDummyPosition_;
  anim::Animation* animation_ = nullptr;
  uint32_t nodeTrackGeneration_ = 0;
  int32_t lastAppliedFrame_ = -1;
  int16_t blendElapsed_ = 0;
  int16_t blendDuration_ = 0;
  std::vector<uint32_t> nodeBindings_;
  std::vector<uint32_t> cameraBindings_;
  std::vector<NodeAnimState> nodeStates_;
  anim::Animation* materialAnimation_ = nullptr;
  uint32_t materialTrackGeneration_ = 0;
  int32_t lastMaterialFrame_ = -1;
  std::vector<uint32_t> materialBindings_;
  std::function<void()> postSampleHook_;
};

}  // namespace kovo::scene
