/*
 * Checks that a payload stored as several marked copies, with headers carrying its CRC-32 and
 * length, reads back whole after damage, cuts and unusual layouts. WriteRedundant lets the stream
 * build such a file in memory, and ReadRedundant opens bytes again, strict or not. CopyOffsets and
 * HeaderOffsets work out the layout independently of the stream, so tests can compare it or damage
 * chosen bytes. Further files are put together by hand from headers and copies in orders the
 * writer does not produce. The last tests cover the separate modes, outputs that fail and files on
 * disk.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/stream/atomic_file_stream.h"
#include "engine/stream/crc32.h"
#include "engine/stream/file_stream.h"
#include "engine/stream/memory_stream.h"
#include "engine/stream/redundant_stream.h"
#include "engine/stream/tests/stream_test_folder.h"

namespace kovo::stream {
namespace {

using testing::PatternBytes;
using testing::TestFolder;

constexpr uint32_t kHeader = RedundantStream::kHeaderSize;
constexpr uint32_t kCopyMarker = RedundantStream::kCopyMarkerSize;

// The redundant form of payload, written by the stream itself.
std::vector<uint8_t> WriteRedundant(const std::vector<uint8_t>& payload, uint32_t copies) {
  MemoryStream output;
  RedundantStream stream;
  // The count is passed on as given, so a caller can hand over one outside the range and see it
  // clamped.
  stream.SetOutput(&output, copies);
  EXPECT_NE(stream.Open(), 0);
  if (!payload.empty()) {
    EXPECT_EQ(stream.Write(payload.data(), static_cast<uint32_t>(payload.size())), static_cast<int32_t>(payload.size()));
  }
  // The output is examined only after Close, which must close the output stream as well; its
  // buffer still holds the bytes then.
  stream.Close();
  EXPECT_FALSE(stream.HasFailed());
  EXPECT_FALSE(output.IsOpen());
  const ByteBuffer& buffer = output.GetBuffer();
  return std::vector<uint8_t>(buffer.GetData(), buffer.GetData() + buffer.GetLength());
}

// Reads file through a redundant stream; false when it does not open.
bool ReadRedundant(const std::vector<uint8_t>& file, bool strict, std::vector<uint8_t>* payload) {
  std::vector<uint8_t> copy = file;
  // The stream works on a local copy, so the caller can use the same file again for its next run.
  MemoryStream input(copy.empty() ? nullptr : copy.data(), static_cast<uint32_t>(copy.size()));
  RedundantStream stream;
  stream.SetInput(&input, strict);
  // A refused file must leave the stream closed and marked as failed. payload is not touched on
  // this path, so it keeps what the caller had in it.
  if (stream.Open() == 0) {
    EXPECT_FALSE(stream.IsOpen());
    EXPECT_TRUE(stream.HasFailed());
    return false;
  }
  // GetSize gives the length of the payload, not of the file, so one read of that size has to
  // deliver everything.
  payload->assign(stream.GetSize(), 0);
  if (!payload->empty()) {
    EXPECT_EQ(stream.Read(payload->data(), static_cast<uint32_t>(payload->size())), static_cast<int32_t>(payload->size()));
  }
  stream.Close();
  EXPECT_FALSE(stream.IsOpen());
  EXPECT_FALSE(input.IsOpen());
  return true;
}

// Offsets of the copies' payloads in a file of the given copy count and payload length.
std::vector<size_t> CopyOffsets(uint32_t copies, uint32_t length) {
  std::vector<size_t> offsets;
  // Here at is the start of a copy's marker. With 2 copies of 10 bytes the first marker starts at
  // 2 * 184 = 368 and its payload at 368 + 144 = 512.
  size_t at = 2 * kHeader;
  for (uint32_t i = 1; i < copies; ++i) {
    offsets.push_back(at + kCopyMarker);
    at += kCopyMarker + length + 2 * kHeader;
  }
  // Five extra headers stand before the last copy. In the same example at is 890 by now, so the
  // last payload starts at 890 + 920 + 144 = 1954 and ends with the file at 1964.
  offsets.push_back(at + 5 * kHeader + kCopyMarker);
  return offsets;
}

// Offsets of all 2 * copies + 5 headers in file order. The walk follows the same layout as
// CopyOffsets, so a change of the format must reach both. The lambda moves at past each header it
// records, which leaves the loop to step over the copy alone. For 2 copies of 10 bytes the result
// is 0, 184, 522, 706 and then 890, 1074, 1258, 1442 and 1626.
std::vector<size_t> HeaderOffsets(uint32_t copies, uint32_t length) {
  std::vector<size_t> offsets;
  size_t at = 0;
  auto headers = [&](int count) {
    for (int i = 0; i < count; ++i, at += kHeader) offsets.push_back(at);
  };
  headers(2);
  for (uint32_t i = 1; i < copies; ++i) {
    at += kCopyMarker + length;
    headers(2);
  }
  headers(5);
  return offsets;
}

// Pins the first and last four bytes of both markers. Readers find headers and copies by these
// bytes, so a changed table or a shifted run would make files already written unreadable even
// though writing and reading still agreed with each other.
TEST(RedundantStreamTest, MarkersAreRunsOfTheCrcTable) {
  uint32_t first = 0;
  uint32_t last = 0;
  std::memcpy(&first, RedundantStream::GetHeaderMarker(), 4);
  std::memcpy(&last, RedundantStream::GetHeaderMarker() + RedundantStream::kHeaderMarkerSize - 4, 4);
  EXPECT_EQ(first, 0x5005713Cu);
  EXPECT_EQ(last, 0x67DD4ACCu);
  std::memcpy(&first, RedundantStream::GetCopyMarker(), 4);
  std::memcpy(&last, RedundantStream::GetCopyMarker() + RedundantStream::kCopyMarkerSize - 4, 4);
  EXPECT_EQ(first, 0x81BE16CDu);
  EXPECT_EQ(last, 0x23D967BFu);
}

TEST(RedundantStreamTest, FileLayout) {
  const auto payload = PatternBytes(10, 1);
  const auto file = WriteRedundant(payload, 2);
  ASSERT_EQ(file.size(), 1964u);  // 9 headers of 184 bytes, 2 copies of 154
  EXPECT_EQ(RedundantStream::GetFileSize(2, 10), 1964u);
  for (size_t at : HeaderOffsets(2, 10)) {
    EXPECT_EQ(std::memcmp(file.data() + at, RedundantStream::GetHeaderMarker(), RedundantStream::kHeaderMarkerSize), 0) << at;
    // The marker fills the first 176 bytes of a header, then come the CRC-32 and the length, four
    // bytes each. Comparing them through memcpy expects the low byte first, the same order
    // AppendHeader writes.
    uint32_t crc = 0;
    uint32_t length = 0;
    std::memcpy(&crc, file.data() + at + 176, 4);
    std::memcpy(&length, file.data() + at + 180, 4);
    EXPECT_EQ(crc, Crc32(payload.data(), payload.size()));
    EXPECT_EQ(length, 10u);
  }
  for (size_t at : CopyOffsets(2, 10)) {
    EXPECT_EQ(std::memcmp(file.data() + at - kCopyMarker, RedundantStream::GetCopyMarker(), kCopyMarker), 0);
    EXPECT_EQ(std::memcmp(file.data() + at, payload.data(), 10), 0);
  }
}

// A count below 2 becomes 2 and one above 100 becomes 100, while 7 passes through unchanged. The
// file size gives away the count in use, since each further copy adds two headers and one marked
// payload.
TEST(RedundantStreamTest, CopyCountIsClamped) {
  const auto payload = PatternBytes(3, 1);
  EXPECT_EQ(WriteRedundant(payload, 1).size(), RedundantStream::GetFileSize(2, 3));
  EXPECT_EQ(WriteRedundant(payload, 0).size(), RedundantStream::GetFileSize(2, 3));
  EXPECT_EQ(WriteRedundant(payload, 500).size(), RedundantStream::GetFileSize(100, 3));
  EXPECT_EQ(WriteRedundant(payload, 7).size(), RedundantStream::GetFileSize(7, 3));
}

TEST(RedundantStreamTest, WrittenFilesReadBack) {
  // The sizes include a single byte and 176, the exact length of a header marker.
  for (uint32_t size : {1u, 10u, 176u, 1000u, 20000u}) {
    for (uint32_t copies : {2u, 3u, 10u}) {
      const auto payload = PatternBytes(size, size + copies);
      std::vector<uint8_t> read;
      ASSERT_TRUE(ReadRedundant(WriteRedundant(payload, copies), true, &read)) << size << " " << copies;
      EXPECT_EQ(read, payload);
    }
  }
}

TEST(RedundantStreamTest, DamagedCopiesAndHeaders) {
  const auto payload = PatternBytes(300, 5);
  const uint32_t copies = 3;
  const auto file = WriteRedundant(payload, copies);
  const auto copyAt = CopyOffsets(copies, 300);
  const auto headerAt = HeaderOffsets(copies, 300);
  struct Case {
    const char* why;
    std::vector<size_t> damage;  // offsets of bytes to change
    bool recovers;
  };
  // One intact copy and one intact header naming it are enough. The byte at copyAt[0] - 1 is the
  // last of the copy marker, and headerAt[0] + 181 is the second byte of the length: 300 is
  // 0x012C, so the change makes it 0x5B2C, or 23340, and the other headers have to supply the true
  // length.
  std::vector<Case> cases = {
      {"first copy damaged", {copyAt[0] + 17}, true},
      {"all but the last copy damaged", {copyAt[0], copyAt[1] + 299}, true},
      {"one header damaged", {headerAt[0] + 3}, true},
      {"one header's length damaged", {headerAt[0] + 181}, true},
      {"one copy marker damaged", {copyAt[0] - 1}, true},
      {"every copy damaged", {copyAt[0] + 1, copyAt[1] + 2, copyAt[2] + 3}, false},
  };
  // The copies and their markers stay whole here, yet without a header nothing tells their length
  // or checksum. The file must be refused in the mode that is not strict too, rather than handed
  // out as a plain one.
  Case allHeaders{"every header marker damaged", {}, false};
  for (size_t at : headerAt) allHeaders.damage.push_back(at + 100);
  cases.push_back(allHeaders);
  // The same change in each header leaves them all agreeing on one wrong CRC-32, so agreement
  // between headers must not replace checking a copy against them.
  Case allCrcs{"every header's CRC-32 damaged", {}, false};
  for (size_t at : headerAt) allCrcs.damage.push_back(at + 176);
  cases.push_back(allCrcs);

  for (const Case& c : cases) {
    auto damaged = file;
    for (size_t at : c.damage) damaged[at] ^= 0x5A;
    for (bool strict : {true, false}) {
      SCOPED_TRACE(std::string(c.why) + (strict ? ", strict" : ", not strict"));
      std::vector<uint8_t> read;
      EXPECT_EQ(ReadRedundant(damaged, strict, &read), c.recovers);
      if (c.recovers) {
        EXPECT_EQ(read, payload);
      }
    }
  }
}

// Pieces of hand-made redundant files: a header naming a (CRC-32, length) pair, and a copy.
void AppendHeader(std::vector<uint8_t>& file, uint32_t crc, uint32_t length) {
  file.insert(file.end(), RedundantStream::GetHeaderMarker(), RedundantStream::GetHeaderMarker() + RedundantStream::kHeaderMarkerSize);
  for (int i = 0; i < 4; ++i) file.push_back(static_cast<uint8_t>(crc >> (8 * i)));
  for (int i = 0; i < 4; ++i) file.push_back(static_cast<uint8_t>(length >> (8 * i)));
}

void AppendHeaderOf(std::vector<uint8_t>& file, const std::vector<uint8_t>& payload) {
  AppendHeader(file, Crc32(payload.data(), payload.size()), static_cast<uint32_t>(payload.size()));
}

void AppendCopy(std::vector<uint8_t>& file, const std::vector<uint8_t>& payload) {
  file.insert(file.end(), RedundantStream::GetCopyMarker(), RedundantStream::GetCopyMarker() + kCopyMarker);
  file.insert(file.end(), payload.begin(), payload.end());
}

// The pair of the first header that some copy verifies wins, wherever its copy lies.
TEST(RedundantStreamTest, FirstVerifiedHeaderChoosesTheCopy) {
  // a and c have the same length on purpose, so only the CRC-32 can tell their copies apart.
  const auto a = PatternBytes(40, 1), b = PatternBytes(70, 2), c = PatternBytes(40, 3);
  struct Case {
    const char* why;
    std::vector<uint8_t> file;
    std::vector<uint8_t> expected;
  };
  std::vector<Case> cases;
  {
    // The copy of a is met first and matches the second header, but b is named by the first header
    // and must still win. Stopping at the first copy that verifies would return a.
    Case item{"the first header's copy comes after another pair's copy", {}, b};
    AppendHeaderOf(item.file, b);
    AppendHeaderOf(item.file, a);
    AppendCopy(item.file, a);
    AppendCopy(item.file, b);
    cases.push_back(item);
  }
  {
    Case item{"the first verified header's copy comes first; a later pair's copy does not replace it", {}, a};
    // No copy here matches this checksum, although the length of 40 fits a. The header must
    // neither block the next one nor let a through on its length alone.
    AppendHeader(item.file, 0x12345678, 40);
    AppendHeaderOf(item.file, a);
    AppendHeaderOf(item.file, b);
    AppendCopy(item.file, a);
    AppendCopy(item.file, b);
    cases.push_back(item);
  }
  {
    Case item{"a header no copy verifies is passed over", {}, a};
    AppendHeader(item.file, 0x12345678, 40);
    AppendHeaderOf(item.file, a);
    AppendCopy(item.file, c);
    AppendCopy(item.file, a);
    cases.push_back(item);
  }
  {
    Case item{"pairs of one length told apart by their CRC-32", {}, c};
    AppendHeaderOf(item.file, c);
    AppendHeaderOf(item.file, a);
    AppendCopy(item.file, a);
    AppendCopy(item.file, c);
    cases.push_back(item);
  }
  {
    Case item{"headers only after the copies", {}, a};
    AppendCopy(item.file, a);
    AppendHeaderOf(item.file, a);
    cases.push_back(item);
  }
  for (const Case& item : cases) {
    std::vector<uint8_t> read;
    EXPECT_TRUE(ReadRedundant(item.file, true, &read)) << item.why;
    EXPECT_EQ(read, item.expected) << item.why;
  }
}

// 64,000 headers of distinct pairs before the one that verifies: one pass over the file finds it.
TEST(RedundantStreamTest, ManyDistinctHeadersAreOnePass) {
  const auto payload = PatternBytes(500, 9);
  std::vector<uint8_t> file;
  // The lengths run from 1000 to 64999 while the only copy has 500 bytes and ends the file, so
  // none of these headers can fit it. At 184 bytes each they make nearly 12 MB, which would be
  // slow to scan once per header.
  for (uint32_t i = 0; i < 64000; ++i) AppendHeader(file, 0xC0DE0000u + i, 1000 + i);
  AppendHeaderOf(file, payload);
  AppendCopy(file, payload);
  std::vector<uint8_t> read;
  EXPECT_TRUE(ReadRedundant(file, true, &read));
  EXPECT_EQ(read, payload);
}

// A crafted file of more headers and copies than any written file holds fails cleanly.
TEST(RedundantStreamTest, CraftedCandidateFloodFails) {
  std::vector<uint8_t> file;
  // The largest written file has 100 copies and 2 * 100 + 5 = 205 headers, so 600 and 500 are
  // beyond both. No checksum is meant to match, and the file must not pass as plain either
  // although strict is false.
  for (uint32_t i = 0; i < 600; ++i) AppendHeader(file, 0xBAD00000u + i, 10 + i);
  for (uint32_t i = 0; i < 500; ++i) AppendCopy(file, PatternBytes(20, static_cast<uint8_t>(i)));
  std::vector<uint8_t> read;
  EXPECT_FALSE(ReadRedundant(file, false, &read));
}

TEST(RedundantStreamTest, CutFilesNeverReadWrong) {
  const auto payload = PatternBytes(50, 3);
  const auto file = WriteRedundant(payload, 2);
  // Tries every length from nothing to the whole file, both ends included.
  for (size_t length = 0; length <= file.size(); length += 1) {
    const std::vector<uint8_t> cut(file.begin(), file.begin() + static_cast<long>(length));
    for (bool strict : {true, false}) {
      std::vector<uint8_t> read;
      if (ReadRedundant(cut, strict, &read)) {
        // A cut file reads as the payload or, when too little is left to tell, as nothing of it.
        if (read != payload) {
          // Only a reading that is not strict may return something other than the payload, and
          // only from a cut of 0 to 3 bytes. From 4 bytes on the start must be recognised as a
          // redundant file.
          EXPECT_FALSE(strict) << length;
          EXPECT_LT(length, 4u) << "cut at " << length << " read " << read.size() << " bytes";
        }
      } else {
        // Everything up to the end of the first copy is needed.
        EXPECT_LT(length, 2 * kHeader + kCopyMarker + payload.size()) << length;
      }
    }
  }
}

TEST(RedundantStreamTest, PlainFilesReadAsTheyAreUnlessStrict) {
  // Covers an empty file and 175 bytes, one short of a header marker.
  for (size_t size : {0u, 1u, 100u, 175u, 5000u}) {
    const auto plain = PatternBytes(size, 77);
    std::vector<uint8_t> read;
    EXPECT_FALSE(ReadRedundant(plain, true, &read)) << size;
    ASSERT_TRUE(ReadRedundant(plain, false, &read)) << size;
    EXPECT_EQ(read, plain);
  }
}

TEST(RedundantStreamTest, InputAndOutputModesStayApart) {
  MemoryStream output;
  RedundantStream writer;
  writer.SetOutput(&output, 2);
  EXPECT_EQ(writer.Read(nullptr, 0), 0);
  ASSERT_NE(writer.Open(), 0);
  EXPECT_EQ(writer.Write("abc", 3), 3);
  uint8_t byte;
  EXPECT_EQ(writer.Read(&byte, 1), 0);
  EXPECT_EQ(writer.Lock(1), nullptr);
  // While writing, the size counts payload bytes taken so far, not the headers and copies they
  // will turn into.
  EXPECT_EQ(writer.GetSize(), 3u);
  writer.Close();
  EXPECT_EQ(writer.Write("abc", 3), 0);  // closed
  EXPECT_EQ(writer.GetSize(), 0u);
  EXPECT_TRUE(writer.HasChanged());
  EXPECT_FALSE(writer.UpdateTimeStamp());

  // The memory stream just written now serves as input, which works because the writer closed it
  // and its bytes remain.
  RedundantStream reader;
  reader.SetInput(&output, true);
  ASSERT_NE(reader.Open(), 0);
  EXPECT_EQ(reader.Write("abc", 3), 0);
  char text[3] = {};
  EXPECT_EQ(reader.Read(text, 3), 3);
  EXPECT_EQ(std::string(text, 3), "abc");
  reader.Close();
}

// Opening and closing without a write is no failure, and not even headers are written: the output
// stays at 0 bytes.
TEST(RedundantStreamTest, EmptyPayloadWritesNothing) {
  MemoryStream output;
  RedundantStream stream;
  stream.SetOutput(&output, 2);
  ASSERT_NE(stream.Open(), 0);
  stream.Close();
  EXPECT_FALSE(stream.HasFailed());
  EXPECT_EQ(output.GetSize(), 0u);
  EXPECT_FALSE(output.IsOpen());
}

// Opening succeeds even over an output that cannot take the file, so callers learn of trouble from
// HasFailed after Close. Seven bytes in 2 copies need 9 * 184 + 2 * 151 = 1958 bytes, far more
// than the 100 on offer.
TEST(RedundantStreamTest, WriteErrorsAreReported) {
  // The output holds too little room for the file.
  uint8_t small[100];
  MemoryStream tooSmall(small, sizeof(small));
  RedundantStream stream;
  stream.SetOutput(&tooSmall, 2);
  ASSERT_NE(stream.Open(), 0);
  stream.Write("payload", 7);
  stream.Close();
  EXPECT_TRUE(stream.HasFailed());

  // The output cannot be opened.
  TestFolder folder;
  FileStream missing(String(folder.File("no/folder/file")), FileStream::kModeWrite);
  RedundantStream unopened;
  unopened.SetOutput(&missing, 2);
  ASSERT_NE(unopened.Open(), 0);
  unopened.Write("payload", 7);
  unopened.Close();
  EXPECT_TRUE(unopened.HasFailed());

  // The output refuses writes.
  folder.Write("readonly", "old");
  FileStream readOnly(String(folder.File("readonly")), FileStream::kModeRead);
  RedundantStream refused;
  refused.SetOutput(&readOnly, 2);
  ASSERT_NE(refused.Open(), 0);
  refused.Write("payload", 7);
  refused.Close();
  EXPECT_TRUE(refused.HasFailed());
  EXPECT_EQ(folder.ReadText("readonly"), "old");
}

TEST(RedundantStreamTest, FilesOnDiskThroughAtomicAndFileStreams) {
  TestFolder folder;
  const auto payload = PatternBytes(2000, 12);
  {
    // The block ends before the file is examined, so the atomic stream is destroyed by then. The
    // name has capitals here and is looked up in lower case below.
    AtomicFileStream output(String(folder.Path() + "/Records.BIN"), AtomicFileStream::kModeWrite);
    RedundantStream stream;
    stream.SetOutput(&output, 4);
    ASSERT_NE(stream.Open(), 0);
    stream.Write(payload.data(), static_cast<uint32_t>(payload.size()));
    stream.Close();
    EXPECT_FALSE(stream.HasFailed());
  }
  // Four copies of 2000 bytes make 13 * 184 + 4 * 2144 = 10968 bytes.
  ASSERT_EQ(folder.Read("records.bin").size(), RedundantStream::GetFileSize(4, 2000));
  FileStream input(String(folder.File("records.bin")));
  RedundantStream stream;
  stream.SetInput(&input, false);
  ASSERT_NE(stream.Open(), 0);
  std::vector<uint8_t> read(stream.GetSize());
  EXPECT_EQ(stream.Read(read.data(), static_cast<uint32_t>(read.size())), 2000);
  EXPECT_EQ(read, payload);
  // Seeking works within the payload: position 0 is its first byte, not the first header, and
  // ReadU32 takes the low byte first.
  stream.Seek(0);
  uint32_t first = 0;
  EXPECT_EQ(stream.ReadU32(&first), 4);
  EXPECT_EQ(first, static_cast<uint32_t>(payload[0] | payload[1] << 8 | payload[2] << 16 | payload[3] << 24));
  // Each opening searches again.
  stream.Close();
  EXPECT_FALSE(input.IsOpen());
  ASSERT_NE(stream.Open(), 0);
  EXPECT_EQ(stream.GetSize(), 2000u);
  stream.Close();
}

}  // namespace
}  // namespace kovo::stream
