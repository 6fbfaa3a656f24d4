// The game's online client of the tracking library against the online client core and its
// loopback services: the lookups answer on the client's thread with the operation, type and value
// the tracking manager reads, and a manager wired to it takes its tracking host from "ets".

#include "libs/zkotv3/src/ostrum_online_client.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "libs/ostrum/source/ostrum.h"
#include "libs/ostrum/source/tests/identity_fixture.h"
#include "libs/zkotv3/src/tests/manager_test_support.h"
#include "libs/zkotv3/src/tracking_manager.h"

// The loopback services live beside the online client core's tests.
#undef KOVO_TEST_SOURCE_DIR
// Has to stand above the next include, because that header's text expands the macro with the value
// in force at the point of inclusion.
#define KOVO_TEST_SOURCE_DIR ZKOTV3_OSTRUM_TEST_DIR
#include "libs/ostrum/source/tests/online_service.h"

namespace zkotv3 {
namespace {

using ostrum::testing::OnlineService;

// The answers of the lookups, delivered on the client's thread (the callback carries no object).
struct Answers {
  // LookupDone is a plain function pointer with a ticket, so the receiving object has to be found
  // through this static. Only one Answers may be alive at a time: a second would take over the
  // pointer, and its destructor would leave the first without answers.
  static inline Answers* current = nullptr;
  Answers() { current = this; }
  ~Answers() { current = nullptr; }
  std::mutex mutex;
  std::condition_variable signal;
  std::vector<std::pair<uint64_t, LookupAnswer>> got;
  static void Record(uint64_t ticket, const LookupAnswer& answer) {
    Answers* self = current;
    // With no Answers alive an answer is dropped, which lets a test end without caring about
    // lookups nobody waits for.
    if (self == nullptr) return;
    std::lock_guard<std::mutex> lock(self->mutex);
    self->got.emplace_back(ticket, answer);
    self->signal.notify_all();
  }
  LookupDone Done() { return &Answers::Record; }
  // The count is the total since construction, not the number of new answers: a test that waited
  // for one and then starts two more waits for three. Answers that came before the call count too.
  // False means the 240 seconds ran out.
  bool WaitFor(size_t count) {
    std::unique_lock<std::mutex> lock(mutex);
    return signal.wait_for(lock, std::chrono::seconds(240), [&] { return got.size() >= count; });
  }
};

// Points the client at the loopback service through environment variables, which have to be set
// before a test calls Initialize. Tests that want the uninitialised state just leave that call
// out.
class OstrumClient : public ostrum::testing::IdentityStores {
 protected:
  void SetUp() override {
    IdentityStores::SetUp();
    ASSERT_TRUE(OnlineService::Get().IsRunning());
    setenv(ostrum::kConfigHostVariable, "127.0.0.1", 1);
    setenv(ostrum::kConfigPortVariable, std::to_string(OnlineService::Get().TlsPort()).c_str(), 1);
    OnlineService::Get().SetConfigHold(0);
    OnlineService::Get().SetConfig("{\"tessary\":\"" + OnlineService::Get().TlsUrl("") + "\",\"status\":\"optional\"}");
    // The server time is read from the date of the locator's answer for "auth".
    OnlineService::Get().SetLocate("auth", "auth.example");
  }
  void TearDown() override {
    if (ostrum::Ostrum* client = ostrum::Ostrum::GetInstance()) client->m_usageCount = 0;
    ostrum::Ostrum::Shutdown();
    // The service is one object shared by the tests, so entries written by one test would
    // otherwise be seen by the next. SetUp writes "auth" again; "ets" is left to the tests that
    // need it.
    OnlineService::Get().SetLocate("ets", "");
    OnlineService::Get().SetLocate("auth", "");
    unsetenv(ostrum::kConfigHostVariable);
    unsetenv(ostrum::kConfigPortVariable);
    IdentityStores::TearDown();
  }
  // ASSERT_EQ needs a function returning void, and on failure it leaves only this helper, not the
  // calling test. A test that depends on the result has to check IsInitialized itself.
  static void Initialize() {
    std::string response;
    ASSERT_EQ(ostrum::Ostrum::GetInstance()->Initialize("client", &response, 0, nullptr, nullptr), 0);
  }

