/*
 * Checks how the Facebook wrapper turns social requests into platform calls, with a platform
 * double that writes down what it is asked. A request gets its parameters, goes to a wrapper
 * handler through a member pointer, and is then judged by the recorded call, its status and its
 * text. The double finishes no request, so a forwarded one stays running. The fixture installs the
 * double in a global slot before a test and clears the slot afterwards. The tests for INIT and for
 * a missing platform go through the client interface's queue instead.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "libs/zksociallib_development/client_sns_interface.h"
#include "libs/zksociallib_development/facebook_wrapper.h"
#include "libs/zksociallib_development/tests/sns_test_support.h"

namespace sociallib {
namespace {

// The scriptable Facebook platform: records every call with its arguments as one text.
class RecordingFacebookPlatform : public FacebookPlatform {
 public:
  // In call order. Tests clear it between steps and compare it with a one-element list, which
  // proves both the arguments and that nothing else was called.
  std::vector<std::string> calls;
  // The answer of isLoggedIn, and so the switch between the forwarding and refusing paths of
  // guarded operations.
  bool loggedIn = false;
  std::string token;

  // A text has the form name(arg|arg), the name being the method's without its shared prefix. The
  // leading int32_t is left out of the text, so no test depends on it.
  void Record(const std::string& call) { calls.push_back(call); }
  void facebookiOSZKSocialLib_init(int32_t) override { Record("init()"); }
  void facebookiOSZKSocialLib_getMe(int32_t) override { Record("getMe()"); }
  void facebookiOSZKSocialLib_getUserLocale(int32_t) override { Record("getUserLocale()"); }
  void facebookiOSZKSocialLib_getFriends(int32_t, uint32_t f) override { Record("getFriends(" + std::to_string(f) + ")"); }
  void facebookiOSZKSocialLib_getFriendsAmong(int32_t, const std::string& ids, uint32_t f) override {
    Record("getFriendsAmong(" + ids + "|" + std::to_string(f) + ")");
  }
  // The offset arrives already multiplied out by the wrapper: page 3 of size 25 is recorded as
  // 75|25.
  void facebookiOSZKSocialLib_getFriendsData(int32_t, uint32_t f, int32_t offset, int32_t limit) override {
    Record("getFriendsData(" + std::to_string(f) + "|" + std::to_string(offset) + "|" + std::to_string(limit) + ")");
  }
  void facebookiOSZKSocialLib_queryPermission(int32_t, const std::string& p) override { Record("queryPermission(" + p + ")"); }
  void facebookiOSZKSocialLib_requestPermissions(int32_t, const std::string& p, bool publish) override {
    Record("requestPermissions(" + p + "|" + (publish ? "1" : "0") + ")");
  }
  void facebookiOSZKSocialLib_getUserData(int32_t, const std::string& ids) override { Record("getUserData(" + ids + ")"); }
  void facebookiOSZKSocialLib_getUserNames(int32_t, const std::string& ids) override { Record("getUserNames(" + ids + ")"); }
  void facebookiOSZKSocialLib_getAvatar(int32_t) override { Record("getAvatar()"); }
  void facebookiOSZKSocialLib_getAppId(int32_t) override { Record("getAppId()"); }
  void facebookiOSZKSocialLib_likeObject(int32_t, const std::string& id) override { Record("likeObject(" + id + ")"); }
  void facebookiOSZKSocialLib_getUserLikes(int32_t, const std::string& id) override { Record("getUserLikes(" + id + ")"); }
  // Joins the seven fields in the order in which the feed cases write their parameters. Empty
  // fields keep their bars, so a post with just the message m becomes m followed by six bars.
  static std::string Post(const FeedPost& p) {
    return p.message + "|" + p.link + "|" + p.name + "|" + p.picture + "|" + p.description + "|" + p.actionName + "|" +
           p.caption;
  }
  // The locale follows one more bar. With no locale set the recorded text therefore ends in a bar
  // before the bracket, as the feed dialog case expects.
  void facebookiOSZKSocialLib_postMessageToWall(int32_t, const FeedPost& p, const std::string& locale) override {
    Record("postMessageToWall(" + Post(p) + "|" + locale + ")");
  }
  void facebookiOSZKSocialLib_postMessageToWallWithoutDialog(int32_t, const FeedPost& p) override {
    Record("postMessageToWallWithoutDialog(" + Post(p) + ")");
  }
  void facebookiOSZKSocialLib_postPhotoToWallWithoutDialog(int32_t, const std::string& photo,
                                                           const std::string& message) override {
    Record("postPhotoToWallWithoutDialog(" + photo + "|" + message + ")");
  }
  // The array parameter is really a pointer, so the 5 is not enforced by the language; the caller
  // must supply five readable strings.
  void facebookiOSZKSocialLib_uploadVideo(int32_t, const std::string t[5]) override {
    Record("uploadVideo(" + t[0] + "|" + t[1] + "|" + t[2] + "|" + t[3] + "|" + t[4] + ")");
  }
  // Here four strings must be readable, under the same pointer rule as for uploadVideo.
  void facebookiOSZKSocialLib_postOpenGraphAction(int32_t, const std::string t[4]) override {
    Record("postOpenGraphAction(" + t[0] + "|" + t[1] + "|" + t[2] + "|" + t[3] + ")");
  }
  void facebookiOSZKSocialLib_sendGameRequest(int32_t, const std::string& ids, const std::string& m) override {
    Record("sendGameRequest(" + ids + "|" + m + ")");
  }
  void facebookiOSZKSocialLib_login(int32_t) override { Record("login()"); }
  void facebookiOSZKSocialLib_logout(int32_t) override { Record("logout()"); }
  void facebookiOSZKSocialLib_gotAchievement(int32_t, const std::string& a) override { Record("gotAchievement(" + a + ")"); }
  void facebookiOSZKSocialLib_resetAchievement(int32_t, const std::string& a) override {
    Record("resetAchievement(" + a + ")");
  }
  void facebookiOSZKSocialLib_getApp(int32_t) override { Record("getApp()"); }
  void facebookiOSZKSocialLib_getUserScore(int32_t, const std::string& u) override { Record("getUserScore(" + u + ")"); }
  void facebookiOSZKSocialLib_getAppScores(int32_t, const std::string& a) override { Record("getAppScores(" + a + ")"); }
  // The score is unsigned: a request parameter of -1 is recorded as 4294967295, which is 2^32 - 1.
  void facebookiOSZKSocialLib_updateUserScore(int32_t, uint32_t s) override {
    Record("updateUserScore(" + std::to_string(s) + ")");
  }
  void facebookiOSZKSocialLib_deleteUserScore(int32_t) override { Record("deleteUserScore()"); }
  void facebookiOSZKSocialLib_getUserAchievements(int32_t, const std::string& u) override {
    Record("getUserAchievements(" + u + ")");
  }
  // Not recorded, because a login query in the list would break the exact comparisons and the
  // checks for an empty list.
  bool facebookiOSZKSocialLib_isLoggedIn() override { return loggedIn; }
  // Answers true, so a false from the wrapper's handleOpenURL shows that the wrapper decided by
  // itself.
  bool facebookiOSZKSocialLib_handleOpenURL(const std::string& url) override {
    Record("handleOpenURL(" + url + ")");
    return true;
  }
  std::string facebookiOSZKSocialLib_getAccessToken() override { return token; }
};

// Owns the platform double and a wrapper that Run calls directly, without a queue. Tests that need
// the queue build an interface with MakeInterface, and its calls arrive at the same installed
// double.
class FacebookTest : public testing::SnsHostFixture {
 protected:
  void SetUp() override {
    SnsHostFixture::SetUp();
    // The slot gets a plain pointer to a member of this fixture, so it must not stay set after the
    // fixture is gone.
    SetFacebookPlatform(&m_platform);
  }
  void TearDown() override {
    // Clears the slot while m_platform still exists, undoing the steps of SetUp in reverse order.
    SetFacebookPlatform(nullptr);
    SnsHostFixture::TearDown();
  }
  // Copies of the two fields that the tests compare, needed because the request itself is a local
  // of Run and ends with it.
  struct Outcome {
    int32_t status;
    std::string text;
  };
  // Runs one request on the wrapper with the parameters the writer gives.
  Outcome Run(int32_t type, SNSRequestHandler handler, const std::function<void(SNSRequestState*)>& write) {
    // The request starts as running, as if a queue had already started it. If it is still running
    // afterwards, the handler has left it for the platform to finish.
    SNSRequestState request(CLIENT_SNS_FACEBOOK, handler, type, SNSRequestState::kResultNone,
                            SNSRequestState::kStatusRunning);
    // The parameters must be in place before the handler reads them. A null writer means the
    // operation takes none.
    if (write) write(&request);
    (m_wrapper.*handler)(&request);
    return {request.m_status, request.m_text};
  }

  RecordingFacebookPlatform m_platform;
  FacebookSNSWrapper m_wrapper;
};

using Writer = std::function<void(SNSRequestState*)>;

// Builds a writer for requests whose parameters are all strings: Texts({"a", "b"}) announces two
// parameters and then writes a and b in that order.
Writer Texts(std::vector<std::string> texts) {
  // Captures the list by value, since the writer is kept in a case table and runs long after this
  // call has returned.
  return [texts](SNSRequestState* r) {
    r->beginWriteParams(int32_t(texts.size()));
    for (const std::string& text : texts) r->writeStringParam(text);
  };
}

// The complete refusal text, compared character by character with the space before the colon and
// the closing line break. For a uid request it ends in "request : SNS_REQUEST_TYPE_UID!" and that
// break.
std::string NotLoggedIn(const char* type) {
  return std::string("ERROR: User is not logged into CLIENT_SNS_FACEBOOK SNS so they can't make request : ") + type +
         "!\n";
}

// Runs the whole table signed in and then signed out. Guarded operations must be forwarded in the
// first round and refused in the second, while unguarded ones must reach the platform in both.
TEST_F(FacebookTest, EachOperationReachesThePlatformOrFailsWithTheBaseText) {
  struct Case {
    const char* why;
    int32_t type;
    SNSRequestHandler handler;
    // Null for operations without parameters. The photo case also fills m_text, which is where the
    // handler finds the photo bytes.
    Writer write;
    // True if the wrapper must refuse the operation while nobody is signed in.
    bool guarded;
    // The text after the wrapper's own conversions: the ids a, b and c become a,b,c, page 3 of
    // size 25 becomes offset 75, and an empty user id becomes me.
    std::string call;  // empty: no call
  } cases[] = {
      {"uid", SNS_REQUEST_TYPE_UID, &SNSWrapperBase::getUid, nullptr, true, "getMe()"},
      {"locale", SNS_REQUEST_TYPE_GET_USER_LOCALE, &SNSWrapperBase::getUserLocale, nullptr, true, "getUserLocale()"},
      {"friends without ids", SNS_REQUEST_TYPE_FRIENDS, &SNSWrapperBase::getFriends,
       [](SNSRequestState* r) { r->beginWriteParams(2); r->writeIntParam(1); r->writeStringArrayParam({}); }, true,
       "getFriends(1)"},
      {"friends among ids joined by commas", SNS_REQUEST_TYPE_FRIENDS, &SNSWrapperBase::getFriends,
       [](SNSRequestState* r) { r->beginWriteParams(2); r->writeIntParam(0); r->writeStringArrayParam({"a", "b", "c"}); },
       true, "getFriendsAmong(a,b,c|0)"},
      {"friends page: page x size as offset", SNS_REQUEST_TYPE_FRIENDS_DATA, &SNSWrapperBase::getFriendsData,
       [](SNSRequestState* r) { r->beginWriteParams(3); r->writeIntParam(2); r->writeIntParam(3); r->writeIntParam(25); },
       true, "getFriendsData(2|75|25)"},
      {"permission", SNS_REQUEST_TYPE_HAS_PERMISSION, &SNSWrapperBase::checkPermission, Texts({"email"}), true,
       "queryPermission(email)"},
      {"request permissions", SNS_REQUEST_TYPE_REQUEST_PERMISSIONS, &SNSWrapperBase::requestPermissions,
       [](SNSRequestState* r) { r->beginWriteParams(2); r->writeStringParam("publish_actions"); r->writeIntParam(1); },
       true, "requestPermissions(publish_actions|1)"},
      {"user data", SNS_REQUEST_TYPE_USER_DATA, &SNSWrapperBase::getUserData,
       [](SNSRequestState* r) { r->beginWriteParams(1); r->writeStringArrayParam({"1", "2"}); }, true, "getUserData(1,2)"},
      {"user names", SNS_REQUEST_TYPE_USER_NAMES, &SNSWrapperBase::getUserNames,
       [](SNSRequestState* r) { r->beginWriteParams(1); r->writeStringArrayParam({"7"}); }, true, "getUserNames(7)"},
      {"name", SNS_REQUEST_TYPE_NAME, &SNSWrapperBase::getName, nullptr, true, "getMe()"},
      {"avatar", SNS_REQUEST_TYPE_AVATAR, &SNSWrapperBase::getAvatar, nullptr, true, "getAvatar()"},
      {"app id unguarded", SNS_REQUEST_TYPE_APP_ID, &SNSWrapperBase::getAppid, nullptr, false, "getAppId()"},
      {"like object unguarded", SNS_REQUEST_TYPE_LIKE_OBJECT, &SNSWrapperBase::likeObject, Texts({"o1"}), false,
       "likeObject(o1)"},
      {"likes unguarded", SNS_REQUEST_TYPE_LIKE, &SNSWrapperBase::getUserLikes, Texts({"o2"}), false,
       "getUserLikes(o2)"},
      {"feed dialog", SNS_REQUEST_TYPE_POST_TO_WALL, &SNSWrapperBase::postMessageToWall,
       Texts({"m", "l", "n", "p", "d", "a", "c"}), true, "postMessageToWall(m|l|n|p|d|a|c|)"},
      {"feed post", SNS_REQUEST_TYPE_POST_TO_WALL_WITHOUT_DIALOG, &SNSWrapperBase::postMessageToWallWithoutDialog,
       Texts({"m", "l", "n", "p", "d", "a", "c"}), true, "postMessageToWallWithoutDialog(m|l|n|p|d|a|c)"},
      {"photo bytes from the text", SNS_REQUEST_TYPE_POST_PHOTO_TO_WALL_WITHOUT_DIALOG,
       &SNSWrapperBase::postPhotoToWallWithoutDialog,
       [](SNSRequestState* r) { r->beginWriteParams(1); r->writeStringParam("hi"); r->m_text = "PNG"; }, true,
       "postPhotoToWallWithoutDialog(PNG|hi)"},
      {"video", SNS_REQUEST_TYPE_UPLOAD_VIDEO, &SNSWrapperBase::uploadVideo, Texts({"1", "2", "3", "4", "5"}), true,
       "uploadVideo(1|2|3|4|5)"},
      {"open graph", SNS_REQUEST_TYPE_POST_OPEN_GRAPH_ACTION, &SNSWrapperBase::postOpenGraphAction,
       Texts({"1", "2", "3", "4"}), true, "postOpenGraphAction(1|2|3|4)"},
      {"game request", SNS_REQUEST_TYPE_GAME_REQUEST, &SNSWrapperBase::sendGameRequestToFriends,
       [](SNSRequestState* r) {
         // Three parameters are written, but the expected call holds just the joined ids and the
         // message; the third one does not reach the platform.
         r->beginWriteParams(3); r->writeStringArrayParam({"x", "y"}); r->writeStringParam("msg"); r->writeStringParam("t");
       },
       true, "sendGameRequest(x,y|msg)"},
      {"login unguarded", SNS_REQUEST_TYPE_LOGIN, &SNSWrapperBase::login, nullptr, false, "login()"},
      {"logout unguarded", SNS_REQUEST_TYPE_LOGOUT, &SNSWrapperBase::logout, nullptr, false, "logout()"},
      {"achievement", SNS_REQUEST_TYPE_GOT_ACHIEVEMENT, &SNSWrapperBase::gotAchievement, Texts({"ach"}), true,
       "gotAchievement(ach)"},
      {"app unguarded", SNS_REQUEST_TYPE_APP, &SNSWrapperBase::getApp, nullptr, false, "getApp()"},
      {"user score", SNS_REQUEST_TYPE_USER_SCORE, &SNSWrapperBase::getUserScore, Texts({"u"}), true,
       "getUserScore(u)"},
      {"app scores", SNS_REQUEST_TYPE_APP_SCORES, &SNSWrapperBase::getAppScores, Texts({"app"}), true,
       "getAppScores(app)"},
      {"update score", SNS_REQUEST_TYPE_UPDATE_USER_SCORE, &SNSWrapperBase::updateUserScore,
       [](SNSRequestState* r) { r->beginWriteParams(1); r->writeIntParam(-1); }, true, "updateUserScore(4294967295)"},
      {"delete score", SNS_REQUEST_TYPE_DELETE_USER_SCORE, &SNSWrapperBase::deleteUserScore, nullptr, true,
       "deleteUserScore()"},
      {"achievements of me for an empty id", SNS_REQUEST_TYPE_GET_USER_ACHIEVEMENTS,
       &SNSWrapperBase::getUserAchievements, Texts({""}), true, "getUserAchievements(me)"},
      {"achievements of a user", SNS_REQUEST_TYPE_GET_USER_ACHIEVEMENTS, &SNSWrapperBase::getUserAchievements,
       Texts({"42"}), true, "getUserAchievements(42)"},
      {"reset achievement", SNS_REQUEST_TYPE_RESET_ACHIEVEMENT, &SNSWrapperBase::resetAchievement, Texts({"ach"}),
       true, "resetAchievement(ach)"},
  };
  for (const bool loggedIn : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.why) + (loggedIn ? ", logged in" : ", logged out"));
      m_platform.loggedIn = loggedIn;
      // Removes the previous case's call, without which the one-element comparison below would
      // fail.
      m_platform.calls.clear();
      const Outcome outcome = Run(c.type, c.handler, c.write);
      if (loggedIn || !c.guarded) {
        EXPECT_EQ(m_platform.calls, std::vector<std::string>{c.call});
        EXPECT_EQ(outcome.status, SNSRequestState::kStatusRunning);  // the platform finishes it
      } else {
        // A refusal has to happen before the platform is touched, so the status alone would not be
        // enough.
        EXPECT_TRUE(m_platform.calls.empty());
        EXPECT_EQ(outcome.status, SNSRequestState::kStatusFailed);
        EXPECT_EQ(outcome.text, NotLoggedIn(GetRequestTypeName(c.type)));
      }
    }
  }
}

// The dialogs and the sign-in hand the player to a screen of the network; other requests do not.
TEST_F(FacebookTest, TheDialogsAndTheSignInMarkTheirRequestsInteractive) {
  struct Case {
    const char* why;
    int32_t type;
    SNSRequestHandler handler;
    Writer write;
    // The expected m_isInteractive once the handler has returned.
    bool interactive;
  } cases[] = {
      {"feed dialog", SNS_REQUEST_TYPE_POST_TO_WALL, &SNSWrapperBase::postMessageToWall,
       Texts({"m", "l", "n", "p", "d", "a", "c"}), true},
      {"requests dialog", SNS_REQUEST_TYPE_GAME_REQUEST, &SNSWrapperBase::sendGameRequestToFriends,
       [](SNSRequestState* r) {
         r->beginWriteParams(3); r->writeStringArrayParam({"1"}); r->writeStringParam("msg"); r->writeStringParam("t");
       },
       true},
      {"sign-in", SNS_REQUEST_TYPE_LOGIN, &SNSWrapperBase::login, nullptr, true},
      {"feed post without a dialog", SNS_REQUEST_TYPE_POST_TO_WALL_WITHOUT_DIALOG,
       &SNSWrapperBase::postMessageToWallWithoutDialog, Texts({"m", "l", "n", "p", "d", "a", "c"}), false},
      {"sign-out", SNS_REQUEST_TYPE_LOGOUT, &SNSWrapperBase::logout, nullptr, false},
  };
  // The feed and requests dialogs are guarded, so signed out they would be refused instead of
  // opened.
  m_platform.loggedIn = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Built here rather than through Run, because Outcome does not carry m_isInteractive.
    SNSRequestState request(CLIENT_SNS_FACEBOOK, c.handler, c.type, SNSRequestState::kResultNone,
                            SNSRequestState::kStatusRunning);
    if (c.write) c.write(&request);
    (m_wrapper.*c.handler)(&request);
    EXPECT_EQ(request.m_isInteractive, c.interactive);
  }
}

// Page 70000 of size 70000 starts at 4900000000. Cut to 32 bits that is 605032704, a positive
// number that would pass for a real offset, so the wrapper has to notice the overflow and not just
// a negative result.
TEST_F(FacebookTest, FriendsPageBeyondThe32BitOffsetFails) {
  m_platform.loggedIn = true;
  const Outcome outcome = Run(SNS_REQUEST_TYPE_FRIENDS_DATA, &SNSWrapperBase::getFriendsData, [](SNSRequestState* r) {
    r->beginWriteParams(3);
    r->writeIntParam(2);
    r->writeIntParam(70000);
    r->writeIntParam(70000);  // 4.9e9: wraps to a small offset in 32 bits
  });
  // The player is signed in, so the missing call and the failure come from the offset and not from
  // the login guard.
  EXPECT_TRUE(m_platform.calls.empty());
  EXPECT_EQ(outcome.status, SNSRequestState::kStatusFailed);
}

TEST_F(FacebookTest, FriendsWallAlwaysFailsAndQueriesAnswerAtOnce) {
  // Signed in or not, a friend's wall post answers "not configured".
  for (const bool loggedIn : {true, false}) {
    m_platform.loggedIn = loggedIn;
    // Both handlers run under one request type, which is enough because the expected text does not
    // mention the type.
    for (SNSRequestHandler handler :
         {&SNSWrapperBase::postMessageToFriendsWall, &SNSWrapperBase::postMessageToFriendsWallWithoutDialog}) {
      const Outcome outcome = Run(SNS_REQUEST_TYPE_POST_TO_FRIENDS_WALL, handler, nullptr);
      EXPECT_EQ(outcome.status, SNSRequestState::kStatusFailed);
      EXPECT_EQ(outcome.text, "ERROR: You didn't mark SNS CLIENT_SNS_FACEBOOK in snsConfig.json as being supported or "
                              "Device/OS Firmware doesn't currently support it!\n")
          << loggedIn;
    }
  }
  // The loop ended with the signed-out round, so the login is switched on again for the queries
  // below.
  m_platform.loggedIn = true;
  // None of the four refused wall posts reached the platform.
  EXPECT_TRUE(m_platform.calls.empty());
  // The double would have recorded the URL and answered true, so this false is the wrapper's own
  // answer to an empty URL.
  EXPECT_FALSE(m_wrapper.handleOpenURL(""));
  EXPECT_TRUE(m_platform.calls.empty());
  EXPECT_TRUE(m_wrapper.handleOpenURL("fb123://x"));
  EXPECT_EQ(m_platform.calls, std::vector<std::string>{"handleOpenURL(fb123://x)"});
  m_platform.token = "tok";
  EXPECT_EQ(m_wrapper.getAccessToken(), "tok");
  // The login secret is the same string as the access token.
  EXPECT_EQ(m_wrapper.getLoginSecret(), "tok");
}

TEST_F(FacebookTest, InitIsDoneAtOnceAndTheLocaleReachesTheFeedDialog) {
  ClientSNSInterface* sns = MakeInterface({"Facebook"}, false);
  sns->initSNS(CLIENT_SNS_FACEBOOK);
  sns->processRequests();
  // The double completes nothing, so INIT must have been finished on this side, within the single
  // processRequests call.
  EXPECT_EQ(sns->getCurrentActiveRequestState()->m_status, SNSRequestState::kStatusDone);
  EXPECT_TRUE(sns->isSnsInitialized(CLIENT_SNS_FACEBOOK));
  EXPECT_EQ(m_platform.calls, std::vector<std::string>{"init()"});
  m_platform.loggedIn = true;
  // Drops the recorded init() so that the next comparison sees the wall post alone.
  m_platform.calls.clear();
  m_wrapper.setLocale("de_DE");
  // Just the message is filled: the seven fields give six bars, and the bar before the locale
  // makes the seventh.
  Run(SNS_REQUEST_TYPE_POST_TO_WALL, &SNSWrapperBase::postMessageToWall, Texts({"m", "", "", "", "", "", ""}));
  EXPECT_EQ(m_platform.calls, std::vector<std::string>{"postMessageToWall(m|||||||de_DE)"});
}

TEST_F(FacebookTest, WithoutAnInstalledPlatformEveryRequestFailsAtOnce) {
  // Takes out the double that SetUp installed, leaving the slot empty for the rest of the test.
  SetFacebookPlatform(nullptr);
  ClientSNSInterface* sns = MakeInterface({"Facebook"});
  // Login is unguarded, so the failure below cannot be the "not logged in" refusal.
  sns->login(CLIENT_SNS_FACEBOOK);
  sns->processRequests();
  // A failed request stays at the head until it is popped, so its result can still be read here.
  const SNSRequestState* request = sns->getCurrentActiveRequestState();
  EXPECT_EQ(request->m_status, SNSRequestState::kStatusFailed);
  EXPECT_EQ(request->m_resultType, SNSRequestState::kResultText);
  EXPECT_EQ(request->m_text, "Facebook platform not available");
  EXPECT_FALSE(sns->isLoggedIn(CLIENT_SNS_FACEBOOK));
}

}  // namespace
}  // namespace sociallib
