/*
 * Starts the configuration object and refreshes it, with a recording offline store, a real CRM
 * manager and a scripted service around it, and checks which configuration was used. A test first
 * brings the cache into the state it needs, by downloading, by writing files or by leaving it
 * empty, and then calls Initialize or a refresh. The outcome is read from the status messages, the
 * store's calls, the manager's state and the number of device registrations. Statuses arrive
 * through callbacks that write file-level variables, whose counters the fixture zeroes before each
 * test.
 */
#include <gtest/gtest.h>

// RapidJSON reads this macro while its headers are included, so it has to stand before the first
// of them; it turns on the std::string overloads.
#define RAPIDJSON_HAS_STDSTRING 1
#include <rapidjson/document.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "libs/ostrum/source/OstrumImplementation/ostrum_brisel.h"
#include "libs/ostrum/source/crm_manager.h"
#include "libs/ostrum/source/tests/config_record_writer.h"
#include "libs/ostrum/source/tests/crm_fixture.h"
#include "libs/ostrum/source/tests/storage_client_fixture.h"
#include "libs/ostrum/source/tests/watchdog.h"
#include "libs/ostrum/source/user_profile.h"

namespace ostrum::testing {
namespace {

// The offline store's calls, each as its kind and the catalogue's text.
class RecordingOfflineStore : public ConfigOfflineStore {
 public:
  int32_t Init(const std::string& catalogue) override { return Record("init text " + catalogue, initResult); }
  // The two overloads leave different marks: a parsed catalogue is logged by its JSON kind, as in
  // "init value object", and a text one with its full text. That is how the tests tell the cached
  // configuration from the default one.
  int32_t Init(const rapidjson::Value& catalogue) override {
    return Record("init value " + std::string(catalogue.IsNull() ? "null" : catalogue.IsObject() ? "object" : "other"),
                  initResult);
  }
  int32_t Update(const std::string& catalogue) override { return Record("update text " + catalogue, updateResult); }
  int32_t Update(const rapidjson::Value& catalogue) override {
    return Record("update value " + std::string(catalogue.IsNull() ? "null" : catalogue.IsObject() ? "object" : "other"),
                  updateResult);
  }
  // The call is logged before the preset result goes back, so a store told to fail still shows
  // that it was asked.
  int32_t Record(const std::string& call, int32_t result) {
    calls.push_back(call);
    return result;
  }
  std::vector<std::string> calls;
  int32_t initResult = 0;
  int32_t updateResult = 0;
};

int g_initCalls = 0;
// SetUp does not clear this one. Read it after a call that is known to have run the callback.
ConfigInitStatus g_initStatus;
void RecordInit(void* status) {
  ++g_initCalls;
  g_initStatus = *static_cast<ConfigInitStatus*>(status);
}
int g_refreshCalls = 0;
void RecordRefresh(void*) { ++g_refreshCalls; }
// Registered as the game's listener. These tests count its registrations and do not look at calls
// to it.
int GameListener(void*, int, const Json::Value&) { return 1; }

// One document without expiry that has something for both receivers: an "offline_store" object for
// the store and a campaign for the CRM manager. Its empty items list differs from the [1] used in
// a default configuration below.
constexpr char kTimeline[] =
    R"([{"etag":"\"s1\"","document":{"expiry":null,"offline_store":{"items":[]},)"
    R"("pointcut_actions":[{"id":"c","type":"launch_store","frequency":1}]}}])";

class StartUp : public StorageClient {
 protected:
  // The record key goes in before the folder is attached, and the service is scripted before any
  // test can download.
  void SetUp() override {
    StorageClient::SetUp();
    InstallTestConfigRecordKey();
    OnlineService::Get().SetLocate("config", OnlineService::Get().Base() + "/brisel");
    OnlineService::Get().SetConfigTimeline(kTimeline);
    brisel = &client->GetBriselApi();
    brisel->SetFileAccess(&folder);
    brisel->SetOfflineStore(&store);
    crm.manager.SetFileAccess(&crm.folder);
    brisel->SetCrmManager(&crm.manager);
    g_initCalls = 0;
    g_refreshCalls = 0;
  }
  // The folder, the store and the manager are members of this fixture, so the client has to let go
  // of them while it still exists. The profile is reached through a static call and would
  // otherwise be there for the next test.
  void TearDown() override {
    brisel->SetFileAccess(nullptr);
    brisel->SetOfflineStore(nullptr);
    brisel->SetCrmManager(nullptr);
    UserProfile::Destroy();
    StorageClient::TearDown();
  }
  // The parameters point into the caller's vector without copying it, so the vector must live at
  // least until Initialize returns. An empty vector becomes a null pointer with size 0.
  ConfigInitParams Params(const std::vector<unsigned char>& bytes) {
    ConfigInitParams params;
    params.accountType = kDevice;
    params.language = "fr";
    params.defaultConfig = bytes.empty() ? nullptr : bytes.data();
    params.defaultConfigSize = static_cast<int32_t>(bytes.size());
    params.crmListener = &GameListener;
    params.crmListenerUserData = this;
    return params;
  }
  // A running total of the service. Tests take it before and after a start-up and compare the
  // difference.
  int Registrations() { return OnlineService::Get().AuthCount("/devices/mydevice"); }

