#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "engine/core/application.h"
#include "engine/core/task_manager.h"
#include "game/app/game_hooks.h"
#include "game/app/game_video.h"

namespace kovo::ios {
class GLWindow;
}  // namespace kovo::ios

namespace kovo::video {
class GLES20Driver;
}  // namespace kovo::video

// The worker threads' OpenGL ES contexts: surfaceless contexts of the host that share the shell
// window's objects. Outlives the workers; once the window is gone it creates nothing and leaves
// the contexts the workers still hold to the process end.
class WindowTaskContexts : public kovo::TaskContextProvider {
 public:
  void SetWindow(kovo::ios::GLWindow* window);
  void* CreateSharedContext() override;
  void SetCurrentContext(void* context) override;
  void DestroyContext(void* context) override;

 private:
  std::mutex m_mutex;
  kovo::ios::GLWindow* m_window = nullptr;
};

// The application base's view of the driver and the texture loader.
class DriverApplicationServices : public kovo::ApplicationServices {
 public:
  void BeginTextureFrame() override;
  bool GetTextureLoaderFigures(kovo::TextureLoaderFigures& figures) override;
  void GetVideoMemoryFigures(kovo::VideoMemoryFigures& figures) override;
  void UpdateDriverStatPages() override;
  bool GetRenderTargetSize(uint32_t& width, uint32_t& height) override;
  bool ReadColorPixels(uint8_t* destination, kovo::String& reason) override;
  bool ReadDepthPixels(uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint8_t* destination,
                       kovo::String& reason) override;
  // The viewer's renderer requests (driver_stat_requests.cpp).
  kovo::String TestCompileShaders(const kovo::String& vertexSource, const kovo::String& fragmentSource) override;
  void WriteTechniqueList(kovo::StatBuffer& body) override;
  void WriteCacheDump(uint32_t request, const kovo::String& name, kovo::StatBuffer& body) override;
  bool WritePassSources(const kovo::String& technique, const kovo::String& pass, const kovo::String& variant,
                        const kovo::String* newSource, bool fragment, kovo::StatBuffer& body,
                        kovo::String& buildLog) override;
};

// The Game's graphics on the OpenGL ES 2.0 driver: installs the driver with the engine for the
// shell's window, answers the graphics set-up (defines, render targets, global parameters, the
// texture loader) and runs each frame through the driver's frame cycle. What needs game data that
// is not there is named once in the log.
class DriverVideo : public GameVideo {
 public:
  DriverVideo();
  ~DriverVideo() override;

  // Creates the driver, installs the engine's window hooks, the worker contexts and the
  // application services, and hands the window to the engine (which mounts the game's data).
  // The window stays the shell's: the engine never deletes it. False when the window ends up
  // without a driver-ready context.
  bool Install(kovo::ios::GLWindow& window);
  kovo::video::GLES20Driver* GetDriver() { return m_driver.get(); }
  bool IsInstalled() const { return m_driver != nullptr; }

  // The window calls are the shell window's, with or without the driver.
  kovo::video::Window* GetWindow(int index) override;
  void ResizeWindow(int index, int width, int height) override;
  void SetWindowColourMode(int index, int mode) override;
  bool GetWindowSize(int index, uint32_t* width, uint32_t* height) override;
  void PresentWindow(int index) override;

  bool HasCapability(int capability) override;
  int GetVersionLevel() override;
  void DisableDriverOption() override;
  void AddShaderDefine(const char* name, const char* value) override;
  bool CreateRenderTarget(const char* name, const char* format, int width, int height) override;
  void SetGlobalIdentityMatrix(const char* name) override;
  void SetGlobalVector3(const char* name, float x, float y, float z) override;
  void ConfigureTextureLoader(int32_t level, uint8_t flag, uint32_t budgetBytes) override;
  void SetTextureStreaming(bool enabled) override;
  bool IsTextureStreaming() override;
  void SetTextureStreamingLimits(uint32_t bytes, uint32_t count) override;
  void BeginFrame(int windowIndex) override;
  void EndFrame() override;
  void Finish() override;
  void Shutdown() override;

  // Names a missing piece of game data the first time only.
  void ReportMissing(const char* what, const char* name);

 private:
  // The texture loader, made on first use; the fonts take their page textures from it.
  void EnsureTextureLoader();

  ShellWindowVideo m_shellWindow;
  std::unique_ptr<kovo::video::GLES20Driver> m_driver;
  WindowTaskContexts* m_contexts;  // process lifetime: the task manager's workers outlive the game
  DriverApplicationServices m_services;
  kovo::ios::GLWindow* m_window = nullptr;
  bool m_inFrame = false;
  bool m_loaderMade = false;
  bool m_textureStreaming = false;  // the switch before the texture loader exists
  std::set<std::string> m_reported;
};
