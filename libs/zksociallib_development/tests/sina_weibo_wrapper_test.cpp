/*
 * Drives the Weibo wrapper from the client interface down to a loopback HTTPS service and checks
 * both the finished request and what the service logged. A test starts the layer, signs in through
 * a scripted page, then queues requests and pumps the main queue until the calls made on other
 * threads have answered. The service and its log are shared by the suite, so tests compare the log
 * with its size beforehand. Settings, key store and secure storage are process-wide, so the
 * fixture redirects them before each test and resets or detaches what it must afterwards.
 * Resetting the layer while the storage stays attached plays a restart of the game.
 */
#include <gtest/gtest.h>
#include <filesystem>
#include <sys/stat.h>
#include <stdlib.h>
#include <time.h>

#include <cctype>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "libs/ostrum/source/secure_storage_manager.h"
#include "libs/zksociallib_development/client_sns_interface.h"
#include "libs/zksociallib_development/network_request_steps.h"
#include "libs/zksociallib_development/renren_wrapper.h"
#include "libs/zksociallib_development/shared_routines.h"
#include "libs/zksociallib_development/sina_weibo_wrapper.h"
#include "libs/zksociallib_development/token_lifetime.h"
#include "libs/zksociallib_development/tests/loopback_service.h"
#include "libs/zksociallib_development/tests/sns_test_support.h"
#include "libs/zkwebtools/encoding.h"
#include "libs/zkwebtools/json.h"
#include "host/host_loop.h"
#include "host/keychain.h"
#include "host/main_queue.h"

namespace sociallib {
namespace {

// The token is handed to the service at its start, so finding it in a request or in the stored
// record shows that it came through the sign-in. The secret must not appear in the page's address.
constexpr char kToken[] = "weibo-test-token-8e21";
constexpr char kSecret[] = "weibo-test-secret-4b7f";

// The protected item store as files in a fresh folder, and the modes of the files it wrote.
struct FileItemStore {
  FileItemStore() {
    // mkdtemp replaces the X's in place, so the pattern has to be a writable array. If it fails,
    // folder stays empty and the destructor removes nothing.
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
      if (!entry.is_regular_file()) continue;
      struct stat info {};
      if (stat(entry.path().c_str(), &info) != 0) continue;
      // The mask drops the file type bits, and each group of three bits gives one digit. For octal
      // 600 the shifts by 6 and by 3 and the plain mask give 6, 0 and 0. The shift binds tighter
      // than the &, so bits >> 3 & 7 is the middle digit.
      const unsigned bits = info.st_mode & 0777;
      modes.push_back(std::to_string(bits >> 6) + std::to_string(bits >> 3 & 7) + std::to_string(bits & 7));
    }
    return modes;
  }
  std::string folder;
  std::unique_ptr<kovo::host::FileKeychain> keychain;
};

// Points the Weibo settings at the loopback service and the secure storage at a scripted keychain,
// and offers the steps shared by the tests: Start, OpenPage, SignIn and Run, used in that order,
// with popFinishedRequest after each request that has ended.
class SinaWeiboWrapperTest : public testing::SnsHostFixture {
 protected:
  // One service serves the whole suite, so its log keeps growing from test to test.
  static void SetUpTestSuite() { s_service = new testing::LoopbackService("weibo_service.py", {kToken}); }
  static void TearDownTestSuite() {
    delete s_service;
    s_service = nullptr;
  }

  void SetUp() override {
    SnsHostFixture::SetUp();
    ASSERT_TRUE(s_service->IsRunning());
    // Answers reach the requests through the main queue, which the test thread drains itself; it
    // therefore has to count as the main thread.
    kovo::host::SetMainThreadToCurrent();
    setenv("KOVO_URL_OPENER", "-", 1);
    // Saved before the first change, since the settings object is shared by the process and
    // TearDown puts this copy back.
    m_saved = GetSinaWeiboSettings();
    GetSinaWeiboSettings().apiBase = s_service->Url("/2/");
    GetSinaWeiboSettings().oauthBase = s_service->Url("/oauth2/");
    GetSinaWeiboSettings().caBundlePath = s_service->CaBundle();
    m_keychain = std::make_unique<kovo::host::ScriptedKeychain>();
    // The storage manager is a singleton given a raw pointer, so m_keychain has to stay alive
    // until TearDown attaches null in its place.
    ostrum::SecureStorageManager::GetInstance()->Attach(m_keychain.get(), &m_host->GetScriptedUserDefaults());
    SetRedirectSignInPageFactory(testing::MakeScriptedSignInPage);
  }
  void TearDown() override {
    // The layer goes first and the queue is drained after it, so blocks still waiting run while
    // the keychain and the service settings are in place and do not leak into the next test.
    ResetLayer();
    kovo::host::DrainMainThreadQueue();
    SetRedirectSignInPageFactory(nullptr);
    GetSinaWeiboSettings() = m_saved;
    ostrum::SecureStorageManager::GetInstance()->Attach(nullptr, nullptr);
    SnsHostFixture::TearDown();
  }

