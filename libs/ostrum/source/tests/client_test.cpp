#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "libs/ostrum/source/ostrum.h"
#include "libs/ostrum/source/tests/identity_fixture.h"
#include "libs/ostrum/source/tests/online_service.h"
#include "libs/zkwebtools/encoding.h"

namespace ostrum::testing {
namespace {

// The client against the loopback services, with the identity in memory.
class Client : public IdentityStores {
 protected:
  void SetUp() override {
    IdentityStores::SetUp();
    ASSERT_TRUE(OnlineService::Get().IsRunning());
    setenv(kConfigHostVariable, "127.0.0.1", 1);
    setenv(kConfigPortVariable, std::to_string(OnlineService::Get().TlsPort()).c_str(), 1);
    OnlineService::Get().SetConfigHold(0);
    OnlineService::Get().SetConfig(Document());
  }
  void TearDown() override {
    if (Ostrum* client = Ostrum::GetInstance()) client->m_usageCount = 0;
    Ostrum::Shutdown();
    unsetenv(kConfigHostVariable);
    unsetenv(kConfigPortVariable);
    IdentityStores::TearDown();
  }
  static std::string Document() {
    return "{\"tessary\":\"" + OnlineService::Get().TlsUrl("") +
           "\",\"status\":\"optional\",\"storage\":\"storage.example/v1\"}";
  }
  static Ostrum& Initialized() {
    Ostrum& client = *Ostrum::GetInstance();
    std::string response;
    EXPECT_EQ(client.Initialize("client", &response, 0, nullptr, nullptr), 0);
    return client;
  }
};

struct Completion {
  std::mutex mutex;
  std::vector<std::pair<int32_t, int32_t>> calls;  // operation code, result
  std::vector<std::string> responses;
  static void Record(int32_t code, const std::string& response, int32_t result, void* data) {
    auto* self = static_cast<Completion*>(data);
    std::lock_guard<std::mutex> lock(self->mutex);
    self->calls.emplace_back(code, result);
    self->responses.push_back(response);
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(mutex);
    return calls.size();
  }
  void WaitFor(size_t count) {
    while (Count() < count) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
};

// Waits until the starts' worker bucket has no queued or running job (the client's thread reaps
// a finished one): every start queued before has been answered then.
void WaitUntilNoStartIsLeft() {
  ThreadManager& starts = ServiceThreadPool::GetInstance()->GetManager(GetServiceBucket(kOperationInitialize));
  while (starts.GetQueuedCount() != 0 || starts.GetRunningCount() != 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// The client's thread runs halfway down the policy's range of priorities.
class RecordingScheduler : public zkwebtools::ThreadScheduler {
 public:
  bool GetPriority(void*, int* policy, int* priority) override {
    *policy = 1;
    *priority = 50;
    return true;
  }
  int GetMinimum(int) override { return 1; }
  int GetMaximum(int) override { return 99; }
  void SetPriority(void*, int, int priority) override { set.push_back(priority); }
  std::vector<int> set;
};

TEST_F(Client, InitializeFetchesTheConfigurationAndStartsTheThread) {
  Ostrum& client = *Ostrum::GetInstance();
  RecordingScheduler scheduler;
  client.SetThreadScheduler(scheduler);
  std::string response;
  ASSERT_EQ(client.Initialize("client", &response, 0, nullptr, nullptr), 0);
  EXPECT_EQ(Ostrum::IsInitialized(), 1);
  EXPECT_EQ(response, Document()) << "the raw reply";
  EXPECT_EQ(client.GetTessary()->GetServerUrl(), OnlineService::Get().TlsUrl(""));
  EXPECT_EQ(client.CheckLoggedIn(19), 0);
  EXPECT_EQ(client.CheckLoggedIn(6), kErrorNotLoggedIn);
  EXPECT_EQ(client.GetDeviceInformation().carrier, "N/A");
  EXPECT_EQ(scheduler.set, std::vector<int>{25}) << "level 1: halfway down from 50 towards 1";
  client.SetThreadScheduler(zkwebtools::ThreadScheduler::Posix());

  // Again: 0 at once, without an exchange.
  const int before = OnlineService::Get().Count();
  EXPECT_EQ(client.Initialize("client", &response, 0, nullptr, nullptr), 0);
  EXPECT_EQ(OnlineService::Get().Count(), before);
}

// A queued start on a started client (another user started it, perhaps just now) is answered
// all the same, once, with 0 and without an exchange: its caller would otherwise wait for ever.
TEST_F(Client, QueuedInitializeOnAStartedClientIsAnsweredOnceWith0) {
  Ostrum& client = Initialized();
  const int before = OnlineService::Get().Count();
  Completion plain;
  Completion dataCenter;
  EXPECT_EQ(client.Initialize("client", 1, &Completion::Record, &plain), 0);
  EXPECT_EQ(client.Initialize("client", "eu-west", "US", nullptr, 1, &Completion::Record, &dataCenter), 0);
  WaitUntilNoStartIsLeft();
  using Calls = std::vector<std::pair<int32_t, int32_t>>;
  EXPECT_EQ(plain.calls, (Calls{{kOperationInitialize, 0}}));
  EXPECT_EQ(dataCenter.calls, (Calls{{kOperationInitializeDataCenter, 0}}));
  EXPECT_EQ(OnlineService::Get().Count(), before);
}

// The client shut down while one start runs (its locator's reply held back) and another waits
// behind it: by the time the shutdown returns both are answered, once each, the running one with
// its cancelled exchange's failure and the waiting one with 606.
TEST_F(Client, ShutdownAnswersTheRunningAndTheWaitingStart) {
  OnlineService::Get().SetConfigHold(5);
  Ostrum& client = *Ostrum::GetInstance();
  const int before = OnlineService::Get().Count();
  Completion running;
  Completion waiting;
  ASSERT_EQ(client.Initialize("client", 1, &Completion::Record, &running), 0);
  ASSERT_EQ(client.Initialize("client", "eu-west", "US", nullptr, 1, &Completion::Record, &waiting), 0);
  while (OnlineService::Get().Count() == before) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  client.m_usageCount = 0;
  EXPECT_EQ(Ostrum::Shutdown(), 1);
  OnlineService::Get().SetConfigHold(0);
  ASSERT_EQ(running.Count(), 1u);
  EXPECT_EQ(running.calls[0].first, kOperationInitialize);
  EXPECT_NE(running.calls[0].second, 0);
  using Calls = std::vector<std::pair<int32_t, int32_t>>;
  EXPECT_EQ(waiting.calls, (Calls{{kOperationInitializeDataCenter, 606}}));
  EXPECT_EQ(Ostrum::IsInitialized(), 0);
}

TEST_F(Client, FailedLocatorLeavesNothingRunning) {
  OnlineService::Get().SetConfig("{\"tessary\":\"http://plain.example\"}");
  Ostrum& client = *Ostrum::GetInstance();
  std::string response;
  EXPECT_EQ(client.Initialize("client", &response, 0, nullptr, nullptr), kErrorBadConfig);
  EXPECT_EQ(response, "{\"tessary\":\"http://plain.example\"}");
  EXPECT_EQ(Ostrum::IsInitialized(), 0);
  EXPECT_EQ(Ostrum::IsInitializing(), 0);
  for (int index = 0; index < kServiceBucketCount; ++index) EXPECT_EQ(client.GetService(index), nullptr) << index;
}

TEST_F(Client, SecondImmediateInitializeWhileTheFirstRunsIsRefused) {
  OnlineService::Get().SetConfigHold(1.0);
  Ostrum& client = *Ostrum::GetInstance();
  std::atomic<int32_t> first{1};
  std::thread runner([&] { first = client.Initialize("client", 0, nullptr, nullptr); });
  while (!Ostrum::IsInitializing() && first.load() == 1) std::this_thread::yield();
  EXPECT_EQ(client.Initialize("client", 0, nullptr, nullptr), kErrorInitializing);
  runner.join();
  EXPECT_EQ(first.load(), 0);
}

TEST_F(Client, QueuedInitializeCallsBackWithTheReply) {
  Ostrum& client = *Ostrum::GetInstance();
  Completion completion;
  EXPECT_EQ(client.Initialize("client", 1, &Completion::Record, &completion), 0);
  completion.WaitFor(1);
  EXPECT_EQ(completion.calls[0], std::make_pair(kOperationInitialize, 0));
  EXPECT_EQ(completion.responses[0], Document());
  EXPECT_EQ(Ostrum::IsInitialized(), 1);
}

TEST_F(Client, CredentialDetails) {
  Ostrum& client = *Ostrum::GetInstance();
  std::string out = "untouched";
  EXPECT_EQ(client.GetCredentialDetails(5, 0, out), kErrorNotInitialized);
  EXPECT_EQ(out, "untouched");
  ASSERT_EQ(client.GetCredentialDetails(19, 2, out), 0);
  VexmoorID identity;
  GetDeviceIdentity(identity);
  std::string userName;
  const std::string bytes = "iphone_" + IdentifierOf(identity);
  zkwebtools::Base64Encode(reinterpret_cast<const uint8_t*>(bytes.data()), 23, userName, 0);
  EXPECT_EQ(userName.size(), 32u);
  EXPECT_EQ(out, "anonymous:" + userName);
  struct Case {
    int32_t kind;
    std::string expected;
  } cases[] = {{0, userName}, {1, identity.password}, {3, "anonymous"}, {7, "ERROR"}};
  Initialized();
  for (const Case& c : cases) {
    ASSERT_EQ(client.GetCredentialDetails(19, c.kind, out), 0);
    EXPECT_EQ(out, c.expected) << c.kind;
  }
  EXPECT_EQ(client.GetCredentialDetails(6, 0, out), kErrorNotLoggedIn);
}

// The anonymous credential of a client not initialised is read while the state lock is held, as
// a failed initialisation's teardown holds it while it waits for a locate that reads it.
TEST_F(Client, TheAnonymousCredentialIsReadWhileTheStateLockIsHeld) {
  Ostrum& client = *Ostrum::GetInstance();
  zkwebtools::Mutex& state = client.StateLockForTests();
  state.Lock();
  std::atomic<bool> done{false};
  std::string out;
  std::thread reader([&] {
    client.GetCredentialDetails(19, 3, out);
    done = true;
  });
  for (int i = 0; i < 10000 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const bool readWhileHeld = done;
  state.Unlock();
  reader.join();
  EXPECT_TRUE(readWhileHeld);
  EXPECT_EQ(out, "anonymous");
}

// A caller waits on the locator while the client shuts down: its reference keeps the locator
// alive (ASan), the teardown completes its cancelled call, and it gets 606.
TEST_F(Client, ShutdownWhileAnImmediateCallWaits) {
  Ostrum& client = Initialized();
  OnlineService::Get().SetLocate("auth", "auth.example/v1");
  OnlineService::Get().SetConfigHold(5);
  const int before = OnlineService::Get().Count();
  std::atomic<int32_t> result{1};
  std::thread caller([&] {
    std::string url;
    result.store(client.GetServiceUrl("auth", &url, 0, nullptr, nullptr));
  });
  while (OnlineService::Get().Count() == before) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  client.m_usageCount = 0;
  EXPECT_EQ(Ostrum::Shutdown(), 1);
  caller.join();
  OnlineService::Get().SetConfigHold(0);
  EXPECT_EQ(result.load(), 606);
}

// The account form of a locate sends the credential the client holds for the account type.
TEST_F(Client, LocateForAnAccountSendsItsCredential) {
  Ostrum& client = Initialized();
  OnlineService::Get().SetLocate("message", "msg.example/v3");
  std::string anonymous;
  ASSERT_EQ(client.GetCredentialDetails(19, 0, anonymous), 0);
  std::string encoded;
  zkwebtools::UrlEncode(anonymous, encoded);
  struct Case {
    int32_t accountType;
    int32_t result;
    std::string credential;  // as it arrives, encoded
  } cases[] = {
      {19, 0, "anonymous%3A" + encoded},
      {6, kErrorNoLocator, ""},  // not logged in: nothing is sent
      {13, 0, "gamecenter%3Aplayer%201"},
  };
  client.SetCredential(13, Credential{13, "player 1", "secret"});
  for (const Case& c : cases) {
    const int before = OnlineService::Get().Count();
    std::string url;
    EXPECT_EQ(client.GetServiceUrl(c.accountType, "message", &url, 0, nullptr, nullptr), c.result) << c.accountType;
    if (c.result != 0) {
      EXPECT_EQ(OnlineService::Get().Count(), before) << c.accountType;
      continue;
    }
    EXPECT_EQ(url, "msg.example/v3");
    zkwebtools::JsonReader last = OnlineService::Get().Last();
    EXPECT_EQ(last["query"].GetValue().asString(), "service=message&client_id=client&credential=" + c.credential);
  }
  client.RemoveCredential(13);
  EXPECT_EQ(client.IsLoggedIn(13), 0);
  EXPECT_EQ(client.IsLoggedIn(19), 1);
}

TEST_F(Client, ShutdownRefusedWhileInUse) {
  Ostrum* client = &Initialized();
  client->m_usageCount = 1;
  EXPECT_EQ(Ostrum::Shutdown(), 0);
  EXPECT_EQ(Ostrum::IsInitialized(), 1);
  client->m_usageCount = 0;
  EXPECT_EQ(Ostrum::Shutdown(), 1);
  EXPECT_EQ(Ostrum::IsInitialized(), 0);
}

TEST_F(Client, CancelAllServiceRequestsEndsThemWith606) {
  Ostrum& client = Initialized();
  OnlineService::Get().SetLocate("hold", "");
  // A locate that the service holds: the locator answers /locate only after the cancel.
  OnlineService::Get().SetConfigHold(0);
  std::atomic<int32_t> result{1};
  std::thread caller([&] {
    auto* request = new ServiceRequest;
    request->url = OnlineService::Get().TlsUrl("/svc/hold?s=20");
    result = client.GetTessary()->SendCompleteRequest(request);
  });
  while (client.GetTessary()->GetRequestsStarted() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  client.CancelAllServiceRequests();
  caller.join();
  EXPECT_EQ(result.load(), kStatusCancelled);
}

TEST_F(Client, LocatedCallbackWithoutServiceChangesNothing) {
  Ostrum& client = Initialized();
  Ostrum::OnServiceLocated(3013, "lobby.example", 0, &client);
  EXPECT_EQ(client.GetServiceUrlSlot(7), "");
  Ostrum::OnServiceLocated(3099, "x.example", 0, &client);
  std::string identifier = "untouched";
  EXPECT_EQ(client.GetGlobalDeviceIdentifier(identifier), kErrorNoGlobalId);
  EXPECT_EQ(identifier, "untouched");
}

TEST_F(Client, QueuedCallsAndDispatch) {
  Ostrum& client = Initialized();
  // A null callback still writes the output; a call queued behind it on the same worker tells
  // when it has run.
  std::string url;
  ASSERT_EQ(client.GetServiceUrl("storage", &url, 1, nullptr, nullptr), 0);
  Completion behind;
  std::string other;
  ASSERT_EQ(client.GetServiceUrl("storage", &other, 1, &Completion::Record, &behind), 0);
  behind.WaitFor(1);
  EXPECT_EQ(url, "storage.example/v1");

  // 3002 calls back with the locate code and the URL; two jobs of one service in order.
  Completion completion;
  std::string first;
  std::string second;
  ASSERT_EQ(client.GetServiceUrl("storage", &first, 1, &Completion::Record, &completion), 0);
  ASSERT_EQ(client.GetServiceUrl("nosuch", &second, 1, &Completion::Record, &completion), 0);
  completion.WaitFor(2);
  EXPECT_EQ(completion.calls[0], std::make_pair(3007, 0));
  EXPECT_EQ(completion.responses[0], "storage.example/v1");
  EXPECT_EQ(completion.calls[1], std::make_pair(0, 404));
  EXPECT_EQ(second, "");

  // Codes without a row (8001 has one only for request objects), and a 3002 without "serviceName".
  Completion unknown;
  const int32_t kUnknownCodes[] = {1017, 2510, 2518, 5001, 5501, 6001, 7501, 8001, 3002};
  for (int32_t code : kUnknownCodes) {
    ServiceThreadPool::GetInstance()->AddAsyncRequest(new AsyncRequestImpl(code, &Completion::Record, &unknown));
  }
  unknown.WaitFor(std::size(kUnknownCodes));
  std::lock_guard<std::mutex> lock(unknown.mutex);
  for (const auto& [code, result] : unknown.calls) {
    EXPECT_EQ(result, code == 3002 ? kErrorInvalidParameter : kResultNoOperation) << code;
  }
}

// Queued explicit calls of the storage block run their immediate forms: the job answers what the
// call made at once answers (here the missing sign-in), never "no such operation".
TEST_F(Client, QueuedStorageCallsRunTheirImmediateForms) {
  Ostrum& client = Initialized();
  struct Case {
    int32_t code;
    int32_t immediate;
  };
  std::vector<BaseJsonServiceResponse> list;
  const Case cases[] = {
      {1013, client.GetPellisApi().GetMatchers(0, list, 0, nullptr, nullptr)},
      {1012, client.GetPellisApi().DeleteMatcher(0, "m", 0, nullptr, nullptr)},
  };
  Completion completion;
  for (const Case& entry : cases) {
    auto* call = new AsyncRequestImpl(entry.code, &Completion::Record, &completion);
    call->params["accountType"] = 0;
    call->params["matcherName"] = "m";
    call->responseListOutput = &list;
    ServiceThreadPool::GetInstance()->AddAsyncRequest(call);
  }
  completion.WaitFor(std::size(cases));
  std::lock_guard<std::mutex> lock(completion.mutex);
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_NE(cases[i].immediate, kResultNoOperation) << cases[i].code;
    EXPECT_EQ(completion.calls[i], std::make_pair(cases[i].code, cases[i].immediate)) << cases[i].code;
  }
}

TEST_F(Client, JobCancelledBeforeItRunsCallsBackOnceWith606) {
  OnlineService::Get().SetConfigHold(0.5);
  Ostrum& client = *Ostrum::GetInstance();
  // The queued initialisation occupies the client's worker while the locator's jobs wait.
  Completion init;
  ASSERT_EQ(client.Initialize("client", 1, &Completion::Record, &init), 0);
  init.WaitFor(1);
  OnlineService::Get().SetConfigHold(0);
  OnlineService::Get().SetLocate("hold", "");
  Completion completion;
  std::string urls[3] = {"a", "b", "c"};
  // The first job waits on a held request; the two behind it are cancelled before they run.
  std::thread holder([&] {
    auto* request = new ServiceRequest;
    request->url = OnlineService::Get().TlsUrl("/svc/hold?s=2");
    client.GetTessary()->SendCompleteRequest(request);
  });
  while (client.GetTessary()->GetRequestsStarted() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  for (std::string& url : urls) client.GetServiceUrl("auth", &url, 1, &Completion::Record, &completion);
  client.GetTessaryApi().CancelAllRequests(1);
  holder.join();
  completion.WaitFor(3);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(completion.Count(), 3u) << "one callback per job";
  int cancelled = 0;
  for (const auto& [code, result] : completion.calls) cancelled += result == 606 ? 1 : 0;
  EXPECT_GE(cancelled, 2);
  EXPECT_EQ(urls[1], "b");
  EXPECT_EQ(urls[2], "c");
}

}  // namespace
}  // namespace ostrum::testing

namespace ostrum::testing {
namespace {

// The messaging service, asking to be located until it has a base URL.
class UnlocatedService : public Kesslin {
 public:
  UnlocatedService() : Kesslin("", "client") {}
  bool IsRelocationNeeded() override { return GetServerUrl().empty(); }
};

TEST_F(Client, StaleServiceIsLocatedAgainByTheThread) {
  Ostrum& client = Initialized();
  OnlineService::Get().SetLocate("message", "msg.example/v2");
  // The answer takes several ticks of the client's thread.
  OnlineService::Get().SetConfigHold(0.6);
  auto* service = new UnlocatedService;
  const int before = OnlineService::Get().Count();
  {
    zkwebtools::MutexLock lock(client.GetIndexLock(2));
    client.SetService(2, service);
  }
  while (service->GetServerUrl().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(service->GetServerUrl(), "msg.example/v2");
  EXPECT_EQ(client.GetServiceUrlSlot(2), "msg.example/v2");
  // Every tick saw the service stale until the answer came; only one locate was queued (a
  // second one would have arrived by now).
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  OnlineService::Get().SetConfigHold(0);
  EXPECT_EQ(OnlineService::Get().Count() - before, 1);
  zkwebtools::JsonReader last = OnlineService::Get().Last();
  EXPECT_EQ(last["query"].GetValue().asString(), "service=message");
}

}  // namespace
}  // namespace ostrum::testing

namespace ostrum::testing {
namespace {

TEST(ClientSingleton, FirstCallsOnTwoThreadsShareOneLibraryAndOneClient) {
  zkwebtools::ZkWebTools* libraries[2] = {};
  Ostrum* clients[2] = {};
  std::thread a([&] {
    libraries[0] = &Ostrum::GetZkWebTools();
    clients[0] = Ostrum::GetInstance();
  });
  std::thread b([&] {
    libraries[1] = &Ostrum::GetZkWebTools();
    clients[1] = Ostrum::GetInstance();
  });
  a.join();
  b.join();
  EXPECT_EQ(libraries[0], libraries[1]);
  EXPECT_EQ(clients[0], clients[1]);
  EXPECT_EQ(libraries[0]->IsInitialized(), 1);
  EXPECT_EQ(Ostrum::Shutdown(), 1);
  EXPECT_EQ(Ostrum::Shutdown(), 0);
}

}  // namespace
}  // namespace ostrum::testing
