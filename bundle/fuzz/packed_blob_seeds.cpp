// Seeds of the packed-blob fuzz target: sample text in a blob of every codec, made with the codecs'
// own encoders (the shoco and ZPAQ payloads are the test vectors).

#include <lz4.h>
#include <lz4hc.h>
#include <lzma.h>
#include <zlib.h>

#include <fstream>
#include <iterator>

#include "bundle/packed_blob.h"
#include "bundle/tests/blob_writer.h"
#include "cmake/fuzz_seeds.h"

namespace kovo::fuzz {
namespace {

using blobtest::Bytes;
using blobtest::MakeBlob;

// A file that cannot be opened gives empty bytes and no error. WriteSeeds notices: an empty
// payload, or a declared size of 0, makes the seed fail there.
Bytes ReadSourceFile(const std::string& name) {
  std::ifstream file(std::string(KOVO_SOURCE_DIR) + "/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Both ways give the same LZ4 block format and differ only in how hard the encoder searches, so
// one decoder reads both.
Bytes Lz4(const Bytes& text, bool high) {
  Bytes packed(static_cast<size_t>(LZ4_compressBound(static_cast<int>(text.size()))));
  const char* source = reinterpret_cast<const char*>(text.data());
  char* target = reinterpret_cast<char*>(packed.data());
  const int size = high ? LZ4_compress_HC(source, target, static_cast<int>(text.size()), static_cast<int>(packed.size()), 9)
                        : LZ4_compress_default(source, target, static_cast<int>(text.size()), static_cast<int>(packed.size()));
  // LZ4 answers 0 when it fails, which becomes an empty result, the sign of failure for the
  // encoders here.
  packed.resize(size > 0 ? static_cast<size_t>(size) : 0);
  return packed;
}

Bytes RawDeflate(const Bytes& text) {
  Bytes packed(text.size() + 64);
  z_stream stream{};
  // Negative window bits give a bare deflate stream without zlib header or trailer, the form the
  // unpacker's inflate is set up for.
  if (deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  stream.next_in = const_cast<Bytef*>(text.data());
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = packed.data();
  stream.avail_out = static_cast<uInt>(packed.size());
  // One call has to finish the stream. If the output did not fit in the text's size plus 64 bytes,
  // the status would not be Z_STREAM_END and the result would be empty.
  const bool done = deflate(&stream, Z_FINISH) == Z_STREAM_END;
  packed.resize(done ? stream.total_out : 0);
  deflateEnd(&stream);
  return packed;
}

// Runs an encoder the caller has already started, in one call, and ends it whether or not it
// succeeded, so the caller must not use the stream again without a new start. Empty on failure.
Bytes RunLzma(lzma_stream& stream, const Bytes& text) {
  Bytes packed(text.size() + 256);
  stream.next_in = text.data();
  stream.avail_in = text.size();
  stream.next_out = packed.data();
  stream.avail_out = packed.size();
  const bool done = lzma_code(&stream, LZMA_FINISH) == LZMA_STREAM_END;
  packed.resize(done ? stream.total_out : 0);
  lzma_end(&stream);
  return packed;
}

lzma_options_lzma SmallDictionary() {
  lzma_options_lzma options;
  lzma_lzma_preset(&options, 6);
  // 2^16 bytes, far more than the 600-byte sample needs. Lzip writes the exponent 16 into its
  // header by hand, so the two must change together.
  options.dict_size = 1u << 16;
  return options;
}

// The LZMA container: properties, dictionary size and the 64-bit size (unknown, or the real one).
Bytes LzmaAlone(const Bytes& text, bool sizeKnown) {
  lzma_stream stream = LZMA_STREAM_INIT;
  lzma_options_lzma options = SmallDictionary();
  if (lzma_alone_encoder(&stream, &options) != LZMA_OK) return {};
  Bytes packed = RunLzma(stream, text);
  // The header is 13 bytes: one of properties, four of dictionary size, then the size at offset 5.
  // A failed encode is empty and is left alone.
  if (sizeKnown && packed.size() >= 13) {
    // Lowest byte first: 600 is 0x258, so byte 5 becomes 0x58, byte 6 becomes 0x02 and the other
    // six become 0.
    for (int i = 0; i < 8; ++i) packed[5 + i] = static_cast<uint8_t>(static_cast<uint64_t>(text.size()) >> (8 * i));
  }
  return packed;
}

// One lzip member: "LZIP", version 1, the coded dictionary size, a raw LZMA stream with its end
// marker, then the CRC-32, the data size and the member size.
Bytes Lzip(const Bytes& text) {
  lzma_options_lzma options = SmallDictionary();
  // The lzip format fixes these three values and has no header field for them, so a decoder
  // assumes them.
  options.lc = 3, options.lp = 0, options.pb = 2;
  // The raw encoder writes no header of its own; the entry with LZMA_VLI_UNKNOWN ends the filter
  // list.
  lzma_filter filters[] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_stream stream = LZMA_STREAM_INIT;
  if (lzma_raw_encoder(&stream, filters) != LZMA_OK) return {};
  const Bytes body = RunLzma(stream, text);
  if (body.empty()) return {};
  Bytes member = {'L', 'Z', 'I', 'P', 1, 16};  // 2^16 bytes of dictionary
  member.insert(member.end(), body.begin(), body.end());
  const auto append = [&member](uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) member.push_back(static_cast<uint8_t>(value >> (8 * i)));
  };
  append(crc32(crc32(0L, Z_NULL, 0), text.data(), static_cast<uInt>(text.size())), 4);
  append(text.size(), 8);
  // The member size counts this field as well, hence the 8. With a body of 400 bytes, member holds
  // 6 + 400 + 4 + 8 = 418 bytes here and the field says 426.
  append(member.size() + 8, 8);
  return member;
}

}  // namespace

// Packs the sample with each encoder, wraps each payload in a blob and writes it only if
// PackedBlob unpacks it. A seed that fails is reported by name and the rest are still written.
void WriteSeeds(SeedFolder& folder) {
  const Bytes text = blobtest::SampleText(600);
  const uint32_t size = static_cast<uint32_t>(text.size());
  const struct {
    const char* name;
    uint32_t codec;
    uint32_t unpackedSize;
    Bytes payload;
  } seeds[] = {
      {"lz4", static_cast<uint32_t>(PackedCodec::kLz4), size, Lz4(text, false)},
      {"lz4hc", static_cast<uint32_t>(PackedCodec::kLz4Hc), size, Lz4(text, true)},
      {"deflate", static_cast<uint32_t>(PackedCodec::kMiniz), size, RawDeflate(text)},
      {"lzma", static_cast<uint32_t>(PackedCodec::kLzma), size, LzmaAlone(text, false)},
      {"lzma-sized", static_cast<uint32_t>(PackedCodec::kLzma), size, LzmaAlone(text, true)},
      {"lzip", static_cast<uint32_t>(PackedCodec::kLzip), size, Lzip(text)},
      {"shoco", static_cast<uint32_t>(PackedCodec::kShoco),
       static_cast<uint32_t>(ReadSourceFile("tests/shoco/plain-3.txt").size()),
       ReadSourceFile("tests/shoco/packed-3.shoco")},
      {"zpaq", static_cast<uint32_t>(PackedCodec::kZpaq),
       static_cast<uint32_t>(ReadSourceFile("tests/zpaq/input-1.bin").size()),
       ReadSourceFile("tests/zpaq/input-1.lz1.zpaq")},
  };
  for (const auto& seed : seeds) {
    const Bytes blob = MakeBlob(seed.codec, seed.unpackedSize, seed.payload);
    ByteBuffer check;
    // A seed that does not unpack would only test the refusal path.
    if (seed.payload.empty() || !PackedBlob::Unpack(check, blob.data(), blob.size())) {
      folder.Fail(seed.name);
      continue;
    }
    folder.Write(std::string(seed.name) + ".blob", blob);
  }
  // The sample text as it is, without a blob header and without the check above.
  folder.Write("not-a-blob.txt", text);
}

}  // namespace kovo::fuzz
