#include "bundle/packed_blob.h"

#include <lz4.h>
#include <lzma.h>
#include <zlib.h>

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>

#include "bundle/shoco.h"
#include "bundle/zpaq/zpaq_decoder.h"
#include "engine/core/memory.h"

namespace kovo {
namespace {

constexpr uint8_t kMarker = 0x00;
constexpr int8_t kFirstCodecByte = 0x70;  // codec bytes are compared as signed: 0x70 to 0x7F
constexpr uint32_t kCodecIdMask = 0x0F;
constexpr size_t kFixedHeaderBytes = 2;   // marker and codec byte

// Working memory the LZMA and lzip decoder may take; covers every dictionary the xz and lzip tools
// write at their highest presets. A header asking for more is refused by the decoder.
constexpr uint64_t kLzmaMemoryLimit = 128u << 20;

// Most bytes one payload byte can stand for. LZ4 adds at most 255 match bytes per length byte;
// deflate at most 258 bytes per two bits (1032:1) plus its last partial block; shoco packs at most
// two characters into a byte. LZMA, lzip and ZPAQ are bounded only by kMaxUnpackedSize.
constexpr uint64_t kLz4MaxRatio = 256;
constexpr uint64_t kDeflateMaxRatio = 1032;
constexpr uint64_t kDeflateSlack = 258;
constexpr uint64_t kShocoMaxRatio = 2;

struct CodecNames {
  const char* name;
  const char* shortName;
};

// Indexed by codec id.
constexpr CodecNames kCodecNames[] = {
    {nullptr, nullptr}, {"SHOCO", "shoco"}, {"LZ4", "lz4"},   {"MINIZ", "miniz"},
    {"LZIP", "lz"},     {"LZMA", "lzma"},   {"ZPAQ", "zpaq"}, {"LZ4HC", "lz4"},
};
constexpr uint32_t kCodecCount = sizeof(kCodecNames) / sizeof(kCodecNames[0]);

bool IsCodec(uint32_t codecId) { return codecId != 0 && codecId < kCodecCount; }

// Reads an unsigned base-128 number at *position; bits above bit 31 are dropped. False when the
// number runs past end.
bool ReadVarUint(const uint8_t* data, size_t end, size_t* position, uint32_t* value) {
  uint32_t result = 0;
  uint32_t shift = 0;
  for (size_t i = *position; i < end; ++i) {
    uint8_t byte = data[i];
    if (shift < 32) {
      result |= uint32_t{byte & 0x7Fu} << shift;
      shift += 7;
    }
    if ((byte & 0x80) == 0) {
      *position = i + 1;
      *value = result;
      return true;
    }
  }
  return false;
}

// The engine allocator behind zlib's and liblzma's working memory.
void* ZlibAlloc(void*, uInt items, uInt size) {
  return AllocUninitialized(static_cast<size_t>(uint64_t{items} * size));
}
void ZlibFree(void*, void* block) { Free(block); }

// liblzma's blocks carry a header in front saying how they were taken. Its dictionary (the one
// block of a megabyte or more) is mapped on its own, aligned to and advised for huge pages: a
// match reads bytes from anywhere in it, and with small pages those reads miss the address
// translation cache. Mapped blocks are counted as external memory.
struct LzmaBlockHeader {
  uint64_t mappedBytes;  // 0: a block of the engine allocator
  uint64_t unused;       // keeps the block 16-byte aligned
};
constexpr size_t kLzmaMappedBlockMin = 1u << 20;
constexpr size_t kHugePageBytes = 2u << 20;
// Far above what the memory limit lets liblzma ask for; keeps the size arithmetic below in range.
constexpr size_t kLzmaBlockMax = SIZE_MAX / 4;

void* MapHugePageBlock(size_t bytes) {
  const size_t mapped = (bytes + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
  // Mapped with a huge page of slack, then trimmed to an aligned run.
  void* region = mmap(nullptr, mapped + kHugePageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (region == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(region);
  const uintptr_t aligned = (start + kHugePageBytes - 1) & ~uintptr_t{kHugePageBytes - 1};
  if (aligned != start) munmap(region, aligned - start);
  munmap(reinterpret_cast<void*>(aligned + mapped), start + kHugePageBytes - aligned);
#ifdef MADV_HUGEPAGE
  madvise(reinterpret_cast<void*>(aligned), mapped, MADV_HUGEPAGE);  // advice only: small pages still work
#endif
  return reinterpret_cast<void*>(aligned);
}

void* LzmaAlloc(void*, size_t count, size_t size) {
  if (size != 0 && count > kLzmaBlockMax / size) return nullptr;
  const size_t bytes = count * size + sizeof(LzmaBlockHeader);
  LzmaBlockHeader* header;
  if (bytes >= kLzmaMappedBlockMin) {
    header = static_cast<LzmaBlockHeader*>(MapHugePageBlock(bytes));
    if (header == nullptr) return nullptr;
    header->mappedBytes = (bytes + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
    MemAddExternalBytes(static_cast<int32_t>(std::min<uint64_t>(header->mappedBytes, INT32_MAX)));
  } else {
    header = static_cast<LzmaBlockHeader*>(AllocUninitialized(bytes));
    if (header == nullptr) return nullptr;
    header->mappedBytes = 0;
  }
  return header + 1;
}

void LzmaFree(void*, void* block) {
  if (block == nullptr) return;
  LzmaBlockHeader* header = static_cast<LzmaBlockHeader*>(block) - 1;
  if (header->mappedBytes == 0) {
    Free(header);
    return;
  }
  MemRemoveExternalBytes(static_cast<int32_t>(std::min<uint64_t>(header->mappedBytes, INT32_MAX)));
  munmap(header, header->mappedBytes);
}

const lzma_allocator kLzmaAllocator = {&LzmaAlloc, &LzmaFree, nullptr};

bool DecodeShoco(const void* payload, uint32_t packedSize, void* output, uint32_t unpackedSize) {
  size_t written = 0;
  return shoco::Decompress(payload, packedSize, output, unpackedSize, &written) && written == unpackedSize;
}

bool DecodeLz4(const void* payload, uint32_t packedSize, void* output, uint32_t unpackedSize) {
  if (packedSize > INT_MAX || unpackedSize > INT_MAX) return false;
  // The bounds-checked decoder: it never reads or writes outside the two buffers and fails unless
  // the block ends exactly at the end of the payload.
  int decoded = LZ4_decompress_safe(static_cast<const char*>(payload), static_cast<char*>(output),
                                    static_cast<int>(packedSize), static_cast<int>(unpackedSize));
  return decoded >= 0 && static_cast<uint32_t>(decoded) == unpackedSize;
}

bool DecodeRawDeflate(const void* payload, uint32_t packedSize, void* output, uint32_t unpackedSize) {
  z_stream stream;
  std::memset(&stream, 0, sizeof(stream));
  stream.zalloc = &ZlibAlloc;
  stream.zfree = &ZlibFree;
  // Negative window bits: a bare deflate stream with no zlib header or trailer.
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return false;
  stream.next_in = static_cast<Bytef*>(const_cast<void*>(payload));
  stream.avail_in = packedSize;
  stream.next_out = static_cast<Bytef*>(output);
  stream.avail_out = unpackedSize;
  int status = inflate(&stream, Z_FINISH);
  bool complete = status == Z_STREAM_END && stream.total_out == unpackedSize;
  inflateEnd(&stream);
  return complete;
}

// liblzma keeps a decoder's dictionary when the decoder is started again on the same lzma_stream
// and the dictionary size is the same. One finished decoder is kept for the next unpack, so that a
// run of unpacks (a level's files) does not map, fault in and give back the dictionary each time;
// unpacks on several threads at once each take a decoder of their own. A decoder whose memory
// passes kKeptDecoderMemory is not kept.
constexpr uint64_t kKeptDecoderMemory = 16u << 20;
std::atomic<lzma_stream*> g_keptDecoder{nullptr};

void EndDecoder(lzma_stream* stream) {
  lzma_end(stream);
  Free(stream);
}

// A decoder for one unpack: the kept one, or a new one; kept again when the unpack says so.
class LzmaDecoderLease {
 public:
  LzmaDecoderLease() : stream_(g_keptDecoder.exchange(nullptr, std::memory_order_acquire)) {
    if (stream_ != nullptr) return;
    stream_ = static_cast<lzma_stream*>(AllocUninitialized(sizeof(lzma_stream)));
    if (stream_ == nullptr) return;
    const lzma_stream fresh = LZMA_STREAM_INIT;
    *stream_ = fresh;
    stream_->allocator = &kLzmaAllocator;
  }
  ~LzmaDecoderLease() {
    if (stream_ == nullptr) return;
    if (!keep_ || lzma_memusage(stream_) > kKeptDecoderMemory) {
      EndDecoder(stream_);
      return;
    }
    if (lzma_stream* displaced = g_keptDecoder.exchange(stream_, std::memory_order_acq_rel)) EndDecoder(displaced);
  }
  LzmaDecoderLease(const LzmaDecoderLease&) = delete;
  LzmaDecoderLease& operator=(const LzmaDecoderLease&) = delete;

  lzma_stream* Stream() const { return stream_; }
  // Whether the stream's last use ended cleanly, which lets it be started again.
  void SetReusable(bool reusable) { keep_ = reusable; }

 private:
  lzma_stream* stream_;
  bool keep_ = false;
};

// Starts the liblzma decoder of the LZMA container (codec 5) or of one lzip member (codec 4). The
// lzip member's CRC-32 is checked here after it ends (see DecodeLzmaPayload), not by liblzma.
bool StartLzmaDecoder(bool lzip, lzma_stream& stream) {
  const lzma_ret status = lzip ? lzma_lzip_decoder(&stream, kLzmaMemoryLimit, LZMA_IGNORE_CHECK)
                               : lzma_alone_decoder(&stream, kLzmaMemoryLimit);
  return status == LZMA_OK;
}

// liblzma decodes into its dictionary and copies what a call made to the output when the call
// ends. Calls given at most this much room copy bytes that are still in the core's cache, where
// one call for a whole 4 MiB block copies them back from memory.
constexpr uint64_t kLzmaOutputPiece = 512u << 10;

// Where an LZMA or lzip payload is decoded to: a block of the final size (growing null), or a
// buffer that grows as the decoder fills it.
struct LzmaOutput {
  uint8_t* data;
  uint64_t committed;  // bytes of data the decoder may write
  uint64_t finalSize;  // the declared unpacked size
  ByteBuffer* growing;

  // Doubles the committed bytes, up to finalSize; false when it cannot.
  bool Grow() {
    if (growing == nullptr || committed >= finalSize) return false;
    committed = std::min<uint64_t>(finalSize, committed * 2);
    if (!growing->ResizeUninitialized(static_cast<uint32_t>(committed))) return false;
    data = growing->GetData();
    return true;
  }
};

// An lzip member: "LZIP", the version (0 or 1), the dictionary size, the LZMA data, and a trailer
// that starts with the CRC-32 of the member's plain bytes (12 bytes in version 0, 20 in version 1).
constexpr uint8_t kLzipMagic[] = {'L', 'Z', 'I', 'P'};
constexpr size_t kLzipVersionOffset = 4;

uint32_t ReadLittleEndian32(const uint8_t* bytes) {
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}

// True when the CRC-32 of what the member decoded to is the one its trailer holds.
bool LzipMemberCrcHolds(const uint8_t* member, size_t memberSize, uLong plainCrc) {
  const size_t trailerBytes = member[kLzipVersionOffset] == 0 ? 12 : 20;
  if (memberSize < kLzipVersionOffset + 1 + trailerBytes) return false;
  return plainCrc == ReadLittleEndian32(member + memberSize - trailerBytes);
}

// Decodes the one LZMA stream, or every lzip member, of the payload. As with liblzma's decoding of
// concatenated lzip members, bytes after a member that do not start with the lzip magic are not
// read. liblzma checks each member's sizes; its CRC-32 is worked out here by zlib's faster routine,
// over each call's bytes while they are in the cache.
bool DecodeLzmaPayload(bool lzip, const uint8_t* payload, uint32_t packedSize, LzmaOutput& output) {
  LzmaDecoderLease decoder;
  if (decoder.Stream() == nullptr) return false;
  lzma_stream& stream = *decoder.Stream();
  size_t consumed = 0;
  uint64_t written = 0;
  for (;;) {
    if (!StartLzmaDecoder(lzip, stream)) {
      decoder.SetReusable(false);
      return false;
    }
    stream.next_in = payload + consumed;
    stream.avail_in = packedSize - consumed;
    stream.next_out = output.data + written;
    stream.avail_out = 0;
    // liblzma answers LZMA_BUF_ERROR when a call can make no progress, so this ends; when the
    // output is full and cannot grow, one more call sees the end or the excess.
    lzma_ret status;
    uLong plainCrc = crc32_z(0, nullptr, 0);
    uint64_t crcDone = 0;  // bytes of this member in plainCrc
    do {
      if (stream.avail_out == 0) {
        const uint64_t filled = written + stream.total_out;
        if (filled == output.committed && output.committed < output.finalSize) {
          if (!output.Grow()) {
            status = LZMA_MEM_ERROR;
            break;
          }
          stream.next_out = output.data + filled;
        }
        stream.avail_out = static_cast<size_t>(std::min(kLzmaOutputPiece, output.committed - filled));
      }
      status = lzma_code(&stream, LZMA_FINISH);
      if (lzip) {
        plainCrc = crc32_z(plainCrc, output.data + written + crcDone, static_cast<size_t>(stream.total_out - crcDone));
        crcDone = stream.total_out;
      }
    } while (status == LZMA_OK);
    decoder.SetReusable(status == LZMA_STREAM_END);
    if (status != LZMA_STREAM_END) return false;
    const size_t memberSize = static_cast<size_t>(stream.total_in);
    const size_t plainSize = static_cast<size_t>(stream.total_out);
    if (lzip && !LzipMemberCrcHolds(payload + consumed, memberSize, plainCrc)) return false;
    consumed += memberSize;
    written += plainSize;
    if (!lzip || packedSize - consumed < sizeof(kLzipMagic) ||
        std::memcmp(payload + consumed, kLzipMagic, sizeof(kLzipMagic)) != 0) {
      break;
    }
  }
  return written == output.finalSize;
}

bool DecodeLzmaFamily(bool lzip, const void* payload, uint32_t packedSize, void* output, uint32_t unpackedSize) {
  LzmaOutput block{static_cast<uint8_t*>(output), unpackedSize, unpackedSize, nullptr};
  return DecodeLzmaPayload(lzip, static_cast<const uint8_t*>(payload), packedSize, block);
}

// The declared size of an LZMA or lzip payload says nothing about what the payload can really
// make, so the output grows as the decoder fills it instead of being taken whole up front: a
// short payload that declares a huge size fails having used little memory. The first piece holds
// 32 times the payload, more than text and game data pack to, so that a payload that is what it
// declares is decoded into one block and never copied to a larger one.
constexpr uint64_t kFirstLzmaOutput = 1u << 20;
constexpr uint64_t kLzmaFirstRatio = 32;

bool UnpackLzmaFamily(bool lzip, const uint8_t* payload, uint32_t packedSize, uint32_t unpackedSize,
                      ByteBuffer& output) {
  const uint64_t committed =
      std::min<uint64_t>(unpackedSize, std::max(kFirstLzmaOutput, kLzmaFirstRatio * packedSize));
  if (!output.ResizeUninitialized(static_cast<uint32_t>(committed))) return false;
  LzmaOutput growing{output.GetData(), committed, unpackedSize, &output};
  return DecodeLzmaPayload(lzip, payload, packedSize, growing);
}

bool DecodeZpaq(const void* payload, uint32_t packedSize, void* output, uint32_t unpackedSize) {
  size_t written = 0;
  return zpaq::Decompress(payload, packedSize, output, unpackedSize, &written) && written == unpackedSize;
}

using DecodeFn = bool (*)(const void* payload, uint32_t packedSize, void* output, uint32_t unpackedSize);

bool DecodeLzip(const void* payload, uint32_t packedSize, void* output, uint32_t unpackedSize) {
  return DecodeLzmaFamily(true, payload, packedSize, output, unpackedSize);
}
bool DecodeLzma(const void* payload, uint32_t packedSize, void* output, uint32_t unpackedSize) {
  return DecodeLzmaFamily(false, payload, packedSize, output, unpackedSize);
}

// Indexed by codec id.
constexpr DecodeFn kDecoders[kCodecCount] = {
    nullptr, &DecodeShoco, &DecodeLz4, &DecodeRawDeflate, &DecodeLzip, &DecodeLzma, &DecodeZpaq, &DecodeLz4,
};

// Makes output an unchanged copy of input.
void CopyThrough(ByteBuffer& output, const void* input, size_t inputLength) {
  if (input == nullptr || inputLength > UINT32_MAX ||
      !output.ResizeUninitialized(static_cast<uint32_t>(inputLength))) {
    output.Resize(0);
    return;
  }
  if (inputLength != 0) std::memmove(output.GetData(), input, inputLength);
}

// True when bytes lie inside the output's own or borrowed bytes, which resizing and decoding would
// move or overwrite while they are read.
bool LiesInOutput(const ByteBuffer& buffer, const void* bytes, size_t length) {
  const uint8_t* begin = buffer.GetData();
  if (begin == nullptr || bytes == nullptr || length == 0) return false;
  size_t extent = buffer.OwnsData() ? buffer.GetCapacity() : buffer.GetLength();
  const uint8_t* first = static_cast<const uint8_t*>(bytes);
  return first < begin + extent && begin < first + length;
}

// The header of a packed blob (PackedBlob::ReadHeader). Small blobs, where the header is a fair
// part of the whole, have sizes below 128: both in one byte each, read without the loop.
inline bool ParseHeader(const uint8_t* bytes, size_t inputLength, PackedBlobHeader* header) {
  if (bytes == nullptr || inputLength < kFixedHeaderBytes) return false;
  if (bytes[0] != kMarker || static_cast<int8_t>(bytes[1]) < kFirstCodecByte) return false;

  size_t position = kFixedHeaderBytes;
  uint32_t unpackedSize = 0;
  uint32_t packedSize = 0;
  if (inputLength >= kFixedHeaderBytes + 2 && ((bytes[2] | bytes[3]) & 0x80) == 0) {
    unpackedSize = bytes[2];
    packedSize = bytes[3];
    position += 2;
  } else if (!ReadVarUint(bytes, inputLength, &position, &unpackedSize) ||
             !ReadVarUint(bytes, inputLength, &position, &packedSize)) {
    return false;
  }
  if (uint64_t{position} + packedSize > inputLength) return false;

  header->codecId = bytes[1] & kCodecIdMask;
  header->unpackedSize = unpackedSize;
  header->packedSize = packedSize;
  header->payloadOffset = static_cast<uint32_t>(position);
  return true;
}

// Gives output a block of exactly size bytes for a decoder that writes all of them: a block too
// small is given back rather than grown, so that its old bytes are not copied over first.
bool TakeOutputBlock(ByteBuffer& output, uint32_t size) {
  const bool keep = output.OwnsData() ? uint64_t{output.GetCapacity()} >= uint64_t{size} + output.GetExtraSize()
                                      : output.GetData() == nullptr;  // a fresh buffer: nothing to give back
  if (!keep) output.FreeData();
  return output.Reserve(size, true) && output.SetLength(size);
}

}  // namespace

bool PackedBlob::ReadHeader(const void* input, size_t inputLength, PackedBlobHeader* header) {
  return ParseHeader(static_cast<const uint8_t*>(input), inputLength, header);
}

bool PackedBlob::IsPlausibleSize(uint32_t codecId, uint32_t packedSize, uint32_t unpackedSize) {
  if (packedSize == 0 || unpackedSize == 0 || unpackedSize > kMaxUnpackedSize) return false;
  switch (static_cast<PackedCodec>(codecId)) {
    case PackedCodec::kShoco:
      return unpackedSize <= kShocoMaxRatio * packedSize;
    case PackedCodec::kLz4:
    case PackedCodec::kLz4Hc:
      return unpackedSize <= kLz4MaxRatio * packedSize;
    case PackedCodec::kMiniz:
      return unpackedSize <= kDeflateMaxRatio * packedSize + kDeflateSlack;
    case PackedCodec::kLzip:
    case PackedCodec::kLzma:
    case PackedCodec::kZpaq:
      return true;
  }
  return false;
}

bool PackedBlob::Decode(uint32_t codecId, const void* payload, uint32_t packedSize, void* output,
                        uint32_t* unpackedSize) {
  if (unpackedSize == nullptr) return false;
  if (payload == nullptr || output == nullptr || !IsCodec(codecId) ||
      !IsPlausibleSize(codecId, packedSize, *unpackedSize) ||
      !kDecoders[codecId](payload, packedSize, output, *unpackedSize)) {
    *unpackedSize = 0;
    return false;
  }
  return true;
}

bool PackedBlob::Unpack(ByteBuffer& output, const void* input, size_t inputLength) {
  if (LiesInOutput(output, input, inputLength)) {
    // The output's own bytes are being unpacked: work from a copy, since decoding overwrites them.
    ByteBuffer copy;
    if (inputLength > UINT32_MAX || !copy.Append(input, static_cast<uint32_t>(inputLength))) {
      output.Resize(0);
      return false;
    }
    return Unpack(output, copy.GetData(), copy.GetLength());
  }

  PackedBlobHeader header;
  if (!ParseHeader(static_cast<const uint8_t*>(input), inputLength, &header) || !IsCodec(header.codecId) ||
      !IsPlausibleSize(header.codecId, header.packedSize, header.unpackedSize)) {
    CopyThrough(output, input, inputLength);
    return false;
  }
  const uint8_t* payload = static_cast<const uint8_t*>(input) + header.payloadOffset;
  const uint32_t unpackedSize = header.unpackedSize;
  const auto codec = static_cast<PackedCodec>(header.codecId);
  if (codec == PackedCodec::kLzma || codec == PackedCodec::kLzip) {
    if (UnpackLzmaFamily(codec == PackedCodec::kLzip, payload, header.packedSize, unpackedSize, output)) return true;
  } else if (TakeOutputBlock(output, unpackedSize) &&
             kDecoders[header.codecId](payload, header.packedSize, output.GetData(), unpackedSize)) {
    // The checks Decode makes were made above: the codec is known, the sizes plausible (so not
    // zero, and the output holds a block of unpackedSize bytes) and the payload lies in input.
    // The decoders write every byte they report, so the output needs no zero-filling first. A
    // ZPAQ output block is taken whole but untouched: the system commits its pages as they are
    // written.
    return true;
  }
  // A failed decode may have grown the output far beyond the copy: give that memory back.
  output.FreeData();
  CopyThrough(output, input, inputLength);
  return false;
}

const char* PackedBlob::GetCodecName(uint32_t codecId) {
  return IsCodec(codecId) ? kCodecNames[codecId].name : nullptr;
}

const char* PackedBlob::GetCodecShortName(uint32_t codecId) {
  return IsCodec(codecId) ? kCodecNames[codecId].shortName : nullptr;
}

}  // namespace kovo
