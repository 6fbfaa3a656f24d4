/*
 * Draws a mesh whose vertices follow bone nodes; the job and bounds methods pass to the
 * MeshInstance base when the mesh is not skinned. CreateJob takes a skinned copy from the sub-mesh
 * and puts its geometry in the render job, RefreshJob renews both when they went stale, and
 * ReleaseJob gives the copy back. Render gathers bone matrices into the palette and submits the
 * job with its task, which calls RunSkin to write the vertices. The two sides agree through
 * skinStamp, the bone stamp RunSkin last worked for.
 */
#include "engine/scene/dynamic_mesh_instance.h"

#include <algorithm>
#include <cmath>

#include "engine/core/stat_server.h"
#include "engine/scene/model.h"
#include "engine/scene/node.h"
#include "engine/video/driver.h"
#include "engine/video/material.h"

namespace kovo::scene {

namespace {

bool g_disableSkinning = false;
bool g_optionRegistered = false;

constexpr float kMinSkinnedRadius = 0.5f;

// Mixes the low 32 bits of the instance's address with the sub-mesh index. For one instance a is
// constant, so different indices give different hashes; two instances may still collide.
uint32_t JobHash(const void* instance, size_t index) {
  const uint32_t a = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(instance)) + 0x9E3779B9u;
  return a ^ (static_cast<uint32_t>(index) + a * 64u + a / 4u + 0x9E3779B9u);
}

uint32_t DriverFrame() {
  video::Driver* driver = video::GetCurrentDriver();
  return driver != nullptr ? driver->GetFrameNumber() : 0;
}

// Grows the box lo to hi by another box. The first box replaces the old contents instead of
// joining them, so callers may pass stale vectors as long as first is true once.
void Extend(math::Vec3* lo, math::Vec3* hi, const math::Vec3& boxMin, const math::Vec3& boxMax, bool first) {
  if (first) {
    *lo = boxMin;
    *hi = boxMax;
    return;
  }
  *lo = {std::min(lo->x, boxMin.x), std::min(lo->y, boxMin.y), std::min(lo->z, boxMin.z)};
  *hi = {std::max(hi->x, boxMax.x), std::max(hi->y, boxMax.y), std::max(hi->z, boxMax.z)};
}

// The stream of a semantic, by the stream descriptions (the copy adds normals and tangents only
// when asked for them, so their indices vary).
int32_t FindSemantic(video::Geometry& geometry, uint8_t semantic) {
  for (int32_t i = 0; i < geometry.GetStreamCount(); ++i) {
    const video::GeometryStreamDesc* desc = geometry.GetStreamDesc(i);
    if (desc != nullptr && desc->semantic == semantic) return i;
  }
  return -1;
}

}  // namespace

// Dropping the target after the run lets go of the geometry reference; Render sets it again before
// each submit.
int SkinTask::Run() {
  if (owner != nullptr) owner->RunSkin(subMesh, stamp, target);
  target.reset();
  return kFinished;
}

bool DynamicMeshInstance::IsSkinningDisabled() { return g_disableSkinning; }
void DynamicMeshInstance::SetSkinningDisabled(bool disabled) { g_disableSkinning = disabled; }

DynamicMeshInstance::DynamicMeshInstance(MeshSlot* slot, const std::shared_ptr<Mesh>& mesh) : MeshInstance(slot, mesh) {
  if (!g_optionRegistered) {
    g_optionRegistered = true;
    StatServer::Create().AddOptionVariable(String("Disable Skinning"), &g_disableSkinning, StatServer::kEngineOption);
  }
  if (!mesh_->IsSkinned()) return;
  Model* model = GetModel();
  skin_.resize(mesh_->GetSubMeshCount());
  for (size_t i = 0; i < skin_.size(); ++i) {
    const std::vector<BoneRecord>& bones = mesh_->GetSubMesh(i)->GetBones();
    skin_[i].boneNodes.resize(bones.size());
    skin_[i].palette.assign(bones.size(), math::Matrix4());
    // An entry may be null; the later loops skip it, and its palette matrix keeps the value
    // assigned above.
    for (size_t j = 0; j < bones.size(); ++j) skin_[i].boneNodes[j] = model->GetNode(bones[j].node);
    skin_[i].task = boost::shared_ptr<SkinTask>(new SkinTask(this, static_cast<uint32_t>(i)));
  }
}

DynamicMeshInstance::~DynamicMeshInstance() {
  for (size_t i = 0; i < skin_.size(); ++i) {
    ReleaseJob(i);
    // A queued draw may still hold the task.
    skin_[i].task->owner = nullptr;
    skin_[i].task->target.reset();
  }
  // The base destructor calls ReleaseJob through its own class: the jobs are released already.
}

// Stamps 3 and 5 give 8, and 9 once the second becomes 6. The unsigned sum may wrap, which is fine
// because it is only compared for equality.
uint32_t DynamicMeshInstance::BoneStamp(size_t index) const {
  uint32_t stamp = 0;
  for (Node* bone : skin_[index].boneNodes) {
    if (bone != nullptr) stamp += bone->GetWorldStamp();
  }
  return stamp;
}

