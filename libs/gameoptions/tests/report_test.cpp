/*
 * Checks what CDebugReporter sends, first in process and then over a real connection. In the early
 * tests ReportRig replaces the poster with a lambda that records the URL and body, which
 * DecodeForm and Sent turn back into JSON. The later tests leave the reporter its own poster and
 * send to a service process that ReportService starts and stops. There SendReport returns before
 * the answer, so PumpUntil must drive the connections until the service's log or the pending count
 * shows the awaited state.
 */
#include <gtest/gtest.h>
#include <json/json.h>

#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "libs/gameoptions/debug_reporter.h"
#include "promo/promo_connection.h"

namespace gameoptions {
namespace {

// A form decoder's view of the body: "&json=" then the percent-encoded text.
std::string DecodeForm(const std::string& body) {
  // The leading ampersand is part of the expected body. A mismatch is only recorded, and decoding
  // goes on from offset 6, so an empty body gives empty text.
  const std::string prefix = "&json=";
  EXPECT_EQ(body.compare(0, prefix.size(), prefix), 0);
  std::string out;
  for (size_t i = prefix.size(); i < body.size(); ++i) {
    // Two characters must follow the percent sign, otherwise it is copied as it stands. For "%2B"
    // the digits give 0x2B, a plus, and i += 2 with the loop's own step passes all three
    // characters.
    if (body[i] == '%' && i + 2 < body.size()) {
      out.push_back(static_cast<char>(std::stoi(body.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      // A bare plus means a space in form encoding, so a real plus has to arrive as "%2B".
      out.push_back(body[i] == '+' ? ' ' : body[i]);
    }
  }
  return out;
}

// The poster's lambda captures this and source points at members of the same object, so a rig must
// stay where it was built and not be copied.
struct ReportRig {
  ReportRig() : reporter(values, nullptr, "/tmp/") {
    reporter.SetReportPoster([this](const std::string& url, const std::string& body) {
      ++posts;
      lastUrl = url;
      lastBody = body;
      return true;
    });
    // The id holds a plus, a percent sequence and a space. Sent unescaped, it would decode to "dev
    // A 1" instead of the original.
    specs[spec::kDeviceId] = TextSpec("dev+%41 1");
    specs[spec::kCores] = IntSpec(4);
    profiles["CPU"] = "high";
    source.specs = &specs;
    source.profiles = &profiles;
    source.version = 7;
  }
  // Decodes the latest body only. If nothing was posted, the prefix check fails the test.
  Json::Value Sent() {
    Json::Value root;
    std::string errors;
    Json::CharReaderBuilder builder;
    const std::string text = DecodeForm(lastBody);
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &root, &errors)) << errors;
    return root;
  }

  // Declared before reporter because members are built in this order and the reporter's
  // constructor is given values.
  CContentProvider values;
  CDebugReporter reporter;
  DeviceSpecs specs;
  std::map<std::string, std::string> profiles;
  CDebugReporter::ReportSource source;
  int posts = 0;
  std::string lastUrl;
  std::string lastBody;
};

TEST(DeviceReport, SwitchesAndKinds) {
  struct Row {
    int32_t kind;
    bool tracking, realtime, debugJson;
    bool sent;
    const char* type;  // null: no "type"
    bool hasIp;
  };
  // Kind 1 needs the tracking switch and ignores realtime, while kind 0 goes out with realtime
  // alone. For kind 2, debugJson changes the type from "fps" to "debugfps". The unlisted kind 9 is
  // still sent, without a type.
  const Row rows[] = {
      {1, false, false, false, false, nullptr, false}, {1, false, true, false, false, nullptr, false},
      {1, true, false, false, true, "devicespecs", false}, {0, false, true, false, true, "deviceip", true},
      {0, false, false, false, false, nullptr, false},     {2, true, false, false, true, "fps", false},
      {2, true, false, true, true, "debugfps", false},     {3, true, false, false, true, "slider", false},
      {9, true, false, false, true, nullptr, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.kind);
    // A new rig for each row keeps switches from carrying over and lets posts count this row's
    // send alone.
    ReportRig rig;
    rig.reporter.Switches().SetBool(keys::kEnableDataTracking, row.tracking);
    rig.reporter.Switches().SetBool(keys::kEnableRealtimeServer, row.realtime);
    rig.reporter.Switches().SetBool(keys::kHaveDebugJson, row.debugJson);
    EXPECT_EQ(rig.reporter.SendReport(row.kind, nullptr, rig.source), row.sent);
    EXPECT_EQ(rig.posts, row.sent ? 1 : 0);
    // An unsent row has no body to decode.
    if (!row.sent) continue;
    const Json::Value report = rig.Sent();
    if (row.type != nullptr) {
      EXPECT_EQ(report["type"].asString(), row.type);
    } else {
      EXPECT_FALSE(report.isMember("type"));
    }
    EXPECT_EQ(report.isMember("device_ip"), row.hasIp);
    EXPECT_EQ(report["platform"].asString(), "ios");
    EXPECT_EQ(report["version"].asInt(), 7);
  }
}

TEST(DeviceReport, TheSentReportNamesItsHostAndPath) {
  ReportRig rig;
  rig.reporter.Switches().SetBool(keys::kEnableDataTracking, true);
  rig.reporter.Switches().SetString(keys::kServerHost, "options.example");
  // Capture has to begin before SendReport, which prints the line while it runs.
  testing::internal::CaptureStdout();
  ASSERT_TRUE(rig.reporter.SendReport(CDebugReporter::kReportDeviceSpecs, nullptr, rig.source));
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(rig.lastUrl, "http://options.example/track/registerdevice/track.php");
  EXPECT_NE(printed.find("[GODEBUG] sent post data to host: options.example url: /track/registerdevice/track.php\n"),
            std::string::npos)
      << printed;
}

TEST(DeviceReport, MembersProfilesAndMissingSpecifications) {
  ReportRig rig;
  rig.reporter.Switches().SetBool(keys::kEnableDataTracking, true);
  ASSERT_TRUE(rig.reporter.SendReport(CDebugReporter::kReportDeviceSpecs, nullptr, rig.source));
  const Json::Value report = rig.Sent();
  EXPECT_EQ(report["device_id"].asString(), "dev+%41 1") << "the form decodes back to the exact text";
  EXPECT_EQ(report["cores"].asString(), "4");
  // The specification was made with IntSpec(4), yet it travels as the text "4", so readers must
  // not expect a number.
  EXPECT_TRUE(report["cores"].isString());
  EXPECT_EQ(report["gpu"].asString(), "") << "a missing specification is empty text";
  EXPECT_EQ(report["cpuprofile"].asString(), "high");
  // Only the "CPU" profile is set in the rig. A missing profile is reported as "0", unlike a
  // missing specification, which is empty.
  EXPECT_EQ(report["gpuprofile"].asString(), "0");
  EXPECT_EQ(report["colorcorrectionprofile"].asString(), "0");
  EXPECT_EQ(rig.lastUrl, "http://gameoptions-staging.kovo.games/track/registerdevice/track.php");
  // Styling the parsed report again must give the decoded body character for character, so the
  // body is the styled form of the JSON.
  EXPECT_EQ(DecodeForm(rig.lastBody), report.toStyledString());
  rig.reporter.Switches().SetString(keys::kServerHost, "opts.example");
  rig.reporter.SendReport(CDebugReporter::kReportDeviceSpecs, nullptr, rig.source);
  EXPECT_EQ(rig.lastUrl, "http://opts.example/track/registerdevice/track.php");
  // The host switch still holds opts.example here, so this also shows that a base URL takes
  // precedence over it, scheme and port included.
  rig.reporter.SetReportBaseUrl("https://base.example:8443");
  EXPECT_EQ(rig.reporter.GetReportUrl(), "https://base.example:8443/track/registerdevice/track.php");
}

TEST(DeviceReport, FpsMembersOnlyWhenValid) {
  ReportRig rig;
  rig.reporter.Switches().SetBool(keys::kEnableDataTracking, true);
  CDebugReporter::FpsReport fps{"race", 2, 58.5, 60.0, 30.25};
  rig.reporter.SendReport(CDebugReporter::kReportFps, &fps, rig.source);
  Json::Value report = rig.Sent();
  EXPECT_DOUBLE_EQ(report["average_fps"].asDouble(), 58.5);
  EXPECT_DOUBLE_EQ(report["m_MaxFps"].asDouble(), 60.0);
  EXPECT_DOUBLE_EQ(report["m_MinFps"].asDouble(), 30.25);
  EXPECT_EQ(report["fpscheckpoint"].asString(), "race");
  // Validity 1 drops the frame-rate members but does not stop the report.
  fps.validity = 1;
  EXPECT_TRUE(rig.reporter.SendReport(CDebugReporter::kReportFps, &fps, rig.source)) << "still sent";
  report = rig.Sent();
  // isMember is used because operator[] on a non-const Json::Value would add the missing member as
  // null.
  EXPECT_FALSE(report.isMember("average_fps"));
  EXPECT_FALSE(report.isMember("fpscheckpoint"));
}

}  // namespace
}  // namespace gameoptions

// The report posted for real through a promotion connection to the test service, which decodes
// the form and the JSON as any form decoder would; a service that holds its answer keeps no frame
// waiting.
namespace gameoptions {
namespace {

// Owns a service process, the pipe its output comes through and a temporary folder with its log
// and release file. Port() is 0 when the start failed, so tests assert it first.
class ReportService {
 public:
  explicit ReportService(bool hold) {
    // mkdtemp writes the final name over the X characters, so this must be a writable array.
    char pattern[] = "/tmp/gameoptions_report_XXXXXX";
    folder_ = mkdtemp(pattern);
    // The service runs in the background and the shell echoes its process id, which popen does not
    // give. That id is the first line read below, the port the second.
    const std::string command = "python3 " + std::string(GAMEOPTIONS_REPORT_SERVICE) + " " + LogPath() +
                                (hold ? " --hold " + HoldPath() : std::string()) + " & echo $!";
    pipe_ = popen(command.c_str(), "r");
    char line[64] = {};
    if (pipe_ != nullptr && std::fgets(line, sizeof line, pipe_) != nullptr) pid_ = std::atoi(line);
    // The service prints its port into its own output, which the shell passed through.
    if (pipe_ != nullptr && std::fgets(line, sizeof line, pipe_) != nullptr) port_ = std::atoi(line);
  }
  ~ReportService() {
    // Released first so that a holding service can go on. The folder goes last because the release
    // file and the log are in it.
    Release();
    // With the id still 0 after a failed start, kill would signal the test's own process group.
    if (pid_ > 0) kill(pid_, SIGTERM);
    if (pipe_ != nullptr) pclose(pipe_);
    std::filesystem::remove_all(folder_);
  }
  // The temporary stream closes at the end of the statement, so the file is complete when this
  // returns.
  void Release() { std::ofstream(HoldPath()) << "go"; }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int Port() const { return port_; }
  // Reads the whole log anew on each call. A line that does not parse, such as one half written,
  // is skipped and can turn up in a later call.
  std::vector<Json::Value> Logged() const {
    std::vector<Json::Value> entries;
    std::ifstream log(LogPath());
    std::string line;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    while (std::getline(log, line)) {
      Json::Value entry;
      std::string errors;
      if (reader->parse(line.data(), line.data() + line.size(), &entry, &errors)) entries.push_back(entry);
    }
    return entries;
  }
  std::string LogPath() const { return folder_ + "/log.txt"; }
  std::string HoldPath() const { return folder_ + "/release"; }

