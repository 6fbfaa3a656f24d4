#pragma once

// The Facebook platform side over a Facebook client: the session (silent reopen, sign-in with
// read and publish permissions, sign-out, the check when the game becomes active), the permission
// query and request, the publish gate every write passes, the Graph and FQL reads with their
// answer parsers, and the posts, uploads and dialogs.
//
// Each call posts one step to the main queue; the step and its answer write only into the
// request whose id the call was given, and only while that request is queued and running. A
// write behind the publish gate runs only while its request is also the current one. Ids put
// into Graph paths and FQL are decimal digits only ("me" for a user in a path, digit groups
// joined with "_" for a liked object).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "libs/zksociallib_development/facebook_client.h"
#include "libs/zksociallib_development/facebook_wrapper.h"
#include "libs/zksociallib_development/shared_routines.h"
#include "libs/zksociallib_development/sns_request_state.h"

namespace sociallib {

class FacebookiOSZKSocialLib : public FacebookPlatform {
 public:
  static constexpr char kReadPermissions[] = "email,user_birthday";
  static constexpr char kPublishPermission[] = "publish_actions";
  static constexpr char kVideoPermission[] = "publish_stream";
  static constexpr char kDefaultCaption[] = "by Vexmoor";
  static constexpr uint32_t kDefaultMaxVideoBytes = 64u << 20;

  // Reads a game-data file whole; false when there is none.
  using FileReader = std::function<bool(const std::string& name, std::string& bytes)>;

  // The client is not owned. Files are read through the stream manager and the resources folder.
  explicit FacebookiOSZKSocialLib(FacebookClient& client);
  ~FacebookiOSZKSocialLib() override;

  void SetFileReader(FileReader reader) { m_readFile = std::move(reader); }
  void SetMaxVideoBytes(uint32_t bytes) { m_maxVideoBytes = bytes; }

  // FacebookPlatform
  void facebookiOSZKSocialLib_init(int32_t requestId) override;
  void facebookiOSZKSocialLib_getMe(int32_t requestId) override;
  void facebookiOSZKSocialLib_getUserLocale(int32_t requestId) override;
  void facebookiOSZKSocialLib_getFriends(int32_t requestId, uint32_t filter) override;
  void facebookiOSZKSocialLib_getFriendsAmong(int32_t requestId, const std::string& joinedIds,
                                              uint32_t filter) override;
  void facebookiOSZKSocialLib_getFriendsData(int32_t requestId, uint32_t filter, int32_t offset,
                                             int32_t limit) override;
  void facebookiOSZKSocialLib_queryPermission(int32_t requestId, const std::string& permission) override;
  void facebookiOSZKSocialLib_requestPermissions(int32_t requestId, const std::string& permissions,
                                                 bool publish) override;
  void facebookiOSZKSocialLib_getUserData(int32_t requestId, const std::string& joinedIds) override;
  void facebookiOSZKSocialLib_getUserNames(int32_t requestId, const std::string& joinedIds) override;
  void facebookiOSZKSocialLib_getAvatar(int32_t requestId) override;
  void facebookiOSZKSocialLib_getAppId(int32_t requestId) override;
  void facebookiOSZKSocialLib_likeObject(int32_t requestId, const std::string& objectId) override;
  void facebookiOSZKSocialLib_getUserLikes(int32_t requestId, const std::string& objectId) override;
  void facebookiOSZKSocialLib_postMessageToWall(int32_t requestId, const FeedPost& post,
                                                const std::string& locale) override;
  void facebookiOSZKSocialLib_postMessageToWallWithoutDialog(int32_t requestId, const FeedPost& post) override;
  void facebookiOSZKSocialLib_postPhotoToWallWithoutDialog(int32_t requestId, const std::string& photo,
                                                           const std::string& message) override;
  void facebookiOSZKSocialLib_uploadVideo(int32_t requestId, const std::string texts[5]) override;
  void facebookiOSZKSocialLib_postOpenGraphAction(int32_t requestId, const std::string texts[4]) override;
  void facebookiOSZKSocialLib_sendGameRequest(int32_t requestId, const std::string& joinedIds,
                                              const std::string& message) override;
  void facebookiOSZKSocialLib_login(int32_t requestId) override;
  void facebookiOSZKSocialLib_logout(int32_t requestId) override;
  void facebookiOSZKSocialLib_gotAchievement(int32_t requestId, const std::string& achievement) override;
  void facebookiOSZKSocialLib_resetAchievement(int32_t requestId, const std::string& achievement) override;
  void facebookiOSZKSocialLib_getApp(int32_t requestId) override;
  void facebookiOSZKSocialLib_getUserScore(int32_t requestId, const std::string& userId) override;
  void facebookiOSZKSocialLib_getAppScores(int32_t requestId, const std::string& appId) override;
  void facebookiOSZKSocialLib_updateUserScore(int32_t requestId, uint32_t score) override;
  void facebookiOSZKSocialLib_deleteUserScore(int32_t requestId) override;
  void facebookiOSZKSocialLib_getUserAchievements(int32_t requestId, const std::string& userId) override;
  bool facebookiOSZKSocialLib_isLoggedIn() override;
  bool facebookiOSZKSocialLib_handleOpenURL(const std::string& url) override;
  std::string facebookiOSZKSocialLib_getAccessToken() override;

