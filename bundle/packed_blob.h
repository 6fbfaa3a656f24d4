#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/byte_buffer.h"

namespace kovo {

// Codec ids of a packed blob: the low four bits of its codec byte. 0 and 8 to 15 name no codec.
enum class PackedCodec : uint8_t {
  kShoco = 1,
  kLz4 = 2,
  kMiniz = 3,  // raw deflate
  kLzip = 4,
  kLzma = 5,   // the LZMA container with its 13-byte header
  kZpaq = 6,
  kLz4Hc = 7,  // an LZ4 block from the high-compression encoder
};

// What the header of a packed blob says; the payload stands at payloadOffset.
struct PackedBlobHeader {
  uint32_t codecId = 0;
  uint32_t unpackedSize = 0;
  uint32_t packedSize = 0;
  uint32_t payloadOffset = 0;
};

// Reader of packed blobs: the marker 0x00, a codec byte 0x70 + codec id, the unpacked and the packed
// size as base-128 numbers (lowest 7 bits first) and the compressed payload. Input that is not a
// packed blob, or that fails to decode, comes out as an unchanged copy.
class PackedBlob {
 public:
  // No blob unpacks to more than this; a larger declared size is refused before anything is allocated.
  static constexpr uint32_t kMaxUnpackedSize = 256u << 20;

  // Puts the plain bytes of input into output: the decoded payload (true) or a copy of the whole
  // input (false: not a packed blob, unknown codec, impossible sizes or a failed decode).
  static bool Unpack(ByteBuffer& output, const void* input, size_t inputLength);

  // True when input starts with a packed-blob header whose payload lies inside input.
  static bool ReadHeader(const void* input, size_t inputLength, PackedBlobHeader* header);

  // Decodes one payload into output, which holds *unpackedSize bytes. True only when the codec
  // reports success and produced exactly *unpackedSize bytes; otherwise *unpackedSize becomes 0.
  static bool Decode(uint32_t codecId, const void* payload, uint32_t packedSize, void* output,
                     uint32_t* unpackedSize);

  // False when no payload of packedSize bytes in this codec can decode to unpackedSize bytes.
  static bool IsPlausibleSize(uint32_t codecId, uint32_t packedSize, uint32_t unpackedSize);

  // "LZ4", "LZMA", ... and "lz4", "lzma", ... (suited to file extensions); null for a non-codec id.
  static const char* GetCodecName(uint32_t codecId);
  static const char* GetCodecShortName(uint32_t codecId);
};

}  // namespace kovo
