/*
 * Checks the global device id from the bottom up: device identifiers as text, the endpoint rule,
 * the queries sent to the service, the client's API object, and the manager that fetches an id by
 * itself and retries. A scripted identifier source and a loopback service supply the inputs, the
 * latter giving its scripted answers one after another. Most client tests stop the client's own
 * thread and call Update themselves on a clock they set, because exchanges and retry pauses
 * advance only through Update. The manager's first attempt uses up an answer too, so tests that
 * script answers for their own calls let it finish first.
 */
#include <gtest/gtest.h>

#include <sys/utsname.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "libs/ostrum/source/device_identifiers.h"
#include "libs/ostrum/source/ostrum_log.h"
#include "libs/zkwebtools/result.h"
#include "libs/ostrum/source/global_device_id.h"
#include "libs/ostrum/source/ostrum.h"
#include "libs/ostrum/source/tests/identity_fixture.h"
#include "libs/ostrum/source/tests/online_service.h"
#include "libs/ostrum/source/tests/watchdog.h"

namespace ostrum::testing {
namespace {

// The platform's answers as a test chooses them.
class ScriptedIdentifiers : public DeviceIdentifierSource {
 public:
  std::string SystemVersion() override { return version; }
  std::vector<uint8_t> HardwareAddress() override { return address; }
  std::string VendorIdentifier() override { return vendor; }
  bool AdvertisingTrackingEnabled() override { return tracking; }
  std::string AdvertisingIdentifier() override { return advertising; }

