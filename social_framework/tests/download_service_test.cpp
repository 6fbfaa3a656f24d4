/*
 * Drives DownloadService against a loopback server and checks when its channels start tasks, in
 * which order, and what the callbacks report. A test adds a channel, queues tasks described by the
 * recorder and steps the service with Update; the recorder's callback appends each outcome to its
 * calls. Time is simulated: the milliseconds given to Update move a channel's clock, while the
 * transfers themselves take real time. Paths under /hold/ stay unanswered until a release command,
 * which lets a test keep a channel busy for as long as it needs. Two tests at the top cover
 * RequestDescription and Result without a server.
 */
#include "social_framework/download_service.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "social_framework/tests/download_test_support.h"

namespace socialframework {
namespace {

using testing::DownloadRecorder;
using testing::DownloadTestService;

// The bytes the service sends for /img/N.png.
std::string ImageBytes(int n) {
  std::string bytes;
  // Repeats the tag 64 times, so image 1 is "IMG1" × 64 = 256 bytes, and the number in it tells
  // one image's body from another's.
  for (int i = 0; i < 64; ++i) bytes += "IMG" + std::to_string(n);
  return bytes;
}

class DownloadServiceTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(Server().IsRunning()); }
  void TearDown() override {
    // The test keeps its hold on each task until here, so a pointer can still be used after its
    // channel is done with it, as when a task is cancelled a second time.
    for (DownloadTask* task : tasks) ReleaseTask(task);
  }

  static DownloadTestService& Server() { return DownloadTestService::Get(); }

  // The bundle holds the test PKI's own CA, so TlsUrl addresses verify and OtherCaUrl ones do not.
  // The body cap is the constant from which the server's start argument is derived, so the two
  // stay in step.
  ChannelSettings Settings() const {
    ChannelSettings settings;
    settings.caBundlePath = Server().CaBundle();
    settings.maxBodyBytes = DownloadTestService::kBodyCap;
    return settings;
  }
  // Expects success, so tests of a refused channel call service.AddChannel directly.
  DownloadChannel* AddChannel(const std::string& name, uint32_t intervalMs) {
    EXPECT_EQ(service.AddChannel(name, 0, intervalMs, Settings()).GetCode(), 0);
    return service.GetChannel(name);
  }
  DownloadTask* Queue(DownloadChannel* channel, const RequestDescription& description) {
    DownloadTask* task = service.CreateTask(description);
    tasks.push_back(task);
    EXPECT_EQ(channel->Enqueue(task).GetCode(), 0);
    return task;
  }
  // Steps the service by that many milliseconds a frame until the condition holds (bounded in frames).
  bool StepUntil(const std::function<bool()>& done, uint32_t stepMs = 0) {
    // With the default step of 0 the channel clocks stand still while real time passes, so waiting
    // for a transfer does not use up a channel's interval. The bound comes to at least 60 s of
    // sleep (120000 × 500 µs).
    for (int frame = 0; frame < 120000; ++frame) {
      if (done()) return true;
      service.Update(stepMs);
      usleep(500);
    }
    return done();
  }
  bool StepUntilCalls(size_t count, uint32_t stepMs = 0) {
    return StepUntil([&] { return recorder.calls.size() >= count; }, stepMs);
  }
  std::vector<std::string> CallTags() const {
    std::vector<std::string> names;
    for (const auto& call : recorder.calls) names.push_back(call.tag);
    return names;
  }
  // The server is shared by the whole test binary and its log is not cleared here. A path checked
  // with this should therefore be one that no other test requests, such as /img/7.png or
  // /hold/cancelled.
  bool LogHas(const std::string& path, const std::string& event) {
    for (const auto& entry : Server().Log()) {
      if (entry[1] == path && entry[2] == event) return true;
    }
    return false;
  }

  DownloadService service;
  DownloadRecorder recorder;
  std::vector<DownloadTask*> tasks;
};

// Never called; it only supplies a callback address that differs from the default.
void NoCallback(const zkwebtools::UrlResponse&, void*, bool, bool) {}

