/*
 * Serves the device's address book as a social network whose users are phone numbers, and sends
 * text messages through the host's composer. The wrapper reads a request's parameters and hands
 * over to a single instance, which init must create first; until then requests are reported as not
 * configured. A friends query fills the number-to-name map, and later user data and name requests
 * are answered from that map without reading the book again. Work that finishes later carries just
 * the request id and looks the request up again, so an answer to an ended request is dropped.
 */
#include "libs/zksociallib_development/number_phonebook_wrapper.h"

#include <algorithm>
#include <cstdlib>

#include "libs/zksociallib_development/client_sns_interface.h"
#include "libs/zksociallib_development/network_request_steps.h"
#include "libs/zksociallib_development/sns_platform.h"
#include "host/contacts.h"
#include "host/host.h"
#include "host/main_queue.h"

namespace sociallib {

namespace {

constexpr double kAccessRequestVersion = 6.0;

// Null until init has run and after a reset, so each use through the wrapper tests it first.
std::unique_ptr<NumberPhonebookiOSZKSocialLib> g_instance;

// The running request of this id when it is this network's request of the type.
SNSRequestState* OwnRequest(int32_t requestId, int32_t type) {
  SNSRequestState* request = RunningNetworkRequest(requestId);
  // The id alone is not enough: network and type must match too, so an answer is never written
  // into a request of another kind. The null returned here is harmless to FailNetworkRequest.
  if (request == nullptr || request->m_sns != CLIENT_SNS_NUMBER_PHONEBOOK || request->m_requestType != type) {
    return nullptr;
  }
  return request;
}

// The person's display name: first name, a blank, last name; the first number when both are empty.
std::string DisplayName(const kovo::host::Contact& person) {
  std::string name = person.firstName;
  if (!person.lastName.empty()) {
    if (!name.empty()) name.push_back(' ');
    name += person.lastName;
  }
  // front() needs at least one number; the caller skips people without phones before asking for a
  // name.
  return name.empty() ? person.phones.front() : name;
}

}  // namespace

NumberPhonebookiOSZKSocialLib* NumberPhonebookiOSZKSocialLib::getInstance() { return g_instance.get(); }

// Callbacks hold a copy of this shared cell instead of a plain `this`. The destructor sets the
// cell to null, so a callback that outlives the object finds null and returns.
NumberPhonebookiOSZKSocialLib::NumberPhonebookiOSZKSocialLib()
    : m_self(std::make_shared<NumberPhonebookiOSZKSocialLib*>(this)) {}

NumberPhonebookiOSZKSocialLib::~NumberPhonebookiOSZKSocialLib() { *m_self = nullptr; }

void NumberPhonebookiOSZKSocialLib::queryPhonebook(int32_t requestId) {
  // Cleared before access is asked for, so a refusal leaves an empty book and not the names of an
  // earlier load.
  m_nameCheckSet.clear();
  m_numberToNameMap.clear();
  kovo::host::Host* host = GetHost();
  if (host == nullptr) return FailNetworkRequest(OwnRequest(requestId, SNS_REQUEST_TYPE_FRIENDS), kBookNotLoaded);
  // atof stops at the second dot, so "5.1.1" counts as 5.1 and is read directly, while "10.2"
  // compares as a number and goes through the access request.
  if (std::atof(host->GetSystemVersion().c_str()) < kAccessRequestVersion) return readAddressBookContacts(requestId);
  // The answer may come on the book's own thread: the reading and the request's answer run on
  // the main thread.
  host->GetAddressBook().RequestAccess([self = m_self, requestId](bool granted, std::optional<std::string> error) {
    kovo::host::PostToMainThread([self, requestId, granted, error = std::move(error)] {
      // Tested inside the posted task, not before posting, because the object may be destroyed
      // while the task waits in the queue.
      if (*self == nullptr) return;
      if (granted) return (*self)->readAddressBookContacts(requestId);
      FailNetworkRequest(OwnRequest(requestId, SNS_REQUEST_TYPE_FRIENDS),
                         std::string(kAccessRefused) + error.value_or(std::string()));
    });
  });
}

void NumberPhonebookiOSZKSocialLib::readAddressBookContacts(int32_t requestId) {
  // Both containers must start empty on each read: names left in the set would make every person
  // look like a duplicate and gain a "(2)".
  m_nameCheckSet.clear();
  m_numberToNameMap.clear();
  kovo::host::Host* host = GetHost();
  std::vector<kovo::host::Contact> people;
  const kovo::host::AddressBookResult result =
      host != nullptr ? host->GetAddressBook().ReadContacts(&people) : kovo::host::AddressBookResult::CannotOpen;
  if (result != kovo::host::AddressBookResult::Opened) {
    const char* text = result == kovo::host::AddressBookResult::Empty ? kBookEmpty : kBookNotLoaded;
    return FailNetworkRequest(OwnRequest(requestId, SNS_REQUEST_TYPE_FRIENDS), text);
  }
  for (const kovo::host::Contact& person : people) {
    if (person.phones.empty()) continue;
    const std::string name = DisplayName(person);
    std::string chosen = name;
    // Gives each person a distinct name: three entries called "Ann Lee" become "Ann Lee", "Ann
    // Lee(2)" and "Ann Lee(3)".
    for (int copy = 2; m_nameCheckSet.count(chosen) != 0; ++copy) chosen = name + "(" + std::to_string(copy) + ")";
    m_nameCheckSet.insert(chosen);
    // All numbers of one person share the chosen name. A number listed under two people keeps the
    // name of the one read last. Keys stay as the book spells them, without normalising.
    for (const std::string& number : person.phones) m_numberToNameMap[number] = chosen;
  }
  onFriendsLoaded(requestId);
}

void NumberPhonebookiOSZKSocialLib::onFriendsLoaded(int32_t requestId) {
  SNSRequestState* request = OwnRequest(requestId, SNS_REQUEST_TYPE_FRIENDS);
  if (request == nullptr) return;
  // The parameters are read again from the start, since just the id survived the wait: tag,
  // filter, tag, then the list of ids.
  request->beginReadParams();
  request->readIntParam();
  const int32_t filter = request->readIntParam();
  request->readIntParam();
  AnswerAddressBookFriends(request, m_numberToNameMap, filter, request->readStringArrayParam());
}

// Answers from the map as the last friends load left it; before any load the request ends done
// with no entries. A request of another network or type is left untouched.
void NumberPhonebookiOSZKSocialLib::getUserData(SNSRequestState* request, const std::vector<std::string>& ids) {
  if (request->m_sns != CLIENT_SNS_NUMBER_PHONEBOOK || request->m_requestType != SNS_REQUEST_TYPE_USER_DATA) return;
  AnswerAddressBookUserData(request, m_numberToNameMap, ids);
}

void NumberPhonebookiOSZKSocialLib::getUserNames(SNSRequestState* request, const std::vector<std::string>& ids) {
  if (request->m_sns != CLIENT_SNS_NUMBER_PHONEBOOK || request->m_requestType != SNS_REQUEST_TYPE_USER_NAMES) return;
  AnswerAddressBookUserNames(request, m_numberToNameMap, ids);
}

void NumberPhonebookiOSZKSocialLib::sendMessageTo(int32_t requestId) {
  kovo::host::Host* host = GetHost();
  // Checked before composing, so a device that cannot send text fails the request at once instead
  // of leaving it running.
  if (host == nullptr || !host->GetTextMessageComposer().CanSendText()) {
    return FailNetworkRequest(OwnRequest(requestId, SNS_REQUEST_TYPE_SEND_MESSAGE_TO), kCannotSend);
  }
  kovo::host::TextMessage message;
  message.body = m_message;
  message.recipients = m_toUids;
  // The request is captured by id, not by pointer, because the player may close the composer long
  // after the request has ended.
  host->GetTextMessageComposer().Compose(message, [self = m_self, requestId](kovo::host::TextMessageResult result) {
    if (*self != nullptr) (*self)->messageComposeFinished(requestId, static_cast<int>(result));
  });
}

void NumberPhonebookiOSZKSocialLib::messageComposeFinished(int32_t requestId, int result) {
  SNSRequestState* request = OwnRequest(requestId, SNS_REQUEST_TYPE_SEND_MESSAGE_TO);
  if (request == nullptr) return;
  switch (result) {
    case static_cast<int>(kovo::host::TextMessageResult::Sent):
      request->m_status = SNSRequestState::kStatusDone;
      break;
    case static_cast<int>(kovo::host::TextMessageResult::Cancelled):
      FailNetworkRequest(request, kCancelled);
      break;
    case static_cast<int>(kovo::host::TextMessageResult::Failed):
      FailNetworkRequest(request, kFailed);
      break;
    // The result arrives as a plain int, so a value outside the three known ones still ends the
    // request, as failed.
    default:
      FailNetworkRequest(request, kUnhandled);
      break;
  }
}

// Calling this again replaces the instance: the old one's destructor nulls its shared cell, so its
// pending callbacks do nothing, and the loaded names are gone.
void numberPhonebookiOSZKSocialLib_init() { g_instance = std::make_unique<NumberPhonebookiOSZKSocialLib>(); }

bool numberPhonebookiOSZKSocialLib_canSendSms() {
  kovo::host::Host* host = GetHost();
  return host != nullptr && host->CanSendTextMessages();
}

std::string NormalisePhoneNumber(const std::string& number) {
  std::string normal;
  for (const char c : number) {
    // Only blanks and parentheses are dropped; '+' and '-' stay, so "+1 (555) 010-99" becomes
    // "+1555010-99".
    if (c != ' ' && c != '(' && c != ')') normal.push_back(c);
  }
  return normal;
}

NumberPhonebookSNSWrapper::~NumberPhonebookSNSWrapper() = default;

void NumberPhonebookSNSWrapper::init(SNSRequestState* request) {
  // The instance is created before the network is marked initialised, so it exists by the time the
  // flag is set.
  numberPhonebookiOSZKSocialLib_init();
  ClientSNSInterface::getInstance()->setSnsInitialized(CLIENT_SNS_NUMBER_PHONEBOOK);
  request->m_status = SNSRequestState::kStatusDone;
}

void NumberPhonebookSNSWrapper::getFriends(SNSRequestState* request) {
  if (g_instance == nullptr) return reportNotConfigured(request);
  g_instance->getFriends(request->m_id);
}

void NumberPhonebookSNSWrapper::getUserData(SNSRequestState* request) {
  const std::vector<std::string> ids = RequestParamReader(request).List();
  if (g_instance == nullptr) return reportNotConfigured(request);
  g_instance->getUserData(request, ids);
}

void NumberPhonebookSNSWrapper::getUserNames(SNSRequestState* request) {
  const std::vector<std::string> ids = RequestParamReader(request).List();
  if (g_instance == nullptr) return reportNotConfigured(request);
  g_instance->getUserNames(request, ids);
}

void NumberPhonebookSNSWrapper::sendMessageTo(SNSRequestState* request) {
  // Values come in a fixed order, each behind its tag: message, recipients, subject, HTML flag,
  // and an unsigned number that is read and dropped.
  request->beginReadParams();
  request->readIntParam();
  const std::string message = request->readStringParam();
  request->readIntParam();
  const std::vector<std::string> recipients = request->readStringArrayParam();
  request->readIntParam();
  request->readStringParam();  // the subject: a text message has none
  request->readIntParam();
  const bool html = request->readBoolParam();
  request->readIntParam();
  request->readUIntParam();
  // Refused before anything is stored, so the instance keeps its previous message and recipients.
  if (html) return reportHtmlNotSupported(request);
  if (g_instance == nullptr) return reportNotConfigured(request);
  g_instance->m_message = message;
  g_instance->m_toUids.clear();
  for (const std::string& recipient : recipients) g_instance->m_toUids.push_back(NormalisePhoneNumber(recipient));
  request->m_isInteractive = true;
  const int32_t requestId = request->m_id;
  // The composer is started from the main thread. The instance is tested again there, since it may
  // have been reset after the task was posted.
  kovo::host::PostToMainThread([requestId] {
    if (g_instance != nullptr) g_instance->sendMessageTo(requestId);
  });
}

void NumberPhonebookSNSWrapper::postMessageToWall(SNSRequestState* request) {
  RequestParamReader params(request);
  // Steps over seven text parameters, whose values are not used, before the request is reported as
  // not implemented.
  for (int i = 0; i < 7; ++i) params.Text();
  reportNotImplemented(request);
}

void NumberPhonebookSNSWrapper::postMessageToWallWithoutDialog(SNSRequestState* request) {
  postMessageToWall(request);
}

void NumberPhonebookSNSWrapper::getUid(SNSRequestState* request) { reportNotImplemented(request); }
void NumberPhonebookSNSWrapper::getName(SNSRequestState* request) { reportNotImplemented(request); }
void NumberPhonebookSNSWrapper::getAppid(SNSRequestState* request) { reportNotImplemented(request); }
void NumberPhonebookSNSWrapper::likeApplication(SNSRequestState* request) { reportNotImplemented(request); }
void NumberPhonebookSNSWrapper::login(SNSRequestState* request) { reportNotImplemented(request); }
void NumberPhonebookSNSWrapper::logout(SNSRequestState* request) { reportNotImplemented(request); }

// Afterwards wrapper requests that need the instance report not configured until init runs again,
// and callbacks still pending find their shared cell null.
void ResetNumberPhonebookForTests() { g_instance.reset(); }

}  // namespace sociallib
