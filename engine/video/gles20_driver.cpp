/*
 * Puts the engine's rendering driver on top of OpenGL ES: it sets up a window's context, probes
 * capabilities, builds the helper quads and textures, and runs frames, post effects, occlusion
 * queries and shader compiles. GL calls go through the GLStateCache of the current context, and
 * much of the code does nothing or returns a failure value when there is none. Init comes first,
 * then BeginFrame and EndFrame enclose the recorded draws. Jobs are queued by the base Driver, so
 * code here that switches target, query or reusable run calls FlushJobs first to keep earlier
 * draws on their own side. Debug switches and loader hooks are globals shared by all drivers in
 * the process.
 */
#include "engine/video/gles20_driver.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/log.h"
#include "engine/video/driver_options.h"
#include "engine/video/frame_counters.h"
#include "engine/video/geometry.h"
#include "engine/video/gl_state_cache.h"
#include "engine/video/render_target.h"
#include "engine/video/shader_generator.h"
#include "engine/video/shader_program.h"
#include "engine/video/texture_gles20.h"
#include "engine/video/texture_resource.h"

namespace kovo::video {

namespace {

// Plain function pointers with null meaning not installed. RequestDriverTexture and BeginFrame
// test them before each call.
DriverTextureProvider g_textureProvider = nullptr;
DriverFrameHook g_streamingHook = nullptr;
DriverFrameHook g_updateHook = nullptr;

// Must have static lifetime, because RegisterDebugOptions hands addresses of its members to the
// stat server.
DriverOptions g_options;

// Clip-space corners, indexed by orientation, vertex, then x and y. Each row is the one before
// shifted by a vertex, so with fixed texture coordinates the image turns by 90 degrees. Vertex 0,
// which has uv (0, 0), sits bottom left in row 0, bottom right in row 1, top right in row 2 and
// top left in row 3.
constexpr float kCorners[4][4][2] = {
    {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}},
    {{1, -1}, {-1, -1}, {-1, 1}, {1, 1}},
    {{1, 1}, {1, -1}, {-1, -1}, {-1, 1}},
    {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}},
};

// Overwrites the four positions with one row of kCorners. The orientation indexes the table
// directly and must be 0 to 3. A missing stream or a failed lock leaves the quad as it was.
void WriteQuadPositions(Geometry& quad, int orientation) {
  const int32_t stream = quad.FindStream(String("positions"));
  if (stream < 0) return;
  float* positions = quad.LockStreamWrite(stream);
  if (positions == nullptr) return;
  // The stream describes its stride in bytes while the pointer steps in floats. A stride of 16
  // bytes gives a step of 4.
  const uint32_t stride = quad.GetStreamDesc(stream)->stride / 4;
  for (int v = 0; v < 4; ++v) {
    float* p = positions + v * stride;
    p[0] = kCorners[orientation][v][0];
    p[1] = kCorners[orientation][v][1];
    p[2] = 0.0f;
    p[3] = 1.0f;
  }
  quad.UnlockStream(stream);
}

// Builds a two-triangle quad in orientation 0. Streams and counts are declared before Commit, and
// the data is written through locks after it. Only the positions can be dynamic, since turning the
// quad changes them and leaves the texture coordinates alone.
GeometryPtr MakeQuad(Driver& driver, bool dynamicPositions) {
  GeometryPtr quad = driver.CreateGeometry();
  quad->SetVertexCount(4);
  quad->SetIndexCount(6);
  quad->SetPrimitiveType(PrimitiveType::Triangles);
  quad->AddStream(String("positions"), kSemanticPositions,
                  dynamicPositions ? StreamStorage::Dynamic : StreamStorage::Static, ComponentType::Float, 4);
  const int32_t uv = quad->AddStream(String("uv0"), kSemanticUv0, StreamStorage::Static, ComponentType::Float, 2);
  quad->Commit();
  WriteQuadPositions(*quad, 0);
  if (float* uvs = quad->LockStreamWrite(uv)) {
    const uint32_t stride = quad->GetStreamDesc(uv)->stride / 4;
    const float coords[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (int v = 0; v < 4; ++v) {
      uvs[v * stride] = coords[v][0];
      uvs[v * stride + 1] = coords[v][1];
    }
    quad->UnlockStream(uv);
  }
  if (uint16_t* indices = quad->LockIndicesWrite()) {
    // Both triangles run counter-clockwise with the row 0 corners: bottom left, top right, top
    // left, then bottom left, bottom right, top right. Changing the vertex order in kCorners would
    // flip them under face culling.
    const uint16_t order[6] = {0, 2, 1, 0, 3, 2};
    std::memcpy(indices, order, sizeof(order));
    quad->UnlockIndices();
  }
  quad->UnlockAll();
  return quad;
}

// Built-in textures made here when no texture loader provides them: "#color #AARRGGBB n",
// "#checker size squares" and "#mipmap size" (a colour per power of two).
TexturePtr MakeBuiltInTexture(const String& name) {
  std::vector<String> words;
  const std::string text = name.ToStdString();
  int32_t size = 8;
  std::vector<uint32_t> pixels;
  if (text.rfind("#color ", 0) == 0) {
    uint32_t argb = 0xFFFFFFFFu;
    unsigned parsedSize = 8;
    // Fields that sscanf cannot read keep their initial values, so "#color #FF112233" without a
    // size gives an 8 by 8 opaque texture.
    std::sscanf(text.c_str(), "#color #%x %u", &argb, &parsedSize);
    size = static_cast<int32_t>(std::clamp(parsedSize, 1u, 64u));
    // Swaps red and blue and keeps alpha and green in place. 0xFF112233 becomes 0xFF332211, which
    // a little-endian machine stores as the bytes 11 22 33 FF, that is red, green, blue, alpha.
    const uint32_t rgba = ((argb >> 16) & 0xFF) | (argb & 0xFF00) | ((argb & 0xFF) << 16) | (argb & 0xFF000000u);
    pixels.assign(static_cast<size_t>(size) * size, rgba);
  } else if (text.rfind("#checker ", 0) == 0) {
    unsigned parsedSize = 256;
    unsigned squares = 16;
    std::sscanf(text.c_str(), "#checker %u %u", &parsedSize, &squares);
    size = static_cast<int32_t>(std::clamp(parsedSize, 2u, 1024u));
    // Edge length of one square in texels: size 256 with 16 squares gives 16. The inner max
    // prevents a division by zero, and the outer one keeps the cell at 1 when more squares than
    // texels are asked for, since the loop below divides by it.
    const int32_t cell = std::max<int32_t>(1, size / static_cast<int32_t>(std::max(squares, 1u)));
    pixels.resize(static_cast<size_t>(size) * size);
    for (int32_t y = 0; y < size; ++y) {
      for (int32_t x = 0; x < size; ++x) {
        pixels[static_cast<size_t>(y) * size + x] = ((x / cell + y / cell) & 1) ? 0xFFFF00FFu : 0xFFFFFFFFu;
      }
    }
  } else if (text.rfind("#mipmap ", 0) == 0) {
    unsigned parsedSize = 1;
    std::sscanf(text.c_str(), "#mipmap %u", &parsedSize);
    static const uint32_t kColors[] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFF00FFFFu,
                                       0xFFFF00FFu, 0xFFFFFF00u, 0xFF808080u, 0xFFFFFFFFu};
    // Ends as the floor of the base 2 logarithm, capped at 11. A size of 300 gives 8, because 256
    // fits and 512 does not. Sizes 0 and 1 both give 0.
    int log2 = 0;
    while ((1u << (log2 + 1)) <= parsedSize && log2 < 11) ++log2;
    // The 64 texels match the default size of 8 by 8, which this branch does not change. The
    // requested size picks the colour only, and the eight colours repeat, so 256 has the same
    // colour as 1.
    pixels.assign(64, kColors[log2 % 8]);
  } else {
    return nullptr;
  }
  TextureResourcePtr texture = CreateTextureResource();
  if (texture == nullptr || !texture->CreateByFormatName(name, "8888", size, size)) return nullptr;
  texture->UploadLevel(0, pixels.data());
  texture->SetWrap(0, 0);
  return texture;
}

}  // namespace

