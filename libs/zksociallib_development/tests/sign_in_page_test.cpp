#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>

#include "libs/zksociallib_development/client_sns_interface.h"
#include "libs/zksociallib_development/host_sign_in_page.h"
#include "libs/zksociallib_development/sns_types.h"
#include "libs/zksociallib_development/tests/sns_test_support.h"
#include "libs/zksociallib_development/tests/social_service.h"
#include "libs/zksociallib_development/twitter_client.h"
#include "libs/zksociallib_development/vk_sign_in.h"
#include "libs/zksociallib_development/vk_zk_social_lib.h"
#include "libs/zksociallib_development/zkwt_manager.h"
#include "host/main_queue.h"
#include "host/sign_in_view.h"

namespace sociallib {
namespace {

using kovo::host::SignInView;
using testing::SocialService;

// A scripted Twitter sign-in succeeds when the view is sent to this address with the token and the
// verifier as its query.
constexpr char kTwitterCallback[] = "zksociallibiOSTwitter://success";
// Belongs with oauthHost in SetUp: the address VK opens names this same page as redirect_uri, so
// the two have to be changed together.
constexpr char kVkRedirect[] = "https://oauth.test/blank.html";

// A plain function because Start and the factory setters take a bare function pointer, which a
// lambda with captures can't provide.
std::unique_ptr<SNSSignInPage> MakeScriptedPage() {
  return std::make_unique<HostSignInPage>(std::make_unique<kovo::host::ScriptedSignInView>());
}
std::unique_ptr<SNSSignInPage> MakeBrowserPage() {
  return std::make_unique<HostSignInPage>(std::make_unique<kovo::host::BrowserSignInView>(20000));
}

// Twitter and VK signing in anew through HostSignInPage over the host's sign-in views, against
// the loopback service, through the interface's queue, the wrappers and the runner of the game.
class SignInPageTest : public testing::SnsHostFixture {
 protected:
  void SetUp() override {
    SnsHostFixture::SetUp();
    // The lines below ask the service for its host and its certificates. If it isn't running, the
    // test body is skipped, but TearDown still runs.
    ASSERT_TRUE(SocialService::Get().IsRunning());
    zkwebtools::UrlConnection::CreationSettings settings;
    settings.caBundlePath = SocialService::Get().CaBundle();
    ZKWTManager::SetConnectionSettings(settings);
    GetTwitterSettings().apiHost = SocialService::Get().Host();
    // Begins from the default values, so that nothing set by an earlier test stays behind, and
    // then changes the two hosts.
    GetVKSettings() = VKSettings();
    GetVKSettings().apiHost = SocialService::Get().Host();
    GetVKSettings().oauthHost = "oauth.test";
    SocialService::Get().SetMode("ok");
  }
  void TearDown() override {
    ResetLayer();
    vk_destroyInstance();
    RemoveGameSignInPages();
    unsetenv("KOVO_URL_OPENER");
    // Runs what is still waiting for the main thread after the layer is gone, so that it doesn't
    // turn up in the next test.
    kovo::host::DrainMainThreadQueue();
    ZKWTManager::SetConnectionSettings(zkwebtools::UrlConnection::CreationSettings());
    GetTwitterSettings() = TwitterSettings();
    GetVKSettings() = VKSettings();
    SnsHostFixture::TearDown();
  }

