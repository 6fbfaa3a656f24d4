/*
 * Sends portal requests through the request pool to a local test service and checks what comes
 * back to the response handler. The handler copies its result into an Answer owned by the test,
 * while the test drives the pool with Update() until that has happened. Tests that reach the
 * service through a request call Portal() first, since it caches a data center and installs the
 * manager as the requests' source. The service object is shared, so tests that read its log or
 * script its answers clear it beforehand.
 */
#include "game/online/game_portal_request.h"

#include <gtest/gtest.h>

#include <chrono>

#include "game/online/tests/online_manager_fixture.h"

namespace kovo::online {
namespace {

using testing::OnlineLayerService;
using testing::OnlineManagerTest;
using testing::RunCommand;
using testing::TestOnlineManager;

// Results are copied out here, so tests read them without going back to the request once it has
// started. A separate done flag is needed because result is also 0 before any answer.
struct Answer {
  bool done = false;
  int32_t result = 0;
  std::string body;
  std::string name;
};

// Keeps only a reference, so the Answer must still exist whenever OnResponse() runs.
class AnsweredRequest : public GamePortalRequest {
 public:
  explicit AnsweredRequest(Answer& answer) : answer_(answer) {}
  void OnResponse() override {
    GamePortalRequest::OnResponse();
    answer_.done = true;
    answer_.result = GetResultCode();
    answer_.body = GetBody();
    answer_.name = GetName();
  }