// The installed provider is asked first and can replace even the '#' names. Only when it returns
// null does a '#' name reach the built-in generator; other names then yield null.
TexturePtr RequestDriverTexture(const String& name) {
  if (g_textureProvider != nullptr) {
    if (TexturePtr provided = g_textureProvider(name)) return provided;
  }
  if (!name.IsEmpty() && name[0] == '#') return MakeBuiltInTexture(name);
  return nullptr;
}

DriverOptions& GetDriverOptions() { return g_options; }

void SetDriverTextureProvider(DriverTextureProvider provider) { g_textureProvider = provider; }

// The streaming hook runs at the very start of BeginFrame, even if the frame is then refused. The
// update hook runs only once the frame has been accepted. Passing null removes a hook.
void SetDriverTextureLoaderHooks(DriverFrameHook streaming, DriverFrameHook update) {
  g_streamingHook = streaming;
  g_updateHook = update;
}

// Flushes the context that is current on the thread running the task. The frame counter goes up
// even when that thread has no context.
int GLFlushTask::Run() {
  if (GLStateCache* cache = GLStateCache::GetCurrent()) glFlush(*cache);
  AddFrameCount(kCounterGpuFlush);
  return kFinished;
}

// Drops what the record refers to so that it can be reused or destroyed without keeping resources
// alive. Only the ready bit is cleared from the job flags; the other bits stay.
void GLES20Driver::DrawRecord::Release() {
  // Has to come before SetGeometry(nullptr), while the job still refers to the geometry whose use
  // is being ended.
  job.SetGeometryInUse(false);
  job.SetGeometry(nullptr);
  job.material = nullptr;
  job.flags = static_cast<uint8_t>(job.flags & ~RenderJob::kReady);
  job.nodeTransforms.clear();
  material.Reset();
  dependency.reset();
  targetRef.reset();
  target = nullptr;
  program = nullptr;
}

GLES20Driver::GLES20Driver() {
  InstallMaterialReadyCheck();
  m_drawPage.SetName(String("Gles20Driver"))
      .AddColumn("Enabled").SetColumnType(19)
      .AddColumn("Hash").SetColumnType(12)
      .AddColumn("Flush").SetColumnType(10)
      .AddColumn("Pass").AddColumn("")
      .AddColumn("ModelName").AddColumn("")
      .AddColumn("ObjectName").AddColumn("")
      .AddColumn("Shader").AddColumn("")
      .AddColumn("Flavor").AddColumn("")
      .AddColumn("Target").AddColumn("")
      .AddColumn("VertexCount").SetColumnType(10)
      .AddColumn("TriCount").SetColumnType(10)
      .AddColumn("RangeStart").SetColumnType(10)
      .AddColumn("RangeEnd").SetColumnType(10)
      .AddColumn("CamIndex").SetColumnType(10)
      .AddColumn("Uniform Bytes").SetColumnType(10);
  // Goes through the setter so that the MAX_LIGHTS shader define exists from the start, in step
  // with the member.
  SetMaxLights(8);
  m_batchCache.reserve(1024);
}

GLES20Driver::~GLES20Driver() {
  // Releases every slot of every chunk, not just those used in the last frame, because
  // m_recordsUsed says nothing about records left over from longer frames.
  for (auto& chunk : m_recordChunks) {
    for (size_t i = 0; i < kRecordChunk; ++i) chunk[i].Release();
  }
  m_recordChunks.clear();
  m_fullScreenQuad.reset();
  m_screenQuad.reset();
}

