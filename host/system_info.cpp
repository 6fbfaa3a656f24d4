/*
 * Answers questions about the machine and the process from the environment, system calls and
 * setters. Each text answer lives in its own cache: a getter computes the default under the
 * cache's lock on the first call, and a setter, where there is one, replaces it or clears it for
 * recomputing. Computing a folder answer also tries to create the folder, so asking for a path can
 * touch the disk. Disk space, processor times and limits are asked afresh on each call, while the
 * page size is kept in an atomic.
 */
#include "host/system_info.h"

#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

namespace kovo::platform {
namespace {

// One cached answer. Every text ever handed out is kept until the process ends, so a pointer returned
// before a setter ran stays valid; the list is never destroyed, so queries are safe during exit too.
class CachedText {
 public:
  // compute runs with the lock held, so that two first callers do not both compute. It must not
  // call back into the same cache, as the mutex is not recursive.
  template <typename Compute>
  const char* Get(Compute compute) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (current_ == nullptr) current_ = Keep(compute());
    return current_;
  }

  // An empty text forgets the setting; the next Get computes the default again.
  void Set(std::string text) {
    std::lock_guard<std::mutex> lock(mutex_);
    current_ = text.empty() ? nullptr : Keep(std::move(text));
  }

 private:
  const char* Keep(std::string text) {
    // A deque's push_back leaves existing elements where they are. In a vector, a growing buffer
    // would move the short strings stored inside the objects and break pointers already handed
    // out.
    kept_.push_back(std::move(text));
    return kept_.back().c_str();
  }