TEST(RequestDescription, EqualityCoversEveryMember) {
  int owner = 0;
  struct Case {
    const char* why;
    // A plain function pointer, so the lambdas cannot capture; the address for the user data case
    // comes in as an argument instead.
    void (*change)(RequestDescription&, void* owner);
    bool equal;
  };
  const Case cases[] = {
      {"a copy", [](RequestDescription&, void*) {}, true},
      {"the URL", [](RequestDescription& d, void*) { d.url += "x"; }, false},
      {"the data", [](RequestDescription& d, void*) { d.data = "q=1"; }, false},
      {"the method", [](RequestDescription& d, void*) { d.method = RequestDescription::kPost; }, false},
      {"the user data", [](RequestDescription& d, void* o) { d.userData = o; }, false},
      {"the callback", [](RequestDescription& d, void*) { d.callback = &NoCallback; }, false},
      {"the priority", [](RequestDescription& d, void*) { d.priority = 2; }, false},
      {"a header value", [](RequestDescription& d, void*) { d.headers["A"] = "2"; }, false},
      {"a header name", [](RequestDescription& d, void*) { d.headers["B"] = d.headers["A"]; }, false},
  };
  for (const Case& c : cases) {
    RequestDescription base;
    base.url = "https://example.invalid/a";
    base.headers["A"] = "1";
    RequestDescription changed = base;
    // A copy shares the parameters: give the changed one a set of its own with the same values.
    changed.parameters->Release();
    changed.parameters = new ParamMap;
    c.change(changed, &owner);
    EXPECT_EQ(base == changed, c.equal) << c.why;
  }
  RequestDescription withParameters;
  RequestDescription other;
  // Both descriptions are built separately and hold their own parameter sets, so the equality at
  // the end compares contents and not pointers.
  withParameters.parameters->Get("k") = "v";
  EXPECT_FALSE(withParameters == other) << "the parameters";
  other.parameters->Get("k") = "v";
  EXPECT_TRUE(withParameters == other);
}

// Follows the cause's count: 1 when created, 2 once the outer result holds it, 1 after the test
// lets go, 2 with the copy. AddRef and Release return the new count.
TEST(Result, CountsCopiesAndCauses) {
  Result* cause = new Result(13004, Result::kCacheCategory);
  Result outer = RequestResult(12001);
  outer.SetCause(cause);
  EXPECT_EQ(cause->Release(), 1) << "the outer record holds the cause";
  Result copy = outer;
  EXPECT_EQ(cause->AddRef(), 3);
  EXPECT_EQ(cause->Release(), 2);
  Result* clone = outer.Clone();
  EXPECT_EQ(clone->GetCode(), 12001);
  EXPECT_STREQ(clone->GetCategory(), "social::request");
  EXPECT_EQ(clone->GetCause(), cause);
  EXPECT_EQ(clone->Release(), 0);
  // Release reached 0 without freeing the object, so the clone has to be deleted explicitly.
  delete clone;
  Result zero;
  EXPECT_EQ(zero.Release(), 0);
  EXPECT_EQ(zero.Release(), 0) << "never below 0";
}

// The interval runs from an earlier start. A channel that has started nothing begins at once, even
// with a 2000 ms interval and a step of 0.
TEST_F(DownloadServiceTest, FirstTaskStartsInTheFrameItIsQueued) {
  DownloadChannel* channel = AddChannel("fresh", 2000);
  Queue(channel, recorder.Describe("a", Server().PlainUrl("/img/1.png")));
  service.Update(0);
  EXPECT_TRUE(channel->IsStarted());
  ASSERT_TRUE(StepUntilCalls(1));
  EXPECT_EQ(recorder.calls[0].status, 200);
  EXPECT_FALSE(recorder.calls[0].failed);
}

