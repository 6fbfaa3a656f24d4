// The ad controller, the in-house interstitial and the bridge's ads and life cycle with the
// scriptable ad networks and web views against the promotion test server, an injected clock for
// the timers and the recorder as the system's opener.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "libs/ostrum/source/device_identifiers.h"
#include "libs/zkwebtools/json.h"
#include "promo/ad_view_controller.h"
#include "promo/bridge.h"
#include "promo/bridge_ads.h"
#include "promo/free_cash.h"
#include "promo/game_online_link.h"
#include "promo/in_game_browser.h"
#include "promo/popup_front.h"
#include "promo/popup_page.h"
#include "promo/promo_frame.h"
#include "promo/scripted_web_view.h"
#include "promo/tests/promo_server.h"
#include "promo/vexmoor_interstitial.h"
#include "host/ad_networks.h"
#include "host/host_log.h"
#include "host/scripted_host.h"
#include "host/system_info.h"
#include "host/system_url.h"

namespace {

using kovo::host::AdNetworkListener;
using kovo::host::WebNavigationType;
using promo::AdViewController;
using promo::VexmoorInterstitial;
using promo::testing::PromoServer;
using promo::testing::RunFramesUntil;

// The partners file hands this text to the code under test. It has 19 characters, and the
// offer-wall call is logged with that length, so a secret of another length needs another
// expectation in the first test.
constexpr char kSecret[] = "S3dx4xDkVlbG7ucPkBy";

// The callbacks that fill these lists capture nothing, so the lists live at file scope. They
// outlast a test, which is why SetUp empties them.
std::vector<int> g_states;
std::vector<bool> g_buttons;

// Gives fixed hardware bytes, so that the udid in the requests can be compared with
// 02:00:00:00:00:01 on whatever machine the tests run.
class FixedDevice : public ostrum::DeviceIdentifierSource {
 public:
  std::vector<uint8_t> HardwareAddress() override { return {0x02, 0, 0, 0, 0, 0x01}; }
  std::string SystemVersion() override { return "6.1"; }
};

// Turns each call into one line of text, such as "command shop" for HandleGameCommand("shop"), so
// one comparison of the list checks the calls, their arguments and their order.
class RecordingOnlineLink : public promo::GameOnlineLink {
 public:
  void FreeCashRewardCredit(int amount, const char* provider) override {
    calls.push_back("credit " + std::to_string(amount) + " " + provider);
  }
  void SetGameLanguage(int languageIndex) override { calls.push_back("language " + std::to_string(languageIndex)); }
  void HandleGameCommand(const char* command) override { calls.push_back(std::string("command ") + command); }
  promo::BrowserAccounts GetBrowserAccounts() override { return {}; }
  std::vector<std::string> calls;
};

std::vector<std::string> g_log;

kovo::host::WebRequest Request(const std::string& url) {
  kovo::host::WebRequest request;
  request.url = url;
  return request;
}

// The keys of a query in order, and its values by key.
std::vector<std::string> KeysOf(const std::string& query) {
  // Repeated keys are kept, since the tests compare the whole list. For a pair without an equals
  // sign find gives npos, and substr then takes the whole pair as the key.
  std::vector<std::string> keys;
  std::istringstream in(query);
  std::string pair;
  while (std::getline(in, pair, '&')) keys.push_back(pair.substr(0, pair.find('=')));
  return keys;
}

// Values stay percent-encoded: tags=a%26b gives a%26b, so a test sees the encoding itself. A key
// without an equals sign gets an empty value, and of a repeated key the last value wins.
std::map<std::string, std::string> ValuesOf(const std::string& query) {
  std::map<std::string, std::string> values;
  std::istringstream in(query);
  std::string pair;
  while (std::getline(in, pair, '&')) {
    size_t equals = pair.find('=');
    values[pair.substr(0, equals)] = equals == std::string::npos ? "" : pair.substr(equals + 1);
  }
  return values;
}

// The controller, the interstitial and the bridge are shared by the whole process, so state left
// by one test would reach the next. SetUp points their hooks at this fixture's members, and
// TearDown takes the hooks out again before those members are destroyed.
class AdsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here skips the test body, but TearDown still runs.
    ASSERT_TRUE(m_server.IsRunning());
    promo::PromoSettings settings = m_server.Settings();
    // The link tests lean on these hosts: an address under the store prefix goes to the system's
    // opener, while one on the maker's site is just declined.
    settings.storePrefixes = {"http://store.example/"};
    settings.makerSiteBase = "http://maker.example";
    settings.imageServerBase = m_server.Base();
    settings.preRollAdServer = "http://preroll.example";
    settings.adPartnersFile = m_server.Folder() + "/partners.txt";
    // The stream is a temporary, so the file is closed at the end of the statement and complete
    // before the settings naming it are installed. Its values come back in the expectations:
    // offer_wall_app_id as TAPJOYAPPID_ow-app, rewarded_zone_id in "PlayRewardedVideo rvzone".
    std::ofstream(settings.adPartnersFile) << "offer_wall_app_id=ow-app\noffer_wall_secret=" << kSecret
                                           << "\nanalytics_key=ANKEY\nrewarded_app_id=rvapp\nrewarded_zone_id=rvzone\n"
                                              "interstitial_app_id=isapp\ninterstitial_signature=issig\n"
                                              "pre_roll_domain_id=prdom\n";
    promo::SetPromoSettings(settings);
    ostrum::SetDeviceIdentifierSource(&m_device);
    kovo::platform::SetDeviceModel("iPhone5,2");
    kovo::host::HostSettings hostSettings;
    hostSettings.withGraphics = false;
    m_host = std::make_unique<kovo::host::ScriptedHost>(hostSettings);
    promo::SetBridgeHost(m_host.get());
    // The promotion timers read m_now, in milliseconds. A test moves them by adding to it and
    // running a frame, so a limit of 20 seconds takes no waiting.
    promo::SetPromoClock([this] { return m_now; });
    // The caller owns the view and the fixture keeps a plain pointer beside it. That pointer is
    // dead once the owner drops the view, so m_views serves to count the views made and is not to
    // be followed blindly.
    promo::SetWebViewFactory([this] {
      auto view = std::make_unique<promo::ScriptedWebView>();
      m_views.push_back(view.get());
      return view;
    });
    promo::SetGameOnlineLink(&m_online);
    kovo::host::SetAdNetworks(&m_networks);
    m_opened = m_server.Folder() + "/opened.txt";
    const std::string recorder = m_server.Folder() + "/recorder.sh";
    // The recorder is a shell script that adds its first argument as one line to the opened file.
    // Printing through %s leaves percent signs and backslashes of a URL as they are. The script
    // must also be made executable before it can serve as the opener.
    std::ofstream(recorder) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << m_opened << "'\n";
    chmod(recorder.c_str(), 0700);
    setenv(kovo::host::kUrlOpenerVariable, recorder.c_str(), 1);
    g_states.clear();
    g_buttons.clear();
    g_log.clear();
    kovo::host::SetLogHook([](const char* line) { g_log.emplace_back(line); });
    AdViewController& ads = Ads();
    // The reset comes first, so that the screen size, game code and callback set after it are what
    // the test starts with.
    ads.ResetForTests();
    ads.SetDeviceScreenSize(320, 480);
    ads.setGAME_CODE("QXNP");
    ads.setInterstitialChangeStateCallback([](int state) { g_states.push_back(state); });
    VexmoorInterstitial::sharedVexmoorInterstitial().SetScreenSize(320, 480);
    promo::SetStatusBarOrientation(1);
  }
  void TearDown() override {
    // A test that stopped early can leave the page open with a delegate that was local to its
    // body. The delegate is therefore removed before quitInterstitial, which would report the end
    // to it.
    if (VexmoorInterstitial::sharedVexmoorInterstitial().isInInterstitial()) {
      VexmoorInterstitial::sharedVexmoorInterstitial().setDelegate(nullptr);
      VexmoorInterstitial::sharedVexmoorInterstitial().quitInterstitial(false);
    }
    Ads().ResetForTests();
    promo::InGameBrowser::sharedInGameBrowser().quitIGB();
    // What is still pending is run out while the server, the clock and the host are in place,
    // since the frames and callbacks may use them. The hooks go after this.
    RunFramesUntilIdle();
    promo::UpdatePromoFrame();
    promo::ResetAdsForTests();
    kovo::host::SetLogHook(nullptr);
    kovo::host::SetAdNetworks(nullptr);
    promo::SetGameOnlineLink(nullptr);
    unsetenv(kovo::host::kUrlOpenerVariable);
    promo::SetWebViewFactory(nullptr);
    promo::SetPromoClock(nullptr);
    promo::SetBridgeHost(nullptr);
    kovo::platform::SetDeviceModel(nullptr);
    ostrum::SetDeviceIdentifierSource(nullptr);
    promo::SetPromoSettings({});
  }

  static AdViewController& Ads() { return AdViewController::sharedAdViewController(); }

  // Idle means that no promotion connection is pending. Timers do not count, so a test that waits
  // for one has to move m_now itself. Tests assert the result, so that a request that never ends
  // fails at the wait and not at a later check.
  static bool RunFramesUntilIdle() {
    return promo::testing::RunFramesUntil([] {
      promo::UpdatePromoFrame();
      return promo::PromoConnection::GetPendingCount() == 0;
    });
  }

  void Report(const std::function<void(AdNetworkListener&)>& report) { m_networks.Report(report); }

  // Compares the whole path, so "/redir/" finds the bare store link and not "/redir/appleads.php".
  // The requests keep the order in which the server lists them.
  std::vector<Json::Value> RequestsTo(const std::string& path) const {
    std::vector<Json::Value> found;
    for (const Json::Value& request : m_server.Requests()) {
      if (request["path"].asString() == path) found.push_back(request);
    }
    return found;
  }

  // Reads the recorder's file afresh on each call. Before the first opening the file does not
  // exist, the stream fails at once and the list is empty. Nothing empties the file during a test,
  // so the list holds what was opened since SetUp.
  std::vector<std::string> Opened() const {
    std::vector<std::string> lines;
    std::ifstream in(m_opened);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
  }

  // Matches a whole line, not a part of one: "banner skipped:PAU" is not found in "banner
  // skipped:PAU check in progress". Lines pile up until g_log is cleared, so a test clears it
  // before looking for a line that may already be there.
  bool Logged(const std::string& text) const {
    for (const std::string& line : g_log) {
      if (line == text) return true;
    }
    return false;
  }

  size_t AlertCount() const { return m_host->GetShownAlerts().size() + QueuedAlerts(); }
  // Taking an alert removes it from the host's queue, so it is moved to m_alerts, and the count
  // covers just the alerts queued since the last call. m_alerts is mutable because this runs from
  // const helpers.
  size_t QueuedAlerts() const {
    size_t count = 0;
    int id = 0;
    kovo::host::AlertRequest request;
    while (m_host->TakeQueuedAlert(&id, &request)) {
      m_alerts.push_back(request);
      ++count;
    }
    return count;
  }
  // Every alert queued so far.
  const std::vector<kovo::host::AlertRequest>& Alerts() const {
    // Drains the queue first, so the list is up to date. The result refers to the same growing
    // vector each time, so a test that wants to compare sizes copies the size beforehand.
    QueuedAlerts();
    return m_alerts;
  }

  // The page the controller's banner view shows, when it has one.
  promo::ScriptedWebView* BannerView() const { return static_cast<promo::ScriptedWebView*>(Ads().vexmoorAdView()); }

  // Declared first and so destroyed last, after the host and the networks.
  PromoServer m_server;
  FixedDevice m_device;
  RecordingOnlineLink m_online;
  kovo::host::ScriptedAdNetworks m_networks;
  std::unique_ptr<kovo::host::ScriptedHost> m_host;
  std::vector<promo::ScriptedWebView*> m_views;
  mutable std::vector<kovo::host::AlertRequest> m_alerts;
  // Milliseconds; starts at 0 and moves just when a test adds to it.
  int64_t m_now = 0;
  std::string m_opened;
};

