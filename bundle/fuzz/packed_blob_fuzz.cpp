// Fuzz target of packed blobs: any bytes unpack or come out as an unchanged copy, without crashing,
// leaking or hanging; a blob that unpacks gives exactly the size its header declares. An lzip blob
// unpacks exactly when liblzma's own checked decoding of its members does, to the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bundle/packed_blob.h"
#include "bundle/tests/liblzma_lzip.h"

namespace {

// Lzip blobs of up to this declared size are also decoded by liblzma alone.
constexpr uint32_t kComparedLzipSize = 1u << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kovo::ByteBuffer output;
  kovo::PackedBlobHeader header;
  const bool hasHeader = kovo::PackedBlob::ReadHeader(data, size, &header);
  const bool unpacked = kovo::PackedBlob::Unpack(output, data, size);
  if (unpacked) {
    if (!hasHeader || output.GetLength() != header.unpackedSize) std::abort();
  } else if (output.GetLength() != size || (size > 0 && std::memcmp(output.GetData(), data, size) != 0)) {
    std::abort();  // a refused blob must come out as the input itself
  }
  if (hasHeader && header.codecId == static_cast<uint32_t>(kovo::PackedCodec::kLzip) && header.packedSize != 0 &&
      header.unpackedSize != 0 && header.unpackedSize <= kComparedLzipSize) {
    std::vector<uint8_t> plain;
    const bool decoded =
        kovo::test::LiblzmaLzip(data + header.payloadOffset, header.packedSize, header.unpackedSize, &plain) &&
        plain.size() == header.unpackedSize;
    if (decoded != unpacked) std::abort();
    if (decoded && std::memcmp(output.GetData(), plain.data(), plain.size()) != 0) std::abort();
  }
  return 0;
}
