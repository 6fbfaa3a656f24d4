// A frame's draw path: CPU time from submitting 1,000 render jobs to the end of their flush, with
// batching and sorting on, and with both off. The jobs cycle through four programs and eight
// materials over a geometry of four replicas, so sorting groups programs and batching merges
// runs of equal draws; the draw calls and shader changes of one flush are reported as counters.

#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/video/driver_options.h"
#include "engine/video/frame_counters.h"
#include "engine/video/geometry.h"
#include "engine/video/gl_state_cache.h"
#include "engine/video/gles20_driver.h"
#include "engine/video/material.h"
#include "engine/video/render_job.h"
#include "engine/video/render_target.h"
#include "engine/video/render_technique.h"
#include "engine/video/shader_generator.h"
#include "host/egl_display.h"

namespace {

using namespace kovo;
using namespace kovo::video;

constexpr int kJobs = 1000;
constexpr uint32_t kTargetSide = 16;  // small, so the figure is the CPU side of the draws
// Four programs and eight materials, so each program serves two materials; of the 1,000 jobs each
// material gets 125 and each program 250.
constexpr int kPrograms = 4;
constexpr int kMaterials = 8;
constexpr uint16_t kReplicas = 4;

// Set once by Context(). A global because the resolver lambda there captures nothing and has to
// reach the display some other way.
host::EglDisplay* g_display = nullptr;

void* Context() {
  // The static initialiser runs once, so a failure is remembered too: after a null result later
  // calls return null without trying again.
  static void* context = []() -> void* {
    // Kept for the whole process: the context stays current until exit.
    auto* display = new host::EglDisplay();
    std::string error;
    if (!display->OpenSurfaceless(&error)) return nullptr;
    void* made = display->CreateContext(nullptr);
    if (made == nullptr || !display->MakeCurrentSurfaceless(made)) return nullptr;
    g_display = display;
    // g_display has to be assigned before this, since the resolver dereferences it when a name is
    // looked up.
    GLStateCache::SetProcResolver([](const char* name) { return g_display->GetProcAddress(name); });
    const char* version = reinterpret_cast<const char*>(::glGetString(GL_VERSION));
    // Matches strings such as "OpenGL ES 3.2"; with a null or other version string the cache keeps
    // the major version it had.
    if (version != nullptr && std::strstr(version, "OpenGL ES 3") != nullptr) GLStateCache::SetMajorVersion(3);
    GLStateCache::MakeCurrent(made);
    return made;
  }();
  return context;
}

// A window whose screen is an off-screen target (a surfaceless context has no screen).
class BenchWindow : public Window {
 public:
  int GetState() const override { return kWindowStateCreated; }
  bool IsInFrame() const override { return m_inFrame; }
  void SetInFrame(bool inFrame) override { m_inFrame = inFrame; }
  bool MakeCurrent() override { return true; }
  void* GetContextHandle() const override { return Context(); }
  int GetAPIVersion() const override { return 2; }
  WindowDesc GetDesc() const override { return {}; }
  void GetSize(uint32_t* width, uint32_t* height) const override { *width = *height = kTargetSide; }
  int GetOrientation() const override { return 0; }
  const RenderTargetPtr& GetDefaultRenderTarget() const override { return m_screen; }
  // Returns the slot itself, so a caller can fill it. The index is not checked and must be 0 to 2.
  RenderTargetPtr& GetPostEffectTarget(int index, int) override { return m_postEffects[index]; }
  RenderTargetPtr GetPostEffectTargetIfCreated(int index) const override { return m_postEffects[index]; }
  int Present() override { return 0; }

  // Scene fills this before Driver::Init, which is handed the window, and empties it before the
  // driver is destroyed.
  RenderTargetPtr m_screen;
  RenderTargetPtr m_postEffects[3];

