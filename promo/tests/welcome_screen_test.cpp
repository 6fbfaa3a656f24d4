// Welcome screens against the test server: the validation value of remote pages, the download list
// with If-None-Match and 304, the cache files and their names, the navigation rules and what the
// campaign manager and the game are told.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "libs/ostrum/source/crm_manager.h"
#include "libs/ostrum/source/device_identifiers.h"
#include "libs/ostrum/source/tests/crm_fixture.h"
#include "promo/bridge.h"
#include "promo/bridge_ads.h"
#include "promo/game_online_link.h"
#include "promo/in_game_browser.h"
#include "promo/promo_frame.h"
#include "promo/scripted_web_view.h"
#include "promo/tests/promo_server.h"
#include "promo/welcome_screen.h"
#include "host/scripted_host.h"
#include "host/system_info.h"
#include "host/system_url.h"

namespace {

using kovo::host::WebNavigationType;
using promo::testing::PromoServer;

// The game online layer is filed later: a record of the commands it is handed.
class RecordedOnlineLayer : public promo::GameOnlineLink {
 public:
  void FreeCashRewardCredit(int, const char*) override {}
  void SetGameLanguage(int) override {}
  // Copies the text, so the record does not depend on how long the caller keeps its string.
  void HandleGameCommand(const char* command) override { commands.emplace_back(command); }
  promo::BrowserAccounts GetBrowserAccounts() override { return {}; }
  std::vector<std::string> commands;
};

// The process's campaign manager with a pop-up of its own on screen, as when it has shown a welcome
// screen: the clicks it reports, by kind.
class CampaignsShowingAPage {
 public:
  // The manager is one object for the whole process, so all that is set here must be undone in the
  // destructor. ws7 is listed as ready and the links are in place before ShowPopup asks for it.
  CampaignsShowingAPage() {
    ostrum::CrmManager& manager = *ostrum::CrmManager::GetInstance();
    manager.SetFileAccess(&m_folder);
    m_popups.readyIds = {"ws7"};
    manager.SetLinks(&m_popups, &m_tracking);
    manager.RegisterEventListener(ostrum::CRM_ACTION_LOG_EVENT, &CampaignsShowingAPage::OnLogEvent, this);
    manager.ShowPopup(ostrum::testing::ParseCrmJson(R"({"popup_id":"ws7","pointcut_id":"launch"})"));
  }
  // The listener is removed first, so the closing quit click is not added to clicks. That click is
  // sent while the links still point at live members; only then are the pointers cleared, since
  // the members are destroyed right after this body.
  ~CampaignsShowingAPage() {
    ostrum::CrmManager& manager = *ostrum::CrmManager::GetInstance();
    manager.UnregisterEventListener(&CampaignsShowingAPage::OnLogEvent, this);
    manager.OnPopupClick("quit");
    manager.SetLinks(nullptr, nullptr);
    manager.SetFileAccess(nullptr);
  }
  std::vector<std::string> clicks;

