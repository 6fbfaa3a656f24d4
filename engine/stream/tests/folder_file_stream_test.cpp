/*
 * Runs FolderFileStream against real files in a temporary folder. The parameterised tests repeat
 * the same reads, locks and seeks for each size in kSizes, reaching the stream through a
 * DirStreamFactory, and compare the results with the bytes written at the start; the plain tests
 * build the stream directly from a path. Descriptor counts show when the stream lets its file go,
 * so the first count has to be taken before the stream is opened.
 */
#include "engine/stream/folder_file_stream.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/stream/dir_stream_factory.h"
#include "engine/stream/tests/stream_test_folder.h"

namespace kovo::stream {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::PatternBytes;
using testing::TestFolder;

// Descriptors the process holds, from the system's own list.
int OpenDescriptors() {
  // The count includes the entries for . and .. and the descriptor opendir itself holds, so it is
  // too high by a fixed amount: compare two results, do not read one as an absolute number.
  int count = 0;
  if (DIR* folder = ::opendir("/proc/self/fd")) {
    while (::readdir(folder) != nullptr) ++count;
    ::closedir(folder);
  }
  return count;
}

// Small files are read into memory when locked, large ones mapped; both sides of the limit and
// files of a few bytes to a megabyte.
const uint32_t kSizes[] = {3, 4096, FolderFileStream::kMapAbove, FolderFileStream::kMapAbove + 1, (1u << 20) + 7};

class FolderFileStreamTest : public ::testing::TestWithParam<uint32_t> {
 protected:
  void SetUp() override {
    bytes_ = PatternBytes(GetParam(), GetParam());
    folder_.Write("data.bin", bytes_);
    factory_ = std::make_unique<DirStreamFactory>(String(folder_.Path().c_str()), String());
  }
  // The file on disk is data.bin; asking for Data.BIN makes each test depend on the lookup
  // ignoring letter case. The caller owns the stream.
  std::unique_ptr<IStream> Create() { return std::unique_ptr<IStream>(factory_->CreateStream("Data.BIN")); }

