// PackedBlob::Unpack against the raw codec decoding the same payload into a fresh uninitialised
// block, paired (see bench/common/paired.h), for every codec there is an encoder or a vector for:
// LZ4, LZ4HC, deflate, LZMA and lzip on 4 MiB of word text, ZPAQ and shoco on the test vectors,
// and shoco on a few KiB of English text packed by the encoder below (what shoco is used for).

#include <lz4.h>
#include <lz4hc.h>
#include <lzma.h>
#include <stdlib.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/common/paired.h"
#include "bench/common/word_text.h"
#include "bundle/packed_blob.h"
#include "bundle/shoco.h"
#include "bundle/shoco_model.h"
#include "bundle/zpaq/zpaq_decoder.h"
#include "engine/core/byte_buffer.h"

namespace {

using Bytes = std::vector<uint8_t>;
using kovo::bench::RunPaired;
using kovo::bench::Timed;

enum Codec : uint32_t { kShoco = 1, kLz4 = 2, kDeflate = 3, kLzip = 4, kLzma = 5, kZpaq = 6, kLz4Hc = 7 };
// Not a codec id: shoco on the encoded English text instead of the 43-byte test vector.
constexpr uint32_t kShocoText = 0x100 | kShoco;
constexpr size_t kShocoTextSize = 4096;

constexpr size_t kPlainSize = 4u << 20;

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes MakePlain() { return kovo::bench::MakeWordText(kPlainSize); }

// English sentences, the kind of short text shoco's default model is made for.
Bytes MakeEnglish(size_t size) {
  static const char* const kWords[] = {"the", "quick", "brown", "fox", "jumps", "over", "lazy", "dog", "and",
                                       "race", "driver", "takes", "corner", "at", "night", "with", "police",
                                       "behind", "her", "street", "is", "wet", "lights", "of", "city", "shine"};
  Bytes text;
  uint32_t state = 88172645u;
  while (text.size() < size) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    const char* word = kWords[state % (sizeof(kWords) / sizeof(kWords[0]))];
    text.insert(text.end(), word, word + std::strlen(word));
    text.push_back(state % 11 == 0 ? '.' : ' ');
  }
  text.resize(size);
  return text;
}

// A greedy shoco encoder over the decoder's model: at each byte the longest pack whose ids all fit
// its masks, else the byte as a literal (escaped when it could be read as a pack header).
Bytes ShocoEncode(const Bytes& plain) {
  namespace model = kovo::shoco::model;
  auto chrId = [](uint8_t c) {
    for (int id = 0; id < static_cast<int>(sizeof(model::kChrsByChrId)); ++id) {
      if (model::kChrsByChrId[id] == c) return id;
    }
    return -1;
  };
  auto successorId = [](uint8_t previous, uint8_t next) {
    if (previous < model::kMinChr || previous - model::kMinChr >= model::kSuccessorRows) return -1;
    for (int id = 0; id < model::kSuccessorsPerRow; ++id) {
      if (model::kChrsByChrAndSuccessorId[previous - model::kMinChr][id] == next) return id;
    }
    return -1;
  };
  Bytes packed;
  for (size_t i = 0; i < plain.size();) {
    int ids[8];
    size_t known = 0;
    if ((ids[0] = chrId(plain[i])) >= 0) {
      for (known = 1; known < 8 && i + known < plain.size(); ++known) {
        if ((ids[known] = successorId(plain[i + known - 1], plain[i + known])) < 0) break;
      }
    }
    int chosen = -1;
    for (int p = model::kPackCount - 1; p >= 0 && chosen < 0; --p) {
      const model::Pack& pack = model::kPacks[p];
      if (pack.bytesUnpacked > known) continue;
      bool fits = true;
      for (uint32_t k = 0; k < pack.bytesUnpacked; ++k) fits = fits && static_cast<uint32_t>(ids[k]) <= pack.masks[k];
      if (fits) chosen = p;
    }
    if (chosen < 0) {
      if (plain[i] == 0 || plain[i] > 0x7F) packed.push_back(0);
      packed.push_back(plain[i++]);
      continue;
    }
    const model::Pack& pack = model::kPacks[chosen];
    uint32_t word = pack.word;
    for (uint32_t k = 0; k < pack.bytesUnpacked; ++k) word |= static_cast<uint32_t>(ids[k]) << pack.offsets[k];
    for (uint32_t k = 0; k < pack.bytesPacked; ++k) packed.push_back(static_cast<uint8_t>(word >> (24 - 8 * k)));
    i += pack.bytesUnpacked;
  }
  return packed;
}

struct Sample {
  Bytes payload;
  size_t plainSize = 0;
};