// Sends one request of each kind, then looks up, for each expected row, the first recorded request
// with its path and marker and compares the keys with their order. Single values are checked
// afterwards from the queries kept in seen.
TEST_F(AdsTest, RequestsCarryTheirKeysInOrderAndNeverTheOfferWallSecret) {
  // The body x names no list, so nothing is shown after an answer and the following show request
  // is not refused on account of the one before.
  m_server.SetScript(R"({"/redir/appleads.php": [{"body": "x"}]})");
  // Set-up: the ping and the button check.
  Ads().initParteners(16, "1.0 .2a", "QXNP");
  ASSERT_TRUE(RunFramesUntilIdle());
  // Each request is run to its end before the next one starts, because the controller refuses some
  // requests while another list is still being worked through.
  Ads().showBanner(-1, "QXNP", 0, 0, 1, 1);
  ASSERT_TRUE(RunFramesUntilIdle());
  Ads().showInterstitialOnView(3, "QXNP", "a&b");
  ASSERT_TRUE(RunFramesUntilIdle());
  Ads().showFreeCash(3, "QXNP", 1);
  ASSERT_TRUE(RunFramesUntilIdle());
  Ads().showCinemaOnView(3, "QXNP");
  ASSERT_TRUE(RunFramesUntilIdle());
  Ads().checkPAU();
  Ads().cappVideoForProvider("adcolony");
  Ads().trackActionCompleteForID("id 7", "DONE");
  ASSERT_TRUE(RunFramesUntilIdle());

  struct Row {
    const char* path;
    const char* marker;  // a key only this request has ("" for the path's only kind)
    std::vector<std::string> keys;
  };
  const std::vector<Row> rows = {
      {"/redir/iadsdkinitializing.php", "",
       {"game", "country", "lg", "ver", "d", "f", "udid", "date_r", "ddate", "g_ver", "xpn_rev", "idfa", "idfv"}},
      {"/redir/appleads.php", "qainf",
       {"game_code", "udid", "idfa", "idfv", "d", "f", "country", "lg", "qainf", "game_ver", "xpn_rev", "is_pau"}},
      {"/redir/appleads.php", "interstitials",
       {"game_code", "udid", "idfa", "idfv", "d", "f", "country", "lg", "interstitials", "game_ver", "xpn_rev",
        "is_pau", "tags"}},
      {"/redir/appleads.php", "show_freecash",
       {"game_code", "udid", "idfa", "idfv", "d", "f", "country", "lg", "freecash", "qainf", "game_ver", "xpn_rev",
        "is_pau", "show_freecash"}},
      {"/redir/appleads.php", "cinema",
       {"game_code", "udid", "idfa", "idfv", "d", "f", "country", "lg", "cinema", "game_ver", "xpn_rev", "is_pau"}},
      {"/redir/appleads.php", "check_display",
       {"game_code", "udid", "idfa", "idfv", "d", "f", "country", "lg", "freecash", "game_ver", "xpn_rev", "is_pau",
        "check_display"}},
      {"/redir/ads_server.php", "",
       {"game_code", "udid", "idfa", "idfv", "d", "f", "lg", "game_ver", "check_pau", "xpn_rev"}},
      {"/redir/ads_capping.php", "", {"game", "udid", "idfa", "idfv", "provider"}},
      {"/redir/isdktracker.php", "", {"game", "udid", "idfa", "idfv", "action", "action_id"}},
  };
  // Keyed by the path and the marker joined without a separator, as in "/redir/appleads.phpqainf".
  std::map<std::string, std::string> seen;
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.path) + " " + row.marker);
    bool found = false;
    for (const Json::Value& request : RequestsTo(row.path)) {
      const std::string query = request["query"].asString();
      const std::map<std::string, std::string> values = ValuesOf(query);
      // The kinds of request that share a path are told apart by a key. For example, a query with
      // interstitials is passed over while the row for cinema is looked up.
      if (*row.marker != '\0' && values.count(row.marker) == 0) continue;
      // Both the banner request and the free-cash request carry qainf. The banner's is the one
      // without freecash, so for that marker a query with both keys is passed over.
      if (std::string(row.marker) == "freecash" || (std::string(row.marker) == "qainf" && values.count("freecash"))) {
        continue;
      }
      found = true;
      EXPECT_EQ(KeysOf(query), row.keys) << query;
      // The MAC address goes into "udid" and the model into "d".
      EXPECT_EQ(values.at("udid"), "02:00:00:00:00:01");
      // The capping and tracker requests carry no model, so it is compared where the key is
      // present.
      if (values.count("d") != 0) {
        EXPECT_EQ(values.at("d"), "iPhone5,2");
      }
      seen[std::string(row.path) + row.marker] = query;
      break;
    }
    EXPECT_TRUE(found);
  }
  const std::map<std::string, std::string> ping = ValuesOf(seen["/redir/iadsdkinitializing.php"]);
  EXPECT_EQ(ping.at("g_ver"), "1.0.2a");  // blanks removed
  EXPECT_EQ(ping.at("lg"), "EN");         // index 16
  EXPECT_EQ(ping.at("ver"), "1.7.0");
  const std::map<std::string, std::string> banner = ValuesOf(seen["/redir/appleads.phpqainf"]);
  EXPECT_EQ(banner.at("lg"), "EN");  // index -1
  // The secret's place in the list stays empty, which leaves the two underscores after
  // TAPJOYSECRET.
  EXPECT_EQ(banner.at("qainf"), "TAPJOYAPPID_ow-app_TAPJOYSECRET__FLURRY_ANKEY");
  // The tag was given as a&b. Left unencoded, its ampersand would cut the value short and start a
  // new key b.
  EXPECT_EQ(ValuesOf(seen["/redir/appleads.phpinterstitials"]).at("tags"), "a%26b");
  EXPECT_EQ(ValuesOf(seen["/redir/appleads.phpinterstitials"]).at("lg"), "IT");
  EXPECT_EQ(ValuesOf(seen["/redir/appleads.phpshow_freecash"]).at("qainf"),
            "FLURRYAPIKEY_ANKEY_TAPJOYAPPID_ow-app_TAPJOYSECRET__ADCOLONY_APPID_rvapp_ADCOLONY_ZONEID_rvzone"
            "_CHARTBOOST_APPID_isapp");
  const std::map<std::string, std::string> action = ValuesOf(seen["/redir/isdktracker.php"]);
  // The blank of "id 7" is sent as %20 and not as a plus sign.
  EXPECT_EQ(action.at("action_id"), "id%207");
  EXPECT_EQ(action.at("action"), "DONE");
  // Ad tracking is off on this device: the zero identifier.
  EXPECT_EQ(banner.at("idfa"), promo::kZeroIdentifier);
  for (const Json::Value& request : m_server.Requests()) {
    // The secret consists of letters and digits, which percent-encoding leaves as they are, so a
    // plain search would find it in an encoded query too.
    EXPECT_EQ(request["query"].asString().find(kSecret), std::string::npos) << request["query"].asString();
    EXPECT_EQ(request["query_text"].asString().find(kSecret), std::string::npos);
  }
  // The secret goes to the offer-wall package alone.
  m_now += 3000;
  promo::UpdatePromoFrame();
  bool connected = false;
  for (const std::string& call : m_networks.GetCalls()) {
    // The recorded call shows the secret's length, 19, and not its text. A result of 0 from rfind
    // with position 0 means that the call begins with these words.
    if (call.rfind("ConnectOfferWall ow-app secret:19 ", 0) == 0) connected = true;
  }
  EXPECT_TRUE(connected);
}

