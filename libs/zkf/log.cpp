#include "libs/zkf/log.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "source/platform/host/host_log.h"

namespace zkf {

void Report(const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  std::string line = "[zkf] ";
  line += buffer;
  kovo::host::LogLine(line.c_str());
}

}  // namespace zkf
