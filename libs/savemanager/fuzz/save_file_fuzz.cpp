// A save file from disk: the block reader over any bytes, under the key its seeds were written
// with and under another.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "libs/savemanager/save_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const uint8_t kSeedKey[16] = {0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38,
                                       0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40};
  static const uint8_t kOtherKey[16] = {};
  // A small cap: the sizes the file claims must be refused before anything that large exists.
  constexpr uint32_t kMaxPlain = 1 << 20;
  for (const uint8_t* key : {kSeedKey, kOtherKey}) {
    savemanager::BlockReader reader(data, size, kMaxPlain);
    std::vector<uint8_t> plain;
    for (int32_t i = 0; i <= reader.GetBlockCount() && reader.ReadBlock(key, plain) == 0; ++i) {
    }
    savemanager::ImageReadsWhole(data, size, key, kMaxPlain);
  }
  return 0;
}
