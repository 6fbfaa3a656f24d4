/*
 * Drives the Renren wrapper through ClientSNSInterface: sign-in, requests, shares, logout and
 * restart. Start builds the layer and consumes the initialisation request, SignIn plays the
 * sign-in page, and Run pumps the main queue until the head request ends. A test then reads that
 * request and pops it, which makes room for the next one. Service calls go to a loopback service,
 * while the sign-in page, the share screens and the keychain are mostly scripted. These are hooked
 * in through global settings and pointers, so TearDown undoes them in a fixed order.
 */
#include <gtest/gtest.h>
#include <filesystem>
#include <sys/stat.h>
#include <stdlib.h>
#include <time.h>

#include <memory>
#include <string>
#include <vector>

#include "libs/ostrum/source/secure_storage_manager.h"
#include "libs/zksociallib_development/client_sns_interface.h"
#include "libs/zksociallib_development/network_request_steps.h"
#include "libs/zksociallib_development/renren_answers.h"
#include "libs/zksociallib_development/renren_wrapper.h"
#include "libs/zksociallib_development/tests/loopback_service.h"
#include "libs/zksociallib_development/tests/sns_test_support.h"
#include "host/keychain.h"
#include "host/main_queue.h"

namespace sociallib {
namespace {

constexpr char kSecret[] = "renren-test-secret-77aa";
constexpr char kToken[] = "renren-test-token-31cd";

// Share screens that answer inside the show call, with no user and no delay: done(true) stands for
// shared and done(false) for cancelled. Links are kept for later checks, photos are not.
class ScriptedShareScreens : public RenrenShareScreens {
 public:
  void showShareLink(const Link& link, std::function<void(bool)> done) override {
    links.push_back(link);
    done(share);
  }
  void showSharePhoto(const CDynamicMemoryStream&, const std::string&, std::function<void(bool)> done) override {
    done(share);
  }
  bool share = true;
  std::vector<Link> links;
};

// The protected item store as files in a fresh folder, and the modes of the files it wrote.
struct FileItemStore {
  // mkdtemp fills in the pattern and creates the folder. If it fails, folder stays empty, and the
  // destructor then removes nothing.
  FileItemStore() {
    char pattern[] = "/tmp/zksociallib-items-XXXXXX";
    if (mkdtemp(pattern) != nullptr) folder = pattern;
    keychain = std::make_unique<kovo::host::FileKeychain>(folder, "", "");
  }
  ~FileItemStore() {
    if (!folder.empty()) std::filesystem::remove_all(folder);
  }
  // Every file of the store with its permission bits, e.g. "600".
  std::vector<std::string> Modes() const {
    std::vector<std::string> modes;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
      // Folders are walked through but not reported; only the modes of regular files count.
      if (!entry.is_regular_file()) continue;
      struct stat info {};
      if (stat(entry.path().c_str(), &info) != 0) continue;
      // The mask drops the file type and leaves nine permission bits, which the next line splits
      // into three octal digits. For 0600, decimal 384: 384 >> 6 is 6, 384 >> 3 & 7 is 48 & 7 = 0,
      // and 384 & 7 is 0, giving "600".
      const unsigned bits = info.st_mode & 0777;
      modes.push_back(std::to_string(bits >> 6) + std::to_string(bits >> 3 & 7) + std::to_string(bits & 7));
    }
    return modes;
  }
  std::string folder;
  std::unique_ptr<kovo::host::FileKeychain> keychain;
};

// One loopback service serves the whole suite, while the layer, the keychain and the settings are
// set up anew for each test. The service's log therefore grows from test to test, and tests
// compare it with a size taken beforehand.
class RenrenWrapperTest : public testing::SnsHostFixture {
 protected:
  static void SetUpTestSuite() { s_service = new testing::LoopbackService("renren_service.py", {kSecret}); }
  static void TearDownTestSuite() {
    delete s_service;
    s_service = nullptr;
  }