// --- window ----------------------------------------------------------------------------------

bool GLES20Driver::SetWindow(Window* window) {
  // The base class decides first. If it refuses the window, the current window, context and render
  // target stay unchanged.
  if (!Driver::SetWindow(window)) return false;
  m_window = window;
  GLStateCache::MakeCurrent(window->GetContextHandle());
  Driver::SetRenderTarget(window->GetDefaultRenderTarget());
  return true;
}

void GLES20Driver::ReleaseWindow(Window* window) {
  (void)window;
  m_window = nullptr;
}

// Prepares a created window for drawing and returns false if its context cannot be made current.
// The first successful pass also creates the built-ins. Initialising a second window ends with the
// earlier one active again.
bool GLES20Driver::Init(Window* window) {
  if (window == nullptr || window->GetState() != kWindowStateCreated) return false;
  if (!window->MakeCurrent()) return false;
  GLStateCache::MakeCurrent(window->GetContextHandle());
  GLStateCache* cache = GLStateCache::GetCurrent();
  if (cache == nullptr) return false;
  GLint units = 0;
  glGetIntegerv(*cache, GL_MAX_TEXTURE_IMAGE_UNITS, &units);
  if (units > 0) m_maxTextureUnits = units;
  GLint attributes = 0;
  glGetIntegerv(*cache, GL_MAX_VERTEX_ATTRIBS, &attributes);
  Window* previous = m_window;
  m_window = window;  // the capability probe asks the window for its API version
  // Runs for the first window only. It needs the context made current above, since the probe
  // issues GL calls and the quads are created through the driver.
  if (m_builtInsPending) {
    m_builtInsPending = false;
    CreateBuiltIns();
  }
  // Undoes the temporary assignment so that SetWindow starts from the real previous window.
  m_window = previous;
  SetWindow(window);
  // With window A active, Init(B) selects B and its default target, then switches back to A. B is
  // ready but has to be chosen with SetWindow before it is drawn to.
  if (previous != nullptr && previous != window) SetWindow(previous);
  if (m_flushTask == nullptr) m_flushTask = boost::make_shared<GLFlushTask>();
  AddDefine(String("KOVO_IOS"));
  return true;
}

// Rebuilds the device set from the probe's bit mask, where bit i stands for the capability with
// value i. Without a current context the set stays empty, so HasCapability denies everything.
void GLES20Driver::ProbeCapabilities() {
  m_deviceCapabilities.clear();
  GLStateCache* cache = GLStateCache::GetCurrent();
  if (cache == nullptr) return;
  // Without a window the API version is taken as 2.
  const int api = m_window != nullptr ? m_window->GetAPIVersion() : 2;
  const uint32_t bits = ProbeDeviceCapabilities(*cache, api);
  for (int i = 0; i < kCapabilityCount; ++i) {
    if ((bits & (1u << i)) != 0) m_deviceCapabilities.insert(static_cast<Capability>(i));
  }
  // These two ignore the probe: non-power-of-two textures always count as present and float colour
  // buffers as absent.
  m_deviceCapabilities.insert(Capability::NonPowerOfTwo);
  m_deviceCapabilities.erase(Capability::FloatColorBuffer);
  if (api == 3) GLStateCache::SetMajorVersion(3);
  // Textures made before the probe (window targets, built-ins) read the capabilities of a driver
  // that had none yet; without this, depth textures of later render targets are refused.
  GLES20TextureResource::ReloadCapabilities(0);
}

// Called on first Init and again from RestoreResources after the quads were released. The probe
// goes first because RegisterDebugOptions asks HasCapability whether to offer anisotropy choices.
void GLES20Driver::CreateBuiltIns() {
  ProbeCapabilities();
  RegisterDebugOptions();
  m_fullScreenQuad = MakeQuad(*this, false);
  m_screenQuad = MakeQuad(*this, true);
  // No row of the corner table has this index, so the new quad matches no real orientation until
  // one is stored.
  m_orientation = -1;
}