TEST_F(DownloadServiceTest, AvatarTasksAreSpacedAndRunOneAtATime) {
  ChannelSettings settings = Settings();
  service.CreateDefaultChannels(settings);
  for (const char* name : {"import", "opengraph", "common", "avatar"}) EXPECT_EQ(service.HasChannel(name), 1);
  // A name already in use is refused with 11001, and the channel keeps its 300 ms in place of the
  // 5 passed here.
  EXPECT_EQ(service.AddChannel("avatar", 0, 5, settings).GetCode(), 11001);
  DownloadChannel* avatar = service.GetChannel("avatar");
  EXPECT_EQ(avatar->GetInterval(), 300u) << "the first channel is untouched";
  Queue(avatar, recorder.Describe("first", Server().PlainUrl("/hold/spacing")));
  Queue(avatar, recorder.Describe("second", Server().PlainUrl("/img/2.png")));
  service.Update(0);
  ASSERT_TRUE(avatar->IsStarted());
  // 400 ms pass while the first still runs: the second waits for it.
  service.Update(400);
  EXPECT_EQ(avatar->GetQueueSize(), 1u);
  Server().Command("release spacing");
  ASSERT_TRUE(StepUntilCalls(1));
  EXPECT_EQ(avatar->GetCurrent(), nullptr);
  // The interval is long over at clock 400, so only the running task held the second one back. It
  // starts now, and the next interval counts from 400.
  service.Update(0);
  EXPECT_EQ(avatar->GetHistorySize(), 2u) << "started in the frame after the first finished, 400 ms on";

  recorder.calls.clear();
  ASSERT_TRUE(StepUntilCalls(1));
  Queue(avatar, recorder.Describe("third", Server().PlainUrl("/img/3.png")));
  service.Update(0);
  // The clock reaches 699, which is 299 ms after the second start and 1 ms short of the interval.
  // The next step takes it to 999.
  service.Update(299);
  EXPECT_FALSE(avatar->IsStarted()) << "not before 300 ms after the previous start";
  service.Update(300);
  EXPECT_TRUE(avatar->IsStarted());
  ASSERT_TRUE(StepUntilCalls(2));
  EXPECT_EQ(CallTags(), (std::vector<std::string>{"second", "third"}));
}

TEST_F(DownloadServiceTest, PrioritiesAndArrivalOrder) {
  DownloadChannel* channel = AddChannel("order", 0);
  Queue(channel, recorder.Describe("blocker", Server().PlainUrl("/hold/order")));
  // The blocker must be running before the others are queued, or the urgent task could overtake
  // it. Those three then wait together, and the channel chooses by priority first and by arrival
  // among equals.
  service.Update(0);
  Queue(channel, recorder.Describe("low-1", Server().PlainUrl("/img/1.png")));
  Queue(channel, recorder.Describe("low-2", Server().PlainUrl("/img/2.png")));
  Queue(channel, recorder.Describe("urgent", Server().PlainUrl("/img/3.png"), 2));
  Server().Command("release order");
  ASSERT_TRUE(StepUntilCalls(4));
  EXPECT_EQ(CallTags(), (std::vector<std::string>{"blocker", "urgent", "low-1", "low-2"}));
  EXPECT_EQ(recorder.calls[1].body, ImageBytes(3));
}

