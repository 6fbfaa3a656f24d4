// The OpenGL ES 2.0 driver's render lists: submission of jobs as draw records, flushing (sorting,
// per-draw statistics), batching of replicated geometry and the execution of each record.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/video/driver_options.h"
#include "engine/video/frame_counters.h"
#include "engine/video/geometry.h"
#include "engine/video/gl_state_cache.h"
#include "engine/video/gles20_driver.h"
#include "engine/video/render_target.h"
#include "engine/video/render_technique.h"
#include "engine/video/shader_generator.h"
#include "engine/video/shader_program.h"
#include "engine/video/texture_gles20.h"
#include "engine/video/texture_resource.h"

namespace kovo::video {

namespace {

// True when the factors make the source simply replace the target: source times 1 plus target
// times 0. QueueJob uses this alone to choose between the solid and the transparent list; the
// kBlending flag is not looked at, so a pass with other factors counts as transparent even with
// blending switched off.
bool IsOpaque(const RenderState& state) {
  return state.blendFunc.srcColor == kBlendOne && state.blendFunc.srcAlpha == kBlendOne &&
         state.blendFunc.dstColor == kBlendZero && state.blendFunc.dstAlpha == kBlendZero;
}

// Only the low 32 bits of the address enter the hash. Two different objects may therefore give the
// same key, which is why Batch compares the records in full before joining them.
uint32_t CombinePointer(uint32_t seed, const void* pointer) {
  const auto value = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
  return seed ^ (value + (value >> 3) + 0x9E3779B9u + (seed << 6) + (seed >> 2));
}

uint32_t CombineValue(uint32_t seed, uint32_t value) { return seed ^ (value + 0x9E3779B9u + (seed << 6) + (seed >> 2)); }

// Indexed by RenderJob::flavor; FlushList writes an empty text for a flavor above 5. Entry 1 is
// the flavor that Merge asks for when it draws a batch.
const char* const kFlavorNames[] = {"NORMAL", "SKINNING_1", "SKINNING_2", "SKINNING_3", "SKINNING_4", "COUNT"};
// Indexed by ListIndex, so the order here must follow kSolid, kAlphaTest, kTransparent.
const char* const kListNames[] = {"SOLID_PASS", "ALPHA_TEST_PASS", "TRANSP_PASS"};

}  // namespace

// --- submission ------------------------------------------------------------------------------

bool GLES20Driver::SubmitJob(const RenderJob& job) { return QueueJob(job, TaskPtr(), 1); }
bool GLES20Driver::SubmitJob(const RenderJob& job, int group) { return QueueJob(job, TaskPtr(), group); }
bool GLES20Driver::SubmitJob(const RenderJob& job, const TaskPtr& dependency) { return QueueJob(job, dependency, 1); }
bool GLES20Driver::SubmitJob(const RenderJob& job, const TaskPtr& dependency, int group) {
  return QueueJob(job, dependency, group);
}

// Hands out the next pool slot, adding a chunk of 512 records when the index runs past the last
// one: with 1000 records in use the next is chunk 1, slot 488. The lists may keep plain pointers
// because a growing m_recordChunks moves only the chunk pointers, not the records. A slot can have
// been used before, so QueueJob must assign each field, including any new one added to DrawRecord.
GLES20Driver::DrawRecord* GLES20Driver::NextRecord() {
  const size_t chunk = m_recordsUsed / kRecordChunk;
  if (chunk >= m_recordChunks.size()) m_recordChunks.emplace_back(new DrawRecord[kRecordChunk]);
  return &m_recordChunks[chunk][m_recordsUsed++ % kRecordChunk];
}

// Compares with the window's own target, so without a window no target counts as the screen.
bool GLES20Driver::IsScreenTarget(const RenderTarget* target) const {
  return target != nullptr && m_window != nullptr && target == m_window->GetDefaultRenderTarget().get();
}

// Turns a job into one draw record per usable pass and files each in a list; nothing is drawn
// until FlushJobs. A pass that cannot be drawn is skipped without stopping the others, and the
// result is true as soon as one pass was queued. Camera, lights, fog, time, depth range and
// post-effect state are captured now, so later changes to them do not alter the queued draw.
bool GLES20Driver::QueueJob(const RenderJob& job, const TaskPtr& dependency, int group) {
  if (!m_recording || !job.IsReady() || job.material == nullptr) return false;
  Material& material = *job.material;
  RenderTechnique* technique = material.GetTechnique();
  if (technique == nullptr) return false;
  // Material and technique may differ in their number of passes; the smaller count keeps both
  // GetPass calls below in range.
  const size_t passCount = std::min(material.GetPassCount(), technique->GetPassCount());
  if (passCount == 0) return false;
  material.GetStateKey();
  BuildLightGroups();
  const uint32_t cameraCount = GetCameraCount();
  // The last camera is the current one. With no camera the index stays 0 rather than wrapping
  // round to the largest unsigned value.
  const int32_t cameraIndex = cameraCount == 0 ? 0 : static_cast<int32_t>(cameraCount - 1);
  const CameraSnapshot& camera = GetCameraSnapshot(static_cast<uint32_t>(cameraIndex));
  bool queued = false;
  for (size_t p = 0; p < passCount; ++p) {
    RenderPass& pass = *technique->GetPass(p);
    const MaterialPass& materialPass = material.GetPass(static_cast<uint32_t>(p));
    // The tag mask works as a filter: a pass is drawn only if it shares at least one bit with the
    // driver's mask. Mask 6 against driver mask 2 passes, mask 4 against 2 does not.
    if (pass.type == kPassInvisible || (materialPass.tagMask & GetTagMask()) == 0) continue;
    if (pass.shader == nullptr || pass.shader->GetStatus() != 1 || pass.renderTarget == -1) continue;
    RenderTargetPtr target = GetRenderTargetByIndex(pass.renderTarget);
    if (target == nullptr) continue;
    // A pass aimed at the window's target follows whatever target is current, so the same material
    // also works while drawing is redirected. Passes that name another target keep it.
    if (m_window != nullptr && target == m_window->GetDefaultRenderTarget()) target = GetCurrentRenderTarget();
    if (target == nullptr) continue;
    ShaderProgram* program = pass.shader->GetProgram(job.flavor, &material, static_cast<uint32_t>(p), this,
                                                     GetCurrentParameterFrame());
    if (program == nullptr || !program->IsLinked()) continue;

    // A job without a centre keeps distance 0. It then sorts as the nearest of its layer: first
    // where near draws lead, last in the transparent list.
    float distance = 0.0f;
    if (job.HasCenter()) {
      const float dx = camera.position[0] - job.center.x;
      const float dy = camera.position[1] - job.center.y;
      const float dz = camera.position[2] - job.center.z;
      distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    DrawRecord& record = *NextRecord();
    record.drawLayer = material.GetDrawLayer();
    record.job = job;
    // Marks the geometry as used by a pending draw. Merge takes the mark off each record it joins
    // and sets it again on the one that is left.
    record.job.SetGeometryInUse(true);
    // The record carries its own copy of the material, so the caller may change or destroy the
    // original after submitting. Clearing the job's pointer keeps later code from reaching back to
    // it.
    record.job.material = nullptr;
    record.material = material;
    // Distance to the surface of the bounding sphere, not to its centre: distance 10 and radius 3
    // give 7, and a camera inside the sphere gives 0.
    record.lodDistance = std::max(0.0f, distance - job.radius);
    record.distance = distance;
    record.depthNear = GetDepthRange()[0];
    record.depthFar = GetDepthRange()[1];
    record.dirLightCount = m_directionalLights.count;
    record.pointLightCount = m_pointLights.count;
    record.fogEnabled = m_fogEnabled ? 1 : 0;
    record.textureCount = materialPass.samplerCount;
    record.lod = static_cast<int32_t>(job.GetLodLevel());
    record.program = program;
    record.time = GetTime();
    record.wrapTime = GetWrappedTime();
    record.fracTime = GetFractionalTime();
    record.dependency = dependency;
    record.dependencyGroup = group;
    // The owning reference keeps the target alive until the record is released; the plain pointer
    // beside it is what the draw path compares and uses.
    record.targetRef = target;
    record.target = target.get();
    record.passIndex = static_cast<int32_t>(p);
    record.cameraIndex = cameraIndex;
    record.postChainActive = !m_postEffects.empty();
    record.inPostEffect = m_inPostEffect;
    record.lastPostEffect = m_lastPostEffect;
    record.pingPong = m_pingPong;
    record.pingPongPrevious = m_previousPingPong;
    // Passes of a technique get consecutive keys, so draws of the same technique and pass come
    // together after sorting, which saves program changes.
    record.sortKey = technique->GetSortBase() + static_cast<uint32_t>(p);
    record.parameterFrame = GetCurrentParameterFrame();
    MarkParameterFrameInUse();
    m_lists[IsOpaque(materialPass.renderState) ? kSolid : kTransparent].push_back(&record);
    queued = true;
  }
  // Submitted once, after the loop, however many passes share the dependency, and not at all when
  // no pass was queued. Group 1 is never handed to the task manager here; RunDependency runs such
  // a task on the drawing thread just before the draw.
  if (queued && dependency != nullptr && group != 1) {
    if (TaskMgr* tasks = TaskMgr::GetInstance()) tasks->Submit(dependency, group);
  }
  return queued;
}

// --- flushing --------------------------------------------------------------------------------

void GLES20Driver::FlushJobs() {
  // Solid order by key: the layer always decides first, then equal techniques are kept together to
  // reduce state changes.
  auto byLayerThenKey = [](const DrawRecord* a, const DrawRecord* b) {
    if (a->drawLayer != b->drawLayer) return a->drawLayer < b->drawLayer;
    return a->sortKey < b->sortKey;
  };
  // Front to back within a layer, so near surfaces fill the depth buffer first and hidden pixels
  // behind them can be rejected early.
  auto byLayerNearThenKey = [](const DrawRecord* a, const DrawRecord* b) {
    if (a->drawLayer != b->drawLayer) return a->drawLayer < b->drawLayer;
    if (a->distance != b->distance) return a->distance < b->distance;
    return a->sortKey < b->sortKey;
  };
  // Back to front within a layer, since blending needs what lies behind to be in the target
  // already.
  auto byLayerFarThenKey = [](const DrawRecord* a, const DrawRecord* b) {
    if (a->drawLayer != b->drawLayer) return a->drawLayer < b->drawLayer;
    if (a->distance != b->distance) return a->distance > b->distance;
    return a->sortKey < b->sortKey;
  };
  // Has to be read before the lists are flushed, because FlushList empties them.
  const bool any = !m_lists[kSolid].empty() || !m_lists[kAlphaTest].empty() || !m_lists[kTransparent].empty();
  // With sorting off, the solid list keeps its submission order, and passing m_sorting on as
  // orderFree also stops RunTask and Batch from moving records. Post-effect passes depend on this,
  // as one reads what another has drawn.
  if (m_sorting) {
    if (GetSolidSortMode() == 1) {
      std::sort(m_lists[kSolid].begin(), m_lists[kSolid].end(), byLayerNearThenKey);
    } else {
      std::sort(m_lists[kSolid].begin(), m_lists[kSolid].end(), byLayerThenKey);
    }
  }
  FlushList(m_lists[kSolid], kSolid, m_sorting);
  std::sort(m_lists[kAlphaTest].begin(), m_lists[kAlphaTest].end(), byLayerNearThenKey);
  FlushList(m_lists[kAlphaTest], kAlphaTest, true);
  // Listeners run between the opaque lists and the transparent one, on each flush, even when no
  // job was queued.
  NotifyFlushListeners();
  // Stable, so transparent draws equal in every key keep their submission order.
  std::stable_sort(m_lists[kTransparent].begin(), m_lists[kTransparent].end(), byLayerFarThenKey);
  FlushList(m_lists[kTransparent], kTransparent, false);
  // Raised only after all three lists are done, so the statistics rows of one flush carry the same
  // number. Flushes without any queued job are not counted.
  if (any) ++m_flushCount;
  ++m_worldStamp;
}

// Publishes a statistics row for each record while someone is subscribed to the draw page, drops
// the records switched off there, and passes the rest to RunTask. orderFree tells whether the
// records may be drawn in another order than the list's.
void GLES20Driver::FlushList(std::vector<DrawRecord*>& list, int listIndex, bool orderFree) {
  if (list.empty()) return;
  const bool published = m_drawPage.IsSubscribed();
  std::vector<DrawRecord*> records;
  records.reserve(list.size());
  for (DrawRecord* record : list) {
    // The job's hash sits in the upper half of the page key, so hash 0x12 is looked up as
    // 0x1200000000. All passes of jobs with one hash are switched together. Without a subscriber
    // nothing is filtered.
    const bool enabled = !published || m_drawPage.IsKeyEnabled(static_cast<uint64_t>(record->job.hash) << 32);
    if (published) {
      const RenderTechnique* technique = record->material.GetTechnique();
      const RenderPass* pass = technique != nullptr ? technique->GetPass(static_cast<size_t>(record->passIndex)) : nullptr;
      const Geometry* geometry = record->job.geometry.get();
      m_drawPage.NewRow()
          .WriteEmpty()
          .WriteInt64(record->job.hash)
          .WriteInt(m_flushCount)
          .WriteCString(kListNames[listIndex])
          .WriteString(record->job.modelName)
          .WriteString(record->job.objectName)
          .WriteString(technique != nullptr ? technique->GetName() : String())
          .WriteCString(record->job.flavor <= 5 ? kFlavorNames[record->job.flavor] : "")
          .WriteString(record->target != nullptr ? record->target->GetName() : String("null"))
          .WriteInt(geometry != nullptr ? static_cast<int32_t>(geometry->GetVertexCount()) : 0)
          .WriteInt(geometry != nullptr ? static_cast<int32_t>(geometry->GetPrimitiveCount()) : 0)
          .WriteInt(static_cast<int32_t>(record->job.rangeStart))
          .WriteInt(static_cast<int32_t>(record->job.rangeStart + record->job.rangeCount))
          .WriteInt(record->cameraIndex)
          .WriteInt(pass != nullptr ? static_cast<int32_t>(pass->materialInputs.totalSize + pass->fixedInputs.totalSize) : 0);
    }
    if (enabled) {
      records.push_back(record);
    } else {
      // A record that is not drawn still has to let go of what it holds, as Execute will not see
      // it.
      record->Release();
    }
  }
  // Emptied before the records run, so a job queued while they are drawn stays in the list for the
  // next flush instead of being wiped.
  list.clear();
  RunTask(records, orderFree);
}

// --- the render task -------------------------------------------------------------------------

void GLES20Driver::RunTask(std::vector<DrawRecord*>& records, bool orderFree) {
  // Without a current OpenGL context nothing can be drawn, so the records are released and their
  // draws are lost. Otherwise the records are batched, then executed in list order, apart from
  // those still waiting for a dependency.
  GLStateCache* cache = GLStateCache::GetCurrent();
  if (cache == nullptr) {
    for (DrawRecord* record : records) {
      if (record != nullptr) record->Release();
    }
    return;
  }
  if (!GetDriverOptions().disableBatching) Batch(records, orderFree);
  m_deferred.clear();
  for (DrawRecord* record : records) {
    // Batch leaves null where a record was merged into an earlier one.
    if (record == nullptr) continue;
    // Group 1 counts as ready because Execute itself runs that task. For other groups the task is
    // working elsewhere and must be finished before its draw.
    const bool ready = record->dependency == nullptr || record->dependencyGroup == 1 || record->dependency->IsFinished();
    if (ready) {
      Execute(*record, *cache);
    } else if (orderFree) {
      // Where order is free, a draw that is not ready is put off to the end, so the thread goes on
      // with the others instead of sleeping. Where order matters, it has to wait on the spot.
      m_deferred.push_back(record);
    } else {
      while (!record->dependency->IsFinished()) TaskMgr::SleepMs(1);
      Execute(*record, *cache);
    }
  }
  for (DrawRecord* record : m_deferred) {
    while (record->dependency != nullptr && !record->dependency->IsFinished()) TaskMgr::SleepMs(1);
    Execute(*record, *cache);
  }
  m_deferred.clear();
  // Leaves no vertex array bound, so an index buffer bound later by other code does not become
  // part of one of the geometries' arrays.
  glBindVertexArray(*cache, 0);
}

// Joins records that draw the same replicated geometry with the same material pass into one draw
// call. Records are first grouped by a hash of target, pass index, geometry and material pass,
// then compared in full within a group. The first record of a batch stays in place; the others
// become null in the list.
void GLES20Driver::Batch(std::vector<DrawRecord*>& records, bool orderFree) {
  m_usedBuckets.clear();
  for (size_t i = 0; i < records.size(); ++i) {
    DrawRecord* record = records[i];
    // Joining needs a geometry that holds its mesh at least twice, since each record of a batch is
    // drawn with its own copy.
    if (record->job.GetReplicaCount() < 2) continue;
    uint32_t seed = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(record->target));
    seed = seed + (seed >> 3) + 0x9E3779B9u;
    seed = CombineValue(seed, static_cast<uint32_t>(record->passIndex));
    seed = CombinePointer(seed, record->job.geometry.get());
    const uint32_t key = CombineValue(seed, record->material.GetPassKey(static_cast<uint32_t>(record->passIndex)));
    auto& bucket = m_batchCache[key];
    // An empty bucket means the key is new in this call. This relies on the clearing at the end of
    // the method: a bucket left filled would not be listed as used and would still point to
    // records of an earlier flush.
    if (bucket.empty()) {
      bucket.reserve(128);
      m_usedBuckets.push_back(key);
    }
    bucket.emplace_back(record, i);
  }
  m_batchCachePeak = std::max<uint32_t>(m_batchCachePeak, static_cast<uint32_t>(m_usedBuckets.size()));
  std::vector<DrawRecord*> batch;
  for (uint32_t key : m_usedBuckets) {
    auto& bucket = m_batchCache[key];
    // A group of one has no partner to merge with.
    if (bucket.size() < 2) continue;
    for (size_t f = 0; f < bucket.size(); ++f) {
      DrawRecord* first = bucket[f].first;
      if (first == nullptr) continue;
      const size_t firstPosition = bucket[f].second;
      const uint32_t replicas = std::max<uint32_t>(first->job.GetReplicaCount(), 1);
      const uint32_t capacity = first->program != nullptr ? first->program->GetNodeTransformCapacity() : 0;
      // A batch cannot hold more records than the geometry has copies, nor go beyond what the
      // program's transform array allows. With 16 copies and room for 64 transforms the limit is
      // min(16, 64 / 16, 32) = 4. A limit of 0 or 1 leaves the record to be drawn alone.
      const uint32_t limit = std::min({replicas, capacity / replicas, kBatchLimit});
      batch.clear();
      batch.push_back(first);
      // Where order matters, only the record right after the first may join it.
      const size_t expectedPosition = firstPosition + 1;
      // In a list where order matters the expected position does not move on, so a batch there is
      // at most a pair of neighbours. In an order-free list it may gather records from anywhere in
      // the list up to the limit.
      for (size_t j = f + 1; j < bucket.size() && batch.size() < limit; ++j) {
        DrawRecord* candidate = bucket[j].first;
        if (candidate == nullptr) continue;
        // Every record of a batch contributes as many node transforms as the first one.
        const bool qualifies =
            (bucket[j].second == expectedPosition || orderFree) && candidate->target == first->target &&
            candidate->passIndex == first->passIndex && candidate->time == first->time &&
            candidate->wrapTime == first->wrapTime && candidate->fracTime == first->fracTime &&
            candidate->job.geometry == first->job.geometry &&
            candidate->job.nodeTransforms.size() == first->job.nodeTransforms.size() &&
            candidate->material.PassEquals(first->material, static_cast<uint32_t>(first->passIndex));
        if (qualifies) {
          batch.push_back(candidate);
          // Taken out of both the draw list and the bucket, so the record is neither drawn on its
          // own nor picked as the first of another batch.
          records[bucket[j].second] = nullptr;
          bucket[j].first = nullptr;
        } else if (!orderFree) {
          break;
        }
      }
      if (batch.size() >= 2) Merge(batch);
    }
  }
  // Empties the buckets but keeps them and their memory for the next flush.
  for (uint32_t key : m_usedBuckets) m_batchCache[key].clear();
}

// Rewrites the first record so that it draws the whole batch: the transforms of all records are
// put one after another into its node transforms, and its range is widened to one mesh copy per
// record. The other records are released here, so nothing may use them afterwards.
void GLES20Driver::Merge(std::vector<DrawRecord*>& batch) {
  DrawRecord& first = *batch[0];
  const size_t n = batch.size();
  AddFrameCount(kCounterBatchedDips, static_cast<int32_t>(n - 1));
  // A record without node transforms contributes its world matrix as its single transform. Batch
  // has made sure that the count is the same in each record.
  const size_t m = std::max<size_t>(first.job.nodeTransforms.size(), 1);
  const bool hasNodes = !first.job.nodeTransforms.empty();
  std::vector<Matrix4> transforms;
  transforms.reserve(n * m);
  float c[3] = {0, 0, 0};
  for (DrawRecord* record : batch) {
    c[0] += record->job.world.m[12], c[1] += record->job.world.m[13], c[2] += record->job.world.m[14];
  }
  // The mean position becomes the origin of the batch, which keeps the stored offsets small.
  // Objects at x = 10 and x = 14 give the centre 12 and the offsets -2 and 2; the batch's world
  // matrix adds the 12 again.
  for (float& v : c) v /= static_cast<float>(n);
  // This reference keeps the geometry alive while the records that share it are released.
  GeometryPtr geometry = first.job.geometry;
  for (DrawRecord* record : batch) {
    // The merged records never reach Execute, so their dependencies have to be run here. The first
    // record's dependency is cleared too, which makes RunTask treat the batch as ready.
    RunDependency(*record);
    record->job.SetGeometryInUse(false);
    for (size_t i = 0; i < m; ++i) {
      Matrix4 matrix = hasNodes ? record->job.nodeTransforms[i] : record->job.world;
      matrix.m[12] -= c[0], matrix.m[13] -= c[1], matrix.m[14] -= c[2];
      transforms.push_back(matrix);
    }
    if (record != &first) record->Release();
  }
  first.job.nodeTransforms = std::move(transforms);
  Matrix4 world;
  world.m[12] = c[0], world.m[13] = c[1], world.m[14] = c[2];
  first.job.SetTransform(world, false);
  first.job.SetGeometry(geometry);
  first.job.SetGeometryInUse(true);
  if (RenderTechnique* technique = first.material.GetTechnique()) {
    RenderPass& pass = *technique->GetPass(static_cast<size_t>(first.passIndex));
    // Drawing from the node transforms needs the program of flavor 1. If it is not linked, the
    // record keeps the program it was queued with.
    ShaderProgram* program = pass.shader->GetProgram(1, &first.material, static_cast<uint32_t>(first.passIndex), this,
                                                     first.parameterFrame);
    if (program != nullptr && program->IsLinked()) first.program = program;
  }
  const uint32_t replicas = std::max<uint32_t>(first.job.GetReplicaCount(), 1);
  const uint32_t elements = geometry->GetIndexCount() != 0 ? geometry->GetIndexCount() : geometry->GetVertexCount();
  // Takes the first n copies out of the replicated mesh. With 576 indices in 16 copies each copy
  // has 36, so three records draw the range from 0 to 108. Geometry without indices is counted in
  // vertices.
  first.job.SetRange(0, static_cast<uint32_t>(n * (elements / replicas)));
}

// Runs a group 1 dependency to its end on the current thread and then drops the reference, so a
// second call for the same record does nothing.
void GLES20Driver::RunDependency(DrawRecord& record) {
  if (record.dependency != nullptr && record.dependencyGroup == 1 && !record.dependency->IsFinished()) {
    // The task may make OpenGL calls of its own. With no vertex array bound, index buffers it
    // binds cannot end up in the array of an earlier draw.
    if (GLStateCache* cache = GLStateCache::GetCurrent()) glBindVertexArray(*cache, 0);
    while (record.dependency->Run() != Task::kFinished) {
    }
  }
  record.dependency.reset();
}

// Turns a target index from a texture source into a target. The two special indices are checked
// before the range test; any other index outside the registry gives null, as does a special one
// without a window.
RenderTarget* GLES20Driver::ResolveTargetIndex(int32_t index, int32_t pingPongPrevious) {
  if (index == kDefaultTargetIndex) {
    return m_window != nullptr ? m_window->GetDefaultRenderTarget().get() : nullptr;
  }
  if (index == kPreviousTargetIndex) {
    return m_window != nullptr ? m_window->GetPostEffectTarget(pingPongPrevious, GetPostEffectSampleCount()).get()
                               : nullptr;
  }
  if (index < 0 || static_cast<size_t>(index) >= GetRenderTargetSlotCount()) return nullptr;
  return GetRenderTargetByIndex(index).get();
}

// Brings the 2D projections, the viewport size and the screen quad into line with the target about
// to be drawn to. Execute calls it for each record, with orientation 0 for targets other than the
// screen, so the quad is rewritten only when the value differs from the last call. m_orientation
// starts at -1, which makes the first call fill it.
void GLES20Driver::UpdateOrientation(uint32_t width, uint32_t height, int orientation) {
  if (orientation != m_orientation) {
    m_orientation = orientation;
    if (m_screenQuad != nullptr && orientation >= 0 && orientation <= 3) {
      const int32_t stream = m_screenQuad->FindStream(String("positions"));
      // Each row is the one above shifted by one vertex, which turns the quad by a quarter: vertex
      // 0 goes from (-1, -1) to (1, -1), (1, 1) and (-1, 1). Only the positions change, so the
      // picture turns with them.
      static constexpr float kCorners[4][4][2] = {
          {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}},
          {{1, -1}, {-1, -1}, {-1, 1}, {1, 1}},
          {{1, 1}, {1, -1}, {-1, -1}, {-1, 1}},
          {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}},
      };
      if (float* positions = stream >= 0 ? m_screenQuad->LockStreamWrite(stream) : nullptr) {
        // The stride is in bytes and the pointer counts floats, hence the division by 4.
        const uint32_t stride = m_screenQuad->GetStreamDesc(stream)->stride / 4;
        for (int v = 0; v < 4; ++v) {
          positions[v * stride] = kCorners[orientation][v][0];
          positions[v * stride + 1] = kCorners[orientation][v][1];
          positions[v * stride + 2] = 0.0f;
          positions[v * stride + 3] = 1.0f;
        }
        m_screenQuad->UnlockStream(stream);
      }
    }
  }
  // Pixel coordinates with y downwards to clip space; the screen variant turned with the display.
  const float fw = width != 0 ? static_cast<float>(width) : 1.0f;
  // A size of 0 is taken as 1, so the scales below do not divide by zero.
  const float fh = height != 0 ? static_cast<float>(height) : 1.0f;
  auto make = [&](int o) {
    Matrix4 r;
    std::memset(r.m, 0, sizeof(r.m));
    // Depth is scaled by a thousandth, so z from -1000 to 1000 stays within clip space.
    r.m[10] = -0.001f;
    r.m[15] = 1.0f;
    // On a target of 800 by 480, the default case sends pixel (0, 0) to (-1, 1), the top left, and
    // (800, 480) to (1, -1). Cases 1 and 3 swap the axes: in case 1, (0, 0) goes to (-1, -1) and
    // (800, 0) to (-1, 1).
    switch (o) {
      case 1: r.m[1] = 2 / fw, r.m[4] = 2 / fh, r.m[12] = -1, r.m[13] = -1; break;
      case 2: r.m[0] = -2 / fw, r.m[5] = 2 / fh, r.m[12] = 1, r.m[13] = -1; break;
      case 3: r.m[1] = -2 / fw, r.m[4] = -2 / fh, r.m[12] = 1, r.m[13] = 1; break;
      default: r.m[0] = 2 / fw, r.m[5] = -2 / fh, r.m[12] = -1, r.m[13] = 1; break;
    }
    return r;
  };
  // Always unturned, whatever the display does; only the screen variant follows the orientation.
  m_projection2d = make(0);
  m_screenProjection2d = make(orientation);
  m_viewportSize[0] = width;
  m_viewportSize[1] = height;
}