  // Public and read anew by the overrides at each call, so a test can change an answer between two
  // checks.
  std::string version = "6.1.0-test";
  // The bytes 0x02 and 0x00 show that each byte is written with two digits, and 0xFF that the
  // letters are capitals.
  std::vector<uint8_t> address = {0x0A, 0x1B, 0x02, 0xFF, 0x00, 0x10};
  std::string vendor;
  bool tracking = false;
  std::string advertising = "12345678-90AB-CDEF-1234-567890ABCDEF";
};

class DeviceIdentifierTexts : public ::testing::Test {
 protected:
  // The layer keeps a pointer to this fixture's member, so TearDown must take it back before the
  // fixture is destroyed.
  void SetUp() override { SetDeviceIdentifierSource(&source); }
  void TearDown() override { SetDeviceIdentifierSource(nullptr); }
  ScriptedIdentifiers source;
};

TEST_F(DeviceIdentifierTexts, EachIdentifierAsText) {
  EXPECT_EQ(GetMacAddress(), "0A:1B:02:FF:00:10") << "a byte below 16 keeps its zero";
  // The source does have an advertising identifier at this point; with tracking off it must not be
  // handed out.
  EXPECT_EQ(GetAdvertisingIdentifier(), kZeroAdvertisingIdentifier) << "tracking off";
  source.tracking = true;
  EXPECT_EQ(GetAdvertisingIdentifier(), source.advertising);
  source.advertising.clear();
  EXPECT_EQ(GetAdvertisingIdentifier(), kZeroAdvertisingIdentifier) << "none to read";
  source.address.clear();
  EXPECT_EQ(GetMacAddress(), "") << "no interface";
  const uint8_t five[] = {1, 2, 3, 4, 5};
  EXPECT_EQ(FormatHardwareAddress(five, sizeof five), "") << "fewer than six bytes in the buffer";
  EXPECT_EQ(FormatHardwareAddress(nullptr, 6), "");
}

TEST_F(DeviceIdentifierTexts, FillKeepsWhatItDoesNotFill) {
  DeviceIdentifiers record;
  record.gdid = "recorded";
  record.imei = "kept";
  // A stale value, there to be replaced by the source's address, while gdid and imei, which the
  // source does not supply, must survive the fill.
  record.mac = "old";
  source.vendor = "VENDOR-UUID";
  FillDeviceIdentifiers(record);
  EXPECT_EQ(record.device_type, "ios");
  EXPECT_EQ(record.device_version, "6.1.0-test");
  EXPECT_EQ(record.idfa, kZeroAdvertisingIdentifier);
  EXPECT_EQ(record.idfv, "VENDOR-UUID");
  EXPECT_EQ(record.mac, "0A:1B:02:FF:00:10");
  EXPECT_EQ(record.gdid, "recorded");
  EXPECT_EQ(record.imei, "kept");
  EXPECT_EQ(record.phid, "");
}

// No scripted source is set here, so the answers come from the platform the test runs on. Whether
// that has a hardware address is unknown, hence the two accepted outcomes below.
TEST(DeviceIdentifierPlatform, TheKernelReleaseNoVendorAndTrackingOff) {
  utsname names{};
  ASSERT_EQ(uname(&names), 0);
  EXPECT_EQ(GetSystemVersion(), names.release);
  EXPECT_EQ(GetVendorIdentifier(), "");
  EXPECT_EQ(IsAdvertisingTrackingEnabled(), 0);
  EXPECT_EQ(GetAdvertisingIdentifier(), kZeroAdvertisingIdentifier);
  const std::string mac = GetMacAddress();
  // Six bytes of two digits and five colons make 17 characters.
  EXPECT_TRUE(mac.empty() || mac.size() == 17) << mac;
}

TEST(GlobalIdEndpoint, OnlyHttpsHostsAreUsed) {
  const std::pair<std::string, std::string> cases[] = {
      {"127.0.0.1:5000/gdid", "https://127.0.0.1:5000/gdid"},
      {"https://gdid.example/v1", "https://gdid.example/v1"},
      {"http://gdid.example", ""},
      {"ftp://gdid.example", ""},
      {"https://user@gdid.example", ""},
      {"gdid.example/a b", ""},
      {"", ""},
  };
  for (const auto& [located, endpoint] : cases) EXPECT_EQ(MakeGlobalIdEndpoint(located), endpoint) << located;
}

// The global device id layer against the loopback service, pumped as the client's thread would.
TEST(GlobalIdRequests, QueriesPathsAndHeadersAsTheServiceGetsThem) {
  ASSERT_TRUE(OnlineService::Get().IsRunning());
  GlobalDeviceID service(OnlineService::Get().TlsUrl("/gdid"), "client id");
  // The calls below give no callback and wait for their answer, which arrives only while something
  // runs the service's Update; the pump does that for the length of the test.
  UpdatePump pump(service);
  GlobalIdTexts texts;
  texts.source_version = "1.1.2";
  texts.device_type = "ios";
  texts.device_version = "6.1";
  texts.mac = "0A:1B:02:FF:00:10";
  std::string body;
  ASSERT_EQ(service.AssignGlobalId(texts, body, nullptr, {{"X-ZK-mimetype", "json"}}), 0);
  EXPECT_EQ(body, "{\"gdid\":\"GDID-TEST-1\"}");
  zkwebtools::JsonReader last = OnlineService::Get().Last();
  EXPECT_EQ(last["method"].GetValue().asString(), "GET");
  EXPECT_EQ(last["path"].GetValue().asString(), "/gdid/assign_global_id");
  // Texts left empty do not appear in the query, and values are percent-encoded: the space in the
  // client id becomes %20 and a colon %3A.
  EXPECT_EQ(last["query"].GetValue().asString(),
            "cid=client%20id&source=Ostrum_1.1.2&device_type=ios&device_version=6.1&mac=0A%3A1B%3A02%3AFF%3A00%3A10");
  bool header = false;
  const Json::Value headers = last["headers"].GetValue();
  for (const Json::Value& pair : headers) {
    header = header || (pair[0].asString() == "X-ZK-mimetype" && pair[1].asString() == "json");
  }
  EXPECT_TRUE(header) << headers.toStyledString();

  // Texts from the first call stay set, so the queries show what each operation picks and in which
  // order. The update puts global_device_id ahead of the device texts; the lookup further down
  // puts it after them and leaves mac and macw32 out although both are set.
  texts.global_device_id = "G1";
  texts.macw32 = "W32";
  ASSERT_EQ(service.UpdateDeviceId(texts, body, nullptr), 0);
  last = OnlineService::Get().Last();
  EXPECT_EQ(last["path"].GetValue().asString(), "/gdid/update_device_id");
  EXPECT_EQ(last["query"].GetValue().asString(),
            "cid=client%20id&source=Ostrum_1.1.2&global_device_id=G1&device_type=ios&device_version=6.1"
            "&mac=0A%3A1B%3A02%3AFF%3A00%3A10&macw32=W32");
  texts.device_id_type = kDeviceIdKindHdidfv;
  ASSERT_EQ(service.GetDeviceId(texts, body, nullptr), 0);
  last = OnlineService::Get().Last();
  EXPECT_EQ(last["query"].GetValue().asString(),
            "cid=client%20id&source=Ostrum_1.1.2&device_type=ios&device_version=6.1&global_device_id=G1"
            "&device_id_type=HDIDFV");
  // An empty client id leaves the query starting with "&source=".
  GlobalDeviceID anonymous(OnlineService::Get().TlsUrl("/gdid"), "");
  EXPECT_EQ(anonymous.MakeQuery(kOperationGetGlobalId, texts).rfind("&source=Ostrum_1.1.2&device_type=ios", 0), 0u);
}

// The client with the loopback services naming the global device id service.
class GlobalIdClient : public IdentityStores {
 protected:
  // The variables and the document have to be in place before a test initialises the client,
  // because the client finds its services through them.
  void SetUp() override {
    IdentityStores::SetUp();
    ASSERT_TRUE(OnlineService::Get().IsRunning());
    SetDeviceIdentifierSource(&identifiers);
    setenv(kConfigHostVariable, "127.0.0.1", 1);
    setenv(kConfigPortVariable, std::to_string(OnlineService::Get().TlsPort()).c_str(), 1);
    OnlineService::Get().SetConfigHold(0);
    OnlineService::Get().SetGlobalIdAnswers("[]");
    SetDocument(OnlineService::Get().TlsUrl("/gdid"));
  }
  // The client goes down first, while the source and the stores it reads still exist. The source
  // is a member of this fixture, so the global pointer to it is cleared before the fixture is
  // destroyed.
  void TearDown() override {
    if (Ostrum* client = Ostrum::GetInstance()) client->m_usageCount = 0;
    Ostrum::Shutdown();
    OnlineService::Get().SetGlobalIdAnswers("[]");
    SetDeviceIdentifierSource(nullptr);
    unsetenv(kConfigHostVariable);
    unsetenv(kConfigPortVariable);
    IdentityStores::TearDown();
  }
  // An empty argument leaves the "gdid" member out of the document instead of sending it empty.
  // The text is joined without escaping, so an address must not contain a quote.
  static void SetDocument(const std::string& gdid) {
    std::string document = "{\"tessary\":\"" + OnlineService::Get().TlsUrl("") + "\"";
    if (!gdid.empty()) document += ",\"gdid\":\"" + gdid + "\"";
    OnlineService::Get().SetConfig(document + "}");
  }
  // Initialised, with the client's thread stopped: the test runs the client's Update itself, on
  // a clock of its own.
  Ostrum& Driven() {
    Ostrum& client = *Ostrum::GetInstance();
    // Set before Initialize, so that the manager never measures a pause with the real time. Once
    // StopThread has returned, nothing but the test calls Update.
    client.GetGlobalDeviceIdManager().SetClock([this] { return nowMs.load(); });
    EXPECT_EQ(client.Initialize("client", nullptr, 0, nullptr, nullptr), 0);
    client.StopThread();
    return client;
  }
  // Tests the condition before the first Update, so nothing is run if it already holds. There is
  // no time limit in here; a test that wants one puts a Watchdog around it.
  template <typename Done>
  static void UpdateUntil(Ostrum& client, Done done) {
    while (!done()) {
      client.Update();
      std::this_thread::yield();
    }
  }
  // Enough for AssignGlobalId. GetDeviceId also wants a device id type, which the test of missing
  // texts relies on.
  static OstrumRequest AssignRequest() {
    OstrumRequest request;
    request[gdid::kSourceVersion] = "1.1.2";
    request[gdid::kDeviceType] = "ios";
    request[gdid::kDeviceVersion] = "6.1";
    request[gdid::kMac] = "0A:1B:02:FF:00:10";
    return request;
  }