  // Both networks configured and initialised, their pages made by this factory.
  void Start(std::unique_ptr<SNSSignInPage> (*factory)()) {
    // The factories and the configuration come before getInstance, so that they are there when the
    // wrappers start up. A null factory is allowed and means that there is no page.
    TwitteriOSZKSocialLib::SetSignInPageFactory(factory);
    SetVKSignInPageFactory(factory);
    WriteConfig(testing::SnsConfigText(
        {{"iPhone", {{"Twitter", {{"consumerKey", "ck"}, {"consumerSecret", "cs"}}}, {"VK", {}}}}}));
    m_sns = ClientSNSInterface::getInstance();
    for (const int32_t network : {CLIENT_SNS_TWITTER, CLIENT_SNS_VK}) {
      m_sns->initSNS(network);
      ASSERT_EQ(RunHead(), SNSRequestState::kStatusDone);
      // Popping before the next initSNS keeps a single request in the queue, so that RunHead
      // reports the right one.
      m_sns->popFinishedRequest();
    }
    // Twitter may become ready some time after its init request is done, so frames go on with an
    // empty queue until the flag is set. With 1 ms of sleep a round, this gives up after five
    // seconds or a little more.
    for (int i = 0; i < 5000 && !m_sns->isSnsInitialized(CLIENT_SNS_TWITTER); ++i) {
      m_sns->processRequests();
      usleep(1000);
    }
    ASSERT_TRUE(m_sns->isSnsInitialized(CLIENT_SNS_TWITTER));
    ASSERT_TRUE(m_sns->isSnsInitialized(CLIENT_SNS_VK));
  }

  // Builds the request by hand so that the test holds a pointer to it and can read its error text.
  // The queue has the request from then on, so m_text has to be read before popFinishedRequest or
  // ResetLayer.
  SNSRequestState* Login(int32_t network) {
    auto* request = new SNSRequestState(network, &SNSWrapperBase::login, SNS_REQUEST_TYPE_LOGIN,
                                        SNSRequestState::kResultNone, SNSRequestState::kStatusQueued);
    m_sns->pushRequestToFront(request);
    return request;
  }

  // Runs frames (the queue and the main thread's posts) until the head request ends or `until`
  // holds; bounded by the transfers' and the pages' own time limits.
  int32_t RunHead(const std::function<bool()>& until = nullptr) {
    for (int i = 0; i < 20000; ++i) {
      // Drained first, so that what a page has posted reaches the request before this frame looks
      // at the head.
      kovo::host::DrainMainThreadQueue();
      // Comes before the test of `until`, so a sign-in that has already ended gives its real
      // status.
      if (m_sns->processRequests() == 1) return m_sns->getCurrentActiveRequestState()->m_status;
      // Here kStatusRunning is just a sign that the condition held; it isn't read from the
      // request.
      if (until && until()) return SNSRequestState::kStatusRunning;
      usleep(1000);
    }
    // Reached after at least 20 seconds of sleeping. No test expects -1, so running out of time
    // shows up as a wrong status.
    return -1;
  }

  // The cast is unchecked and the pointer is dereferenced, so this is for tests that called Start
  // with a factory that makes a HostSignInPage.
  static HostSignInPage& TwitterPage() {
    return *static_cast<HostSignInPage*>(TwitteriOSZKSocialLib::shared()->page());
  }
  static HostSignInPage& VkPage() { return *static_cast<HostSignInPage*>(GetVkScreen()->Page()); }
  // Holds for pages from MakeScriptedPage alone; a browser page has a view of another type, and
  // static_cast would not notice.
  static kovo::host::ScriptedSignInView& Scripted(HostSignInPage& page) {
    return static_cast<kovo::host::ScriptedSignInView&>(page.View());
  }

