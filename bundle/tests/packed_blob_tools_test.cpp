// Packed blobs whose payloads the real compression tools made, and damaged variants of them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "bundle/packed_blob.h"
#include "bundle/tests/blob_test_support.h"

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

}  // namespace
}  // namespace kovo