void DynamicMeshInstance::GetLocalBox(math::Vec3 out[2]) const {
  bool first = true;
  for (size_t i = 0; i < mesh_->GetSubMeshCount(); ++i) {
    for (const BoneRecord& bone : mesh_->GetSubMesh(i)->GetBones()) {
      Extend(&out[0], &out[1], bone.boxMin, bone.boxMax, first);
      first = false;
    }
  }
  if (first) {
    out[0] = math::Vec3(-1, -1, -1);
    out[1] = math::Vec3(1, 1, 1);
  }
}

void DynamicMeshInstance::GetWorldBox(math::Vec3 out[2]) const {
  bool first = true;
  for (size_t i = 0; i < mesh_->GetSubMeshCount() && i < skin_.size(); ++i) {
    const std::vector<BoneRecord>& bones = mesh_->GetSubMesh(i)->GetBones();
    for (size_t j = 0; j < bones.size(); ++j) {
      Node* node = skin_[i].boneNodes[j];
      if (node == nullptr) continue;
      const math::Matrix4& m = node->GetWorldTransform();
      const math::Vec3 centre = m.TransformPoint((bones[j].boxMin + bones[j].boxMax) * 0.5f);
      const math::Vec3 half = (bones[j].boxMax - bones[j].boxMin) * 0.5f;
      const float h[3] = {half.x, half.y, half.z};
      float e[3] = {0, 0, 0};
      // Each world axis collects the half sizes through the absolute matrix entries, so negative
      // terms cannot cancel and the box encloses the turned one. With half sizes 1, 2, 3 and a
      // quarter turn about z, x receives 2, y receives 1 and z stays 3.
      for (int k = 0; k < 3; ++k) {
        for (int j2 = 0; j2 < 3; ++j2) e[k] += std::fabs(m.At(j2, k)) * h[j2];
      }
      const math::Vec3 extent(e[0], e[1], e[2]);
      Extend(&out[0], &out[1], centre - extent, centre + extent, first);
      first = false;
    }
  }
  if (first) {
    out[0] = math::Vec3(-1, -1, -1);
    out[1] = math::Vec3(1, 1, 1);
  }
}

void DynamicMeshInstance::UpdateBounds() {
  if (!mesh_->IsSkinned()) {
    MeshInstance::UpdateBounds();
    return;
  }
  Model* model = GetModel();
  // The model's change count is the cache key: while it stands still, the bounds and sub-mesh
  // centres of the last call are kept.
  if (model->GetTransformChangeCount() == nodeStamp_) return;
  nodeStamp_ = model->GetTransformChangeCount();
  bool first = true;
  for (size_t i = 0; i < skin_.size(); ++i) {
    math::Vec3 sum;
    size_t count = 0;
    for (Node* bone : skin_[i].boneNodes) {
      if (bone == nullptr) continue;
      const math::Matrix4& m = bone->GetWorldTransform();
      const float r = bone->GetRecord() != nullptr ? bone->GetRecord()->radius : 0.0f;
      const math::Vec3 p = m.GetTranslation();
      const math::Vec3 extent(r * math::Vec3(m.At(0, 0), m.At(0, 1), m.At(0, 2)).Length(),
                              r * math::Vec3(m.At(1, 0), m.At(1, 1), m.At(1, 2)).Length(),
                              r * math::Vec3(m.At(2, 0), m.At(2, 1), m.At(2, 2)).Length());
      Extend(&boxMin_, &boxMax_, p - extent, p + extent, first);
      first = false;
      sum += p;
      ++count;
    }
    subMeshes_[i].centre = count != 0 ? sum / static_cast<float>(count) : math::Vec3();
  }
  centre_ = (boxMin_ + boxMax_) * 0.5f;
  radius_ = std::max(math::Length(boxMax_ - boxMin_) * 0.5f, kMinSkinnedRadius);
}

void DynamicMeshInstance::CreateJob(size_t index) {
  if (!mesh_->IsSkinned()) {
    MeshInstance::CreateJob(index);
    return;
  }
  SkinData& skin = skin_[index];
  if (skin.copy != nullptr && skin.copy->user == this && skin.copy->geometry != nullptr) return;
  SubMesh* sub = mesh_->GetSubMesh(index);
  skin.copy = sub->AcquireSkinnedCopy(this);
  // Without a copy jobCreated stays false after a release, so the next RefreshJob tries again.
  if (skin.copy == nullptr) return;
  SubMeshState& state = subMeshes_[index];
  video::RenderJob& job = state.job;
  job.SetGeometry(skin.copy->geometry);
  if (Node* node = GetNode(); node != nullptr && node->GetRecord() != nullptr) job.SetObjectName(node->GetRecord()->name);
  job.SetName(GetModel()->GetBase()->GetName());
  job.SetCenter(state.centre);
  job.SetRadius(radius_);
  job.SetMaterial(state.material);
  job.SetRange(0, sub->GetIndexCount());
  job.SetHash(JobHash(this, index));
  skin.vertexCount = sub->GetVertexCount();
  skin.jobCreated = true;
  state.lastUsedFrame = DriverFrame();
  // A newly acquired copy does not hold this instance's pose, so the stamp is cleared to have the
  // next draw skin it.
  skin.skinStamp = 0;
}