  void SetUp() override {
    SnsHostFixture::SetUp();
    ASSERT_TRUE(s_service->IsRunning());
    // Makes the test's thread the main one, so that Run and OpenPage can drain the main queue
    // themselves.
    kovo::host::SetMainThreadToCurrent();
    setenv("KOVO_URL_OPENER", "-", 1);
    m_saved = GetRenrenSettings();
    GetRenrenSettings().restEndpoint = s_service->Url("/restserver.do");
    GetRenrenSettings().caBundlePath = s_service->CaBundle();
    // A new keychain for each test keeps a stored sign-in of one test from signing in the next.
    m_keychain = std::make_unique<kovo::host::ScriptedKeychain>();
    // The storage manager gets plain pointers and does not own either store. Both have to live
    // until TearDown attaches null in their place.
    ostrum::SecureStorageManager::GetInstance()->Attach(m_keychain.get(), &m_host->GetScriptedUserDefaults());
    SetRedirectSignInPageFactory(testing::MakeScriptedSignInPage);
  }
  void TearDown() override {
    // The layer goes first, while the page factory, settings and storage it was started with are
    // still in place. The drain then runs what is left on the main queue. Storage is detached
    // before the base class tears down, because it still points at user defaults that belong to
    // the host.
    ResetLayer();
    kovo::host::DrainMainThreadQueue();
    SetRedirectSignInPageFactory(nullptr);
    SetRenrenShareScreens(nullptr);
    GetRenrenSettings() = m_saved;
    ostrum::SecureStorageManager::GetInstance()->Attach(nullptr, nullptr);
    SnsHostFixture::TearDown();
  }

  // The keys are filled in after the interface is made and before initSNS. The initialisation is
  // itself a queued request, so it is processed and popped here; otherwise it would still be the
  // head when a test queues its own.
  ClientSNSInterface* Start() {
    ClientSNSInterface* sns = MakeInterface({"Renren"}, false);
    GetSNSKeyStore().renrenSecretKey = kSecret;
    GetSNSKeyStore().renrenApiKey = "api-key-1";
    GetSNSKeyStore().renrenAppId = "app-9";
    sns->initSNS(CLIENT_SNS_RENREN);
    sns->processRequests();
    EXPECT_EQ(sns->popFinishedRequest(), 1);
    return sns;
  }
  // An unchecked cast: it relies on the Renren slot holding a RenrenSNSWrapper.
  RenrenSNSWrapper* Wrapper(ClientSNSInterface* sns) {
    return static_cast<RenrenSNSWrapper*>(sns->getWrapper(CLIENT_SNS_RENREN));
  }

  // Runs the head request until it leaves the running state (the calls answer on their threads).
  SNSRequestState* Run(ClientSNSInterface* sns) {
    sns->processRequests();
    SNSRequestState* request = sns->getCurrentActiveRequestState();
    const timespec pause{0, 1000 * 1000};
    // Sleeps 1 ms only when the drain ran nothing, so an idle wait gives up after about 20
    // seconds. A request that never ends is then returned still running and fails the caller's
    // status check instead of hanging the suite. The result is null when there is no active
    // request, and it has to be read before the request is popped.
    for (int i = 0; i < 20000 && request != nullptr && request->m_status == SNSRequestState::kStatusRunning; ++i) {
      if (kovo::host::DrainMainThreadQueue() == 0) nanosleep(&pause, nullptr);
    }
    return request;
  }

