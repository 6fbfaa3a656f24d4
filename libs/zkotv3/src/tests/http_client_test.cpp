/*
 * Drives the HTTP client against a scripted local server and checks what is left behind
 * afterwards: client state, events in the queue files, error events, backup file and the manager's
 * sending switch. A test builds a rig on a fresh folder, starts a server or takes a refusing port,
 * makes the client, posts, and waits for it to finish before reading any file. The outcomes are
 * mostly read back from disk, so the wait has to come first. The last two tests check the scripted
 * server itself with curl and openssl.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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

// A distinctive text, so that a plain search of the test folder can tell whether it was ever
// written to disk.
constexpr char kToken[] = "tok-secret-5e1f";

// A manager resumed on the folder, with a package of three events and the client's endpoint.
struct PosterRig {
  // The switch file must be written before the manager rig is built, because building the rig is
  // what takes the switches over. The three events go into the package only and never through the
  // manager, so none of them is in a queue file until the client hands it back.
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
      // Kept so that HandedBack can tell the package's own events from others in the same files.
      uuids.push_back(event->GetUUID());
      package->AddEvent(event);
    }
    std::vector<uint8_t> bytes;
    package->SerializeEvents(bytes);
    // The serialized events alone, without the package around them. Post gets this text as well as
    // the full package, and the refusal test compares the kept file with it.
    eventsText.assign(bytes.begin(), bytes.end());
  }
  // The client was built on the manager, so it is let go before the rig that owns the manager. The
  // switch file is rewritten only after that, and a short-lived rig then takes the switches back.
  ~PosterRig() {
    client.reset();
    rig.reset();
    folder_.Write("QADEBUG.txt", R"({"ZKOT": {}})");
    ManagerRig off(folder_);  // the QA switches are process-wide: back off for the next test
  }

  // Call this after the server has its port and after any change to the limits, since both are
  // handed to the client's constructor here. The client is also kept in the rig, where Post,
  // Finish and BackupPresent use it.
  AsyncHTTPClientPtr MakeClient(const std::string& scheme, uint16_t port, const std::string& host = "127.0.0.1",
                                std::shared_ptr<boost::asio::ssl::context> tls = nullptr) {
    TrackingEndpoint endpoint;
    endpoint.scheme = scheme;
    endpoint.host = host;
    endpoint.port = port;
    client = std::make_shared<AsyncHTTPClient>(*rig->manager, rig->manager->GetDataFolder(), endpoint, tls, limits);
    return client;
  }
  // Needs a client made beforehand, as it asks the client whether the endpoint is secure: only
  // then is the token serialized into the package. The result tells whether the post was started,
  // not how it ended; Finish waits for that.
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
          // These six numbers are the states in which work is still going on; any other state ends
          // the wait. A new busy state in the client has to be added here, or the tests would read
          // the files too early.
          return state != 2 && state != 4 && state != 6 && state != 8 && state != 12 && state != 15;
        },
        30);
    // The state can change before the manager has stored the returned events and the error event,
    // so its work is let finish before anyone reads the files.
    rig->Settle();
    // False means the client was still busy after the 30 second limit.
    return done;
  }
  // Reads the three queue files from disk on each call, in the fixed order given here, so the
  // result reflects only what has been written so far.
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
      // Each stored event adds one when its id belongs to the package. An event stored twice
      // counts twice: three events handed back two times give 6, and the comparison with 3 fails.
      count += std::count(uuids.begin(), uuids.end(), event->GetUUID());
    }
    return count;
  }
  // A set, so the same error stored twice looks like one. Errors below keeps repeats and is the
  // one to use when the number of reports matters.
  std::set<int> ErrorCodes() const {
    std::set<int> codes;
    for (const EventPtr& event : Stored()) {
      if (event->GetType() != event_types::kError) continue;
      const JsonValue& data = event->GetRoot()["data"];
      const auto code = data.FindMember(keys::kErrorTrackerId);
      // An error event without a whole number under this key is passed over rather than failing
      // the test.
      if (!IsMemberEnd(code, data) && code->value.IsInt()) codes.insert(code->value.GetInt());
    }
    return codes;
  }
  // The error events stored, as (error number, reason).
  std::vector<std::pair<int, std::string>> Errors() const {
    std::vector<std::pair<int, std::string>> errors;
    for (const EventPtr& event : Stored()) {
      if (event->GetType() != event_types::kError) continue;
      const JsonValue& data = event->GetRoot()["data"];
      const auto code = data.FindMember(keys::kErrorTrackerId);
      const auto reason = data.FindMember(keys::kReason);
      if (IsMemberEnd(code, data) || !code->value.IsInt()) continue;
      // A missing or non-text reason does not drop the entry; the number is still listed.
      errors.emplace_back(code->value.GetInt(),
                          !IsMemberEnd(reason, data) && reason->value.IsString() ? reason->value.GetString() : "");
    }
    return errors;
  }
  bool BackupPresent() const { return std::filesystem::exists(client->GetBackupPath()); }
  bool TokenOnDisk() const {
    // With -l, grep prints the names of matching files, so any output at all means that the token
    // was found somewhere below the folder.
    return !testing::RunCommand("grep -rl '" + std::string(kToken) + "' '" + folder_.Path() + "' 2>/dev/null")
                .empty();
  }

  // Only a reference: the folder has to be declared before the rig in a test, since the rig's
  // destructor still writes into it.
  const TestFolder& folder_;
  std::unique_ptr<ManagerRig> rig;
  std::unique_ptr<EventList> package;
  std::vector<std::string> uuids;
  std::string eventsText;
  // Read when the client is made, so a test changes it before MakeClient.
  PosterLimits limits;
  AsyncHTTPClientPtr client;
};

// One server script and what must follow from it. The state is either the number of the step that
// failed or, on success, 200. The events come back all together or not at all, and blocked means
// that the manager stops sending.
struct ScriptRow {
  const char* name;
  const char* script;
  int32_t state;
  bool handedBack;
  std::set<int> errors;
  bool blocked;
};

TEST(AsyncHTTPClientTest, ServerScriptsAndTheirOutcome) {
  // The verdict is taken from the body, not from the HTTP status. "2000" passes as 200 because
  // three digits are read, while a 503 status line fails the exchange with 1405 and leaves sending
  // allowed. A body of letters yields both 1407 and 500 and blocks sending. The refused 408 row
  // reports the verdict's own number and keeps the events out of the queues.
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
    // A new folder and manager for each row, because blocked sending and stored events would
    // otherwise carry over into the next one.
    TestFolder folder;
    PosterRig poster(folder);
    // Only the step a row is about has a short limit: a loaded machine must not run out of any other.
    const std::string name = row.name;
    poster.limits.status = name == "no answer" ? 1 : 60;
    // The trickle outlasts any limit; 10 s leaves a loaded machine room to resolve, connect and write first.
    poster.limits.exchange = name == "trickle" ? 10 : 120;
    TrackingServer server(folder, "ets", row.script);
    poster.MakeClient("http", server.Port());
    ASSERT_TRUE(poster.Post());
    ASSERT_TRUE(poster.Finish());
    EXPECT_EQ(poster.client->GetState(), row.state);
    EXPECT_EQ(poster.HandedBack(), row.handedBack ? 3u : 0u);
    // The backup must be gone on success and on failure alike; by then the events are either
    // delivered, dropped or back in the queues.
    EXPECT_FALSE(poster.BackupPresent());
    std::set<int> codes = poster.ErrorCodes();
    // Compared as a whole set, so an unexpected extra error fails the row just as a missing one
    // does.
    EXPECT_EQ(codes, row.errors);
    EXPECT_EQ(poster.rig->manager->GetProcessor().IsSendingAllowed(), !row.blocked);
    const std::vector<std::string> log = server.LogLines();
    // Exactly one request was logged: the client did not try again on its own.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("\"problems\": []"), std::string::npos) << log[0];
    EXPECT_NE(log[0].find("\"token\": false"), std::string::npos) << log[0];
    // The id of the package's last event, which shows that the body arrived through to its end.
    EXPECT_NE(log[0].find(poster.uuids[2]), std::string::npos) << log[0];
    EXPECT_FALSE(poster.TokenOnDisk());
  }
}

TEST(AsyncHTTPClientTest, EmptyBodyChangesNothing) {
  TestFolder folder;
  PosterRig poster(folder, true);
  testing::LogCapture log(folder);
  // No server is started. Post has to turn the empty body down before it leaves the idle state, so
  // nothing needs to listen on this port.
  poster.MakeClient("http", 9);
  EXPECT_FALSE(poster.client->Post("", "", "u", "v"));
  EXPECT_EQ(poster.client->GetState(), AsyncHTTPClient::kIdle);
  const std::vector<std::string> lines = log.Take();
  // The message can be looked for only because the rig was built with the log switch on.
  EXPECT_NE(std::find(lines.begin(), lines.end(), msg::kNetworkEmptyData), lines.end());
}

TEST(AsyncHTTPClientTest, RefusalWithLogKeepsTheEventsWithoutTheToken) {
  TestFolder folder;
  PosterRig poster(folder, true);
  TrackingServer server(folder, "ets", R"([{"body": "408"}])");
  poster.MakeClient("http", server.Port());
  // Worked out from the text that was posted, before the reply, to check the file name against it
  // below.
  const std::string sha1 = Utils::Sha1Hex(poster.eventsText);
  ASSERT_TRUE(poster.Post());
  ASSERT_TRUE(poster.Finish());
  EXPECT_EQ(poster.client->GetState(), AsyncHTTPClient::kRefusal);
  std::string refused;
  for (const auto& entry : std::filesystem::directory_iterator(poster.rig->manager->GetDataFolder())) {
    const std::string name = entry.path().filename().string();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    if (name.rfind("Refused_408_", 0) == 0) refused = entry.path().string();
  }
  ASSERT_FALSE(refused.empty());
  // A SHA-1 in hex has 40 characters and ".bin" has 4, so the last 44 characters of the path are
  // the hash and the ending.
  EXPECT_EQ(refused.substr(refused.size() - 44), sha1 + ".bin");
  // The kept file holds the events text byte for byte and nothing of the package around it, which
  // is where a token would be.
  EXPECT_EQ(Fs::ReadFile(refused, 1 << 20), poster.eventsText);
  EXPECT_EQ(poster.HandedBack(), 0u);
}

// What a server verdict must do to the package and to the manager. The four flags are independent
// of each other: a verdict may hand the events back and still block sending, as 411 does, or block
// without handing back, as 412 does.
struct VerdictRow {
  const char* verdict;
  const char* reason;  // the error event's text
  bool handedBack;     // retry: the events go back to the queues
  bool blocked;
  bool disabled;
  bool erased;
};

// Every row of the server's verdict table, and a number outside it, as the body of a 200 reply.
TEST(AsyncHTTPClientTest, VerdictTableActions) {
  // Verdict 999 stands for numbers outside the table and must act exactly like 500: same text,
  // events handed back, sending blocked. In these rows an erase always comes with a block, and
  // only 703 also switches tracking off.
  const VerdictRow rows[] = {
      {"407", "[Network]: (!) Input truncated was reported by ETS server!", true, false, false, false},
      {"408", "[Network]: (!) Input content type not supported!", false, false, false, false},
      {"409", "[Network]: (!) Could not decode JSON request!", false, false, false, false},
      {"410", "[Network]: (!) Invalid request format!", false, false, false, false},
      {"411", "[Network]: (!) Game is not registered for tracking!", true, true, false, false},
      {"412", "[Network]: (!) Game tracking is disabled!", false, true, false, false},
      {"413", "[Network]: (!) Invalid UDID format!", false, true, false, false},
      {"414", "[Network]: (!) Too many events sent!", false, false, false, false},
      {"415", "[Network]: (!) Event contains too much data!", false, false, false, false},
      {"416", "[Network]: (!) MAC address is invalid!", false, true, false, false},
      {"417", "[Network]: (!) ZKDID is invalid!", false, false, false, false},
      {"500", "[Network]: (!) ETS - Unknown reason!", true, true, false, false},
      {"501", "[Network]: (!) ETS - Could not connect to database!", true, true, false, false},
      {"502", "[Network]: (!) ETS - Database error!", true, true, false, false},
      {"503", "[Network]: (!) ETS - CSV write failed!", true, true, false, false},
      {"511", "[Network]: (!) Host unreachable!", true, false, false, false},
      {"512", "[Network]: (!) Problem reading response from beta!", true, false, false, false},
      {"600", "[Network]: (!) ETS - NKI/Version rejected by admin!", true, false, false, false},
      {"701", "[Network]: (!) ETS - NKI/Version blocked by admin! Stop sending.", true, true, false, false},
      {"702", "[Network]: (!) ETS - NKI/Version blocked by admin! Stop sending, erase from device!", false, true, false,
       true},
      {"703", "[Network]: (!) ETS - NKI/Version blocked by admin! Disable tracking, stop, erase!", false, true, true,
       true},
      {"999", "[Network]: (!) ETS - Unknown reason!", true, true, false, false},
  };
  for (const VerdictRow& row : rows) {
    SCOPED_TRACE(row.verdict);
    TestFolder folder;
    PosterRig poster(folder);
    // Something stored before, which an erase takes away.
    EventPtr earlier = NewEvent();
    earlier->SetType(702);
    // Not among the package's ids, so HandedBack does not count this event and its fate can be
    // checked separately.
    const std::string earlierUuid = earlier->GetUUID();
    poster.rig->manager->PushEvent(earlier, 1);
    // For 407 this gives [{"body": "407"}].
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
    // Erasing takes away what was stored before the post, not only the package that was refused.
    EXPECT_EQ(earlierKept, !row.erased);
    EXPECT_FALSE(poster.BackupPresent());
    // The error event carries the verdict's number and text (an erase leaves nothing to read).
    if (!row.erased && !row.disabled) {
      // The whole list is compared, so there must be exactly one error event, and its number must
      // be the verdict itself, 407 for "407".
      EXPECT_EQ(poster.Errors(), (std::vector<std::pair<int, std::string>>{{std::stoi(row.verdict), row.reason}}));
    }
  }
}

// A loopback port that refuses connections: bound, never listening, held for the test's life so
// nobody else takes it.
class RefusingPort {
 public:
  // The port is left at zero, so the system picks a free one and getsockname tells which. Without
  // a call to listen, a connection attempt to it is refused. When any step fails the port stays 0,
  // which the test checks before using it.
  RefusingPort() {
    socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (socket_ >= 0 && ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      // The socket address holds the port in network byte order.
      port_ = ntohs(address.sin_port);
    }
  }
  ~RefusingPort() {
    if (socket_ >= 0) ::close(socket_);
  }
  // A copy would close the same descriptor a second time.
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  uint16_t Port() const { return port_; }

 private:
  int socket_ = -1;
  uint16_t port_ = 0;
};

// A host the client cannot reach, the state it must end in and the one error number it must
// report.
struct TransportRow {
  const char* name;
  std::string host;
  int32_t state;
  int error;
};

// The transport fails before any server answers: the events go back to the queues, the failure is
// reported once with its step's number and sending stays allowed. The name that cannot be looked
// up fails on this machine (a label longer than 63 characters is never sent to a name server).
TEST(AsyncHTTPClientTest, TransportFailuresHandTheEventsBack) {
  const TransportRow rows[] = {
      {"a refused connect", "127.0.0.1", AsyncHTTPClient::kConnectFailed, 1402},
      {"a failed name lookup", std::string(64, 'a') + ".invalid", AsyncHTTPClient::kResolveFailed, 1401},
  };
  for (const TransportRow& row : rows) {
    SCOPED_TRACE(row.name);
    TestFolder folder;
    PosterRig poster(folder);
    // Both rows get this port, but the lookup row fails before a connection is attempted, so there
    // it is only a filler.
    RefusingPort refusing;
    ASSERT_NE(refusing.Port(), 0);
    poster.MakeClient("http", refusing.Port(), row.host);
    ASSERT_TRUE(poster.Post());
    ASSERT_TRUE(poster.Finish());
    EXPECT_EQ(poster.client->GetState(), row.state);
    EXPECT_EQ(poster.HandedBack(), 3u);
    // The single expected number, with nothing else beside it: a failed lookup must not also be
    // reported as a failed connect.
    EXPECT_EQ(poster.ErrorCodes(), std::set<int>{row.error});
    EXPECT_FALSE(poster.BackupPresent());
    EXPECT_TRUE(poster.rig->manager->GetProcessor().IsSendingAllowed());
  }
}

// The certificate the server shows, the host name the client asks for, and whether the package may
// get through.
struct TlsRow {
  const char* certificate;
  const char* host;
  bool delivered;
};

TEST(AsyncHTTPClientTest, TlsVerifiesThePeerAndItsName) {
  // The certificates are made once, in a folder outside the loop, so they outlast the folder of
  // each row.
  TestFolder pkiFolder;
  const std::string pki = testing::MakeTestPki(pkiFolder);
  // The first two rows use one certificate under an address and under a name, so it has to be
  // accepted for both. Each of the other three must end the exchange during the TLS step, before
  // the request is sent.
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
    // When the peer is rejected the server logs no request at all, so neither the events nor the
    // token left the client.
    EXPECT_EQ(log.size(), row.delivered ? 1u : 0u);
    if (row.delivered && !log.empty()) {
      // Over TLS the token is sent, in contrast to the plain HTTP rows above, where the server
      // must report that there was none.
      EXPECT_NE(log[0].find("\"token\": true"), std::string::npos) << log[0];
    }
    EXPECT_FALSE(poster.TokenOnDisk());
  }
}

// The request is compared byte for byte, so header order and line ends count as well.
// Content-Length is 2 for the body {}. Port 80 is the default for http and is left out of the Host
// header.
TEST(AsyncHTTPClientTest, RequestBytes) {
  TrackingEndpoint plain{"http", "ets.example", 80};
  EXPECT_EQ(AsyncHTTPClient::BuildRequest(plain, 86042, "{}"),
            "POST / HTTP/1.1\r\nHost: ets.example\r\nUser-Agent: ZKOTv3/732\r\nX-ETS-nki: 86042\r\n"
            "Content-Type: application/json\r\nContent-Length: 2\r\nConnection: close\r\nX-ETS-platform: ios\r\n\r\n{}");
  // 8443 is not the default port for https, so the Host header has to carry it.
  TrackingEndpoint secure{"https", "ets.example", 8443};
  EXPECT_NE(AsyncHTTPClient::BuildRequest(secure, 1, "").find("Host: ets.example:8443\r\n"), std::string::npos);
}

TEST(AsyncHTTPClientTest, BackupThatCannotBeWrittenStopsThePost) {
  TestFolder folder;
  PosterRig poster(folder);
  TrackingServer server(folder, "ets", R"([{"body": "200"}])");
  TrackingEndpoint endpoint{"http", "127.0.0.1", server.Port()};
  // Built by hand instead of through MakeClient, which would use the manager's own data folder.
  // The folder named here was never created, so the backup file cannot be written.
  poster.client = std::make_shared<AsyncHTTPClient>(*poster.rig->manager, folder.File("missing/folder"), endpoint,
                                                    nullptr, poster.limits);
  EXPECT_FALSE(poster.Post());
  EXPECT_EQ(poster.client->GetState(), AsyncHTTPClient::kIdle);
  // Post returned false, so there is no client state to wait for, but the error event still has to
  // reach the files.
  poster.rig->Settle();
  EXPECT_EQ(poster.ErrorCodes(), std::set<int>{1400});
  // Without a backup nothing may be sent, even though the server is ready to accept it.
  EXPECT_TRUE(server.LogLines().empty());
}

// The test service speaks the protocol to outside clients as well, and its TLS form verifies (or
// fails to) as the poster must: the tests above rest on it.
bool HaveTools() {
  // The shell prints one line for each tool it finds, so the count is 2 only when both are
  // installed.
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
  // The two servers answer with different verdicts, so a reply from the wrong one would fail the
  // comparison.
  TrackingServer secure(folder, "secure", R"([{"body": "503"}])", pki, "server");
  // The blank Expect header keeps curl from announcing a larger body and waiting for a go-ahead
  // first, a step the poster's own request does not have.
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
    // The binary form sends the file as it is, while curl's plain data option would strip line
    // breaks.
    const std::string answer = testing::RunCommand("curl -s --max-time 20 --data-binary @'" +
                                                   folder.File("package.json") + "'" + headers + row.options + " '" +
                                                   row.url + "'");
    EXPECT_EQ(answer, row.verdict);
    const std::vector<std::string> log = row.server.LogLines();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("\"problems\": []"), std::string::npos) << log[0];
    EXPECT_NE(log[0].find(poster.package->GetUUID()), std::string::npos) << log[0];
  }
  // Starts as a failure, so a status that was never filled in cannot pass the check below.
  int status = -1;
  // Reading from /dev/null ends the session after the handshake, and -verify_return_error turns a
  // failed verification into a failed exit.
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
  // Starts as a success here, because this test expects a failure and an unset status must not
  // look like one.
  int status = 0;
  testing::RunCommand("openssl s_client -connect 127.0.0.1:" + std::to_string(unrelated.Port()) + " -CAfile '" +
                          pki + "/ca.pem' -verify_return_error </dev/null >/dev/null 2>&1",
                      &status);
  EXPECT_NE(status, 0);
}

}  // namespace
}  // namespace zkotv3
