/*
 * Draws the meshes hung on a model's nodes. A slot picks the instance for the model's current
 * level, and the instance culls itself and submits its sub-meshes, each through a render job kept
 * between frames. World bounds are worked out again only when the node's world stamp moves, and a
 * job is rebuilt only when it is incomplete or its sub-mesh's generation has moved. Instances hold
 * plain pointers to the slot, and through it to the node and model, so they must not outlive the
 * model.
 */
#include "engine/scene/mesh_instance.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/scene/camera.h"
#include "engine/scene/dynamic_mesh_instance.h"
#include "engine/scene/model.h"
#include "engine/scene/scene_mgr.h"
#include "engine/video/driver.h"
#include "engine/video/driver_options.h"

namespace kovo::scene {

namespace {

// The distance from its square by halving the float exponent: close enough for culling, and no
// square root.
float ApproximateSqrt(float squared) {
  // 0x3F800000 is the bit pattern of 1.0f, so halving the distance from it halves the exponent.
  // 4.0f (0x40800000) gives 0x40000000, exactly 2.0f; 2.0f gives 1.5f instead of 1.414f. The
  // result is at worst about 6% too high, and 0 gives a tiny positive number.
  int32_t bits;
  std::memcpy(&bits, &squared, sizeof(bits));
  bits = ((bits - 0x3F800000) >> 1) + 0x3F800000;
  float result;
  std::memcpy(&result, &bits, sizeof(result));
  return result;
}

// Within one instance two indices never share a value, because only the right-hand sum changes
// with the index. Only the low 32 bits of the address enter, so values of different instances may
// coincide and differ from run to run.
uint32_t JobHash(const void* instance, size_t index) {
  const uint32_t a = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(instance)) + 0x9E3779B9u;
  return a ^ (static_cast<uint32_t>(index) + a * 64u + a / 4u + 0x9E3779B9u);
}

}  // namespace

// --- MeshInstance ---

MeshInstance::MeshInstance(MeshSlot* slot, const std::shared_ptr<Mesh>& mesh) : slot_(slot), mesh_(mesh) {
  // GetModel goes through slot_, which is already set by the initialiser list. Jobs are not filled
  // here but on the first TouchJob.
  Model* model = GetModel();
  subMeshes_.resize(mesh_->GetSubMeshCount());
  for (size_t i = 0; i < subMeshes_.size(); ++i) {
    const int32_t material = model->FindMaterialIndex(mesh_->GetSubMesh(i)->GetMaterialName());
    // An unknown material name leaves the pointer null and the sub-mesh undrawn. The pointer is
    // looked up only once, so the model's materials must keep their addresses.
    if (material >= 0 && static_cast<size_t>(material) < model->GetMaterialCount()) {
      subMeshes_[i].material = model->GetMaterialPtr(static_cast<size_t>(material));
    }
  }
}

MeshInstance::~MeshInstance() {
  // Inside the destructor the virtual call reaches this class's ReleaseJob; an override in a
  // derived class no longer runs.
  for (size_t i = 0; i < subMeshes_.size(); ++i) ReleaseJob(i);
}

Model* MeshInstance::GetModel() const { return slot_->GetOwner(); }
Node* MeshInstance::GetNode() const { return slot_->GetNode(); }

void MeshInstance::GetLocalBox(math::Vec3 out[2]) const {
  out[0] = mesh_->GetBoxMin();
  out[1] = mesh_->GetBoxMax();
}

void MeshInstance::GetWorldBox(math::Vec3 out[2]) const {
  math::Vec3 local[2];
  GetLocalBox(local);
  const math::Matrix4 identity;
  const math::Matrix4& m = GetNode() != nullptr ? const_cast<Node*>(GetNode())->GetWorldTransform() : identity;
  // The box is turned as centre and half size: each world half size is the sum of the local ones
  // times the absolute matrix entries. Half sizes (2, 1, 1) turned 90 degrees about z become (1,
  // 2, 1). Nothing is cached here, unlike in UpdateBounds.
  const math::Vec3 centre = m.TransformPoint((local[0] + local[1]) * 0.5f);
  const math::Vec3 extent = (local[1] - local[0]) * 0.5f;
  const float e[3] = {extent.x, extent.y, extent.z};
  float worldExtent[3] = {0, 0, 0};
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 3; ++i) worldExtent[j] += e[i] * std::fabs(m.At(i, j));
  }
  const math::Vec3 w(worldExtent[0], worldExtent[1], worldExtent[2]);
  out[0] = centre - w;
  out[1] = centre + w;
}

