/*
 * Runs a ZKWTManager against the HTTP and HTTPS service behind RunnerService and checks which
 * answers reach the component that sent each request. Tests queue work with sendRequest and then
 * call update repeatedly, since that is where requests start, expire and are answered. The network
 * runs in real time, but the manager reads its time from a fake clock that moves only when a test
 * moves it. The clock and the connection settings are set through static calls, so the fixture
 * sets them before each test and puts them back afterwards.
 */
#include "libs/zksociallib_development/zkwt_manager.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "libs/zksociallib_development/tests/runner_service.h"

namespace sociallib {
namespace {

using testing::RunnerService;

// Shared by all the tests and set back to 1000 in SetUp, because a test that forces a timeout
// leaves it far ahead.
uint64_t g_nowMs = 1000;
uint64_t FakeClock() { return g_nowMs; }

struct Answer {
  int32_t id;
  std::string response;
  bool success;
  bool operator==(const Answer& other) const {
    return id == other.id && response == other.response && success == other.success;
  }
};

// GoogleTest prints a mismatch through this operator, so a failed comparison shows the id, text
// and outcome instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Answer& answer) {
  return out << "{" << answer.id << ", \"" << answer.response << "\", " << answer.success << "}";
}

class RecordingComponent : public VKWebComponent {
 public:
  void OnUpdateResponse(int32_t id, const std::string& response, bool success) override {
    answers.push_back({id, response, success});
    // The answer is stored before the callback runs, so a callback that sends another request
    // cannot upset the recorded order.
    if (onAnswer) onAnswer(id);
  }
  std::vector<Answer> answers;
  std::function<void(int32_t)> onAnswer;
};

class ZKWTManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(RunnerService::Get().IsRunning());
    zkwebtools::UrlConnection::CreationSettings settings;
    settings.caBundlePath = RunnerService::Get().CaBundle();
    ZKWTManager::SetConnectionSettings(settings);
    ZKWTManager::SetClock(&FakeClock);
    g_nowMs = 1000;
    m_runner = std::make_unique<ZKWTManager>();
  }
  void TearDown() override {
    // The manager goes first because its destructor still answers outstanding requests, and it
    // should do so while the fake clock is in place.
    m_runner.reset();
    ZKWTManager::SetClock(nullptr);
    ZKWTManager::SetConnectionSettings(zkwebtools::UrlConnection::CreationSettings());
  }

  // Updates until the component holds that many answers; bounded (a minute and more), so a lost
  // answer fails the test while a loaded machine's slow one does not.
  void PumpUntil(size_t count) {
    // Giving up is silent, so a test must compare the answers afterwards to notice that one is
    // lacking.
    for (int i = 0; i < 30000 && m_component.answers.size() < count; ++i) {
      m_runner->update();
      usleep(2000);
    }
  }
  // Updates until the service has seen a request for the path.
  bool PumpUntilServiceSaw(const std::string& path) {
    for (int i = 0; i < 6000; ++i) {
      // Ten updates run between two reads of the log, so the service is asked for it about every
      // 10 ms and not after each update.
      for (int j = 0; j < 10; ++j) {
        m_runner->update();
        usleep(1000);
      }
      const zkwebtools::JsonReader log = RunnerService::Get().Log();
      for (uint32_t k = 0; k < log.size(); ++k) {
        std::string seen;
        log[k]["path"].read(seen);
        if (seen == path) return true;
      }
    }
    return false;
  }

  // Declared before m_runner and so destroyed after it: the manager's destructor may still call
  // this component.
  RecordingComponent m_component;
  std::unique_ptr<ZKWTManager> m_runner;
};

TEST_F(ZKWTManagerTest, AnswersByOutcome) {
  struct Case {
    const char* why;
    std::string url;
    std::string data;
    bool isGet;
    std::string response;
    bool success;
  } cases[] = {
      {"200 gives the body", RunnerService::Get().Url("server", "/ok"), "", true, "ok body", true},
      {"404 gives the status", RunnerService::Get().Url("server", "/missing"), "", true, "404", false},
      {"204 gives the empty body", RunnerService::Get().Url("server", "/empty"), "", true, "", false},
      {"plain HTTP", RunnerService::Get().Url("plain", "/ok"), "", true, "ok body", true},
      {"a refused port", "http://127.0.0.1:9/ok", "", true, "", false},
      {"a certificate of another CA", RunnerService::Get().Url("unrelated", "/ok"), "", true, "", false},
      {"POST body echoed", RunnerService::Get().Url("server", "/echo"), "a=1&b=two", false, "a=1&b=two", true},
  };
  int32_t id = 100;
  for (const Case& c : cases) {
    // Without this, the answer of the previous case would satisfy PumpUntil(1) at once.
    m_component.answers.clear();
    m_runner->sendRequest(++id, &m_component, c.url, c.data, c.isGet);
    EXPECT_TRUE(m_runner->m_busy) << c.why;
    EXPECT_EQ(m_runner->m_sns, 12) << c.why;
    PumpUntil(1);
    ASSERT_EQ(m_component.answers.size(), 1u) << c.why;
    EXPECT_EQ(m_component.answers[0], (Answer{id, c.response, c.success})) << c.why;
    EXPECT_FALSE(m_runner->m_busy) << c.why;
  }
  // The POST body as the service saw it.
  const zkwebtools::JsonReader log = RunnerService::Get().Log();
  // Reads the last log entry, which is the POST only because that case stands last in the table.
  std::string method, body;
  log[log.size() - 1]["method"].read(method);
  log[log.size() - 1]["body"].read(body);
  EXPECT_EQ(method, "POST");
  EXPECT_EQ(body, "a=1&b=two");
}

