#pragma once

// The GameAPI network, made only for an "Android" entry of snsconfig.json: on this platform it
// serves nothing. It refuses every request, is never signed in, and fails a Facebook sign-in left
// unfinished when the application becomes active again (the player switched away from it).

#include <string>

#include "libs/zksociallib_development/sns_wrapper_base.h"

namespace sociallib {

class GameAPISNSWrapper : public SNSWrapperBase {
 public:
  static constexpr const char* kBypassedLoginText = "Facebook iOS SNS ERROR: User bypassed login with multi-tasking.\n";

  void init(SNSRequestState* request) override;
  void getUid(SNSRequestState* request) override;
  void getFriends(SNSRequestState* request) override;
  void getFriendsData(SNSRequestState* request) override;
  void getUserData(SNSRequestState* request) override;
  void getUserNames(SNSRequestState* request) override;
  void getName(SNSRequestState* request) override;
  void getAvatar(SNSRequestState* request) override;
  void getAppid(SNSRequestState* request) override;
  void likeApplication(SNSRequestState* request) override;
  void likeObject(SNSRequestState* request) override;
  void postMessageToWall(SNSRequestState* request) override;
  void postPhotoToWallWithoutDialog(SNSRequestState* request) override;
  void postMessageToFriendsWall(SNSRequestState* request) override;
  void postMessageToFriendsWallWithoutDialog(SNSRequestState* request) override;
  void sendGameRequestToFriends(SNSRequestState* request) override;
  void login(SNSRequestState* request) override;
  void logout(SNSRequestState* request) override;
  void getApp(SNSRequestState* request) override;

  // These need a signed-in player, which this network never has.
  void gotAchievement(SNSRequestState* request) override;
  void postLeaderboardScore(SNSRequestState* request) override;
  void showAchievements(SNSRequestState* request) override;
  void incrementAchievement(SNSRequestState* request) override;
  void resetAchievements(SNSRequestState* request) override;
  void showLeaderboardByID(SNSRequestState* request) override;

  bool isLoggedIn() override;
  void didBecomeActive() override;
  std::string getAccessToken() override;
  std::string getLoginSecret() override;

 private:
  void refuseUnlessLoggedIn(SNSRequestState* request);
};

}  // namespace sociallib
