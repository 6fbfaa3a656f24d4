// Fuzz target: any bytes must decode or fail without crashing, leaking or hanging.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "bundle/zpaq/zpaq_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Tighter than the defaults so that each input stays quick under the sanitizers.
  kovo::zpaq::Limits limits;
  limits.maxBlockMemory = uint64_t{256} << 20;
  limits.baseSteps = uint64_t{1} << 22;
  limits.stepsPerByte = uint64_t{1} << 10;
  limits.stepsPerInputByte = uint64_t{1} << 12;
  static std::vector<uint8_t> output(1 << 20);
  size_t written = 0;
  kovo::zpaq::Decompress(data, size, output.data(), output.size(), &written, limits);
  return 0;
}