void GLES20Driver::RegisterDebugOptions() {
  StatServer* server = StatServer::GetInstance();
  if (server == nullptr) return;
  constexpr uint8_t kGroup = StatServer::kEngineOption;
  // The two anti-aliasing switches exclude each other. Turning one on clears the other, while
  // turning one off leaves the other untouched.
  server->AddOption(String("Disable Post Effect AA"), [](bool v) { g_options.disablePostEffectAA = v, g_options.forcePostEffectAA = v ? false : g_options.forcePostEffectAA; },
                    [] { return g_options.disablePostEffectAA; }, kGroup);
  server->AddOption(String("Force Post Effect AA"), [](bool v) { g_options.forcePostEffectAA = v, g_options.disablePostEffectAA = v ? false : g_options.disablePostEffectAA; },
                    [] { return g_options.forcePostEffectAA; }, kGroup);
  server->AddOptionVariable(String("Disable Post Effect"), &g_options.disablePostEffect, kGroup);
  server->AddOptionVariable(String("Disable Batching"), &g_options.disableBatching, kGroup);
  server->AddOptionVariable(String("Force Checker Texture"), &g_options.forceCheckerTexture, kGroup);
  server->AddOptionVariable(String("Show Texture LOD"), &g_options.showTextureLod, kGroup);
  server->AddOptionVariable(String("Disable Fog"), &g_options.disableFog, kGroup);
  server->AddOptionVariable(String("Disable Reusable Draws"), &g_options.disableReusableDraws, kGroup);
  server->AddOptionVariable(String("Wireframe"), &g_options.wireframe, kGroup);
  server->AddOption(String("Sort FrontToBack"), [this](bool v) { SetSolidSortMode(v ? 1 : 0); },
                    [this] { return GetSolidSortMode() == 1; }, kGroup);
  GLint maxAnisotropy = 0;
  // The anisotropy limit comes from an extension, and querying it where that is absent raises a GL
  // error. The limit then stays 0 and the loop below adds no anisotropy entries.
  if (HasCapability(Capability::AnisotropicFiltering)) {
    if (GLStateCache* cache = GLStateCache::GetCurrent()) {
      GLfloat value = 0.0f;
      glGetFloatv(*cache, GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &value);
      maxAnisotropy = static_cast<GLint>(value);
    }
  }
  const struct {
    const char* name;
    int32_t value;
  } kAniso[] = {{"Force No Aniso", 0}, {"Force 2x Aniso", 2}, {"Force 4x Aniso", 4}, {"Force 8x Aniso", 8},
                {"Force 16x Aniso", 16}};
  for (const auto& entry : kAniso) {
    // Even "Force No Aniso" needs a limit of at least 2, since there is nothing to turn off
    // otherwise. A device limit of 8 offers none, 2x, 4x and 8x and skips 16x.
    const int32_t needed = std::max(entry.value, 2);
    if (maxAnisotropy < needed) continue;
    // Captured by value because the callbacks outlive this function and its local table. Only one
    // value is stored, so choosing an entry replaces the previous choice, and -1 means nothing is
    // forced.
    const int32_t value = entry.value;
    server->AddOption(String(entry.name), [value](bool v) { g_options.forcedAnisotropy = v ? value : -1; },
                      [value] { return g_options.forcedAnisotropy == value; }, kGroup);
  }
  const struct {
    const char* name;
    int32_t value;
  } kFilters[] = {{"Force Nearest", 0}, {"Force Bilinear", 1}, {"Force Trilinear", 2}};
  for (const auto& entry : kFilters) {
    // Same scheme as the anisotropy entries, with one shared value and -1 for no override.
    const int32_t value = entry.value;
    server->AddOption(String(entry.name), [value](bool v) { g_options.forcedFilter = v ? value : -1; },
                      [value] { return g_options.forcedFilter == value; }, kGroup);
  }
  server->AddOptionVariable(String("Force Small Viewport"), &g_options.forceSmallViewport, kGroup);
  server->AddOptionVariable(String("Alpha Blending"), &g_options.alphaBlending, kGroup);
  server->AddOptionVariable(String("Show Model LOD"), &g_options.showModelLod, kGroup);
}

// Gives up the reusable image and both quads along with the base class resources. State is read
// back last, since deleting GL objects can change the current bindings.
bool GLES20Driver::ReleaseResources() {
  if (GLStateCache* cache = GLStateCache::GetCurrent()) cache->DropReusableImage();
  Driver::ReleaseResources();
  m_fullScreenQuad.reset();
  m_screenQuad.reset();
  if (GLStateCache* cache = GLStateCache::GetCurrent()) cache->ReadState();
  return true;
}

void GLES20Driver::RestoreResources() {
  // Does nothing unless resources were released before, so a repeated call does not build the
  // quads twice.
  if (!AreResourcesReleased()) return;
  // Re-reading the state has to precede CreateBuiltIns, which already issues GL calls that go
  // through the cache.
  if (GLStateCache* cache = GLStateCache::GetCurrent()) cache->DropReusableImage(), cache->ReadState();
  CreateBuiltIns();
  Driver::RestoreResources();
}

// --- capabilities ----------------------------------------------------------------------------

bool GLES20Driver::HasDeviceCapability(Capability capability) { return m_deviceCapabilities.count(capability) != 0; }
bool GLES20Driver::IsCapabilityEnabled(Capability capability) { return m_disabledCapabilities.count(capability) == 0; }
// True only if the device has the capability and nobody disabled it. The two sets are separate, so
// a new probe does not bring back a capability that was disabled.
bool GLES20Driver::HasCapability(Capability capability) {
  return HasDeviceCapability(capability) && IsCapabilityEnabled(capability);
}
void GLES20Driver::DisableCapability(Capability capability) { m_disabledCapabilities.insert(capability); }

bool GLES20Driver::IsWireframe() { return g_options.wireframe; }
void GLES20Driver::SetWireframe(bool wireframe) { g_options.wireframe = wireframe; }

// --- fog and lights --------------------------------------------------------------------------

void GLES20Driver::SetFog(const uint32_t* color, float start, float end) {
  // A null colour keeps the previous one, which lets a caller change the distances alone.
  if (color != nullptr) m_fogColor = *color;
  m_fogStart = start;
  m_fogEnd = end;
  m_fogRange = end - start;
  // The inverse is stored ready for use. Start 10 and end 60 give a range of 50 and an inverse of
  // 0.02. An empty or reversed range falls back to 1 and avoids a division by zero.
  m_fogRangeI = m_fogRange > 0.0f ? 1.0f / m_fogRange : 1.0f;
}

void GLES20Driver::GetFog(uint32_t* color, float* start, float* end) {
  if (color != nullptr) *color = m_fogColor;
  if (start != nullptr) *start = m_fogStart;
  if (end != nullptr) *end = m_fogEnd;
}

// Clamps to the fixed array size and publishes the limit as a shader define. Ignored while a frame
// is being recorded, so the limit cannot change between the draws of one frame.
void GLES20Driver::SetMaxLights(uint32_t count) {
  if (m_recording) return;
  m_maxLights = static_cast<int32_t>(std::min<uint32_t>(count, kMaxLightCount));
  AddDefine(String("MAX_LIGHTS"), String::Format("%d", m_maxLights));
  m_lightGroupsValid = false;
}

