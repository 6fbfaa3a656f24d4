/*
 * Formats a message into one static buffer and passes it to the host interface with its level. The
 * text is overwritten by the next message, and the buffer has no lock, so logging belongs on one
 * thread.
 */
#include "libs/flinta/log.h"

#include <cstdarg>
#include <cstdio>

#include "libs/flinta/host_interface.h"

namespace flinta {
namespace {

char g_logBuffer[kLogBufferSize];

void logV(int level, const char* format, va_list args) {
  HostInterface* host = hostInterface();
  if (!host || !format) return;
  std::vsnprintf(g_logBuffer, sizeof(g_logBuffer), format, args);
  host->log(level, g_logBuffer);
}

}  // namespace

void logMsg(const char* format, ...) {
  va_list args;
  va_start(args, format);
  logV(HostInterface::kLogMessage, format, args);
  va_end(args);
}

void logError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  logV(HostInterface::kLogError, format, args);
  va_end(args);
}

// The text goes in as an argument and not as the format, so percent signs in it are printed
// literally.
void trace(const char* text) { logMsg("%s\n", text ? text : ""); }

}  // namespace flinta
