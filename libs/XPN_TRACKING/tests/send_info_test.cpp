// The launch report against the test server: the query it decrypts, the install date, the failure
// log that travels with the next report and is emptied only by a 2xx answer.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "libs/XPN_TRACKING/send_info.h"
#include "libs/ostrum/source/device_identifiers.h"
#include "promo/bridge.h"
#include "promo/tests/promo_server.h"
#include "host/host_log.h"
#include "host/scripted_host.h"
#include "host/network_info.h"
#include "host/system_info.h"

namespace {

using promo::testing::PromoServer;

// Fixed values for the query's udid and f fields, so the expected text is the same on every
// machine.
class FixedDevice : public ostrum::DeviceIdentifierSource {
 public:
  std::vector<uint8_t> HardwareAddress() override { return {0x02, 0, 0, 0, 0, 0x01}; }
  std::string SystemVersion() override { return "6.1"; }
};

// Runs each test against its own server and documents folder, with both clocks read from fields of
// the fixture, so a test moves time by changing m_wall or m_monotonic.
class LaunchReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_server.IsRunning());
    promo::SetPromoSettings(m_server.Settings());
    ostrum::SetDeviceIdentifierSource(&m_device);
    mkdir((m_server.Folder() + "/documents").c_str(), 0700);
    // The slash at the end is needed: the report appends the file name to this path directly.
    kovo::platform::SetDocumentsPath((m_server.Folder() + "/documents/").c_str());
    kovo::platform::SetDeviceModel("iPhone5,2");
    // Report dates are local time; with UTC they match the expected texts anywhere. tzset makes
    // the new zone take effect.
    setenv("TZ", "UTC", 1);
    tzset();
    // The lambdas read the fixture through this, so TearDown has to put the system's clocks back
    // before the fixture is gone.
    xpn::SetReportClocks({[this] { return m_wall; }, [this] { return m_monotonic; }});
    kovo::host::HostSettings settings;
    settings.withGraphics = false;
    m_host = std::make_unique<kovo::host::ScriptedHost>(settings);
    promo::SetBridgeHost(m_host.get());
  }
  void TearDown() override {
    // The bridge holds a plain pointer to m_host, which is destroyed only after TearDown; the
    // device source below is reset for the same reason.
    promo::SetBridgeHost(nullptr);
    xpn::SetReportClocks({});
    kovo::platform::SetDocumentsPath(nullptr);
    kovo::platform::SetDeviceModel(nullptr);
    ostrum::SetDeviceIdentifierSource(nullptr);
    promo::SetPromoSettings({});
  }

  // Sends one report and runs frames until it has finished.
  void Report(int resume, const char* version = "1.0.2a", const char* code = "QXNP") {
    // Language index 1 is the FR in the expected queries.
    xpn::sendInfoInterface::XPNSendGameInfo(1, version, code, resume, 86042);
    // Update erases finished reports, so a count of 0 means the outcome was handled. m_monotonic
    // stands still meanwhile, so the 15-second timer cannot be what ends the report.
    ASSERT_TRUE(promo::testing::RunFramesUntil([] {
      xpn::sendInfoInterface::Update();
      return xpn::sendInfoInterface::GetActiveCount() == 0;
    }));
  }

  // A file that does not exist reads as empty text.
  std::string ReadDocument(const char* name) const {
    std::ifstream in(m_server.Folder() + "/documents/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void WriteDocument(const char* name, const std::string& text) const {
    std::ofstream(m_server.Folder() + "/documents/" + name) << text;
  }

  PromoServer m_server;
  FixedDevice m_device;
  std::unique_ptr<kovo::host::ScriptedHost> m_host;
  std::time_t m_wall = 1400000000;  // 2014-05-13_16:53:20 UTC
  int64_t m_monotonic = 0;
};

TEST_F(LaunchReportTest, FirstLaunchCreatesTheInstallDateAndTheServerDecryptsTheQuery) {
  m_server.SetScript(R"({"/redir/iphoneloading.php": [{"body": "ok"}]})");
  // The blank inside the version must be gone in the query, which expects g_ver=1.0.2a.
  Report(0, "1.0 .2a");
  EXPECT_EQ(ReadDocument("dateI"), "2014-05-13_16:53:20");
  // One minute on, the second report must show ddate 16:54:20 but still date_r 16:53:20, read back
  // from dateI.
  m_wall += 60;
  Report(1);
  auto requests = m_server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  const std::string tail =
      "&ate=0&idfa=00000000-0000-0000-0000-000000000000&idfv=00000000-0000-0000-0000-000000000000";
  // Taken from the machine's own locale, so the test does not depend on where it runs.
  std::string country = promo::SanitizeCountry(kovo::platform::GetLocaleCountry());
  EXPECT_EQ(requests[0]["method"].asString(), "POST");
  EXPECT_EQ(requests[0]["body"].asString(), "&data=");
  EXPECT_EQ(requests[0]["query"].asString(),
            "game=QXNP&country=" + country + "&lg=FR&ver=1.7.0&d=iPhone5,2&f=6.1&udid=02:00:00:00:00:01"
            "&date_r=2014-05-13_16:53:20&g_ver=1.0.2a&ddate=2014-05-13_16:53:20" + tail);
  EXPECT_EQ(requests[1]["query"].asString(),
            "game=QXNP&country=" + country + "&lg=FR&ver=1.7.0&d=iPhone5,2&f=6.1&udid=02:00:00:00:00:01"
            "&date_r=2014-05-13_16:53:20&g_ver=1.0.2a&ddate=2014-05-13_16:54:20&resume=1" + tail);
}

