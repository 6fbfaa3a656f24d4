/*
 * Pins down the behaviour that callers of the basic streams rely on, first the type identity they
 * share and then memory, file and mapped streams one after another. Common to them are nested Open
 * and Close, positions that clamp to the content, and fixed-size reads that take a whole value or
 * nothing. The tests also record where the classes differ, such as whether Lock moves the position
 * and what a refused read or write returns. File tests put known bytes in a fresh TestFolder and
 * compare results with those bytes.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "engine/stream/atomic_file_stream.h"
#include "engine/stream/encrypted_stream.h"
#include "engine/stream/file_stream.h"
#include "engine/stream/memory_stream.h"
#include "engine/stream/mmap_stream.h"
#include "engine/stream/redundant_stream.h"
#include "engine/stream/tests/stream_test_folder.h"

namespace kovo::stream {
namespace {

using testing::PatternBytes;
using testing::TestFolder;

// ---- type identity ----

TEST(TypeIdentityTest, EachClassAnswersItsOwnIdAndItsInterfaces) {
  // No stream is opened in this test, so the files named here need not exist.
  TestFolder folder;
  FileStream file(String(folder.File("f")), FileStream::kModeRead);
  AtomicFileStream atomic(String(folder.File("a")), AtomicFileStream::kModeRead);
  MemoryStream memory;
  uint8_t block[4] = {};
  MemoryStream borrowed(block, sizeof(block));
  RedundantStream redundant;
  MMapStream mapped(String(folder.File("m")));
  EncryptedStream enciphered(new MemoryStream(), String("key"));

  struct Case {
    IStream* stream;
    const char* name;
    TypeId own;
    bool writable;
  };
  const Case cases[] = {
      {&file, "FileStream", FileStream::GetStaticTypeId(), true},
      {&atomic, "AtomicFileStream", AtomicFileStream::GetStaticTypeId(), true},
      {&memory, "MemoryStream", MemoryStream::GetStaticTypeId(), true},
      {&borrowed, "MemoryStream", MemoryStream::GetStaticTypeId(), true},
      {&redundant, "RedundantStream", RedundantStream::GetStaticTypeId(), true},
      {&mapped, "MMapStream", MMapStream::GetStaticTypeId(), false},
      {&enciphered, "EncryptedStream", EncryptedStream::GetStaticTypeId(), false},
  };
  // Every stream is asked about every class in this list, so an id shared by two classes would
  // show up as a second match.
  const TypeId all[] = {FileStream::GetStaticTypeId(), AtomicFileStream::GetStaticTypeId(),
                        MemoryStream::GetStaticTypeId(), RedundantStream::GetStaticTypeId(),
                        MMapStream::GetStaticTypeId(), EncryptedStream::GetStaticTypeId()};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(c.stream->GetTypeName(), c.name);
    EXPECT_EQ(c.stream->GetTypeId(), c.own);
    EXPECT_TRUE(c.stream->IsKindOf(IStream::GetStaticTypeId()));
    EXPECT_EQ(c.stream->IsKindOf(IWriteStream::GetStaticTypeId()), c.writable);
    // TypeCast must agree with IsKindOf: it gives null for the two read-only classes instead of a
    // pointer that cannot be used.
    EXPECT_EQ(TypeCast<IWriteStream>(c.stream) != nullptr, c.writable);
    for (TypeId other : all) {
      EXPECT_EQ(c.stream->IsKindOf(other), other == c.own);
      EXPECT_EQ(c.stream->Cast(other), other == c.own ? c.stream : nullptr);
    }
    // A null id matches nothing, neither as a cast nor as a kind.
    EXPECT_EQ(c.stream->Cast(nullptr), nullptr);
    EXPECT_FALSE(c.stream->IsKindOf(nullptr));
    EXPECT_FALSE(c.stream->IsKindOf(IStreamFactory::GetStaticTypeId()));
  }
}

TEST(TypeIdentityTest, StreamsLiveInEngineMemory) {
  // Created as a MemoryStream but deleted through IStream, which needs a virtual destructor.
  std::unique_ptr<IStream> stream(new MemoryStream());
  ASSERT_NE(stream, nullptr);
  EXPECT_STREQ(stream->GetTypeName(), "MemoryStream");
}

// ---- memory stream ----

TEST(MemoryStreamTest, OpenAndCloseNest) {
  MemoryStream stream;
  EXPECT_FALSE(stream.IsOpen());
  EXPECT_NE(stream.Open(), 0);
  stream.Open();
  stream.Close();
  EXPECT_TRUE(stream.IsOpen());
  stream.Close();
  EXPECT_FALSE(stream.IsOpen());
  stream.Close();  // one too many does no harm
  EXPECT_FALSE(stream.IsOpen());
  EXPECT_FALSE(stream.HasChanged());
  EXPECT_TRUE(stream.UpdateTimeStamp());
}

TEST(MemoryStreamTest, PositionsClampAndShortValuesReadNothing) {
  uint8_t bytes[3] = {1, 2, 3};
  MemoryStream stream(bytes, 3);
  // Seeking to 10 in three bytes stops at the end, 3; skipping back 100 from there stops at 0.
  stream.Seek(10);
  EXPECT_EQ(stream.Tell(), 3u);
  stream.Skip(-100);
  EXPECT_EQ(stream.Tell(), 0u);
  stream.Seek(2);
  // A marker value: one byte is left at position 2, so the 16-bit read must fail and leave both
  // the marker and the position alone.
  uint16_t value16 = 0xBEEF;
  EXPECT_EQ(stream.ReadU16(&value16), 0);
  EXPECT_EQ(value16, 0xBEEF);
  EXPECT_EQ(stream.Tell(), 2u);
  uint8_t out[4];
  EXPECT_EQ(stream.Read(out, 4), 1);
  EXPECT_EQ(out[0], 3);
  stream.Seek(0);
  EXPECT_EQ(stream.ReadU16(&value16), 2);
  // Values are stored lowest byte first: 1, 2 reads as 0x0201.
  EXPECT_EQ(value16, 0x0201);
}

TEST(MemoryStreamTest, OwningStreamDoublesItsCapacity) {
  MemoryStream stream;
  const auto ten = PatternBytes(10, 1);
  EXPECT_EQ(stream.Write(ten.data(), 10), 10);
  // Ten bytes written to an empty stream reserve twenty. The next five fit, so the size becomes 15
  // and the buffer must not move.
  EXPECT_EQ(stream.GetBuffer().GetCapacity(), 20u);
  EXPECT_EQ(stream.GetSize(), 10u);
  const uint8_t* before = stream.GetBuffer().GetData();
  EXPECT_EQ(stream.Write(ten.data(), 5), 5);
  EXPECT_EQ(stream.GetSize(), 15u);
  EXPECT_EQ(stream.GetBuffer().GetData(), before);
  EXPECT_EQ(stream.Write(ten.data(), 0), 0);
  // Writing behind a rewind replaces bytes without growing.
  stream.Seek(0);
  const uint8_t zeros[4] = {};
  EXPECT_EQ(stream.Write(zeros, 4), 4);
  EXPECT_EQ(stream.GetSize(), 15u);
  // Only bytes 0 to 3 were overwritten; the next one keeps its first value.
  EXPECT_EQ(stream.GetBuffer().GetData()[4], ten[4]);
}

TEST(MemoryStreamTest, BorrowedStreamWritesInPlace) {
  uint8_t block[8] = {};
  MemoryStream stream(block, 8);
  EXPECT_TRUE(stream.IsBorrowed());
  stream.Seek(6);
  const uint8_t source[4] = {9, 8, 7, 6};
  // A borrowed block cannot grow: from position 6 of 8 only two of the four bytes fit, and the
  // count returned says so. At the end a write returns 0.
  EXPECT_EQ(stream.Write(source, 4), 2);
  EXPECT_EQ(block[6], 9);
  EXPECT_EQ(block[7], 8);
  EXPECT_EQ(stream.GetSize(), 8u);
  EXPECT_EQ(stream.Write(source, 4), 0);
}

TEST(MemoryStreamTest, LockLeavesThePosition) {
  MemoryStream empty;
  EXPECT_EQ(empty.Lock(4), nullptr);
  uint8_t block[4] = {1, 2, 3, 4};
  MemoryStream stream(block, 4);
  stream.Seek(1);
  // The pointer leads straight into the block, and asking for 100 bytes with three left still
  // succeeds. The caller has to limit itself to GetSize() - Tell() bytes.
  EXPECT_EQ(stream.Lock(100), block + 1);
  EXPECT_TRUE(stream.IsLocked());
  EXPECT_EQ(stream.Tell(), 1u);
  stream.Unlock();
  EXPECT_FALSE(stream.IsLocked());
}

// ---- file stream ----

TEST(FileStreamTest, ModesSelectTheOpenFlags) {
  struct Case {
    int32_t mode;
    const char* written;  // what the file holds after writing "XY" over "abcdef"
  };
  // The results show which bits win: 2 truncates, but together with 8 (mode 10) the stream
  // appends; 3 overwrites in place; 0x20 keeps the old tail, but with 0x10 (mode 0x30) the file is
  // truncated.
  const Case cases[] = {
      {2, "XY"}, {8, "abcdefXY"}, {10, "abcdefXY"}, {3, "XYcdef"}, {0x10, "XY"}, {0x20, "XYcdef"}, {0x30, "XY"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    TestFolder folder;
    folder.Write("file", "abcdef");
    FileStream stream(String(folder.File("file")), c.mode);
    ASSERT_NE(stream.Open(), 0);
    EXPECT_EQ(stream.Write("XY", 2), 2);
    stream.Close();
    EXPECT_EQ(folder.ReadText("file"), c.written);
  }
  // Modes that match no rule read only.
  for (int32_t mode : {0, 1, 9, 4, 0x40}) {
    TestFolder folder;
    folder.Write("file", "abcdef");
    FileStream stream(String(folder.File("file")), mode);
    ASSERT_NE(stream.Open(), 0) << mode;
    // The file opens, but writing fails with -1. Mode 9 contains the append bit 8 and still does
    // not write.
    EXPECT_EQ(stream.Write("XY", 2), -1) << mode;
    char out[6];
    EXPECT_EQ(stream.Read(out, 6), 6);
    stream.Close();
    EXPECT_EQ(folder.ReadText("file"), "abcdef");
  }
}

TEST(FileStreamTest, AppendingKeepsThePositionWithTheDescriptor) {
  TestFolder folder;
  folder.Write("log", "abc");
  FileStream stream(String(folder.File("log")), FileStream::kModeAppend);
  ASSERT_NE(stream.Open(), 0);
  EXPECT_EQ(stream.Write("de", 2), 2);
  // Three old bytes and two new ones: the position must be the descriptor's real one, as counting
  // only the written bytes would give 2.
  EXPECT_EQ(stream.Tell(), 5u);
  stream.Close();
}

TEST(FileStreamTest, FileNamePartIsLowerCased) {
  TestFolder folder;
  folder.Write("track.bin", "data");
  FileStream folded(String(folder.Path() + "/Track.BIN"));
  EXPECT_NE(folded.Open(), 0);
  EXPECT_EQ(folded.GetSize(), 4u);
  FileStream asGiven(String(folder.Path() + "/Track.BIN"), FileStream::kModeRead, FileStream::kPathAsGiven);
  // Without lower-casing, the name must match exactly on a case-sensitive file system, so only
  // track.bin would open.
  EXPECT_EQ(asGiven.Open(), 0);
  EXPECT_FALSE(asGiven.IsOpen());
}

TEST(FileStreamTest, MissingFileFailsToOpen) {
  TestFolder folder;
  FileStream stream(String(folder.File("missing")));
  EXPECT_EQ(stream.Open(), 0);
  EXPECT_FALSE(stream.IsOpen());
  EXPECT_EQ(stream.GetSize(), 0u);
  uint8_t byte;
  // Reading a stream that is not open gives -1, which differs from the 0 returned at the end of a
  // file.
  EXPECT_EQ(stream.Read(&byte, 1), -1);
}

TEST(FileStreamTest, SeekAndSkipKeepPositionAndDescriptorInStep) {
  TestFolder folder;
  const auto bytes = PatternBytes(100, 7);
  folder.Write("file", bytes);
  FileStream stream(String(folder.File("file")));
  ASSERT_NE(stream.Open(), 0);
  // One move: an absolute Seek or a relative Skip, and the position that Tell must give
  // afterwards.
  struct Step {
    bool seek;
    int64_t amount;
    uint32_t expected;
  };
  // Each step starts where the last one ended: 10, then +5 is 15, -100 stops at 0, +500 stops at
  // the size 100, then 50, and -20 is 30.
  const Step steps[] = {
      {true, 10, 10}, {false, 5, 15}, {false, -100, 0}, {false, 500, 100}, {true, 50, 50}, {false, -20, 30},
  };
  for (const Step& step : steps) {
    if (step.seek) {
      stream.Seek(static_cast<uint32_t>(step.amount));
    } else {
      stream.Skip(static_cast<int32_t>(step.amount));
    }
    EXPECT_EQ(stream.Tell(), step.expected);
    EXPECT_FALSE(stream.HasFailed());
    uint8_t byte = 0;
    if (step.expected < bytes.size()) {
      // The byte read is the one at the recorded position: the descriptor is there too.
      EXPECT_EQ(stream.ReadU8(&byte), 1);
      EXPECT_EQ(byte, bytes[step.expected]);
      // Takes back the byte just read, so that the next step starts from the expected position.
      stream.Skip(-1);
    } else {
      EXPECT_EQ(stream.ReadU8(&byte), 0);
    }
  }
  stream.Close();
}

TEST(FileStreamTest, FailedSeekLeavesThePosition) {
  TestFolder folder;
  folder.Write("file", "abcdef");
  FileStream stream(String(folder.File("file")));
  // Not open: nothing to move.
  stream.Seek(3);
  // A seek on a closed stream reports failure and leaves the position at 0; the flag is clear
  // again after opening and a seek that works.
  EXPECT_TRUE(stream.HasFailed());
  EXPECT_EQ(stream.Tell(), 0u);
  ASSERT_NE(stream.Open(), 0);
  stream.Seek(2);
  EXPECT_EQ(stream.Tell(), 2u);
  EXPECT_FALSE(stream.HasFailed());
  stream.Close();
}

TEST(FileStreamTest, ShortValuesReadNothing) {
  TestFolder folder;
  folder.Write("file", std::vector<uint8_t>{1, 2, 3, 4, 5});
  FileStream stream(String(folder.File("file")));
  ASSERT_NE(stream.Open(), 0);
  uint32_t value32 = 0xDEADBEEF;
  EXPECT_EQ(stream.ReadU32(&value32), 4);
  EXPECT_EQ(value32, 0x04030201u);
  value32 = 0xDEADBEEF;
  stream.Seek(2);
  // Bytes 3, 4 and 5 are left, too few for four. The descriptor must also be back at 2, or the
  // 16-bit read below would not get 3 and 4 as 0x0403.
  EXPECT_EQ(stream.ReadU32(&value32), 0);
  EXPECT_EQ(value32, 0xDEADBEEFu);
  EXPECT_EQ(stream.Tell(), 2u);
  uint16_t value16 = 0;
  EXPECT_EQ(stream.ReadU16(&value16), 2);
  EXPECT_EQ(value16, 0x0403);
  value16 = 0xBEEF;
  // Only the byte 5 is left; it must still be there for the single-byte read that follows.
  EXPECT_EQ(stream.ReadU16(&value16), 0);
  EXPECT_EQ(value16, 0xBEEF);
  EXPECT_EQ(stream.Tell(), 4u);
  uint8_t last = 0;
  EXPECT_EQ(stream.ReadU8(&last), 1);
  EXPECT_EQ(last, 5);
  stream.Close();
}

TEST(FileStreamTest, LockReadsABlockAndAdvances) {
  TestFolder folder;
  folder.Write("file", "abcdef");
  FileStream stream(String(folder.File("file")));
  ASSERT_NE(stream.Open(), 0);
  stream.Seek(1);
  const char* block = static_cast<const char*>(stream.Lock(3));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::string(block, 3), "bcd");
  // Unlike a memory stream, a file stream reads the locked block from the descriptor, so the
  // position moves from 1 to 4.
  EXPECT_EQ(stream.Tell(), 4u);
  EXPECT_TRUE(stream.IsLocked());
  stream.Unlock();
  EXPECT_FALSE(stream.IsLocked());
  stream.Close();
}

TEST(FileStreamTest, NestedOpenAndReopenAfterClose) {
  TestFolder folder;
  folder.Write("file", "abc");
  FileStream stream(String(folder.File("file")));
  stream.Open();
  stream.Open();
  stream.Close();
  EXPECT_TRUE(stream.IsOpen());
  char c;
  // The first Close only undid the second Open; the descriptor is still usable.
  EXPECT_EQ(stream.Read(&c, 1), 1);
  stream.Close();
  EXPECT_FALSE(stream.IsOpen());
  // The last Close resets the position, so a reopened stream starts again at the first byte.
  EXPECT_EQ(stream.Tell(), 0u);
  ASSERT_NE(stream.Open(), 0);
  EXPECT_EQ(stream.Read(&c, 1), 1);
  EXPECT_EQ(c, 'a');
  stream.Close();
}

TEST(FileStreamTest, TimeStamps) {
  TestFolder folder;
  folder.Write("file", "abc");
  FileStream stream(String(folder.File("file")));
  ASSERT_NE(stream.Open(), 0);
  EXPECT_FALSE(stream.HasChanged());
  EXPECT_NE(stream.GetTimeStamp(), 0);
  stream.Close();
  ::unlink(folder.File("file").c_str());
  EXPECT_TRUE(stream.HasChanged());
  // With the file gone the update fails and clears the stored stamp to 0, so an old stamp cannot
  // be mistaken for a current one.
  EXPECT_FALSE(stream.UpdateTimeStamp());
  EXPECT_EQ(stream.GetTimeStamp(), 0);
}

TEST(FileStreamTest, SizeFollowsWrites) {
  TestFolder folder;
  FileStream stream(String(folder.File("new")), FileStream::kModeWrite);
  ASSERT_NE(stream.Open(), 0);
  EXPECT_EQ(stream.GetSize(), 0u);
  EXPECT_EQ(stream.Write("abcd", 4), 4);
  EXPECT_EQ(stream.GetSize(), 4u);
  // Moves from 4 back to 2: skipping works within bytes that this same stream has just written.
  stream.Skip(-2);
  EXPECT_EQ(stream.Tell(), 2u);
  stream.Close();
}

// ---- memory-mapped stream ----

TEST(MMapStreamTest, WindowsInsideTheFile) {
  TestFolder folder;
  const auto bytes = PatternBytes(6000, 11);
  folder.Write("big", bytes);
  // mmap accepts only page-aligned offsets. With 4096-byte pages, offset 5000 lies 904 bytes into
  // the second page, so the stream has to add that distance to the mapped address.
  MMapStream window(String(folder.File("big")), 5000, 100);
  ASSERT_NE(window.Open(), 0);
  EXPECT_EQ(window.GetSize(), 100u);
  uint8_t first = 0;
  EXPECT_EQ(window.ReadU8(&first), 1);
  EXPECT_EQ(first, bytes[5000]);
  window.Seek(0);
  const uint8_t* locked = static_cast<const uint8_t*>(window.Lock(100));
  ASSERT_NE(locked, nullptr);
  EXPECT_EQ(std::memcmp(locked, bytes.data() + 5000, 100), 0);
  window.Unlock();
  // Clamps to the window's 100 bytes, not to the 6000 of the file.
  window.Seek(1000);
  EXPECT_EQ(window.Tell(), 100u);
  window.Close();

  MMapStream whole(String(folder.File("big")));
  ASSERT_NE(whole.Open(), 0);
  EXPECT_EQ(whole.GetSize(), 6000u);
  std::vector<uint8_t> out(7000);
  // Asking for more than the file holds returns what there is.
  EXPECT_EQ(whole.Read(out.data(), 7000), 6000);
  EXPECT_EQ(std::memcmp(out.data(), bytes.data(), 6000), 0);
  whole.Close();
}

TEST(MMapStreamTest, WindowsThatDoNotFitFailToOpen) {
  TestFolder folder;
  folder.Write("small", PatternBytes(5050, 1));
  // The window would end at 5100, past the 5050 bytes of the file. Open refuses it rather than
  // shortening it, since touching mapped pages beyond the end of a file raises SIGBUS.
  MMapStream tooLong(String(folder.File("small")), 5000, 100);
  EXPECT_EQ(tooLong.Open(), 0);
  EXPECT_FALSE(tooLong.IsOpen());
  // Size 0 asks for the whole file, which does not fit behind offset 5000 even though 50 bytes
  // remain there.
  MMapStream wholeAtOffset(String(folder.File("small")), 5000, 0);
  EXPECT_EQ(wholeAtOffset.Open(), 0);
  MMapStream missing(String(folder.File("missing")));
  EXPECT_EQ(missing.Open(), 0);
}

TEST(MMapStreamTest, EmptyFileOpensEmpty) {
  TestFolder folder;
  folder.Write("empty", std::vector<uint8_t>{});
  MMapStream stream(String(folder.File("empty")));
  // mmap rejects a length of 0, so an empty file must open without a mapping; reads then return 0
  // and Lock gives null.
  ASSERT_NE(stream.Open(), 0);
  EXPECT_EQ(stream.GetSize(), 0u);
  uint8_t byte;
  EXPECT_EQ(stream.Read(&byte, 1), 0);
  EXPECT_EQ(stream.Lock(1), nullptr);
  stream.Close();
}

TEST(MMapStreamTest, ShortValuesAndTimeStamps) {
  TestFolder folder;
  folder.Write("three", std::vector<uint8_t>{1, 2, 3});
  MMapStream stream(String(folder.File("Three")));  // found through its lower-case name
  ASSERT_NE(stream.Open(), 0);
  uint32_t value = 7;
  // Three bytes cannot fill a 32-bit value, so the variable and the position stay as they were.
  EXPECT_EQ(stream.ReadU32(&value), 0);
  EXPECT_EQ(value, 7u);
  EXPECT_EQ(stream.Tell(), 0u);
  EXPECT_FALSE(stream.HasChanged());
  stream.Close();
  ::unlink(folder.File("three").c_str());
  EXPECT_TRUE(stream.HasChanged());
}

}  // namespace
}  // namespace kovo::stream
