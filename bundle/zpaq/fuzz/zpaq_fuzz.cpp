// Fuzz target: any bytes must decode or fail without crashing, leaking or hanging.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "bundle/zpaq/fuzz/fuzz_limits.h"
#include "bundle/zpaq/zpaq_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::vector<uint8_t> output(1 << 20);
  size_t written = 0;
  kovo::zpaq::Decompress(data, size, output.data(), output.size(), &written, kovo::zpaq::fuzz::FuzzLimits());
  return 0;
}