 private:
  // Static because the manager takes a plain function and hands back the pointer given at
  // registration. The object check comes first, as looking up a key in another kind of JSON value
  // is an error. Kinds other than the two known ones become "other", so an unexpected click makes
  // a comparison fail instead of passing unseen.
  static int OnLogEvent(void* self, int, const Json::Value& request) {
    constexpr int kClicked = 51854;
    if (!request.isObject() || request["type"].asInt() != kClicked) return 1;
    const int kind = request["data"]["click_type"].asInt();
    static_cast<CampaignsShowingAPage*>(self)->clicks.push_back(kind == 52455 ? "quit" : kind == 52453 ? "goto" : "other");
    return 1;
  }
  ostrum::testing::CrmFolder m_folder;
  ostrum::testing::RecordingPopups m_popups;
  ostrum::testing::RecordingTracking m_tracking;
};

class WelcomeScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_server.IsRunning());
    promo::PromoSettings settings = m_server.Settings();
    settings.storePrefixes = {"https://store.example/"};
    promo::SetPromoSettings(settings);
    m_caches = m_server.Folder() + "/caches";
    mkdir(m_caches.c_str(), 0700);
    kovo::platform::SetCachesPath((m_caches + "/").c_str());
    // Time stands at m_now, which starts at 0, so no load times out unless a test moves the clock.
    promo::SetPromoClock([this] { return m_now; });
    // The caller owns the view and m_view merely points at the latest one made. A test that may
    // cause another view has to copy the pointer first, and it must not be used once the owner has
    // dropped the view.
    promo::SetWebViewFactory([this] {
      auto view = std::make_unique<promo::ScriptedWebView>();
      m_view = view.get();
      return view;
    });
    promo::SetGameOnlineLink(&m_online);
    // The variable names a script that stands in for the system's URL opener and appends each
    // address to opened.txt, so a test run opens no real browser. The temporary stream closes at
    // the end of its statement, so the script is complete before it is made executable.
    const std::string recorder = m_server.Folder() + "/recorder.sh";
    std::ofstream(recorder) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << m_server.Folder() << "/opened.txt'\n";
    chmod(recorder.c_str(), 0700);
    setenv(kovo::host::kUrlOpenerVariable, recorder.c_str(), 1);
  }
  // The screens are shared by the whole process, so they are closed and their requests drained
  // while the settings, clock and factory still exist. The clock and factory capture this fixture
  // and must be cleared before it is destroyed.
  void TearDown() override {
    promo::WelcomeScreen::sharedWelcomeScreen().quitWelcomeScreen();
    promo::InGameBrowser::sharedInGameBrowser().quitIGB();
    RunFramesUntilIdle();
    unsetenv(kovo::host::kUrlOpenerVariable);
    promo::SetGameOnlineLink(nullptr);
    promo::SetWebViewFactory(nullptr);
    promo::SetPromoClock(nullptr);
    kovo::platform::SetCachesPath(nullptr);
    promo::SetPromoSettings({});
  }

  // Both conditions are needed: a download list counts as unfinished until the screen itself says
  // so, even when no connection is pending. Each round also runs a promotion frame, which gives
  // the screen its turn to act. The result is false after 20000 rounds of 2 ms, about 40 seconds.
  static bool RunFramesUntilIdle() {
    return promo::testing::RunFramesUntil([] {
      promo::UpdatePromoFrame();
      return promo::PromoConnection::GetPendingCount() == 0 && !promo::WelcomeScreen::sharedWelcomeScreen().IsDownloading();
    });
  }
  bool Exists(const std::string& name) const { return access((m_caches + "/" + name).c_str(), F_OK) == 0; }
  // Gives an empty string for a missing file; use Exists to tell that from an empty one.
  std::string Read(const std::string& name) const {
    std::ifstream in(m_caches + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  PromoServer m_server;
  std::string m_caches;
  promo::ScriptedWebView* m_view = nullptr;
  int64_t m_now = 0;
  RecordedOnlineLayer m_online;
  // Constructed before SetUp runs, so the manager already shows its pop-up when a test begins.
  // m_reports is bound to a member of this object and so has to be declared after it.
  CampaignsShowingAPage m_campaigns;
  std::vector<std::string>& m_reports = m_campaigns.clicks;
};

constexpr char kPath[] = "/redir/ads/splashscreen_view.php";

TEST_F(WelcomeScreenTest, RemotePageNeedsTheRightValidationValue) {
  // The second page has the variable with a value that does not match, the third lacks it; both
  // must be refused in the same way.
  struct Case {
    const char* body;
    bool shown;
  } cases[] = {
      {"<script>var CntntVldtnIdntfr = \"%VALIDATION%\";</script>", true},
      {"<script>var CntntVldtnIdntfr = \"0123456789abcdef0123456789abcdef\";</script>", false},
      {"<html>no value</html>", false},
  };
  promo::WelcomeScreen& screen = promo::WelcomeScreen::sharedWelcomeScreen();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    Json::Value script;
    script[kPath][0]["body"] = c.body;
    m_server.SetScript(Json::FastWriter().write(script));
    // Closing the screen at the end of the previous round may have sent commands too, so the
    // record starts empty.
    m_online.commands.clear();
    screen.showOnView(4, "1.0.2a");
    screen.showOnView(4, "1.0.2a");  // ignored while open
    ASSERT_TRUE(RunFramesUntilIdle());
    EXPECT_EQ(screen.isOnScreen(), c.shown);
    EXPECT_EQ(screen.isInWelcomeScreen(), c.shown);
    // A refused page tells the game quitWS, since the screen it asked for is gone; a page that is
    // shown sends nothing.
    EXPECT_EQ(m_online.commands, c.shown ? std::vector<std::string>{} : std::vector<std::string>{"quitWS"});
    screen.quitWelcomeScreen();
  }
  auto requests = m_server.Requests();
  // Three cases give three requests; if the repeated showOnView were not ignored there would be
  // six.
  ASSERT_EQ(requests.size(), 3u);
  const std::string query = requests[0]["query"].asString();
  // Language 4 is sent as SP. The version in the query is 1.0.0 although the calls pass 1.0.2a,
  // and a remote page carries no id, unlike the pages of a download list.
  EXPECT_NE(query.find("&lg=SP&"), std::string::npos);
  EXPECT_NE(query.find("&ver=1.0.0&tk="), std::string::npos);
  EXPECT_NE(query.find("&is_pau=0&idfa="), std::string::npos);
  EXPECT_EQ(query.find("&id="), std::string::npos);
  EXPECT_TRUE(m_reports.empty()) << "a remote page reports nothing to the campaign manager";
}