// An empty URL is dropped without any answer, not even a failed one, so a sender must not wait for
// it.
TEST_F(ZKWTManagerTest, EmptyUrlQueuesNothing) {
  m_runner->sendRequest(1, &m_component, "", "", true);
  EXPECT_FALSE(m_runner->m_busy);
  EXPECT_EQ(m_runner->m_currentRequestId, -1);
  m_runner->update();
  EXPECT_TRUE(m_component.answers.empty());
}

// All three are queued before the first update; the 404 in the middle shows that a failed request
// does not hold up the next one.
TEST_F(ZKWTManagerTest, BackToBackRequestsAreAnsweredInOrder) {
  m_runner->sendRequest(1, &m_component, RunnerService::Get().Url("server", "/ok"), "", true);
  m_runner->sendRequest(2, &m_component, RunnerService::Get().Url("server", "/missing"), "", true);
  m_runner->sendRequest(3, &m_component, RunnerService::Get().Url("plain", "/echo"), "x", false);
  PumpUntil(3);
  EXPECT_EQ(m_component.answers,
            (std::vector<Answer>{{1, "ok body", true}, {2, "404", false}, {3, "x", true}}));
  EXPECT_FALSE(m_runner->m_busy);
}

TEST_F(ZKWTManagerTest, ARequestSentFromInsideTheReceiverRuns) {
  m_component.onAnswer = [this](int32_t id) {
    EXPECT_FALSE(m_runner->m_busy);  // cleared before the receiver hears the answer
    // Only the first answer sends a request; without the check on the id each answer would send
    // another.
    if (id == 1) m_runner->sendRequest(2, &m_component, RunnerService::Get().Url("server", "/empty"), "", true);
  };
  m_runner->sendRequest(1, &m_component, RunnerService::Get().Url("server", "/ok"), "", true);
  PumpUntil(2);
  EXPECT_EQ(m_component.answers, (std::vector<Answer>{{1, "ok body", true}, {2, "", false}}));
}

TEST_F(ZKWTManagerTest, AHeldGetTimesOutOnTheMonotonicClockAndTheNextOneRuns) {
  m_runner->sendRequest(5, &m_component, RunnerService::Get().Url("server", "/hold"), "", true);
  m_runner->sendRequest(6, &m_component, RunnerService::Get().Url("server", "/ok"), "", true);
  // The held request must have started before the clock moves. It starts at 1000, so after the
  // next step the clock reads 181000, exactly the limit; only 181001 is past it.
  ASSERT_TRUE(PumpUntilServiceSaw("/hold"));
  EXPECT_EQ(m_runner->m_state, ZKWTManager::kRunning);
  g_nowMs += ZKWTManager::kGetTimeoutMs;  // exactly 180 s: not yet
  m_runner->update();
  EXPECT_EQ(m_runner->m_expiredRequestId, -1);
  g_nowMs += 1;
  m_runner->update();
  EXPECT_EQ(m_runner->m_expiredRequestId, 5);
  EXPECT_EQ(m_runner->m_currentRequestId, -1);
  // The expired id stays visible for a single update, and the next one sets it back to -1.
  m_runner->update();
  EXPECT_EQ(m_runner->m_expiredRequestId, -1);
  EXPECT_TRUE(m_runner->m_busy);  // request 6 still waits
  PumpUntil(1);
  // Request 5 is not in the list: an expired request is reported through m_expiredRequestId and
  // its component gets no answer.
  EXPECT_EQ(m_component.answers, (std::vector<Answer>{{6, "ok body", true}}));
  RunnerService::Get().Release();
}

TEST_F(ZKWTManagerTest, PostsNeverTimeOut) {
  m_runner->sendRequest(8, &m_component, RunnerService::Get().Url("plain", "/echo"), "body", false);
  // The request has to start before the clock jumps, or its age would be counted from after the
  // jump.
  m_runner->update();  // started
  g_nowMs += 10 * ZKWTManager::kGetTimeoutMs;
  PumpUntil(1);
  EXPECT_EQ(m_component.answers, (std::vector<Answer>{{8, "body", true}}));
}

TEST_F(ZKWTManagerTest, DestructionAnswersCancelled) {
  m_runner->sendRequest(7, &m_component, RunnerService::Get().Url("server", "/hold"), "", true);
  m_runner->sendRequest(8, &m_component, RunnerService::Get().Url("server", "/ok"), "", true);
  m_runner->update();
  // Destruction answers both the started and the waiting request before it returns, in the order
  // sent, so no update is needed before the comparison.
  m_runner.reset();
  EXPECT_EQ(m_component.answers, (std::vector<Answer>{{7, "606", false}, {8, "606", false}}));
  RunnerService::Get().Release();
}

}  // namespace
}  // namespace sociallib
