// The cross-promotion page, the in-game browser and the redirector with the scriptable web view
// against the test server, an injected clock for the page timers and the recorder as opener; and
// the platform's view, which fails each page at once.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "libs/ostrum/source/device_identifiers.h"
#include "promo/bridge.h"
#include "promo/bridge_ads.h"
#include "promo/game_online_link.h"
#include "promo/freemium_xpn.h"
#include "promo/in_game_browser.h"
#include "promo/page_texts.h"
#include "promo/promo_frame.h"
#include "promo/redirector.h"
#include "promo/scripted_web_view.h"
#include "promo/tests/promo_server.h"
#include "host/host_log.h"
#include "host/scripted_host.h"
#include "host/system_info.h"
#include "host/system_url.h"

namespace {

using kovo::host::WebNavigationType;
using promo::testing::PromoServer;

// What the two callbacks reported, in order. TearDown leaves the callbacks installed on the shared
// page and browser, so they must write to something that outlives the test object; SetUp empties
// both lists.
std::vector<int> g_states;
std::vector<int> g_unread;

class FixedDevice : public ostrum::DeviceIdentifierSource {
 public:
  std::vector<uint8_t> HardwareAddress() override { return {0x02, 0, 0, 0, 0, 0x01}; }
  std::string SystemVersion() override { return "6.1"; }
};

class PagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_server.IsRunning());
    promo::PromoSettings settings = m_server.Settings();
    // Addresses that begin with one of these leave the page for the system browser. They are
    // example hosts, so the tests can tell an opened store link from an ordinary page load.
    settings.storePrefixes = {"http://store.example/", "https://store.example/"};
    promo::SetPromoSettings(settings);
    ostrum::SetDeviceIdentifierSource(&m_device);
    kovo::platform::SetDeviceModel("iPhone5,2");
    // The browser writes its news index and its POST form below this folder. It lies inside the
    // server's own folder, so the tests can build the expected file names from m_server.Folder().
    mkdir((m_server.Folder() + "/caches").c_str(), 0700);
    kovo::platform::SetCachesPath((m_server.Folder() + "/caches/").c_str());
    kovo::host::HostSettings hostSettings;
    hostSettings.withGraphics = false;
    m_host = std::make_unique<kovo::host::ScriptedHost>(hostSettings);
    // The bridge receives a plain pointer while m_host keeps ownership, so TearDown takes it out
    // before the host is destroyed.
    promo::SetBridgeHost(m_host.get());
    // The clock reads a member through this, so it must be removed in TearDown. Page timeouts then
    // depend on m_now alone and not on how fast the machine is.
    promo::SetPromoClock([this] { return m_now; });
    promo::SetWebViewFactory([this] {
      auto view = std::make_unique<promo::ScriptedWebView>();
      // The view is handed over to whoever asked for it, and m_view is only a borrowed pointer to
      // the newest one. The tests use it while a page is open, not after closing it.
      m_view = view.get();
      return view;
    });
    // The recorder stands for the system browser.
    m_opened = m_server.Folder() + "/opened.txt";
    const std::string recorder = m_server.Folder() + "/recorder.sh";
    // The script appends its first argument as one line to m_opened. The temporary stream is
    // closed with this statement, so the script is complete before something tries to run it.
    std::ofstream(recorder) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << m_opened << "'\n";
    chmod(recorder.c_str(), 0700);
    setenv(kovo::host::kUrlOpenerVariable, recorder.c_str(), 1);
    g_states.clear();
    g_unread.clear();
    promo::FreemiumXPN::sharedFreemiumXPN().setFreemiumXPNStateCallback([](int state) { g_states.push_back(state); });
    promo::InGameBrowser::sharedInGameBrowser().setUnreadNewsChangedCallback([](int n) { g_unread.push_back(n); });
  }
  // The order matters: the page and browser are closed while the server, settings and clock still
  // stand, because closing can itself send requests, such as the rewards check or the news report.
  // Those are run to their end before the hooks and settings are taken away.
  void TearDown() override {
    promo::FreemiumXPN::sharedFreemiumXPN().quitXPNFreemium();
    promo::InGameBrowser::sharedInGameBrowser().quitIGB();
    RunFramesUntilIdle();
    unsetenv(kovo::host::kUrlOpenerVariable);
    promo::SetWebViewFactory(nullptr);
    promo::SetPromoClock(nullptr);
    promo::SetBridgeHost(nullptr);
    kovo::platform::SetCachesPath(nullptr);
    kovo::platform::SetDeviceModel(nullptr);
    ostrum::SetDeviceIdentifierSource(nullptr);
    promo::SetPromoSettings({});
  }

  // The condition does work as well as asking: each pass updates the page timers first and then
  // looks for pending requests, so a request started by the update is still waited for.
  static bool RunFramesUntilIdle() {
    return promo::testing::RunFramesUntil([] {
      promo::UpdatePromoFrame();
      return promo::PromoConnection::GetPendingCount() == 0;
    });
  }

  // Reads the recorder's file afresh on each call. The file does not exist until something has
  // been opened, and then the list is simply empty.
  std::vector<std::string> Opened() const {
    std::vector<std::string> lines;
    std::ifstream in(m_opened);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
  }

  // In a record, query_text is the query string as it was sent, while query is the readable text
  // behind the encrypted data value, whether that value came in the address or in a POST body.
  std::vector<Json::Value> RequestsTo(const std::string& path) const {
    std::vector<Json::Value> found;
    for (const Json::Value& request : m_server.Requests()) {
      if (request["path"].asString() == path) found.push_back(request);
    }
    return found;
  }

  PromoServer m_server;
  FixedDevice m_device;
  std::unique_ptr<kovo::host::ScriptedHost> m_host;
  promo::ScriptedWebView* m_view = nullptr;
  // Milliseconds, to match the timeout constants added to it. It stands still unless a test moves
  // it.
  int64_t m_now = 0;
  std::string m_opened;
};

