// Connections, requests and responses against the loopback test service: what arrived at the
// service is compared, not the library's own view.

#include <gtest/gtest.h>

#include <strings.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "libs/zkf/clock.h"
#include "libs/zkwebtools/encoding.h"
#include "libs/zkwebtools/tests/test_service.h"
#include "libs/zkwebtools/zkwebtools.h"

namespace zkwebtools {
namespace {

using testing::TestService;

// Every wait in these tests is bounded by this much real time, read from zkf::GetMilliseconds and
// not from the injected clock further down. It only turns a hang into a failure; a passing run
// does not depend on its value.
constexpr uint64_t kHangGuardMs = 60000;

// Each test gets a library of its own, while the service behind the reference is shared, so what
// Last() reports can stem from an earlier request. Handles are locals of the test bodies and
// therefore go away before library_ does.
class ConnectionTest : public ::testing::Test {
 protected:
  // A fatal assertion in SetUp makes gtest skip the test body, so no test runs against a missing
  // service or a library that failed to initialise.
  void SetUp() override {
    ASSERT_TRUE(service_.IsRunning()) << "the test service did not start";
    ZkWebTools::CreationSettings settings;
    // No test calls Update on library_; its own update thread dispatches the requests, and the
    // short interval keeps each start from waiting long for the next tick.
    settings.updateIntervalMs = 5;
    // These four values are the variable parts of the User-Agent that
    // OneUserAgentAndNoOptionCarriesOver compares in full: "MyApp/1.0.2 ... iOS/6.1 (iPhone5,2)".
    // Changing one here means changing that string too.
    settings.appName = "MyApp";
    settings.appVersion = "1.0.2";
    settings.osVersion = "6.1";
    settings.deviceModel = "iPhone5,2";
    ASSERT_EQ(library_.Initialize(settings), kResultOk);
  }

  // The bundle lets connections verify the test service's certificates. Tests start from this
  // value and change single settings; only a connection made without it falls back to the default
  // trust store.
  UrlConnection::CreationSettings Settings() const {
    UrlConnection::CreationSettings settings;
    settings.caBundlePath = service_.CaBundle();
    return settings;
  }

  // Waits (bounded) until the connection no longer runs.
  static bool Finish(const UrlConnection& connection) {
    // Polls instead of blocking, and gives false once the guard has passed. Callers assert on the
    // result, because state, last error and response are only final when the connection has
    // stopped running.
    const uint64_t start = zkf::GetMilliseconds();
    while (connection.IsRunning()) {
      if (zkf::GetMilliseconds() - start > kHangGuardMs) return false;
      Sleep(2);
    }
    return true;
  }

  // Runs one request to the URL and waits for it; the connection's last error.
  int32_t Run(UrlConnection& connection, const std::string& url, int32_t method = UrlRequest::kMethodGet,
              const std::string& data = "") {
    // The returned code has two sources: the start's own error, returned without waiting when
    // nothing was started, or the connection's last error after the transfer. A time-out in Finish
    // is recorded as a failure but does not stop the caller.
    UrlRequest request = library_.CreateUrlRequest();
    request.SetUrl(url);
    request.SetMethod(method);
    request.SetData(data);
    const int32_t started = connection.StartRequest(request);
    if (started != kResultOk) return started;
    EXPECT_TRUE(Finish(connection));
    return connection.GetLastError();
  }

