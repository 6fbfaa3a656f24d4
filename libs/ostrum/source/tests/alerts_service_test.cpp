#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "libs/ostrum/source/tests/services_fixture.h"

namespace ostrum::testing {
namespace {

// The alert logs outlive the client: its teardown ends a running stream, which reports kind 2.
class Alerts : public Services {
 protected:
  AlertLog alerts;
  AlertLog first;
  AlertLog second;
};

// Events of the script: one "send" step each.
std::string Steps(const std::vector<std::string>& pieces) {
  std::string steps;
  for (const std::string& piece : pieces) {
    Json::Value step;
    step["send"] = piece;
    std::string compact = zkwebtools::CompactJson(step);
    compact.pop_back();  // its line feed: the script goes out as one command line
    steps += (steps.empty() ? "" : ",") + compact;
  }
  return "[" + steps + "]";
}

std::string Script(const std::vector<std::string>& pieces, const char* end) {
  return "{\"steps\":" + Steps(pieces) + ",\"end\":\"" + end + "\"}";
}

TEST_F(Alerts, TheFrameworksStreamHandsOnEachEventsData) {
  Watchdog watchdog("alert stream");
  Service().SetAlerts(Script({"data: a\ndata: b\ndata: c\n\n", ": a comment\n\n", "event: quiet\nid: 7\n\n",
                              "data: {\"type\":\"message\",\"transport\":\"inbox\"}\n\n"},
                             "hold"));
  Completion completion;
  ASSERT_EQ(client->GetVantisApi().GetAlerts(&AlertLog::Record, &alerts, kAnonymous, "event-stream", "streaming",
                                             "connection,message", true, &Completion::Record, &completion),
            0);
  completion.WaitFor(1);
  EXPECT_EQ(completion.At(0), std::make_pair(kOpGetAlerts, 0)) << "released as soon as the stream runs";
  WaitUntilSent(1);
  const Json::Value record = Last();
  EXPECT_EQ(record["method"].asString(), "GET");
  EXPECT_EQ(record["path"].asString(), "/vantis/alerts/me");
  EXPECT_EQ(AfterToken(record["query"].asString()),
            "&content_type=event-stream&push_method=streaming&alert_types=connection%2Cmessage");
  alerts.WaitFor(kAlertEvent, 2);
  Service().EndAlerts();
  alerts.WaitFor(kAlertStreamStopped, 1);
  ASSERT_EQ(client->GetVantisApi().ResetService(), 0);
  const std::vector<std::pair<int32_t, std::string>> expected = {
      {kAlertEvent, "a\nb\nc"},
      {kAlertEvent, "{\"type\":\"message\",\"transport\":\"inbox\"}"},
      {kAlertStreamStopped, ""},
      {kAlertServiceGone, ""}};
  EXPECT_EQ(alerts.All(), expected) << "a normal end is reported once, before the object goes";
  EXPECT_EQ(client->GetService(kAlertIndex), nullptr);
}

TEST_F(Alerts, ACutStreamIsReportedAndTheRequestFormDropsEventsWithoutACallback) {
  Watchdog watchdog("cut stream");
  // The cut comes once the stream runs (a connection failed at the first look fails the call).
  Service().SetAlerts(R"({"steps":[{"send":"data: one\n\n"},{"sleep":0.5}],"end":"cut"})");
  ASSERT_EQ(client->GetVantisApi().GetAlerts(&AlertLog::Record, &alerts, kAnonymous, "", "", "", false, nullptr,
                                             nullptr),
            0);
  alerts.WaitFor(kAlertStreamStopped, 1);
  EXPECT_EQ(alerts.Count(kAlertStreamStopped), 1u);

  Service().SetAlerts(Script({"data: dropped\n\n"}, "close"));
  OstrumRequest request;
  request["accountType"] = kAnonymous;
  request["alert_types"] = "message";
  const size_t before = Sent();
  EXPECT_EQ(client->GetVantisApi().GetAlerts(request), 0);
  WaitUntilSent(before + 1);
  EXPECT_EQ(request.GetResponseCode(), 0);
  EXPECT_EQ(AfterToken(Last()["query"].asString()), "&alert_types=message");
  EXPECT_EQ(alerts.Count(kAlertServiceGone), 1u) << "the request form's start ended the stream before";
  OstrumRequest typed;
  typed["accountType"] = 19u;
  EXPECT_EQ(client->GetVantisApi().GetAlerts(typed), kErrorInvalidParameter);
}

// A service object still held by a worker that runs its stream goes (and reports so) when that
// worker lets it go: the reports are waited for, not expected at the moment the call returns.
TEST_F(Alerts, ASecondStreamEndsTheFirstAndALocatorFailureEndsItToo) {
  Watchdog watchdog("second stream");
  Service().SetAlerts(Script({}, "hold"));
  ASSERT_EQ(client->GetVantisApi().GetAlerts(&AlertLog::Record, &first, kAnonymous, "", "", "", false, nullptr,
                                             nullptr),
            0);
  const std::weak_ptr<BaseServiceManager> firstObject = client->GetService(kAlertIndex);
  ASSERT_FALSE(firstObject.expired());
  Service().EndAlerts();
  first.WaitFor(kAlertStreamStopped, 1);
  // The second stream ends on its own, so that no held stream outlives the test on the service.
  Service().SetAlerts(Script({"data: second\n\n"}, "close"));
  ASSERT_EQ(client->GetVantisApi().GetAlerts(&AlertLog::Record, &second, kAnonymous, "", "", "", false, nullptr,
                                             nullptr),
            0);
  first.WaitFor(kAlertServiceGone, 1);
  second.WaitFor(kAlertStreamStopped, 1);
  EXPECT_EQ(second.Count(kAlertEvent), 1u);
  EXPECT_EQ(first.Count(kAlertServiceGone), 1u);
  EXPECT_TRUE(firstObject.expired()) << "the first object is gone";
  EXPECT_NE(client->GetService(kAlertIndex), nullptr) << "a new service object";
  Service().SetLocate("alert", "");
  EXPECT_EQ(client->GetVantisApi().GetAlerts(&AlertLog::Record, &first, kAnonymous, "", "", "", false, nullptr,
                                             nullptr),
            kErrorServiceNotLocated);
  EXPECT_EQ(client->GetService(kAlertIndex), nullptr);
  second.WaitFor(kAlertServiceGone, 1);
  EXPECT_EQ(second.Count(kAlertServiceGone), 1u) << "the failed locate let the second object go";
  EXPECT_EQ(client->GetVantisApi().GetAlerts(&AlertLog::Record, &first, kSignedOut, "", "", "", true, nullptr,
                                             nullptr),
            kErrorNotLoggedIn);
}

// The same bytes read by a reader written from the event rules alone (read_event_stream.py).
std::vector<std::string> ReadByTheRules(const std::string& bytes) {
  char path[] = "/tmp/ostrum-events-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return {};
  const ssize_t written = write(fd, bytes.data(), bytes.size());
  close(fd);
  std::vector<std::string> events;
  if (written != static_cast<ssize_t>(bytes.size())) return events;
  const std::string command =
      std::string("python3 '") + KOVO_TEST_SOURCE_DIR + "/read_event_stream.py' < '" + path + "'";
  std::string text;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, got);
    pclose(pipe);
  }
  unlink(path);
  Json::Value list;
  zkwebtools::ParseJsonText(text.data(), text.data() + text.size(), &list, 8);
  for (const Json::Value& item : list) events.push_back(item.asString());
  return events;
}

