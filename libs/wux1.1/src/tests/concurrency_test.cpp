// The file system under concurrent use: readers opening, reading and closing package members and
// disk files while another thread mounts and removes packages. Run under ThreadSanitizer by the
// test command's TSan build.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "libs/wux1.1/src/tests/package_writer.h"
#include "libs/wux1.1/src/tests/test_dir.h"
#include "libs/wux1.1/src/wux_filesystem.h"

namespace wux {
namespace {

using testing::TestDir;
using testing::WriteFile;

TEST(WuxConcurrency, ReadersWhileMountsChange) {
  TestDir dir;
  ASSERT_TRUE(WriteFile(dir / "zip.pak", testing::WriteZip({{"z.wav", std::string(3000, 'z')}})));
  ASSERT_TRUE(WriteFile(dir / "hashed.pak", testing::WriteHashed({{"h.wav", std::string(2000, 'h')}})));
  ASSERT_TRUE(WriteFile(dir / "disk.wav", std::string(1000, 'd')));
  FileSystemInterface fs(GetPosixFileHooks());
  constexpr int kRounds = 300;
  std::atomic<bool> wrong{false};
  std::atomic<int> opened{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 4; ++r) {
    readers.emplace_back([&, r] {
      const std::string names[] = {"z.wav", "h.wav", dir / "disk.wav"};
      const char expected[] = {'z', 'h', 'd'};
      const size_t sizes[] = {3000, 2000, 1000};
      for (int i = 0; i < kRounds; ++i) {
        const int which = (i + r) % 3;
        FileInterface* file = fs.OpenFile(names[which].c_str(), 6);
        if (!file) continue;  // not mounted at this moment
        ++opened;
        std::string bytes(4096, 0);
        const int got = file->Read(bytes.data(), 1, 4096);
        if (got != static_cast<int>(sizes[which]) || bytes[got - 1] != expected[which]) wrong = true;
        fs.CloseFile(file);
      }
    });
  }
  std::thread mounter([&] {
    for (int i = 0; i < kRounds; ++i) {
      fs.AddArchive((dir / "zip.pak").c_str(), true, true, i % 2 == 0);
      fs.AddArchive((dir / "hashed.pak").c_str(), true, true, true);
      if (i % 3 == 0) fs.RemoveArchive((dir / "zip.pak").c_str());
      if (i % 5 == 0) fs.SetArchive((dir / "hashed.pak").c_str(), true, true, false);
      fs.PushDirectory("");
      fs.PopDirectory();
    }
  });
  for (auto& t : readers) t.join();
  mounter.join();
  EXPECT_FALSE(wrong.load());
  EXPECT_GT(opened.load(), kRounds);  // the disk file opens every time
}

}  // namespace
}  // namespace wux
