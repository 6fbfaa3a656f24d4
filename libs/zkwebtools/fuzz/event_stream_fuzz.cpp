// The event-stream parser on outside bytes, split into two pieces at the point the first byte
// names, with small bounds so that the caps are reached too.

#include <cstddef>
#include <cstdint>

#include "libs/zkwebtools/event_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t split = data[0] % size;
  zkwebtools::EventStreamParser parser({64, 256, 8});
  parser.Feed(data + 1, split > 0 ? split - 1 : 0);
  parser.Feed(data + (split > 0 ? split : 1), size - (split > 0 ? split : 1));
  zkwebtools::ServerEvent event;
  while (parser.PopEvent(event)) {
  }
  return 0;
}
