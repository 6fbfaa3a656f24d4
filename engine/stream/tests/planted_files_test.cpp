// Every stream that reads a file by name refuses what is no plain file at once: a FIFO without a
// writer would block the reader and /dev/zero would never end.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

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

}  // namespace
}  // namespace kovo::stream
