#pragma once

// The framework's application skeleton: the creation settings, the application object with its
// pool of shared graphics contexts for worker threads, the process-wide framework object (event
// manager and input manager), and the factory hook through which the host makes its
// application.

#include <atomic>
#include <cstdint>

#include "libs/zkf/event.h"
#include "libs/zkf/file_system.h"
#include "libs/zkf/input.h"
#include "libs/zkf/mutex.h"
#include "libs/zkf/property_map.h"

namespace kovo::host {
class Host;
struct GlContext;
}  // namespace kovo::host

namespace zkf {

// What the host asks of the application's shell.
struct CreationSettings {
  int32_t width = 0;   // pixels, filled in by the delegate
  int32_t height = 0;
  bool stencil = false;
  int32_t updateMode = 1;  // 1 display link, 2 repeating timer, 3 update thread, 4 event pump
  float contentScale = 1.0f;
  uint32_t contextVersions = 0;  // 1 ES 1, 2 ES 2, 4 ES 3; 0 means all
  uint8_t depthBits = 16;
  int32_t multisampling = 0;  // 0 off, 1 two samples, other four
  bool multithreadedContext = false;
  int32_t sharedContexts = 0;    // worker contexts; the pool has room for one
  uint32_t orientations = 0;     // 1 portrait, 2 upside down, 4 landscape left, 8 right; 0 all
  bool autorotation = false;
};

// What the shell tells the application about its graphics.
struct PlatformInfo {
  static constexpr uint32_t kMaxSharedContexts = 1;
  int32_t contextVersion = 0;  // 1, 2 or 4
  // The contexts in use come first, then the free ones.
  kovo::host::GlContext* sharedContexts[kMaxSharedContexts] = {};
  uint32_t sharedCount = 0;  // contexts made
  uint32_t inUse = 0;
};

// The host program's application: derive from it, put initialisation in OnInit and the frame's
// work in OnFrame. One at a time exists.
class App {
 public:
  App();
  virtual ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Makes the host's main context current on the calling thread, which becomes the main thread,
  // takes over the shared contexts of the information (destroyed with the application),
  // runs OnInit and then the thread registry's start callbacks; sets the running flag. False
  // when OnInit fails or the main context cannot be made current.
  bool Init(kovo::host::Host& host, const CreationSettings& settings, const PlatformInfo& info);
  bool IsInitialised() const { return initialised_; }
  bool IsRunning() const { return running_.load(); }
  void Stop() { running_ = false; }
  // One frame of the application's work; nothing when it is not initialised.
  void RunFrame();
  // Binds the view of the screen; the shell installs how.
  using PrepareFn = bool (*)(void* context, int32_t screen);
  void SetPrepare(PrepareFn prepare, void* context) { prepare_ = prepare; prepareContext_ = context; }
  bool Prepare(int32_t screen);

  // Takes a free shared context and makes it current on the calling thread; false when none
  // is free or it cannot be made current.
  bool AcquireThreadContext();
  // Releases the calling thread's shared context back to the pool (see the header of the pool).
  // False when the thread has none, has the main one, or it could not be unset.
  bool ReleaseThreadContext();

  const CreationSettings& GetSettings() const { return settings_; }
  PlatformInfo& GetPlatformInfo() { return info_; }
  uint32_t GetOrientationMask() const { return orientationMask_.load(); }
  void SetOrientationMask(uint32_t mask) { orientationMask_ = mask; }
  float GetContentScale() const { return contentScale_; }
  void SetScreenSize(float width, float height) { screenWidth_ = width; screenHeight_ = height; }
  TouchSpace GetTouchSpace() const;
  kovo::host::Host* GetHost() const { return host_; }
  uint64_t GetFrameCount() const { return frames_; }

  // The application of the process, or null.
  static App* GetCurrent();

 protected:
  virtual bool OnInit(const CreationSettings& settings) = 0;
  virtual void OnFrame() = 0;

 private:
  kovo::host::Host* host_ = nullptr;
  CreationSettings settings_;
  PlatformInfo info_;
  SpinLock poolLock_;
  std::atomic<bool> running_{false};
  bool initialised_ = false;
  std::atomic<uint32_t> orientationMask_{0};
  float contentScale_ = 1.0f;
  float screenWidth_ = 0.0f;
  float screenHeight_ = 0.0f;
  PrepareFn prepare_ = nullptr;
  void* prepareContext_ = nullptr;
  uint64_t frames_ = 0;
};

// The factory through which the shell makes the host's application the first time it becomes
// active; null (no application) unless the host installs one.
using CreateAppFn = App* (*)();
void SetCreateAppHook(CreateAppFn hook);
App* CreateAppHook();

// The file the persistent properties are written to, and how it is opened: in the writable
// data location, for writing, created when missing and truncated.
inline constexpr char kPropertiesFile[] = "properties.bin";
inline constexpr uint32_t kPropertiesOpenFlags = kLocationDocuments | kFileCreate | kFileTruncate | kFileWrite;

// The process-wide framework object.
class Framework {
 public:
  static Framework& Get();
  EventManager& GetEventManager() { return events_; }
  InputManager& GetInputManager() { return input_; }
  PropertyMap& GetProperties() { return properties_; }
  FileSystem& GetFileSystem() { return files_; }

  // Takes the platform's folders for the file layer (whose streams resolve with this file
  // system from now on) and points the properties at their file; false when its path does not
  // resolve.
  bool UseHostFolders(const kovo::host::Host& host);

 private:
  Framework() = default;
  EventManager events_;
  InputManager input_;
  PropertyMap properties_;
  FileSystem files_;
};

}  // namespace zkf
