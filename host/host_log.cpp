/*
 * Writes log lines to standard error and hands them to one replaceable hook. The formatting calls
 * build their text in a local buffer and pass it to LogLine, which writes under a single mutex;
 * SetLogHook takes the same mutex. The debug switch is an atomic flag outside that lock.
 */
#include "host/host_log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>

namespace kovo::host {

namespace {

std::mutex& LogMutex() {
  static std::mutex mutex;
  return mutex;
}

LogHook& Hook() {
  static LogHook hook;
  return hook;
}

}  // namespace

void LogLine(const char* text) {
  if (text == nullptr) {
    return;
  }
  std::lock_guard<std::mutex> lock(LogMutex());
  const size_t length = std::strlen(text);
  std::fwrite(text, 1, length, stderr);
  if (length == 0 || text[length - 1] != '\n') {
    std::fputc('\n', stderr);
  }
  // The hook runs with the log mutex still held, so it must not log or call SetLogHook itself.
  if (Hook()) {
    Hook()(text);
  }
}

void LogFormat(const char* format, ...) {
  char buffer[2048];
  va_list arguments;
  va_start(arguments, format);
  // Longer text is cut to 2047 bytes and a terminator.
  std::vsnprintf(buffer, sizeof(buffer), format, arguments);
  va_end(arguments);
  LogLine(buffer);
}

namespace {
std::atomic<bool> g_debugShown{false};
}  // namespace

void SetDebugShown(bool shown) { g_debugShown.store(shown, std::memory_order_relaxed); }

bool IsDebugShown() { return g_debugShown.load(std::memory_order_relaxed); }

void LogDebug(const char* format, ...) {
  if (!IsDebugShown()) return;
  char buffer[2048];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(buffer, sizeof(buffer), format, arguments);
  va_end(arguments);
  LogLine(buffer);
}

LogHook SetLogHook(LogHook hook) {
  std::lock_guard<std::mutex> lock(LogMutex());
  return std::exchange(Hook(), std::move(hook));
}

}  // namespace kovo::host
