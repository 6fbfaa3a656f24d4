#pragma once

// Two networks that answer the basic social flows (sign-in, id, name, friends, user data and
// names, avatar, application id, wall post, like) with made-up data and no service, so that the
// game and the social framework run end to end without an account. Every answer finishes the
// request before the operation returns. Test is always signed in; Ldap keeps its own flag and
// answers with placeholder account texts an integrator replaces with a directory account.

#include <string>
#include <vector>

#include "libs/zksociallib_development/sns_wrapper_base.h"

namespace sociallib {

// The placeholder account of the Ldap network.
extern const std::string LdapAccountId;
extern const std::string LdapAccountPassword;
extern const std::string LdapAccountName;

class TestSNSWrapper : public SNSWrapperBase {
 public:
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
  void login(SNSRequestState* request) override;
  void logout(SNSRequestState* request) override;
  bool isLoggedIn() override;
};

class LdapSNSWrapper : public SNSWrapperBase {
 public:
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
  void login(SNSRequestState* request) override;
  void logout(SNSRequestState* request) override;
  bool isLoggedIn() override;
  std::string getLoginSecret() override;

 private:
  bool m_isLoggedIn = false;
};

}  // namespace sociallib