  // The game became active: checks that an open session is still accepted by the service; a
  // session the service revoked reaches the game as a finished LOGOUT at the head of the queue.
  void didBecomeActive();

  // Null when the permission is granted, else why not. An error counts as missing.
  static std::optional<std::string> HasPermission(const std::string& name, const Json::Value* answer,
                                                  const FacebookErrorOpt& error);
  // The parameters of a result URL's query; recipients "to[...]" gathered in order under "to".
  struct UrlParams {
    std::vector<std::pair<std::string, std::string>> values;  // last value per key
    std::vector<std::string> to;
    const std::string* Find(const std::string& key) const;
  };
  static UrlParams parseURLParams(const std::string& query);
  // Whether the text is a list of decimal ids joined with ",".
  static bool IsIdList(const std::string& joined);

  // Failure recording (null request: nothing).
  static void setErrorForRequest(SNSRequestState* request, const std::string& text);
  static void setError(const FacebookError& error, SNSRequestState* request);

  // The parsers; each fills the request's container and answers true, or fails it and answers false.
  bool ParseAvatarResponse(const Json::Value* answer, SNSRequestState* request);
  static bool ParseFriendsResponse(const Json::Value* answer, SNSRequestState* request);
  bool ParseFriendsDataResponse(const Json::Value* answer, SNSRequestState* request);
  bool ParseUserData(const Json::Value* answer, SNSRequestState* request);
  static bool ParseUserNamesResponse(const Json::Value* answer, SNSRequestState* request);
  static bool ParseAppResponse(const Json::Value* answer, SNSRequestState* request);
  static bool ParseScoreResponse(const Json::Value* answer, SNSRequestState* request);
  static bool ParseChangeScoreResponse(const Json::Value* answer, SNSRequestState* request);
  static bool ParseGetUserAchievements(const Json::Value* answer, SNSRequestState* request);
  static bool ParseUserLikesResponse(const Json::Value* answer, SNSRequestState* request);
  static bool ParseUploadVideoResponse(const Json::Value* answer, SNSRequestState* request);

  // The picture fetch the user-data parsers use; tests put a recording one in place.
  using PictureFetcher = std::function<void(const std::string& url, CDynamicMemoryStream& buffer,
                                            PictureFetchBudget& budget)>;
  void SetPictureFetcher(PictureFetcher fetcher) { m_fetchPicture = std::move(fetcher); }

 private:
  using Step = std::function<void()>;

  static SNSRequestState* Running(int32_t requestId);
  static SNSRequestState* RunningAndCurrent(int32_t requestId);
  void Post(Step step);
  FacebookParams TokenParam();
  FacebookClient::GraphHandler Answer(int32_t requestId);
  void getResponseWithId(int32_t requestId, const Json::Value* answer, const FacebookErrorOpt& error);
  void Get(int32_t requestId, const std::string& path, const FacebookParams& params = {},
           const std::string& method = "GET");
  void FailUnlessIds(int32_t requestId, const std::string& joined, const std::function<void()>& send);
  // Sends, or fails the request with the parsing error when the path's id is not valid.
  void FailUnless(int32_t requestId, bool valid, const std::function<void()>& send);

  void sessionStateChanged(FacebookSessionState state, const FacebookErrorOpt& error, bool isFirstRequest,
                           int32_t requestId);
  void checkLoginDelegateWithState(FacebookSessionState state, int32_t requestId);
  FacebookClient::StateHandler SessionHandler(int32_t requestId);

  // The publish gate: runs the write once the permission is granted.
  void CheckPublishPermissions(int32_t requestId, const std::string& permission, bool ask, Step write);
  void RequestPublishPermissions(int32_t requestId, Step write);
  void Gate(int32_t requestId, const char* permission, Step write);

  FacebookParams FeedParams(const FeedPost& post);
  void dialogCompleteWithUrl(int32_t requestId, const std::string& url);
  SNSUserData MakeUser(std::map<std::string, std::string> fields, const Json::Value& picture, bool withImage,
                       PictureFetchBudget& budget);
  // The request a sign-in or sign-out serves, which the session's state changes complete.
  std::optional<int32_t> m_sessionRequest;

  FacebookClient& m_client;
  bool m_isLoggedIn = false;
  bool m_valueHandleOpenUrl = false;
  FileReader m_readFile;
  uint32_t m_maxVideoBytes = kDefaultMaxVideoBytes;
  PictureFetcher m_fetchPicture;
  // Tells steps posted before the object went that it is gone.
  std::shared_ptr<bool> m_alive;
};

}  // namespace sociallib