TEST_F(Alerts, TheClientReadsTheSameEventsAsTheRules) {
  Watchdog watchdog("event rules");
  const std::vector<std::string> pieces = {
      // (Two spaces after the colon are left out: the HTTP task layer drops every leading space,
      // the event rules only the first.)
      "data: plain\n\n",          "data:no space\r\n\r\n",
      "data\n\n",                 "data: split ",             "across\ndata: pieces\n\n",
      ": comment only\n\n",       "id: 1\nevent: x\n\n",     "data: {\"type\":\"connection\"}\r\r",
      "retry: 10\ndata: last\n\n"};
  std::string bytes;
  for (const std::string& piece : pieces) bytes += piece;
  const std::vector<std::string> expected = ReadByTheRules(bytes);
  ASSERT_EQ(expected.size(), 6u);
  Service().SetAlerts(Script(pieces, "hold"));
  ASSERT_EQ(client->GetVantisApi().GetAlerts(&AlertLog::Record, &alerts, kAnonymous, "", "", "", false, nullptr,
                                             nullptr),
            0);
  alerts.WaitFor(kAlertEvent, expected.size());
  std::vector<std::string> heard;
  for (const auto& [kind, text] : alerts.All()) heard.push_back(text);
  EXPECT_EQ(heard, expected);
  Service().EndAlerts();
  ASSERT_EQ(client->GetVantisApi().ResetService(), 0);
}