  // Signs in through the page's redirect, as the sign-in page hands it over.
  void SignIn(ClientSNSInterface* sns) {
    const std::string page = m_lastPage = OpenPage(sns);
    // "&state=" has 7 characters, so this takes everything behind it. That is the bare state only
    // because the state is the last parameter of the page's address.
    const std::string state = page.substr(page.find("&state=") + 7);
    RenreniOSZKSocialLib* lib = Wrapper(sns)->platformObject();
    const std::string redirect = GetRenrenSignInSettings().redirectUrl;
    // Two redirects are refused before the real one: the right address with a wrong state, and the
    // right state at a foreign address. Neither may end the sign-in, as the genuine redirect below
    // still has to succeed.
    EXPECT_FALSE(lib->handleSignInRedirect(redirect + "#access_token=x&state=wrong"));
    EXPECT_FALSE(lib->handleSignInRedirect("https://elsewhere/#access_token=x&state=" + state));
    // Ordinary pages of the sign-in load normally; only the redirect address is stopped, and it
    // closes the page.
    EXPECT_EQ(View(sns).Navigate("https://graph.renren.com/login"), kovo::host::SignInView::Decision::kLoad);
    EXPECT_EQ(View(sns).Navigate(redirect + "#access_token=" + kToken + "&expires_in=3600&state=" + state),
              kovo::host::SignInView::Decision::kStop);
    EXPECT_FALSE(View(sns).IsOpen());
    // The token alone does not finish the login. The user is still requested from the service, so
    // the request has to be run until that answer is in.
    SNSRequestState* login = Run(sns);
    EXPECT_EQ(login->m_status, SNSRequestState::kStatusDone);
    EXPECT_TRUE(login->m_isInteractive);
    sns->popFinishedRequest();
  }
  // Queues a sign-in and runs it until its page opens; answers the page's address.
  std::string OpenPage(ClientSNSInterface* sns) {
    // The sign-in is only queued here and starts with processRequests. If no page opens, the check
    // fails and the returned address is empty.
    sns->login(CLIENT_SNS_RENREN);
    sns->processRequests();
    kovo::host::DrainMainThreadQueue();  // the page opens on the main queue
    EXPECT_TRUE(View(sns).IsOpen());
    return View(sns).Opened().empty() ? std::string() : View(sns).Opened().back();
  }
  kovo::host::ScriptedSignInView& View(ClientSNSInterface* sns) {
    return testing::ScriptedViewOf(Wrapper(sns)->platformObject()->signInPage());
  }

