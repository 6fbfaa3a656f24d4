/*
 * Checks how a byte buffer grows, borrows, gives up and edits its bytes, with the allocation hooks
 * replaced by logging ones. The fixture clears the log and installs the hooks before each test;
 * the buffer under test then calls them, and the test compares counts, capacities and contents.
 * Since the hooks sit on std::realloc and std::free, a test can also free a block itself. Two
 * states matter throughout: owned bytes, which have a capacity and are freed by the buffer, and
 * borrowed bytes, which have capacity 0 and stay with the caller.
 */
#include "engine/core/byte_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace kovo {
namespace {

// Counts hook calls and can make the next reallocation fail.
struct HookLog {
  int reallocs = 0;
  int frees = 0;
  // Good for one call: the hook clears it as it fails, so later reallocations work again.
  bool failNext = false;
  std::vector<size_t> sizes;
};
// Global because the hooks are plain functions and have no object to write to.
HookLog g_log;

// A simulated failure returns null without touching the block, just as std::realloc leaves the old
// block valid when it fails. Failed calls are counted too.
void* LoggingRealloc(void* block, size_t size) {
  ++g_log.reallocs;
  g_log.sizes.push_back(size);
  if (g_log.failNext) {
    g_log.failNext = false;
    return nullptr;
  }
  return std::realloc(block, size);
}
// A call with null would be counted as well, so the expected counts of 0 and 1 also rule out
// needless calls.
void LoggingFree(void* block) {
  ++g_log.frees;
  std::free(block);
}

// Buffers local to a test body are destroyed before TearDown runs, so their blocks still pass
// through the logging free.
class ByteBufferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_log = HookLog{};
    SetByteBufferHooks(&LoggingRealloc, &LoggingFree);
  }
  void TearDown() override { SetByteBufferHooks(nullptr, nullptr); }
};

// A derived buffer that keeps room after its data.
class PaddedBuffer : public ByteBuffer {
 public:
  uint32_t GetExtraSize() const override { return 4; }
};

TEST_F(ByteBufferTest, StartsEmpty) {
  ByteBuffer buffer;
  EXPECT_EQ(buffer.GetData(), nullptr);
  EXPECT_EQ(buffer.GetLength(), 0u);
  EXPECT_EQ(buffer.GetCapacity(), 0u);
  EXPECT_FALSE(buffer.OwnsData());
}

// Without the exact flag the size is rounded up to a multiple of 16: 20 becomes 32 and 33 becomes
// 48, while 16 stays as it is.
TEST_F(ByteBufferTest, ReserveRoundsUnlessExact) {
  struct Case {
    uint32_t size;
    bool exact;
    uint32_t capacity;
  };
  const Case kCases[] = {{20, false, 32}, {20, true, 20}, {16, false, 16}, {1, false, 16}, {33, false, 48}};
  for (const Case& c : kCases) {
    ByteBuffer buffer;
    ASSERT_TRUE(buffer.Reserve(c.size, c.exact));
    EXPECT_EQ(buffer.GetCapacity(), c.capacity) << c.size << (c.exact ? " exact" : "");
    EXPECT_TRUE(buffer.OwnsData());
  }
}

// Reserve never shrinks here: 10 fits in the 32 bytes already held, so the hook isn't called and
// pointers into the buffer remain valid.
TEST_F(ByteBufferTest, SmallerReserveChangesNothing) {
  ByteBuffer buffer;
  ASSERT_TRUE(buffer.Reserve(20));
  uint8_t* data = buffer.GetData();
  int reallocs = g_log.reallocs;
  ASSERT_TRUE(buffer.Reserve(10));
  EXPECT_EQ(buffer.GetCapacity(), 32u);
  EXPECT_EQ(buffer.GetData(), data);
  EXPECT_EQ(g_log.reallocs, reallocs);
}

// The extra 4 bytes are added to the request: 20 + 4 = 24. The second call needs 13 + 4 = 17,
// which fits, so the capacity stays at 24.
TEST_F(ByteBufferTest, ReserveAddsExtraSize) {
  PaddedBuffer buffer;
  ASSERT_TRUE(buffer.Reserve(20, true));
  EXPECT_EQ(buffer.GetCapacity(), 24u);
  ASSERT_TRUE(buffer.Reserve(13));
  EXPECT_EQ(buffer.GetCapacity(), 24u);
}