void MeshInstance::UpdateBounds() {
  Node* node = GetNode();
  // Without a node the bounds keep their starting values.
  if (node == nullptr) return;
  const math::Matrix4& world = node->GetWorldTransform();
  // The stamp is read after the transform was fetched, so it belongs to the matrix used below. An
  // unchanged stamp means box, sphere and sub-mesh centres still hold.
  if (node->GetWorldStamp() == nodeStamp_) return;
  nodeStamp_ = node->GetWorldStamp();
  math::Vec3 local[2];
  GetLocalBox(local);
  // The bits of k choose the corner: 5 is binary 101, so maximum x, minimum y, maximum z.
  for (int k = 0; k < 8; ++k) {
    const math::Vec3 corner((k & 4) ? local[1].x : local[0].x, (k & 2) ? local[1].y : local[0].y,
                            (k & 1) ? local[1].z : local[0].z);
    const math::Vec3 p = world.TransformPoint(corner);
    // The first corner replaces the old box; otherwise the previous position would stay inside the
    // new minimum and maximum.
    if (k == 0) {
      boxMin_ = boxMax_ = p;
      continue;
    }
    boxMin_ = {std::min(boxMin_.x, p.x), std::min(boxMin_.y, p.y), std::min(boxMin_.z, p.z)};
    boxMax_ = {std::max(boxMax_.x, p.x), std::max(boxMax_.y, p.y), std::max(boxMax_.z, p.z)};
  }
  for (size_t i = 0; i < subMeshes_.size(); ++i) {
    subMeshes_[i].centre = world.TransformPoint(mesh_->GetSubMesh(i)->GetCentre());
  }
  // Half the diagonal encloses the whole box: a box of 2 by 4 by 4 has a diagonal of 6 and a
  // radius of 3.
  radius_ = math::Length(boxMax_ - boxMin_) * 0.5f;
  centre_ = (boxMin_ + boxMax_) * 0.5f;
}

void MeshInstance::GetUpdatedWorldBox(math::Vec3 out[2]) {
  UpdateBounds();
  out[0] = boxMin_;
  out[1] = boxMax_;
}

bool MeshInstance::IsJobComplete(size_t index) const { return subMeshes_[index].job.IsReady(); }

void MeshInstance::CreateJob(size_t index) {
  // A complete job is left alone even if its data is stale, which is why RefreshJob releases it
  // first.
  if (IsJobComplete(index)) return;
  SubMeshState& state = subMeshes_[index];
  SubMesh* sub = mesh_->GetSubMesh(index);
  Model* model = GetModel();
  Node* node = GetNode();
  video::RenderJob& job = state.job;
  // Clamped before the 16-bit cast: 0 copies become 1, and 65536 becomes 65535 instead of wrapping
  // to 0.
  job.SetReplicaCount(static_cast<uint16_t>(std::max<uint32_t>(1, std::min<uint32_t>(sub->GetCopyCount(), 0xFFFF))));
  if (node != nullptr && node->GetRecord() != nullptr) job.SetObjectName(node->GetRecord()->name);
  job.SetName(model->GetBase()->GetName());
  if (node != nullptr) job.SetTransform(node->GetWorldTransform(), false);
  job.SetMaterial(state.material);
  // This may build the geometry. With no attributes requested the job stays without one, hence
  // incomplete, and is tried again on the next touch.
  job.SetGeometry(sub->GetRequested() != 0 ? sub->GetGeometry() : video::GeometryPtr());
  job.SetCenter(state.centre);
  job.SetRadius(radius_);
  job.SetRange(0, sub->GetIndexCount());
  job.SetHash(JobHash(this, index));
  // Read after GetGeometry, so a generation raised during the build does not cause another rebuild
  // on the next touch.
  state.dataGeneration = sub->GetGeneration();
  if (video::Driver* driver = video::GetCurrentDriver()) state.lastUsedFrame = driver->GetFrameNumber();
}

void MeshInstance::ReleaseJob(size_t index) {
  video::RenderJob& job = subMeshes_[index].job;
  if (!job.IsReady()) return;
  job.SetGeometry(video::GeometryPtr());
  job.SetMaterial(nullptr);
}

void MeshInstance::RefreshJob(size_t index) {
  if (!IsJobComplete(index) || mesh_->GetSubMesh(index)->GetGeneration() != subMeshes_[index].dataGeneration) {
    ReleaseJob(index);
    CreateJob(index);
  }
}