  TestFolder folder_;
  Bytes bytes_;
  std::unique_ptr<DirStreamFactory> factory_;
};

TEST_P(FolderFileStreamTest, CopiesTheWholeFileAndReadsItAgain) {
  const int descriptors = OpenDescriptors();
  std::unique_ptr<IStream> stream = Create();
  ASSERT_NE(stream, nullptr);
  EXPECT_STREQ(stream->GetTypeName(), "FolderFileStream");
  ASSERT_NE(stream->Open(), 0);
  ASSERT_EQ(stream->GetSize(), bytes_.size());
  // Ten bytes more than the file holds, so the read must stop at the end and return the file's
  // size, not the size asked for.
  Bytes copy(bytes_.size() + 10);
  ASSERT_EQ(stream->Read(copy.data(), static_cast<uint32_t>(copy.size())), static_cast<int32_t>(bytes_.size()));
  copy.resize(bytes_.size());
  EXPECT_EQ(copy, bytes_);
  EXPECT_EQ(OpenDescriptors(), descriptors) << "a read to the end lets the descriptor go";
  uint8_t byte = 0;
  EXPECT_EQ(stream->Read(&byte, 1), 0);

  // Read again from the start: the file is opened again for it.
  stream->Seek(0);
  Bytes again(bytes_.size());
  ASSERT_EQ(stream->Read(again.data(), static_cast<uint32_t>(again.size())), static_cast<int32_t>(bytes_.size()));
  EXPECT_EQ(again, bytes_);
  stream->Close();
  EXPECT_EQ(OpenDescriptors(), descriptors);
}

TEST_P(FolderFileStreamTest, LocksTheBytesAtThePosition) {
  const int descriptors = OpenDescriptors();
  std::unique_ptr<IStream> stream = Create();
  ASSERT_NE(stream->Open(), 0);
  stream->Seek(2);
  const uint8_t* locked = static_cast<const uint8_t*>(stream->Lock(stream->GetSize() - 2));
  ASSERT_NE(locked, nullptr);
  EXPECT_TRUE(stream->IsLocked());
  EXPECT_EQ(std::memcmp(locked, bytes_.data() + 2, bytes_.size() - 2), 0);
  EXPECT_EQ(OpenDescriptors(), descriptors) << "bytes in memory need no descriptor";
  stream->Unlock();
  EXPECT_FALSE(stream->IsLocked());
  // Reads after a lock come from the same bytes.
  Bytes rest(bytes_.size());
  // Unlock leaves the position at 2: the request is for the whole size, but only size - 2 bytes
  // remain.
  EXPECT_EQ(stream->Read(rest.data(), static_cast<uint32_t>(rest.size())), static_cast<int32_t>(bytes_.size() - 2));
  EXPECT_EQ(std::memcmp(rest.data(), bytes_.data() + 2, bytes_.size() - 2), 0);
  stream->Close();
  EXPECT_EQ(OpenDescriptors(), descriptors);
}

TEST_P(FolderFileStreamTest, SmallReadsAndValuesThenTheRest) {
  std::unique_ptr<IStream> stream = Create();
  ASSERT_NE(stream->Open(), 0);
  Bytes got;
  got.reserve(16);
  uint8_t value8 = 0;
  // Each value counts only if it was read whole. The first two reads use up the 3-byte file (1 +
  // 2), so ReadU32 does not return 4 and adds nothing.
  if (stream->ReadU8(&value8) == 1) got.push_back(value8);
  uint16_t value16 = 0;
  if (stream->ReadU16(&value16) == 2) {
    // Low byte first, because the stream's values are little-endian in the file.
    got.push_back(static_cast<uint8_t>(value16));
    got.push_back(static_cast<uint8_t>(value16 >> 8));
  }
  uint32_t value32 = 0;
  if (stream->ReadU32(&value32) == 4) {
    for (int i = 0; i < 4; ++i) got.push_back(static_cast<uint8_t>(value32 >> (8 * i)));
  }
  EXPECT_EQ(stream->Tell(), got.size());
  uint8_t piece[100];
  // For 4096 bytes the values take 7 and this takes 100, leaving 3989 for the last read; for 3
  // bytes both reads return 0, which keeps the iterator sums valid.
  const int32_t pieceLength = stream->Read(piece, sizeof(piece));
  got.insert(got.end(), piece, piece + pieceLength);
  Bytes rest(bytes_.size());
  const int32_t restLength = stream->Read(rest.data(), static_cast<uint32_t>(rest.size()));
  got.insert(got.end(), rest.begin(), rest.begin() + restLength);
  EXPECT_EQ(got, bytes_);
  // Goes back five bytes further than the start; the position stops at 0 instead of wrapping.
  stream->Skip(-static_cast<int32_t>(bytes_.size()) - 5);
  EXPECT_EQ(stream->Tell(), 0u);
  stream->Close();
}

INSTANTIATE_TEST_SUITE_P(Sizes, FolderFileStreamTest, ::testing::ValuesIn(kSizes));

TEST(FolderFileStream, EmptyMissingAndNestedOpens) {
  TestFolder folder;
  folder.Write("empty", Bytes{});
  FolderFileStream empty(folder.File("empty"));
  ASSERT_NE(empty.Open(), 0);
  EXPECT_EQ(empty.GetSize(), 0u);
  uint8_t byte;
  EXPECT_EQ(empty.Read(&byte, 1), 0);
  // An empty file opens, unlike a missing one, but has no byte to lock.
  EXPECT_EQ(empty.Lock(1), nullptr);
  empty.Close();

  FolderFileStream missing(folder.File("missing"));
  EXPECT_EQ(missing.Open(), 0);
  EXPECT_FALSE(missing.IsOpen());
  EXPECT_EQ(missing.Read(&byte, 1), 0);

  folder.Write("two", "ab");
  FolderFileStream nested(folder.File("two"));
  EXPECT_EQ(nested.Open(), 1);
  // Open returns the nesting depth, and only the Close that matches the first Open closes the
  // stream.
  EXPECT_EQ(nested.Open(), 2);
  nested.Close();
  EXPECT_TRUE(nested.IsOpen());
  EXPECT_EQ(nested.Read(&byte, 1), 1);
  EXPECT_EQ(byte, 'a');
  nested.Close();
  EXPECT_FALSE(nested.IsOpen());
}

TEST(FolderFileStream, TimeStamps) {
  TestFolder folder;
  folder.Write("file", "abc");
  FolderFileStream neverOpened(folder.File("file"));
  EXPECT_FALSE(neverOpened.HasChanged()) << "stamped on the first question";

  FolderFileStream stream(folder.File("file"));
  ASSERT_NE(stream.Open(), 0);
  EXPECT_NE(stream.GetTimeStamp(), 0);
  EXPECT_FALSE(stream.HasChanged());
  stream.Close();
  ::unlink(folder.File("file").c_str());
  // A file that is gone counts as changed, and the failed update resets the stamp to 0.
  EXPECT_TRUE(stream.HasChanged());
  EXPECT_FALSE(stream.UpdateTimeStamp());
  EXPECT_EQ(stream.GetTimeStamp(), 0);
}

}  // namespace
}  // namespace kovo::stream
