#include <gtest/gtest.h>
#include <json/json.h>

#include <string>

#include "libs/gameoptions/debug_reporter.h"

namespace gameoptions {
namespace {

// A form decoder's view of the body: "&json=" then the percent-encoded text.
std::string DecodeForm(const std::string& body) {
  const std::string prefix = "&json=";
  EXPECT_EQ(body.compare(0, prefix.size(), prefix), 0);
  std::string out;
  for (size_t i = prefix.size(); i < body.size(); ++i) {
    if (body[i] == '%' && i + 2 < body.size()) {
      out.push_back(static_cast<char>(std::stoi(body.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(body[i] == '+' ? ' ' : body[i]);
    }
  }
  return out;
}

struct ReportRig {
  ReportRig() : reporter(values, nullptr, "/tmp/") {
    reporter.SetReportPoster([this](const std::string& url, const std::string& body) {
      ++posts;
      lastUrl = url;
      lastBody = body;
      return true;
    });
    specs[spec::kDeviceId] = TextSpec("dev+%41 1");
    specs[spec::kCores] = IntSpec(4);
    profiles["CPU"] = "high";
    source.specs = &specs;
    source.profiles = &profiles;
    source.version = 7;
  }
  Json::Value Sent() {
    Json::Value root;
    std::string errors;
    Json::CharReaderBuilder builder;
    const std::string text = DecodeForm(lastBody);
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &root, &errors)) << errors;
    return root;
  }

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
  const Row rows[] = {
      {1, false, false, false, false, nullptr, false}, {1, false, true, false, false, nullptr, false},
      {1, true, false, false, true, "devicespecs", false}, {0, false, true, false, true, "deviceip", true},
      {0, false, false, false, false, nullptr, false},     {2, true, false, false, true, "fps", false},
      {2, true, false, true, true, "debugfps", false},     {3, true, false, false, true, "slider", false},
      {9, true, false, false, true, nullptr, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.kind);
    ReportRig rig;
    rig.reporter.Switches().SetBool(keys::kEnableDataTracking, row.tracking);
    rig.reporter.Switches().SetBool(keys::kEnableRealtimeServer, row.realtime);
    rig.reporter.Switches().SetBool(keys::kHaveDebugJson, row.debugJson);
    EXPECT_EQ(rig.reporter.SendReport(row.kind, nullptr, rig.source), row.sent);
    EXPECT_EQ(rig.posts, row.sent ? 1 : 0);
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

TEST(DeviceReport, MembersProfilesAndMissingSpecifications) {
  ReportRig rig;
  rig.reporter.Switches().SetBool(keys::kEnableDataTracking, true);
  ASSERT_TRUE(rig.reporter.SendReport(CDebugReporter::kReportDeviceSpecs, nullptr, rig.source));
  const Json::Value report = rig.Sent();
  EXPECT_EQ(report["device_id"].asString(), "dev+%41 1") << "the form decodes back to the exact text";
  EXPECT_EQ(report["cores"].asString(), "4");
  EXPECT_TRUE(report["cores"].isString());
  EXPECT_EQ(report["gpu"].asString(), "") << "a missing specification is empty text";
  EXPECT_EQ(report["cpuprofile"].asString(), "high");
  EXPECT_EQ(report["gpuprofile"].asString(), "0");
  EXPECT_EQ(report["colorcorrectionprofile"].asString(), "0");
  EXPECT_EQ(rig.lastUrl, "http://gameoptions-staging.kovo.games/track/registerdevice/track.php");
  EXPECT_EQ(DecodeForm(rig.lastBody), report.toStyledString());
  rig.reporter.Switches().SetString(keys::kServerHost, "opts.example");
  rig.reporter.SendReport(CDebugReporter::kReportDeviceSpecs, nullptr, rig.source);
  EXPECT_EQ(rig.lastUrl, "http://opts.example/track/registerdevice/track.php");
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
  fps.validity = 1;
  EXPECT_TRUE(rig.reporter.SendReport(CDebugReporter::kReportFps, &fps, rig.source)) << "still sent";
  report = rig.Sent();
  EXPECT_FALSE(report.isMember("average_fps"));
  EXPECT_FALSE(report.isMember("fpscheckpoint"));
}

}  // namespace
}  // namespace gameoptions