TEST_F(DownloadServiceTest, EnqueueCancelAndDetach) {
  DownloadChannel* channel = AddChannel("cancel", 0);
  // This path is never released, so the channel can only move on once the task is cancelled.
  DownloadTask* running = Queue(channel, recorder.Describe("running", Server().PlainUrl("/hold/cancelled")));
  service.Update(0);
  ASSERT_TRUE(channel->IsStarted());
  EXPECT_EQ(channel->Enqueue(running).GetCode(), 12001) << "the same task twice";
  EXPECT_EQ(channel->Enqueue(nullptr).GetCode(), 12001);
  DownloadTask* told = Queue(channel, recorder.Describe("told", Server().PlainUrl("/img/1.png")));
  DownloadTask* silent = Queue(channel, recorder.Describe("silent", Server().PlainUrl("/img/2.png")));
  DownloadTask* detached = Queue(channel, recorder.Describe("detached", Server().PlainUrl("/img/7.png")));
  Queue(channel, recorder.Describe("next", Server().PlainUrl("/img/5.png")));
  // With 1 as second argument a waiting task gets its callback during the Cancel call itself,
  // marked cancelled but not failed. With 0 it is dropped without one.
  EXPECT_EQ(service.Cancel(told, 1).GetCode(), 0);
  ASSERT_EQ(recorder.calls.size(), 1u);
  EXPECT_EQ(recorder.calls[0].tag, "told");
  EXPECT_FALSE(recorder.calls[0].failed);
  EXPECT_TRUE(recorder.calls[0].cancelled);
  EXPECT_EQ(service.Cancel(silent, 0).GetCode(), 0);
  EXPECT_EQ(recorder.calls.size(), 1u);
  EXPECT_EQ(service.Cancel(silent, 0).GetCode(), 12001) << "in no channel any more";
  // Unlike a cancelled task, a detached one is still sent; only its callback is dropped. That is
  // why the proof below comes from the server's log and not from the recorder.
  EXPECT_EQ(service.Detach(detached).GetCode(), 0);
  EXPECT_EQ(service.Cancel(running, 1).GetCode(), 0);
  EXPECT_EQ(recorder.calls.size(), 1u) << "the running task gets no callback";
  ASSERT_TRUE(StepUntilCalls(2));
  EXPECT_EQ(recorder.calls[1].tag, "next");
  EXPECT_EQ(recorder.calls[1].body, ImageBytes(5)) << "its own answer, not the cancelled one's";
  EXPECT_TRUE(LogHas("/img/7.png", "answered")) << "the detached request ran";
  EXPECT_FALSE(LogHas("/hold/cancelled", "answered")) << "the cancelled transfer was never answered";
  EXPECT_EQ(recorder.calls.size(), 2u);
  EXPECT_EQ(service.Detach(nullptr).GetCode(), 12001);
}

TEST_F(DownloadServiceTest, HttpErrorsAreNotFailures) {
  DownloadChannel* channel = AddChannel("errors", 0);
  Queue(channel, recorder.Describe("missing", Server().PlainUrl("/missing")));
  ASSERT_TRUE(StepUntilCalls(1));
  EXPECT_FALSE(recorder.calls[0].failed);
  // The failed flag is for transfers that brought no usable answer. A 404 is a complete answer, so
  // callers have to look at the status as well.
  EXPECT_EQ(recorder.calls[0].status, 404);
}

// The rate is not scaled up for short spans: 20 starts in 30 s report 20, not 40. Over 120 s the
// same 20 starts are averaged to 20 / 2 = 10.
TEST_F(DownloadServiceTest, RequestsPerMinute) {
  struct Case {
    const char* why;
    uint32_t intervalMs;
    uint32_t finalClockMs;
    float expected;
  };
  const Case cases[] = {
      {"20 starts within 30 s", 1500, 30000, 20.0f},
      {"20 starts over 120 s", 6000, 120000, 10.0f},
  };
  for (const Case& c : cases) {
    DownloadChannel* channel = AddChannel(c.why, c.intervalMs);
    EXPECT_EQ(channel->GetRequestsPerMinute(), 0.0f);
    for (int i = 0; i < 20; ++i) {
      Queue(channel, recorder.Describe("r", Server().PlainUrl("/img/1.png")));
      // One whole interval per round after the first, so each task may start in this very step.
      // The wait below adds no time to the clock.
      service.Update(i == 0 ? 0 : c.intervalMs);
      ASSERT_TRUE(channel->IsStarted()) << c.why << " " << i;
      ASSERT_TRUE(StepUntil([&] { return !channel->IsStarted(); })) << c.why;
    }
    // Moves the clock from the last start to the end of the span: 19 × 1500 = 28500, so 1500 more;
    // in the second case 19 × 6000 = 114000, so 6000 more.
    channel->Update(c.finalClockMs - channel->GetClock());
    EXPECT_EQ(channel->GetHistorySize(), 20u);
    EXPECT_FLOAT_EQ(channel->GetRequestsPerMinute(), c.expected) << c.why;
  }
}

