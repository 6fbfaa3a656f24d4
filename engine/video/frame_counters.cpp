/*
 * Counts engine events per frame in two static banks and serves the current and last totals.
 * Counting and reading look at the selector first, then work on that bank or its opposite, so
 * FlipFrameCounters turns the running totals into the previous frame's without copying. Flips must
 * not overlap, as reading and storing the selector are separate steps.
 */
#include "engine/video/frame_counters.h"

#include "engine/core/memory.h"

namespace kovo::video {

namespace {

// A name's place is its FrameCounter value, so a new counter needs its name at the same position
// here.
constexpr const char* kCounterNames[kFrameCounterCount] = {
    "MODEL_BV_UPDATE", "NODE_TRANSFORMS", "NODE_ABS_TRANSFORMS", "NODE_DEEP_TRANSFORM", "ANIMATED_MODELS",
    "ANIMATED_MODEL_NODES", "CULLED_BY_FRUSTUM", "CULLED_BY_SCREEN_RADIUS", "CULLED_BY_DISTANCE",
    "CULLED_BY_OCCLUSION", "CULL_TESTS", "SCENE_OCCLUDERS", "SKINNED_SW_MESHES", "SKINNED_SW_VERTICES",
    "SKINNED_SW_BYTES", "SKINNED_HW_MESHES", "DRIVER_LIGHTS", "RENDERED_TRIANGLES", "RENDERED_LINES",
    "OCCLUSION_TESTS", "DIPS", "BATCHED_DIPS", "VERTICES", "SHADER_CHANGES", "GEOMETRY_DISCARDS",
    "TEXTURE_CHANGES", "UNIFORM_BYTES", "TEXTURES_STREAMED", "MEMORY_ALLOCATIONS", "STRING_CONSTRUCTION",
    "GEOMETRY_STATIC_UPLOADED_BYTES", "GEOMETRY_STREAM_UPLOADED_BYTES", "GEOMETRY_ATTRIBUTES_TOUCHED",
    "GEOMETRY_INDICES_TOUCHED", "GPU_FLUSH"};

// Relaxed atomics: as cheap as plain increments and free of data races between threads.
std::atomic<uint32_t> g_banks[2][kFrameCounterCount];
std::atomic<int> g_selected{0};

bool InTable(int32_t index) { return index >= 0 && index < kFrameCounterCount; }

}  // namespace

const char* GetFrameCounterName(int32_t index) { return InTable(index) ? kCounterNames[index] : ""; }

void AddFrameCount(int32_t index, int32_t amount) {
  if (!InTable(index)) return;
  // A negative amount wraps to a large unsigned number, and the modular sum then subtracts it: 5
  // plus -2 gives 3.
  g_banks[g_selected.load(std::memory_order_relaxed)][index].fetch_add(static_cast<uint32_t>(amount),
                                                                       std::memory_order_relaxed);
}

int32_t GetFrameCount(int32_t index) {
  if (!InTable(index)) return 0;
  return static_cast<int32_t>(g_banks[g_selected.load(std::memory_order_relaxed)][index].load(std::memory_order_relaxed));
}

int32_t GetPreviousFrameCount(int32_t index) {
  if (!InTable(index)) return 0;
  return static_cast<int32_t>(
      g_banks[1 - g_selected.load(std::memory_order_relaxed)][index].load(std::memory_order_relaxed));
}

void FlipFrameCounters() {
  const int next = 1 - g_selected.load(std::memory_order_relaxed);
  // Clearing after the switch would wipe counts already made for the new frame.
  for (auto& counter : g_banks[next]) counter.store(0, std::memory_order_relaxed);
  g_selected.store(next, std::memory_order_relaxed);
  MemSetFrameAllocCounter(&g_banks[next][kCounterMemoryAllocations]);
}

std::atomic<uint32_t>* GetFrameCounterSlot(int32_t index) {
  if (!InTable(index)) return nullptr;
  // The pointer stays with this bank: after a flip it counts into the previous frame, so it has to
  // be fetched again each frame.
  return &g_banks[g_selected.load(std::memory_order_relaxed)][index];
}

}  // namespace kovo::video
