/*
 * Checks reading of zip packages against archives made by the system's zip tool, from a shared
 * source tree or from single files. A package is parsed into numbered entries with the root folder
 * at 0; lookups return an entry whose negative index means not found, and OpenEntry turns an index
 * into a stream the caller owns. Further cases damage package bytes, read in streaming mode,
 * unpack packed entries and open entries from several threads. The zip and unzip commands must be
 * available on the machine.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/stream/auto_release_memory_stream.h"
#include "engine/stream/stream_mgr.h"
#include "engine/stream/tests/package_test_util.h"
#include "engine/stream/zip_file_system.h"
#include "engine/stream/zip_stream.h"
#include "engine/stream/zip_stream_factory.h"

namespace kovo::stream {
namespace {

using testing::Bytes;
using testing::MakeContent;
using testing::TakeAll;
using testing::TempFolder;
using testing::ToBytes;

uint32_t CrcOf(const Bytes& bytes) {
  // The inner call gives zlib's starting value. An empty vector may have a null data pointer, for
  // which crc32 again returns that value, 0, which is also the checksum of no data.
  return static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), bytes.data(), static_cast<uInt>(bytes.size())));
}

// The source tree every package is made of (lower-case names, as on the device).
const std::vector<std::pair<std::string, Bytes>>& SourceFiles() {
  // Covers a file at the root, an empty one, and files one and three folders deep. Built once and
  // only read afterwards, so the loader threads below can share it.
  static const std::vector<std::pair<std::string, Bytes>> files = {
      {"root.txt", ToBytes("at the root\n")},
      {"empty.bin", Bytes()},
      {"maps/level.bin", MakeContent(1, 70000)},
      {"maps/notes.txt", MakeContent(2, 100000)},
      {"maps/deep/er/leaf.xml", MakeContent(4, 3000)},
      {"tex/a.png", MakeContent(3, 5000)},
  };
  return files;
}

void WriteSources(const TempFolder& folder) {
  for (const auto& [name, bytes] : SourceFiles()) folder.Write("src/" + name, bytes);
}

// Reads every source file through FindPath/OpenEntry and checks it against the file and the CRC
// that unzip reports.
void ExpectAllEntries(const TempFolder& folder, const std::string& package) {
  auto zip = std::make_shared<ZipFileSystem>(String((folder / package).c_str()));
  const auto crcs = testing::UnzipCrcs(folder, package);
  for (const auto& [name, bytes] : SourceFiles()) {
    SCOPED_TRACE(package + ": " + name);
    const ZipFileSystem::Entry& entry = zip->FindPath(0, String(name.c_str()));
    // A failed ASSERT leaves this helper but not the test that called it. Index 0 is the root
    // folder, so a negative value is what marks a miss.
    ASSERT_GE(entry.index, 0);
    EXPECT_TRUE(zip->IsFile(entry.index));
    EXPECT_EQ(zip->GetFullPath(entry.index).ToStdString(), name);
    bool ok = false;
    const Bytes read = TakeAll(zip->OpenEntry(entry.index), &ok);
    // An empty entry is excused from reporting success, but its content and checksum are still
    // compared below.
    EXPECT_TRUE(ok || bytes.empty());
    EXPECT_EQ(read, bytes);
    // Checked first because at() throws for a name that unzip did not report.
    ASSERT_EQ(crcs.count(name), 1u);
    EXPECT_EQ(CrcOf(read), crcs.at(name));
  }
}

TEST(ZipPackage, ReadsPackagesMadeByTheZipTool) {
  TempFolder folder;
  WriteSources(folder);
  const struct {
    const char* why;
    const char* command;
    const char* package;
  } cases[] = {
      {"stored", "cd src && zip -q -r -0 ../stored.zip .", "stored.zip"},
      {"deflated", "cd src && zip -q -r -9 ../deflated.zip .", "deflated.zip"},
      {"written to a pipe: data descriptors", "cd src && zip -q -r -9 - . | cat > ../pipe.zip", "pipe.zip"},
      {"kpk extension", "cd src && zip -q -r -6 ../data.kpk .", "data.kpk"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // In the pipe case zip cannot seek back to fill in the local header, so checksum and sizes
    // follow the data in a descriptor.
    ASSERT_TRUE(folder.Shell(c.command));
    ExpectAllEntries(folder, c.package);
  }
}

TEST(ZipPackage, PipedSingleFileWithDataDescriptor) {
  TempFolder folder;
  const Bytes content = MakeContent(7, 123457);
  folder.Write("input.bin", content);
  // The first dash sends the archive to standard output and the second reads the input from
  // standard input, which leaves the entry with the name "-".
  ASSERT_TRUE(folder.Shell("cat input.bin | zip -q -9 - - | cat > piped.zip"));
  ZipFileSystem zip(String((folder / "piped.zip").c_str()));
  const ZipFileSystem::Entry& entry = zip.FindPath(0, "-");
  ASSERT_GE(entry.index, 0);
  // Bit 3 of the entry flags announces a data descriptor. Checking it makes sure the archive
  // really has the layout this case is about.
  EXPECT_NE(entry.flags & 0x8, 0) << "the fixture should carry a data descriptor";
  EXPECT_EQ(TakeAll(zip.OpenEntry(entry.index)), content);
}

TEST(ZipPackage, FoldersWithoutRecordsLoseTheirFiles) {
  TempFolder folder;
  WriteSources(folder);
  // With -D zip writes no records for folders. The reader does not make up folders from entry
  // paths, so files below them cannot be reached, even by a search through subfolders, while files
  // at the root still can.
  ASSERT_TRUE(folder.Shell("cd src && zip -q -r -D ../nodirs.zip ."));
  ZipFileSystem zip(String((folder / "nodirs.zip").c_str()));
  EXPECT_EQ(TakeAll(zip.OpenEntry(zip.FindPath(0, "root.txt").index)), ToBytes("at the root\n"));
  EXPECT_LT(zip.FindPath(0, "maps/level.bin").index, 0);
  EXPECT_LT(zip.FindName(0, "level.bin", true).index, 0);
}

TEST(ZipPackage, ArchiveCommentHidesTheDirectoryButEntryCommentsDoNot) {
  TempFolder folder;
  WriteSources(folder);
  ASSERT_TRUE(folder.Shell("cd src && zip -q -r ../plain.zip . && cp ../plain.zip ../commented.zip"));
  // An archive comment is stored after the end-of-directory record, which then no longer fills the
  // last 22 bytes of the file. The package reads as a bare root without children.
  ASSERT_TRUE(folder.Shell("echo 'a package comment' | zip -q -z commented.zip"));
  // Entry comments lie inside the central directory and lengthen single records, so the reader has
  // to step over them to reach the next one. Each printed line answers zip's prompt for one entry.
  ASSERT_TRUE(folder.Shell("printf 'one\\ntwo\\n' | zip -q -c plain.zip root.txt tex/a.png"));
  ZipFileSystem commented(String((folder / "commented.zip").c_str()));
  EXPECT_EQ(commented.GetRoot().childCount, 0);
  ExpectAllEntries(folder, "plain.zip");
}

TEST(ZipPackage, UpperCaseNamesMatchIgnoringCase) {
  TempFolder folder;
  folder.Write("src/Textures/Car.PNG", MakeContent(5, 900));
  folder.Write("src/README", "read me");
  ASSERT_TRUE(folder.Shell("cd src && zip -q -r ../upper.zip ."));
  ZipFileSystem zip(String((folder / "upper.zip").c_str()));
  const ZipFileSystem::Entry& byPath = zip.FindPath(0, "textures/car.png");
  ASSERT_GE(byPath.index, 0);
  // Matching ignores case, but the entry keeps the spelling stored in the package.
  EXPECT_EQ(std::string(byPath.name.c_str()), "Car.PNG");
  // A doubled slash counts as one separator.
  EXPECT_EQ(zip.FindPath(0, "TEXTURES//CAR.png").index, byPath.index);
  // With true the search goes down into subfolders; with false it stays among the direct children
  // of the start folder, and Car.PNG is one level below.
  EXPECT_EQ(zip.FindName(0, "car.png", true).index, byPath.index);
  EXPECT_LT(zip.FindName(0, "car.png", false).index, 0);
  EXPECT_EQ(TakeAll(zip.OpenEntry(byPath.index)), MakeContent(5, 900));
  EXPECT_EQ(TakeAll(zip.OpenEntry(zip.FindPath(0, "readme").index)), ToBytes("read me"));
  EXPECT_EQ(zip.FindPath(0, ".").index, 0);
}

TEST(ZipPackage, LookupsThatFindNothing) {
  TempFolder folder;
  WriteSources(folder);
  ASSERT_TRUE(folder.Shell("cd src && zip -q -r ../p.zip ."));
  ZipFileSystem zip(String((folder / "p.zip").c_str()));
  EXPECT_LT(zip.FindPath(0, "maps/missing.bin").index, 0);
  // Out-of-range numbers, whether as start folder, entry or child position, come back as the
  // not-found entry and do not read past the tables.
  EXPECT_LT(zip.FindPath(99999, "maps").index, 0);
  EXPECT_LT(zip.GetEntry(-1).index, 0);
  EXPECT_LT(zip.GetChild(0, 1000).index, 0);
  EXPECT_EQ(zip.GetFullPath(-5).Length(), 0u);
  // The folder has a valid index, so it is OpenEntry itself that turns it down.
  EXPECT_EQ(zip.OpenEntry(zip.FindPath(0, "maps").index), nullptr);  // a folder
  EXPECT_EQ(zip.OpenEntry(12345), nullptr);
  ZipFileSystem missing(String((folder / "none.zip").c_str()));
  // A package that cannot be opened still has its root entry, hence a count of 1 and not 0.
  EXPECT_EQ(missing.GetEntryCount(), 1u);
}

// Byte surgery on a package: offsets of its first local header and central-directory record.
struct PackageBytes {
  Bytes bytes;
  // Reads the little-endian offset of the central directory, held at bytes 16 to 19 of the end
  // record. Taking the last 22 bytes as that record holds only for a package without an archive
  // comment and of at least that size.
  uint32_t Directory() const {
    const uint8_t* end = bytes.data() + bytes.size() - 22;
    return end[16] | (end[17] << 8) | (end[18] << 16) | (static_cast<uint32_t>(end[19]) << 24);
  }
  // Writes the low byte first: 0x01020304 is stored as 04 03 02 01. The caller must leave four
  // bytes of room at the position.
  void Put32(size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
  }
};

TEST(ZipPackage, DamagedEntriesAreRefused) {
  TempFolder folder;
  const Bytes content = MakeContent(2, 50000);
  folder.Write("src/data.txt", content);
  // Each package holds one entry, so its directory record is the first. The damage below counts on
  // this layout: a local header of 30 fixed bytes plus the 8 letters of data.txt, and in the
  // directory record the compressed size at offset 20 and the uncompressed size at 24. The true
  // uncompressed size is 50000, so 50001 and 49999 miss it by one each way.
  ASSERT_TRUE(folder.Shell("cd src && zip -q -9 ../deflated.zip data.txt && zip -q -0 ../stored.zip data.txt"));
  const struct {
    const char* why;
    const char* package;
    void (*damage)(PackageBytes&);
  } cases[] = {
      {"deflated data flipped", "deflated.zip", [](PackageBytes& p) { p.bytes[30 + 8 + 500] ^= 0x55; }},
      {"stored data flipped (CRC)", "stored.zip", [](PackageBytes& p) { p.bytes[30 + 8 + 500] ^= 0x01; }},
      {"local header signature", "deflated.zip", [](PackageBytes& p) { p.bytes[0] = 'X'; }},
      {"uncompressed size larger than the data", "deflated.zip",
       [](PackageBytes& p) { p.Put32(p.Directory() + 24, 50001); }},
      {"uncompressed size smaller than the data", "deflated.zip",
       [](PackageBytes& p) { p.Put32(p.Directory() + 24, 49999); }},
      {"impossible uncompressed size", "deflated.zip",
       [](PackageBytes& p) { p.Put32(p.Directory() + 24, 0xFFFFFFF0u); }},
      {"stored sizes differ", "stored.zip", [](PackageBytes& p) { p.Put32(p.Directory() + 24, 60000); }},
      {"compressed size past the end", "deflated.zip",
       [](PackageBytes& p) { p.Put32(p.Directory() + 20, 0x7FFFFFFF); }},
      {"truncated deflate stream", "deflated.zip", [](PackageBytes& p) {
         const uint32_t directory = p.Directory();
         // Three of the four size bytes are enough, as the entry is far smaller than 16 MB.
         // Halving the value makes the reader run out of input in the middle of the deflate data.
         const uint32_t compressed = p.bytes[directory + 20] | (p.bytes[directory + 21] << 8) |
                                     (p.bytes[directory + 22] << 16);
         p.Put32(directory + 20, compressed / 2);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // Each case starts from a fresh copy of the package, so damage does not add up.
    PackageBytes package{folder.ReadFile(c.package)};
    c.damage(package);
    folder.Write("damaged.zip", package.bytes);
    // Whole and streaming reads are both tried, with a newly parsed package each time so that
    // nothing is carried over from the other mode.
    for (bool streaming : {false, true}) {
      ZipFileSystem zip(String((folder / "damaged.zip").c_str()));
      zip.SetStreamingMode(streaming);
      const int32_t index = zip.FindPath(0, "data.txt").index;
      // The name in the directory is untouched, so the entry is still found; the damage may show
      // only once it is opened or read.
      ASSERT_GE(index, 0);
      bool ok = false;
      const Bytes read = TakeAll(zip.OpenEntry(index), &ok);
      EXPECT_FALSE(ok && read == content) << (streaming ? "streaming" : "whole");
      EXPECT_FALSE(ok) << (streaming ? "streaming" : "whole");
      // A second open of the damaged entry is refused just the same.
      EXPECT_FALSE(ok && TakeAll(zip.OpenEntry(index)) == content);
    }
  }
}

TEST(ZipPackage, EmptyEntriesOpenAsEmptyStreams) {
  TempFolder folder;
  folder.Write("src/empty.bin", Bytes());
  ASSERT_TRUE(folder.Shell("cd src && zip -q -0 ../s.zip empty.bin && zip -q -9 ../d.zip empty.bin"));
  for (const char* package : {"s.zip", "d.zip"}) {
    ZipFileSystem zip(String((folder / package).c_str()));
    IStream* stream = zip.OpenEntry(zip.FindPath(0, "empty.bin").index);
    // An empty entry gives a real stream of size 0. Null is kept for folders and bad indexes.
    ASSERT_NE(stream, nullptr) << package;
    stream->Open();
    EXPECT_EQ(stream->GetSize(), 0u);
    stream->Close();
    // OpenEntry hands the stream over to its caller, and Close does not free it.
    delete stream;
  }
}

TEST(ZipPackage, StreamingModeReadsPieceByPiece) {
  TempFolder folder;
  const Bytes content = MakeContent(2, 200000);
  folder.Write("src/big.txt", content);
  ASSERT_TRUE(folder.Shell("cd src && zip -q -9 ../big.zip big.txt"));
  ZipFileSystem zip(String((folder / "big.zip").c_str()));
  // Set before OpenEntry, which picks the kind of stream; the type name check below confirms that
  // the streaming one was chosen.
  zip.SetStreamingMode(true);
  IStream* stream = zip.OpenEntry(zip.FindPath(0, "big.txt").index);
  ASSERT_NE(stream, nullptr);
  EXPECT_STREQ(stream->GetTypeName(), "ZipStream");
  stream->Open();
  ASSERT_TRUE(stream->IsOpen());
  EXPECT_EQ(stream->GetSize(), content.size());

  uint8_t piece[10];
  ASSERT_EQ(stream->Read(piece, 10), 10);
  EXPECT_EQ(0, std::memcmp(piece, content.data(), 10));
  ASSERT_EQ(stream->Read(piece, 10), 10);
  EXPECT_EQ(0, std::memcmp(piece, content.data() + 10, 10));

  // Forward jumps, backward seeks (restart) and a read across the end.
  const uint32_t positions[] = {150000, 40000, 0, 199995, 65536, 100};
  for (uint32_t position : positions) {
    SCOPED_TRACE(position);
    // Reading stands at 20 before the first jump to 150000. That read ends at 155000, so 40000
    // lies behind it and inflating has to start over. At 199995 only 5 of the 200000 bytes remain,
    // so the read of 5000 returns 5.
    stream->Seek(position);
    Bytes got(5000);
    const int32_t count = stream->Read(got.data(), 5000);
    const uint32_t expected = std::min<uint32_t>(5000, static_cast<uint32_t>(content.size()) - position);
    ASSERT_EQ(count, static_cast<int32_t>(expected));
    EXPECT_EQ(0, std::memcmp(got.data(), content.data() + position, expected));
    EXPECT_EQ(stream->Tell(), position + expected);
  }
  stream->Seek(0);
  Bytes whole(content.size());
  // Asking for 100 bytes more than there are returns the real count, and a further read at the end
  // returns 0.
  EXPECT_EQ(stream->Read(whole.data(), static_cast<uint32_t>(whole.size() + 100)), static_cast<int32_t>(content.size()));
  EXPECT_EQ(whole, content);
  EXPECT_EQ(stream->Read(whole.data(), 1), 0);

  stream->Seek(1000);
  // Lock gives a pointer to the bytes at the current position without moving it, so a second lock
  // of the same range can return the same memory.
  const void* locked = stream->Lock(64);
  ASSERT_NE(locked, nullptr);
  EXPECT_EQ(0, std::memcmp(locked, content.data() + 1000, 64));
  EXPECT_EQ(stream->Tell(), 1000u);
  EXPECT_TRUE(stream->IsLocked());
  stream->Unlock();
  EXPECT_EQ(stream->Lock(64), locked);
  stream->Unlock();

  uint32_t word = 0;
  // Three bytes from the end, a four-byte word cannot be read and the call returns 0.
  stream->Seek(static_cast<uint32_t>(content.size()) - 3);
  EXPECT_EQ(stream->ReadU32(&word), 0);
  stream->Close();
  EXPECT_FALSE(stream->IsOpen());
  delete stream;
}

// Two stored packed blobs of one name in two folders: each opens to its own bytes.
TEST(ZipPackage, PackedEntriesOfOneNameInTwoFolders) {
  TempFolder folder;
  folder.Write("src/a/same.bin", testing::PackedLz4("hello"));
  folder.Write("src/b/same.bin", testing::PackedLz4("world"));
  folder.Write("src/plain.bin", Bytes{0x00, 0x70, 1, 2, 3});
  ASSERT_TRUE(folder.Shell("cd src && zip -q -r -0 ../packed.zip ."));
  ZipFileSystem zip(String((folder / "packed.zip").c_str()));
  const int32_t a = zip.FindPath(0, "a/same.bin").index;
  const int32_t b = zip.FindPath(0, "b/same.bin").index;
  // Switching between the two entries over two rounds would show unpacked bytes being reused by
  // bare name: same.bin from folder b would then come out as "hello".
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(TakeAll(zip.OpenEntry(a)), ToBytes("hello"));
    EXPECT_EQ(TakeAll(zip.OpenEntry(b)), ToBytes("world"));
  }
  // Not a packed blob (codec byte 0x70): served as stored.
  EXPECT_EQ(TakeAll(zip.OpenEntry(zip.FindPath(0, "plain.bin").index)), (Bytes{0x00, 0x70, 1, 2, 3}));

  // The same entry opened twice in a row is decoded once.
  const uint32_t before = AutoReleaseMemoryStream::GetUnpackCount();
  EXPECT_EQ(TakeAll(zip.OpenEntry(a)), ToBytes("hello"));
  EXPECT_EQ(TakeAll(zip.OpenEntry(a)), ToBytes("hello"));
  // The counter is shared by all streams of the type, so just its growth is compared. The limit is
  // at most one and not exactly one, because bytes of this entry kept from before would need no
  // decoding at all.
  EXPECT_LE(AutoReleaseMemoryStream::GetUnpackCount() - before, 1u);
}

TEST(ZipPackage, ZipStreamFactoryServesTheRootFolder) {
  TempFolder folder;
  WriteSources(folder);
  ASSERT_TRUE(folder.Shell("cd src && zip -q -r ../p.zip ."));
  ZipStreamFactory factory(String((folder / "p.zip").c_str()), String());
  EXPECT_EQ(std::string(factory.GetPattern().c_str()), "*");
  // The factory covers the files directly in the root: a file further down and the folder maps are
  // both unknown to it.
  EXPECT_TRUE(factory.Exists("ROOT.TXT"));
  EXPECT_FALSE(factory.Exists("level.bin"));
  EXPECT_FALSE(factory.Exists("maps"));
  EXPECT_EQ(TakeAll(factory.CreateStream("root.txt")), ToBytes("at the root\n"));
  EXPECT_EQ(factory.CreateStream("maps"), nullptr);
  // The tree also has maps/notes.txt, but only root.txt is in the root.
  EXPECT_EQ(factory.List("txt").size(), 1u);
  EXPECT_EQ(factory.List("*").size(), factory.GetCount());
  EXPECT_TRUE(factory.IsKindOf(ZipStreamFactory::GetStaticTypeId()));
  EXPECT_TRUE(factory.IsKindOf(IStreamFactory::GetStaticTypeId()));
  EXPECT_STREQ(factory.GetTypeName(), "ZipStreamFactory");
}

// Loader threads open entries for the first time while others do the same.
TEST(ZipPackage, FirstOpensFromManyThreads) {
  TempFolder folder;
  WriteSources(folder);
  ASSERT_TRUE(folder.Shell("cd src && zip -q -r -9 ../p.zip ."));
  for (int round = 0; round < 3; ++round) {
    // A new package object each round makes every entry a first open again, giving the threads
    // three chances to collide.
    ZipFileSystem zip(String((folder / "p.zip").c_str()));
    std::vector<std::thread> threads;
    // Each thread adds to its own slot, so the counts need no lock; they are read after the joins.
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t) {
      threads.emplace_back([&, t] {
        for (const auto& [name, bytes] : SourceFiles()) {
          if (TakeAll(zip.OpenEntry(zip.FindPath(0, String(name.c_str())).index)) != bytes) ++failures[t];
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    for (int f : failures) EXPECT_EQ(f, 0);
  }
}

}  // namespace
}  // namespace kovo::stream