// Each row feeds the controller one list, lets the listed entries fail one after another and
// checks what is left on screen at the end.
TEST_F(AdsTest, BannerListsMoveOnUntilOneShows) {
  struct Row {
    const char* answer;
    std::vector<const char*> failures;  // "page" fails the in-house page, "apple" the system banner
    // 1 means that the system banner shows, 0 that the list ran out with nothing visible, and -1
    // that the in-house page is kept.
    int shownType;
    std::vector<const char*> logged;
  };
  // In the third row the page fails, so the list moves on to APPLE; the system banner then fails
  // too and nothing is left to try. In the first row FOO is unknown, so it is logged and skipped
  // without a failure from outside.
  const std::vector<Row> rows = {
      {"FOO|APPLE", {}, 1, {"AD script: Warning! Unknown AD type found! FOO", "Try to load new iAd banner!"}},
      {"VEXMOOR|APPLE", {"page"}, 1, {"Try to load new iAd banner!"}},
      {"VEXMOOR|APPLE", {"page", "apple"}, 0, {"iAd: Did fail to receive ad!"}},
      {"VEXMOOR", {"102"}, -1, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.answer);
    // The rows share one controller, so the banner and the list of the row before are dropped
    // first.
    Ads().ResetForTests();
    Ads().SetDeviceScreenSize(320, 480);
    m_networks.ClearCalls();
    g_log.clear();
    m_server.SetScript(std::string(R"({"/redir/appleads.php": [{"body": ")") + row.answer + R"("}]})");
    ASSERT_TRUE(Ads().showBanner(0, "QXNP", 0, 0, 1, 1));
    // Waits for the banner slot and not for an idle state: the slot is free once the list has been
    // handled, while the in-house page may still be loading. Waiting longer would let the page
    // finish before the test can make it fail.
    ASSERT_TRUE(RunFramesUntil([] { return !AdViewController::sharedAdViewController().IsSlotBusy(AdViewController::kBanner); }));
    for (const char* failure : row.failures) {
      if (std::string(failure) == "page") {
        ASSERT_NE(BannerView(), nullptr);
        // The real load is stopped first, so its own outcome cannot arrive beside the failure that
        // is passed in by hand.
        BannerView()->StopLoading();
        Ads().DidFailLoad(*BannerView(), "NSURLErrorDomain", -1009, "offline");
      } else if (std::string(failure) == "102") {
        ASSERT_NE(BannerView(), nullptr);
        BannerView()->StopLoading();
        Ads().DidFailLoad(*BannerView(), "WebKitErrorDomain", 102, "interrupted");
      } else {
        Report([](AdNetworkListener& listener) { listener.SystemBannerFailed(); });
      }
    }
    if (row.shownType == 1) {
      EXPECT_EQ(m_networks.GetCalls().back(), "CreateSystemBanner 320x50");
      // Creating the system banner does not make it visible; the report that it has loaded does.
      Report([](AdNetworkListener& listener) { listener.SystemBannerLoaded(); });
      EXPECT_TRUE(Ads().bannerIsVisible());
      EXPECT_EQ(Ads().adType(), 1);
    } else if (row.shownType == 0) {
      EXPECT_FALSE(Ads().bannerIsVisible());
    } else {
      // A code-102 interruption is no failure: the page stays and nothing else is tried.
      EXPECT_NE(BannerView(), nullptr);
      EXPECT_TRUE(m_networks.GetCalls().empty());
    }
    for (const char* line : row.logged) EXPECT_TRUE(Logged(line)) << line;
  }
}

// Pads size the system banner 728 x 90 and the in-house page 576 x 90; phones both 320 x 50.
TEST_F(AdsTest, BannerSizesOfPadsAndPhones) {
  struct Row {
    const char* model;
    const char* systemBanner;
    float pageWidth;
    float pageHeight;
  };
  for (const Row& row : {Row{"iPad3,1", "CreateSystemBanner 728x90", 576, 90},
                         Row{"iPhone5,2", "CreateSystemBanner 320x50", 320, 50}}) {
    SCOPED_TRACE(row.model);
    kovo::platform::SetDeviceModel(row.model);
    Ads().ResetForTests();
    m_networks.ClearCalls();
    m_server.SetScript(R"({"/redir/appleads.php": [{"body": "VEXMOOR|APPLE"}]})");
    ASSERT_TRUE(Ads().showBanner(0, "QXNP", 0, 0, 1, 1));
    ASSERT_TRUE(RunFramesUntil([] { return !AdViewController::sharedAdViewController().IsSlotBusy(AdViewController::kBanner); }));
    ASSERT_NE(BannerView(), nullptr);
    EXPECT_EQ(BannerView()->GetLayout().width, row.pageWidth);
    EXPECT_EQ(BannerView()->GetLayout().height, row.pageHeight);
    BannerView()->StopLoading();
    // This failure moves the list from VEXMOOR to APPLE, so a single request shows the size of the
    // in-house page and that of the system banner.
    Ads().DidFailLoad(*BannerView(), "NSURLErrorDomain", -1009, "offline");
    ASSERT_FALSE(m_networks.GetCalls().empty());
    EXPECT_EQ(m_networks.GetCalls().back(), row.systemBanner);
  }
  kovo::platform::SetDeviceModel("iPhone5,2");
  Ads().ResetForTests();
}

TEST_F(AdsTest, HidingWhileLoadingChangesNothingAndASecondInHouseBannerStops) {
  m_server.SetScript(R"({"/redir/appleads.php": [{"body": "VEXMOOR|APPLE"}],
                         "/redir/ads/appleads_view.php": [{"body": "<html>ad</html>", "delay": 0}]})");
  ASSERT_TRUE(Ads().showBanner(0, "QXNP", 0, 0, 1, 1));
  // Stops running frames as soon as the view exists, while its page is still loading. That is the
  // state in which hideBanner must leave the view alone; a few frames later the page would already
  // be visible.
  ASSERT_TRUE(RunFramesUntil([] { return AdViewController::sharedAdViewController().vexmoorAdView() != nullptr; }));
  Ads().hideBanner();
  EXPECT_NE(Ads().vexmoorAdView(), nullptr);
  // Type 2 is the in-house page, as type 1 is the system banner.
  EXPECT_EQ(Ads().adType(), 2);
  // The page's link carries the in-game browser flag after the envelope.
  ASSERT_FALSE(BannerView()->GetLoads().empty());
  EXPECT_NE(BannerView()->GetLoads()[0].url.find("&enc=2&ingamebrowser=1"), std::string::npos);
  ASSERT_TRUE(RunFramesUntilIdle());
  EXPECT_TRUE(Ads().bannerIsVisible());
  // A second request while the in-house view exists stops at the warning.
  m_server.SetScript(R"({"/redir/appleads.php": [{"body": "VEXMOOR|APPLE"}]})");
  Ads().showBanner(0, "QXNP", 0, 0, 1, 1);
  ASSERT_TRUE(RunFramesUntilIdle());
  EXPECT_TRUE(Logged("vexmoorAdView already displayed. Did you called hidebanner?"));
  // The warning ends the whole list: APPLE comes after VEXMOOR, yet no system banner is created.
  EXPECT_TRUE(m_networks.GetCalls().empty());
}

