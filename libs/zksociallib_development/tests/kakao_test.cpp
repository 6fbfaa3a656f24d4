/*
 * Runs the Kakao wrapper and its library through the client interface, over a scripted package
 * that gives prepared answers. A request is queued, processRequests starts it, the package answers
 * at once or from its own thread, and the result reaches the request when the main queue is
 * drained. The interface layer and the platform pointer are process-wide, so table tests rebuild
 * them for each case: first the layer is reset, then the pointer cleared, then the package
 * released. The last test covers the script parser alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "libs/zksociallib_development/client_sns_interface.h"
#include "libs/zksociallib_development/kakao_platform.h"
#include "libs/zksociallib_development/kakao_wrapper.h"
#include "libs/zksociallib_development/tests/sns_test_support.h"
#include "host/main_queue.h"

namespace sociallib {
namespace {

using Script = ScriptedKakao::Script;

// The two tokens differ so that a mix-up between them would show in the checks.
constexpr char kToken[] = "kakao-test-access-token-5f1e";
constexpr char kRefresh[] = "kakao-test-refresh-token-9a0c";

// The values go into the JSON unescaped, so they must not hold quotes or backslashes.
std::string User(const std::string& id, const std::string& name, const std::string& picture) {
  return "{\"user_id\":\"" + id + "\",\"nickname\":\"" + name + "\",\"profile_image_url\":\"" + picture + "\"}";
}

// The friends answer: the non-playing friends, then the playing ones.
std::string Friends(const std::vector<std::string>& others, const std::vector<std::string>& playing) {
  auto list = [](const std::vector<std::string>& users) {
    std::string out = "[";
    // The entries are finished JSON texts, joined with a comma before each one but the first. No
    // entries give "[]", and malformed entries pass through as they are.
    for (size_t i = 0; i < users.size(); ++i) out += (i ? "," : "") + users[i];
    return out + "]";
  };
  return "{\"friends_info\":" + list(others) + ",\"app_friends_info\":" + list(playing) + "}";
}

// Owns the scripted package, while the platform setting holds only a plain pointer to it. The
// pointer must therefore be cleared before the package is released.
class KakaoTest : public testing::SnsHostFixture {
 public:
  void SetUp() override {
    SnsHostFixture::SetUp();
    // Makes the test's thread the main one, so that completions run where the test drains the
    // queue.
    kovo::host::SetMainThreadToCurrent();
  }
  void TearDown() override {
    // Lets answers under way arrive while the layer, the platform and the package still exist. A
    // test that never made a package has nothing to wait for.
    if (m_kakao != nullptr) Settle();
    ResetLayer();
    kovo::host::DrainMainThreadQueue();
    SetKakaoPlatform(nullptr);
    m_kakao.reset();
    SnsHostFixture::TearDown();
  }

  void Settle() {
    // Waiting comes first because the package's thread may still be queueing an answer. A drained
    // task may in turn ask the package again, so this repeats until a drain finds nothing to run.
    do {
      if (m_kakao != nullptr) m_kakao->WaitIdle();
    } while (kovo::host::DrainMainThreadQueue() > 0);
  }

  // The interface with Kakao initialised over a scripted package (client id 123).
  ClientSNSInterface* Start(Script script, bool atOnce = false, bool withPackage = true) {
    // Overwrites whatever tokens the script held, so every case signs in with the same pair.
    script.accessToken = kToken;
    script.refreshToken = kRefresh;
    // Without a package the platform is left as it was, so the caller must have cleared it.
    if (withPackage) {
      m_kakao = std::make_unique<ScriptedKakao>(script, atOnce);
      SetKakaoPlatform(m_kakao.get());
    }
    ClientSNSInterface* sns = MakeInterface({"Kakao"}, false);
    // Set before the initialisation below, because the redirect address is made from the client
    // id.
    KakaoClientId = "123";
    KakaoClientSecret = "kakao-test-secret";
    // Initialisation is itself a queued request. It is run and popped here so that the test's own
    // request becomes the head.
    sns->initSNS(CLIENT_SNS_KAKAO);
    sns->processRequests();
    Settle();
    EXPECT_EQ(sns->popFinishedRequest(), 1);
    return sns;
  }

  KakaoSNSWrapper* Wrapper(ClientSNSInterface* sns) {
    // The unchecked cast relies on the wrapper under this id being the Kakao one.
    return static_cast<KakaoSNSWrapper*>(sns->getWrapper(CLIENT_SNS_KAKAO));
  }

  // Queues a request the interface has no operation for, at the head.
  static SNSRequestState* Push(ClientSNSInterface* sns, SNSRequestHandler handler, int32_t type) {
    // Made as queued, not running, so that processRequests calls the handler.
    auto* request = new SNSRequestState(CLIENT_SNS_KAKAO, handler, type, SNSRequestState::kResultNone,
                                        SNSRequestState::kStatusQueued);
    sns->pushRequestToFront(request);
    return request;
  }

  // Runs the head request to its end and returns it (still queued).
  SNSRequestState* Run(ClientSNSInterface* sns) {
    sns->processRequests();
    Settle();
    // The pointer stays usable until the request is popped or the layer reset, so results are read
    // before either.
    return sns->getCurrentActiveRequestState();
  }

  std::unique_ptr<ScriptedKakao> m_kakao;
};

TEST_F(KakaoTest, StartMakesTheRedirectFromTheClientId) {
  Start(Script());
  EXPECT_EQ(m_kakao->RedirectUrl(), "kakao123://exec");
  // With no client id only the fixed parts "kakao" and "://exec" are left.
  EXPECT_EQ(KakaoZKSocialLib::RedirectUrl(""), "kakao://exec");
  EXPECT_TRUE(ClientSNSInterface::getInstance()->isSnsInitialized(CLIENT_SNS_KAKAO));
}

TEST_F(KakaoTest, SignInCopiesTokensAndSignOutClearsThem) {
  ClientSNSInterface* sns = Start(Script());
  KakaoSNSWrapper* wrapper = Wrapper(sns);
  EXPECT_FALSE(wrapper->isLoggedIn());
  EXPECT_EQ(wrapper->getAccessToken(), "");

  sns->login(CLIENT_SNS_KAKAO);
  SNSRequestState* login = Run(sns);
  EXPECT_EQ(login->m_status, SNSRequestState::kStatusDone);
  EXPECT_TRUE(login->m_isInteractive);
  EXPECT_TRUE(wrapper->isLoggedIn());
  EXPECT_EQ(wrapper->getAccessToken(), kToken);
  // The login secret is the access token too, not the refresh token or the client secret.
  EXPECT_EQ(wrapper->getLoginSecret(), kToken);
  EXPECT_EQ(wrapper->platformObject()->refreshToken(), kRefresh);
  // The finished sign-in has to leave the queue before the sign-out can be its head.
  sns->popFinishedRequest();

  sns->logout(CLIENT_SNS_KAKAO);
  EXPECT_EQ(Run(sns)->m_status, SNSRequestState::kStatusDone);
  EXPECT_FALSE(wrapper->isLoggedIn());
  EXPECT_EQ(wrapper->getAccessToken(), "");
}

// Each failure: status 4, result type 1 and the Kakao text.
TEST_F(KakaoTest, SignInAndSignOutFailures) {
  // One row per failure. withPackage says whether a scripted package is installed, and logout
  // picks the operation that is run.
  struct Case {
    const char* why;
    Script script;
    bool withPackage;
    bool logout;
    std::string text;
  };
  Script loginRefused;
  loginRefused.loginError = KakaoError{"user cancelled"};
  Script loginNoText;
  // An error without a description still counts as an error, and its text is the bare prefix
  // "Kakao error: ".
  loginNoText.loginError = KakaoError{};
  Script noAuth;
  noAuth.hasAuth = false;
  Script noLocalUser;
  noLocalUser.hasLocalUser = false;
  Script logoutRefused;
  logoutRefused.logoutError = KakaoError{"network down"};
  Script logoutUnsuccessful;
  // The package reports no error here, only a lack of success, so the request fails with an empty
  // text.
  logoutUnsuccessful.logoutSuccess = false;
  const Case cases[] = {
      {"the package refuses", loginRefused, true, false, "Kakao error: user cancelled"},
      {"an error without a description", loginNoText, true, false, "Kakao error: "},
      {"no shared authentication object", noAuth, true, false, KakaoZKSocialLib::kAuthMissing},
      {"no package on this host", Script(), false, false, KakaoZKSocialLib::kAuthMissing},
      {"sign-out without the local user", noLocalUser, true, true, KakaoZKSocialLib::kLocalUserMissing},
      {"sign-out refused", logoutRefused, true, true, "Kakao error: network down"},
      {"sign-out unsuccessful, no error", logoutUnsuccessful, true, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Removes what the last case left. The row without a package depends on it, since Start would
    // otherwise leave the earlier package installed.
    ResetLayer();
    SetKakaoPlatform(nullptr);
    m_kakao.reset();
    ClientSNSInterface* sns = Start(c.script, false, c.withPackage);
    if (c.logout) {
      sns->logout(CLIENT_SNS_KAKAO);
    } else {
      sns->login(CLIENT_SNS_KAKAO);
    }
    SNSRequestState* request = Run(sns);
    EXPECT_EQ(request->m_status, SNSRequestState::kStatusFailed);
    // A Kakao failure keeps the result type the request was made with.
    EXPECT_EQ(request->m_resultType, SNSRequestState::kResultNone);
    EXPECT_EQ(request->m_text, c.text);
    EXPECT_FALSE(Wrapper(sns)->isLoggedIn());
  }
}

TEST_F(KakaoTest, LocalUserQueries) {
  // The status column holds plain numbers, 2 for done and 4 for failed. asked tells whether the
  // package should have been queried at all.
  struct Case {
    const char* why;
    SNSRequestHandler handler;
    int32_t type;
    bool signedIn;
    std::optional<std::string> answer;
    int32_t status;
    std::string text;
    bool asked;
  };
  const std::string full = "{\"status\":0,\"user_id\":\"77\",\"nickname\":\"Mina\",\"profile_image_url\":\"\"}";
  // This request is never queued. It only collects the interface's own wording for a signed-out
  // user, so the table need not repeat the text.
  SNSRequestState reference(CLIENT_SNS_KAKAO, &SNSWrapperBase::getUid, SNS_REQUEST_TYPE_UID,
                            SNSRequestState::kResultText, SNSRequestState::kStatusRunning);
  SNSWrapperBase::reportNotLoggedIn(&reference);
  const std::string notLoggedUid = reference.m_text;
  // An answer counts only if it is an object with status 0 and the wanted field is a string. So
  // the id 77 written as a number fails, while the name query fails only for its missing nickname.
  const Case cases[] = {
      {"id", &SNSWrapperBase::getUid, SNS_REQUEST_TYPE_UID, true, full, 2, "77", true},
      {"name", &SNSWrapperBase::getName, SNS_REQUEST_TYPE_NAME, true, full, 2, "Mina", true},
      {"an empty picture address: done, no bytes", &SNSWrapperBase::getAvatar, SNS_REQUEST_TYPE_AVATAR, true, full, 2,
       "", true},
      {"no nickname: text unchanged", &SNSWrapperBase::getName, SNS_REQUEST_TYPE_NAME, true,
       std::string("{\"status\":0,\"user_id\":\"77\"}"), 4, "", true},
      {"status not 0", &SNSWrapperBase::getUid, SNS_REQUEST_TYPE_UID, true,
       std::string("{\"status\":-500,\"user_id\":\"77\"}"), 4, "", true},
      {"no status", &SNSWrapperBase::getUid, SNS_REQUEST_TYPE_UID, true, std::string("{\"user_id\":\"77\"}"), 4, "",
       true},
      {"a number for an id", &SNSWrapperBase::getUid, SNS_REQUEST_TYPE_UID, true,
       std::string("{\"status\":0,\"user_id\":77}"), 4, "", true},
      {"no answer", &SNSWrapperBase::getUid, SNS_REQUEST_TYPE_UID, true, std::nullopt, 4, "", true},
      {"an array answer", &SNSWrapperBase::getName, SNS_REQUEST_TYPE_NAME, true, std::string("[0]"), 4, "", true},
      {"signed out: nothing asked", &SNSWrapperBase::getUid, SNS_REQUEST_TYPE_UID, false, full, 4, notLoggedUid,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ResetLayer();
    SetKakaoPlatform(nullptr);
    m_kakao.reset();
    Script script;
    // Starts the case already signed in or signed out, with no sign-in request to run first.
    script.authenticated = c.signedIn;
    script.user = c.answer;
    ClientSNSInterface* sns = Start(script);
    SNSRequestState* request = Push(sns, c.handler, c.type);
    // The request that ran must be the one pushed, or the checks below would read another's
    // results.
    ASSERT_EQ(Run(sns), request);
    EXPECT_EQ(request->m_status, c.status);
    EXPECT_EQ(request->m_text, c.text);
    EXPECT_EQ(request->m_resultData.size(), 0);
    if (c.status == SNSRequestState::kStatusFailed) {
      // Only the interface's own "not signed in" report is a text; Kakao's failures keep the type.
      EXPECT_EQ(request->m_resultType, c.asked ? SNSRequestState::kResultNone : SNSRequestState::kResultText);
    }
    const std::vector<std::string> calls = m_kakao->Calls();
    // For the signed-out row the count must be 0: the wrapper has to refuse before it asks the
    // package.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "loadLocalUser"), c.asked ? 1 : 0);
  }
}

// The local user as one user record (no wrapper operation asks for it).
TEST_F(KakaoTest, LocalUserData) {
  Script script;
  script.authenticated = true;
  script.user = "{\"status\":0,\"user_id\":\"77\",\"nickname\":\"Mina\",\"profile_image_url\":\"http://127.0.0.1:9/p\"}";
  ClientSNSInterface* sns = Start(script);
  // The handler does nothing, so processRequests only sets the request going and the query can be
  // made directly on the library below.
  SNSRequestState* request = Push(sns, &SNSWrapperBase::doNothing, SNS_REQUEST_TYPE_USER_DATA);
  request->m_withAvatarData = true;
  sns->processRequests();
  Wrapper(sns)->platformObject()->loadUser(request->m_id, KakaoZKSocialLib::UserQuery::kData);
  Settle();
  EXPECT_EQ(request->m_status, SNSRequestState::kStatusDone);
  ASSERT_EQ(request->m_resultUserData.count("77"), 1u);
  const SNSUserData& user = request->m_resultUserData["77"];
  // The answer's keys are renamed: user_id becomes id, nickname becomes name and profile_image_url
  // becomes picture.
  EXPECT_EQ(user.m_fields, (std::map<std::string, std::string>{{"id", "77"}, {"name", "Mina"},
                                                               {"picture", "http://127.0.0.1:9/p"}}));
  // The flag says that a picture was asked for and handled, not that bytes came back.
  EXPECT_TRUE(user.m_hasImageData);
  EXPECT_EQ(user.m_imageData.size(), 0) << "an unreachable picture gives no bytes";
}

TEST_F(KakaoTest, UrlHandOverAndUnservedRequests) {
  ClientSNSInterface* sns = Start(Script());
  KakaoSNSWrapper* wrapper = Wrapper(sns);
  // An empty address is turned down before it reaches the package, as the empty list of opened
  // addresses shows.
  EXPECT_FALSE(wrapper->handleOpenURL(""));
  EXPECT_TRUE(m_kakao->OpenedUrls().empty());
  EXPECT_TRUE(wrapper->handleOpenURL("kakao123://exec?code=1"));
  EXPECT_FALSE(wrapper->handleOpenURL("fb99://authorize"));
  // The address with the foreign scheme was handed over as well; it was the package that declined
  // it, so two were seen.
  EXPECT_EQ(m_kakao->OpenedUrls().size(), 2u);

  // The Kakao wrapper has no operation for user names, so the request ends with the interface's
  // general "not configured" report.
  SNSRequestState* names = Push(sns, &SNSWrapperBase::getUserNames, SNS_REQUEST_TYPE_USER_NAMES);
  ASSERT_EQ(Run(sns), names);
  EXPECT_EQ(names->m_status, SNSRequestState::kStatusFailed);
  SNSRequestState reference(CLIENT_SNS_KAKAO, &SNSWrapperBase::getUserNames, SNS_REQUEST_TYPE_USER_NAMES,
                            SNSRequestState::kResultNone, SNSRequestState::kStatusRunning);
  SNSWrapperBase::reportNotConfigured(&reference);
  EXPECT_EQ(names->m_text, reference.m_text);
  // The report turns the type from none into text, unlike a Kakao failure, which leaves it alone.
  EXPECT_EQ(names->m_resultType, SNSRequestState::kResultText);
}

// The friends answer used by the friends cases: others 1 and 34 (and a malformed one), players 12
// and 345 (and one with a number id).
std::string FriendsFixture() {
  // The odd entries tell the readers apart. Friend 9 has only an id, so it appears in lists of ids
  // but not among the records. The plain string and the number id 5 are left out of both. The
  // second 12 appears twice in a list of ids but makes one record.
  return Friends({User("1", "One", "http://127.0.0.1:9/1"), User("34", "Thirty", "http://127.0.0.1:9/34"),
                  "{\"user_id\":\"9\"}", "\"not a friend\""},
                 {User("12", "Twelve", "http://127.0.0.1:9/12"), User("345", "Three", "http://127.0.0.1:9/345"),
                  "{\"user_id\":5,\"nickname\":\"N\",\"profile_image_url\":\"\"}", User("12", "Again", "")});
}

TEST_F(KakaoTest, FriendsListsByFilter) {
  struct Case {
    const char* why;
    int32_t filter;
    std::vector<std::string> ids;
  };
  // Filter 0 takes the playing friends, 1 the others and 2 both. An unknown filter such as 3 is no
  // error: the request is done with an empty list.
  const Case cases[] = {
      {"players", 0, {"12", "345", "12"}},
      {"others (a friend with only an id counts)", 1, {"1", "34", "9"}},
      {"all: others first", 2, {"1", "34", "9", "12", "345", "12"}},
      {"another filter: empty", 3, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ResetLayer();
    SetKakaoPlatform(nullptr);
    m_kakao.reset();
    Script script;
    script.friends = FriendsFixture();
    ClientSNSInterface* sns = Start(script);
    // The list of ids has no effect here, as the expected results show.
    sns->getFriends(CLIENT_SNS_KAKAO, c.filter, {"unused"});
    SNSRequestState* request = Run(sns);
    EXPECT_EQ(request->m_status, SNSRequestState::kStatusDone);
    // Order and duplicates count in this comparison, so 12 must come twice.
    EXPECT_EQ(request->m_resultStrings, c.ids);
  }
}

TEST_F(KakaoTest, FriendsDataAndChosenFriends) {
  Script script;
  script.friends = FriendsFixture();
  ClientSNSInterface* sns = Start(script);

  SNSRequestState* data = Push(sns, &SNSWrapperBase::getFriendsData, SNS_REQUEST_TYPE_FRIENDS_DATA);
  // The number of parameters is announced first, and the values must follow in the order in which
  // the handler reads them.
  data->beginWriteParams(3);
  data->writeIntParam(1);
  data->writeIntParam(0);
  data->writeIntParam(10);
  ASSERT_EQ(Run(sns), data);
  EXPECT_EQ(data->m_status, SNSRequestState::kStatusDone);
  EXPECT_EQ(data->m_intData, 1);
  std::set<std::string> keys;
  for (const auto& [id, user] : data->m_resultUserData) {
    keys.insert(id);
    // In these records the id is only the map key. The records that getUserData makes below hold
    // it as a field too.
    EXPECT_EQ(user.m_fields.count("id"), 0u) << id;
    EXPECT_FALSE(user.m_hasImageData);
  }
  // Friend 9 has neither name nor picture address, so no record is made for it.
  EXPECT_EQ(keys, (std::set<std::string>{"1", "12", "34", "345"}));
  EXPECT_EQ(data->m_resultUserData["12"].getField("name"), "Twelve");  // the first record of an id is kept
  EXPECT_EQ(data->m_resultUserData["34"].getField("picture"), "http://127.0.0.1:9/34");
  sns->popFinishedRequest();

  // Ids are matched exactly: 1, 34 occur inside "12,345" but were not asked for.
  sns->getUserData(CLIENT_SNS_KAKAO, {"12", "345"}, false);
  SNSRequestState* chosen = Run(sns);
  EXPECT_EQ(chosen->m_status, SNSRequestState::kStatusDone);
  // The size check matters as much as the ids: a search for "1" or "34" within "12,345" would have
  // found both and given four records.
  ASSERT_EQ(chosen->m_resultUserData.size(), 2u);
  EXPECT_EQ(chosen->m_resultUserData["345"].m_fields,
            (std::map<std::string, std::string>{{"id", "345"}, {"name", "Three"}, {"picture", "http://127.0.0.1:9/345"}}));
  EXPECT_EQ(chosen->m_resultUserData.count("12"), 1u);
  sns->popFinishedRequest();

  // With pictures: an unreachable address gives a record with empty picture bytes.
  sns->getUserData(CLIENT_SNS_KAKAO, {"34"}, true);
  SNSRequestState* pictures = Run(sns);
  EXPECT_EQ(pictures->m_status, SNSRequestState::kStatusDone);
  ASSERT_EQ(pictures->m_resultUserData.size(), 1u);
  // As with the local user, a failed download still marks the picture as handled.
  EXPECT_TRUE(pictures->m_resultUserData["34"].m_hasImageData);
  EXPECT_EQ(pictures->m_resultUserData["34"].m_imageData.size(), 0);
}

TEST_F(KakaoTest, FriendsFailures) {
  struct Case {
    const char* why;
    std::optional<std::string> answer;
    KakaoMaybeError error;
    bool localUser;
    std::string text;
  };
  // In the error row the friends answer is well formed, yet the error wins and nothing is taken
  // from it. That error's description is not passed on either, so the text stays empty.
  const Case cases[] = {
      {"an array", std::string("[1,2]"), std::nullopt, true, KakaoZKSocialLib::kFriendsNotDictionary},
      {"no answer", std::nullopt, std::nullopt, true, KakaoZKSocialLib::kFriendsNotDictionary},
      {"an error: no text", FriendsFixture(), KakaoError{"offline"}, true, ""},
      {"no local user", FriendsFixture(), std::nullopt, false, KakaoZKSocialLib::kLocalUserMissing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ResetLayer();
    SetKakaoPlatform(nullptr);
    m_kakao.reset();
    Script script;
    script.friends = c.answer;
    script.friendsError = c.error;
    script.hasLocalUser = c.localUser;
    ClientSNSInterface* sns = Start(script);
    sns->getFriends(CLIENT_SNS_KAKAO, 2, {});
    SNSRequestState* request = Run(sns);
    EXPECT_EQ(request->m_status, SNSRequestState::kStatusFailed);
    // The type stays the list that getFriends asked for, even when the text holds the reason for
    // the failure.
    EXPECT_EQ(request->m_resultType, SNSRequestState::kResultTextList);
    EXPECT_EQ(request->m_text, c.text);
    EXPECT_TRUE(request->m_resultStrings.empty());
  }
}

TEST_F(KakaoTest, InvitationsAndStoryPosts) {
  struct Case {
    const char* why;
    bool story;
    std::vector<std::string> recipients;
    Script script;
    int32_t status;
    std::string text;
  };
  Script linkRefused;
  linkRefused.linkError = KakaoError{"blocked"};
  Script storyTwice;
  // The package calls the completion twice; the second call must find the request finished and
  // leave it as it is.
  storyTwice.storyCalls = 2;
  Script storyRefused;
  storyRefused.storyError = KakaoError{"story refused"};
  storyRefused.storyCalls = 3;
  Script noStoryView;
  noStoryView.hasStoryView = false;
  // Each operation words its failures in its own way: a refused link gets the prefix "Request
  // failed with ", a refused story only the package's text.
  const Case cases[] = {
      {"no recipients", false, {}, Script(), 4, KakaoZKSocialLib::kNoInvitee},
      {"three recipients: the first invited", false, {"a1", "b2", "c3"}, Script(), 2, ""},
      {"the link refused", false, {"a1"}, linkRefused, 4, "Request failed with blocked"},
      {"a story completion called twice", true, {}, storyTwice, 2, ""},
      {"a refused story, no prefix", true, {}, storyRefused, 4, "story refused"},
      {"no story view", true, {}, noStoryView, 4, KakaoZKSocialLib::kStoryViewMissing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ResetLayer();
    SetKakaoPlatform(nullptr);
    m_kakao.reset();
    ClientSNSInterface* sns = Start(c.script);
    // A story goes through the ordinary wall post and an invitation through the ordinary game
    // request.
    if (c.story) {
      sns->postMessageToWall(CLIENT_SNS_KAKAO, "m", "l", "n", "http://127.0.0.1:9/story.png", "d", "a", "c");
    } else {
      sns->sendGameRequestToFriends(CLIENT_SNS_KAKAO, c.recipients, "come race", "title");
    }
    SNSRequestState* request = Run(sns);
    EXPECT_EQ(request->m_status, c.status);
    EXPECT_EQ(request->m_text, c.text);
    if (c.status == 4) {
      EXPECT_EQ(request->m_resultType, SNSRequestState::kResultNone);
    }
    const auto links = m_kakao->LinksSent();
    // The refused link counts here too, because it was sent before the package answered. With no
    // recipients nothing may be sent.
    if (!c.story && !c.recipients.empty()) {
      ASSERT_EQ(links.size(), 1u);
      // Of a1, b2 and c3 only a1 gets a link, although the request as a whole is done.
      EXPECT_EQ(links[0].receiverId, c.recipients[0]);
      EXPECT_EQ(links[0].message, "come race");
    } else {
      EXPECT_TRUE(links.empty());
    }
    if (c.story && c.script.hasStoryView) {
      const auto stories = m_kakao->StoriesShown();
      ASSERT_EQ(stories.size(), 1u);
      // The picture address cannot be reached, and the story is still shown, with no image bytes.
      EXPECT_EQ(stories[0].imageBytes, 0u);
      // The order of the two entries and the spelling of the keys and values are compared exactly
      // as sent.
      EXPECT_EQ(stories[0].meta, (std::vector<KakaoMeta>{{{"os", "android"}, {"executeurl", "custum_var=1"}},
                                                         {{"os", "ios"}, {"executeurl", "custum_var=2"}}}));
    }
  }
}

// A completion whose request has gone (or is another's) writes nothing.
TEST_F(KakaoTest, LateAnswersTouchOnlyTheirOwnRunningRequest) {
  Script script;
  script.authenticated = true;
  script.user = "{\"status\":0,\"user_id\":\"77\",\"nickname\":\"Mina\",\"profile_image_url\":\"\"}";
  ClientSNSInterface* sns = Start(script);
  sns->getUid(CLIENT_SNS_KAKAO);
  sns->processRequests();  // started; the answer waits on the package's thread or the main queue
  SNSRequestState* uid = sns->getCurrentActiveRequestState();
  // Marks the request as dropped while its answer is still on the way.
  uid->m_discarded = true;
  // Puts a running request of another network at the head, where a completion that simply wrote to
  // the current request would hit it.
  auto* other = new SNSRequestState(CLIENT_SNS_FACEBOOK, &SNSWrapperBase::getUid, SNS_REQUEST_TYPE_UID,
                                    SNSRequestState::kResultText, SNSRequestState::kStatusRunning);
  sns->pushRequestToFront(other);
  // The late answer is delivered here.
  Settle();
  EXPECT_EQ(other->m_status, SNSRequestState::kStatusRunning);
  EXPECT_EQ(other->m_text, "");
  EXPECT_EQ(uid->m_text, "");
}

// Answers given at once on the calling thread and answers from the package's own thread both
// reach the request on the main thread.
TEST_F(KakaoTest, CompletionsAreWrittenOnTheMainThread) {
  // With true the package answers inside the call, with false from its own thread; the checks are
  // the same for both.
  for (const bool atOnce : {true, false}) {
    SCOPED_TRACE(atOnce ? "at once" : "from the package's thread");
    ResetLayer();
    SetKakaoPlatform(nullptr);
    m_kakao.reset();
    Script script;
    script.authenticated = true;
    script.user = "{\"status\":0,\"user_id\":\"77\",\"nickname\":\"Mina\",\"profile_image_url\":\"\"}";
    ClientSNSInterface* sns = Start(script, atOnce);
    sns->getName(CLIENT_SNS_KAKAO);
    sns->processRequests();
    m_kakao->WaitIdle();
    // The package has answered by now, but the queue has not been drained, so the request must
    // still be running. A completion that wrote to it directly would fail here.
    EXPECT_EQ(sns->getCurrentActiveRequestState()->m_status, SNSRequestState::kStatusRunning);
    Settle();
    EXPECT_EQ(sns->getCurrentActiveRequestState()->m_text, "Mina");
  }
}

TEST_F(KakaoTest, ScriptReading) {
  struct Case {
    const char* why;
    std::string text;
    bool ok;
  };
  // Unknown shapes are refused, not converted: a flag must be a boolean, and an error may be a
  // text or true but not a number. The number of story calls has an upper limit below 1000.
  const Case cases[] = {
      {"empty object", "{}", true},
      {"full", "{\"authenticated\":true,\"accessToken\":\"t\",\"loginError\":\"x\",\"friendsError\":true,"
               "\"user\":{\"status\":0},\"friends\":[1],\"storyCalls\":2,\"atOnce\":true}", true},
      {"not an object", "[1]", false},
      {"not JSON", "{", false},
      {"a flag as text", "{\"authenticated\":\"yes\"}", false},
      {"an error as number", "{\"loginError\":3}", false},
      {"too many story calls", "{\"storyCalls\":1000}", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Script script;
    bool atOnce = false;
    std::string error;
    EXPECT_EQ(ScriptedKakao::ParseScript(c.text, &script, &atOnce, &error), c.ok);
    // A message must be given exactly when parsing fails.
    EXPECT_EQ(error.empty(), c.ok);
  }
  Script script;
  bool atOnce = false;
  std::string error;
  // Reads the "full" row again by its index, so that row has to stay second in the table.
  ASSERT_TRUE(ScriptedKakao::ParseScript(cases[1].text, &script, &atOnce, &error));
  EXPECT_TRUE(atOnce);
  // Nested answers are kept as compact JSON text, the form in which the package would deliver
  // them.
  EXPECT_EQ(script.friends, std::optional<std::string>("[1]"));
  EXPECT_EQ(script.user, std::optional<std::string>("{\"status\":0}"));
  ASSERT_TRUE(script.loginError.has_value());
  // A text becomes the error's description, while the plain true used for friendsError gives an
  // error without one.
  EXPECT_EQ(script.loginError->localizedDescription, std::optional<std::string>("x"));
  ASSERT_TRUE(script.friendsError.has_value());
  EXPECT_FALSE(script.friendsError->localizedDescription.has_value());
}

}  // namespace
}  // namespace sociallib
