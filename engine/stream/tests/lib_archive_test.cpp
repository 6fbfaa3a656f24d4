/*
 * Builds small library archives with LibArchiveWriter and reads them back through
 * LibStreamFactory, from a plain file and from inside a zip package. Streams go through TakeAll,
 * which deletes them and gives no bytes for a null one, so an entry that cannot be opened simply
 * compares unequal. The damage test patches the archive of SampleWriter at fixed positions, which
 * ties it to the names and order chosen there.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <memory>
#include <string>
#include <vector>

#include "engine/stream/lib_stream_factory.h"
#include "engine/stream/stream_mgr.h"
#include "engine/stream/tests/package_test_util.h"
#include "engine/stream/zip_file_system.h"

namespace kovo::stream {
namespace {

using testing::Bytes;
using testing::TakeAll;
using testing::TempFolder;
using testing::ToBytes;

// Uses EXPECT because ASSERT returns without a value and cannot stand in a function that returns
// one.
Bytes BuildArchive(const LibArchiveWriter& writer) {
  Bytes archive;
  EXPECT_TRUE(writer.Build(&archive));
  return archive;
}

// Add takes the name, the bytes, their count and a number of padding bytes. Changing a name moves
// the tables that the damage test patches: the names take 39 bytes and a two-byte length each, 39
// + 5 * 2 = 49.
LibArchiveWriter SampleWriter() {
  LibArchiveWriter writer;
  writer.Add("car.xml", "<car/>", 6);
  writer.Add("Track.XML", "<track/>", 8, 3);
  writer.Add("noext", "plain", 5);
  writer.Add("empty.xml", "", 0, 3);  // all padding: no content
  writer.Add("image.png", "\x89PNG", 4, 1);
  return writer;
}

TEST(LibArchive, WriterOutputReadsBack) {
  TempFolder folder;
  ASSERT_TRUE(SampleWriter().WriteFile(String((folder / "sample.lib").c_str())));
  LibStreamFactory factory(String((folder / "sample.lib").c_str()), String());
  EXPECT_EQ(TakeAll(factory.CreateStream("car.xml")), ToBytes("<car/>"));
  EXPECT_EQ(TakeAll(factory.CreateStream("track.xml")), ToBytes("<track/>"));
  EXPECT_EQ(TakeAll(factory.CreateStream("NOEXT")), ToBytes("plain"));
  EXPECT_EQ(TakeAll(factory.CreateStream("image.png")), ToBytes("\x89PNG"));
  EXPECT_EQ(factory.CreateStream("empty.xml"), nullptr);
  EXPECT_FALSE(factory.Exists("empty.xml"));
  EXPECT_TRUE(factory.Exists("Car.Xml"));
  EXPECT_FALSE(factory.Exists("missing"));
  // The five include empty.xml, which is listed although it has no stream.
  EXPECT_EQ(factory.List("*").size(), 5u);
  EXPECT_EQ(factory.List("").size(), 5u);
  EXPECT_EQ(factory.List("xml").size(), 3u);
  EXPECT_EQ(factory.GetPattern().Length(), 0u);
}

// Links planted where a temporary could be named are never written through: the victim keeps its
// bytes and the archive is a regular file that reads back.
TEST(LibArchive, WriterNeverWritesThroughAPlantedLink) {
  TempFolder folder;
  const std::string victim = folder / "victim";
  {
    FILE* out = std::fopen(victim.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fputs("precious", out);
    std::fclose(out);
  }
  const std::string target = folder / "sample.lib";
  for (const char* suffix : {".tmp", "_tmp", "_tmp.Ab12Cd"}) {
    ASSERT_EQ(::symlink(victim.c_str(), (target + suffix).c_str()), 0) << suffix;
  }
  ASSERT_TRUE(SampleWriter().WriteFile(String(target.c_str())));
  FILE* in = std::fopen(victim.c_str(), "rb");
  ASSERT_NE(in, nullptr);
  char text[16] = {};
  // Asks for up to 15 bytes, so a victim that grew would give more than 8; the zeroed buffer keeps
  // the text terminated.
  EXPECT_EQ(std::fread(text, 1, sizeof text - 1, in), 8u);
  std::fclose(in);
  EXPECT_STREQ(text, "precious");
  struct stat info;
  // lstat looks at the name itself; stat would follow a link and report the regular file behind
  // it.
  ASSERT_EQ(::lstat(target.c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode)) << "the archive is no link";
  LibStreamFactory factory(String(target.c_str()), String());
  EXPECT_EQ(TakeAll(factory.CreateStream("car.xml")), ToBytes("<car/>"));
}

TEST(LibArchive, MountPatternFiltersTheIndex) {
  TempFolder folder;
  ASSERT_TRUE(SampleWriter().WriteFile(String((folder / "sample.lib").c_str())));
  // Unlike the argument of List, this pattern shapes the index itself: Exists does not find the
  // other names either.
  LibStreamFactory factory(String((folder / "sample.lib").c_str()), "xml");
  EXPECT_TRUE(factory.Exists("car.xml"));
  EXPECT_TRUE(factory.Exists("track.xml"));
  EXPECT_FALSE(factory.Exists("noext"));
  EXPECT_FALSE(factory.Exists("image.png"));
  EXPECT_EQ(std::string(factory.GetPattern().c_str()), "xml");
}

TEST(LibArchive, ArchiveInsideAZipPackage) {
  TempFolder folder;
  // The mkdir and the second write run only if the first write fails, so the test works whether or
  // not WriteFile makes missing folders.
  ASSERT_TRUE(SampleWriter().WriteFile(String((folder / "src/data/sample.kpk").c_str())) ||
              (folder.Shell("mkdir -p src/data") &&
               SampleWriter().WriteFile(String((folder / "src/data/sample.kpk").c_str()))));
  for (const char* level : {"-0", "-9"}) {
    // -0 stores the archive as it is and -9 compresses it. The old p.zip goes first, since zip
    // would otherwise update the existing package.
    ASSERT_TRUE(folder.Shell(std::string("rm -f p.zip && cd src && zip -q -r ") + level + " ../p.zip ."));
    auto package = std::make_shared<ZipFileSystem>(String((folder / "p.zip").c_str()));
    std::shared_ptr<IStreamFactory> factory = CreateStreamFactory(package, "data/sample.kpk", String());
    ASSERT_NE(factory, nullptr) << level;
    EXPECT_EQ(TakeAll(factory->CreateStream("car.xml")), ToBytes("<car/>")) << level;
    EXPECT_EQ(TakeAll(factory->CreateStream("noext")), ToBytes("plain")) << level;
  }
}

// A few bytes patched into a sound archive; every case must index nothing harmful.
TEST(LibArchive, DamagedArchivesStayInsideTheFile) {
  const Bytes sound = BuildArchive(SampleWriter());
  auto put32 = [](Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  // The offset of entry i stands at 4 + 4 * i, and an entry ends where the next begins. A patch at
  // 4 therefore harms only entry 0, while 10 written at 8 puts the start of entry 1 inside the
  // tables and the end of entry 0 before its start, so both are lost. The first name length is at
  // 24, where 0xFFFF claims 65535 bytes. The padding byte of Track.XML is at 74, and 50 exceeds
  // its 8 + 3 stored bytes.
  const struct {
    const char* why;
    // A lambda turns into this pointer only if it captures nothing, so put32 is handed in as an
    // argument.
    void (*damage)(Bytes&, decltype(put32)&);
    bool carReadable;    // whether car.xml (entry 0) is still sound
    bool trackReadable;  // whether track.xml (entry 1) is
  } cases[] = {
      {"count not below the size", [](Bytes& b, auto& p) { p(b, 0, static_cast<uint32_t>(b.size())); }, false, false},
      {"count whose tables pass the end", [](Bytes& b, auto& p) { p(b, 0, static_cast<uint32_t>(b.size() / 4)); },
       false, false},
      {"offset past the end", [](Bytes& b, auto& p) { p(b, 4, 0xFFFFFF00u); }, false, true},
      {"offsets that decrease (wrap-around)", [](Bytes& b, auto& p) { p(b, 8, 10); }, false, false},
      {"offset inside the tables", [](Bytes& b, auto& p) { p(b, 4, 2); }, false, true},
      {"name length past the end", [](Bytes& b, auto&) { b[4 + 5 * 4] = 0xFF; b[4 + 5 * 4 + 1] = 0xFF; }, false, false},
      // The padding table starts after the count, 5 offsets and the names (49 bytes).
      {"padding larger than the entry", [](Bytes& b, auto&) { b[4 + 20 + 49 + 1] = 50; }, true, false},
      {"last entry offset beyond the archive", [](Bytes& b, auto& p) { p(b, 4 + 4 * 4, 0x7FFFFFFF); }, true, true},
      {"file cut short", [](Bytes& b, auto&) { b.resize(12); }, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    TempFolder folder;
    Bytes damaged = sound;
    c.damage(damaged, put32);
    folder.Write("damaged.lib", damaged);
    LibStreamFactory factory(String((folder / "damaged.lib").c_str()), String());
    // The names come from the damaged index itself, and no entry it still lists may give more
    // bytes than the file has.
    for (const String& name : factory.List("*")) {
      bool ok = false;
      const Bytes read = TakeAll(factory.CreateStream(name), &ok);
      EXPECT_LE(read.size(), damaged.size());
    }
    // The results do not matter here: the lookups only have to return, for names the damage may
    // have dropped and for x, which the archive does not hold.
    for (const char* name : {"car.xml", "track.xml", "noext", "empty.xml", "image.png", "x"}) {
      TakeAll(factory.CreateStream(name));
      factory.Exists(name);
    }
    EXPECT_EQ(TakeAll(factory.CreateStream("car.xml")) == ToBytes("<car/>"), c.carReadable);
    EXPECT_EQ(TakeAll(factory.CreateStream("track.xml")) == ToBytes("<track/>"), c.trackReadable);
  }
}

// A zip file starts with PK and the bytes 3 and 4, which as a little-endian count give 67324752,
// far above this file's size. A missing file gives the same empty factory.
TEST(LibArchive, ZipFileIsNotALibraryArchive) {
  TempFolder folder;
  folder.Write("src/a.txt", "a");
  ASSERT_TRUE(folder.Shell("cd src && zip -q ../a.zip a.txt"));
  LibStreamFactory factory(String((folder / "a.zip").c_str()), String());
  EXPECT_EQ(factory.GetCount(), 0u);
  LibStreamFactory missing(String((folder / "none.lib").c_str()), String());
  EXPECT_EQ(missing.GetCount(), 0u);
  EXPECT_EQ(missing.CreateStream("a.txt"), nullptr);
}

}  // namespace
}  // namespace kovo::stream