TEST_F(WelcomeScreenTest, DownloadListWithTagsAnd304) {
  m_server.SetScript(std::string("{\"") + kPath + R"(": [{"body": "page <script>var CntntVldtnIdntfr = \"%VALIDATION%\";</script>", "headers": {"ETag": "\"v1\""}}]})");
  promo::WelcomeScreen& screen = promo::WelcomeScreen::sharedWelcomeScreen();
  screen.downloadWSWithIdArrayString("a,42", 4, "1.0.2a");
  screen.downloadWSWithIdArrayString("other", 4, "1.0.2a");  // ignored while the list runs
  // Ready means cached on disk, so asking for the download is not enough.
  EXPECT_FALSE(screen.isWSReadyForId("a", 4));
  ASSERT_TRUE(RunFramesUntilIdle());
  EXPECT_TRUE(Exists("ws_42_SP.html"));
  // The tag is stored with its quotation marks, just as the header had it, because it goes back
  // unchanged in If-None-Match.
  EXPECT_EQ(Read("ws_42_SP.tag"), "\"v1\"");
  EXPECT_TRUE(screen.isWSReadyForId("a", 4));
  EXPECT_FALSE(screen.isWSReadyForId("other", 4));
  const std::string pageOfA = Read("ws_a_SP.html");

  // The second list sends the tags; "a" is not modified, "42" has a page without the value.
  m_server.SetScript(std::string("{\"") + kPath + R"(": [{"status": 304}, {"body": "no value"}]})");
  // Whichever request gets the 304, both ids must keep their files: one page is unchanged and the
  // other is refused. The checks therefore hold for either order of arrival.
  screen.downloadWSWithIdArrayString("a,42", 4, "1.0.2a");
  ASSERT_TRUE(RunFramesUntilIdle());
  EXPECT_FALSE(screen.IsDownloading());
  EXPECT_EQ(Read("ws_a_SP.html"), pageOfA);
  EXPECT_TRUE(Exists("ws_42_SP.html")) << "a page that fails validation keeps the earlier files";
  auto requests = m_server.Requests();
  // Two lists of two ids; the ignored list with "other" adds none. The first two requests have no
  // tag to send, and the last two send the one stored by the first list.
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0]["if_none_match"].asString(), "");
  EXPECT_EQ(requests[1]["if_none_match"].asString(), "");
  EXPECT_EQ(requests[2]["if_none_match"].asString(), "\"v1\"");
  EXPECT_EQ(requests[3]["if_none_match"].asString(), "\"v1\"");
  // The two requests of a list arrive in any order.
  EXPECT_NE((requests[0]["query"].asString() + "|" + requests[1]["query"].asString() + "|").find("&id=a|"), std::string::npos);

  // Page and tag go together. A tag left behind would be sent with the next request, and a 304
  // would then leave the id without a page.
  screen.deleteWSForId("42");
  EXPECT_FALSE(Exists("ws_42_SP.html"));
  EXPECT_FALSE(Exists("ws_42_SP.tag"));
  EXPECT_TRUE(Exists("ws_a_SP.html"));
}