// Appends a light and returns false when the limit is reached. The frame counter includes refused
// lights.
bool GLES20Driver::AddLight(const Light& light) {
  AddFrameCount(kCounterDriverLights);
  if (m_lights.count >= m_maxLights) return false;
  const int32_t i = m_lights.count;
  m_lights.kinds[i] = light.kind;
  const float zero[3] = {0, 0, 0};
  // Kind 2 is directional and keeps only its direction, every other kind only its position. The
  // unused vector is stored as zero, so stale values cannot look like a change in
  // BuildLightGroups.
  std::memcpy(m_lights.direction[i], light.kind == 2 ? light.direction : zero, sizeof(zero));
  std::memcpy(m_lights.position[i], light.kind == 2 ? zero : light.position, sizeof(zero));
  std::memcpy(m_lights.ambient[i], light.ambient, sizeof(zero));
  std::memcpy(m_lights.diffuse[i], light.diffuse, sizeof(zero));
  std::memcpy(m_lights.specular[i], light.specular, sizeof(zero));
  ++m_lights.count;
  ++m_lights.changes;
  m_lightGroupsValid = false;
  return true;
}

void GLES20Driver::ClearLights() {
  m_lights.count = 0;
  for (int32_t i = 0; i < m_maxLights; ++i) {
    for (float* v : {m_lights.direction[i], m_lights.position[i], m_lights.ambient[i], m_lights.diffuse[i],
                     m_lights.specular[i]}) {
      v[0] = v[1] = v[2] = 0.0f;
    }
  }
  ++m_lights.changes;
  m_lightGroupsValid = false;
}

// Splits the flat list into directional and point sets, at most once per change of the list.
// Point, directional, point ends up as directional slot 0 and point slots 0 and 1. The change
// counter of a set rises only when its contents or count differ, so rebuilding identical lights
// leaves it alone.
void GLES20Driver::BuildLightGroups() {
  if (m_lightGroupsValid) return;
  auto copy = [](float* to, const float* from, LightSet& set) {
    // Compares the raw bytes and writes only on a difference, which keeps the change counter
    // meaningful.
    if (std::memcmp(to, from, 3 * sizeof(float)) != 0) {
      std::memcpy(to, from, 3 * sizeof(float));
      ++set.changes;
    }
  };
  int32_t directional = 0;
  int32_t point = 0;
  for (int32_t i = 0; i < m_lights.count; ++i) {
    LightSet& set = m_lights.kinds[i] == 2 ? m_directionalLights : m_pointLights;
    const int32_t at = m_lights.kinds[i] == 2 ? directional++ : point++;
    set.kinds[at] = m_lights.kinds[i];
    copy(set.position[at], m_lights.position[i], set);
    copy(set.direction[at], m_lights.direction[i], set);
    copy(set.ambient[at], m_lights.ambient[i], set);
    copy(set.diffuse[at], m_lights.diffuse[i], set);
    copy(set.specular[at], m_lights.specular[i], set);
  }
  const float zero[3] = {0, 0, 0};
  for (auto [set, count] : {std::pair<LightSet*, int32_t>{&m_directionalLights, directional},
                            std::pair<LightSet*, int32_t>{&m_pointLights, point}}) {
    if (set->count != count) ++set->changes;
    set->count = count;
    // Slots past the count are zeroed up to the limit, so lights from an earlier, longer list do
    // not linger there. Only the vector the set's kind uses needs clearing, as AddLight stores
    // zero in the other.
    for (int32_t i = count; i < m_maxLights; ++i) {
      copy(set == &m_directionalLights ? set->direction[i] : set->position[i], zero, *set);
      copy(set->ambient[i], zero, *set);
      copy(set->diffuse[i], zero, *set);
      copy(set->specular[i], zero, *set);
    }
  }
  m_lightGroupsValid = true;
}

// --- built-in textures -----------------------------------------------------------------------

TexturePtr GLES20Driver::GetCheckerTexture() {
  // Created on first use. If the request fails, the pointer stays null and the next call tries
  // again.
  if (m_checkerTexture == nullptr) m_checkerTexture = RequestDriverTexture(String("#checker 256 16"));
  return m_checkerTexture;
}

TexturePtr GLES20Driver::GetWhiteTexture() {
  if (m_whiteTexture == nullptr) m_whiteTexture = RequestDriverTexture(String("#color #FFFFFFFF 8"));
  return m_whiteTexture;
}

// Keeps one texture per power of two in 12 slots, from 1 up to 2048 and above. Sizes 256 to 511
// share slot 8, and the first size asked for names the texture.
TexturePtr GLES20Driver::GetMipmapTexture(int32_t size) {
  if (m_mipmapTextures.empty()) m_mipmapTextures.resize(12);
  int index = 0;
  while (index < 11 && (1 << (index + 1)) <= size) ++index;
  if (m_mipmapTextures[index] == nullptr) {
    m_mipmapTextures[index] = RequestDriverTexture(String::Format("#mipmap %d", size));
  }
  return m_mipmapTextures[index];
}

// --- factories -------------------------------------------------------------------------------

Shader* GLES20Driver::CreateShader(RenderTechnique* technique) { return new Shader(technique); }
RenderTargetPtr GLES20Driver::CreateRenderTarget() { return std::make_shared<GLES20RenderTarget>(); }
TexturePtr GLES20Driver::CreateTexture() { return CreateTextureResource(); }
GeometryPtr GLES20Driver::CreateGeometry() { return std::make_shared<GLES20Geometry>(); }
OcclusionQueryPtr GLES20Driver::CreateOcclusionQuery() { return std::make_shared<GLES20OcclusionQuery>(); }

