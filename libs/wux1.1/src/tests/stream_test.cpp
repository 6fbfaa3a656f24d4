// Memory, C-file and segment-window streams and their cursors, and their debug descriptions.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "libs/wux1.1/src/tests/json_check.h"
#include "libs/wux1.1/src/tests/package_writer.h"
#include "libs/wux1.1/src/tests/test_dir.h"
#include "libs/wux1.1/src/wux_filesystem.h"
#include "libs/wux1.1/src/wux_json_writer.h"
#include "libs/wux1.1/src/wux_memory.h"
#include "libs/wux1.1/src/wux_stream_cfile.h"
#include "libs/wux1.1/src/wux_stream_memorybuffer.h"
#include "libs/wux1.1/src/wux_stream_native_segment.h"

namespace wux {
namespace {

using testing::TestDir;
using testing::WriteFile;

// Drives memory, C-file and segment streams through the one cursor interface, and checks the JSON
// writer that the cursors describe themselves with. In most tests a factory or constructor makes
// the stream, the stream makes the cursor, and both go back in reverse order: the cursor to its
// own stream, then the stream. Seek tables run in order on one cursor, so each step starts where
// the one before left it, and a refused step still names the position that must remain. The test
// bytes equal their offsets, so a byte read also tells where it was read.
struct SeekStep {
  const char* why;
  int32_t offset;
  int origin;
  int result;
  int32_t position;  // Tell afterwards
};

std::string Bytes100() {
  std::string bytes(100, 0);
  for (int i = 0; i < 100; ++i) bytes[i] = static_cast<char>(i);
  return bytes;
}

// Checks Tell after failed seeks too, so a Seek that returns -1 but moves the cursor is caught.
void RunSeeks(StreamCursorInterface& cursor, const std::vector<SeekStep>& steps) {
  for (const SeekStep& s : steps) {
    SCOPED_TRACE(s.why);
    EXPECT_EQ(cursor.Seek(s.offset, s.origin), s.result);
    EXPECT_EQ(cursor.Tell(), s.position);
  }
}

// Opens no object on the writer: the cursor writes its own braces, so the result is a whole JSON
// text.
std::string Describe(StreamCursorInterface& cursor, uint64_t flags) {
  std::ostringstream text;
  JsonWriter writer(text);
  cursor.GetDebugInfo(writer, flags);
  return text.str();
}

TEST(WuxMemoryStream, SeeksReadsAndDescribes) {
  const std::string bytes = Bytes100();
  // With copy and take both false the stream borrows the buffer, so bytes has to outlive it.
  MemoryBufferDescriptor descriptor{bytes.data(), 100, false, false};
  StreamInterface* stream = StreamMemoryBufferFactory(&descriptor);
  StreamCursorInterface* cursor = stream->CreateNewCursor();
  ASSERT_NE(cursor, nullptr);
  EXPECT_TRUE(cursor->IsDirectAccess());
  // Origin 0 counts from the start, 1 from the current position, and 2 backwards from the end: 10
  // gives 100 - 10 = 90, while -10 would give 110 and is refused. From 95, -96 would land on -1
  // and is refused as well. An unknown origin reports success without moving.
  RunSeeks(*cursor, {
                        {"10 back from the end", 10, 2, 0, 90},
                        {"past the end from the end", -10, 2, -1, 90},
                        {"forward", 5, 1, 0, 95},
                        {"before the start", -96, 1, -1, 95},
                        {"an unknown origin keeps it", 3, 9, 0, 95},
                    });
  char buffer[10];
  // From 95 five bytes are left, so a request for 10 is cut short rather than refused.
  EXPECT_EQ(cursor->Read(buffer, 10), 5);
  EXPECT_EQ(std::string(buffer, 5), bytes.substr(95));
  EXPECT_TRUE(cursor->EndOfStream());
  ASSERT_EQ(cursor->Seek(10, 0), 0);
  EXPECT_FALSE(cursor->EndOfStream());
  void* pointer = nullptr;
  EXPECT_EQ(cursor->ReadRef(&pointer, 4), 4);
  EXPECT_EQ(pointer, bytes.data() + 10);  // no copy
  EXPECT_EQ(cursor->Tell(), 14);
  // A null target or a zero length reads nothing and leaves the position at 14, as the description
  // below confirms.
  EXPECT_EQ(cursor->Read(nullptr, 4), 0);
  EXPECT_EQ(cursor->Read(buffer, 0), 0);
  // The flags choose size and position; the type is written even with no flags.
  EXPECT_EQ(Describe(*cursor, kDebugSize | kDebugPosition), R"({"type":"Memory","size":100,"position":14})");
  EXPECT_EQ(Describe(*cursor, 0), R"({"type":"Memory"})");
  stream->DestroyCursor(cursor);
  stream->DestroyCursor(nullptr);
  DestroyStream(stream);
}

TEST(WuxMemoryStream, DescriptorsDecideOwnership) {
  // Static, so the free hook can count into it without a capture.
  static int frees = 0;
  SetAllocHooks([](size_t size, int, const char*, const char*) { return malloc(size); },
                [](void* block) {
                  ++frees;
                  free(block);
                });
  const std::string bytes = Bytes100();
  struct Case {
    const char* why;
    bool copy;
    bool take;
    int32_t size;
    bool samePointer;
    bool owns;
    int32_t streamSize;
  };
  // Take wins over copy: with both set the stream keeps the caller's pointer and makes no second
  // block. A negative size counts as 0, and a copying stream then still reports that it owns its
  // data although there is no block to free.
  const Case cases[] = {
      {"borrowed", false, false, 100, true, false, 100},
      {"copied", true, false, 100, false, true, 100},
      {"taken over", false, true, 100, true, true, 100},
      {"copy and take: taken over, freed once", true, true, 100, true, true, 100},
      {"a negative size: empty", false, false, -5, true, false, 0},
      {"a negative size copied: empty", true, false, -5, false, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    void* data = const_cast<char*>(bytes.data());
    if (c.take) {
      // A block to be taken over has to come from HostAlloc, because the stream will release it
      // through the hooked free. The borrowed and copied cases leave bytes untouched, which is why
      // the const_cast above does no harm.
      data = HostAlloc(100, "test", "test");
      std::memcpy(data, bytes.data(), 100);
    }
    frees = 0;
    MemoryBufferDescriptor descriptor{data, c.size, c.copy, c.take};
    auto* stream = static_cast<StreamMemoryBuffer*>(StreamMemoryBufferFactory(&descriptor));
    EXPECT_EQ(stream->GetSize(), c.streamSize);
    EXPECT_EQ(stream->OwnsData(), c.owns);
    if (c.streamSize > 0) {
      EXPECT_EQ(stream->GetData() == data, c.samePointer);
    }
    if (StreamCursorInterface* cursor = stream->CreateNewCursor()) {
      // Twice the stream's size, so the count read shows the stream's own limit and not the
      // buffer's.
      char buffer[200];
      EXPECT_EQ(cursor->Read(buffer, 200), c.streamSize);
      stream->DestroyCursor(cursor);
    }
    // Counted from here, so blocks released along with the cursor do not enter the sum.
    const int freesBefore = frees;
    DestroyStream(stream);
    // One free is for the stream object and one more for a data block it owns: borrowed gives 1,
    // copied or taken over gives 2, and the copied negative size gives 1.
    EXPECT_EQ(frees - freesBefore, 1 + ((c.owns && c.streamSize > 0) ? 1 : 0));
  }
  // A null descriptor still yields a stream that must be destroyed; it is empty and makes no
  // cursor.
  StreamInterface* empty = StreamMemoryBufferFactory(nullptr);
  EXPECT_EQ(empty->GetSize(), 0);
  EXPECT_EQ(empty->CreateNewCursor(), nullptr);
  DestroyStream(empty);
  // Comes after the last DestroyStream, so what the malloc hook handed out is also released by its
  // partner.
  SetAllocHooks(nullptr, nullptr);
}

// Each test gets a fresh fixture, and so its own folder with a 100-byte s.raw.
class WuxCFileStream : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(WriteFile(dir / "s.raw", Bytes100())); }
  // Runs before the fixture's members are destroyed, so the file system is gone before dir removes
  // the folder.
  void TearDown() override { DestroyFileSystem(); }
  TestDir dir;
};

TEST_F(WuxCFileStream, SeeksReadsAndEnds) {
  // The path string is a temporary that dies with this statement, while the file is opened later
  // by CreateNewCursor, so the stream cannot rely on the pointer passed here.
  StreamInterface* stream = StreamCFileFactory((dir / "s.raw").c_str());
  // The size is not known until a first cursor has opened the file; then it becomes 100.
  EXPECT_EQ(stream->GetSize(), StreamCFile::kSizeUnknown);
  StreamCursorInterface* cursor = stream->CreateNewCursor();
  ASSERT_NE(cursor, nullptr);
  EXPECT_EQ(stream->GetSize(), 100);
  EXPECT_FALSE(cursor->IsDirectAccess());
  RunSeeks(*cursor, {
                        {"10 back from the end", 10, 2, 0, 90},
                        {"past the end", 101, 0, -1, 90},  // forgotten, then asked from the file
                        {"relative after a forgotten position", 5, 1, 0, 95},
                        {"before the start", -1, 0, -1, 95},
                    });
  char buffer[10];
  ASSERT_EQ(cursor->Seek(98, 0), 0);
  EXPECT_EQ(cursor->Read(buffer, 1), 1);
  EXPECT_FALSE(cursor->EndOfStream());  // one byte before the last
  // One byte is left of the ten asked for. The end is reported as soon as that byte is read,
  // unlike C's feof, which needs a further read to run into the end.
  EXPECT_EQ(cursor->Read(buffer, 10), 1);
  EXPECT_EQ(buffer[0], 99);
  EXPECT_TRUE(cursor->EndOfStream());  // the last byte was read
  EXPECT_EQ(cursor->Read(buffer, 10), 0);
  // A closed cursor counts as ended and refuses Seek and Tell with -1. Opening it again starts at
  // 0, not at the 100 where it was closed.
  cursor->Close();
  EXPECT_TRUE(cursor->EndOfStream());
  EXPECT_EQ(cursor->Seek(0, 0), -1);
  EXPECT_EQ(cursor->Tell(), -1);
  cursor->Open();
  EXPECT_EQ(cursor->Tell(), 0);
  stream->DestroyCursor(cursor);
  DestroyStream(stream);
}

TEST_F(WuxCFileStream, EmptyAndMissingFilesMakeNoCursor) {
  ASSERT_TRUE(WriteFile(dir / "empty.raw", std::string()));
  StreamInterface* empty = StreamCFileFactory((dir / "empty.raw").c_str());
  EXPECT_EQ(empty->CreateNewCursor(), nullptr);
  EXPECT_EQ(empty->GetSize(), 0);
  // Puts 100 bytes under the same name, so a stream that looked at the file again would now make a
  // cursor.
  std::filesystem::remove(dir / "empty.raw");
  ASSERT_TRUE(WriteFile(dir / "empty.raw", Bytes100()));
  EXPECT_EQ(empty->CreateNewCursor(), nullptr);  // known empty: not opened again
  DestroyStream(empty);
  StreamInterface* missing = StreamCFileFactory((dir / "missing.raw").c_str());
  EXPECT_EQ(missing->CreateNewCursor(), nullptr);
  // A failed open leaves the size unknown, whereas an empty file settles it at 0.
  EXPECT_EQ(missing->GetSize(), StreamCFile::kSizeUnknown);
  DestroyStream(missing);
  StreamInterface* unnamed = StreamCFileFactory(nullptr);
  EXPECT_EQ(unnamed->CreateNewCursor(), nullptr);
  DestroyStream(unnamed);
}

// A file whose seeks fail after the open: the cursor forgets its position.
TEST_F(WuxCFileStream, AFailingFileSeekForgetsThePosition) {
  static bool failSeeks = false;
  FileHooks hooks = GetPosixFileHooks();
  // Passes seeks on until the flag is set, so opening the file and the first read work normally.
  hooks.seek = [](void* h, int offset, int whence) {
    return failSeeks ? -1 : GetPosixFileHooks().seek(h, offset, whence);
  };
  // Installed before the stream opens its file, since the cursor's seeks are meant to reach this
  // hook.
  WuxNewFileSystem()->SetFileHooks(hooks);
  StreamInterface* stream = StreamCFileFactory((dir / "s.raw").c_str());
  StreamCursorInterface* cursor = stream->CreateNewCursor();
  ASSERT_NE(cursor, nullptr);
  char buffer[4];
  ASSERT_EQ(cursor->Read(buffer, 4), 4);
  failSeeks = true;
  EXPECT_EQ(cursor->Seek(50, 0), -1);
  EXPECT_EQ(cursor->Tell(), 4);  // asked from the file, which did not move
  // Reading goes on at offset 4 after the failed seek, so the first byte is 4 and not 50.
  ASSERT_EQ(cursor->Read(buffer, 4), 4);
  EXPECT_EQ(buffer[0], 4);
  // The flag is static and would stay set if the test were repeated in the same process.
  failSeeks = false;
  stream->DestroyCursor(cursor);
  DestroyStream(stream);
}

TEST_F(WuxCFileStream, DescriptionsParseAsJson) {
  // On POSIX a backslash is an ordinary character in a file name, so this is one file and not a
  // folder with a file in it.
  ASSERT_TRUE(WriteFile(dir / "quote\"back\\slash.raw", Bytes100()));
  StreamInterface* stream = StreamCFileFactory((dir / "quote\"back\\slash.raw").c_str());
  StreamCursorInterface* cursor = stream->CreateNewCursor();
  ASSERT_NE(cursor, nullptr);
  cursor->Seek(7, 0);
  const std::string text = Describe(*cursor, kDebugSize | kDebugPosition);
  // The backslash becomes '/', the quote reads back unchanged.
  const std::string expectedPath = dir / "quote\\\"back/slash.raw";
  // Compares what the parser gives back, with the members in alphabetical order, rather than the
  // raw text. Position 7 comes from the seek above.
  EXPECT_EQ(testing::PythonJson(text),
            R"({"file_path":")" + expectedPath + R"(","position":7,"size":100,"type":"FileStream"})");
  cursor->Close();
  // Closed and without flags, the description loses the path as well and keeps just the type.
  EXPECT_EQ(Describe(*cursor, 0), R"({"type":"FileStream"})");
  stream->DestroyCursor(cursor);
  DestroyStream(stream);
}

// The first cursor settles the stream's size, so two first cursors compete to do it. Every round
// needs a new stream to have that moment again, and twenty rounds give the threads a chance to
// meet in different orders.
TEST_F(WuxCFileStream, FirstCursorsOnTwoThreads) {
  for (int round = 0; round < 20; ++round) {
    StreamInterface* stream = StreamCFileFactory((dir / "s.raw").c_str());
    StreamCursorInterface* cursors[2] = {};
    // Each thread writes its own slot, and the slots are read after both joins, so the array needs
    // no lock.
    std::thread a([&] { cursors[0] = stream->CreateNewCursor(); });
    std::thread b([&] { cursors[1] = stream->CreateNewCursor(); });
    a.join();
    b.join();
    EXPECT_EQ(stream->GetSize(), 100);
    for (StreamCursorInterface* cursor : cursors) {
      ASSERT_NE(cursor, nullptr);
      EXPECT_EQ(cursor->Tell(), 0);
      stream->DestroyCursor(cursor);
    }
    DestroyStream(stream);
  }
}

// A source cursor whose seeks can be made to fail.
class FlakySource : public StreamMemoryBufferCursor {
 public:
  using StreamMemoryBufferCursor::StreamMemoryBufferCursor;
  // A failing seek returns before the base class runs, so the source's own position stays put.
  int Seek(int32_t offset, int origin) override { return failSeeks ? -1 : StreamMemoryBufferCursor::Seek(offset, origin); }
  bool failSeeks = false;
};

TEST(WuxSegmentStream, WindowsOntoASource) {
  std::string bytes(5000, 0);
  // The values wrap at 256, and as 13 is odd the pattern repeats every 256 bytes. Offset 4000
  // therefore holds 32 where offset 0 holds 0, so a read that ignored the window's start would not
  // match.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13);
  MemoryBufferDescriptor descriptor{bytes.data(), 5000, false, false};
  StreamMemoryBuffer memory(descriptor);
  FlakySource source(&memory);
  // The window covers source bytes 4000 to 4499.
  StreamNativeSegment segment(SegmentRecord{&source, 4000, 500});
  EXPECT_EQ(segment.GetType(), kStreamNativeSegment);
  StreamCursorInterface* cursor = segment.CreateNewCursor();
  ASSERT_NE(cursor, nullptr);
  char buffer[600];
  // The source has 1000 bytes from 4000 on, so it is the window that stops this read at 500.
  EXPECT_EQ(cursor->Read(buffer, 600), 500);
  EXPECT_EQ(std::string(buffer, 500), bytes.substr(4000, 500));
  EXPECT_TRUE(cursor->EndOfStream());
  // Positions count from the window's start and its end is 500: 50 back from the end gives 450,
  // which is source byte 4450.
  RunSeeks(*cursor, {
                        {"inside", 100, 0, 0, 100},
                        {"past the window", 501, 0, -1, 100},
                        {"from the end", 50, 2, 0, 450},
                    });
  source.failSeeks = true;
  EXPECT_EQ(cursor->Read(buffer, 10), 0);  // the source does not seek: nothing
  EXPECT_EQ(cursor->Seek(0, 0), -1);
  // Neither the failed read nor the failed seek moved the cursor.
  EXPECT_EQ(cursor->Tell(), 450);
  std::ostringstream text;
  JsonWriter writer(text);
  // Segment cursors give no description, even with every flag set.
  EXPECT_EQ(cursor->GetDebugInfo(writer, ~uint64_t{0}), -1);
  segment.DestroyCursor(cursor);
  StreamNativeSegment empty(SegmentRecord{&source, 0, 0});
  EXPECT_EQ(empty.CreateNewCursor(), nullptr);
  // A window with a length but no source does make a cursor, unlike the empty window above; it is
  // at its end at once and has no position.
  StreamNativeSegment sourceless(SegmentRecord{nullptr, 0, 10});
  StreamCursorInterface* orphan = sourceless.CreateNewCursor();
  EXPECT_TRUE(orphan->EndOfStream());
  EXPECT_EQ(orphan->Tell(), -1);
  sourceless.DestroyCursor(orphan);
}

TEST(WuxJsonWriter, MembersScopesAndEscapes) {
  std::ostringstream text;
  JsonWriter writer(text);
  const int32_t i = -3;
  // Above the largest int32_t, 2147483647, so writing it as signed would give a negative number.
  const uint32_t u = 4000000000u;
  // Any nonzero byte is true and is written as 1, not as its value.
  const uint8_t yes = 2;
  const float f = 0.5f;
  // JSON has no infinity or NaN, so both come out as null, without quotes even from
  // WriteQuotedFloat.
  const float inf = 1.0f / 0.0f;
  const char* s = "a\"b\\c\n\x01";
  EXPECT_EQ(writer.WriteInt("i", &i), -1);  // no scope yet
  writer.BeginObject();
  writer.WriteInt("i", &i);
  writer.WriteUInt("u", &u);
  writer.WriteBool("b", &yes);
  writer.WriteFloat("f", &f);
  writer.WriteFloat("inf", &inf);
  writer.WriteString("s", &s);
  writer.WriteQuotedFloat("q", 20.0f);
  writer.WriteQuotedFloat("nan", std::nanf(""));
  writer.BeginArray("list");
  writer.BeginObject();
  writer.End();
  writer.BeginObject();
  writer.End();
  // End closes the innermost open scope: this one the array, the next the outer object. One more
  // finds nothing open and returns -1.
  writer.End();
  writer.End();
  EXPECT_EQ(writer.End(), -1);
  EXPECT_EQ(text.str(), "{\"i\":-3,\"u\":4000000000,\"b\":1,\"f\":0.5,\"inf\":null,\"s\":\"a\\\"b\\\\c\\n\\u0001\","
                        "\"q\":\"20\",\"nan\":null,\"list\":[{},{}]}");

  // A container without a name inside an object fails the text where it stands; its End still
  // closes it, not the object.
  for (const bool array : {false, true}) {
    SCOPED_TRACE(array ? "array" : "object");
    std::ostringstream unnamed;
    JsonWriter misused(unnamed);
    misused.BeginObject();
    misused.WriteInt("i", &i);
    // The refused container still counts as a scope, so two Ends succeed and the third returns -1.
    EXPECT_EQ(array ? misused.BeginArray() : misused.BeginObject(), -1);
    EXPECT_EQ(misused.End(), 0);
    EXPECT_EQ(misused.End(), 0);
    EXPECT_EQ(misused.End(), -1);
    // Not even the closing brace appears: once the text has failed, nothing more reaches it.
    EXPECT_EQ(unnamed.str(), "{\"i\":-3");
    EXPECT_TRUE(unnamed.fail());
  }
}

// The decoders' members go out unescaped, each after the scope's separator, and refuse to write
// outside a scope like every other member.
TEST(WuxJsonWriter, DecoderMembers) {
  using namespace std::literals;
  // The write member is a plain function pointer, so the lambdas in the table cannot capture
  // anything.
  struct Case {
    const char* why;
    int (*write)(JsonWriter&);
    std::string_view member;  // as written after "{\"a\":1,"
    // Tells whether the text stream fails. The call itself returns 0 inside a scope even then, so
    // a null name or text shows in the stream and not in the result.
    bool failed;
  };
  // Static, so the lambdas can take the address without a capture.
  static const int16_t kNegative = -32768;
  static const int16_t kPositive = 32767;
  // The sv suffix keeps the zero byte inside "ab\0c", which a plain C string would end at. The
  // counted string "xyz" with length 2 must give "xy".
  const Case cases[] = {
      {"text", [](JsonWriter& w) { return w.WriteText("type", "RAW"); }, "\"type\":\"RAW\""sv, false},
      {"text as it is", [](JsonWriter& w) { return w.WriteText("k\"", "a\"b\\"); }, "\"k\"\":\"a\"b\\\""sv, false},
      {"empty text", [](JsonWriter& w) { return w.WriteText("e", ""); }, "\"e\":\"\""sv, false},
      {"null text", [](JsonWriter& w) { return w.WriteText("t", nullptr); }, ""sv, true},
      {"null name", [](JsonWriter& w) { return w.WriteText(nullptr, "x"); }, ""sv, true},
      {"lowest short", [](JsonWriter& w) { return w.WriteShort("s", &kNegative); }, "\"s\":-32768"sv, false},
      {"highest short", [](JsonWriter& w) { return w.WriteShort("s", &kPositive); }, "\"s\":32767"sv, false},
      {"counted string", [](JsonWriter& w) { return w.WriteEngineString("enc", std::string_view("ab\0c", 4)); },
       "\"enc\":\"ab\0c\""sv, false},
      {"counted string stops at its length", [](JsonWriter& w) { return w.WriteEngineString("v", std::string_view("xyz", 2)); },
       "\"v\":\"xy\""sv, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::ostringstream outside;
    JsonWriter closed(outside);
    // The null cases return -1 here as well: a missing scope is noticed whatever the arguments
    // are.
    EXPECT_EQ(c.write(closed), -1);
    EXPECT_EQ(outside.str(), "");

    std::ostringstream text;
    JsonWriter writer(text);
    writer.BeginObject();
    const int32_t one = 1;
    // An earlier member makes the writer put a comma before the one under test.
    writer.WriteInt("a", &one);
    EXPECT_EQ(c.write(writer), 0);
    EXPECT_EQ(text.fail(), c.failed);
    if (!c.failed) {
      writer.End();
      EXPECT_EQ(text.str(), "{\"a\":1,"s + std::string(c.member) + "}");
    }

    // First in its object: no separator.
    if (!c.failed) {
      std::ostringstream first;
      JsonWriter firstWriter(first);
      firstWriter.BeginObject();
      c.write(firstWriter);
      const int32_t two = 2;
      firstWriter.WriteInt("b", &two);
      firstWriter.End();
      // A separator written too early would make the text start with "{,".
      EXPECT_EQ(first.str().substr(0, 2), "{\"");
      // The last seven characters are the comma, "b" in quotes, the colon, 2 and the brace. The
      // comma shows that the unescaped member also left the scope ready for a following one.
      EXPECT_EQ(first.str().substr(first.str().size() - 7), ",\"b\":2}");
    }
  }
}

}  // namespace
}  // namespace wux