TEST_F(PagesTest, CrossPromotionPageOpensOnceAndFollowsItsLinks) {
  m_server.SetScript(R"({"/redir/freemium/ifreemium.php": [{"body": "<html>promo</html>"}],
                         "/next": [{"body": "next"}]})");
  promo::FreemiumXPN& page = promo::FreemiumXPN::sharedFreemiumXPN();
  // The second call finds the page already open and must do nothing: one state change and, further
  // down, one request.
  page.showOnView(4, "1.0.2a");
  page.showOnView(4, "1.0.2a");
  EXPECT_EQ(g_states, std::vector<int>{1});
  ASSERT_TRUE(RunFramesUntilIdle());
  EXPECT_EQ(m_view->GetPage(), "<html>promo</html>");
  std::vector<Json::Value> loads = RequestsTo("/redir/freemium/ifreemium.php");
  ASSERT_EQ(loads.size(), 1u);
  // The 32 characters are 18 for "from=QXNP&country=", 2 for the country and 12 for
  // "&lg=SP&udid=". The country comes from the machine, so it is read and not written out.
  EXPECT_EQ(loads[0]["query"].asString().substr(0, 32), "from=QXNP&country=" + promo::ReadPromoDevice().country + "&lg=SP&udid=");
  EXPECT_NE(loads[0]["query_text"].asString().find("&enc=2&xpn_rev=1.0.0"), std::string::npos);

  // A click loads the same URL afresh.
  EXPECT_FALSE(m_view->RaiseNavigation(m_server.Base() + "/next", WebNavigationType::LinkClicked));
  // The view was told not to follow the click, and the page loaded the address itself: the first
  // load is the page, the second the link.
  ASSERT_EQ(m_view->GetLoads().size(), 2u);
  EXPECT_EQ(m_view->GetLoads()[1].url, m_server.Base() + "/next");
  ASSERT_TRUE(RunFramesUntilIdle());

  // None of the three is loaded in the page. The store address goes out by its prefix, play: is
  // cut off before its https address is opened, and a play: link to another app's scheme opens
  // nothing, hence two entries for three links.
  EXPECT_FALSE(m_view->RaiseNavigation("http://store.example/app/1", WebNavigationType::Other));
  EXPECT_FALSE(m_view->RaiseNavigation("play:https://other.example/game", WebNavigationType::Other));
  EXPECT_FALSE(m_view->RaiseNavigation("play:othergame://start", WebNavigationType::Other));
  EXPECT_EQ(Opened(), (std::vector<std::string>{"http://store.example/app/1", "https://other.example/game"}));

  // Closing is reported as state 0 after the 1 of opening.
  m_view->RaiseNavigation("exit:", WebNavigationType::Other);
  EXPECT_FALSE(page.isInFreemiumXPN());
  EXPECT_EQ(g_states, (std::vector<int>{1, 0}));
  ASSERT_TRUE(RunFramesUntilIdle());
  EXPECT_EQ(RequestsTo("/redir/rewards.php").size(), 1u) << "closing checks the maker's own offers";
}