// Four reports are answered with 500 and the fifth with 200. The wall clock moves one second
// between the first four, which gives each entry its own date.
TEST_F(LaunchReportTest, FailedReportsTravelWithTheNextAndOnlyA2xxEmptiesThem) {
  // Two failed launches and a failed resume: no answer, an error page, the timer.
  m_server.SetScript(R"({"/redir/iphoneloading.php": [{"status": 500}, {"status": 500}, {"status": 500},
                                                      {"status": 500}, {"status": 200}]})");
  Report(0);
  m_wall += 1;
  Report(0);
  m_wall += 1;
  // A resume, hence the F before the # of the third entry.
  Report(1);
  EXPECT_EQ(ReadDocument("dateS"), "2014-05-13_16:53:20#2014-05-13_16:53:21#2014-05-13_16:53:22F#");
  m_wall += 1;
  Report(0);  // a 500 keeps them and adds its own
  EXPECT_EQ(ReadDocument("dateS"),
            "2014-05-13_16:53:20#2014-05-13_16:53:21#2014-05-13_16:53:22F#2014-05-13_16:53:23#");
  Report(0);
  auto requests = m_server.Requests();
  ASSERT_EQ(requests.size(), 5u);
  // The fifth request carries all four entries, since the log is read when the report is sent; its
  // 200 then empties the file.
  EXPECT_EQ(requests[4]["body"].asString(),
            "&data=2014-05-13_16:53:20#2014-05-13_16:53:21#2014-05-13_16:53:22F#2014-05-13_16:53:23#");
  EXPECT_EQ(ReadDocument("dateS"), "");
}

// The server delays its answer, so the report is still open when the test moves the clock. The
// first Update, at 0 ms, must leave it alone; the second runs at exactly 15000 ms, which already
// counts as late.
TEST_F(LaunchReportTest, TimerAndReachabilityRecordTheAttempt) {
  m_server.SetScript(R"({"/redir/iphoneloading.php": [{"status": 200, "delay": 2}]})");
  std::vector<std::string> lines;
  auto old = kovo::host::SetLogHook([&](const char* line) { lines.emplace_back(line); });
  xpn::sendInfoInterface::XPNSendGameInfo(0, "1.0.2a", "QXNP", 0, 86042);
  xpn::sendInfoInterface::Update();
  EXPECT_EQ(xpn::sendInfoInterface::GetActiveCount(), 1u);
  m_monotonic += xpn::kReportTimerMs;
  xpn::sendInfoInterface::Update();
  // The hook writes to the local vector, so it is taken out before the checks can leave the test.
  kovo::host::SetLogHook(old);
  EXPECT_EQ(xpn::sendInfoInterface::GetActiveCount(), 0u);
  EXPECT_EQ(ReadDocument("dateS"), "2014-05-13_16:53:20#");
  // The timer's outcome says what it did in the report's own words, the second line exactly.
  auto creating = std::find(lines.begin(), lines.end(), "creating dateS...");
  ASSERT_NE(creating, lines.end());
  // The search starts at the line found above, so this checks the order of the two lines as well.
  EXPECT_NE(std::find(creating, lines.end(), "connectionDidFinishLoading..."), lines.end());

  // The wall clock has not moved, so the new entry repeats the date and differs only by the F of
  // the resume.
  m_host->SetNetworkReachable(false);
  Report(1);
  EXPECT_EQ(ReadDocument("dateS"), "2014-05-13_16:53:20#2014-05-13_16:53:20F#");
  promo::testing::RunFramesUntilIdle();
}

// Both sides of the limit: 4999 bytes take an entry of 20 characters (19 for the date and the #)
// and become 5019, while 5000 stay 5000.
TEST_F(LaunchReportTest, FullLogTakesNoMoreEntries) {
  m_server.SetScript(R"({"/redir/iphoneloading.php": [{"status": 500}]})");
  struct Case {
    size_t length;
    bool takesEntry;
  } cases[] = {{4999, true}, {5000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    WriteDocument("dateS", std::string(c.length, 'x'));
    Report(0);
    EXPECT_EQ(ReadDocument("dateS").size(), c.length + (c.takesEntry ? 20 : 0));
  }
}

// The kept code is global to the process, so the test first sends one of its own, "QXAB", and does
// not depend on what ran before. "QX" is one character short.
TEST_F(LaunchReportTest, ShortGameCodeKeepsThePreviousCode) {
  m_server.SetScript(R"({"/redir/iphoneloading.php": [{"status": 200}]})");
  Report(0, "1.0.2a", "QXAB");
  std::vector<std::string> lines;
  auto old = kovo::host::SetLogHook([&](const char* line) { lines.emplace_back(line); });
  Report(0, "1.0.2a", "QX");
  kovo::host::SetLogHook(old);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "ERROR: to few characters in gamecode\n"), lines.end());
  // The & belongs to the comparison: it shows that the code ends after QXAB.
  EXPECT_EQ(xpn::sendInfoInterface::GetLastQuery().substr(0, 10), "game=QXAB&");
}

// The count is 0 at once, without an Update, because a report whose link cannot be built never
// enters the list.
TEST_F(LaunchReportTest, NoLinkKeySendsNothing) {
  promo::PromoSettings settings = m_server.Settings();
  settings.linkKey.clear();
  promo::SetPromoSettings(settings);
  xpn::sendInfoInterface::XPNSendGameInfo(0, "1.0.2a", "QXNP", 0, 86042);
  EXPECT_EQ(xpn::sendInfoInterface::GetActiveCount(), 0u);
  EXPECT_TRUE(m_server.Requests().empty());
}

}  // namespace
