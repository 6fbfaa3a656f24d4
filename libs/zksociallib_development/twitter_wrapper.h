#pragma once

// The wrapper of the Twitter network: each queued Twitter request becomes a call of the Twitter
// client (twitter_client.h), which finishes it when the service answers.

#include "libs/zksociallib_development/sns_wrapper_base.h"

namespace sociallib {

class TwitterSNSWrapper : public SNSWrapperBase {
 public:
  static constexpr size_t kMaxIds = 100;

  ~TwitterSNSWrapper() override;
  void init(SNSRequestState* request) override;
  void getUid(SNSRequestState* request) override;
  void getFriends(SNSRequestState* request) override;
  void getUserData(SNSRequestState* request) override;
  void getUserNames(SNSRequestState* request) override;
  void getName(SNSRequestState* request) override;
  void getAvatar(SNSRequestState* request) override;
  void getAppid(SNSRequestState* request) override;
  void likeApplication(SNSRequestState* request) override;
  void postMessageToWall(SNSRequestState* request) override;
  void postMessageToWallWithoutDialog(SNSRequestState* request) override;
  void login(SNSRequestState* request) override;
  void logout(SNSRequestState* request) override;
  bool isLoggedIn() override;
  void update() override;
};

}  // namespace sociallib