void DynamicMeshInstance::ReleaseJob(size_t index) {
  if (!mesh_->IsSkinned() || index >= skin_.size()) {
    MeshInstance::ReleaseJob(index);
    return;
  }
  SkinData& skin = skin_[index];
  video::RenderJob& job = subMeshes_[index].job;
  job.SetGeometry(video::GeometryPtr());
  job.SetMaterial(nullptr);
  // The copy is returned only while it names this instance as its user; otherwise another holder
  // has it and would lose it here.
  if (skin.copy != nullptr && skin.copy->user == this) mesh_->GetSubMesh(index)->ReleaseSkinnedCopy(skin.copy);
  skin.copy = nullptr;
  skin.jobCreated = false;
  skin.skinStamp = 0;
}

void DynamicMeshInstance::RefreshJob(size_t index) {
  if (!mesh_->IsSkinned()) {
    MeshInstance::RefreshJob(index);
    return;
  }
  SkinData& skin = skin_[index];
  // A change of the requested attributes drops the copies' geometries: the job must not go on
  // drawing the dropped one.
  if (!skin.jobCreated || skin.vertexCount != mesh_->GetSubMesh(index)->GetVertexCount() || skin.copy == nullptr ||
      skin.copy->user != this || skin.copy->geometry == nullptr) {
    ReleaseJob(index);
    CreateJob(index);
  }
  if (skin.copy != nullptr) skin.copy->lastUsedFrame = static_cast<int32_t>(DriverFrame());
}

void DynamicMeshInstance::Render() {
  if (!CullInstance(false)) return;
  video::Driver* driver = video::GetCurrentDriver();
  for (size_t i = subMeshes_.size(); i-- > 0;) {
    video::RenderJob* job = PrepareSubMeshJob(i);
    if (job == nullptr) continue;
    if (!mesh_->IsSkinned()) {
      if (driver->SubmitJob(*job)) CountSubmitted(i);
      continue;
    }
    SkinData& skin = skin_[i];
    const uint32_t stamp = BoneStamp(i);
    // While skinning is disabled RunSkin leaves skinStamp alone, so the palette keeps following
    // the bones and the current pose appears as soon as skinning is enabled again.
    if (!skin.boneNodes.empty() && stamp != skin.skinStamp) {
      for (size_t j = 0; j < skin.boneNodes.size(); ++j) {
        if (skin.boneNodes[j] != nullptr) skin.palette[j] = skin.boneNodes[j]->GetWorldTransform();
      }
    }
    // Set for each submit, since the task drops its target after running and the copy's geometry
    // may have been replaced.
    skin.task->target = job->geometry;
    skin.task->stamp = stamp;
    if (driver->SubmitJob(*job, skin.task, TaskMgr::kGroupMainVideo)) CountSubmitted(i);
  }
}

void DynamicMeshInstance::RunSkin(uint32_t index, uint32_t stamp, const video::GeometryPtr& target) {
  // These exits come before the stamp is recorded, so a draw skipped by the switch can still be
  // skinned later at the same stamp.
  if (g_disableSkinning || !mesh_->IsSkinned() || index >= skin_.size() || target == nullptr) return;
  SkinData& skin = skin_[index];
  if (stamp == skin.skinStamp) return;
  skin.skinStamp = stamp;
  SubMesh* sub = mesh_->GetSubMesh(index);
  const video::Material* material = subMeshes_[index].material;
  const uint32_t required = material != nullptr ? material->GetAttributeMask() : 0;
  // An attribute is skinned only if it was requested of the sub-mesh and the material uses it;
  // without a material only positions are written. Requested bits 6 with a material mask of 3
  // leave 2, which is normals without tangents.
  const uint32_t wanted = sub->GetRequested() & required;
  const int32_t positions = FindSemantic(*target, video::kSemanticPositions);
  if (positions < 0) return;
  const int32_t normals = (wanted & 2u) != 0 ? FindSemantic(*target, video::kSemanticNormals) : -1;
  const int32_t tangents = (wanted & 4u) != 0 ? FindSemantic(*target, video::kSemanticTangents0) : -1;
  SkinOutputs outputs;
  outputs.positions = target->LockStreamWrite(positions);
  outputs.normals = normals >= 0 ? target->LockStreamWrite(normals) : nullptr;
  outputs.tangents = tangents >= 0 ? target->LockStreamWrite(tangents) : nullptr;
  // The stride of the positions stream serves all three outputs, so normals and tangents must be
  // laid out at the same stride. 16 is the fallback when the description gives none.
  const video::GeometryStreamDesc* desc = target->GetStreamDesc(positions);
  outputs.stride = desc != nullptr && desc->stride != 0 ? desc->stride : 16;
  if (outputs.positions != nullptr) sub->Skin(outputs, target->GetVertexCount(), skin.palette.data());
  target->Commit();
  target->UnlockAll();
}

}  // namespace kovo::scene
