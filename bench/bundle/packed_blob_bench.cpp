// PackedBlob::Unpack against calling each codec library directly on the same payload: the cost of
// the header, the dispatch and the output buffer on top of the decoder itself.

#include <benchmark/benchmark.h>
#include <lz4.h>
#include <lz4hc.h>
#include <lzma.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/common/word_text.h"
#include "bundle/packed_blob.h"
#include "engine/core/byte_buffer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Times the unpacking of one generated 4 MiB text, packed by four codecs, once through PackedBlob
// and once through the codec library itself. Both benchmarks take the codec id as their argument
// and build the payload before the timed loop, so compression is never measured. The blob
// benchmark also wraps that payload in a header. Both report through the same function, so their
// throughput and ratio figures compare directly.
constexpr size_t kPlainSize = 4u << 20;

// The ids serve both as benchmark arguments and as the low part of the blob's second byte. The two
// LZ4 entries differ only in the compressor, and the raw path decodes both with the same call.
enum Codec : uint32_t { kLz4 = 2, kDeflate = 3, kLzma = 5, kLz4Hc = 7 };

Bytes MakePlain() { return kovo::bench::MakeWordText(kPlainSize); }

// The text is generated on the first call and kept, so payloads, header sizes and reported byte
// counts all refer to the same bytes.
const Bytes& Plain() {
  static const Bytes plain = MakePlain();
  return plain;
}

Bytes CompressLz4(const Bytes& plain, bool high) {
  Bytes out(static_cast<size_t>(LZ4_compressBound(static_cast<int>(plain.size()))));
  int size = high ? LZ4_compress_HC(reinterpret_cast<const char*>(plain.data()), reinterpret_cast<char*>(out.data()),
                                    static_cast<int>(plain.size()), static_cast<int>(out.size()), LZ4HC_CLEVEL_DEFAULT)
                  : LZ4_compress_default(reinterpret_cast<const char*>(plain.data()),
                                         reinterpret_cast<char*>(out.data()), static_cast<int>(plain.size()),
                                         static_cast<int>(out.size()));
  // Both LZ4 compressors return 0 on failure, which leaves an empty payload here.
  out.resize(size > 0 ? static_cast<size_t>(size) : 0);
  return out;
}

