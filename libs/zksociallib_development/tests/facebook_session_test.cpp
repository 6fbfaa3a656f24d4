/*
 * Runs the Facebook library against a scripted client and checks what it sends and what it leaves
 * in each request. A typical test scripts answers, prompts, openings or dialogs in the client,
 * puts a running request at the head of the shared queue, calls a library method with that
 * request's id and drains the main-thread queue. Only after the drain are the request's status,
 * text and results read, together with the client's log of calls. Scripting has to come before the
 * call, since the client serves what it was given. The parser tests skip the queue and pass a
 * parsed answer and a local request straight to the library. The last test needs no fixture and
 * reads an app id out of configuration text.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "libs/zksociallib_development/client_sns_interface.h"
#include "libs/zksociallib_development/facebook_game_platform.h"
#include "libs/zksociallib_development/facebook_session.h"
#include "libs/zksociallib_development/scripted_facebook_client.h"
#include "libs/zksociallib_development/tests/sns_test_support.h"
#include "host/main_queue.h"

namespace sociallib {
namespace {

using Client = ScriptedFacebookClient;
using State = FacebookSessionState;

// Both publish permissions sit in one dictionary with the integer 1, the shape and value that the
// permission check accepts.
constexpr char kGranted[] = R"({"data":[{"publish_actions":1,"publish_stream":1}]})";
// Well formed but without a publish permission, so the check fails on the missing key and not on
// the shape of the answer.
constexpr char kMissing[] = R"({"data":[{"email":1}]})";
constexpr char kParsing[] = "Facebook iOS SNS ERROR: Error on parsing.\n";
constexpr char kPostCancelled[] = "Facebook iOS SNS ERROR: User canceled the post dialog.\n";

// The text becomes the error's first member and the flag its last. With the flag set, a failed
// sign-in also marks its request as cancelled by the user; the default leaves that mark off.
FacebookError Err(const std::string& text, bool cancelled = false) { return FacebookError{text, "", "", false, cancelled}; }

// Shared setting for the library tests: an interface with its request queue, a scripted client and
// the library built on that client. The library works on the fixture's own client object, so a
// test can change the script or the session flags at any time and the next call sees it.
class FacebookSessionTest : public testing::SnsHostFixture {
 protected:
  void SetUp() override {
    SnsHostFixture::SetUp();
    m_sns = MakeInterface({});
    // Each test begins signed in, with a token that shows up in the expected log lines as
    // access_token=tok3n. Tests about opening a session undo these three settings first.
    m_client.hasSession = true;
    m_client.open = true;
    m_client.token = "tok3n";
    m_facebook = std::make_unique<FacebookiOSZKSocialLib>(m_client);
  }
  void TearDown() override {
    // The library goes first, then leftover tasks run while the host fixture is still up, so none
    // of them reaches the next test. A task still queued here therefore runs after the library is
    // destroyed.
    m_facebook.reset();
    Drain();
    SnsHostFixture::TearDown();
  }

  // Draining repeats because a task may queue another one, as a permission answer does when it
  // leads to a post. It stops once a turn reports zero, and after 100 turns at the latest, so a
  // chain that keeps queuing itself can't hang the test.
  static void Drain() {
    for (int turn = 0; turn < 100 && kovo::host::DrainMainThreadQueue() > 0; ++turn) {
    }
  }

  // A running Facebook request of the type at the head of the queue.
  SNSRequestState* Start(int32_t type) {
    // The raw pointer goes to the queue and is not deleted by the tests, which read the results
    // through it after the drain. A later request pushed the same way stands in front of this one,
    // so library calls name their request by m_id and not by position.
    auto* request = new SNSRequestState(CLIENT_SNS_FACEBOOK, &SNSWrapperBase::getUid, type,
                                        SNSRequestState::kResultNone, SNSRequestState::kStatusRunning);
    m_sns->pushRequestToFront(request);
    return request;
  }

  // Replaces the whole list of answers for the key, for example "GET me/permissions", with this
  // single one. Tests that need different answers in sequence fill m_client.answers themselves.
  void Answer(const std::string& key, const std::string& json) { m_client.answers[key] = {Client::FromJson(json)}; }

  // Compares whole lines, parameters included, so a changed parameter or a changed order of
  // parameters counts as not logged.
  bool Logged(const std::string& line) const {
    for (const std::string& entry : m_client.log) {
      if (entry == line) return true;
    }
    return false;
  }
  // Joins the log into one text for failure messages, so that a failed check shows which calls
  // were really made.
  std::string Log() const {
    std::string all;
    for (const std::string& entry : m_client.log) all += entry + "\n";
    return all;
  }

  // Valid until resetForTests; a test that resets the interface has to fetch this pointer again
  // from MakeInterface.
  ClientSNSInterface* m_sns = nullptr;
  // Declared before m_facebook so that it is destroyed after it, as the library keeps using this
  // object.
  Client m_client;
  std::unique_ptr<FacebookiOSZKSocialLib> m_facebook;
};

// ---- Session

TEST_F(FacebookSessionTest, StartReopensSilentlyOnlyWithAStoredToken) {
  // With no session, no token and no scripted opening, the silent attempt leads nowhere: the log
  // shows the attempt, and the library stays signed out without showing a prompt.
  m_client.hasSession = false;
  m_client.open = false;
  m_client.token.clear();
  m_facebook->facebookiOSZKSocialLib_init(0);
  Drain();
  EXPECT_EQ(m_client.log, (std::vector<std::string>{"ACTIVATE-APP", "OPEN-READ email,user_birthday silent"}));
  EXPECT_FALSE(m_facebook->facebookiOSZKSocialLib_isLoggedIn());

  // One entry in openings describes one attempt, as the list of state changes it goes through.
  // This one opens at once without an error, and the token read below then comes from the client's
  // script instead of the fixture's.
  m_client.openings.push_back({{State::kOpen, std::nullopt}});
  m_facebook->facebookiOSZKSocialLib_init(0);
  Drain();
  EXPECT_TRUE(m_facebook->facebookiOSZKSocialLib_isLoggedIn());
  EXPECT_EQ(m_facebook->facebookiOSZKSocialLib_getAccessToken(), "scripted-token");
}

// The share dialog decides the path. Without it, one OPEN-ALL asks for the combined list. With it,
// sign-in opens with read permissions, reads me/permissions and prompts for publishing only if
// that is missing, so kGranted gives no ASK-PUBLISH and kMissing gives one. A failed prompt fails
// the whole login with the prompt's text. A failed opening clears the session; its text is the
// error's own, or "Login error\n" if there is none, and only the cancelling error sets the
// cancelled mark.
TEST_F(FacebookSessionTest, SignInCases) {
  struct Case {
    const char* why;
    bool shareDialog;
    std::vector<Client::StateChange> states;
    const char* permissions;  // answer of me/permissions, null: none scripted
    // One entry for each permission prompt: an empty optional means the user accepted, an error
    // means the prompt failed with that text.
    std::vector<FacebookErrorOpt> prompts;
    int32_t status;
    std::string text;
    bool cancelled;
    // These lines must occur somewhere in the log, in no checked order, while the absentLog lines
    // must not occur at all.
    std::vector<std::string> expectedLog;
    std::vector<std::string> absentLog;
  } cases[] = {
      {"no share dialog: one prompt for the combined list, no permission read",
       false,
       {{State::kOpening, std::nullopt}, {State::kOpen, std::nullopt}},
       nullptr,
       {},
       SNSRequestState::kStatusDone,
       "",
       false,
       {"OPEN-ALL publish_actions,email,user_birthday"},
       {"GET me/permissions"}},
      {"share dialog, publish already granted: no second prompt",
       true,
       {{State::kOpen, std::nullopt}},
       kGranted,
       {},
       SNSRequestState::kStatusDone,
       "",
       false,
       {"OPEN-READ email,user_birthday show", "GET me/permissions"},
       {"ASK-PUBLISH publish_actions friends"}},
      {"share dialog, publish missing then granted",
       true,
       {{State::kOpen, std::nullopt}},
       kMissing,
       {std::nullopt},
       SNSRequestState::kStatusDone,
       "",
       false,
       {"GET me/permissions", "ASK-PUBLISH publish_actions friends"},
       {}},
      {"share dialog, publish prompt fails",
       true,
       {{State::kOpen, std::nullopt}},
       kMissing,
       {Err("prompt failed")},
       SNSRequestState::kStatusFailed,
       "prompt failed",
       false,
       {"ASK-PUBLISH publish_actions friends"},
       {}},
      {"cancelled with a cancelling error",
       false,
       {{State::kClosedLoginFailed, Err("The user cancelled", true)}},
       nullptr,
       {},
       SNSRequestState::kStatusFailed,
       "The user cancelled",
       true,
       {"CLOSE-CLEAR"},
       {}},
      {"cancelled without error",
       false,
       {{State::kClosedLoginFailed, std::nullopt}},
       nullptr,
       {},
       SNSRequestState::kStatusFailed,
       "Login error\n",
       false,
       {"CLOSE-CLEAR"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Each row starts from an empty queue and a new script. The client is assigned in place, not
    // replaced by another object, because the library built in SetUp is kept for all rows and
    // still refers to it. The assignment also drops the signed-in state from SetUp.
    ClientSNSInterface::resetForTests();
    m_sns = MakeInterface({});
    m_client = Client();
    m_client.shareDialog = c.shareDialog;
    m_client.openings.push_back(c.states);
    // Rows without a permission answer leave it unscripted, as their path is not expected to read
    // permissions.
    if (c.permissions != nullptr) Answer("GET me/permissions", c.permissions);
    for (const FacebookErrorOpt& prompt : c.prompts) m_client.prompts.push_back(prompt);
    SNSRequestState* login = Start(SNS_REQUEST_TYPE_LOGIN);
    m_facebook->facebookiOSZKSocialLib_login(login->m_id);
    Drain();
    EXPECT_EQ(login->m_status, c.status) << Log();
    EXPECT_EQ(login->m_text, c.text);
    EXPECT_EQ(login->m_cancelledByUser, c.cancelled);
    for (const std::string& line : c.expectedLog) EXPECT_TRUE(Logged(line)) << line << "\n" << Log();
    for (const std::string& line : c.absentLog) EXPECT_FALSE(Logged(line)) << line << "\n" << Log();
  }
}

// A logout has to end as done even if there is nothing to close, since a request left running
// would never report back to the game.
TEST_F(FacebookSessionTest, SignOutIsDoneWithAndWithoutASession) {
  SNSRequestState* logout = Start(SNS_REQUEST_TYPE_LOGOUT);
  m_client.hasSession = false;
  m_client.open = false;
  m_facebook->facebookiOSZKSocialLib_logout(logout->m_id);
  Drain();
  EXPECT_EQ(logout->m_status, SNSRequestState::kStatusDone);

  // Going through init opens a session by way of the library, so the second logout has something
  // to close: it must clear the session and leave an empty token behind.
  m_client.hasSession = true;
  m_client.openings.push_back({{State::kOpen, std::nullopt}});
  m_facebook->facebookiOSZKSocialLib_init(0);
  Drain();
  SNSRequestState* second = Start(SNS_REQUEST_TYPE_LOGOUT);
  m_facebook->facebookiOSZKSocialLib_logout(second->m_id);
  Drain();
  EXPECT_EQ(second->m_status, SNSRequestState::kStatusDone);
  EXPECT_TRUE(Logged("CLOSE-CLEAR"));
  EXPECT_EQ(m_facebook->facebookiOSZKSocialLib_getAccessToken(), "");
}

// Becoming active with a closed session passes two notices to the client and stops there. No "GET
// me" follows, so there is no answer that could put a logout on the queue.
TEST_F(FacebookSessionTest, BecomingActiveWithoutOpenSessionQueuesNothing) {
  m_client.open = false;
  m_facebook->didBecomeActive();
  Drain();
  EXPECT_EQ(m_client.log, (std::vector<std::string>{"BECAME-ACTIVE", "ACTIVATE-APP"}));
  EXPECT_TRUE(m_sns->getRequests().empty());
}

// Two answers overlap here. A friends answer is held back while the check made on becoming active
// fails and puts a logout at the head of the queue. When the friends answer comes at last, its id
// 77 must go to the friends request it was asked for, although another request now stands in
// front.
TEST_F(FacebookSessionTest, RevokedSessionPutsADoneLogoutAtTheHeadAndHeldAnswersKeepTheirRequest) {
  SNSRequestState* friends = Start(SNS_REQUEST_TYPE_FRIENDS);
  // The second argument of FromJson holds the answer back until ReleaseHeld, so the friends
  // request is still waiting after the drain.
  m_client.answers["GET me/friends"] = {Client::FromJson(R"({"data":[{"id":"77"}]})", true)};
  m_facebook->facebookiOSZKSocialLib_getFriends(friends->m_id, 2);
  Drain();
  m_client.answers["GET me"] = {Client::Error("token revoked")};
  m_facebook->didBecomeActive();
  // The place between the two calls matters: didBecomeActive needs an open session to check
  // anything, and the work it queued then runs against a closed one.
  m_client.open = false;  // the client closed the revoked session
  Drain();
  // The two are the new logout and the waiting friends request. The assertion stops the test here
  // if the queue is wrong, before front() is used.
  ASSERT_EQ(m_sns->getRequests().size(), 2u);
  SNSRequestState* head = m_sns->getRequests().front();
  EXPECT_EQ(head->m_requestType, SNS_REQUEST_TYPE_LOGOUT);
  EXPECT_EQ(head->m_status, SNSRequestState::kStatusDone);

  // Exactly one answer was held, the friends one. The logout at the head must come out of its
  // delivery unchanged, with no result strings and still done.
  EXPECT_EQ(m_client.ReleaseHeld(), 1u);
  Drain();
  EXPECT_TRUE(head->m_resultStrings.empty());
  EXPECT_EQ(head->m_status, SNSRequestState::kStatusDone);
  EXPECT_EQ(friends->m_status, SNSRequestState::kStatusDone);
  EXPECT_EQ(friends->m_resultStrings, (std::vector<std::string>{"77"}));
}

// ---- Permissions

TEST_F(FacebookSessionTest, HasPermissionReadsEachConditionInOrder) {
  // The rows follow the order of the checks, and each answer passes the checks before the one it
  // is meant to fail. A passed-in error wins even over an answer that grants the permission. The
  // data array must hold exactly one entry and that must be a dictionary: two entries are refused
  // although the first has publish_actions. The value must be a nonzero integer, so 0 and the text
  // "1" each have their own message.
  struct Case {
    const char* answer;  // null: no answer
    bool error;
    // An empty optional means the permission is granted; otherwise this is the reason why it is
    // not.
    std::optional<std::string> expected;
  } cases[] = {
      {kGranted, true, "boom"},
      {nullptr, false, "result of list of permissions is nil or it's not a dictionary"},
      {"[1]", false, "result of list of permissions is nil or it's not a dictionary"},
      {R"({"data":{}})", false, "result of list of permissions doesn't have data field or it's not an array"},
      {R"({"data":[{"publish_actions":1},{"x":1}]})", false,
       "result of list of permissions doesn't have a dictionary with all permissions"},
      {R"({"data":[5]})", false, "result of list of permissions doesn't have a dictionary with all permissions"},
      {R"({"data":[{}]})", false, "user does not have publish_actions permission"},
      {R"({"data":[{"publish_actions":0}]})", false, "publish_actions permission has 0 value"},
      {R"({"data":[{"publish_actions":"1"}]})", false, "publish_actions permission does not have an int value"},
      {R"({"data":[{"publish_actions":1}]})", false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer != nullptr ? c.answer : "none");
    // The null row still needs an object here, but the call below passes a null pointer for it, so
    // the default answer is never looked at.
    Client::GraphAnswer answer = c.answer != nullptr ? Client::FromJson(c.answer) : Client::GraphAnswer();
    FacebookErrorOpt error = c.error ? FacebookErrorOpt(Err("boom")) : std::nullopt;
    EXPECT_EQ(FacebookiOSZKSocialLib::HasPermission("publish_actions", c.answer ? &answer.answer : nullptr, error),
              c.expected);
  }
}

// Covers the permission query and the two kinds of prompt. The last argument of requestPermissions
// chooses between them: false gives ASK-READ, true gives ASK-PUBLISH with the friends audience.
TEST_F(FacebookSessionTest, PermissionQueryAndRequests) {
  SNSRequestState* query = Start(SNS_REQUEST_TYPE_HAS_PERMISSION);
  Answer("GET me/permissions", R"({"data":[{"email":1}]})");
  m_facebook->facebookiOSZKSocialLib_queryPermission(query->m_id, "email");
  Drain();
  EXPECT_EQ(query->m_status, SNSRequestState::kStatusDone);
  // The yes or no of a permission query is carried in m_withAvatarData, whatever that name
  // suggests, so code that reads the result has to look there.
  EXPECT_TRUE(query->m_withAvatarData);

  // The scripted answer from above still serves and lists only email, so this query comes back as
  // no, with the reason from the permission check in m_text.
  SNSRequestState* missing = Start(SNS_REQUEST_TYPE_HAS_PERMISSION);
  m_facebook->facebookiOSZKSocialLib_queryPermission(missing->m_id, "user_likes");
  Drain();
  EXPECT_FALSE(missing->m_withAvatarData);
  EXPECT_EQ(missing->m_text, "user does not have user_likes permission");

  // No prompt result is scripted for this request, and the client then behaves as if the user
  // accepted.
  SNSRequestState* read = Start(SNS_REQUEST_TYPE_REQUEST_PERMISSIONS);
  m_facebook->facebookiOSZKSocialLib_requestPermissions(read->m_id, "email,user_likes", false);
  Drain();
  EXPECT_EQ(read->m_status, SNSRequestState::kStatusDone);
  EXPECT_TRUE(Logged("ASK-READ email,user_likes"));

  SNSRequestState* publish = Start(SNS_REQUEST_TYPE_REQUEST_PERMISSIONS);
  m_client.prompts.push_back(Err("no"));
  m_facebook->facebookiOSZKSocialLib_requestPermissions(publish->m_id, "publish_actions", true);
  Drain();
  EXPECT_EQ(publish->m_status, SNSRequestState::kStatusFailed);
  EXPECT_EQ(publish->m_text, "no");
  EXPECT_TRUE(Logged("ASK-PUBLISH publish_actions friends"));
}

// A write first reads me/permissions. If publishing is missing it prompts, and after an accepted
// prompt it reads the permissions again before it posts. A refused prompt fails the request with a
// fixed sentence followed by the prompt's own error, here "denied". If the second read still lacks
// the permission, the request fails without posting, so an accepted prompt alone isn't enough.
TEST_F(FacebookSessionTest, PublishGateCases) {
  const std::string refused =
      "Facebook error: User did not accept publish permission, so the request couldn't be done. The error from "
      "request new publish permissions: denied";
  struct Case {
    const char* why;
    std::vector<const char*> permissionAnswers;  // in order; the last repeats
    std::vector<FacebookErrorOpt> prompts;
    int32_t status;
    std::string text;
    bool posted;
  } cases[] = {
      {"granted", {kGranted}, {}, SNSRequestState::kStatusDone, "", true},
      {"missing then accepted", {kMissing, kGranted}, {std::nullopt}, SNSRequestState::kStatusDone, "", true},
      {"refused", {kMissing}, {Err("denied")}, SNSRequestState::kStatusFailed, refused, false},
      {"accepted but still missing", {kMissing}, {std::nullopt}, SNSRequestState::kStatusFailed,
       "User didn't approve publish_actions", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    m_client.log.clear();
    // The answers below are appended one by one, so a list left from the previous row would be
    // served before this row's own answers.
    m_client.answers.clear();
    for (const char* answer : c.permissionAnswers) {
      m_client.answers["GET me/permissions"].push_back(Client::FromJson(answer));
    }
    m_client.answers["POST me/scores"] = {Client::FromJson(R"({"FACEBOOK_NON_JSON_RESULT":true})")};
    for (const FacebookErrorOpt& prompt : c.prompts) m_client.prompts.push_back(prompt);
    SNSRequestState* request = Start(SNS_REQUEST_TYPE_UPDATE_USER_SCORE);
    // The score is passed as an unsigned value but sent as a signed one: 0xFFFFFFFF has to appear
    // in the log as score=-1.
    m_facebook->facebookiOSZKSocialLib_updateUserScore(request->m_id, 0xFFFFFFFFu);
    Drain();
    EXPECT_EQ(request->m_status, c.status) << Log();
    EXPECT_EQ(request->m_text, c.text);
    // Checks both directions: granted rows must have posted exactly this line, and refused rows
    // must not have sent it.
    EXPECT_EQ(Logged("POST me/scores access_token=tok3n&score=-1"), c.posted) << Log();
  }
}

// Follows an upload that lacks permission at first. The first read shows only email, so the
// library prompts for publish_actions, and the second read finds it and lets the upload go on. The
// two answers are scripted in that order.
TEST_F(FacebookSessionTest, VideoTestsPublishStreamThenAsksAndTestsPublishActions) {
  m_client.answers["GET me/permissions"] = {Client::FromJson(R"({"data":[{"email":1}]})"),
                                            Client::FromJson(R"({"data":[{"publish_actions":1}]})")};
  m_client.answers["POST me/videos"] = {Client::FromJson(R"({"id":"v9"})")};
  // Stands in for the file system and knows a single name, so the upload works only if the path
  // reaches the reader unchanged.
  m_facebook->SetFileReader([](const std::string& name, std::string& bytes) {
    if (name != "clips/lap.mov") return false;
    bytes = "MOVIE";
    return true;
  });
  SNSRequestState* request = Start(SNS_REQUEST_TYPE_UPLOAD_VIDEO);
  // The order is path, title, description and content type, followed by a fifth text left empty
  // here, for which the expected POST line has no parameter. The path itself isn't sent: the file
  // part is named video.mov and holds the 5 bytes of "MOVIE".
  const std::string texts[5] = {"clips/lap.mov", "Lap", "A lap", "video/quicktime", ""};
  m_facebook->facebookiOSZKSocialLib_uploadVideo(request->m_id, texts);
  Drain();
  EXPECT_EQ(request->m_status, SNSRequestState::kStatusDone) << Log();
  EXPECT_EQ(request->m_text, "v9");
  EXPECT_TRUE(Logged("ASK-PUBLISH publish_actions friends"));
  EXPECT_TRUE(Logged("POST me/videos video.mov=<5 bytes>&contentType=video/quicktime&title=Lap&description=A lap"))
      << Log();
}

// Only relative paths to files that the reader knows and that fit the size limit are sent. Going
// up with "..", an absolute path, a control character and an empty path segment all end in the
// same error as a missing file.
TEST_F(FacebookSessionTest, VideoPathsOutsideTheGameDataFail) {
  m_client.answers["GET me/permissions"] = {Client::FromJson(kGranted)};
  // With a limit of 8 bytes, the 5 bytes of "MOVIE" pass and the 9 bytes of big.mov do not.
  m_facebook->SetMaxVideoBytes(8);
  m_facebook->SetFileReader([](const std::string& name, std::string& bytes) {
    static const std::map<std::string, std::string> files = {
        {"clips/lap.mov", "MOVIE"}, {"lap.mov", "MOVIE"}, {"big.mov", "123456789"}};
    auto found = files.find(name);
    if (found == files.end()) return false;
    bytes = found->second;
    return true;
  });
  struct Case {
    const char* path;
    bool sent;
  } cases[] = {{"clips/lap.mov", true},      {"lap.mov", true},     {"../../etc/hostname", false},
               {"/etc/hostname", false},     {"missing.mov", false}, {"big.mov", false},
               {"clips/\x01lap.mov", false}, {"clips//lap.mov", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    m_client.log.clear();
    SNSRequestState* request = Start(SNS_REQUEST_TYPE_UPLOAD_VIDEO);
    const std::string texts[5] = {c.path, "t", "d", "video/quicktime", "EVERYONE"};
    m_facebook->facebookiOSZKSocialLib_uploadVideo(request->m_id, texts);
    Drain();
    bool sent = false;
    // Looks only at the start of each line, because the rest holds parameters that this test does
    // not care about.
    for (const std::string& line : m_client.log) sent = sent || line.rfind("POST me/videos", 0) == 0;
    EXPECT_EQ(sent, c.sent) << Log();
    if (!c.sent) {
      EXPECT_EQ(request->m_text, "Facebook iOS SNS ERROR: Invalid Path or File.\n");
    }
  }
}

// A write waits for its permission answer, and meanwhile its request can be dropped. When the
// answer arrives, even one that grants the permission, the write must not be sent, as nobody is
// left to receive its result.
TEST_F(FacebookSessionTest, PendingWriteWhoseRequestWasRemovedNeverRuns) {
  // Held back, so the score deletion stops at the permission read and is still pending after the
  // first drain.
  m_client.answers["GET me/permissions"] = {Client::FromJson(kGranted, true)};
  SNSRequestState* request = Start(SNS_REQUEST_TYPE_DELETE_USER_SCORE);
  m_facebook->facebookiOSZKSocialLib_deleteUserScore(request->m_id);
  Drain();
  request->m_discarded = true;  // the request left the queue's front
  // Delivers the granting answer only now. Released before the request was marked as discarded, it
  // would have let the deletion go out.
  m_client.ReleaseHeld();
  Drain();
  EXPECT_FALSE(Logged("DELETE me/scores access_token=tok3n")) << Log();
}

// ---- Queries

TEST_F(FacebookSessionTest, QueriesSendTheirPathsAndFql) {
  // Shared beginning of the friends data queries. Filter 0 adds is_app_user = 1, filter 1 adds
  // is_app_user = 0 and filter 2 adds no condition. A limit of 0 leaves out the LIMIT and OFFSET
  // clause altogether, while limit 5 with offset 0 writes both.
  const std::string base = "SELECT uid,name,sex,profile_update_time,pic FROM user WHERE uid IN (SELECT uid2 FROM friend "
                           "WHERE uid1 = me())";
  // Besides the exact texts, the rows fix which ids are accepted before they become part of a path
  // or query. User data, user names and friends-among take a list such as 5,6, while scores, likes
  // and achievements take one id or "me" and refuse 12,13. An empty id means "me" for a user score
  // and the app 4242 for app scores. Liking also takes a joined id such as 31_77, but not 31_ with
  // nothing after it.
  struct Case {
    const char* why;
    // Gets the library and the id of the started request, so one loop can run methods with
    // different parameters.
    std::function<void(FacebookiOSZKSocialLib&, int32_t)> call;
    std::string sent;  // empty: nothing sent
  } cases[] = {
      {"friends data, limit 0, filter 2", [](auto& f, int32_t id) { f.facebookiOSZKSocialLib_getFriendsData(id, 2, 0, 0); },
       "FQL " + base},
      {"friends data filter 0 offset 20 limit 10",
       [](auto& f, int32_t id) { f.facebookiOSZKSocialLib_getFriendsData(id, 0, 20, 10); },
       "FQL " + base + " AND is_app_user = 1 LIMIT 10 OFFSET 20"},
      {"friends data filter 1", [](auto& f, int32_t id) { f.facebookiOSZKSocialLib_getFriendsData(id, 1, 0, 5); },
       "FQL " + base + " AND is_app_user = 0 LIMIT 5 OFFSET 0"},
      {"friends filter 0", [](auto& f, int32_t id) { f.facebookiOSZKSocialLib_getFriends(id, 0); },
       "FQL SELECT uid FROM user WHERE uid IN (SELECT uid2 FROM friend WHERE uid1 = me()) AND is_app_user = 1"},
      {"friends filter 2", [](auto& f, int32_t id) { f.facebookiOSZKSocialLib_getFriends(id, 2); }, "GET me/friends"},
      {"friends filter 3", [](auto& f, int32_t id) { f.facebookiOSZKSocialLib_getFriends(id, 3); }, "FQL"},
      {"friends among filter 1", [](auto& f, int32_t id) { f.facebookiOSZKSocialLib_getFriendsAmong(id, "1,2", 1); },
       "FQL SELECT uid,name FROM user WHERE uid IN (SELECT uid2 FROM friend WHERE uid1 = me() AND uid2 IN (1,2))AND "
       "is_app_user = 0"},
      {"friends among refused", [](auto& f, int32_t id) { f.facebookiOSZKSocialLib_getFriendsAmong(id, "1)) OR 1=1", 0); },
       ""},
      {"user data", [](auto& f, int32_t id) { f.facebookiOSZKSocialLib_getUserData(id, "5,6"); },
       "GET  ids=5,6&fields=id,name,picture,updated_time,gender"},
      {"user data refused", [](auto& f, int32_t id) { f.facebookiOSZKSocialLib_getUserData(id, "5,me/feed?message=x"); },
       ""},
      {"user names", [](auto& f, int32_t id) { f.facebookiOSZKSocialLib_getUserNames(id, "5"); },
       "GET  ids=5&fields=id,name"},
      {"locale", [](auto& f, int32_t id) { f.facebookiOSZKSocialLib_getUserLocale(id); }, "GET me fields=locale"},
      {"avatar", [](auto& f, int32_t id) { f.facebookiOSZKSocialLib_getAvatar(id); }, "GET me fields=picture"},
      {"likes", [](auto& f, int32_t id) { f.facebookiOSZKSocialLib_getUserLikes(id, "12"); },
       "GET 12/likes access_token=tok3n&fields=can_post,created_time,cover,description,id,link,name,talking_about_"
       "count,website,category"},
      {"app", [](auto& f, int32_t id) { f.facebookiOSZKSocialLib_getApp(id); }, "GET 4242"},
      {"user score, empty id", [](auto& f, int32_t id) { f.facebookiOSZKSocialLib_getUserScore(id, ""); },
       "GET me/scores access_token=tok3n"},
      {"app scores, empty id", [](auto& f, int32_t id) { f.facebookiOSZKSocialLib_getAppScores(id, ""); },
       "GET 4242/scores access_token=tok3n"},
      {"app scores", [](auto& f, int32_t id) { f.facebookiOSZKSocialLib_getAppScores(id, "99"); },
       "GET 99/scores access_token=tok3n"},
      {"achievements of me", [](auto& f, int32_t id) { f.facebookiOSZKSocialLib_getUserAchievements(id, "me"); },
       "GET me/achievements access_token=tok3n"},
      {"achievements refused", [](auto& f, int32_t id) { f.facebookiOSZKSocialLib_getUserAchievements(id, "x/y"); },
       ""},
      {"achievements of a list refused",
       [](auto& f, int32_t id) { f.facebookiOSZKSocialLib_getUserAchievements(id, "12,13"); }, ""},
      {"app scores of a list refused", [](auto& f, int32_t id) { f.facebookiOSZKSocialLib_getAppScores(id, "9,8"); },
       ""},
      {"like", [](auto& f, int32_t id) { f.facebookiOSZKSocialLib_likeObject(id, "31"); },
       "POST 31/likes access_token=tok3n"},
      {"like of a post, whose id joins two numbers",
       [](auto& f, int32_t id) { f.facebookiOSZKSocialLib_likeObject(id, "31_77"); },
       "POST 31_77/likes access_token=tok3n"},
      {"like refused", [](auto& f, int32_t id) { f.facebookiOSZKSocialLib_likeObject(id, "31_"); }, ""},
      {"likes of me", [](auto& f, int32_t id) { f.facebookiOSZKSocialLib_getUserLikes(id, "me"); },
       "GET me/likes access_token=tok3n&fields=can_post,created_time,cover,description,id,link,name,talking_about_"
       "count,website,category"},
      {"likes refused", [](auto& f, int32_t id) { f.facebookiOSZKSocialLib_getUserLikes(id, "me/feed"); }, ""},
      {"user score of me", [](auto& f, int32_t id) { f.facebookiOSZKSocialLib_getUserScore(id, "me"); },
       "GET me/scores access_token=tok3n"},
      {"user score", [](auto& f, int32_t id) { f.facebookiOSZKSocialLib_getUserScore(id, "12"); },
       "GET 12/scores access_token=tok3n"},
      {"user score refused", [](auto& f, int32_t id) { f.facebookiOSZKSocialLib_getUserScore(id, "12,13"); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    m_client.log.clear();
    // The same request type serves all rows, since only what is sent matters here and the answers
    // need no scripting.
    SNSRequestState* request = Start(SNS_REQUEST_TYPE_FRIENDS_NOT_PLAYING);
    c.call(*m_facebook, request->m_id);
    Drain();
    if (c.sent.empty()) {
      // A refused id must fail before anything goes out, so the log has to be empty and not merely
      // lack the expected line.
      EXPECT_TRUE(m_client.log.empty()) << Log();
      EXPECT_EQ(request->m_status, SNSRequestState::kStatusFailed);
      EXPECT_EQ(request->m_text, kParsing);
    } else {
      // Comparing the whole log also proves that the call sent nothing besides this one line.
      EXPECT_EQ(m_client.log, std::vector<std::string>{c.sent});
      EXPECT_EQ(request->m_status, SNSRequestState::kStatusDone);  // a type that reads nothing
    }
  }
}

// The same getMe call serves several request types, and the type stored in the request decides
// which field of the answer ends up in m_text: id, name or locale. A field of the wrong type, such
// as the number 12 as id, or an answer that is an array, gives an empty text but still ends as
// done. Only an error makes the request fail.
TEST_F(FacebookSessionTest, AnswersRouteByTheirRequestsType) {
  struct Case {
    int32_t type;
    const char* answer;
    std::string text;
  } cases[] = {
      {SNS_REQUEST_TYPE_UID, R"({"id":"12","name":"Ann"})", "12"},
      {SNS_REQUEST_TYPE_UID, R"({"id":12})", ""},
      {SNS_REQUEST_TYPE_UID, R"([])", ""},
      {SNS_REQUEST_TYPE_NAME, R"({"id":"12","name":"Ann"})", "Ann"},
      {SNS_REQUEST_TYPE_GET_USER_LOCALE, R"({"locale":"fi_FI"})", "fi_FI"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    Answer("GET me", c.answer);
    SNSRequestState* request = Start(c.type);
    m_facebook->facebookiOSZKSocialLib_getMe(request->m_id);
    Drain();
    EXPECT_EQ(request->m_status, SNSRequestState::kStatusDone);
    EXPECT_EQ(request->m_text, c.text);
  }
  // The failed request's text joins the error's text and its errorMsg with a space, giving
  // "offline (#190) expired". As tellUser is set, the request also has to carry a message meant
  // for the user.
  m_client.answers["GET me"] = {Client::Error("offline")};
  m_client.answers["GET me"].front().error->errorMsg = "(#190) expired";
  m_client.answers["GET me"].front().error->tellUser = true;
  SNSRequestState* failed = Start(SNS_REQUEST_TYPE_UID);
  m_facebook->facebookiOSZKSocialLib_getMe(failed->m_id);
  Drain();
  EXPECT_EQ(failed->m_status, SNSRequestState::kStatusFailed);
  EXPECT_EQ(failed->m_text, "offline (#190) expired");
  EXPECT_EQ(failed->m_userMessage, "Something went wrong");
}

// ---- Parsers

Client::GraphAnswer Parsed(const char* text) { return Client::FromJson(text); }

// Ids are accepted under "id" or "uid", as digit text or as non-negative integers, from a bare
// array or from one under "data". 9007199254740993 is 2^53 + 1, which a double would round to
// ...992, and 18446744073709551615 is the largest unsigned 64-bit value, so both show that ids
// don't pass through floating point. In the mixed row only 42 survives. An answer without a list
// still counts as parsed and gives no ids.
TEST_F(FacebookSessionTest, FriendsParserReadsIdsExactly) {
  struct Case {
    const char* answer;
    std::vector<std::string> ids;
  } cases[] = {
      {R"({"data":[{"id":"1234"}]})", {"1234"}},
      {R"([{"uid":1234}])", {"1234"}},
      {R"([{"uid":9007199254740993}, {"id":18446744073709551615}])", {"9007199254740993", "18446744073709551615"}},
      {R"([{"uid":"1)) OR 1=1"}, 5, {"name":"x"}, {"uid":-3}, {"id":"42"}])", {"42"}},
      {R"({"nodata":1})", {}},
      {R"("text")", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    // The parsers need only a request to write into, so a local one without a uid getter is enough
    // and no queue is involved.
    SNSRequestState request(CLIENT_SNS_FACEBOOK, nullptr, SNS_REQUEST_TYPE_FRIENDS, 0, 1);
    // An old result that each row expects to be gone, including the rows that yield no ids.
    request.m_resultStrings = {"old"};
    Client::GraphAnswer answer = Parsed(c.answer);
    EXPECT_TRUE(FacebookiOSZKSocialLib::ParseFriendsResponse(&answer.answer, &request));
    EXPECT_EQ(request.m_resultStrings, c.ids);
  }
}

// Covers the parsers that fill user data and names. A picture's address is stored in either case,
// but the picture itself is fetched only if the request has m_withAvatarData set.
TEST_F(FacebookSessionTest, UserDataParsersFetchPicturesOnlyWhenAsked) {
  std::vector<std::string> fetched;
  // Replaces the download by noting the address and handing back three bytes. It refers to the
  // local list, so no parser may fetch with it once this test body has ended.
  m_facebook->SetPictureFetcher([&](const std::string& url, CDynamicMemoryStream& buffer, PictureFetchBudget&) {
    fetched.push_back(url);
    buffer = CDynamicMemoryStream();
    buffer.write("IMG", 3);
  });
  SNSRequestState data(CLIENT_SNS_FACEBOOK, nullptr, SNS_REQUEST_TYPE_FRIENDS_DATA, 0, 1);
  data.m_withAvatarData = true;
  Client::GraphAnswer friends = Parsed(
      R"([{"uid":18446744073709551615,"name":"Big","sex":"male","profile_update_time":77,"pic":"https://p/1"},
          {"uid":"5","name":"Text uid"}, {"uid":6}, {"uid":6,"name":"Second"},
          {"uid":7,"pic":{"data":{"url":"https://p/7"}}}])");
  ASSERT_TRUE(m_facebook->ParseFriendsDataResponse(&friends.answer, &data));
  // Five entries give three users. The one whose uid is text is skipped, unlike in the friends id
  // parser, and the second entry with uid 6 doesn't count again.
  ASSERT_EQ(data.m_resultUserData.size(), 3u);
  const SNSUserData& big = data.m_resultUserData.at("18446744073709551615");
  // Fields are stored under other names than they arrive with: sex becomes gender,
  // profile_update_time becomes imageChangeTimeStr as text, and pic becomes picture.
  EXPECT_EQ(big.getField("name"), "Big");
  EXPECT_EQ(big.getField("gender"), "male");
  EXPECT_EQ(big.getField("imageChangeTimeStr"), "77");
  EXPECT_TRUE(big.m_hasImageData);
  // The first entry for a uid wins: it has no name, and the later "Second" must not fill it in.
  EXPECT_EQ(data.m_resultUserData.at("6").getField("name"), "");
  EXPECT_FALSE(data.m_resultUserData.at("6").m_hasImageData);
  // The picture address may be a plain text or nested under data and url; both forms must be found
  // and fetched.
  EXPECT_EQ(data.m_resultUserData.at("7").getField("picture"), "https://p/7");
  EXPECT_EQ(fetched, (std::vector<std::string>{"https://p/1", "https://p/7"}));

  // This parser wants a bare array and refuses one wrapped in "data". The failure also empties the
  // users from the parse before, so stale data can't be taken for a result.
  Client::GraphAnswer notArray = Parsed(R"({"data":[]})");
  EXPECT_FALSE(m_facebook->ParseFriendsDataResponse(&notArray.answer, &data));
  EXPECT_TRUE(data.m_resultUserData.empty());
  EXPECT_EQ(data.m_text, "Facebook iOS SNS ERROR: error on parsing data field\n");

  // Emptied so that the check further down proves that the user data parse fetched nothing.
  fetched.clear();
  SNSRequestState users(CLIENT_SNS_FACEBOOK, nullptr, SNS_REQUEST_TYPE_USER_DATA, 0, 1);
  Client::GraphAnswer byId = Parsed(
      R"({"1":{"id":"1","name":"A","gender":"female","picture":{"data":{"url":"https://p/a"}}},
          "2":{"id":2,"name":"numeric id"}, "3":{"id":"3","name":"C"}})");
  ASSERT_TRUE(m_facebook->ParseUserData(&byId.answer, &users));
  // Of the three users, number 2 is dropped because its id is a number and not a text. Number 3
  // has neither gender nor picture and is still kept.
  EXPECT_EQ(users.m_resultUserData.size(), 2u);
  EXPECT_EQ(users.m_resultUserData.at("1").getField("picture"), "https://p/a");
  EXPECT_FALSE(users.m_resultUserData.at("1").m_hasImageData);
  EXPECT_TRUE(fetched.empty());
  Client::GraphAnswer array = Parsed("[]");
  EXPECT_FALSE(m_facebook->ParseUserData(&array.answer, &users));
  EXPECT_EQ(users.m_text, kParsing);

  // An array holds no names but is not treated as an error here, unlike in ParseUserData. The
  // second call then adds users 1 and 3, leaving out the one with the numeric id.
  SNSRequestState names(CLIENT_SNS_FACEBOOK, nullptr, SNS_REQUEST_TYPE_USER_NAMES, 0, 1);
  EXPECT_TRUE(FacebookiOSZKSocialLib::ParseUserNamesResponse(&array.answer, &names));
  EXPECT_TRUE(FacebookiOSZKSocialLib::ParseUserNamesResponse(&byId.answer, &names));
  EXPECT_EQ(names.m_resultNames, (std::map<std::string, std::string>{{"1", "A"}, {"3", "C"}}));
}

// Runs the remaining parsers one after another, each on its own request. They differ in what they
// do with entries they can't use and in what a failed parse leaves behind, so these differences
// are checked one by one.
TEST_F(FacebookSessionTest, ScoreAchievementLikeAppAndVideoParsers) {
  SNSRequestState scores(CLIENT_SNS_FACEBOOK, nullptr, SNS_REQUEST_TYPE_USER_SCORE, 0, 1);
  Client::GraphAnswer scoreAnswer = Parsed(
      R"({"data":[{"score":-5,"user":{"id":"1","name":"A"},"application":{"id":"9","name":"G"}},
                  {"score":"7","user":{"id":"2","name":"B"},"application":{"id":"9","name":"G"}},
                  {"score":3,"user":{"id":"3"},"application":{"id":"9","name":"G"}}]})");
  ASSERT_TRUE(FacebookiOSZKSocialLib::ParseScoreResponse(&scoreAnswer.answer, &scores));
  // Only the first row stays. The second has its score as text and the third has a user without a
  // name, and incomplete rows are dropped without failing the parse.
  ASSERT_EQ(scores.m_leaderboardRows.size(), 1u);
  EXPECT_EQ(scores.m_leaderboardRows[0].m_score, -5);
  EXPECT_EQ(scores.m_leaderboardRows[0].m_applicationName, "G");
  Client::GraphAnswer noData = Parsed(R"({"x":1})");
  // An answer without data fails and also removes the row that the successful parse had stored.
  EXPECT_FALSE(FacebookiOSZKSocialLib::ParseScoreResponse(&noData.answer, &scores));
  EXPECT_EQ(scores.m_text, "Facebook iOS SNS ERROR: Data field doesn't exist.\n");
  EXPECT_TRUE(scores.m_leaderboardRows.empty());

  // A score change is judged by the shape of the answer: the non-JSON marker set to true means
  // success, a dictionary with an error fails with its own text, and an array fails as a parsing
  // error.
  struct Change {
    const char* answer;
    bool ok;
    const char* text;
  } changes[] = {{R"({"FACEBOOK_NON_JSON_RESULT":true})", true, ""},
                 {R"({"error":{"message":"x"}})", false, "Facebook iOS SNS ERROR: The request couldn't be finished.\n"},
                 {"[true]", false, kParsing}};
  for (const Change& c : changes) {
    SNSRequestState change(CLIENT_SNS_FACEBOOK, nullptr, SNS_REQUEST_TYPE_UPDATE_USER_SCORE, 0, 1);
    Client::GraphAnswer answer = Parsed(c.answer);
    EXPECT_EQ(FacebookiOSZKSocialLib::ParseChangeScoreResponse(&answer.answer, &change), c.ok) << c.answer;
    EXPECT_EQ(change.m_text, c.text);
  }

  SNSRequestState achievements(CLIENT_SNS_FACEBOOK, nullptr, SNS_REQUEST_TYPE_GET_USER_ACHIEVEMENTS, 0, 1);
  // Gives the list one entry in advance, to show whether a failed parse touches it.
  achievements.m_achievements.resize(1);
  Client::GraphAnswer bad = Parsed(R"({"data":{}})");
  // The data field must be an array. On this failure the old list is kept, in contrast to the
  // score parser, which empties its rows.
  EXPECT_FALSE(FacebookiOSZKSocialLib::ParseGetUserAchievements(&bad.answer, &achievements));
  EXPECT_EQ(achievements.m_achievements.size(), 1u);  // left as it was
  Client::GraphAnswer earned = Parsed(
      R"({"data":[{"id":"e1","from":{"id":"1","name":"A"},"publish_time":"t","application":{"id":"9","name":"G"},
                   "data":{"achievement":{"id":"a","url":"https://g/a","type":"game.achievement","title":"Fast"}},
                   "likes":{"count":2},"comments":{"count":3}},
                  {"id":"e2","from":{"id":"1","name":"A"},"publish_time":"t","application":{"id":"9","name":"G"},
                   "achievement":{"id":"b","url":"u","type":"x","title":"B"},"likes":{"count":"2"},"comments":{"count":3}}]})");
  ASSERT_TRUE(FacebookiOSZKSocialLib::ParseGetUserAchievements(&earned.answer, &achievements));
  // The list is replaced and not extended, or the entry made in advance would still count. Of the
  // two in the answer, e1 stays; e2, with its like count as text and its achievement outside data,
  // is left out.
  ASSERT_EQ(achievements.m_achievements.size(), 1u);
  EXPECT_EQ(achievements.m_achievements[0].m_title, "Fast");
  EXPECT_EQ(achievements.m_achievements[0].m_commentsCount, 3);

  SNSRequestState likes(CLIENT_SNS_FACEBOOK, nullptr, 16, 0, 1);
  Client::GraphAnswer liked = Parsed(
      R"({"data":[{"id":"p1","name":"Page","can_post":1},{"name":"no id"},
                  {"id":"p2","cover":{"cover_id":"c","source":"s","offset_x":4,"offset_y":5},"talking_about_count":8}]})");
  ASSERT_TRUE(FacebookiOSZKSocialLib::ParseUserLikesResponse(&liked.answer, &likes));
  // The entry without an id is dropped. The other fields are optional: a page without a cover gets
  // an empty cover id and offsets of 0.
  ASSERT_EQ(likes.m_likes.size(), 2u);
  EXPECT_TRUE(likes.m_likes[0].m_canPost);
  EXPECT_EQ(likes.m_likes[0].m_coverId, "");
  EXPECT_EQ(likes.m_likes[0].m_coverOffsetX, 0);
  EXPECT_EQ(likes.m_likes[1].m_coverOffsetY, 5);
  EXPECT_EQ(likes.m_likes[1].m_talkingAboutCount, 8);

  SNSRequestState app(CLIENT_SNS_FACEBOOK, nullptr, SNS_REQUEST_TYPE_APP, 0, 1);
  Client::GraphAnswer appAnswer = Parsed(R"({"id":"9","daily_active_users":12,"category":{"x":1}})");
  ASSERT_TRUE(FacebookiOSZKSocialLib::ParseAppResponse(&appAnswer.answer, &app));
  // The result map holds text only, so the number 12 is stored as "12", while the category, an
  // object, is left out.
  EXPECT_EQ(app.m_resultNames, (std::map<std::string, std::string>{{"daily_active_users", "12"}, {"id", "9"}}));

  SNSRequestState video(CLIENT_SNS_FACEBOOK, nullptr, SNS_REQUEST_TYPE_UPLOAD_VIDEO, 0, 1);
  // An id that is a number is not taken over as text, yet the parse counts as a success, so the
  // request ends with an empty m_text.
  Client::GraphAnswer id = Parsed(R"({"id":5})");
  ASSERT_TRUE(FacebookiOSZKSocialLib::ParseUploadVideoResponse(&id.answer, &video));
  EXPECT_EQ(video.m_text, "");
}

// ---- Writes and dialogs

TEST_F(FacebookSessionTest, FeedParametersAndWallPost) {
  // A scripted dialog consists of whether it completed, the address it returned and an optional
  // error.
  m_client.dialogs.push_back({true, "fbconnect://success?post_id=1_2", std::nullopt});
  SNSRequestState* wall = Start(SNS_REQUEST_TYPE_POST_TO_WALL);
  // Fields are given by position: the message comes first, the link second, the action's name next
  // to last and the caption last. The caption is empty here on purpose.
  FacebookPlatform::FeedPost post{"Hi", "https://l", "N", "https://p", "D", "Play", ""};
  m_facebook->facebookiOSZKSocialLib_postMessageToWall(wall->m_id, post, "fi_FI");
  Drain();
  EXPECT_EQ(wall->m_status, SNSRequestState::kStatusDone);
  ASSERT_EQ(m_client.sentParams.size(), 1u);
  const FacebookParams& params = m_client.sentParams[0];
  std::vector<std::string> keys;
  for (const FacebookParam& p : params) keys.push_back(p.key);
  // The order of the keys is part of the check. The actions entry and the locale come last and, as
  // the post without a dialog shows below, belong to the dialog form only.
  EXPECT_EQ(keys, (std::vector<std::string>{"app_id", "link", "name", "picture", "caption", "description", "message",
                                            "actions", "locale"}));
  // For the dialog, an empty caption is replaced by a default one.
  EXPECT_EQ(params[4].value, "by Vexmoor");
  // The actions parameter is JSON inside a text, so it is parsed back before comparing; the check
  // then doesn't depend on how the text is laid out. Its link is the link of the post.
  Client::GraphAnswer actions = Client::FromJson(params[7].value);
  EXPECT_EQ(actions.answer["name"].asString(), "Play");
  EXPECT_EQ(actions.answer["link"].asString(), "https://l");

  // Posting without a dialog is a write and has to pass the permission check first, which the
  // dialog didn't need.
  m_client.answers["GET me/permissions"] = {Client::FromJson(kGranted)};
  SNSRequestState* direct = Start(SNS_REQUEST_TYPE_POST_TO_WALL_WITHOUT_DIALOG);
  m_facebook->facebookiOSZKSocialLib_postMessageToWallWithoutDialog(direct->m_id, {"Hi", "", "", "", "", "", "cap"});
  Drain();
  EXPECT_EQ(direct->m_status, SNSRequestState::kStatusDone);
  // Empty fields are sent as empty parameters and not left out, and the given caption goes out
  // unchanged.
  EXPECT_TRUE(Logged("POST me/feed app_id=4242&link=&name=&picture=&caption=cap&description=&message=Hi")) << Log();
}

TEST_F(FacebookSessionTest, ResultUrlsCompleteTheirDialogs) {
  struct Case {
    const char* why;
    int32_t type;
    bool completed;
    std::string url;
    int32_t status;
    std::string text;
    bool cancelled;
    // Taken from the to[0], to[1] parameters of a game request, whose brackets arrive encoded as
    // %5B and %5D: the address with 11 and 22 gives both ids in that order.
    std::vector<std::string> recipients;
  } cases[] = {
      {"post id", SNS_REQUEST_TYPE_POST_TO_WALL, true, "fbconnect://success?post_id=1_2", 2, "", false, {}},
      {"no query", SNS_REQUEST_TYPE_POST_TO_WALL, true, "fbconnect://success", 4, kPostCancelled, true, {}},
      {"error", SNS_REQUEST_TYPE_POST_TO_WALL, true, "fbconnect://success?error_code=4201&error_msg=User%20canceled",
       4, "Facebook iOS SNS ERROR User canceled", true, {}},
      {"not completed", SNS_REQUEST_TYPE_POST_TO_WALL, false, "", 4,
       "Facebook iOS SNS ERROR: User canceled the feed dialog.\n", false, {}},
      {"another host", SNS_REQUEST_TYPE_POST_TO_WALL, true, "fbconnect://evil?post_id=1", 4, kPostCancelled, true, {}},
      {"another path", SNS_REQUEST_TYPE_POST_TO_WALL, true, "fbconnect://successor?post_id=1", 4, kPostCancelled, true,
       {}},
      {"two recipients", SNS_REQUEST_TYPE_GAME_REQUEST, true,
       "fbconnect://success?request=88&to%5B0%5D=11&to%5B1%5D=22", 2, "", false, {"11", "22"}},
      {"no request", SNS_REQUEST_TYPE_GAME_REQUEST, true, "fbconnect://success?to%5B0%5D=11", 4, kPostCancelled, true,
       {}},
      {"requests dialog closed", SNS_REQUEST_TYPE_GAME_REQUEST, false, "", 4,
       "Facebook iOS SNS ERROR: User canceled the send game request dialog.\n", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    m_client.dialogs.push_back({c.completed, c.url, std::nullopt});
    SNSRequestState* request = Start(c.type);
    if (c.type == SNS_REQUEST_TYPE_GAME_REQUEST) {
      m_facebook->facebookiOSZKSocialLib_sendGameRequest(request->m_id, "11,22", "Race me");
    } else {
      // An empty post and locale are enough, since only the dialog's outcome is under test.
      m_facebook->facebookiOSZKSocialLib_postMessageToWall(request->m_id, {}, "");
    }
    Drain();
    EXPECT_EQ(request->m_status, c.status);
    EXPECT_EQ(request->m_text, c.text);
    EXPECT_EQ(request->m_cancelledByUser, c.cancelled);
    EXPECT_EQ(request->m_resultStrings, c.recipients);
  }
}

TEST_F(FacebookSessionTest, ParseUrlParamsDecodesLikeAQueryParser) {
  // The rules, traced through this text: a appears twice and the last value, 2, wins; b is cut at
  // its second "=" and gives "x y"; %E2%82%AC decodes to the three bytes of one UTF-8 character.
  // Dropped are "bad", which has no value, d with an invalid escape, and e, whose single byte is
  // not complete UTF-8. Indexed to[0] values go to a list of their own, and a plain "to" is not
  // kept at all.
  const auto params =
      FacebookiOSZKSocialLib::parseURLParams("a=1&a=2&b=x%20y=z&bad&to=plain&to%5B0%5D=7&c=%E2%82%AC&d=%ZZ&e=%C3");
  EXPECT_EQ(params.to, std::vector<std::string>{"7"});
  // Find returns null for a missing key, so this has to hold before the values are dereferenced.
  ASSERT_NE(params.Find("a"), nullptr);
  EXPECT_EQ(*params.Find("a"), "2");
  EXPECT_EQ(*params.Find("b"), "x y");
  EXPECT_EQ(*params.Find("c"), "\xE2\x82\xAC");
  EXPECT_EQ(params.Find("d"), nullptr);
  EXPECT_EQ(params.Find("e"), nullptr);
  EXPECT_EQ(params.Find("bad"), nullptr);
  EXPECT_EQ(params.Find("to"), nullptr);
}

// The content type is worked out from the first bytes of the data, not from a name. Bytes that are
// no known image are not sent, and the caption is left out with them.
TEST_F(FacebookSessionTest, PhotoPostSendsImagesOnly) {
  // A bitmap begins with a 14-byte file header, here "BM" and 12 zeros, followed by the size of
  // the info header as a little-endian number: 0x28 is 40. The length is passed explicitly because
  // the text contains zero bytes, at which it would otherwise end.
  std::string bitmap = "BM" + std::string(12, '\0') + std::string("\x28\0\0\0", 4) + std::string(8, '\0');
  std::string oddBitmap = bitmap;
  // Byte 14 is the low byte of that size, so the header now claims 41 bytes, which is no known
  // size. The letters "BM" alone must not make data an image, as plain text can begin with them
  // too.
  oddBitmap[14] = 41;
  struct Case {
    const char* why;
    std::string bytes;
    const char* type;  // null: no image, no parameters
  } cases[] = {
      {"png", std::string("\x89PNG\r\n\x1a\nDATA", 12), "image/png"},
      {"jpeg", "\xFF\xD8\xFF\xE0rest", "image/jpeg"},
      {"gif", "GIF89a....", "image/gif"},
      {"old gif", "GIF87a....", "image/gif"},
      {"tiff, little-endian", std::string("II*\0rest", 8), "image/tiff"},
      {"tiff, big-endian", std::string("MM\0*rest", 8), "image/tiff"},
      {"bitmap with a 40-byte info header", bitmap, "image/bmp"},
      {"BM and no known info header", oddBitmap, nullptr},
      {"text beginning with BM", "BMW", nullptr},
      {"text", "not an image", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    m_client.answers["GET me/permissions"] = {Client::FromJson(kGranted)};
    m_client.log.clear();
    // Emptied for each row, so that back() below can't return the parameters of an earlier photo.
    m_client.sentParams.clear();
    SNSRequestState* photo = Start(SNS_REQUEST_TYPE_POST_PHOTO_TO_WALL_WITHOUT_DIALOG);
    m_facebook->facebookiOSZKSocialLib_postPhotoToWallWithoutDialog(photo->m_id, c.bytes, "lap");
    Drain();
    EXPECT_EQ(photo->m_status, SNSRequestState::kStatusDone);
    ASSERT_FALSE(m_client.sentParams.empty()) << Log();
    const FacebookParams& sent = m_client.sentParams.back();
    // Without an image the post still goes out and ends as done, but with no parameters at all.
    if (c.type == nullptr) {
      EXPECT_TRUE(Logged("POST me/photos")) << Log();
      EXPECT_TRUE(sent.empty());
      continue;
    }
    EXPECT_TRUE(Logged("POST me/photos picture=<" + std::to_string(c.bytes.size()) + " bytes>&message=lap")) << Log();
    ASSERT_EQ(sent.size(), 2u);
    // The picture must be marked as a file and carry the detected type; the log line above shows
    // only its size.
    EXPECT_TRUE(sent[0].isFile);
    EXPECT_EQ(sent[0].contentType, c.type);
  }
}

}  // namespace
}  // namespace sociallib

namespace sociallib {
namespace {

// The id is taken only if it is a text at iPhone, Facebook, appID. A number, another platform's
// section, a Facebook entry that isn't an object, broken JSON and an array at the top each give an
// empty id instead of an exception.
TEST(FacebookGamePlatform, AppIdComesFromTheFacebookEntryOfTheIPhoneSection) {
  struct Case {
    const char* config;
    const char* appId;
  } cases[] = {
      {R"({"iPhone":{"Facebook":{"appID":"4242"}}})", "4242"},
      {R"({"iPhone":{"Facebook":{"appID":4242}}})", ""},
      {R"({"Android":{"Facebook":{"appID":"1"}}})", ""},
      {R"({"iPhone":{"Facebook":"4242"}})", ""},
      {R"({"iPhone":)", ""},
      {"[]", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FacebookAppIdOfConfig(c.config), c.appId) << c.config;
  // Nesting past JsonCpp's stack limit (which makes it throw) is refused before it reads.
  EXPECT_EQ(FacebookAppIdOfConfig(std::string(5000, '[') + std::string(5000, ']')), "");
}

}  // namespace
}  // namespace sociallib
