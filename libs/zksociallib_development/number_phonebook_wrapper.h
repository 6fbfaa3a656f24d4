#pragma once

// The phone-number address-book network: every phone number of the address book is a friend,
// named by its contact, and an invitation is a text message written in the host's text-message
// composer. NumberPhonebookSNSWrapper is run by the request queue; NumberPhonebookiOSZKSocialLib
// is its platform half over the host's address book and composer. The book's access answer may
// come on another thread: it is handed to the main thread, and every outcome is written only into
// the request that started it, while that request still runs.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "libs/zksociallib_development/sns_wrapper_base.h"

namespace sociallib {

class NumberPhonebookiOSZKSocialLib {
 public:
  static constexpr char kAccessRefused[] =
      "Number Phonebook iOS SNS Error: user didn't approve your app to use his Phonebook! ";
  static constexpr char kBookNotLoaded[] = "Number Phonebook iOS SNS Error: Phonebook didn't load!";
  static constexpr char kBookEmpty[] = "Number Phonebook iOS SNS Error: Phonebook seems empty!";
  static constexpr char kCannotSend[] = "NumberPhonebook iOS SNS Error: Device doesn't support SMS messages!\n";
  static constexpr char kCancelled[] = "NumberPhonebook iOS SNS Error: User cancelled sending!\n";
  static constexpr char kFailed[] = "NumberPhonebook iOS SNS Error: Sending message Failed!\n";
  static constexpr char kUnhandled[] =
      "NumberPhonebook iOS SNS Error: UNHANDLED CASE FOR messageComposeViewController!\n";

  // The one instance, made by the wrapper's init (a later init replaces it); null before.
  static NumberPhonebookiOSZKSocialLib* getInstance();
  NumberPhonebookiOSZKSocialLib();
  ~NumberPhonebookiOSZKSocialLib();

  // Opens the book for the FRIENDS request of this id: from system version 6.0 on, access is
  // asked first.
  void queryPhonebook(int32_t requestId);
  // Rebuilds the number -> name table, then answers the request.
  void readAddressBookContacts(int32_t requestId);
  void onFriendsLoaded(int32_t requestId);
  void getFriends(int32_t requestId) { queryPhonebook(requestId); }
  void getUserData(SNSRequestState* request, const std::vector<std::string>& ids);
  void getUserNames(SNSRequestState* request, const std::vector<std::string>& ids);
  // Shows the composer with the stored message for the SEND_MESSAGE_TO request of this id.
  void sendMessageTo(int32_t requestId);
  // The composer's answer (its result number) for the request of this id.
  void messageComposeFinished(int32_t requestId, int result);

  const std::map<std::string, std::string>& numberToNameMap() const { return m_numberToNameMap; }

  std::string m_message;
  std::vector<std::string> m_toUids;

 private:
  std::set<std::string> m_nameCheckSet;
  std::map<std::string, std::string> m_numberToNameMap;
  // Cleared on destruction: an access answer arriving later finds no instance.
  std::shared_ptr<NumberPhonebookiOSZKSocialLib*> m_self;
};

void numberPhonebookiOSZKSocialLib_init();
// Text messages can be sent: the host's composer can send text and the phone has a carrier.
bool numberPhonebookiOSZKSocialLib_canSendSms();
// Blanks, then "(", then ")" taken out; nothing else.
std::string NormalisePhoneNumber(const std::string& number);

class NumberPhonebookSNSWrapper : public SNSWrapperBase {
 public:
  ~NumberPhonebookSNSWrapper() override;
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
void ResetNumberPhonebookForTests();

}  // namespace sociallib
