/*
 * Exercises Twitter sign-in, the start-up token check, the data requests and posting by running
 * real frames and comparing what is left behind. A case seeds the host's keychain and sets the
 * service's mode, then Start brings the network up. Queue then puts a request at the head, its
 * parameters are written, and RunHead pumps frames until it ends. Results are read from the
 * request, the keychain, the service's log and the page's static records. That state outlives a
 * single request, so looping cases clean up before the next one starts. The last test needs no
 * host and checks the sign-in view's geometry alone.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "libs/zksociallib_development/client_sns_interface.h"
#include "libs/zksociallib_development/sns_types.h"
#include "libs/zksociallib_development/tests/sns_test_support.h"
#include "libs/zksociallib_development/tests/social_service.h"
#include "libs/zksociallib_development/twitter_client.h"
#include "libs/zksociallib_development/twitter_wrapper.h"
#include "libs/zksociallib_development/zkwt_manager.h"

namespace sociallib {
namespace {

using testing::SocialService;

// Pages are made by the factory and handed to the client, so a test never holds one. The records
// are static for that reason, and SetUp must clear them or one test would see another's.
struct RecordingPage : SNSSignInPage {
  static inline std::vector<std::string> opened;
  static inline int closed = 0;
  static inline int cleared = 0;
  std::string RedirectFor(const std::string& redirect) override { return redirect; }
  // Reports success but loads nothing and drops the catcher, so no redirect ever arrives by
  // itself. Tests play the browser by calling shouldStartLoadWithRequest on the view.
  bool Open(const std::string& url, const std::string&, Catcher) override {
    opened.push_back(url);
    return true;
  }
  void Close() override { ++closed; }
  void ClearSession(const std::vector<std::string>&) override { ++cleared; }
};
std::unique_ptr<SNSSignInPage> MakePage() { return std::make_unique<RecordingPage>(); }

// Has neither user_id nor oauth_verifier, unlike the text a full sign-in stores, so a comparison
// shows whether the old token was kept or a new one written.
constexpr char kStoredText[] = "oauth_token=at&oauth_token_secret=as&screen_name=player";

// The Twitter network through the interface's queue, the wrapper, the client, the engine and the
// runner the game uses, against the loopback service.
class TwitterClientTest : public testing::SnsHostFixture {
 protected:
  // The base goes first because it creates the host and resets the layer; the settings below are
  // then in place before any test creates the interface.
  void SetUp() override {
    SnsHostFixture::SetUp();
    ASSERT_TRUE(SocialService::Get().IsRunning());
    zkwebtools::UrlConnection::CreationSettings settings;
    // The service is reached over https with a certificate from the test PKI, so the connection
    // has to be given that PKI's CA.
    settings.caBundlePath = SocialService::Get().CaBundle();
    ZKWTManager::SetConnectionSettings(settings);
    GetTwitterSettings().apiHost = SocialService::Get().Host();
    SocialService::Get().SetMode("ok");
    TwitteriOSZKSocialLib::SetSignInPageFactory(MakePage);
    RecordingPage::opened.clear();
    RecordingPage::closed = 0;
    RecordingPage::cleared = 0;
  }
  // The layer is torn down while the test's factory, connection settings and host are still in
  // place, and only then do they go back to defaults. The base resets it once more, which finds
  // the singleton already null.
  void TearDown() override {
    ResetLayer();
    TwitteriOSZKSocialLib::SetSignInPageFactory(nullptr);
    ZKWTManager::SetConnectionSettings(zkwebtools::UrlConnection::CreationSettings());
    GetTwitterSettings() = TwitterSettings();
    SnsHostFixture::TearDown();
  }

  // A missing entry leaves the text untouched, so "nothing stored" reads as an empty string.
  std::string Stored() {
    std::string text;
    m_host->GetKeychain().Get("kovo.twitter", kTwitterOAuthDataKey, "", &text);
    return text;
  }

  // Configures Twitter, runs INIT and the start-up check to its end.
  void Start(const std::string& stored, const std::string& mode) {
    // The token and the mode must be set before INIT, since the start-up check uses both. An empty
    // text adds no entry at all, rather than an empty one.
    if (!stored.empty()) m_host->GetKeychain().Add("kovo.twitter", kTwitterOAuthDataKey, "", stored);
    SocialService::Get().SetMode(mode);
    WriteConfig(testing::SnsConfigText(
        {{"iPhone", {{"Twitter", {{"consumerKey", "ck"}, {"consumerSecret", "cs"}}}}}}));
    m_sns = ClientSNSInterface::getInstance();
    m_sns->initSNS(CLIENT_SNS_TWITTER);
    // INIT ends as done whatever the check later finds; a refused token does not fail it.
    ASSERT_EQ(RunHead(), SNSRequestState::kStatusDone);
    m_sns->popFinishedRequest();
    // The network counts as initialised only once the check has finished, which takes further
    // frames after INIT is popped. The limit is 5000 rounds of about 1 ms, so a stuck check fails
    // the assertion below instead of hanging.
    for (int i = 0; i < 5000 && !m_sns->isSnsInitialized(CLIENT_SNS_TWITTER); ++i) {
      m_sns->processRequests();
      usleep(1000);
    }
    ASSERT_TRUE(m_sns->isSnsInitialized(CLIENT_SNS_TWITTER));
    // The given mode covers the start-up check only; what the test queues next meets a service
    // that answers normally.
    SocialService::Get().SetMode("ok");
  }

  // Nothing starts until the next processRequests, so the caller can still write parameters into
  // the returned request. Being at the front, it is the one RunHead reports on.
  SNSRequestState* Queue(SNSRequestHandler handler, int32_t type) {
    auto* request =
        new SNSRequestState(CLIENT_SNS_TWITTER, handler, type, SNSRequestState::kResultNone, SNSRequestState::kStatusQueued);
    m_sns->pushRequestToFront(request);
    return request;
  }

  // Runs frames until the head request ends or `until` holds; bounded.
  int32_t RunHead(const std::function<bool()>& until = nullptr) {
    // The end of the request is tested before `until`, so a request that fails early returns its
    // final status and not kStatusRunning. Running out of rounds gives -1, which matches no status
    // a test expects.
    for (int i = 0; i < 5000; ++i) {
      if (m_sns->processRequests() == 1) return m_sns->getCurrentActiveRequestState()->m_status;
      if (until && until()) return SNSRequestState::kStatusRunning;
      usleep(1000);
    }
    return -1;
  }
  // Ask for it afresh at each use: the view goes away when an attempt ends, so a saved pointer
  // could dangle.
  TwitterSignInView* View() { return TwitteriOSZKSocialLib::shared()->signInView(); }
  // Needs both the view and an opened URL. An address left over from an earlier attempt would
  // satisfy the second half too soon, so looping tests clear `opened`.
  bool WaitForView() {
    return RunHead([this] { return View() != nullptr && !RecordingPage::opened.empty(); }) ==
           SNSRequestState::kStatusRunning;
  }

  ClientSNSInterface* m_sns = nullptr;
};

// A 401 is a verdict on the token, so it is deleted; a dropped connection says nothing about it,
// so it stays although the player is not signed in. In no case may the check open a page.
TEST_F(TwitterClientTest, StartUpCheckKeepsOrRemovesTheStoredSignIn) {
  struct Case {
    const char* name;
    std::string stored;
    std::string mode;
    bool signedIn;
    std::string storedAfter;
  };
  for (const Case& c : {Case{"valid token", kStoredText, "ok", true, kStoredText},
                        Case{"401 removes it", kStoredText, "401", false, ""},
                        Case{"dropped connection keeps it", kStoredText, "drop", false, kStoredText},
                        Case{"nothing stored", "", "ok", false, ""}}) {
    SCOPED_TRACE(c.name);
    Start(c.stored, c.mode);
    EXPECT_EQ(m_sns->getWrapper(CLIENT_SNS_TWITTER)->isLoggedIn(), c.signedIn);
    EXPECT_EQ(Stored(), c.storedAfter);
    EXPECT_TRUE(RecordingPage::opened.empty());
    // Resetting the layer makes the next case run a new INIT. The keychain belongs to the host,
    // which survives the reset, so its entry is deleted by hand.
    ResetLayer();
    m_host->GetKeychain().Delete("kovo.twitter", kTwitterOAuthDataKey, "");
  }
}

TEST_F(TwitterClientTest, SignInEndsAsTheViewAndTheServiceSay) {
  struct Case {
    const char* name;
    std::string stored;
    bool reachable;
    std::string callback;  // empty: no view expected; "cancel": the Cancel button; "body": a cancel form
    // 2 is kStatusDone and 4 is kStatusFailed.
    int32_t status;
    std::string text;
    bool signedIn;
  };
  const std::string cb = "zksociallibiOSTwitter://success";
  const std::vector<Case> cases = {
      {"signed in already", kStoredText, true, "", 2, "", true},
      {"offline", "", false, "", 4, "Twitter iOS SNS Error: No internet connection detected!", false},
      {"verifier", "", true, cb + "?oauth_token=rt&oauth_verifier=v1&x=2", 2, "", true},
      {"no verifier", "", true, cb + "?oauth_token=rt&denied=rt", 4, "Twitter iOS SNS Error: Authentication failed!",
       false},
      {"forged token", "", true, cb + "?oauth_token=zz&oauth_verifier=v1", 4,
       "Twitter iOS SNS Error: Authentication failed!", false},
      {"exchange refused", "", true, cb + "?oauth_token=rt&oauth_verifier=bad", 4,
       "Twitter iOS SNS Error: Authentication failed!", false},
      {"cancel form", "", true, "body", 4, "Twitter iOS SNS Error: Authentication failed!", false},
      {"cancel button", "", true, "cancel", 4, "Twitter iOS SNS Error: Authentication canceled!", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start(c.stored, "ok");
    m_host->SetNetworkReachable(c.reachable);
    SNSRequestState* login = Queue(&SNSWrapperBase::login, SNS_REQUEST_TYPE_LOGIN);
    // Cases without a callback must end before any page: one already has a valid token, the other
    // has no network.
    if (!c.callback.empty()) {
      ASSERT_TRUE(WaitForView());
      // The address carries the request token rt. A callback has to bring the same one back, which
      // is why the case with oauth_token=zz fails even though its verifier is good.
      EXPECT_EQ(RecordingPage::opened.back(),
                "https://" + SocialService::Get().Host() + "/oauth/authorize?oauth_token=rt");
      // A page in other letter case is loaded like any page.
      EXPECT_TRUE(View()->shouldStartLoadWithRequest("ZKsociallibiOSTwitter://success?oauth_verifier=v1", ""));
      EXPECT_TRUE(View()->shouldStartLoadWithRequest("https://x/login", "user=a"));
      if (c.callback == "cancel") {
        View()->cancel();
      } else if (c.callback == "body") {
        // False means the view keeps the navigation for itself. The cancel field in the form body
        // ends the attempt as a failed authentication, while the Cancel button gives the
        // "canceled" text.
        EXPECT_FALSE(View()->shouldStartLoadWithRequest("https://x/login", "a=1&cancel=Cancel"));
      } else {
        EXPECT_FALSE(View()->shouldStartLoadWithRequest(c.callback, ""));
      }
    }
    EXPECT_EQ(RunHead(), c.status);
    EXPECT_EQ(login->m_text, c.text);
    EXPECT_EQ(m_sns->getWrapper(CLIENT_SNS_TWITTER)->isLoggedIn(), c.signedIn);
    if (c.signedIn && c.stored.empty()) {
      // The stored text ends with the callback's verifier, but the callback's unrelated x=2 is not
      // carried over.
      EXPECT_EQ(Stored(), "oauth_token=at&oauth_token_secret=as&user_id=77&screen_name=player&oauth_verifier=v1");
    }
    if (!c.signedIn) {
      EXPECT_EQ(Stored(), "");
    }
    m_host->SetNetworkReachable(true);
    ResetLayer();
    m_host->GetKeychain().Delete("kovo.twitter", kTwitterOAuthDataKey, "");
    // Without this, WaitForView in the next case could be satisfied by this case's address.
    RecordingPage::opened.clear();
  }
}

// The callback comes back once more, and a page fails, while the verifier is traded: one exchange,
// one ending.
TEST_F(TwitterClientTest, ASecondCallbackDuringTheTokenExchangeStartsNoSecondExchange) {
  // Counts the token exchanges in the service's log. The service is shared by the whole process,
  // so the log may hold earlier tests' exchanges and only a difference between two counts is
  // meaningful.
  const auto exchanges = [] {
    const Json::Value log = SocialService::Get().Log().GetValue();
    int count = 0;
    for (const Json::Value& entry : log) count += entry["path"].asString() == "/oauth/access_token" ? 1 : 0;
    return count;
  };
  Start("", "ok");
  const int before = exchanges();
  SNSRequestState* login = Queue(&SNSWrapperBase::login, SNS_REQUEST_TYPE_LOGIN);
  ASSERT_TRUE(WaitForView());
  const std::string callback = "zksociallibiOSTwitter://success?oauth_token=rt&oauth_verifier=v1";
  // Starts the exchange. No frame runs until RunHead below, so its answer cannot arrive yet and
  // the next two navigations fall within the exchange.
  EXPECT_FALSE(View()->shouldStartLoadWithRequest(callback, ""));
  ASSERT_NE(View(), nullptr);
  EXPECT_FALSE(View()->shouldStartLoadWithRequest(callback, ""));
  ASSERT_NE(View(), nullptr) << "the second callback ended the attempt";
  // On its own this form would fail the sign-in, as the "cancel form" case shows; during the
  // exchange it is swallowed without ending anything.
  EXPECT_FALSE(View()->shouldStartLoadWithRequest("https://x/login", "a=1&cancel=Cancel"));
  ASSERT_NE(View(), nullptr) << "the failed page ended the attempt";
  EXPECT_EQ(RunHead(), SNSRequestState::kStatusDone);
  EXPECT_EQ(login->m_text, "");
  EXPECT_TRUE(m_sns->getWrapper(CLIENT_SNS_TWITTER)->isLoggedIn());
  EXPECT_EQ(exchanges() - before, 1);
}

// The keychain starts empty and the token lies only in the user defaults. Start-up has to sign in
// with it, copy it unchanged and remove the old entry.
TEST_F(TwitterClientTest, ATokenLeftInTheDefaultsMovesIntoTheStore) {
  m_host->GetUserDefaults().Set(kTwitterOAuthDataKey, kStoredText);
  Start("", "ok");
  EXPECT_TRUE(m_sns->getWrapper(CLIENT_SNS_TWITTER)->isLoggedIn());
  EXPECT_EQ(Stored(), kStoredText);
  EXPECT_EQ(m_host->GetUserDefaults().Get(kTwitterOAuthDataKey), "");
}

TEST_F(TwitterClientTest, SignInWithoutConsumerKeysFails) {
  // The network is listed but has no keys, so INIT still succeeds and the failure shows only at
  // login. Start is not used because it writes both keys.
  WriteConfig(testing::SnsConfigText({{"iPhone", {{"Twitter", {}}}}}));
  m_sns = ClientSNSInterface::getInstance();
  m_sns->initSNS(CLIENT_SNS_TWITTER);
  ASSERT_EQ(RunHead(), SNSRequestState::kStatusDone);
  m_sns->popFinishedRequest();
  for (int i = 0; i < 100 && !m_sns->isSnsInitialized(CLIENT_SNS_TWITTER); ++i) m_sns->processRequests();
  SNSRequestState* login = Queue(&SNSWrapperBase::login, SNS_REQUEST_TYPE_LOGIN);
  EXPECT_EQ(RunHead(), SNSRequestState::kStatusFailed);
  EXPECT_EQ(login->m_text, "Twitter iOS SNS Error: Authorization or request token failed!");
  EXPECT_TRUE(RecordingPage::opened.empty());
}

// The token passes at start-up and is refused only at login. Login then does not fail: it deletes
// the token, clears the page's session and goes on to a fresh sign-in.
TEST_F(TwitterClientTest, StaleTokenAtSignInOpensTheViewAgain) {
  Start(kStoredText, "ok");
  SocialService::Get().SetMode("401");
  Queue(&SNSWrapperBase::login, SNS_REQUEST_TYPE_LOGIN);
  ASSERT_TRUE(WaitForView());
  EXPECT_EQ(Stored(), "");
  EXPECT_GE(RecordingPage::cleared, 1);
  // Ends the login, so no request is left running when the fixture is torn down.
  View()->cancel();
  EXPECT_EQ(RunHead(), SNSRequestState::kStatusFailed);
}

// Time moves only when a test changes this value, so a timeout can be reached without waiting for
// it.
uint64_t g_nowMs = 1000;
uint64_t FakeClock() { return g_nowMs; }

TEST_F(TwitterClientTest, ACheckTheRunnerGivesUpOnFailsTheSignInAndKeepsTheToken) {
  Start(kStoredText, "ok");
  // Drops the runner that Start used, so the login's check goes through one created after the
  // clock is replaced and holding no times from the real clock.
  delete CSingleton<ZKWTManager>::m_instance;
  CSingleton<ZKWTManager>::m_instance = nullptr;
  ZKWTManager::SetClock(&FakeClock);
  SocialService::Get().SetMode("hold");
  SNSRequestState* login = Queue(&SNSWrapperBase::login, SNS_REQUEST_TYPE_LOGIN);
  for (int i = 0; i < 20; ++i) m_sns->processRequests();  // sent; the service holds the answer
  EXPECT_EQ(login->m_status, SNSRequestState::kStatusRunning);
  // One millisecond past the limit is enough for the runner to give up on the held check.
  g_nowMs += static_cast<uint64_t>(GetTwitterSettings().restTimeoutMs) + 1;
  EXPECT_EQ(RunHead(), SNSRequestState::kStatusFailed);
  EXPECT_EQ(login->m_text, "Twitter iOS SNS Error: No internet connection detected!");
  // No answer came, so nothing speaks against the token and it stays, unlike after a 401.
  EXPECT_EQ(Stored(), kStoredText);
  SocialService::Get().Release();
  SocialService::Get().SetMode("ok");
  // The layer goes before the clock is put back, so the next test begins with neither this login
  // nor the fake time.
  ResetLayer();
  ZKWTManager::SetClock(nullptr);
}

TEST_F(TwitterClientTest, AnswersFillTheRequests) {
  Start(kStoredText, "ok");
  struct Case {
    const char* name;
    SNSRequestHandler handler;
    int32_t type;
    std::vector<std::string> ids;
    // As the case names say, 2 asks for all friends, 0 for those playing and 1 for those not
    // playing. Only 2 is answered here; the others end with an error text.
    int32_t filter;
    int32_t status;
    std::string text;
  };
  // 100 ids is the largest list accepted, so 100 and 101 test both sides of the limit.
  std::vector<std::string> hundred;
  for (int i = 1; i <= 100; ++i) hundred.push_back(std::to_string(i));
  std::vector<std::string> hundredOne = hundred;
  hundredOne.push_back("101");
  const std::vector<Case> cases = {
      {"uid", &SNSWrapperBase::getUid, SNS_REQUEST_TYPE_UID, {}, 0, 2, "77"},
      {"name", &SNSWrapperBase::getName, SNS_REQUEST_TYPE_NAME, {}, 0, 2, "User 77"},
      {"friends all", &SNSWrapperBase::getFriends, SNS_REQUEST_TYPE_FRIENDS, {}, 2, 2, ""},
      {"friends playing", &SNSWrapperBase::getFriends, SNS_REQUEST_TYPE_FRIENDS, {}, 0, 4, ""},
      {"friends not playing", &SNSWrapperBase::getFriends, SNS_REQUEST_TYPE_FRIENDS, {}, 1, 4, ""},
      {"user names 100", &SNSWrapperBase::getUserNames, SNS_REQUEST_TYPE_USER_NAMES, hundred, 0, 2, ""},
      {"user names 101", &SNSWrapperBase::getUserNames, SNS_REQUEST_TYPE_USER_NAMES, hundredOne, 0, 4,
       "TwitterSNSWrapper ERROR: All user data requests on Twitter are capped to 100, so even for getUserNames you "
       "will have to handle this."},
      {"user data", &SNSWrapperBase::getUserData, SNS_REQUEST_TYPE_USER_DATA, {"5", "5", "6"}, 0, 2, ""},
      {"app id", &SNSWrapperBase::getAppid, SNS_REQUEST_TYPE_APP_ID, {}, 0, 4, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SNSRequestState* request = Queue(c.handler, c.type);
    if (c.type == SNS_REQUEST_TYPE_FRIENDS) {
      // The stream begins with the parameter count, so it must match the writes that follow:
      // filter and list for friends, a single list for the rest.
      request->beginWriteParams(2);
      request->writeIntParam(c.filter);
      request->writeStringArrayParam({});
    } else {
      request->beginWriteParams(1);
      request->writeStringArrayParam(c.ids);
    }
    EXPECT_EQ(RunHead(), c.status);
    if (!c.text.empty()) {
      EXPECT_EQ(request->m_text, c.text);
    }
    if (c.type == SNS_REQUEST_TYPE_FRIENDS && c.status == 2) {
      EXPECT_EQ(request->m_resultStrings, (std::vector<std::string>{"10", "20", "30"}));
    }
    if (c.type == SNS_REQUEST_TYPE_FRIENDS && c.status == 4) {
      // rfind from position 0 can match only at the start, making this a prefix test.
      EXPECT_EQ(request->m_text.rfind("ERROR: You didn't mark SNS ", 0), 0u) << request->m_text;
    }
    if (c.type == SNS_REQUEST_TYPE_USER_NAMES && c.status == 2) {
      EXPECT_EQ(request->m_resultNames.size(), 100u);
    }
    if (c.type == SNS_REQUEST_TYPE_USER_DATA) {
      // Results are keyed by id, so asking for 5, 5 and 6 leaves two entries.
      ASSERT_EQ(request->m_resultUserData.size(), 2u);
      EXPECT_EQ(request->m_resultUserData.at("5").getField("name"), "User 5");
      EXPECT_FALSE(request->m_resultUserData.at("5").m_hasImageData);
    }
    m_sns->popFinishedRequest();
  }
}

TEST_F(TwitterClientTest, PostsCarryTheLinkAndEmptyListsFail) {
  Start(kStoredText, "ok");
  struct Case {
    std::string message, link;
    int32_t status;
    std::string sent;
  };
  // With a link, the sent text is the message, a tag and the link; without one it is the bare
  // message. An empty message fails even when there is a link.
  for (const Case& c : {Case{"Hello", "L", 2, "Hello #Vexmoor. App Store: L"}, Case{"Hello", "", 2, "Hello"},
                        Case{"", "L", 4, ""}}) {
    SCOPED_TRACE(c.message + "|" + c.link);
    SNSRequestState* post = Queue(&SNSWrapperBase::postMessageToWall, SNS_REQUEST_TYPE_POST_TO_WALL);
    post->beginWriteParams(5);
    // The order is fixed: message first, link second, then three texts that do not show up in the
    // sent status.
    for (const std::string& text : {c.message, c.link, std::string("t"), std::string("p"), std::string("d")}) {
      post->writeStringParam(text);
    }
    EXPECT_EQ(RunHead(), c.status);
    if (c.status == 2) {
      const Json::Value log = SocialService::Get().Log().GetValue();
      // The post is the newest log entry, and form values are lists, hence the [0].
      EXPECT_EQ(log[log.size() - 1]["form"]["status"][0].asString(), c.sent);
    } else {
      EXPECT_EQ(post->m_text, "Twitter iOS SNS Error: No message for publish message!");
    }
    m_sns->popFinishedRequest();
  }
  for (int32_t type : {SNS_REQUEST_TYPE_NAME, SNS_REQUEST_TYPE_UID, SNS_REQUEST_TYPE_AVATAR}) {
    SCOPED_TRACE(type);
    // The handler is getName for all three types, because the type alone is what varies in this
    // check of userInfoReceived.
    SNSRequestState* request = Queue(&SNSWrapperBase::getName, type);
    m_sns->processRequests();  // starts it
    const std::vector<std::map<std::string, std::string>> none;
    // Delivers an empty result by hand, ahead of the answer to the fetch that was just started.
    TwitteriOSZKSocialLib::shared()->userInfoReceived(&none);
    EXPECT_EQ(request->m_status, SNSRequestState::kStatusFailed);
    EXPECT_EQ(request->m_text, "Twitter iOS SNS Error: userInfoReceived contained no data!");
    // The real answer is still on its way. Marking the request discarded and running frames until
    // the runner is idle keeps that answer from landing in the next type's request.
    request->m_discarded = true;
    for (int i = 0; i < 2000 && ZKWTManager::getInstance()->m_busy; ++i) {
      m_sns->processRequests();
      usleep(1000);
    }
    m_sns->processRequests();
  }
  SNSRequestState* logout = Queue(&SNSWrapperBase::logout, SNS_REQUEST_TYPE_LOGOUT);
  EXPECT_EQ(RunHead(), SNSRequestState::kStatusDone);
  EXPECT_EQ(logout->m_status, 2);
  // Logging out also deletes the stored token, so a later start-up would find nothing to check.
  EXPECT_EQ(Stored(), "");
  EXPECT_FALSE(m_sns->getWrapper(CLIENT_SNS_TWITTER)->isLoggedIn());
}

}  // namespace
}  // namespace sociallib

namespace sociallib {
namespace {

// The size passed in is the portrait one each time, and orientations 3 and 4 swap it to 480 by
// 320. The web view fills what the bar leaves: 320 - 32 = 288 in landscape, 480 - 44 = 436 in
// portrait.
TEST(TwitterSignInLayout, FramesFollowTheOrientation) {
  struct Case {
    int orientation;
    SignInRect view, web, bar;
  };
  for (const Case& c : {Case{3, {0, 0, 480, 320}, {0, 32, 480, 288}, {0, 0, 480, 32}},
                        Case{4, {0, 0, 480, 320}, {0, 32, 480, 288}, {0, 0, 480, 32}},
                        Case{1, {0, 0, 320, 480}, {0, 44, 320, 436}, {0, 0, 320, 44}}}) {
    SCOPED_TRACE(c.orientation);
    const TwitterSignInLayout layout = LayOutTwitterSignIn(320, 480, c.orientation);
    EXPECT_TRUE(layout.view == c.view);
    EXPECT_TRUE(layout.webView == c.web);
    EXPECT_TRUE(layout.navigationBar == c.bar);
    EXPECT_EQ(layout.spinnerX, 240);
    EXPECT_EQ(layout.spinnerY, 160);
  }
}

}  // namespace
}  // namespace sociallib