// The game's return to the foreground reloads the page, and its status-bar turns lay the page out,
// whether or not ads are set up.
TEST_F(PagesTest, CrossPromotionPageReloadsOnForegroundAndFollowsRotations) {
  m_server.SetScript(R"({"/redir/freemium/ifreemium.php": [{"body": "one"}, {"body": "two"}]})");
  // Clears any ads set up by an earlier test, since the page must react to the foreground and to
  // turns without them.
  promo::ResetAdsForTests();
  promo::SetStatusBarOrientation(1);
  promo::FreemiumXPN& page = promo::FreemiumXPN::sharedFreemiumXPN();
  page.showOnView(0, "1.0.2a");
  ASSERT_TRUE(RunFramesUntilIdle());
  ASSERT_EQ(m_view->GetLoads().size(), 1u);
  // Copied now, because the turn below changes the layout of this same view.
  const float width = m_view->GetLayout().width;
  const float height = m_view->GetLayout().height;

  promo::PromoOnWillEnterForeground();
  ASSERT_TRUE(RunFramesUntilIdle());
  ASSERT_EQ(m_view->GetLoads().size(), 2u);
  // The reload repeats the address unchanged; the second scripted answer proves that a new request
  // went out and the old page was not just kept.
  EXPECT_EQ(m_view->GetLoads()[1].url, m_view->GetLoads()[0].url);
  EXPECT_EQ(m_view->GetPage(), "two");

  // Setting the orientation has no part in the layout until DidRotate is called. Orientation 3 is
  // a quarter turn, so the container turns by pi/2 and the view's width and height trade places.
  promo::SetStatusBarOrientation(3);
  promo::DidRotate();
  EXPECT_FLOAT_EQ(page.GetContainerRotation(), 3.14159265f / 2);
  EXPECT_EQ(m_view->GetLayout().width, height);
  EXPECT_EQ(m_view->GetLayout().height, width);
  // Turns back to zero rotation, and also leaves the shared orientation at 1 for the tests that
  // follow, as TearDown does not reset it.
  promo::SetStatusBarOrientation(1);
  promo::DidRotate();
  EXPECT_FLOAT_EQ(page.GetContainerRotation(), 0);
}

TEST_F(PagesTest, CrossPromotionPageTimesOutWithTheLanguagesMessage) {
  m_server.SetScript(R"({"/redir/freemium/ifreemium.php": [{"body": "slow", "delay": 1}]})");
  promo::FreemiumXPN& page = promo::FreemiumXPN::sharedFreemiumXPN();
  page.showOnView(15, "1.0.2a");
  // One update with the clock unmoved must leave the page open. The clock then advances by exactly
  // the timeout, which already counts as run out.
  promo::UpdatePromoFrame();
  EXPECT_TRUE(page.isInFreemiumXPN());
  m_now += promo::FreemiumXPN::kPageTimeoutMs;
  promo::UpdatePromoFrame();
  EXPECT_FALSE(page.isInFreemiumXPN());
  int id = 0;
  kovo::host::AlertRequest alert;
  // The page is closed and the alert is waiting in the host's queue, with no title and with the
  // text for language 15. The slow answer arrives later, during TearDown, when the page is gone.
  ASSERT_TRUE(m_host->TakeQueuedAlert(&id, &alert));
  EXPECT_EQ(alert.title, "");
  EXPECT_EQ(alert.message, "無可用網路連接，請確定您的設備已聯網。");
  EXPECT_EQ(alert.buttons, std::vector<std::string>{"OK"});
}