TEST_F(ByteBufferTest, BorrowedBytesMoveIntoFirstOwnedBlock) {
  // The borrowed range is exactly five bytes: nothing after it may be read (ASan checks this).
  char* borrowed = static_cast<char*>(std::malloc(5));
  std::memcpy(borrowed, "hello", 5);
  ByteBuffer buffer;
  buffer.SetData(borrowed, 5);
  // Borrowed bytes count as no capacity, which is why even a Reserve that the borrowed range could
  // satisfy allocates a block.
  EXPECT_EQ(buffer.GetCapacity(), 0u);
  ASSERT_TRUE(buffer.Reserve(8, true));
  EXPECT_NE(reinterpret_cast<char*>(buffer.GetData()), borrowed);
  EXPECT_EQ(buffer.GetLength(), 5u);
  EXPECT_EQ(std::memcmp(buffer.GetData(), "hello", 5), 0);
  EXPECT_EQ(buffer.GetData()[5], 0) << "terminator after the copied data";
  EXPECT_EQ(std::memcmp(borrowed, "hello", 5), 0) << "borrowed bytes untouched";
  buffer.FreeData();
  EXPECT_EQ(g_log.frees, 1);
  std::free(borrowed);
}

// The new block holds 4 bytes and the borrowed text 8, so the copy has to stop at the block's
// size.
TEST_F(ByteBufferTest, BorrowedBytesCutToSmallerBlock) {
  char text[] = "abcdefgh";
  ByteBuffer buffer;
  buffer.SetData(text, 8);
  ASSERT_TRUE(buffer.Reserve(4, true));
  EXPECT_EQ(std::memcmp(buffer.GetData(), "abcd", 4), 0);
}

TEST_F(ByteBufferTest, BorrowedDataIsNeverFreed) {
  char text[] = "abc";
  {
    ByteBuffer buffer;
    buffer.SetData(text, 3);
    buffer.FreeData();
    EXPECT_EQ(buffer.GetData(), nullptr);
    // Borrowed again so that the destructor is tested as well as FreeData.
    buffer.SetData(text, 3);
  }
  EXPECT_EQ(g_log.frees, 0);
}

TEST_F(ByteBufferTest, SetDataForgetsOwnedBlockWithoutFreeing) {
  ByteBuffer buffer;
  ASSERT_TRUE(buffer.Reserve(16));
  // SetData drops the only pointer the buffer has to its block. The caller must fetch it
  // beforehand and becomes responsible for freeing it.
  void* owned = buffer.GetData();
  char text[] = "xy";
  buffer.SetData(text, 2);
  EXPECT_EQ(g_log.frees, 0);
  EXPECT_FALSE(buffer.OwnsData());
  std::free(owned);
}

TEST_F(ByteBufferTest, DestructorFreesOwnedBlockOnce) {
  { ByteBuffer buffer; ASSERT_TRUE(buffer.Reserve(10)); }
  EXPECT_EQ(g_log.frees, 1);
}

// After a failed reallocation the old block, its capacity and its contents must all survive, so
// the buffer may take over the new pointer only once it is known not to be null.
TEST_F(ByteBufferTest, FailedReserveKeepsData) {
  ByteBuffer buffer;
  ASSERT_TRUE(buffer.Append("data", 4));
  uint8_t* data = buffer.GetData();
  uint32_t capacity = buffer.GetCapacity();
  g_log.failNext = true;
  EXPECT_FALSE(buffer.Reserve(1000));
  EXPECT_EQ(buffer.GetData(), data);
  EXPECT_EQ(buffer.GetCapacity(), capacity);
  EXPECT_EQ(std::memcmp(buffer.GetData(), "data", 4), 0);
}

// Sizes must be checked before the hook is called. UINT32_MAX - 8 plus the extra 4 still fits in
// 32 bits, but rounded up to a multiple of 16 it becomes 2^32, which would wrap to 0.
TEST_F(ByteBufferTest, ReserveBeyondThirtyTwoBitsFails) {
  PaddedBuffer buffer;
  EXPECT_FALSE(buffer.Reserve(UINT32_MAX));
  EXPECT_FALSE(buffer.Reserve(UINT32_MAX - 8));  // rounding up to 16 would pass 32 bits
  EXPECT_EQ(g_log.reallocs, 0);
}

// Removed bytes aren't lost but moved behind the new length: erasing 2 at position 0 turns
// "abcdef" into "cdefab" with length 4. The tail is read beyond the length but within the six
// bytes appended.
TEST_F(ByteBufferTest, EraseRotatesRemovedBytesToTheEnd) {
  struct Case {
    uint32_t position;
    uint32_t count;
    const char* kept;
    const char* tail;  // the bytes after the new length
  };
  const Case kCases[] = {
      {0, 2, "cdef", "ab"}, {2, 2, "abef", "cd"}, {4, 2, "abcd", "ef"},
      {4, 9, "abcd", "ef"},  // a count past the end is cut there
      {1, 0, "abcdef", ""},
  };
  for (const Case& c : kCases) {
    ByteBuffer buffer;
    ASSERT_TRUE(buffer.Append("abcdef", 6));
    buffer.Erase(buffer.GetData() + c.position, c.count);
    std::string kept(reinterpret_cast<char*>(buffer.GetData()), buffer.GetLength());
    std::string tail(reinterpret_cast<char*>(buffer.GetData()) + buffer.GetLength(), 6 - buffer.GetLength());
    EXPECT_EQ(kept, c.kept) << c.position << "+" << c.count;
    EXPECT_EQ(tail, c.tail) << c.position << "+" << c.count;
  }
}

