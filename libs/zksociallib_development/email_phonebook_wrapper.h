#pragma once

// The e-mail address-book network: every contact with an e-mail address is a friend whose user
// id is the address, and a message to friends is a mail written in the host's mail composer.
// EmailPhonebookSNSWrapper is run by the request queue; EmailPhonebookiOSZKSocialLib is its
// platform half over the host's address book and composer. Game thread only; the composer's
// answer arrives on the main queue and writes only into the request it was started for.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "libs/zksociallib_development/sns_wrapper_base.h"

namespace sociallib {

class EmailPhonebookiOSZKSocialLib {
 public:
  // The one instance, made by the wrapper's init; null before.
  static EmailPhonebookiOSZKSocialLib* getInstance();
  EmailPhonebookiOSZKSocialLib();
  ~EmailPhonebookiOSZKSocialLib();

  // Rebuilds the address -> name map from the host's book; a book that cannot be opened or holds
  // nobody writes its message into the request (status 4, result type 1).
  void queryPhonebook(SNSRequestState* request);
  void getFriends(SNSRequestState* request);
  void getUserData(SNSRequestState* request, const std::vector<std::string>& ids);
  void getUserNames(SNSRequestState* request, const std::vector<std::string>& ids);
  // Shows the composer with the stored mail for the request with this id.
  void sendMessageTo(int32_t requestId);
  // The composer's answer for the request with this id.
  void mailComposeFinished(int32_t requestId, int result);

  void show();
  void hide();
  bool isShown() const { return m_shown; }

  const std::map<std::string, std::string>& getEmailToNameMap() const { return m_emailToNameMap; }

  std::string m_message;
  std::string m_subject;
  std::vector<std::string> m_toUids;
  bool m_isHtml = false;

 private:
  std::set<std::string> m_nameCheckSet;
  std::map<std::string, std::string> m_emailToNameMap;
  bool m_shown = false;
};

class EmailPhonebookSNSWrapper : public SNSWrapperBase {
 public:
  ~EmailPhonebookSNSWrapper() override;
  void init(SNSRequestState* request) override;
  void getUid(SNSRequestState* request) override;
  void getFriends(SNSRequestState* request) override;
  void getUserData(SNSRequestState* request) override;
  void getUserNames(SNSRequestState* request) override;
  void getName(SNSRequestState* request) override;
  void getAppid(SNSRequestState* request) override;
  void likeApplication(SNSRequestState* request) override;
  void postMessageToWall(SNSRequestState* request) override;
  void postMessageToWallWithoutDialog(SNSRequestState* request) override;
  void login(SNSRequestState* request) override;
  void logout(SNSRequestState* request) override;
  void sendMessageTo(SNSRequestState* request) override;
  bool isLoggedIn() override { return true; }
};

// Test hook: forgets the platform instance.
void ResetEmailPhonebookForTests();

}  // namespace sociallib
