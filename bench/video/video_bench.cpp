// OpenGL calls that reach the driver per 1,000 requested state changes, with the state cache and
// with it defeated, and the cost of per-frame geometry uploads, pooled or made fresh each frame.
#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>

#include "engine/video/frame_counters.h"
#include "engine/video/geometry.h"
#include "engine/video/gl_state_cache.h"
#include "host/egl_display.h"

namespace {

using namespace kovo::video;

// Context() fills this in once. The resolver lambda there captures nothing, so it reaches the
// display through this pointer.
kovo::host::EglDisplay* g_display = nullptr;

// The lambda runs on the first call only and its result is kept, failure included: once it has
// returned null, each later benchmark that asks for a context skips too. The display is static
// because the GL context made from it has to outlive this function.
GLStateCache* Context() {
  static GLStateCache* cache = [] () -> GLStateCache* {
    static kovo::host::EglDisplay display;
    std::string error;
    if (!display.OpenSurfaceless(&error)) return nullptr;
    void* context = display.CreateContext(nullptr);
    if (context == nullptr || !display.MakeCurrentSurfaceless(context)) return nullptr;
    g_display = &display;
    // g_display has to be set before this, since the resolver dereferences it whenever a GL name
    // is looked up.
    GLStateCache::SetProcResolver([](const char* name) { return g_display->GetProcAddress(name); });
    const char* version = reinterpret_cast<const char*>(::glGetString(GL_VERSION));
    // The version string can only be read once a context is current, so this follows
    // MakeCurrentSurfaceless(). The null check comes first because strstr must not be given a null
    // pointer.
    if (version != nullptr && std::strstr(version, "OpenGL ES 3") != nullptr) GLStateCache::SetMajorVersion(3);
    GLStateCache::MakeCurrent(context);
    return GLStateCache::GetCurrent();
  }();
  return cache;
}

// A typical pass change: textures, blending, depth and the viewport, half of them redundant.
void RequestStateChanges(GLStateCache& c, GLuint textures[2], int i) {
  glActiveTexture(c, GL_TEXTURE0);
  // The texture changes every four rounds: i = 0 to 3 binds textures[0], 4 to 7 binds textures[1],
  // 8 to 11 the first again.
  glBindTexture(c, GL_TEXTURE_2D, textures[(i / 4) & 1]);
  if ((i & 7) == 0) glEnable(c, GL_BLEND); else if ((i & 7) == 4) glDisable(c, GL_BLEND);
  // Switches every eight rounds, so most requests repeat the value already set. The viewport and
  // blend function below never vary.
  glDepthFunc(c, (i & 15) < 8 ? GL_LESS : GL_LEQUAL);
  glViewport(c, 0, 0, 64, 64);
  glBlendFunc(c, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void StateChanges(benchmark::State& state, bool invalidate) {
  GLStateCache* cache = Context();
  if (cache == nullptr) {
    state.SkipWithError("no EGL display");
    return;
  }
  GLuint textures[2];
  glGenTextures(*cache, 2, textures);
  uint64_t calls = 0, changes = 0;
  for (auto _ : state) {
    // Only the difference from this count is added up, which keeps glGenTextures and the other
    // set-up calls out of the result.
    const uint64_t before = cache->GetCallCount();
    // 1,000 requested changes: 200 rounds of 5 state calls, each round then applied as a draw would.
    for (int i = 0; i < 200; ++i) {
      RequestStateChanges(*cache, textures, i);
      // Sits between the requests and Apply(), so that in the uncached run each round is applied
      // without help from the round before.
      if (invalidate) cache->Invalidate();
      cache->Apply();
    }
    calls += cache->GetCallCount() - before;
    changes += 1000;
  }
  state.counters["gl_calls_per_1000_changes"] = 1000.0 * static_cast<double>(calls) / static_cast<double>(changes);
  glDeleteTextures(*cache, 2, textures);
}

void BM_StateChangesCached(benchmark::State& state) { StateChanges(state, false); }
void BM_StateChangesUncached(benchmark::State& state) { StateChanges(state, true); }
BENCHMARK(BM_StateChangesCached);
BENCHMARK(BM_StateChangesUncached);

// Makes 4,000 vertices, so the highest index is 3,999 and fits the 16-bit indices.
constexpr int kQuads = 1000;

GeometryPtr MakeQuads() {
  auto geometry = std::make_shared<GLES20Geometry>();
  geometry->SetVertexCount(kQuads * 4);
  geometry->SetIndexCount(kQuads * 6);
  geometry->SetDynamic(true);
  // The order of the AddStream calls fixes the stream numbers: FillQuads locks positions as 0,
  // colors as 1 and uv0 as 2. Reordering them here means changing it there.
  geometry->AddStream("positions", kSemanticPositions, StreamStorage::Dynamic, ComponentType::Float, 3);
  geometry->AddStream("colors", kSemanticColors, StreamStorage::Dynamic, ComponentType::UByteNorm, 4);
  geometry->AddStream("uv0", kSemanticUv0, StreamStorage::Dynamic, ComponentType::Float, 2);
  geometry->Commit();
  return geometry;
}

void FillQuads(Geometry& geometry, int frame) {
  // The stride of stream 0 steps through all three streams, so the layout must give them the same
  // stride.
  const uint32_t stride = geometry.GetStreamDesc(0)->stride;
  auto* positions = reinterpret_cast<uint8_t*>(geometry.LockStreamWrite(0));
  auto* colors = reinterpret_cast<uint8_t*>(geometry.LockStreamWriteColors(1));
  auto* uvs = reinterpret_cast<uint8_t*>(geometry.LockStreamWrite(2));
  for (int v = 0; v < kQuads * 4; ++v) {
    // The frame number goes into y, so the vertex data differ from one frame to the next.
    const float p[3] = {static_cast<float>(v & 3), static_cast<float>(frame), 0.0f};
    const float uv[2] = {static_cast<float>(v & 1), static_cast<float>((v >> 1) & 1)};
    const uint32_t color = 0xFF0000FFu;
    std::memcpy(positions + v * stride, p, sizeof(p));
    std::memcpy(colors + v * stride, &color, 4);
    std::memcpy(uvs + v * stride, uv, sizeof(uv));
  }
  uint16_t* indices = geometry.LockIndicesWrite();
  for (int q = 0; q < kQuads; ++q) {
    // Quad 1 has base 4 and writes 4, 5, 6, 6, 5, 7: two triangles sharing the edge between
    // vertices 5 and 6.
    const uint16_t base = static_cast<uint16_t>((q * 4) & 0xFFFF);
    const uint16_t quad[6] = {base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2),
                              static_cast<uint16_t>(base + 2), static_cast<uint16_t>(base + 1),
                              static_cast<uint16_t>(base + 3)};
    std::memcpy(indices + q * 6, quad, sizeof(quad));
  }
  geometry.UnlockAll();
}

void Uploads(benchmark::State& state, bool pooled) {
  if (Context() == nullptr) {
    state.SkipWithError("no EGL display");
    return;
  }
  // Made before the loop in both modes, so the pooled run does not time its creation. It needs the
  // context that the check above has set up.
  GeometryPtr pool = MakeQuads();
  int frame = 0;
  int64_t bytes = 0;
  for (auto _ : state) {
    FlipFrameCounters();
    // In the fresh mode the geometry is both made and released within the pass, so the time covers
    // set-up and teardown as well as the fill.
    GeometryPtr geometry = pooled ? pool : MakeQuads();
    FillQuads(*geometry, frame++);
    bytes += GetFrameCount(kCounterGeometryStreamUploadedBytes) + GetFrameCount(kCounterGeometryStaticUploadedBytes);
  }
  // Waits for the GL work still queued, after timing has ended.
  glFinish(*Context());
  state.counters["uploaded_bytes_per_frame"] = static_cast<double>(bytes) / static_cast<double>(frame);
}

void BM_QuadUploadsPooled(benchmark::State& state) { Uploads(state, true); }
void BM_QuadUploadsFreshEachFrame(benchmark::State& state) { Uploads(state, false); }
BENCHMARK(BM_QuadUploadsPooled)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QuadUploadsFreshEachFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