// Picks the buffer opposite to the one being written: buffer 1 while m_pingPong is 0, otherwise
// buffer 0. The static empty pointer exists because the function returns a reference and needs an
// object to refer to when there is no window.
RenderTargetPtr& GLES20Driver::GetPostEffectSource() {
  static RenderTargetPtr none;
  if (m_window == nullptr) return none;
  return m_window->GetPostEffectTarget(m_pingPong == 0 ? 1 : 0, GetPostEffectSampleCount());
}

// --- post effects ----------------------------------------------------------------------------

void GLES20Driver::BeginPostEffect(Material* material, int antiAliasing) {
  BeginPostEffects(std::vector<Material*>{material}, antiAliasing);
}

// Redirects the scene into an off-screen buffer until EndPostEffects. Mode 1 means no
// multisampling, 2 asks for it, and other values choose automatically. With no materials, or with
// post effects disabled, the current target stays in place.
void GLES20Driver::BeginPostEffects(const std::vector<Material*>& materials, int antiAliasing) {
  if (materials.empty() || g_options.disablePostEffect) return;
  int mode = antiAliasing;
  if (g_options.disablePostEffectAA) {
    mode = 1;
  } else if (g_options.forcePostEffectAA) {
    mode = 2;
  } else if (mode != 1) {
    // One technique that reads the previous image forces the whole chain to mode 1, even if the
    // caller asked for mode 2. The two debug switches above take precedence over this check.
    for (const Material* material : materials) {
      if (material != nullptr && material->GetTechnique() != nullptr && material->GetTechnique()->readsPrevious) {
        mode = 1;
      }
    }
  }
  m_postEffects = materials;
  const int samples = GetPostEffectSampleCount();
  if (mode == 1) {
    m_pingPong = 0;
  } else if (mode == 2) {
    // Index 2 is the multisampled buffer. A sample count of zero falls back to buffer 0.
    m_pingPong = samples != 0 ? 2 : 0;
  } else {
    // Automatic: the multisampled buffer when the window's own surface is multisampled.
    m_pingPong = samples != 0 && m_window != nullptr && m_window->GetDesc().multisampling != 0 ? 2 : 0;
  }
  // Has to be taken before the switch below, as the last effect draws into this target.
  m_savedFinalTarget = GetCurrentRenderTarget();
  if (m_window != nullptr) {
    RenderTargetPtr& buffer = m_window->GetPostEffectTarget(m_pingPong, samples);
    RenderTargetPtr target = buffer;
    SetRenderTarget(target);
    if (m_savedFinalTarget != nullptr && target != nullptr) {
      // The scene is now drawn into the buffer instead of the final target, so the buffer takes
      // over its clear settings and clears the same way.
      target->SetClearColor(m_savedFinalTarget->GetClearColor());
      target->SetClearDepthEnabled(m_savedFinalTarget->IsClearDepthEnabled());
      target->SetClearColorEnabled(m_savedFinalTarget->IsClearColorEnabled());
      target->SetClearEachFrame(m_savedFinalTarget->GetClearEachFrame());
    }
  } else {
    SetRenderTarget(RenderTargetPtr());
  }
}

// Runs the materials one after another as full-screen passes, the last into the target saved by
// BeginPostEffects. The first flush sends the scene's own jobs while the scene buffer is still
// bound.
void GLES20Driver::EndPostEffects(const Matrix4* transform) {
  FlushJobs();
  if (m_postEffects.empty() || g_options.disablePostEffect) {
    m_postEffects.clear();
    return;
  }
  // Index of the newest camera snapshot; the check stops the unsigned subtraction from wrapping
  // when the count is 0.
  const uint32_t cameraIndex = GetCameraCount() > 0 ? GetCameraCount() - 1 : 0;
  std::memcpy(m_savedViewport, GetCameraSnapshot(cameraIndex).viewport, sizeof(m_savedViewport));
  m_savedTagMask = GetTagMask();
  // The passes are submitted with tag 1, so the mask is narrowed to match and put back after the
  // loop.
  SetTagMask(1);
  m_inPostEffect = true;
  m_sorting = false;

  RenderJob job;
  job.SetGeometry(m_fullScreenQuad);
  job.SetTransformOrIdentity(transform);
  const CameraSnapshot& camera = GetCameraSnapshot(cameraIndex);
  job.SetCenter(Vec3{camera.position[0], camera.position[1], camera.position[2]});
  for (size_t i = 0; i < m_postEffects.size(); ++i) {
    job.SetMaterial(m_postEffects[i]);
    m_previousPingPong = m_pingPong;
    // Flips even for the last pass, because GetPostEffectSource derives the input from it. Three
    // effects starting at 0 write buffer 1 reading 0, then buffer 0 reading 1, then the final
    // target reading 0.
    m_pingPong = m_pingPong == 0 ? 1 : 0;
    const bool last = i + 1 == m_postEffects.size();
    m_lastPostEffect = last;
    if (last) {
      SetRenderTarget(m_savedFinalTarget);
    } else if (m_window != nullptr) {
      RenderTargetPtr target = m_window->GetPostEffectTarget(m_pingPong, GetPostEffectSampleCount());
      SetRenderTarget(target);
    }
    SubmitJob(job, TaskPtr(), 1);
    // Each pass must be sent before the next one changes the target, the material and the
    // ping-pong index.
    FlushJobs();
  }
  m_postEffects.clear();
  m_sorting = true;
  m_inPostEffect = false;
  m_lastPostEffect = false;
  SetTagMask(m_savedTagMask);
  m_savedFinalTarget.reset();
}

// --- frame cycle -----------------------------------------------------------------------------

