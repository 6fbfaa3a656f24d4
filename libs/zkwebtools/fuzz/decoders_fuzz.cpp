// The Base64, keyed Base64 and URL decoders on outside text, into buffers of the size they ask for.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "libs/zkwebtools/encoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (bool lenient : {false, true}) {
    std::vector<uint8_t> out(zkwebtools::GetBase64DecodedSize(text, lenient));
    if (!out.empty()) zkwebtools::Base64Decode(text, out.data(), lenient);
  }
  char alphabet[64];
  zkwebtools::MakeKeyedAlphabet(alphabet, 0x1234u, 0x5678u);
  std::vector<uint8_t> keyed(zkwebtools::GetBase64DecodedSize(text, false));
  if (!keyed.empty()) zkwebtools::KeyedBase64Decode(text.data(), static_cast<uint32_t>(text.size()), keyed.data(), alphabet);
  std::string decoded;
  zkwebtools::UrlDecode(text, decoded);
  return 0;
}