// Turning the paying-user flag on starts a request whose answer says which kinds of ad are
// withheld. The test follows that check while it runs, when it succeeds, when it is started again
// and when its answer is of no use.
TEST_F(AdsTest, PayingUsersAreGatedByTheirCheck) {
  // YES twice: one check.
  m_server.SetScript(R"({"/redir/ads_server.php": [{"body": "{\"banners\": 1, \"interstitials\": 0}"}],
                         "/redir/appleads.php": [{"body": "INTERSTITIALS:"}]})");
  Ads().setIsPAU(true);
  Ads().setIsPAU(true);
  // Until the answer is in, the banner is withheld with the "in progress" line. Afterwards
  // "banners": 1 withholds it for good reason of its own, with the shorter line, and
  // "interstitials": 0 lets the interstitial request through.
  EXPECT_FALSE(Ads().showBanner(0, "QXNP", 0, 0, 1, 1));
  EXPECT_TRUE(Logged("banner skipped:PAU check in progress"));
  ASSERT_TRUE(RunFramesUntilIdle());
  EXPECT_EQ(RequestsTo("/redir/ads_server.php").size(), 1u);
  EXPECT_FALSE(Ads().showBanner(0, "QXNP", 0, 0, 1, 1));
  EXPECT_TRUE(Logged("banner skipped:PAU"));
  EXPECT_TRUE(Ads().showInterstitialOnView(0, "QXNP", nullptr));
  ASSERT_TRUE(RunFramesUntilIdle());
  // NO then YES: a new check.
  Ads().setIsPAU(false);
  Ads().setIsPAU(true);
  ASSERT_TRUE(RunFramesUntilIdle());
  EXPECT_EQ(RequestsTo("/redir/ads_server.php").size(), 2u);

  // A list, not JSON, a text value: the check stays undone (or withholds nothing).
  struct Row {
    const char* body;
    bool done;
    bool bannersWithheld;
  };
  // The check counts as done when the answer is a JSON object; a list or plain text leaves it
  // undone. Inside the object the text "1" withholds nothing, whereas true does, as the number 1
  // did above.
  const Row rows[] = {{"[1, 0]", false, false},
                      {"not json", false, false},
                      {"{\"banners\": \"1\"}", true, false},
                      {"{\"banners\": true}", true, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.body);
    Json::Value script;
    // Built as a JSON value and then written out, because the bodies contain quotes that have to
    // be escaped inside the script.
    script["/redir/ads_server.php"][0]["body"] = row.body;
    m_server.SetScript(Json::FastWriter().write(script));
    // A check starts when the flag goes from off to on, so each row switches it off first to get a
    // check of its own.
    Ads().setIsPAU(false);
    Ads().setIsPAU(true);
    ASSERT_TRUE(RunFramesUntilIdle());
    EXPECT_EQ(Ads().IsPauCheckDone(), row.done);
    if (!row.done) {
      // After a failed check the next show request is refused and starts the check again by
      // itself. The count is taken just before it, so the one request more must come from
      // showBanner.
      const size_t before = RequestsTo("/redir/ads_server.php").size();
      g_log.clear();
      EXPECT_FALSE(Ads().showBanner(0, "QXNP", 0, 0, 1, 1));
      EXPECT_TRUE(Logged("banner skipped:PAU verification failed. PAU re-checking will be performed at this time."));
      ASSERT_TRUE(RunFramesUntilIdle());
      EXPECT_EQ(RequestsTo("/redir/ads_server.php").size(), before + 1);
    } else {
      // An earlier row may have left the same line, so the log is emptied before showBanner. The
      // line's presence or absence then says whether this row withheld the banner.
      g_log.clear();
      Ads().showBanner(0, "QXNP", 0, 0, 1, 1);
      EXPECT_EQ(Logged("banner skipped:PAU"), row.bannersWithheld);
      ASSERT_TRUE(RunFramesUntilIdle());
    }
  }
}

// Covers the small requests beside the lists: the button check, which runs one at a time and
// reports to a callback, and the capping and action reports, which are sent and need no answer.
TEST_F(AdsTest, ButtonCheckCappingAndActions) {
  Ads().setFreeCashButtonChangeStateCallback([](bool enabled) { g_buttons.push_back(enabled); });
  // A body that starts with "FREE:" enables the button even when nothing follows it, and an empty
  // body disables it.
  const struct {
    const char* body;
    int status;
    bool enabled;
    bool called;
  } rows[] = {{"FREE:x", 200, true, true}, {"", 200, false, true}, {"FREE:", 200, true, true}};
  for (const auto& row : rows) {
    Json::Value script;
    script["/redir/appleads.php"][0]["body"] = row.body;
    script["/redir/appleads.php"][0]["status"] = row.status;
    m_server.SetScript(Json::FastWriter().write(script));
    g_buttons.clear();
    Ads().checkFreeCashButtonState();
    Ads().checkFreeCashButtonState();  // one in flight: nothing more
    ASSERT_TRUE(RunFramesUntilIdle());
    EXPECT_EQ(Ads().freeCashButtonEnabled(), row.enabled) << row.body;
    // checkFreeCashButtonState was called twice, yet the callback must be heard once, because the
    // second call came while the first check was still running.
    EXPECT_EQ(g_buttons.size(), row.called ? 1u : 0u);
  }
  // A failed check keeps the value and calls nobody.
  promo::PromoSettings settings = promo::GetPromoSettings();
  // Port 9 of the loopback address is expected to have no listener, so the check fails without an
  // answer of its own to read.
  settings.serverBase = "http://127.0.0.1:9";
  promo::SetPromoSettings(settings);
  g_buttons.clear();
  Ads().checkFreeCashButtonState();
  ASSERT_TRUE(RunFramesUntilIdle());
  // The last row left the button enabled, and that is the value a failed check has to keep.
  EXPECT_TRUE(Ads().freeCashButtonEnabled());
  EXPECT_TRUE(g_buttons.empty());
  settings.serverBase = m_server.Base();
  promo::SetPromoSettings(settings);

  // Two capping reports both go out.
  m_server.SetScript(R"({"/redir/ads_capping.php": [{"body": "ok"}]})");
  Ads().cappVideoForProvider("one");
  Ads().cappVideoForProvider("two");
  ASSERT_TRUE(RunFramesUntilIdle());
  std::vector<Json::Value> capping = RequestsTo("/redir/ads_capping.php");
  ASSERT_EQ(capping.size(), 2u);
  // Completing an action does two things: it reports TAPJOY_COMPLETE_ACTION to the tracker page
  // and passes the id on to the ad network.
  Ads().completeTapjoyActionForID("a1");
  ASSERT_TRUE(RunFramesUntilIdle());
  ASSERT_EQ(RequestsTo("/redir/isdktracker.php").size(), 1u);
  EXPECT_EQ(ValuesOf(RequestsTo("/redir/isdktracker.php")[0]["query"].asString()).at("action"),
            "TAPJOY_COMPLETE_ACTION");
  EXPECT_EQ(m_networks.GetCalls().back(), "CompleteAction a1");
}

// The table evaluated by python from its formulas for two screens, both offsets, every align mode
// and orientation: the controller sets the same six numbers.
TEST_F(AdsTest, PlacementMatchesTheTableEvaluatedInPython) {
  m_server.SetScript(R"({"/redir/appleads.php": [{"body": "APPLE"}]})");
  for (const auto& [width, height] : {std::pair{320, 480}, std::pair{768, 1024}}) {
    Ads().SetDeviceScreenSize(static_cast<float>(width), static_cast<float>(height));
    // The banner's size is read back from the controller and handed to the script, so both sides
    // work out the placement for the same rectangle on each screen.
    const int bannerWidth = static_cast<int>(Ads().view().boundsWidth);
    const int bannerHeight = static_cast<int>(Ads().view().boundsHeight);
    const std::string command = std::string("python3 ") + ALIGN_TABLE_SCRIPT + " " + std::to_string(width) + " " +
                                std::to_string(height) + " " + std::to_string(bannerWidth) + " " +
                                std::to_string(bannerHeight);
    std::string text;
    // If the pipe cannot be opened the text stays empty, and the parse below fails the test. The
    // status from pclose must be 0, so a script that broke off halfway is caught as well.
    if (FILE* pipe = popen(command.c_str(), "r")) {
      char buffer[4096];
      for (size_t read; (read = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, read);
      ASSERT_EQ(pclose(pipe), 0) << command;
    }
    Json::Value rows;
    // Four align modes, four orientations and two offsets make 32 rows. The count catches a table
    // that is valid JSON but lacks some combinations.
    ASSERT_TRUE(zkwebtools::ParseJsonText(text.data(), text.data() + text.size(), &rows, 8) && rows.isArray() &&
                rows.size() == 32u)
        << text;
    for (const Json::Value& row : rows) {
      SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height) + ": align " + row["align"].asString() +
                   " o " + row["o"].asString() + " x " + row["x"].asString());
      // Each row starts without a banner, so the transform comes from the arguments of this row's
      // showBanner.
      Ads().hideBanner();
      Ads().showBanner(0, "QXNP", row["x"].asInt(), row["y"].asInt(), row["align"].asInt(), row["o"].asInt());
      ASSERT_TRUE(RunFramesUntilIdle());
      // The banner becomes visible with this report, and the transform is read after that.
      Report([](AdNetworkListener& listener) { listener.SystemBannerLoaded(); });
      ASSERT_TRUE(Ads().bannerIsVisible());
      const kovo::host::AffineTransform& t = Ads().view().transform;
      const float set[6] = {t.a, t.b, t.c, t.d, t.tx, t.ty};
      // The row lists its numbers in the order a, b, c, d, tx, ty. The tolerance takes up the
      // rounding between the controller's floats and the script's numbers.
      for (int i = 0; i < 6; ++i) EXPECT_NEAR(set[i], row["t"][i].asFloat(), 0.01f) << "component " << i;
    }
  }
  Ads().SetDeviceScreenSize(320, 480);
}

