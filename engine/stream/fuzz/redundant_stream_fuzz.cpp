// Fuzz target of redundant files: any bytes recover a verified copy or are refused, in both strict
// and lenient reading, without crashing, leaking or hanging.

#include <cstdint>
#include <vector>

#include "engine/stream/memory_stream.h"
#include "engine/stream/redundant_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> copy(data, data + size);
  for (bool strict : {true, false}) {
    kovo::stream::MemoryStream input(copy.empty() ? nullptr : copy.data(), static_cast<uint32_t>(copy.size()));
    kovo::stream::RedundantStream stream;
    stream.SetInput(&input, strict);
    if (stream.Open() == 0) continue;
    std::vector<uint8_t> payload(stream.GetSize());
    if (!payload.empty()) stream.Read(payload.data(), static_cast<uint32_t>(payload.size()));
    stream.Close();
  }
  return 0;
}