Bytes CompressDeflate(const Bytes& plain) {
  z_stream stream = {};
  // Negative window bits select raw deflate, with no zlib header or checksum. The decoder must be
  // opened with the same negative value or it would look for a header.
  deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // The bound depends on the stream's settings, so it is asked for after the init. With that much
  // room a single Z_FINISH call can write everything.
  Bytes out(deflateBound(&stream, static_cast<uLong>(plain.size())));
  stream.next_in = const_cast<Bytef*>(plain.data());
  stream.avail_in = static_cast<uInt>(plain.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

Bytes CompressLzma(const Bytes& plain) {
  lzma_options_lzma options;
  lzma_lzma_preset(&options, 6);
  lzma_stream stream = LZMA_STREAM_INIT;
  if (lzma_alone_encoder(&stream, &options) != LZMA_OK) return {};
  Bytes out(plain.size() + plain.size() / 2 + 4096);
  stream.next_in = plain.data();
  stream.avail_in = plain.size();
  stream.next_out = out.data();
  stream.avail_out = out.size();
  // All input and output space is handed over up front, so the body is empty and any status but
  // LZMA_OK ends the loop.
  while (lzma_code(&stream, LZMA_FINISH) == LZMA_OK) {
  }
  out.resize(stream.total_out);
  lzma_end(&stream);
  return out;
}

Bytes Payload(uint32_t codec) {
  switch (codec) {
    case kLz4: return CompressLz4(Plain(), false);
    case kLz4Hc: return CompressLz4(Plain(), true);
    case kDeflate: return CompressDeflate(Plain());
    case kLzma: return CompressLzma(Plain());
  }
  return {};
}

// Writes a zero byte, 0x70 plus the codec id, the plain and packed sizes, then the payload. Sizes
// go out seven bits at a time, lowest first, with the top bit set on all but the last byte:
// 4194304 becomes 80 80 80 02.
Bytes MakeBlob(uint32_t codec, const Bytes& payload) {
  Bytes blob = {0x00, static_cast<uint8_t>(0x70 + codec)};
  for (uint32_t value : {static_cast<uint32_t>(Plain().size()), static_cast<uint32_t>(payload.size())}) {
    while (value >= 0x80) {
      blob.push_back(static_cast<uint8_t>(value | 0x80));
      value >>= 7;
    }
    blob.push_back(static_cast<uint8_t>(value));
  }
  blob.insert(blob.end(), payload.begin(), payload.end());
  return blob;
}

void Report(benchmark::State& state, size_t payloadSize) {
  // Counts decompressed bytes, so codecs with different ratios stay comparable.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Plain().size()));
  state.counters["ratio"] = static_cast<double>(Plain().size()) / static_cast<double>(payloadSize);
}

void BM_Unpack(benchmark::State& state) {
  uint32_t codec = static_cast<uint32_t>(state.range(0));
  Bytes payload = Payload(codec);
  Bytes blob = MakeBlob(codec, payload);
  for (auto _ : state) {
    // Declared inside the loop so that each iteration pays for obtaining and releasing the output
    // block.
    kovo::ByteBuffer output;
    if (!kovo::PackedBlob::Unpack(output, blob.data(), blob.size())) state.SkipWithError("unpack failed");
    benchmark::DoNotOptimize(output.GetData());
  }
  Report(state, payload.size());
}

// The same decode with the library alone, into a buffer allocated per iteration as Unpack does.
void BM_RawCodec(benchmark::State& state) {
  uint32_t codec = static_cast<uint32_t>(state.range(0));
  Bytes payload = Payload(codec);
  const size_t plainSize = Plain().size();
  for (auto _ : state) {
    Bytes output(plainSize);
    bool ok = false;
    if (codec == kLz4 || codec == kLz4Hc) {
      // The call returns the decoded length or a negative error, so one comparison rejects both
      // failures and short output.
      ok = LZ4_decompress_safe(reinterpret_cast<const char*>(payload.data()), reinterpret_cast<char*>(output.data()),
                               static_cast<int>(payload.size()), static_cast<int>(plainSize)) ==
           static_cast<int>(plainSize);
    } else if (codec == kDeflate) {
      z_stream stream = {};
      inflateInit2(&stream, -MAX_WBITS);
      stream.next_in = payload.data();
      stream.avail_in = static_cast<uInt>(payload.size());
      stream.next_out = output.data();
      stream.avail_out = static_cast<uInt>(plainSize);
      ok = inflate(&stream, Z_FINISH) == Z_STREAM_END;
      inflateEnd(&stream);
    } else if (codec == kLzma) {
      lzma_stream stream = LZMA_STREAM_INIT;
      if (lzma_alone_decoder(&stream, UINT64_MAX) != LZMA_OK) state.SkipWithError("no decoder");
      stream.next_in = payload.data();
      stream.avail_in = payload.size();
      stream.next_out = output.data();
      stream.avail_out = plainSize;
      lzma_ret status;
      do {
        // With LZMA_FINISH a truncated payload ends in an error status once no progress is
        // possible, so the loop cannot spin forever.
        status = lzma_code(&stream, LZMA_FINISH);
      } while (status == LZMA_OK);
      ok = status == LZMA_STREAM_END;
      lzma_end(&stream);
    }
    if (!ok) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(output.data());
  }
  Report(state, payload.size());
}

void Codecs(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgName("codec");
  for (int codec : {kLz4, kLz4Hc, kDeflate, kLzma}) benchmark->Arg(codec);
  benchmark->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_Unpack)->Apply(Codecs);
BENCHMARK(BM_RawCodec)->Apply(Codecs);

BENCHMARK_MAIN();