  // Also used after ResetLayer as the next start of the game: a record still in the storage is
  // then restored. The keys are written before initSNS, and the initialisation request is run and
  // popped so that the next request queued is the head.
  ClientSNSInterface* Start() {
    ClientSNSInterface* sns = MakeInterface({"SinaWeibo"}, false);
    GetSNSKeyStore().sinaWeiboAppId = "weibo-app-1";
    GetSNSKeyStore().sinaWeiboAppSecret = kSecret;
    sns->initSNS(CLIENT_SNS_SINA_WEIBO);
    sns->processRequests();
    EXPECT_EQ(sns->popFinishedRequest(), 1);
    return sns;
  }
  // The cast is unchecked; it holds because the wrapper asked for is the one registered for the
  // Weibo network.
  SinaWeiboSNSWrapper* Wrapper(ClientSNSInterface* sns) {
    return static_cast<SinaWeiboSNSWrapper*>(sns->getWrapper(CLIENT_SNS_SINA_WEIBO));
  }

  // Runs the head request until it leaves the running state (the calls answer on their threads).
  SNSRequestState* Run(ClientSNSInterface* sns) {
    sns->processRequests();
    SNSRequestState* request = sns->getCurrentActiveRequestState();
    const timespec pause{0, 1000 * 1000};
    // Sleeps 1 ms only when the queue was empty, so the wait is bounded at roughly 20 seconds of
    // idling. On running out it returns the request still in its running state, and the caller's
    // status check fails; with no active request it returns null.
    for (int i = 0; i < 20000 && request != nullptr && request->m_status == SNSRequestState::kStatusRunning; ++i) {
      if (kovo::host::DrainMainThreadQueue() == 0) nanosleep(&pause, nullptr);
    }
    return request;
  }

  // Queues a sign-in and runs it until its page opens; answers the page's address.
  std::string OpenPage(ClientSNSInterface* sns) {
    // The request stays running when this returns, so a test can act on the open page before it
    // calls Run.
    sns->login(CLIENT_SNS_SINA_WEIBO);
    sns->processRequests();
    kovo::host::DrainMainThreadQueue();  // the page opens on the main queue
    EXPECT_TRUE(View(sns).IsOpen());
    return View(sns).Opened().empty() ? std::string() : View(sns).Opened().back();
  }
  // Works only with the page made by the scripted factory that SetUp installs.
  kovo::host::ScriptedSignInView& View(ClientSNSInterface* sns) {
    return testing::ScriptedViewOf(Wrapper(sns)->platformObject()->signInPage());
  }

  // Signs in with the code, through the redirect the sign-in page hands over; answers the request.
  SNSRequestState* SignIn(ClientSNSInterface* sns, const std::string& code) {
    const std::string page = OpenPage(sns);
    SinaWeiboiOSZKSocialLib* lib = Wrapper(sns)->platformObject();
    EXPECT_NE(page.find("client_id=weibo-app-1"), std::string::npos) << page;
    EXPECT_EQ(page.find(kSecret), std::string::npos);
    // The state is the 32 characters after "state=", which is itself 6 characters long. It is new
    // to this sign-in, so it has to be read from the page's address each time.
    const std::string state = page.substr(page.find("state=") + 6, 32);
    const std::string redirect = GetSinaWeiboSettings().redirectUrl;
    // None of the next three calls may end the sign-in. A wrong state is turned down, and
    // handleOpenURL does not take the redirect even with the right state, because the answer has
    // to come through the page.
    EXPECT_FALSE(lib->handleSignInRedirect(redirect + "?code=" + code + "&state=wrong"));
    EXPECT_FALSE(Wrapper(sns)->handleOpenURL(redirect + "?code=" + code + "&state=" + state));
    EXPECT_FALSE(Wrapper(sns)->handleOpenURL(""));
    // An address other than the redirect is loaded as usual. The redirect itself is stopped, and
    // it closes the page; the code it carries is then exchanged at the service while Run waits.
    EXPECT_EQ(View(sns).Navigate("https://api.weibo.com/oauth2/authorize/next"), kovo::host::SignInView::Decision::kLoad);
    EXPECT_EQ(View(sns).Navigate(redirect + "?code=" + code + "&state=" + state), kovo::host::SignInView::Decision::kStop);
    EXPECT_FALSE(View(sns).IsOpen());
    SNSRequestState* login = Run(sns);
    EXPECT_TRUE(login->m_isInteractive);
    return login;
  }

