/*
 * Checks PackedBlob on small hand-made blobs, from single header bytes up to whole output buffers.
 * A blob is a 0x00 marker, a codec byte, two variable-length sizes and the payload; MakeBlob puts
 * these together and ReadHeader takes them apart again. Decode works on a bare payload and a
 * caller's memory, while Unpack takes a whole blob and leaves its result in a ByteBuffer. The
 * refusal tests start from a blob or argument list that works and spoil one part, so a failure
 * points at that part. The tests share only constants and can run in any order.
 */
#include "bundle/packed_blob.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bundle/tests/blob_test_support.h"

namespace kovo {
namespace {

using blobtest::Bytes;
using blobtest::MakeBlob;
using blobtest::ToBytes;

// Codec ids as they stand in the low four bits of the codec byte, whose high four bits are 7: LZ4
// is 0x72 and LZMA is 0x75.
constexpr uint32_t kShoco = 1;
constexpr uint32_t kLz4 = 2;
constexpr uint32_t kMiniz = 3;
constexpr uint32_t kLzip = 4;
constexpr uint32_t kLzma = 5;
constexpr uint32_t kZpaq = 6;
constexpr uint32_t kLz4Hc = 7;

// One LZ4 sequence of five literals: "hello".
const Bytes kHelloLz4 = {0x50, 'h', 'e', 'l', 'l', 'o'};

// With length 0 both ends of the range are equal, so an empty buffer gives empty Bytes.
Bytes Contents(const ByteBuffer& buffer) {
  return Bytes(buffer.GetData(), buffer.GetData() + buffer.GetLength());
}

// Unpacks input and checks the two outcomes: the expected bytes with true, or an exact copy with false.
void ExpectUnpacked(const Bytes& input, const Bytes& expected) {
  ByteBuffer output;
  EXPECT_TRUE(PackedBlob::Unpack(output, input.data(), input.size()));
  EXPECT_EQ(Contents(output), expected);
}

// A false result is not an empty one: the caller still finds its input in the output, so code that
// ignores the result works on the original bytes.
void ExpectCopiedThrough(const Bytes& input) {
  ByteBuffer output;
  EXPECT_FALSE(PackedBlob::Unpack(output, input.data(), input.size()));
  EXPECT_EQ(Contents(output), input);
}

TEST(PackedBlobTest, UnpacksTheSmallestLz4Blob) {
  // Written out by hand: the marker, 0x70 + 2 for LZ4, 5 bytes unpacked, 6 bytes packed. The six
  // are the token 0x50, whose high half counts five literals, and the five letters.
  Bytes blob = {0x00, 0x72, 0x05, 0x06};
  blob.insert(blob.end(), kHelloLz4.begin(), kHelloLz4.end());
  // Ties MakeBlob to the hand-written layout, since the other tests build their blobs through it.
  EXPECT_EQ(blob, MakeBlob(kLz4, 5, kHelloLz4));
  ExpectUnpacked(blob, ToBytes("hello"));
  // LZ4HC differs from LZ4 in how it searches for matches, not in the block format, so the same
  // payload decodes under id 7.
  ExpectUnpacked(MakeBlob(kLz4Hc, 5, kHelloLz4), ToBytes("hello"));
}

TEST(PackedBlobTest, InputThatIsNoUsableBlobIsCopiedThrough) {
  Bytes hello = MakeBlob(kLz4, 5, kHelloLz4);
  // Changes only byte 1 of a working blob, so the sizes and the payload stay valid and the codec
  // byte alone causes the refusal.
  auto withCodecByte = [&](uint8_t codecByte) {
    Bytes blob = hello;
    blob[1] = codecByte;
    return blob;
  };
  // The header still declares six packed bytes, but only five follow it.
  Bytes truncatedPayload = hello;
  truncatedPayload.pop_back();
  struct Case {
    const char* why;
    Bytes input;
  };
  // 0x85 and 0x86 have their top bit set, which says that another size byte follows, and the input
  // ends there. In the failed decode the token 0x60 promises six literals where only five are
  // left, so the header is good and the codec itself reports the failure.
  const std::vector<Case> cases = {
      {"codec byte 0x80 is negative as a signed byte", withCodecByte(0x80)},
      {"codec byte 0xF2", withCodecByte(0xF2)},
      {"codec id 8 is no codec", withCodecByte(0x78)},
      {"codec id 0 is no codec", withCodecByte(0x70)},
      {"codec id 15 is no codec", withCodecByte(0x7F)},
      {"codec byte below 0x70", withCodecByte(0x6F)},
      {"plain text", ToBytes("#version 100\nvoid main() {}\n")},
      {"marker alone", {0x00}},
      {"marker and codec byte only", {0x00, 0x72}},
      {"unpacked size runs past the end", {0x00, 0x72, 0x85}},
      {"packed size runs past the end", {0x00, 0x72, 0x05, 0x86}},
      {"payload shorter than the packed size", truncatedPayload},
      {"zero unpacked size", MakeBlob(kLz4, 0, kHelloLz4)},
      {"zero packed size", MakeBlob(kLz4, 5, {})},
      {"a failed decode", MakeBlob(kLz4, 5, {0x60, 'h', 'e', 'l', 'l', 'o'})},
  };
  for (const Case& testCase : cases) {
    SCOPED_TRACE(testCase.why);
    ExpectCopiedThrough(testCase.input);
  }
}

TEST(PackedBlobTest, EmptyAndNullInputGiveEmptyOutput) {
  ByteBuffer output;
  // Old content makes the length check below meaningful: the output must be cleared even when
  // there is nothing to copy.
  output.Append("old", 3);
  EXPECT_FALSE(PackedBlob::Unpack(output, nullptr, 0));
  EXPECT_EQ(output.GetLength(), 0u);
  // A valid address with length 0 shows that the length decides, not just the null pointer.
  const uint8_t nothing = 0;
  EXPECT_FALSE(PackedBlob::Unpack(output, &nothing, 0));
  EXPECT_EQ(output.GetLength(), 0u);
}

// Sizes hold seven bits per byte, lowest group first, with the top bit set on all but the last
// byte. 0xAC 0x02 is 44 + 2 * 128 = 300.
TEST(PackedBlobTest, ReadsBase128Sizes) {
  struct Case {
    const char* why;
    Bytes sizeBytes;
    uint32_t expected;
  };
  // The fifth byte starts at bit 28, so only its low four bits fit into 32: 0x0F and 0x7F give the
  // same value. A sixth byte would start at bit 35 and is read past without changing the size.
  const std::vector<Case> cases = {
      {"one byte", {0x05}, 5},
      {"300 takes two bytes", {0xAC, 0x02}, 300},
      {"largest 32-bit value", {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, 0xFFFFFFFFu},
      {"bits above bit 31 are dropped", {0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, 0xFFFFFFFFu},
      {"a sixth byte adds nothing", {0x81, 0x80, 0x80, 0x80, 0x80, 0x01}, 1},
  };
  for (const Case& testCase : cases) {
    SCOPED_TRACE(testCase.why);
    Bytes blob = {0x00, 0x75};
    blob.insert(blob.end(), testCase.sizeBytes.begin(), testCase.sizeBytes.end());
    blob.push_back(0x01);  // packed size
    blob.push_back(0xAA);  // payload
    PackedBlobHeader header;
    // ReadHeader accepts 0xFFFFFFFF here although Unpack refuses such an LZMA blob further down:
    // whether a size is believable is not part of reading the header.
    ASSERT_TRUE(PackedBlob::ReadHeader(blob.data(), blob.size(), &header));
    EXPECT_EQ(header.codecId, kLzma);
    EXPECT_EQ(header.unpackedSize, testCase.expected);
    EXPECT_EQ(header.packedSize, 1u);
    // The offset counts from the start of the blob, so with a one-byte payload it is the index of
    // the last byte.
    EXPECT_EQ(header.payloadOffset, blob.size() - 1);
  }
}

// Whole headers, where the sizes take one byte each or more, in either order.
TEST(PackedBlobTest, ReadsHeadersOfOneAndManyByteSizes) {
  struct Case {
    const char* why;
    Bytes header;  // a payload of packedSize bytes of 0xAA follows when the header is read
    bool read;
    uint32_t unpackedSize;
    uint32_t packedSize;
  };
  // 127 is 0x7F, the largest value without the continuation bit; 128 needs 0x80 0x01, which is 0 +
  // 1 * 128.
  const std::vector<Case> cases = {
      {"both one byte", {0x00, 0x71, 0x2B, 0x1E}, true, 43, 30},
      {"both 127, the most one byte holds", {0x00, 0x71, 0x7F, 0x7F}, true, 127, 127},
      {"a one-byte unpacked and a two-byte packed size", {0x00, 0x72, 0x05, 0x80, 0x01}, true, 5, 128},
      {"a two-byte unpacked and a one-byte packed size", {0x00, 0x72, 0xAC, 0x02, 0x06}, true, 300, 6},
      {"the packed size missing", {0x00, 0x72, 0x05}, false, 0, 0},
  };
  for (const Case& testCase : cases) {
    SCOPED_TRACE(testCase.why);
    Bytes blob = testCase.header;
    // Where the packed size is missing this adds nothing, so the blob really ends after the
    // unpacked size.
    blob.insert(blob.end(), testCase.packedSize, 0xAA);
    PackedBlobHeader header;
    ASSERT_EQ(PackedBlob::ReadHeader(blob.data(), blob.size(), &header), testCase.read);
    if (!testCase.read) continue;
    EXPECT_EQ(header.unpackedSize, testCase.unpackedSize);
    EXPECT_EQ(header.packedSize, testCase.packedSize);
    EXPECT_EQ(header.payloadOffset, testCase.header.size());
    // One payload byte short: the payload would run past the end.
    EXPECT_FALSE(PackedBlob::ReadHeader(blob.data(), blob.size() - 1, &header));
  }
}

// A buffer that keeps four bytes of room after its data.
class PaddedBuffer : public ByteBuffer {
 public:
  // Unpack has to count this room on top of the data: five decoded bytes need a capacity of at
  // least nine.
  uint32_t GetExtraSize() const override { return 4; }
};

// Whatever the output held (a block too small, one large enough, a caller's bytes), the result is
// the decoded bytes in a block with the buffer's extra room; a large enough block is reused and
// the caller's bytes are left alone.
TEST(PackedBlobTest, DecodesIntoWhateverTheOutputHeld) {
  const Bytes blob = MakeBlob(kLz4, 5, kHelloLz4);
  {
    ByteBuffer small;
    small.Append("ab", 2);
    EXPECT_TRUE(PackedBlob::Unpack(small, blob.data(), blob.size()));
    EXPECT_EQ(Contents(small), ToBytes("hello"));
  }
  {
    ByteBuffer large;
    ASSERT_TRUE(large.Reserve(4096));
    // Kept to compare with the address after unpacking, which shows that the reserved block was
    // used again.
    const uint8_t* block = large.GetData();
    EXPECT_TRUE(PackedBlob::Unpack(large, blob.data(), blob.size()));
    EXPECT_EQ(Contents(large), ToBytes("hello"));
    EXPECT_EQ(large.GetData(), block);
  }
  {
    Bytes callers(64, 0x5A);
    ByteBuffer borrowed;
    // SetData lends the array without handing it over, so Unpack must get a block of its own
    // instead of writing five bytes into the caller's 64.
    borrowed.SetData(callers.data(), static_cast<uint32_t>(callers.size()));
    EXPECT_TRUE(PackedBlob::Unpack(borrowed, blob.data(), blob.size()));
    EXPECT_EQ(Contents(borrowed), ToBytes("hello"));
    EXPECT_TRUE(borrowed.OwnsData());
    EXPECT_EQ(callers, Bytes(64, 0x5A));
  }
  {
    PaddedBuffer padded;
    EXPECT_TRUE(PackedBlob::Unpack(padded, blob.data(), blob.size()));
    EXPECT_EQ(Contents(padded), ToBytes("hello"));
    EXPECT_GE(padded.GetCapacity(), 5u + 4u);
  }
}

// A declared size that no payload of that length can reach is refused before the output grows.
TEST(PackedBlobTest, RefusesImpossibleUnpackedSizesWithoutAllocating) {
  const Bytes tinyPayload = {0x5D, 0x00, 0x00, 0x80, 0x00};
  struct Case {
    const char* why;
    Bytes blob;
  };
  // Each claim is beyond what its codec or the cap allows: six LZ4 bytes reach at most 6 * 255 =
  // 1530, five shoco bytes at most 10, and deflate expands about 1032 times at best, so five bytes
  // stay near 5 KB.
  const std::vector<Case> cases = {
      {"4 GiB from an LZMA payload", MakeBlob(kLzma, 0xFFFFFFFFu, tinyPayload)},
      {"just above the cap", MakeBlob(kZpaq, PackedBlob::kMaxUnpackedSize + 1, tinyPayload)},
      {"LZ4 cannot expand six bytes to 2000", MakeBlob(kLz4, 2000, kHelloLz4)},
      {"shoco at most doubles", MakeBlob(kShoco, 11, ToBytes("hello"))},
      {"deflate cannot expand five bytes to 1 MiB", MakeBlob(kMiniz, 1u << 20, tinyPayload)},
  };
  for (const Case& testCase : cases) {
    SCOPED_TRACE(testCase.why);
    ByteBuffer output;
    EXPECT_FALSE(PackedBlob::Unpack(output, testCase.blob.data(), testCase.blob.size()));
    EXPECT_EQ(Contents(output), testCase.blob);
    // The output now holds only the copied blob of a few bytes, so a capacity this small shows
    // that the claims of 1 MiB and more were not reserved.
    EXPECT_LT(output.GetCapacity(), 4096u);
  }
  // The limits themselves are still accepted. LZMA is held only to the cap here, even for five
  // bytes, and LZ4 may claim its full 1530.
  EXPECT_TRUE(PackedBlob::IsPlausibleSize(kLzma, 5, PackedBlob::kMaxUnpackedSize));
  EXPECT_TRUE(PackedBlob::IsPlausibleSize(kLz4, 6, 6 * 255));
}

TEST(PackedBlobTest, DecodeRejectsBadArgumentsAndClearsTheSize) {
  uint8_t output[16] = {};
  struct Case {
    const char* why;
    uint32_t codecId;
    const void* payload;
    uint32_t packedSize;
    void* output;
    uint32_t unpackedSize;
  };
  // The payload makes exactly five bytes, so a declared size of 4 or 6 fails too: the size must
  // match, not merely be large enough.
  const std::vector<Case> cases = {
      {"null payload", kLz4, nullptr, 6, output, 5},
      {"empty payload", kLz4, kHelloLz4.data(), 0, output, 5},
      {"null output", kLz4, kHelloLz4.data(), 6, nullptr, 5},
      {"zero unpacked size", kLz4, kHelloLz4.data(), 6, output, 0},
      {"codec id 0", 0, kHelloLz4.data(), 6, output, 5},
      {"codec id 8", 8, kHelloLz4.data(), 6, output, 5},
      {"output one byte short", kLz4, kHelloLz4.data(), 6, output, 4},
      {"output one byte long", kLz4, kHelloLz4.data(), 6, output, 6},
  };
  for (const Case& testCase : cases) {
    SCOPED_TRACE(testCase.why);
    // The size goes in as the expected length and comes back as the length made, so each case
    // needs its own copy. After a failure it is 0, and no caller can mistake leftover output for a
    // result.
    uint32_t size = testCase.unpackedSize;
    EXPECT_FALSE(PackedBlob::Decode(testCase.codecId, testCase.payload, testCase.packedSize, testCase.output, &size));
    EXPECT_EQ(size, 0u);
  }
  // The same arguments with nothing spoiled succeed, which shows that each case above failed
  // through its one change.
  uint32_t size = 5;
  EXPECT_TRUE(PackedBlob::Decode(kLz4, kHelloLz4.data(), 6, output, &size));
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(std::memcmp(output, "hello", 5), 0);
}

TEST(PackedBlobTest, ReplacesWhatTheOutputHeldBefore) {
  ByteBuffer output;
  // Far longer than either result, so a length left over from before, or an append instead of a
  // replacement, would show.
  Bytes previous(1000, 0xEE);
  output.Append(previous.data(), static_cast<uint32_t>(previous.size()));
  Bytes blob = MakeBlob(kLz4, 5, kHelloLz4);
  EXPECT_TRUE(PackedBlob::Unpack(output, blob.data(), blob.size()));
  EXPECT_EQ(Contents(output), ToBytes("hello"));
  // The first byte is 'p' and not the marker 0x00, so this takes the copying path, which must also
  // drop the earlier "hello".
  Bytes plain = ToBytes("plain");
  EXPECT_FALSE(PackedBlob::Unpack(output, plain.data(), plain.size()));
  EXPECT_EQ(Contents(output), plain);
}

// A blob held by the output buffer itself may be unpacked into that buffer.
TEST(PackedBlobTest, UnpacksTheOutputsOwnBytes) {
  Bytes text = blobtest::SampleText(3000);
  Bytes lengthBytes(11, 0xFF);
  // One literal run of the whole text: 15 in the token, then 11 bytes of 255 and the rest.
  Bytes payload = {0xF0};
  payload.insert(payload.end(), lengthBytes.begin(), lengthBytes.end());
  // 3000 - 15 - 2805 = 180. An LZ4 length goes on while its bytes are 255, so this smaller byte
  // ends it.
  payload.push_back(static_cast<uint8_t>(text.size() - 15 - 255 * 11));
  payload.insert(payload.end(), text.begin(), text.end());
  Bytes blob = MakeBlob(kLz4, static_cast<uint32_t>(text.size()), payload);

  ByteBuffer owned;
  owned.Append(blob.data(), static_cast<uint32_t>(blob.size()));
  // The input lies in the block that receives the output. Unpack must keep it readable until
  // decoding is done, or growing or overwriting the block would destroy the payload.
  EXPECT_TRUE(PackedBlob::Unpack(owned, owned.GetData(), owned.GetLength()));
  EXPECT_EQ(Contents(owned), text);

  // Borrowed bytes larger than the result: decoding in place would overwrite the payload it reads.
  Bytes hello = MakeBlob(kLz4, 5, kHelloLz4);
  ByteBuffer borrowed;
  borrowed.SetData(hello.data(), static_cast<uint32_t>(hello.size()));
  EXPECT_TRUE(PackedBlob::Unpack(borrowed, hello.data(), hello.size()));
  EXPECT_EQ(Contents(borrowed), ToBytes("hello"));
}

TEST(PackedBlobTest, NamesEveryCodec) {
  struct Case {
    uint32_t codecId;
    const char* name;
    const char* shortName;
  };
  // LZ4 and LZ4HC share the short name "lz4", so a short name cannot be turned back into a codec
  // id.
  const std::vector<Case> cases = {
      {kShoco, "SHOCO", "shoco"}, {kLz4, "LZ4", "lz4"},   {kMiniz, "MINIZ", "miniz"}, {kLzip, "LZIP", "lz"},
      {kLzma, "LZMA", "lzma"},    {kZpaq, "ZPAQ", "zpaq"}, {kLz4Hc, "LZ4HC", "lz4"},
  };
  for (const Case& testCase : cases) {
    EXPECT_STREQ(PackedBlob::GetCodecName(testCase.codecId), testCase.name);
    EXPECT_STREQ(PackedBlob::GetCodecShortName(testCase.codecId), testCase.shortName);
  }
  // Ids just outside 1 to 7 give a null pointer and not an empty string, so a caller must check
  // before using the name.
  EXPECT_EQ(PackedBlob::GetCodecName(0), nullptr);
  EXPECT_EQ(PackedBlob::GetCodecShortName(8), nullptr);
}

}  // namespace
}  // namespace kovo
