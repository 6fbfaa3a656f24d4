/*
 * Runs Facebook requests end to end against the loopback Graph service. A test puts a running
 * request at the head of the interface's queue and passes its id to the session library, which
 * works through the web client; the result is written to the request while the main queue is
 * drained, so tests pump that queue and then read the request. Dialog pages go to a scripted view
 * that the test navigates, or to a stub browser in the loopback listener test. The service and its
 * log outlive a single test, so log checks allow for older entries.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "libs/ostrum/source/secure_storage_manager.h"
#include "libs/zksociallib_development/client_sns_interface.h"
#include "libs/zksociallib_development/facebook_session.h"
#include "libs/zksociallib_development/graph_web_client.h"
#include "libs/zksociallib_development/tests/graph_service.h"
#include "libs/zksociallib_development/tests/sns_test_support.h"
#include "host/keychain.h"
#include "host/main_queue.h"
#include "host/sign_in_view.h"

namespace sociallib {
namespace {

// Where a dialog page ends. The tests append the answer to it: after '#' for a sign-in, after '?'
// for the wall and game request dialogs.
constexpr char kRedirect[] = "https://www.facebook.com/connect/login_success.html";

class GraphWebClientTest : public testing::SnsHostFixture {
 protected:
  void SetUp() override {
    SnsHostFixture::SetUp();
    // A fatal failure here keeps the test body from running, but TearDown still runs, so it has to
    // cope with a client and library that were never made.
    ASSERT_TRUE(testing::GraphService::Get().IsRunning());
    // Both stores are members built anew for each test, so a session saved by one test cannot sign
    // in the next.
    ostrum::SecureStorageManager::GetInstance()->Attach(&m_keychain, &m_defaults);
    m_sns = MakeInterface({});
    GraphWebSettings settings;
    settings.graphHost = testing::GraphService::Get().Host();
    settings.dialogHost = testing::GraphService::Get().Host();
    settings.appId = "4242";
    // The service's certificate comes from the test PKI, so the client needs that PKI's CA to
    // accept the connection.
    settings.caBundlePath = testing::GraphService::Get().CaBundle();
    settings.timeoutSeconds = 20;
    m_client = std::make_unique<GraphWebClient>(settings, m_view);
    m_facebook = std::make_unique<FacebookiOSZKSocialLib>(*m_client);
    // Picture downloads take their CA from process-wide settings, not from the client's, so it is
    // set here as well and put back in TearDown.
    GetPictureFetchSettings().caBundlePath = testing::GraphService::Get().CaBundle();
  }
  void TearDown() override {
    // The library was built on a reference to the client, so it goes first.
    m_facebook.reset();
    m_client.reset();
    // Runs what is still queued while the request layer and the stores are in place.
    kovo::host::DrainMainThreadQueue();
    GetPictureFetchSettings() = PictureFetchSettings();
    // The manager was given pointers to this fixture's members, so they are taken back before the
    // members are destroyed.
    ostrum::SecureStorageManager::GetInstance()->Attach(nullptr, nullptr);
    SnsHostFixture::TearDown();
  }

  // Runs the main queue until the request is no longer running (bounded by the transfers'
  // own time limits).
  void RunUntilFinished(SNSRequestState* request) {
    // At most 20000 turns of at least 1 ms, so about 20 seconds, in step with the client's 20
    // second timeout. Running out of turns is not reported here: the request is simply still
    // running, which the caller's status check then shows.
    for (int turn = 0; turn < 20000 && request->m_status == SNSRequestState::kStatusRunning; ++turn) {
      kovo::host::DrainMainThreadQueue();
      usleep(1000);
    }
  }
  SNSRequestState* Start(int32_t type) {
    // The state is made as already running because the test calls the library itself. The getUid
    // handler only fills the argument, whatever the type, as nothing in these tests asks the
    // interface to process its queue.
    auto* request = new SNSRequestState(CLIENT_SNS_FACEBOOK, &SNSWrapperBase::getUid, type,
                                        SNSRequestState::kResultNone, SNSRequestState::kStatusRunning);
    m_sns->pushRequestToFront(request);
    return request;
  }
  // The value of a query key in the page the view opened last.
  std::string OpenedParam(const std::string& key) {
    // Needs at least one opened page.
    const std::string& url = m_view.Opened().back();
    // The leading '&' keeps a key from matching the tail of a longer one. It also means that the
    // first key after '?', such as client_id, is not found and gives an empty string.
    const size_t at = url.find("&" + key + "=");
    if (at == std::string::npos) return std::string();
    // Skips the key and the two characters '&' and '='. With "&state=ab" found at 10, the value
    // starts at 10 + 5 + 2 = 17.
    const size_t start = at + key.size() + 2;
    // For the last key in the page find gives npos; the count is then far larger than what is
    // left, and substr stops at the end of the string.
    return url.substr(start, url.find('&', start) - start);
  }
  // Signs in through the view with the token.
  void SignIn(SNSRequestState* login, const std::string& token) {
    m_facebook->facebookiOSZKSocialLib_login(login->m_id);
    kovo::host::DrainMainThreadQueue();
    // An ASSERT leaves this helper only, not the test, so callers check the login's status
    // afterwards.
    ASSERT_TRUE(m_view.IsOpen());
    // Echoes the state that the opened page carried, which is what makes the client take the
    // token. kStop tells the view not to load the redirect page itself.
    EXPECT_EQ(m_view.Navigate(std::string(kRedirect) + "#access_token=" + token + "&expires_in=3600&state=" +
                              OpenedParam("state")),
              kovo::host::SignInView::Decision::kStop);
    RunUntilFinished(login);
  }

  kovo::host::ScriptedKeychain m_keychain;
  kovo::host::ScriptedUserDefaults m_defaults;
  kovo::host::ScriptedSignInView m_view;
  ClientSNSInterface* m_sns = nullptr;
  std::unique_ptr<GraphWebClient> m_client;
  std::unique_ptr<FacebookiOSZKSocialLib> m_facebook;
};

TEST_F(GraphWebClientTest, SignInStoresTheTokenAndRefusesAnotherState) {
  SNSRequestState* login = Start(SNS_REQUEST_TYPE_LOGIN);
  m_facebook->facebookiOSZKSocialLib_login(login->m_id);
  kovo::host::DrainMainThreadQueue();
  ASSERT_EQ(m_view.Opened().size(), 1u);
  const std::string& page = m_view.Opened()[0];
  // rfind with position 0 can match only at the start, so this is a test for a prefix.
  EXPECT_EQ(page.rfind(testing::GraphService::Get().Host() + "/dialog/oauth?client_id=4242&", 0), 0u) << page;
  EXPECT_NE(page.find("&response_type=token&"), std::string::npos);
  // The commas between the permissions are percent-encoded as %2C.
  EXPECT_NE(page.find("scope=publish_actions%2Cemail%2Cuser_birthday"), std::string::npos);
  const std::string state = OpenedParam("state");
  EXPECT_EQ(state.size(), 32u);

  // Another page reaching the redirect with a token but not this sign-in's state.
  EXPECT_EQ(m_view.Navigate(std::string(kRedirect) + "#access_token=STOLEN&state=0000"),
            kovo::host::SignInView::Decision::kLoad);
  // A step inside the dialog is loaded like any other page and leaves the sign-in open.
  EXPECT_EQ(m_view.Navigate(testing::GraphService::Get().Host() + "/dialog/oauth/next"), kovo::host::SignInView::Decision::kLoad);
  kovo::host::DrainMainThreadQueue();
  // Neither navigation may finish the request or leave a token behind.
  EXPECT_EQ(login->m_status, SNSRequestState::kStatusRunning);
  EXPECT_EQ(m_client->Token(), "");

  EXPECT_EQ(m_view.Navigate(std::string(kRedirect) + "#access_token=T0K3N&expires_in=3600&state=" + state),
            kovo::host::SignInView::Decision::kStop);
  RunUntilFinished(login);
  EXPECT_EQ(login->m_status, SNSRequestState::kStatusDone);
  EXPECT_EQ(m_client->Token(), "T0K3N");
  // The session is stored as JSON text, and the search below relies on there being no space after
  // the colon.
  const std::string stored = ostrum::SecureStorageManager::GetInstance()->GetValue(GraphWebClient::kSessionItem);
  EXPECT_NE(stored.find("\"token\":\"T0K3N\""), std::string::npos);

  // A new client reopens silently from the store; a sign-out removes it.
  m_facebook.reset();
  GraphWebSettings settings;
  // No dialog host or app id is set: the session has to come from the store, not from a new page.
  settings.graphHost = testing::GraphService::Get().Host();
  GraphWebClient again(settings, m_view);
  FacebookiOSZKSocialLib facebook(again);
  facebook.facebookiOSZKSocialLib_init(0);
  // Reopening has no request whose status could be awaited, so the queue is drained a fixed number
  // of times, which also covers work queued by an earlier drain.
  for (int turn = 0; turn < 5; ++turn) kovo::host::DrainMainThreadQueue();
  EXPECT_TRUE(facebook.facebookiOSZKSocialLib_isLoggedIn());
  SNSRequestState* logout = Start(SNS_REQUEST_TYPE_LOGOUT);
  facebook.facebookiOSZKSocialLib_logout(logout->m_id);
  RunUntilFinished(logout);
  EXPECT_EQ(logout->m_status, SNSRequestState::kStatusDone);
  // A removed item reads as an empty string.
  EXPECT_EQ(ostrum::SecureStorageManager::GetInstance()->GetValue(GraphWebClient::kSessionItem), "");
}

TEST_F(GraphWebClientTest, ReadsAndWritesReachTheService) {
  SNSRequestState* login = Start(SNS_REQUEST_TYPE_LOGIN);
  SignIn(login, "T0K3N");
  ASSERT_EQ(login->m_status, SNSRequestState::kStatusDone);

  SNSRequestState* friends = Start(SNS_REQUEST_TYPE_FRIENDS);
  m_facebook->facebookiOSZKSocialLib_getFriends(friends->m_id, 2);
  RunUntilFinished(friends);
  EXPECT_EQ(friends->m_status, SNSRequestState::kStatusDone);
  // The first id is 2^53 + 1, which a double cannot hold: read as one, it would come back as
  // 9007199254740992. The ids must therefore stay exact on their way from JSON to text.
  EXPECT_EQ(friends->m_resultStrings, (std::vector<std::string>{"9007199254740993", "7"}));

  SNSRequestState* users = Start(SNS_REQUEST_TYPE_USER_DATA);
  // Asks for the picture bytes too, so it is set before the library is called.
  users->m_withAvatarData = true;
  m_facebook->facebookiOSZKSocialLib_getUserData(users->m_id, "5,6");
  RunUntilFinished(users);
  ASSERT_EQ(users->m_status, SNSRequestState::kStatusDone) << users->m_text;
  ASSERT_EQ(users->m_resultUserData.size(), 2u);
  const SNSUserData& five = users->m_resultUserData.at("5");
  EXPECT_EQ(five.getField("name"), "User 5");
  ASSERT_TRUE(five.m_hasImageData);
  EXPECT_EQ(five.m_imageData.size(), 5);

  SNSRequestState* fql = Start(SNS_REQUEST_TYPE_FRIENDS);
  m_facebook->facebookiOSZKSocialLib_getFriendsAmong(fql->m_id, "1,2", 0);
  RunUntilFinished(fql);
  // This id is 2^64 - 1, the largest unsigned 64-bit value, so reading it as a signed number would
  // break it.
  EXPECT_EQ(fql->m_resultStrings, std::vector<std::string>{"18446744073709551615"});

  SNSRequestState* score = Start(SNS_REQUEST_TYPE_UPDATE_USER_SCORE);
  m_facebook->facebookiOSZKSocialLib_updateUserScore(score->m_id, 77);
  RunUntilFinished(score);
  EXPECT_EQ(score->m_status, SNSRequestState::kStatusDone) << score->m_text;

  SNSRequestState* video = Start(SNS_REQUEST_TYPE_UPLOAD_VIDEO);
  // Stands in for the disk. The name is put into the bytes so that the log can show which file was
  // read, and any other name counts as a failed read.
  m_facebook->SetFileReader([](const std::string& name, std::string& bytes) {
    bytes = "MOVIE BYTES of " + name;
    return name == "clips/lap.mov";
  });
  const std::string texts[5] = {"clips/lap.mov", "Lap", "A lap", "video/quicktime", ""};
  m_facebook->facebookiOSZKSocialLib_uploadVideo(video->m_id, texts);
  RunUntilFinished(video);
  EXPECT_EQ(video->m_status, SNSRequestState::kStatusDone) << video->m_text;
  // A finished upload leaves a text as well, so a text alone is no sign of failure.
  EXPECT_EQ(video->m_text, "v1");

  SNSRequestState* wall = Start(SNS_REQUEST_TYPE_POST_TO_WALL);
  m_facebook->facebookiOSZKSocialLib_postMessageToWall(wall->m_id, {"Hi", "https://l", "", "", "", "Play", ""}, "");
  kovo::host::DrainMainThreadQueue();
  ASSERT_TRUE(m_view.IsOpen());
  EXPECT_EQ(m_view.Opened().back().rfind(testing::GraphService::Get().Host() + "/dialog/feed?app_id=4242&", 0), 0u);
  // The dialog answers in the query, and the post id marks the post as made.
  EXPECT_EQ(m_view.Navigate(std::string(kRedirect) + "?post_id=100_1"), kovo::host::SignInView::Decision::kStop);
  RunUntilFinished(wall);
  EXPECT_EQ(wall->m_status, SNSRequestState::kStatusDone);

  SNSRequestState* game = Start(SNS_REQUEST_TYPE_GAME_REQUEST);
  m_facebook->facebookiOSZKSocialLib_sendGameRequest(game->m_id, "11,22", "Race me");
  kovo::host::DrainMainThreadQueue();
  ASSERT_TRUE(m_view.IsOpen());
  // The space becomes %20 and the comma %2C. The closing '&' makes sure that the list ends after
  // 22.
  EXPECT_NE(m_view.Opened().back().find("/dialog/apprequests?app_id=4242&message=Race%20me&to=11%2C22&"),
            std::string::npos);
  // %5B and %5D are the encoded brackets of to[0] and to[1]; their values become the result
  // strings in that order.
  m_view.Navigate(std::string(kRedirect) + "?request=9&to%5B0%5D=11&to%5B1%5D=22");
  RunUntilFinished(game);
  EXPECT_EQ(game->m_resultStrings, (std::vector<std::string>{"11", "22"}));

  SNSRequestState* error = Start(SNS_REQUEST_TYPE_UID);
  // The lambda holds local variables by reference, so the request must finish before this scope
  // ends, which the wait below sees to. The path answers with an error, so the optional holds a
  // value.
  m_client->Graph("error", {}, "GET", [&](const Json::Value*, const FacebookErrorOpt& e) {
    FacebookiOSZKSocialLib::setError(*e, error);
  });
  RunUntilFinished(error);
  // The error's own message goes to the request's text and the wording meant for the player to a
  // separate field.
  EXPECT_EQ(error->m_text, "Invalid OAuth access token.");
  EXPECT_EQ(error->m_userMessage, "Sign in again");

  const Json::Value log = testing::GraphService::Get().Log();
  // Each flag is assigned, not accumulated, so the last matching entry in the log decides and
  // entries left by earlier tests do not count.
  bool sawFriends = false, sawScore = false, sawFql = false, sawVideo = false;
  for (const Json::Value& entry : log) {
    const std::string path = entry["path"].asString();
    if (path == "/me/friends") {
      sawFriends = entry["query"]["access_token"][0u].asString() == "T0K3N";
    }
    if (path == "/me/scores" && entry["method"].asString() == "POST") {
      // A POST carries the token in the form beside the score, while the friends read above
      // carries it in the query.
      sawScore = entry["form"]["score"][0u].asString() == "77" && entry["form"]["access_token"][0u].asString() == "T0K3N";
    }
    if (path == "/me/videos") {
      // The part is named video.mov, whatever the file was called; the path shows up only in the
      // bytes that the reader made.
      sawVideo = entry["parts"]["video.mov"].asString() == "MOVIE BYTES of clips/lap.mov" &&
                 entry["parts"]["title"].asString() == "Lap" && entry["parts"]["access_token"].asString() == "T0K3N";
    }
    if (path == "/fql") {
      // The query is compared letter by letter, including the missing space before AND. The ids
      // "1,2" go in as given, and the filter 0 appears as is_app_user = 1.
      sawFql = entry["query"]["q"][0u].asString() ==
               "SELECT uid,name FROM user WHERE uid IN (SELECT uid2 FROM friend WHERE uid1 = me() AND uid2 IN "
               "(1,2))AND is_app_user = 1";
    }
  }
  EXPECT_TRUE(sawFriends);
  EXPECT_TRUE(sawScore);
  EXPECT_TRUE(sawFql);
  EXPECT_TRUE(sawVideo);
}

// Image and movie bytes hold NUL bytes: the multipart body must reach the service whole, as
// python's email parser reads it there.
TEST_F(GraphWebClientTest, UploadsHoldingNulBytesArriveWhole) {
  SNSRequestState* login = Start(SNS_REQUEST_TYPE_LOGIN);
  SignIn(login, "T0K3N");
  ASSERT_EQ(login->m_status, SNSRequestState::kStatusDone);

  // The lengths are given because a string built from the literal alone would end at its first NUL
  // byte, after 8 of these 45.
  const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89"
                        "\0\0\0\0IEND\xae\x42\x60\x82",
                        45);
  const std::string jpeg("\xFF\xD8\xFF\xE0\0\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0\xFF\xD9", 22);
  // The literal is split after \x14 because the 'f' that follows would be read as another hex
  // digit. The bytes end in a line break and two dashes, the way a multipart boundary begins, so a
  // body split too early would lose them.
  const std::string movie("\0\0\0\x14" "ftypqt  \0\0\0\0qt  \r\n--", 24);
  struct Case {
    const char* name;
    const std::string* bytes;
    const char* type;
  } cases[] = {{"png", &png, "image/png"}, {"jpeg", &jpeg, "image/jpeg"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SNSRequestState* photo = Start(SNS_REQUEST_TYPE_POST_PHOTO_TO_WALL_WITHOUT_DIALOG);
    // Only the bytes and the caption are passed, so the image type expected below has to be worked
    // out from the bytes. The caption ends in a check mark of three UTF-8 bytes.
    m_facebook->facebookiOSZKSocialLib_postPhotoToWallWithoutDialog(photo->m_id, *c.bytes, "Lap \xE2\x9C\x93");
    RunUntilFinished(photo);
    EXPECT_EQ(photo->m_status, SNSRequestState::kStatusDone) << photo->m_text;
  }
  SNSRequestState* video = Start(SNS_REQUEST_TYPE_UPLOAD_VIDEO);
  m_facebook->SetFileReader([&](const std::string&, std::string& bytes) {
    bytes = movie;
    return true;
  });
  const std::string texts[5] = {"clips/lap.mov", "Lap", "A lap", "video/quicktime", ""};
  m_facebook->facebookiOSZKSocialLib_uploadVideo(video->m_id, texts);
  RunUntilFinished(video);
  EXPECT_EQ(video->m_status, SNSRequestState::kStatusDone) << video->m_text;

  auto hex = [](const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    // Reading the bytes as unsigned keeps the table index in range: 0x89 gives 8 and 9, so "89".
    for (const unsigned char b : bytes) {
      out.push_back(kDigits[b >> 4]);
      out.push_back(kDigits[b & 15]);
    }
    return out;
  };
  std::vector<std::string> photos, photoTypes;
  std::string movieSeen;
  for (const Json::Value& entry : testing::GraphService::Get().Log()) {
    if (entry["path"].asString() == "/me/photos") {
      photos.push_back(entry["parts_hex"]["picture"].asString());
      photoTypes.push_back(entry["part_types"]["picture"].asString());
      // Each of the three UTF-8 bytes was read as one character and encoded again: E2 became C3
      // A2, 9C became C2 9C and 93 became C2 93.
      EXPECT_EQ(entry["parts"]["message"].asString(), "Lap \xC3\xA2\xC2\x9C\xC2\x93") << "read as latin-1";
    }
    if (entry["path"].asString() == "/me/videos") movieSeen = entry["parts_hex"]["video.mov"].asString();
  }
  // The log may hold photos from before, so only the last two are compared, in the order they were
  // sent: PNG, then JPEG.
  ASSERT_GE(photos.size(), 2u);
  EXPECT_EQ(photos[photos.size() - 2], hex(png));
  EXPECT_EQ(photos.back(), hex(jpeg));
  EXPECT_EQ(photoTypes[photoTypes.size() - 2], "image/png");
  EXPECT_EQ(photoTypes.back(), "image/jpeg");
  EXPECT_EQ(movieSeen, hex(movie));
}

// The whole way of the running game: the system browser (a stub that follows redirects as a
// browser does) opens the service's dialog pages, which send it on to the loopback listener.
TEST_F(GraphWebClientTest, BrowserSignInAndDialogsThroughTheLoopbackListener) {
  const std::string opener = std::string(KOVO_TEST_SOURCE_DIR) + "/stub_browser.sh";
  setenv("KOVO_URL_OPENER", opener.c_str(), 1);
  setenv("KOVO_TEST_CA", testing::GraphService::Get().CaBundle().c_str(), 1);
  // This test uses its own client and library over the browser view, so the fixture's pair is
  // released first.
  m_facebook.reset();
  m_client.reset();
  // Everything the run logs goes to a file that must not name the token.
  char logName[] = "/tmp/zksociallib-fb-log-XXXXXX";
  // mkstemp writes the final name into its argument, which is why the name is a writable array.
  const int logFile = mkstemp(logName);
  ASSERT_GE(logFile, 0);
  // Text still buffered would otherwise end up in the log file after the switch.
  std::fflush(stderr);
  std::fflush(stdout);
  const int savedErr = dup(2);
  const int savedOut = dup(1);
  // From here until the descriptors are restored, test failures are written to the file too. The
  // checks in between are EXPECTs, since an ASSERT would leave the test with its output still
  // redirected.
  dup2(logFile, 2);
  dup2(logFile, 1);
  setenv("ZKWEBTOOLS_LOG_LEVEL", "3", 1);
  kovo::host::BrowserSignInView browser(20000);
  GraphWebSettings settings;
  settings.graphHost = testing::GraphService::Get().Host();
  settings.dialogHost = testing::GraphService::Get().Host();
  settings.appId = "4242";
  settings.caBundlePath = testing::GraphService::Get().CaBundle();
  GraphWebClient client(settings, browser);
  FacebookiOSZKSocialLib facebook(client);

  SNSRequestState* login = Start(SNS_REQUEST_TYPE_LOGIN);
  facebook.facebookiOSZKSocialLib_login(login->m_id);
  // No navigation by hand here: the stub browser follows the service's redirects to the listener
  // while this loop drains the queue.
  RunUntilFinished(login);
  EXPECT_EQ(login->m_status, SNSRequestState::kStatusDone) << login->m_text;
  EXPECT_EQ(client.Token(), "WEBT0K3N");

  SNSRequestState* wall = Start(SNS_REQUEST_TYPE_POST_TO_WALL);
  facebook.facebookiOSZKSocialLib_postMessageToWall(wall->m_id, {"Hi", "https://l", "", "", "", "", ""}, "");
  RunUntilFinished(wall);
  EXPECT_EQ(wall->m_status, SNSRequestState::kStatusDone) << wall->m_text;

  SNSRequestState* game = Start(SNS_REQUEST_TYPE_GAME_REQUEST);
  facebook.facebookiOSZKSocialLib_sendGameRequest(game->m_id, "11,22", "Race me");
  RunUntilFinished(game);
  EXPECT_EQ(game->m_status, SNSRequestState::kStatusDone) << game->m_text;
  EXPECT_EQ(game->m_resultStrings, (std::vector<std::string>{"11", "22"}));

  // An answer carrying another state is not taken; the page runs out of time as closed.
  client.CloseAndClearToken();
  // The service now answers with a fixed state instead of the one that the page carried, so the
  // listener has nothing to accept.
  testing::GraphService::Get().Set("state", "0123456789abcdef");
  // A much shorter limit than the first view's 20000, because this sign-in is meant to run into
  // it.
  kovo::host::BrowserSignInView shortBrowser(1500);
  GraphWebClient other(settings, shortBrowser);
  FacebookiOSZKSocialLib otherFacebook(other);
  SNSRequestState* refused = Start(SNS_REQUEST_TYPE_LOGIN);
  otherFacebook.facebookiOSZKSocialLib_login(refused->m_id);
  RunUntilFinished(refused);
  // Other tests share the service, so the override goes before the checks.
  testing::GraphService::Get().Set("state", "");
  EXPECT_EQ(refused->m_status, SNSRequestState::kStatusFailed);
  EXPECT_TRUE(refused->m_cancelledByUser);
  EXPECT_EQ(other.Token(), "");
  unsetenv("KOVO_URL_OPENER");
  unsetenv("ZKWEBTOOLS_LOG_LEVEL");
  // Pushes the remaining buffered output into the file before the old descriptors return.
  std::fflush(stderr);
  std::fflush(stdout);
  dup2(savedErr, 2);
  dup2(savedOut, 1);
  close(savedErr);
  close(savedOut);
  std::string logged;
  char buffer[4096];
  // The redirected descriptors share this one's file offset, which now stands at the end of what
  // was written.
  lseek(logFile, 0, SEEK_SET);
  for (ssize_t n; (n = read(logFile, buffer, sizeof buffer)) > 0;) logged.append(buffer, static_cast<size_t>(n));
  close(logFile);
  std::remove(logName);
  // Without this check an empty capture would let the token check below pass for nothing.
  EXPECT_NE(logged.find("system browser"), std::string::npos) << "the log was captured";
  EXPECT_EQ(logged.find("WEBT0K3N"), std::string::npos) << logged;
}

// ReadAnswer needs only a status and a body, so these cases send nothing to the service. A null
// error means that the answer counts as a success. The last row shows that status 200 is not
// enough: an error_code in the body makes it an error, described by its code and not by error_msg.
TEST_F(GraphWebClientTest, AnswersAreReadFromStatusAndBody) {
  struct Case {
    int32_t status;
    const char* body;
    bool hasAnswer;
    const char* error;
    const char* userMessage;
  } cases[] = {
      {200, R"({"id":"1"})", true, nullptr, nullptr},
      {200, "true", true, nullptr, nullptr},
      {500, "oops", false, "The service answered 500", nullptr},
      {400, R"({"error":{"message":"Bad","error_user_msg":"Try later"}})", false, "Bad", "Try later"},
      {200, R"({"error_code":"4","error_msg":"Limit"})", false, "Facebook error 4", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    Json::Value answer;
    bool hasAnswer = false;
    FacebookErrorOpt error;
    GraphWebClient::ReadAnswer(c.status, c.body, answer, hasAnswer, error);
    EXPECT_EQ(hasAnswer, c.hasAnswer);
    EXPECT_EQ(error.has_value(), c.error != nullptr);
    if (error && c.error != nullptr) {
      EXPECT_EQ(error->description, c.error);
      // Compares only whether there is a text for the user, not its wording.
      EXPECT_EQ(error->tellUser, c.userMessage != nullptr);
    }
  }
  Json::Value wrapped;
  bool has = false;
  FacebookErrorOpt none;
  GraphWebClient::ReadAnswer(200, "true", wrapped, has, none);
  // A bare true is valid JSON but not an object, so it is wrapped under this key.
  EXPECT_TRUE(wrapped["FACEBOOK_NON_JSON_RESULT"].asBool());
}

}  // namespace
}  // namespace sociallib