  std::string Stored(const char* service, const char* name) {
    // Starts empty, which is what the failed cases compare with when the keychain has no entry.
    std::string text;
    m_host->GetKeychain().Get(service, name, "", &text);
    return text;
  }
  // The oauth_callback the service's last request-token call carried.
  static std::string LastCallback() {
    std::string callback;
    const Json::Value log = SocialService::Get().Log().GetValue();
    // Later matches overwrite earlier ones, so calls logged by previous cases don't matter.
    for (const Json::Value& entry : log) {
      if (entry["path"].asString() != "/oauth/request_token") continue;
      const std::string auth = entry["headers"]["Authorization"].asString();
      const size_t at = auth.find("oauth_callback=\"");
      // The 16 characters skipped are oauth_callback= and the opening quote; the value runs to the
      // closing quote and stays percent-encoded.
      if (at != std::string::npos) callback = auth.substr(at + 16, auth.find('"', at + 16) - at - 16);
    }
    return callback;
  }
  // The token the last wall.post call carried.
  static std::string LastWallPostToken() {
    std::string token;
    const Json::Value log = SocialService::Get().Log().GetValue();
    for (const Json::Value& entry : log) {
      // The service logs a list of values for each query name, hence the [0]. Without a wall.post
      // call the result is empty.
      if (entry["path"].asString() == "/method/wall.post") token = entry["query"]["access_token"][0].asString();
    }
    return token;
  }
  // The queue has to be empty on entry, because the head is taken to be the request added here.
  // That is why the callers pop the login first.
  void PostToVkWall() {
    m_sns->postMessageToWall(CLIENT_SNS_VK, "Hi", "x", "title", "", "d", "", "");
    SNSRequestState* head = m_sns->getCurrentActiveRequestState();
    ASSERT_NE(head, nullptr);
    // Type and handler are changed together and before the first frame starts the request. The
    // parameters stay as postMessageToWall wrote them, so the handler without a dialog reads the
    // same seven texts.
    head->m_requestType = SNS_REQUEST_TYPE_POST_TO_WALL_WITHOUT_DIALOG;
    head->m_handler = &SNSWrapperBase::postMessageToWallWithoutDialog;
    EXPECT_EQ(RunHead(), SNSRequestState::kStatusDone) << head->m_text;
    m_sns->popFinishedRequest();
  }

