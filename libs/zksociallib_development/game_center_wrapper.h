#pragma once

// The Game Center network's wrapper: reads each request's parameters, applies the sign-in rule
// and calls the platform side (GameCenterZKSocialLib), which answers into the request later.

#include "libs/zksociallib_development/sns_wrapper_base.h"

namespace sociallib {

class GameCenterSNSWrapper : public SNSWrapperBase {
 public:
  static constexpr char kNotAuthenticated[] = "GameCenterSNSWrapper ERROR: Player is not authenticated!\n";
  static constexpr char kUserDataFirst[] = "Error: you should call getUserData before trying to get a user's avatar";

  ~GameCenterSNSWrapper() override;
  void init(SNSRequestState* request) override;
  void getUid(SNSRequestState* request) override;
  void getFriends(SNSRequestState* request) override;
  void getFriendsData(SNSRequestState* request) override;
  void getUserData(SNSRequestState* request) override;
  void getUserNames(SNSRequestState* request) override;
  void getName(SNSRequestState* request) override;
  void getAvatar(SNSRequestState* request) override;
  void getUserAvatar(SNSRequestState* request) override;
  void getAppid(SNSRequestState* request) override;
  void login(SNSRequestState* request) override;
  void issueAchievementChallenge(SNSRequestState* request) override;
  void selectAchievementChallengeablePlayers(SNSRequestState* request) override;
  void gotAchievement(SNSRequestState* request) override;
  void issueLeaderboardChallenge(SNSRequestState* request) override;
  void selectLeaderboardChallengeablePlayers(SNSRequestState* request) override;
  void postLeaderboardScore(SNSRequestState* request) override;
  void getLeaderboards(SNSRequestState* request) override;
  void getNumberOfMatches(SNSRequestState* request) override;
  bool isLoggedIn() override;
  void update() override {}
  std::string getAccessToken() override;
  std::string getLoginSecret() override;
  void showAchievements(SNSRequestState* request) override;
  void incrementAchievement(SNSRequestState* request) override;
  void resetAchievements(SNSRequestState* request) override;
  void showLeaderboardByID(SNSRequestState* request) override;
};

// The controller Game Center screens are presented on; null is ignored.
void SetGameCenterViewController(void* controller);
// Stores the current token in secure storage and in the player's token match.
void SaveSocialTokenToGameCenterCloud();

}  // namespace sociallib
