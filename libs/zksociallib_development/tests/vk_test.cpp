/*
 * Tests the VK core, its answer readers and its sign-in screen without a service. A typical test
 * puts a running request at the head of the queue, ties the core to it through m_requestId or a
 * wrapper call, hands an answer straight to a component and checks status, text and results. It
 * then drops the request and the runner, so that the next case starts from nothing. The sign-in
 * page and both clocks are replaced by test versions, which makes expiry and timeout exact
 * numbers. In the tables, status 2 goes with success, 4 with failure and 1 with a request that
 * still runs.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "libs/zksociallib_development/client_sns_interface.h"
#include "libs/zksociallib_development/sns_types.h"
#include "libs/zksociallib_development/tests/sns_test_support.h"
#include "libs/zksociallib_development/vk_photo_upload.h"
#include "libs/zksociallib_development/vk_sign_in.h"
#include "libs/zksociallib_development/vk_wrapper.h"
#include "libs/zksociallib_development/vk_zk_social_lib.h"
#include "libs/zksociallib_development/zkwt_manager.h"

namespace sociallib {
namespace {

// A page that records what the screen asked of it.
struct RecordingPage : VKSignInPage {
  // The lists are static because the screen gets its pages from a factory and the test never holds
  // the page object. SetUp must therefore empty them, or records of an earlier test would count.
  static inline std::vector<std::string> opened;
  static inline int closed = 0;
  static inline std::vector<std::string> clearedHosts;
  std::string RedirectFor(const std::string& redirect) override { return redirect; }
  // Reports success without showing anything and ignores the catcher; tests feed redirects to the
  // screen's ShouldStartLoad() instead.
  bool Open(const std::string& url, const std::string&, Catcher) override {
    opened.push_back(url);
    return true;
  }
  void Close() override { ++closed; }
  void ClearSession(const std::vector<std::string>& hosts) override { clearedHosts = hosts; }
};

std::unique_ptr<VKSignInPage> MakeRecordingPage() { return std::make_unique<RecordingPage>(); }

// The wall clock stands still at 1000000 seconds, so the expected dates are plain sums: a lifetime
// of 86400 expires at 1086400.
int64_t g_wallSeconds = 1000000;
int64_t TestWallClock() { return g_wallSeconds; }
// The clock for the sign-in timeout, in milliseconds; it moves only when a test sets it.
int64_t g_monotonicMs = 0;
int64_t TestClock() { return g_monotonicMs; }

// Sets up a VK wrapper and core with replaced page and clocks, and offers helpers that play the
// part of queue and runner.
class VkTest : public testing::SnsHostFixture {
 protected:
  void SetUp() override {
    SnsHostFixture::SetUp();
    GetVKSettings() = VKSettings();
    // Nothing may leave the machine: a loopback port nobody listens on.
    GetVKSettings().apiHost = "127.0.0.1:1";
    GetVKSettings().oauthHost = "oauth.test";
    RecordingPage::opened.clear();
    RecordingPage::closed = 0;
    RecordingPage::clearedHosts.clear();
    // Installed before the wrapper exists, so a sign-in started by a test opens the recording
    // page.
    SetVKSignInPageFactory(MakeRecordingPage);
    VkScreen::s_wallClock = TestWallClock;
    VkScreen::s_clock = TestClock;
    m_sns = MakeInterface({"VK"});
    m_wrapper = static_cast<VkSNSWrapper*>(m_sns->getWrapper(CLIENT_SNS_VK));
    // Stops here if the interface has no VK wrapper, because the lines below use the pointer.
    ASSERT_NE(m_wrapper, nullptr);
    SNSRequestState* init = Start(SNS_REQUEST_TYPE_INIT);
    // The wrapper is initialised directly and not through the queue. The request only serves the
    // call, so it is dropped unchecked.
    m_wrapper->init(init);
    Drop();
    m_core = VKZKSocialLib::getInstance();
  }

  void TearDown() override {
    vk_destroyInstance();
    SetVKSignInPageFactory(nullptr);
    GetVKSettings() = VKSettings();
    SnsHostFixture::TearDown();
  }

  // A running VK request of this type at the head of the queue.
  SNSRequestState* Start(int32_t type, int32_t resultType = SNSRequestState::kResultNone, int32_t sns = CLIENT_SNS_VK) {
    // The handler is null because tests call the wrapper or the component themselves, and the
    // running status says that this has already happened.
    auto* request = new SNSRequestState(sns, nullptr, type, resultType, SNSRequestState::kStatusRunning);
    m_sns->pushRequestToFront(request);
    return request;
  }
  void Drop() {
    // Forget the head request and whatever the runner holds.
    SNSRequestState* head = m_sns->getCurrentActiveRequestState();
    // A request that is both discarded and done is one that processRequests() can forget without
    // anyone reading its result.
    head->m_discarded = true;
    head->m_status = SNSRequestState::kStatusDone;
    m_sns->processRequests();
    // A started call leaves the runner busy, and the core would refuse the next one, so the runner
    // is thrown away as a whole.
    delete CSingleton<ZKWTManager>::m_instance;
    CSingleton<ZKWTManager>::m_instance = nullptr;
  }
  // Writes the signed-in state directly. The tests expect exactly these values back, such as "42"
  // from getUid().
  void SignIn() {
    m_core->m_isLoggedIn = true;
    m_core->m_accessToken = "tok";
    m_core->m_uid = "42";
  }
  // The runner's delivery: not busy any more, then the component's answer.
  void Deliver(VKWebComponent* component, int32_t code, const std::string& text, bool ok) {
    // Busy has to be cleared before the answer is handed over, because a reader may start a
    // follow-up call at once, as the one for not playing friends does.
    ZKWTManager::getInstance()->m_busy = false;
    component->OnUpdateResponse(code, text, ok);
  }

  ClientSNSInterface* m_sns = nullptr;
  VkSNSWrapper* m_wrapper = nullptr;
  VKZKSocialLib* m_core = nullptr;
};

// The core puts this in front of the reason when a request fails; an answer body or status number
// follows directly.
constexpr char kFailure[] = "VKZKSocialLib::OnRequestFailure\n Reason:";

TEST_F(VkTest, RoutingAndReadersEndTheRequestAsTheAnswerSays) {
  struct Case {
    const char* name;
    int32_t type;
    // Tells the component which call the answer belongs to and so which reader runs: 222 is the
    // name, 224 the avatar, 225 to 228 concern friends, and 229, 230 and 235 are the three steps
    // of a photo upload.
    int32_t code;
    // For an avatar this is the size asked for, and a picture of another size is an error:
    // photo_big does not serve a small request. For friends it is the filter.
    int32_t intData;
    // False stands for a call that failed, as in the 404 row, where the body is just the status
    // number.
    bool ok;
    // A body of "606" or "403" fails the request even when ok is true. An error must be a member
    // of the JSON object, so a first name like "Terror" is still a name.
    std::string body;
    int32_t status;
    // The result on success and the reason on failure. Names are first and last joined by a space,
    // so a missing first name leaves " Petrov" with the space in front.
    std::string text;
    // Friend ids are kept as text. The row with 2147483648 and 1099511627776 shows that they may
    // exceed 32 bits, while an object or the string "7" in the array is skipped.
    std::vector<std::string> strings;
  };
  const std::vector<Case> cases = {
      {"name", SNS_REQUEST_TYPE_NAME, 222, 0, true, R"({"response":[{"first_name":"Ivan","last_name":"Petrov"}]})", 2,
       "Ivan Petrov", {}},
      {"name without first", SNS_REQUEST_TYPE_NAME, 222, 0, true, R"({"response":[{"last_name":"Petrov"}]})", 2,
       " Petrov", {}},
      {"name Terror is no error", SNS_REQUEST_TYPE_NAME, 222, 0, true,
       R"({"response":[{"first_name":"Terror","last_name":"X"}]})", 2, "Terror X", {}},
      {"error member fails with the whole answer", SNS_REQUEST_TYPE_NAME, 222, 0, true,
       R"({"error":{"error_code":5}})", 4, std::string(kFailure) + R"({"error":{"error_code":5}})", {}},
      {"200 606", SNS_REQUEST_TYPE_NAME, 222, 0, true, "606", 4, std::string(kFailure) + "606", {}},
      {"200 403", SNS_REQUEST_TYPE_NAME, 222, 0, true, "403", 4, std::string(kFailure) + "403", {}},
      {"http 404", SNS_REQUEST_TYPE_AVATAR, 224, 0, false, "404", 4, std::string(kFailure) + "404", {}},
      {"empty ok answer", SNS_REQUEST_TYPE_NAME, 222, 0, true, "", 4, "VKSocialLib::OnNetworkError", {}},
      {"name not json", SNS_REQUEST_TYPE_NAME, 222, 0, true, "{x", 4, "VKUser::ProcessNameFromJSON : Error parsing JSON",
       {}},
      {"name response not array", SNS_REQUEST_TYPE_NAME, 222, 0, true, R"({"response":{}})", 4,
       "VKUser::ProcessNameFromJSON : Error parsing JSON", {}},
      {"all friends keep integer ids, 2^31 and 2^40", SNS_REQUEST_TYPE_FRIENDS, 225, 2, true,
       R"({"response":[1,{"uid":2},2147483648,1099511627776,"7"]})", 2, "",
       {"1", "2147483648", "1099511627776"}},
      {"friends not json", SNS_REQUEST_TYPE_FRIENDS, 226, 0, true, "[", 4,
       "VKUserFriend::ProcessFriendsList : Error parsing JSON", {}},
      {"friends without response", SNS_REQUEST_TYPE_FRIENDS, 226, 0, true, "{}", 4,
       "VKUser::ProcessNameFromJSON -> Error parsing JSON", {}},
      {"not playing, answer not json", SNS_REQUEST_TYPE_FRIENDS, 227, 1, true, "nope", 4,
       "VKUserFriend::SaveFriendsList : Error parsing JSON", {}},
      {"not playing without array", SNS_REQUEST_TYPE_FRIENDS, 227, 1, true, R"({"response":3})", 4,
       "VKUserFriend::SaveFriendsList -> Error parsing JSON", {}},
      {"avatar empty", SNS_REQUEST_TYPE_AVATAR, 224, SNS_AVATAR_SMALL, true, R"({"response":[]})", 4,
       "VKUser::ProcessAvatarUrlFromJSON : Error parsing JSON json_root['response'].size()<=0", {}},
      {"avatar big for small", SNS_REQUEST_TYPE_AVATAR, 224, SNS_AVATAR_SMALL, true,
       R"({"response":[{"photo_big":"https://127.0.0.1:1/p"}]})", 4,
       "VKUser::ProcessAvatarUrlFromJSON -> currentSnsRequest->m_intData == SNS_AVATAR_LARGE \n requested different "
       "size of photo",
       {}},
      {"avatar photo for medium", SNS_REQUEST_TYPE_AVATAR, 224, SNS_AVATAR_MEDIUM, true,
       R"({"response":[{"photo":"https://127.0.0.1:1/p"}]})", 4,
       "VKUser::ProcessAvatarUrlFromJSON -> ELSE currentSnsRequest->m_intData == SNS_AVATAR_SMALL \n requested "
       "different size of photo",
       {}},
      {"avatar no picture", SNS_REQUEST_TYPE_AVATAR, 224, SNS_AVATAR_LARGE, true, R"({"response":[{}]})", 4,
       "VKUser::ProcessAvatarUrlFromJSON -> ELSE currentSnsRequest->m_intData == SNS_AVATAR_LARGE", {}},
      {"avatar accepted, fetch fails: no bytes, done", SNS_REQUEST_TYPE_AVATAR, 224, SNS_AVATAR_MEDIUM, true,
       R"({"response":[{"photo_medium":"https://127.0.0.1:1/p"}]})", 2, "", {}},
      {"user data not array", SNS_REQUEST_TYPE_USER_DATA, 234, 0, true, R"({"response":1})", 4,
       "VKUser::ProcessNameFromJSON -> Error parsing JSON", {}},
      {"friends data not json", SNS_REQUEST_TYPE_FRIENDS_DATA, 228, 0, true, "x", 4,
       "VKUserFriend::ProcessFriendsData : Error parsing JSON", {}},
      {"country", SNS_REQUEST_TYPE_GET_COUNTRY, 223, 0, true, R"({"response":[{"uid":1,"country":3}]})", 2, "3", {}},
      {"country empty", SNS_REQUEST_TYPE_GET_COUNTRY, 223, 0, true, R"({"response":[]})", 2, "", {}},
      {"wall post", SNS_REQUEST_TYPE_POST_TO_WALL_WITHOUT_DIALOG, 232, 0, true, R"({"response":{"post_id":1}})", 2, "",
       {}},
      {"upload server as array", SNS_REQUEST_TYPE_POST_PHOTO_TO_WALL_WITHOUT_DIALOG, 229, 0, true,
       R"({"response":[]})", 4, "VKUser::ProcessUploadServerFromJSON -> Error parsing JSON", {}},
      {"upload server without url", SNS_REQUEST_TYPE_POST_PHOTO_TO_WALL_WITHOUT_DIALOG, 229, 0, true,
       R"({"response":{}})", 4, "VKUser::ProcessUploadServerFromJSON -> Error parsing upload_url field from JSON", {}},
      {"upload server http", SNS_REQUEST_TYPE_POST_PHOTO_TO_WALL_WITHOUT_DIALOG, 229, 0, true,
       R"({"response":{"upload_url":"http://127.0.0.1:1/upload"}})", 4,
       "VKUser::PostPhotoToServer : the upload address is not https", {}},
      {"upload answer server as text", SNS_REQUEST_TYPE_POST_PHOTO_TO_WALL_WITHOUT_DIALOG, 230, 0, true,
       R"({"server":"1","photo":"p","hash":"h"})", 4,
       "VKUser::ProcessPostPhotoToServerJSON : Error No \"server\" param", {}},
      {"upload answer empty photo", SNS_REQUEST_TYPE_POST_PHOTO_TO_WALL_WITHOUT_DIALOG, 230, 0, true,
       R"({"server":1,"photo":"","hash":"h"})", 4, "VKUser::ProcessPostPhotoToServerJSON : Error No \"photo\" param",
       {}},
      {"upload answer no hash", SNS_REQUEST_TYPE_POST_PHOTO_TO_WALL_WITHOUT_DIALOG, 230, 0, true,
       R"({"server":4294967296,"photo":"p"})", 4, "VKUser::ProcessPostPhotoToServerJSON : Error No \"hash\" param", {}},
      {"save answer id number", SNS_REQUEST_TYPE_POST_PHOTO_TO_WALL_WITHOUT_DIALOG, 235, 0, true,
       R"({"response":[{"id":5}]})", 4, "VKUser::ProcessSaveWallPhotoJSON : Error No \"id\" param inside array", {}},
      {"save answer no object", SNS_REQUEST_TYPE_POST_PHOTO_TO_WALL_WITHOUT_DIALOG, 235, 0, true,
       R"({"response":[1]})", 4, "VKUser::ProcessSaveWallPhotoJSON : Error array member does not contain an object",
       {}},
      {"save answer", SNS_REQUEST_TYPE_POST_PHOTO_TO_WALL_WITHOUT_DIALOG, 235, 0, true,
       R"({"response":[{"id":"photo42_7"}]})", 2, "photo42_7", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SNSRequestState* request = Start(c.type);
    request->m_intData = c.intData;
    // The readers serve only the request whose id the core holds. Without this line the answer
    // would be ignored and the request would stay running.
    m_core->m_requestId = request->m_id;
    // Codes 225 to 228 go to the friends component and the others to the user component: 226
    // reaches m_pVKUserFriend, 229 reaches m_pVKUser.
    const bool friends = c.code >= 225 && c.code <= 228;
    VKWebComponent* component = friends ? static_cast<VKWebComponent*>(m_core->m_pVKUserFriend)
                                        : static_cast<VKWebComponent*>(m_core->m_pVKUser);
    Deliver(component, c.code, c.body, c.ok);
    EXPECT_EQ(request->m_status, c.status);
    EXPECT_EQ(request->m_text, c.text);
    // The id list is checked only for friends requests that succeeded; in the other rows strings
    // is empty and says nothing.
    if (c.status == 2 && c.type == SNS_REQUEST_TYPE_FRIENDS) {
      EXPECT_EQ(request->m_resultStrings, c.strings);
    }
    Drop();
  }
}

// An answer may arrive when the head of the queue is no longer the request it was meant for. It
// must then change neither status nor text, whether it is a success or a failure.
TEST_F(VkTest, ReadersLeaveAnotherNetworksOrAnotherCallsRequestAlone) {
  struct Case {
    const char* name;
    int32_t sns;
    bool sameId;
  };
  for (const Case& c : {Case{"other network", CLIENT_SNS_FACEBOOK, true}, Case{"newer request", CLIENT_SNS_VK, false}}) {
    SCOPED_TRACE(c.name);
    SNSRequestState* request = Start(SNS_REQUEST_TYPE_NAME, SNSRequestState::kResultNone, c.sns);
    // The added 1000 makes the core serve an id that the head request does not have, as if a newer
    // request had taken its place.
    m_core->m_requestId = c.sameId ? request->m_id : request->m_id + 1000;
    Deliver(m_core->m_pVKUser, 222, R"({"response":[{"first_name":"A"}]})", true);
    Deliver(m_core->m_pVKUser, 222, "404", false);
    Deliver(m_core->m_pVKUser, 235, R"({"response":[{"id":"p"}]})", true);
    m_core->OnRequestSuccess(232, nullptr, 0);
    EXPECT_EQ(request->m_status, SNSRequestState::kStatusRunning);
    EXPECT_EQ(request->m_text, "");
    // OnNetworkError() is checked only where the ids differ; the row with the other network makes
    // no statement about it.
    if (!c.sameId) {
      m_core->OnNetworkError();
      EXPECT_EQ(request->m_status, SNSRequestState::kStatusRunning);
    }
    Drop();
  }
}

TEST_F(VkTest, UserRecordsReadTheirFields) {
  SNSRequestState* request = Start(SNS_REQUEST_TYPE_USER_DATA);
  m_core->m_requestId = request->m_id;
  // With loading off, no picture is fetched and the picture field keeps the address text from the
  // answer.
  m_core->m_pVKUser->m_loadPictures = false;
  Deliver(m_core->m_pVKUser, 234,
          R"({"response":[{"uid":1,"first_name":"A","last_name":"B","sex":1,"photo":"p1","photo_big":"pb"},
                          {"uid":1,"first_name":"Second"},
                          {"uid":2,"sex":2},{"uid":3,"sex":0,"photo_medium":"pm"},{"uid":4,"sex":"1"},
                          {"uid":"5"},{"uid":2147483648,"first_name":"Big"}]})",
          true);
  ASSERT_EQ(request->m_status, 2);
  const auto& data = request->m_resultUserData;
  // Seven records give five entries: the second record for uid 1 does not replace the first, and
  // the uid given as the string "5" is skipped.
  ASSERT_EQ(data.size(), 5u);
  EXPECT_EQ(data.at("1").getField("name"), "A B");
  // A sex of 1 gives female, while 2 and 0 both give male. Given as the string "1", it adds no
  // gender field at all.
  EXPECT_EQ(data.at("1").getField("gender"), "female");
  // The photo field wins over photo_big when both are present.
  EXPECT_EQ(data.at("1").getField("picture"), "p1");
  EXPECT_EQ(data.at("2").getField("gender"), "male");
  // Without a first or last name the field is absent, which differs from being present and empty.
  EXPECT_EQ(data.at("2").m_fields.count("name"), 0u);
  EXPECT_EQ(data.at("3").getField("gender"), "male");
  // With no photo field, photo_medium is taken in its place.
  EXPECT_EQ(data.at("3").getField("picture"), "pm");
  EXPECT_EQ(data.at("4").m_fields.count("gender"), 0u);
  EXPECT_EQ(data.at("2147483648").getField("name"), "Big");
  Drop();

  SNSRequestState* names = Start(SNS_REQUEST_TYPE_USER_NAMES);
  m_core->m_requestId = names->m_id;
  Deliver(m_core->m_pVKUser, 233,
          R"({"response":[{"uid":7,"first_name":"X","last_name":"Y"},{"uid":7,"first_name":"Z"},{"uid":8,"last_name":"L"}]})",
          true);
  EXPECT_EQ(names->m_status, 2);
  // The first record for uid 7 wins here too, and a missing first name again leaves the leading
  // space.
  EXPECT_EQ(names->m_resultNames, (std::map<std::string, std::string>{{"7", "X Y"}, {"8", " L"}}));
  Drop();
}

// This filter needs two answers: one with all friends, which is only saved, and one with the
// friends who use the app, which are taken out of the saved list.
TEST_F(VkTest, NotPlayingFriendsAreTheSavedOnesWithoutTheAppUsers) {
  SignIn();
  SNSRequestState* request = Start(SNS_REQUEST_TYPE_FRIENDS);
  request->beginWriteParams(2);
  // Filter 1 asks for friends who do not play.
  request->writeIntParam(1);
  request->writeStringArrayParam({});
  m_wrapper->getFriends(request);
  // The wrapper keeps the filter on the request, where it is still at hand when the answers
  // arrive.
  EXPECT_EQ(request->m_intData, 1);
  Deliver(m_core->m_pVKUserFriend, 227, R"({"response":[12,123,5]})", true);
  // The first answer does not finish the request, since the second call is still to come.
  EXPECT_EQ(request->m_status, SNSRequestState::kStatusRunning);
  EXPECT_EQ(m_core->m_pVKUserFriend->m_friendIds, (std::vector<std::string>{"12", "123", "5"}));
  Deliver(m_core->m_pVKUserFriend, 226, R"({"response":[12]})", true);
  EXPECT_EQ(request->m_status, 2);
  // Taking 12 out of 12, 123 and 5 leaves 123 and 5 in their old order. Ids are compared as a
  // whole, so 12 does not remove 123.
  EXPECT_EQ(request->m_resultStrings, (std::vector<std::string>{"123", "5"}));
  Drop();
}

TEST_F(VkTest, CoreEndsTheRunningRequestOnTimeoutBusyAndBadFilter) {
  SignIn();
  SNSRequestState* request = Start(SNS_REQUEST_TYPE_FRIENDS);
  m_core->m_requestId = request->m_id;
  // 5 is no known filter, so the request fails before a call is started; the next GetFriends()
  // finds the runner free.
  m_core->GetFriends(5, 1);
  EXPECT_EQ(request->m_text, std::string(kFailure) + "friendsType parameter is wrong");
  // The failure has ended the request, so it is set back to running for the next one to be seen.
  request->m_status = SNSRequestState::kStatusRunning;
  // Starts a call that gets no answer here, which keeps the runner busy for the line below.
  EXPECT_EQ(m_core->GetFriends(2, 1), 1);
  EXPECT_EQ(m_core->GetFriends(2, 1), 0);  // the runner still waits
  EXPECT_EQ(request->m_text, "VKSocialLib::OnNetworkError");
  request->m_status = SNSRequestState::kStatusRunning;
  // Stands in for a call that ran out of time. The value is the call's code, 225 for all friends,
  // and not the id of the queued request; Update() picks it up.
  ZKWTManager::getInstance()->m_expiredRequestId = 225;
  m_core->Update();
  EXPECT_EQ(request->m_text, "VKZKSocialLib::OnRequestTimeout\n");
  EXPECT_EQ(request->m_status, 4);
  Drop();
}

TEST_F(VkTest, LogoutAnswerSignsOutAndClearsTheValues) {
  struct Case {
    const char* name;
    std::string body;
    bool ok;
    bool signedIn;
    int32_t status;
  };
  // An answer of 404 still ends the session, but 606 counts as cancelled: the request fails and
  // both the token and the signed-in state are kept.
  for (const Case& c : {Case{"200", "ok", true, false, 2}, Case{"404 counts as signed out", "404", false, false, 2},
                        Case{"cancelled", "606", false, true, 4}}) {
    SCOPED_TRACE(c.name);
    // Repeated for each row, because a successful logout has cleared the values of the row before.
    SignIn();
    SNSRequestState* request = Start(SNS_REQUEST_TYPE_LOGOUT);
    m_wrapper->logout(request);
    Deliver(m_core->m_pVKLogin, 17, c.body, c.ok);
    EXPECT_EQ(m_core->m_isLoggedIn, c.signedIn);
    EXPECT_EQ(m_core->m_accessToken.empty(), !c.signedIn);
    EXPECT_EQ(request->m_status, c.status);
    Drop();
  }
}

TEST_F(VkTest, WrapperSlotsNeedSignInAndPassTheirArguments) {
  SNSRequestState* uid = Start(SNS_REQUEST_TYPE_UID);
  m_wrapper->getUid(uid);
  EXPECT_EQ(uid->m_text,
            "ERROR: User is not logged into CLIENT_SNS_VK SNS so they can't make request : SNS_REQUEST_TYPE_UID!\n");
  Drop();
  // The app id is readable while signed out, which is why this part stands before SignIn().
  m_core->m_appId = "app7";
  SNSRequestState* app = Start(SNS_REQUEST_TYPE_APP_ID);
  m_wrapper->getAppid(app);
  EXPECT_EQ(app->m_status, 2);
  EXPECT_EQ(app->m_text, "app7");
  Drop();
  SNSRequestState* post = Start(SNS_REQUEST_TYPE_POST_TO_WALL);
  m_wrapper->postMessageToWall(post);
  EXPECT_EQ(post->m_status, 4);
  Drop();

  SignIn();
  uid = Start(SNS_REQUEST_TYPE_UID);
  m_wrapper->getUid(uid);
  EXPECT_EQ(uid->m_status, 2);
  EXPECT_EQ(uid->m_text, "42");
  Drop();
  EXPECT_EQ(m_wrapper->getAccessToken(), "tok");
  // A started call serves its request: a wall post answer finishes it.
  SNSRequestState* wall = Start(SNS_REQUEST_TYPE_POST_TO_WALL_WITHOUT_DIALOG);
  wall->beginWriteParams(5);
  for (const char* text : {"Hi there", "x/y?z=1", "t", "photo1_2", "d"}) wall->writeStringParam(text);
  m_wrapper->postMessageToWallWithoutDialog(wall);
  // The wrapper itself ties the core to the request here, which other tests do by hand. The answer
  // delivered below could not finish the request otherwise.
  EXPECT_EQ(m_core->m_requestId, wall->m_id);
  EXPECT_EQ(wall->m_status, SNSRequestState::kStatusRunning);
  Deliver(m_core->m_pVKUser, 232, R"({"response":{"post_id":3}})", true);
  EXPECT_EQ(wall->m_status, 2);
  Drop();
}

TEST_F(VkTest, PhotoUploadRefusesOutsideFoldersLargePhotosAndBuildsAClosedBody) {
  char folder[] = "/tmp/twvk-photos-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  GetVKSettings().photoFolders = {folder};
  // Exactly the size of the photo written below, so the later success shows that a photo of the
  // full limit is still accepted.
  GetVKSettings().maxPhotoBytes = 8;
  const std::string photo = std::string(folder) + "/p.jpg";
  FILE* file = std::fopen(photo.c_str(), "wb");
  // The length is given because a zero byte sits in the middle; counting up to it would write
  // three bytes only.
  std::fwrite("JPG\0data", 1, 8, file);
  std::fclose(file);
  std::string body;
  // The function returns null on success and the reason as text otherwise. Photo and folder are
  // fine here, so the http address alone causes the refusal.
  EXPECT_STREQ(BuildVKPhotoUpload(photo, "http://h/upload", &body),
               "VKUser::PostPhotoToServer : the upload address is not https");
  // A file outside the folder, a path that climbs out of it with "..", a file that does not exist
  // and a relative path. Each must be refused and leave the body empty.
  for (const std::string& location : {std::string("/etc/hostname"), std::string(folder) + "/../etc/hostname",
                                      std::string(folder) + "/missing", std::string("relative.jpg")}) {
    SCOPED_TRACE(location);
    EXPECT_NE(BuildVKPhotoUpload(location, "https://h/upload", &body), nullptr);
    EXPECT_TRUE(body.empty());
  }
  ASSERT_EQ(BuildVKPhotoUpload("file://" + photo, "https://h/upload", &body), nullptr);
  const std::string b = kVKMultipartBoundary;
  // The part sits between an opening delimiter and a closing one, which ends in two more dashes.
  // The file name sent is fixed as photo.jpg, although the file is called p.jpg. The length 8
  // keeps the zero byte in the expected text.
  EXPECT_EQ(body, "--" + b + "\r\nContent-Disposition: form-data; name=\"photo\"; filename=\"photo.jpg\"\r\n" +
                      "Content-Type: image/jpg\r\n\r\n" + std::string("JPG\0data", 8) + "\r\n--" + b + "--\r\n");
  // One byte below the size of the photo, so the limit is now exceeded.
  GetVKSettings().maxPhotoBytes = 7;
  EXPECT_STREQ(BuildVKPhotoUpload(photo, "https://h/upload", &body),
               "VKUser::PostPhotoToServer : the photo is larger than the upload limit");
  std::remove(photo.c_str());
  rmdir(folder);
}

TEST(VkStringBetween, FindsTheTextBetweenTwoMarks) {
  std::string out;
  EXPECT_TRUE(StringBetween("x&a=1&b=2", "a=", "&", &out));
  EXPECT_EQ(out, "1");
  // Both marks must be present: a value that runs to the end of the text without a closing & is
  // not found.
  EXPECT_FALSE(StringBetween("x&a=1", "a=", "&", &out));
  EXPECT_FALSE(StringBetween("x", "a=", "&", &out));
}

// Each row signs in, builds the redirect with the state the screen has just put into its login
// address and hands it to ShouldStartLoad(). It then checks the answer, the request, the core and
// what was stored.
TEST_F(VkTest, RedirectCatcherTakesOnlyTheRedirectWithTokenUserAndState) {
  struct Case {
    const char* name;
    std::string url;  // "STATE" stands for the sign-in's state
    // True lets the page load the address and leaves the sign-in running; false means that the
    // screen took it as the end of the sign-in, good or bad.
    bool allowed;
    int32_t status;
    bool signedIn;
    // Stored in decoded form: T%2B in the address becomes "T+".
    std::string storedToken;
    // Expiry time and lifetime, separated by a space. One day gives 1000000 + 86400 = 1086400; the
    // ten-year limit is 315360000 seconds and gives 316360000.
    std::string storedDate;
  };
  // The redirect is expected on oauthHost, while the login page itself opens on apiHost, so the
  // two hosts differ in this test.
  const std::string blank = "https://oauth.test/blank.html";
  const std::vector<Case> cases = {
      {"token lifetime 0", blank + "#access_token=T&expires_in=0&user_id=42&state=STATE", false, 2, true, "T",
       "1000000 0"},
      {"token one day", blank + "#access_token=T%2B&expires_in=86400&user_id=42&state=STATE", false, 2, true, "T+",
       "1086400 86400"},
      // A lifetime longer than ten years is held at ten years: no overflow, no abort.
      {"a 19-digit lifetime", blank + "#access_token=T&expires_in=9999999999999999999&user_id=42&state=STATE", false,
       2, true, "T", "316360000 315360000"},
      {"the 64-bit maximum", blank + "#access_token=T&expires_in=9223372036854775807&user_id=42&state=STATE", false,
       2, true, "T", "316360000 315360000"},
      {"thirty digits", blank + "#access_token=T&expires_in=123456789012345678901234567890&user_id=42&state=STATE",
       false, 2, true, "T", "316360000 315360000"},
      {"lifetime not decimal", blank + "#access_token=T&expires_in=-5&user_id=42&state=STATE", false, 4, false, "", ""},
      {"token last, no user id", blank + "#access_token=T&state=STATE", false, 4, false, "", ""},
      {"denied", blank + "#error=access_denied&error_reason=user_denied&state=STATE", false, 4, false, "", ""},
      {"error beside a token", blank + "#access_token=T&user_id=42&error=x&state=STATE", false, 4, false, "", ""},
      {"wrong state", blank + "#access_token=T&expires_in=0&user_id=42&state=other", false, 4, false, "", ""},
      {"user id not decimal", blank + "#access_token=T&user_id=4x2&state=STATE", false, 4, false, "", ""},
      {"empty token", blank + "#access_token=&user_id=42&state=STATE", false, 4, false, "", ""},
      {"a /terror page", "https://oauth.test/terror?x=1", true, 1, false, "", ""},
      {"token on another host", "https://evil.test/blank.html#access_token=T&user_id=1&state=STATE", true, 1, false,
       "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes what the row before stored, so that the keychain checks below see only this row's
    // values.
    vk_clearSession();
    m_core->m_isLoggedIn = false;
    SNSRequestState* login = Start(SNS_REQUEST_TYPE_LOGIN);
    m_wrapper->login(login);
    ASSERT_FALSE(RecordingPage::opened.empty());
    const std::string opened = RecordingPage::opened.back();
    EXPECT_EQ(opened.rfind("https://127.0.0.1:1/oauth/authorize?client_id=", 0), 0u);
    // The mark "&state=" has seven characters, and the state must be the last parameter because
    // everything up to the end is taken.
    const std::string state = opened.substr(opened.find("&state=") + 7);
    std::string url = c.url;
    // Rows without the placeholder, such as the one with state=other, keep their address and so do
    // not match the real state.
    if (url.find("STATE") != std::string::npos) url.replace(url.find("STATE"), 5, state);
    EXPECT_EQ(GetVkScreen()->ShouldStartLoad(url), c.allowed);
    EXPECT_EQ(login->m_status, c.status);
    EXPECT_EQ(m_core->m_isLoggedIn, c.signedIn);
    std::string token;
    m_host->GetKeychain().Get("kovo.vk", kVKAccessTokenKey, "", &token);
    EXPECT_EQ(token, c.storedToken);
    std::string date;
    m_host->GetKeychain().Get("kovo.vk", kVKAccessTokenDateKey, "", &date);
    EXPECT_EQ(date, c.storedDate);
    if (c.status == 4) {
      // The token must not appear in the error text, which is handed on to whoever reads the
      // request.
      EXPECT_EQ(login->m_text.find("access_token=T"), std::string::npos);
      EXPECT_TRUE(m_core->m_accessToken.empty());
    }
    // An allowed address leaves the screen showing. Without Cancel() the login of the next row
    // would do nothing, as a second login is ignored while one is showing.
    if (c.allowed) GetVkScreen()->Cancel();
    Drop();
  }
}

TEST_F(VkTest, WatchdogAndCancelEndTheSignIn) {
  SNSRequestState* login = Start(SNS_REQUEST_TYPE_LOGIN);
  // Set before login(), so that the waiting time is counted from 0.
  g_monotonicMs = 0;
  m_wrapper->login(login);
  m_wrapper->login(login);  // showing already: nothing new
  EXPECT_EQ(RecordingPage::opened.size(), 1u);
  EXPECT_TRUE(GetVkScreen()->ShouldStartLoad("https://127.0.0.1:1/login"));
  // One millisecond before the limit the sign-in goes on; when the limit is reached exactly, it
  // ends.
  g_monotonicMs = kVKWatchdogMs - 1;
  GetVkScreen()->Update(g_monotonicMs);
  EXPECT_EQ(login->m_status, SNSRequestState::kStatusRunning);
  g_monotonicMs = kVKWatchdogMs;
  GetVkScreen()->Update(g_monotonicMs);
  EXPECT_EQ(login->m_status, 4);
  EXPECT_EQ(login->m_text, "Login request timed out");
  // The timeout has to close the page too, and just once.
  EXPECT_EQ(RecordingPage::closed, 1);
  Drop();
}

TEST_F(VkTest, StoredSignInIsRestoredUnlessExpiredAndLeavesTheDefaults) {
  struct Case {
    const char* name;
    std::string token;
    std::string date;
    bool inDefaults;
    bool signedIn;
  };
  // The date is expiry time and lifetime, and the clock stands at 1000000. An expiry of 2000000
  // lies ahead and is kept, 999999 is one second past and is cleared, and lifetime 0 does not
  // expire although its time of 10 is long gone.
  for (const Case& c : {Case{"lifetime 0 kept", "T", "10 0", false, true},
                        Case{"unexpired", "T", "2000000 86400", false, true},
                        Case{"expired cleared", "T", "999999 86400", false, false},
                        Case{"empty token cleared", "", "", false, false},
                        Case{"from the defaults", "T", "2000000 86400", true, true}}) {
    SCOPED_TRACE(c.name);
    // The stored values are read when the instance is created, so the old one has to go before
    // they are written.
    vk_destroyInstance();
    m_core->m_isLoggedIn = false;
    auto& keychain = m_host->GetKeychain();
    auto& defaults = m_host->GetUserDefaults();
    // The user defaults are a second place where a sign-in may be found. It is still restored from
    // there, but must end up in the keychain.
    if (c.inDefaults) {
      defaults.Set(kVKAccessTokenKey, c.token);
      defaults.Set(kVKAccessUserIdKey, "42");
      defaults.Set(kVKAccessTokenDateKey, c.date);
    } else {
      keychain.Add("kovo.vk", kVKAccessTokenKey, "", c.token);
      keychain.Add("kovo.vk", kVKAccessUserIdKey, "", "42");
      keychain.Add("kovo.vk", kVKAccessTokenDateKey, "", c.date);
    }
    vk_createInstance();
    EXPECT_EQ(m_core->m_isLoggedIn, c.signedIn);
    std::string stored;
    // The token is in the keychain exactly when the sign-in was restored, so an expired or empty
    // one must have been deleted.
    EXPECT_EQ(keychain.Get("kovo.vk", kVKAccessTokenKey, "", &stored) == kovo::host::kKeychainSuccess, c.signedIn);
    // Holds for every row: whatever was found, the defaults no longer contain the token
    // afterwards.
    EXPECT_EQ(defaults.Get(kVKAccessTokenKey), "");
    if (!c.signedIn) {
      // Giving up a stored sign-in also clears the page's session, and the recording page kept the
      // list of hosts it was given.
      EXPECT_EQ(RecordingPage::clearedHosts.size(), 16u);
    }
    // Leaves keychain and session empty, so that the next row finds only what it stores itself.
    vk_clearSession();
  }
}

}  // namespace
}  // namespace sociallib
