// Files for the outside check (cache_outside_check.sh): with SF_OUTSIDE_DIR set, cache entries and
// download answers are left there for python3, cmp and curl to read. Skipped otherwise.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "social_framework/cache.h"
#include "social_framework/download_service.h"
#include "social_framework/tests/cache_test_support.h"
#include "social_framework/tests/download_test_support.h"

namespace socialframework {
namespace {

using testing::DownloadRecorder;
using testing::DownloadTestService;
using testing::WriteFile;

TEST(OutsideFiles, CacheEntriesAndDownloads) {
  const char* out = std::getenv("SF_OUTSIDE_DIR");
  if (out == nullptr) GTEST_SKIP() << "only for the outside check";
  const std::string folder = out;
  // The quotes keep a folder name with spaces as one argument, and mkdir -p accepts folders left
  // by an earlier run.
  ASSERT_EQ(std::system(("mkdir -p '" + folder + "/expected' '" + folder + "/downloads' '" + folder + "/caches'").c_str()),
            0);
  // Set before the manager is created and initialised, so that its cache folder is made under the
  // outside folder.
  kovo::platform::SetCachesPath((folder + "/caches").c_str());
  {
    CacheManager manager(CacheManager::kFolderName, 0);
    ASSERT_EQ(manager.Init().code, 0);
    ASSERT_EQ(manager.CreateCache(CacheConfig("items")).code, 0);
    CacheRef items(&manager, "items");
    struct Entry {
      const char* key;
      std::string bytes;
      const char* tag;
    };
    // The binary entry passes its length of 6 because its first byte is NUL, where a string built
    // from the bare literal would end at once. The other rows cover an empty body without a tag, a
    // body of 70000 bytes and a tag with bytes outside ASCII.
    const Entry entries[] = {
        {"plain", "plain bytes", "\"abc\""},
        {"binary", std::string("\0\1\2\xff\n\r", 6), "W/\"weak\\tag\""},
        {"empty", "", ""},
        {"MixedCase", std::string(70000, 'm'), "\"\xc3\xa9t\xc3\xa9\""},
    };
    for (const Entry& e : entries) ASSERT_EQ(items.Add(e.key, testing::DataOf(e.bytes, e.tag)).code, 0) << e.key;
    CacheHandle replaced = items.Open("plain");
    // Replaces the bytes and tag that Add stored under the same key, which is why the expected
    // files for "plain" below differ from the table.
    ASSERT_EQ(replaced.Store(testing::DataOf("second version", "\"def\"")).code, 0);
    CacheRequestRunner& runner = manager.GetRunner();
    // Update moves the open requests along. The limit of 200000 rounds ends a stuck request after
    // 20 seconds of sleep or a little more, and the assertion then reports it.
    for (int i = 0; i < 200000 && runner.GetOpenCount() != 0; ++i) {
      manager.Update();
      usleep(100);
    }
    ASSERT_EQ(runner.GetOpenCount(), 0u);
    for (const Entry& e : entries) {
      const std::string key = e.key;
      const bool isPlain = key == "plain";
      ASSERT_TRUE(WriteFile(folder + "/expected/" + key, isPlain ? "second version" : e.bytes));
      ASSERT_TRUE(WriteFile(folder + "/expected/" + key + ".tag", isPlain ? "\"def\"" : e.tag));
    }
  }

  DownloadService service;
  ChannelSettings settings;
  settings.caBundlePath = DownloadTestService::Get().CaBundle();
  ASSERT_EQ(service.AddChannel("outside", 0, 0, settings).GetCode(), 0);
  DownloadRecorder recorder;
  const char* paths[] = {"/img/1.png", "/missing", "/to-img", "/etag/3"};
  std::vector<DownloadTask*> tasks;
  for (const char* path : paths) {
    tasks.push_back(service.CreateTask(recorder.Describe(path, DownloadTestService::Get().TlsUrl(path))));
    ASSERT_EQ(service.GetChannel("outside")->Enqueue(tasks.back()).GetCode(), 0);
  }
  // Waits until all four answers are recorded, with the same kind of limit.
  for (int i = 0; i < 200000 && recorder.calls.size() < 4; ++i) {
    service.Update(0);
    usleep(500);
  }
  ASSERT_EQ(recorder.calls.size(), 4u);
  std::string list;
  for (size_t i = 0; i < recorder.calls.size(); ++i) {
    const auto& call = recorder.calls[i];
    EXPECT_FALSE(call.failed) << call.tag;
    const std::string name = folder + "/downloads/" + std::to_string(i);
    ASSERT_TRUE(WriteFile(name + ".body", call.body));
    // The number is the position in recorder.calls, which need not be the order of paths, so the
    // tag is written beside it.
    list += std::to_string(i) + " " + call.tag + " " + std::to_string(call.status) + "\n";
  }
  ASSERT_TRUE(WriteFile(folder + "/downloads/list", list));
  // The tasks are kept until all answers have been written out.
  for (DownloadTask* task : tasks) ReleaseTask(task);
}

}  // namespace
}  // namespace socialframework