  // The stored sign-in as raw JSON text, empty when there is none.
  std::string Record() { return ostrum::SecureStorageManager::GetInstance()->GetValue("SinaWeiboAuthData"); }

  // Static because SetUpTestSuite and TearDownTestSuite run without a fixture object; it is owned
  // here and deleted once after the last test.
  static testing::LoopbackService* s_service;
  SinaWeiboSettings m_saved;
  std::unique_ptr<kovo::host::ScriptedKeychain> m_keychain;
};

testing::LoopbackService* SinaWeiboWrapperTest::s_service = nullptr;

TEST_F(SinaWeiboWrapperTest, SignInRecordAndRestart) {
  ClientSNSInterface* sns = Start();
  EXPECT_FALSE(Wrapper(sns)->isLoggedIn());
  EXPECT_EQ(SignIn(sns, "good")->m_status, SNSRequestState::kStatusDone);
  sns->popFinishedRequest();
  EXPECT_TRUE(Wrapper(sns)->isLoggedIn());
  EXPECT_EQ(Wrapper(sns)->getAccessToken(), kToken);
  EXPECT_EQ(Wrapper(sns)->getLoginSecret(), kSecret);
  EXPECT_NE(Record().find(kToken), std::string::npos);
  // The token belongs in the keychain only, so the plain user defaults must hold nothing under the
  // same key.
  EXPECT_EQ(m_host->GetScriptedUserDefaults().Get("SinaWeiboAuthData"), "");

  // The new layer has no sign-in of its own, so being logged in and knowing the user id can only
  // come from the stored record.
  ResetLayer();
  sns = Start();
  EXPECT_TRUE(Wrapper(sns)->isLoggedIn());
  EXPECT_EQ(Wrapper(sns)->platformObject()->currentUserId(), "1001");

  sns->logout(CLIENT_SNS_SINA_WEIBO);
  sns->processRequests();
  EXPECT_EQ(sns->getCurrentActiveRequestState()->m_status, SNSRequestState::kStatusDone);
  EXPECT_FALSE(Wrapper(sns)->isLoggedIn());
  // Logging out removes the record too; otherwise the next start would sign the player in again.
  EXPECT_EQ(Record(), "");
}

TEST_F(SinaWeiboWrapperTest, SignInFailuresAndStaleRecords) {
  ClientSNSInterface* sns = Start();
  SNSRequestState* refused = SignIn(sns, "bad");
  EXPECT_EQ(refused->m_status, SNSRequestState::kStatusFailed);
  // The text is the fixed prefix followed by the error the service named.
  EXPECT_EQ(refused->m_text, std::string(SinaWeiboiOSZKSocialLib::kAuthenticationFailed) + "invalid_grant");
  sns->popFinishedRequest();

  // An expired grant is stored, but is no sign-in, and the next start drops it.
  SignIn(sns, "expired");
  sns->popFinishedRequest();
  EXPECT_FALSE(Wrapper(sns)->isLoggedIn());
  EXPECT_NE(Record(), "");
  ResetLayer();
  sns = Start();
  EXPECT_FALSE(Wrapper(sns)->isLoggedIn());
  EXPECT_EQ(Record(), "");

  // The largest lifetime a server can send is held at ten years: a sign-in whose expiry lies ahead.
  ResetLayer();
  sns = Start();
  // The expiry is worked out at some moment between this reading and the one in the upper check,
  // so the two clock readings bracket it without a tolerance. The limit is in seconds and the
  // record in milliseconds, hence the factor 1000.
  const int64_t before = static_cast<int64_t>(currentTimeMillis());
  EXPECT_EQ(SignIn(sns, "forever")->m_status, SNSRequestState::kStatusDone);
  sns->popFinishedRequest();
  EXPECT_TRUE(Wrapper(sns)->isLoggedIn());
  zkwebtools::JsonReader stored;
  ASSERT_EQ(stored.parse(Record()), 0);
  const int64_t expiresAtMs = stored.GetValue()["ExpirationDateKey"].asInt64();
  EXPECT_GE(expiresAtMs, before + kMaxTokenLifetimeSeconds * 1000);
  EXPECT_LE(expiresAtMs, static_cast<int64_t>(currentTimeMillis()) + kMaxTokenLifetimeSeconds * 1000);
  sns->logout(CLIENT_SNS_SINA_WEIBO);
  sns->processRequests();

  // A record lacking an entry is ignored.
  ResetLayer();
  // The expiry given is thousands of years ahead, so the record cannot be dropped for its age:
  // what rules it out is the entry it lacks.
  ostrum::SecureStorageManager::GetInstance()->SetValue(
      "SinaWeiboAuthData", "{\"AccessTokenKey\":\"t\",\"ExpirationDateKey\":99999999999999}");
  sns = Start();
  EXPECT_FALSE(Wrapper(sns)->isLoggedIn());
}

TEST_F(SinaWeiboWrapperTest, RequestsAgainstTheService) {
  // One sign-in serves all the cases, which is why the order matters: the expired-token case signs
  // the player out and has to stay last.
  ClientSNSInterface* sns = Start();
  ASSERT_EQ(SignIn(sns, "good")->m_status, SNSRequestState::kStatusDone);
  sns->popFinishedRequest();
  // Builds a request by hand so that a case can choose the raw integers the handler reads. The
  // parameter count is written before the values.
  auto push = [sns](SNSRequestHandler handler, int32_t type, std::vector<int32_t> integers) {
    auto* request = new SNSRequestState(CLIENT_SNS_SINA_WEIBO, handler, type, SNSRequestState::kResultNone,
                                        SNSRequestState::kStatusQueued);
    request->beginWriteParams(static_cast<int32_t>(integers.size()));
    for (const int32_t value : integers) request->writeIntParam(value);
    sns->pushRequestToFront(request);
  };
  auto post = [sns](const std::string& picture) {
    auto* request = new SNSRequestState(CLIENT_SNS_SINA_WEIBO, &SNSWrapperBase::postMessageToWallWithoutDialog,
                                        SNS_REQUEST_TYPE_POST_TO_WALL_WITHOUT_DIALOG, SNSRequestState::kResultNone,
                                        SNSRequestState::kStatusQueued);
    request->beginWriteParams(5);
    for (const std::string& text : {std::string("msg"), std::string("https://l/"), std::string("T"), picture,
                                    std::string("D")}) {
      request->writeStringParam(text);
    }
    sns->pushRequestToFront(request);
  };
  struct Case {
    const char* why;
    std::function<void()> make;
    int32_t status;
    // The path is checked together with the number of new log entries, so an extra call to the
    // service fails a case as well.
    std::string path;  // what the service recorded; empty: nothing sent
    std::map<std::string, std::string> params;
    std::string text;
    std::vector<std::string> strings;
    std::vector<std::string> users;
  };
  // Page numbers are shifted differently per call: friends data sends page 0 as cursor 0, while
  // the bilateral calls count from 1, so page 0 becomes 1 and page 1 becomes 2. Several ids travel
  // as one comma-joined uid, and the single user answered is stored under that whole string,
  // "1,22,333". The id 9007199254740993 is past what a double holds, so it also checks that ids
  // stay exact over the full path.
  const Case cases[] = {
      {"three ids joined", [&] { sns->getUserData(CLIENT_SNS_SINA_WEIBO, {"1", "22", "333"}, false); }, 2,
       "/2/users/show.json", {{"uid", "1,22,333"}}, "", {}, {"1,22,333"}},
      {"one id", [&] { sns->getUserData(CLIENT_SNS_SINA_WEIBO, {"22"}, false); }, 2, "/2/users/show.json",
       {{"uid", "22"}}, "", {}, {"22"}},
      {"uid", [&] { sns->getUid(CLIENT_SNS_SINA_WEIBO); }, 2, "/2/users/show.json", {{"uid", "1001"}}, "1001", {},
       {}},
      {"name", [&] { sns->getName(CLIENT_SNS_SINA_WEIBO); }, 2, "/2/users/show.json", {{"uid", "1001"}},
       "User1001", {}, {}},
      {"friends, filter 2: ids exactly", [&] { sns->getFriends(CLIENT_SNS_SINA_WEIBO, 2, {}); }, 2,
       "/2/friendships/friends/ids.json", {}, "", {"9007199254740993", "5"}, {}},
      {"friends, filter 0: unsupported", [&] { sns->getFriends(CLIENT_SNS_SINA_WEIBO, 0, {}); }, 4, "", {}, "", {}, {}},
      {"friends, filter 3: not implemented", [&] { sns->getFriends(CLIENT_SNS_SINA_WEIBO, 3, {}); }, 4, "", {}, "",
       {}, {}},
      {"friends data, page 0 as cursor 0",
       [&] { push(&SNSWrapperBase::getFriendsData, SNS_REQUEST_TYPE_FRIENDS_DATA, {2, 0, 10}); }, 2,
       "/2/friendships/friends.json", {{"cursor", "0"}, {"count", "10"}, {"uid", "1001"}}, "", {}, {"5"}},
      {"bilateral friends, page 0 as 1, done",
       [&] { push(&SNSWrapperBase::getBilateralFriends, SNS_REQUEST_TYPE_BILATERAL_FRIENDS, {0, 50, 1}); }, 2,
       "/2/friendships/friends/bilateral/ids.json", {{"page", "1"}, {"count", "50"}, {"sort", "1"}, {"uid", "1001"}},
       "", {"7", "8"}, {}},
      {"bilateral friends data",
       [&] { push(&SNSWrapperBase::getBilateralFriendsData, SNS_REQUEST_TYPE_BILATERAL_FRIENDS_DATA, {1, 5, 0}); },
       2, "/2/friendships/friends/bilateral.json", {{"page", "2"}, {"count", "5"}}, "", {}, {"7"}},
      {"post without dialog", [&] { post("https://p/"); }, 2, "/2/statuses/upload_url_text.json",
       {{"status", "D https://l/"}, {"url", "https://p/"}}, "", {}, {}},
      {"post without a picture", [&] { post(""); }, 4, "", {}, SinaWeiboiOSZKSocialLib::kImageOrMessageNull, {}, {}},
      {"a service error with error_msg", [&] { sns->getUserData(CLIENT_SNS_SINA_WEIBO, {"400"}, false); }, 4,
       "/2/users/show.json", {{"uid", "400"}}, "invalid_request param error", {}, {}},
      {"an expired token: signed out", [&] { sns->getUserData(CLIENT_SNS_SINA_WEIBO, {"401"}, false); }, 4,
       "/2/users/show.json", {{"uid", "401"}}, "expired_token", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The log's size before the call is also the index of the entry the call will add.
    const uint32_t before = s_service->Log().size();
    c.make();
    SNSRequestState* request = Run(sns);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->m_status, c.status) << request->m_text;
    // An empty expected text means the text is not compared, so the unsupported filters are
    // checked by their status alone.
    if (!c.text.empty()) {
      EXPECT_EQ(request->m_text, c.text);
    }
    const zkwebtools::JsonReader log = s_service->Log();
    if (c.path.empty()) {
      EXPECT_EQ(log.size(), before);
    } else {
      ASSERT_EQ(log.size(), before + 1);
      const Json::Value& got = log.GetValue()[before];
      EXPECT_EQ(got["path"].asString(), c.path);
      // A POST carries its parameters in the body and other calls in the address, and the service
      // logs the two apart. Only the parameters a case lists are compared, plus the token that
      // each call has to carry.
      const Json::Value& params = got["method"].asString() == "POST" ? got["form"] : got["query"];
      for (const auto& [name, value] : c.params) EXPECT_EQ(params[name].asString(), value) << name;
      EXPECT_EQ(params["access_token"].asString(), kToken);
    }
    EXPECT_EQ(request->m_resultStrings, c.strings);
    std::vector<std::string> users;
    for (const auto& [id, data] : request->m_resultUserData) users.push_back(id);
    EXPECT_EQ(users, c.users);
    sns->popFinishedRequest();
  }
  // This is the effect of the last case: an expired_token answer ends the sign-in and removes its
  // record.
  EXPECT_FALSE(Wrapper(sns)->isLoggedIn());
  EXPECT_EQ(Record(), "");
}

// Every way a sign-in through its page can end besides a granted code.
TEST_F(SinaWeiboWrapperTest, SignInPageOutcomes) {
  using kovo::host::ScriptedSignInView;
  struct Case {
    const char* why;
    // Acts as the player or the page. It is given the state of the sign-in under way, so a case
    // can answer with the right one or a forged one.
    std::function<void(ScriptedSignInView&, const std::string& state)> play;
    std::string text;
  };
  const std::string redirect = GetSinaWeiboSettings().redirectUrl;
  const std::string failed = SinaWeiboiOSZKSocialLib::kAuthenticationFailed;
  // A denial and a closed page both count as a cancelled login, while a forged state and a page
  // failure give the authentication prefix followed by the reason.
  const Case cases[] = {
      {"a redirect with another state is refused",
       [&](ScriptedSignInView& view, const std::string&) {
         EXPECT_EQ(view.Navigate(redirect + "?code=good&state=forged"), kovo::host::SignInView::Decision::kStop);
       },
       failed + "the answer is not this sign-in's"},
      {"the player denies access",
       [&](ScriptedSignInView& view, const std::string& state) {
         view.Navigate(redirect + "?error=access_denied&state=" + state);
       },
       SinaWeiboiOSZKSocialLib::kLoginCancelled},
      {"the player closes the page", [](ScriptedSignInView& view, const std::string&) { view.CloseByUser(); },
       SinaWeiboiOSZKSocialLib::kLoginCancelled},
      {"the page fails", [](ScriptedSignInView& view, const std::string&) { view.Fail("no network"); },
       failed + "no network"},
  };
  ClientSNSInterface* sns = Start();
  // The cases share one layer, so each also shows that the sign-in before it left nothing behind
  // that keeps a new page from opening.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const uint32_t before = s_service->Log().size();
    const std::string page = OpenPage(sns);
    const std::string state = page.substr(page.find("state=") + 6, 32);
    c.play(View(sns), state);
    SNSRequestState* login = Run(sns);
    EXPECT_EQ(login->m_status, SNSRequestState::kStatusFailed);
    EXPECT_EQ(login->m_text, c.text);
    EXPECT_FALSE(View(sns).IsOpen());
    EXPECT_FALSE(Wrapper(sns)->isLoggedIn());
    EXPECT_EQ(Record(), "");
    EXPECT_EQ(s_service->Log().size(), before);  // no code was exchanged
    sns->popFinishedRequest();
  }

