/*
 * Checks how file paths are resolved, how streams open, read, write and seek, how listed CRCs and
 * scrambled headers are handled, and how asynchronous reads are served. Each fixture test works in
 * a temporary folder tree of its own, which a FileSystem member maps to the locations named in the
 * open flags. Remaps, checked files and search folders are static, so TearDown resets them for the
 * next test. The asynchronous tests share one reader whose worker runs the callbacks; they hold it
 * back where several requests must be queued before the first is served, and shut it down before
 * the folders are removed.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "libs/zkf/file_stream.h"
#include "libs/zkf/file_system.h"
#include "libs/zkf/log.h"
#include "host/host_log.h"

namespace zkf {
namespace {

namespace fs = std::filesystem;

// The temporary stream is closed at the end of the statement, so the bytes are in the file when
// the function returns. An existing file is replaced.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A file that can't be opened gives an empty string, the same as an empty file.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The CRC-32 of a file as python3's zlib module computes it.
uint32_t PythonCrc(const std::string& path) {
  // A result of 0 can mean that the command failed, but it is also the CRC of an empty file, so
  // the caller first makes sure that python3 runs.
  std::string command = "python3 -c 'import sys,zlib; print(zlib.crc32(open(sys.argv[1],\"rb\").read()))' " + path;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return 0;
  unsigned long value = 0;
  if (std::fscanf(pipe, "%lu", &value) != 1) value = 0;
  pclose(pipe);
  return static_cast<uint32_t>(value);
}

// 131 is odd, so a block of 256 bytes holds each value once, and i / 256 shifts the next block by
// one: byte 0 is 0 and byte 256 is 1. Data read from a wrong block therefore differs. The pattern
// repeats after 65536 bytes.
std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 256) & 0xFF);
  return bytes;
}

// Gives a test its own folder tree and takes all process-wide file settings back afterwards, so
// that tests can run in any order.
class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/zkf-files-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    for (const char* name : {"documents", "caches", "resources", "temporary", "working", "search"}) {
      fs::create_directory(root_ + "/" + name);
    }
    // Five of the six folders become locations. The search folder is left out, since a test sets
    // it through SetSearchFolder.
    files_.SetLocationFolder(kLocationDocuments, root_ + "/documents");
    files_.SetLocationFolder(kLocationCaches, root_ + "/caches");
    files_.SetLocationFolder(kLocationResources, root_ + "/resources");
    files_.SetLocationFolder(kLocationTemporary, root_ + "/temporary");
    files_.SetLocationFolder(kLocationWorking, root_ + "/working");
    FileStream::SetFileSystem(&files_);
  }
  void TearDown() override {
    // The streams were given a pointer to files_, which ends with the fixture, so the pointer is
    // withdrawn first.
    FileStream::SetFileSystem(nullptr);
    FileSystem::ClearRemaps();
    FileSystem::ClearCheckedFiles();
    FileSystem::SetBareNameFirst(false);
    FileSystem::SetSearchFoldersEnabled(false);
    // All slots are emptied, whichever of them a test has filled.
    for (size_t i = 0; i < kMaxSearchFolders; ++i) FileSystem::SetSearchFolder(i, "");
    fs::remove_all(root_);
  }
  std::string Docs(const std::string& name) { return root_ + "/documents/" + name; }

  std::string root_;
  FileSystem files_;
};

TEST_F(FileTest, ResolutionTable) {
  // The mount's target is relative, so it ends up inside the location folder: "/pack/a/b.bin"
  // becomes documents + "/packs/one/a/b.bin". The flags given here are added to the flags of the
  // resolved path.
  files_.AddMount("pack", "packs/one", 0x80000);
  FileSystem::SetRemap("virtual.dat", "/real/file.dat");
  std::string longName(2100, 'n');
  struct Case {
    const char* why;
    std::string path;
    uint32_t flags;
    std::string resolved;  // empty: the resolution fails
    uint32_t addedFlags;
  };
  const std::string d = root_ + "/documents";
  // addedFlags are the bits that resolution adds to the flags passed in; most rows add none. A
  // remap matches the name relative to the location folder, so "virtual.dat", "./virtual.dat" and
  // the full path under documents all lead to the same real file.
  const Case cases[] = {
      {"documents location", "save.dat", kLocationDocuments, d + "/save.dat", 0},
      {"a leading ./ resolves the same", "./save.dat", kLocationDocuments, d + "/save.dat", 0},
      {"caches location", "c.bin", kLocationCaches, root_ + "/caches/c.bin", 0},
      {"resources location", "r.bin", kLocationResources, root_ + "/resources/r.bin", 0},
      {"temporary location", "t.bin", kLocationTemporary, root_ + "/temporary/t.bin", 0},
      {"working folder", "w.bin", kLocationWorking, root_ + "/working/w.bin", 0},
      {"already inside the location", d + "/x/y", kLocationDocuments, d + "/x/y", 0},
      {"a sibling sharing the prefix is not inside", d + "base/x", kLocationDocuments, d + "base/x", 0},
      {"drive letter taken as it is", "C:\\games\\x", kLocationDocuments, "C:\\games\\x", 0},
      {"mount point", "/pack/a/b.bin", kLocationDocuments, d + "/packs/one/a/b.bin", 0x80000},
      {"unknown mount kept", "/etc/hosts", kLocationDocuments, "/etc/hosts", 0},
      {"remapped", "virtual.dat", kLocationDocuments, "/real/file.dat", 0xC0000},
      {"remapped inside the location folder", d + "/virtual.dat", kLocationDocuments, "/real/file.dat", 0xC0000},
      {"remapped with ./", "./virtual.dat", kLocationDocuments, "/real/file.dat", 0xC0000},
      {"too long fails, not cut", longName, kLocationDocuments, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::string resolved;
    // The result is 64 bits wide, so that -1 for failure stays distinct from any 32-bit set of
    // flags.
    int64_t flags = files_.ResolvePath(c.path, c.flags, &resolved);
    if (c.resolved.empty()) {
      EXPECT_EQ(flags, -1);
      continue;
    }
    // Checked before the cast below, which would turn -1 into a set of flags with all bits on.
    ASSERT_GE(flags, 0);
    EXPECT_EQ(resolved, c.resolved);
    EXPECT_EQ(static_cast<uint32_t>(flags), c.flags | c.addedFlags);
  }
  // Folder matching by whole components.
  EXPECT_TRUE(IsInFolder("/data/x", "/data"));
  // The folder itself counts as inside, and a slash at its end makes no difference.
  EXPECT_TRUE(IsInFolder("/data", "/data"));
  EXPECT_FALSE(IsInFolder("/database/x", "/data"));
  EXPECT_TRUE(IsInFolder("/data/x", "/data/"));
}

TEST(ZkfFiles, JoinPath) {
  // One slash stands between two parts, whether they bring none or one each. Empty parts add no
  // slash, and a lone "/" is kept as the root.
  EXPECT_EQ(JoinPath({"a", "b"}), "a/b");
  EXPECT_EQ(JoinPath({"a/", "/b/"}), "a/b");
  EXPECT_EQ(JoinPath({"", "b", ""}), "b");
  EXPECT_EQ(JoinPath({"/", "x"}), "/x");
  EXPECT_EQ(JoinPath({}), "");
}

TEST_F(FileTest, LongPathFailsTheOpen) {
  FileStream stream;
  EXPECT_FALSE(stream.Open(std::string(3000, 'a'), kFileRead | kFileWrite | kFileCreate | kLocationDocuments));
  EXPECT_FALSE(stream.IsOpen());
  // 63 characters are the longest search folder accepted; a longer one is refused with false and
  // not shortened.
  EXPECT_FALSE(FileSystem::SetSearchFolder(0, std::string(64, 's')));
  EXPECT_TRUE(FileSystem::SetSearchFolder(0, std::string(63, 's')));
}

TEST_F(FileTest, BareNameTriesTakeOnlyExistingFiles) {
  const uint32_t save = 0x41A | kLocationDocuments;  // write, truncate, create, bare name first
  // With this switch, "sub/properties.bin" is first tried as "properties.bin" in the location
  // folder, and then under its full name.
  FileSystem::SetBareNameFirst(true);
  WriteFile(Docs("properties.bin"), "old");
  {
    FileStream stream("sub/properties.bin", save);
    ASSERT_TRUE(stream.IsOpen());
    EXPECT_EQ(stream.GetPath(), Docs("properties.bin"));  // the bare name existed
    EXPECT_EQ(stream.GetSize(), 0u);                     // and it was the one truncated
  }
  // With the bare file gone and the sub folder present, the full name is the one place where the
  // file can be created. If the first try used the create flag, it would make the bare file again.
  fs::remove(Docs("properties.bin"));
  fs::create_directory(Docs("sub"));
  {
    FileStream stream("sub/properties.bin", save);
    ASSERT_TRUE(stream.IsOpen());
    EXPECT_EQ(stream.GetPath(), Docs("sub/properties.bin"));
  }
  EXPECT_FALSE(fs::exists(Docs("properties.bin")));  // the bare try made nothing

  // Search folders: an existing file there wins; a missing one is not created there.
  FileSystem::SetBareNameFirst(false);
  // Both calls are needed: one fills the slot, the other turns the search on.
  FileSystem::SetSearchFolder(0, root_ + "/search");
  FileSystem::SetSearchFoldersEnabled(true);
  {
    // search/new.bin is tried first and doesn't exist, so the stream falls back to the working
    // folder and creates the file there.
    FileStream stream("new.bin", kFileWrite | kFileCreate | kLocationWorking);
    ASSERT_TRUE(stream.IsOpen());
    EXPECT_EQ(stream.GetPath(), root_ + "/working/new.bin");
  }
  EXPECT_TRUE(fs::is_empty(root_ + "/search"));
}

TEST_F(FileTest, OpenModesReadsWritesSeeks) {
  FileStream stream;
  // Reading alone doesn't create a missing file.
  EXPECT_FALSE(stream.Open("none.bin", kFileRead | kLocationDocuments));
  EXPECT_FALSE(stream.Open("x.bin", kFileCreate | kLocationDocuments));  // neither read nor write
  ASSERT_TRUE(stream.Open("x.bin", kFileRead | kFileWrite | kLocationDocuments));  // read+write creates
  EXPECT_EQ(stream.Write("hello world", 11), 11);
  EXPECT_EQ(stream.GetSize(), 11u);
  // Origin 2 counts from the end: 11 - 5 = 6, where "world" starts.
  ASSERT_TRUE(stream.Seek(-5, 2));
  // Zeroed, so that the 5 bytes peeked are followed by a terminator for the string comparison.
  char buffer[16] = {};
  EXPECT_EQ(stream.Peek(buffer, 5), 5);
  EXPECT_STREQ(buffer, "world");
  // Peek leaves the position at 6, so the Read that follows gets the same 5 bytes, although 16 are
  // asked for.
  EXPECT_EQ(stream.Tell(), 6);
  EXPECT_EQ(stream.Read(buffer, 16), 5);  // at most size - position
  // The position is at the end after the Read, yet 4 bytes come back, because the offset given
  // here counts and not the position.
  EXPECT_EQ(stream.ReadWithOffset(buffer, 4, 0), 4);
  EXPECT_EQ(stream.ReadWithOffset(buffer, 4, 11), 0);  // at the size
  EXPECT_EQ(stream.ReadWithOffset(buffer, 4, 99), 0);  // past it
  // A target before the start of the file is refused.
  EXPECT_FALSE(stream.Seek(-1, 0));
  stream.Close();

  ASSERT_TRUE(stream.Open("x.bin", kFileWrite | kFileAppend | kLocationDocuments));
  // Append puts the position at the old size of 11 on opening, so the next write adds to the text
  // and doesn't overwrite it.
  EXPECT_EQ(stream.Tell(), 11);
  EXPECT_EQ(stream.Write("!", 1), 1);
  stream.Close();
  EXPECT_EQ(ReadFile(Docs("x.bin")), "hello world!");
  ASSERT_TRUE(stream.Open("x.bin", kFileWrite | kFileTruncate | kLocationDocuments));
  EXPECT_EQ(stream.GetSize(), 0u);
  EXPECT_FALSE(stream.IsReadable());
  EXPECT_TRUE(stream.IsWritable());

  // The mark blocks the stream object and not the file: reads give -1, asynchronous reads are not
  // queued, and even a new Open on the same object fails.
  stream.SetUnusable(true);
  EXPECT_EQ(stream.Read(buffer, 1), -1);
  EXPECT_EQ(stream.GetError(), FileStream::kErrorUnusable);
  EXPECT_FALSE(stream.ReadAsync(buffer, 1, 0, [](int64_t, FileStream*, void*) {}, nullptr));
  EXPECT_FALSE(stream.Open("x.bin", kFileRead | kLocationDocuments));
}

TEST_F(FileTest, CheckedFiles) {
  // The expected CRC comes from python3, independent of the code under test; without python3 there
  // is nothing to compare with.
  if (std::system("python3 -c pass >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
  WriteFile(Docs("good.bin"), Pattern(200000));
  WriteFile(Docs("empty.bin"), "");
  uint32_t crc = PythonCrc(Docs("good.bin"));
  // The empty file's CRC is 0, which is why the table lists it with 0 as the matching value.
  ASSERT_EQ(PythonCrc(Docs("empty.bin")), 0u);
  struct Case {
    const char* why;
    const char* name;
    uint32_t listed;
    bool list;
    bool opens;
  };
  // crc ^ 1 flips one bit, so it differs from the real CRC whatever that is. In the row that isn't
  // listed, the value 0 is never used.
  const Case cases[] = {
      {"matching CRC", "good.bin", crc, true, true},
      {"mismatching CRC", "good.bin", crc ^ 1, true, false},
      {"not listed", "good.bin", 0, false, true},
      {"empty file listed as empty", "empty.bin", 0, true, true},
      {"empty file listed with another CRC", "empty.bin", 0x1234, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The list outlives the stream and the case, so an entry from the row before would otherwise
    // decide this one.
    FileSystem::ClearCheckedFiles();
    if (c.list) FileSystem::AddCheckedFile(c.name, c.listed);
    FileStream stream;
    EXPECT_EQ(stream.Open(c.name, kFileRead | kFileCheckCrc | kLocationDocuments), c.opens);
    EXPECT_EQ(stream.IsOpen(), c.opens);
    // The error tells a failed check from other failed opens, and a successful open leaves no
    // error behind.
    EXPECT_EQ(stream.GetError(), c.opens ? FileStream::kErrorNone : FileStream::kErrorCorrupted);
  }
  // Without the check flag nothing is checked.
  FileSystem::AddCheckedFile("good.bin", crc ^ 1);
  FileStream plain;
  EXPECT_TRUE(plain.Open("good.bin", kFileRead | kLocationDocuments));
  // A name that isn't listed passes with any data. The listed name fails here because the CRC of
  // "x" is not the one entered.
  EXPECT_TRUE(CheckFileCrc("other", "x", 1));
  EXPECT_FALSE(CheckFileCrc("good.bin", "x", 1));
}

TEST_F(FileTest, ScrambledHeaderReadsFromEachPosition) {
  const std::string plain = "ABCDEFGH";
  std::string stored = plain;
  // Only the first four bytes are changed, starting from file offset 0; the two checks below
  // confirm that the rest stays as it was.
  ScrambleHeader(reinterpret_cast<uint8_t*>(stored.data()), stored.size(), 0);
  ASSERT_NE(stored.substr(0, 4), plain.substr(0, 4));
  EXPECT_EQ(stored.substr(4), plain.substr(4));
  WriteFile(Docs("real.bin"), stored);
  // Opening through the remap is what sets kFileScrambled; the stored bytes themselves don't mark
  // the file as scrambled.
  FileSystem::SetRemap("game.bin", Docs("real.bin"));
  // The starts cover reads within, across and behind the four header bytes. From 3, "DEF" takes
  // one scrambled byte and two plain ones, so restoring must go by the file offset and not by the
  // place in the buffer.
  for (uint32_t start = 0; start <= 4; ++start) {
    SCOPED_TRACE(start);
    FileStream stream("game.bin", kFileRead | kLocationDocuments);
    ASSERT_TRUE(stream.IsOpen());
    EXPECT_NE(stream.GetFlags() & kFileScrambled, 0u);
    ASSERT_TRUE(stream.Seek(start, 0));
    char buffer[8] = {};
    ASSERT_EQ(stream.Read(buffer, 3), 3);
    EXPECT_EQ(std::string(buffer, 3), plain.substr(start, 3));
    // Goes back to the start by explicit offset after the Read has moved the position, so both
    // read paths are checked against the same bytes.
    ASSERT_EQ(stream.ReadWithOffset(buffer, 2, start), 2);
    EXPECT_EQ(std::string(buffer, 2), plain.substr(start, 2));
  }
  FileStream direct("real.bin", kFileRead | kLocationDocuments);  // not remapped: raw bytes
  char raw[4];
  ASSERT_EQ(direct.Read(raw, 4), 4);
  EXPECT_EQ(std::string(raw, 4), stored.substr(0, 4));
}

// ---- Asynchronous reads

std::mutex g_piecesMutex;
// The observer is a plain function without a data pointer, so the pieces are collected in a
// global. The mutex guards it because reads are served on the worker thread.
std::vector<int64_t> g_pieces;
void RecordPiece(int64_t bytes) {
  std::lock_guard<std::mutex> lock(g_piecesMutex);
  g_pieces.push_back(bytes);
}

// The callback writes the record on the worker while the test reads it, hence the atomics. The
// result starts at -2, which is neither a byte count nor the -1 of a failed read, so an untouched
// record can be recognised. The record must live until its callback has run.
struct ReadResult {
  std::atomic<int64_t> result{-2};
  std::atomic<int> calls{0};
  bool closeInCallback = false;
  bool deleteInCallback = false;
};

void OnRead(int64_t result, FileStream* stream, void* data) {
  ReadResult* read = static_cast<ReadResult*>(data);
  bool close = read->closeInCallback;
  bool remove = read->deleteInCallback;
  // The result is stored before the call is counted, so whoever sees the count rise also sees the
  // result.
  read->result = result;
  read->calls.fetch_add(1);
  // Once the stream is closed its waiters go on, and may end the record: it is not touched after.
  if (close) stream->Close();
  if (remove) delete stream;
}

class AsyncTest : public FileTest {
 protected:
  // The hold is lifted and the reader shut down before the base class removes the file system and
  // the folders, so no request is left that still needs them. Later tests queue reads again, so
  // the reader must be able to start anew after a Shutdown.
  void TearDown() override {
    AsyncReader::Get().SetPieceObserver(nullptr);
    AsyncReader::Get().SetHeld(false);
    AsyncReader::Get().Shutdown();
    FileTest::TearDown();
  }
};

TEST_F(AsyncTest, ReadServedInPiecesAndMatchesDd) {
  WriteFile(Docs("big.bin"), Pattern(100000));
  {
    std::lock_guard<std::mutex> lock(g_piecesMutex);
    g_pieces.clear();
  }
  // Set before the read is queued; otherwise the first pieces could be served unrecorded.
  AsyncReader::Get().SetPieceObserver(&RecordPiece);
  FileStream stream("big.bin", kFileRead | kLocationDocuments);
  ASSERT_TRUE(stream.IsOpen());
  std::vector<char> buffer(40000);
  ReadResult read;
  ASSERT_TRUE(stream.ReadAsync(buffer.data(), 40000, 1000, &OnRead, &read));
  ASSERT_TRUE(stream.WaitPending(-1));
  EXPECT_EQ(read.result.load(), 40000);
  {
    std::lock_guard<std::mutex> lock(g_piecesMutex);
    // 40000 bytes are split into two full pieces of 16384 and the remaining 7232.
    EXPECT_EQ(g_pieces, (std::vector<int64_t>{16384, 16384, 7232}));
  }
  std::string out = root_ + "/async.out";
  WriteFile(out, std::string(buffer.data(), buffer.size()));
  // dd skips one block of 1000 bytes and copies 40, which is the same range as offset 1000 and
  // length 40000. The exit status of the pipe is that of cmp, 0 when all bytes agree.
  std::string command = "dd if=" + Docs("big.bin") + " bs=1000 skip=1 count=40 status=none | cmp -s - " + out;
  EXPECT_EQ(std::system(command.c_str()), 0);

  // Past the end: a piece of 0 bytes gives -1, and the stream stays usable.
  ReadResult past;
  // The offset 200000 is well behind the 100000 bytes of the file. The request is still accepted,
  // and the failure arrives through the callback.
  ASSERT_TRUE(stream.ReadAsync(buffer.data(), 100, 200000, &OnRead, &past));
  ASSERT_TRUE(stream.WaitPending(-1));
  EXPECT_EQ(past.result.load(), -1);
  char byte;
  EXPECT_EQ(stream.Read(&byte, 1), 1);
}

TEST_F(AsyncTest, ClosedStreamQueuesNothing) {
  FileStream stream;
  ReadResult read;
  char buffer[4];
  // The refusal is immediate: ReadAsync returns false and leaves no pending request for a later
  // wait.
  EXPECT_FALSE(stream.ReadAsync(buffer, 4, 0, &OnRead, &read));
  EXPECT_EQ(stream.GetPendingCount(), 0u);
}

TEST_F(AsyncTest, CallbacksClosingOrDeletingTheirStream) {
  WriteFile(Docs("f.bin"), Pattern(1000));
  char buffer[100];
  {
    FileStream stream("f.bin", kFileRead | kLocationDocuments);
    ReadResult closing;
    closing.closeInCallback = true;
    ReadResult dropped;
    // Holding the worker makes sure that both requests are queued before the first callback closes
    // the stream. Without it the close could come first, and the second ReadAsync would be
    // refused.
    AsyncReader::Get().SetHeld(true);
    ASSERT_TRUE(stream.ReadAsync(buffer, 100, 0, &OnRead, &closing));
    ASSERT_TRUE(stream.ReadAsync(buffer, 100, 0, &OnRead, &dropped));
    AsyncReader::Get().SetHeld(false);
    // A dropped request also leaves the pending count, or this wait would not end.
    ASSERT_TRUE(stream.WaitPending(-1));
    EXPECT_EQ(closing.calls.load(), 1);
    EXPECT_EQ(dropped.calls.load(), 0);  // dropped by the close
    EXPECT_FALSE(stream.IsOpen());
  }
  // The callback takes over ownership and deletes the stream, so owned must not be used once the
  // read is queued.
  FileStream* owned = new FileStream("f.bin", kFileRead | kLocationDocuments);
  ReadResult deleting;
  deleting.deleteInCallback = true;
  ASSERT_TRUE(owned->ReadAsync(buffer, 100, 0, &OnRead, &deleting));
  // The worker goes on serving other streams afterwards.
  FileStream other("f.bin", kFileRead | kLocationDocuments);
  ReadResult after;
  ASSERT_TRUE(other.ReadAsync(buffer, 10, 0, &OnRead, &after));
  ASSERT_TRUE(other.WaitPending(-1));
  // The test waits on the other stream alone, so it relies on requests being served in the order
  // they were queued: when the later read is done, the deleting callback has already run.
  EXPECT_EQ(deleting.calls.load(), 1);
  EXPECT_EQ(after.result.load(), 10);
}

TEST_F(AsyncTest, RequestQueuedWhileTheWorkerWaitsIsServedPromptly) {
  WriteFile(Docs("f.bin"), Pattern(1000));
  FileStream stream("f.bin", kFileRead | kLocationDocuments);
  char buffer[10];
  ReadResult first, second;
  ASSERT_TRUE(stream.ReadAsync(buffer, 10, 0, &OnRead, &first));
  ASSERT_TRUE(stream.WaitPending(-1));  // the worker now waits on an empty queue
  // Queued while the worker sleeps, so it has to be woken. The limit of 900 ms lies below its own
  // interval, so a read found only by that look comes too late.
  ASSERT_TRUE(stream.ReadAsync(buffer, 10, 0, &OnRead, &second));
  // A lost wake-up would leave it for the worker's 1000 ms look.
  EXPECT_TRUE(stream.WaitPending(900));
}

TEST_F(AsyncTest, WaitPendingTimesOut) {
  WriteFile(Docs("f.bin"), Pattern(10));
  FileStream stream("f.bin", kFileRead | kLocationDocuments);
  char buffer[10];
  ReadResult read;
  AsyncReader::Get().SetHeld(true);
  ASSERT_TRUE(stream.ReadAsync(buffer, 10, 0, &OnRead, &read));
  // A wait that times out returns false and cancels nothing: the request stays pending and is
  // served in full once the worker is released.
  EXPECT_FALSE(stream.WaitPending(20));
  EXPECT_EQ(stream.GetPendingCount(), 1u);
  AsyncReader::Get().SetHeld(false);
  EXPECT_TRUE(stream.WaitPending(-1));
  EXPECT_EQ(read.result.load(), 10);
}

}  // namespace
}  // namespace zkf
