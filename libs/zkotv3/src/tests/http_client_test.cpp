#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "libs/zkotv3/src/event_list.h"
#include "libs/zkotv3/src/http_client.h"
#include "libs/zkotv3/src/library_events.h"
#include "libs/zkotv3/src/messages.h"
#include "libs/zkotv3/src/tests/manager_test_support.h"
#include "libs/zkotv3/src/tests/tracking_server_support.h"
#include "libs/zkotv3/src/utils.h"

namespace zkotv3 {
namespace {

using testing::ManagerRig;
using testing::ReadEvents;
using testing::TestFolder;
using testing::TrackingServer;
using testing::WaitFor;

constexpr char kToken[] = "tok-secret-5e1f";

// A manager resumed on the folder, with a package of three events and the client's endpoint.
struct PosterRig {
  explicit PosterRig(const TestFolder& folder, bool logSwitch = false) : folder_(folder) {
    folder.Write("QADEBUG.txt", logSwitch ? R"({"ZKOT": {"LOG": 1}})" : R"({"ZKOT": {}})");
    rig = std::make_unique<ManagerRig>(folder);
    rig->Launch();
    rig->manager->OnResume();
    rig->Settle();
    package = std::make_unique<EventList>(PackageIdentifiers::Defaults(86042, "1.0.2a"));
    for (int i = 0; i < 3; ++i) {
      EventPtr event = NewEvent();
      event->SetType(702);
      uuids.push_back(event->GetUUID());
      package->AddEvent(event);
    }
    std::vector<uint8_t> bytes;
    package->SerializeEvents(bytes);
    eventsText.assign(bytes.begin(), bytes.end());
  }
  ~PosterRig() {
    client.reset();
    rig.reset();
    folder_.Write("QADEBUG.txt", R"({"ZKOT": {}})");
    ManagerRig off(folder_);  // the QA switches are process-wide: back off for the next test
  }

  AsyncHTTPClientPtr MakeClient(const std::string& scheme, uint16_t port, const std::string& host = "127.0.0.1",
                                std::shared_ptr<boost::asio::ssl::context> tls = nullptr) {
    TrackingEndpoint endpoint;
    endpoint.scheme = scheme;
    endpoint.host = host;
    endpoint.port = port;
    client = std::make_shared<AsyncHTTPClient>(*rig->manager, rig->manager->GetDataFolder(), endpoint, tls, limits);
    return client;
  }
  bool Post() {
    std::vector<uint8_t> bytes;
    package->Serialize(bytes, client->IsSecure() ? kToken : "");
    return client->Post(eventsText, std::string(bytes.begin(), bytes.end()), package->GetUUID(), "1.0.2a");
  }
  // Waits until the client has left its busy states.
  bool Finish() {
    const bool done = WaitFor(
        [this] {
          const int32_t state = client->GetState();
          return state != 2 && state != 4 && state != 6 && state != 8 && state != 12 && state != 15;
        },
        30);
    rig->Settle();
    return done;
  }
  std::vector<EventPtr> Stored() const {
    std::vector<EventPtr> all;
    for (const char* name : {"Priority.bin", "Stream.bin", "Batched.bin"}) {
      for (const EventPtr& event : ReadEvents(rig->Data(name))) all.push_back(event);
    }
    return all;
  }
  // How many of the package's events are back in the queue files.
  size_t HandedBack() const {
    size_t count = 0;
    for (const EventPtr& event : Stored()) {
      count += std::count(uuids.begin(), uuids.end(), event->GetUUID());
    }
    return count;
  }
  std::set<int> ErrorCodes() const {
    std::set<int> codes;
    for (const EventPtr& event : Stored()) {
      if (event->GetType() != event_types::kError) continue;
      const JsonValue& data = event->GetRoot()["data"];
      const auto code = data.FindMember(keys::kErrorTrackerId);
      if (!IsMemberEnd(code, data) && code->value.IsInt()) codes.insert(code->value.GetInt());
    }
    return codes;
  }
  bool BackupPresent() const { return std::filesystem::exists(client->GetBackupPath()); }
  bool TokenOnDisk() const {
    return !testing::RunCommand("grep -rl '" + std::string(kToken) + "' '" + folder_.Path() + "' 2>/dev/null")
                .empty();
  }

