#pragma once

// The base of every network wrapper. The social-network interface runs each request by calling
// its handler, one of the request operations below, on the wrapper of the request's network. A
// request operation the network does not serve answers "does not support request"; the few
// queries answer "empty" or "no". A wrapper overrides what its network serves.

#include <string>

#include "libs/zksociallib_development/sns_request_state.h"

namespace sociallib {

class SNSWrapperBase {
 public:
  SNSWrapperBase() = default;
  virtual ~SNSWrapperBase();

  virtual void init(SNSRequestState* request);
  virtual void getUid(SNSRequestState* request);
  virtual void getUserLocale(SNSRequestState* request);
  virtual void getFriends(SNSRequestState* request);
  virtual void getFriendsData(SNSRequestState* request);
  virtual void getBilateralFriends(SNSRequestState* request);
  virtual void getBilateralFriendsData(SNSRequestState* request);
  virtual void checkPermission(SNSRequestState* request);
  virtual void requestPermissions(SNSRequestState* request);
  virtual void getUserData(SNSRequestState* request);
  virtual void getUserNames(SNSRequestState* request);
  virtual void getName(SNSRequestState* request);
  virtual void getCountry(SNSRequestState* request);
  virtual void getAvatar(SNSRequestState* request);
  virtual void getUserAvatar(SNSRequestState* request);
  virtual void getAppid(SNSRequestState* request);
  virtual void likeApplication(SNSRequestState* request);
  virtual void likeObject(SNSRequestState* request);
  virtual void getUserLikes(SNSRequestState* request);
  virtual void postMessageToWall(SNSRequestState* request);
  virtual void postMessageToWallWithoutDialog(SNSRequestState* request);
  virtual void postPhotoToWallWithoutDialog(SNSRequestState* request);
  virtual void postMessageToFriendsWall(SNSRequestState* request);
  virtual void postMessageToFriendsWallWithoutDialog(SNSRequestState* request);
  virtual void postPhotoToWall(SNSRequestState* request);
  virtual void uploadVideo(SNSRequestState* request);
  virtual void postOpenGraphAction(SNSRequestState* request);
  virtual void sendGameRequestToFriends(SNSRequestState* request);
  virtual void login(SNSRequestState* request);
  virtual void logout(SNSRequestState* request);
  virtual void sendMessageTo(SNSRequestState* request);
  virtual void issueAchievementChallenge(SNSRequestState* request);
  virtual void selectAchievementChallengeablePlayers(SNSRequestState* request);
  virtual void gotAchievement(SNSRequestState* request);
  virtual void issueLeaderboardChallenge(SNSRequestState* request);
  virtual void selectLeaderboardChallengeablePlayers(SNSRequestState* request);
  virtual void postLeaderboardScore(SNSRequestState* request);
  virtual void getLeaderboards(SNSRequestState* request);
  virtual void getApp(SNSRequestState* request);
  virtual void getUserScore(SNSRequestState* request);
  virtual void getAppScores(SNSRequestState* request);
  virtual void updateUserScore(SNSRequestState* request);
  virtual void deleteUserScore(SNSRequestState* request);
  virtual void getUserAchievements(SNSRequestState* request);
  virtual void getNumberOfMatches(SNSRequestState* request);
  virtual bool isLoggedIn();
  virtual void update();
  virtual void didBecomeActive();
  virtual bool handleOpenURL(const std::string& url);
  virtual std::string getAccessToken();
  virtual std::string getLoginSecret();
  virtual void showAchievements(SNSRequestState* request);
  virtual void incrementAchievement(SNSRequestState* request);
  virtual void resetAchievements(SNSRequestState* request);
  virtual void resetAchievement(SNSRequestState* request);
  virtual void showLeaderboardByID(SNSRequestState* request);
  virtual void setLocale(const std::string& locale);

  // The handler of a request that is already failed: it is never started.
  void doNothing(SNSRequestState* request);

  // The failure reports: status 4, result type 1, the text in m_text.
  static void reportNotImplemented(SNSRequestState* request);
  static void reportNotConfigured(SNSRequestState* request);
  static void reportHtmlNotSupported(SNSRequestState* request);
  static void reportNotLoggedIn(SNSRequestState* request);

 protected:
  // Status 2 with an empty text.
  static void finishWithEmptyText(SNSRequestState* request);
};

}  // namespace sociallib
