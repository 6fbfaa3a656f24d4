/*
 * Checks the static functions of Porting against a scripted online client, a scripted host and the
 * real machine. The fixture installs the client, a test changes the client's fields, and the next
 * Porting call has to show the change or, for the anonymous identifier, the cached value. The
 * client pointer, the host pointer and that cache are process-wide, so they are reset around each
 * test. Code that logs is checked by taking the captured lines, which also empties the capture for
 * the next step.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "libs/zkotv3/src/porting.h"
#include "libs/zkotv3/src/tests/tracking_test_support.h"
#include "host/scripted_host.h"

namespace zkotv3 {
namespace {

using testing::LogCapture;
using testing::RunCommand;
using testing::TestFolder;

// The online client as the tests script it.
class FakeOnlineClient : public OnlineClient {
 public:
  bool IsInitialized() override { return initialized; }
  // Only account type 19 with detail 2 gets an answer. Any other pair fails, so a wrong argument
  // in Porting would surface as a random UUID where the tests expect the credential.
  int GetCredentialDetails(int accountType, int detail, std::string& out) override {
    std::lock_guard<std::mutex> lock(mutex);
    ++credentialCalls;
    if (accountType != 19 || detail != 2) return -1;
    if (!loggedIn) return -19;
    out = credential;
    return 0;
  }
  int GetAccessToken(int accountType, std::string& out) override {
    // An empty token plays the account that is not logged in; out stays untouched on failure.
    if (accountType != 19 || token.empty()) return -19;
    out = token;
    return 0;
  }
  int GetDeviceIdentifier(std::string& out) override {
    // The default empty identifier makes the call fail, which is how the tests reach Porting's
    // fallback of twelve zeros.
    if (deviceIdentifier.empty()) return 701;
    out = deviceIdentifier;
    return 0;
  }
  std::string GetPersistentValue(const std::string& key) override {
    const auto found = storage.find(key);
    return found == storage.end() ? std::string() : found->second;
  }
  int SetPersistentValue(const std::string& key, const std::string& value) override {
    // A failing store keeps the old value, so a test can tell a refused write from one that went
    // through.
    if (setResult == 0) storage[key] = value;
    return setResult;
  }
  // The lookups are refused at once and never call back; the tests here use only the calls that
  // answer directly.
  int RequestServerTime(LookupDone, uint64_t) override { return -21; }
  int RequestServiceUrl(const std::string&, LookupDone, uint64_t) override { return -21; }
  int RequestAuthorization(int, const std::string&, LookupDone, uint64_t) override { return -21; }

  // Starts false, so a test sees an uninitialised client until it sets this. Atomic because
  // Porting may read it from another thread, as in the race test.
  std::atomic<bool> initialized{false};
  bool loggedIn = true;
  std::string credential = "anonymous:zk1234";
  std::string token;
  std::string deviceIdentifier;
  std::map<std::string, std::string> storage;
  int setResult = 0;
  std::mutex mutex;
  int credentialCalls = 0;
};

// Installs the fake for one test and removes it after.
class PortingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes first because an anonymous identifier cached earlier in the process would be returned
    // instead of this client's.
    Porting::ClearCache();
    Porting::SetOnlineClient(&client_);
  }
  void TearDown() override {
    // Both the client and the hosts live no longer than their test, while Porting's pointers would
    // outlast them.
    Porting::SetOnlineClient(nullptr);
    Porting::SetHost(nullptr);
    Porting::ClearCache();
  }
  FakeOnlineClient client_;
};

TEST_F(PortingTest, ConstantAnswers) {
  EXPECT_EQ(Porting::GetPlatform(), 2);
  EXPECT_EQ(Porting::GetPlatformName(), "ios");
  // The codes just outside the range, 5 and -1, have to give an empty name rather than read past a
  // table.
  const std::pair<int, const char*> names[] = {{0, "win32"}, {1, "android"}, {2, "ios"}, {3, "w8"}, {4, "wp8"},
                                              {5, ""},      {-1, ""}};
  for (const auto& [code, name] : names) EXPECT_EQ(Porting::GetPlatformName(code), name) << code;
  EXPECT_EQ(Porting::GetMinWorkerCount(), 3);
  EXPECT_EQ(Porting::GetMaxWorkerCount(), 4);
  EXPECT_EQ(Porting::GetCarrier(), "0");
  EXPECT_EQ(Porting::GetIdentifierForVendor(), "Undefined");
  EXPECT_EQ(Porting::GetAdvertisingIdentifier(), "Undefined");
  EXPECT_EQ(Porting::GetUdid(), "Undefined");
  EXPECT_EQ(Porting::GetHdIdentifierForVendor(), "00000000-0000-0000-0000-000000000000");
  for (const std::string& text : {Porting::GetXpnCode(), Porting::GetInjectedXpnCode(), Porting::GetDownloadCode()}) {
    EXPECT_EQ(text, "N/A");
  }
  for (const std::string& text : {Porting::GetPhoneId(), Porting::GetImei(), Porting::GetAndroidId(),
                                  Porting::GetSerialNumber(), Porting::GetGoogleAdvertisingId(),
                                  Porting::GetWindowsAdvertisingId()}) {
    EXPECT_EQ(text, "Undefined");
  }
  EXPECT_FALSE(Porting::HasInstallReferrer());
  EXPECT_EQ(Porting::GetChannelId(), 0u);
  EXPECT_EQ(Porting::GetConnectionType(), Porting::kConnectionWifi);  // reachable until the social layer says
}

TEST_F(PortingTest, FoldersAndDevice) {
  TestFolder folder;
  EXPECT_EQ(Porting::GetDocumentsDirectory(), folder.Path());
  // Without a host the root is empty and only "/cfg" remains. With the host's "/opt/game/data/"
  // below, the trailing slash must not be doubled.
  EXPECT_EQ(Porting::GetResourcesDirectory(), "/cfg");
  kovo::host::HostSettings settings;
  settings.withGraphics = false;
  settings.resourcesFolder = "/opt/game/data/";
  kovo::host::ScriptedHost host(settings);
  Porting::SetHost(&host);
  EXPECT_EQ(Porting::GetResourcesDirectory(), "/opt/game/data/cfg");
  // These three depend on the machine running the test, so only their presence can be checked.
  EXPECT_FALSE(Porting::GetDeviceModel().empty());
  EXPECT_FALSE(Porting::GetFirmware().empty());
  EXPECT_FALSE(Porting::GetLanguage().empty());
}

TEST_F(PortingTest, CountryOfTheLocale) {
  // The country is the two letters after the underscore, in upper case: "pt_br" gives "BR" and the
  // ".UTF-8" suffix is ignored. No underscore, three letters as in "en_USA", or a digit as in
  // "xx_1Z" give "XX".
  const std::pair<const char*, const char*> rows[] = {
      {"fr_FR.UTF-8", "FR"}, {"pt_br", "BR"}, {"C", "XX"}, {"de", "XX"}, {"", "XX"}, {"en_USA", "XX"}, {"xx_1Z", "XX"}};
  for (const auto& [locale, country] : rows) EXPECT_EQ(Porting::CountryOfLocale(locale), country) << locale;
  const char* saved = ::getenv("LC_ALL");
  // Copied because the setenv calls below may invalidate the pointer getenv returned.
  const std::string savedText = saved != nullptr ? saved : "";
  ::setenv("LC_ALL", "fr_FR.UTF-8", 1);
  EXPECT_EQ(Porting::GetCountry(), "FR");
  ::setenv("LC_ALL", "C", 1);
  EXPECT_EQ(Porting::GetCountry(), "XX");
  // An unset variable has to be unset again; restoring it as an empty string would leave a
  // different environment.
  if (saved != nullptr) {
    ::setenv("LC_ALL", savedText.c_str(), 1);
  } else {
    ::unsetenv("LC_ALL");
  }
}

TEST_F(PortingTest, HardwareAddress) {
  const uint8_t address[6] = {0x02, 0x00, 0x5e, 0x10, 0x00, 0x01};
  // Each byte becomes two upper-case hex digits, zero-padded: 0x5e gives "5E" and 0x02 gives "02".
  EXPECT_EQ(Porting::FormatMacAddress(address), "02:00:5E:10:00:01");
  ::setenv("KOVO_DEVICE_ID_INTERFACE", "nosuch9", 1);
  // An interface that does not exist falls back to the all-zero address instead of an empty
  // string.
  EXPECT_EQ(Porting::GetMacAddress(), "00:00:00:00:00:00");
  ::unsetenv("KOVO_DEVICE_ID_INTERFACE");
}

TEST_F(PortingTest, FreeSpace) {
  TestFolder folder;
  LogCapture log(folder);
  // The machine itself, against df.
  const std::string df = RunCommand("df -B1M --output=avail '" + folder.Path() + "' | tail -1");
  const uint64_t machine = Porting::GetFreeSpaceMB();
  // Stops here when the space is unknown, since comparing that marker with df's figure would say
  // nothing.
  ASSERT_NE(machine, Porting::kFreeSpaceUnknown);
  EXPECT_NEAR(static_cast<double>(machine), std::stod(df), 64.0);  // others write to the disk meanwhile

  kovo::host::HostSettings settings;
  settings.withGraphics = false;
  kovo::host::ScriptedHost host(settings);
  Porting::SetHost(&host);
  struct Case {
    uint64_t bytes;
    uint64_t mb;
    bool belowFive;
  };
  // Bytes are cut down to whole MiB: 6 * 1048576 + 100 gives 6, which is not below five, while 4
  // is. The unknown marker has to pass through without being divided.
  const Case cases[] = {
      {4u << 20, 4, true},
      {(6u << 20) + 100, 6, false},
      {kovo::platform::kFreeDiskSpaceUnknown, Porting::kFreeSpaceUnknown, false},  // unknown is not full
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mb);
    host.SetFreeDiskSpace(c.bytes);
    // Drops lines left from earlier steps, so the count below belongs to this case alone.
    log.Take();
    EXPECT_EQ(Porting::GetFreeSpaceMB(), c.mb);
    EXPECT_EQ(Porting::IsFreeSpaceBelow(5), c.belowFive);
    const std::vector<std::string> messages = log.Take();
    const bool unknown = c.mb == Porting::kFreeSpaceUnknown;
    // The size is asked for twice, once directly and once through IsFreeSpaceBelow, and an unknown
    // size is logged both times. The assertion also guards the index below.
    ASSERT_EQ(messages.size(), unknown ? 2u : 0u);
    if (unknown) {
      EXPECT_EQ(messages[0].rfind(msg::kFsFreeSpaceFailed, 0), 0u);
    }
  }
}

TEST_F(PortingTest, OnlineClientAnswersAndDefaults) {
  EXPECT_EQ(Porting::GetDeviceIdentifier(), "000000000000");
  client_.deviceIdentifier = "zk-device-7";
  EXPECT_EQ(Porting::GetDeviceIdentifier(), "zk-device-7");
  EXPECT_EQ(Porting::GetFederationAccessToken(), "");
  client_.token = "secret-token";
  EXPECT_EQ(Porting::GetFederationAccessToken(), "secret-token");
  client_.token = "next-token";
  EXPECT_EQ(Porting::GetFederationAccessToken(), "next-token");  // never cached

  Porting::SetOnlineClient(nullptr);
  EXPECT_EQ(Porting::GetDeviceIdentifier(), "000000000000");
  EXPECT_EQ(Porting::GetFederationAccessToken(), "");
  EXPECT_EQ(Porting::GetPersistentValue("k"), "");
}

TEST_F(PortingTest, AnonymousIdentifierIsCachedUntilCleared) {
  // Not initialised: a random UUID stays until the cache is cleared.
  const std::string first = Porting::GetDeviceAnonymousId();
  // A UUID in text form: 32 hex digits and four hyphens.
  EXPECT_EQ(first.size(), 36u);
  client_.initialized = true;
  // The client could answer now, but the cached UUID wins until ClearCache.
  EXPECT_EQ(Porting::GetDeviceAnonymousId(), first);
  Porting::ClearCache();
  EXPECT_EQ(Porting::GetDeviceAnonymousId(), "anonymous:zk1234");
  client_.credential = "anonymous:other";
  EXPECT_EQ(Porting::GetDeviceAnonymousId(), "anonymous:zk1234");
  // Initialised but the account is not logged in: a random UUID again.
  Porting::ClearCache();
  client_.loggedIn = false;
  const std::string random = Porting::GetDeviceAnonymousId();
  EXPECT_EQ(random.size(), 36u);
  // The earlier UUID must not come back; a new one is drawn after the cache was cleared.
  EXPECT_NE(random, first);
}

// One thread reads the identifier while the other clears the cache 2000 times. Whether a read hits
// the cache or rebuilds it, it must return the full credential, never an empty or half-written
// string.
TEST_F(PortingTest, ClearCacheRacesTheLookup) {
  client_.initialized = true;
  std::atomic<bool> stop{false};
  std::thread builder([&] {
    while (!stop) EXPECT_EQ(Porting::GetDeviceAnonymousId(), "anonymous:zk1234");
  });
  for (int i = 0; i < 2000; ++i) Porting::ClearCache();
  stop = true;
  builder.join();
}

TEST_F(PortingTest, PersistentValues) {
  TestFolder folder;
  LogCapture log(folder);
  EXPECT_FALSE(Porting::HasInstallMarker());
  EXPECT_TRUE(Porting::StoreInstallMarker());
  // Looks at the raw key and text in the storage, since a matching change to both the store and
  // the check would pass unnoticed through HasInstallMarker.
  EXPECT_EQ(client_.storage["icanhas_zkotv3"], "yes_youcanhas_zkotv3");
  EXPECT_TRUE(Porting::HasInstallMarker());
  EXPECT_TRUE(Porting::SetPersistentValue("idfa_old", "A"));
  EXPECT_EQ(Porting::GetPersistentValue("idfa_old"), "A");
  EXPECT_TRUE(log.Take().empty());
  client_.setResult = 5;
  EXPECT_FALSE(Porting::SetPersistentValue("idfa_old", "B"));
  EXPECT_EQ(Porting::GetPersistentValue("idfa_old"), "A");
  // The refused store logs exactly one line, the message followed by the client's code, here 5.
  // The successful stores above log nothing.
  EXPECT_EQ(log.Take(), std::vector<std::string>{std::string(msg::kPortingSecureStorage) + "5"});
}

TEST_F(PortingTest, LowestThreadPriority) {
  // Runs on a thread of its own because an unprivileged thread usually cannot raise its priority
  // again, and the test runner's thread would stay slowed down.
  std::thread worker([] {
    // The call reports false here even though the thread does end up at the lowest priority, as
    // the checks below show.
    EXPECT_FALSE(Porting::SetLowestThreadPriority(::pthread_self()));
    int policy = -1;
    sched_param parameters{};
    ASSERT_EQ(::pthread_getschedparam(::pthread_self(), &policy, &parameters), 0);
    EXPECT_EQ(policy, SCHED_OTHER);
    // On Linux the nice value belongs to the thread, so it is read by the kernel's thread id, not
    // the process id; 19 is the weakest value.
    EXPECT_EQ(::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid))), 19);
  });
  worker.join();
}

}  // namespace
}  // namespace zkotv3
