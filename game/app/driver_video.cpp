// The Game's graphics on the OpenGL ES 2.0 driver, the worker threads' shared contexts and the
// application base's driver figures.
#include "game/app/driver_video.h"

#include <cstring>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/text/loader_font_textures.h"
#include "engine/video/driver.h"
#include "engine/video/gl_state_cache.h"
#include "engine/video/gles20_driver.h"
#include "engine/video/render_technique.h"
#include "engine/video/shader_parameter.h"
#include "engine/video/texture_loader.h"
#include "game/app/game_options_glue.h"
#include "source/platform/ios/gl_window.h"

namespace {

// The windows the shell handed in and deletes itself. Compared by address only: the engine's slot
// may still name one the shell has already deleted.
std::set<const kovo::video::Window*>& ShellWindows() {
  static std::set<const kovo::video::Window*>* windows = new std::set<const kovo::video::Window*>();
  return *windows;
}

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

kovo::video::Driver* CurrentDriver() { return kovo::video::GetCurrentDriver(); }

}  // namespace

// --- worker contexts ------------------------------------------------------------------------

void WindowTaskContexts::SetWindow(kovo::ios::GLWindow* window) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_window = window;
}

void* WindowTaskContexts::CreateSharedContext() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_window != nullptr ? m_window->CreateSharedContext() : nullptr;
}

void WindowTaskContexts::SetCurrentContext(void* context) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_window == nullptr) return;
  auto* record = static_cast<kovo::video::SurfaceContext*>(context);
  // MakeContextCurrent also points this thread's state cache at the context.
  if (!m_window->MakeContextCurrent(record) && record != nullptr) {
    kovo::log::Print("a worker's shared context could not be made current");
  }
}

void WindowTaskContexts::DestroyContext(void* context) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_window != nullptr) m_window->DestroySharedContext(static_cast<kovo::video::SurfaceContext*>(context));
}

// --- application services -------------------------------------------------------------------

void DriverApplicationServices::BeginTextureFrame() {
  // The driver's frame start runs the loader's streaming pass and update; nothing more here.
}

bool DriverApplicationServices::GetTextureLoaderFigures(kovo::TextureLoaderFigures& figures) {
  if (!kovo::video::TextureLoader::HasInstance()) return false;
  const kovo::video::TextureLoader& loader = kovo::video::TextureLoader::GetInstance();
  figures.streamedBytes = loader.GetStreamedBytes();
  figures.budgetBytes = loader.GetMemoryBudget();
  figures.usedBytes = loader.GetMemoryUsed();
  figures.minUsedBytes = loader.GetMemoryAtPreview();
  figures.idleBytes = 0;
  return true;
}

void DriverApplicationServices::GetVideoMemoryFigures(kovo::VideoMemoryFigures& figures) {
  // The driver keeps no sums over live textures and geometries yet; only the loader's total.
  if (kovo::video::TextureLoader::HasInstance()) {
    const kovo::video::TextureLoader& loader = kovo::video::TextureLoader::GetInstance();
    figures.textureBytes = loader.GetMemoryUsed();
    figures.textureCount = static_cast<uint32_t>(loader.GetTextureCount());
  }
}

void DriverApplicationServices::UpdateDriverStatPages() {
  if (kovo::video::Driver* driver = CurrentDriver()) driver->PublishStats();
}

bool DriverApplicationServices::GetRenderTargetSize(uint32_t& width, uint32_t& height) {
  kovo::video::Driver* driver = CurrentDriver();
  if (driver == nullptr) return false;
  const kovo::video::RenderTargetPtr& target = driver->GetCurrentRenderTarget();
  if (target == nullptr) return false;
  const kovo::video::RenderTargetSize size = target->GetSize();
  if (size.width == 0 || size.height == 0) return false;
  width = size.width;
  height = size.height;
  return true;
}

bool DriverApplicationServices::ReadColorPixels(uint8_t* destination, kovo::String& reason) {
  auto* driver = dynamic_cast<kovo::video::GLES20Driver*>(CurrentDriver());
  uint32_t width = 0;
  uint32_t height = 0;
  if (driver == nullptr || destination == nullptr || !GetRenderTargetSize(width, height)) {
    reason = "no render target to read";
    return false;
  }
  if (!driver->ReadColorPixels(destination)) {
    reason = "the colour buffer could not be read";
    return false;
  }
  return true;
}

bool DriverApplicationServices::ReadDepthPixels(uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                                                uint8_t* destination, kovo::String& reason) {
  auto* driver = dynamic_cast<kovo::video::GLES20Driver*>(CurrentDriver());
  if (driver == nullptr || destination == nullptr) {
    reason = "no render target to read";
    return false;
  }
  // The reply's bytes hold the floats; read through an aligned block.
  std::vector<float> depth(static_cast<size_t>(width) * height);
  if (!driver->ReadDepth(static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(width),
                         static_cast<int32_t>(height), depth.data())) {
    reason = "this context cannot read the depth buffer (GL_NV_read_depth)";
    return false;
  }
  std::memcpy(destination, depth.data(), depth.size() * sizeof(float));
  return true;
}

