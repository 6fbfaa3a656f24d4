#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bundle/zpaq/tests/zpaq_test_encoder.h"
#include "bundle/zpaq/tests/zpaq_test_support.h"
#include "bundle/zpaq/zpaq_decoder.h"

namespace kovo::zpaq {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::MakeHeader;
using testing::PcompPrefix;
using testing::StreamWriter;

Bytes ToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

struct Decoded {
  bool ok = false;
  Bytes output;
};

Decoded Decode(const Bytes& stream, size_t capacity = 1 << 16, const Limits& limits = Limits{}) {
  Decoded result;
  result.output.resize(capacity);
  size_t written = 0;
  result.ok = Decompress(stream.data(), stream.size(), result.output.data(), capacity, &written, limits);
  result.output.resize(written);
  return result;
}

// HCOMP: H[1] = the last byte, H[0] = a rolling hash of all bytes.
const Bytes kHashProgram = {95, 1, 112, 95, 0, 60, 56, 0};
// PCOMP: copies each byte and writes a newline at the end of every segment (input FFFFFFFF).
const Bytes kNewlineProgram = {239, 255, 39, 2, 57, 56, 71, 10, 57, 56, 0};

// A model of the components the archiver never writes (CONST, AVG) mixed with the others.
Bytes MixedModelHeader(int level = 1, int ph = 0, int pm = 0) {
  const Bytes components = {
      1, 200,                // 0: CONST
      2, 8, 255,             // 1: CM
      5, 0, 1, 64,           // 2: AVG of 0 and 1
      3, 6,                  // 3: ICM
      6, 4, 2, 3, 16, 255,   // 4: MIX2 of 2 and 3
      9, 6, 4, 32, 255,      // 5: SSE of 4
      8, 6, 5,               // 6: ISSE of 5
      4, 8, 10,              // 7: MATCH
      7, 3, 0, 8, 20, 255,   // 8: MIX of 0..7
      5, 8, 6, 128,          // 9: AVG of 8 and 6
  };
  return MakeHeader(level, 1, 8, ph, pm, 10, components, kHashProgram);
}

TEST(ZpaqStream, EncoderReproducesTheArchiver) {
  // Re-encoding an input with a vector's own header must give the vector byte for byte; this is
  // what makes the synthesized streams below trustworthy.
  const std::string folder = std::string(KOVO_TEST_SOURCE_DIR) + "/vectors/";
  for (const char* method : {"cm4", "cm5", "m1"}) {
    Bytes archive = testing::ReadFileBytes(folder + "input-2." + method + ".zpaq");
    Bytes input = testing::ReadFileBytes(folder + "input-2.bin");
    ASSERT_GT(archive.size(), 20u);
    size_t hsize = archive[18] | archive[19] << 8;
    Bytes header(archive.begin() + 16, archive.begin() + 20 + hsize);
    StreamWriter writer;
    ASSERT_TRUE(writer.BeginBlock(header));
    writer.Segment(Concat({{0}, input}), input, true, "input-2.bin", "4224 20200101000000 u33188");
    writer.EndBlock();
    EXPECT_EQ(writer.bytes, archive) << method;
  }
}

TEST(ZpaqStream, SegmentsOfOneBlockShareTheModel) {
  const Bytes parts[] = {ToBytes("the rain in the valley falls mostly on the hills. "), ToBytes(""),
                         ToBytes("the rain in the valley falls mostly on the hills again."), Bytes(300, 'z')};
  StreamWriter writer;
  ASSERT_TRUE(writer.BeginBlock(MixedModelHeader()));
  writer.Segment(Concat({{0}, parts[0]}), parts[0]);
  for (size_t i = 1; i < std::size(parts); ++i) writer.Segment(parts[i], parts[i], i != 2);
  writer.EndBlock();

  Decoded result = Decode(writer.bytes);
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(result.output, Concat({parts[0], parts[1], parts[2], parts[3]}));
}

TEST(ZpaqStream, PostProcessorRunsAtTheEndOfEverySegment) {
  struct Case {
    const char* name;
    Bytes header;
  };
  const Case cases[] = {
      {"stored", MakeHeader(2, 0, 0, 0, 0, 0, {}, {56, 0})},
      {"modeled", MixedModelHeader(1, 0, 0)},
  };
  for (const Case& item : cases) {
    StreamWriter writer;
    ASSERT_TRUE(writer.BeginBlock(item.header)) << item.name;
    writer.Segment(Concat({PcompPrefix(kNewlineProgram), ToBytes("abc")}), ToBytes("abc\n"));
    writer.Segment({}, ToBytes("\n"));
    writer.Segment(ToBytes("de"), ToBytes("de\n"));
    writer.EndBlock();
    Decoded result = Decode(writer.bytes);
    EXPECT_TRUE(result.ok) << item.name;
    EXPECT_EQ(result.output, ToBytes("abc\n\nde\n")) << item.name;
  }
}

TEST(ZpaqStream, BlockFraming) {
  auto block = [](const std::string& text, bool fullTag) {
    StreamWriter writer;
    writer.BeginBlock(MakeHeader(2, 0, 0, 0, 0, 0, {}, {56, 0}), fullTag);
    writer.Segment(Concat({{0}, ToBytes(text)}), ToBytes(text));
    writer.EndBlock();
    return writer.bytes;
  };
  const Bytes junk = ToBytes("junk zPQ junk");
  struct Case {
    const char* name;
    Bytes stream;
    bool ok;
    std::string output;
  };
  const Case cases[] = {
      {"empty stream", {}, true, ""},
      {"a short tag starts the stream", block("one", false), true, "one"},
      {"a short tag right after a block", Concat({block("one", true), block("two", false)}), true, "onetwo"},
      {"junk before a full tag is skipped", Concat({junk, block("one", true)}), true, "one"},
      {"junk between blocks is skipped", Concat({block("one", true), junk, block("two", true)}), true, "onetwo"},
      {"a short tag after junk is not a block", Concat({junk, block("one", false)}), false, ""},
      {"trailing junk with no block", Concat({block("one", true), junk}), false, "one"},
      {"no block at all", junk, false, ""},
  };
  for (const Case& item : cases) {
    Decoded result = Decode(item.stream);
    EXPECT_EQ(result.ok, item.ok) << item.name;
    EXPECT_EQ(result.output, ToBytes(item.output)) << item.name;
  }
}

// A valid one-block stored stream with the given header, post-processor prefix and output.
Bytes StoredStream(const Bytes& header, const Bytes& decoded, const Bytes& output) {
  StreamWriter writer;
  writer.BeginBlock(header);
  writer.Segment(decoded, output);
  writer.EndBlock();
  return writer.bytes;
}

Bytes WithByte(Bytes stream, size_t position, uint8_t value) {
  stream.at(position) = value;
  return stream;
}

TEST(ZpaqStream, BadHeadersAreRefused) {
  const Bytes stored = MakeHeader(2, 0, 0, 0, 0, 0, {}, {56, 0});
  auto modeled = [](const Bytes& components, int count, const Bytes& hcomp = {56, 0}) {
    return MakeHeader(1, 0, 0, 0, 0, count, components, hcomp);
  };
  struct Case {
    const char* name;
    Bytes header;
  };
  const Case cases[] = {
      {"level 0", MakeHeader(0, 0, 0, 0, 0, 0, {}, {56, 0})},
      {"level 3", MakeHeader(3, 0, 0, 0, 0, 1, {1, 0}, {56, 0})},
      {"level 1 without components", MakeHeader(1, 0, 0, 0, 0, 0, {}, {56, 0})},
      {"component type 0", modeled({0, 0}, 1)},
      {"component type 10", modeled({10, 0}, 1)},
      {"AVG of itself", modeled({5, 0, 0, 64}, 1)},
      {"MIX2 of a later component", modeled({1, 0, 6, 4, 0, 1, 16, 255}, 2)},
      {"MIX of no inputs", modeled({1, 0, 7, 4, 0, 0, 16, 255}, 2)},
      {"MIX of too many inputs", modeled({1, 0, 7, 4, 0, 2, 16, 255}, 2)},
      {"ISSE of itself", modeled({8, 4, 0}, 1)},
      {"SSE start above 4 * limit", modeled({1, 0, 9, 4, 0, 41, 10}, 2)},
      {"descriptor past the header", MakeHeader(1, 0, 0, 0, 0, 2, {2, 4}, {})},
      {"HCOMP not ending in 00", modeled({1, 0}, 1, {56, 56})},
      {"CM of 2^32 entries", modeled({2, 32, 255}, 1)},
      {"sizebits beyond 32", modeled({3, 33}, 1)},
      {"MATCH buffer beyond the limit", modeled({4, 0, 31}, 1)},
      {"HCOMP memory beyond the limit", MakeHeader(1, 0, 40, 0, 0, 1, {1, 0}, {56, 0})},
      {"PCOMP hash beyond the limit", MakeHeader(2, 0, 0, 30, 0, 0, {}, {56, 0})},
  };
  for (const Case& item : cases) {
    Decoded result = Decode(StoredStream(item.header, {0, 'x'}, ToBytes("x")));
    EXPECT_FALSE(result.ok) << item.name;
  }

  Bytes good = StoredStream(stored, {0, 'x'}, ToBytes("x"));
  EXPECT_TRUE(Decode(good).ok);
  EXPECT_FALSE(Decode(WithByte(good, 17, 2)).ok) << "type byte not 1";
  // After the tag (16), level, type and hsize (4), sizes and n (5): COMP terminator.
  EXPECT_FALSE(Decode(WithByte(good, 25, 1)).ok) << "COMP terminator not 00";
}

TEST(ZpaqStream, MemoryLimitIsConfigurable) {
  const std::string folder = std::string(KOVO_TEST_SOURCE_DIR) + "/vectors/";
  Bytes archive = testing::ReadFileBytes(folder + "input-1.cm4.zpaq");
  Limits tight;
  tight.maxBlockMemory = 1 << 20;
  EXPECT_FALSE(Decode(archive, 1000, tight).ok);
  EXPECT_TRUE(Decode(archive, 1000).ok);
}

TEST(ZpaqStream, BadSegmentsAreRefused) {
  const Bytes stored = MakeHeader(2, 0, 0, 0, 0, 0, {}, {56, 0});
  Bytes good = StoredStream(stored, {0, 'x'}, ToBytes("x"));
  const size_t segment = 16 + 4 + 8;  // tag, fixed fields, hsize bytes
  ASSERT_EQ(good[segment], 1);
  // Layout from there: 01, name 00, comment 00, reserved 00, chunk 00000002 00 'x', 00000000, FD.
  const size_t reserved = segment + 3;
  const size_t marker = segment + 4 + 4 + 2 + 4;
  ASSERT_EQ(good[marker], 0xFD);
  struct Case {
    const char* name;
    Bytes stream;
  };
  const Case cases[] = {
      {"segment byte neither 01 nor FF", WithByte(good, segment, 2)},
      {"reserved byte not 00", WithByte(good, reserved, 1)},
      {"end marker neither FD nor FE", WithByte(good, marker, 0xFC)},
      {"checksum mismatch", WithByte(good, marker + 1, good[marker + 1] ^ 1)},
      {"chunk longer than the input", WithByte(good, reserved + 1, 0x10)},
      {"post-processor type 2", StoredStream(stored, {2, 'x'}, ToBytes("x"))},
      {"post-processor program of size 0", StoredStream(stored, {1, 0, 0}, {})},
      {"segment ends inside the program", StoredStream(stored, {1, 5, 0, 56}, {})},
      {"segment ends before the type byte", StoredStream(stored, {}, {})},
      {"bad PCOMP opcode", StoredStream(stored, Concat({PcompPrefix({5, 0}), {'x'}}), {})},
      {"PCOMP loops forever", StoredStream(stored, Concat({PcompPrefix({63, 254, 0}), {'x'}}), {})},
  };
  for (const Case& item : cases) EXPECT_FALSE(Decode(item.stream).ok) << item.name;

  // Without a checksum the same damage to the data goes unnoticed, as the format intends.
  StreamWriter writer;
  writer.BeginBlock(stored);
  writer.Segment({0, 'x'}, {}, false);
  writer.EndBlock();
  EXPECT_TRUE(Decode(writer.bytes).ok);
}

TEST(ZpaqStream, FailingContextProgramsAreErrors) {
  struct Case {
    const char* name;
    Bytes hcomp;
  };
  const Case cases[] = {
      {"undefined opcode", {5, 56, 0}},
      {"jump out of the program", {63, 100, 0}},
      {"endless loop", {63, 254, 0}},
  };
  for (const Case& item : cases) {
    Bytes stream = StoredStream(MakeHeader(1, 0, 0, 0, 0, 1, {2, 4, 255}, item.hcomp), {0, 'x', 'y'}, ToBytes("xy"));
    EXPECT_FALSE(Decode(stream).ok) << item.name;
  }
}

TEST(ZpaqStream, ArgumentEdgeCases) {
  size_t written = 99;
  EXPECT_TRUE(Decompress(nullptr, 0, nullptr, 0, &written));
  EXPECT_EQ(written, 0u);
  EXPECT_FALSE(Decompress(nullptr, 10, nullptr, 0, &written));

  Bytes stream = StoredStream(MakeHeader(2, 0, 0, 0, 0, 0, {}, {56, 0}), {0, 'x'}, ToBytes("x"));
  EXPECT_FALSE(Decompress(stream.data(), stream.size(), nullptr, 10, &written)) << "no output buffer";
  uint8_t out = 0;
  EXPECT_TRUE(Decompress(stream.data(), stream.size(), &out, 1, nullptr));
  EXPECT_EQ(out, 'x');
}

// A post-processor that never halts and spends just under one byte's earning (15,078 steps)
// before each OUT: were every output byte to earn its steps without end, it would run until the
// output buffer is full, however short the stream.
//   0 OUT; D=15; 3: C=250; 5: C--; A=C; A==0; JF 5; D--; A=D; A==0; JF 3; JMP 0
const Bytes kEndlessOutput = {57, 95, 15, 87, 250, 18, 66, 223, 0, 47, 250, 26, 67, 223, 0, 47, 242, 63, 237, 0};

struct Work {
  bool ok = false;
  size_t written = 0;
  uint64_t steps = 0;
};

Work DecodeCounting(const Bytes& stream, size_t capacity, const Limits& limits) {
  Bytes output(capacity);
  Work work;
  DecodeStats stats;
  work.ok = Decompress(stream.data(), stream.size(), output.data(), capacity, &work.written, limits, &stats);
  work.steps = stats.steps;
  return work;
}

uint64_t Ceiling(const Limits& limits, size_t inputSize) {
  return limits.baseSteps + limits.stepsPerInputByte * inputSize;
}

// The whole decode is bounded by the input's size, not by the output: the endless program fails
// once the stream's steps are spent, long before the buffer is full.
void ExpectEndlessOutputFailsWithinTheBound(const Limits& limits, size_t capacity) {
  const Bytes stored = MakeHeader(2, 0, 0, 0, 0, 0, {}, {56, 0});
  const Bytes stream = StoredStream(stored, Concat({PcompPrefix(kEndlessOutput), {'x'}}), {});
  const Work work = DecodeCounting(stream, capacity, limits);
  EXPECT_FALSE(work.ok);
  EXPECT_LE(work.steps, Ceiling(limits, stream.size()));
  EXPECT_GE(work.steps, Ceiling(limits, stream.size()) - 20000) << "it ran to the bound";
  EXPECT_LT(work.written, capacity / 16) << "stopped by its steps, not by the full buffer";
}

TEST(ZpaqStream, EndlessOutputFailsWithinTheInputBound) {
  Limits tight;
  tight.baseSteps = uint64_t{1} << 20;
  tight.stepsPerInputByte = uint64_t{1} << 10;
  ExpectEndlessOutputFailsWithinTheBound(tight, 4096);
}

TEST(ZpaqStream, EndlessOutputFailsWithinTheDefaultBound) {
  ExpectEndlessOutputFailsWithinTheBound(Limits{}, size_t{16} << 20);
}

// The model's work per decoded bit is paid from the budget: a stream of many components and
// easily predicted bytes cannot decode without end for free.
TEST(ZpaqStream, ModelWorkIsCounted) {
  const Bytes decoded(20000, 'a');
  StreamWriter writer;
  ASSERT_TRUE(writer.BeginBlock(MixedModelHeader()));
  writer.Segment(Concat({{0}, decoded}), decoded);
  writer.EndBlock();
  const Work work = DecodeCounting(writer.bytes, decoded.size(), Limits{});
  ASSERT_TRUE(work.ok);
  EXPECT_GE(work.steps, 8u * 10u * (decoded.size() + 1)) << "ten components, eight bits per byte";

  Limits tight;
  tight.baseSteps = 8 * 10 * 1000;
  tight.stepsPerInputByte = 0;
  EXPECT_FALSE(DecodeCounting(writer.bytes, decoded.size(), tight).ok);
}

}  // namespace
}  // namespace kovo::zpaq
