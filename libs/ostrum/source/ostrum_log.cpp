#include "libs/ostrum/source/ostrum_log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace ostrum {
namespace {

std::atomic<uint32_t> logLevel{0};
// Nested sections of the log would indent by tabs; the client never opens one.
constexpr int kIndentationDepth = 0;

const char* LevelName(uint32_t level) {
  static const char* const kNames[] = {"", "FATAL", "MAJOR", "MINOR", "INFO", "VERBOSE"};
  return kNames[level < 5 ? level : 5];
}

}  // namespace

void InitLog() { logLevel.store(0); }
void SetLogLevel(uint32_t level) { logLevel.store(level); }
uint32_t GetLogLevel() { return logLevel.load(); }

void Log(uint32_t level, const char* format, ...) {
  if (logLevel.load() < level) return;
  std::string line(kIndentationDepth, '\t');
  line += "[OSTRUM_";
  line += LevelName(level);
  line += "] ";
  va_list arguments;
  va_start(arguments, format);
  char buffer[1024];
  const int length = std::vsnprintf(buffer, sizeof buffer, format, arguments);
  va_end(arguments);
  if (length > 0) line.append(buffer, std::min<size_t>(static_cast<size_t>(length), sizeof buffer - 1));
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

}  // namespace ostrum
