/*
 * Checks two streams that expose a slice of something larger: SubStream, a window on another
 * stream in memory, and AutoReleaseMemoryStream, a byte range of a file that is loaded on Open and
 * may be unpacked on the way. Both are opened before use, and positions and sizes count from the
 * start of the slice.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/stream/auto_release_memory_stream.h"
#include "engine/stream/memory_stream.h"
#include "engine/stream/sub_stream.h"
#include "engine/stream/tests/package_test_util.h"

namespace kovo::stream {
namespace {

using testing::Bytes;
using testing::TempFolder;
using testing::ToBytes;

TEST(SubStream, WindowOfABackingStream) {
  std::vector<uint8_t> bytes(100);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
  MemoryStream backing(bytes.data(), static_cast<uint32_t>(bytes.size()));
  SubStream sub;
  // The window covers backing bytes 10 to 14, so a read of 10 returns 5.
  sub.Set(&backing, 10, 5);
  EXPECT_TRUE(sub.IsKindOf(SubStream::GetStaticTypeId()));
  EXPECT_TRUE(sub.IsKindOf(IWriteStream::GetStaticTypeId()));
  EXPECT_STREQ(sub.GetTypeName(), "SubStream");

  sub.Open();
  // Opens are counted: the first Close below leaves the stream open and the second one closes it.
  sub.Open();
  ASSERT_TRUE(sub.IsOpen());
  uint8_t out[10] = {};
  EXPECT_EQ(sub.Read(out, 10), 5);
  EXPECT_EQ(0, std::memcmp(out, bytes.data() + 10, 5));
  EXPECT_EQ(sub.Read(out, 10), 0);
  // Positions are clamped to the window: 100 becomes 5, and 5 - 20 becomes 0.
  sub.Seek(100);
  EXPECT_EQ(sub.Tell(), 5u);
  sub.Skip(-20);
  EXPECT_EQ(sub.Tell(), 0u);
  uint32_t word = 0;
  EXPECT_EQ(sub.ReadU32(&word), 4);
  // Bytes 0x0A, 0x0B, 0x0C, 0x0D read as a little-endian word.
  EXPECT_EQ(word, 0x0D0C0B0Au);
  EXPECT_EQ(sub.Lock(4), nullptr);
  EXPECT_EQ(sub.Write("x", 1), 0);  // no write target
  sub.Close();
  EXPECT_TRUE(sub.IsOpen());
  sub.Close();
  EXPECT_FALSE(sub.IsOpen());

  SubStream empty;
  EXPECT_EQ(empty.Open(), 0);
  EXPECT_FALSE(empty.IsOpen());
  EXPECT_EQ(empty.Read(out, 1), 0);
}

TEST(SubStream, WritesStayInsideTheWindow) {
  std::vector<uint8_t> bytes(16, '.');
  MemoryStream target(bytes.data(), static_cast<uint32_t>(bytes.size()));
  SubStream sub;
  sub.SetTarget(&target, 4, 6);
  sub.Open();
  // The window spans target bytes 4 to 9, so six of the ten letters fit and the dots around them
  // must survive.
  EXPECT_EQ(sub.Write("abcdefghij", 10), 6);
  sub.Close();
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "....abcdef......");
}

// Stored bytes in a plain file stand in for a package entry.
TEST(AutoReleaseMemoryStream, PlainAndPackedStoredBytes) {
  TempFolder folder;
  const Bytes packed = testing::PackedLz4("hello");
  Bytes file = ToBytes("0123456789");
  const uint32_t packedAt = static_cast<uint32_t>(file.size());
  file.insert(file.end(), packed.begin(), packed.end());
  const uint32_t brokenAt = static_cast<uint32_t>(file.size());
  const Bytes broken = {0x00, 0x72, 0x05, 0x06, 0xF0};
  file.insert(file.end(), broken.begin(), broken.end());
  folder.Write("pack.bin", file);
  const String path((folder / "pack.bin").c_str());

  AutoReleaseMemoryStream plain("plain", path, 2, 5, 5);
  plain.Open();
  ASSERT_TRUE(plain.IsOpen());
  EXPECT_EQ(plain.GetSize(), 5u);
  uint8_t out[8] = {};
  EXPECT_EQ(plain.Read(out, 8), 5);
  EXPECT_EQ(0, std::memcmp(out, "23456", 5));
  plain.Close();
  EXPECT_FALSE(plain.IsOpen());
  // Close lets go of the loaded bytes, so the size falls back to 0.
  EXPECT_EQ(plain.GetSize(), 0u);

  // The sizes passed in are those of the packed bytes; the unpacked size, 5, is known after Open.
  AutoReleaseMemoryStream unpacked("dir/packed", path, packedAt, static_cast<uint32_t>(packed.size()),
                                   static_cast<uint32_t>(packed.size()));
  unpacked.Open();
  ASSERT_TRUE(unpacked.IsOpen());
  EXPECT_EQ(unpacked.GetSize(), 5u);
  unpacked.Seek(2);
  uint32_t word = 0;
  // A word is read whole or not at all: with 3 of 5 bytes left it returns 0 and the position stays
  // at 2.
  EXPECT_EQ(unpacked.ReadU32(&word), 0);  // 3 bytes left
  EXPECT_EQ(unpacked.Tell(), 2u);
  EXPECT_EQ(unpacked.Read(out, 8), 3);
  EXPECT_EQ(0, std::memcmp(out, "llo", 3));
  unpacked.Close();
  EXPECT_FALSE(unpacked.IsOpen());

  AutoReleaseMemoryStream damaged("dir/broken", path, brokenAt, static_cast<uint32_t>(broken.size()),
                                  static_cast<uint32_t>(broken.size()));
  EXPECT_EQ(damaged.Open(), 0);
  EXPECT_FALSE(damaged.IsOpen());

  // A range beyond the end of the file and a range of no bytes both leave the stream closed.
  AutoReleaseMemoryStream outside("outside", path, 1000, 5, 5);
  outside.Open();
  EXPECT_FALSE(outside.IsOpen());
  AutoReleaseMemoryStream empty("empty", path, 0, 0, 0);
  empty.Open();
  EXPECT_FALSE(empty.IsOpen());
}

}  // namespace
}  // namespace kovo::stream