 private:
  bool m_inFrame = false;
};

// Builds one technique whose fragment shader differs from the others only in a constant: programs
// 0 to 3 get 0.5, 0.625, 0.75 and 0.875. std::to_string writes "0.500000", with the decimal point
// that GLSL ES 1.00 needs to multiply a vec4. Positions go straight to gl_Position, so no camera
// matrix takes part.
std::string Technique(int program) {
  const std::string scale = std::to_string(0.5 + 0.125 * program);
  return "<technique><pass name=\"main\">"
         "<uniforms><var name=\"u_color\" type=\"vec4\" val=\"material.color\"/></uniforms>"
         "<attributes><var name=\"a_pos\" val=\"mesh.positions\"/></attributes>"
         "<renderstate><depthTest val=\"false\"/><culling val=\"false\"/></renderstate>"
         "<shader><vshader><![CDATA[attribute vec4 a_pos; void main() { gl_Position = a_pos; }]]></vshader>"
         "<fshader><![CDATA[precision mediump float; uniform vec4 u_color;"
         " void main() { gl_FragColor = u_color * " + scale + "; }]]></fshader></shader></pass></technique>";
}

// Four small quads in one geometry: one replica per quad.
GeometryPtr MakeReplicatedQuads(Driver& driver) {
  GeometryPtr geometry = driver.CreateGeometry();
  geometry->SetVertexCount(4 * kReplicas);
  geometry->SetIndexCount(6 * kReplicas);
  geometry->SetPrimitiveType(PrimitiveType::Triangles);
  const int32_t positions =
      geometry->AddStream(String("positions"), kSemanticPositions, StreamStorage::Static, ComponentType::Float, 4);
  geometry->Commit();
  if (float* out = geometry->LockStreamWrite(positions)) {
    // The stride is in bytes and the pointer steps in floats: 16 bytes would give 4. It is read
    // back from the geometry instead of being assumed to equal four floats.
    const uint32_t stride = geometry->GetStreamDesc(positions)->stride / 4;
    const float corners[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (uint32_t r = 0; r < kReplicas; ++r) {
      for (uint32_t v = 0; v < 4; ++v) {
        float* p = out + (r * 4 + v) * stride;
        // Left edges fall at -1, -0.75, -0.5 and -0.25 in clip space; each quad is 0.2 wide, which
        // leaves a gap of 0.05.
        p[0] = -1.0f + 0.25f * static_cast<float>(r) + 0.2f * corners[v][0];
        p[1] = -1.0f + 0.2f * corners[v][1];
        p[2] = 0.0f;
        p[3] = 1.0f;
      }
    }
    geometry->UnlockStream(positions);
  }
  if (uint16_t* indices = geometry->LockIndicesWrite()) {
    const uint16_t order[6] = {0, 2, 1, 0, 3, 2};
    for (uint16_t r = 0; r < kReplicas; ++r) {
      // Each replica's indices are shifted to its own four vertices: replica 2 gets 8, 10, 9, 8,
      // 11, 10.
      for (int i = 0; i < 6; ++i) indices[r * 6 + i] = static_cast<uint16_t>(order[i] + r * 4);
    }
    geometry->UnlockIndices();
  }
  geometry->UnlockAll();
  return geometry;
}

// The driver, its window, the techniques and materials every case draws with.
struct Scene {
  // Any early return leaves ready false. The object still counts as constructed, so the destructor
  // runs and clears the current driver and window.
  Scene() {
    driver = std::make_unique<GLES20Driver>();
    SetCurrentDriver(driver.get());
    SetCurrentWindow(&window);
    auto screen = std::make_shared<GLES20RenderTarget>();
    if (!screen->Setup(String("screen"), String("T8888"), {kTargetSide, kTargetSide})) return;
    window.m_screen = screen;
    if (!driver->Init(&window)) return;
    for (int i = 0; i < kPrograms; ++i) {
      auto technique = std::make_shared<RenderTechnique>();
      technique->SetName(String::Format("bench%d.xml", i));
      if (!technique->LoadFromText(Technique(i)) || technique->GetPass(0)->shader->GetStatus() != 1) return;
      techniques.push_back(technique);
    }
    // Sized once, because the jobs are given the addresses of these elements; growing the vector
    // later would leave them dangling.
    materials.resize(kMaterials);
    for (int i = 0; i < kMaterials; ++i) {
      materials[i].SetTechnique(techniques[i % kPrograms]);
      // The largest product, 0x1F3F5F * 8 = 0xF9FAF8, fits in 24 bits, so the top byte stays FF
      // and the eight colours differ.
      materials[i].SetColor(0xFF000000u | (0x1F3F5Fu * static_cast<uint32_t>(i + 1)));
    }
    geometry = MakeReplicatedQuads(*driver);
    ready = true;
  }
  // Whatever may own driver resources is released while the driver still exists and is current;
  // only then is the driver destroyed and the global pointers cleared.
  ~Scene() {
    materials.clear();
    techniques.clear();
    geometry.reset();
    window.m_screen.reset();
    driver.reset();
    SetCurrentDriver(nullptr);
    SetCurrentWindow(nullptr);
  }

  BenchWindow window;
  std::unique_ptr<GLES20Driver> driver;
  std::vector<RenderTechniquePtr> techniques;
  std::vector<Material> materials;
  GeometryPtr geometry;
  bool ready = false;
};

// Runs one case: builds a scene, prepares the jobs, then times only SubmitJob and FlushJobs for
// each frame. A missing context or an unready scene skips the case with an error.
void SubmitAndFlush(benchmark::State& state, bool batchingAndSorting) {
  if (Context() == nullptr) {
    state.SkipWithError("no EGL display");
    return;
  }
  Scene scene;
  if (!scene.ready) {
    state.SkipWithError("the driver or its techniques could not be set up");
    return;
  }
  GetDriverOptions().disableBatching = !batchingAndSorting;
  scene.driver->SetSortingEnabled(batchingAndSorting);
  // The jobs differ only in material and distance; made once, as a scene would keep them.
  std::vector<RenderJob> jobs(kJobs);
  for (int i = 0; i < kJobs; ++i) {
    jobs[i].SetGeometry(scene.geometry);
    jobs[i].SetReplicaCount(kReplicas);
    // Neighbouring jobs never share a material or a program: jobs 0 to 3 use programs 0 to 3 and
    // job 4 returns to program 0. In submission order the program therefore differs at every job.
    jobs[i].SetMaterial(&scene.materials[static_cast<size_t>(i % kMaterials)]);
    // 97 shares no factor with 8, so each material is spread over many distances: jobs 0 and 97
    // both lie at 0 but use materials 0 and 1.
    jobs[i].SetCenter(Vec3{0, 0, static_cast<float>(i % 97)});
  }
  int64_t draws = 0, shaderChanges = 0, batched = 0;
  for (auto _ : state) {
    // Frame and camera setup, the counter reads and EndFrame stay outside the timed part.
    state.PauseTiming();
    scene.driver->BeginFrame();
    scene.driver->PushCamera(nullptr);
    state.ResumeTiming();
    for (const RenderJob& job : jobs) scene.driver->SubmitJob(job);
    scene.driver->FlushJobs();
    state.PauseTiming();
    // Overwritten in each iteration, so the reported counters describe the last frame, not a sum
    // or an average.
    draws = GetFrameCount(kCounterDips);
    shaderChanges = GetFrameCount(kCounterShaderChanges);
    batched = GetFrameCount(kCounterBatchedDips);
    scene.driver->EndFrame();
    state.ResumeTiming();
  }
  // The batching option is global and would carry over into the next case run in this process.
  GetDriverOptions().disableBatching = false;
  scene.driver->SetSortingEnabled(true);
  state.counters["jobs"] = kJobs;
  state.counters["draw_calls"] = static_cast<double>(draws);
  state.counters["shader_changes"] = static_cast<double>(shaderChanges);
  state.counters["batched_draws"] = static_cast<double>(batched);
}

void BM_FrameBatchingAndSortingOn(benchmark::State& state) { SubmitAndFlush(state, true); }
BENCHMARK(BM_FrameBatchingAndSortingOn)->Unit(benchmark::kMicrosecond);

// Both switches change together, so the difference between the two cases cannot be divided between
// batching and sorting.
void BM_FrameBatchingAndSortingOff(benchmark::State& state) { SubmitAndFlush(state, false); }
BENCHMARK(BM_FrameBatchingAndSortingOff)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
