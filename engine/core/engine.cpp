/*
 * Holds the process-wide engine state (hooks, driver, application and window slots) and brings the
 * engine up. Startup does the one-time work, and Init runs it before storing the driver and
 * filling window slot 0. Hooks replace or supply steps, so they must be set before Startup, which
 * reads its own hooks only once. The application should be set before Init or SetWindow, because
 * file-system setup is skipped without one. The remaining functions report errors or pass platform
 * queries on.
 */
#include "engine/core/engine.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "engine/core/application.h"
#include "engine/core/byte_buffer.h"
#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/core/stat_server.h"
#include "engine/core/task_manager.h"
#include "host/host_log.h"
#include "host/system_info.h"

namespace kovo {
namespace {

// Wanted number of files open at once: streams, packages and sockets together.
constexpr uint64_t kOpenFileLimit = 1024;
constexpr size_t kErrorTitleCapacity = 256;

// A plain struct without a lock, unlike the atomics below, so it must be set before other threads
// read it.
EngineHooks g_hooks;
std::atomic<video::Driver*> g_driver{nullptr};
std::atomic<Application*> g_application{nullptr};
// A slot's window is given up when another pointer replaces it: ReleaseWindow then passes it to
// the deleteWindow hook, so callers must not keep using it.
std::array<std::atomic<video::Window*>, kWindowSlotCount> g_windows{};

// The strings cannot be swapped atomically like the pointers above, so one mutex guards both.
struct ApplicationTexts {
  std::mutex mutex;
  String name;
  String extra;
};

// The local static is constructed at first use, which makes it usable even during the
// initialization of other globals.
ApplicationTexts& GetApplicationTexts() {
  static ApplicationTexts texts;
  return texts;
}

void* EngineRealloc(void* block, size_t size) { return Realloc(block, size); }
void EngineFree(void* block) { Free(block); }

// The logger with one console sink; lines carry no time stamp (the system log adds its own).
void StartLogging() {
  log::Init(nullptr);
  static log::ConsoleSink* consoleSink = nullptr;
  // The logger owns the sink from here on and deletes it at exit.
  if (consoleSink == nullptr) consoleSink = new log::ConsoleSink;
  if (log::LineFormatter* formatter = log::GetDefaultFormatter()) formatter->SetTimeStamp(false);
}

// The one task manager of the process; it lives until the process ends.
void StartTaskManager() {
  // An instance that already exists is kept and is not started again.
  if (TaskMgr::GetInstance() != nullptr) return;
  auto* manager = new TaskMgr;
  manager->Start();
}

// Empties a slot: the old window leaves the driver and is deleted, unless it is the one coming in.
void ReleaseWindow(video::Window* old, video::Window* incoming) {
  // Setting the same window again must not delete it, or the slot would point to a destroyed
  // object.
  if (old == nullptr || old == incoming) return;
  video::Driver* driver = g_driver.load();
  // Detaching comes before deletion, while the window is still valid for the driver.
  if (driver != nullptr && g_hooks.detachWindow != nullptr) g_hooks.detachWindow(driver, old);
  if (g_hooks.deleteWindow != nullptr) g_hooks.deleteWindow(old);
}

// The hook, when set, replaces the application's own method instead of running in addition to it.
void SetupFileSystem(int windowIndex) {
  Application* application = g_application.load();
  if (application == nullptr) return;
  if (g_hooks.setupFileSystem != nullptr) {
    g_hooks.setupFileSystem(application, windowIndex);
  } else {
    application->SetupFileSystem(windowIndex);
  }
}

bool AttachWindow(video::Window* window) {
  video::Driver* driver = g_driver.load();
  if (driver == nullptr || window == nullptr || g_hooks.attachWindow == nullptr) return false;
  return g_hooks.attachWindow(driver, window);
}

// Accepts both separators, so "core\\a/b.cpp" gives "b.cpp". The result points into path and lives
// only as long as it does; path must not be null.
const char* FileNameOf(const char* path) {
  const char* name = path;
  for (const char* c = path; *c != '\0'; ++c) {
    if (*c == '/' || *c == '\\') name = c + 1;
  }
  return name;
}

}  // namespace

void SetEngineHooks(const EngineHooks& hooks) { g_hooks = hooks; }

const EngineHooks& GetEngineHooks() { return g_hooks; }

void Startup() {
  static std::once_flag once;
  // Concurrent callers wait until the first one has finished. The assert handler goes in first, so
  // that it is in place for the steps that follow.
  std::call_once(once, [] {
    if (g_hooks.installAssertHandler != nullptr) g_hooks.installAssertHandler(&EngineAssertHandler);
    StartLogging();
    if (g_hooks.createStatRegistry != nullptr) {
      g_hooks.createStatRegistry();
    } else {
      StatServer::Create();
    }
    GetPageSize();
    if (g_hooks.startTaskManager != nullptr) {
      g_hooks.startTaskManager();
    } else {
      StartTaskManager();
    }
    // Failure is only logged; startup goes on with the limit already in force.
    if (!platform::RaiseOpenFileLimit(kOpenFileLimit)) {
      host::LogLine("Startup: could not raise the open-file limit to 1024");
    }
  });
}

// True needs both the attachWindow and makeWindowCurrent hooks to be set and to succeed. A false
// result undoes nothing: the driver and window stay stored.
bool Init(video::Driver* driver, video::Window* window) {
  Startup();
  SetByteBufferHooks(&EngineRealloc, &EngineFree);
  g_driver.store(driver);
  ReleaseWindow(g_windows[0].load(), window);
  // Stored before the file-system step, so a hook that calls GetWindow(0) already finds the new
  // window.
  g_windows[0].store(window);
  SetupFileSystem(0);
  if (!AttachWindow(window)) return false;
  return g_hooks.makeWindowCurrent != nullptr && g_hooks.makeWindowCurrent(driver, window);
}

// True means only that the index was in range, since the result of attaching is not passed on. A
// null window empties the slot.
bool SetWindow(int index, video::Window* window) {
  if (index < 0 || index >= kWindowSlotCount) return false;
  ReleaseWindow(g_windows[index].load(), window);
  g_windows[index].store(window);
  SetupFileSystem(index);
  AttachWindow(window);
  return true;
}

video::Window* GetWindow(int index) {
  if (index < 0 || index >= kWindowSlotCount) return nullptr;
  return g_windows[index].load();
}

video::Driver* GetDriver() { return g_driver.load(); }

void SetApplication(const String& name, Application* application, const String& extra) {
  ApplicationTexts& texts = GetApplicationTexts();
  {
    std::lock_guard<std::mutex> lock(texts.mutex);
    texts.name = name;
    texts.extra = extra;
  }
  // Stored after the texts, so code that sees the new pointer also finds its name and extra text
  // in place.
  g_application.store(application);
}

Application* GetApplication() { return g_application.load(); }

String GetApplicationName() {
  ApplicationTexts& texts = GetApplicationTexts();
  // The returned copy is made while the lock is held, so a concurrent SetApplication cannot change
  // the string during copying.
  std::lock_guard<std::mutex> lock(texts.mutex);
  return texts.name;
}

String GetApplicationExtra() {
  ApplicationTexts& texts = GetApplicationTexts();
  std::lock_guard<std::mutex> lock(texts.mutex);
  return texts.extra;
}

String FormatErrorTitle(const char* file, int line) {
  char title[kErrorTitleCapacity];
  std::snprintf(title, sizeof(title), "Error!!!: %d %s", line, FileNameOf(file != nullptr ? file : ""));
  return String(title);
}

// Message "bad" and expression "x > 0" give "bad", an empty line, then "exp: x > 0". A null
// message drops the first part, and a null expression leaves nothing after "exp: ".
int ReportError(const char* expression, const char* file, int line, const char* message) {
  String title = FormatErrorTitle(file, line);
  std::string text;
  if (message != nullptr) {
    text = message;
    text += "\n\n";
  }
  text += "exp: ";
  text += expression != nullptr ? expression : "";
  // The text is data, never a format: it may hold any "%".
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  // Flushed before the alert, so the text has left the stdio buffer even if the process ends while
  // the alert is up.
  std::fflush(stdout);
  ShowPlatformAlert(title.c_str(), text.c_str());
  return 0;
}

// Takes the message before the file and line, unlike ReportError, so the arguments are reordered
// here. It answers 1 whatever ReportError returns.
int EngineAssertHandler(int* result, const char* expression, const char* message, const char* file, int line) {
  ReportError(expression, file, line, message);
  if (result != nullptr) *result = 1;
  return 1;
}

String GetDeviceModel() { return String(platform::GetDeviceModel()); }

String GetOSVersion() { return String(platform::GetOSVersion()); }

String GetDocumentsFolder() { return String(platform::GetDocumentsPath()); }

String GetCachesFolder() { return String(platform::GetCachesPath()); }

uint64_t GetFreeDiskSpace() {
  // The platform's value is returned untranslated, so the build must fail if the two "unknown"
  // constants ever differ.
  static_assert(kFreeDiskSpaceUnknown == platform::kFreeDiskSpaceUnknown);
  return platform::GetFreeDiskSpace();
}

uint32_t GetPageSize() { return platform::GetPageSize(); }

// Assigns to the caller's String, where the overload without parameters builds a new one.
void GetDocumentsFolder(String& out) { out = platform::GetDocumentsPath(); }

void GetCachesFolder(String& out) { out = platform::GetCachesPath(); }

void GetOSVersionString(String& out) { out = platform::GetOSVersion(); }

const char* GetPlatformDocumentsPath() { return platform::GetDocumentsPath(); }

const char* GetPlatformCachesPath() { return platform::GetCachesPath(); }

const char* GetPlatformOSVersion() { return platform::GetOSVersion(); }

uint64_t GetPlatformFreeDiskSpace() { return platform::GetFreeDiskSpace(); }

void PlatformLog(const char* text) { host::LogLine(text); }

void ShowPlatformAlert(const char* title, const char* message) { platform::ShowAlert(title, message); }

}  // namespace kovo