  // Without a sign-in page the sign-in fails at once.
  ResetLayer();
  // Removed after the reset and before the next Start, so the new platform object has no factory
  // to make its page with. Run is called directly because no page opens that could be answered.
  SetRedirectSignInPageFactory(nullptr);
  sns = Start();
  sns->login(CLIENT_SNS_SINA_WEIBO);
  SNSRequestState* login = Run(sns);
  EXPECT_EQ(login->m_status, SNSRequestState::kStatusFailed);
  EXPECT_EQ(login->m_text, failed + "no sign-in page can be shown");
}

// The photo upload (no wrapper operation reaches it): a multipart body holding the picture whole.
TEST_F(SinaWeiboWrapperTest, PhotoUpload) {
  ClientSNSInterface* sns = Start();
  ASSERT_EQ(SignIn(sns, "good")->m_status, SNSRequestState::kStatusDone);
  sns->popFinishedRequest();
  // The length is given because the literal contains NUL bytes, at the first of which a plain
  // conversion would stop. 22 covers the 21 bytes written out and the literal's closing NUL, so
  // the data also ends in a NUL after the two dashes.
  const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\r\n--", 22);
  struct Case {
    const char* why;
    std::string message;
    std::string image;
    int32_t status;
    const char* type;  // the picture's content type the service read; null: nothing sent
  };
  // The content type follows from the first bytes of the data, as no type or file name is passed.
  // A missing message or image ends the request before anything is sent.
  const Case cases[] = {
      {"a PNG with NUL bytes and a boundary-like tail", "first photo", png, 2, "image/png"},
      {"a JPEG", "second", std::string("\xff\xd8\xff\0\x01", 5), 2, "image/jpeg"},
      {"no message", "", png, 4, nullptr},
      {"no image", "text", "", 4, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const uint32_t before = s_service->Log().size();
    // The handler does nothing, so processRequests merely makes this the active, running request.
    // The upload is then started directly on the platform object, which finds the request by its
    // id.
    auto* request = new SNSRequestState(CLIENT_SNS_SINA_WEIBO, &SNSWrapperBase::doNothing,
                                        SNS_REQUEST_TYPE_UPLOAD_PHOTO, SNSRequestState::kResultNone,
                                        SNSRequestState::kStatusQueued);
    sns->pushRequestToFront(request);
    sns->processRequests();
    Wrapper(sns)->platformObject()->sinaweiboiOSZKSocialLib_postPhotoToWall(
        request->m_id, c.message,
        CDynamicMemoryStream(c.image.data(), static_cast<int32_t>(c.image.size())));
    Run(sns);
    // Read before popFinishedRequest, while the request is still the head of the queue.
    EXPECT_EQ(request->m_status, c.status) << request->m_text;
    const zkwebtools::JsonReader log = s_service->Log();
    if (c.type == nullptr) {
      EXPECT_EQ(request->m_text, SinaWeiboiOSZKSocialLib::kImageOrMessageNull);
      EXPECT_EQ(log.size(), before);
    } else {
      ASSERT_EQ(log.size(), before + 1);
      const Json::Value& form = log.GetValue()[before]["form"];
      EXPECT_EQ(log.GetValue()[before]["path"].asString(), "/2/statuses/upload.json");
      EXPECT_EQ(form["status"].asString(), c.message);
      EXPECT_EQ(form["access_token"].asString(), kToken);
      // The service logs a digest of the picture in place of its bytes, so equal digests mean that
      // the multipart body delivered it whole. The digest is lowered to match the case the service
      // writes; the cast to unsigned char keeps tolower within its defined range.
      std::string digest = zkwebtools::GetSHA256HexString(c.image);
      for (char& digit : digest) digit = static_cast<char>(std::tolower(static_cast<unsigned char>(digit)));
      EXPECT_EQ(form["pic"].asString(), digest);
      EXPECT_EQ(form["pic_type"].asString(), c.type);
    }
    sns->popFinishedRequest();
  }
}

// The host loop's becoming-active reaches the platform object: a sign-in whose token expired
// while the game was away is dropped then, the record with it; a valid one stays.
TEST_F(SinaWeiboWrapperTest, BecomingActiveDropsAnExpiredSignIn) {
  // The loop needs an application to call; this one ignores everything, so any change seen comes
  // from the loop's own handling of the event.
  struct QuietApplication : kovo::host::HostApplication {
    void OnEvent(const kovo::host::Event&) override {}
    void OnAlertAnswered(int, int) override {}
    void OnDisplayLink() override {}
  } application;
  auto becomeActive = [&] {
    kovo::host::Event active;
    active.type = kovo::host::EventType::BecomeActive;
    m_host->QueueEvent(active);
    kovo::host::LoopOptions options;
    // One frame is enough to deliver the queued event, and the limit makes the loop return to the
    // test.
    options.maxFrames = 1;
    kovo::host::RunHostLoop(*m_host, application, options);
  };
  ClientSNSInterface* sns = Start();
  ASSERT_EQ(SignIn(sns, "good")->m_status, SNSRequestState::kStatusDone);
  sns->popFinishedRequest();
  becomeActive();
  EXPECT_EQ(Wrapper(sns)->getAccessToken(), kToken);
  EXPECT_NE(Record(), "");

  // Signing in again replaces the valid grant with one already expired. The token stays readable
  // until the game becomes active, which is the moment under test.
  SignIn(sns, "expired");
  sns->popFinishedRequest();
  EXPECT_EQ(Wrapper(sns)->getAccessToken(), kToken);
  becomeActive();
  EXPECT_EQ(Wrapper(sns)->getAccessToken(), "");
  EXPECT_EQ(Record(), "");
  EXPECT_FALSE(Wrapper(sns)->isLoggedIn());
}

// The settings come from the environment over their defaults.
TEST(SinaWeiboRenrenSettings, ReadFromTheEnvironment) {
  struct Case {
    const char* variable;
    // A function rather than a value, so that the environment is read anew at each check below.
    std::function<std::string()> read;
    std::string fallback;
  };
  const Case cases[] = {
      {"KOVO_WEIBO_API_BASE", [] { return ReadSinaWeiboSettings().apiBase; }, "https://api.weibo.com/2/"},
      {"KOVO_WEIBO_OAUTH_BASE", [] { return ReadSinaWeiboSettings().oauthBase; }, "https://api.weibo.com/oauth2/"},
      {"KOVO_WEIBO_REDIRECT_URL", [] { return ReadSinaWeiboSettings().redirectUrl; },
       "https://api.weibo.com/oauth2/default.html"},
      {"KOVO_WEIBO_CA_BUNDLE", [] { return ReadSinaWeiboSettings().caBundlePath; }, ""},
      {"KOVO_RENREN_REST_ENDPOINT", [] { return ReadRenrenSettings().restEndpoint; },
       "https://api.renren.com/restserver.do"},
      {"KOVO_RENREN_CA_BUNDLE", [] { return ReadRenrenSettings().caBundlePath; }, ""},
      {"KOVO_RENREN_AUTHORIZE_URL", [] { return ReadRenrenSignInSettings().authorizeUrl; },
       "https://graph.renren.com/oauth/authorize"},
      {"KOVO_RENREN_REDIRECT_URL", [] { return ReadRenrenSignInSettings().redirectUrl; },
       "http://graph.renren.com/oauth/login_success.html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variable);
    // Cleared first so that a value set in the shell running the tests cannot hide the default,
    // and cleared again at the end so that it does not reach later tests.
    unsetenv(c.variable);
    EXPECT_EQ(c.read(), c.fallback);
    setenv(c.variable, "", 1);
    EXPECT_EQ(c.read(), c.fallback);  // empty: the default
    setenv(c.variable, "https://127.0.0.1:9/x", 1);
    EXPECT_EQ(c.read(), "https://127.0.0.1:9/x");
    unsetenv(c.variable);
  }
}

// The running game's page: the system browser (a stub that follows redirects as a browser does)
// opens the authorisation page, which sends it on to the loopback listener standing for the
// redirect address.
TEST_F(SinaWeiboWrapperTest, SignsInThroughTheBrowser) {
  const std::string opener = std::string(KOVO_TEST_SOURCE_DIR) + "/stub_browser.sh";
  // Replaces the "-" that SetUp put there; the next test's SetUp sets it back.
  setenv("KOVO_URL_OPENER", opener.c_str(), 1);
  setenv("KOVO_TEST_CA", s_service->CaBundle().c_str(), 1);
  SetRedirectSignInPageFactory(testing::MakeBrowserSignInPage);
  // A store on real files takes the place of the scripted keychain, because the permission bits of
  // what is written are checked below.
  FileItemStore store;
  ostrum::SecureStorageManager::GetInstance()->Attach(store.keychain.get(), &m_host->GetScriptedUserDefaults());
  struct Case {
    const char* client;
    int32_t status;
    std::string text;
  };
  // The client id doubles as the script: it goes into the authorisation address, and the service
  // denies, forges the state or grants by it. The granting case comes last so that its record is
  // there for the checks after the loop.
  const Case cases[] = {
      {"deny", SNSRequestState::kStatusFailed, SinaWeiboiOSZKSocialLib::kLoginCancelled},
      {"forge", SNSRequestState::kStatusFailed,
       std::string(SinaWeiboiOSZKSocialLib::kAuthenticationFailed) + "the answer is not this sign-in's"},
      {"weibo-app-1", SNSRequestState::kStatusDone, ""},
  };
  ClientSNSInterface* sns = Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.client);
    // Set after Start, so it takes effect only because the id is read when the sign-in begins.
    GetSNSKeyStore().sinaWeiboAppId = c.client;
    sns->login(CLIENT_SNS_SINA_WEIBO);
    SNSRequestState* login = testing::RunUntilEnded(sns);
    EXPECT_EQ(login->m_status, c.status) << login->m_text;
    EXPECT_EQ(login->m_text, c.text);
    EXPECT_EQ(Wrapper(sns)->isLoggedIn(), c.status == SNSRequestState::kStatusDone);
    sns->popFinishedRequest();
  }
  EXPECT_NE(Record().find(kToken), std::string::npos);
  // The record lives in files of the item store that only their owner may read.
  const std::vector<std::string> modes = store.Modes();
  // Without this check an empty list would pass the loop below without testing a single file.
  EXPECT_FALSE(modes.empty());
  for (const std::string& mode : modes) EXPECT_EQ(mode, "600");
  // A new start restores the sign-in from its record.
  ResetLayer();
  sns = Start();
  EXPECT_TRUE(Wrapper(sns)->isLoggedIn());
  // The store is a local object that dies before TearDown runs, so the layer is reset and the
  // storage manager detached here, while the keychain it points to still exists.
  ResetLayer();
  ostrum::SecureStorageManager::GetInstance()->Attach(nullptr, nullptr);
  unsetenv("KOVO_TEST_CA");
}

}  // namespace
}  // namespace sociallib