  ClientSNSInterface* m_sns = nullptr;
};

TEST_F(SignInPageTest, TwitterSignsInAnewThroughTheScriptedView) {
  struct Case {
    const char* name;
    std::function<void(kovo::host::ScriptedSignInView&)> play;
    int32_t status;
    const char* text;
    bool signedIn;
  };
  const std::string back = std::string(kTwitterCallback) + "?oauth_token=rt&oauth_verifier=v1";
  const Case cases[] = {
      {"verifier",
       [&](kovo::host::ScriptedSignInView& view) {
         // A page that finishes loading and a form sent to another address must both leave the
         // sign-in open. The callback address is the one that stops the view and ends it.
         view.Finish("https://x/authorize");
         EXPECT_EQ(view.Navigate("https://x/login", "POST", "user=a"), SignInView::Decision::kLoad);
         EXPECT_EQ(view.Navigate(back), SignInView::Decision::kStop);
       },
       SNSRequestState::kStatusDone, "", true},
      {"closed by the player", [](kovo::host::ScriptedSignInView& view) { view.CloseByUser(); },
       SNSRequestState::kStatusFailed, "Twitter iOS SNS Error: Authentication canceled!", false},
      {"page failed", [](kovo::host::ScriptedSignInView& view) { view.Fail("no network"); },
       SNSRequestState::kStatusFailed, "Twitter iOS SNS Error: Authentication failed!", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start(MakeScriptedPage);
    SNSRequestState* login = Login(CLIENT_SNS_TWITTER);
    // Stops at the open page and not at the end of the request, since the login can't end before
    // the case has been played. The request token was fetched by then: it is part of the opened
    // address.
    ASSERT_EQ(RunHead([] { return TwitterPage().IsOpen(); }), SNSRequestState::kStatusRunning);
    kovo::host::ScriptedSignInView& view = Scripted(TwitterPage());
    EXPECT_EQ(view.Opened().back(), "https://" + SocialService::Get().Host() + "/oauth/authorize?oauth_token=rt");
    // A scripted page sees the callback address itself.
    EXPECT_EQ(LastCallback(), "zksociallibiOSTwitter%3A%2F%2Fsuccess");
    c.play(view);
    EXPECT_EQ(RunHead(), c.status);
    EXPECT_EQ(login->m_text, c.text);
    EXPECT_EQ(m_sns->getWrapper(CLIENT_SNS_TWITTER)->isLoggedIn(), c.signedIn);
    EXPECT_FALSE(TwitterPage().IsOpen());
    // The page and its view stay in existence after closing, so they can still be asked here and
    // sent a late address below.
    EXPECT_FALSE(view.IsOpen());
    EXPECT_EQ(Stored("kovo.twitter", kTwitterOAuthDataKey),
              c.signedIn ? "oauth_token=at&oauth_token_secret=as&user_id=77&screen_name=player&oauth_verifier=v1"
                         : "");
    // Nothing the closed page might still report reaches the ended sign-in.
    EXPECT_EQ(view.Navigate(back), SignInView::Decision::kStop);
    ResetLayer();
    vk_destroyInstance();
    // Deleted by hand, so that the failing cases, which expect no entry, can't find the token of
    // the first one.
    m_host->GetKeychain().Delete("kovo.twitter", kTwitterOAuthDataKey, "");
  }
}

TEST_F(SignInPageTest, VkSignsInAnewThroughTheScriptedView) {
  struct Case {
    const char* name;
    // The state is read from the opened address and has to go back in the redirect, which is why
    // it is passed in and not fixed in the table.
    std::function<void(kovo::host::ScriptedSignInView&, const std::string& state)> play;
    int32_t status;
    const char* text;
    bool signedIn;
  };
  const Case cases[] = {
      {"token",
       [](kovo::host::ScriptedSignInView& view, const std::string& state) {
         EXPECT_EQ(view.Navigate("https://" + SocialService::Get().Host() + "/login"), SignInView::Decision::kLoad);
         view.Finish("https://x/login");
         // VK returns the token in the part after #, while Twitter's verifier comes in the query.
         EXPECT_EQ(view.Navigate(std::string(kVkRedirect) +
                                 "#access_token=vkT0K3N&expires_in=86400&user_id=77&state=" + state),
                   SignInView::Decision::kStop);
       },
       SNSRequestState::kStatusDone, "", true},
      {"closed by the player", [](kovo::host::ScriptedSignInView& view, const std::string&) { view.CloseByUser(); },
       SNSRequestState::kStatusFailed, "User Canceled!", false},
      {"page failed", [](kovo::host::ScriptedSignInView& view, const std::string&) { view.Fail("no network"); },
       SNSRequestState::kStatusFailed, "no network", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start(MakeScriptedPage);
    SNSRequestState* login = Login(CLIENT_SNS_VK);
    ASSERT_EQ(RunHead([] { return VkPage().IsOpen(); }), SNSRequestState::kStatusRunning);
    kovo::host::ScriptedSignInView& view = Scripted(VkPage());
    const std::string opened = view.Opened().back();
    // rfind with position 0 gives 0 just when the address starts with this text.
    EXPECT_EQ(opened.rfind("https://" + SocialService::Get().Host() + "/oauth/authorize?client_id=", 0), 0u);
    EXPECT_NE(opened.find("&redirect_uri=https%3A%2F%2Foauth.test%2Fblank.html&"), std::string::npos);
    // Skips the seven characters of "&state=" and takes the rest of the address, so this relies on
    // state being the last parameter.
    c.play(view, opened.substr(opened.find("&state=") + 7));
    EXPECT_EQ(RunHead(), c.status);
    // VK passes on the view's own "no network", whereas Twitter puts its fixed text in place of
    // the view's reason.
    EXPECT_EQ(login->m_text, c.text);
    EXPECT_EQ(VKZKSocialLib::getInstance()->m_isLoggedIn, c.signedIn);
    EXPECT_FALSE(VkPage().IsOpen());
    EXPECT_EQ(Stored("kovo.vk", kVKAccessTokenKey), c.signedIn ? "vkT0K3N" : "");
    if (c.signedIn) {
      // Takes the login off the queue, so that the wall post is the head. The post then shows that
      // the token from the redirect is the one sent with later calls.
      m_sns->popFinishedRequest();
      PostToVkWall();
      EXPECT_EQ(LastWallPostToken(), "vkT0K3N");
    }
    ResetLayer();
    vk_destroyInstance();
    // Ends the stored session, so that the next case starts without a token.
    vk_clearSession();
  }
}

// The running game's page: the system browser (a stub that follows redirects as a browser does)
// opens the service's authorisation pages, which send it on to the loopback listener.
TEST_F(SignInPageTest, BothSignInThroughTheBrowserAndTheLoopbackListener) {
  const std::string opener = std::string(KOVO_TEST_SOURCE_DIR) + "/stub_browser.sh";
  // Both variables are set before any page opens, as the stub browser is started from there and
  // needs the test certificates to reach the service.
  setenv("KOVO_URL_OPENER", opener.c_str(), 1);
  setenv("KOVO_TEST_CA", SocialService::Get().CaBundle().c_str(), 1);
  Start(MakeBrowserPage);

  SNSRequestState* twitter = Login(CLIENT_SNS_TWITTER);
  // No condition is passed: nobody plays this page, and the stub browser's redirects end the
  // sign-in while the frames run.
  EXPECT_EQ(RunHead(), SNSRequestState::kStatusDone) << twitter->m_text;
  EXPECT_TRUE(m_sns->getWrapper(CLIENT_SNS_TWITTER)->isLoggedIn());
  EXPECT_EQ(Stored("kovo.twitter", kTwitterOAuthDataKey),
            "oauth_token=at&oauth_token_secret=as&user_id=77&screen_name=player&oauth_verifier=v1");
  // The request token named the listener, reserved before the page opened.
  EXPECT_EQ(LastCallback().rfind("http%3A%2F%2F127.0.0.1%3A", 0), 0u) << LastCallback();
  EXPECT_FALSE(TwitterPage().IsOpen());
  m_sns->popFinishedRequest();

  SNSRequestState* vk = Login(CLIENT_SNS_VK);
  EXPECT_EQ(RunHead(), SNSRequestState::kStatusDone) << vk->m_text;
  EXPECT_TRUE(VKZKSocialLib::getInstance()->m_isLoggedIn);
  EXPECT_EQ(VKZKSocialLib::getInstance()->m_uid, "77");
  EXPECT_EQ(Stored("kovo.vk", kVKAccessTokenKey), "vkT0K3N");
  m_sns->popFinishedRequest();
  PostToVkWall();
  EXPECT_EQ(LastWallPostToken(), "vkT0K3N");
  // Removes both networks' stored tokens, so that the tests after this one start signed out.
  vk_clearSession();
  m_host->GetKeychain().Delete("kovo.twitter", kTwitterOAuthDataKey, "");
}

// Without a page factory there is no page: a new sign-in ends at once as failed.
TEST_F(SignInPageTest, WithoutAPageASignInFailsAtOnce) {
  // Both networks still initialise without a factory; the page is needed only when a login has to
  // ask the player.
  Start(nullptr);
  SNSRequestState* twitter = Login(CLIENT_SNS_TWITTER);
  // The failure arrives through the queue like any other end of a request, with the reason in its
  // text, so the game needs no special path for a missing page.
  EXPECT_EQ(RunHead(), SNSRequestState::kStatusFailed);
  EXPECT_EQ(twitter->m_text, "Twitter iOS SNS Error: Sign-in view is not available!");
  m_sns->popFinishedRequest();
  SNSRequestState* vk = Login(CLIENT_SNS_VK);
  EXPECT_EQ(RunHead(), SNSRequestState::kStatusFailed);
  EXPECT_EQ(vk->m_text, "VK sign-in needs the sign-in view");
}

}  // namespace
}  // namespace sociallib
