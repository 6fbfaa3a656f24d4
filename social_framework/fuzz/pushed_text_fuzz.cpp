// A text pushed by the alerts service, as the inbox stream reads it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "social_framework/inbox_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  socialframework::InboxStreamMessage message;
  socialframework::ParsePushedText(std::string(reinterpret_cast<const char*>(data), size), message);
  return 0;
}
