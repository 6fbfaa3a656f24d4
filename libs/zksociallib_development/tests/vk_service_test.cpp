/*
 * Runs VK requests from the interface's queue to a local HTTPS service and back, and then looks at
 * what the service received. The service's log outlives a test, so a test counts the entries for a
 * path beforehand and reads the newest one afterwards. Its entries hold decoded values, which
 * makes missing or wrong encoding visible. SetUp signs in by writing the core's fields, so no
 * login page takes part.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "libs/zksociallib_development/client_sns_interface.h"
#include "libs/zksociallib_development/sns_types.h"
#include "libs/zksociallib_development/tests/sns_test_support.h"
#include "libs/zksociallib_development/tests/social_service.h"
#include "libs/zksociallib_development/vk_sign_in.h"
#include "libs/zksociallib_development/vk_wrapper.h"
#include "libs/zksociallib_development/vk_zk_social_lib.h"
#include "libs/zksociallib_development/zkwt_manager.h"

namespace sociallib {
namespace {

using testing::SocialService;

// The VK calls against the loopback service, through the interface's queue, the wrapper, the core
// and the runner the game uses.
class VkServiceTest : public testing::SnsHostFixture {
 protected:
  void SetUp() override {
    SnsHostFixture::SetUp();
    ASSERT_TRUE(SocialService::Get().IsRunning());
    zkwebtools::UrlConnection::CreationSettings settings;
    settings.caBundlePath = SocialService::Get().CaBundle();
    ZKWTManager::SetConnectionSettings(settings);
    // Starts from default settings, so that host and photo folders left by another test cannot
    // leak in.
    GetVKSettings() = VKSettings();
    GetVKSettings().apiHost = SocialService::Get().Host();
    char folder[] = "/tmp/twvk-docs-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    m_photos = folder;
    // Photos are accepted from this folder alone, which both photo tests rely on.
    GetVKSettings().photoFolders = {m_photos};
    m_sns = MakeInterface({"VK"});
    m_sns->initSNS(CLIENT_SNS_VK);
    // initSNS queues a request of its own. It has to end and be popped first, or it would stay in
    // front of the requests the tests queue.
    RunUntilHeadEnds();
    m_sns->popFinishedRequest();
    VKZKSocialLib* core = VKZKSocialLib::getInstance();
    core->m_isLoggedIn = true;
    // The & is there on purpose: sent without encoding, it would split the token into "tok" and a
    // stray parameter "en".
    core->m_accessToken = "tok&en";
    core->m_uid = "77";
  }
  void TearDown() override {
    ResetLayer();
    vk_destroyInstance();
    ZKWTManager::SetConnectionSettings(zkwebtools::UrlConnection::CreationSettings());
    GetVKSettings() = VKSettings();
    // rmdir removes only an empty folder, so the photo goes first; for tests that wrote none this
    // call just fails without effect.
    std::remove((m_photos + "/photo.jpg").c_str());
    rmdir(m_photos.c_str());
    SnsHostFixture::TearDown();
  }
  // Runs the queue until the head request ends; bounded, so a lost answer fails the test.
  SNSRequestState* RunUntilHeadEnds() {
    // A result of 1 means that the head request has ended. It is still at the head then, so its
    // state can be read until popFinishedRequest() is called. A null return means that about five
    // seconds passed without an end.
    for (int i = 0; i < 5000; ++i) {
      if (m_sns->processRequests() == 1) return m_sns->getCurrentActiveRequestState();
      usleep(1000);
    }
    return nullptr;
  }
  // The requests of the service's log for this path.
  std::vector<Json::Value> Seen(const std::string& path) {
    std::vector<Json::Value> seen;
    const Json::Value log = SocialService::Get().Log().GetValue();
    for (const Json::Value& entry : log) {
      if (entry["path"].asString() == path) seen.push_back(entry);
    }
    return seen;
  }

  ClientSNSInterface* m_sns = nullptr;
  std::string m_photos;
};

TEST_F(VkServiceTest, WallPostSendsEncodedValuesThatTheServiceDecodes) {
  const size_t before = Seen("/method/wall.post").size();
  m_sns->postMessageToWall(CLIENT_SNS_VK, "Hi there & bye", "x/y?z=1", "title", "photo1_2", "d", "", "");
  // postMessageToWall queues the dialog type; the game's wall post without dialog is read alike.
  SNSRequestState* head = m_sns->getCurrentActiveRequestState();
  ASSERT_NE(head, nullptr);
  // Type and handler are changed together while the request is still queued, before the first
  // processRequests() call starts it.
  head->m_requestType = SNS_REQUEST_TYPE_POST_TO_WALL_WITHOUT_DIALOG;
  head->m_handler = &SNSWrapperBase::postMessageToWallWithoutDialog;
  SNSRequestState* done = RunUntilHeadEnds();
  ASSERT_NE(done, nullptr);
  EXPECT_EQ(done->m_status, SNSRequestState::kStatusDone) << done->m_text;
  const std::vector<Json::Value> posts = Seen("/method/wall.post");
  // Exactly one more entry shows that the post was sent once and not repeated.
  ASSERT_EQ(posts.size(), before + 1);
  const Json::Value& query = posts.back()["query"];
  EXPECT_EQ(query["owner_id"][0].asString(), "77");
  EXPECT_EQ(query["access_token"][0].asString(), "tok&en");
  // The photo id and the link travel in one parameter with a comma between them, photo first.
  EXPECT_EQ(query["attachments"][0].asString(), "photo1_2,x/y?z=1");
  EXPECT_EQ(query["message"][0].asString(), "Hi there & bye");
}

// One queued request covers three calls: asking for an upload address, posting the file there and
// saving the photo. It ends only after the last, with the saved photo's id as its text.
TEST_F(VkServiceTest, PhotoUploadChainPostsOneMultipartPartAndSavesWithEncodedValues) {
  const std::string photo = m_photos + "/photo.jpg";
  FILE* file = std::fopen(photo.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  // The length 17 is given because the data holds a zero byte. The line break and the two dashes
  // at the end resemble a multipart delimiter and must still arrive as plain content.
  std::fwrite("\xff\xd8photo\0bytes\r\n--", 1, 17, file);
  std::fclose(file);
  const size_t uploadsBefore = Seen("/upload").size();
  auto* request = new SNSRequestState(CLIENT_SNS_VK, &SNSWrapperBase::postPhotoToWall,
                                      SNS_REQUEST_TYPE_POST_PHOTO_TO_WALL_WITHOUT_DIALOG, SNSRequestState::kResultText,
                                      SNSRequestState::kStatusQueued);
  // The number announced must match the parameters written next: the photo's address and the user
  // id.
  request->beginWriteParams(2);
  request->writeStringParam("file://" + photo);
  request->writeStringParam("77");
  m_sns->pushRequestToFront(request);
  SNSRequestState* done = RunUntilHeadEnds();
  ASSERT_EQ(done, request);
  EXPECT_EQ(done->m_status, SNSRequestState::kStatusDone) << done->m_text;
  EXPECT_EQ(done->m_text, "photo77_1");
  const std::vector<Json::Value> uploads = Seen("/upload");
  ASSERT_EQ(uploads.size(), uploadsBefore + 1);
  const Json::Value& upload = uploads.back();
  EXPECT_TRUE(upload["closing_delimiter"].asBool());
  // The header is compared as a whole, including the two spaces before boundary.
  EXPECT_EQ(upload["headers"]["Content-Type"].asString(),
            "multipart/form-data;  boundary=*****gfdalfndaslgbvadfnvldfcndfjgvpweamfcdloaewofcdnpaoedmcloasehfnlcd*****");
  ASSERT_EQ(upload["parts"].size(), 1u);
  EXPECT_EQ(upload["parts"][0]["name"].asString(), "photo");
  // These are the 17 bytes written above in hex, with 00 for the zero byte and 0d0a2d2d for the
  // ending.
  EXPECT_EQ(upload["parts"][0]["bytes"].asString(), "ffd870686f746f0062797465730d0a2d2d");
  const std::vector<Json::Value> saves = Seen("/method/photos.saveWallPhoto");
  ASSERT_FALSE(saves.empty());
  const Json::Value& save = saves.back()["query"];
  // This is 2 to the power of 32, which would become 0 if the number passed through 32 bits.
  EXPECT_EQ(save["server"][0].asString(), "4294967296");
  // The value contains "&uid=1". Without encoding it would add a second uid to the query, which
  // the size check on uid below would catch.
  EXPECT_EQ(save["photo"][0].asString(), "[{\"p\":1}]&uid=1");
  EXPECT_EQ(save["hash"][0].asString(), "h a");
  EXPECT_EQ(save["uid"].size(), 1u);
  EXPECT_EQ(save["uid"][0].asString(), "77");
}

TEST_F(VkServiceTest, EachSlotSendsItsCallSignedInAndNothingSignedOut) {
  using Query = std::map<std::string, std::string>;
  struct Case {
    const char* name;
    SNSRequestHandler handler;
    int32_t type;
    std::vector<std::string> ids;  // the id list parameter
    // Holds the picture size for an avatar and the filter for friends, where 2 asks for all and 0
    // for those who play.
    int32_t intData;
    std::string path;
    Query query;
  };
  const std::vector<Case> cases = {
      {"name", &SNSWrapperBase::getName, SNS_REQUEST_TYPE_NAME, {}, 0, "/method/getProfiles",
       {{"uids", "77"}, {"fields", "first_name,last_name"}}},
      {"country", &SNSWrapperBase::getCountry, SNS_REQUEST_TYPE_GET_COUNTRY, {}, 0, "/method/getProfiles",
       {{"uids", "77"}, {"fields", "country"}}},
      {"avatar medium", &SNSWrapperBase::getAvatar, SNS_REQUEST_TYPE_AVATAR, {}, SNS_AVATAR_MEDIUM,
       "/method/getProfiles", {{"uids", "77"}, {"fields", "photo_medium"}}},
      {"user data", &SNSWrapperBase::getUserData, SNS_REQUEST_TYPE_USER_DATA, {"1", "2", "3"}, 0,
       "/method/getProfiles", {{"uids", "1,2,3"}, {"fields", "uid,first_name,last_name,sex,photo"}}},
      {"user names", &SNSWrapperBase::getUserNames, SNS_REQUEST_TYPE_USER_NAMES, {"9"}, 0, "/method/getProfiles",
       {{"uids", "9"}, {"fields", "first_name,last_name"}}},
      {"friends all", &SNSWrapperBase::getFriends, SNS_REQUEST_TYPE_FRIENDS, {}, 2, "/method/friends.get",
       {{"uid", "77"}, {"access_token", "tok&en"}}},
      {"friends playing", &SNSWrapperBase::getFriends, SNS_REQUEST_TYPE_FRIENDS, {}, 0,
       "/method/friends.getAppUsers", {{"access_token", "tok&en"}}},
      {"friends data", &SNSWrapperBase::getFriendsData, SNS_REQUEST_TYPE_FRIENDS_DATA, {}, 0, "/method/friends.get",
       {{"uid", "77"}, {"fields", "uid,first_name,last_name,sex,photo"}, {"access_token", "tok&en"}}},
  };
  // The whole table runs twice: signed in, a row must add one request with its exact query; signed
  // out, it must add none and end with an error.
  for (const bool signedIn : {true, false}) {
    VKZKSocialLib::getInstance()->m_isLoggedIn = signedIn;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (signedIn ? " signed in" : " signed out"));
      const size_t before = Seen(c.path).size();
      auto* request = new SNSRequestState(CLIENT_SNS_VK, c.handler, c.type, SNSRequestState::kResultNone,
                                          SNSRequestState::kStatusQueued);
      request->m_intData = c.intData;
      // Friends requests carry two parameters, the filter and a list, while the other slots read a
      // single list.
      if (c.type == SNS_REQUEST_TYPE_FRIENDS) {
        request->beginWriteParams(2);
        request->writeIntParam(c.intData);
        request->writeStringArrayParam({});
      } else {
        request->beginWriteParams(1);
        request->writeStringArrayParam(c.ids);
      }
      m_sns->pushRequestToFront(request);
      ASSERT_EQ(RunUntilHeadEnds(), request);
      const std::vector<Json::Value> seen = Seen(c.path);
      if (!signedIn) {
        EXPECT_EQ(seen.size(), before);
        // Only the beginning is compared, since the text goes on with the name of the request
        // type.
        EXPECT_EQ(request->m_text.rfind("ERROR: User is not logged into CLIENT_SNS_VK SNS", 0), 0u) << request->m_text;
      } else {
        ASSERT_EQ(seen.size(), before + 1);
        const Json::Value& query = seen.back()["query"];
        // Comparing the number of parameters too makes an unexpected extra one fail the row.
        EXPECT_EQ(query.size(), c.query.size());
        for (const auto& [name, value] : c.query) EXPECT_EQ(query[name][0].asString(), value) << name;
      }
      // The ended request must leave the queue, so that the next row's request is alone at the
      // head.
      m_sns->popFinishedRequest();
    }
  }
}

TEST_F(VkServiceTest, PhotoOutsideTheFoldersIsRefusedAndNothingIsUploaded) {
  const size_t uploadsBefore = Seen("/upload").size();
  auto* request = new SNSRequestState(CLIENT_SNS_VK, &SNSWrapperBase::postPhotoToWall,
                                      SNS_REQUEST_TYPE_POST_PHOTO_TO_WALL_WITHOUT_DIALOG, SNSRequestState::kResultText,
                                      SNSRequestState::kStatusQueued);
  request->beginWriteParams(2);
  // An absolute path outside m_photos, which is the one folder SetUp allows.
  request->writeStringParam("file:///etc/hostname");
  request->writeStringParam("77");
  m_sns->pushRequestToFront(request);
  SNSRequestState* done = RunUntilHeadEnds();
  ASSERT_EQ(done, request);
  EXPECT_EQ(done->m_status, SNSRequestState::kStatusFailed);
  EXPECT_EQ(done->m_text, "VKUser::PostPhotoToServer : the photo is not in the documents or caches folder");
  EXPECT_EQ(Seen("/upload").size(), uploadsBefore);
}

}  // namespace
}  // namespace sociallib
