// Seeds of the enciphered-file fuzz target: contents of several lengths in both modes, made by the
// format's writer under the target's key.

#include <string>

#include "cmake/fuzz_seeds.h"
#include "engine/stream/encrypted_stream.h"
#include "engine/stream/fuzz/encrypted_stream_fuzz_key.h"

namespace kovo::fuzz {

void WriteSeeds(SeedFolder& folder) {
  const std::string text = "<profile><car id='7'/><coins>1200</coins></profile>";
  for (size_t length : {size_t{0}, size_t{1}, size_t{8}, size_t{13}, text.size()}) {
    for (uint16_t mode : {stream::EncryptedStream::kModePlain, stream::EncryptedStream::kModeEnciphered}) {
      const std::vector<uint8_t> file =
          stream::EncryptedStream::Encode(text.data(), static_cast<uint32_t>(length), String(kCipherKey), mode);
      folder.Write("mode" + std::to_string(mode) + "-" + std::to_string(length) + ".bin", file);
    }
  }
}

}  // namespace kovo::fuzz