TEST_F(AdsTest, PlacementFollowsTheAlignTable) {
  m_server.SetScript(R"({"/redir/appleads.php": [{"body": "APPLE"}]})");
  // Expected final translations (the transform's tx, ty) for a 320 x 50 banner on 320 x 480,
  // worked out from the table with the rotation applied to the offset.
  struct Row {
    int align;
    int o;
    int x;
    int y;
    float tx;
    float ty;
  };
  // Unturned, the banner's centre is at (160, 25). In the third row it becomes (295, 240): turned
  // on its side the banner is 50 wide, so it ends at 320, the right edge, halfway down. The offset
  // turns with it: x 7 and y 11 give 135 - 11 = 124 and 215 + 7 = 222. In portrait, align 4 puts
  // it at 480 - 50 = 430.
  const Row rows[] = {
      {1, 1, 0, 0, 0, 0},       {1, 1, 7, 11, 7, 11},    {1, 3, 0, 0, 135, 215},  {1, 3, 7, 11, 124, 222},
      {3, 1, 7, 11, 7, 11},     {4, 1, 0, 0, 0, 430},    {1, 2, 0, 0, 0, 430},    {1, 4, 0, 0, -135, 215},
      {2, 3, 0, 0, 135, 295},   {4, 4, 0, 0, 135, 215},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("align " + std::to_string(row.align) + " o " + std::to_string(row.o) + " x " + std::to_string(row.x));
    Ads().hideBanner();
    Ads().showBanner(0, "QXNP", row.x, row.y, row.align, row.o);
    ASSERT_TRUE(RunFramesUntilIdle());
    Report([](AdNetworkListener& listener) { listener.SystemBannerLoaded(); });
    ASSERT_TRUE(Ads().bannerIsVisible());
    const kovo::host::AffineTransform& t = Ads().view().transform;
    EXPECT_NEAR(t.tx, row.tx, 0.01f);
    EXPECT_NEAR(t.ty, row.ty, 0.01f);
  }
  // Align 2 in portrait keeps the identity whatever the offsets.
  Ads().hideBanner();
  Ads().showBanner(0, "QXNP", 7, 11, 2, 1);
  ASSERT_TRUE(RunFramesUntilIdle());
  Report([](AdNetworkListener& listener) { listener.SystemBannerLoaded(); });
  // The offsets 7 and 11 are passed here too, and the identity shows that this mode drops them in
  // portrait.
  EXPECT_TRUE(Ads().view().transform.IsIdentity());
  // Align 5: the warning, the orientation is not stored.
  Ads().hideBanner();
  Ads().showBanner(0, "QXNP", 0, 0, 5, 1);
  ASSERT_TRUE(RunFramesUntilIdle());
  Report([](AdNetworkListener& listener) { listener.SystemBannerLoaded(); });
  // Emptied after the banner has been shown, so that the warning found below must come from
  // setBannerOrientation and not from showBanner.
  g_log.clear();
  Ads().setBannerOrientation(3);
  EXPECT_TRUE(Logged("Wrong align mode!"));
  EXPECT_EQ(Ads().currentOrientation(), 1);
  // No banner: the orientation is stored alone.
  Ads().hideBanner();
  Ads().setBannerOrientation(4);
  EXPECT_EQ(Ads().currentOrientation(), 4);
}

TEST_F(AdsTest, InHousePageLinkDecision) {
  m_server.SetScript(R"({"/redir/appleads.php": [{"body": "VEXMOOR"}],
                         "/redir/ads/appleads_view.php": [{"body": "<html>ad</html>"}]})");
  ASSERT_TRUE(Ads().showBanner(0, "QXNP", 0, 0, 1, 1));
  ASSERT_TRUE(RunFramesUntilIdle());
  ASSERT_TRUE(Ads().bannerIsVisible());
  promo::ScriptedWebView* page = BannerView();
  ASSERT_NE(page, nullptr);
  const std::string server = m_server.Base();
  struct Row {
    std::string url;
    // Whether the view itself may load the address. False covers both an address handed to the
    // system and one that is simply refused, so the check of Opened() after the loop is needed to
    // tell them apart.
    bool allowed;
  };
  const Row rows[] = {
      {server + "/redir/ads/ads_server_click?x=1", true},  // a group address is loaded
      {"http://store.example/app/9", false},
      {"http://maker.example/signal-back", false},
      {"file:///x", false},
      {"http://elsewhere.example/", false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(Ads().ShouldStartLoad(*page, Request(row.url), WebNavigationType::Other), row.allowed)
        << row.url;
  }
  // The store and the outside address went to the system; the file address was refused.
  EXPECT_EQ(Opened(), (std::vector<std::string>{"http://store.example/app/9", "http://elsewhere.example/"}));
  // "browser:" opens the in-game browser on the rest.
  EXPECT_FALSE(Ads().ShouldStartLoad(*page, Request("browser:" + server + "/news"),
                                     WebNavigationType::Other));
  EXPECT_TRUE(promo::InGameBrowser::sharedInGameBrowser().isInIGBrowser());
  promo::InGameBrowser::sharedInGameBrowser().quitIGB();
  // "goto:shop": the handler hears "shop" and the banner is hidden.
  EXPECT_TRUE(Ads().ShouldStartLoad(*Ads().vexmoorAdView(), Request("goto:shop"), WebNavigationType::Other));
  // The banner's page gets a yes for goto: although the banner is hidden by it, while the in-house
  // interstitial declines the same kind of link.
  EXPECT_EQ(m_online.calls, std::vector<std::string>{"command shop"});
  EXPECT_FALSE(Ads().bannerIsVisible());
  // A command with a control character never reaches the handler.
  EXPECT_FALSE(promo::IsPassableGameCommand("shop\n"));
  EXPECT_FALSE(promo::IsPassableGameCommand(std::string(257, 'a')));
  // The byte C3 begins a two-byte UTF-8 sequence, so alone it is cut short and refused. Followed
  // by A9 it is a complete letter, as in the next check.
  EXPECT_FALSE(promo::IsPassableGameCommand("\xC3"));
  EXPECT_TRUE(promo::IsPassableGameCommand("caf\xC3\xA9"));
}

// Takes one list through a provider that fails and one that shows, then covers an empty list, a
// missing callback and a refusal. Both the controller's own state and what the host's callback
// hears are followed.
TEST_F(AdsTest, InterstitialsWorkThroughTheirProviders) {
  m_server.SetScript(R"({"/redir/appleads.php": [{"body": "INTERSTITIALS:YUME|VEXMOOR"}],
                         "/redir/ads/interstitial_view.php": [{"body": "<html>i</html>"}]})");
  // Makes the pre-roll fail when it is shown; the text comes back at the end of the logged line.
  m_networks.preRollShowError = "not ready";
  ASSERT_TRUE(Ads().showInterstitialOnView(0, "QXNP", nullptr));
  // The controller's own states as this test meets them: 1 while the list is being fetched, 3
  // while the in-house page loads, 4 while an interstitial is on screen and 0 when there is none.
  EXPECT_EQ(Ads().interstitialState(), 1);
  ASSERT_TRUE(RunFramesUntil([] { return !AdViewController::sharedAdViewController().IsSlotBusy(AdViewController::kInterstitials); }));
  // The pre-roll failed: its views are gone, the in-house page is asked (state 3).
  EXPECT_FALSE(Ads().hasPreRollView());
  EXPECT_FALSE(Ads().isInShowFreeCash());
  EXPECT_TRUE(Logged("showAd YuMe failed: not ready"));
  EXPECT_EQ(Ads().interstitialState(), 3);
  EXPECT_TRUE(VexmoorInterstitial::sharedVexmoorInterstitial().isInInterstitial());
  ASSERT_TRUE(RunFramesUntilIdle());
  EXPECT_EQ(Ads().interstitialState(), 4);
  // The callback uses other numbers than interstitialState: it hears 0 when the request begins and
  // 1 when the page is up. A list that ends with nothing shown gives 2, as in the next part.
  EXPECT_EQ(g_states, (std::vector<int>{0, 1}));
  VexmoorInterstitial::sharedVexmoorInterstitial().quitInterstitial(false);
  EXPECT_EQ(Ads().interstitialState(), 0);

  // "INTERSTITIALS:" alone: the empty key is skipped; the host hears 0, then 2.
  g_states.clear();
  m_server.SetScript(R"({"/redir/appleads.php": [{"body": "INTERSTITIALS:"}]})");
  ASSERT_TRUE(Ads().showInterstitialOnView(0, "QXNP", nullptr));
  ASSERT_TRUE(RunFramesUntilIdle());
  EXPECT_EQ(g_states, (std::vector<int>{0, 2}));

  // With no callback the state is still kept.
  Ads().setInterstitialChangeStateCallback(nullptr);
  // State 4, on screen, is what getInterstitialsState gives out as 1.
  Ads().setInterstitialState(4);
  EXPECT_EQ(Ads().getInterstitialsState(), 1);
  Ads().setInterstitialState(0);

  // A free-cash offer on screen refuses the request.
  Report([](AdNetworkListener& listener) { listener.RewardedVideoStarted("z"); });
  // The started rewarded video counts as a free-cash offer although showFreeCash was not called;
  // the report alone puts the controller into that state.
  EXPECT_FALSE(Ads().showInterstitialOnView(0, "QXNP", nullptr));
  Report([](AdNetworkListener& listener) { listener.RewardedVideoFinished(true, "z"); });
}

TEST_F(AdsTest, PreRollContainerTurnsWithTheOrientation) {
  m_server.SetScript(R"({"/redir/appleads.php": [{"body": "INTERSTITIALS:YUME"}]})");
  // No banner is up, so this just stores the orientation, and the pre-roll container is laid out
  // for it later.
  Ads().setBannerOrientation(3);
  ASSERT_TRUE(Ads().showInterstitialOnView(0, "QXNP", nullptr));
  ASSERT_TRUE(RunFramesUntilIdle());
  ASSERT_TRUE(Ads().hasPreRollView());
  EXPECT_EQ(Ads().interstitialState(), 4);
  const kovo::host::PlainView& view = Ads().preRollView();
  // The container is as wide as the upright screen is high: 480 x 320 on a screen of 320 x 480.
  EXPECT_EQ(view.boundsWidth, 480);
  EXPECT_EQ(view.boundsHeight, 320);
  // The container's centre after the transform lands on the screen's centre (160, 240).
  const kovo::host::AffineTransform& t = view.transform;
  // b is the sine of the angle of rotation, so 1 stands for a quarter turn.
  EXPECT_NEAR(t.b, 1.0f, 1e-6f);
  // The rotation is about the view's centre, so the translation alone moves that centre. A
  // container centred on (240, 160) needs tx = -80 and ty = 80 to reach (160, 240).
  EXPECT_NEAR(view.centreX + t.tx, 160, 0.01f);
  EXPECT_NEAR(view.centreY + t.ty, 240, 0.01f);
  Report([](AdNetworkListener& listener) { listener.PreRollAdCompleted(); });
  EXPECT_FALSE(Ads().hasPreRollView());
  EXPECT_EQ(Ads().interstitialState(), 0);
}