// --- the Game's graphics ----------------------------------------------------------------------

DriverVideo::DriverVideo() : m_contexts(new WindowTaskContexts()) {}

DriverVideo::~DriverVideo() { Shutdown(); }

bool DriverVideo::Install(kovo::ios::GLWindow& window) {
  if (m_driver == nullptr) m_driver = std::make_unique<kovo::video::GLES20Driver>();
  m_window = &window;
  ShellWindows().insert(&window);
  kovo::video::InstallEngineHooks();
  kovo::EngineHooks hooks = kovo::GetEngineHooks();
  // The shell owns its window; any other window the slots let go of is the engine's to delete.
  hooks.deleteWindow = [](kovo::video::Window* replaced) {
    if (ShellWindows().count(replaced) == 0) delete replaced;
  };
  // The engine's start-up puts its error report in the process-wide assertion hook.
  hooks.installAssertHandler = &InstallEngineAssertHandler;
  kovo::SetEngineHooks(hooks);
  // The window tells the current driver of its first surface (made while the data is mounted),
  // so the driver is current before the engine gets the window.
  kovo::video::SetCurrentDriver(m_driver.get());
  kovo::video::SetCurrentWindow(&window);
  m_contexts->SetWindow(&window);
  kovo::Startup();
  if (kovo::TaskMgr* tasks = kovo::TaskMgr::GetInstance()) tasks->SetContextProvider(m_contexts);
  kovo::SetApplicationServices(&m_services);
  // Without a surface yet the first attach fails; the window's SetDesc initialises the driver.
  if (!kovo::Init(m_driver.get(), &window)) {
    kovo::log::Print("the driver did not take the window at once; it waits for the window's surface");
  }
  return kovo::GetWindow(0) == &window && m_driver->GetWindow() == &window;
}

kovo::video::Window* DriverVideo::GetWindow(int index) { return m_shellWindow.GetWindow(index); }
void DriverVideo::ResizeWindow(int index, int width, int height) { m_shellWindow.ResizeWindow(index, width, height); }
void DriverVideo::SetWindowColourMode(int index, int mode) { m_shellWindow.SetWindowColourMode(index, mode); }
bool DriverVideo::GetWindowSize(int index, uint32_t* width, uint32_t* height) {
  return m_shellWindow.GetWindowSize(index, width, height);
}
void DriverVideo::PresentWindow(int index) { m_shellWindow.PresentWindow(index); }

bool DriverVideo::HasCapability(int capability) {
  if (m_driver == nullptr || capability < 0 || capability >= kovo::video::kCapabilityCount) return false;
  return m_driver->HasCapability(static_cast<kovo::video::Capability>(capability));
}

int DriverVideo::GetVersionLevel() {
  if (m_driver == nullptr || m_driver->GetWindow() == nullptr) return ShellWindowVideo::kVersionLevel;
  return m_driver->GetWindow()->GetAPIVersion();
}

void DriverVideo::DisableDriverOption() {
  // The driver has no option behind this switch yet.
  ReportMissing("driver option", "performance driver option");
}

void DriverVideo::AddShaderDefine(const char* name, const char* value) {
  if (m_driver == nullptr || name == nullptr) return;
  if (value == nullptr) {
    m_driver->AddDefine(kovo::String(name));
  } else {
    m_driver->AddDefine(kovo::String(name), kovo::String(value));
  }
}

