/*
 * Owns the particle effects of the program: it loads and clones them, recycles dropped instances,
 * and turns the live particles of a frame into draw jobs. Create serves an instance from an idle
 * pool or clones a cached template. Update and Render step through their own lists and retire
 * systems that nobody outside the manager holds, judged by exact shared-pointer counts. Render
 * then sorts emitters into buckets by material with Gather, and BuildAndSubmit writes all quads
 * into one geometry with a job per bucket.
 */
#include "engine/ps/particle_mgr.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/task_manager.h"
#include "engine/ps/shape.h"
#include "engine/stream/stream_mgr.h"
#include "engine/video/material.h"

namespace ps {

namespace {

using kovo::video::ComponentType;
using kovo::video::GeometryPtr;
using kovo::video::StreamStorage;

// Serves both as the label and as the key by which the constructor checks for an existing option.
constexpr const char* kDisableOption = "Disable Particle Rendering";
constexpr float kPi = 3.14159265358979f;

// The manager constructed last; a destructor clears it only when it still points to that object.
ParticleMgr* g_instance = nullptr;
// Kept outside the manager because the stat server holds its address, and the option is not
// removed when a manager goes.
bool g_renderingDisabled = false;

const kovo::String& JobName() {
  static const kovo::String name("particle");
  return name;
}

}  // namespace

bool ParticleMgr::IsRenderingDisabled() { return g_renderingDisabled; }
void ParticleMgr::SetRenderingDisabled(bool disabled) { g_renderingDisabled = disabled; }
ParticleMgr* ParticleMgr::GetInstance() { return g_instance; }

ParticleMgr::ParticleMgr() : geometryPool_(kMaxGeometries), releaseListener_(*this) {
  g_instance = this;
  // One entry per 1024th of a turn, the unit of a particle angle's integer part: entry 256 holds
  // sine 1 and cosine 0.
  for (int i = 0; i < 1024; ++i) {
    const double angle = i * 2.0 * kPi / 1024.0;
    sinCos_[i][0] = static_cast<float>(std::sin(angle));
    sinCos_[i][1] = static_cast<float>(std::cos(angle));
  }
  // Two divisors make both ends exact: byte 0 gives -1, 127 gives 0 and 255 gives 1.
  for (int b = 0; b < 256; ++b) byteToUnit_[b] = (b - 127) / (b <= 127 ? 127.0f : 128.0f);
  renderList_.reserve(kJobReserve);
  updateList_.reserve(kJobReserve);
  templates_.max_load_factor(1.0f);
  templates_.rehash(11);

  renderedPage_.SetName("Rendered particles")
      .AddColumn("Name")
      .AddColumn("")
      .AddColumn("Particles")
      .SetColumnType(kovo::kStatUInt)
      .AddColumn("CameraDista")
      .SetColumnType(kovo::kStatFloat)
      .AddColumn("Lod Distance")
      .SetColumnType(kovo::kStatFloat)
      .AddColumn("Lod Factor")
      .SetColumnType(kovo::kStatFloat)
      .AddColumn("Duration")
      .SetColumnType(kovo::kStatUInt)
      .AddColumn("Life")
      .SetColumnType(kovo::kStatUInt);
  loadedPage_.SetName("Loaded Particles")
      .AddColumn("FileName")
      .AddColumn("")
      .AddColumn("EmitterCount")
      .SetColumnType(kovo::kStatUInt)
      .AddColumn("InstanceCount")
      .SetColumnType(kovo::kStatUInt);

  // Remembered so that the destructor can tell whether the listener's driver is still the current
  // one.
  listenedDriver_ = kovo::video::GetCurrentDriver();
  if (listenedDriver_ != nullptr) listenedDriver_->AddReleaseListener(&releaseListener_);
  geometryPool_.SetFactory([this] { return CreateGeometry(); });
  kovo::StatServer& server = kovo::StatServer::Create();
  if (!server.HasOption(kDisableOption)) {
    server.AddOptionVariable(kDisableOption, &g_renderingDisabled, kovo::StatServer::kEngineOption);
  }
}

ParticleMgr::~ParticleMgr() {
  renderList_.clear();
  updateList_.clear();
  manualList_.clear();
  for (auto& [index, list] : buckets_) list.clear();
  ReleaseBuffers();
  idlePools_.clear();
  liveList_.clear();
  templates_.clear();
  // After a change of driver the remembered pointer is only compared, not followed.
  if (listenedDriver_ != nullptr && listenedDriver_ == kovo::video::GetCurrentDriver()) {
    listenedDriver_->RemoveReleaseListener(&releaseListener_);
  }
  if (g_instance == this) g_instance = nullptr;
}

// Rounds up to a power of two and stores it less one as a bit mask: 5 becomes 8 and mask 7.
// Intervals 0, 1 and 2 all give mask 1. The loop stops at 0x80000000, as one more shift would give
// 0 and never end.
void ParticleMgr::SetAxisRefreshInterval(uint32_t n) {
  uint32_t power = 1;
  const uint32_t wanted = std::max(n, 1u);
  while (power < wanted && power < 0x80000000u) power <<= 1;
  axisRefreshMask_ = power == 1 ? 1 : power - 1;
}

// The argument must not refer to an element of the list itself, because erasing moves the elements
// while they are compared with it. Callers inside the manager pass a separate copy.
void ParticleMgr::RemoveRendered(const ParticleSystemPtr& system) {
  std::erase(renderList_, system);
}

void ParticleMgr::RemoveUpdated(const ParticleSystemPtr& system) {
  std::erase(updateList_, system);
}

size_t ParticleMgr::GetIdleCount(const kovo::String& name) const {
  auto found = idlePools_.find(name);
  return found == idlePools_.end() ? 0 : found->second.size();
}

// Null both for a name not asked for yet and for one whose file was not found.
const ParticleSystem* ParticleMgr::GetTemplate(const kovo::String& name) const {
  auto found = templates_.find(name);
  return found == templates_.end() ? nullptr : found->second.system;
}

ParticleSystemPtr ParticleMgr::Create(const kovo::String& name) {
  // An empty name asks for no effect: nothing to look up and nothing to report.
  if (name.IsNull() || name.IsEmpty()) return nullptr;
  // Done before the pool lookup, so an instance its holder has just dropped can be handed out
  // again at once.
  CollectUnused();
  auto pool = idlePools_.find(name);
  if (pool != idlePools_.end() && !pool->second.empty()) {
    ParticleSystemPtr system = std::move(pool->second.back());
    pool->second.pop_back();
    liveList_.push_back(system);
    return system;
  }

  const ParticleSystem* effect = nullptr;
  auto known = templates_.find(name);
  if (known != templates_.end()) {
    // A remembered miss: the file was not found before, and it is not searched for again.
    if (known->second.system == nullptr) return nullptr;
    effect = known->second.system;
  } else {
    kovo::stream::StreamMgr& streams = kovo::stream::StreamMgr::GetInstance();
    kovo::stream::IStream* stream = streams.Open(name);
    if (stream == nullptr) stream = streams.OpenInPackages(name);
    if (stream == nullptr) {
      kovo::log::Print("Particle file %s not found\n", name.c_str());
      templates_.emplace(name, TemplateEntry());
      return nullptr;
    }
    ParticleSystemPtr loaded = ParticleSystem::CreateShared();
    if (loaded == nullptr) {
      // No system has been given the stream yet, so it has to be deleted here.
      delete stream;
      return nullptr;
    }
    loaded->SetName(name);
    // A file that opens but does not load is tried again next time.
    if (!loaded->SetStream(stream) || !loaded->Load()) return nullptr;
    // The raw pointer stays good after this block because the template entry keeps the system
    // alive.
    effect = loaded.get();
    templates_.emplace(name, TemplateEntry{loaded.get(), loaded});
  }
  // Callers get a clone and never the template, so what they change on an instance does not reach
  // later ones.
  ParticleSystemPtr instance = ParticleSystem::Clone(*effect);
  if (instance == nullptr) return nullptr;
  // The live list holds one reference of its own; CollectUnused relies on it to see when all
  // others are gone.
  liveList_.push_back(instance);
  return instance;
}

void ParticleMgr::CollectUnused() {
  // Runs from the back, so erasing an entry does not shift those still to be visited.
  for (size_t i = liveList_.size(); i-- > 0;) {
    // A count of 1 is the live list alone. A system in the update or render list counts higher and
    // is left to Update and Render.
    if (liveList_[i].use_count() != 1) continue;
    ParticleSystemPtr system = std::move(liveList_[i]);
    liveList_.erase(liveList_.begin() + static_cast<std::ptrdiff_t>(i));
    // Reset before pooling, so that Create can hand out a pooled system without further work.
    system->Reset();
    std::vector<ParticleSystemPtr>& pool = idlePools_[system->GetName()];
    // With a full pool the system is not moved and is destroyed at the end of this pass.
    if (pool.size() < maxIdlePerEffect_) pool.push_back(std::move(system));
  }
}

void ParticleMgr::Update(uint32_t milliseconds) {
  for (size_t i = 0; i < updateList_.size();) {
    const ParticleSystemPtr& system = updateList_[i];
    // The manager's own references: update list and live list, plus the render list if the system
    // is there. A system in both lists with a count of 3 has no outside holder. A further list
    // that stores shared pointers must be added to this sum.
    const long held = 2 + (system->IsRendered() ? 1 : 0);
    if (system.use_count() == held) {
      {
        // Held across the reset, which takes the system out of both lists.
        ParticleSystemPtr keep = system;
        keep->Reset();
      }
      // Called after the extra reference has ended; with it the count would be 2 and the system
      // would not be collected.
      CollectUnused();
      // The index stays, since the reset removed this entry and the next one has moved into its
      // place.
      continue;
    }
    if (system->IsEmitting()) system->Update(milliseconds);
    ++i;
  }
}

void ParticleMgr::Render(const ParticleRenderParams& params) {
  // Stored first, because Gather measures distances from it and BuildAndSubmit passes its position
  // to the materials.
  camera_ = params;
  frameParticles_ = 0;
  frameDrawnParticles_ = 0;
  frameJobs_ = 0;
  for (size_t i = 0; i < renderList_.size();) {
    const ParticleSystemPtr& system = renderList_[i];
    // The same count as in Update with the lists exchanged: render list and live list, plus the
    // update list.
    const long held = 2 + (system->IsUpdated() ? 1 : 0);
    if (system.use_count() == held) {
      {
        ParticleSystemPtr keep = system;
        keep->Reset();
      }
      CollectUnused();
      continue;
    }
    if (system->IsEmitting()) {
      for (uint32_t e = 0; e < system->GetEmitterCount(); ++e) {
        Emitter* emitter = system->GetEmitter(e);
        if (emitter->IsEnabled()) Gather(*emitter);
      }
    }
    ++i;
  }
  // Runs even when nothing was gathered, as it also empties the frame's buckets and material
  // table.
  BuildAndSubmit();
  PublishStats();
}

void ParticleMgr::Gather(Emitter& emitter) {
  ParticleDef* def = emitter.GetDef();
  if (def == nullptr || def->material == nullptr) return;
  kovo::video::Material* material = def->material.get();
  const uint32_t hash = material->GetStateKey();
  int32_t index = -1;
  for (size_t i = 0; i < frameMaterials_.size(); ++i) {
    const FrameMaterial& known = frameMaterials_[i];
    // The hash only filters; materials with equal hashes but different content stay apart. Equal
    // materials of different effects share a bucket and so a draw job.
    if (known.hash == hash && (known.material == material || known.material->Equals(*material))) {
      index = static_cast<int32_t>(i);
      break;
    }
  }
  if (index < 0) {
    index = static_cast<int32_t>(frameMaterials_.size());
    frameMaterials_.push_back({hash, material});
  }
  // The index has meaning for this frame only. Bucket vectors are cleared but not erased, so their
  // memory serves later frames.
  std::vector<Emitter*>& bucket = buckets_[index];
  Vec3 where = emitter.GetOwner()->GetPosition();
  if (Shape* shape = emitter.GetShape()) {
    // The world position is brought up to date before it is read below.
    shape->Refresh();
    where = shape->worldPosition;
  }
  // With an orthographic camera all distances are equal, so the later sort sets no depth order.
  emitter.SetCameraDistance(camera_.orthographic ? 0.0f : Length(camera_.position - where));
  bucket.push_back(&emitter);
  frameParticles_ += static_cast<uint32_t>(emitter.GetParticles().size());
}

void ParticleMgr::BuildAndSubmit() {
  GeometryPtr geometry;
  if (frameParticles_ > 0) geometry = geometryPool_.Acquire();
  if (geometry == nullptr) {
    // Buckets and material table hold raw pointers, which must not survive into a frame where
    // their emitters may be gone.
    for (auto& [index, list] : buckets_) list.clear();
    frameMaterials_.clear();
    return;
  }
  // 100 particles need 400 vertices and 600 indices. The cap keeps the counts within what
  // CreateGeometry allotted.
  const uint32_t quads = std::min(frameParticles_, kMaxQuads);
  geometry->SetVertexCount(4 * quads);
  geometry->SetIndexCount(6 * quads);
  const bool disabled = IsRenderingDisabled();
  ParticleVertex* out = nullptr;
  if (!disabled) {
    out = static_cast<ParticleVertex*>(geometry->LockStreamWriteRaw(0));
    // The geometry refuses to draw while any uploaded index is past its vertex count, so the
    // prefix of the index pattern this frame uses is uploaded again for the frame's count.
    if (geometry->LockIndicesWrite() != nullptr) geometry->UnlockIndices();
  }
  if (jobs_.size() != kJobReserve) jobs_.resize(kJobReserve);
  frameVertices_ = 0;
  frameIndices_ = 0;
  // Zero while no vertex memory is locked, so the capacity never promises room that is not there.
  frameVertexCapacity_ = out != nullptr ? 4 * quads : 0;
  size_t jobCount = 0;
  for (auto& [index, list] : buckets_) {
    if (list.empty()) continue;
    if (disabled || out == nullptr) {
      list.clear();
      continue;
    }
    const uint32_t start = frameIndices_;
    // Farthest first, so nearer emitters are blended over farther ones. This holds inside a bucket
    // only; buckets follow their map's order.
    std::sort(list.begin(), list.end(),
              [](const Emitter* a, const Emitter* b) { return a->GetCameraDistance() > b->GetCameraDistance(); });
    for (Emitter* emitter : list) {
      if (!emitter->GetParticles().empty()) BuildQuads(*emitter, out);
    }
    // Emitters without particles write no indices, and a bucket of only such emitters gets no job.
    if (frameIndices_ > start) {
      // More materials than the reserved jobs: the array grows.
      if (jobCount == jobs_.size()) jobs_.emplace_back();
      kovo::video::RenderJob& job = jobs_[jobCount++];
      // Any emitter of the bucket would do, since Gather put only equal materials together.
      ParticleDef* def = list.front()->GetDef();
      kovo::video::Material* material = def->material.get();
      if (def->cameraPositionUniform >= 0) {
        kovo::video::ShaderParameter position(kovo::video::kUniformVec3, 1, nullptr);
        position.SetVec3s(0, &camera_.position.x, 1);
        material->SetParameterAt(0, def->cameraPositionUniform, position);
      }
      job.SetGeometry(geometry);
      job.SetName(JobName());
      job.SetRadius(kJobRadius);
      job.SetMaterial(material);
      job.SetRange(start, frameIndices_ - start);
    }
    list.clear();
  }
  if (!disabled) {
    // Writing has to end before the jobs that draw from this geometry are submitted.
    geometry->UnlockAll();
    kovo::video::Driver* driver = kovo::video::GetCurrentDriver();
    if (jobCount > 0 && frameVertices_ > 0 && driver != nullptr) {
      frameJobs_ += static_cast<uint32_t>(jobCount);
      for (size_t j = 0; j < jobCount; ++j) driver->SubmitJob(jobs_[j], kovo::TaskPtr(), 1);
    }
  }
  frameVertexCapacity_ = 0;
  frameMaterials_.clear();
}

void ParticleMgr::ReleaseBuffers() {
  geometryPool_.Clear();
  // Jobs keep the geometry and material of their last frame, so clearing the pool alone would not
  // let go of them. BuildAndSubmit fills the array again when it next needs it.
  for (kovo::video::RenderJob& job : jobs_) {
    job.SetGeometry(nullptr);
    job.SetMaterial(nullptr);
  }
  jobs_.clear();
}

GeometryPtr ParticleMgr::CreateGeometry() {
  GeometryPtr geometry = kovo::video::CreateGeometry();
  if (geometry == nullptr) return nullptr;
  geometry->SetVertexCount(kGeometryVertices);
  geometry->SetIndexCount(kGeometryIndices);
  // BuildAndSubmit locks stream 0 alone and writes it as an array of ParticleVertex, so the order
  // and types of these streams must agree with that struct.
  geometry->AddStream("positions", kovo::video::kSemanticPositions, StreamStorage::Dynamic, ComponentType::Float, 3);
  geometry->AddStream("colors", kovo::video::kSemanticColors, StreamStorage::Dynamic, ComponentType::UByteNorm, 4);
  geometry->AddStream("uv0", kovo::video::kSemanticUv0, StreamStorage::Dynamic, ComponentType::UShortNorm, 2);
  geometry->AddStream("uv1", kovo::video::kSemanticUv1, StreamStorage::Dynamic, ComponentType::UShortNorm, 2);
  geometry->SetPrimitiveType(kovo::video::PrimitiveType::Triangles);
  geometry->SetDynamic(false);
  geometry->Commit();
  for (int32_t stream = 0; stream < geometry->GetStreamCount(); ++stream) geometry->LockStreamWriteRaw(stream);
  if (uint16_t* indices = geometry->LockIndicesWrite()) {
    for (uint32_t quad = 0; quad < kMaxQuads; ++quad) {
      // Indices are 16 bits wide, so kMaxQuads may not exceed 16384, whose last vertex is 65535.
      const auto v = static_cast<uint16_t>(4 * quad);
      uint16_t* at = indices + 6 * quad;
      // Two triangles share the diagonal from v to v + 3 and wind the same way: quad 2 gives 8,
      // 11, 9 and 8, 10, 11. BuildQuads has to write its corners in the matching order.
      at[0] = v;
      at[1] = static_cast<uint16_t>(v + 3);
      at[2] = static_cast<uint16_t>(v + 1);
      at[3] = v;
      at[4] = static_cast<uint16_t>(v + 2);
      at[5] = static_cast<uint16_t>(v + 3);
    }
  }
  geometry->UnlockAll();
  return geometry;
}

void ParticleMgr::PublishStats() {
  PublishLoaded();
  PublishRendered();
}

void ParticleMgr::PublishLoaded() {
  kovo::StatPage& page = loadedPage_;
  if (!page.IsSubscribed()) return;
  page.BeginFrame();
  uint32_t count = 0;
  // Entries for files that were not found have no system and are left out, here and in the rows
  // below.
  for (const auto& [name, entry] : templates_) count += entry.system != nullptr ? 1 : 0;
  page.NewRow().WriteCString("Loaded PS").WriteUInt(count);
  page.SetRowCount(static_cast<uint16_t>(std::min<uint32_t>(count, 0xFFFF)));
  for (const auto& [name, entry] : templates_) {
    if (entry.system == nullptr) continue;
    const uint32_t emitters = entry.system->GetEmitterCount();
    // Clones share their definitions with the template, so the reference count of the first
    // emitter's definition stands for the instances. The template's own reference is part of it.
    const uint32_t instances =
        emitters > 0 ? static_cast<uint32_t>(entry.system->GetEmitter(0)->GetDefPtr().use_count()) : 0;
    page.NewRow().WriteString(name).WriteUInt(emitters).WriteUInt(instances);
  }
  page.EndFrame();
}

void ParticleMgr::PublishRendered() {
  kovo::StatPage& page = renderedPage_;
  if (!page.IsSubscribed()) return;
  page.BeginFrame();
  // The three top rows: rendered systems, manually rendered systems and the frame totals.
  page.SetRowCount(3);
  uint32_t shown = 0;
  // Counted ahead because the number of child rows is set before the rows are written; the loop
  // below must skip by the same test.
  for (const ParticleSystemPtr& system : renderList_) shown += system->IsEmitting() ? 1 : 0;
  page.NewRow().WriteCString("Rendered PS").WriteUInt(shown);
  auto writeEmitters = [&page](const ParticleSystem& system, bool withType) {
    page.SetRowCount(static_cast<uint16_t>(std::min<uint32_t>(system.GetEmitterCount(), 0xFFFF)));
    for (uint32_t e = 0; e < system.GetEmitterCount(); ++e) {
      const Emitter* emitter = system.GetEmitter(e);
      const Shape* shape = emitter->GetShape();
      kovo::StatPage::Row row = page.NewRow();
      if (withType) row.WriteCString(shape != nullptr ? shape->GetTypeName() : "");
      row.WriteUInt(static_cast<uint32_t>(emitter->GetParticles().size()))
          .WriteFloat(emitter->GetCameraDistance())
          .WriteFloat(emitter->GetLodDistance())
          .WriteFloat(emitter->GetLodFactor())
          .WriteUInt(shape != nullptr ? shape->duration : 0)
          .WriteUInt(shape != nullptr ? shape->elapsed : 0);
    }
  };
  if (shown > 0) {
    page.SetRowCount(static_cast<uint16_t>(std::min<uint32_t>(shown, 0xFFFF)));
    for (const ParticleSystemPtr& system : renderList_) {
      if (!system->IsEmitting()) continue;
      kovo::StatPage::Row row = page.NewRow();
      row.WriteString(system->GetName()).WriteUInt(system->GetEmitterCount());
      for (int cell = 0; cell < 5; ++cell) row.WriteInt(0);
      writeEmitters(*system, true);
    }
  }
  // Weak entries are locked into this vector first, so the count is known and no system disappears
  // while its rows are written.
  std::vector<ParticleSystemPtr> manual;
  for (const std::weak_ptr<ParticleSystem>& entry : manualList_) {
    ParticleSystemPtr system = entry.lock();
    if (system != nullptr && system->IsEmitting()) manual.push_back(std::move(system));
  }
  page.NewRow().WriteCString("Manual Rendered PS").WriteUInt(static_cast<uint32_t>(manual.size()));
  for (const ParticleSystemPtr& system : manual) {
    page.NewRow().WriteString(system->GetName()).WriteUInt(system->GetEmitterCount());
    writeEmitters(*system, false);
  }
  manualList_.clear();
  page.NewRow().WriteCString("particles rendered ").WriteUInt(frameDrawnParticles_).WriteCString("Dips").WriteUInt(
      frameJobs_);
  page.EndFrame();
}

}  // namespace ps