TEST_F(PagesTest, RedirectOpensTheFinalUrlAndARedirectorRequestReplacesTheFirst) {
  m_server.SetScript(R"({"/redir/": [{"body": "https://final.example/a"}],
                         "/first": [{"body": "https://first.example/", "delay": 0.3}],
                         "/second": [{"body": "https://second.example/"}],
                         "/bad1": [{"body": "file:///etc/passwd"}], "/bad2": [{"body": "javascript:x"}],
                         "/trim": [{"body": " http://x \n"}]})");
  promo::FreemiumXPN::sharedFreemiumXPN().openRedirectLinkWithType(2, 0, "1.0.2a", "NOCTGSOURCE");
  ASSERT_TRUE(RunFramesUntilIdle());
  std::vector<Json::Value> redirects = RequestsTo("/redir/");
  ASSERT_EQ(redirects.size(), 1u);
  // The "&idfa=" directly after PUSH is part of the check: with type 3 the text would read PUSH_R
  // there.
  EXPECT_NE(redirects[0]["query"].asString().find("&ctg=PUSH&idfa="), std::string::npos);
  // The last 11 characters are "&enc=2" and "&pp=1", which follow the encrypted data in readable
  // form.
  EXPECT_EQ(redirects[0]["query_text"].asString().substr(redirects[0]["query_text"].asString().size() - 11), "&enc=2&pp=1");

  promo::OpenURLRedirector& redirector = promo::OpenURLRedirector::sharedOpenURLRedirector();
  // The first answer is held back for 0.3 seconds, so the second request starts while the first is
  // still waiting. The first address must never be opened, even though its server would have
  // answered.
  redirector.openURLRedirector(m_server.Base() + "/first");
  redirector.openURLRedirector(m_server.Base() + "/second");
  ASSERT_TRUE(RunFramesUntilIdle());
  // Each request is finished before the next starts, otherwise it would be replaced and prove
  // nothing. The file: and javascript: answers are refused, and the last is opened without the
  // blanks and line end around it.
  for (const char* path : {"/bad1", "/bad2", "/trim"}) {
    redirector.openURLRedirector(m_server.Base() + path);
    ASSERT_TRUE(RunFramesUntilIdle());
  }
  // A well-formed https address of 10 + 10240 = 10250 characters. It is refused for its length, so
  // it is missing from the list below.
  std::string big = std::string("https://x/") + std::string(10 * 1024, 'a');
  m_server.SetScript("{\"/big\": [{\"body\": \"" + big + "\"}]}");
  redirector.openURLRedirector(m_server.Base() + "/big");
  ASSERT_TRUE(RunFramesUntilIdle());
  EXPECT_EQ(Opened(), (std::vector<std::string>{"https://final.example/a", "https://second.example/", "http://x"}));
}

TEST_F(PagesTest, BrowserCategoriesAndTheirBodies) {
  m_server.SetScript(R"({"/redir/ingamebrowser.php": [{"body": "care"}], "/redir/ingamenews.php": [{"body": "news"}]})");
  promo::InGameBrowser& browser = promo::InGameBrowser::sharedInGameBrowser();
  browser.accounts = {"anon", "", "", ""};
  // Ban type 0 is a real value and not "no ban": it selects ctg=BANNED and adds extra_14=0. The
  // plain call after it must go back to ctg=SUPPORT without that key, so the ban does not stick to
  // the shared browser.
  browser.showCustomerCareWithBANType(0);
  ASSERT_TRUE(RunFramesUntilIdle());
  browser.quitIGB();
  browser.showCustomerCare();
  ASSERT_TRUE(RunFramesUntilIdle());
  browser.quitIGB();
  ASSERT_TRUE(RunFramesUntilIdle());
  std::vector<Json::Value> pages = RequestsTo("/redir/ingamebrowser.php");
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0]["method"].asString(), "POST");
  // The category travels readable in the address, while the account and device values go encrypted
  // in the body.
  EXPECT_EQ(pages[0]["query_text"].asString(), "ctg=BANNED");
  EXPECT_EQ(pages[1]["query_text"].asString(), "ctg=SUPPORT");
  const std::string banned = pages[0]["query"].asString();
  // "&extra_14=0" is 11 characters long and has to be the very end of the query.
  EXPECT_EQ(banned.substr(banned.size() - 11), "&extra_14=0");
  EXPECT_NE(banned.find("&anonymous=anon&fbid=FACEBOOK_ID&"), std::string::npos);
  EXPECT_EQ(pages[1]["query"].asString().find("extra_14"), std::string::npos);
  EXPECT_EQ(pages[0]["body"].asString().substr(0, 5), "data=");
}