bool DriverVideo::CreateRenderTarget(const char* name, const char* format, int width, int height) {
  if (m_driver == nullptr || name == nullptr || format == nullptr || width < 0 || height < 0) return false;
  const kovo::String targetName(name);
  if (m_driver->FindRenderTarget(targetName) >= 0 && m_driver->GetRenderTarget(targetName) != nullptr) return true;
  kovo::video::RenderTargetPtr target = m_driver->CreateRenderTarget();
  if (target == nullptr) return false;
  const kovo::video::RenderTargetSize size{static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
  if (!target->Setup(targetName, kovo::String(format), size)) {
    kovo::log::Print("render target %s (%s, %d x %d) could not be made: %s", name, format, width, height,
                     target->GetLastError().c_str());
    return false;
  }
  return m_driver->RegisterRenderTarget(target) >= 0;
}

void DriverVideo::SetGlobalIdentityMatrix(const char* name) {
  if (m_driver == nullptr || name == nullptr) return;
  kovo::video::ShaderParameter value(kovo::video::kUniformMat4, 1, nullptr);
  value.SetMat4s(0, kIdentity, 1);
  m_driver->SetGlobalParameter(kovo::String(name), value);
}

void DriverVideo::SetGlobalVector3(const char* name, float x, float y, float z) {
  if (m_driver == nullptr || name == nullptr) return;
  kovo::video::ShaderParameter value(kovo::video::kUniformVec3, 1, nullptr);
  const float xyz[3] = {x, y, z};
  value.SetVec3s(0, xyz, 1);
  m_driver->SetGlobalParameter(kovo::String(name), value);
}

void DriverVideo::EnsureTextureLoader() {
  if (m_loaderMade || m_driver == nullptr) return;
  m_loaderMade = true;
  kovo::video::TextureLoader::GetInstance();
  kovo::text::InstallLoaderFontTextureSource();
}

void DriverVideo::ConfigureTextureLoader(int32_t level, uint8_t flag, uint32_t budgetBytes) {
  if (m_driver == nullptr) return;
  EnsureTextureLoader();
  kovo::video::TextureLoader& loader = kovo::video::TextureLoader::GetInstance();
  // The level is the coarsest start, the flag the default filter (1 bilinear, 2 trilinear).
  loader.SetDefaultMinLod(level);
  loader.SetDefaultFilter(flag);
  loader.SetMemoryBudget(budgetBytes);
}

void DriverVideo::SetTextureStreaming(bool enabled) {
  m_textureStreaming = enabled;
  if (m_driver == nullptr) return;
  EnsureTextureLoader();
  kovo::video::TextureLoader::GetInstance().SetStreamingEnabled(enabled);
}

bool DriverVideo::IsTextureStreaming() {
  if (m_driver == nullptr || !kovo::video::TextureLoader::HasInstance()) return m_textureStreaming;
  return kovo::video::TextureLoader::GetInstance().IsStreamingEnabled();
}

void DriverVideo::SetTextureStreamingLimits(uint32_t bytes, uint32_t count) {
  if (m_driver == nullptr) return;
  EnsureTextureLoader();
  // Bytes and jobs the streaming pass may start per second.
  kovo::video::TextureLoader::GetInstance().SetStreamingRate(bytes, count);
}

void DriverVideo::BeginFrame(int windowIndex) {
  m_inFrame = false;
  if (m_driver == nullptr) return;
  kovo::video::Window* window = GetWindow(windowIndex);
  if (window == nullptr || !m_driver->SetWindow(window)) return;
  m_inFrame = m_driver->BeginFrame();
  // The screen is cleared at its first bind of the frame, so a frame that draws nothing shows the
  // clear colour rather than the last frame.
  if (m_inFrame && window->GetDefaultRenderTarget() != nullptr) window->GetDefaultRenderTarget()->Bind();
}

void DriverVideo::EndFrame() {
  if (m_driver == nullptr || !m_inFrame) return;
  m_inFrame = false;
  m_driver->EndFrame();
}

void DriverVideo::Finish() {
  if (m_driver != nullptr) m_driver->Finish();
}

void DriverVideo::Shutdown() {
  if (m_driver == nullptr) return;
  if (m_inFrame) EndFrame();
  if (m_driver->GetWindow() != nullptr) m_driver->Finish();
  kovo::video::RenderTechniqueMgr::GetInstance().Clear();
  kovo::video::RenderTechniqueMgr::DestroyInstance();
  if (kovo::video::TextureLoader::HasInstance()) {
    // Textures others still hold let go of their GL objects while the context is there.
    kovo::video::TextureLoader::GetInstance().UnloadAll();
    kovo::video::TextureLoader::DestroyInstance();
  }
  m_loaderMade = false;
  kovo::SetApplicationServices(nullptr);
  if (kovo::video::GetCurrentDriver() == m_driver.get()) kovo::video::SetCurrentDriver(nullptr);
  if (kovo::GetDriver() == m_driver.get()) {
    // The engine lets go of the driver and of slot 0 (the shell keeps its window); the game is
    // shutting down, so its file system is not set up again for the empty slot.
    const kovo::EngineHooks saved = kovo::GetEngineHooks();
    kovo::EngineHooks quiet = saved;
    quiet.setupFileSystem = [](kovo::Application*, int) {};
    kovo::SetEngineHooks(quiet);
    kovo::Init(nullptr, nullptr);
    kovo::SetEngineHooks(saved);
  }
  if (kovo::video::GetCurrentWindow() == m_window) kovo::video::SetCurrentWindow(nullptr);
  m_driver.reset();
  m_contexts->SetWindow(nullptr);
  m_window = nullptr;
}

void DriverVideo::ReportMissing(const char* what, const char* name) {
  if (name == nullptr) return;
  const std::string key = std::string(what != nullptr ? what : "") + ":" + name;
  if (!m_reported.insert(key).second) return;
  kovo::log::Print("%s not found: %s", what != nullptr ? what : "data", name);
}