// A position at the end of the data counts as outside, as does null; the length stays 3.
TEST_F(ByteBufferTest, EraseOutsideTheDataDoesNothing) {
  ByteBuffer buffer;
  ASSERT_TRUE(buffer.Append("abc", 3));
  buffer.Erase(buffer.GetData() + 3, 1);
  buffer.Erase(buffer.GetData() - 1, 1);
  buffer.Erase(nullptr, 1);
  EXPECT_EQ(buffer.GetLength(), 3u);
}

TEST_F(ByteBufferTest, AppendAndResizeGrowOwnedBlock) {
  ByteBuffer buffer;
  std::string expected;
  for (int i = 0; i < 100; ++i) {
    std::string piece = std::to_string(i) + ",";
    ASSERT_TRUE(buffer.Append(piece.data(), static_cast<uint32_t>(piece.size())));
    expected += piece;
  }
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.GetData()), buffer.GetLength()), expected);
  // The 100 pieces add up to 10 * 2 + 90 * 3 = 290 bytes, and far fewer than one reallocation per
  // append is allowed.
  EXPECT_LT(g_log.reallocs, 30) << "appends grow geometrically";

  ASSERT_TRUE(buffer.Resize(buffer.GetLength() + 3));
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(buffer.GetData()[buffer.GetLength() - i], 0);
  ASSERT_TRUE(buffer.Resize(2));
  EXPECT_EQ(buffer.GetLength(), 2u);
}

// The floats stored in bytes [from, to); nothing when that reaches past the block.
std::vector<float> Floats(const ByteBuffer& buffer, uint32_t from, uint32_t to) {
  // The limit is the capacity, not the length, so tests can look at the room after the data. The
  // empty result then fails the comparison instead of reading out of bounds.
  if (to > buffer.GetCapacity()) return {};
  std::vector<float> values((to - from) / sizeof(float));
  std::memcpy(values.data(), buffer.GetData() + from, values.size() * sizeof(float));
  return values;
}

// The block grows only when it is full. Lengths run 12, 24, 36, 48, 60: the fourth record fits in
// the 48 bytes, the fifth doubles them to 96. Bytes 60 to 96 are then nine zero floats.
TEST_F(ByteBufferTest, AppendVec3DoublesTheLengthAndZeroFillsTheRoom) {
  ByteBuffer buffer;
  // Capacity after each append: exactly one record at first, then twice the length.
  const uint32_t expectedCapacity[] = {12, 24, 48, 48, 96};
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(buffer.AppendVec3({float(i), float(i) + 0.5f, -float(i)}));
    EXPECT_EQ(12u * (i + 1), buffer.GetLength());
    EXPECT_EQ(expectedCapacity[i], buffer.GetCapacity()) << "append " << i;
  }
  EXPECT_EQ(Floats(buffer, 0, 24), (std::vector<float>{0, 0.5f, 0, 1, 1.5f, -1}));
  EXPECT_EQ(Floats(buffer, 48, 60), (std::vector<float>{4, 4.5f, -4}));
  EXPECT_EQ(Floats(buffer, 60, 96), std::vector<float>(9, 0.0f)) << "room after the data reads as zero";
}

TEST_F(ByteBufferTest, AppendVec4FillsTheAddedRecordsWithTheIdentity) {
  ByteBuffer buffer;
  const uint32_t expectedCapacity[] = {16, 32, 64, 64};
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(buffer.AppendVec4({float(i), 0, 0, 0}));
    EXPECT_EQ(expectedCapacity[i], buffer.GetCapacity()) << "append " << i;
  }
  // Growth from 32 to 64 bytes had put an identity record here; the fourth append must overwrite
  // all four floats, including the last 1.
  EXPECT_EQ(Floats(buffer, 48, 64), (std::vector<float>{3, 0, 0, 0}));
  ASSERT_TRUE(buffer.AppendVec4({9, 9, 9, 9}));
  // Growth from 64 bytes to 128 leaves three unwritten records, each the identity.
  EXPECT_EQ(128u, buffer.GetCapacity());
  EXPECT_EQ(Floats(buffer, 64, 80), (std::vector<float>{9, 9, 9, 9}));
  EXPECT_EQ(Floats(buffer, 80, 128), (std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}));
}