// Opens the video page from a link of the in-house banner, checks its layout before and after the
// delayed images arrive, and closes it once by its button and once by the watchdog.
TEST_F(AdsTest, VideoAdPage) {
  m_server.SetScript(R"({"/redir/appleads.php": [{"body": "VEXMOOR"}],
                         "/redir/ads/appleads_view.php": [{"body": "<html>ad</html>"}],
                         "/redir/ads/ads_server_video.php": [{"body": "<html>video</html>"}],
                         "/xpn/video_close_button_off.png": [{"body": "OFFIMAGE", "delay": 1}],
                         "/xpn/video_close_button_on.png": [{"body": "ONIMAGE!!", "delay": 1}]})");
  // Orientation 3 lays the video page out as 480 x 320 on the 320 x 480 screen, which is where the
  // button positions below come from.
  ASSERT_TRUE(Ads().showBanner(0, "QXNP", 0, 0, 1, 3));
  ASSERT_TRUE(RunFramesUntilIdle());
  promo::ScriptedWebView* banner = BannerView();
  ASSERT_NE(banner, nullptr);
  // The page opens in the same frame, before its images arrive.
  EXPECT_FALSE(Ads().ShouldStartLoad(*banner, Request("video:" + m_server.Base() + "/redir/ads/ads_server_video.php"),
                                     WebNavigationType::Other));
  ASSERT_TRUE(Ads().isInVideoAd());
  EXPECT_EQ(Ads().videoCloseButton().imageBytes, 0u);
  EXPECT_EQ(Ads().videoPage().width, 480);
  EXPECT_EQ(Ads().videoPage().height, 320);
  EXPECT_EQ(Ads().videoCloseButton().x, 427);
  EXPECT_EQ(Ads().videoCloseButton().y, 0);
  EXPECT_EQ(Ads().fakeButton().x, 394);
  EXPECT_EQ(Ads().fakeButton().y, 278);
  EXPECT_TRUE(Ads().videoCloseButton().hidden);
  // A second "video:" is ignored.
  const size_t views = m_views.size();
  Ads().showVideoAdFromURL(m_server.Base() + "/redir/ads/ads_server_video.php");
  // A new page would have asked the factory for a view, so an unchanged count shows that the
  // second call did not make one.
  EXPECT_EQ(m_views.size(), views);
  ASSERT_TRUE(RunFramesUntilIdle());
  EXPECT_FALSE(Ads().videoCloseButton().hidden);
  // The two image bodies differ in length, OFFIMAGE with 8 bytes and ONIMAGE!! with 9, so the
  // sizes also show that the normal and the highlighted image were not swapped.
  EXPECT_EQ(Ads().videoCloseButton().imageBytes, 8u);
  EXPECT_EQ(Ads().videoCloseButton().highlightBytes, 9u);
  // Loaded: the watchdog never closes it.
  m_now += 60000;
  // The clock has moved 60 seconds, three times the watchdog's limit.
  promo::UpdatePromoFrame();
  EXPECT_TRUE(Ads().isInVideoAd());
  // The close button tells the page first.
  promo::ScriptedWebView* video = static_cast<promo::ScriptedWebView*>(Ads().videoView());
  video->SetScriptAnswer("exitVideo();", "bye");
  Ads().dismissVideoAdAction();
  EXPECT_FALSE(Ads().isInVideoAd());

  // An unloaded page is closed after 20 s with the no-internet alert.
  m_server.SetScript(R"({"/redir/ads/ads_server_video.php": [{"body": "late", "delay": 2}]})");
  // The delayed answer keeps this page unloaded while the injected clock runs ahead, so the
  // watchdog comes first.
  Ads().showVideoAdFromURL(m_server.Base() + "/redir/ads/ads_server_video.php");
  ASSERT_TRUE(Ads().isInVideoAd());
  // The two steps pin the limit: the page is still open at 19999 ms and closed at 20000 ms.
  m_now += 19999;
  promo::UpdatePromoFrame();
  EXPECT_TRUE(Ads().isInVideoAd());
  m_now += 1;
  promo::UpdatePromoFrame();
  EXPECT_FALSE(Ads().isInVideoAd());
  ASSERT_FALSE(Alerts().empty());
  EXPECT_EQ(Alerts().back().message,
            "No internet connection available. Please make sure your device is connected to the internet.");
}

// The game's life-cycle steps and status-bar turns reach an open in-house page through the bridge,
// whether or not ads are set up; a closed page hears nothing.
TEST_F(AdsTest, InHousePageHearsTheLifeCycleAndTurnsThroughTheBridge) {
  m_server.SetScript(R"({"/redir/ads/interstitial_view.php": [{"body": "<html>i</html>"}]})");
  // Puts the bridge back to the state without ads set up. The calls below must reach the page all
  // the same.
  promo::ResetAdsForTests();
  VexmoorInterstitial& page = VexmoorInterstitial::sharedVexmoorInterstitial();
  page.showOnView(0, "QXNP", "1.0.2a", 0);
  ASSERT_TRUE(RunFramesUntilIdle());
  auto* view = static_cast<promo::ScriptedWebView*>(page.webView());
  ASSERT_NE(view, nullptr);
  promo::PromoOnWillResignActive();
  promo::PromoOnEnteredBackground();
  promo::PromoOnWillEnterForeground();
  promo::PromoOnBecameActive();
  // Each of the four bridge calls runs one script in the page, in the order of the calls.
  EXPECT_EQ(view->GetScripts(),
            (std::vector<std::string>{"onPauseActive();", "onPause();", "onResume();", "onResumeActive();"}));

  // The status bar's orientation is set before DidRotate, which turns the page to it. Orientation
  // 4 gives a sine of -1 and orientation 3 a sine of 1, two quarter turns in opposite directions.
  promo::SetStatusBarOrientation(4);
  promo::DidRotate();
  EXPECT_NEAR(page.container().transform.b, -1.0f, 1e-5f) << "a quarter turn the other way";
  promo::SetStatusBarOrientation(3);
  promo::DidRotate();
  EXPECT_NEAR(page.container().transform.b, 1.0f, 1e-5f);
  promo::SetStatusBarOrientation(1);

  page.quitInterstitial(false);
  const size_t scripts = view->GetScripts().size();
  promo::PromoOnEnteredBackground();
  promo::PromoOnWillEnterForeground();
  EXPECT_EQ(view->GetScripts().size(), scripts);
}