// The game's account names as the browser pages send them.
class AccountsLink : public promo::GameOnlineLink {
 public:
  void FreeCashRewardCredit(int, const char*) override {}
  void SetGameLanguage(int) override {}
  void HandleGameCommand(const char*) override {}
  promo::BrowserAccounts GetBrowserAccounts() override { return accounts; }
  promo::BrowserAccounts accounts;
};

// The bridge's pages carry the player's account names the game knows; a name it does not know
// leaves the one the browser had.
TEST_F(PagesTest, TheBridgePagesCarryTheGamesAccountNames) {
  m_server.SetScript(R"({"/redir/ingamebrowser.php": [{"body": "care"}, {"body": "care"}]})");
  AccountsLink link;
  // The link is a local object, so it is taken out again below, before the function ends.
  promo::SetGameOnlineLink(&link);
  promo::InGameBrowser& browser = promo::InGameBrowser::sharedInGameBrowser();
  browser.accounts = {};
  link.accounts = {"anon-7", "fb55", "", "gc9"};
  promo::ShowCustomerCareScreen();
  ASSERT_TRUE(RunFramesUntilIdle());
  // The browser must be closed first, so that the second call opens a new page with the new names.
  browser.quitIGB();
  // Three names are now unknown. The second query still carries fb55 and gc9 from the first round,
  // and just the anonymous name changes to anon-8. The third was never known, so its template word
  // stays in both.
  link.accounts = {"anon-8", "", "", ""};
  promo::ShowCustomerCareScreen();
  ASSERT_TRUE(RunFramesUntilIdle());
  browser.quitIGB();
  ASSERT_TRUE(RunFramesUntilIdle());
  promo::SetGameOnlineLink(nullptr);
  std::vector<Json::Value> pages = RequestsTo("/redir/ingamebrowser.php");
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_NE(pages[0]["query"].asString().find("&anonymous=anon-7&fbid=fb55&qliveusername=QLIVE_USERNAME&gcid=gc9"),
            std::string::npos)
      << pages[0]["query"].asString();
  EXPECT_NE(pages[1]["query"].asString().find("&anonymous=anon-8&fbid=fb55&qliveusername=QLIVE_USERNAME&gcid=gc9"),
            std::string::npos)
      << pages[1]["query"].asString();
  // The shared browser keeps its names between tests, so they are emptied for the next one.
  browser.accounts = {};
}