video::RenderJob& MeshInstance::TouchJob(size_t index) {
  // The returned job can still be incomplete, for instance without a material, so callers test
  // IsReady before using it.
  RefreshJob(index);
  if (video::Driver* driver = video::GetCurrentDriver()) subMeshes_[index].lastUsedFrame = driver->GetFrameNumber();
  return subMeshes_[index].job;
}

bool MeshInstance::CullInstance(bool testBox) {
  Model* model = GetModel();
  // The model's own result is the starting point: the frustum tests below run only if the model
  // was found intersecting. Each later test overwrites cullResult, so it ends as the answer of the
  // last test that ran.
  cullResult = static_cast<uint8_t>(model->cullResult);
  SceneMgr* scene = SceneMgr::GetCurrent();
  if (scene == nullptr || !scene->IsRendering()) return true;
  UpdateBounds();
  Camera* camera = scene->GetCullCamera();
  if (camera == nullptr) return true;
  const uint32_t flags = scene->GetCullFlags();
  // The distance test gets the distance to the near side of the sphere: a centre 64 away with
  // radius 8 gives 56, and a camera inside the sphere gives a negative number.
  const float d = ApproximateSqrt(math::LengthSquared(centre_ - camera->GetPosition()));
  if ((flags & SceneMgr::kCullDistance) != 0 && model->distanceTest != 0 && scene->IsCulledByDistance(radius_, d - radius_)) {
    cullResult = Renderable::kOutside;
    return false;
  }
  if ((flags & SceneMgr::kCullFrustum) != 0 && cullResult == Renderable::kIntersecting) {
    // The frustum is read right after this, so a moved camera or resized screen has to be taken in
    // first.
    if (camera->IsDirty() || camera->IsScreenSizeChanged()) camera->Update();
    cullResult = static_cast<uint8_t>(camera->GetFrustum().TestSphere(centre_, radius_));
    if (cullResult == Renderable::kOutside) return false;
    // The box test is made only when the sphere leaves the question open.
    if (cullResult == Renderable::kIntersecting && testBox) {
      cullResult = static_cast<uint8_t>(camera->GetFrustum().TestBox(boxMin_, boxMax_));
      if (cullResult == Renderable::kOutside) return false;
    }
  }
  if ((flags & SceneMgr::kCullOcclusion) != 0) {
    cullResult = static_cast<uint8_t>(scene->IsOccluded(centre_, radius_));
    if (cullResult == Renderable::kOutside) return false;
  }
  if ((flags & SceneMgr::kCullScreenSize) != 0) {
    cullResult = static_cast<uint8_t>(model->sizeTest != 0 ? scene->IsCulledByScreenSize(radius_, d) : 0);
    if (cullResult == Renderable::kOutside) return false;
  }
  return true;
}

void MeshInstance::Render() {
  if (!CullInstance(true)) return;
  for (size_t i = subMeshes_.size(); i-- > 0;) SubmitSubMesh(i);
}

video::RenderJob* MeshInstance::PrepareSubMeshJob(size_t index) {
  SubMeshState& state = subMeshes_[index];
  SubMesh* sub = mesh_->GetSubMesh(index);
  // Tested before TouchJob, so a disabled sub-mesh or one with no requested attributes does not
  // build geometry.
  if (sub->GetRequested() == 0 || state.enabled == 0) return nullptr;
  video::RenderJob& job = TouchJob(index);
  video::Driver* driver = video::GetCurrentDriver();
  if (driver == nullptr || !job.IsReady()) return nullptr;
  // The material and the driver must share at least one tag bit: 0110 against 0100 draws, 0110
  // against 1000 does not.
  if (state.material == nullptr || (state.material->GetTagMask() & driver->GetTagMask()) == 0) return nullptr;
  Model* model = GetModel();
  Node* node = GetNode();
  job.SetCenter(state.centre);
  job.SetRadius(radius_);
  const math::Matrix4 identity;
  const math::Matrix4& world = node != nullptr ? node->GetWorldTransform() : identity;
  if (mesh_->IsSkinned()) {
    job.SetTransform(identity, true);  // skinned vertices are in world space already
  } else if (sub->GetPositionEncoding() != 0) {
    // Encoded positions are expanded by bias and scale within the transform, so the vertex data
    // stays as stored.
    job.SetScaledTransform(world, sub->GetPositionBias(), sub->GetPositionScale());
  } else {
    job.SetTransform(world, false);
  }
  const int32_t level = model->GetBiasedLodLevel();
  job.SetLodLevel(static_cast<uint32_t>(level));
  if (video::GetDriverOptions().showModelLod) job.SetLodColor(static_cast<uint32_t>(SceneMgr::GetLodColor(level)));
  return &job;
}