// Works out the viewport from the camera's rectangle, whose four values are used as two corners
// (left, top, right, bottom) with y downwards. The rectangle is fitted into the target, then
// turned and flipped into OpenGL's coordinates, which start at the bottom left.
void GLES20Driver::ApplyViewport(DrawRecord& record, GLStateCache& cache) {
  const RenderTargetSize size = record.target->GetSize();
  const int32_t W = static_cast<int32_t>(size.width);
  const int32_t H = static_cast<int32_t>(size.height);
  int32_t rect[4] = {0, 0, 0, 0};
  const uint32_t cameraCount = GetCameraCount();
  // The camera list may have become shorter since the job was queued, so the recorded index is
  // limited to the last camera there is.
  const CameraSnapshot& camera =
      GetCameraSnapshot(cameraCount == 0 ? 0 : std::min<uint32_t>(record.cameraIndex, cameraCount - 1));
  std::memcpy(rect, camera.viewport, sizeof(rect));
  // Effects in the chain cover their whole target. The very last pass of the last effect then
  // takes the saved viewport instead, so this order of the two tests matters.
  if (record.postChainActive) rect[0] = rect[1] = 0, rect[2] = W, rect[3] = H;
  if (record.lastPostEffect && static_cast<size_t>(record.passIndex + 1) == record.material.GetPassCount()) {
    std::memcpy(rect, m_savedViewport, sizeof(rect));
  }
  const bool screen = IsScreenTarget(record.target);
  const int o = screen && m_window != nullptr ? m_window->GetOrientation() : 0;
  if (GetDriverOptions().forceSmallViewport) {
    glViewport(cache, 0, 0, 100, 100);
    return;
  }
  // A right or bottom edge of 0 stands for the full size of the target.
  if (rect[2] == 0) rect[2] = W;
  if (rect[3] == 0) rect[3] = H;
  int32_t xmin = std::min(rect[0], rect[2]), xmax = std::max(rect[0], rect[2]);
  int32_t ymin = std::min(rect[1], rect[3]), ymax = std::max(rect[1], rect[3]);
  if (xmin >= W || ymin >= H || xmax == xmin || ymax == ymin) {
    // Outside the target, or of zero width or height (whose ratio cannot be kept): nothing to draw.
    glViewport(cache, 0, 0, 0, 0);
    return;
  }
  // The ratio is taken before clipping, so a rectangle that is too large is shrunk instead of cut.
  // On a target of 800 by 480, the corners (0, 0) and (1600, 400) have the ratio 4; xmax becomes
  // 800 and ymax 200. The top left corner stays where it is.
  const float a = static_cast<float>(xmax - xmin) / static_cast<float>(ymax - ymin);
  if (xmax > W) {
    xmax = W;
    ymax = ymin + static_cast<int32_t>(static_cast<float>(W - xmin) / a);
  }
  if (ymax > H) {
    ymax = H;
    xmax = xmin + static_cast<int32_t>(a * static_cast<float>(H - ymin));
  }
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  // Continuing with (0, 0) to (800, 200) on 800 by 480: orientation 0 gives the viewport at (0,
  // 280) of 800 by 200, orientation 1 gives (0, 0) of 200 by 800, with width and height swapped.
  switch (o) {
    case 0: x0 = xmin, y0 = H - ymax, x1 = xmax, y1 = H - ymin; break;
    case 1: x0 = ymin, y0 = xmin, x1 = ymax, y1 = xmax; break;
    case 2: x0 = W - xmax, y0 = ymin, x1 = W - xmin, y1 = ymax; break;
    case 3: x0 = H - ymax, y0 = W - xmax, x1 = H - ymin, y1 = W - xmin; break;
    default: break;
  }
  glViewport(cache, x0, y0, x1 - x0, y1 - y0);
}

