#pragma once

#include <cstdint>

// The online client's log on standard output: one line per message, prefixed "[OSTRUM_<level>] ".
namespace ostrum {

enum LogLevel : uint32_t {
  kLogAlways = 0,
  kLogFatal = 1,
  kLogMajor = 2,
  kLogMinor = 3,
  kLogInfo = 4,
  kLogVerbose = 5,
};

// Sets the client log level to 0: only level-0 messages appear.
void InitLog();
void SetLogLevel(uint32_t level);
uint32_t GetLogLevel();
// Nothing when the client level is below the message's level.
void Log(uint32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace ostrum