bool GLES20Driver::BeginFrame() {
  if (g_streamingHook != nullptr) g_streamingHook();
  if (!Driver::BeginFrame()) return false;
  GLStateCache::InvalidateAll();
  FlipFrameCounters();
  if (g_updateHook != nullptr) g_updateHook();
  // The highest 64-bit value serves as "no stamp", so matrices remembered from the last frame do
  // not pass as current.
  for (MatrixEntry& entry : m_matrices) entry.worldStamp = entry.cameraStamp = ~0ull;
  // Starts the record pool over without freeing its chunks, so later frames reuse the memory.
  m_recordsUsed = 0;
  m_drewThisFrame = false;
  m_recording = true;
  for (size_t i = 0; i < GetRenderTargetSlotCount(); ++i) {
    const RenderTargetPtr& target = GetRenderTargetByIndex(static_cast<int32_t>(i));
    // A target is prepared here only if it clears each frame and has colour or depth clearing
    // switched on.
    if (target != nullptr && target->GetClearEachFrame() &&
        (target->IsClearDepthEnabled() || target->IsClearColorEnabled())) {
      target->OnBeginFrame();
    }
  }
  // Comparing with the last seen value reloads the techniques once per toggle instead of every
  // frame.
  if (g_options.showModelLod != m_lastShowModelLod) {
    m_lastShowModelLod = g_options.showModelLod;
    RenderTechniqueMgr& techniques = RenderTechniqueMgr::GetInstance();
    techniques.UnloadAll();
    uint32_t cursor = 0;
    techniques.ReloadSome(&cursor, 0);
  }
  m_flushCount = 0;
  m_batchCachePeak = 0;
  if (g_options.disableReusableDraws) m_reuseRequested = false;
  // The request lasts for one frame and is used up even if there is no context or screen target.
  // Only a run that really began sets m_reusableOpen, which the mark and end calls check.
  if (m_reuseRequested) {
    m_reuseRequested = false;
    GLStateCache* cache = GLStateCache::GetCurrent();
    // The const reference extends the life of the temporary that the conditional yields, so the
    // pointer stays valid throughout the block.
    const RenderTargetPtr& screen = m_window != nullptr ? m_window->GetDefaultRenderTarget() : RenderTargetPtr();
    if (cache != nullptr && screen != nullptr) {
      const RenderTargetSize size = screen->GetSize();
      cache->BeginReusableDraws(screen->GetFramebuffer(), static_cast<int32_t>(size.width),
                                static_cast<int32_t>(size.height));
      m_reusableOpen = true;
    }
  }
  return true;
}

void GLES20Driver::MarkReusableDraws() {
  if (!m_reusableOpen) return;
  // The jobs before the mark are recorded before it.
  FlushJobs();
  if (GLStateCache* cache = GLStateCache::GetCurrent()) cache->MarkReusableDraws();
}

// Returns true only if the earlier image was reused. The open flag is cleared first, so the call
// from EndFrame does nothing when the caller already ended the run.
bool GLES20Driver::EndReusableDraws() {
  if (!m_reusableOpen) return false;
  m_reusableOpen = false;
  // The jobs of the run are sent (recorded) inside it.
  FlushJobs();
  GLStateCache* cache = GLStateCache::GetCurrent();
  if (cache == nullptr) return false;
  const GLStateCache::ReuseResult result = cache->EndReusableDraws();
  if (cache->ShowedMarkImage()) ++m_reusableReusedToMark;
  if (result == GLStateCache::ReuseResult::kReused) {
    ++m_reusableReused;
    return true;
  }
  // Everything recorded but not reused counts as drawn. A passed-through run is counted both here
  // and in the next line, so the two counters overlap.
  if (result != GLStateCache::ReuseResult::kNotRecording) ++m_reusableDrawn;
  if (result == GLStateCache::ReuseResult::kPassedThrough) ++m_reusablePassedThrough;
  return false;
}

bool GLES20Driver::EndFrame() {
  if (!IsInFrame()) return false;
  // A run nobody ended ends with the frame's own draws in it.
  EndReusableDraws();
  Driver::EndFrame();
  TaskMgr* tasks = TaskMgr::GetInstance();
  // The flush goes to the main video group only when the caller is not already running in it.
  if (tasks != nullptr && !tasks->IsCurrentThreadIn(TaskMgr::kGroupMainVideo) && m_flushTask != nullptr) {
    tasks->Submit(m_flushTask, TaskMgr::kGroupMainVideo);
  }
  m_recording = false;
  if (GLStateCache* cache = GLStateCache::GetCurrent()) {
    // Turns off the vertex attributes left enabled by the draws. The list is emptied along with it
    // so that it agrees with GL when the next frame starts.
    for (int32_t index : m_enabledAttributes) glDisableVertexAttribArray(*cache, static_cast<GLuint>(index));
  }
  m_enabledAttributes.clear();
  return true;
}

// Sends the queued jobs and waits until the main video task group is idle. That does not wait for
// the GPU; FinishGPU does.
void GLES20Driver::Finish() {
  FlushJobs();
  TaskMgr* tasks = TaskMgr::GetInstance();
  if (tasks != nullptr) {
    // Needed only in the middle of a frame, since EndFrame submits its own flush.
    if (m_recording && !tasks->IsCurrentThreadIn(TaskMgr::kGroupMainVideo) && m_flushTask != nullptr) {
      tasks->Submit(m_flushTask, TaskMgr::kGroupMainVideo);
    }
    tasks->WaitGroupIdle(TaskMgr::kGroupMainVideo);
  }
  // Drops the batch cache once it has outgrown recent use. With a peak of 100, 501 entries are
  // cleared and 500 are kept; with a peak of 0, a single entry is enough.
  if (m_batchCache.size() > 5u * m_batchCachePeak) {
    m_batchCache.clear();
    m_batchCache.rehash(1024);
  }
  m_batchCachePeak = 0;
}

// Blocks until the GPU has completed the GL commands issued so far. Jobs still queued in the
// driver are not sent, so call Finish first if they must be included.
void GLES20Driver::FinishGPU() {
  if (GLStateCache* cache = GLStateCache::GetCurrent()) glFinish(*cache);
}

