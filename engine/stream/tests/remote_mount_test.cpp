// The process-wide mirror through the stream manager's "host://folder" mounts. Each case runs in
// a process of its own (CTest), so the caches folder can be pointed at the test's folder first.
// The cache installs the stream manager's maker of "host://" factories for the whole process; a
// case keeps it installed for its own run only, so the other tests of the binary never meet it.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/stream/remote_file_cache.h"
#include "engine/stream/stream_mgr.h"
#include "engine/stream/tests/file_host.h"
#include "engine/stream/tests/stream_test_folder.h"

namespace kovo::stream {
namespace {

using testing::FileHost;
using testing::TestFolder;

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

std::string ReadAll(IStream* stream) {
  if (stream == nullptr || stream->Open() == 0) return "<none>";
  std::string text(stream->GetSize(), '\0');
  if (!text.empty()) stream->Read(text.data(), static_cast<uint32_t>(text.size()));
  stream->Close();
  return text;
}

// The maker the cache installs when it is made, taken once; what was installed before is put back.
RemoteFactoryCreator CacheCreator() {
  static const RemoteFactoryCreator creator = [] {
    const RemoteFactoryCreator before = GetRemoteFactoryCreator();
    RemoteFileCache::GetInstance();
    const RemoteFactoryCreator made = GetRemoteFactoryCreator();
    SetRemoteFactoryCreator(before);
    return made;
  }();
  return creator;
}

// The cache connected to a file host, mirroring into the case's folder. On leaving, the cache's
// mounts and host link go, and the maker and the caches folder setting are as they were.
struct Mounted {
  Mounted() {
    const char* caches = ::getenv("KOVO_CACHES_DIR");
    if (caches != nullptr) cachesBefore = caches;
    hadCaches = caches != nullptr;
    ::setenv("KOVO_CACHES_DIR", folder.Path().c_str(), 1);
    creatorBefore = GetRemoteFactoryCreator();
  }
  ~Mounted() {
    if (cache != nullptr) {
      cache->UnmountAll();
      cache->Disconnect();
    }
    SetRemoteFactoryCreator(creatorBefore);
    if (hadCaches) {
      ::setenv("KOVO_CACHES_DIR", cachesBefore.c_str(), 1);
    } else {
      ::unsetenv("KOVO_CACHES_DIR");
    }
  }

  TestFolder folder;
  FileHost host;
  RemoteFileCache* cache = nullptr;
  RemoteFactoryCreator creatorBefore = nullptr;
  std::string cachesBefore;
  bool hadCaches = false;

  bool Start(const FileHost::Folders& folders) {
    const RemoteFactoryCreator creator = CacheCreator();
    if (creator == nullptr) return false;  // the cache installed no maker
    SetRemoteFactoryCreator(creator);
    cache = &RemoteFileCache::GetInstance();
    host.SetFolders(folders);
    if (!cache->Listen(0) || !host.Connect(cache->GetBoundPort())) return false;
    for (int attempt = 0; attempt < 500 && !cache->IsConnected(); ++attempt) {
      cache->Poll();
      if (!cache->IsConnected()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return cache->IsConnected();
  }
};

TEST(RemoteMount, HostFoldersOpenThroughTheStreamManagerUntilUnmounted) {
  Mounted mounted;
  ASSERT_TRUE(mounted.Start({{"data", {{"a.txt", {Bytes("alpha"), 100}}, {"b.lua", {Bytes("beta"), 200}}}}}));
  EXPECT_EQ(RemoteFileCache::GetCacheFolder().ToStdString(), mounted.folder.Path() + "/");
  StreamMgr& streams = StreamMgr::GetInstance();
  ASSERT_NE(streams.Mount(String("127.0.0.1://data"), String("*")), nullptr);
  EXPECT_TRUE(streams.Exists(String("a.txt")));
  std::unique_ptr<IStream> stream(streams.Open(String("b.lua")));
  EXPECT_EQ(ReadAll(stream.get()), "beta");
  EXPECT_EQ(mounted.folder.ReadText("data/b.lua"), "beta") << "the copy lives in the caches folder";

  mounted.cache->UnmountAll();
  EXPECT_FALSE(streams.Exists(String("a.txt")));
  EXPECT_EQ(streams.Open(String("a.txt")), nullptr);
}

// Loader threads open, test and list through the stream manager while the main thread syncs,
// disconnects and unmounts; run under ThreadSanitizer for the races.
TEST(RemoteMount, LoadersRaceSyncDisconnectAndUnmount) {
  Mounted mounted;
  FileHost::Folders folders;
  for (int i = 0; i < 20; ++i) folders["data"]["f" + std::to_string(i) + ".txt"] = {Bytes("x" + std::to_string(i)), 50};
  ASSERT_TRUE(mounted.Start(folders));
  StreamMgr& streams = StreamMgr::GetInstance();
  ASSERT_NE(streams.Mount(String("127.0.0.1://data"), String("txt")), nullptr);

  std::atomic<bool> stop{false};
  std::atomic<int> opened{0};
  std::vector<std::thread> loaders;
  for (int t = 0; t < 3; ++t) {
    loaders.emplace_back([&, t] {
      // Bounded: a fixed number of rounds, whatever the main thread does meanwhile.
      for (int round = 0; round < 200 && !stop; ++round) {
        const String name(("f" + std::to_string((round + t) % 20) + ".txt").c_str());
        std::unique_ptr<IStream> stream(streams.Open(name));
        if (stream && ReadAll(stream.get()) != "<none>") ++opened;
        streams.Exists(name);
        streams.List(String("txt"));
      }
    });
  }
  mounted.cache->Sync();
  mounted.cache->Disconnect();
  mounted.cache->UnmountAll();
  stop = true;
  for (std::thread& loader : loaders) loader.join();
  EXPECT_FALSE(mounted.cache->IsConnected());
  EXPECT_EQ(streams.Open(String("f1.txt")), nullptr);
}

}  // namespace
}  // namespace kovo::stream
