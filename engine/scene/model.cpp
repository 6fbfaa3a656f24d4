/*
 * Animates, bounds and draws one instance of a shared model base, with its own nodes, materials
 * and cameras. Update advances the players and moves the movement dummy; the pose is sampled there
 * or in OnFrame, depending on applyAtRender, and OnFrame brings world transforms and bounds up to
 * date. PrepareRender then chooses the detail level and asks the sub-meshes for the attributes the
 * materials need, which Render relies on when it draws the slots. Change counters compared with
 * stored stamps let repeated calls skip work already done.
 */
#include "engine/scene/model.h"

#include <algorithm>
#include <cmath>

#include "engine/anim/animation.h"
#include "engine/scene/scene_mgr.h"
#include "engine/video/driver.h"
#include "engine/video/frame_counters.h"

namespace kovo::scene {

namespace {

// Entry i is the border between levels i + 1 and i + 2, in the screen size SelectLevel computes,
// so the values must fall. Each model copies them when constructed; a later change reaches only
// models made after it.
float g_defaultLodThresholds[4] = {140.0f, 80.0f, 20.0f, 5.0f};

constexpr uint32_t kTrackMask = 0xFFFFu;
// The target index sits in the upper 16 bits and the track in the lower: node 3 with track 5 is
// 0x00030005. Both must fit in 16 bits, so the binding loops stop after track 65535.
uint32_t Pack(uint32_t target, uint32_t track) { return target << 16 | (track & kTrackMask); }

const String& MovementDummyName() {
  static const String name("Movement_Dummy");
  return name;
}
const String& ScaleNodeName() {
  static const String name("#scale");
  return name;
}

}  // namespace

// --- AnimationPlayer ---

void AnimationPlayer::Advance(int32_t elapsedMs) {
  // 64 bits: a long frame at full speed overflows 32.
  const int64_t acc = static_cast<int64_t>(fraction) + static_cast<int64_t>(elapsedMs) * speed;
  // Speed is 16.16 fixed point, with 65536 meaning one frame per millisecond. 33 ms at 32768 steps
  // 16 frames and carries a fraction of 32768 into the next call. Playing backwards works too: the
  // shift rounds down and the fraction kept is never negative.
  fraction = static_cast<int32_t>(acc & 0xFFFF);
  const int64_t step = acc >> 16;
  previousFrame = frame;
  int64_t next = static_cast<int64_t>(frame) + step;
  totalFrames = static_cast<int32_t>(static_cast<int64_t>(totalFrames) + step);
  if (next >= endFrame) {
    reachedEnd = 1;
    // A loop keeps the overshoot: with start 0 and end 100, a next frame of 250 becomes 50.
    // loopCount still rises by only one, however many lengths were passed. An empty range stays at
    // the start and avoids a modulo by zero.
    if (loop != 0) {
      ++loopCount;
      const int64_t length = static_cast<int64_t>(endFrame) - startFrame;
      next = length <= 0 ? startFrame : startFrame + (next - endFrame) % length;
    } else {
      next = endFrame;
      playing = 0;
    }
  }
  // Only the lower side needs a limit, as the branch above holds the upper one. Backward play is
  // not wrapped and may go below startFrame; ClampedFrame corrects that for sampling.
  frame = static_cast<int32_t>(std::max<int64_t>(next, INT32_MIN));
}

void AnimationPlayer::SetFrame(int32_t target) {
  if (target == frame) return;
  previousFrame = frame;
  // std::clamp needs ordered bounds, so a range whose end lies before its start is sorted first.
  frame = std::clamp(target, std::min(startFrame, endFrame), std::max(startFrame, endFrame));
  // The dummy is moved along without accumulating, so a jump to another frame does not count as
  // distance travelled.
  if (secondary == 0 && owner != nullptr) owner->UpdateMovementDummy(false);
}

void AnimationPlayer::Rewind() {
  loopCount = 0;
  reachedEnd = 0;
  frame = 0;
  previousFrame = -1;
  playing = 1;
}

int32_t AnimationPlayer::ClampedFrame() const {
  // A reversed range has no valid clamp, so its start is used.
  if (endFrame < startFrame) return startFrame;
  return std::clamp(frame, startFrame, endFrame);
}

// --- Model ---

Model::Model(const std::shared_ptr<ModelBase>& base) : base_(base) {
  boxTest = 1;
  transformChangeCount_ = 412;
  for (int i = 0; i < 4; ++i) lodThresholds_[i] = g_defaultLodThresholds[i];
  const std::vector<MaterialRecord>& materialRecords = base_->GetMaterials();
  // Sized once, before the mesh slots are made: their instances look materials up here and keep
  // the pointers, so the vector must not grow later.
  materials_.resize(materialRecords.size());
  for (size_t i = 0; i < materialRecords.size(); ++i) materials_[i] = materialRecords[i].material;

  // Nodes come first, since the numbered nodes and mesh slots below look theirs up by index.
  BuildNodes(base_->GetNodes());

  for (const NumberedNodeRecord& record : base_->GetNumberedNodes()) {
    NumberedNode numbered;
    numbered.stem = record.stem;
    numbered.node = GetNode(record.node);
    numbered.number = record.number;
    if (numbered.node != nullptr) {
      // SetAnimation puts numbered nodes back to this pose.
      numbered.initialPosition = numbered.node->GetPosition();
      numbered.initialRotation = numbered.node->GetRotation();
    }
    numberedNodes_.push_back(numbered);
  }

  for (const MeshSlotRecord& record : base_->GetMeshSlots()) {
    // Each slot is held by pointer because its instances keep its address, which must survive
    // growth of the vector.
    meshSlots_.push_back(std::make_unique<MeshSlot>(this));
    meshSlots_.back()->Init(record);
  }

  for (const CameraRecord& record : base_->GetCameras()) {
    cameras_.push_back(std::make_unique<Camera>());
    cameras_.back()->InitFromRecord(record);
  }

  UpdateWorldTransforms();
  // Bounds are built from world transforms, so these are updated first. This first run also fixes
  // the initial box.
  if (boundsStamp_ != transformChangeCount_) UpdateBounds();
  autoLod_ = true;
}

Model::~Model() {
  // The base forgets this instance before anything is taken apart. Slots then go before nodes,
  // which they point to; the materials, being a member, last until after this body, so the slots'
  // jobs can still let go of them.
  if (base_ != nullptr) base_->RemoveInstance(this);
  numberedNodes_.clear();
  meshSlots_.clear();
  cameras_.clear();
  nodeStates_.clear();
  nodes_.clear();
}

void Model::SetDefaultLodThreshold(int32_t level, float value) {
  if (level >= 1 && level <= 4) g_defaultLodThresholds[level - 1] = value;
}

float Model::GetDefaultLodThreshold(int32_t level) {
  return level >= 1 && level <= 4 ? g_defaultLodThresholds[level - 1] : 0.0f;
}

void Model::SetLodThreshold(int32_t level, float value) {
  if (level >= 1 && level <= 4) lodThresholds_[level - 1] = value;
}

int32_t Model::GetBiasedLodLevel() const {
  const int32_t count = static_cast<int32_t>(std::min<uint32_t>(base_->GetLevelCount(), kMaxLodLevel));
  // A base with no levels still yields level 1, because the upper bound is at least 1.
  return std::clamp(lodLevel_ + lodBias_, 1, std::max(1, count));
}

Model::NumberedNode* Model::FindNumberedNode(const String& stem, int32_t n, int32_t* index) {
  int32_t seen = 0;
  for (size_t i = 0; i < numberedNodes_.size(); ++i) {
    if (numberedNodes_[i].stem != stem) continue;
    // n counts from 0 among the nodes with this stem, while index receives the place in the whole
    // list: with stems a, b, a, asking for a and 1 returns index 2.
    if (seen++ == n) {
      if (index != nullptr) *index = static_cast<int32_t>(i);
      return &numberedNodes_[i];
    }
  }
  return nullptr;
}

MeshSlot* Model::FindMeshSlot(const String& name) {
  for (const auto& slot : meshSlots_) {
    const Node* node = slot->GetNode();
    if (node != nullptr && node->GetRecord() != nullptr && node->GetRecord()->name == name) return slot.get();
  }
  return nullptr;
}

video::Material& Model::GetMaterialForWrite(size_t index) {
  // The change is counted when the reference is handed out, not when it is written. A caller that
  // keeps the reference and writes after the next sync goes unnoticed, so fetch it anew for each
  // change.
  ++materialChangeCount_;
  return materials_[index];
}

void Model::SetMaterial(size_t index, const video::Material& material) {
  ++materialChangeCount_;
  // Assigned in place, so pointers to this material stay valid and see the new contents.
  materials_[index] = material;
}

video::Material* Model::FindMaterial(const String& name) {
  const int32_t index = FindMaterialIndex(name);
  return index >= 0 && static_cast<size_t>(index) < materials_.size() ? &materials_[index] : nullptr;
}

uint32_t Model::GetMaterialTagMask() {
  // The union of all tag masks is computed again only after a counted material change.
  if (tagMaskStamp_ != materialChangeCount_) {
    tagMaskStamp_ = materialChangeCount_;
    tagMask_ = 0;
    for (const video::Material& material : materials_) tagMask_ |= material.GetTagMask();
  }
  return tagMask_;
}

// --- Animation ---

AnimationPlayer* Model::GetPlayer() {
  if (player_ == nullptr) player_ = std::make_unique<AnimationPlayer>(this, 0);
  return player_.get();
}

void Model::EnsureNodeStates() {
  // States are made once, on first need, and stay parallel to nodes_: entry i belongs to node i.
  if (!nodeStates_.empty() || nodes_.empty()) return;
  nodeStates_.resize(nodes_.size());
  for (NodeAnimState& state : nodeStates_) {
    // The new array holds indeterminate values until ResetKeyCaches fills it, so that call must
    // come before any sampling.
    state.keyCache.reset(new uint32_t[anim::Animation::kKeyCacheSize]);
  }
  ResetKeyCaches();
  SnapshotBlendPose();
}

void Model::ResetKeyCaches() {
  for (NodeAnimState& state : nodeStates_) {
    for (int i = 0; i < anim::Animation::kKeyCacheSize; ++i) state.keyCache[i] = anim::Animation::kNoCachedKey;
  }
}

void Model::SnapshotBlendPose() {
  for (size_t i = 0; i < nodeStates_.size(); ++i) {
    Node& node = *nodes_[i];
    NodeAnimState& state = nodeStates_[i];
    // ApplyAnimation repeats this very test to know which space the snapshot is in. Changing
    // either flag between snapshot and blend would mix world and local poses.
    if ((node.flags & Node::kWorldBlendFlag) != 0 && (animFlags & kBlendWorldSpace) != 0) {
      state.blendFromPosition = node.GetWorldPosition();
      state.blendFromRotation = node.GetWorldRotation();
    } else {
      state.blendFromPosition = node.GetPosition();
      state.blendFromRotation = node.GetRotation();
    }
  }
}

bool Model::CollectBindings(anim::Animation* animation, Binding* binding) const {
  const uint32_t trackCount = animation->GetNodeTrackCount();
  uint32_t first = 0;
  // Leading tracks that match no node or camera are passed over; if none matches, the animation
  // does not fit this model and the result is false.
  for (; first < trackCount; ++first) {
    const String& name = animation->GetNodeTrack(first).name;
    if (FindNodeIndex(name) >= 0 || FindCameraIndex(name) >= 0) break;
  }
  if (first == trackCount) return false;
  binding->nodes.reserve(nodes_.size());
  for (uint32_t t = first; t < trackCount && t <= kTrackMask; ++t) {
    const String& name = animation->GetNodeTrack(t).name;
    const int32_t node = FindNodeIndex(name);
    // Node 0 is never bound, so an animation that names only node 0 returns true with an empty
    // node list; SetAnimation checks for that. A name matching both another node and a camera
    // drives the node alone.
    if (node >= 1 && static_cast<size_t>(node) < nodes_.size()) {
      binding->nodes.push_back(Pack(static_cast<uint32_t>(node), t));
      continue;
    }
    const int32_t camera = FindCameraIndex(name);
    if (camera >= 0 && static_cast<size_t>(camera) < cameras_.size()) {
      binding->cameras.push_back(Pack(static_cast<uint32_t>(camera), t));
    }
  }
  return true;
}

void Model::CommitBindings(anim::Animation* animation, Binding&& binding) {
  // The states must exist before the flags below are written to them.
  EnsureNodeStates();
  for (NodeAnimState& state : nodeStates_) state.animated = 0;
  nodeBindings_ = std::move(binding.nodes);
  cameraBindings_ = std::move(binding.cameras);
  const bool keepUnkeyed = (animFlags & kCrossFade) != 0;
  // The animation may still point at a node's key cache; sampling another track through it would
  // use the wrong entries.
  animation->SetKeyCache(nullptr);
  for (uint32_t entry : nodeBindings_) {
    const uint32_t t = entry & kTrackMask;
    Node& node = *nodes_[entry >> 16];
    NodeAnimState& state = nodeStates_[entry >> 16];
    const bool position = animation->HasPositionKeys(t);
    const bool rotation = animation->HasRotationKeys(t);
    const bool scale = animation->HasScaleKeys(t);
    state.hasPositionKeys = position;
    state.hasScaleKeys = scale;
    // A track without keys leaves this 0, and ApplyAnimation then puts the node back to its
    // record's transform each time before sampling.
    state.animated = position || rotation || scale;
    // Channels without keys get the track's default once, here. With cross-fading, position and
    // rotation keep the current pose instead so the blend has no jump, while scale takes its
    // default either way.
    if (!keepUnkeyed && !position) node.SetPosition(animation->GetDefaultPosition(t));
    if (!keepUnkeyed && !rotation) node.SetRotation(animation->GetDefaultRotation(t));
    if (!scale) node.SetScale(animation->GetDefaultScale(t));
  }
  Node* scaleNode = FindNode(ScaleNodeName());
  for (uint32_t entry : cameraBindings_) {
    const uint32_t t = entry & kTrackMask;
    Camera& camera = *cameras_[entry >> 16];
    if (!keepUnkeyed && !animation->HasPositionKeys(t)) {
      math::Vec3 position = animation->GetDefaultPosition(t);
      // Camera tracks are in the space of the #scale node, if the model has one; its world
      // transform carries the position over.
      if (scaleNode != nullptr) position = scaleNode->GetWorldTransform().TransformPoint(position);
      camera.SetPosition(position);
    }
    if (!keepUnkeyed && !animation->HasRotationKeys(t)) camera.SetRotation(animation->GetDefaultRotation(t));
    if (!animation->HasScaleKeys(t)) SetCameraFovFromScale(&camera, animation->GetDefaultScale(t));
  }
  nodeTrackGeneration_ = animation->GetNodeTrackGeneration();
  movementDummyTrack_ = animation->FindNodeTrack(MovementDummyName());
  if (movementDummyTrack_ >= 0) {
    // The position at time 0 is the point from which the first movement step is measured.
    animation->SamplePosition(&lastDummyPosition_, static_cast<uint32_t>(movementDummyTrack_), 0);
  }
}

void Model::SetCameraFovFromScale(Camera* camera, const math::Vec3& scale) {
  if (scale.y == 0.0f) return;  // no ratio: keep the current field of view
  // scale.x is a horizontal angle in degrees and scale.y the width to height ratio; the result is
  // the vertical angle in radians. With 90 and 4/3, tan 45 is 1, divided by 4/3 gives 0.75, and
  // twice its arctangent is about 73.7 degrees, or 1.287.
  const float fov = 2.0f * std::atan(std::tan(scale.x * math::kPi / 180.0f * 0.5f) / scale.y);
  if (fov != camera->GetFov()) camera->SetFov(fov);
}

bool Model::SetAnimation(anim::Animation* animation, int16_t blendDuration) {
  AnimationPlayer* player = GetPlayer();
  Binding binding;
  if (animation != nullptr) {
    // Bound into scratch first: a failure leaves the model as it was.
    if (!CollectBindings(animation, &binding) || binding.nodes.empty()) return false;
  }
  player->startFrame = 0;
  player->endFrame = animation != nullptr ? static_cast<int32_t>(std::min<uint32_t>(animation->GetEndFrame(), INT32_MAX)) : 0;
  if (animation != nullptr) {
    CommitBindings(animation, std::move(binding));
  } else {
    // Without an animation the bindings go but the nodes keep the pose they have.
    nodeBindings_.clear();
    cameraBindings_.clear();
    movementDummyTrack_ = -1;
  }
  animation_ = animation;
  // A blend needs the cross-fade flag and a pose applied since the last SetAnimation; otherwise
  // the duration is 0 and the new animation shows at full weight. The flag must be read before it
  // is cleared below.
  blendDuration_ = animatedSinceSet_ && (animFlags & kCrossFade) != 0 ? blendDuration : 0;
  blendElapsed_ = 0;
  animatedSinceSet_ = false;
  // No real frame equals -1 here, so the first ApplyAnimation at frame 0 is not skipped as already
  // done.
  lastAppliedFrame_ = -1;

  player->loopCount = 0;
  player->reachedEnd = 0;
  player->frame = 0;
  // Called with the new animation while lastDummyFrame_ still holds the old frame, and without
  // accumulating: the dummy's position is taken afresh and the return to frame 0 adds no movement.
  UpdateMovementDummy(false);
  player->previousFrame = -1;
  player->playing = 1;
  movementDelta = math::Vec3();
  lastDummyFrame_ = 0;
  lastDummyLoop_ = 0;

  ResetKeyCaches();
  for (NumberedNode& numbered : numberedNodes_) {
    if (numbered.node != nullptr) numbered.node->SetPositionRotation(numbered.initialPosition, numbered.initialRotation);
  }
  // Taken last, after default channels and numbered nodes have been set, so the blend starts from
  // exactly the pose the model now has.
  SnapshotBlendPose();
  return true;
}

void Model::Update(int32_t elapsedMs) {
  if (player_ != nullptr && player_->playing != 0) {
    player_->Advance(elapsedMs);
    // The blend runs on the player's scaled time in whole steps: 33 ms at half speed adds 16. It
    // stops at the duration, and the lower limit keeps the 16-bit cast in range when the speed is
    // negative.
    const float step = std::trunc(static_cast<float>(elapsedMs) * static_cast<float>(player_->speed) / 65536.0f);
    const float elapsed = std::min(static_cast<float>(blendDuration_), static_cast<float>(blendElapsed_) + step);
    blendElapsed_ = static_cast<int16_t>(std::max(elapsed, -32768.0f));
  }
  // Follows the player's advance, which it measures. It costs nothing for a stopped player, since
  // an unchanged frame returns early.
  UpdateMovementDummy(true);
  if (applyAtRender == 0 && animation_ != nullptr) ApplyAnimation(false);
  if (materialPlayer_ != nullptr && materialPlayer_->playing != 0) materialPlayer_->Advance(elapsedMs);
}

float Model::GetBlendFactor() const {
  // 1 means the new animation alone, 0 the snapshot alone: 50 of 200 elapsed gives 0.25. Models
  // outside the view skip the blend, and a duration of 0 is never divided by.
  if (cullResult == kOutside || blendElapsed_ >= blendDuration_) return 1.0f;
  return blendDuration_ != 0 ? static_cast<float>(blendElapsed_) / static_cast<float>(blendDuration_) : 0.0f;
}

void Model::ApplyAnimation(bool force) {
  if (animation_ == nullptr) return;
  AnimationPlayer* player = GetPlayer();
  const int32_t f = player->frame;
  // The same frame gives the same pose, so it is applied again only when forced.
  if (f == lastAppliedFrame_ && !force) return;
  video::AddFrameCount(video::kCounterAnimatedModels);
  // The animation's tracks have changed since binding, so the packed track numbers may point
  // elsewhere and are collected anew.
  if (animation_->GetNodeTrackGeneration() != nodeTrackGeneration_) {
    Binding binding;
    CollectBindings(animation_, &binding);
    CommitBindings(animation_, std::move(binding));
  }
  EnsureNodeStates();
  // The cached keys stem from a later time, so they are dropped when the player has gone back, as
  // after a loop.
  if (f < player->previousFrame) ResetKeyCaches();
  lastAppliedFrame_ = f;
  animatedSinceSet_ = true;
  const uint32_t time = static_cast<uint32_t>(std::max(0, player->ClampedFrame()));

  const float factor = GetBlendFactor();
  const bool blending = factor < 1.0f;

  // Node 0 is left to whoever places the model. Other nodes without keys return to their record's
  // transform, so nothing remains from an earlier animation.
  for (size_t i = 1; i < nodes_.size(); ++i) {
    Node& node = *nodes_[i];
    if ((node.flags & Node::kNotAnimatedFlag) != 0 || nodeStates_[i].animated != 0) continue;
    const NodeRecord* record = node.GetRecord();
    node.SetTransform(record->position, record->rotation, record->scale);
  }

  // Runs from last to first, so when two tracks name the same node the lower track is sampled last
  // and wins.
  for (size_t b = nodeBindings_.size(); b-- > 0;) {
    const uint32_t index = nodeBindings_[b] >> 16;
    const uint32_t t = nodeBindings_[b] & kTrackMask;
    Node& node = *nodes_[index];
    if ((node.flags & Node::kNotAnimatedFlag) != 0) continue;
    animation_->SetKeyCache(nodeStates_[index].keyCache.get());
    video::AddFrameCount(video::kCounterAnimatedModelNodes);
    // The current pose goes in as the starting value for sampling.
    math::Vec3 position = node.GetPosition();
    math::Quaternion rotation = node.GetRotation();
    animation_->SamplePositionRotation(&position, &rotation, t, time);
    node.SetPositionRotation(position, rotation);
    if (nodeStates_[index].hasScaleKeys != 0) {
      math::Vec3 scale = node.GetScale();
      animation_->SampleScale(&scale, t, time);
      node.SetScale(scale);
    }
  }

  // The hook sees the sampled local pose, before blending and before world transforms are updated;
  // what it writes to blended nodes is blended as well.
  if (postSampleHook_) postSampleHook_();

  if (blending) {
    constexpr uint32_t kSkip = Node::kNotAnimatedFlag | Node::kNumberedFlag | Node::kCameraFlag;
    for (size_t b = nodeBindings_.size(); b-- > 0;) {
      const uint32_t index = nodeBindings_[b] >> 16;
      Node& node = *nodes_[index];
      if ((node.flags & kSkip) != 0) continue;
      const NodeAnimState& state = nodeStates_[index];
      bool worldSpace = (node.flags & Node::kWorldBlendFlag) != 0 && (animFlags & kBlendWorldSpace) != 0;
      math::Vec3 fromPosition = state.blendFromPosition;
      math::Quaternion fromRotation = state.blendFromRotation;
      if (worldSpace && node.GetParent() != nullptr) {
        // A singular parent (scaled to 0) has no parent space: blend that node locally.
        bool invertible = false;
        const math::Matrix4& inverse = node.GetParent()->GetInverseWorldTransform(&invertible);
        if (invertible) {
          // The snapshot was taken in world space but the node is set in its parent's space, so
          // the start is carried over with the parent's present inverse. The node thus departs
          // from where it stood in the world even if the parent has moved.
          fromPosition = inverse.TransformPoint(state.blendFromPosition);
          fromRotation = math::Quaternion::Multiply(math::Quaternion::Conjugate(node.GetParent()->GetWorldRotation()),
                                                    state.blendFromRotation);
        } else {
          worldSpace = false;
        }
      }
      math::Vec3 position = node.GetPosition();
      math::Quaternion rotation = node.GetRotation();
      // Position and rotation blend separately by their flags, while a world-space blend always
      // takes both. At factor 0.25 a move from 0 to 8 gives 2.
      if (worldSpace || (animFlags & kBlendPositions) != 0) position = math::Lerp(fromPosition, position, factor);
      if (worldSpace || (animFlags & kBlendRotations) != 0) {
        rotation = math::Quaternion::Slerp(fromRotation, rotation, factor);
      }
      node.SetPositionRotation(position, rotation);
    }
  }

  if (!cameraBindings_.empty()) {
    Node* scaleNode = FindNode(ScaleNodeName());
    // Cameras have no key cache, and the one still set belongs to the last node sampled.
    animation_->SetKeyCache(nullptr);
    for (size_t b = cameraBindings_.size(); b-- > 0;) {
      const uint32_t t = cameraBindings_[b] & kTrackMask;
      Camera& camera = *cameras_[cameraBindings_[b] >> 16];
      math::Vec3 position = camera.GetPosition();
      math::Quaternion rotation = camera.GetRotation();
      animation_->SamplePositionRotation(&position, &rotation, t, time);
      if (scaleNode != nullptr) position = scaleNode->GetWorldTransform().TransformPoint(position);
      camera.SetPosition(position);
      camera.SetRotation(rotation);
      if (animation_->HasScaleKeys(t)) {
        math::Vec3 scale;
        if (animation_->SampleScale(&scale, t, time) != 0) SetCameraFovFromScale(&camera, scale);
      }
    }
  }
  // The cache belongs to this model while the animation lives outside it, so no pointer to it may
  // stay behind.
  animation_->SetKeyCache(nullptr);

  // In mode 1 the caller is OnFrame, which does these two steps itself right afterwards.
  if (applyAtRender != 1) {
    UpdateWorldTransforms();
    if (boundsStamp_ != transformChangeCount_) UpdateBounds();
  }
}

void Model::UpdateMovementDummy(bool accumulate) {
  if (animation_ == nullptr || movementDummyTrack_ < 0) return;
  AnimationPlayer* player = GetPlayer();
  const int32_t f = player->frame;
  const int32_t loop = player->loopCount;
  if (f == lastDummyFrame_) return;
  const uint32_t track = static_cast<uint32_t>(movementDummyTrack_);
  // The frames sampled below can be out of order (current, end, start), so no cache is used.
  animation_->SetKeyCache(nullptr);
  auto sample = [&](int32_t frame) {
    math::Vec3 p;
    animation_->SamplePosition(&p, track, static_cast<uint32_t>(std::max(0, frame)));
    return p;
  };
  const math::Vec3 p = sample(player->ClampedFrame());
  math::Vec3 d;
  if (loop == lastDummyLoop_) {
    d = p - lastDummyPosition_;
  } else if (movementDeltaMode == 1) {
    // After a loop the step is the rest up to the end plus the way from the start: last at 8, end
    // at 10, start at 0 and now at 1 gives 2 + 1 = 3. Taking 1 - 8 would throw the model back.
    d = (sample(player->endFrame) - lastDummyPosition_) + (p - sample(player->startFrame));
  } else if (accumulate) {
    // In the other modes the total counts from the start of the current loop, and the wrapping
    // step itself adds nothing.
    movementTotal = math::Vec3();
  }
  lastDummyPosition_ = p;
  if (accumulate) {
    // Mode 1 reports only the latest step in movementDelta; other modes sum the steps in
    // movementTotal. The field not in use is held at zero.
    if (movementDeltaMode == 1) {
      movementTotal = math::Vec3();
      movementDelta = d;
    } else {
      movementTotal += d;
      movementDelta = math::Vec3();
    }
  }
  // Recorded even without accumulating, so the next step is measured from here.
  lastDummyFrame_ = f;
  lastDummyLoop_ = loop;
}

uint32_t Model::BindMaterialAnimation(anim::Animation* animation) {
  const uint32_t trackCount = animation->GetMaterialTrackCount();
  uint32_t first = 0;
  while (first < trackCount && FindMaterialIndex(animation->GetMaterialTrack(first).name) < 0) ++first;
  // With no matching track the old bindings stay untouched, and the 0 tells SetMaterialAnimation
  // to refuse the animation.
  if (first == trackCount) return 0;
  std::vector<uint32_t> bindings;
  bindings.reserve(materials_.size());
  for (uint32_t t = first; t < trackCount && t <= kTrackMask; ++t) {
    const int32_t material = FindMaterialIndex(animation->GetMaterialTrack(t).name);
    if (material >= 0 && static_cast<size_t>(material) < materials_.size()) {
      bindings.push_back(Pack(static_cast<uint32_t>(material), t));
    }
  }
  materialBindings_ = std::move(bindings);
  materialTrackGeneration_ = animation->GetMaterialTrackGeneration();
  return static_cast<uint32_t>(materialBindings_.size());
}

bool Model::SetMaterialAnimation(anim::Animation* animation) {
  if (animation == nullptr) return false;
  if (materialPlayer_ == nullptr) materialPlayer_ = std::make_unique<AnimationPlayer>(this, 1);
  AnimationPlayer& player = *materialPlayer_;
  const int32_t end = static_cast<int32_t>(std::min<uint32_t>(animation->GetEndFrame(), INT32_MAX));
  // Setting the running animation again does not restart it. Once it has reached its end it starts
  // over, and a looping one counts as having done so after its first wrap.
  if (animation == materialAnimation_ && animation->GetMaterialTrackGeneration() == materialTrackGeneration_ &&
      player.reachedEnd == 0) {
    player.startFrame = 0;
    player.endFrame = end;
    return true;
  }
  // Binding comes before any change to the player, so a refused animation leaves the previous one
  // running.
  if (BindMaterialAnimation(animation) == 0) return false;
  player.startFrame = 0;
  player.endFrame = end;
  materialAnimation_ = animation;
  lastMaterialFrame_ = -1;
  player.Rewind();
  return true;
}

void Model::ApplyMaterialAnimation(bool force) {
  if (materialAnimation_ == nullptr || materialPlayer_ == nullptr) return;
  const int32_t f = materialPlayer_->frame;
  if (f == lastMaterialFrame_ && !force) return;
  if (materialAnimation_->GetMaterialTrackGeneration() != materialTrackGeneration_) {
    BindMaterialAnimation(materialAnimation_);
  }
  // A forced call does not record the frame, so the next normal call still applies it.
  if (!force) lastMaterialFrame_ = f;
  const uint32_t time = static_cast<uint32_t>(std::max(0, materialPlayer_->ClampedFrame()));
  materialAnimation_->SetKeyCache(nullptr);
  for (size_t b = materialBindings_.size(); b-- > 0;) {
    video::Material& material = materials_[materialBindings_[b] >> 16];
    const uint32_t t = materialBindings_[b] & kTrackMask;
    if (material.GetPassCount() == 0) continue;
    const video::MaterialPass& pass = material.GetPass(0);
    // Only the first pass is animated, and only as many samplers as both the pass and the track
    // have: 4 samplers with 2 UV channels moves 2.
    const uint32_t channels = std::min<uint32_t>(pass.samplerCount, materialAnimation_->GetUVChannelCount(t));
    for (uint32_t j = 0; j < channels; ++j) {
      const size_t bindingIndex = static_cast<size_t>(pass.firstSampler) + j;
      if (bindingIndex >= material.GetBindingCount()) break;
      video::SamplerBinding& binding = material.GetBinding(bindingIndex);
      float u = 0.0f, v = 0.0f;
      materialAnimation_->SampleUV(&u, &v, t, j, time);
      // An offset of practically zero switches the matrix off instead of storing an identity.
      if (std::fabs(u) > math::kFloatEpsilon || std::fabs(v) > math::kFloatEpsilon) {
        math::Matrix4& matrix = binding.GetMatrix();
        matrix = math::Matrix4();
        matrix.SetTranslation(math::Vec3(u, v, 0.0f));
        binding.hasMatrix = true;
      } else {
        binding.hasMatrix = false;
      }
    }
  }
}

// --- Rendering ---

void Model::UpdateWorldTransforms() {
  if (worldStamp_ == transformChangeCount_) return;
  worldStamp_ = transformChangeCount_;
  // Updates node 0 and what hangs below it; the loop then covers the other roots.
  if (!nodes_.empty()) nodes_[0]->UpdateHierarchy();
  // Roots other than node 0 (detached nodes, or records without a parent) are not reached from it.
  for (size_t i = 1; i < nodes_.size(); ++i) {
    if (nodes_[i]->GetParent() == nullptr) nodes_[i]->UpdateHierarchy();
  }
}

int32_t Model::OnFrame() {
  trianglesThisFrame = 0;
  drawCallsThisFrame = 0;
  // The pose has to be applied before the transforms and bounds below, which are built from it.
  if (applyAtRender == 1 && animation_ != nullptr) ApplyAnimation(false);
  UpdateWorldTransforms();
  if (boundsStamp_ != transformChangeCount_) UpdateBounds();
  return 1;
}

void Model::UpdateBounds() {
  video::AddFrameCount(video::kCounterModelBvUpdate);
  boundsStamp_ = transformChangeCount_;
  bool first = true;
  math::Vec3 lo, hi;
  for (const auto& slot : meshSlots_) {
    // The level 1 instance stands for the slot whichever level is drawn, so the model's box does
    // not change with the detail level. Slots without one add nothing.
    MeshInstance* instance = slot->GetInstanceForLevel(1);
    if (instance == nullptr) continue;
    math::Vec3 box[2];
    instance->GetUpdatedWorldBox(box);
    if (first) {
      lo = box[0], hi = box[1];
      first = false;
      continue;
    }
    lo = {std::min(lo.x, box[0].x), std::min(lo.y, box[0].y), std::min(lo.z, box[0].z)};
    hi = {std::max(hi.x, box[1].x), std::max(hi.y, box[1].y), std::max(hi.z, box[1].z)};
  }
  // With no mesh to measure, the earlier box is kept.
  if (first) {
    lo = boxMin;
    hi = boxMax;
  }
  // Sorting each axis guarantees minimum <= maximum, even if a box came in with its corners
  // swapped.
  boxMin = {std::min(lo.x, hi.x), std::min(lo.y, hi.y), std::min(lo.z, hi.z)};
  boxMax = {std::max(lo.x, hi.x), std::max(lo.y, hi.y), std::max(lo.z, hi.z)};
  centre = (boxMin + boxMax) * 0.5f;
  radius = math::Length(boxMax - boxMin) * 0.5f;
  if (!hasInitialBox_) {
    initialBoxMin_ = boxMin;
    initialBoxMax_ = boxMax;
    hasInitialBox_ = true;
  }
}

void Model::SelectLevel() {
  SceneMgr* scene = SceneMgr::GetCurrent();
  Camera* camera = scene != nullptr ? scene->GetCullCamera() : nullptr;
  // In an orthographic view size does not depend on distance, so the level stays as it is, as it
  // does with automatic choice switched off.
  if (camera == nullptr || !autoLod_ || camera->IsOrthographic()) return;
  int32_t level = lodLevel_;
  // The camera is inside the bounding sphere: use the finest level. This also keeps a distance of
  // 0 out of the division below for a model with a positive radius.
  if (distance < radius) {
    level = 1;
  } else {
    const float height = static_cast<float>(GetScreenInfo().height);
    // Distance times the tangent is half the view height at the model, so s is the sphere's
    // diameter in pixels. Radius 1 at distance 10 with a tangent of 0.5 on 1000 lines gives 200.
    const float s = radius / (distance * std::tan(camera->GetFov() * 0.5f)) * height;
    // Border i lies between levels i and i + 1, and the same value serves in both directions. The
    // switch moves one level per call, so a large change of size takes several calls.
    auto threshold = [this](int32_t i) { return lodThresholds_[i - 1] * kLodHysteresis; };
    switch (level) {
      case 1:
        if (s < threshold(1)) level = 2;
        break;
      case 2:
        if (s > threshold(1)) {
          level = 1;
        } else if (s < threshold(2)) {
          level = 3;
        }
        break;
      case 3:
        if (s > threshold(2)) {
          level = 2;
        } else if (s < threshold(3)) {
          level = 4;
        }
        break;
      case 4:
        if (s > threshold(3)) {
          level = 3;
        } else if (s < threshold(4)) {
          level = 5;
        }
        break;
      default:
        if (s > threshold(4)) level = 4;
        break;
    }
  }
  const int32_t count = static_cast<int32_t>(std::min<uint32_t>(base_->GetLevelCount(), kMaxLodLevel));
  lodLevel_ = std::clamp(level, 1, std::max(1, count));
}

void Model::PrepareRender() {
  // Level choice and attribute sync follow the material animation, so everything is settled before
  // Render.
  if (materialAnimation_ != nullptr) ApplyMaterialAnimation(false);
  SelectLevel();
  SyncMaterialAttributes();
}

void Model::SyncMaterialAttributes() {
  if (attributeSyncStamp_ == materialChangeCount_) return;
  attributeSyncStamp_ = materialChangeCount_;
  for (const auto& slot : meshSlots_) {
    for (int code = 0; code < MeshSlot::kLevelCount; ++code) {
      MeshInstance* instance = slot->GetLevelInstance(code);
      if (instance == nullptr) continue;
      for (size_t i = 0; i < instance->GetSubMeshCount(); ++i) {
        SubMesh* sub = instance->GetMesh()->GetSubMesh(i);
        const video::Material* material = instance->GetSubMeshState(i).material;
        const uint32_t required = material != nullptr ? material->GetAttributeMask() : 0;
        // Bits are only added. The mesh is shared with other models that may need the rest, and a
        // changed set drops the geometry, so nothing is sent when the request already covers the
        // material.
        if ((required & ~sub->GetRequested()) != 0) sub->SetRequestedAttributes(sub->GetRequested() | required);
      }
    }
  }
}

void Model::ResetSubMeshAttributes() {
  for (const auto& slot : meshSlots_) {
    for (int code = 0; code < MeshSlot::kLevelCount; ++code) {
      MeshInstance* instance = slot->GetLevelInstance(code);
      if (instance == nullptr) continue;
      // The meshes are shared, so this also drops the geometry under other models using the same
      // base.
      for (size_t i = 0; i < instance->GetSubMeshCount(); ++i) instance->GetMesh()->GetSubMesh(i)->SetRequestedAttributes(0);
    }
  }
  attributeSyncStamp_ = 0;
}

void Model::PreloadRenderJobs() {
  SyncMaterialAttributes();
  for (const auto& slot : meshSlots_) {
    for (int code = 0; code < MeshSlot::kLevelCount; ++code) {
      MeshInstance* instance = slot->GetLevelInstance(code);
      if (instance == nullptr) continue;
      for (size_t i = 0; i < instance->GetSubMeshCount(); ++i) {
        if (!instance->GetMesh()->IsSkinned()) {
          // Builds the job and with it the geometry, for every level rather than just the one
          // shown. Skinned meshes have only their static geometry built, as their draws use
          // dynamic copies per user.
          instance->TouchJob(i);
        } else {
          instance->GetMesh()->GetSubMesh(i)->GetGeometry();
        }
      }
    }
  }
}

uint32_t Model::SubmitWarmUpDraws(std::unordered_set<uint64_t>* seen, MaterialVariant variant) {
  video::Driver* driver = video::GetCurrentDriver();
  if (driver == nullptr) return 0;
  SyncMaterialAttributes();
  // Every vertex lands on the world's origin: each triangle has no area and covers no pixel.
  math::Matrix4 collapsed;
  for (float& value : collapsed.m) value = 0.0f;
  collapsed.m[15] = 1.0f;
  uint32_t submitted = 0;
  // The driver's queue keeps its own copy of the material: the variant's copy may go at once.
  auto submit = [&](const video::RenderJob& job, video::Material* material) {
    // Tested before the key is stored, so a material outside the driver's present tags can still
    // be drawn in a later call with the same set.
    if ((material->GetTagMask() & driver->GetTagMask()) == 0) return;
    const uint64_t key = (reinterpret_cast<uintptr_t>(job.geometry.get()) * 0x9E3779B97F4A7C15ull) ^
                         (static_cast<uint64_t>(reinterpret_cast<uintptr_t>(material->GetTechnique())) << 32) ^
                         material->GetStateKey();
    // The caller's set is carried from call to call, so a combination of geometry, technique and
    // material state is submitted once even if many models share it.
    if (!seen->insert(key).second) return;
    video::RenderJob warm = job;
    warm.material = material;
    warm.SetTransform(collapsed, false);
    warm.SetNoCenter(true);
    // One triangle is enough, since the draw only has to pass through the driver with the right
    // state.
    warm.SetRange(job.rangeStart, std::min<uint32_t>(job.rangeCount, 3));
    if (driver->SubmitJob(warm)) ++submitted;
  };
  for (const auto& slot : meshSlots_) {
    for (int code = 0; code < MeshSlot::kLevelCount; ++code) {
      MeshInstance* instance = slot->GetLevelInstance(code);
      if (instance == nullptr || instance->GetMesh()->IsSkinned()) continue;
      for (size_t i = 0; i < instance->GetSubMeshCount(); ++i) {
        const video::RenderJob& job = instance->TouchJob(i);
        // A job without geometry or a usable material has nothing to warm up.
        if (!job.IsReady()) continue;
        submit(job, job.material);
        if (variant == nullptr) continue;
        video::Material changed = *job.material;
        variant(changed);
        // The copy brought along the keys of the unchanged material; without a reset the variant
        // would be taken for one already seen.
        changed.ResetKeys();
        submit(job, &changed);
      }
    }
  }
  return submitted;
}

void Model::ReleaseRenderJobs() {
  for (const auto& slot : meshSlots_) {
    for (int code = 0; code < MeshSlot::kLevelCount; ++code) {
      MeshInstance* instance = slot->GetLevelInstance(code);
      if (instance == nullptr) continue;
      // Drops the jobs' hold on geometry and materials at all levels; the next TouchJob fills them
      // again.
      for (size_t i = 0; i < instance->GetSubMeshCount(); ++i) instance->ReleaseJob(i);
    }
  }
}

void Model::Render() {
  for (const auto& slot : meshSlots_) {
    // Both switches must be on. The slot then picks its instance by the model's level, which
    // PrepareRender should have chosen by now.
    if (slot->visible != 0 && slot->enabled != 0) slot->Render();
  }
}

}  // namespace kovo::scene
