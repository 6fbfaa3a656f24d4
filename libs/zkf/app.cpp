/*
 * Ties the application object to the process and lends shared graphics contexts to worker threads.
 * Init takes over the host and the context pool, and RunFrame does nothing until it has succeeded.
 * The per-thread t_context and the pool's counts must change together, since acquiring and
 * releasing both decide by them. A finished thread gives its context back through the exit
 * function at the end.
 */
#include "libs/zkf/app.h"

#include "libs/zkf/file_stream.h"
#include "libs/zkf/log.h"
#include "libs/zkf/thread.h"
#include "host/host.h"

namespace zkf {

namespace {

std::atomic<App*> g_app{nullptr};
std::atomic<CreateAppFn> g_createApp{nullptr};
// The graphics context the framework made current on this thread.
thread_local kovo::host::GlContext* t_context = nullptr;

class SpinGuard {
 public:
  explicit SpinGuard(SpinLock& lock) : lock_(lock) { lock_.Lock(); }
  ~SpinGuard() { lock_.Unlock(); }
  SpinGuard(const SpinGuard&) = delete;
  SpinGuard& operator=(const SpinGuard&) = delete;

 private:
  SpinLock& lock_;
};

}  // namespace

App::App() {
  App* expected = nullptr;
  if (!g_app.compare_exchange_strong(expected, this)) Report("App: an application exists already");
}

// Destroys the pool's contexts, including those still in use, so workers must be done with theirs
// first.
App::~App() {
  if (host_ != nullptr) {
    for (uint32_t i = 0; i < info_.sharedCount; ++i) host_->DestroyContext(info_.sharedContexts[i]);
  }
  App* self = this;
  // Clears the pointer only if this object is the registered one; a rejected second application
  // leaves the first in place.
  g_app.compare_exchange_strong(self, nullptr);
}

App* App::GetCurrent() { return g_app.load(); }

bool App::Init(kovo::host::Host& host, const CreationSettings& settings, const PlatformInfo& info) {
  // Stored before any step can fail, so the destructor frees the contexts even after Init returns
  // false.
  host_ = &host;
  settings_ = settings;
  info_ = info;
  contentScale_ = settings.contentScale > 0.0f ? settings.contentScale : 1.0f;
  ThreadRegistry& registry = ThreadRegistry::Get();
  if (!registry.IsMainThread()) Report("App::Init: not called on the framework's main thread");
  kovo::host::GlContext* main = host.GetMainContext();
  if (main != nullptr) {
    if (!host.MakeCurrent(main)) {
      Report("App::Init: the main graphics context cannot be made current");
      return false;
    }
    // Marks this thread as holding a context, so AcquireThreadContext refuses it here.
    t_context = main;
  }
  if (!OnInit(settings_)) {
    Report("App::Init: the application's initialisation failed");
    return false;
  }
  registry.RunStartCallbacksHere();
  initialised_ = true;
  running_ = true;
  return true;
}

void App::RunFrame() {
  if (!initialised_) return;
  ++frames_;
  OnFrame();
}

bool App::Prepare(int32_t screen) { return prepare_ != nullptr && prepare_(prepareContext_, screen); }

TouchSpace App::GetTouchSpace() const {
  return TouchSpace{contentScale_, orientationMask_.load(), screenWidth_, screenHeight_};
}

bool App::AcquireThreadContext() {
  if (host_ == nullptr || t_context != nullptr) return false;
  kovo::host::GlContext* context = nullptr;
  {
    SpinGuard guard(poolLock_);
    if (info_.inUse >= info_.sharedCount) return false;
    context = info_.sharedContexts[info_.inUse++];
  }
  if (!host_->MakeCurrent(context)) {
    SpinGuard guard(poolLock_);
    // Searches again because other threads may have reordered the pool since the lock was dropped.
    for (uint32_t i = 0; i < info_.inUse; ++i) {
      if (info_.sharedContexts[i] != context) continue;
      info_.sharedContexts[i] = info_.sharedContexts[info_.inUse - 1];
      info_.sharedContexts[--info_.inUse] = context;
      break;
    }
    return false;
  }
  t_context = context;
  return true;
}

bool App::ReleaseThreadContext() {
  kovo::host::GlContext* context = t_context;
  if (host_ == nullptr || context == nullptr || context == host_->GetMainContext()) return false;
  // Unset before the pool gets it back; otherwise another thread could take a context still
  // current here.
  if (!host_->MakeCurrent(nullptr)) return false;
  t_context = nullptr;
  SpinGuard guard(poolLock_);
  for (uint32_t i = 0; i < info_.inUse; ++i) {
    if (info_.sharedContexts[i] != context) continue;
    // Swapping with the last used entry keeps used contexts in front: with A and B in use and C
    // free, releasing A gives B, A, C and inUse 1.
    uint32_t last = info_.inUse - 1;
    info_.sharedContexts[i] = info_.sharedContexts[last];
    info_.sharedContexts[last] = context;
    info_.inUse = last;
    break;
  }
  return true;
}

void SetCreateAppHook(CreateAppFn hook) { g_createApp.store(hook); }

App* CreateAppHook() {
  CreateAppFn hook = g_createApp.load();
  return hook != nullptr ? hook() : nullptr;
}

Framework& Framework::Get() {
  static Framework framework;
  return framework;
}

bool Framework::UseHostFolders(const kovo::host::Host& host) {
  files_.UseHostFolders(host);
  // Streams keep using this file system even when the properties path fails to resolve and the
  // result is false.
  FileStream::SetFileSystem(&files_);
  std::string path;
  if (files_.ResolvePath(kPropertiesFile, kPropertiesOpenFlags, &path) < 0) return false;
  properties_.SetFilePath(path);
  return true;
}

// Called from the thread registry's exit path: a finished thread gives its context back.
void ReleaseExitingThreadContext() {
  if (App* app = App::GetCurrent()) app->ReleaseThreadContext();
}

}  // namespace zkf
