// Packed blobs whose payloads the real compression tools made, and damaged variants of them.

#include <gtest/gtest.h>
#include <lzma.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bundle/packed_blob.h"
#include "bundle/tests/blob_test_support.h"
#include "bundle/tests/liblzma_lzip.h"

namespace kovo {
namespace {

using blobtest::Bytes;
using blobtest::MakeBlob;

constexpr size_t kSampleSize = 20000;

struct ToolCase {
  const char* name;
  uint32_t codecId;
  const char* command;  // turns in.txt into out
  Bytes (*extract)(const Bytes& toolOutput);
};

void PrintTo(const ToolCase& toolCase, std::ostream* out) { *out << toolCase.name; }

Bytes Whole(const Bytes& toolOutput) { return toolOutput; }

const ToolCase kToolCases[] = {
    {"lz4", 2, "lz4 -q -f -1 -B4 --no-frame-crc in.txt out", &blobtest::Lz4BlockOfFrame},
    {"lz4hc", 7, "lz4 -q -f -12 -B4 --no-frame-crc in.txt out", &blobtest::Lz4BlockOfFrame},
    {"deflate", 3, "gzip -n -c in.txt > out", &blobtest::DeflateOfGzip},
    {"lzip", 4, "lzip -c in.txt > out", &Whole},
    {"lzma", 5, "xz --format=lzma -c in.txt > out", &Whole},
};

class PackedBlobToolTest : public testing::TestWithParam<ToolCase> {
 protected:
  void SetUp() override {
    plain_ = blobtest::SampleText(kSampleSize);
    ASSERT_FALSE(folder_.Path().empty());
    blobtest::WriteFile(folder_.Path() / "in.txt", plain_);
    ASSERT_TRUE(blobtest::RunIn(folder_.Path(), GetParam().command)) << GetParam().command;
    payload_ = GetParam().extract(blobtest::ReadFile(folder_.Path() / "out"));
    ASSERT_FALSE(payload_.empty());
  }

  Bytes Blob(const Bytes& payload, size_t unpackedSize) const {
    return MakeBlob(GetParam().codecId, static_cast<uint32_t>(unpackedSize), payload);
  }

  // Unpacking must either give exactly the declared size (true) or copy the input through (false).
  static bool UnpackCleanly(const Bytes& blob, size_t unpackedSize) {
    ByteBuffer output;
    bool unpacked = PackedBlob::Unpack(output, blob.data(), blob.size());
    if (unpacked) {
      EXPECT_EQ(output.GetLength(), unpackedSize);
    } else {
      EXPECT_EQ(Bytes(output.GetData(), output.GetData() + output.GetLength()), blob);
    }
    return unpacked;
  }