  const TestFolder& folder_;
  std::unique_ptr<ManagerRig> rig;
  std::unique_ptr<EventList> package;
  std::vector<std::string> uuids;
  std::string eventsText;
  PosterLimits limits;
  AsyncHTTPClientPtr client;
};

struct ScriptRow {
  const char* name;
  const char* script;
  int32_t state;
  bool handedBack;
  std::set<int> errors;
  bool blocked;
};

TEST(AsyncHTTPClientTest, ServerScriptsAndTheirOutcome) {
  const ScriptRow rows[] = {
      {"200 with the headers", R"([{"body": "200"}])", 200, false, {}, false},
      {"blanks around", R"([{"body": " 200\r\n"}])", 200, false, {}, false},
      {"first three digits", R"([{"body": "2000"}])", 200, false, {}, false},
      {"body in a later segment", R"([{"body": "200", "mode": "later"}])", 200, false, {}, false},
      {"status 503", R"([{"status": "HTTP/1.1 503 Busy"}])", 11, true, {1405}, false},
      {"not HTTP", R"([{"status": "FTP/1.0 200"}])", 10, true, {1404}, false},
      {"refused 408", R"([{"body": "408"}])", 14, false, {408}, false},
      {"letters", R"([{"body": "abc"}])", 14, true, {1407, 500}, true},
      {"no answer", R"([{"mode": "none"}])", 9, true, {1406}, false},
      {"trickle", R"([{"mode": "trickle"}])", 16, true, {1409}, false},
      {"1 MiB body", R"([{"mode": "big"}])", 16, true, {1409}, false},
  };
  for (const ScriptRow& row : rows) {
    SCOPED_TRACE(row.name);
    TestFolder folder;
    PosterRig poster(folder);
    // Only the step a row is about has a short limit: a loaded machine must not run out of any other.
    const std::string name = row.name;
    poster.limits.status = name == "no answer" ? 1 : 60;
    poster.limits.exchange = name == "trickle" ? 3 : 120;
    TrackingServer server(folder, "ets", row.script);
    poster.MakeClient("http", server.Port());
    ASSERT_TRUE(poster.Post());
    ASSERT_TRUE(poster.Finish());
    EXPECT_EQ(poster.client->GetState(), row.state);
    EXPECT_EQ(poster.HandedBack(), row.handedBack ? 3u : 0u);
    EXPECT_FALSE(poster.BackupPresent());
    std::set<int> codes = poster.ErrorCodes();
    EXPECT_EQ(codes, row.errors);
    EXPECT_EQ(poster.rig->manager->GetProcessor().IsSendingAllowed(), !row.blocked);
    const std::vector<std::string> log = server.LogLines();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("\"problems\": []"), std::string::npos) << log[0];
    EXPECT_NE(log[0].find("\"token\": false"), std::string::npos) << log[0];
    EXPECT_NE(log[0].find(poster.uuids[2]), std::string::npos) << log[0];
    EXPECT_FALSE(poster.TokenOnDisk());
  }
}

TEST(AsyncHTTPClientTest, EmptyBodyChangesNothing) {
  TestFolder folder;
  PosterRig poster(folder, true);
  testing::LogCapture log(folder);
  poster.MakeClient("http", 9);
  EXPECT_FALSE(poster.client->Post("", "", "u", "v"));
  EXPECT_EQ(poster.client->GetState(), AsyncHTTPClient::kIdle);
  const std::vector<std::string> lines = log.Take();
  EXPECT_NE(std::find(lines.begin(), lines.end(), msg::kNetworkEmptyData), lines.end());
}

TEST(AsyncHTTPClientTest, RefusalWithLogKeepsTheEventsWithoutTheToken) {
  TestFolder folder;
  PosterRig poster(folder, true);
  TrackingServer server(folder, "ets", R"([{"body": "408"}])");
  poster.MakeClient("http", server.Port());
  const std::string sha1 = Utils::Sha1Hex(poster.eventsText);
  ASSERT_TRUE(poster.Post());
  ASSERT_TRUE(poster.Finish());
  EXPECT_EQ(poster.client->GetState(), AsyncHTTPClient::kRefusal);
  std::string refused;
  for (const auto& entry : std::filesystem::directory_iterator(poster.rig->manager->GetDataFolder())) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("Refused_408_", 0) == 0) refused = entry.path().string();
  }
  ASSERT_FALSE(refused.empty());
  EXPECT_EQ(refused.substr(refused.size() - 44), sha1 + ".bin");
  EXPECT_EQ(Fs::ReadFile(refused), poster.eventsText);
  EXPECT_EQ(poster.HandedBack(), 0u);
}