  OstrumOnlineClient client;
};

TEST_F(OstrumClient, BeforeInitializeNothingIsAnswered) {
  EXPECT_FALSE(client.IsInitialized());
  std::string out = "untouched";
  EXPECT_NE(client.GetAccessToken(19, out), 0);
  // A failed call must leave the caller's string as it was, not emptied.
  EXPECT_EQ(out, "untouched");
  Answers answers;
  EXPECT_NE(client.RequestAuthorization(19, "tracking", answers.Done(), 7), 0) << "the token request fails";
  // A request refused by its return code must not call back as well, or the caller would handle
  // one failure twice.
  EXPECT_TRUE(answers.got.empty());
}

TEST_F(OstrumClient, ServerTimeAndServiceUrlAnswerOnTheClientsThread) {
  Initialize();
  ASSERT_TRUE(client.IsInitialized());
  OnlineService::Get().SetLocate("ets", "ets.example:8080");
  Answers answers;
  const int64_t before = static_cast<int64_t>(std::time(nullptr));
  ASSERT_EQ(client.RequestServerTime(answers.Done(), 11), 0);
  ASSERT_TRUE(answers.WaitFor(1));
  // The service read its clock between the request and the answer, however long a loaded machine
  // made that take.
  const int64_t after = static_cast<int64_t>(std::time(nullptr));
  ASSERT_EQ(client.RequestServiceUrl("ets", answers.Done(), 12), 0);
  ASSERT_EQ(client.RequestServiceUrl("nosuch", answers.Done(), 13), 0);
  ASSERT_TRUE(answers.WaitFor(3));
  std::lock_guard<std::mutex> lock(answers.mutex);
  // The tickets, not the order of arrival, tell the answers apart.
  std::map<uint64_t, LookupAnswer> byTicket(answers.got.begin(), answers.got.end());
  const LookupAnswer& time = byTicket[11];
  EXPECT_EQ(time.operation, LookupAnswer::kOperationServerTime);
  EXPECT_EQ(time.responseCode, 0);
  EXPECT_EQ(time.responseType, LookupAnswer::kTypeInteger);
  // With before = 1000 and after = 1003, values from 998 to 1005 pass; the two seconds of slack
  // absorb the rounding of clocks read in whole seconds.
  EXPECT_GE(static_cast<int64_t>(time.number), before - 2);
  EXPECT_LE(static_cast<int64_t>(time.number), after + 2);
  const LookupAnswer& url = byTicket[12];
  EXPECT_EQ(url.operation, LookupAnswer::kOperationServiceUrl);
  EXPECT_EQ(url.responseCode, 0);
  EXPECT_EQ(url.responseType, LookupAnswer::kTypeText);
  EXPECT_NE(url.text.find("ets.example:8080"), std::string::npos) << url.text;
  EXPECT_EQ(byTicket[13].operation, LookupAnswer::kOperationServiceUrl);
  // The request itself was accepted with 0 above; the failure shows only in the answer's response
  // code.
  EXPECT_NE(byTicket[13].responseCode, 0) << "an unknown service is a failed answer";
}

TEST_F(OstrumClient, PersistentValuesLiveInTheSecureStorage) {
  EXPECT_EQ(client.GetPersistentValue("icanhas_zkotv3"), "");
  EXPECT_EQ(client.SetPersistentValue("icanhas_zkotv3", "1"), 0);
  EXPECT_EQ(client.GetPersistentValue("icanhas_zkotv3"), "1");
}

TEST_F(OstrumClient, ManagerTakesItsTrackingHostFromTheService) {
  Initialize();
  OnlineService::Get().SetLocate("ets", "ets.example:8080");
  testing::TestFolder folder;
  // Porting keeps a pointer to the fixture's member, so it has to be taken back before the fixture
  // is destroyed.
  Porting::SetOnlineClient(&client);
  Settings settings;
  settings.documentsFolder = folder.Path();
  settings.configurationFolder = folder.Path() + "/cfg";
  std::shared_ptr<TrackingManager> manager = TrackingManager::Create(settings, Environment());
  manager->OnLaunch(86042, "1.0.2a", testing::kTestSchema);
  manager->OnResume();
  EXPECT_TRUE(testing::WaitFor([&] { return manager->IsTrackingUrlObtained() && manager->IsServerTimeKnown(); }));
  // The located "ets.example:8080" has to arrive split, with the port as a number.
  const TrackingEndpoint endpoint = manager->GetTrackingEndpoint();
  EXPECT_EQ(endpoint.host, "ets.example");
  EXPECT_EQ(endpoint.port, 8080);
  EXPECT_EQ(manager->GetTimeDirection(), TrackingManager::kTimeConsistent) << "the server's clock is the machine's";
  // Workers stop first, then the manager goes, and only then the client is removed, so no worker
  // is left to ask for a client that is gone.
  manager->StopWorkers();
  manager.reset();
  Porting::SetOnlineClient(nullptr);
}

}  // namespace
}  // namespace zkotv3
