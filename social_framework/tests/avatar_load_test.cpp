// Avatars loading through the framework: online-services users' pictures downloaded on the
// "avatar" channel from the download tests' service and kept in the cache "avatars" under the
// URL's MD5, Game Center photos, network users' pictures from their user data, and avatars that
// go while their download or photo is outstanding.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "libs/ostrum/source/base_service_manager.h"
#include "libs/ostrum/source/secure_storage_manager.h"
#include "libs/zkwebtools/encoding.h"
#include "social_framework/avatar.h"
#include "social_framework/cache.h"
#include "social_framework/framework.h"
#include "social_framework/game_center_helper.h"
#include "social_framework/profile.h"
#include "social_framework/sns_manager.h"
#include "social_framework/tests/avatar_image_writer.h"
#include "social_framework/tests/cache_test_support.h"
#include "social_framework/tests/download_test_support.h"
#include "social_framework/tests/framework_test_support.h"
#include "social_framework/user_manager.h"
#include "social_framework/user_maravel.h"
#include "social_framework/user_sns.h"
#include "host/game_kit.h"
#include "host/keychain.h"
#include "host/main_queue.h"

namespace socialframework {
namespace {

using testing::DownloadTestService;
using testing::EventLog;
using Fields = std::map<std::string, std::string>;

constexpr int32_t kFacebook = sociallib::CLIENT_SNS_FACEBOOK;
constexpr int32_t kGameCenter = sociallib::CLIENT_SNS_GAME_CENTER;

std::string Bytes(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string Md5(const std::string& text) {
  char hex[32];
  zkwebtools::GetMD5Hex(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()), hex);
  return std::string(hex, sizeof hex);
}

// The frames a wait runs until what it waits for happens: a download or a file written on a busy
// machine may take many; the bound only ends a run where it never happens.
constexpr int kFrameBound = 300000;

class AvatarLoads : public testing::FrameworkHost {
 protected:
  void SetUp() override {
    FrameworkHost::SetUp();
    kovo::host::SetMainThreadToCurrent();
    m_gameKit = std::make_unique<kovo::host::ScriptedGameKit>(false);
    m_host->SetGameKit(m_gameKit.get());
    ASSERT_TRUE(DownloadTestService::Get().IsRunning());
    setenv(ostrum::kServiceCaBundleVariable, DownloadTestService::Get().CaBundle().c_str(), 1);
    MakeNetworks({{"Facebook", kFacebook}, {"GameCenter", kGameCenter}});
    for (auto& [network, wrapper] : wrappers) {
      wrapper->m_loggedIn = true;
      wrapper->answers[sociallib::SNS_REQUEST_TYPE_UID].text = "uid-" + std::to_string(network);
    }
    Framework::Initialize(Identity(), false, "");
    Framework::OnClientInitialized(true);
    for (int i = 0; i < 200 && !Framework::IsReady(); ++i) Framework::Update(33);
    ASSERT_TRUE(Framework::IsReady());
    users = UserManager::GetInstance();
    pictures = cachesFolder + "/pictures";
    ASSERT_EQ(mkdir(pictures.c_str(), 0700), 0);
  }
  void TearDown() override {
    Settle();
    Framework::Shutdown();
    FrameworkHost::TearDown();
    kovo::host::DrainMainThreadQueue();
    GCHelper::resetForTests();
    m_host->SetGameKit(nullptr);
    m_gameKit.reset();
    unsetenv(ostrum::kServiceCaBundleVariable);
  }
  void Settle() {
    do {
      m_gameKit->WaitIdle();
    } while (kovo::host::DrainMainThreadQueue() > 0);
  }
  // The bytes served at /pic/<name>; its URL.
  std::string Serve(const std::string& name, const std::string& bytes) {
    const std::string path = pictures + "/" + name;
    EXPECT_TRUE(testing::WriteFile(path, bytes));
    EXPECT_EQ(DownloadTestService::Get().Command("picture " + name + " " + path), "ok");
    return DownloadTestService::Get().TlsUrl("/pic/" + name);
  }
  // A user of the online services whose profile is known with this avatar URL.
  UserMaravel* UserWithUrl(const std::string& credential, const std::string& url) {
    UserMaravel* user = users->GetUserMaravel(credential);
    user->GetProfileMaravel()->SetLoaded("name of " + credential, url);
    return user;
  }
  // Loads the avatar and runs frames until it ends (bounded); the EVENT_LOADED outcomes.
  std::vector<int32_t> LoadAndWait(Avatar& avatar) {
    EventLog log;
    log.Listen<Loadable::EVENT_LOADED>(avatar);
    avatar.Load();
    for (int i = 0; i < kFrameBound && log.events.empty(); ++i) {
      Framework::Update(100);  // the channel's spacing runs on the elapsed time passed in
      kovo::host::DrainMainThreadQueue();
      usleep(1000);
    }
    avatar.UnregisterListener(&log);
    std::vector<int32_t> outcomes;
    for (const testing::Received& r : log.events) outcomes.push_back(r.success);
    return outcomes;
  }
  // Frames until the cache's entry of the key reaches its file, bounded.
  void WaitForCacheFile(const std::string& key) {
    const std::string file = cachesFolder + "/sf_cache/avatars/" + key;
    for (int i = 0; i < kFrameBound && access(file.c_str(), F_OK) != 0; ++i) {
      Framework::Update(16);
      usleep(1000);
    }
  }
  static int Requests(const std::string& path) {
    int count = 0;
    for (const auto& entry : DownloadTestService::Get().Log()) count += entry[1] == path && entry[2] == "start";
    return count;
  }
  Cache* Avatars() const { return Framework::GetCache()->FindCache("avatars"); }
  // An entry of the cache "avatars" holding the bytes on disk only (written, then unloaded).
  CacheHandle OnDiskOnly(const std::string& key, const std::string& bytes) {
    const CacheRef avatars(Framework::GetCache(), "avatars");
    EXPECT_TRUE(avatars.Add(key, testing::DataOf(bytes, "")).IsOk());
    CacheHandle entry = avatars.Open(key);
    for (int i = 0; i < kFrameBound && entry.GetState() != CacheEntry::kInMemory; ++i) {
      Framework::Update(16);
      usleep(1000);
    }
    EXPECT_TRUE(entry.Unload().IsOk());
    return entry;
  }
  // For the check from outside: a loaded case's picture, URL, texture buffer and cache files, in
  // the folder SOCIAL_AVATAR_CHECK_DIR names.
  void WriteCheckRecord(const std::string& name, const std::string& bytes, const std::string& url,
                        const Avatar& avatar) const {
    const char* folder = getenv("SOCIAL_AVATAR_CHECK_DIR");
    if (folder == nullptr) return;
    const std::string base = std::string(folder) + "/" + name;
    const size_t side = static_cast<size_t>(avatar.GetTexSize());
    const size_t size = side * side * static_cast<size_t>(avatar.GetComponents());
    testing::WriteFile(base + ".picture", bytes);
    testing::WriteFile(base + ".url", url);
    testing::WriteFile(base + ".buffer", std::string(reinterpret_cast<const char*>(avatar.GetImage()), size));
    testing::WriteFile(base + ".info", std::to_string(avatar.GetTexSize()) + " " +
                                           std::to_string(avatar.GetComponents()));
    const std::string cache = cachesFolder + "/sf_cache/avatars/" + Md5(url);
    const std::string copy = "mkdir -p '" + std::string(folder) + "/cache' && cp '" + cache + "' '" + cache +
                             ".metadata' '" + std::string(folder) + "/cache/'";
    EXPECT_EQ(std::system(copy.c_str()), 0) << copy;
  }

