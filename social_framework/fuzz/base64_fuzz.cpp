// Base64Decode over any text; an encoded text decodes back to its bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "social_framework/utilities.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> decoded = socialframework::Base64Decode(reinterpret_cast<const char*>(data), size);
  if (decoded.size() > size) __builtin_trap();
  const std::string encoded = socialframework::Base64Encode(data, size);
  const std::vector<uint8_t> back = socialframework::Base64Decode(encoded.data(), encoded.size());
  if (back != std::vector<uint8_t>(data, data + size)) __builtin_trap();
  return 0;
}