  blobtest::TempFolder folder_;
  Bytes plain_;
  Bytes payload_;
};

TEST_P(PackedBlobToolTest, UnpacksTheToolsOutput) {
  Bytes blob = Blob(payload_, plain_.size());
  ByteBuffer output;
  ASSERT_TRUE(PackedBlob::Unpack(output, blob.data(), blob.size()));
  EXPECT_EQ(Bytes(output.GetData(), output.GetData() + output.GetLength()), plain_);
}

// A payload that decodes to more or fewer bytes than declared is a failure, not a short success.
TEST_P(PackedBlobToolTest, FailsWhenTheDeclaredSizeIsWrong) {
  for (size_t size : {plain_.size() - 1, plain_.size() + 1, plain_.size() / 2, plain_.size() * 2}) {
    SCOPED_TRACE(size);
    EXPECT_FALSE(UnpackCleanly(Blob(payload_, size), size));
  }
}

TEST_P(PackedBlobToolTest, FailsOnATruncatedPayload) {
  constexpr size_t kCuts = 48;
  for (size_t i = 0; i < kCuts; ++i) {
    size_t length = 1 + (payload_.size() - 1) * i / kCuts;
    SCOPED_TRACE(length);
    Bytes cut(payload_.begin(), payload_.begin() + static_cast<std::ptrdiff_t>(length));
    EXPECT_FALSE(UnpackCleanly(Blob(cut, plain_.size()), plain_.size()));
  }
  // The blob itself cut short: the header promises bytes that are not there.
  Bytes blob = Blob(payload_, plain_.size());
  blob.resize(blob.size() - 1);
  EXPECT_FALSE(UnpackCleanly(blob, plain_.size()));
}

// Corruption must never read or write out of bounds; codecs with a checksum must also detect it.
TEST_P(PackedBlobToolTest, SurvivesCorruptedPayloads) {
  constexpr size_t kPositions = 64;
  const bool checksummed = GetParam().codecId == 4;  // lzip carries a CRC-32 of the data
  for (size_t i = 0; i < kPositions; ++i) {
    size_t position = payload_.size() * i / kPositions;
    for (uint8_t flip : {uint8_t{0x01}, uint8_t{0x80}, uint8_t{0xFF}}) {
      SCOPED_TRACE(testing::Message() << "position " << position << " xor " << int{flip});
      Bytes corrupt = payload_;
      corrupt[position] ^= flip;
      bool unpacked = UnpackCleanly(Blob(corrupt, plain_.size()), plain_.size());
      if (checksummed) {
        EXPECT_FALSE(unpacked);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Tools, PackedBlobToolTest, testing::ValuesIn(kToolCases),
                         [](const testing::TestParamInfo<ToolCase>& info) { return std::string(info.param.name); });

// Records the largest block the output buffers ask for.
size_t g_largestBlock = 0;
void* MeasuringRealloc(void* block, size_t size) {
  g_largestBlock = std::max(g_largestBlock, size);
  return std::realloc(block, size);
}
void PlainFree(void* block) { std::free(block); }

// LZMA and lzip payloads carry no bound of what they make: the output grows as the decoder fills
// it, so a small payload that declares far more than it holds fails without taking that memory,
// and a payload that really is that large still unpacks whole.
TEST(PackedBlobGrowthTest, OutputGrowsWithWhatTheDecoderMakes) {
  struct Case {
    const char* name;
    uint32_t codecId;
    const char* command;
  };
  const Case cases[] = {
      {"lzma", 5, "xz --format=lzma -c in.txt > out"},
      {"lzip", 4, "lzip -c in.txt > out"},
  };
  // Zeros pack to a few hundred bytes, so the first output piece is too small and must grow.
  const Bytes plain(3 * (1u << 20) + 5, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    blobtest::TempFolder folder;
    blobtest::WriteFile(folder.Path() / "in.txt", plain);
    ASSERT_TRUE(blobtest::RunIn(folder.Path(), c.command)) << c.command;
    const Bytes payload = blobtest::ReadFile(folder.Path() / "out");
    ASSERT_LT(payload.size(), 4096u);

    SetByteBufferHooks(&MeasuringRealloc, &PlainFree);
    g_largestBlock = 0;
    const Bytes huge = MakeBlob(c.codecId, PackedBlob::kMaxUnpackedSize, payload);
    {
      ByteBuffer output;
      EXPECT_FALSE(PackedBlob::Unpack(output, huge.data(), huge.size()));
      EXPECT_EQ(Bytes(output.GetData(), output.GetData() + output.GetLength()), huge);
    }
    EXPECT_LT(g_largestBlock, size_t{16} << 20) << "a 256 MiB claim must not be taken up front";

    const Bytes exact = MakeBlob(c.codecId, static_cast<uint32_t>(plain.size()), payload);
    {
      ByteBuffer output;
      ASSERT_TRUE(PackedBlob::Unpack(output, exact.data(), exact.size()));
      EXPECT_EQ(Bytes(output.GetData(), output.GetData() + output.GetLength()), plain);
    }
    SetByteBufferHooks(nullptr, nullptr);
  }
}

// Payloads that a decoder could once take for success: each must now fail.
TEST(PackedBlobCorruptTest, UncheckedCodecsReportFailure) {
  struct Case {
    const char* why;
    uint32_t codecId;
    uint32_t unpackedSize;
    Bytes payload;
  };
  const std::vector<Case> cases = {
      {"deflate block of the reserved type 3", 3, 16, {0x07, 0x00, 0x00}},
      {"deflate stored block that stops short", 3, 16, {0x01, 0x10, 0x00, 0xEF, 0xFF, 'a', 'b'}},
      {"deflate stream that ends before the declared size", 3, 16, {0x4B, 0x04, 0x00}},
      {"shoco byte that starts no code", 1, 4, {'a', 0xF4, 'b'}},
      {"shoco escape at the end", 1, 4, {'a', 'b', 0x00}},
      {"shoco text shorter than declared", 1, 4, {'a', 'b'}},
      {"zpaq garbage", 6, 64, Bytes(40, 0x5A)},
      {"zpaq stream header alone", 6, 64, {'z', 'P', 'Q', 2, 1}},
  };
  for (const Case& testCase : cases) {
    SCOPED_TRACE(testCase.why);
    Bytes blob = MakeBlob(testCase.codecId, testCase.unpackedSize, testCase.payload);
    ByteBuffer output;
    EXPECT_FALSE(PackedBlob::Unpack(output, blob.data(), blob.size()));
    EXPECT_EQ(Bytes(output.GetData(), output.GetData() + output.GetLength()), blob);
  }
}

// Runs a tool command on the given text in a folder of its own and returns what it wrote to out.
Bytes ToolOutput(const Bytes& plain, const char* command) {
  blobtest::TempFolder folder;
  blobtest::WriteFile(folder.Path() / "in.txt", plain);
  if (!blobtest::RunIn(folder.Path(), command)) return {};
  return blobtest::ReadFile(folder.Path() / "out");
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes joined;
  for (const Bytes& part : parts) joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}

Bytes Flipped(Bytes bytes, size_t position) {
  bytes[position] ^= 0x01;
  return bytes;
}

Bytes Text(const char* text) { return Bytes(text, text + std::strlen(text)); }

bool LiblzmaLzip(const Bytes& payload, size_t limit, Bytes* plain) {
  return test::LiblzmaLzip(payload.data(), payload.size(), limit, plain);
}

// An lzip payload is checked member by member (each member's CRC-32 worked out by the unpacker,
// the sizes in its trailer by liblzma): payloads of several members, damaged trailers and bytes
// after the last member must unpack exactly when liblzma's own checked decoding of them succeeds,
// to the same bytes.
TEST(PackedBlobLzipMembersTest, AcceptsWhatLiblzmaAccepts) {
  const Bytes first = blobtest::SampleText(20000);
  const Bytes second = Text("a second member, short and plain\n");
  const Bytes a = ToolOutput(first, "lzip -c in.txt > out");
  const Bytes b = ToolOutput(second, "lzip -c in.txt > out");
  const Bytes empty = ToolOutput({}, "lzip -c in.txt > out");
  ASSERT_GT(a.size(), 26u);
  ASSERT_GT(b.size(), 26u);
  ASSERT_FALSE(empty.empty());
  // Version 0 members end with the CRC-32 and the data size, without the member size.
  Bytes a0(a.begin(), a.end() - 8);
  a0[4] = 0;
  // A trailer is the data's CRC-32, its size and the member's size, each little-endian.
  const size_t crc = a.size() - 20;
  const size_t dataSize = a.size() - 16;
  const size_t memberSize = a.size() - 8;
  const size_t one = first.size();
  const size_t two = first.size() + second.size();
  struct Case {
    const char* why;
    Bytes payload;
    size_t plainSize;  // what the members would make undamaged: the declared size
    bool accepted;     // by liblzma, checked below
  };
  const Case cases[] = {
      {"one member", a, one, true},
      {"two members", Join({a, b}), two, true},
      {"a member of no bytes between two", Join({a, empty, b}), two, true},
      {"text after the last member", Join({a, b, Text("trailing notes")}), two, true},
      {"one byte of the magic after the member", Join({a, Text("L")}), one, true},
      {"three bytes of the magic after the member", Join({a, Text("LZI")}), one, true},
      {"the magic alone after the member", Join({a, Text("LZIP")}), one, false},
      {"the magic and a bad version after the member", Join({a, Text("LZIP\x07\x0C")}), one, false},
      {"the first member's CRC-32 damaged", Join({Flipped(a, crc), b}), two, false},
      {"the second member's CRC-32 damaged", Join({a, Flipped(b, b.size() - 20)}), two, false},
      {"the CRC-32 damaged in the member alone", Flipped(a, crc + 3), one, false},
      {"the data size damaged", Flipped(a, dataSize), one, false},
      {"the member size damaged", Flipped(a, memberSize), one, false},
      {"the second member cut short", Join({a, Bytes(b.begin(), b.end() - 5)}), two, false},
      {"a version 0 member", a0, one, true},
      {"a version 0 member's CRC-32 damaged", Flipped(a0, a0.size() - 12), one, false},
      {"a version 0 member then a version 1 member", Join({a0, b}), two, true},
  };
  for (const Case& testCase : cases) {
    SCOPED_TRACE(testCase.why);
    Bytes expected;
    const bool accepted = LiblzmaLzip(testCase.payload, testCase.plainSize, &expected);
    EXPECT_EQ(accepted, testCase.accepted);
    EXPECT_TRUE(!accepted || expected.size() == testCase.plainSize);
    const Bytes blob = MakeBlob(4, static_cast<uint32_t>(testCase.plainSize), testCase.payload);
    ByteBuffer output;
    EXPECT_EQ(PackedBlob::Unpack(output, blob.data(), blob.size()), accepted);
    EXPECT_EQ(Bytes(output.GetData(), output.GetData() + output.GetLength()), accepted ? expected : blob);

    Bytes decoded(testCase.plainSize);
    uint32_t decodedSize = static_cast<uint32_t>(decoded.size());
    EXPECT_EQ(PackedBlob::Decode(4, testCase.payload.data(), static_cast<uint32_t>(testCase.payload.size()),
                                 decoded.data(), &decodedSize),
              accepted);
    if (accepted) {
      EXPECT_EQ(decoded, expected);
    }
  }
}

}  // namespace
}  // namespace kovo