TEST_F(AdsTest, InHouseInterstitialPagesAndCommands) {
  m_server.SetScript(R"({"/redir/ads/interstitial_view.php": [{"body": "<html>i</html>"}],
                         "/redir/freecash/ro_view.php": [{"body": "<html>ro</html>"}]})");
  // Writes each report as a line, such as "ended 0 reward" for type 0 with a reward, so that the
  // order of end and failure can be compared as well.
  struct Recorder : promo::VexmoorInterstitialDelegate {
    void VexmoorInterstitialDidFinishLoading(int type) override { calls.push_back("loaded " + std::to_string(type)); }
    void VexmoorInterstitialDidFailToLoad(int type) override { calls.push_back("failed " + std::to_string(type)); }
    void VexmoorInterstitialEnded(int type, bool reward) override {
      calls.push_back("ended " + std::to_string(type) + (reward ? " reward" : ""));
    }
    std::vector<std::string> calls;
  } recorder;
  VexmoorInterstitial& page = VexmoorInterstitial::sharedVexmoorInterstitial();
  page.setDelegate(&recorder);
  // An empty game code and version are not sent as they are: the query below carries XXXX and
  // x.x.x in their place. Language index 2 arrives as DE, and the last argument is the page type,
  // 1 being the page under /redir/freecash/.
  page.showOnView(2, "", "", 1);
  page.showOnView(3, "QXNP", "1.0.2a", 0);  // nothing changes
  EXPECT_EQ(page.type(), 1);
  // The page of type 1 lies on its side, 480 x 320, while the width and height in its query stay
  // those of the upright screen, 320 and 480.
  EXPECT_EQ(page.webView()->GetLayout().width, 480);
  EXPECT_EQ(page.webView()->GetLayout().height, 320);
  ASSERT_TRUE(RunFramesUntilIdle());
  std::vector<Json::Value> loads = RequestsTo("/redir/freecash/ro_view.php");
  ASSERT_EQ(loads.size(), 1u);
  const std::map<std::string, std::string> values = ValuesOf(loads[0]["query"].asString());
  EXPECT_EQ(values.at("game_ver"), "x.x.x");
  EXPECT_EQ(values.at("from"), "XXXX");
  EXPECT_EQ(values.at("width"), "320");
  EXPECT_EQ(values.at("height"), "480");
  EXPECT_EQ(values.at("lg"), "DE");
  // Finishing twice reports once.
  page.DidFinishLoad(*page.webView());
  EXPECT_EQ(recorder.calls, std::vector<std::string>{"loaded 1"});
  EXPECT_TRUE(page.isOnScreen());
  // The interruption that follows a declined navigation is no failure: the page stays up.
  page.DidFailLoad(*page.webView(), "WebKitErrorDomain", 102, "interrupted");
  EXPECT_TRUE(page.isInInterstitial());
  EXPECT_EQ(recorder.calls, std::vector<std::string>{"loaded 1"});

  // Scripts of the application state only while open.
  promo::ScriptedWebView* view = static_cast<promo::ScriptedWebView*>(page.webView());
  g_log.clear();
  page.appEnterBackgroundActive();
  // A tapped link is loaded afresh before its prefix is looked at.
  EXPECT_FALSE(page.ShouldStartLoad(*view, Request("play:http://game.example/"),
                                    WebNavigationType::LinkClicked));
  // A tapped play: link has its address opened by the system and leaves the page up. The link:
  // address after it closes the page and reports the end without a reward.
  EXPECT_TRUE(page.isInInterstitial());
  EXPECT_EQ(Opened(), std::vector<std::string>{"http://game.example/"});
  EXPECT_FALSE(page.ShouldStartLoad(*view, Request("link:http://other.example/"),
                                    WebNavigationType::Other));
  EXPECT_FALSE(page.isInInterstitial());
  EXPECT_EQ(recorder.calls.back(), "ended 1");
  page.appEnterForeground();  // closed: no script

  struct Row {
    const char* link;
    std::vector<std::string> calls;
    std::vector<std::string> commands;
  };
  // These three commands end the page with the reward flag set. For unavailable: the end is
  // reported first and the failure second. For goto: the text after the colon, garage, goes to the
  // game as a command.
  const Row rows[] = {
      {"exit:", {"ended 0 reward"}, {}},
      {"unavailable:", {"ended 0 reward", "failed 0"}, {}},
      {"goto:garage", {"ended 0 reward"}, {"command garage"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.link);
    recorder.calls.clear();
    m_online.calls.clear();
    page.showOnView(0, "QXNP", "1.0.2a", 0);
    ASSERT_TRUE(page.isInInterstitial());
    EXPECT_FALSE(page.ShouldStartLoad(*page.webView(), Request(row.link), WebNavigationType::Other));
    EXPECT_EQ(recorder.calls, row.calls);
    EXPECT_EQ(m_online.calls, row.commands);
    // The page is closed while its load may still be pending, so what is left is run out before
    // the next row opens the page again.
    RunFramesUntilIdle();
  }
  // The recorder is local to this test while the page object lives on, so the page must let go of
  // it here.
  page.setDelegate(nullptr);
}

// Follows the free-cash list through a video without a reward and a failing wall to the closing
// alert. Then come the reward checks that closing an offer starts, and a cinema answer without a
// list.
TEST_F(AdsTest, FreeCashAndCinemaLists) {
  m_server.SetScript(R"({"/redir/appleads.php": [{"body": "FREE:ADCOLONY|ZK_VIDEOSWALL"}],
                         "/redir/freecash/ro_view.php": [{"body": "<html>ro</html>", "delay": 1}]})");
  ASSERT_TRUE(Ads().showFreeCash(0, "QXNP", 1));
  // The second request comes while the list of the first is still being fetched, and is refused.
  EXPECT_FALSE(Ads().showFreeCash(0, "QXNP", 1));
  // The slot is free once the list has arrived, although the offer taken from it is still running.
  // That is why the refusals below do not depend on the slot.
  ASSERT_TRUE(RunFramesUntil([] { return !AdViewController::sharedAdViewController().IsSlotBusy(AdViewController::kFreeCash); }));
  EXPECT_EQ(m_networks.GetCalls().back(), "PlayRewardedVideo rvzone");
  // While the list is worked through every request is refused.
  EXPECT_FALSE(Ads().showFreeCash(0, "QXNP", 1));
  EXPECT_FALSE(Ads().showInterstitialOnView(0, "QXNP", nullptr));
  EXPECT_FALSE(Ads().showCinemaOnView(0, "QXNP"));
  // A video that finishes without success counts as a failed entry, so the list moves on to
  // ZK_VIDEOSWALL, which opens the in-house page as type 1.
  Report([](AdNetworkListener& listener) { listener.RewardedVideoFinished(false, "rvzone"); });
  EXPECT_TRUE(VexmoorInterstitial::sharedVexmoorInterstitial().isInInterstitial());
  EXPECT_EQ(VexmoorInterstitial::sharedVexmoorInterstitial().type(), 1);
  // The wall fails too: the list ends with the alert.
  VexmoorInterstitial& page = VexmoorInterstitial::sharedVexmoorInterstitial();
  // The page's answer is delayed, so the load is still running; it is stopped so that the failure
  // reported next is the one outcome.
  page.webView()->StopLoading();
  page.DidFailLoad(*page.webView(), "NSURLErrorDomain", -1009, "offline");
  ASSERT_FALSE(Alerts().empty());
  EXPECT_EQ(Alerts().back().message, "No free gold available at the moment. Please try again later.");
  // A copy of the count, because Alerts() refers to the list that keeps growing below.
  const size_t alerts = Alerts().size();

  // "FREE:" alone: the "not known" warning, then the alert.
  m_server.SetScript(R"({"/redir/appleads.php": [{"body": "FREE:"}]})");
  // Language index 4 decides the text of the alert, which shows in its button, "Acep.".
  ASSERT_TRUE(Ads().showFreeCash(4, "QXNP", 1));
  ASSERT_TRUE(RunFramesUntilIdle());
  // The key is empty, so just blanks stand where the entry's name would be.
  EXPECT_TRUE(Logged("freecash script: Warning!   not known"));
  EXPECT_EQ(Alerts().size(), alerts + 1);
  EXPECT_EQ(Alerts().back().buttons, std::vector<std::string>{"Acep."});
  // No "FREE:": the alert, nothing tried.
  m_networks.ClearCalls();
  m_server.SetScript(R"({"/redir/appleads.php": [{"body": "NOPE"}]})");
  ASSERT_TRUE(Ads().showFreeCash(0, "QXNP", 1));
  ASSERT_TRUE(RunFramesUntilIdle());
  EXPECT_EQ(Alerts().size(), alerts + 2);
  EXPECT_TRUE(m_networks.GetCalls().empty());

  // The offer wall closing with an interstitial up: state 0 and the tapjoy check.
  Ads().setInterstitialState(4);
  Report([](AdNetworkListener& listener) { listener.OfferWallClosed(); });
  EXPECT_EQ(Ads().interstitialState(), 0);
  EXPECT_TRUE(promo::FreeCashRewardChecker::sharedFreeCashRewardChecker().IsChecking(promo::FreeCashRewardChecker::kTapjoy));
  // A dismissed analytics ad: the flurry check 2 s later.
  Report([](AdNetworkListener& listener) { listener.AnalyticsAdDismissed("ANY"); });
  // The wait runs on the injected clock: no check yet at 1999 ms, and the check is under way at
  // 2000 ms.
  m_now += 1999;
  promo::UpdatePromoFrame();
  EXPECT_FALSE(promo::FreeCashRewardChecker::sharedFreeCashRewardChecker().IsChecking(promo::FreeCashRewardChecker::kFlurry));
  m_now += 1;
  promo::UpdatePromoFrame();
  EXPECT_TRUE(promo::FreeCashRewardChecker::sharedFreeCashRewardChecker().IsChecking(promo::FreeCashRewardChecker::kFlurry));
  ASSERT_TRUE(RunFramesUntilIdle());

  // A cinema answer without a list leaves cinema free.
  m_server.SetScript(R"({"/redir/appleads.php": [{"body": "nothing"}]})");
  ASSERT_TRUE(Ads().showCinemaOnView(0, "QXNP"));
  ASSERT_TRUE(RunFramesUntilIdle());
  EXPECT_FALSE(Ads().isInCinema());
  EXPECT_TRUE(Ads().showCinemaOnView(0, "QXNP"));
  ASSERT_TRUE(RunFramesUntilIdle());
}

// After the launch the host's reachability is asked once a second; the observer hears the first
// answer and every change, nothing in between.
TEST_F(AdsTest, ReachabilityChangesReachTheObserverOnceASecond) {
  promo::ResetAdsForTests();
  // Static, so that the hook below can use it without a capture. It is cleared because a static
  // keeps its values if the test is repeated in the same process.
  static std::vector<bool> network;
  network.clear();
  promo::SetNetworkAvailableHook([](bool available) { network.push_back(available); });
  m_host->SetNetworkReachable(false);
  promo::UpdatePromoFrame();
  EXPECT_TRUE(network.empty()) << "nothing is asked before the launch";
  // The launch asks at once and reports the first answer, even though that answer is that there is
  // no network.
  promo::PromoOnLaunch();
  EXPECT_EQ(network, std::vector<bool>{false});
  const struct {
    const char* why;
    bool reachable;
    int64_t advanceMs;
    // The whole list heard since the launch, not just what this step adds. The steps add up: 999
    // ms after the launch the change is not heard yet, and with 1 ms more the second is full.
    std::vector<bool> heard;
  } steps[] = {
      {"a change within the second waits", true, 999, {false}},
      {"the next second reports it", true, 1, {false, true}},
      {"no change, no report", true, 1000, {false, true}},
      {"lost again", false, 1000, {false, true, false}},
  };
  for (const auto& step : steps) {
    m_host->SetNetworkReachable(step.reachable);
    m_now += step.advanceMs;
    promo::UpdatePromoFrame();
    EXPECT_EQ(network, step.heard) << step.why;
  }
  promo::SetNetworkAvailableHook(nullptr);
  ASSERT_TRUE(RunFramesUntilIdle());
}