// Sets both the on and the off case of each switch, because OpenGL keeps the state of the draw
// before. A new state bit needs its disabling branch as well.
void GLES20Driver::ApplyRenderState(const RenderState& state, GLStateCache& cache) {
  if (state.Has(RenderState::kBlending) && GetDriverOptions().alphaBlending) {
    glEnable(cache, GL_BLEND);
    glBlendFuncSeparate(cache, ToGLBlendFactor(state.blendFunc.srcColor), ToGLBlendFactor(state.blendFunc.dstColor),
                        ToGLBlendFactor(state.blendFunc.srcAlpha), ToGLBlendFactor(state.blendFunc.dstAlpha));
    glBlendEquation(cache, ToGLBlendEquation(state.blendFunc.eq));
  } else {
    glDisable(cache, GL_BLEND);
  }
  if (state.Has(RenderState::kStencilTest)) {
    glEnable(cache, GL_STENCIL_TEST);
    glStencilFunc(cache, ToGLCompareFunc(state.stencilFunc), state.stencilRef, state.stencilMask);
    glStencilOpSeparate(cache, GL_FRONT, ToGLStencilOp(state.frontSFail), ToGLStencilOp(state.frontZFail),
                        ToGLStencilOp(state.frontPass));
    glStencilOpSeparate(cache, GL_BACK, ToGLStencilOp(state.backSFail), ToGLStencilOp(state.backZFail),
                        ToGLStencilOp(state.backPass));
  } else {
    glDisable(cache, GL_STENCIL_TEST);
  }
  if (state.Has(RenderState::kDepthTest)) {
    glEnable(cache, GL_DEPTH_TEST);
  } else {
    glDisable(cache, GL_DEPTH_TEST);
  }
  glDepthMask(cache, state.Has(RenderState::kDepthWrite) ? GL_TRUE : GL_FALSE);
  glDepthFunc(cache, ToGLCompareFunc(state.depthFunc));
  // Bits from high to low are red, green, blue and alpha: a mask of 14 writes the colour and
  // leaves alpha alone.
  glColorMask(cache, (state.colorWriteMask & 8) != 0, (state.colorWriteMask & 4) != 0,
              (state.colorWriteMask & 2) != 0, (state.colorWriteMask & 1) != 0);
  if (state.Has(RenderState::kCulling)) {
    glEnable(cache, GL_CULL_FACE);
    glCullFace(cache, state.cullFace == 1 ? GL_FRONT : GL_BACK);
  } else {
    glDisable(cache, GL_CULL_FACE);
  }
  glFrontFace(cache, state.winding == 0 ? GL_CW : GL_CCW);
  if (state.Has(RenderState::kPolygonOffset)) {
    glEnable(cache, GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(cache, state.polygonOffsetFactor, state.polygonOffsetUnits);
  } else {
    glDisable(cache, GL_POLYGON_OFFSET_FILL);
  }
  glLineWidth(cache, state.lineWidth);
}

// Picks the texture for one unit, applies its sampler settings and binds it. With applySettings
// set, either binding or input must be given; binding wins and is the only source of the mip
// settings.
void GLES20Driver::BindTextureUnit(GLStateCache& cache, int32_t unit, const TexturePtr& resolved, bool applySettings,
                                   const SamplerBinding* binding, const SamplerInput* input, DrawRecord& record,
                                   bool isRenderTarget) {
  const DriverOptions& options = GetDriverOptions();
  TexturePtr texture = resolved;
  // Images of render targets are bound as they are. For others the debug options come first and
  // the checker fills in for a missing texture; in a post effect only the missing case is handled,
  // so debug options do not disturb the chain.
  if (!isRenderTarget) {
    if (record.inPostEffect) {
      if (texture == nullptr) texture = GetCheckerTexture();
    } else if (options.forceCheckerTexture) {
      texture = GetCheckerTexture();
    } else if (auto* resource = dynamic_cast<TextureResource*>(texture.get());
               options.showTextureLod && resource != nullptr && resource->IsStreamable()) {
      texture = GetMipmapTexture(std::max(resource->GetWidth(), resource->GetHeight()));
    } else if (texture == nullptr) {
      texture = GetCheckerTexture();
    }
  }
  if (texture == nullptr) {
    // Unbinds explicitly; otherwise the unit would keep the texture of an earlier draw and the
    // shader would sample that.
    glActiveTexture(cache, GL_TEXTURE0 + static_cast<GLenum>(unit));
    glBindTexture(cache, GL_TEXTURE_2D, 0);
    return;
  }
  if (auto* resource = dynamic_cast<GLES20TextureResource*>(texture.get())) {
    if (applySettings) {
      uint8_t wrapS = binding != nullptr ? binding->wrapS : input->wrapS;
      uint8_t wrapT = binding != nullptr ? binding->wrapT : input->wrapT;
      int32_t anisotropy = binding != nullptr ? binding->anisotropy : input->anisotropy;
      int32_t filter = binding != nullptr ? binding->filter : input->filter;
      if (options.forcedAnisotropy >= 0) anisotropy = options.forcedAnisotropy;
      if (options.forcedFilter >= 0 && !record.inPostEffect) filter = options.forcedFilter;
      resource->SetWrap(wrapS, wrapT);
      // Limited to 0 before the cast, as -1 would turn into 4294967295.
      resource->SetAnisotropy(static_cast<uint32_t>(std::max(anisotropy, 0)));
      resource->SetFilter(static_cast<uint8_t>(filter));
      if (binding != nullptr) {
        resource->SetMaxLevel(binding->maxLevel);
        resource->SetMipmapping(binding->mipmapping != 0);
      }
    }
    GLES20TextureResource::Bind(resource, cache, static_cast<uint32_t>(unit));
    resource->LowerViewDistance(record.lodDistance);
    resource->SetLastUsedFrame(static_cast<int32_t>(GetFrameNumber()));
    return;
  }
  glActiveTexture(cache, GL_TEXTURE0 + static_cast<GLenum>(unit));
  glBindTexture(cache, GL_TEXTURE_2D, texture->GetGLName());
}

// Binds the textures the shader names itself first, then those of the material. An entry of the
// pass points into the program's sampler list, and the item found there holds the texture unit;
// samplers the linked program does not use are not bound and are skipped.
void GLES20Driver::BindTextures(DrawRecord& record, RenderPass& pass, GLStateCache& cache) {
  ShaderProgram& program = *record.program;
  for (const SamplerInput& entry : pass.fixedInputs.samplers.items) {
    if (!entry.bound || entry.binding < 0 || static_cast<size_t>(entry.binding) >= program.samplers.size()) continue;
    const SamplerInput& unit = program.samplers[static_cast<size_t>(entry.binding)];
    if (!unit.bound) continue;
    const uint32_t code = unit.sourceCode;
    // The ranges are tested from the highest code down. kSourceNone is numerically above
    // kSourceGlobalTexture, so it has to be tested before it. Code 0x20003 is file texture 3, and
    // 0x15002 the depth of target 2.
    if (code == kSourceNone) {
      glActiveTexture(cache, GL_TEXTURE0 + static_cast<GLenum>(unit.binding));
      glBindTexture(cache, GL_TEXTURE_2D, 0);
    } else if (code >= kSourceGlobalTexture) {
      BindTextureUnit(cache, unit.binding, GetGlobalTexture(static_cast<int32_t>(code - kSourceGlobalTexture)), true,
                      nullptr, &unit, record, false);
    } else if (code >= kSourceFileTexture) {
      const size_t index = code - kSourceFileTexture;
      BindTextureUnit(cache, unit.binding, index < m_fileTextures.size() ? m_fileTextures[index] : TexturePtr(), true,
                      nullptr, &unit, record, false);
    } else {
      const bool depth = code >= kSourceTargetDepth;
      const int32_t index = static_cast<int32_t>(code - (depth ? kSourceTargetDepth : kSourceTargetColor));
      RenderTarget* target = nullptr;
      // Depth of the default target is read from the first post-effect target, not from the
      // window's own.
      if (depth && index == kDefaultTargetIndex) {
        target = m_window != nullptr ? m_window->GetPostEffectTarget(0, GetPostEffectSampleCount()).get() : nullptr;
      } else {
        target = ResolveTargetIndex(index, record.pingPongPrevious);
      }
      if (target == nullptr) continue;
      if (depth) {
        TexturePtr texture = target->GetDepthTexture();
        glActiveTexture(cache, GL_TEXTURE0 + static_cast<GLenum>(unit.binding));
        glBindTexture(cache, GL_TEXTURE_2D, texture != nullptr ? texture->GetGLName() : 0);
      } else {
        // No sampler settings are applied, and the last argument keeps the debug replacements away
        // from the image.
        BindTextureUnit(cache, unit.binding, target->GetColorTexture(), false, nullptr, &unit, record, true);
      }
    }
  }
  const MaterialPass& materialPass = record.material.GetPass(static_cast<uint32_t>(record.passIndex));
  const ShaderInputs& inputs = pass.materialInputs;
  for (size_t i = 0; i < inputs.samplers.Size() && i < materialPass.samplerCount; ++i) {
    const size_t bindingIndex = static_cast<size_t>(materialPass.firstSampler) + i;
    // The index only grows with i, so once one is out of range the remaining ones are too.
    if (bindingIndex >= record.material.GetBindingCount()) break;
    const SamplerBinding& binding = record.material.GetBinding(bindingIndex);
    const SamplerInput& entry = inputs.samplers.items[i];
    if (entry.bound && entry.binding >= 0 && static_cast<size_t>(entry.binding) < program.samplers.size()) {
      const SamplerInput& unit = program.samplers[static_cast<size_t>(entry.binding)];
      if (unit.bound) BindTextureUnit(cache, unit.binding, binding.texture, true, &binding, &unit, record, false);
    }
    // Read with the same index as the colour sampler, so alphaSamplers must hold at least as many
    // items as samplers. An entry without an alpha part is simply not bound.
    const SamplerInput& alphaEntry = inputs.alphaSamplers.items[i];
    if (alphaEntry.bound && alphaEntry.binding >= 0 &&
        static_cast<size_t>(alphaEntry.binding) < program.alphaSamplers.size()) {
      const SamplerInput& unit = program.alphaSamplers[static_cast<size_t>(alphaEntry.binding)];
      if (unit.bound) {
        // White reads as 1 in each channel, so a material without a separate alpha texture stays
        // fully opaque here.
        const TexturePtr texture = binding.alphaTexture != nullptr ? binding.alphaTexture : GetWhiteTexture();
        BindTextureUnit(cache, unit.binding, texture, true, &binding, &unit, record, false);
      }
    }
  }
}

// Draws one record: dependency, target, viewport, program, uniforms, textures, render state,
// geometry. Each way out releases the record, so a caller must not touch it afterwards.
void GLES20Driver::Execute(DrawRecord& record, GLStateCache& cache) {
  RunDependency(record);
  ++m_worldStamp;
  RenderTechnique* technique = record.material.GetTechnique();
  if (technique == nullptr || record.target == nullptr || record.program == nullptr ||
      static_cast<size_t>(record.passIndex) >= technique->GetPassCount()) {
    record.Release();
    return;
  }
  RenderPass& pass = *technique->GetPass(static_cast<size_t>(record.passIndex));
  if (!record.target->Bind()) {  // a target that failed to build has no framebuffer to draw into
    record.Release();
    return;
  }
  const RenderTargetSize size = record.target->GetSize();
  const bool screen = IsScreenTarget(record.target);
  // Must come before UploadAutoParameters, because it sets the 2D projections and the viewport
  // size for this target.
  UpdateOrientation(size.width, size.height, screen && m_window != nullptr ? m_window->GetOrientation() : 0);
  ApplyViewport(record, cache);

  GLint current = 0;
  glGetIntegerv(cache, GL_CURRENT_PROGRAM, &current);
  // Uniform calls write to the program in use, so this has to come before the uploads. The program
  // in use was asked for first, so that only real changes are counted.
  glUseProgram(cache, record.program->program);
  if (static_cast<GLuint>(current) != record.program->program) AddFrameCount(kCounterShaderChanges);

  UploadAutoParameters(cache, record, pass);
  uint32_t materialBytes = 0;
  for (size_t i = 0; i < pass.materialInputs.uniforms.Size(); ++i) {
    const ShaderParameter& entry = pass.materialInputs.uniforms.items[i];
    // A material parameter that the linked program does not use has no valid binding and is not
    // uploaded.
    if ((entry.flags & ShaderParameter::kBound) == 0 || entry.binding < 0 ||
        static_cast<size_t>(entry.binding) >= record.program->uniforms.size()) {
      continue;
    }
    ShaderParameter& uniform = record.program->uniforms[static_cast<size_t>(entry.binding)];
    if ((uniform.flags & ShaderParameter::kBound) == 0) continue;
    const uint8_t* data = record.material.GetParameterData(static_cast<uint32_t>(record.passIndex), static_cast<int32_t>(i));
    if (data != nullptr) materialBytes += UploadParameter(cache, uniform, data);
  }
  AddFrameCount(kCounterUniformBytes, static_cast<int32_t>(materialBytes));

  BindTextures(record, pass, cache);
  ApplyRenderState(record.material.GetPass(static_cast<uint32_t>(record.passIndex)).renderState, cache);
  glDepthRangef(cache, record.depthNear, record.depthFar);
  // Overrides the material's depth settings, so it must follow ApplyRenderState, which would
  // switch them on again.
  if (!record.target->HasDepth()) {
    glDisable(cache, GL_DEPTH_TEST);
    glDepthMask(cache, GL_FALSE);
  }

  Geometry* geometry = record.job.geometry.get();
  // Full-screen passes ignore the job's geometry. On the screen they use the quad that
  // UpdateOrientation turns with the display, elsewhere the fixed one.
  if (pass.type == kPassQuad || (geometry != nullptr && geometry == m_fullScreenQuad.get())) {
    geometry = screen ? m_screenQuad.get() : m_fullScreenQuad.get();
  }
  // Null geometry fails the cast as well, and then nothing is drawn.
  if (auto* gl = dynamic_cast<GLES20Geometry*>(geometry)) {
    gl->Draw(record.job.rangeStart, record.job.rangeCount, record.program->attributes.data(),
             record.program->attributes.size(), &m_enabledAttributes);
  }
  m_drewThisFrame = true;
  record.Release();
}

// --- reading back ----------------------------------------------------------------------------

bool GLES20Driver::ReadFramebufferPixels(int32_t x, int32_t y, int32_t width, int32_t height, void* buffer) {
  // The buffer must hold width * height * 4 bytes. The queued jobs are drawn and the cached state
  // is applied first, so the pixels include everything submitted so far. An empty rectangle is
  // refused.
  GLStateCache* cache = GLStateCache::GetCurrent();
  if (cache == nullptr || buffer == nullptr || width <= 0 || height <= 0) return false;
  FlushJobs();
  cache->Apply();
  CheckGLError(*cache, nullptr);  // errors of earlier calls are not this read's
  glReadPixels(*cache, x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, buffer);
  return CheckGLError(*cache, "glReadPixels") == GL_NO_ERROR;
}

bool GLES20Driver::ReadColorPixels(void* buffer) {
  const RenderTargetPtr& target = GetCurrentRenderTarget();
  if (target == nullptr) return false;
  const RenderTargetSize size = target->GetSize();
  return ReadFramebufferPixels(0, 0, static_cast<int32_t>(size.width), static_cast<int32_t>(size.height), buffer);
}

// Turns the rows over after reading. Only the rows are swapped: x and y go to OpenGL unchanged, so
// y counts from the bottom edge.
bool GLES20Driver::ReadPixels(int32_t x, int32_t y, int32_t width, int32_t height, void* buffer) {
  if (!ReadFramebufferPixels(x, y, width, height, buffer)) return false;
  const size_t row = static_cast<size_t>(width) * 4;
  std::vector<uint8_t> scratch(row);
  auto* bytes = static_cast<uint8_t*>(buffer);
  // Swaps rows from both ends inwards. With 5 rows, 0 and 4 and then 1 and 3 change places, and
  // the middle row stays.
  for (int32_t i = 0; i < height / 2; ++i) {
    uint8_t* top = bytes + static_cast<size_t>(i) * row;
    uint8_t* bottom = bytes + static_cast<size_t>(height - 1 - i) * row;
    std::memcpy(scratch.data(), top, row);
    std::memcpy(top, bottom, row);
    std::memcpy(bottom, scratch.data(), row);
  }
  return true;
}

// Reads an area of the window's size starting at the framebuffer's origin. A window of zero size
// gives false through the check in ReadFramebufferPixels.
bool GLES20Driver::ReadScreenPixels(void* buffer) {
  if (m_window == nullptr) return false;
  uint32_t width = 0;
  uint32_t height = 0;
  m_window->GetSize(&width, &height);
  return ReadPixels(0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height), buffer);
}

