#pragma once

// The engine's per-frame statistic counters: two banks of 35 counters and a bank selector that the
// driver flips at every frame start, so the selected bank counts the frame in progress and the
// other one holds the previous frame. Any thread may count; increments take no lock.

#include <atomic>
#include <cstdint>

namespace kovo::video {

enum FrameCounter : int32_t {
  kCounterModelBvUpdate = 0,
  kCounterNodeTransforms,
  kCounterNodeAbsTransforms,
  kCounterNodeDeepTransform,
  kCounterAnimatedModels,
  kCounterAnimatedModelNodes,
  kCounterCulledByFrustum,
  kCounterCulledByScreenRadius,
  kCounterCulledByDistance,
  kCounterCulledByOcclusion,
  kCounterCullTests,
  kCounterSceneOccluders,
  kCounterSkinnedSwMeshes,
  kCounterSkinnedSwVertices,
  kCounterSkinnedSwBytes,
  kCounterSkinnedHwMeshes,
  kCounterDriverLights,
  kCounterRenderedTriangles,
  kCounterRenderedLines,
  kCounterOcclusionTests,
  kCounterDips,
  kCounterBatchedDips,
  kCounterVertices,
  kCounterShaderChanges,
  kCounterGeometryDiscards,
  kCounterTextureChanges,
  kCounterUniformBytes,
  kCounterTexturesStreamed,
  kCounterMemoryAllocations,
  kCounterStringConstruction,
  kCounterGeometryStaticUploadedBytes,
  kCounterGeometryStreamUploadedBytes,
  kCounterGeometryAttributesTouched,
  kCounterGeometryIndicesTouched,
  kCounterGpuFlush,
  kFrameCounterCount  // 35
};

// The name shown on the "Driver" page ("MODEL_BV_UPDATE" ...); "" outside the table.
const char* GetFrameCounterName(int32_t index);

// Adds to a counter of the selected bank; indices outside the table are ignored.
void AddFrameCount(int32_t index, int32_t amount = 1);
// The value in the selected bank (the frame in progress), or in the other bank (the last frame).
int32_t GetFrameCount(int32_t index);
int32_t GetPreviousFrameCount(int32_t index);
// Flips the bank selector, zeroes the newly selected bank and points the engine allocator's
// per-frame counter at its "MEMORY_ALLOCATIONS" counter.
void FlipFrameCounters();
// The selected bank's counter itself (for code that counts through a pointer).
std::atomic<uint32_t>* GetFrameCounterSlot(int32_t index);

}  // namespace kovo::video