  static testing::LoopbackService* s_service;
  RenrenSettings m_saved;
  std::unique_ptr<kovo::host::ScriptedKeychain> m_keychain;
  std::string m_lastPage;
};

testing::LoopbackService* RenrenWrapperTest::s_service = nullptr;

TEST_F(RenrenWrapperTest, SignInStoresTheUserAndRestartRestoresIt) {
  ClientSNSInterface* sns = Start();
  EXPECT_FALSE(Wrapper(sns)->isLoggedIn());
  SignIn(sns);
  // The comma between the two scopes has to arrive escaped as %2C.
  EXPECT_NE(m_lastPage.find("scope=feed.publishFeed%2Capp.getAppList"), std::string::npos) << m_lastPage;
  EXPECT_NE(m_lastPage.find("response_type=token"), std::string::npos);
  EXPECT_TRUE(Wrapper(sns)->isLoggedIn());
  EXPECT_EQ(Wrapper(sns)->getAccessToken(), kToken);
  EXPECT_EQ(Wrapper(sns)->getLoginSecret(), kSecret);
  // The 18-digit id lies beyond 2^53, so a detour through a double would turn it into
  // 123456789012345680. It has to be kept as text.
  EXPECT_EQ(Wrapper(sns)->platformObject()->currentUser()->uid, "123456789012345678");
  const std::string record = ostrum::SecureStorageManager::GetInstance()->GetValue(RenreniOSZKSocialLib::kRecordName);
  EXPECT_NE(record.find(kToken), std::string::npos);

  // A new start reads the record.
  ResetLayer();
  // The old interface is gone after the reset, so the pointer is fetched again. The keychain
  // belongs to the fixture and survives, and that is how the record reaches the new layer without
  // another sign-in.
  sns = Start();
  EXPECT_TRUE(Wrapper(sns)->isLoggedIn());
  sns->getName(CLIENT_SNS_RENREN);
  EXPECT_EQ(Run(sns)->m_text, "Wang");
  sns->popFinishedRequest();

  // Logout ends at once and forgets the token and the record.
  sns->logout(CLIENT_SNS_RENREN);
  // Run isn't needed: the logout has to be done when processRequests returns, with no service call
  // to wait for.
  sns->processRequests();
  EXPECT_EQ(sns->getCurrentActiveRequestState()->m_status, SNSRequestState::kStatusDone);
  EXPECT_FALSE(Wrapper(sns)->isLoggedIn());
  EXPECT_EQ(Wrapper(sns)->getAccessToken(), "");
  EXPECT_EQ(ostrum::SecureStorageManager::GetInstance()->GetValue(RenreniOSZKSocialLib::kRecordName), "");
}

// Sends one request per case and checks three sides of it: the form the service logged, the
// status, and the results stored in the request. Cases with an empty method must end without any
// call to the service.
TEST_F(RenrenWrapperTest, RequestsAgainstTheService) {
  ClientSNSInterface* sns = Start();
  SignIn(sns);
  ScriptedShareScreens screens;
  SetRenrenShareScreens(&screens);
  struct Case {
    const char* why;
    // Queues the request only when its case is reached, so that one request at a time is waiting.
    std::function<void()> make;
    int32_t status;
    std::string method;  // what the service recorded last; empty: nothing sent
    std::map<std::string, std::string> fields;
    std::vector<std::string> strings;
    std::vector<std::string> users;
  };
  // Builds a request by hand for operations that are tested through their handler. The parameters
  // are written before it is pushed to the front, where it becomes the head that Run picks up. The
  // interface keeps the pointer, and the test never deletes it.
  auto push = [sns](SNSRequestHandler handler, int32_t type, std::function<void(SNSRequestState*)> params) {
    auto* request = new SNSRequestState(CLIENT_SNS_RENREN, handler, type, SNSRequestState::kResultNone,
                                        SNSRequestState::kStatusQueued);
    params(request);
    sns->pushRequestToFront(request);
  };
  // Filters 0 and 2 choose between two service methods, while 1 and 3 fail locally. Of several
  // user ids only the first is sent. The stored user is keyed by the id in the answer and not by
  // the one asked for, so a request for "5" yields "42". The share screen case ends done with
  // nothing logged, because its link goes to the scripted screens.
  const Case cases[] = {
      {"friends, filter 0: in the game", [&] { sns->getFriends(CLIENT_SNS_RENREN, 0, {}); }, 2,
       "app.getFriendsInApp", {{"app_id", "app-9"}, {"api_key", "api-key-1"}}, {"7", "8"}, {}},
      {"friends, filter 2: page 1, size 0", [&] { sns->getFriends(CLIENT_SNS_RENREN, 2, {}); }, 2,
       "friends.getFriends", {{"page", "1"}, {"pageSize", "0"}}, {"9007199254740993", "7"}, {}},
      {"friends data, page 0 as 1",
       [&] {
         push(&SNSWrapperBase::getFriendsData, SNS_REQUEST_TYPE_FRIENDS_DATA, [](SNSRequestState* r) {
           // Parameters are read back by position, so both their count and their order matter. The
           // 0 written second goes out as page 1, and the 20 as pageSize.
           r->beginWriteParams(3);
           r->writeIntParam(2);
           r->writeIntParam(0);
           r->writeIntParam(20);
         });
       },
       2, "friends.getFriends", {{"page", "1"}, {"pageSize", "20"}}, {}, {"9007199254740993"}},
      {"user data: the first of three ids", [&] { sns->getUserData(CLIENT_SNS_RENREN, {"5", "6", "7"}, false); }, 2,
       "profile.getInfo", {{"uid", "5"}}, {}, {"42"}},
      {"a post without dialog, empty page id",
       [&] {
         push(&SNSWrapperBase::postMessageToWallWithoutDialog, SNS_REQUEST_TYPE_POST_TO_WALL_WITHOUT_DIALOG,
              [](SNSRequestState* r) {
                r->beginWriteParams(5);
                // The order is message, link, title, picture, description, which the service sees
                // as comment, url, title, thumb_url and desc.
                for (const char* text : {"msg", "https://l/", "T", "https://p/", "D"}) r->writeStringParam(text);
              });
       },
       2, "share.publishLink",
       {{"comment", "msg"}, {"url", "https://l/"}, {"title", "T"}, {"thumb_url", "https://p/"}, {"desc", "D"},
        {"page_id", ""}},
       {}, {}},
      {"a like",
       [&] {
         push(&SNSWrapperBase::likeApplication, SNS_REQUEST_TYPE_LIKE, [](SNSRequestState* r) {
           r->beginWriteParams(1);
           r->writeStringParam("page-3");
         });
       },
       2, "like.addUser", {{"gid_str", "page-3"}}, {}, {}},
      {"friends, filter 1: unsupported", [&] { sns->getFriends(CLIENT_SNS_RENREN, 1, {}); }, 4, "", {}, {}, {}},
      {"friends, filter 3: unsupported", [&] { sns->getFriends(CLIENT_SNS_RENREN, 3, {}); }, 4, "", {}, {}, {}},
      {"the share screen", [&] {
         sns->postMessageToWall(CLIENT_SNS_RENREN, "m", "https://l/", "n", "https://p/", "d", "a", "c");
       }, 2, "", {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The log already holds the sign-in and earlier cases. With 3 entries before, a single call
    // makes 4, and the new one sits at index 3, which is why [before] picks it below.
    const uint32_t before = s_service->Log().size();
    c.make();
    SNSRequestState* request = Run(sns);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->m_status, c.status) << request->m_text;
    const zkwebtools::JsonReader log = s_service->Log();
    if (c.method.empty()) {
      EXPECT_EQ(log.size(), before);
    } else {
      ASSERT_EQ(log.size(), before + 1);
      const Json::Value& form = log.GetValue()[before]["form"];
      EXPECT_EQ(form["method"].asString(), c.method);
      // Only the listed fields are compared; the form may hold others, such as the signature.
      for (const auto& [name, value] : c.fields) EXPECT_EQ(form[name].asString(), value) << name;
      EXPECT_EQ(form["access_token"].asString(), kToken);
    }
    EXPECT_EQ(request->m_resultStrings, c.strings);
    std::vector<std::string> users;
    // The user data is ordered by id, so the collected ids come out sorted whatever order the
    // service used.
    for (const auto& [id, data] : request->m_resultUserData) users.push_back(id);
    EXPECT_EQ(users, c.users);
    // Frees the head of the queue; the next case would otherwise look at this finished request
    // again.
    sns->popFinishedRequest();
  }
  // Exactly one of the cases may reach the share screens. The check also guards the index below.
  ASSERT_EQ(screens.links.size(), 1u);
  EXPECT_EQ(screens.links[0].url, "https://l/");
}

// The same wall post under two conditions: with no screens registered it fails with a text, and
// with screens that answer false it counts as cancelled by the user.
TEST_F(RenrenWrapperTest, ShareScreenOutcomes) {
  ClientSNSInterface* sns = Start();
  SignIn(sns);
  // Without share screens (the SDL host) the post is not configured.
  sns->postMessageToWall(CLIENT_SNS_RENREN, "m", "https://l/", "n", "", "d", "a", "c");
  SNSRequestState* post = Run(sns);
  EXPECT_EQ(post->m_status, SNSRequestState::kStatusFailed);
  EXPECT_EQ(post->m_resultType, SNSRequestState::kResultText);
  sns->popFinishedRequest();

  ScriptedShareScreens screens;
  screens.share = false;
  SetRenrenShareScreens(&screens);
  sns->postMessageToWall(CLIENT_SNS_RENREN, "m", "https://l/", "n", "", "d", "a", "c");
  sns->processRequests();
  // The pointer is taken from the queue itself and read again after the drain, so a discarded
  // request has to stay allocated until it is removed from the queue.
  SNSRequestState* cancelled = sns->getRequests().front();
  kovo::host::DrainMainThreadQueue();
  EXPECT_EQ(cancelled->m_text, RenrenAnswers::kShareCancelled);
  EXPECT_TRUE(cancelled->m_discarded);
  EXPECT_TRUE(cancelled->m_cancelledByUser);
}

// The photo share (no wrapper operation reaches it) through the scripted screens.
TEST_F(RenrenWrapperTest, PhotoShare) {
  ClientSNSInterface* sns = Start();
  SignIn(sns);
  ScriptedShareScreens screens;
  SetRenrenShareScreens(&screens);
  for (const bool share : {true, false}) {
    SCOPED_TRACE(share ? "shared" : "cancelled");
    screens.share = share;
    // The handler does nothing, so the request only lends its id to the photo share, and the
    // status checked below comes from the share's outcome.
    auto* request = new SNSRequestState(CLIENT_SNS_RENREN, &SNSWrapperBase::doNothing, SNS_REQUEST_TYPE_UPLOAD_PHOTO,
                                        SNSRequestState::kResultNone, SNSRequestState::kStatusQueued);
    sns->pushRequestToFront(request);
    sns->processRequests();
    const uint8_t pixels[] = {0x89, 'P', 'N', 'G', 0};
    // The scripted screen answers within this call, so the status can be read at once without
    // draining the queue. The picture bytes are only filler, as the screen ignores them.
    Wrapper(sns)->platformObject()->postPhotoToWall(request->m_id, CDynamicMemoryStream(pixels, sizeof pixels), "c");
    EXPECT_EQ(request->m_status, share ? SNSRequestState::kStatusDone : SNSRequestState::kStatusFailed);
    EXPECT_EQ(request->m_cancelledByUser, !share);
    sns->popFinishedRequest();
  }
}

// Covers a request made while signed out, and a sign-in answer that comes too late. In the second
// part a write to whatever request is at the head would show up in the Facebook one.
TEST_F(RenrenWrapperTest, SignedOutAndOwnRequestOnly) {
  ClientSNSInterface* sns = Start();
  sns->getUid(CLIENT_SNS_RENREN);
  SNSRequestState* uid = Run(sns);
  EXPECT_EQ(uid->m_status, SNSRequestState::kStatusFailed);
  EXPECT_NE(uid->m_text.find("not logged"), std::string::npos);
  sns->popFinishedRequest();

  // A sign-in answer arriving after its request was discarded writes nothing anywhere.
  const std::string page = OpenPage(sns);
  sns->getCurrentActiveRequestState()->m_discarded = true;
  auto* other = new SNSRequestState(CLIENT_SNS_FACEBOOK, &SNSWrapperBase::getUid, SNS_REQUEST_TYPE_UID,
                                    SNSRequestState::kResultText, SNSRequestState::kStatusRunning);
  // Puts a running request of another network in front of the discarded sign-in. It is the one
  // that would be hit if the answer were not tied to its own request.
  sns->pushRequestToFront(other);
  const std::string state = page.substr(page.find("&state=") + 7);
  // The redirect is still accepted as its own, because address and state match, although it
  // reports a refusal and its request is already discarded.
  EXPECT_TRUE(Wrapper(sns)->platformObject()->handleSignInRedirect(GetRenrenSignInSettings().redirectUrl +
                                                                   "#error=access_denied&state=" + state));
  kovo::host::DrainMainThreadQueue();
  EXPECT_EQ(other->m_status, SNSRequestState::kStatusRunning);
  EXPECT_EQ(other->m_text, "");
  EXPECT_FALSE(Wrapper(sns)->isLoggedIn());
}

// Every way a sign-in through its page can end besides a granted token.
TEST_F(RenrenWrapperTest, SignInPageOutcomes) {
  using kovo::host::ScriptedSignInView;
  struct Case {
    const char* why;
    std::function<void(ScriptedSignInView&)> play;
    // The text the failed login must carry. A page that fails passes on its own message, while the
    // other two endings share the general one.
    std::string text;
  };
  const std::string redirect = GetRenrenSignInSettings().redirectUrl;
  const Case cases[] = {
      {"a redirect with another state is refused",
       [&](ScriptedSignInView& view) {
         // Going through the page, a redirect with a foreign state stops the load and ends the
         // sign-in as failed. This differs from handing such a redirect straight to
         // handleSignInRedirect, which just answers false, as SignIn shows.
         EXPECT_EQ(view.Navigate(redirect + "#access_token=forged&state=forged"),
                   kovo::host::SignInView::Decision::kStop);
       },
       RenreniOSZKSocialLib::kAuthenticationFailed},
      {"the player closes the page", [](ScriptedSignInView& view) { view.CloseByUser(); },
       RenreniOSZKSocialLib::kAuthenticationFailed},
      {"the page fails", [](ScriptedSignInView& view) { view.Fail("no network"); }, "no network"},
  };
  ClientSNSInterface* sns = Start();
  // All cases run on the same layer, so each one also shows that a failed sign-in leaves the next
  // one able to open its page.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const uint32_t before = s_service->Log().size();
    OpenPage(sns);
    c.play(View(sns));
    SNSRequestState* login = Run(sns);
    EXPECT_EQ(login->m_status, SNSRequestState::kStatusFailed);
    EXPECT_EQ(login->m_text, c.text);
    EXPECT_FALSE(View(sns).IsOpen());
    EXPECT_FALSE(Wrapper(sns)->isLoggedIn());
    EXPECT_EQ(Wrapper(sns)->getAccessToken(), "");
    EXPECT_EQ(s_service->Log().size(), before);  // no user was asked for
    sns->popFinishedRequest();
  }

  ResetLayer();
  // With no factory there is no page to open. The login has to fail with its own text and not stay
  // running.
  SetRedirectSignInPageFactory(nullptr);
  sns = Start();
  sns->login(CLIENT_SNS_RENREN);
  SNSRequestState* login = Run(sns);
  EXPECT_EQ(login->m_status, SNSRequestState::kStatusFailed);
  EXPECT_EQ(login->m_text, RenreniOSZKSocialLib::kNoSignInPage);
}

// The running game's page: the system browser (a stub that follows redirects as a browser does)
// opens the authorisation page, whose redirect carries the token in its fragment to the loopback
// listener; the listener's page hands the fragment back as a query.
TEST_F(RenrenWrapperTest, SignsInThroughTheBrowser) {
  const std::string opener = std::string(KOVO_TEST_SOURCE_DIR) + "/stub_browser.sh";
  // Replaces the "-" from SetUp with the stub browser. The variable is not restored here, since
  // SetUp sets it again before each test.
  setenv("KOVO_URL_OPENER", opener.c_str(), 1);
  setenv("KOVO_TEST_CA", s_service->CaBundle().c_str(), 1);
  SetRedirectSignInPageFactory(testing::MakeBrowserSignInPage);
  // The fixture saves only the Renren service settings, so this test has to put the sign-in
  // settings back itself.
  const RenrenSignInSettings saved = GetRenrenSignInSettings();
  GetRenrenSignInSettings().authorizeUrl = s_service->Url("/oauth/authorize");
  FileItemStore store;
  // Swaps the scripted keychain for one that writes real files, which lets the test look at their
  // modes. It is attached before Start, so the layer reads and writes its record there from the
  // beginning.
  ostrum::SecureStorageManager::GetInstance()->Attach(store.keychain.get(), &m_host->GetScriptedUserDefaults());
  ClientSNSInterface* sns = Start();
  // The client named "forge" must end in a failed login without a token. The real key then signs
  // in on the same layer, so the failure may not block a later attempt.
  for (const char* client : {"forge", "api-key-1"}) {
    SCOPED_TRACE(client);
    const bool forged = std::string(client) == "forge";
    // Changed after Start, so the key has to be read when the login runs and not just at
    // initialisation.
    GetSNSKeyStore().renrenApiKey = client;
    sns->login(CLIENT_SNS_RENREN);
    SNSRequestState* login = testing::RunUntilEnded(sns);
    EXPECT_EQ(login->m_status, forged ? SNSRequestState::kStatusFailed : SNSRequestState::kStatusDone)
        << login->m_text;
    EXPECT_EQ(Wrapper(sns)->getAccessToken(), forged ? "" : "rr-browser-token");
    sns->popFinishedRequest();
  }
  // The restart finds the token in the files alone, as nothing else carries it over.
  ResetLayer();
  sns = Start();
  EXPECT_TRUE(Wrapper(sns)->isLoggedIn());
  EXPECT_EQ(Wrapper(sns)->getAccessToken(), "rr-browser-token");
  // The record lives in files of the item store that only their owner may read.
  const std::vector<std::string> modes = store.Modes();
  // Without this check the loop below would pass on a store that wrote no files.
  EXPECT_FALSE(modes.empty());
  for (const std::string& mode : modes) EXPECT_EQ(mode, "600");
  // The store is local to this test. The layer is dropped and the storage detached before the
  // store's destructor removes the folder and the keychain, so no pointer to them is left.
  ResetLayer();
  ostrum::SecureStorageManager::GetInstance()->Attach(nullptr, nullptr);
  GetRenrenSignInSettings() = saved;
  unsetenv("KOVO_TEST_CA");
}

}  // namespace
}  // namespace sociallib
