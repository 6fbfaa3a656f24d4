// ParseUtcTime over any text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "social_framework/utilities.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const int64_t seconds = socialframework::ParseUtcTime(text);
  // An empty text must give exactly -1, or the run traps; other texts only have to parse without
  // crashing.
  if (text.empty() && seconds != -1) __builtin_trap();
  return 0;
}
