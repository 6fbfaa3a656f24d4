/*
 * Prints printf-style diagnostics to stderr when their level is within a threshold, which is read
 * from the environment on first use unless it was set before.
 */
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "libs/zkwebtools/result.h"

namespace zkwebtools {
namespace {

int LevelFromEnvironment() {
  const char* text = std::getenv("ZKWEBTOOLS_LOG_LEVEL");
  return text != nullptr ? std::atoi(text) : 0;
}

std::atomic<int> g_level{-1};

}  // namespace

void SetLogLevel(int level) { g_level.store(level); }

void Log(int level, const char* format, ...) {
  int threshold = g_level.load();
  // Negative means not read yet; a negative level, set or read, makes the next call read the
  // environment again.
  if (threshold < 0) {
    threshold = LevelFromEnvironment();
    g_level.store(threshold);
  }
  if (threshold <= 0 || level > threshold || format == nullptr) return;
  std::va_list arguments;
  va_start(arguments, format);
  std::fputs("zkwebtools: ", stderr);
  std::vfprintf(stderr, format, arguments);
  std::fputc('\n', stderr);
  va_end(arguments);
}

}  // namespace zkwebtools
