// ZPAQ payloads inside packed blobs: the archiver's streams decode; damaged ones fail and the
// process carries on.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bundle/packed_blob.h"
#include "bundle/tests/blob_test_support.h"
#include "bundle/zpaq/zpaq_decoder.h"

namespace kovo {
namespace {

using blobtest::Bytes;

constexpr uint32_t kZpaqCodec = 6;

// File names inside the zpaq test folder: the original data and an archive made from it.
struct ZpaqVector {
  const char* plain;
  const char* packed;
};

// input-1.bin appears twice with different archives, so two streams must decode to the same bytes.
const ZpaqVector kVectors[] = {
    {"input-1.bin", "input-1.cm4.zpaq"},
    {"input-1.bin", "input-1.lz1.zpaq"},
    {"input-2.bin", "input-2.bwt.zpaq"},
    {"input-3.bin", "input-3.cm5.zpaq"},
};

Bytes ReadVector(const char* name) { return blobtest::ReadFile(std::string(KOVO_TEST_SOURCE_DIR) + "/zpaq/" + name); }

Bytes Contents(const ByteBuffer& buffer) { return Bytes(buffer.GetData(), buffer.GetData() + buffer.GetLength()); }

TEST(ZpaqBlobTest, UnpacksArchiverStreams) {
  for (const ZpaqVector& vector : kVectors) {
    SCOPED_TRACE(vector.packed);
    Bytes plain = ReadVector(vector.plain);
    Bytes packed = ReadVector(vector.packed);
    ASSERT_FALSE(plain.empty());
    ASSERT_FALSE(packed.empty());
    // The declared size is the true one, since Unpack succeeds only if the stream makes exactly
    // that many bytes.
    Bytes blob = blobtest::MakeBlob(kZpaqCodec, static_cast<uint32_t>(plain.size()), packed);
    ByteBuffer output;
    EXPECT_TRUE(PackedBlob::Unpack(output, blob.data(), blob.size()));
    EXPECT_EQ(Contents(output), plain);
  }
}

TEST(ZpaqBlobTest, FailsOnWrongSizesAndTruncation) {
  for (const ZpaqVector& vector : kVectors) {
    SCOPED_TRACE(vector.packed);
    Bytes plain = ReadVector(vector.plain);
    Bytes packed = ReadVector(vector.packed);
    // One byte off in either direction must fail: output is neither cut to the declared size nor
    // accepted when short.
    for (size_t size : {plain.size() - 1, plain.size() + 1}) {
      Bytes blob = blobtest::MakeBlob(kZpaqCodec, static_cast<uint32_t>(size), packed);
      ByteBuffer output;
      EXPECT_FALSE(PackedBlob::Unpack(output, blob.data(), blob.size())) << size;
      EXPECT_EQ(Contents(output), blob);
    }
    // The cuts range from a single byte to all but the last one. The blob is built anew around
    // each, so its packed size matches the cut and the failure comes from the decoder, not from
    // the header check.
    for (size_t length : {size_t{1}, size_t{13}, packed.size() / 2, packed.size() - 1}) {
      Bytes cut(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(length));
      Bytes blob = blobtest::MakeBlob(kZpaqCodec, static_cast<uint32_t>(plain.size()), cut);
      ByteBuffer output;
      EXPECT_FALSE(PackedBlob::Unpack(output, blob.data(), blob.size())) << length;
      EXPECT_EQ(Contents(output), blob);
    }
  }
}

// Damaged streams come back as results, never as the end of the process.
TEST(ZpaqBlobTest, SurvivesCorruptedStreams) {
  for (const ZpaqVector& vector : kVectors) {
    SCOPED_TRACE(vector.packed);
    Bytes plain = ReadVector(vector.plain);
    Bytes packed = ReadVector(vector.packed);
    constexpr size_t kPositions = 16;
    for (size_t i = 0; i < kPositions; ++i) {
      // Spreads the positions evenly from the first byte to 15/16 of the stream: for 1600 bytes
      // they are 0, 100, 200 and so on up to 1500.
      size_t position = packed.size() * i / kPositions;
      Bytes corrupt = packed;
      // XOR with a nonzero value is sure to change the byte, whatever it was.
      corrupt[position] ^= 0x5A;
      Bytes blob = blobtest::MakeBlob(kZpaqCodec, static_cast<uint32_t>(plain.size()), corrupt);
      ByteBuffer output;
      // Either result is allowed, but not a mixture: success must have the declared length, and
      // failure must leave the whole blob. The decoded bytes are not compared after a success.
      if (PackedBlob::Unpack(output, blob.data(), blob.size())) {
        EXPECT_EQ(output.GetLength(), plain.size()) << position;
      } else {
        EXPECT_EQ(Contents(output), blob) << position;
      }
    }
  }
}

// Blobs of a few hundred bytes whose payload keeps the decoder busy (a model that predicts
// nothing, a program that loops) are refused, as unchanged copies, after work bounded by the
// payload's size: fewer than half the steps the decoder once allowed them (1.6 and 2.3 * 10^8).
TEST(ZpaqBlobTest, AStreamThatRunsToItsStepBudgetIsRefusedSoon) {
  for (const char* name : {"packed-blob-slow-724-bytes.blob", "packed-blob-zpaq-1234-bytes.blob"}) {
    SCOPED_TRACE(name);
    const Bytes blob = ReadVector(name);
    ASSERT_FALSE(blob.empty());
    ByteBuffer output;
    EXPECT_FALSE(PackedBlob::Unpack(output, blob.data(), blob.size()));
    EXPECT_EQ(Contents(output), blob);

    // The payload is decoded a second time without Unpack, because only the direct call reports
    // how many steps were taken.
    PackedBlobHeader header;
    ASSERT_TRUE(PackedBlob::ReadHeader(blob.data(), blob.size(), &header));
    // Widened to size_t before adding, so that two large 32-bit values cannot wrap round and pass
    // the check.
    ASSERT_LE(size_t{header.payloadOffset} + header.packedSize, blob.size());
    std::vector<uint8_t> decoded(header.unpackedSize);
    zpaq::DecodeStats stats;
    size_t written = 0;
    // Default limits, so the bound below follows whatever budget the decoder is given by default.
    const zpaq::Limits limits;
    EXPECT_FALSE(zpaq::Decompress(blob.data() + header.payloadOffset, header.packedSize, decoded.data(), decoded.size(),
                                  &written, limits, &stats));
    // The budget is a fixed base plus a share for each payload byte, so a short payload cannot buy
    // long work by declaring a large output.
    EXPECT_LE(stats.steps, limits.baseSteps + limits.stepsPerInputByte * header.packedSize);
    // 2^27 is 134,217,728. Unlike the check above, this ceiling does not move with the limits, so
    // raising the defaults too far fails here.
    EXPECT_LT(stats.steps, uint64_t{1} << 27) << "bounded by the payload's few hundred bytes";
  }
}

}  // namespace
}  // namespace kovo