 private:
  Answer& answer_;
};

class GamePortalTest : public OnlineManagerTest {
 protected:
  TestOnlineManager& Portal() {
    // This is the step that WithoutADataCenterNothingIsSent leaves out, and there the request's
    // Send() returns false.
    CacheDataCenter("eu-west");
    TestOnlineManager& online = Make();
    // The source is set on the class, not on one request, so each test installs the manager it has
    // just made.
    GamePortalRequest::SetSource(&online);
    return online;
  }
  // The bool from the request's Send() is not needed here: a request that could not be sent is
  // started all the same and reports through its handler.
  Answer Send(const GamePortalRequest::Parameters& parameters, int32_t method = 1) {
    Answer answer;
    auto* request = new AnsweredRequest(answer);
    request->Send("clan.get", "clan/info", method, parameters);
    GamePortalRequest::Start(request, pool);
    // Gives up after 3000 rounds of at least 2 ms, so 6 seconds or more. On a timeout done stays
    // false, which the callers assert on.
    for (int frame = 0; frame < 3000 && !answer.done; ++frame) {
      pool.Update();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return answer;
  }
};

TEST_F(GamePortalTest, ParametersAreEncodedAsTheServiceSeesThem) {
  struct Case {
    const char* why;
    GamePortalRequest::Parameters parameters;
    const char* query;
  };
  // The expected order is the given parameters, then version unless the caller supplied that exact
  // key, then access_token. In the UTF-8 row the two bytes of the accented letter are escaped one
  // by one, giving %C3%A9, while ~ stays as it is.
  const Case cases[] = {
      {"none", {}, "version=1.0.2a&access_token=tok%20en%2B%2F%3D"},
      {"spaces, & and =", {{"name", "a b&c=d"}}, "name=a%20b%26c%3Dd&version=1.0.2a&access_token=tok%20en%2B%2F%3D"},
      {"UTF-8 and ~", {{"tag", "caf\xc3\xa9~x"}}, "tag=caf%C3%A9~x&version=1.0.2a&access_token=tok%20en%2B%2F%3D"},
      {"a given version", {{"version", "2"}, {"id", "7"}}, "version=2&id=7&access_token=tok%20en%2B%2F%3D"},
      {"a key that only starts like version", {{"versions", "1"}},
       "versions=1&version=1.0.2a&access_token=tok%20en%2B%2F%3D"},
  };
  // Every character after "tok" and "en" needs escaping; a bare + would be decoded as a space by
  // form decoders.
  client.SetAccessToken("tok en+/=");
  Portal();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Without this the log would grow with each case and the size check of 1 would fail from the
    // second case on.
    OnlineLayerService::Get().Clear();
    const Answer answer = Send(c.parameters);
    ASSERT_TRUE(answer.done);
    EXPECT_EQ(answer.result, 200);
    EXPECT_EQ(answer.body, c.query) << "the portal echoes the query it received";
    EXPECT_EQ(answer.name, "clan.get");
    const Json::Value log = OnlineLayerService::Get().Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["path"].asString(), "/2519/public/clan/info");
    // An independent decoder gives back the values sent.
    const std::string decoded = RunCommand(
        "python3 -c 'import sys,urllib.parse,json; print(json.dumps(urllib.parse.parse_qsl(sys.argv[1]), "
        "ensure_ascii=False))' '" + std::string(c.query) + "'");
    // Rebuilds the text that json.dumps prints for a list of pairs. Plain concatenation is enough
    // because no key or value in the table contains a quote or backslash.
    std::string expected = "[";
    GamePortalRequest::Parameters all = c.parameters;
    bool hasVersion = false;
    for (const auto& [key, value] : all) hasVersion = hasVersion || key == "version";
    if (!hasVersion) all.emplace_back("version", "1.0.2a");
    all.emplace_back("access_token", "tok en+/=");
    for (size_t index = 0; index < all.size(); ++index) {
      expected += (index > 0 ? ", " : "") + std::string("[\"") + all[index].first + "\", \"" + all[index].second + "\"]";
    }
    EXPECT_EQ(decoded, expected + "]\n");
  }
}

TEST_F(GamePortalTest, FailuresReachTheHandler) {
  Portal();
  OnlineLayerService& service = OnlineLayerService::Get();
  service.Clear();
  service.SetPortalAnswers(R"([{"status":404,"body":"none"}])");
  Answer notFound = Send({{"a", "1"}});
  ASSERT_TRUE(notFound.done);
  EXPECT_EQ(notFound.result, 404);
  EXPECT_EQ(notFound.body, "none");

  // Changed after Portal() has made the manager, so this also relies on the port being read for
  // each request.
  GetOnlineSettings().portalPort = 1;  // nothing listens there
  Answer refused = Send({});
  ASSERT_TRUE(refused.done);
  EXPECT_NE(refused.result, 0);
  EXPECT_NE(refused.result, 200);
  EXPECT_TRUE(refused.body.empty());
}

// Polled without a pause, the transfer often ends between the poll's questions: each refused request must still
// come back as a failure, never as a finished request without an answer.
TEST_F(GamePortalTest, ARefusedRequestPolledWithoutAPauseIsAFailure) {
  Portal();
  GetOnlineSettings().portalPort = 1;  // nothing listens there
  // Repeated because the outcome depends on timing; a single attempt could miss the moment in
  // question.
  for (int attempt = 0; attempt < 40; ++attempt) {
    SCOPED_TRACE(attempt);
    Answer answer;
    auto* request = new AnsweredRequest(answer);
    ASSERT_TRUE(request->Send("clan.get", "clan/info", 1, {}));
    GamePortalRequest::Start(request, pool);
    // A clock limit replaces the frame count used in Send(): without a sleep, thousands of updates
    // may pass before the connection is refused.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!answer.done && std::chrono::steady_clock::now() < limit) pool.Update();
    ASSERT_TRUE(answer.done);
    EXPECT_NE(answer.result, 0);
    EXPECT_NE(answer.result, 200);
  }
}

TEST_F(GamePortalTest, WithoutADataCenterNothingIsSent) {
  TestOnlineManager& online = Make();
  GamePortalRequest::SetSource(&online);
  OnlineLayerService::Get().Clear();
  Answer answer;
  auto* request = new AnsweredRequest(answer);
  EXPECT_FALSE(request->Send("clan.get", "clan/info", 1, {}));
  // The unsent request still goes to the pool, and one Update() is enough to deliver its failure.
  GamePortalRequest::Start(request, pool);
  pool.Update();
  EXPECT_TRUE(answer.done) << "answered in the next update";
  EXPECT_EQ(answer.result, -1);
  // Other entries in the log are tolerated; only a portal path would show that the request went
  // out.
  for (const Json::Value& entry : OnlineLayerService::Get().Log()) {
    EXPECT_EQ(entry["path"].asString().find("/2519/"), std::string::npos);
  }
}

TEST_F(GamePortalTest, ARequestOfAnObjectThatWentIsDroppedUnanswered) {
  Portal();
  Answer answer;
  // Only the address matters: it is the key that ties the request to its owner.
  int owner = 0;
  auto* request = new AnsweredRequest(answer);
  request->SetUserData(&owner);
  request->Send("clan.get", "clan/info", 1, {});
  GamePortalRequest::Start(request, pool);
  pool.RemoveCallbacksFor(&owner);
  for (int frame = 0; frame < 500 && pool.GetPendingRequestCount() > 0; ++frame) {
    pool.Update();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Checked before done, because an unanswered request proves nothing while its transfer is still
  // pending.
  EXPECT_EQ(pool.GetPendingRequestCount(), 0u);
  EXPECT_FALSE(answer.done);
}

TEST_F(GamePortalTest, APortalQueryBuiltByHandGetsTheSameAnswerFromCurl) {
  OnlineLayerService& service = OnlineLayerService::Get();
  service.Clear();
  const std::string url = "https://127.0.0.1:" + std::to_string(service.TlsPort()) +
                          "/2519/public/clan/info?name=a%20b&version=1.0.2a&access_token=t";
  // Starts at -1 so that the 0 expected below must have been written by RunCommand.
  int status = -1;
  const std::string body = RunCommand("curl -s --cacert '" + service.CaBundle() + "' '" + url + "'", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(body, "name=a%20b&version=1.0.2a&access_token=t");
}

}  // namespace
}  // namespace kovo::online
