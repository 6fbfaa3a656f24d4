/*
 * Checks how the framework sets up its disk caches and download service, then runs downloads
 * against a local test service. The first tests go through Framework::Initialize and look at the
 * objects it leaves behind, including when the cache folder cannot be made. The Downloadables
 * tests bypass the framework: their fixture owns a cache manager, a service and a collection, and
 * pumps all three by hand until an entry ends. An entry's outcome is read from its phase, its
 * error and the cache's file and tag.
 */
#include "social_framework/framework_downloads.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "social_framework/cache.h"
#include "social_framework/download_service.h"
#include "social_framework/downloadables.h"
#include "social_framework/framework.h"
#include "social_framework/tests/cache_test_support.h"
#include "social_framework/tests/download_test_support.h"
#include "social_framework/tests/framework_test_support.h"

namespace socialframework {
namespace {

using testing::DownloadTestService;

class FrameworkDownloadsTest : public testing::FrameworkHost {
 protected:
  void TearDown() override {
    // Runs before the base's teardown, which destroys the framework, takes the hooks away and
    // removes the caches folder.
    Framework::Shutdown();
    FrameworkHost::TearDown();
  }
};

TEST_F(FrameworkDownloadsTest, InitializeMakesTheCachesAndTheService) {
  MakeNetworks({});
  Framework::Initialize(Identity(), false, "");
  CacheManager* manager = Framework::GetCache();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->GetFolder(), cachesFolder + "/sf_cache");
  for (const char* name : {"avatars", "downloadables", "gamecenter_friends"}) {
    const Cache* cache = manager->FindCache(name);
    ASSERT_NE(cache, nullptr) << name;
    EXPECT_TRUE(cache->IsInitialised()) << name;
    EXPECT_EQ(cache->GetCapacity(), 1048576u) << name;
    EXPECT_EQ(cache->GetPolicy(), 1) << name;
    EXPECT_EQ(access((cachesFolder + "/sf_cache/" + name).c_str(), F_OK), 0) << name;
  }
  DownloadService* service = DownloadService::GetInstance();
  ASSERT_NE(service, nullptr);
  EXPECT_EQ(service->GetRateLimit(), 15.0f);
  for (const char* name : {"import", "opengraph", "common", "avatar"}) EXPECT_EQ(service->HasChannel(name), 1);
  ASSERT_NE(FrameworkDownloads::GetDownloadables(), nullptr);
  EXPECT_EQ(FrameworkDownloads::GetDownloadables()->GetCount(), 0u) << "nothing in this game adds downloadables";
  EXPECT_FALSE(Framework::IsReady()) << "state 0";
  Framework::OnClientInitialized(true);
  EXPECT_TRUE(Framework::IsReady());

