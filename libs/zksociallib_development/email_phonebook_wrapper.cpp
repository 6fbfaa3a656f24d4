/*
 * Answers social requests from the device's address book and sends messages through its mail
 * composer. The wrapper reads a request's parameters in their stored order and hands them to one
 * shared platform instance, which init creates; before that, the requests that need it are
 * reported as not configured. Reading the book fills a map from address to name, and the friends,
 * user data and names answers are all taken from that map. A mail is stored in the instance, shown
 * from a step on the main thread, and finished when the composer calls back with its result.
 */
#include "libs/zksociallib_development/email_phonebook_wrapper.h"

#include <algorithm>
#include <memory>

#include "libs/zksociallib_development/client_sns_interface.h"
#include "libs/zksociallib_development/network_request_steps.h"
#include "host/contacts.h"
#include "host/host.h"
#include "host/main_queue.h"

namespace sociallib {

namespace {

constexpr char kBookNotLoaded[] = "Email Phonebook iOS SNS Error: Phonebook didn't load!";
constexpr char kBookEmpty[] = "Email Phonebook iOS SNS Error: Phonebook seems empty!";
constexpr char kCannotSend[] = "EmailPhonebook iOS SNS Error: Device doesn't support SMS messages!\n";
constexpr char kSendFailed[] = "EmailPhonebook iOS SNS Error: Sending message Failed!\n";
constexpr char kSendCancelled[] = "EmailPhonebook iOS SNS Error: User cancelled sending!\n";
constexpr char kSendSaved[] = "EmailPhonebook iOS SNS Error: UNHANDLED CASE FOR mailComposeController!\n";

// Owned here and created by init. Callbacks that may run later test it for null, because the reset
// hook can drop it in between.
std::unique_ptr<EmailPhonebookiOSZKSocialLib> g_instance;

// Writes text, result type and status together, so a failed request carries its message. The
// request must not be null; callers that may have none check first.
void Fail(SNSRequestState* request, const char* text) {
  request->m_text = text;
  request->m_resultType = SNSRequestState::kResultText;
  request->m_status = SNSRequestState::kStatusFailed;
}

// The person's display name: first name, a blank, last name; the first address when both are empty.
std::string DisplayName(const kovo::host::Contact& person, const std::string& firstAddress) {
  // "Ann" and "Lee" give "Ann Lee". A last name alone gets no leading blank, and a person with
  // neither name is shown by address.
  std::string name = person.firstName;
  if (!person.lastName.empty()) {
    if (!name.empty()) name.push_back(' ');
    name += person.lastName;
  }
  return name.empty() ? firstAddress : name;
}

}  // namespace

EmailPhonebookiOSZKSocialLib* EmailPhonebookiOSZKSocialLib::getInstance() { return g_instance.get(); }

EmailPhonebookiOSZKSocialLib::EmailPhonebookiOSZKSocialLib() = default;
EmailPhonebookiOSZKSocialLib::~EmailPhonebookiOSZKSocialLib() = default;

void EmailPhonebookiOSZKSocialLib::queryPhonebook(SNSRequestState* request) {
  // Cleared before the book is read, so a failed read leaves an empty map rather than the names of
  // an earlier one.
  m_nameCheckSet.clear();
  m_emailToNameMap.clear();
  kovo::host::Host* host = GetHost();
  std::vector<kovo::host::Contact> people;
  const kovo::host::AddressBookResult result =
      host != nullptr ? host->GetAddressBook().ReadContacts(&people) : kovo::host::AddressBookResult::CannotOpen;
  if (result != kovo::host::AddressBookResult::Opened) {
    // An empty book has its own message; the other failures share the one for a book that didn't
    // load. Without a request the failure is silent.
    if (request != nullptr) Fail(request, result == kovo::host::AddressBookResult::Empty ? kBookEmpty : kBookNotLoaded);
    return;
  }
  for (const kovo::host::Contact& person : people) {
    std::vector<std::string> addresses;
    for (const std::string& value : person.emails) {
      // An entry without "@" is not taken as an address. A contact left with no address is skipped
      // as a whole.
      if (value.find('@') != std::string::npos) addresses.push_back(value);
    }
    if (addresses.empty()) continue;
    const std::string name = DisplayName(person, addresses.front());
    // All addresses of a person share one name, also when that name is the first address. If two
    // contacts have the same address, the later one's name replaces the earlier.
    for (const std::string& address : addresses) m_emailToNameMap[address] = name;
  }
}

void EmailPhonebookiOSZKSocialLib::getFriends(SNSRequestState* request) {
  // The book is read again here, so the friends list follows changes made since init. The user
  // data and names answers use the map as the last read left it.
  queryPhonebook(request);
  if (request->m_sns != CLIENT_SNS_EMAIL_PHONEBOOK || request->m_requestType != SNS_REQUEST_TYPE_FRIENDS) return;
  request->beginReadParams();
  // Parameters come out in sequence, so the integers in between must be read too, though their
  // values are not used. Leaving one out would make the next read start at the wrong parameter.
  request->readIntParam();
  const uint32_t filter = request->readUIntParam();
  request->readIntParam();
  AnswerAddressBookFriends(request, m_emailToNameMap, filter, request->readStringArrayParam());
}

void EmailPhonebookiOSZKSocialLib::getUserData(SNSRequestState* request, const std::vector<std::string>& ids) {
  if (request->m_sns != CLIENT_SNS_EMAIL_PHONEBOOK || request->m_requestType != SNS_REQUEST_TYPE_USER_DATA) return;
  AnswerAddressBookUserData(request, m_emailToNameMap, ids);
}

void EmailPhonebookiOSZKSocialLib::getUserNames(SNSRequestState* request, const std::vector<std::string>& ids) {
  if (request->m_sns != CLIENT_SNS_EMAIL_PHONEBOOK || request->m_requestType != SNS_REQUEST_TYPE_USER_NAMES) return;
  AnswerAddressBookUserNames(request, m_emailToNameMap, ids);
}

void EmailPhonebookiOSZKSocialLib::sendMessageTo(int32_t requestId) {
  show();
  kovo::host::Host* host = GetHost();
  // Looked up by id, since this runs in a later step than the one that stored the mail. It can be
  // null; the lookup result is used here just to report that no mail can be sent.
  SNSRequestState* request = ClientSNSInterface::getInstance()->findRunningRequest(requestId);
  if (host == nullptr || !host->GetMailComposer().CanSendMail()) {
    if (request != nullptr) Fail(request, kCannotSend);
    hide();
    return;
  }
  kovo::host::MailMessage mail;
  mail.recipients = m_toUids;
  mail.subject = m_subject;
  mail.body = m_message;
  mail.html = m_isHtml;
  // The callback keeps the id instead of the request pointer, because the request may have ended
  // by the time the user closes the composer. The lookup is repeated in mailComposeFinished.
  host->GetMailComposer().Compose(mail, [requestId](kovo::host::MailResult result) {
    if (g_instance != nullptr) g_instance->mailComposeFinished(requestId, static_cast<int>(result));
  });
}

void EmailPhonebookiOSZKSocialLib::mailComposeFinished(int32_t requestId, int result) {
  SNSRequestState* request = ClientSNSInterface::getInstance()->findRunningRequest(requestId);
  // The answer is written only into a running mail request of this network; otherwise the result
  // is dropped, but the shown flag is still cleared below.
  if (request != nullptr && request->m_sns == CLIENT_SNS_EMAIL_PHONEBOOK &&
      request->m_requestType == SNS_REQUEST_TYPE_SEND_MESSAGE_TO) {
    switch (static_cast<kovo::host::MailResult>(result)) {
      case kovo::host::MailResult::Sent:
        request->m_status = SNSRequestState::kStatusDone;
        break;
      case kovo::host::MailResult::Failed:
        Fail(request, kSendFailed);
        break;
      case kovo::host::MailResult::Cancelled:
        Fail(request, kSendCancelled);
        break;
      // A mail saved as a draft has not been sent, so it ends as a failure with its own text.
      case kovo::host::MailResult::Saved:
        Fail(request, kSendSaved);
        break;
    }
  }
  hide();
}

void EmailPhonebookiOSZKSocialLib::show() { m_shown = true; }

void EmailPhonebookiOSZKSocialLib::hide() { m_shown = false; }

EmailPhonebookSNSWrapper::~EmailPhonebookSNSWrapper() = default;

void EmailPhonebookSNSWrapper::init(SNSRequestState* request) {
  // A repeated init keeps the existing instance and just reads the book again.
  if (g_instance == nullptr) g_instance = std::make_unique<EmailPhonebookiOSZKSocialLib>();
  g_instance->queryPhonebook(request);
  ClientSNSInterface::getInstance()->setSnsInitialized(CLIENT_SNS_EMAIL_PHONEBOOK);
  request->m_status = SNSRequestState::kStatusDone;
}

void EmailPhonebookSNSWrapper::getFriends(SNSRequestState* request) {
  if (g_instance == nullptr) return reportNotConfigured(request);
  g_instance->getFriends(request);
}

void EmailPhonebookSNSWrapper::getUserData(SNSRequestState* request) {
  request->beginReadParams();
  request->readIntParam();
  const std::vector<std::string> ids = request->readStringArrayParam();
  if (g_instance == nullptr) return reportNotConfigured(request);
  g_instance->getUserData(request, ids);
}

void EmailPhonebookSNSWrapper::getUserNames(SNSRequestState* request) {
  request->beginReadParams();
  request->readIntParam();
  const std::vector<std::string> ids = request->readStringArrayParam();
  if (g_instance == nullptr) return reportNotConfigured(request);
  g_instance->getUserNames(request, ids);
}

void EmailPhonebookSNSWrapper::sendMessageTo(SNSRequestState* request) {
  // Message, recipients, subject and the HTML flag each follow an integer that is skipped. The
  // last integer pair is read and dropped.
  request->beginReadParams();
  request->readIntParam();
  const std::string message = request->readStringParam();
  request->readIntParam();
  const std::vector<std::string> recipients = request->readStringArrayParam();
  request->readIntParam();
  const std::string subject = request->readStringParam();
  request->readIntParam();
  const bool html = request->readBoolParam();
  request->readIntParam();
  request->readUIntParam();
  if (g_instance == nullptr) return reportNotConfigured(request);
  // The mail travels in the instance's fields and the posted step carries just the id, so the
  // fields must be filled before the step is posted.
  g_instance->m_message = message;
  g_instance->m_subject = subject;
  g_instance->m_toUids = recipients;
  g_instance->m_isHtml = html;
  const int32_t requestId = request->m_id;
  kovo::host::PostToMainThread([requestId] {
    if (g_instance != nullptr) g_instance->sendMessageTo(requestId);
  });
}

void EmailPhonebookSNSWrapper::postMessageToWall(SNSRequestState* request) {
  request->beginReadParams();
  // Seven pairs of integer and text are read and dropped before the request is reported as not
  // implemented.
  for (int i = 0; i < 7; ++i) {
    request->readIntParam();
    request->readStringParam();
  }
  reportNotImplemented(request);
}

void EmailPhonebookSNSWrapper::postMessageToWallWithoutDialog(SNSRequestState* request) {
  postMessageToWall(request);
}

void EmailPhonebookSNSWrapper::getUid(SNSRequestState* request) { reportNotImplemented(request); }
void EmailPhonebookSNSWrapper::getName(SNSRequestState* request) { reportNotImplemented(request); }
void EmailPhonebookSNSWrapper::getAppid(SNSRequestState* request) { reportNotImplemented(request); }
void EmailPhonebookSNSWrapper::likeApplication(SNSRequestState* request) { reportNotImplemented(request); }
void EmailPhonebookSNSWrapper::login(SNSRequestState* request) { reportNotImplemented(request); }
void EmailPhonebookSNSWrapper::logout(SNSRequestState* request) { reportNotImplemented(request); }

void ResetEmailPhonebookForTests() { g_instance.reset(); }

}  // namespace sociallib