  std::mutex mutex_;
  const char* current_ = nullptr;
  std::deque<std::string> kept_;
};

CachedText& DocumentsPath() {
  static CachedText* text = new CachedText;
  return *text;
}
CachedText& CachesPath() {
  static CachedText* text = new CachedText;
  return *text;
}
CachedText& DeviceModel() {
  static CachedText* text = new CachedText;
  return *text;
}
CachedText& OSVersion() {
  static CachedText* text = new CachedText;
  return *text;
}
CachedText& Language() {
  static CachedText* text = new CachedText;
  return *text;
}

void DefaultAlert(const char* title, const char* message) {
  std::fprintf(stderr, "%s\n%s\n", title != nullptr ? title : "", message != nullptr ? message : "");
  std::fflush(stderr);
}

// Never null: SetAlertHandler turns null into the default, so ShowAlert calls it without a check.
std::atomic<AlertHandler> g_alertHandler{&DefaultAlert};

std::string GetEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

bool IsAbsolute(const std::string& path) { return !path.empty() && path[0] == '/'; }

std::string WithTrailingSlash(std::string path) {
  if (path.empty() || path.back() != '/') path.push_back('/');
  return path;
}

std::string GetHomeFolder() {
  std::string home = GetEnvironment("HOME");
  if (IsAbsolute(home)) return home;
  struct passwd entry;
  struct passwd* found = nullptr;
  char buffer[4096];
  // getpwuid_r also returns 0 when the user has no entry, with found left null. The entry's
  // strings lie in buffer, so the folder is copied into the result before buffer goes.
  if (getpwuid_r(getuid(), &entry, buffer, sizeof(buffer), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    return found->pw_dir;
  }
  // No home at all (a bare service account): an absolute folder keeps working after a chdir.
  return "/tmp";
}

// Creates the folder and its missing parents; true when it exists as a folder afterwards.
bool MakeFolders(const std::string& path) {
  if (path.empty()) return false;
  std::string partial;
  partial.reserve(path.size());
  for (size_t i = 0; i < path.size(); ++i) {
    partial.push_back(path[i]);
    bool atEnd = i + 1 == path.size();
    // For "/a/b" this makes "/a/" and then "/a/b"; the root alone is skipped.
    if ((path[i] == '/' || atEnd) && partial != "/") {
      // EEXIST also covers a plain file of that name, which is why the closing stat decides. Mode
      // 0700 keeps new folders to their owner.
      if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
  }
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The folder named after the program under an XDG base folder ($variable, else ~/fallback), or the
// folder given by the override variable.
std::string ResolveProgramFolder(const char* overrideVariable, const char* xdgVariable, const char* homeFallback) {
  std::string folder = GetEnvironment(overrideVariable);
  // An override is taken whole, without the program's name: "/srv/saves" gives "/srv/saves/". With
  // no variable set but HOME=/home/u, the data folder is "/home/u/.local/share/kovo-racer/".
  if (folder.empty()) {
    std::string base = GetEnvironment(xdgVariable);
    // Relative base folders are invalid and ignored.
    if (!IsAbsolute(base)) base = GetHomeFolder() + "/" + homeFallback;
    folder = base + "/" + kProgramFolderName;
  }
  folder = WithTrailingSlash(folder);
  // A folder that cannot be made is reported once by the program's start-up check (CanWriteFolder).
  MakeFolders(folder);
  return folder;
}

void SetFolder(CachedText& cached, const char* path) {
  if (path == nullptr || path[0] == '\0') {
    cached.Set(std::string());
    return;
  }
  std::string folder = WithTrailingSlash(path);
  if (!MakeFolders(folder)) {
    std::fprintf(stderr, "system_info: cannot create folder '%s': %s\n", folder.c_str(), std::strerror(errno));
  }
  // Kept even if creation failed, so later queries name the folder that was asked for.
  cached.Set(std::move(folder));
}

std::string ComputeDeviceModel() {
  std::string model = GetEnvironment(kDeviceModelVariable);
  if (!model.empty()) return model;
  struct utsname names;
  if (uname(&names) == 0 && names.machine[0] != '\0') return names.machine;
  return "unknown";
}

std::string ComputeOSVersion() {
  struct utsname names;
  if (uname(&names) != 0) return "unknown";
  std::string version = names.release;
  version += ' ';
  if (names.version[0] != '\0') {
    version += '(';
    version += names.version;
    version += ')';
  }
  return version;
}

std::string LanguageFromLocale(const std::string& locale) {
  char code[64];
  LocaleToLanguageCode(locale.c_str(), code, sizeof(code));
  return code;
}

std::string ComputeLanguage() {
  std::string code = GetEnvironment(kLanguageVariable);
  if (!code.empty()) return code;
  // LANGUAGE is a priority list "fr:de:en"; its first usable entry wins.
  std::string list = GetEnvironment("LANGUAGE");
  size_t start = 0;
  // With ":de" the first entry is empty and skipped, and the second, from 1 to 3, gives "de". An
  // unset list yields one empty entry and falls through to the locale variables.
  while (start <= list.size()) {
    size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    code = LanguageFromLocale(list.substr(start, end - start));
    if (!code.empty()) return code;
    start = end + 1;
  }
  // The first that yields a code decides: LC_ALL=C gives "en" even when LANG is fr_FR.UTF-8.
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    code = LanguageFromLocale(GetEnvironment(variable));
    if (!code.empty()) return code;
  }
  return "en";
}

}  // namespace

const char* GetDocumentsPath() {
  return DocumentsPath().Get([] { return ResolveProgramFolder(kDocumentsDirVariable, "XDG_DATA_HOME", ".local/share"); });
}

void SetDocumentsPath(const char* path) { SetFolder(DocumentsPath(), path); }

const char* GetCachesPath() {
  return CachesPath().Get([] { return ResolveProgramFolder(kCachesDirVariable, "XDG_CACHE_HOME", ".cache"); });
}

void SetCachesPath(const char* path) { SetFolder(CachesPath(), path); }

bool CanWriteFolder(const char* folder, std::string* reason) {
  if (folder == nullptr || folder[0] == '\0') {
    if (reason != nullptr) *reason = "no folder named";
    return false;
  }
  // Cleared so that a stale error is not taken for the reason. EEXIST left after a failure means
  // something other than a folder already has the name.
  errno = 0;
  if (!MakeFolders(folder)) {
    if (reason != nullptr) *reason = errno == 0 || errno == EEXIST ? "not a folder" : std::strerror(errno);
    return false;
  }
  // A probe file, made and removed: permission bits alone do not tell (root, read-only mounts).
  std::string probe = folder;
  if (probe.back() != '/') probe += '/';
  probe += ".write-probe-XXXXXX";
  // mkstemp picks a fresh name and writes it over the X characters in place, so no existing file
  // is touched and the later unlink hits the probe itself.
  const int file = mkstemp(probe.data());
  if (file < 0) {
    if (reason != nullptr) *reason = std::strerror(errno);
    return false;
  }
  close(file);
  unlink(probe.c_str());
  return true;
}

bool QueryFreeDiskSpace(const char* folder, uint64_t* freeBytes) {
  if (folder == nullptr || folder[0] == '\0' || freeBytes == nullptr) return false;
  MakeFolders(folder);
  struct statvfs info;
  if (statvfs(folder, &info) != 0) return false;
  // Block counts are in units of f_frsize; f_bsize stands in when that is zero. 1,000,000 blocks
  // of 4096 bytes give 4,096,000,000.
  uint64_t blockSize = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
  uint64_t blocks = info.f_bavail;
  // Saturate below the "unknown" value rather than wrap.
  if (blockSize != 0 && blocks > (kFreeDiskSpaceUnknown - 1) / blockSize) {
    *freeBytes = kFreeDiskSpaceUnknown - 1;
  } else {
    *freeBytes = blocks * blockSize;
  }
  return true;
}

uint64_t GetFreeDiskSpace() {
  uint64_t freeBytes = 0;
  return QueryFreeDiskSpace(GetDocumentsPath(), &freeBytes) ? freeBytes : kFreeDiskSpaceUnknown;
}

const char* GetDeviceModel() { return DeviceModel().Get(ComputeDeviceModel); }

void SetDeviceModel(const char* model) { DeviceModel().Set(model != nullptr ? model : ""); }

const char* GetOSVersion() { return OSVersion().Get(ComputeOSVersion); }

const char* GetLanguage() { return Language().Get(ComputeLanguage); }

void SetLanguage(const char* code) { Language().Set(code != nullptr ? code : ""); }

// Any capacity above zero gets a terminated string, cut if needed: "fr_FR.UTF-8" stops at the dot
// and becomes "fr-FR", and a capacity of 3 leaves "fr".
void LocaleToLanguageCode(const char* locale, char* code, uint32_t codeCapacity) {
  if (code == nullptr || codeCapacity == 0) return;
  code[0] = '\0';
  if (locale == nullptr) return;
  // "language[_territory][.codeset][@modifier]": the codeset and modifier say nothing of the language.
  size_t nameLength = std::strcspn(locale, ".@");
  std::string name(locale, nameLength);
  // Tested after the codeset is cut, so "C.UTF-8" counts as "C".
  if (name == "C" || name == "POSIX") name = "en";
  // Only the part before the first underscore is lowered, so the territory keeps its case: "PT_BR"
  // gives "pt-BR".
  bool inLanguage = true;
  for (char& c : name) {
    if (c == '_') {
      c = '-';
      inLanguage = false;
    } else if (inLanguage && c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  size_t copied = name.size() < codeCapacity - 1 ? name.size() : codeCapacity - 1;
  std::memcpy(code, name.data(), copied);
  code[copied] = '\0';
}

namespace {

double ClockMs(clockid_t clock) {
  timespec now{};
  if (clock_gettime(clock, &now) != 0) return 0.0;
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

}  // namespace

double GetThreadCpuMs() { return ClockMs(CLOCK_THREAD_CPUTIME_ID); }
double GetProcessCpuMs() { return ClockMs(CLOCK_PROCESS_CPUTIME_ID); }

bool GetThreadUsage(ThreadUsage* usage) {
  rusage self{};
  // RUSAGE_THREAD counts for the calling thread alone, so this has to be called on the thread
  // being measured. On failure usage is left as it was.
  if (usage == nullptr || getrusage(RUSAGE_THREAD, &self) != 0) return false;
  const auto ms = [](const timeval& time) {
    return static_cast<double>(time.tv_sec) * 1000.0 + static_cast<double>(time.tv_usec) / 1000.0;
  };
  usage->userMs = ms(self.ru_utime);
  usage->systemMs = ms(self.ru_stime);
  usage->minorFaults = static_cast<uint64_t>(self.ru_minflt);
  usage->majorFaults = static_cast<uint64_t>(self.ru_majflt);
  usage->voluntarySwitches = static_cast<uint64_t>(self.ru_nvcsw);
  usage->involuntarySwitches = static_cast<uint64_t>(self.ru_nivcsw);
  return true;
}

uint32_t GetPageSize() {
  static std::atomic<uint32_t> pageSize{0};
  // 0 marks "not asked yet", and the fallback of 1 stays apart from that mark. Relaxed order is
  // enough: threads racing here store the same number and nothing else depends on it.
  uint32_t size = pageSize.load(std::memory_order_relaxed);
  if (size == 0) {
    long reported = sysconf(_SC_PAGESIZE);
    size = reported > 0 && reported <= static_cast<long>(UINT32_MAX) ? static_cast<uint32_t>(reported) : 1;
    pageSize.store(size, std::memory_order_relaxed);
  }
  return size;
}

bool RaiseOpenFileLimit(uint64_t wanted) {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= wanted) return true;
  rlim_t target = static_cast<rlim_t>(wanted);
  // An unprivileged process can raise the soft limit only up to the hard one. Soft 1024, hard 4096
  // and wanted 8192 set 4096 and return false, though the limit did rise.
  if (limit.rlim_max != RLIM_INFINITY && target > limit.rlim_max) target = limit.rlim_max;
  limit.rlim_cur = target;
  if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  return target >= wanted;
}

void ShowAlert(const char* title, const char* message) {
  g_alertHandler.load()(title, message);
}

void SetAlertHandler(AlertHandler handler) { g_alertHandler.store(handler != nullptr ? handler : &DefaultAlert); }

}  // namespace kovo::platform
