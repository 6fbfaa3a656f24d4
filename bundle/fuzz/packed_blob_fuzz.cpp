// Fuzz target of packed blobs: any bytes unpack or come out as an unchanged copy, without crashing,
// leaking or hanging; a blob that unpacks gives exactly the size its header declares.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "bundle/packed_blob.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kovo::ByteBuffer output;
  kovo::PackedBlobHeader header;
  const bool hasHeader = kovo::PackedBlob::ReadHeader(data, size, &header);
  if (kovo::PackedBlob::Unpack(output, data, size)) {
    if (!hasHeader || output.GetLength() != header.unpackedSize) std::abort();
  } else if (output.GetLength() != size || (size > 0 && std::memcmp(output.GetData(), data, size) != 0)) {
    std::abort();  // a refused blob must come out as the input itself
  }
  return 0;
}
