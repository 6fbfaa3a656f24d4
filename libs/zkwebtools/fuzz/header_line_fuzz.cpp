// The header-line readers on outside bytes: every line is trimmed, split into a field and into
// the event-stream receiver's tokens; its value is read as a Content-Length and as a redirect's
// Location against a fixed URL.

#include <cstddef>
#include <cstdint>
#include <string>

#include "libs/zkwebtools/event_stream.h"
#include "libs/zkwebtools/url_connection.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  size_t start = 0;
  for (size_t i = 0; i <= size; ++i) {
    if (i == size || text[i] == '\n') {
      const std::string line = zkwebtools::TrimHeaderLine(text + start, i - start);
      std::string name, value;
      zkwebtools::ParseHeaderField(line, &name, &value);
      zkwebtools::SplitHeaderTokens(line, &name, &value);
      uint64_t length = 0;
      zkwebtools::ReadContentLength(value, &length);
      zkwebtools::RedirectKeepsOrigin("https://127.0.0.1:8443/a/b?c=d", 0, value);
      start = i + 1;
    }
  }
  return 0;
}
