#pragma once

#include <cstdint>

#include "engine/core/interned_string.h"

namespace kovo {

class Application;
namespace video {
class Driver;
class Window;
}  // namespace video

// Number of engine window slots, numbered 0 to kWindowSlotCount - 1.
inline constexpr int kWindowSlotCount = 10;

// Free-disk-space answer when the file system cannot be asked: unknown is not full.
inline constexpr uint64_t kFreeDiskSpaceUnknown = UINT64_MAX;

// An assertion handler: (result flag, expression, message, source file, line); returns 1 to go on.
using AssertHandler = int (*)(int* result, const char* expression, const char* message, const char* file, int line);

// What the bootstrap needs of libraries that sit above the engine core (the video driver) or that
// join it later; the library that provides an operation fills its entry in. A null entry is skipped.
struct EngineHooks {
  // Installs the handler in the process-wide assertion hook.
  void (*installAssertHandler)(AssertHandler handler) = nullptr;
  // Replace the start-up's own creation of the statistics registry and of the task manager.
  void (*createStatRegistry)() = nullptr;
  void (*startTaskManager)() = nullptr;
  // Replaces the call of the current application's Application::SetupFileSystem(windowIndex).
  void (*setupFileSystem)(Application* application, int windowIndex) = nullptr;
  // Driver::AttachWindow, Driver::DetachWindow and Driver::MakeWindowCurrent.
  bool (*attachWindow)(video::Driver* driver, video::Window* window) = nullptr;
  void (*detachWindow)(video::Driver* driver, video::Window* window) = nullptr;
  bool (*makeWindowCurrent)(video::Driver* driver, video::Window* window) = nullptr;
  // Deletes a window the slots no longer hold.
  void (*deleteWindow)(video::Window* window) = nullptr;
};
void SetEngineHooks(const EngineHooks& hooks);
const EngineHooks& GetEngineHooks();

// The engine's one-time start-up: assertion handler, logger, statistics registry, page size, task
// manager and the open-file limit. Later calls return at once.
void Startup();
// The bootstrap: Startup, the engine allocator behind byte buffers, the driver becomes current, the
// window goes into slot 0, the application mounts its file system, and the window is attached and made
// current. False when the driver would not attach the window or make it current.
bool Init(video::Driver* driver, video::Window* window);
// Replaces window slot `index` (the old window is detached and deleted), lets the application set up
// its file system for it and attaches it to the current driver. False, with nothing done, for an index
// outside the slots.
bool SetWindow(int index, video::Window* window);
// The window in a slot; null for an empty slot or an index outside the slots.
video::Window* GetWindow(int index);
video::Driver* GetDriver();

// Stores the application's name and extra text and makes it the current application.
void SetApplication(const String& name, Application* application, const String& extra);
Application* GetApplication();
String GetApplicationName();
String GetApplicationExtra();

// Prints "<message>\n\nexp: <expression>" (or "exp: <expression>") to standard output and shows it in an
// alert titled "Error!!!: <line> <file name>". Returns 0.
int ReportError(const char* expression, const char* file, int line, const char* message);
// The engine's assertion handler: reports the failure, sets *result to 1 and returns 1.
int EngineAssertHandler(int* result, const char* expression, const char* message, const char* file, int line);
// The alert title of ReportError: "Error!!!: <line> <part of file after its last '/' or '\'>".
String FormatErrorTitle(const char* file, int line);

// Device queries. Folders end with "/".
String GetDeviceModel();
String GetOSVersion();
String GetDocumentsFolder();
String GetCachesFolder();
// Free bytes of the documents folder's file system; kFreeDiskSpaceUnknown when it cannot be asked.
uint64_t GetFreeDiskSpace();
// The system page size, asked once; 1 when the system reports 0.
uint32_t GetPageSize();
// Forms that fill a caller's string.
void GetDocumentsFolder(String& out);
void GetCachesFolder(String& out);
void GetOSVersionString(String& out);

// The platform layer as the engine sees it: C strings computed once and valid for the process.
const char* GetPlatformDocumentsPath();
const char* GetPlatformCachesPath();
const char* GetPlatformOSVersion();
uint64_t GetPlatformFreeDiskSpace();
// One line to the system log.
void PlatformLog(const char* text);
// A one-button ("OK") alert; returns at once.
void ShowPlatformAlert(const char* title, const char* message);

}  // namespace kovo