struct VerdictRow {
  const char* verdict;
  bool handedBack;
  bool blocked;
  bool disabled;
  bool erased;
};

TEST(AsyncHTTPClientTest, VerdictTableActions) {
  const VerdictRow rows[] = {
      {"407", true, false, false, false},  {"409", false, false, false, false}, {"411", true, true, false, false},
      {"412", false, true, false, false},  {"414", false, false, false, false}, {"503", true, true, false, false},
      {"600", true, false, false, false},  {"701", true, true, false, false},   {"702", false, true, false, true},
      {"703", false, true, true, true},    {"999", true, true, false, false},
  };
  for (const VerdictRow& row : rows) {
    SCOPED_TRACE(row.verdict);
    TestFolder folder;
    PosterRig poster(folder);
    // Something stored before, which an erase takes away.
    EventPtr earlier = NewEvent();
    earlier->SetType(702);
    const std::string earlierUuid = earlier->GetUUID();
    poster.rig->manager->PushEvent(earlier, 1);
    TrackingServer server(folder, "ets", std::string(R"([{"body": ")") + row.verdict + "\"}]");
    poster.MakeClient("http", server.Port());
    ASSERT_TRUE(poster.Post());
    ASSERT_TRUE(poster.Finish());
    EXPECT_EQ(poster.client->GetState(), AsyncHTTPClient::kRefusal);
    EXPECT_EQ(poster.HandedBack(), row.handedBack ? 3u : 0u);
    EXPECT_EQ(!poster.rig->manager->GetProcessor().IsSendingAllowed(), row.blocked);
    EXPECT_EQ(!poster.rig->manager->GetProcessor().IsTrackingEnabled(), row.disabled);
    bool earlierKept = false;
    for (const EventPtr& event : poster.Stored()) earlierKept = earlierKept || event->GetUUID() == earlierUuid;
    EXPECT_EQ(earlierKept, !row.erased);
    EXPECT_FALSE(poster.BackupPresent());
  }
}

struct TlsRow {
  const char* certificate;
  const char* host;
  bool delivered;
};

TEST(AsyncHTTPClientTest, TlsVerifiesThePeerAndItsName) {
  TestFolder pkiFolder;
  const std::string pki = testing::MakeTestPki(pkiFolder);
  const TlsRow rows[] = {
      {"server", "127.0.0.1", true},
      {"server", "localhost", true},
      {"unrelated", "127.0.0.1", false},
      {"otherhost", "localhost", false},
      {"expired", "127.0.0.1", false},
  };
  for (const TlsRow& row : rows) {
    SCOPED_TRACE(std::string(row.certificate) + " " + row.host);
    TestFolder folder;
    PosterRig poster(folder);
    TrackingServer server(folder, "ets", R"([{"body": "200"}])", pki, row.certificate);
    poster.MakeClient("https", server.Port(), row.host, MakeTrackingTlsContext(pki + "/ca.pem"));
    ASSERT_TRUE(poster.Post());
    ASSERT_TRUE(poster.Finish());
    EXPECT_EQ(poster.client->GetState(), row.delivered ? 200 : 5);
    EXPECT_EQ(poster.HandedBack(), row.delivered ? 0u : 3u);
    const std::vector<std::string> log = server.LogLines();
    EXPECT_EQ(log.size(), row.delivered ? 1u : 0u);
    if (row.delivered && !log.empty()) {
      EXPECT_NE(log[0].find("\"token\": true"), std::string::npos) << log[0];
    }
    EXPECT_FALSE(poster.TokenOnDisk());
  }
}

TEST(AsyncHTTPClientTest, RequestBytes) {
  TrackingEndpoint plain{"http", "ets.example", 80};
  EXPECT_EQ(AsyncHTTPClient::BuildRequest(plain, 86042, "{}"),
            "POST / HTTP/1.1\r\nHost: ets.example\r\nUser-Agent: ZKOTv3/732\r\nX-ETS-nki: 86042\r\n"
            "Content-Type: application/json\r\nContent-Length: 2\r\nConnection: close\r\nX-ETS-platform: ios\r\n\r\n{}");
  TrackingEndpoint secure{"https", "ets.example", 8443};
  EXPECT_NE(AsyncHTTPClient::BuildRequest(secure, 1, "").find("Host: ets.example:8443\r\n"), std::string::npos);
}