  ScriptedIdentifiers identifiers;
  // Atomic because the clock can be read by the client's thread until Driven stops it. It starts
  // at 1000 ms and moves only when a test adds to it.
  std::atomic<uint64_t> nowMs{1000};
};

TEST_F(GlobalIdClient, AnswersOfTheAssignment) {
  // The manager's request has to be over before answers are scripted, or it could take the one
  // meant for the first row.
  Ostrum& client = Driven();
  // The manager's own attempt is answered first (default success).
  UpdateUntil(client, [&] { return client.GetGlobalDeviceIdManager().GetState() == GlobalDeviceIDManager::kFinished; });
  // An answer is JSON whose body is itself JSON held as text, hence the escaped quotes. Of an
  // array the first element counts, so B2 is reported and C3 ignored. An HTTP error becomes the
  // result as it stands, and its body is not searched: the 500 row holds the id X but reports an
  // empty text.
  struct Case {
    std::string answer;
    int32_t result;
    std::string text;
  } cases[] = {
      {R"({"body":"{\"gdid\":\"A1\"}"})", 0, "A1"},
      {R"({"body":"[{\"gdid\":\"B2\"},{\"gdid\":\"C3\"}]"})", 0, "B2"},
      {R"({"body":"[]"})", kErrorNoItem, ""},
      {R"({"body":"null"})", kErrorNoItem, ""},
      {R"({"body":"{\"gdid\":5}"})", OstrumRequest::kWrongResultKind, ""},
      {R"({"body":"[5]"})", OstrumRequest::kWrongResultKind, ""},
      {R"({"body":"not json"})", -12, ""},
      {R"({"status":404,"body":"gone"})", 404, ""},
      {R"({"status":500,"body":"{\"gdid\":\"X\"}"})", 500, ""},
  };
  // AssignGlobalId without a callback blocks its caller until the exchange is over, and the
  // exchange needs Update. The client's own thread is stopped, so a second thread has to run it.
  std::atomic<bool> stopPump{false};
  std::thread pump([&] {
    while (!stopPump.load()) {
      client.Update();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  for (const Case& c : cases) {
    OnlineService::Get().SetGlobalIdAnswers("[" + c.answer + "]");
    OstrumRequest request = AssignRequest();
    EXPECT_EQ(client.GetGlobalDeviceIdApi().AssignGlobalId(request), c.result) << c.answer;
    EXPECT_EQ(request.GetResponseCode(), c.result) << c.answer;
    // A failed call leaves an empty text as its response, and reading that still returns 0.
    // Starting from "unset" proves that GetResponse really wrote the empty text.
    std::string text = "unset";
    EXPECT_EQ(request.GetResponse(text), 0);
    EXPECT_EQ(text, c.text) << c.answer;
  }
  // A closed connection passes the library's code through.
  OnlineService::Get().SetGlobalIdAnswers(R"([{"close":true}])");
  OstrumRequest closed = AssignRequest();
  // The exact code belongs to the library, so only its sign is checked; HTTP statuses are
  // positive.
  EXPECT_LT(client.GetGlobalDeviceIdApi().AssignGlobalId(closed), 0);

  // The other two hand the body back unparsed.
  OnlineService::Get().SetGlobalIdAnswers(R"([{"body":"raw answer"}])");
  OstrumRequest update = AssignRequest();
  update[gdid::kGlobalDeviceId] = "G1";
  EXPECT_EQ(client.GetGlobalDeviceIdApi().UpdateDeviceId(update), 0);
  std::string body;
  update.GetResponse(body);
  EXPECT_EQ(body, "raw answer");

  // A missing mandatory text fails before anything is sent; so does a number.
  const int before = OnlineService::Get().GlobalIdCount();
  OstrumRequest lookup = AssignRequest();
  lookup[gdid::kGlobalDeviceId] = "G1";
  // Refused because the device id type is missing.
  EXPECT_EQ(client.GetGlobalDeviceIdApi().GetDeviceId(lookup), -22);
  OstrumRequest numbered = AssignRequest();
  // A number where a text is expected counts as an invalid parameter and is not converted.
  numbered[gdid::kIdfv] = 5;
  EXPECT_EQ(client.GetGlobalDeviceIdApi().GetGlobalId(numbered), -22);
  EXPECT_EQ(OnlineService::Get().GlobalIdCount(), before);

  // Nesting far past the reader's bound, answered to a queued call: -12 on the worker.
  OnlineService::Get().SetGlobalIdAnswers("[{\"body\":\"" + std::string(100000, '[') + "\"}]");
  // The 1 stands for "no result yet", a value that neither success nor the expected error takes.
  std::atomic<int32_t> queuedResult{1};
  OstrumRequest queued = AssignRequest();
  queued.SetRequestCallback([](OstrumRequest done) {
    // Gets the finished request and finds the test's variable through the user data. It runs on
    // another thread than the waiting test, so the result is passed through an atomic.
    static_cast<std::atomic<int32_t>*>(done.GetUserData())->store(done.GetResponseCode());
  }, &queuedResult);
  // Queuing succeeds; the unreadable answer shows only in the callback's response code.
  EXPECT_EQ(client.GetGlobalDeviceIdApi().AssignGlobalId(queued), 0);
  {
    Watchdog watchdog("queued deep answer");
    while (queuedResult.load() == 1) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(queuedResult.load(), -12);
  // The pump may end only now, since the queued call needed it too. It must be joined before the
  // locals it captured by reference go out of scope.
  stopPump.store(true);
  pump.join();
}

TEST_F(GlobalIdClient, WithoutAnHttpsEndpointThereIsNoLayer) {
  // No "gdid" in the document: -3 at initialisation, -303 for every call, queued ones on the worker.
  SetDocument("");
  Ostrum& client = Driven();
  EXPECT_EQ(client.GetGlobalDeviceIdApi().GetService(), nullptr);
  EXPECT_EQ(client.GetGlobalDeviceIdApi().Initialize("client"), kErrorNotFound);
  OstrumRequest now = AssignRequest();
  EXPECT_EQ(client.GetGlobalDeviceIdApi().AssignGlobalId(now), kErrorNotLocated);
  std::atomic<int32_t> queuedResult{1};
  OstrumRequest queued = AssignRequest();
  queued.SetRequestCallback([](OstrumRequest done) {
    static_cast<std::atomic<int32_t>*>(done.GetUserData())->store(done.GetResponseCode());
  }, &queuedResult);
  // Even without a layer a queued call is accepted and gets its operation code; the caller learns
  // of the failure through the callback alone.
  EXPECT_EQ(client.GetGlobalDeviceIdApi().AssignGlobalId(queued), 0);
  EXPECT_EQ(queued.GetOperationCode(), kOperationAssignGlobalId);
  // No call blocks in this test, so the test's own thread can run Update and needs no pump.
  UpdateUntil(client, [&] { return queuedResult.load() != 1; });
  EXPECT_EQ(queuedResult.load(), kErrorNotLocated);
  // The manager's attempt ends the same way: finished without an id.
  UpdateUntil(client, [&] { return client.GetGlobalDeviceIdManager().GetState() == GlobalDeviceIDManager::kFinished; });
  // On failure the output text must be left as it was.
  std::string id = "unchanged";
  EXPECT_EQ(client.GetGlobalDeviceIdentifier(id), kErrorNoGlobalId);
  EXPECT_EQ(id, "unchanged");

  // A plain-HTTP endpoint is refused alike.
  SetDocument("http://127.0.0.1:1/gdid");
  // The endpoint is read when the client initialises, so the new document takes a new client. The
  // old reference is dead after Shutdown, which is why the rest uses another one.
  client.m_usageCount = 0;
  Ostrum::Shutdown();
  Ostrum& again = *Ostrum::GetInstance();
  ASSERT_EQ(again.Initialize("client", nullptr, 0, nullptr, nullptr), 0);
  EXPECT_EQ(again.GetGlobalDeviceIdApi().GetService(), nullptr);
  EXPECT_EQ(again.GetGlobalDeviceIdApi().Initialize("client"), kErrorNotFound);
}

TEST_F(GlobalIdClient, NotInitialisedGives21) {
  OstrumRequest request = AssignRequest();
  EXPECT_EQ(Ostrum::GetInstance()->GetGlobalDeviceIdApi().AssignGlobalId(request), kErrorNotInitialized);
  EXPECT_EQ(request.GetResponseCode(), OstrumRequest::kNoResultYet) << "left untouched";
}

// The manager through the real client and service: the service's answers choose the pauses.
TEST_F(GlobalIdClient, RetryPausesFollowTheAnswers) {
  // The script in order: answers 1 to 3 are errors, 4 is a closed connection, 5 to 59 are errors
  // again (55 of them) and 60 brings the id. That adds up to the 60 requests counted at the end.
  std::string answers = R"({"status":500},{"status":500},{"status":500},{"close":true})";
  for (int i = 4; i <= 58; ++i) answers += R"(,{"status":500})";
  answers += R"(,{"body":"{\"gdid\":\"GDID-42\"}"})";
  OnlineService::Get().SetGlobalIdAnswers("[" + answers + "]");
  const int before = OnlineService::Get().GlobalIdCount();
  Ostrum& client = Driven();
  GlobalDeviceIDManager& manager = client.GetGlobalDeviceIdManager();
  Watchdog watchdog("retry pauses");
  // After the n-th answer the manager pauses; the clock then runs the pause out.
  auto pauseAfter = [&](int answered) {
    UpdateUntil(client, [&] {
      // Both conditions are needed. The service counts a request before the manager has seen the
      // answer, and the manager still shows the previous pause until the next Update.
      return OnlineService::Get().GlobalIdCount() - before == answered &&
             manager.GetState() == GlobalDeviceIDManager::kPausing;
    });
    const float pause = manager.GetPause();
    // For a pause of 15 s the clock moves 14999 ms and the manager must still be pausing; the
    // further 1000 ms then carry it past the end, so the next Update can send again.
    nowMs += static_cast<uint64_t>(pause * 1000.0f) - 1;
    client.Update();
    EXPECT_EQ(manager.GetState(), GlobalDeviceIDManager::kPausing) << "a millisecond left";
    nowMs += 1000;
    return pause;
  };
  EXPECT_FLOAT_EQ(pauseAfter(1), 15.0f);
  EXPECT_FLOAT_EQ(pauseAfter(2), 20.0f);
  EXPECT_FLOAT_EQ(pauseAfter(3), 25.0f);
  EXPECT_FLOAT_EQ(pauseAfter(4), 120.0f) << "a failed connection";
  // The backoff is the length of the next ordinary pause: after 15, 20 and 25 it stands at 30. A
  // failed connection has its fixed pause of 120 and does not move it, so answer 5 continues with
  // 30.
  EXPECT_FLOAT_EQ(manager.GetBackoff(), 30.0f) << "unchanged by it";
  std::string id;
  EXPECT_EQ(client.GetGlobalDeviceIdentifier(id), kErrorNoGlobalId);
  for (int answered = 5; answered <= 59; ++answered) {
    const float pause = pauseAfter(answered);
    // Answer 5 gives 30, answer 6 gives 35, and answer 59 gives 30 + 5 * 54 = 300.
    EXPECT_FLOAT_EQ(pause, std::min(30.0f + 5.0f * static_cast<float>(answered - 5), 300.0f)) << answered;
  }
  // Without the limit the backoff would now stand at 305.
  EXPECT_FLOAT_EQ(manager.GetBackoff(), 300.0f);
  UpdateUntil(client, [&] { return manager.GetState() == GlobalDeviceIDManager::kFinished; });
  EXPECT_EQ(client.GetGlobalDeviceIdentifier(id), 0);
  EXPECT_EQ(id, "GDID-42");
  DeviceIdentifiers record;
  EXPECT_EQ(manager.GetDeviceIdentifiers(record), 0);
  EXPECT_EQ(record.mac, "0A:1B:02:FF:00:10");
  EXPECT_EQ(OnlineService::Get().GlobalIdCount() - before, 60);
}

TEST_F(GlobalIdClient, AClientErrorEndsTheAttempts) {
  OnlineService::Get().SetGlobalIdAnswers(R"([{"status":404}])");
  const int before = OnlineService::Get().GlobalIdCount();
  Ostrum& client = Driven();
  GlobalDeviceIDManager& manager = client.GetGlobalDeviceIdManager();
  UpdateUntil(client, [&] { return manager.GetState() == GlobalDeviceIDManager::kFinished; });
  // Moves the clock by 1000 s, far beyond the longest pause of 300 s, so a retry still planned
  // would be sent by the Updates that follow.
  nowMs += 1000000;
  for (int i = 0; i < 20; ++i) client.Update();
  EXPECT_EQ(OnlineService::Get().GlobalIdCount() - before, 1);
  std::string id;
  EXPECT_EQ(client.GetGlobalDeviceIdentifier(id), kErrorNoGlobalId);
}

TEST_F(GlobalIdClient, GlobalDeviceIdThreadsStopWhileQueuedReturnsWithoutTheClientThread) {
  Ostrum& client = Driven();
  GlobalDeviceIDManager& manager = client.GetGlobalDeviceIdManager();
  // The manager's state moves to waiting in the Update that queues the request; the pool would
  // start it only at the next one.
  while (manager.GetState() != GlobalDeviceIDManager::kWaiting && manager.GetState() != GlobalDeviceIDManager::kFinished) {
    client.Update();
  }
  ASSERT_EQ(manager.GetState(), GlobalDeviceIDManager::kWaiting);
  // Long enough that the limit cannot be what ends Stop.
  manager.SetStopLimitMs(20000);
  {
    Watchdog watchdog("stop while queued");
    // Nobody else calls Update here, so Stop has to bring the queued request to its end itself.
    // The state tells the outcomes apart: kAnswered means the request completed, kFinished that
    // Stop gave up on it.
    manager.Stop();
  }
  EXPECT_FALSE(manager.IsInFlight());
  EXPECT_EQ(manager.GetState(), GlobalDeviceIDManager::kAnswered) << "completed, not given up";
  // The answer is taken in by the next Update and not by Stop.
  client.Update();
  EXPECT_EQ(manager.GetState(), GlobalDeviceIDManager::kFinished);
  DeviceIdentifiers record;
  EXPECT_EQ(manager.GetDeviceIdentifiers(record), kErrorNoIdentifiers);
}

TEST_F(GlobalIdClient, StopGivesUpAfterItsLimit) {
  Ostrum& client = Driven();
  GlobalDeviceIDManager& manager = client.GetGlobalDeviceIdManager();
  // A request that is running: its completion needs the client's Update, which nobody runs.
  OnlineService::Get().SetGlobalIdAnswers(R"([{"delay":2}])");
  // Waiting until the service has counted the request makes sure that it is running and not merely
  // queued, which is the case of the test before.
  const int before = OnlineService::Get().GlobalIdCount();
  UpdateUntil(client, [&] { return OnlineService::Get().GlobalIdCount() > before; });
  manager.SetStopLimitMs(50);
  manager.Stop();
  EXPECT_EQ(manager.GetState(), GlobalDeviceIDManager::kFinished);
  DeviceIdentifiers record;
  EXPECT_EQ(manager.GetDeviceIdentifiers(record), kErrorNoIdentifiers);
}

// Every log on, a whole session: initialisation, the id assigned, a failing call. Neither output
// stream holds the hardware address, the device password or the anonymous user name.
TEST_F(GlobalIdClient, NothingSecretReachesTheOutput) {
  // A writable array, because mkstemp puts the real name in place of the X characters.
  char path[] = "/tmp/ostrum_output_XXXXXX";
  const int capture = mkstemp(path);
  ASSERT_GE(capture, 0);
  // Text buffered so far belongs to the real output and has to leave the buffers before the
  // descriptors are switched.
  std::fflush(stdout);
  std::fflush(stderr);
  const int savedOut = dup(1);
  const int savedErr = dup(2);
  // Replacing descriptors 1 and 2 catches whatever writes to them, also code that bypasses the C
  // streams.
  dup2(capture, 1);
  dup2(capture, 2);
  Ostrum::GetInstance();  // the client starts its log at level 0
  SetLogLevel(5);
  zkwebtools::SetLogLevel(5);
  std::string password;
  std::string user;
  {
    Ostrum& client = Driven();
    UpdateUntil(client, [&] { return client.GetGlobalDeviceIdManager().GetState() == GlobalDeviceIDManager::kFinished; });
    // Fetched while the client is up, because the search takes place after it has shut down.
    client.GetCredentialDetails(19, 1, password);
    client.GetCredentialDetails(19, 0, user);
    // The error answer contains the hardware address, so logging the body of a failed exchange
    // would be noticed as well.
    OnlineService::Get().SetGlobalIdAnswers(R"([{"status":500,"body":"0A:1B:02:FF:00:10"}])");
    std::atomic<bool> answered{false};
    std::thread pump([&] {
      while (!answered.load()) {
        client.Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    OstrumRequest request = AssignRequest();
    EXPECT_EQ(client.GetGlobalDeviceIdApi().AssignGlobalId(request), 500);
    answered.store(true);
    pump.join();
    client.m_usageCount = 0;
    Ostrum::Shutdown();
  }
  // Flushed while the descriptors still point at the capture file; otherwise the last lines would
  // go to the real output and miss the search.
  std::fflush(stdout);
  std::fflush(stderr);
  SetLogLevel(0);
  zkwebtools::SetLogLevel(0);
  dup2(savedOut, 1);
  dup2(savedErr, 2);
  close(savedOut);
  close(savedErr);
  close(capture);
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  unlink(path);
  const std::string output = text.str();
  EXPECT_FALSE(output.empty()) << "the logs wrote something";
  // An empty text is found in any output, so the search means something only for a password that
  // was really read.
  ASSERT_FALSE(password.empty());
  // The address is also looked for in the percent-encoded form it has in a query, by its first two
  // bytes.
  for (const std::string& secret : {std::string("0A:1B:02:FF:00:10"), std::string("0A%3A1B"), password, user}) {
    EXPECT_EQ(output.find(secret), std::string::npos) << secret << " in:\n" << output;
  }
}

// A caller waits in an exchange while the API object shuts down: the layer stays alive until the
// caller is done (ASan), and the caller gets 606.
TEST_F(GlobalIdClient, GlobalDeviceIdThreadsShutdownWhileACallerWaits) {
  Ostrum& client = Driven();
  UpdateUntil(client, [&] { return client.GetGlobalDeviceIdManager().GetState() == GlobalDeviceIDManager::kFinished; });
  OnlineService::Get().SetGlobalIdAnswers(R"([{"delay":3}])");
  const int before = OnlineService::Get().GlobalIdCount();
  std::atomic<bool> stopPump{false};
  std::thread pump([&] {
    while (!stopPump.load()) {
      // Updates the API object alone and keeps on during Shutdown, so Update and Shutdown overlap
      // on two threads.
      client.GetGlobalDeviceIdApi().Update();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  std::atomic<int32_t> result{1};
  std::thread caller([&] {
    OstrumRequest request = AssignRequest();
    result.store(client.GetGlobalDeviceIdApi().AssignGlobalId(request));
  });
  while (OnlineService::Get().GlobalIdCount() == before) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  {
    // The delayed answer is still outstanding when Shutdown starts, since the service has already
    // counted the request. The join is under the watchdog too, so a caller that is never released
    // ends the test as surely as a hanging Shutdown.
    Watchdog watchdog("shutdown while a caller waits");
    client.GetGlobalDeviceIdApi().Shutdown();
    caller.join();
  }
  stopPump.store(true);
  pump.join();
  EXPECT_EQ(result.load(), 606);
  EXPECT_EQ(client.GetGlobalDeviceIdApi().GetService(), nullptr);
}

}  // namespace
}  // namespace ostrum::testing
