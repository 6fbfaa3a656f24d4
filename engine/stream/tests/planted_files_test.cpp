// Every stream that reads a file by name refuses what is no plain file at once: a FIFO without a
// writer would block the reader and /dev/zero would never end.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/log.h"
#include "engine/stream/atomic_file_stream.h"
#include "engine/stream/file_stream.h"
#include "engine/stream/folder_file_stream.h"
#include "engine/stream/mmap_stream.h"
#include "engine/core/tests/log_lines.h"

namespace kovo::stream {
namespace {

namespace fs = std::filesystem;

// Each kind of stream is made for both paths, and its Open must return 0. A stream that did open
// the fifo for reading would hang the test instead of failing a check.
TEST(PlantedFiles, EveryReadingStreamRefusesFifosAndDevicesAtOnce) {
  char pattern[] = "/tmp/stream_planted_XXXXXX";
  const std::string folder = mkdtemp(pattern);
  ASSERT_EQ(::mkfifo((folder + "/fifo").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", folder + "/zero");
  // make is a std::function and not a plain function pointer because one of the lambdas captures
  // folder.
  struct Reader {
    const char* why;
    std::function<std::unique_ptr<IStream>(const std::string& path)> make;
  };
  const Reader readers[] = {
      {"a file stream", [](const std::string& path) { return std::make_unique<FileStream>(String(path.c_str())); }},
      {"a folder's file stream",
       [&folder](const std::string& path) {
         // Create is given the folder with its slash and the name alone, so both are cut from the
         // front of the path: /tmp/x/fifo becomes fifo.
         return std::unique_ptr<IStream>(FolderFileStream::Create(folder + "/", path.substr(folder.size() + 1)));
       }},
      {"an atomic stream",
       [](const std::string& path) {
         return std::make_unique<AtomicFileStream>(String(path.c_str()), AtomicFileStream::kModeRead,
                                                   AtomicFileStream::kPathAsGiven);
       }},
      {"a mapped stream", [](const std::string& path) { return std::make_unique<MMapStream>(String(path.c_str())); }},
  };
  for (const Reader& reader : readers) {
    for (const char* name : {"fifo", "zero"}) {
      SCOPED_TRACE(std::string(reader.why) + " over " + name);
      std::unique_ptr<IStream> stream = reader.make(folder + "/" + name);
      ASSERT_NE(stream, nullptr);
      EXPECT_EQ(stream->Open(), 0);
      EXPECT_FALSE(stream->IsOpen());
    }
  }
  // Removes the link itself and does not follow it, so /dev/zero stays untouched.
  fs::remove_all(folder);
}

TEST(PlantedFiles, AnAtomicStreamRefusesAFileOverItsBoundBeforeReadingIt) {
  char pattern[] = "/tmp/stream_bound_XXXXXX";
  const std::string folder = mkdtemp(pattern);
  const std::string path = folder + "/settings";
  // Sparse: the size without the bytes.
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  // Grows the empty file to 4194304 bytes, four times the smaller bound of 1048576 and equal to
  // the larger, which must still pass.
  ASSERT_EQ(::truncate(path.c_str(), 4 << 20), 0);
  struct BoundCase {
    const char* why;
    uint32_t bound;
    bool opens;
  };
  const BoundCase cases[] = {
      {"over the bound", 1 << 20, false},
      {"exactly the bound", 4 << 20, true},
  };
  for (const BoundCase& c : cases) {
    SCOPED_TRACE(c.why);
    AtomicFileStream stream(String(path.c_str()), AtomicFileStream::kModeRead, AtomicFileStream::kPathAsGiven);
    // Set before Open, since that is where the size is checked.
    stream.SetMaxLoadBytes(c.bound);
    EXPECT_EQ(stream.Open() != 0, c.opens);
    EXPECT_EQ(stream.WasRefused(), !c.opens);
    if (c.opens) stream.Discard();
  }
  fs::remove_all(folder);
}

// A document (settings, profile, save) that is a FIFO, a link to a device or a folder is refused,
// said once as a warning however often it is read or written, and left as it is: a save over it
// writes nothing.
TEST(PlantedFiles, AnAtomicStreamSaysOnceWhatStandsInADocumentsPlaceAndLeavesIt) {
  using Lines = kovo::testing::LogLines;
  log::Init(nullptr);
  char pattern[] = "/tmp/stream_refused_XXXXXX";
  const std::string folder = mkdtemp(pattern);
  ASSERT_EQ(::mkfifo((folder + "/settings").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", folder + "/profile");
  fs::create_directory(folder + "/save.enc");
  struct Case {
    const char* name;
    const char* said;
  };
  const Case cases[] = {
      {"settings", "is a FIFO, not a file; it is not read and not replaced"},
      {"profile", "is a device, not a file; it is not read and not replaced"},
      {"save.enc", "is a folder, not a file; it is not read and not replaced"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder + "/" + c.name;
    // Lives across all three rounds of one path, so the counts below cover three reads and three
    // saves; a new one for each path starts the count again.
    Lines lines;
    for (int round = 0; round < 3; ++round) {
      AtomicFileStream reading(String(path.c_str()), AtomicFileStream::kModeRead, AtomicFileStream::kPathAsGiven);
      EXPECT_EQ(reading.Open(), 0);
      AtomicFileStream writing(String(path.c_str()), AtomicFileStream::kModeWrite, AtomicFileStream::kPathAsGiven);
      // Opening for a save works even here, and Write takes the three bytes; the failure is asked
      // for after Close, so a caller that checks only Open and Write would miss it.
      ASSERT_NE(writing.Open(), 0);
      EXPECT_EQ(writing.Write("new", 3), 3);
      writing.Close();
      EXPECT_TRUE(writing.HasFailed());
    }
    EXPECT_EQ(lines.Count(c.said), 1u) << lines.text;
    // This second count catches a warning in other words, which the first would miss.
    EXPECT_EQ(lines.Count("warning: "), 1u) << lines.text;
  }
  EXPECT_TRUE(fs::is_fifo(folder + "/settings"));
  // is_symlink looks at the link and not at its target; the next line shows that it still points
  // to the same device.
  EXPECT_TRUE(fs::is_symlink(folder + "/profile"));
  EXPECT_EQ(fs::read_symlink(folder + "/profile"), "/dev/zero");
  EXPECT_TRUE(fs::is_directory(folder + "/save.enc"));
  // A save that took the folder as a place to write into would leave a file here.
  EXPECT_TRUE(fs::is_empty(folder + "/save.enc"));
  fs::remove_all(folder);
}

}  // namespace
}  // namespace kovo::stream