  std::unique_ptr<kovo::host::ScriptedGameKit> m_gameKit;
  UserManager* users = nullptr;
  std::string pictures;
};

TEST_F(AvatarLoads, DownloadedPicturesAreSquaredAndOnlyGoodOnesCached) {
  struct Case {
    const char* name;
    std::string bytes;
    bool loaded;
    int32_t texSize;
    int32_t components;
  };
  std::string truncated = Bytes(testing::WritePatternPng(64, 64, 4));
  truncated.resize(truncated.size() / 2);
  const std::vector<Case> cases = {
      {"rgba64", Bytes(testing::WritePatternPng(64, 64, 4)), true, 64, 4},
      {"rgb64x32", Bytes(testing::WritePatternPng(64, 32, 3)), true, 64, 3},
      {"jpeg100x50", Bytes(testing::WritePatternJpeg(100, 50, 3)), true, 128, 3},
      {"one", Bytes(testing::WritePatternPng(1, 1, 3)), true, 1, 3},
      {"grey", Bytes(testing::WritePatternPng(16, 16, 1)), false, 0, 0},
      {"greyalpha", Bytes(testing::WritePatternPng(16, 16, 2)), false, 0, 0},
      {"huge", Bytes(testing::WritePngDeclaring(30000, 30000)), false, 0, 0},
      {"truncated", truncated, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string url = Serve(c.name, c.bytes);
    UserMaravel* user = UserWithUrl(std::string("facebook:") + c.name, url);
    auto* avatar = user->GetAvatarMaravel();
    ASSERT_NE(avatar, nullptr);
    EXPECT_EQ(LoadAndWait(*avatar), std::vector<int32_t>({c.loaded ? 1 : 0}));
    EXPECT_EQ(avatar->GetCacheKey(), Md5(url));
    if (c.loaded) {
      EXPECT_EQ(avatar->GetLoadState(), Loadable::LOADED);
      EXPECT_EQ(avatar->GetTexSize(), c.texSize);
      EXPECT_EQ(avatar->GetComponents(), c.components);
      ASSERT_NE(avatar->GetImage(), nullptr);
      WaitForCacheFile(Md5(url));
      EXPECT_EQ(testing::ReadFile(cachesFolder + "/sf_cache/avatars/" + Md5(url)), c.bytes)
          << "kept under the URL's MD5";
      WaitForCacheFile(Md5(url) + ".metadata");
      WriteCheckRecord(c.name, c.bytes, url, *avatar);
    } else {
      EXPECT_EQ(avatar->GetLoadState(), Loadable::LOAD_ERROR);
      EXPECT_EQ(avatar->GetLoadStatus().errorText, Avatar::kCorruptAvatarData);
      EXPECT_EQ(Avatars()->FindEntry(Md5(url)), nullptr) << "nothing cached";
    }
  }
  // A 404 ends the load as corrupt data and caches nothing.
  UserMaravel* missing = UserWithUrl("facebook:missing", DownloadTestService::Get().TlsUrl("/pic/none"));
  EXPECT_EQ(LoadAndWait(*missing->GetAvatarMaravel()), std::vector<int32_t>({0}));
  EXPECT_EQ(missing->GetAvatarMaravel()->GetLoadStatus().errorText, Avatar::kCorruptAvatarData);
  EXPECT_EQ(Avatars()->FindEntry(Md5(DownloadTestService::Get().TlsUrl("/pic/none"))), nullptr);
}

TEST_F(AvatarLoads, AKnownUrlComesFromTheCacheAndABadCopyIsDownloadedOnce) {
  const std::string bytes = Bytes(testing::WritePatternPng(32, 32, 4));
  const std::string url = Serve("known", bytes);
  UserMaravel* first = UserWithUrl("facebook:k1", url);
  ASSERT_EQ(LoadAndWait(*first->GetAvatarMaravel()), std::vector<int32_t>({1}));
  WaitForCacheFile(Md5(url));
  ASSERT_EQ(Requests("/pic/known"), 1);

  // Another user of the same URL: from the cache, no request.
  UserMaravel* second = UserWithUrl("facebook:k2", url);
  ASSERT_EQ(LoadAndWait(*second->GetAvatarMaravel()), std::vector<int32_t>({1}));
  EXPECT_EQ(second->GetAvatarMaravel()->GetTexSize(), 32);
  EXPECT_EQ(Requests("/pic/known"), 1) << "a known URL costs no request";

  // A cached copy that no longer decodes is removed and the picture downloaded once.
  const std::string staleUrl = Serve("stale", bytes);
  ASSERT_TRUE(CacheRef(Framework::GetCache(), "avatars").Add(Md5(staleUrl), testing::DataOf("not a picture", "")).IsOk());
  WaitForCacheFile(Md5(staleUrl));
  UserMaravel* third = UserWithUrl("facebook:k3", staleUrl);
  ASSERT_EQ(LoadAndWait(*third->GetAvatarMaravel()), std::vector<int32_t>({1}));
  EXPECT_EQ(third->GetAvatarMaravel()->GetTexSize(), 32);
  EXPECT_EQ(Requests("/pic/stale"), 1);
  for (int i = 0; i < kFrameBound && testing::ReadFile(cachesFolder + "/sf_cache/avatars/" + Md5(staleUrl)) != bytes; ++i) {
    Framework::Update(16);
    usleep(1000);
  }
  EXPECT_EQ(testing::ReadFile(cachesFolder + "/sf_cache/avatars/" + Md5(staleUrl)), bytes) << "the fresh copy kept";

  // A bad copy whose download brings no picture is removed.
  const std::string goneUrl = DownloadTestService::Get().TlsUrl("/pic/no-such-picture");
  ASSERT_TRUE(CacheRef(Framework::GetCache(), "avatars").Add(Md5(goneUrl), testing::DataOf("not a picture", "")).IsOk());
  WaitForCacheFile(Md5(goneUrl));
  UserMaravel* fourth = UserWithUrl("facebook:k4", goneUrl);
  ASSERT_EQ(LoadAndWait(*fourth->GetAvatarMaravel()), std::vector<int32_t>({0}));
  EXPECT_EQ(fourth->GetAvatarMaravel()->GetLoadStatus().errorText, Avatar::kCorruptAvatarData);
  for (int i = 0; i < kFrameBound && Avatars()->FindEntry(Md5(goneUrl)) != nullptr; ++i) {
    Framework::Update(16);
    usleep(1000);
  }
  EXPECT_EQ(Avatars()->FindEntry(Md5(goneUrl)), nullptr);
}

// A cached copy whose file can no longer be read: the entry goes and the picture is downloaded;
// later loads of the URL end too (an entry left reading would answer them with no read).
TEST_F(AvatarLoads, ACopyThatFailsToReadIsDroppedAndLaterLoadsEnd) {
  const std::string bytes = Bytes(testing::WritePatternPng(16, 16, 4));
  const std::string url = Serve("unreadable", bytes);
  const std::string key = Md5(url);
  CacheHandle entry = OnDiskOnly(key, bytes);
  ASSERT_EQ(entry.GetState(), CacheEntry::kOnDisk);
  const std::string file = cachesFolder + "/sf_cache/avatars/" + key;
  ASSERT_EQ(unlink(file.c_str()), 0);

  UserMaravel* first = UserWithUrl("facebook:u1", url);
  ASSERT_EQ(LoadAndWait(*first->GetAvatarMaravel()), std::vector<int32_t>({1}));
  EXPECT_EQ(Requests("/pic/unreadable"), 1);
  UserMaravel* second = UserWithUrl("facebook:u2", url);
  EXPECT_EQ(LoadAndWait(*second->GetAvatarMaravel()), std::vector<int32_t>({1})) << "the load ends";
  EXPECT_EQ(second->GetAvatarMaravel()->GetTexSize(), 16);
  for (int i = 0; i < kFrameBound && testing::ReadFile(file) != bytes; ++i) {
    Framework::Update(16);
    usleep(1000);
  }
  EXPECT_EQ(testing::ReadFile(file), bytes) << "a fresh copy cached";
}

// A copy read while nobody listens any more fails to read: the next load of the URL does not wait
// for a read that will never come.
TEST_F(AvatarLoads, AReadThatFailedUnheardDoesNotHoldTheNextLoad) {
  const std::string bytes = Bytes(testing::WritePatternPng(8, 8, 4));
  const std::string url = Serve("unheard", bytes);
  const std::string key = Md5(url);
  CacheHandle entry = OnDiskOnly(key, bytes);
  ASSERT_EQ(entry.GetState(), CacheEntry::kOnDisk);
  ASSERT_EQ(unlink((cachesFolder + "/sf_cache/avatars/" + key).c_str()), 0);
  UserMaravel* user = UserWithUrl("facebook:h1", url);
  auto gone = std::make_unique<AvatarMaravel>(user, user->GetProfileMaravel());
  gone->Load();
  gone.reset();  // its read fails with nobody to hear it
  const auto readDelivered = [&] {
    const std::list<CacheRequestHandle>* pending = Avatars()->GetPending(key);
    return entry.GetState() == CacheEntry::kReading && pending != nullptr && pending->empty();
  };
  for (int i = 0; i < kFrameBound && !readDelivered(); ++i) {
    Framework::Update(16);
    usleep(1000);
  }
  ASSERT_TRUE(readDelivered()) << "failed, still reading";
  EXPECT_EQ(LoadAndWait(*user->GetAvatarMaravel()), std::vector<int32_t>({1})) << "the load ends";
  EXPECT_EQ(Requests("/pic/unheard"), 1);
}

// Two avatars of one URL while the first one's read of the cached copy runs: the second waits for
// that read and nothing is downloaded.
TEST_F(AvatarLoads, ASecondAvatarWaitsForTheRunningReadOfTheCopy) {
  const std::string bytes = Bytes(testing::WritePatternPng(16, 16, 3));
  const std::string url = Serve("shared", bytes);
  const std::string key = Md5(url);
  CacheHandle entry = OnDiskOnly(key, bytes);
  ASSERT_EQ(entry.GetState(), CacheEntry::kOnDisk);
  // The data file becomes a FIFO: the read blocks, running, until the test writes the picture.
  const std::string file = cachesFolder + "/sf_cache/avatars/" + key;
  ASSERT_EQ(unlink(file.c_str()), 0);
  ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
  AvatarMaravel* first = UserWithUrl("facebook:r1", url)->GetAvatarMaravel();
  AvatarMaravel* second = UserWithUrl("facebook:r2", url)->GetAvatarMaravel();
  first->Load();
  const auto running = [&] {
    const std::list<CacheRequestHandle>* pending = Avatars()->GetPending(key);
    return pending != nullptr && !pending->empty() && pending->front()->GetState() == CacheRequest::kRunning;
  };
  for (int i = 0; i < 200000 && !running(); ++i) usleep(100);
  ASSERT_TRUE(running());
  second->Load();
  const std::string picture = pictures + "/shared";
  ASSERT_EQ(std::system(("cat '" + picture + "' > '" + file + "'").c_str()), 0);
  for (int i = 0; i < kFrameBound && !(first->IsLoaded() && second->IsLoaded()); ++i) {
    Framework::Update(100);
    usleep(1000);
  }
  EXPECT_TRUE(first->IsLoaded());
  EXPECT_TRUE(second->IsLoaded());
  EXPECT_EQ(second->GetTexSize(), 16);
  EXPECT_EQ(Requests("/pic/shared"), 0) << "both from the cache";
}

TEST_F(AvatarLoads, WithoutAUrlTheProfileOrGameCenterDecides) {
  // A profile without an avatar URL: "Empty Avatar".
  UserMaravel* empty = UserWithUrl("facebook:e1", "");
  EXPECT_EQ(LoadAndWait(*empty->GetAvatarMaravel()), std::vector<int32_t>({0}));
  EXPECT_EQ(empty->GetAvatarMaravel()->GetUrl(), AvatarMaravel::kNoAvatar);
  EXPECT_EQ(empty->GetAvatarMaravel()->GetLoadStatus().errorText, Avatar::kEmptyAvatar);

  // A profile that failed gives no URL and no picture bytes: "Invalid Avatar Url".
  UserMaravel* failed = users->GetUserMaravel("facebook:e2");
  failed->GetProfileMaravel()->SetLoadStatus(Loadable::LOAD_ERROR, "");
  EXPECT_EQ(LoadAndWait(*failed->GetAvatarMaravel()), std::vector<int32_t>({0}));
  EXPECT_EQ(failed->GetAvatarMaravel()->GetLoadStatus().errorText, Avatar::kInvalidAvatarUrl);

  // A Game Center player without a URL: "[GC]" and the photo from Game Center.
  m_gameKit->SetPlayers({{"G7", "Gil", true}, {"G8", "Gus", true}});
  m_gameKit->SetPhoto("G7", Bytes(testing::WritePatternPng(16, 16, 4)));
  m_gameKit->SetPhoto("G8", std::string());
  UserMaravel* gamer = users->GetUserMaravel("gamecenter:G7");
  EXPECT_EQ(LoadAndWait(*gamer->GetAvatarMaravel()), std::vector<int32_t>({1}));
  EXPECT_EQ(gamer->GetAvatarMaravel()->GetUrl(), AvatarMaravel::kGameCenterUrl);
  EXPECT_EQ(gamer->GetAvatarMaravel()->GetTexSize(), 16);
  UserMaravel* noPhoto = users->GetUserMaravel("gamecenter:G8");
  EXPECT_EQ(LoadAndWait(*noPhoto->GetAvatarMaravel()), std::vector<int32_t>({0}));
  EXPECT_EQ(noPhoto->GetAvatarMaravel()->GetLoadStatus().errorText, Avatar::kGameCenterFailed);
  EXPECT_TRUE(DownloadTestService::Get().Log().empty() || Requests("/pic/") == 0);
}

TEST_F(AvatarLoads, AnAvatarThatGoesIsNotCalledBack) {
  UserMaravel* user = UserWithUrl("facebook:gone", Serve("held", Bytes(testing::WritePatternPng(8, 8, 4))));
  ASSERT_EQ(DownloadTestService::Get().Command("hold-pictures 1"), "ok");
  auto avatar = std::make_unique<AvatarMaravel>(user, user->GetProfileMaravel());
  avatar->Load();
  for (int i = 0; i < kFrameBound && Requests("/pic/held") == 0; ++i) {
    Framework::Update(100);
    usleep(1000);
  }
  ASSERT_EQ(Requests("/pic/held"), 1);
  avatar.reset();  // the download is cancelled: no callback reaches the freed avatar (ASan)
  DownloadTestService::Get().Command("release pictures");
  DownloadTestService::Get().Command("hold-pictures 0");
  // Until the service has answered or seen the client go, then frames enough for any callback.
  const auto ended = [] {
    for (const auto& entry : DownloadTestService::Get().Log()) {
      if (entry[1] == "/pic/held" && entry[2] != "start") return true;
    }
    return false;
  };
  for (int i = 0; i < kFrameBound && !ended(); ++i) {
    Framework::Update(100);
    usleep(1000);
  }
  EXPECT_TRUE(ended());
  for (int i = 0; i < 50; ++i) {
    Framework::Update(100);
    usleep(1000);
  }

  // A Game Center photo outstanding when its avatar goes reaches nobody.
  m_gameKit->SetPlayers({{"G9", "Gia", true}});
  m_gameKit->SetPhoto("G9", Bytes(testing::WritePatternPng(8, 8, 4)));
  UserMaravel* gamer = users->GetUserMaravel("gamecenter:G9");
  auto photo = std::make_unique<AvatarMaravel>(gamer, gamer->GetProfileMaravel());
  photo->Load();
  photo.reset();
  Settle();
}

// The game's menus let go of their avatars after the framework has ended: a cached avatar then
// touches neither the freed cache nor its entry (ASan), and a load ends failed.
TEST_F(AvatarLoads, AnAvatarOutlivingTheFrameworkLeavesItsFreedCacheAlone) {
  const std::string url = Serve("outliving", Bytes(testing::WritePatternPng(8, 8, 4)));
  ProfileMaravel profile(nullptr);
  profile.SetLoaded("menu row", url);
  auto kept = std::make_unique<AvatarMaravel>(nullptr, &profile);
  ASSERT_EQ(LoadAndWait(*kept), std::vector<int32_t>({1}));
  WaitForCacheFile(Md5(url));
  // A second avatar of the URL holds the entry itself, read from the cache.
  auto cached = std::make_unique<AvatarMaravel>(nullptr, &profile);
  ASSERT_EQ(LoadAndWait(*cached), std::vector<int32_t>({1}));
  ASSERT_TRUE(cached->GetCacheKey() == Md5(url));

  Framework::Shutdown();
  Framework::Destroy();
  cached->Unload();
  EventLog log;
  log.Listen<Loadable::EVENT_LOADED>(*kept);
  kept->Unload();
  kept->Load();
  kept->UnregisterListener(&log);
  ASSERT_EQ(log.events.size(), 1u);
  EXPECT_EQ(log.events[0].success, 0) << "no download service, no cache: the load ends failed";
  cached.reset();
  kept.reset();
}

// A network user's picture: raw bytes of its user data, or its "picture" URL downloaded.
TEST_F(AvatarLoads, NetworkUsersPicturesComeFromTheirUserData) {
  const std::string png = Bytes(testing::WritePatternPng(32, 16, 3));
  const std::string url = Serve("network", Bytes(testing::WritePatternPng(16, 16, 4)));
  struct Case {
    const char* uid;
    sociallib::SNSUserData record;
    bool loaded;
    int32_t texSize;
  };
  const std::vector<Case> cases = {
      {"raw", sociallib::SNSUserData(Fields{{"id", "raw"}}, sociallib::CDynamicMemoryStream(png.data(), int32_t(png.size()))),
       true, 32},
      {"linked", sociallib::SNSUserData(Fields{{"id", "linked"}, {"picture", url}}), true, 16},
      {"bare", sociallib::SNSUserData(Fields{{"id", "bare"}}), false, 0},
      {"badraw", sociallib::SNSUserData(Fields{{"id", "badraw"}}, sociallib::CDynamicMemoryStream("xyz", 3)), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uid);
    wrappers[kFacebook]->answers[sociallib::SNS_REQUEST_TYPE_USER_DATA].users = {{c.uid, c.record}};
    UserSNS friendUser(kFacebook, c.uid);
    AvatarSNS* avatar = friendUser.GetAvatarSNS();
    EXPECT_EQ(LoadAndWait(*avatar), std::vector<int32_t>({c.loaded ? 1 : 0}));
    if (c.loaded) {
      EXPECT_EQ(avatar->GetTexSize(), c.texSize);
    } else {
      EXPECT_EQ(avatar->GetLoadStatus().errorText, Avatar::kCorruptAvatarData);
    }
  }
  EXPECT_EQ(Requests("/pic/network"), 1);
  EXPECT_EQ(Avatars()->FindEntry(Md5(url)), nullptr) << "network pictures are not cached";
}

}  // namespace
}  // namespace socialframework