TEST_F(PagesTest, NewsCountAndTheReadReport) {
  // The count, the news page and the read report share one path, so the answers are handed out in
  // the order the requests arrive. The first three go to checkNews, displayNews and saveNews; an
  // added or dropped request shifts the answers after it.
  m_server.SetScript(R"({"/redir/ingamenews.php": [{"body": "{\"success\": true, \"unread\": 3}"},
                                                   {"body": "page"},
                                                   {"body": "{\"success\": true, \"current-id\": 42}", "delay": 0.3},
                                                   {"body": "{\"success\": true, \"unread\": -4}"},
                                                   {"body": "{\"success\": false, \"message\": \"no\"}"},
                                                   {"status": 500, "body": "oops"},
                                                   {"body": "{\"success\": true, \"current-id\": 43}"}]})");
  promo::InGameBrowser& browser = promo::InGameBrowser::sharedInGameBrowser();
  browser.refreshUnreadNewsNumber();
  ASSERT_TRUE(RunFramesUntilIdle());
  EXPECT_EQ(browser.GetUnreadNewsNumber(), 3);
  browser.category = "news";
  browser.show();
  ASSERT_TRUE(RunFramesUntilIdle());
  browser.quitIGB();  // "news" in lower case still reports
  browser.category = "NEWS";
  // The answer to the first report is delayed by 0.3 seconds, so this second page opens and closes
  // while that report is still running.
  browser.openCustomLink(m_server.Base() + "/redir/ingamenews.php");
  browser.quitIGB();  // the report still runs: only logged
  ASSERT_TRUE(RunFramesUntilIdle());
  // The index 42 comes from the answer to the report, and it is kept in a file of its own for each
  // country and language.
  EXPECT_EQ(browser.getLastNewsIndex(), 42);
  EXPECT_EQ(browser.LastNewsIndexFile(), m_server.Folder() + "/caches/lastnewsindex/LNI_" +
                                             promo::ReadPromoDevice().country + "_EN.txt");
  // 3 is from the count and 0 from what followed; the second close adds no further entry.
  EXPECT_EQ(g_unread, (std::vector<int>{3, 0}));
  browser.refreshUnreadNewsNumber();  // a negative count is refused
  ASSERT_TRUE(RunFramesUntilIdle());
  browser.refreshUnreadNewsNumber();  // success false
  ASSERT_TRUE(RunFramesUntilIdle());
  // Neither refused answer may touch the number, so it stays at the 0 reached before them.
  EXPECT_EQ(browser.GetUnreadNewsNumber(), 0);
  // A failed report clears its request, so the next one runs.
  browser.refreshUnreadNewsNumberInternal();
  ASSERT_TRUE(RunFramesUntilIdle());
  EXPECT_FALSE(browser.IsNewsReportRunning());
  browser.refreshUnreadNewsNumberInternal();
  ASSERT_TRUE(RunFramesUntilIdle());
  EXPECT_EQ(browser.getLastNewsIndex(), 43);
  std::vector<Json::Value> news = RequestsTo("/redir/ingamenews.php");
  ASSERT_GE(news.size(), 3u);
  EXPECT_EQ(news[0]["query_text"].asString(), "action=checkNews&last-id=0");
  EXPECT_EQ(news[1]["query_text"].asString(), "action=displayNews");
  // The report still sends last-id=0, since 42 becomes known only through its answer.
  EXPECT_EQ(news[2]["query_text"].asString(), "action=saveNews&last-id=0");
}