TEST_F(Alerts, ABurstIsDeliveredInOrderAtABoundedPaceWithinTenUpdates) {
  Watchdog watchdog("alert burst");
  std::string burst;
  for (int i = 0; i < 500; ++i) burst += "data: " + std::to_string(i) + "\n\n";
  Service().SetAlerts(Script({burst}, "hold"));
  client->StopThread();  // the test runs the client's updates
  Completion completion;
  ASSERT_EQ(client->GetVantisApi().GetAlerts(&AlertLog::Record, &alerts, kAnonymous, "", "", "", true,
                                             &Completion::Record, &completion),
            0);
  while (completion.Count() == 0) {
    client->Update();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  while (alerts.Count(kAlertEvent) == 0) {
    client->Update();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  size_t updates = 0;
  size_t largest = alerts.Count(kAlertEvent);
  while (alerts.Count(kAlertEvent) < 500 && updates < 10) {
    const size_t before = alerts.Count(kAlertEvent);
    client->Update();
    largest = std::max(largest, alerts.Count(kAlertEvent) - before);
    ++updates;
  }
  ASSERT_EQ(alerts.Count(kAlertEvent), 500u);
  EXPECT_LE(largest, static_cast<size_t>(kAlertEventsPerUpdate));
  const auto reports = alerts.All();
  for (size_t i = 0; i < 500; ++i) EXPECT_EQ(reports[i].second, std::to_string(i));
  EXPECT_EQ(alerts.Count(kAlertStreamStopped), 0u) << "the burst did not abort the stream";
  Service().EndAlerts();
}

TEST_F(Alerts, NoCallbackRunsOnceAResetFromAnotherThreadReturns) {
  Watchdog watchdog("reset while events flow");
  std::vector<std::string> pieces;
  for (int i = 0; i < 400; ++i) pieces.push_back("data: " + std::to_string(i) + "\n\n");
  std::string steps = Steps(pieces);
  Service().SetAlerts("{\"steps\":" + steps + ",\"end\":\"hold\"}");
  ASSERT_EQ(client->GetVantisApi().GetAlerts(&AlertLog::Record, &alerts, kAnonymous, "", "", "", false, nullptr,
                                             nullptr),
            0);
  alerts.WaitFor(kAlertEvent, 1);
  std::thread resetter([this] { client->GetVantisApi().ResetService(); });
  resetter.join();
  const size_t heard = alerts.All().size();
  ASSERT_EQ(alerts.All().back().first, kAlertServiceGone);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // three updates of the client
  EXPECT_EQ(alerts.All().size(), heard);
  Service().EndAlerts();
}

}  // namespace
}  // namespace ostrum::testing