  TestService& service_ = TestService::Get();
  ZkWebTools library_;
};

// Walks both handles through their state numbers. The connection goes 1, 4 after the refused
// start, 3 while running, then 1; the request goes 1, 4, 2 once it has a URL, 3 while running,
// then 2, from where it can be started again.
TEST_F(ConnectionTest, StatesStepByStep) {
  UrlConnection connection = library_.CreateUrlConnection(Settings());
  UrlRequest request = library_.CreateUrlRequest();
  EXPECT_EQ(connection.GetState(), 1);
  EXPECT_EQ(connection.IsReadyForRequest(), 1);
  EXPECT_EQ(request.GetState(), 1);

  // A request without a URL cannot be started: both end failed, the last error unchanged.
  EXPECT_EQ(connection.StartRequest(request), kErrorUnavailable);
  EXPECT_EQ(connection.GetState(), 4);
  EXPECT_EQ(request.GetState(), 4);
  EXPECT_EQ(connection.GetLastError(), kResultOk);

  // The held answer keeps the transfer running while the checks below look at state 3. They must
  // all be done within that 0.3 s, so nothing slow belongs between the start and Finish.
  ASSERT_EQ(request.SetUrl(service_.PlainUrl("/hold?s=0.3")), kResultOk);
  EXPECT_EQ(request.GetState(), 2);
  ASSERT_EQ(connection.StartRequest(request), kResultOk) << "state 4 accepts a new start";
  EXPECT_EQ(connection.GetState(), 3);
  EXPECT_EQ(request.GetState(), 3);
  EXPECT_EQ(request.IsRunning(), 1);
  EXPECT_EQ(request.SetUrl("http://elsewhere/"), kErrorRequestInUse);
  EXPECT_EQ(request.SetMethod(2), kErrorRequestInUse);
  EXPECT_EQ(request.SetData("a=1"), kErrorRequestInUse);
  EXPECT_EQ(request.AddData("a", "1"), kErrorRequestInUse);
  EXPECT_EQ(request.AddHeader("X-A", "1"), kErrorRequestInUse);
  // The refused second start must not disturb the first one: the same transfer still ends with 200
  // below.
  EXPECT_EQ(connection.StartRequest(request), kErrorWrongState);
  UrlResponse response = connection.GetUrlResponse();
  const void* data = nullptr;
  // Starts at a non-zero value so that the check for 0 proves GetData clears the size even when it
  // fails; with 0 here the check would pass without any write.
  unsigned size = 7;
  EXPECT_EQ(response.GetData(data, size), kErrorWrongState);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(response.GetResponseCode(), 0);
  ASSERT_TRUE(Finish(connection));
  EXPECT_EQ(connection.GetState(), 1);
  EXPECT_EQ(request.GetState(), 2);
  // This is the handle taken while the transfer was still running, when it reported code 0. It
  // needs no renewal, since it looks up the connection's current answer on each call.
  EXPECT_EQ(response.GetResponseCode(), 200);
  EXPECT_EQ(response.HasResponse(), 1);

  // A second start drops the first answer: the response reads what the connection holds now.
  ASSERT_EQ(connection.StartRequest(request), kResultOk);
  EXPECT_EQ(response.HasResponse(), 0);
  ASSERT_TRUE(Finish(connection));

  connection.Release();
  // After Release the handle still answers calls, but with the invalid-handle error. HasFailed
  // counts such a handle as failed, and a second Release is reported instead of freeing anything
  // twice.
  EXPECT_EQ(connection.GetLastError(), kErrorInvalidHandle);
  EXPECT_EQ(connection.HasFailed(), 1);
  EXPECT_EQ(connection.Release(), kErrorInvalidHandle);
  EXPECT_EQ(response.IsHandleValid(), 1) << "the response holds its own reference";
}

TEST_F(ConnectionTest, RequestSettersAndUrls) {
  UrlRequest request = library_.CreateUrlRequest();
  // A bare nullptr has no character pointer type of its own; the cast selects the pointer form of
  // the setter, so the null reaches its argument check.
  EXPECT_EQ(request.SetUrl(static_cast<const char*>(nullptr)), kErrorInvalidArgument);
  EXPECT_EQ(request.SetUrl(2, "h", "p", 0), kErrorInvalidArgument);
  EXPECT_EQ(request.AddData(nullptr, "1"), kErrorInvalidArgument);
  EXPECT_EQ(request.AddHeader("X", static_cast<const char*>(nullptr)), kErrorInvalidArgument);
  // A default-constructed handle refers to no request. Its setters report that instead of touching
  // memory, and HasFailed is 1 just as for a released handle.
  UrlRequest invalid;
  EXPECT_EQ(invalid.SetMethod(1), kErrorInvalidHandle);
  EXPECT_EQ(invalid.HasFailed(), 1);
}

TEST_F(ConnectionTest, WhatArrivesAtTheService) {
  // All cases share one connection, so a method, query or body left over from the previous row
  // would show up in the next one.
  UrlConnection connection = library_.CreateUrlConnection(Settings());
  struct Case {
    const char* why;
    int32_t method;
    const char* path;
    const char* data;
    const char* method_seen;
    const char* query_seen;
    const char* body_seen;
  };
  // The second row shows that data is joined with a plain "?" and without looking at the URL:
  // "/echo?x=1" with "a=1" becomes "/echo?x=1?a=1". The service splits at the first "?", hence the
  // query "x=1?a=1".
  const Case cases[] = {
      {"GET data goes behind ?", UrlRequest::kMethodGet, "/echo", "a=1&b=2", "GET", "a=1&b=2", ""},
      {"a query already there gets a second ?", UrlRequest::kMethodGet, "/echo?x=1", "a=1", "GET", "x=1?a=1", ""},
      {"POST data is the body", UrlRequest::kMethodPost, "/echo", "a=1", "POST", "", "a=1"},
      {"DELETE", UrlRequest::kMethodDelete, "/echo", "id=7", "DELETE", "id=7", ""},
      {"HEAD", UrlRequest::kMethodHead, "/echo", "", "HEAD", "", ""},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Run(connection, service_.PlainUrl(c.path), c.method, c.data), kResultOk) << c.why;
    // Read only after Run has waited for the end, and taken once, so that method, query and body
    // come from the same recorded request.
    JsonReader last = service_.Last();
    std::string method, query, body;
    EXPECT_EQ(last["method"].read(method), kResultOk);
    last["query"].read(query);
    last["body"].read(body);
    EXPECT_EQ(method, c.method_seen) << c.why;
    EXPECT_EQ(query, c.query_seen) << c.why;
    EXPECT_EQ(body, c.body_seen) << c.why;
    EXPECT_EQ(connection.GetUrlResponse().GetResponseCode(), 200) << c.why;
  }
}

// The service's header values of that name (case-blind).
std::vector<std::string> HeadersNamed(const JsonReader& record, const char* name) {
  // Returns all values in order of arrival instead of the first match. Comparing the result with a
  // one-element vector therefore also fails when a header was sent twice.
  std::vector<std::string> values;
  const JsonReader headers = record["headers"];  // iterators point into this copy
  for (auto it = headers.begin(); it != headers.end(); ++it) {
    std::string key, value;
    (*it)[0u].read(key);
    (*it)[1u].read(value);
    if (strcasecmp(key.c_str(), name) == 0) values.push_back(value);
  }
  return values;
}

TEST_F(ConnectionTest, OneUserAgentAndNoOptionCarriesOver) {
  UrlConnection connection = library_.CreateUrlConnection(Settings());
  UrlRequest request = library_.CreateUrlRequest();
  request.SetUrl(service_.PlainUrl("/echo"));
  request.AddHeader("X-Custom", "one");
  // The same request is started twice on the same connection. If headers were appended to those of
  // the previous start, the second round would find two User-Agent or X-Custom values.
  for (int start = 0; start < 2; ++start) {
    ASSERT_EQ(connection.StartRequest(request), kResultOk);
    ASSERT_TRUE(Finish(connection));
    const JsonReader last = service_.Last();
    EXPECT_EQ(HeadersNamed(last, "User-Agent"),
              std::vector<std::string>{"MyApp/1.0.2 ZkWebTools/2.0 iOS/6.1 (iPhone5,2)"})
        << "start " << start;
    EXPECT_EQ(HeadersNamed(last, "X-Custom"), std::vector<std::string>{"one"});
  }

  // A port given by one request does not stay for the next one with port 0.
  UrlRequest withPort = library_.CreateUrlRequest();
  // The port argument overrides the one in the URL: this request names port 1 but reaches the
  // plain service. The next Run passes no port, so it really goes to port 1, where the test relies
  // on nothing listening; a port kept from here would make it succeed.
  withPort.SetUrl("http://127.0.0.1:1/echo", service_.Port("plain"));
  ASSERT_EQ(connection.StartRequest(withPort), kResultOk);
  ASSERT_TRUE(Finish(connection));
  EXPECT_EQ(connection.GetLastError(), kResultOk);
  EXPECT_EQ(Run(connection, "http://127.0.0.1:1/echo"), kErrorConnect) << "port 0 uses the URL's own port";
  // And a POST's method does not stay for a later GET.
  ASSERT_EQ(Run(connection, service_.PlainUrl("/echo"), UrlRequest::kMethodPost, "a=1"), kResultOk);
  ASSERT_EQ(Run(connection, service_.PlainUrl("/echo")), kResultOk);
  std::string method;
  service_.Last()["method"].read(method);
  EXPECT_EQ(method, "GET");
}

TEST_F(ConnectionTest, StatusCodes) {
  struct Case {
    int code;
    int32_t requestState;
    int httpError;
  };
  // A status such as 404 is an answer, not a failed transfer. The connection returns to state 1
  // with no error for each row, and only the request (state 4) and IsHTTPError (1) tell of the bad
  // status.
  const Case cases[] = {{200, 2, 0}, {204, 2, 0}, {404, 4, 1}, {500, 4, 1}};
  UrlConnection connection = library_.CreateUrlConnection(Settings());
  for (const Case& c : cases) {
    // A new request for each row keeps the checked state free of the one before, which is 4 after
    // a 404.
    UrlRequest request = library_.CreateUrlRequest();
    request.SetUrl(service_.PlainUrl("/status/" + std::to_string(c.code)));
    ASSERT_EQ(connection.StartRequest(request), kResultOk);
    ASSERT_TRUE(Finish(connection));
    EXPECT_EQ(connection.GetState(), 1) << c.code;
    EXPECT_EQ(connection.GetLastError(), kResultOk) << c.code;
    EXPECT_EQ(request.GetState(), c.requestState) << c.code;
    UrlResponse response = connection.GetUrlResponse();
    EXPECT_EQ(response.GetResponseCode(), c.code);
    EXPECT_EQ(response.IsHTTPError(), c.httpError) << c.code;
  }
}

TEST(ZkHeaderLines, FieldTable) {
  struct Case {
    const char* why;
    const char* line;
    bool field;
    const char* name;
    const char* value;
  };
  const Case cases[] = {
      {"plain", "Content-Type: text/plain", true, "Content-Type", "text/plain"},
      {"trailing colon gives no field", "X-Empty:", false, "", ""},
      {"leading colon gives no field", ": value", false, "", ""},
      {"leading spaces are skipped", "X-Spaces:     spaced", true, "X-Spaces", "spaced"},
      {"further colons are skipped", "X-Colons::: v", true, "X-Colons", "v"},
      {"blanks before the colon go", "X-Name  : v", true, "X-Name", "v"},
      {"a status line has no field", "HTTP/1.1 200 OK", false, "", ""},
      {"a value keeps its inner colons", "Location: http://h:1/x", true, "Location", "http://h:1/x"},
  };
  for (const Case& c : cases) {
    std::string name, value;
    EXPECT_EQ(ParseHeaderField(TrimHeaderLine(c.line, strlen(c.line)), &name, &value), c.field) << c.why;
    if (c.field) {
      EXPECT_EQ(name, c.name) << c.why;
      EXPECT_EQ(value, c.value) << c.why;
    }
  }
  // The literal is split because a hex escape takes all hex digits that follow: unsplit, "abc"
  // would become part of \xff. The nine bytes are a blank, 0x7f, 0xff, the three letters, a blank,
  // CR and LF; only the letters survive, so bytes above ASCII are trimmed as well.
  EXPECT_EQ(TrimHeaderLine(" \x7f\xff" "abc \r\n", 9), "abc");
}

TEST_F(ConnectionTest, HeaderFieldsAsReceived) {
  UrlConnection connection = library_.CreateUrlConnection(Settings());
  ASSERT_EQ(Run(connection, service_.PlainUrl("/headers")), kResultOk);
  UrlResponse response = connection.GetUrlResponse();
  // Stops the test when the field is missing, since the checks after it would only repeat that
  // failure.
  ASSERT_NE(response.GetHeaderField("X-MIXED-CASE"), nullptr);
  EXPECT_STREQ(response.GetHeaderField("X-MIXED-CASE"), "mixed") << "a name in capitals finds the field";
  EXPECT_EQ(response.GetHeaderField("X-Trailing"), nullptr);
  EXPECT_STREQ(response.GetHeaderField("x-spaces"), "spaced");
  EXPECT_STREQ(response.GetHeaderField("X-Twice"), "second") << "the later value wins";
  EXPECT_EQ(response.GetHeaderField(nullptr), nullptr);

  // After a redirect only the final response's fields remain.
  ASSERT_EQ(Run(connection, service_.PlainUrl("/redirect/1")), kResultOk);
  EXPECT_EQ(connection.GetUrlResponse().GetResponseCode(), 200);
  EXPECT_EQ(connection.GetUrlResponse().GetHeaderField("Location"), nullptr);
}

TEST_F(ConnectionTest, TlsVerification) {
  struct Case {
    const char* why;
    const char* cert;
    const char* host;
    int32_t expected;
  };
  // The cert column picks the service's certificate and host is the name dialled. The same
  // "server" certificate must pass by address and by name, while each of the last three rows
  // breaks one condition: the issuer, the host name or the validity period.
  const Case cases[] = {
      {"the test CA passes", "server", "127.0.0.1", kResultOk},
      {"the test CA passes by name", "server", "localhost", kResultOk},
      {"an unrelated CA", "unrelated", "127.0.0.1", kErrorTls},
      {"another host name", "otherhost", "127.0.0.1", kErrorTls},
      {"expired", "expired", "127.0.0.1", kErrorTls},
  };
  UrlConnection connection = library_.CreateUrlConnection(Settings());
  for (const Case& c : cases) {
    // Leaves a marker in the service's record before each TLS attempt. If the handshake is
    // refused, the last path is still /status/200; had the request got through, it would be
    // /status/201. Without this step a stale path could not be told from a new one.
    ASSERT_EQ(Run(connection, service_.PlainUrl("/status/200")), kResultOk);
    EXPECT_EQ(Run(connection, service_.TlsUrl(c.cert, "/status/201", c.host)), c.expected) << c.why;
    std::string path;
    service_.Last()["path"].read(path);
    if (c.expected == kResultOk) {
      EXPECT_EQ(path, "/status/201") << c.why;
    } else {
      EXPECT_EQ(path, "/status/200") << c.why << ": nothing reached the handler";
      // Unlike a 404, a refused certificate is a failed transfer: the connection itself ends in
      // state 4 and holds no response. State 4 accepts a new start, so the loop can go on with the
      // same connection.
      EXPECT_EQ(connection.GetState(), 4);
      EXPECT_EQ(connection.GetUrlResponse().HasResponse(), 0);
    }
  }
  // Without the test CA the default trust store knows nothing of it.
  UrlConnection defaultTrust = library_.CreateUrlConnection();
  EXPECT_EQ(Run(defaultTrust, service_.TlsUrl("server", "/echo")), kErrorTls);
}

TEST_F(ConnectionTest, Redirects) {
  UrlConnection connection = library_.CreateUrlConnection(Settings());
  // Five hops pass and eleven fail, so the limit lies somewhere from 5 to 10; the test does not
  // pin the exact number.
  EXPECT_EQ(Run(connection, service_.PlainUrl("/redirect/5")), kResultOk);
  EXPECT_EQ(connection.GetUrlResponse().GetResponseCode(), 200);
  EXPECT_EQ(Run(connection, service_.PlainUrl("/redirect/11")), kErrorTooManyRedirects);
  const std::string toPlain = service_.PlainUrl("/echo");
  EXPECT_EQ(Run(connection, service_.TlsUrl("server", "/redirect/0?to=" + toPlain)), kErrorUnsupportedProtocol)
      << "https never redirects to http";
  // The target host is loopback and would be allowed, so it is the scheme that stops this
  // redirect, hence the protocol error and not kErrorRedirectRefused. The next line shows the same
  // error for a direct request.
  EXPECT_EQ(Run(connection, service_.PlainUrl("/redirect/0?to=ftp://127.0.0.1/x")), kErrorUnsupportedProtocol);
  EXPECT_EQ(Run(connection, "ftp://127.0.0.1/x"), kErrorUnsupportedProtocol);
  const std::string toTls = service_.TlsUrl("server", "/echo");
  EXPECT_EQ(Run(connection, service_.PlainUrl("/redirect/0?to=" + toTls)), kResultOk) << "http may go to https";
}

TEST_F(ConnectionTest, GzipBodyIsDecoded) {
  UrlConnection connection = library_.CreateUrlConnection(Settings());
  ASSERT_EQ(Run(connection, service_.PlainUrl("/gzip")), kResultOk);
  std::string body;
  ASSERT_EQ(connection.GetUrlResponse().GetDataAsString(body), kResultOk);
  // The service is expected to send this text compressed; the response must hold the 1300 decoded
  // bytes (13 characters, 100 times), not the bytes that travelled.
  std::string expected;
  for (int i = 0; i < 100; ++i) expected += "decoded text ";
  EXPECT_EQ(body, expected);
}

TEST_F(ConnectionTest, CancelWhileQueuedAndWhileRunning) {
  // With no minimum of workers and the group paused, Update neither starts a worker nor hands out
  // a task. The request is thus certain to be still queued when it is cancelled, whatever the
  // timing.
  ASSERT_EQ(library_.CreateTaskGroup("held", {0, 2, 2, 0, 1000}), kResultOk);
  ASSERT_EQ(library_.PauseTaskGroup("held", true), kResultOk);
  UrlConnection::CreationSettings settings = Settings();
  settings.taskGroupName = "held";
  UrlConnection queued = library_.CreateUrlConnection(settings);
  UrlRequest request = library_.CreateUrlRequest();
  request.SetUrl(service_.PlainUrl("/echo"));
  ASSERT_EQ(queued.StartRequest(request), kResultOk);
  // No worker holds the task, so the cancel itself completes the request and the final states can
  // be read without Finish. That is also why a second cancel is refused: nothing is pending any
  // more.
  EXPECT_EQ(queued.CancelRequest(), kResultOk);
  EXPECT_EQ(queued.GetState(), 4) << "at once";
  EXPECT_EQ(queued.GetLastError(), kErrorCancelled);
  EXPECT_EQ(request.GetState(), 4);
  EXPECT_EQ(queued.CancelRequest(), kErrorWrongState);

  // Uses the plain settings, not the ones naming the paused group, as a request there would never
  // start.
  UrlConnection running = library_.CreateUrlConnection(Settings());
  UrlRequest hold = library_.CreateUrlRequest();
  hold.SetUrl(service_.PlainUrl("/hold?s=30"));
  ASSERT_EQ(running.StartRequest(hold), kResultOk);
  // Waits until the request reached the service, then cancels it.
  const uint64_t start = zkf::GetMilliseconds();
  std::string path;
  // A cancel sent too early would hit a queued task and repeat the first half of the test. Seeing
  // the path at the service proves that the transfer is under way.
  while (path != "/hold" && zkf::GetMilliseconds() - start < kHangGuardMs) {
    service_.Last()["path"].read(path);
    Sleep(5);
  }
  ASSERT_EQ(path, "/hold");
  EXPECT_EQ(running.CancelRequest(), kResultOk);
  // Here the cancel is only a request: the transfer has to notice it and end, so the state is read
  // after Finish. The error code proves that the 30 s answer did not simply complete.
  ASSERT_TRUE(Finish(running));
  EXPECT_EQ(running.GetState(), 4);
  EXPECT_EQ(running.GetLastError(), kErrorCancelled);
  EXPECT_EQ(hold.GetState(), 4);
}

TEST_F(ConnectionTest, QueueTimeOutOnAGroupWithoutALiveWorker) {
  // A second library without an update thread, so the queue check runs only when the loop below
  // calls Update. It is declared before its handles, which are therefore destroyed first.
  ZkWebTools::CreationSettings manual;
  manual.useUpdateThread = false;
  ZkWebTools library;
  ASSERT_EQ(library.Initialize(manual), kResultOk);
  ASSERT_EQ(library.CreateTaskGroup("held", {0, 2, 2, 0, 1000}), kResultOk);
  ASSERT_EQ(library.PauseTaskGroup("held", true), kResultOk);
  UrlConnection::CreationSettings settings = Settings();
  settings.taskGroupName = "held";
  // The loop below updates about every 5 ms, so the limit passes after a handful of rounds. The
  // paused group never starts a worker, which leaves the queue check as the only way for this
  // request to end.
  settings.queueTimeoutMs = 20;
  UrlConnection connection = library.CreateUrlConnection(settings);
  UrlRequest request = library.CreateUrlRequest();
  request.SetUrl(service_.PlainUrl("/echo"));
  ASSERT_EQ(connection.StartRequest(request), kResultOk);
  const uint64_t start = zkf::GetMilliseconds();
  while (connection.IsRunning() && zkf::GetMilliseconds() - start < kHangGuardMs) {
    library.Update();
    Sleep(5);
  }
  EXPECT_EQ(connection.GetState(), 4);
  EXPECT_EQ(connection.GetLastError(), kErrorQueueTimeout);
  EXPECT_EQ(request.GetState(), 4);
}

// Atomic because the library reads the clock while the test thread moves it. It is a global
// because stallClock takes a plain function, which cannot carry state. The tests only add to it,
// so the clock never runs backwards.
std::atomic<uint64_t> g_fakeNow{1000};
uint64_t FakeClock() { return g_fakeNow.load(); }

TEST_F(ConnectionTest, StallLimitCountsSecondsOnTheInjectedClock) {
  UrlConnection::CreationSettings settings = Settings();
  settings.stallClock = &FakeClock;
  // The limit is in seconds while the clock counts milliseconds. Advancing by 15000 reaches the
  // limit exactly and the transfer goes on; 1001 more make 16001 ms, which is past it.
  settings.stallLimit = 15;
  UrlConnection connection = library_.CreateUrlConnection(settings);
  UrlRequest request = library_.CreateUrlRequest();
  request.SetUrl(service_.PlainUrl("/hold?s=30"));
  ASSERT_EQ(connection.StartRequest(request), kResultOk);
  const uint64_t start = zkf::GetMilliseconds();
  std::string path;
  // The clock may only move once the transfer is running. Moved earlier, the jump would lie before
  // the moment the stall is counted from and would not count at all.
  while (path != "/hold" && zkf::GetMilliseconds() - start < kHangGuardMs) {
    service_.Last()["path"].read(path);
    Sleep(5);
  }
  EXPECT_EQ(connection.IsRunning(), 1) << "many progress notifications, no second passed";
  g_fakeNow += 15000;
  // Gives the transfer real time to look at the moved clock. Without the pause the next check
  // could pass merely because nothing had compared the times yet.
  Sleep(50);
  EXPECT_EQ(connection.IsRunning(), 1) << "exactly the limit is not past it";
  g_fakeNow += 1001;
  ASSERT_TRUE(Finish(connection));
  EXPECT_EQ(connection.GetLastError(), kErrorTimedOut) << "a stall is a time-out, not the caller's cancel";

  // Limit 0 (and no deadline): never cut off, however far the clock moves.
  settings.stallLimit = 0;
  settings.deadlineMs = 0;
  UrlConnection unlimited = library_.CreateUrlConnection(settings);
  // The request ended in state 4 with the stall; setting a URL makes it startable again. The clock
  // then jumps 1000 s during a transfer of about half a second, which would trip any limit still
  // in force.
  request.SetUrl(service_.PlainUrl("/hold?s=0.5"));
  ASSERT_EQ(unlimited.StartRequest(request), kResultOk);
  g_fakeNow += 1000000;
  ASSERT_TRUE(Finish(unlimited));
  EXPECT_EQ(unlimited.GetLastError(), kResultOk);

  // The deadline counts on the same clock: without a stall limit it still ends the transfer.
  settings.deadlineMs = 2000;
  // The stall limit is still 0 in these settings, so only the 2000 ms deadline can end this
  // transfer; the jump of 2001 ms goes just past it.
  UrlConnection bounded = library_.CreateUrlConnection(settings);
  request.SetUrl(service_.PlainUrl("/hold?s=30"));
  ASSERT_EQ(bounded.StartRequest(request), kResultOk);
  // Lets the transfer begin on the old clock value, from which the deadline is counted, and shows
  // that it is not cut off while the clock stands still.
  Sleep(50);
  EXPECT_EQ(bounded.IsRunning(), 1);
  g_fakeNow += 2001;
  ASSERT_TRUE(Finish(bounded));
  EXPECT_EQ(bounded.GetLastError(), kErrorTimedOut);
}

// A trickle (a byte or a header line every 0.1 s, 10 s in all) keeps resetting the stall count
// but cannot outlast the deadline. The trickle is far longer than the deadline, so the outcome does
// not depend on how fast the machine is.
TEST_F(ConnectionTest, ATrickleEndsAtTheDeadline) {
  // Data is cut off during the body in one round and during the headers in the other, since a
  // deadline checked only while body bytes arrive would miss endless headers. No clock is
  // injected, so the 500 ms are real time.
  for (const char* part : {"body", "header"}) {
    UrlConnection::CreationSettings settings = Settings();
    settings.deadlineMs = 500;
    UrlConnection connection = library_.CreateUrlConnection(settings);
    EXPECT_EQ(Run(connection, service_.PlainUrl(std::string("/trickle?n=100&every=0.1&part=") + part)),
              kErrorTimedOut)
        << part;
    EXPECT_EQ(connection.GetState(), 4) << part;
  }
  // The deadline covers the whole transfer only: a quick answer is untouched, and 0 sets none.
  UrlConnection::CreationSettings settings = Settings();
  settings.deadlineMs = 0;
  UrlConnection unlimited = library_.CreateUrlConnection(settings);
  EXPECT_EQ(Run(unlimited, service_.PlainUrl("/trickle?n=3&every=0.05")), kResultOk);
}

TEST(ZkContentLength, Table) {
  struct Case {
    const char* why;
    const char* value;
    bool read;
    uint64_t length;
  };
  // Only plain digits are accepted, without sign, list or empty value. The limit is 2^63 - 1, the
  // largest signed 64-bit value. The twenty-digit row exceeds even an unsigned 64-bit number, so
  // an overflow while reading must be refused and not wrap into a small length.
  const Case cases[] = {
      {"zero", "0", true, 0},
      {"plain", "1234", true, 1234},
      {"the largest 63-bit length", "9223372036854775807", true, 9223372036854775807ull},
      {"one past it", "9223372036854775808", false, 0},
      {"twenty digits", "99999999999999999999", false, 0},
      {"empty", "", false, 0},
      {"a sign", "+3", false, 0},
      {"negative", "-1", false, 0},
      {"a list", "3, 3", false, 0},
      {"not a number", "abc", false, 0},
  };
  for (const Case& c : cases) {
    uint64_t length = 77;
    EXPECT_EQ(ReadContentLength(c.value, &length), c.read) << c.why;
    if (c.read) {
      EXPECT_EQ(length, c.length) << c.why;
    }
  }
}

TEST_F(ConnectionTest, AContentLengthThatDoesNotFitIsMalformed) {
  UrlConnection connection = library_.CreateUrlConnection(Settings());
  // The connection is used again after each malformed answer, and the last line shows that such a
  // failure does not spoil a later honest one.
  EXPECT_EQ(Run(connection, service_.PlainUrl("/badlength")), kErrorMalformedAnswer)
      << "three bytes and a close must not pass as a whole body";
  EXPECT_EQ(connection.GetUrlResponse().HasResponse(), 0);
  EXPECT_EQ(Run(connection, service_.PlainUrl("/badlength?v=x")), kErrorMalformedAnswer) << "not a number";
  EXPECT_EQ(Run(connection, service_.PlainUrl("/badlength?v=9223372036854775808")), kErrorMalformedAnswer)
      << "one past the largest 63-bit length";
  EXPECT_EQ(Run(connection, service_.PlainUrl("/bytes/3")), kResultOk) << "an honest length passes";
}

// Two Content-Length headers of different values leave the body's end in doubt: the answer is
// malformed whichever comes first; the same value twice is one length.
TEST_F(ConnectionTest, TwoDifferentContentLengthsAreMalformed) {
  struct Case {
    const char* why;
    const char* query;
    int32_t result;
  };
  // The two parameters give the header values in order, for a body of three bytes. The first row
  // has the true length first and the second has it last, so neither "first wins" nor "last wins"
  // would pass both.
  const Case cases[] = {
      {"the real length, then a longer one", "?v=3&v2=5", kErrorMalformedAnswer},
      {"a shorter one, then the real length", "?v=1&v2=3", kErrorMalformedAnswer},
      {"the same length twice", "?v=3&v2=3", kResultOk},
  };
  for (const Case& c : cases) {
    UrlConnection connection = library_.CreateUrlConnection(Settings());
    EXPECT_EQ(Run(connection, service_.PlainUrl(std::string("/badlength") + c.query)), c.result) << c.why;
  }
}

// A Content-Length beside the chunked encoding gives the body two ends: malformed in either order.
TEST_F(ConnectionTest, AContentLengthBesideChunkedIsMalformed) {
  // Both orders are needed because headers arrive one at a time: a check made only when the length
  // arrives would miss a chunked header that follows it.
  for (const char* first : {"length", "chunked"}) {
    UrlConnection connection = library_.CreateUrlConnection(Settings());
    EXPECT_EQ(Run(connection, service_.PlainUrl(std::string("/bothlengths?first=") + first)), kErrorMalformedAnswer)
        << first << " first";
    EXPECT_EQ(connection.GetUrlResponse().HasResponse(), 0) << first << " first";
  }
}

// Where a redirect may lead: loopback, the request's own host and the configured hosts.
TEST(ZkRedirectReachable, Table) {
  // The list belongs to the whole process, not to one library, so it is emptied again at the end;
  // otherwise later tests would run with this host allowed. The mixed case here and in the table
  // shows that names are compared without regard to case.
  SetRedirectHosts({"Configured.test"});
  struct Case {
    const char* why;
    const char* url;
    const char* location;
    bool reachable;
    const char* host;
  };
  // A host must match as a whole: neither a name under a configured one nor a name that merely
  // begins like a loopback address passes. The host is reported in lower case and without its
  // port, for refused targets too, so that a caller can name it; without a location it is empty.
  const Case cases[] = {
      {"a relative path", "http://h.test/a", "/b", true, "h.test"},
      {"the request's own host", "http://h.test/a", "https://H.test:8443/b", true, "h.test"},
      {"a loopback address", "http://h.test/a", "http://127.0.0.9:81/b", true, "127.0.0.9"},
      {"localhost", "http://h.test/a", "http://localhost/b", true, "localhost"},
      {"the IPv6 loopback", "http://h.test/a", "http://[::1]:80/b", true, "[::1]"},
      {"a configured host", "http://127.0.0.1/a", "http://configured.TEST/b", true, "configured.test"},
      {"another host name", "http://127.0.0.1/a", "http://elsewhere.test/b", false, "elsewhere.test"},
      {"a host under a configured one", "http://127.0.0.1/a", "http://x.configured.test/b", false,
       "x.configured.test"},
      {"another address", "http://127.0.0.1/a", "http://192.0.2.1/b", false, "192.0.2.1"},
      {"an address that only starts like loopback", "http://h.test/a", "http://127.0.0.1.elsewhere.test/", false,
       "127.0.0.1.elsewhere.test"},
      {"scheme-relative to another host", "https://h.test/a", "//other.test/b", false, "other.test"},
      {"no location", "http://h.test/a", "", false, ""},
  };
  for (const Case& c : cases) {
    std::string host;
    EXPECT_EQ(RedirectReachable(c.url, 0, c.location, &host), c.reachable) << c.why;
    EXPECT_EQ(host, c.host) << c.why;
  }
  SetRedirectHosts({});
  // Also shows that the host output may be null when only the verdict is wanted.
  EXPECT_FALSE(RedirectReachable("http://127.0.0.1/a", 0, "http://configured.test/b", nullptr)) << "no longer";
}

// A redirect to a host the game may not reach is refused before anything goes there, whatever the
// method and the code; one within loopback is followed.
TEST_F(ConnectionTest, RedirectsLeadOnlyToLoopbackAndConfiguredHosts) {
  struct Case {
    const char* why;
    const char* code;
    std::string to;
    int32_t expected;
  };
  // Names under .test are reserved and resolve nowhere, so a redirect that was followed by mistake
  // would end in another error than kErrorRedirectRefused and fail the row.
  const Case cases[] = {
      {"302 to a host name", "302", "http://elsewhere.test/echo", kErrorRedirectRefused},
      {"301 to another address", "301", "http://192.0.2.1/echo", kErrorRedirectRefused},
      {"307 to a host name", "307", "https://elsewhere.test/echo", kErrorRedirectRefused},
      {"302 to localhost", "302", "http://localhost:" + std::to_string(service_.Port("plain")) + "/echo", kResultOk},
  };
  UrlConnection connection = library_.CreateUrlConnection(Settings());
  for (const Case& c : cases) {
    std::string encoded;
    // The target is a URL inside the query of another URL. Encoding it keeps its own separators
    // from being read as part of the outer query.
    UrlEncode(c.to, encoded);
    EXPECT_EQ(Run(connection, service_.PlainUrl(std::string("/redirect/0?code=") + c.code + "&to=" + encoded)),
              c.expected)
        << c.why;
  }
}

TEST(ZkRedirectOrigin, Table) {
  struct Case {
    const char* why;
    const char* url;
    unsigned port;
    const char* location;
    bool kept;
  };
  // An origin is scheme, host and port together, with case ignored in the host and a missing port
  // replaced by the scheme's default. A non-zero request port replaces the URL's: a URL with 8080
  // sent to port 9090 has the origin port 9090, so a location with 8080 is foreign.
  const Case cases[] = {
      {"a relative path", "http://127.0.0.1:8080/a", 0, "/b?x=1", true},
      {"a path relative to the folder", "http://127.0.0.1:8080/a/b", 0, "c", true},
      {"absolute, same origin", "http://127.0.0.1:8080/a", 0, "http://127.0.0.1:8080/b", true},
      {"host letters differ in case only", "https://Example.test/a", 0, "https://example.TEST:443/b", true},
      {"the default port written out", "http://h.test/a", 0, "http://h.test:80/b", true},
      {"another loopback address", "http://127.0.0.1:8080/a", 0, "http://127.0.0.2:8080/b", false},
      {"localhost is another host", "http://127.0.0.1:8080/a", 0, "http://localhost:8080/b", false},
      {"another port", "http://127.0.0.1:8080/a", 0, "http://127.0.0.1:8081/b", false},
      {"another scheme", "http://h.test/a", 0, "https://h.test/b", false},
      {"scheme-relative to another host", "https://h.test/a", 0, "//other.test/b", false},
      {"the request's own port counts", "http://127.0.0.1/a", 8080, "http://127.0.0.1:8080/b", true},
      {"against the request's own port", "http://127.0.0.1:8080/a", 9090, "http://127.0.0.1:8080/b", false},
      {"no location", "http://h.test/a", 0, "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(RedirectKeepsOrigin(c.url, c.port, c.location), c.kept) << c.why;
}

// A POST answered with 307 or 308 keeps its body on the way: it is followed only within its origin.
TEST_F(ConnectionTest, ABodyIsNeverRedirectedToAnotherOrigin) {
  const std::string plainPort = std::to_string(service_.Port("plain"));
  const std::string localhost = "http://localhost:" + plainPort + "/echo";
  struct Case {
    const char* why;
    int32_t method;
    const char* code;
    std::string to;
    int32_t expected;
    const char* methodAtEcho;  // null: nothing reached /echo
  };
  // The localhost target is loopback and passes the host rule, so its refusal for 307 comes from
  // the body alone. The same target is followed for a 302, where the POST becomes a GET without
  // body, and for a GET. A vector is used because a row may be added below.
  std::vector<Case> cases = {
      {"307 within the origin", UrlRequest::kMethodPost, "307", "/echo", kResultOk, "POST"},
      {"308 absolute within the origin", UrlRequest::kMethodPost, "308", service_.PlainUrl("/echo"), kResultOk, "POST"},
      {"307 to localhost", UrlRequest::kMethodPost, "307", localhost, kErrorRedirectRefused, nullptr},
      {"308 to another port", UrlRequest::kMethodPost, "308",
       "http://127.0.0.1:" + std::to_string(service_.Port("second")) + "/echo", kErrorRedirectRefused, nullptr},
      {"307 to another scheme", UrlRequest::kMethodPost, "307", service_.TlsUrl("server", "/echo"),
       kErrorRedirectRefused, nullptr},
      {"302 turns the POST into a GET without body", UrlRequest::kMethodPost, "302", localhost, kResultOk, "GET"},
      {"a GET carries no body", UrlRequest::kMethodGet, "307", localhost, kResultOk, "GET"},
  };
  // A port of 0 means that the service does not listen on the second loopback address; the row is
  // then left out instead of failing.
  if (const uint32_t port = service_.Port("loopback2")) {
    cases.push_back({"307 to 127.0.0.2", UrlRequest::kMethodPost, "307",
                     "http://127.0.0.2:" + std::to_string(port) + "/echo", kErrorRedirectRefused, nullptr});
  }
  UrlConnection connection = library_.CreateUrlConnection(Settings());
  for (const Case& c : cases) {
    std::string encoded;
    UrlEncode(c.to, encoded);
    const std::string url = service_.PlainUrl(std::string("/redirect/0?code=") + c.code + "&to=" + encoded);
    // Only the POST rows carry data. For a GET it would be added to the URL behind a second "?"
    // and so change the redirect target at the end of the query.
    EXPECT_EQ(Run(connection, url, c.method, c.method == UrlRequest::kMethodPost ? "password=secret" : ""),
              c.expected)
        << c.why;
    const JsonReader last = service_.Last();
    std::string path, method, body;
    last["path"].read(path);
    last["method"].read(method);
    last["body"].read(body);
    if (c.methodAtEcho == nullptr) {
      // The last request recorded is the redirecting one itself, which proves that the body was
      // not sent on. The error code alone would not show whether something had already left.
      EXPECT_EQ(path, "/redirect/0") << c.why << ": the last request the service saw";
    } else {
      EXPECT_EQ(path, "/echo") << c.why;
      EXPECT_EQ(method, c.methodAtEcho) << c.why;
      EXPECT_EQ(body, std::string(c.methodAtEcho) == "POST" ? "password=secret" : "") << c.why;
    }
  }
}

TEST_F(ConnectionTest, EveryCapAbortsTheTransfer) {
  struct Case {
    const char* why;
    const char* path;
    // A lambda without captures converts to this plain function pointer, so each row can change
    // just the settings it needs on a fresh copy.
    void (*apply)(UrlConnection::CreationSettings&);
    int32_t expected;
  };
  // Caps are inclusive: 5000 bytes pass a cap of 5000 and fail one of 4999. The two chunks of 600
  // each fit under 1000, but nobody takes them during Run, so together they exceed it. Exceeding
  // the body or chunk cap gives kErrorOutOfMemory, and the event stream caps give
  // kErrorUnavailable.
  const Case cases[] = {
      {"body", "/bytes/5000", [](UrlConnection::CreationSettings& s) { s.maxBodyBytes = 4999; }, kErrorOutOfMemory},
      {"body at the cap", "/bytes/5000", [](UrlConnection::CreationSettings& s) { s.maxBodyBytes = 5000; }, kResultOk},
      {"chunks waiting", "/chunks?p=600,600",
       [](UrlConnection::CreationSettings& s) {
         s.chunkedDelivery = true;
         s.maxPendingChunkBytes = 1000;
       },
       kErrorOutOfMemory},
      {"event line", "/stream?hex=646174613a20" "6161616161616161616161616161616161616161" "0a0a",
       [](UrlConnection::CreationSettings& s) {
         s.eventStream = true;
         s.maxEventLineBytes = 10;
       },
       kErrorUnavailable},
      {"event", "/stream?hex=646174613a20616161610a646174613a20616161610a0a",
       [](UrlConnection::CreationSettings& s) {
         s.eventStream = true;
         s.maxEventBytes = 12;
       },
       kErrorUnavailable},
      {"events queue", "/stream?hex=646174613a20610a0a646174613a20620a0a646174613a20630a0a",
       [](UrlConnection::CreationSettings& s) {
         s.eventStream = true;
         s.maxQueuedEvents = 2;
       },
       kErrorUnavailable},
  };
  for (const Case& c : cases) {
    UrlConnection::CreationSettings settings = Settings();
    c.apply(settings);
    // Limits are part of the creation settings, so each row needs a connection of its own.
    UrlConnection connection = library_.CreateUrlConnection(settings);
    EXPECT_EQ(Run(connection, service_.PlainUrl(c.path)), c.expected) << c.why;
  }
}

}  // namespace
}  // namespace zkwebtools