TEST(AsyncHTTPClientTest, BackupThatCannotBeWrittenStopsThePost) {
  TestFolder folder;
  PosterRig poster(folder);
  TrackingServer server(folder, "ets", R"([{"body": "200"}])");
  TrackingEndpoint endpoint{"http", "127.0.0.1", server.Port()};
  poster.client = std::make_shared<AsyncHTTPClient>(*poster.rig->manager, folder.File("missing/folder"), endpoint,
                                                    nullptr, poster.limits);
  EXPECT_FALSE(poster.Post());
  EXPECT_EQ(poster.client->GetState(), AsyncHTTPClient::kIdle);
  poster.rig->Settle();
  EXPECT_EQ(poster.ErrorCodes(), std::set<int>{1400});
  EXPECT_TRUE(server.LogLines().empty());
}

// The test service speaks the protocol to outside clients as well, and its TLS form verifies (or
// fails to) as the poster must: the tests above rest on it.
bool HaveTools() {
  return testing::RunCommand("for tool in curl openssl; do command -v $tool; done | wc -l") == "2\n";
}

TEST(TrackingTestService, OutsideClientsGetTheScriptedVerdict) {
  if (!HaveTools()) GTEST_SKIP() << "curl or openssl missing";
  TestFolder folder;
  const std::string pki = testing::MakeTestPki(folder);
  PosterRig poster(folder);
  std::vector<uint8_t> bytes;
  poster.package->Serialize(bytes, "");
  folder.Write("package.json", std::string(bytes.begin(), bytes.end()));
  TrackingServer plain(folder, "plain", R"([{"body": "408"}])");
  TrackingServer secure(folder, "secure", R"([{"body": "503"}])", pki, "server");
  const std::string headers =
      " -H 'Content-Type: application/json' -H 'User-Agent: ZKOTv3/732' -H 'X-ETS-nki: 86042'"
      " -H 'X-ETS-platform: ios' -H 'Connection: close' -H 'Expect:'";
  const struct {
    const TrackingServer& server;
    std::string url;
    std::string options;
    const char* verdict;
  } rows[] = {
      {plain, "http://127.0.0.1:" + std::to_string(plain.Port()) + "/", "", "408"},
      {secure, "https://127.0.0.1:" + std::to_string(secure.Port()) + "/", " --cacert '" + pki + "/ca.pem'", "503"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.url);
    const std::string answer = testing::RunCommand("curl -s --max-time 20 --data-binary @'" +
                                                   folder.File("package.json") + "'" + headers + row.options + " '" +
                                                   row.url + "'");
    EXPECT_EQ(answer, row.verdict);
    const std::vector<std::string> log = row.server.LogLines();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("\"problems\": []"), std::string::npos) << log[0];
    EXPECT_NE(log[0].find(poster.package->GetUUID()), std::string::npos) << log[0];
  }
  int status = -1;
  testing::RunCommand("openssl s_client -connect 127.0.0.1:" + std::to_string(secure.Port()) + " -CAfile '" + pki +
                          "/ca.pem' -verify_return_error </dev/null >/dev/null 2>&1",
                      &status);
  EXPECT_EQ(status, 0) << "the test CA verifies the service";
}

TEST(TrackingTestService, AnUnrelatedCertificateFailsVerification) {
  if (!HaveTools()) GTEST_SKIP() << "curl or openssl missing";
  TestFolder folder;
  const std::string pki = testing::MakeTestPki(folder);
  TrackingServer unrelated(folder, "unrelated", R"([{"body": "200"}])", pki, "unrelated");
  int status = 0;
  testing::RunCommand("openssl s_client -connect 127.0.0.1:" + std::to_string(unrelated.Port()) + " -CAfile '" +
                          pki + "/ca.pem' -verify_return_error </dev/null >/dev/null 2>&1",
                      &status);
  EXPECT_NE(status, 0);
}

}  // namespace
}  // namespace zkotv3