void GLES20Driver::ResyncGLState() {
  if (GLStateCache* cache = GLStateCache::GetCurrent()) cache->ReadState();
}

// --- occlusion queries -----------------------------------------------------------------------

void GLES20Driver::BeginOcclusionQuery(const OcclusionQueryPtr& query) {
  // Sends earlier jobs before the query opens, otherwise their samples would be counted in it. A
  // null query still flushes and counts as a test.
  FlushJobs();
  AddFrameCount(kCounterOcclusionTests);
  m_occlusionQuery = query;
  if (query != nullptr) {
    if (GLStateCache* cache = GLStateCache::GetCurrent()) query->Begin(*cache);
  }
}

void GLES20Driver::EndOcclusionQuery() {
  // Draws of the tested object may still be queued and have to reach GL before the query closes.
  FlushJobs();
  if (m_occlusionQuery != nullptr) {
    if (GLStateCache* cache = GLStateCache::GetCurrent()) m_occlusionQuery->End(*cache);
  }
  m_occlusionQuery.reset();
}

// --- shader stages ---------------------------------------------------------------------------

uint32_t GLES20Driver::CompileVertexShader(const std::string& source) {
  GLStateCache* cache = GLStateCache::GetCurrent();
  if (cache == nullptr) return 0;
  // The driver's defines are passed along with the source, so a later change such as a new
  // MAX_LIGHTS does not affect a shader that is already compiled.
  const uint32_t shader = CompileStage(*cache, GL_VERTEX_SHADER, FormatDefines(GetDefines()), source, &m_shaderLog);
  TaskMgr* tasks = TaskMgr::GetInstance();
  // A shader made on another thread needs a flush before a context sharing its objects can rely on
  // seeing it. A failed compile returns 0 and skips this.
  if (shader != 0 && tasks != nullptr && !tasks->IsCurrentThreadIn(TaskMgr::kGroupMainVideo)) {
    glFlush(*cache);
    AddFrameCount(kCounterGpuFlush);
  }
  return shader;
}

// Follows the same steps as CompileVertexShader, including the flush on other threads; keep the
// two in step.
uint32_t GLES20Driver::CompileFragmentShader(const std::string& source) {
  GLStateCache* cache = GLStateCache::GetCurrent();
  if (cache == nullptr) return 0;
  const uint32_t shader =
      CompileStage(*cache, GL_FRAGMENT_SHADER, FormatDefines(GetDefines()), source, &m_shaderLog);
  TaskMgr* tasks = TaskMgr::GetInstance();
  if (shader != 0 && tasks != nullptr && !tasks->IsCurrentThreadIn(TaskMgr::kGroupMainVideo)) {
    glFlush(*cache);
    AddFrameCount(kCounterGpuFlush);
  }
  return shader;
}

// Compiles and links a pair purely as a trial and deletes the results. Messages are appended to
// the log, which must not be null, and earlier text in it is kept.
bool GLES20Driver::TestCompileShaders(const std::string& vertex, const std::string& fragment, std::string* log) {
  GLStateCache* cache = GLStateCache::GetCurrent();
  if (cache == nullptr) {
    *log += "No OpenGL context.\n";
    return false;
  }
  std::string stageLog;
  // The defines argument is empty here, unlike in the normal compile path, so the sources are
  // tested exactly as given.
  const GLuint vs = CompileStage(*cache, GL_VERTEX_SHADER, std::string(), vertex, &stageLog);
  if (vs == 0) {
    *log += "Vertex shader compilation failed:\n" + stageLog + "\n";
    return false;
  }
  *log += "Vertex shader was compiled successfully.\n";
  const GLuint fs = CompileStage(*cache, GL_FRAGMENT_SHADER, std::string(), fragment, &stageLog);
  if (fs == 0) {
    *log += "Fragment shader compilation failed:\n" + stageLog + "\n";
    // Early exits must delete what already exists; at this point that is only the vertex shader.
    glDeleteShader(*cache, vs);
    return false;
  }
  *log += "Fragment shader was compiled successfully.\n";
  const GLuint program = glCreateProgram(*cache);
  glAttachShader(*cache, program, vs);
  glAttachShader(*cache, program, fs);
  glLinkProgram(*cache, program);
  GLint linked = GL_FALSE;
  glGetProgramiv(*cache, program, GL_LINK_STATUS, &linked);
  // Fetches at most 2048 characters, terminator included. The string takes its length from what GL
  // reports, with a negative value treated as empty.
  auto readLog = [&](bool isProgram, GLuint name) {
    char buffer[2049] = {};
    GLsizei written = 0;
    if (isProgram) {
      glGetProgramInfoLog(*cache, name, 2048, &written, buffer);
    } else {
      glGetShaderInfoLog(*cache, name, 2048, &written, buffer);
    }
    return std::string(buffer, static_cast<size_t>(std::max<GLsizei>(written, 0)));
  };
  const bool ok = linked == GL_TRUE;
  if (!ok) {
    *log += "Program shader linking failed:\n" + readLog(true, program) + "\n";
  } else {
    *log += "Program shader was linked successfully.\n";
    *log += "Program shader Log:\n" + readLog(true, program) + "\n";
    *log += "Vertex shader Log:\n" + readLog(false, vs) + "\n";
    *log += "Fragment shader Log:\n" + readLog(false, fs) + "\n";
  }
  // Runs for success and failure alike. Deleting the program detaches the shaders, so the two
  // calls after it can free them at once.
  glDeleteProgram(*cache, program);
  glDeleteShader(*cache, vs);
  glDeleteShader(*cache, fs);
  return ok;
}

}  // namespace kovo::video
