/*
 * Hands out model instances and owns them, next to a cache that maps each requested name to its
 * loaded base. Create looks in the cache, loads the file on a miss and has the base make an
 * instance; Release and Clear undo this, instances before bases. The caller gets a plain pointer
 * into the manager's list of live instances. Clear and ReleaseAllGeometry let the driver finish
 * before they drop anything. The statistics functions only read the cache.
 */
#include "engine/scene/model_mgr.h"

#include <algorithm>
#include <unordered_set>

#include "engine/core/clock.h"
#include "engine/core/memory.h"
#include "engine/core/stat_server.h"
#include "engine/scene/model.h"
#include "engine/scene/model_base.h"
#include "engine/stream/stream.h"
#include "engine/stream/stream_mgr.h"
#include "engine/video/driver.h"

namespace kovo::scene {

namespace {
ModelMgr* g_instance = nullptr;
}

ModelMgr& ModelMgr::GetInstance() {
  if (g_instance == nullptr) g_instance = new ModelMgr();
  return *g_instance;
}

bool ModelMgr::HasInstance() { return g_instance != nullptr; }

// While the delete runs, g_instance still points at the old manager; a GetInstance after this call
// makes a new one.
void ModelMgr::Destroy() {
  delete g_instance;
  g_instance = nullptr;
}

ModelMgr::~ModelMgr() {
  // Instances before the bases they point at.
  models_.clear();
  cache_.clear();
}

void ModelMgr::WaitForDriver() {
  if (video::Driver* driver = video::GetCurrentDriver()) driver->Finish();
}

void ModelMgr::SetCacheSettings(int32_t first, int32_t second, int32_t third) {
  cacheSettings_[0] = first;
  cacheSettings_[1] = second;
  cacheSettings_[2] = third;
}

Model* ModelMgr::Create(const String& name) {
  if (name.Length() == 0) return nullptr;
  MemTagScope tag("Model Bases");
  std::shared_ptr<ModelBase> base;
  auto found = cache_.find(name);
  // The entry may hold null for a name that failed before; the call then ends below without
  // opening the file again.
  if (found != cache_.end()) {
    base = found->second;
  } else {
    stream::StreamMgr& streams = stream::StreamMgr::GetInstance();
    stream::IStream* stream = streams.Open(name);
    // The packages are searched only when Open finds nothing, so a stream found by Open wins.
    if (stream == nullptr) stream = streams.OpenInPackages(name);
    if (stream != nullptr) {
      base = std::make_shared<ModelBase>();
      base->SetName(name);
      base->SetSelf(base);
      stream->Open();
      if (base->SetStream(stream) && base->Load()) {
        if (stream->IsOpen()) stream->Close();
      } else {
        base.reset();  // closes and deletes the stream with the base
      }
    }
    cache_[name] = base;
  }
  if (base == nullptr) return nullptr;
  Model* model = base->CreateInstance();
  if (model == nullptr) return nullptr;
  // From here the manager's shared pointer owns the instance; the caller gives it back through
  // Release and must not delete it.
  models_.push_back(std::shared_ptr<Model>(model));
  ++changes_;
  return model;
}

bool ModelMgr::Holds(const Model* model) const {
  return model != nullptr &&
         std::any_of(models_.begin(), models_.end(), [model](const auto& m) { return m.get() == model; });
}

void ModelMgr::Release(Model* model) {
  if (model == nullptr) return;
  auto it = std::find_if(models_.begin(), models_.end(), [model](const auto& m) { return m.get() == model; });
  if (it == models_.end()) return;
  // Taken before the erase, because the erase may destroy the model.
  std::shared_ptr<ModelBase> base = model->GetBase();
  models_.erase(std::remove_if(models_.begin(), models_.end(), [model](const auto& m) { return m.get() == model; }),
                models_.end());
  ++changes_;
  // The two holders are this local pointer and the cache entry. Any further holder makes the count
  // at least 3, and the entry stays.
  if (base != nullptr && base.use_count() == 2) {
    for (auto entry = cache_.begin(); entry != cache_.end(); ++entry) {
      if (entry->second == base) {
        cache_.erase(entry);
        break;
      }
    }
  }
  // With the last instance gone, names remembered as failed leave too, so the next Create looks
  // for their files again.
  if (models_.empty() && !cache_.empty()) {
    // Queued GPU work may still draw from the bases about to go.
    WaitForDriver();
    cache_.clear();
  }
}

void ModelMgr::Clear() {
  if (models_.empty()) return;
  WaitForDriver();
  std::vector<std::shared_ptr<Model>> released;
  // The swap empties models_ before the first instance is destroyed, so code run by a destructor
  // sees no live models instead of a half-cleared list.
  released.swap(models_);
  released.clear();
  ++changes_;
  if (!cache_.empty()) {
    WaitForDriver();
    cache_.clear();
  }
}

void ModelMgr::ReleaseAllGeometry() {
  if (models_.empty() || cache_.empty()) return;
  WaitForDriver();
  // Every instance gives up its render jobs before the first base unloads, since instances of one
  // base share its sub-meshes.
  for (const auto& model : models_) model->ReleaseRenderJobs();
  for (const auto& entry : cache_) {
    if (entry.second != nullptr) entry.second->Unload();
  }
}

bool ModelMgr::PrepareAll(uint32_t* cursor, uint32_t budgetMs) {
  if (*cursor >= models_.size()) return true;
  if (*cursor == 0) {
    // Two full passes, because instances share sub-meshes: no model's reset may follow another
    // model's sync. Both run before the clock starts, so the budget does not cover them.
    for (const auto& model : models_) model->ResetSubMeshAttributes();
    for (const auto& model : models_) model->SyncMaterialAttributes();
  }
  // A budget of real time: the logic clock may stand still between frames.
  const int64_t start = GetTimeMs();
  while (*cursor < models_.size()) {
    models_[*cursor]->PreloadRenderJobs();
    ++*cursor;
    // Tested after the cursor has moved, so each call gets past at least one model. With a budget
    // of 5 ms and 3 ms a model, the first leaves 3 < 5 and the second reaches 6, which ends the
    // call two models further on.
    if (budgetMs != 0 && GetTimeMs() - start >= budgetMs) break;
  }
  return *cursor >= models_.size();
}

uint32_t ModelMgr::SubmitWarmUpDraws(void (*variant)(video::Material& material)) {
  // One set serves all the models, so a draw recorded by one can be recognised in the next.
  std::unordered_set<uint64_t> seen;
  uint32_t submitted = 0;
  for (const auto& model : models_) submitted += model->SubmitWarmUpDraws(&seen, variant);
  return submitted;
}

void ModelMgr::WriteList(StatBuffer& out) const {
  out.WriteU32(static_cast<uint32_t>(cache_.size()));
  for (const auto& entry : cache_) out.WriteString(entry.second != nullptr ? entry.second->GetName() : String());
}

void ModelMgr::WriteDetails(const String& name, StatBuffer& out) const {
  auto found = cache_.find(name);
  if (found == cache_.end() || found->second == nullptr) return;
  const ModelBase& base = *found->second;
  out.WriteU32(static_cast<uint32_t>(base.GetInstances().size()));
  out.WriteU32(static_cast<uint32_t>(base.GetNodes().size()));
  for (const NodeRecord& node : base.GetNodes()) {
    out.WriteString(node.name);
    out.WriteU32(node.flags);
  }
  out.WriteU32(static_cast<uint32_t>(base.GetMaterials().size()));
  for (const MaterialRecord& material : base.GetMaterials()) {
    out.WriteString(material.name);
    out.WriteU32(static_cast<uint32_t>(material.textureNames.size()));
    for (const String& texture : material.textureNames) out.WriteString(texture);
  }
  out.WriteU32(static_cast<uint32_t>(base.GetCameras().size()));
  for (const CameraRecord& camera : base.GetCameras()) {
    out.WriteString(camera.name);
    out.WriteFloat(camera.verticalFov);
    out.WriteFloat(camera.widthToHeight);
    out.WriteFloat(camera.nearPlane);
    out.WriteFloat(camera.farPlane);
    out.WriteU8(camera.orthographic);
  }
  out.WriteU32(static_cast<uint32_t>(base.GetMeshSlots().size()));
  for (const MeshSlotRecord& slot : base.GetMeshSlots()) {
    out.WriteString(slot.node < base.GetNodes().size() ? base.GetNodes()[slot.node].name : String());
    out.WriteU16(0);
    out.WriteU32(kLevelSlotCount);
    for (uint32_t level = 0; level < kLevelSlotCount; ++level) {
      const Mesh* mesh = slot.levels[level].get();
      // A missing level still writes a name, a flag and a sub-mesh count of 0, the same leading
      // fields as a present one, so each slot keeps six entries and a reader stays in step.
      if (mesh == nullptr) {
        out.WriteString(String());
        out.WriteU8(0);
        out.WriteU32(0);
        continue;
      }
      out.WriteString(String::Format("Lod %d", static_cast<int>(level)));
      out.WriteU8(mesh->IsSkinned() ? 1 : 0);
      out.WriteU32(static_cast<uint32_t>(mesh->GetSubMeshCount()));
      for (size_t i = 0; i < mesh->GetSubMeshCount(); ++i) {
        const SubMesh* sub = mesh->GetSubMesh(i);
        out.WriteString(sub->GetMaterialName());
        out.WriteU32(static_cast<uint32_t>(sub->GetLastUsedFrame()));
        out.WriteU32(static_cast<uint32_t>(sub->GetTextureNames().size()));
        for (const String& texture : sub->GetTextureNames()) out.WriteString(texture);
      }
    }
  }
}

bool ModelMgr::AnswerStatRequest(uint32_t request, const String& name) const {
  if (request == kListRequest) return AnswerInReplyStream(kListReply, [this](StatBuffer& out) { WriteList(out); });
  if (request == kDetailRequest) {
    return AnswerInReplyStream(kDetailReply, [this, &name](StatBuffer& out) { WriteDetails(name, out); });
  }
  return false;
}

}  // namespace kovo::scene