  // The frame pumps the manager: an added item reaches its file.
  CacheRef avatars(manager, "avatars");
  ASSERT_EQ(avatars.Add("ABCDEF", testing::DataOf("picture", "tag")).code, 0);
  // Each round runs one frame and opens the entry anew to read its current state. The bound of
  // 60000 rounds, at least 60 seconds of sleep, turns a stuck write into a failed check below
  // instead of a hang.
  for (int i = 0; i < 60000 && avatars.Open("ABCDEF").GetState() != CacheEntry::kInMemory; ++i) {
    Framework::Update(16);
    usleep(1000);
  }
  EXPECT_EQ(avatars.Open("ABCDEF").GetState(), CacheEntry::kInMemory);
  EXPECT_EQ(testing::ReadFile(cachesFolder + "/sf_cache/avatars/ABCDEF"), "picture");
  Framework::Destroy();
  EXPECT_EQ(Framework::GetCache(), nullptr);
  EXPECT_EQ(DownloadService::GetInstance(), nullptr);
}

// A service that exists before the start (a caller added its own channel first) gets the default
// channels too; its own channel stays as it is.
TEST_F(FrameworkDownloadsTest, AServiceMadeBeforeTheStartGetsTheDefaultChannels) {
  MakeNetworks({});
  // Constructing the service is enough to make it the instance that Initialize finds.
  auto* service = new DownloadService();
  ASSERT_EQ(service->AddChannel("CrossPromoMissionManager", 0, 2000, ChannelSettings()).GetCode(), 0);
  // Kept to compare addresses later: the channel must be the same object, not an equal
  // replacement.
  const DownloadChannel* own = service->GetChannel("CrossPromoMissionManager");
  Framework::Initialize(Identity(), false, "");
  ASSERT_EQ(DownloadService::GetInstance(), service);
  for (const char* name : {"import", "opengraph", "common", "avatar"}) EXPECT_EQ(service->HasChannel(name), 1) << name;
  EXPECT_EQ(service->GetChannel("CrossPromoMissionManager"), own);
  ASSERT_NE(service->GetChannel("avatar"), nullptr);
  EXPECT_EQ(service->GetChannel("avatar")->GetInterval(), 300u);
}

TEST_F(FrameworkDownloadsTest, AFileInPlaceOfTheFolderLeavesTheFrameworkNotReady) {
  // Has to be in place before Initialize, so that the folder of the same name cannot be created.
  // The manager then exists but holds no caches.
  ASSERT_TRUE(testing::WriteFile(cachesFolder + "/sf_cache", "a file"));
  MakeNetworks({});
  Framework::Initialize(Identity(), false, "");
  ASSERT_NE(Framework::GetCache(), nullptr);
  EXPECT_EQ(Framework::GetCache()->HasCache("avatars"), 0);
  Framework::OnClientInitialized(true);
  EXPECT_EQ(Framework::GetState(), Framework::kStateReady);
  // Reaching the ready state is not sufficient: IsReady also depends on the caches, which could
  // not be set up here.
  EXPECT_FALSE(Framework::IsReady());
  Framework::Update(16);
}

// Downloadables over the test service, with a cache and a service of their own.
class DownloadablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no download starts without the
    // service.
    ASSERT_TRUE(DownloadTestService::Get().IsRunning());
    ChannelSettings settings;
    settings.caBundlePath = DownloadTestService::Get().CaBundle();
    ASSERT_EQ(service.AddChannel("files", 0, 0, settings).GetCode(), 0);
    CacheConfig config(Downloadables::kCacheName);
    ASSERT_EQ(caches.manager->CreateCache(config).code, 0);
  }
  // Queues a download of the path on the "files" channel, which SetUp adds. The tests stop using
  // an entry once they add another under the same key.
  Downloadable* Make(const std::string& key, const std::string& path) {
    RequestDescription description;
    description.url = DownloadTestService::Get().PlainUrl(path);
    auto* entry = new Downloadable(key, description, "files");
    collection.Add(key, entry);
    return entry;
  }
  // Frames until the entry is done or failed (bounded).
  bool Run(Downloadable* entry) {
    // One round pumps the caches, the collection and the service, since a download passes through
    // all of them. 200000 rounds of 200 microseconds give it at least 40 seconds. True means only
    // that the entry ended, also in error, so callers check the phase.
    for (int i = 0; i < 200000; ++i) {
      caches.manager->Update();
      collection.Step(&service);
      service.Update(16);
      if (entry->GetPhase() == Downloadable::kDone || entry->GetPhase() == Downloadable::kError) return true;
      usleep(200);
    }
    return false;
  }
  CacheRef Files() { return CacheRef(caches.manager.get(), Downloadables::kCacheName); }

  // Declaration order matters: collection is built from the manager in caches, so it comes after
  // it, and it is destroyed before the service and the manager.
  testing::CacheFixture caches{100, 1, false};
  DownloadService service;
  Downloadables collection{caches.manager.get()};
};

TEST_F(DownloadablesTest, NewTagStoresThenEqualTagEndsWithoutStoring) {
  DownloadTestService::Get().Command("etag 1 \"first\"");
  Downloadable* first = Make("file-1", "/etag/1");
  ASSERT_TRUE(Run(first));
  EXPECT_EQ(first->GetPhase(), Downloadable::kDone);
  EXPECT_TRUE(first->WasStored());
  EXPECT_EQ(Files().Open("file-1").GetEtag(), "\"first\"");
  EXPECT_EQ(Files().Open("file-1").GetState(), CacheEntry::kInMemory) << "waited for the idle entry";
  // Cutting six characters off the fixture's folder leaves the prefix under which the
  // downloadables folder stands.
  EXPECT_EQ(testing::ReadFile(caches.Folder().substr(0, caches.Folder().size() - 6) + "downloadables/file-1"),
            "etag 1");

  // Takes the entry out of memory, so the second download meets a cached copy that is not loaded.
  ASSERT_EQ(Files().Open("file-1").Unload().code, 0);
  Downloadable* again = Make("file-1", "/etag/1");
  ASSERT_TRUE(Run(again));
  EXPECT_EQ(again->GetPhase(), Downloadable::kDone);
  EXPECT_FALSE(again->WasStored()) << "the tag matched the cached copy";

  DownloadTestService::Get().Command("etag 1 \"second\"");
  // The tag differs, so the download goes through to storing, but the body is the same "etag 1".
  // The cache therefore keeps the tag it has.
  Downloadable* changed = Make("file-1", "/etag/1");
  ASSERT_TRUE(Run(changed));
  EXPECT_TRUE(changed->WasStored());
  EXPECT_EQ(Files().Open("file-1").GetEtag(), "\"first\"") << "equal bytes keep their tag";
}

TEST_F(DownloadablesTest, FailuresEndInTheErrorPhase) {
  Downloadable* missing = Make("gone", "/missing");
  ASSERT_TRUE(Run(missing));
  EXPECT_EQ(missing->GetPhase(), Downloadable::kError);
  EXPECT_EQ(missing->GetError().GetCode(), 404);
  // The key points out of the cache folder, so this failure comes from the cache with its own code
  // and category, whereas the one above carries the HTTP status 404.
  Downloadable* unbound = Make("../outside", "/etag/2");
  ASSERT_TRUE(Run(unbound));
  EXPECT_EQ(unbound->GetPhase(), Downloadable::kError);
  EXPECT_EQ(unbound->GetError().GetCode(), 15001);
  EXPECT_EQ(unbound->GetError().GetCategory(), std::string("social::cache"));
}

}  // namespace
}  // namespace socialframework
