#include "social_framework/diagnostics.h"

#include "engine/core/log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

namespace socialframework {
namespace {

// Both live to program end: objects destroyed at exit still print.
std::mutex& SinkMutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}

DiagnosticSink& Sink() {
  static DiagnosticSink* sink = new DiagnosticSink;
  return *sink;
}

}  // namespace

void PrintDiagnostic(const char* format, ...) {
  // Most lines fit the stack buffer: one formatting pass and no allocation.
  char buffer[256];
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(buffer, sizeof buffer, format, copy);
  va_end(copy);
  std::string text;
  if (length >= static_cast<int>(sizeof buffer)) {
    std::vector<char> longer(static_cast<size_t>(length) + 1);
    std::vsnprintf(longer.data(), longer.size(), format, args);
    text.assign(longer.data(), static_cast<size_t>(length));
  } else if (length > 0) {
    text.assign(buffer, static_cast<size_t>(length));
  }
  va_end(args);
  std::lock_guard<std::mutex> lock(SinkMutex());
  if (Sink()) {
    Sink()(text);
    return;
  }
  // Working detail: the console shows it only at the log's debug level.
  if (!kovo::log::IsDebugShown()) return;
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void SetDiagnosticSink(DiagnosticSink sink) {
  std::lock_guard<std::mutex> lock(SinkMutex());
  Sink() = std::move(sink);
}

}  // namespace socialframework