bool GLES20Driver::ReadDepth(int32_t x, int32_t y, int32_t width, int32_t height, float* buffer) {
  GLStateCache* cache = GLStateCache::GetCurrent();
  if (cache == nullptr || buffer == nullptr || width <= 0 || height <= 0) return false;
  // OpenGL ES 2.0 reads depth only through GL_NV_read_depth, as unsigned integers (Mesa refuses
  // GL_FLOAT there).
  if (!m_depthReadEnabled || !cache->HasExtension("GL_NV_read_depth")) return false;
  FlushJobs();
  cache->Apply();
  CheckGLError(*cache, nullptr);
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  // Reading into a separate array leaves the caller's buffer untouched when the read fails.
  std::vector<uint32_t> depth(count);
  glReadPixels(*cache, x, y, width, height, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, depth.data());
  if (CheckGLError(*cache, "glReadPixels(depth)") != GL_NO_ERROR) return false;
  const size_t row = static_cast<size_t>(width);
  for (int32_t line = 0; line < height; ++line) {
    const uint32_t* from = depth.data() + static_cast<size_t>(height - 1 - line) * row;  // top row first
    float* to = buffer + static_cast<size_t>(line) * row;
    // The full 32-bit range maps to 0 to 1, so 4294967295 becomes exactly 1. The division is done
    // in double, as a float cannot hold that divisor exactly.
    for (size_t i = 0; i < row; ++i) to[i] = static_cast<float>(from[i] / 4294967295.0);
  }
  return true;
}

}  // namespace kovo::video