TEST_F(WelcomeScreenTest, IdsThatCannotNameAFileAreRefused) {
  promo::WelcomeScreen& screen = promo::WelcomeScreen::sharedWelcomeScreen();
  // An id becomes part of a file name, so path separators, spaces, bytes outside ASCII and the
  // empty id are refused. The length limit is 64: 64 letters pass and 65 do not.
  const char* refused[] = {"../x", "", "a/b", "a b", "\xc3\xab"};
  for (const char* id : refused) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(promo::WelcomeScreen::IsValidId(id));
    EXPECT_EQ(screen.getFilePathForWSWithId(id, 0), "");
  }
  EXPECT_FALSE(promo::WelcomeScreen::IsValidId(std::string(65, 'a')));
  EXPECT_TRUE(promo::WelcomeScreen::IsValidId(std::string(64, 'a')));
  // With no valid id in the list, no download starts and the server is never asked.
  screen.downloadWSWithIdArrayString("../x", 0, "1.0.2a");
  EXPECT_FALSE(screen.IsDownloading());
  EXPECT_TRUE(m_server.Requests().empty());
  // The name joins the id and the language code: id 42 in language 4 gives ws_42_SP, with .html
  // for the page and .tag for its tag.
  EXPECT_EQ(screen.getFilePathForWSWithId("42", 4), m_caches + "/ws_42_SP.html");
  EXPECT_EQ(screen.getETagFilePathForWSWithId("42", 4), m_caches + "/ws_42_SP.tag");
}

TEST_F(WelcomeScreenTest, CachedShowDownloadsFirstThenShowsAndReports) {
  m_server.SetScript(std::string("{\"") + kPath + R"(": [{"body": "cached <script>var CntntVldtnIdntfr = \"%VALIDATION%\";</script>"}]})");
  promo::WelcomeScreen& screen = promo::WelcomeScreen::sharedWelcomeScreen();
  // With no cached page this call only starts the download, so the caller has to ask again once
  // the page is ready.
  screen.showLocalOnView(0, "1.0.2a", "7");
  EXPECT_FALSE(screen.isInWelcomeScreen()) << "nothing is shown before the page is cached";
  ASSERT_TRUE(RunFramesUntilIdle());
  ASSERT_TRUE(screen.isWSReadyForId("7", 0));
  screen.showLocalOnView(0, "1.0.2a", "7");
  EXPECT_TRUE(screen.isOnScreen());
  EXPECT_EQ(m_view->GetLoads().back().url, "file://" + m_caches + "/ws_7_EN.html");
  // False keeps the view from following the link. The prefix is cut off and garage goes to the
  // game, then the screen closes itself; both steps are also reported to the campaign manager, in
  // that order.
  EXPECT_FALSE(m_view->RaiseNavigation("goto:garage", WebNavigationType::Other));
  EXPECT_EQ(m_online.commands, (std::vector<std::string>{"garage", "quitWS"}));
  EXPECT_EQ(m_reports, (std::vector<std::string>{"goto", "quit"}));
  EXPECT_FALSE(screen.isInWelcomeScreen());
}

