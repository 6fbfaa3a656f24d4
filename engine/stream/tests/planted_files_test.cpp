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

#include "engine/stream/atomic_file_stream.h"
#include "engine/stream/file_stream.h"
#include "engine/stream/folder_file_stream.h"
#include "engine/stream/mmap_stream.h"

namespace kovo::stream {
namespace {

namespace fs = std::filesystem;

TEST(PlantedFiles, EveryReadingStreamRefusesFifosAndDevicesAtOnce) {
  char pattern[] = "/tmp/stream_planted_XXXXXX";
  const std::string folder = mkdtemp(pattern);
  ASSERT_EQ(::mkfifo((folder + "/fifo").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", folder + "/zero");
  struct Reader {
    const char* why;
    std::function<std::unique_ptr<IStream>(const std::string& path)> make;
  };
  const Reader readers[] = {
      {"a file stream", [](const std::string& path) { return std::make_unique<FileStream>(String(path.c_str())); }},
      {"a folder's file stream",
       [&folder](const std::string& path) {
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
    stream.SetMaxLoadBytes(c.bound);
    EXPECT_EQ(stream.Open() != 0, c.opens);
    EXPECT_EQ(stream.WasRefused(), !c.opens);
    if (c.opens) stream.Discard();
  }
  fs::remove_all(folder);
}

}  // namespace
}  // namespace kovo::stream