  CrmFolder folder;
  RecordingOfflineStore store;
  // Brings a folder of its own, so the campaign history and the configuration cache do not share a
  // directory.
  CrmWorld crm;
  Ostrum_Brisel* brisel = nullptr;
};

TEST_F(StartUp, WithoutADefaultConfigurationNothingHappens) {
  const std::vector<unsigned char> none;
  EXPECT_EQ(brisel->Initialize(Params(none), &RecordInit), -22);
  // The queued form refuses in the call itself, with the same -22, and the callback stays silent.
  EXPECT_EQ(brisel->Initialize(Params(none), &RecordInit, true, nullptr, nullptr), -22);
  EXPECT_EQ(g_initCalls, 0);
  EXPECT_EQ(brisel->GetInitStatus().message, "");
  EXPECT_TRUE(store.calls.empty());
}

// An empty cache and the game's "{}": the default branch, the profile made and the device
// registered, the callback called; the CRM manager is not touched.
TEST_F(StartUp, AnEmptyCacheTakesTheDefaultBranch) {
  const std::string braces = "{}";
  const std::vector<unsigned char> bytes(braces.begin(), braces.end());
  const int before = Registrations();
  // "{}" is plain text and not a record, so deciphering it gives -3. The start-up goes on
  // regardless and returns 0; the failure shows in the message.
  EXPECT_EQ(brisel->Initialize(Params(bytes), &RecordInit), 0);
  EXPECT_EQ(g_initCalls, 1);
  const std::string& message = g_initStatus.message;
  // Position 0 means that the message begins with this line.
  EXPECT_EQ(message.find("Default config failed to decrypt, error: -3\n"), 0u) << message;
  EXPECT_NE(message.find("Error getting a stored config"), std::string::npos) << message;
  EXPECT_TRUE(g_initStatus.userProfileReady);
  EXPECT_TRUE(g_initStatus.offlineItemsReady);
  EXPECT_FALSE(g_initStatus.crmReady);
  // Nothing follows "init text " because no default configuration could be read: the store was
  // started with an empty catalogue.
  EXPECT_EQ(store.calls, std::vector<std::string>{"init text "});
  EXPECT_FALSE(crm.manager.IsInitialized());
  EXPECT_EQ(Registrations(), before + 1);
  // The default store failing is a failure of the start-up, recorded with its code.
  store.initResult = -7;
  // The return value stays 0 when the store fails with -7. A caller learns of it from the failed
  // flag and the message.
  EXPECT_EQ(brisel->Initialize(Params(bytes), &RecordInit), 0);
  EXPECT_TRUE(g_initStatus.failed);
  EXPECT_NE(g_initStatus.message.find("Error initializing OfflineItems with the default game config \n-7"),
            std::string::npos);
}

TEST_F(StartUp, TheCachedBranchStartsBothStores) {
  ASSERT_EQ(brisel->DownloadConfigs(1, nullptr), 0);
  ASSERT_EQ(brisel->GetCachedConfigCount(), 1);
  // The default has items [1] and the cached document has [], so the checks below can tell which
  // of the two was used.
  const std::vector<unsigned char> bytes = WriteConfigRecord(R"({"offline_store":{"items":[1]}})");
  EXPECT_EQ(brisel->Initialize(Params(bytes), &RecordInit), 0);
  // The section is kept as compact JSON text, which ends with a line feed.
  EXPECT_EQ(brisel->GetDefaultConfig().offlineStore, "{\"items\":[1]}\n");
  // The default was deciphered as well, but with a cached configuration present the store is
  // started once, from the cached value.
  EXPECT_EQ(store.calls, std::vector<std::string>{"init value object"});
  EXPECT_TRUE(g_initStatus.crmReady);
  EXPECT_TRUE(crm.manager.IsInitialized());
  EXPECT_NE(g_initStatus.message.find("OfflineItems initialized with the cached game config\n"), std::string::npos);

  // The listener registered twice: each of the six entries once, active.
  EXPECT_EQ(brisel->Initialize(Params(bytes), &RecordInit), 0);
  for (const int32_t event : {6, 7, 8, 9, 10, 11}) {
    const auto listeners = crm.manager.GetListeners(event);
    // Two start-ups ran with the same listener and user data. A registration that merely appended
    // would give two entries here.
    ASSERT_EQ(listeners.size(), 1u) << event;
    EXPECT_TRUE(listeners[0].active) << event;
  }
  EXPECT_TRUE(crm.manager.GetListeners(12).size() == 1u) << "only the manager's own tracking listener";

  // A refresh hands the same configuration to both stores again; the default one shuts the CRM down.
  store.calls.clear();
  EXPECT_EQ(brisel->RefreshWithCachedConfig(&RecordRefresh), 0);
  EXPECT_EQ(g_refreshCalls, 1);
  EXPECT_TRUE(brisel->GetRefreshStatus().crmRefreshed);
  EXPECT_EQ(brisel->RefreshWithDefaultConfig(&RecordRefresh), 0);
  // The cached refresh passes a parsed value, the default refresh the kept text with its line
  // feed.
  EXPECT_EQ(store.calls, (std::vector<std::string>{"update value object", "update text {\"items\":[1]}\n"}));
  EXPECT_FALSE(crm.manager.IsInitialized());
}

// A second start-up with the profile of the account, and with one of another credential: that
// one's cached configurations are removed with their files and the start-up takes the default
// branch, after the profile is made again and the device registered again.
TEST_F(StartUp, AProfileOfAnotherCredential) {
  // The name under which the service stores the profile. The first row uses it as the profile's
  // credential too, which makes the profile the account's own.
  std::string own;
  client->GetCredentialDetails(kDevice, 2, own);
  const std::string name = own;
  const struct {
    std::string credential;
    int registrations;
    bool cached;
  } cases[] = {{own, 0, true}, {"other:someone", 1, false}};
  for (const auto& c : cases) {
    OnlineService::Get().ClearStore();
    OnlineService::Get().StorePut("{\"user\":\"" + name + "\",\"profile\":{\"credential\":\"" + c.credential + "\"}}");
    // Dropping the local profile and the cached files makes each row start from the profile just
    // stored. With the cache empty, the download is expected to return 0 and not 304.
    UserProfile::Destroy();
    brisel->RemoveConfigsFrom(0);
    ASSERT_EQ(brisel->DownloadConfigs(1, nullptr), 0);
    const std::vector<unsigned char> bytes = WriteConfigRecord("{}");
    // This first start-up gets the profile ready. The one measured is the second, so the
    // registrations and the message length are taken between the two.
    ASSERT_EQ(brisel->Initialize(Params(bytes), &RecordInit), 0);
    ASSERT_TRUE(g_initStatus.userProfileReady);
    const int before = Registrations();
    // The record is never reset: what this start-up did is what it appended.
    const size_t said = brisel->GetInitStatus().message.size();
    ASSERT_EQ(brisel->Initialize(Params(bytes), &RecordInit), 0);
    EXPECT_EQ(Registrations() - before, c.registrations) << c.credential;
    const std::string appended = brisel->GetInitStatus().message.substr(said);
    // The two messages exclude each other: a row that keeps its cache must show the second and not
    // the first, the other row the reverse.
    EXPECT_EQ(appended.find("Error getting a stored config") != std::string::npos, !c.cached) << appended;
    EXPECT_EQ(appended.find("OfflineItems initialized with the cached game config") != std::string::npos, c.cached)
        << appended;
    EXPECT_EQ(brisel->GetCachedConfigCount(), c.cached ? 1 : 0) << c.credential;
    // The file must go together with its index entry; a count of 0 with the file still on disk
    // would fail here.
    EXPECT_EQ(folder.Exists("config2145938400"), c.cached) << c.credential;
  }
}

TEST_F(StartUp, RefreshEdgeCases) {
  // Nothing cached.
  EXPECT_EQ(brisel->RefreshWithCachedConfig(&RecordRefresh), -12);
  // A refusal leaves a message in the status, but the callback is not run for it, as the count of
  // 0 below shows.
  EXPECT_EQ(brisel->GetRefreshStatus().message, "No cached config available");
  // During a download's first request.
  brisel->SetCacheReady(false);
  // The cache is still empty here, yet -11 is expected and not -12: a cache that is not ready is
  // reported before an empty one.
  EXPECT_EQ(brisel->RefreshWithCachedConfig(&RecordRefresh), -11);
  brisel->SetCacheReady(true);
  EXPECT_EQ(g_refreshCalls, 0);
  // A cached text that is not JSON: recorded, and the CRM manager still gets it (and refuses it).
  WriteRecordFile(folder.GetFullPath("config2145938400"), "not json");
  // The index entry is written by hand. Its fileName has to match the file written above, or the
  // text would not be found.
  WriteRecordFile(folder.GetFullPath(Ostrum_Brisel::kFilesConfigName),
                  R"([{"key":"2145938400","fileName":"config2145938400","etag":"","UTC":0,"monotonic":0.0}])");
  // A second object, attached to the folder after both files exist; the fixture's object was given
  // the folder before they were written.
  Ostrum_Brisel fresh;
  fresh.SetFileAccess(&folder);
  fresh.SetOfflineStore(&store);
  fresh.SetCrmManager(&crm.manager);
  // The result is the CRM manager's -34, while the parse error -1 is found in the message alone.
  EXPECT_EQ(fresh.RefreshWithCachedConfig(&RecordRefresh), -34);
  // Unlike the refusals above, a refresh that ran and failed does call back.
  EXPECT_EQ(g_refreshCalls, 1);
  EXPECT_TRUE(fresh.GetRefreshStatus().failed);
  EXPECT_NE(fresh.GetRefreshStatus().message.find("Failed to parse current config, error: -1 \n"), std::string::npos);
  EXPECT_NE(fresh.GetRefreshStatus().message.find("Failed to refresh crm manager with cached config, error: -34 \n"),
            std::string::npos);
}

TEST_F(StartUp, QueuedStartUpRunsOnTheWorker) {
  Watchdog watchdog("queued start-up");
  Completions completions;
  std::vector<unsigned char> bytes = WriteConfigRecord(R"({"offline_store":{}})");
  EXPECT_EQ(brisel->Initialize(Params(bytes), &RecordInit, true, Completions::Record, &completions), 0);
  // The object keeps its own copy of the default configuration.
  std::fill(bytes.begin(), bytes.end(), 0);
  // Initialize returning 0 meant that the work was queued. Its own result comes with the
  // completion, and the status is read after this wait.
  EXPECT_EQ(completions.WaitFor(1), std::make_pair(6503, 0));
  EXPECT_EQ(g_initCalls, 1);
  // The section of the record as it was at the call, although the caller's bytes have been
  // overwritten since.
  EXPECT_EQ(brisel->GetDefaultConfig().offlineStore, "{}\n");
}

}  // namespace
}  // namespace ostrum::testing