Sample MakeSample(uint32_t codec) {
  Sample sample;
  if (codec == kShocoText) {
    const Bytes plain = MakeEnglish(kShocoTextSize);
    sample.payload = ShocoEncode(plain);
    Bytes decoded(plain.size());
    size_t written = 0;
    if (!kovo::shoco::Decompress(sample.payload.data(), sample.payload.size(), decoded.data(), decoded.size(),
                                 &written) ||
        decoded != plain) {
      sample.payload.clear();  // the encoder is wrong: the run reports the failed decode
    }
    sample.plainSize = plain.size();
    return sample;
  }
  if (codec == kZpaq || codec == kShoco) {
    sample.payload = ReadFile(codec == kZpaq ? KOVO_SOURCE_DIR "/bundle/zpaq/tests/vectors/all.m1.zpaq"
                                             : KOVO_SOURCE_DIR "/bundle/tests/shoco/packed-3.shoco");
    Bytes plain(1u << 20);
    size_t written = 0;
    if (codec == kZpaq) {
      kovo::zpaq::Decompress(sample.payload.data(), sample.payload.size(), plain.data(), plain.size(), &written);
    } else {
      kovo::shoco::Decompress(sample.payload.data(), sample.payload.size(), plain.data(), plain.size(), &written);
    }
    sample.plainSize = written;
    return sample;
  }
  const Bytes plain = MakePlain();
  sample.plainSize = plain.size();
  Bytes& out = sample.payload;
  if (codec == kLz4 || codec == kLz4Hc) {
    out.resize(static_cast<size_t>(LZ4_compressBound(static_cast<int>(plain.size()))));
    const int size =
        codec == kLz4Hc
            ? LZ4_compress_HC(reinterpret_cast<const char*>(plain.data()), reinterpret_cast<char*>(out.data()),
                              static_cast<int>(plain.size()), static_cast<int>(out.size()), LZ4HC_CLEVEL_DEFAULT)
            : LZ4_compress_default(reinterpret_cast<const char*>(plain.data()), reinterpret_cast<char*>(out.data()),
                                   static_cast<int>(plain.size()), static_cast<int>(out.size()));
    out.resize(static_cast<size_t>(size));
  } else if (codec == kDeflate) {
    z_stream stream{};
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    out.resize(deflateBound(&stream, static_cast<uLong>(plain.size())));
    stream.next_in = const_cast<Bytef*>(plain.data());
    stream.avail_in = static_cast<uInt>(plain.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
  } else if (codec == kLzma) {
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 6);
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_alone_encoder(&stream, &options) != LZMA_OK) return sample;
    out.resize(plain.size() + plain.size() / 2 + 4096);
    stream.next_in = plain.data();
    stream.avail_in = plain.size();
    stream.next_out = out.data();
    stream.avail_out = out.size();
    while (lzma_code(&stream, LZMA_FINISH) == LZMA_OK) {
    }
    out.resize(stream.total_out);
    lzma_end(&stream);
  } else if (codec == kLzip) {
    char pattern[] = "/tmp/kovo-blob-bench-XXXXXX";
    const std::string folder = mkdtemp(pattern);
    std::ofstream(folder + "/in", std::ios::binary).write(reinterpret_cast<const char*>(plain.data()),
                                                         static_cast<std::streamsize>(plain.size()));
    std::system(("lzip -q -c '" + folder + "/in' > '" + folder + "/out'").c_str());
    out = ReadFile(folder + "/out");
    std::filesystem::remove_all(folder);
  }
  return sample;
}

Bytes MakeBlob(uint32_t codec, const Sample& sample) {
  Bytes blob = {0x00, static_cast<uint8_t>(0x70 + (codec & 0xFF))};
  for (uint64_t value : {uint64_t{sample.plainSize}, uint64_t{sample.payload.size()}}) {
    while (value >= 0x80) {
      blob.push_back(static_cast<uint8_t>(value | 0x80));
      value >>= 7;
    }
    blob.push_back(static_cast<uint8_t>(value));
  }
  blob.insert(blob.end(), sample.payload.begin(), sample.payload.end());
  return blob;
}

bool RawDecode(uint32_t codec, const Bytes& payload, uint8_t* output, size_t plainSize) {
  codec &= 0xFF;
  switch (codec) {
    case kLz4:
    case kLz4Hc:
      return LZ4_decompress_safe(reinterpret_cast<const char*>(payload.data()), reinterpret_cast<char*>(output),
                                 static_cast<int>(payload.size()), static_cast<int>(plainSize)) ==
             static_cast<int>(plainSize);
    case kDeflate: {
      z_stream stream{};
      inflateInit2(&stream, -MAX_WBITS);
      stream.next_in = const_cast<Bytef*>(payload.data());
      stream.avail_in = static_cast<uInt>(payload.size());
      stream.next_out = output;
      stream.avail_out = static_cast<uInt>(plainSize);
      const bool ok = inflate(&stream, Z_FINISH) == Z_STREAM_END;
      inflateEnd(&stream);
      return ok;
    }
    case kLzma:
    case kLzip: {
      lzma_stream stream = LZMA_STREAM_INIT;
      if ((codec == kLzip ? lzma_lzip_decoder(&stream, UINT64_MAX, LZMA_CONCATENATED)
                          : lzma_alone_decoder(&stream, UINT64_MAX)) != LZMA_OK) {
        return false;
      }
      stream.next_in = payload.data();
      stream.avail_in = payload.size();
      stream.next_out = output;
      stream.avail_out = plainSize;
      lzma_ret status;
      do {
        status = lzma_code(&stream, LZMA_FINISH);
      } while (status == LZMA_OK);
      lzma_end(&stream);
      return status == LZMA_STREAM_END;
    }
    case kZpaq: {
      size_t written = 0;
      return kovo::zpaq::Decompress(payload.data(), payload.size(), output, plainSize, &written);
    }
    case kShoco: {
      size_t written = 0;
      return kovo::shoco::Decompress(payload.data(), payload.size(), output, plainSize, &written);
    }
  }
  return false;
}

