/*
 * Checks the shoco decoder on stored reference files, on malformed input and on short inputs tried
 * exhaustively. Decompress gets the packed bytes and a fixed output capacity, and reports success
 * and the number of bytes written. The reference texts also go through PackedBlob, which ties the
 * bare decoder to the blob format around it.
 */
#include "bundle/shoco.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bundle/packed_blob.h"
#include "bundle/tests/blob_test_support.h"

namespace kovo {
namespace {

using blobtest::Bytes;

constexpr uint32_t kShocoCodec = 1;
constexpr int kVectorCount = 10;

// Builds names such as shoco/plain-1.txt under the test source folder; the files are numbered from
// 1, not 0.
std::string VectorPath(const char* kind, int index, const char* extension) {
  return std::string(KOVO_TEST_SOURCE_DIR) + "/shoco/" + kind + "-" + std::to_string(index) + extension;
}

// The reference tool's outputs decode to their texts, both directly and as packed blobs.
TEST(ShocoTest, DecodesTheReferenceVectors) {
  for (int i = 1; i <= kVectorCount; ++i) {
    SCOPED_TRACE(i);
    Bytes plain = blobtest::ReadFile(VectorPath("plain", i, ".txt"));
    Bytes packed = blobtest::ReadFile(VectorPath("packed", i, ".shoco"));
    ASSERT_FALSE(plain.empty());
    ASSERT_FALSE(packed.empty());

    // Exactly the size of the text, so the decoder must manage without spare room.
    Bytes output(plain.size());
    size_t written = 0;
    ASSERT_TRUE(shoco::Decompress(packed.data(), packed.size(), output.data(), output.size(), &written));
    EXPECT_EQ(written, plain.size());
    EXPECT_EQ(output, plain);

    Bytes blob = blobtest::MakeBlob(kShocoCodec, static_cast<uint32_t>(plain.size()), packed);
    ByteBuffer unpacked;
    EXPECT_TRUE(PackedBlob::Unpack(unpacked, blob.data(), blob.size()));
    EXPECT_EQ(Bytes(unpacked.GetData(), unpacked.GetData() + unpacked.GetLength()), plain);
  }
}

TEST(ShocoTest, RejectsMalformedInput) {
  struct Case {
    const char* why;
    Bytes packed;
    size_t capacity;
  };
  // The last number is the output capacity. The inputs with 16 fail through their bytes alone, the
  // others because the text does not fit.
  const std::vector<Case> cases = {
      {"byte 0xF0 starts no code", {'a', 0xF0}, 16},
      {"byte 0xFF starts no code", {0xFF}, 16},
      {"escape at the very end", {'a', 0x00}, 16},
      {"two-byte code cut short", {0xC0}, 16},
      {"four-byte code cut short", {0xE0, 0x00, 0x00}, 16},
      {"literal past the output", {'a', 'b', 'c'}, 2},
      {"code past the output", {0xCA, 0x29}, 3},
      {"code past an empty output", {0x80}, 0},
      {"chain going on after 'z', whose successors the model has no row for", {0xE1, 0x70, 0x00, 0x00}, 16},
  };
  for (const Case& testCase : cases) {
    SCOPED_TRACE(testCase.why);
    // One guard byte follows the allowed capacity: with capacity 2, output[2] must still be 0xEE
    // afterwards.
    Bytes output(testCase.capacity + 1, 0xEE);
    // A value no case could produce, so the 0 expected below must have been stored by Decompress,
    // even on failure.
    size_t written = 99;
    EXPECT_FALSE(shoco::Decompress(testCase.packed.data(), testCase.packed.size(), output.data(), testCase.capacity,
                                   &written));
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(output[testCase.capacity], 0xEE) << "wrote past the capacity";
  }
}

TEST(ShocoTest, EscapesCarryHighBytes) {
  // 0x00 passes the next byte through as it is, while 'x' stands for itself: five packed bytes
  // become three.
  const Bytes packed = {0x00, 0xC3, 0x00, 0x9C, 'x'};
  Bytes output(3);
  size_t written = 0;
  ASSERT_TRUE(shoco::Decompress(packed.data(), packed.size(), output.data(), output.size(), &written));
  EXPECT_EQ(output, (Bytes{0xC3, 0x9C, 'x'}));
}

// Every possible one- and two-byte input stays inside the buffers (run under the sanitizers).
TEST(ShocoTest, SurvivesEveryShortInput) {
  Bytes output(8);
  for (int first = 0; first < 256; ++first) {
    for (int second = 0; second < 256; ++second) {
      // An array of exactly two bytes lets the sanitizers see a code that reads past its input.
      // Both results are fine here; only the reported length is held to the eight bytes available.
      const uint8_t packed[2] = {static_cast<uint8_t>(first), static_cast<uint8_t>(second)};
      size_t written = 0;
      if (shoco::Decompress(packed, 2, output.data(), output.size(), &written)) {
        EXPECT_LE(written, output.size());
      }
    }
  }
}

}  // namespace
}  // namespace kovo
