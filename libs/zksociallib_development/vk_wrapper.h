#pragma once

// The wrapper of the VK network: each queued VK request becomes a call of the VK core
// (vk_zk_social_lib.h) or of the sign-in (vk_sign_in.h); the answer finishes it later. Every
// call names the request it serves, so its answer writes only into that request.

#include "libs/zksociallib_development/sns_wrapper_base.h"

namespace sociallib {

class VkSNSWrapper : public SNSWrapperBase {
 public:
  ~VkSNSWrapper() override;
  void init(SNSRequestState* request) override;
  void getUid(SNSRequestState* request) override;
  void getFriends(SNSRequestState* request) override;
  void getFriendsData(SNSRequestState* request) override;
  void getUserData(SNSRequestState* request) override;
  void getUserNames(SNSRequestState* request) override;
  void getName(SNSRequestState* request) override;
  void getCountry(SNSRequestState* request) override;
  void getAvatar(SNSRequestState* request) override;
  void getAppid(SNSRequestState* request) override;
  void postMessageToWall(SNSRequestState* request) override;
  void postMessageToWallWithoutDialog(SNSRequestState* request) override;
  void postMessageToFriendsWall(SNSRequestState* request) override;
  void postMessageToFriendsWallWithoutDialog(SNSRequestState* request) override;
  void postPhotoToWall(SNSRequestState* request) override;
  void login(SNSRequestState* request) override;
  void logout(SNSRequestState* request) override;
  bool isLoggedIn() override;
  void update() override;
  void didBecomeActive() override;
  std::string getAccessToken() override;

 private:
  // False (and the not-signed-in answer) when the player is signed out; else the core serves it.
  static bool Begin(SNSRequestState* request, bool needsSignIn);
};

}  // namespace sociallib