// The news count asks the promotion server with the link key: without either named (an offline
// game's settings) no request goes out and the default log shows nothing of it.
TEST_F(PagesTest, NoNewsIsAskedOfAServerOrKeyNotNamed) {
  struct Case {
    const char* why;
    bool server;
    bool key;
  } cases[] = {{"neither named", false, false}, {"no server", false, true}, {"no link key", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    promo::PromoSettings settings = m_server.Settings();
    if (!c.server) settings.serverBase.clear();
    if (!c.key) settings.linkKey.clear();
    promo::SetPromoSettings(settings);
    // The server keeps its requests from case to case, so each case compares with the number at
    // its own start.
    const size_t before = m_server.Requests().size();
    std::vector<std::string> lines;
    kovo::host::LogHook old = kovo::host::SetLogHook([&lines](const char* line) { lines.push_back(line); });
    promo::InGameBrowser::sharedInGameBrowser().refreshUnreadNewsNumber();
    // Asked before any frame runs, so a request that was started and then quickly finished could
    // not slip through.
    EXPECT_EQ(promo::PromoConnection::GetPendingCount(), 0u);
    ASSERT_TRUE(RunFramesUntilIdle());
    kovo::host::SetLogHook(old);
    EXPECT_EQ(m_server.Requests().size(), before);
    EXPECT_EQ(lines, std::vector<std::string>{});
  }
}

// The browser's bars: the toolbar shows the loading indicator in place of reload while a page
// loads, and the bars and the container follow the status-bar orientation.
TEST_F(PagesTest, BrowserBarsAndToolbarFollowTheLoadAndTheOrientation) {
  using Item = promo::InGameBrowser::ToolbarItem;
  m_server.SetScript(R"({"/redir/ingamebrowser.php": [{"body": "care"}]})");
  promo::InGameBrowser& browser = promo::InGameBrowser::sharedInGameBrowser();
  EXPECT_TRUE(browser.GetToolbarItems().empty()) << "no toolbar while closed";
  const promo::PromoDevice device = promo::ReadPromoDevice();
  const float screenWidth = static_cast<float>(device.screenWidth);
  const float screenHeight = static_cast<float>(device.screenHeight);
  ASSERT_GT(screenHeight, screenWidth) << "a portrait screen, so that turning shows";
  // Turned before opening, so the browser has to read the orientation when it is shown and not
  // just on a change.
  promo::SetStatusBarOrientation(3);
  browser.showCustomerCare();
  // No frame has run yet, so the page is still loading. The last place then changes from kLoading
  // to kReload, and the four items before it belong to moving back and forward.
  EXPECT_EQ(browser.GetToolbarItems(),
            (std::vector<Item>{Item::kBack, Item::kFixedSpace, Item::kForward, Item::kFlexibleSpace, Item::kLoading}));
  ASSERT_TRUE(RunFramesUntilIdle());
  EXPECT_EQ(browser.GetToolbarItems().back(), Item::kReload);
  EXPECT_FALSE(browser.IsBackEnabled());
  EXPECT_FALSE(browser.IsForwardEnabled());

  struct Layout {
    int orientation;
    float width;  // of the turned screen
    float height;
    float sine;   // of the container's rotation
    float cosine;
  };
  // The container is turned as a whole: its bounds take the size of the turned screen, while its
  // centre stays in the middle of the upright one. On a 320 by 568 screen, orientation 3 gives
  // bounds of 568 by 320, a toolbar at y = 320 - 44 = 276, and the centre (160, 284).
  const Layout layouts[] = {{3, screenHeight, screenWidth, 1, 0},
                            {4, screenHeight, screenWidth, -1, 0},
                            {1, screenWidth, screenHeight, 0, 1},
                            {2, screenWidth, screenHeight, 0, -1}};
  for (const Layout& layout : layouts) {
    SCOPED_TRACE("orientation " + std::to_string(layout.orientation));
    promo::SetStatusBarOrientation(layout.orientation);
    browser.orientationChanged();
    const kovo::host::PlainView& bar = browser.GetNavigationBar();
    const kovo::host::PlainView& toolbar = browser.GetToolbar();
    const kovo::host::PlainView& container = browser.GetContainer();
    EXPECT_EQ(std::vector<float>({bar.x, bar.y, bar.width, bar.height}),
              std::vector<float>({0, 0, layout.width, 32}));
    EXPECT_EQ(std::vector<float>({toolbar.x, toolbar.y, toolbar.width, toolbar.height}),
              std::vector<float>({0, layout.height - 44, layout.width, 44}));
    EXPECT_EQ(container.boundsWidth, layout.width);
    EXPECT_EQ(container.boundsHeight, layout.height);
    EXPECT_EQ(container.centreX, screenWidth / 2);
    EXPECT_EQ(container.centreY, screenHeight / 2);
    // In the transform, b holds the sine and a the cosine. Together they tell a left turn from a
    // right one and upright from upside down. A tolerance is used because the sine of pi is not
    // exactly 0 in floating point.
    EXPECT_NEAR(container.transform.b, layout.sine, 1e-6);
    EXPECT_NEAR(container.transform.a, layout.cosine, 1e-6);
    EXPECT_TRUE(toolbar.attached);
  }
  browser.quitIGB();
  EXPECT_TRUE(browser.GetToolbarItems().empty());
  EXPECT_FALSE(browser.GetToolbar().attached);
  // The orientation is shared by all tests and is not reset in TearDown.
  promo::SetStatusBarOrientation(1);
  ASSERT_TRUE(RunFramesUntilIdle());
}

TEST_F(PagesTest, BrowserExitClosesAndAnswersNo) {
  m_server.SetScript(R"({"/redir/ingamebrowser.php": [{"body": "care"}]})");
  promo::InGameBrowser& browser = promo::InGameBrowser::sharedInGameBrowser();
  browser.showCustomerCare();
  ASSERT_TRUE(RunFramesUntilIdle());
  // The answer false keeps the view from trying to load "exit:" as an address.
  EXPECT_FALSE(m_view->RaiseNavigation("exit:", WebNavigationType::Other));
  EXPECT_FALSE(browser.isInIGBrowser());
}

TEST_F(PagesTest, NoConnectionTextsByLanguage) {
  EXPECT_STREQ(promo::GetNoConnectionText(4).button, "Acep.");
  // A language number outside the table falls back to "OK" instead of failing.
  EXPECT_STREQ(promo::GetNoConnectionText(99).button, "OK");
  EXPECT_STREQ(promo::GetCloseButtonTitle(2), "Schließen");
}

// The platform's view draws no page over the game: the cross-promotion page and plain links go
// to the system browser, a POST page goes there as a local form that posts itself, and the page
// closes at once, with no wait and no no-connection alert; a form that cannot be written closes
// the browser as well.
TEST_F(PagesTest, PagesThePlatformCannotShowGoToTheSystemBrowserAndCloseAtOnce) {
  // Takes out the factory set in SetUp, so the pages get the platform's view; m_view is never
  // filled in this test.
  promo::SetWebViewFactory(nullptr);
  m_server.SetScript(R"({"/redir/freemium/ifreemium.php": [{"body": "never"}]})");
  promo::FreemiumXPN& page = promo::FreemiumXPN::sharedFreemiumXPN();
  page.showOnView(0, "1.0.2a");
  // No frame has run since showOnView, so the page was opened and closed within that one call.
  // Listeners still get both states, 1 and then 0.
  EXPECT_FALSE(page.isInFreemiumXPN());
  EXPECT_EQ(g_states, (std::vector<int>{1, 0}));
  std::vector<std::string> opened = Opened();
  ASSERT_EQ(opened.size(), 1u);
  // rfind with position 0 checks that the address starts with this text. What follows is the
  // encrypted data, which is not compared.
  EXPECT_EQ(opened[0].rfind(promo::GetPromoSettings().secureServerBase + "/redir/freemium/ifreemium.php?data=", 0), 0u)
      << opened[0];

  promo::InGameBrowser& browser = promo::InGameBrowser::sharedInGameBrowser();
  browser.openCustomLink("https://forum.example/thread?id=1");
  EXPECT_FALSE(browser.isInIGBrowser());
  browser.showCustomerCareWithBANType(0);
  EXPECT_FALSE(browser.isInIGBrowser()) << "nothing waits over the game";
  EXPECT_EQ(browser.category, "") << "closed: its category is cleared";
  const std::string form = m_server.Folder() + "/caches/ingamebrowser_post.html";
  opened = Opened();
  // The list grows across the whole test: the promotion page, the forum link, then the form.
  ASSERT_EQ(opened.size(), 3u);
  EXPECT_EQ(opened[1], "https://forum.example/thread?id=1");
  EXPECT_EQ(opened[2], "file://" + form);
  std::ifstream in(form);
  // The extra parentheses around the first iterator are needed: without them the line would
  // declare a function instead of building a string.
  const std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The form splits the request as the in-game POST does: the category stays in the address, and
  // data and enc travel as hidden fields.
  EXPECT_NE(html.find("<form method=\"post\" action=\"" + promo::GetPromoSettings().serverBase +
                      "/redir/ingamebrowser.php?ctg=BANNED\">"),
            std::string::npos)
      << html;
  EXPECT_NE(html.find("onload=\"document.forms[0].submit()\""), std::string::npos);
  EXPECT_NE(html.find("<input type=\"hidden\" name=\"data\" value=\""), std::string::npos);
  EXPECT_NE(html.find("<input type=\"hidden\" name=\"enc\" value=\"2\">"), std::string::npos);

  // A caches "folder" that is a file: no form can be written there.
  kovo::platform::SetCachesPath((m_opened + "/").c_str());
  browser.showNews();
  EXPECT_FALSE(browser.isInIGBrowser()) << "a form that cannot be written closes at once too";
  // Still the three from before, so no address of a missing form was passed to the system browser.
  EXPECT_EQ(Opened().size(), 3u);

  // Moves past the page timeout to show that the closed pages left no timer behind that would
  // still raise the alert.
  m_now += promo::InGameBrowser::kPageTimeoutMs;
  promo::UpdatePromoFrame();
  int id = 0;
  kovo::host::AlertRequest alert;
  EXPECT_FALSE(m_host->TakeQueuedAlert(&id, &alert)) << "no no-connection alert";
  ASSERT_TRUE(RunFramesUntilIdle());
}

}  // namespace
