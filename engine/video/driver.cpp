/*
 * Implements the device-independent half of the driver: named registries that hand out integer
 * indices, per-frame camera and parameter storage, listeners, the clock and the statistics pages.
 * A frame runs from BeginFrame, which rewinds the camera count and the parameter version, to
 * EndFrame, which notifies listeners and flushes the queued jobs. Between them draws refer to
 * cameras and parameters by index, so a slot already in use must not be changed. ReleaseResources
 * and RestoreResources work as a pair around m_resourcesReleased and keep the slot numbers.
 * InstallEngineHooks connects the engine's window handling to the current driver and window kept
 * here.
 */
#include "engine/video/driver.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/video/frame_counters.h"
#include "engine/video/gl_state_cache.h"

namespace kovo::video {

namespace {

std::atomic<Driver*> g_currentDriver{nullptr};
std::atomic<Window*> g_currentWindow{nullptr};
// Stays null until SetCameraSnapshotFiller is called; PushCamera then falls back to the default
// snapshot.
std::atomic<CameraSnapshotFiller> g_cameraFiller{nullptr};

constexpr int32_t kNoIndex = -1;
constexpr float kWrapSeconds = 30.0f;

// A view from the origin along -Y with Z up; right is front cross up, which gives -X. The zero
// viewport means the snapshot follows the screen.
void FillDefaultSnapshot(CameraSnapshot* snapshot) {
  const float front[3] = {0, -1, 0}, right[3] = {-1, 0, 0}, up[3] = {0, 0, 1};
  std::memset(snapshot->position, 0, sizeof(snapshot->position));
  std::memcpy(snapshot->front, front, sizeof(front));
  std::memcpy(snapshot->right, right, sizeof(right));
  std::memcpy(snapshot->up, up, sizeof(up));
  std::memset(snapshot->viewport, 0, sizeof(snapshot->viewport));
  snapshot->nearPlane = 0.5f;
  snapshot->farPlane = 1000.0f;
}

// Names with a dot are refused by registration, declaration and replacement alike.
bool HasDot(const String& name) { return name.Find('.') >= 0; }

// Carries width and height through one statistics column of type double: width in the low 32 bits,
// height in the high 32. 1024 x 768 becomes the bits 0x0000030000000400. The result is a bit
// pattern, not a number to compute with; a reader has to copy the bits back out.
double PackSize(RenderTargetSize size) {
  const uint64_t bits = static_cast<uint64_t>(size.width) | (static_cast<uint64_t>(size.height) << 32);
  double cell;
  std::memcpy(&cell, &bits, sizeof(cell));
  return cell;
}

}  // namespace

void SetCameraSnapshotFiller(CameraSnapshotFiller filler) { g_cameraFiller.store(filler); }

Driver* GetCurrentDriver() {
  // Loaded once, so the null test and the returned pointer agree even if another thread changes
  // the driver in between.
  Driver* driver = g_currentDriver.load();
  return driver != nullptr ? driver : kovo::GetDriver();
}
void SetCurrentDriver(Driver* driver) { g_currentDriver.store(driver); }
Window* GetCurrentWindow() {
  Window* window = g_currentWindow.load();
  return window != nullptr ? window : kovo::GetWindow(0);
}
void SetCurrentWindow(Window* window) { g_currentWindow.store(window); }

TexturePtr CreateTexture() {
  Driver* driver = GetCurrentDriver();
  return driver != nullptr ? driver->CreateTexture() : nullptr;
}

// ---- capabilities ----

uint32_t ProbeDeviceCapabilities(const GLStateCache& cache, int apiVersion) {
  return ProbeCapabilities(cache.GetExtensions(), apiVersion);
}

uint32_t ProbeCapabilities(const char* extensions, int apiVersion) {
  // Granted without a test, whatever the extension list says.
  uint32_t caps = CapabilityBit(Capability::NonPowerOfTwo);
  auto any = [extensions](std::initializer_list<const char*> names) {
    for (const char* name : names) {
      if (ExtensionListHas(extensions, name)) return true;
    }
    return false;
  };
  auto add = [&caps](Capability c, bool present) {
    if (present) caps |= CapabilityBit(c);
  };
  add(Capability::TextureMaxLevel, any({"GL_APPLE_texture_max_level"}));
  add(Capability::DepthTexture, any({"GL_OES_depth_texture", "GL_ARB_depth_texture", "GL_EXT_depth_texture",
                                     "GL_IMG_depth_texture", "GL_depth_texture"}));
  // The coherent forms only: the non-coherent variant needs explicit barriers.
  add(Capability::FramebufferFetch, any({"GL_EXT_shader_framebuffer_fetch", "GL_APPLE_shader_framebuffer_fetch"}));
  add(Capability::TextureStorage, any({"GL_EXT_texture_storage"}));
  add(Capability::Depth24, any({"GL_OES_depth24", "GL_OES_depth32"}));
  add(Capability::PackedDepthStencil, any({"GL_OES_packed_depth_stencil", "GL_EXT_packed_depth_stencil"}));
  add(Capability::AnisotropicFiltering, any({"GL_EXT_texture_filter_anisotropic"}));
  add(Capability::PVRTC, any({"GL_IMG_texture_compression_pvrtc"}));
  add(Capability::ETC1, any({"GL_OES_compressed_ETC1_RGB8_texture"}));
  // DXT1-only extensions do not give DXT3 and DXT5.
  add(Capability::S3TC, any({"GL_EXT_texture_compression_s3tc", "GL_OES_texture_compression_S3TC"}));
  add(Capability::HalfFloatTexture, any({"GL_OES_texture_half_float"}));
  add(Capability::FloatTexture, any({"GL_OES_texture_float"}));
  // The full float extension counts only on an ES 3 context; the half-float one counts on its own.
  add(Capability::HalfFloatColorBuffer, any({"GL_EXT_color_buffer_half_float"}) ||
                                            (apiVersion >= 3 && any({"GL_EXT_color_buffer_float"})));
  add(Capability::MapBuffer, any({"GL_OES_mapbuffer"}));
  // One extension covers both the one-channel and the two-channel formats, so the two bits go
  // together.
  const bool rg = any({"GL_EXT_texture_rg"});
  add(Capability::TextureR, rg);
  add(Capability::TextureRG, rg);
  // Bits are only added here. Compressed formats such as PVRTC, ETC1 and S3TC still depend on the
  // extension list on ES 3.
  if (apiVersion >= 3) {
    for (Capability c : {Capability::TextureStorage, Capability::Depth24, Capability::PackedDepthStencil,
                         Capability::AnisotropicFiltering, Capability::TextureR, Capability::TextureRG,
                         Capability::DrawBuffers, Capability::DepthTexture, Capability::MapBufferRange}) {
      caps |= CapabilityBit(c);
    }
    // ES 3 has float and half-float textures built in.
    caps |= CapabilityBit(Capability::FloatTexture) | CapabilityBit(Capability::HalfFloatTexture);
  }
  return caps;
}

// ---- construction ----

Driver::Driver() {
  StatServer::Create();
  m_defaultName = "default";
  m_previousName = "previous";
  m_tagNames.reserve(11);
  m_renderTargetNames.reserve(11);
  m_globalTextureNames.reserve(11);
  m_parameterNames.reserve(11);
  // Id 0 matches the initial m_lastTagId, so the first tag GetTagId creates gets 1 and GetTagCount
  // already includes this one.
  m_tagNames[String("default")] = 0;
  // Filled up front so that an ordinary frame takes slots without growing the deque.
  m_cameras.resize(kCameraSnapshotReserve);
  m_parameterFrames.resize(kParameterFrameReserve);
  ShaderParameter placeholder(kUniformNone, 1, nullptr);
  placeholder.SetAutomatic(0);
  // Occupies index 0 of version 0. Later versions are copies of earlier ones, so named parameters
  // start at index 1.
  m_parameterFrames[0].push_back(placeholder);
  m_driverPage.SetName("Driver").AddColumn("Stat").AddColumn("").AddColumn("value").SetColumnType(kStatUInt);
  m_renderTargetsPage.SetName("RenderTargets")
      .AddColumn("Name")
      .AddColumn("")
      .AddColumn("Format")
      .AddColumn("")
      .AddColumn("Size")
      .SetColumnType(kStatDouble)
      .AddColumn("Allocated Size")
      .SetColumnType(kStatDouble);
}

Driver::~Driver() {
  // Another driver may have become current since; only this one's own registration is cleared.
  if (g_currentDriver.load() == this) g_currentDriver.store(nullptr);
  m_currentTarget.reset();
  m_renderTargets.clear();
}

// ---- base operations ----

bool Driver::SetWindow(Window* window) {
  // The tests run left to right, so the context is switched only after the window has passed the
  // other three.
  return window != nullptr && !window->IsInFrame() && window->GetState() == kWindowStateCreated &&
         window->MakeCurrent();
}

bool Driver::ReleaseResources() {
  // A repeated call succeeds without unloading or notifying again until RestoreResources clears
  // the flag.
  if (m_resourcesReleased) return true;
  for (const RenderTargetPtr& target : m_renderTargets) {
    // The target object stays in its slot, so indices held elsewhere remain valid and
    // RestoreResources can set it up again.
    if (target) target->Unload();
  }
  // Listeners run after the targets are unloaded but before the flag is set, so
  // AreResourcesReleased still returns false inside the callback.
  Notify(m_releaseListeners);
  m_resourcesReleased = true;
  return true;
}

void Driver::RestoreResources() {
  if (!m_resourcesReleased) return;
  for (const RenderTargetPtr& target : m_renderTargets) {
    // Skips slots that are only declared and targets without a format.
    if (target && !target->GetFormat().IsEmpty()) {
      // Copies keep the arguments intact even if Setup rewrites the target's own name and format.
      const String name = target->GetName();
      const String format = target->GetFormat();
      target->Setup(name, format, target->GetSize());
    }
  }
  m_resourcesReleased = false;
}

bool Driver::BeginFrame() {
  Window* window = BaseWindow();
  // A refusal leaves the frame number, the camera count and the window untouched.
  if (m_inFrame || window == nullptr || window->GetState() != kWindowStateCreated || window->IsInFrame()) {
    return false;
  }
  ++m_frameNumber;
  // Only the count is rewound; the slots stay allocated and are overwritten by the new frame's
  // pushes.
  m_cameraCount = 0;
  m_inFrame = true;
  window->SetInFrame(true);
  if (m_currentParameterFrame != 0) {
    // Values set in the last frame must survive into this one. If that frame ended on version 3,
    // version 3 is copied over version 0 and numbering restarts there.
    m_parameterFrames[0] = m_parameterFrames[m_currentParameterFrame];
    m_currentParameterFrame = 0;
  }
  return true;
}

bool Driver::EndFrame() {
  Window* window = BaseWindow();
  if (!m_inFrame || window == nullptr) return false;
  // Listeners come before the flush, so jobs they submit still go out with this frame. m_inFrame
  // stays true through both steps.
  Notify(m_frameEndListeners);
  FlushJobs();
  m_inFrame = false;
  window->SetInFrame(false);
  return true;
}

void Driver::SetRenderTarget(const RenderTargetPtr& target) {
  FlushJobs();
  // A null target selects the window's default one, see GetCurrentRenderTarget.
  m_currentTarget = target;
}

void Driver::PushCamera(scene::Camera* camera) {
  CameraSnapshot& slot = NextCameraSlot();
  // Read once, so the pointer tested is the pointer called.
  CameraSnapshotFiller filler = g_cameraFiller.load();
  if (camera != nullptr && filler != nullptr) {
    filler(camera, &slot);
  } else {
    FillDefaultSnapshot(&slot);
  }
}

void Driver::PushCameraSnapshot(const CameraSnapshot& snapshot) { NextCameraSlot() = snapshot; }

CameraSnapshot& Driver::NextCameraSlot() {
  // With 1000 slots taken, the next push grows the deque to 1020. Growing at the end leaves
  // references to existing snapshots valid.
  if (m_cameraCount >= m_cameras.size()) {
    std::lock_guard<std::mutex> lock(m_cameraMutex);
    m_cameras.resize(m_cameras.size() + kCameraSnapshotGrowth);
  }
  return m_cameras[m_cameraCount++];
}

// ---- render targets ----

int32_t Driver::RegisterRenderTarget(const RenderTargetPtr& target) {
  if (!target) return kNoIndex;
  const String& name = target->GetName();
  if (name.IsEmpty() || HasDot(name)) return kNoIndex;
  auto found = m_renderTargetNames.find(name);
  if (found != m_renderTargetNames.end()) {
    RenderTargetPtr& slot = m_renderTargets[found->second];
    // A slot that already has a target refuses a second one of the same name; ReplaceRenderTarget
    // is the way to swap it. An empty slot left by DeclareRenderTarget is filled and keeps its
    // index.
    if (slot) return kNoIndex;
    slot = target;
    return found->second;
  }
  // Real slots end at 762, because 763 and 764 stand for the default and previous targets. The
  // message is printed once per driver, not on each refusal.
  if (m_renderTargets.size() >= static_cast<size_t>(kDefaultTargetIndex)) {
    if (!m_renderTargetsFullReported) {
      log::Print("Render target \"%s\" refused: all %d slots are taken", name.c_str(), kDefaultTargetIndex);
      m_renderTargetsFullReported = true;
    }
    return kNoIndex;
  }
  const int32_t index = static_cast<int32_t>(m_renderTargets.size());
  m_renderTargetNames[name] = index;
  m_renderTargets.push_back(target);
  return index;
}

void Driver::ReplaceRenderTarget(const RenderTargetPtr& target) {
  if (!target) return;
  const String& name = target->GetName();
  if (HasDot(name)) return;
  auto found = m_renderTargetNames.find(name);
  // Overwrites the slot whether it is filled or only declared, so indices already handed out now
  // lead to the new target. Unknown names are ignored.
  if (found != m_renderTargetNames.end()) m_renderTargets[found->second] = target;
}

int32_t Driver::DeclareRenderTarget(const String& name) {
  // Reserves an index before the target exists. A name already known returns kNoIndex rather than
  // its index; FindRenderTarget gives that.
  if (name.IsEmpty() || HasDot(name) || m_renderTargetNames.count(name) != 0) return kNoIndex;
  if (m_renderTargets.size() >= static_cast<size_t>(kDefaultTargetIndex)) return kNoIndex;
  const int32_t index = static_cast<int32_t>(m_renderTargets.size());
  m_renderTargetNames[name] = index;
  m_renderTargets.emplace_back();
  return index;
}

int32_t Driver::FindRenderTarget(const String& name) const {
  // The two special names are tested first and so win over a registered target with the same name.
  if (name == m_defaultName) return kDefaultTargetIndex;
  if (name == m_previousName) return kPreviousTargetIndex;
  auto found = m_renderTargetNames.find(name);
  return found != m_renderTargetNames.end() ? found->second : kNoIndex;
}

// Returns a reference, with m_nullTarget standing in when there is no target. Registering or
// declaring another target can reallocate m_renderTargets, so copy the pointer to keep it beyond
// that.
const RenderTargetPtr& Driver::GetRenderTargetByIndex(int32_t index) {
  if (index == kPreviousTargetIndex) return GetPostEffectSource();
  if (index == kDefaultTargetIndex) {
    Window* window = BaseWindow();
    return window != nullptr ? window->GetDefaultRenderTarget() : m_nullTarget;
  }
  if (index < 0 || static_cast<size_t>(index) >= m_renderTargets.size()) return m_nullTarget;
  return m_renderTargets[index];
}

const RenderTargetPtr& Driver::GetRenderTarget(const String& name) {
  const int32_t index = FindRenderTarget(name);
  return index < 0 ? m_nullTarget : GetRenderTargetByIndex(index);
}

const RenderTargetPtr& Driver::GetCurrentRenderTarget() {
  if (m_currentTarget) return m_currentTarget;
  Window* window = BaseWindow();
  return window != nullptr ? window->GetDefaultRenderTarget() : m_nullTarget;
}

// ---- global textures ----

int32_t Driver::FindGlobalTexture(const String& name) const {
  std::lock_guard<std::mutex> lock(m_globalTextureMutex);
  auto found = m_globalTextureNames.find(name);
  return found != m_globalTextureNames.end() ? found->second : kNoIndex;
}

int32_t Driver::SetGlobalTexture(const String& name, const TexturePtr& texture) {
  std::lock_guard<std::mutex> lock(m_globalTextureMutex);
  auto found = m_globalTextureNames.find(name);
  if (found != m_globalTextureNames.end()) {
    // The index of a name never changes. Setting a null texture empties the entry but keeps its
    // place.
    m_globalTextures[found->second] = texture;
    return found->second;
  }
  const int32_t index = static_cast<int32_t>(m_globalTextures.size());
  m_globalTextureNames[name] = index;
  m_globalTextures.push_back(texture);
  return index;
}

TexturePtr Driver::GetGlobalTexture(int32_t index) {
  std::lock_guard<std::mutex> lock(m_globalTextureMutex);
  if (index < 0 || static_cast<size_t>(index) >= m_globalTextures.size()) return nullptr;
  // Returned by value: the copy is made under the lock and keeps the texture alive if another
  // thread replaces the entry.
  return m_globalTextures[index];
}

// ---- global parameters ----

int32_t Driver::FindGlobalParameter(const String& name) const {
  auto found = m_parameterNames.find(name);
  return found != m_parameterNames.end() ? found->second : kNoIndex;
}

int32_t Driver::SetGlobalParameter(const String& name, const ShaderParameter& value) {
  if (m_parameterFrameInUse) {
    // A queued draw holds version k: the change goes into a new version. The table grows rather
    // than wrapping onto a version that queued draws still read.
    const size_t next = static_cast<size_t>(m_currentParameterFrame) + 1;
    // The next version is at most one past the end, so a single append is enough. Versions left
    // from earlier frames are reused and fully overwritten by the copy below.
    if (next >= m_parameterFrames.size()) m_parameterFrames.emplace_back();
    m_parameterFrames[next] = m_parameterFrames[m_currentParameterFrame];
    m_currentParameterFrame = static_cast<int32_t>(next);
    // Later changes edit this same version until another draw marks it. With version 2 in use, the
    // first change creates version 3 and the second writes into 3.
    m_parameterFrameInUse = false;
  }
  // Taken after the version switch, so the write cannot land in the version queued draws read.
  std::vector<ShaderParameter>& frame = m_parameterFrames[m_currentParameterFrame];
  auto found = m_parameterNames.find(name);
  if (found == m_parameterNames.end()) {
    // The index holds for this version and those copied from it. If version 0 has 3 entries and a
    // parameter is added in version 1, it gets index 3, and GetFrameParameter(0, 3) returns null.
    const int32_t index = static_cast<int32_t>(frame.size());
    m_parameterNames[name] = index;
    frame.push_back(value);
    return index;
  }
  frame[found->second] = value;
  return found->second;
}

const ShaderParameter* Driver::GetFrameParameter(int32_t frame, int32_t index) const {
  if (frame < 0 || static_cast<size_t>(frame) >= m_parameterFrames.size()) return nullptr;
  const std::vector<ShaderParameter>& parameters = m_parameterFrames[frame];
  if (index < 0 || static_cast<size_t>(index) >= parameters.size()) return nullptr;
  return &parameters[index];
}

// ---- tags ----

int32_t Driver::GetTagId(const String& name) {
  auto found = m_tagNames.find(name);
  if (found != m_tagNames.end()) return found->second;
  m_tagNames[name] = ++m_lastTagId;
  return m_lastTagId;
}

const String& Driver::GetTagName(int32_t id) const {
  // Searches the whole map, since it is keyed by name; an unknown id yields the empty name.
  for (const auto& [name, tagId] : m_tagNames) {
    if (tagId == id) return name;
  }
  return m_emptyName;
}

// ---- listeners ----

void Driver::AddListener(ListenerList& list, DriverListener* listener) {
  if (listener == nullptr) return;
  auto& v = list.listeners;
  // Adding a listener again moves it to the end, so it is then notified last.
  v.erase(std::remove(v.begin(), v.end(), listener), v.end());
  v.push_back(listener);
}

void Driver::RemoveListener(ListenerList& list, DriverListener* listener) {
  if (listener == nullptr) return;
  auto& v = list.listeners;
  auto found = std::find(v.begin(), v.end(), listener);
  if (found != v.end()) v.erase(found);
}

void Driver::Notify(ListenerList& list) {
  // Iterates over a copy, so a callback may add or remove listeners without disturbing the loop.
  // An added one is first called in the next round; a removed one may still be called in this
  // round and must stay alive until it ends. A callback must not start another round on the same
  // list, as that would reassign working under the loop.
  list.working = list.listeners;
  for (DriverListener* listener : list.working) listener->OnDriverEvent();
}

// ---- clock ----

void Driver::AdvanceTime(uint32_t milliseconds) {
  const float dt = static_cast<float>(milliseconds) * 0.001f;
  m_time += dt;
  m_wrappedTime += dt;
  // Drops whole seconds and keeps the fraction, so anything with a one-second period continues
  // without a jump: 29.5 plus 3.2 gives 32.7, which becomes 0.7. Exactly 30 does not wrap yet.
  if (m_wrappedTime > kWrapSeconds) m_wrappedTime -= std::floor(m_wrappedTime);
  const float fractional = m_fractionalTime + dt;
  // Stays within one second: 0.75 plus 0.5 gives 1.25, stored as 0.25.
  m_fractionalTime = fractional - std::floor(fractional);
}

// ---- statistics ----

void Driver::WriteTargetRow(const RenderTargetPtr& target) {
  // Dereferences the target without a test, so callers check it first.
  m_renderTargetsPage.NewRow()
      .WriteString(target->GetName())
      .WriteString(target->GetFormat())
      .WriteDouble(PackSize(target->GetSize()))
      .WriteDouble(PackSize(target->GetTextureSize()));
}

void Driver::PublishStats() {
  // The two pages are subscribed separately; rows are built only for a page that is being watched.
  if (m_driverPage.IsSubscribed()) {
    m_driverPage.BeginFrame();
    m_driverPage.SetRowCount(kFrameCounterCount);
    for (int32_t i = 0; i < kFrameCounterCount; ++i) {
      m_driverPage.NewRow().WriteCString(GetFrameCounterName(i)).WriteInt(GetFrameCount(i));
    }
    m_driverPage.EndFrame();
  }
  if (!m_renderTargetsPage.IsSubscribed()) return;
  m_renderTargetsPage.BeginFrame();
  // One row per slot, empty ones included, plus three post-effect rows. The cap keeps the count
  // from wrapping in 16 bits.
  m_renderTargetsPage.SetRowCount(static_cast<uint16_t>(std::min<size_t>(m_renderTargets.size() + 3, 0xFFFF)));
  for (size_t index = 0; index < m_renderTargets.size(); ++index) {
    if (m_renderTargets[index]) {
      WriteTargetRow(m_renderTargets[index]);
      continue;
    }
    String name;
    // A declared slot has no target to ask for its name, so the name map is searched by index. The
    // row is written even without a match, which keeps row order equal to slot order.
    for (const auto& [slotName, slot] : m_renderTargetNames) {
      if (slot == static_cast<int32_t>(index)) name = String::Format("%s (declaration)", slotName.c_str());
    }
    if (name.IsNull()) name = String::Format("Unknown %d", static_cast<int>(index));
    m_renderTargetsPage.NewRow().WriteString(name).WriteCString("N/A").WriteDouble(PackSize({})).WriteDouble(
        PackSize({}));
  }
  Window* window = BaseWindow();
  for (int i = 0; i < 3; ++i) {
    // Each of the three buffers gets a row, with a placeholder when it is absent, to match the row
    // count announced above.
    RenderTargetPtr buffer = window != nullptr ? window->GetPostEffectTargetIfCreated(i) : nullptr;
    if (buffer) {
      WriteTargetRow(buffer);
    } else {
      m_renderTargetsPage.NewRow()
          .WriteString(String::Format("Pfx %d ", i))
          .WriteCString("N/A")
          .WriteDouble(PackSize({}))
          .WriteDouble(PackSize({}));
    }
  }
  m_renderTargetsPage.EndFrame();
}

// ---- engine bootstrap hooks ----

void InstallEngineHooks() {
  // Starts from the installed hooks, so those not assigned below keep their values.
  EngineHooks hooks = GetEngineHooks();
  hooks.attachWindow = [](Driver* driver, Window* window) {
    if (driver == nullptr) return false;
    // Driver and window become current before Init, so code that Init runs can already reach them
    // through GetCurrentDriver and GetCurrentWindow.
    SetCurrentDriver(driver);
    SetCurrentWindow(window);
    return driver->Init(window);
  };
  hooks.detachWindow = [](Driver* driver, Window* window) {
    if (driver != nullptr) driver->ReleaseWindow(window);
    // Compares the stored pointer itself, because GetCurrentWindow would substitute the engine's
    // window 0 for null. Detaching some other window leaves the current one in place.
    if (g_currentWindow.load() == window) SetCurrentWindow(nullptr);
  };
  hooks.makeWindowCurrent = [](Driver* driver, Window* window) {
    return driver != nullptr && driver->SetWindow(window);
  };
  // The hook takes ownership, so the pointer is dead once it returns.
  hooks.deleteWindow = [](Window* window) { delete window; };
  SetEngineHooks(hooks);
}

}  // namespace kovo::video