// Walks the bridge from the store links through the set-up of the ads, a rotation and the launch
// to a resume. The order matters: the first ShowAds must come before InitAds, and the resume asks
// for the button state because the ads are ready by then.
TEST_F(AdsTest, BridgeLinksAndLifeCycle) {
  m_server.SetScript(R"({"/redir/": [{"status": 302, "headers": {"Location": "http://store.example/app/1"}}]})");
  promo::EnterAppStore();
  ASSERT_TRUE(RunFramesUntilIdle());
  promo::EnterAppStore(promo::PendingPushPromotion{"QXZZ", "PUSH_R", "camp&1"});
  ASSERT_TRUE(RunFramesUntilIdle());
  std::vector<Json::Value> store = RequestsTo("/redir/");
  ASSERT_GE(store.size(), 2u);
  const std::map<std::string, std::string> own = ValuesOf(store[0]["query"].asString());
  EXPECT_EQ(own.at("ctg"), "UPDATE");
  EXPECT_EQ(own.at("game"), "QXNP");
  EXPECT_EQ(own.at("t"), "QXNP");
  // A pushed promotion puts its own game and category into the link, adds its campaign as
  // ctg_source with the ampersand encoded, and leaves out the key t that the game's own update
  // link carries.
  const std::map<std::string, std::string> pushed = ValuesOf(store[1]["query"].asString());
  EXPECT_EQ(pushed.at("ctg"), "PUSH_R");
  EXPECT_EQ(pushed.at("game"), "QXZZ");
  EXPECT_EQ(pushed.at("ctg_source"), "camp%261");
  EXPECT_EQ(pushed.count("t"), 0u);

  // Before InitAds: no banner, not in free cash.
  promo::ShowAds(0, 0, 1);
  EXPECT_FALSE(Ads().IsSlotBusy(AdViewController::kBanner));
  EXPECT_FALSE(promo::IsInShowFreeCash());
  m_server.SetScript(R"({"/redir/appleads.php": [{"body": "FREE:"}]})");
  // Emptied here, so that the sessions counted below were started by the two InitAds calls.
  m_networks.ClearCalls();
  promo::InitAds();
  promo::InitAds();
  // InitAds was called twice but must set up once: one interstitial session here and one
  // initializing request below.
  size_t setups = 0;
  for (const std::string& call : m_networks.GetCalls()) {
    if (call.rfind("StartInterstitialSession", 0) == 0) ++setups;
  }
  EXPECT_EQ(setups, 1u);
  ASSERT_TRUE(RunFramesUntilIdle());
  EXPECT_EQ(RequestsTo("/redir/iadsdkinitializing.php").size(), 1u);

  // Once the ads are set up, a rotation lays the pop-up front out again in the status bar's
  // orientation (status bar 2, upside down: the page's code 1).
  kovo::platform::SetDocumentsPath((m_server.Folder() + "/documents/").c_str());
  int gameView = 0;
  PopUpsLib::PlatformInit(&gameView);
  ASSERT_TRUE(PopUpsLib::PopUps::Init(""));
  // Kept to show that the rotation changes something. Were the orientation already the expected
  // one, the comparison after DidRotate would prove nothing.
  const int before = PopUpsLib::PopUpsManager::getPopUpsViewCoreInstance()->GetOrientation();
  promo::SetStatusBarOrientation(2);
  promo::DidRotate();
  EXPECT_NE(before, PopUpsLib::ViewOrientation(1));
  EXPECT_EQ(PopUpsLib::PopUpsManager::getPopUpsViewCoreInstance()->GetOrientation(), PopUpsLib::ViewOrientation(1));
  // Taken down in the reverse order of the set-up: the pop-ups first, then the platform part, then
  // the documents path.
  PopUpsLib::PopUps::Release();
  PopUpsLib::PlatformRelease();
  kovo::platform::SetDocumentsPath(nullptr);
  promo::SetStatusBarOrientation(1);
  promo::ShowAds(0, 0, 1);
  EXPECT_TRUE(Ads().IsSlotBusy(AdViewController::kBanner));
  // The request itself attaches the controller's view, while the list is still being fetched, and
  // HideAds detaches it again.
  EXPECT_TRUE(Ads().view().attached);
  ASSERT_TRUE(RunFramesUntilIdle());
  promo::HideAds();
  EXPECT_FALSE(Ads().view().attached);

  // Launch and resume in order, with a recording reporter.
  static std::vector<std::string> reports;
  reports.clear();
  // Each report is kept as the version, the game code and a flag, which is 0 for the launch and 1
  // for the resume. The second PromoOnLaunch must not add a line.
  promo::SetLaunchReporter([](int, const char* version, const char* code, int resume) {
    reports.push_back(std::string(version) + " " + code + " " + std::to_string(resume));
    return true;
  });
  static std::vector<bool> network;
  network.clear();
  promo::SetNetworkAvailableHook([](bool available) { network.push_back(available); });
  m_host->SetNetworkReachable(false);
  promo::PromoOnLaunch();
  promo::PromoOnLaunch();  // once per process
  EXPECT_EQ(network, std::vector<bool>{false});
  EXPECT_EQ(promo::InGameBrowser::sharedInGameBrowser().gameVersion, "1.0.2a");
  // Counted before the resume, so that the one request more is the button check the resume starts.
  const size_t buttonChecks = RequestsTo("/redir/appleads.php").size();
  promo::PromoOnResume();
  EXPECT_EQ(reports, (std::vector<std::string>{"1.0.2a QXNP 0", "1.0.2a QXNP 1"}));
  // With ads ready, a resume asks for the button state again.
  ASSERT_TRUE(RunFramesUntilIdle());
  EXPECT_EQ(RequestsTo("/redir/appleads.php").size(), buttonChecks + 1);
  promo::SetNetworkAvailableHook(nullptr);
  ASSERT_TRUE(RunFramesUntilIdle());
  promo::SetLaunchReporter(nullptr);

  // Reward checks by name.
  EXPECT_TRUE(promo::CheckFreeCashReward("adcolony"));
  EXPECT_FALSE(promo::CheckFreeCashReward("nobody"));
  ASSERT_TRUE(RunFramesUntilIdle());
  // The action of a pop-up reaches the game through the same handler as a goto: link of an ad
  // page.
  promo::OnPopupAction("shop");
  EXPECT_EQ(m_online.calls.back(), "command shop");
}

// Runs a banner list, an interstitial list and a free-cash list with networks that cannot show
// anything, to check that each one comes to its end and does not leave the controller busy.
TEST_F(AdsTest, LinuxNetworksAndViewsEndEveryList) {
  // The platform's packages and web views: every create, load or show fails.
  kovo::host::LinuxAdNetworks platform;
  kovo::host::SetAdNetworks(&platform);
  promo::SetWebViewFactory(nullptr);
  Ads().ResetForTests();
  Ads().SetDeviceScreenSize(320, 480);
  // Set again after the reset, because the last state heard is checked below.
  Ads().setInterstitialChangeStateCallback([](int state) { g_states.push_back(state); });
  m_server.SetScript(R"({"/redir/appleads.php": [{"body": "VEXMOOR|TAPJOY|APPLE"}]})");
  Ads().showBanner(0, "QXNP", 0, 0, 1, 1);
  ASSERT_TRUE(RunFramesUntilIdle());
  // Idle means just that no connection is pending. The extra frames let failures that are handled
  // in a later frame move the list on to its end.
  for (int frame = 0; frame < 4; ++frame) promo::UpdatePromoFrame();
  EXPECT_FALSE(Ads().bannerIsVisible());
  EXPECT_TRUE(Logged("iAd: Did fail to receive ad!"));
  m_server.SetScript(R"({"/redir/appleads.php": [{"body": "INTERSTITIALS:YUME|CHARTBOOST|TAPJOY|VEXMOOR"}]})");
  ASSERT_TRUE(Ads().showInterstitialOnView(0, "QXNP", nullptr));
  ASSERT_TRUE(RunFramesUntilIdle());
  for (int frame = 0; frame < 4; ++frame) promo::UpdatePromoFrame();
  EXPECT_EQ(Ads().interstitialState(), 0);
  // The interstitial list ran out, so the state is back at 0 and the host hears 2, nothing shown.
  EXPECT_EQ(g_states.back(), 2);
  EXPECT_FALSE(VexmoorInterstitial::sharedVexmoorInterstitial().isInInterstitial());
  m_server.SetScript(R"({"/redir/appleads.php": [{"body": "FREE:ADCOLONY|ZK_VIDEOSWALL"}]})");
  ASSERT_TRUE(Ads().showFreeCash(0, "QXNP", 1));
  ASSERT_TRUE(RunFramesUntilIdle());
  for (int frame = 0; frame < 4; ++frame) promo::UpdatePromoFrame();
  EXPECT_FALSE(Ads().isInShowFreeCash());
  ASSERT_FALSE(Alerts().empty());
  EXPECT_EQ(Alerts().back().message, "No free gold available at the moment. Please try again later.");
  Ads().ResetForTests();
  // The networks used so far are a local of this test. The fixture's own take their place before
  // that local is destroyed, since TearDown still resets the controller.
  kovo::host::SetAdNetworks(&m_networks);
  Ads().ResetForTests();
}

}  // namespace