void BM_UnpackPaired(benchmark::State& state) {
  const uint32_t codec = static_cast<uint32_t>(state.range(0));
  const Sample sample = MakeSample(codec);
  const Bytes blob = MakeBlob(codec, sample);
  // Enough calls per batch for about a millisecond of work.
  const int calls = sample.plainSize >= kPlainSize ? 1 : 200;
  RunPaired(state, calls, Timed([&] {
              kovo::ByteBuffer output;
              if (!kovo::PackedBlob::Unpack(output, blob.data(), blob.size())) state.SkipWithError("unpack failed");
              benchmark::DoNotOptimize(output.GetData());
            }),
            Timed([&] {
              uint8_t* output = static_cast<uint8_t*>(std::malloc(sample.plainSize));
              if (!RawDecode(codec, sample.payload, output, sample.plainSize)) state.SkipWithError("decode failed");
              benchmark::DoNotOptimize(output);
              std::free(output);
            }));
  state.counters["plain_bytes"] = static_cast<double>(sample.plainSize);
}

// What of a small blob's Unpack is not decoding, each against the raw decode of the same payload
// into a fresh block (the ratio is that part's share of the raw path): reading and checking the
// header, which the raw path does not do; taking and giving back the output block through the
// buffer's hooks; and the raw path's own malloc and free of its block. Each side loops by itself
// (no call through a std::function per step), so that the parts are not lost in the harness.
enum OverheadPart : int64_t { kHeaderPart = 0, kBufferBlockPart = 1, kMallocBlockPart = 2 };

void BM_UnpackOverheadOfSmallShoco(benchmark::State& state) {
  const auto part = static_cast<OverheadPart>(state.range(0));
  const Sample sample = MakeSample(kShoco);
  const Bytes blob = MakeBlob(kShoco, sample);
  const uint32_t plainSize = static_cast<uint32_t>(sample.plainSize);
  auto ours = [&](int calls) {
    const uint64_t start = kovo::bench::ThreadCpuNs();
    for (int i = 0; i < calls; ++i) {
      if (part == kHeaderPart) {
        kovo::PackedBlobHeader parsed;
        const bool ok = kovo::PackedBlob::ReadHeader(blob.data(), blob.size(), &parsed) &&
                        kovo::PackedBlob::IsPlausibleSize(parsed.codecId, parsed.packedSize, parsed.unpackedSize);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(parsed);
      } else if (part == kBufferBlockPart) {
        kovo::ByteBuffer output;
        if (!output.Reserve(plainSize, true) || !output.SetLength(plainSize)) state.SkipWithError("no block");
        benchmark::DoNotOptimize(output.GetData());
      } else {
        void* block = std::malloc(plainSize);
        benchmark::DoNotOptimize(block);
        std::free(block);
      }
    }
    return kovo::bench::ThreadCpuNs() - start;
  };
  auto base = [&](int calls) {
    const uint64_t start = kovo::bench::ThreadCpuNs();
    for (int i = 0; i < calls; ++i) {
      uint8_t* output = static_cast<uint8_t*>(std::malloc(sample.plainSize));
      if (!RawDecode(kShoco, sample.payload, output, sample.plainSize)) state.SkipWithError("decode failed");
      benchmark::DoNotOptimize(output);
      std::free(output);
    }
    return kovo::bench::ThreadCpuNs() - start;
  };
  RunPaired(state, 200, ours, base);
}

BENCHMARK(BM_UnpackPaired)
    ->ArgName("codec")
    ->Arg(kLz4)
    ->Arg(kLz4Hc)
    ->Arg(kDeflate)
    ->Arg(kLzma)
    ->Arg(kLzip)
    ->Arg(kZpaq)
    ->Arg(kShoco)
    ->Arg(kShocoText)
    // A round of a 4 MiB blob is one unpack of some 25-40 ms a side, which other work on the
    // machine slows by a few percent one round and not the next: on a busy machine the rounds'
    // ratios spread by 4-10% (their middle half by +-2.5%), so the median of 61 rounds still moved
    // by +-1.5% from one run to the next (1.02 and 1.04 in two runs of twelve). 241 rounds halve
    // that.
    ->Iterations(241);
BENCHMARK(BM_UnpackOverheadOfSmallShoco)
    ->ArgName("part")
    ->Arg(kHeaderPart)
    ->Arg(kBufferBlockPart)
    ->Arg(kMallocBlockPart)
    ->Iterations(21);

}  // namespace

BENCHMARK_MAIN();