TEST_F(DownloadServiceTest, BrokenLibraryStart) {
  ChannelSettings settings = Settings();
  settings.minWorkers = 0;  // a task group without workers: the library refuses to start
  settings.maxWorkers = 0;
  // The channel is added only if its library starts; after the failure the name stays unknown to
  // the service.
  EXPECT_EQ(service.AddChannel("broken", 0, 0, settings).GetCode(), 13001);
  EXPECT_EQ(service.HasChannel("broken"), 0);
}

TEST_F(DownloadServiceTest, Transfers) {
  DownloadChannel* channel = AddChannel("transfers", 0);
  RequestDescription post = recorder.Describe("post", Server().TlsUrl("/echo"));
  post.method = RequestDescription::kPost;
  post.data = "plain-body";
  post.headers["X-Test"] = "value";
  Queue(channel, post);
  RequestDescription form = recorder.Describe("form", Server().PlainUrl("/echo"));
  form.method = RequestDescription::kPost;
  form.data = "ignored";
  form.parameters->Get("name") = "a b";
  Queue(channel, form);
  RequestDescription head = recorder.Describe("head", Server().PlainUrl("/img/1.png"));
  head.method = RequestDescription::kHead;
  Queue(channel, head);
  RequestDescription remove = recorder.Describe("delete", Server().PlainUrl("/item/4"));
  remove.method = RequestDescription::kDelete;
  Queue(channel, remove);
  Queue(channel, recorder.Describe("to-file", Server().PlainUrl("/to-file")));
  Queue(channel, recorder.Describe("to-img", Server().PlainUrl("/to-img")));
  Queue(channel, recorder.Describe("big", Server().PlainUrl("/big")));
  Queue(channel, recorder.Describe("other-ca", Server().OtherCaUrl("/img/1.png")));
  Queue(channel, recorder.Describe("tls", Server().TlsUrl("/img/9.png")));
  // Failed transfers call back too, so nine queued tasks give nine calls.
  ASSERT_TRUE(StepUntilCalls(9));
  // Keyed by tag, so the checks below do not depend on the order of completion.
  std::map<std::string, DownloadRecorder::Call> calls;
  for (const auto& call : recorder.calls) calls[call.tag] = call;

  zkwebtools::JsonReader echoed(calls["post"].body);
  std::string body, header;
  echoed["body"].read(body);
  // The echo lists header names in lower case, so X-Test is looked up as x-test.
  echoed["headers"]["x-test"].read(header);
  EXPECT_EQ(body, "plain-body");
  EXPECT_EQ(header, "value");
  zkwebtools::JsonReader formEchoed(calls["form"].body);
  std::string formBody;
  formEchoed["body"].read(formBody);
  // Stops at "name=" and so does not fix how the space in "a b" is encoded.
  EXPECT_NE(formBody.find("name="), std::string::npos) << formBody;
  EXPECT_EQ(formBody.find("ignored"), std::string::npos) << "parameters in place of data";

  const std::string image = ImageBytes(1);
  struct Expect {
    const char* tag;
    bool failed;
    int32_t status;
  };
  // A status of -1 means it is not compared, which is used for the transfers that must fail.
  const Expect expected[] = {{"head", false, 200},   {"delete", false, 204}, {"to-file", true, -1},
                             {"to-img", false, 200}, {"big", true, -1},      {"other-ca", true, -1},
                             {"tls", false, 200}};
  for (const Expect& e : expected) {
    EXPECT_EQ(calls[e.tag].failed, e.failed) << e.tag;
    if (e.status >= 0) {
      EXPECT_EQ(calls[e.tag].status, e.status) << e.tag;
    }
  }
  EXPECT_EQ(calls["head"].body, "");
  EXPECT_EQ(calls["to-img"].body, image);
  // The server is started with the path of a file containing SENTINEL-BYTES; none of that content
  // may reach the callback.
  EXPECT_EQ(calls["to-file"].body.find("SENTINEL"), std::string::npos);
  // The server is told to use kBodyCap + 1 = 65537 bytes, one over the channel's limit. The
  // transfer fails, and the callback gets an empty body, not the part received so far.
  EXPECT_EQ(calls["big"].body, "");
}

}  // namespace
}  // namespace socialframework
