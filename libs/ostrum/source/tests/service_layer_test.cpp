/*
 * Sends request records through the service layer to the loopback OnlineService and checks the
 * status, text, headers and buffers that come back. SendCompleteRequest queues a record and blocks
 * its caller until an Update call has finished the request, so most tests keep an UpdatePump alive
 * beside the service. The request deadline is state shared between tests, which the ServiceLayer
 * fixture sets back around each of them. The ServiceHelpers tests call static helpers of
 * BaseServiceManager and need neither a service nor a pump.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <cstdlib>
#include <thread>

#include "libs/ostrum/source/base_service_manager.h"
#include "libs/ostrum/source/tests/online_service.h"
#include "libs/zkwebtools/result.h"

namespace ostrum::testing {
namespace {

// A service as the real ones derive it, keeping what the layer hands it.
class RecordingService : public BaseServiceManager {
 public:
  RecordingService() : BaseServiceManager("svc", "client", 1) {}
  // The lock pairs with the one a test takes before it reads dates, as the callback may run on a
  // thread other than the test's.
  void OnServerDate(const std::string& date) override {
    std::lock_guard<std::mutex> lock(mutex);
    dates.push_back(date);
  }
  void ProcessStreamingConnection(zkwebtools::UrlConnection&) override { ++streamCalls; }
  std::mutex mutex;
  std::vector<std::string> dates;
  std::atomic<int> streamCalls{0};
};

class ServiceLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(OnlineService::Get().IsRunning());
    SetRequestDeadlineMs(kDefaultRequestDeadlineMs);
  }
  // Runs even when a fatal assertion ended the test early, so the 300 ms deadline of one test
  // cannot leak into the next.
  void TearDown() override { SetRequestDeadlineMs(kDefaultRequestDeadlineMs); }
  // The new record carries one reference, which SendCompleteRequest takes over. A test that wants
  // to read the record after the call must AddRef first.
  static ServiceRequest* Get(const std::string& path) {
    auto* request = new ServiceRequest;
    request->url = OnlineService::Get().TlsUrl(path);
    return request;
  }
};

// 200 and 202 are reported as 0 with the body as text. Other statuses come back as themselves, and
// for 404 and 500 the text is the number, not the body: "gone" is dropped for "404".
TEST_F(ServiceLayer, StatusTable) {
  RecordingService service;
  UpdatePump pump(service);
  struct Case {
    std::string url;
    int32_t status;
    std::string text;
  } cases[] = {
      {OnlineService::Get().TlsUrl("/svc/status/200?body=fine"), 0, "fine"},
      {OnlineService::Get().TlsUrl("/svc/status/202?body=taken"), 0, "taken"},
      {OnlineService::Get().TlsUrl("/svc/status/204"), 204, ""},
      {OnlineService::Get().TlsUrl("/svc/status/304"), 304, ""},
      {OnlineService::Get().TlsUrl("/svc/status/404?body=gone"), 404, "404"},
      {OnlineService::Get().TlsUrl("/svc/status/500?body=broken"), 500, "500"},
      // Nothing listens on port 1: the library's connect failure, an empty text.
      {"https://127.0.0.1:1/x", zkwebtools::kErrorConnect, ""},
  };
  for (const Case& c : cases) {
    auto* request = new ServiceRequest;
    request->url = c.url;
    // A start value that no row expects, so the rows with an empty text prove that the call
    // cleared it.
    std::string text = "untouched";
    EXPECT_EQ(service.SendCompleteRequest(request, text), c.status) << c.url;
    EXPECT_EQ(text, c.text) << c.url;
  }
}

TEST_F(ServiceLayer, WantedHeadersDateAndRawBody) {
  RecordingService service;
  UpdatePump pump(service);
  const char* kDate = "Sun, 06 Nov 1994 08:49:37 GMT";
  OstrumRequest object;
  object.SetKeepRawResponse(true);
  auto* request = new ServiceRequest(&object);
  request->url = OnlineService::Get().TlsUrl("/svc/status/200?body=raw%20body&date=Sun,%2006%20Nov%201994%2008:49:37%20GMT");
  // The map is input and output at once: a name entered before the call asks for that header. One
  // the answer lacks keeps its entered value, here "kept".
  request->responseHeaders["x-service"] = "";
  request->responseHeaders["X-Absent"] = "kept";
  // The call gives up the reference it was handed, so without this second one the reads below
  // would touch a deleted record.
  request->AddRef();
  EXPECT_EQ(service.SendCompleteRequest(request), 0);
  EXPECT_EQ(request->responseHeaders["x-service"], "online");
  EXPECT_EQ(request->responseHeaders["X-Absent"], "kept");
  EXPECT_EQ(request->httpStatus, 200);
  request->Release();
  std::string raw;
  EXPECT_EQ(object.GetResponse(raw), 0);
  EXPECT_EQ(raw, "raw body");
  std::lock_guard<std::mutex> lock(service.mutex);
  ASSERT_EQ(service.dates.size(), 1u);
  EXPECT_EQ(service.dates[0], kDate);
}

TEST_F(ServiceLayer, BodyBufferForm) {
  RecordingService service;
  UpdatePump pump(service);
  // Not a valid address: a call that read or freed the incoming pointer instead of just
  // overwriting it would crash here.
  char* body = reinterpret_cast<char*>(1);
  uint32_t size = 7;
  EXPECT_EQ(service.SendCompleteRequest(Get("/svc/status/200?body=abc"), &body, &size), 0);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(std::string(body, size), "abc");
  std::free(body);
  // body still holds the address freed above and size is 3, so both must be overwritten although a
  // 204 brings no bytes.
  EXPECT_EQ(service.SendCompleteRequest(Get("/svc/status/204"), &body, &size), 204);
  EXPECT_EQ(body, nullptr);
  EXPECT_EQ(size, 0u);
}

// The record: its address, the text form cut at the first zero byte while the data form keeps
// every byte, and its release by whichever side lets go last (ASan: freed once, not leaked).
TEST_F(ServiceLayer, RecordAddressTextAndDataFormsAndLastRelease) {
  auto* record = new ServiceRequest;
  record->scheme = "https://";
  record->path = "/users/me";
  EXPECT_EQ(record->GetUrl("svc.example:8443"), "https://svc.example:8443/users/me");
  record->url = "https://other.example/x";
  EXPECT_EQ(record->GetUrl("svc.example:8443"), "https://other.example/x") << "the full address wins";
  record->Release();

  RecordingService service;
  // The records made below carry scheme, path and query but no full address, so the host must come
  // from the service.
  service.SetServerUrl(OnlineService::Get().Base());
  UpdatePump pump(service);
  auto made = [] {
    auto* request = new ServiceRequest;
    request->scheme = "https://";
    request->path = "/svc/status/200";
    // The escape %00 decodes to a zero byte, giving the three bytes a, 0, b. The text form ends
    // after "a" with length 1, while the buffer form reports size 3.
    request->query = "body=a%00b";
    return request;
  };
  std::string text;
  EXPECT_EQ(service.SendCompleteRequest(made(), text), 0);
  EXPECT_EQ(text, "a");
  char* body = nullptr;
  uint32_t size = 0;
  EXPECT_EQ(service.SendCompleteRequest(made(), &body, &size), 0);
  ASSERT_EQ(size, 3u);
  EXPECT_EQ(std::string(body, size), std::string("a\0b", 3));
  std::free(body);

  auto* shared = new ServiceRequest;
  shared->AddRef();
  EXPECT_EQ(shared->GetReferenceCount(), 2);
  shared->Release();
  EXPECT_EQ(shared->GetReferenceCount(), 1);
  shared->Release();
}

// Not atomic, so it is changed only while no UpdatePump is alive to read it through FakeClock.
uint64_t fakeSeconds = 1000;
uint64_t FakeClock() { return fakeSeconds; }

TEST_F(ServiceLayer, RelocationAfterFifteenRequestsOrFiveMinutes) {
  RecordingService service;
  service.SetServerUrl(OnlineService::Get().Base());
  {
    UpdatePump pump(service);
    for (int i = 0; i < 15; ++i) {
      auto* request = new ServiceRequest;
      request->scheme = "https://";
      request->path = "/svc/status/200";
      EXPECT_EQ(service.SendCompleteRequest(request), 0);
      // At i == 13 fourteen requests are done, one short of the fifteen that ask for a relocation.
      if (i == 13) {
        service.Update();
        EXPECT_FALSE(service.IsRelocationNeeded());
      }
    }
    service.Update();
    EXPECT_TRUE(service.IsRelocationNeeded());
  }
  service.ResetIdleState();
  EXPECT_FALSE(service.IsRelocationNeeded());

  // The fake clock goes in before the reset, so that the start of the idle period and the later
  // readings come from the same clock.
  SetMonotonicClockForTesting(FakeClock);
  service.ResetIdleState();
  service.Update();
  fakeSeconds += 301;
  service.Update();
  EXPECT_FALSE(service.IsRelocationNeeded()) << "no request started since the reset";
  service.ResetIdleState();
  // The clock stands at 1000 + 301 = 1301 here. The checks below therefore run at 1601, which is
  // 300 s and not enough, and at 1602, which is 301 s.
  const uint64_t reset = fakeSeconds;
  {
    UpdatePump pump(service);
    auto* request = new ServiceRequest;
    request->scheme = "https://";
    request->path = "/svc/status/200";
    EXPECT_EQ(service.SendCompleteRequest(request), 0);
  }
  fakeSeconds = reset + 300;
  service.Update();
  EXPECT_FALSE(service.IsRelocationNeeded()) << "300 s is not above 300";
  fakeSeconds = reset + 301;
  service.Update();
  EXPECT_TRUE(service.IsRelocationNeeded());
  // Takes the fake clock out again, or later tests would run on a time that stands still.
  SetMonotonicClockForTesting(nullptr);
}

TEST_F(ServiceLayer, CancelQueuedAtOnceAndRunningAfterTheNextUpdate) {
  RecordingService service;
  // Queued: no Update runs, the waiter wakes from the cancel alone.
  std::atomic<int32_t> status{-2};
  std::string text;
  // SendCompleteRequest blocks until the request ends, so it needs a thread of its own while this
  // one cancels.
  std::thread caller([&] {
    auto* request = Get("/svc/status/200");
    request->operationCode = 77;
    status = service.SendCompleteRequest(request, text);
  });
  while (service.GetQueueLength() == 0) std::this_thread::yield();
  service.CancelRequest(78);
  EXPECT_EQ(service.GetQueueLength(), 1u) << "another code stays queued";
  service.CancelRequest(77);
  caller.join();
  EXPECT_EQ(status.load(), kStatusCancelled);
  EXPECT_EQ(text, "606");

  // Running: the held answer is cut off and the next Update finishes it.
  UpdatePump pump(service);
  std::thread running([&] {
    auto* request = Get("/svc/hold?s=20");
    status = service.SendCompleteRequest(request, text);
  });
  while (service.GetQueueLength() != 0 || service.GetRequestsStarted() == 0) std::this_thread::yield();
  // The wait above needs both conditions: an empty queue alone is also true before the thread has
  // queued anything. The request cancelled earlier never started, so the first start counted is
  // this one.
  service.CancelAllRequests(0);
  running.join();
  EXPECT_EQ(status.load(), kStatusCancelled);
  EXPECT_EQ(text, "606");
}

TEST_F(ServiceLayer, CancelledRequestObjectIsNeverSent) {
  RecordingService service;
  // The count runs on across tests, so only its difference says whether this request reached the
  // service.
  const int before = OnlineService::Get().Count();
  OstrumRequest object;
  object.Cancel();
  auto* request = new ServiceRequest(&object);
  request->url = OnlineService::Get().TlsUrl("/svc/status/200");
  UpdatePump pump(service);
  std::string text;
  EXPECT_EQ(service.SendCompleteRequest(request, text), kStatusCancelled);
  EXPECT_EQ(text, "606");
  EXPECT_EQ(OnlineService::Get().Count(), before);
  EXPECT_EQ(service.GetRequestsStarted(), 0);
}

TEST_F(ServiceLayer, EventStreamReturnsAtOnceAndIsHandedOn) {
  RecordingService service;
  UpdatePump pump(service);
  auto* request = Get("/svc/stream");
  // An open-ended request releases its caller once the transfer runs, and what arrives later goes
  // to ProcessStreamingConnection.
  request->openEnded = 1;
  EXPECT_EQ(service.SendCompleteRequest(request), 0);
  while (service.streamCalls.load() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  service.CancelAllRequests(1);
}

TEST_F(ServiceLayer, DeadlineCancelsARequestThatNeverEnds) {
  SetRequestDeadlineMs(300);
  {
    // No thread runs Update: the request never starts.
    RecordingService service;
    // The deadline also covers the time spent in the queue, and the expired record is taken out of
    // it.
    EXPECT_EQ(service.SendCompleteRequest(Get("/svc/status/200")), zkwebtools::kErrorTimedOut);
    EXPECT_EQ(service.GetQueueLength(), 0u);
  }
  RecordingService service;
  UpdatePump pump(service);
  std::string text = "untouched";
  EXPECT_EQ(service.SendCompleteRequest(Get("/svc/hold?s=20"), text), zkwebtools::kErrorTimedOut);
  // A timeout leaves the caller's text alone, unlike a cancel, which writes "606" into it.
  EXPECT_EQ(text, "untouched");
  // The service goes on: the next request is answered.
  SetRequestDeadlineMs(kDefaultRequestDeadlineMs);
  EXPECT_EQ(service.SendCompleteRequest(Get("/svc/status/200?body=next"), text), 0);
  EXPECT_EQ(text, "next");
}

// The key brings its own "&" and "=", and only the value is encoded. Negative integers are dropped
// even when the flag allows 0, while 0xFFFFFFFF as unsigned is sent as 4294967295.
TEST(ServiceHelpers, AppendEncodedParams) {
  struct Case {
    const char* why;
    std::string expected;
    std::function<void(std::string&)> append;
  } cases[] = {
      {"text encoded", "&name=a%20b%26c", [](std::string& q) { BaseServiceManager::AppendEncodedParams(q, "&name=", std::string("a b&c")); }},
      {"empty value: nothing", "", [](std::string& q) { BaseServiceManager::AppendEncodedParams(q, "&name=", std::string()); }},
      {"empty key: nothing", "", [](std::string& q) { BaseServiceManager::AppendEncodedParams(q, "", std::string("v")); }},
      {"int 0 refused", "", [](std::string& q) { BaseServiceManager::AppendEncodedParams(q, "&limit=", int32_t{0}, false); }},
      {"int 0 allowed", "&limit=0", [](std::string& q) { BaseServiceManager::AppendEncodedParams(q, "&limit=", int32_t{0}, true); }},
      {"negative never", "", [](std::string& q) { BaseServiceManager::AppendEncodedParams(q, "&limit=", int32_t{-5}, true); }},
      {"int 25", "&limit=25", [](std::string& q) { BaseServiceManager::AppendEncodedParams(q, "&limit=", int32_t{25}, false); }},
      {"uint large", "&n=4294967295", [](std::string& q) { BaseServiceManager::AppendEncodedParams(q, "&n=", uint32_t{0xFFFFFFFFu}, false); }},
      {"uint 0 refused", "", [](std::string& q) { BaseServiceManager::AppendEncodedParams(q, "&n=", uint32_t{0}, false); }},
  };
  for (const Case& c : cases) {
    std::string query;
    c.append(query);
    EXPECT_EQ(query, c.expected) << c.why;
  }
}

// An array gives one item per element, an object gives one, and a bare null gives none although
// [null] gives one. Text that does not parse returns -12, and a null pointer returns -22 even with
// a length of 3.
TEST(ServiceHelpers, ParseJsonResponse) {
  struct Case {
    const char* text;
    int32_t result;
    size_t items;
  } cases[] = {
      {"[1,2,3]", 0, 3}, {"{}", 0, 1}, {"[]", 0, 0}, {"null", 0, 0}, {"[null]", 0, 1}, {"not json", -12, 0}, {"{\"a\":", -12, 0},
  };
  for (const Case& c : cases) {
    std::vector<BaseJsonServiceResponse> items;
    EXPECT_EQ(BaseServiceManager::ParseJsonResponse(c.text, static_cast<uint32_t>(std::strlen(c.text)), items, 7), c.result) << c.text;
    EXPECT_EQ(items.size(), c.items) << c.text;
    // The last argument of the parse call is stamped on each item as its type.
    for (const auto& item : items) EXPECT_EQ(item.GetItemType(), 7);
  }
  std::vector<BaseJsonServiceResponse> items;
  EXPECT_EQ(BaseServiceManager::ParseJsonResponse(nullptr, 3, items, 0), -22);
  // Nesting past the layer's bound is refused before parsing.
  const std::string deep(5000, '[');
  EXPECT_EQ(BaseServiceManager::ParseJsonResponse(deep.data(), static_cast<uint32_t>(deep.size()), items, 0), -12);
}

// Codes outside the name table, below or above it, give an empty string and not a null pointer.
// Two codes may share a name, so a name cannot be mapped back to one code.
TEST(ServiceHelpers, CredentialTypeNames) {
  EXPECT_STREQ(BaseServiceManager::GetCredentialTypeName(19), "anonymous");
  EXPECT_STREQ(BaseServiceManager::GetCredentialTypeName(6), "zklive");
  EXPECT_STREQ(BaseServiceManager::GetCredentialTypeName(7), "tolvek");
  EXPECT_STREQ(BaseServiceManager::GetCredentialTypeName(21), "tolvek");
  EXPECT_STREQ(BaseServiceManager::GetCredentialTypeName(22), "");
  EXPECT_STREQ(BaseServiceManager::GetCredentialTypeName(-1), "");
}

}  // namespace
}  // namespace ostrum::testing
