#pragma once

#include <cstdint>
#include <string>

// Queries of the machine the program runs on: its folders, free disk space, device model, system
// version, preferred language and page size. The answers are computed on first use and kept; every
// query may be called from any thread. Returned C strings stay valid for the life of the process.
//
// Each answer can be moved by a setting, read from the environment on first use or set by a setter
// (a setter wins over the environment; null or "" returns to the default):
//   KOVO_DOCUMENTS_DIR  documents folder (default: $XDG_DATA_HOME/kovo-racer, or ~/.local/share/kovo-racer)
//   KOVO_CACHES_DIR     caches folder (default: $XDG_CACHE_HOME/kovo-racer, or ~/.cache/kovo-racer)
//   KOVO_DEVICE_MODEL   device model to emulate (default: the machine name of uname, e.g. "x86_64")
//   KOVO_LANGUAGE       preferred language code (default: from LANGUAGE, LC_ALL, LC_MESSAGES, LANG)
namespace kovo::platform {

// Name of the program's own folder under the data and cache homes.
inline constexpr char kProgramFolderName[] = "kovo-racer";

// Environment variables that move the answers (see above).
inline constexpr char kDocumentsDirVariable[] = "KOVO_DOCUMENTS_DIR";
inline constexpr char kCachesDirVariable[] = "KOVO_CACHES_DIR";
inline constexpr char kDeviceModelVariable[] = "KOVO_DEVICE_MODEL";
inline constexpr char kLanguageVariable[] = "KOVO_LANGUAGE";

// The documents folder (the player's saves and settings) with a trailing "/"; created when missing
// (CanWriteFolder tells whether that worked).
const char* GetDocumentsPath();
void SetDocumentsPath(const char* path);

// The caches folder (data that can be made again) with a trailing "/"; created when missing.
const char* GetCachesPath();
void SetCachesPath(const char* path);

// Whether a file can be made in the folder (created first when missing): false, with the system's
// reason (e.g. "Read-only file system"), when it cannot.
bool CanWriteFolder(const char* folder, std::string* reason);

// Free bytes, for an unprivileged user, of the file system that holds the folder (created first when
// missing). False when the file system cannot be asked: unknown, which does not mean full.
bool QueryFreeDiskSpace(const char* folder, uint64_t* freeBytes);

// Free bytes of the documents folder's file system; kFreeDiskSpaceUnknown when it cannot be asked.
inline constexpr uint64_t kFreeDiskSpaceUnknown = UINT64_MAX;
uint64_t GetFreeDiskSpace();

// The hardware model, e.g. "x86_64" or an emulated "iPhone5,2".
const char* GetDeviceModel();
void SetDeviceModel(const char* model);

// The system version, a blank and the kernel build in parentheses, e.g. "6.1.0-18-amd64 (#1 SMP ...)".
const char* GetOSVersion();

// The user's preferred language as a code like "en", "fr" or "pt-BR"; "en" when nothing is set.
const char* GetLanguage();
void SetLanguage(const char* code);

// Turns a POSIX locale name ("fr_FR.UTF-8", "de_DE@euro", "C") into a language code ("fr-FR", "de-DE",
// "en"); an empty name gives "".
void LocaleToLanguageCode(const char* locale, char* code, uint32_t codeCapacity);

// The system page size in bytes; 1 when the system reports none.
uint32_t GetPageSize();

// The processor milliseconds the calling thread has used, and those of the whole process (every
// thread); 0 when the system cannot tell.
double GetThreadCpuMs();
double GetProcessCpuMs();

// What the calling thread went through since it started: its user and system processor time (the
// kernel's split, which a kernel without precise accounting samples at its clock ticks), its minor
// and major page faults, and its voluntary and involuntary context switches.
struct ThreadUsage {
  double userMs = 0.0;
  double systemMs = 0.0;
  uint64_t minorFaults = 0;
  uint64_t majorFaults = 0;
  uint64_t voluntarySwitches = 0;
  uint64_t involuntarySwitches = 0;
};
// False when the system keeps no such counts for a thread.
bool GetThreadUsage(ThreadUsage* usage);

// Makes sure at least `wanted` files can be open at once, as far as the hard limit allows; the hard
// limit itself is never lowered. False when the limit could not be read or raised.
bool RaiseOpenFileLimit(uint64_t wanted);

// Shows a one-button ("OK") alert and returns at once. Until a window layer installs its own handler the
// alert is written to standard error.
using AlertHandler = void (*)(const char* title, const char* message);
void ShowAlert(const char* title, const char* message);
void SetAlertHandler(AlertHandler handler);

}  // namespace kovo::platform