 private:
  std::string folder_;
  FILE* pipe_ = nullptr;
  int pid_ = 0;
  int port_ = 0;
};

// Pumps before each look at the condition, for up to 2000 rounds of 5 ms, which is at least 10
// seconds before it gives up.
bool PumpUntil(const std::function<bool()>& done) {
  for (int i = 0; i < 2000; ++i) {
    promo::PromoConnection::PumpPromoConnections();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

TEST(DeviceReportService, PostedFormDecodesToTheExactReport) {
  ReportService service(false);
  ASSERT_GT(service.Port(), 0);
  CContentProvider values;
  CDebugReporter reporter(values, nullptr, "/tmp/");  // its own poster: a promotion connection
  reporter.SetReportBaseUrl(service.Url());
  reporter.Switches().SetBool(keys::kEnableDataTracking, true);
  DeviceSpecs specs;
  // Without escaping, "&x=1" would start a second form field and cut the JSON short.
  specs[spec::kDeviceId] = TextSpec("dev+%41 &x=1");
  specs[spec::kModel] = TextSpec("M\u00e9del \"quoted\"");
  std::map<std::string, std::string> profiles{{"GPU", "low"}};
  CDebugReporter::ReportSource source{&specs, &profiles, 3};
  ASSERT_TRUE(reporter.SendReport(CDebugReporter::kReportDeviceSpecs, nullptr, source));
  // The post has to be over before the log is read below.
  ASSERT_TRUE(PumpUntil([] { return promo::PromoConnection::GetPendingCount() == 0; }));
  const std::vector<Json::Value> logged = service.Logged();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0]["content_type"].asString(), "application/x-www-form-urlencoded");
  // Built from the same switches and source as the report sent, so the two texts can be compared
  // exactly.
  const Json::Value expected = reporter.BuildReport(CDebugReporter::kReportDeviceSpecs, nullptr, source);
  EXPECT_EQ(logged[0]["json_text"].asString(), expected.toStyledString()) << "the exact styled text";
  EXPECT_EQ(logged[0]["report"]["device_id"].asString(), "dev+%41 &x=1");
  EXPECT_EQ(logged[0]["report"]["type"].asString(), "devicespecs");
  EXPECT_EQ(logged[0]["report"]["gpuprofile"].asString(), "low");
}

TEST(DeviceReportService, AHeldAnswerKeepsNoFrameWaiting) {
  ReportService service(true);
  ASSERT_GT(service.Port(), 0);
  CContentProvider values;
  CDebugReporter reporter(values, nullptr, "/tmp/");
  reporter.SetReportBaseUrl(service.Url());
  reporter.Switches().SetBool(keys::kEnableDataTracking, true);
  CDebugReporter::ReportSource source;
  ASSERT_TRUE(reporter.SendReport(CDebugReporter::kReportSlider, nullptr, source)) << "returns at once";
  // The log entry proves that the request has arrived while its answer is held, which makes the
  // pending count of 1 below certain rather than a matter of timing.
  ASSERT_TRUE(PumpUntil([&] { return service.Logged().size() == 1; })) << "the frames go on while it holds";
  EXPECT_EQ(promo::PromoConnection::GetPendingCount(), 1u) << "still unanswered";
  service.Release();
  // Draining the connection also leaves no pending post behind for another test that waits for the
  // count to reach zero.
  EXPECT_TRUE(PumpUntil([] { return promo::PromoConnection::GetPendingCount() == 0; }));
}

}  // namespace
}  // namespace gameoptions
