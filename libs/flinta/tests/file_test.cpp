/*
 * Checks files opened by name, held in memory or built from callbacks, the read-ahead and
 * inflating layers put on top of them, and then images, random numbers and the clock. A layer
 * borrows the file beneath it and moves that file's position, so the tests declare the source
 * first and the layer is destroyed before it. Input comes from generators with fixed seeds, which
 * makes each run use the same bytes. Where log lines matter, a recording host is created before
 * the file is opened or read.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "libs/flinta/file.h"
#include "libs/flinta/image.h"
#include "libs/flinta/membuf.h"
#include "libs/flinta/system.h"
#include "data/writers/swf_writer.h"
#include "libs/flinta/tests/temp_folder.h"
#include "libs/flinta/tests/test_support.h"
#include "libs/flinta/zlib_adapter.h"

namespace flinta {
namespace {

using testing::Bytes;
using testing::TempFolder;

Bytes pattern(int size, uint32_t seed) {
  Bytes bytes(static_cast<size_t>(size));
  for (auto& b : bytes) {
    // Unsigned arithmetic wraps at 32 bits by definition, so a seed gives the same bytes
    // everywhere. The top byte is taken because the low bits of such a generator repeat after
    // short periods.
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(seed >> 24);
  }
  return bytes;
}

// Text-like bytes that zlib compresses well, so streams are many times smaller than their data.
Bytes words(int size) {
  static const char* kWords[] = {"movie ", "clip ", "frame ", "tag ", "shape ", "glyph "};
  Bytes bytes;
  uint32_t seed = 7;
  while (static_cast<int>(bytes.size()) < size) {
    seed = seed * 1664525u + 1013904223u;
    // Whole words are added until the size is reached or passed; the resize below then cuts the
    // last one to the exact length.
    for (const char* c = kWords[(seed >> 20) % 6]; *c; ++c) bytes.push_back(static_cast<uint8_t>(*c));
  }
  bytes.resize(static_cast<size_t>(size));
  return bytes;
}

struct FileDeleter {
  void operator()(File* f) const { delete f; }
};
using FilePtr = std::unique_ptr<File, FileDeleter>;

TEST(File, OpensByNameThroughTheHost) {
  TempFolder folder;
  folder.write("movie.fws", {1, 2, 3});
  struct Host : testing::RecordingHost {
    String mapMovieFileName(const char* name) override {
      String mapped(name);
      // Turns "movie.swf" into "movie.fws". Only the second name exists in the folder, so the open
      // below succeeds only if the host was asked. The name must have at least three characters.
      mapped.erase(mapped.length() - 3, 3);
      mapped += "fws";
      return mapped;
    }
  } host;
  File file("movie.swf", "rb", (folder.path() + "/").c_str());
  ASSERT_EQ(file.error(), File::kNoError);
  uint8_t bytes[8] = {};
  EXPECT_EQ(file.readFully(bytes, 8), 3);
  EXPECT_EQ(bytes[2], 3);
  EXPECT_TRUE(file.atEnd());
  EXPECT_EQ(file.close(), 0);
  EXPECT_FALSE(file.isOpen());

  File missing("absent.swf", "rb", (folder.path() + "/").c_str());
  EXPECT_EQ(missing.error(), File::kOpenError);
  // A file that failed to open can still be read from: it gives 0 bytes.
  EXPECT_EQ(missing.read(bytes, 1), 0);
  ASSERT_FALSE(host.lines.empty());
  EXPECT_NE(host.lines.back().text.find("absent.fws"), std::string::npos) << "the log names the file";
}

// A movie, font or style sheet is a plain file: a FIFO, a device or a folder in its place is
// refused at once (a FIFO is held open for writing here, so that a plain open would not block but
// take it), for reading and for writing alike.
TEST(File, OnlyPlainFilesOpen) {
  TempFolder folder;
  const std::string fifo = folder / "fifo.swf";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // With O_RDWR, Linux opens a FIFO without waiting for another process. The descriptor must stay
  // open until the loop is done, so it is closed after it.
  const int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  std::filesystem::create_symlink("/dev/zero", folder / "zero.swf");
  std::filesystem::create_directory(folder / "folder.swf");
  folder.write("plain.swf", {1, 2, 3});
  struct Case {
    const char* name;
    const char* mode;
    bool opens;
  };
  // "plain.swf" is opened for append but not with "wb", which would empty it: the last check still
  // expects its 3 bytes. "new.swf" does not exist yet and shows that writing may create a file.
  const Case cases[] = {
      {"fifo.swf", "rb", false}, {"zero.swf", "rb", false},   {"folder.swf", "rb", false},
      {"fifo.swf", "wb", false}, {"zero.swf", "wb", false},   {"plain.swf", "rb", true},
      {"plain.swf", "ab", true}, {"new.swf", "wb", true},
  };
  for (const Case& c : cases) {
    testing::RecordingHost host;
    File file(c.name, c.mode, (folder.path() + "/").c_str());
    EXPECT_EQ(file.isOpen(), c.opens) << c.name << " " << c.mode;
  }
  ::close(writer);
  File plain("plain.swf", "rb", (folder.path() + "/").c_str());
  uint8_t bytes[8] = {};
  EXPECT_EQ(plain.readFully(bytes, 8), 3) << "a plain file reads as before";
}

TEST(File, ReadAheadSeeksInsideAtAndPastItsBlock) {
  TempFolder folder;
  const Bytes data = pattern(10000, 1);
  folder.write("data.bin", data);
  File plain((folder / "data.bin").c_str(), "rb");
  ASSERT_EQ(plain.error(), 0);
  FilePtr ahead(createReadAheadFile(&plain));
  uint8_t byte = 0;
  ASSERT_EQ(ahead->read(&byte, 1), 1);  // fills the block [0, 4096)
  EXPECT_EQ(plain.tell(), 4096);
  // A refill reads up to 4096 bytes from the target, so the source ends at 100 + 4096 = 4196 for
  // the backward seek, and at 10000, the end of the data, for the seek to 9000. Each case first
  // goes to its own start, as all of them share one layer and whatever block the case before left
  // in it.
  const struct {
    const char* why;
    int from, target;
    int sourceAfterRead;  // where the source stands after one byte is read at the target
  } cases[] = {
      {"inside the block: only the offset moves", 0, 100, 4096},
      {"last buffered byte", 0, 4095, 4096},
      {"just past the buffered bytes: the source seeks", 0, 4096, 8192},
      {"backwards before the block", 5000, 100, 4196},
      {"far past", 0, 9000, 10000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    ASSERT_EQ(ahead->seek(c.from), 0);
    ahead->read(&byte, 1);
    EXPECT_EQ(ahead->seek(c.target), 0);
    EXPECT_EQ(ahead->tell(), c.target);
    ASSERT_EQ(ahead->read(&byte, 1), 1);
    EXPECT_EQ(byte, data[static_cast<size_t>(c.target)]);
    EXPECT_EQ(plain.tell(), c.sourceAfterRead);
    EXPECT_EQ(ahead->tell(), c.target + 1);
  }
  ahead->seek(9990);
  uint8_t tail[20];
  EXPECT_EQ(ahead->read(tail, 20), 10);
  EXPECT_TRUE(ahead->atEnd());
  ahead.reset();
  EXPECT_TRUE(plain.isOpen()) << "closing the block leaves the source open";
}

// The inflater's bytes equal zlib's uncompress of the same stream, read in steps of different
// sizes, with forward and backward seeks.
TEST(Inflater, AgreesWithUncompressForReadsAndSeeks) {
  const Bytes data = words(300000);
  const Bytes compressed = testing::zlibCompress(data);
  Bytes reference(data.size());
  uLongf size = static_cast<uLongf>(reference.size());
  // The size goes in as the buffer's capacity and comes out as the length produced. The reference
  // is itself checked before the inflater is measured against it.
  ASSERT_EQ(uncompress(reference.data(), &size, compressed.data(), static_cast<uLong>(compressed.size())), Z_OK);
  ASSERT_EQ(reference, data);

  // A step of 7 does not divide 300000, so its last read returns a single byte. A step of 100000
  // asks for more than the 65536-byte window in one call.
  for (int step : {1, 7, 4096, 100000}) {
    SCOPED_TRACE(step);
    FilePtr source(createMemoryFile(compressed.data(), static_cast<int>(compressed.size())));
    FilePtr inflater(createInflaterFile(source.get()));
    Bytes got;
    Bytes chunk(static_cast<size_t>(step));
    int n;
    while ((n = inflater->read(chunk.data(), step)) > 0) got.insert(got.end(), chunk.begin(), chunk.begin() + n);
    EXPECT_EQ(got, reference);
    EXPECT_TRUE(inflater->atEnd());
    EXPECT_EQ(inflater->tell(), static_cast<int>(reference.size()));
  }

  FilePtr source(createMemoryFile(compressed.data(), static_cast<int>(compressed.size())));
  FilePtr inflater(createInflaterFile(source.get()));
  // The seeks run in order on one inflater, and each starts up to 16 bytes after the last target.
  // From 150016 back to 90000 is 60016 bytes, still within the window of 65536; from 200016 back
  // to 1000 is not. A seek past the end fails but leaves the position at 300000, where the read
  // gives 0 bytes.
  const struct {
    const char* why;
    int target;
    int result;
  } seeks[] = {
      {"forward", 150000, 0},
      {"back inside the window", 150000 - 60000, 0},
      {"forward again past what was produced", 200000, 0},
      {"back past the window: restart", 1000, 0},
      {"to the last byte", 299999, 0},
      {"past the end: stops at the length", 400000, File::kSeekError},
  };
  for (const auto& c : seeks) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(inflater->seek(c.target), c.result);
    const int expectedPosition = c.target < static_cast<int>(data.size()) ? c.target : static_cast<int>(data.size());
    EXPECT_EQ(inflater->tell(), expectedPosition);
    uint8_t got[16] = {};
    const int n = inflater->read(got, 16);
    const int available = static_cast<int>(data.size()) - expectedPosition;
    ASSERT_EQ(n, available < 16 ? available : 16);
    EXPECT_EQ(Bytes(got, got + n), Bytes(reference.begin() + expectedPosition, reference.begin() + expectedPosition + n));
  }
}

// Counts the source reads, to see which seeks restart inflation.
struct CountingSource {
  File* inner;
  // Goes up on a seek of the source to position 0, where the compressed stream begins, and not on
  // reads.
  int restarts = 0;
};

TEST(Inflater, SeekBackInsideTheWindowDoesNotRestart) {
  const Bytes data = words(200000);
  const Bytes compressed = testing::zlibCompress(data);
  FilePtr memory(createMemoryFile(compressed.data(), static_cast<int>(compressed.size())));
  CountingSource counter{memory.get()};
  // Lambdas without captures convert to plain function pointers, so their state arrives through
  // the void pointer. The counter must therefore outlive this file.
  File source(
      &counter, [](void* b, int n, void* d) { return static_cast<CountingSource*>(d)->inner->read(b, n); }, nullptr,
      [](int p, void* d) {
        auto* c = static_cast<CountingSource*>(d);
        if (p == 0) ++c->restarts;
        return c->inner->seek(p);
      },
      nullptr, [](const void* d) { return static_cast<const CountingSource*>(d)->inner->tell(); },
      [](const void* d) { return static_cast<const CountingSource*>(d)->inner->atEnd(); }, nullptr);
  FilePtr inflater(createInflaterFile(&source));
  ASSERT_EQ(inflater->seek(120000), 0);
  ASSERT_EQ(inflater->seek(120000 - zlib_adapter::inflater_impl::kWindowSize), 0);
  EXPECT_EQ(counter.restarts, 0);
  uint8_t got[4];
  inflater->read(got, 4);
  EXPECT_EQ(Bytes(got, got + 4), Bytes(data.begin() + 120000 - 65536, data.begin() + 120000 - 65536 + 4));
  // One byte further back than before. The position is now only 5 bytes ahead of this target, yet
  // a restart is expected: the window reaches back from the furthest byte produced, 120000, and
  // not from the current position.
  ASSERT_EQ(inflater->seek(120000 - zlib_adapter::inflater_impl::kWindowSize - 1), 0);
  EXPECT_EQ(counter.restarts, 1) << "before the window: restart";
}

TEST(Inflater, CloseLeavesTheSourceAtTheFirstUnusedByte) {
  const Bytes data = words(50000);
  Bytes file = testing::zlibCompress(data);
  // Taken before the tail is added, so it is also the offset of the "T".
  const int compressedSize = static_cast<int>(file.size());
  for (uint8_t b : {'T', 'A', 'I', 'L'}) file.push_back(b);
  FilePtr source(createMemoryFile(file.data(), static_cast<int>(file.size())));
  File* inflater = createInflaterFile(source.get());
  inflater->seekToEnd();
  EXPECT_EQ(inflater->tell(), static_cast<int>(data.size()));
  // Input read in blocks can run past the end of the stream, so close has to put the source back.
  // That is why the source is looked at only after the close.
  EXPECT_EQ(inflater->close(), 0);
  delete inflater;
  EXPECT_EQ(source->tell(), compressedSize);
  uint8_t tail[4];
  ASSERT_EQ(source->read(tail, 4), 4);
  EXPECT_EQ(std::memcmp(tail, "TAIL", 4), 0);
}

TEST(Inflater, CorruptStreamReadsNothingMoreAndKeepsItsPosition) {
  testing::RecordingHost host;
  const Bytes data = words(100000);
  Bytes compressed = testing::zlibCompress(data);
  // XOR with a nonzero value changes each of the 64 bytes for certain, and the first half of the
  // stream stays good.
  for (size_t i = compressed.size() / 2; i < compressed.size() / 2 + 64; ++i) compressed[i] ^= 0x5A;
  FilePtr source(createMemoryFile(compressed.data(), static_cast<int>(compressed.size())));
  FilePtr inflater(createInflaterFile(source.get()));
  Bytes chunk(1000);
  int total = 0, n;
  while ((n = inflater->read(chunk.data(), 1000)) > 0) total += n;
  EXPECT_LT(total, static_cast<int>(data.size()));
  const int position = inflater->tell();
  EXPECT_EQ(position, total);
  EXPECT_EQ(inflater->read(chunk.data(), 1000), 0);
  // Unlike a seek past the end of a good stream, which stops at the length, a failed seek here
  // leaves the position where it was.
  EXPECT_NE(inflater->seek(position + 10), 0);
  EXPECT_EQ(inflater->tell(), position);
  EXPECT_FALSE(host.lines.empty());
}

TEST(FileReadInto, FillsAMembufUpToTheEnd) {
  const Bytes data = pattern(5000, 3);
  FilePtr file(createMemoryFile(data.data(), static_cast<int>(data.size())));
  membuf buffer;
  EXPECT_EQ(file->readInto(&buffer, 3000), 3000);
  EXPECT_EQ(std::memcmp(buffer.data(), data.data(), 3000), 0);
  // The second read replaces the buffer's content and does not append: 5000 - 3000 leaves 2000
  // bytes, and that is the size afterwards.
  EXPECT_EQ(file->readInto(&buffer, 3000), 2000) << "stops at the end";
  EXPECT_EQ(buffer.size(), 2000);
  EXPECT_EQ(file->readInto(&buffer, -5), 0) << "-1 and below use the membuf's size";
}

TEST(Images, PitchesAndRefusals) {
  const struct {
    const char* why;
    // The factories return different pointer types, so each is wrapped in a lambda that returns
    // ImageBase*. A pitch of -1 in the table means that a null image is expected.
    ImageBase* (*make)(int, int);
    int width, height;
    int pitch;
  } cases[] = {
      {"RGB, 3 pixels: 9 bytes padded to 12", [](int w, int h) -> ImageBase* { return createImageRGB(w, h); }, 3, 2, 12},
      {"RGB, 4 pixels: 12 bytes", [](int w, int h) -> ImageBase* { return createImageRGB(w, h); }, 4, 2, 12},
      {"RGB, 5 pixels: 16 bytes", [](int w, int h) -> ImageBase* { return createImageRGB(w, h); }, 5, 1, 16},
      {"RGBA", [](int w, int h) -> ImageBase* { return createImageRGBA(w, h); }, 3, 3, 12},
      {"alpha", [](int w, int h) -> ImageBase* { return createImageAlpha(w, h); }, 7, 2, 7},
      {"65535 x 65535 RGBA wraps 32 bits: refused", [](int w, int h) -> ImageBase* { return createImageRGBA(w, h); }, 65535, 65535, -1},
      {"just above 64 MiB: refused", [](int w, int h) -> ImageBase* { return createImageRGBA(w, h); }, 4097, 4096, -1},
      {"negative: refused", [](int w, int h) -> ImageBase* { return createImageAlpha(w, h); }, -1, 4, -1},
  };
  // Installed before the first image is made, so that the count of live blocks at the end covers
  // them all.
  testing::CountingHooks hooks;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    ImageBase* image = c.make(c.width, c.height);
    if (c.pitch < 0) {
      EXPECT_EQ(image, nullptr);
      continue;
    }
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->pitch(), c.pitch);
    EXPECT_EQ(image->row(1) - image->row(0), c.pitch);
    delete image;
  }
  ImageRGBA* rgba = createImageRGBA(2, 2);
  rgba->setPixel(1, 1, 10, 20, 30, 40);
  // Row 1 starts at byte 8, pixel 1 is 4 bytes on, and alpha is the fourth channel: byte 15.
  EXPECT_EQ(rgba->pixels()[8 + 4 + 3], 40);
  delete rgba;
  EXPECT_EQ(testing::CountingHooks::live(), 0);
}

TEST(Random, SameFirstValuesOnEveryRun) {
  RandomGenerator a, b;
  const uint32_t first = a.next(), second = a.next();
  EXPECT_EQ(b.next(), first);
  EXPECT_EQ(b.next(), second);
  EXPECT_NE(first, second);
  // The first value by hand: lag 0 from the xorshift seeding, carry 362436.
  uint32_t x = 987654321u;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  // The factor is widened first, as the product needs 64 bits; its high half becomes the carry.
  const uint64_t t = uint64_t{716514398u} * x + 362436u;
  uint32_t carry = static_cast<uint32_t>(t >> 32);
  uint32_t low = static_cast<uint32_t>(t) + carry;
  // A sum smaller than the carry has wrapped, and the lost bit is added back at the low end:
  // 0xFFFFFFFF + 2 wraps to 1, which becomes 2.
  if (low < carry) ++low;
  EXPECT_EQ(first, 0xFFFFFFFEu - low);
}

TEST(SystemClock, TicksComeFromTheInstalledSource) {
  setTickSource([]() -> uint64_t { return 1234; });
  EXPECT_EQ(tickMilliseconds(), 1234u);
  // The source is shared by the whole process, so the fixed one must be removed or later tests
  // would read 1234. Two real readings may be equal, hence the "less or equal" below.
  setTickSource(nullptr);
  const uint64_t a = tickMilliseconds(), b = tickMilliseconds();
  EXPECT_LE(a, b) << "monotonic";
}

TEST(SystemClock, LocalTimeFields) {
  // The C library takes up the new zone at tzset. Without it the hour and even the day would
  // depend on the machine.
  setenv("TZ", "UTC", 1);
  tzset();
  // 1970 had 365 days, so the first term ends at the new year; 18061 s more is 5 h, 1 min and 1 s.
  // 365 days are 52 weeks and one day, which moves Thursday to Friday, 5 when Sunday is 0.
  const LocalTime t = localTime(86400 * 365 + 3600 * 5 + 61);  // 1971-01-01 05:01:01, a Friday
  EXPECT_EQ(t.fullYear, 1971);
  EXPECT_EQ(t.yearsSince1900, 71);
  EXPECT_EQ(t.month, 0);
  EXPECT_EQ(t.dayOfMonth, 1);
  EXPECT_EQ(t.dayOfWeek, 5);
  EXPECT_EQ(t.hour, 5);
  EXPECT_EQ(t.minutes, 1);
  EXPECT_EQ(t.seconds, 1);
  EXPECT_EQ(t.milliseconds, 0);
  // Widened before the multiplication: 31554061 * 1000 does not fit in 32 bits.
  EXPECT_EQ(t.timeMilliseconds, int64_t{86400 * 365 + 3600 * 5 + 61} * 1000);
}

}  // namespace
}  // namespace flinta