void MeshInstance::CountSubmitted(size_t index) {
  Model* model = GetModel();
  // 300 indices add 100 triangles; Model::OnFrame sets both totals back to 0.
  model->trianglesThisFrame = static_cast<uint16_t>(model->trianglesThisFrame + mesh_->GetSubMesh(index)->GetIndexCount() / 3);
  model->drawCallsThisFrame = static_cast<uint16_t>(model->drawCallsThisFrame + 1);
}

void MeshInstance::SubmitSubMesh(size_t index) {
  video::RenderJob* job = PrepareSubMeshJob(index);
  // The driver is known to exist here, because PrepareSubMeshJob returns null without one. Jobs
  // the driver refuses are not counted.
  if (job != nullptr && video::GetCurrentDriver()->SubmitJob(*job)) CountSubmitted(index);
}

// --- MeshSlot ---

std::unique_ptr<MeshInstance> MakeMeshInstance(MeshSlot* slot, const std::shared_ptr<Mesh>& mesh) {
  if (mesh->IsSkinned()) return std::make_unique<DynamicMeshInstance>(slot, mesh);
  return std::make_unique<MeshInstance>(slot, mesh);
}

MeshSlot::~MeshSlot() = default;

void MeshSlot::Init(const MeshSlotRecord& record) {
  nodeIndex_ = record.node;
  // Set before the instances are made, since they reach their node through this slot. The model
  // must have built its nodes by now.
  node_ = owner_->GetNode(record.node);
  for (int code = 0; code < kLevelCount; ++code) {
    if (record.levels[code] == nullptr) continue;
    levelInstances_[code] = MakeMeshInstance(this, record.levels[code]);
  }
  BuildLodTable(owner_->GetBase()->GetLevelCount());
}

void MeshSlot::BuildLodTable(uint32_t baseLevelCount) {
  for (int level = 0; level < kLevelCount; ++level) instanceForLevel_[level] = nullptr;
  for (int level = 1; level <= kMaxLevel; ++level) instanceForLevel_[level] = levelInstances_[level].get();
  levelCount_ = 1;
  for (int level = kMaxLevel; level >= 2; --level) {
    if (levelInstances_[level] != nullptr) {
      levelCount_ = static_cast<uint16_t>(level);
      break;
    }
  }
  // The file's level count is a byte: only the table's five levels exist.
  const uint32_t baseLevels = std::min<uint32_t>(baseLevelCount, kMaxLevel);
  // The mesh of code 0 stands in at levels without their own mesh, up to the base's count. With
  // codes 0 and 3 and four base levels, level 3 draws its own mesh, levels 1, 2 and 4 draw code 0,
  // and level 5 stays null.
  if (levelInstances_[0] != nullptr && baseLevels != 0) {
    for (uint32_t level = 1; level <= baseLevels; ++level) {
      if (instanceForLevel_[level] == nullptr) instanceForLevel_[level] = levelInstances_[0].get();
    }
  }
  // Remaining gaps take the next coarser mesh first. With only codes 2 and 4, level 1 draws code 2
  // and level 3 draws code 4; level 5 lies past levelCount_ and stays null.
  for (int level = 1; level <= levelCount_; ++level) {
    if (instanceForLevel_[level] != nullptr) continue;
    for (int coarser = level + 1; coarser <= levelCount_ && instanceForLevel_[level] == nullptr; ++coarser) {
      instanceForLevel_[level] = levelInstances_[coarser].get();
    }
    for (int finer = level - 1; finer >= 1 && instanceForLevel_[level] == nullptr; --finer) {
      instanceForLevel_[level] = levelInstances_[finer].get();
    }
  }
}

MeshInstance* MeshSlot::SelectInstance() const {
  int32_t level = owner_->GetLodLevel();
  if (owner_->GetLodBias() != 0) {
    const int32_t count = static_cast<int32_t>(std::min<uint32_t>(owner_->GetBase()->GetLevelCount(), kMaxLevel));
    // The biased level is held within 1 to count: level 2 with bias 3 and four levels gives 4,
    // level 1 with bias -2 gives 1. A count of 0 gives level 0, for which there is no instance.
    level = std::min(count, std::max(1, level + owner_->GetLodBias()));
  }
  return GetInstanceForLevel(level);
}

void MeshSlot::Render() {
  MeshInstance* instance = SelectInstance();
  if (instance != nullptr && instance->ready != 0) instance->Render();
}

}  // namespace kovo::scene