TEST_F(ByteBufferTest, ArrayAppendsCopyBorrowedBytesAndKeepDataOnFailure) {
  float borrowed[3] = {1, 2, 3};
  ByteBuffer buffer;
  buffer.SetData(borrowed, sizeof(borrowed));
  ASSERT_TRUE(buffer.AppendVec3({4, 5, 6}));
  EXPECT_TRUE(buffer.OwnsData());
  EXPECT_EQ(Floats(buffer, 0, 24), (std::vector<float>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(1.0f, borrowed[0]);

  const uint32_t capacity = buffer.GetCapacity();
  g_log.failNext = true;
  // Fills the block to its capacity so that the next append has to grow. SetLength itself doesn't
  // reallocate, so the failure armed above is left for AppendVec4.
  ASSERT_TRUE(buffer.SetLength(capacity));
  EXPECT_FALSE(buffer.AppendVec4({7, 7, 7, 7}));
  EXPECT_EQ(capacity, buffer.GetLength());
  EXPECT_EQ(capacity, buffer.GetCapacity());
  EXPECT_EQ(Floats(buffer, 0, 24), (std::vector<float>{1, 2, 3, 4, 5, 6}));
}

// A realloc that marks every fresh block, so that a test sees which bytes the buffer wrote.
void* MarkingRealloc(void* block, size_t size) {
  void* grown = std::realloc(block, size);
  // Marks only blocks that are new. On a grown block the fill would destroy the bytes that realloc
  // has just preserved.
  if (grown != nullptr && block == nullptr) std::memset(grown, 0xAB, size);
  return grown;
}

TEST_F(ByteBufferTest, UninitialisedGrowthLeavesNewBytesToTheWriter) {
  SetByteBufferHooks(&MarkingRealloc, &LoggingFree);
  struct Case {
    const char* why;
    bool uninitialised;
    uint8_t expectedNewByte;
  };
  const Case cases[] = {
      {"Resize zero-fills what it adds", false, 0x00},
      {"ResizeUninitialized leaves the block's bytes", true, 0xAB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    char text[] = "abc";
    ByteBuffer buffer;
    // Starting from borrowed bytes forces a fresh, fully marked block. Of its 40 bytes the first 3
    // are copied, and the last one shows whether the rest was zeroed or left at 0xAB.
    buffer.SetData(text, 3);
    ASSERT_TRUE(c.uninitialised ? buffer.ResizeUninitialized(40) : buffer.Resize(40));
    ASSERT_TRUE(buffer.OwnsData());
    EXPECT_EQ(buffer.GetLength(), 40u);
    EXPECT_EQ(std::memcmp(buffer.GetData(), "abc", 3), 0) << "borrowed bytes are kept";
    EXPECT_EQ(buffer.GetData()[39], c.expectedNewByte);
    ASSERT_TRUE(c.uninitialised ? buffer.ResizeUninitialized(2) : buffer.Resize(2));
    EXPECT_EQ(buffer.GetLength(), 2u);
  }
  ByteBuffer tooLarge;
  EXPECT_FALSE(tooLarge.ResizeUninitialized(UINT32_MAX));
  EXPECT_EQ(tooLarge.GetLength(), 0u);
}

TEST_F(ByteBufferTest, SetLengthStaysWithinTheBytes) {
  ByteBuffer owned;
  ASSERT_TRUE(owned.Reserve(20));
  // The limit for an owned block is its rounded capacity of 32, not the 20 asked for. For borrowed
  // bytes it is the length they were handed over with.
  EXPECT_TRUE(owned.SetLength(32));
  EXPECT_FALSE(owned.SetLength(33));
  char text[] = "abcd";
  ByteBuffer borrowed;
  borrowed.SetData(text, 4);
  EXPECT_FALSE(borrowed.SetLength(5));
  EXPECT_TRUE(borrowed.SetLength(2));
}

TEST_F(ByteBufferTest, MoveTransfersOwnership) {
  ByteBuffer a;
  ASSERT_TRUE(a.Append("xyz", 3));
  ByteBuffer b(std::move(a));
  EXPECT_EQ(a.GetData(), nullptr);
  EXPECT_EQ(b.GetLength(), 3u);
  ByteBuffer c;
  ASSERT_TRUE(c.Reserve(4));
  // The target must release its own block before taking over the other one. The moved-from buffers
  // hold null and free nothing, so the count is exactly 1.
  c = std::move(b);
  EXPECT_EQ(g_log.frees, 1) << "c's old block";
  EXPECT_EQ(std::memcmp(c.GetData(), "xyz", 3), 0);
}

}  // namespace
}  // namespace kovo