TEST_F(WelcomeScreenTest, StallClosesAndBrowserLinksOpenTheBrowserWithoutAReport) {
  // The delay keeps the first page unanswered while the test moves the clock, so the timeout is
  // reached without waiting for it.
  m_server.SetScript(std::string("{\"") + kPath + R"(": [{"body": "x", "delay": 1}], "/care": [{"body": "care"}]})");
  promo::WelcomeScreen& screen = promo::WelcomeScreen::sharedWelcomeScreen();
  screen.showOnView(0, "1.0.2a");
  promo::UpdatePromoFrame();
  EXPECT_TRUE(screen.isInWelcomeScreen());
  // Reaching the timeout exactly is enough to close the screen, on the next frame.
  m_now += promo::WelcomeScreen::kLoadTimeoutMs;
  promo::UpdatePromoFrame();
  EXPECT_FALSE(screen.isInWelcomeScreen());
  // Lets the late answer arrive now, so it cannot interfere with the second showing.
  ASSERT_TRUE(RunFramesUntilIdle());

  screen.showOnView(0, "1.0.2a");
  // Copied because the browser opened by the link may have the factory make another view, which
  // would overwrite m_view.
  promo::ScriptedWebView* page = m_view;
  EXPECT_FALSE(page->RaiseNavigation("browser:" + m_server.Base() + "/care", WebNavigationType::Other));
  EXPECT_FALSE(screen.isInWelcomeScreen());
  EXPECT_TRUE(promo::InGameBrowser::sharedInGameBrowser().isInIGBrowser());
  ASSERT_TRUE(RunFramesUntilIdle());
  // Covers both parts of the test: neither the stall nor the browser link counts as a click,
  // whereas goto in the cached page does.
  EXPECT_TRUE(m_reports.empty());
  bool careLoaded = false;
  for (const Json::Value& request : m_server.Requests()) careLoaded = careLoaded || request["path"].asString() == "/care";
  EXPECT_TRUE(careLoaded);
}

}  // namespace

namespace {

TEST_F(WelcomeScreenTest, LayoutFollowsTheStatusBar) {
  kovo::host::HostSettings hostSettings;
  // No graphics are needed, as only the screen size and the layout numbers are used.
  hostSettings.withGraphics = false;
  kovo::host::ScriptedHost host(hostSettings);
  promo::SetBridgeHost(&host);
  int width = 0;
  int height = 0;
  host.GetScreenSize(&width, &height);
  m_server.SetScript(std::string("{\"") + kPath + R"(": [{"body": "x", "delay": 0.2}]})");
  // On a 1024x768 screen, orientation 1 puts the 278x438 box at (373, 165). Orientations 3 and 4
  // swap the sides, giving a 438x278 box at (165, 373), turned a quarter either way. Code 7 gets
  // the upright box with a positive quarter turn; as the case before it ends on a negative one,
  // the turn is not a leftover.
  struct Case {
    int orientation;
    float x, y, w, h, rotation;
  } cases[] = {
      {1, (width - 278) / 2.0f, (height - 438) / 2.0f, 278, 438, 0.0f},
      {3, (height - 438) / 2.0f, (width - 278) / 2.0f, 438, 278, 1.5707964f},
      {4, (height - 438) / 2.0f, (width - 278) / 2.0f, 438, 278, -1.5707964f},
      {7, (width - 278) / 2.0f, (height - 438) / 2.0f, 278, 438, 1.5707964f},
  };
  promo::WelcomeScreen& screen = promo::WelcomeScreen::sharedWelcomeScreen();
  // This page holds no validation value, so its answer would close the screen. No frame runs
  // inside the loop below, so the answer is not handled there and m_view stays valid.
  screen.showOnView(0, "1.0.2a");
  // The game's rotations reach the screen through the bridge, also before ads are set up.
  promo::ResetAdsForTests();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.orientation);
    // The new orientation must be set before DidRotate announces the turn, since the layout is
    // checked right after it.
    promo::SetStatusBarOrientation(c.orientation);
    promo::DidRotate();
    const kovo::host::WebViewLayout& layout = m_view->GetLayout();
    EXPECT_FLOAT_EQ(layout.x, c.x);
    EXPECT_FLOAT_EQ(layout.y, c.y);
    EXPECT_FLOAT_EQ(layout.width, c.w);
    EXPECT_FLOAT_EQ(layout.height, c.h);
    EXPECT_NEAR(screen.GetContainerRotation(), c.rotation, 1e-5);
  }
  // The orientation outlives this test, so it is put back to upright. The host is a local object
  // that is gone before TearDown runs, so the screen is closed and the requests drained while it
  // exists, and the bridge lets go of it last.
  promo::SetStatusBarOrientation(1);
  screen.quitWelcomeScreen();
  RunFramesUntilIdle();
  promo::SetBridgeHost(nullptr);
}

}  // namespace
