/*
 * Drives the e-mail phonebook network through the social-network interface against a scripted
 * address book and mail composer. Initialising reads the contacts into a map from address to name,
 * which the friend, user data and name requests then answer from within a single processing step.
 * Sending a message takes longer: the step leaves the request running, one drain of the
 * main-thread queue opens the composer and a second delivers its answer. Tests therefore have to
 * initialise and remove that first request before starting another, and drain the queue
 * themselves.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libs/zksociallib_development/client_sns_interface.h"
#include "libs/zksociallib_development/email_phonebook_wrapper.h"
#include "libs/zksociallib_development/tests/sns_test_support.h"
#include "host/main_queue.h"

namespace sociallib {
namespace {

using kovo::host::AddressBookResult;
using kovo::host::Contact;
using kovo::host::MailResult;

class EmailPhonebookTest : public testing::SnsHostFixture {
 protected:
  // The base set-up comes first because m_host is used right after it. Making the current thread
  // the main one lets the tests run queued work by draining the queue. Of the host's abilities
  // only mail is switched on, which the e-mail network needs in order to be supported.
  void SetUp() override {
    SnsHostFixture::SetUp();
    kovo::host::SetMainThreadToCurrent();
    m_host->SetSocialServices(false, "", true, false);
    m_host->GetScriptedAddressBook().SetContacts({
        {"Ann", "Lee", {"ann@x", "not-an-address", "lee@x"}, {}},
        {"", "", {"x@y", "y@y"}, {}},           // no names: named by its first address
        {"Bob", "", {"no at sign"}, {}},        // no address at all: ignored
        {"", "Zed", {"lee@x"}, {}},             // takes the address over from Ann
        {"Al", "", {"a"}, {}},                  // "a" has no at sign
    });
  }

  // The false argument leaves the network uninitialised, so that the real init request runs here.
  // The finished request is popped, which makes the caller's next request the head, where
  // getCurrentActiveRequestState looks.
  ClientSNSInterface* Initialised() {
    ClientSNSInterface* sns = MakeInterface({"EmailPhonebook"}, false);
    sns->initSNS(CLIENT_SNS_EMAIL_PHONEBOOK);
    sns->processRequests();
    EXPECT_EQ(sns->getCurrentActiveRequestState()->m_status, SNSRequestState::kStatusDone);
    sns->popFinishedRequest();
    return sns;
  }

  // A request of the network put at the head and started.
  SNSRequestState* Start(ClientSNSInterface* sns, int32_t type, SNSRequestHandler handler,
                         void (*write)(SNSRequestState*)) {
    auto* request = new SNSRequestState(CLIENT_SNS_EMAIL_PHONEBOOK, handler, type, SNSRequestState::kResultNone,
                                        SNSRequestState::kStatusQueued);
    // The parameters must be complete before the push, since processRequests runs the handler
    // straight away and the handler reads them.
    write(request);
    sns->pushRequestToFront(request);
    sns->processRequests();
    return request;
  }
};

TEST_F(EmailPhonebookTest, TheBookGivesNamedAddresses) {
  Initialised();
  // Five contacts leave four entries. Entries without an at sign are dropped, a later contact
  // takes over a shared address, and both addresses of the nameless contact carry its first one as
  // name. "Zed" has no first name and gets no leading space.
  const std::map<std::string, std::string> expected = {
      {"ann@x", "Ann Lee"}, {"lee@x", "Zed"}, {"x@y", "x@y"}, {"y@y", "x@y"}};
  EXPECT_EQ(EmailPhonebookiOSZKSocialLib::getInstance()->getEmailToNameMap(), expected);
}

TEST_F(EmailPhonebookTest, FriendsByFilter) {
  struct Case {
    const char* why;
    int32_t filter;
    std::vector<std::string> expected;
  } cases[] = {
      {"0 keeps the listed ids in the book", 0, {"ann@x"}},
      {"1 keeps the others", 1, {"lee@x", "x@y", "y@y"}},
      {"2 keeps all", 2, {"ann@x", "lee@x", "x@y", "y@y"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ResetLayer();
    ClientSNSInterface* sns = Initialised();
    // Only "ann@x" of the listed ids is in the book; "a" and "z" must not appear under any filter.
    // Results come in address order, not in the order of the list.
    sns->getFriends(CLIENT_SNS_EMAIL_PHONEBOOK, c.filter, {"a", "ann@x", "z"});
    sns->processRequests();
    const SNSRequestState* request = sns->getCurrentActiveRequestState();
    EXPECT_EQ(request->m_status, SNSRequestState::kStatusDone);
    EXPECT_EQ(request->m_resultStrings, c.expected);
  }
}

TEST_F(EmailPhonebookTest, UserDataAndNamesSkipUnknownIds) {
  ClientSNSInterface* sns = Initialised();
  // The lambda captures nothing, which lets it convert to the plain function pointer that Start
  // takes.
  auto writeIds = [](SNSRequestState* r) {
    r->beginWriteParams(1);
    r->writeStringArrayParam({"ann@x", "nobody@x", "x@y"});
  };
  SNSRequestState* data = Start(sns, SNS_REQUEST_TYPE_USER_DATA, &SNSWrapperBase::getUserData, writeIds);
  EXPECT_EQ(data->m_status, SNSRequestState::kStatusDone);
  // The size is asserted before the lookups because operator[] on a map would add a missing id and
  // hide its absence. An unknown id is skipped without failing the request.
  ASSERT_EQ(data->m_resultUserData.size(), 2u);
  EXPECT_EQ(data->m_resultUserData["ann@x"].getField("name"), "Ann Lee");
  EXPECT_EQ(data->m_resultUserData["x@y"].getField("id"), "x@y");
  sns->popFinishedRequest();
  SNSRequestState* names = Start(sns, SNS_REQUEST_TYPE_USER_NAMES, &SNSWrapperBase::getUserNames, writeIds);
  EXPECT_EQ(names->m_status, SNSRequestState::kStatusDone);
  EXPECT_EQ(names->m_resultNames, (std::map<std::string, std::string>{{"ann@x", "Ann Lee"}, {"x@y", "x@y"}}));
}

TEST_F(EmailPhonebookTest, ComposerResults) {
  // Only a sent mail ends the request as done. Cancelling, saving a draft and failing all end it
  // as failed and differ in the text alone.
  struct Case {
    const char* why;
    bool canSend;
    MailResult result;
    int32_t status;
    std::string text;
  } cases[] = {
      {"sent", true, MailResult::Sent, SNSRequestState::kStatusDone, ""},
      {"failed", true, MailResult::Failed, SNSRequestState::kStatusFailed,
       "EmailPhonebook iOS SNS Error: Sending message Failed!\n"},
      {"cancelled", true, MailResult::Cancelled, SNSRequestState::kStatusFailed,
       "EmailPhonebook iOS SNS Error: User cancelled sending!\n"},
      {"saved", true, MailResult::Saved, SNSRequestState::kStatusFailed,
       "EmailPhonebook iOS SNS Error: UNHANDLED CASE FOR mailComposeController!\n"},
      {"unable to send", false, MailResult::Sent, SNSRequestState::kStatusFailed,
       "EmailPhonebook iOS SNS Error: Device doesn't support SMS messages!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ResetLayer();
    ClientSNSInterface* sns = Initialised();
    m_host->GetScriptedMailComposer().SetCanSend(c.canSend);
    m_host->GetScriptedMailComposer().SetResult(c.result);
    // The composer's record of mails can hold those of earlier cases, so the check below is for
    // one more than before, not for a fixed number.
    const size_t composedBefore = m_host->GetScriptedMailComposer().GetComposed().size();
    sns->sendMessageTo(CLIENT_SNS_EMAIL_PHONEBOOK, "B", {"a@x", "b@y"}, "S", true, 0);
    sns->processRequests();
    SNSRequestState* request = sns->getCurrentActiveRequestState();
    EXPECT_EQ(request->m_status, SNSRequestState::kStatusRunning);  // the composer opens after the step
    // When the device cannot send, this drain already ends the request as failed and no composer
    // opens, so the second drain below belongs only to the other cases.
    kovo::host::DrainMainThreadQueue();  // shows the composer
    if (c.canSend) {
      EXPECT_TRUE(EmailPhonebookiOSZKSocialLib::getInstance()->isShown());
      ASSERT_EQ(m_host->GetScriptedMailComposer().GetComposed().size(), composedBefore + 1);
      const kovo::host::MailMessage& mail = m_host->GetScriptedMailComposer().GetComposed().back();
      EXPECT_EQ(mail.recipients, (std::vector<std::string>{"a@x", "b@y"}));
      EXPECT_EQ(mail.subject, "S");
      EXPECT_EQ(mail.body, "B");
      EXPECT_TRUE(mail.html);
      // The answer arrives in a drain of its own, which is why isShown is still true just before
      // it and false after it.
      kovo::host::DrainMainThreadQueue();  // the composer's answer
    }
    EXPECT_FALSE(EmailPhonebookiOSZKSocialLib::getInstance()->isShown());
    EXPECT_EQ(request->m_status, c.status);
    EXPECT_EQ(request->m_text, c.text);
  }
}

TEST_F(EmailPhonebookTest, AComposerAnswerForARequestNoLongerRunningIsDropped) {
  ClientSNSInterface* sns = Initialised();
  m_host->GetScriptedMailComposer().SetResult(MailResult::Failed);
  sns->sendMessageTo(CLIENT_SNS_EMAIL_PHONEBOOK, "B", {"a@x"}, "S", false, 0);
  sns->processRequests();
  // The composer is now open and its answer is still to come, which leaves room to change the
  // request list in between.
  kovo::host::DrainMainThreadQueue();
  // A request pushed to the head meanwhile is not the one the mail was for.
  auto* pushed = new SNSRequestState(CLIENT_SNS_EMAIL_PHONEBOOK, &SNSWrapperBase::sendMessageTo,
                                     SNS_REQUEST_TYPE_SEND_MESSAGE_TO, SNSRequestState::kResultNone,
                                     SNSRequestState::kStatusRunning);
  sns->pushRequestToFront(pushed);
  // The push moved the first request to second place, so it is fetched by position. It must be the
  // one that ends failed.
  const SNSRequestState* original = *std::next(sns->getRequests().begin());
  kovo::host::DrainMainThreadQueue();
  // The pushed request matches the first in network, type and running status, so an answer given
  // to whichever request is at the head would end up here.
  EXPECT_EQ(pushed->m_status, SNSRequestState::kStatusRunning);
  EXPECT_TRUE(pushed->m_text.empty());
  EXPECT_EQ(original->m_status, SNSRequestState::kStatusFailed);
}

TEST_F(EmailPhonebookTest, BookFailuresEndTheRequestsWithTheirText) {
  struct Case {
    const char* why;
    AddressBookResult result;
    std::string text;
  } cases[] = {
      {"cannot open", AddressBookResult::CannotOpen, "Email Phonebook iOS SNS Error: Phonebook didn't load!"},
      {"empty", AddressBookResult::Empty, "Email Phonebook iOS SNS Error: Phonebook seems empty!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ResetLayer();
    // Scripted before init, because that is when the book is read.
    m_host->GetScriptedAddressBook().SetResult(c.result);
    ClientSNSInterface* sns = MakeInterface({"EmailPhonebook"}, false);
    sns->initSNS(CLIENT_SNS_EMAIL_PHONEBOOK);
    sns->processRequests();
    const SNSRequestState* init = sns->getCurrentActiveRequestState();
    // The operation still ends done, carrying the message, and the network is initialised.
    EXPECT_EQ(init->m_status, SNSRequestState::kStatusDone);
    EXPECT_EQ(init->m_text, c.text);
    EXPECT_TRUE(sns->isSnsInitialized(CLIENT_SNS_EMAIL_PHONEBOOK));
    sns->popFinishedRequest();
    sns->getFriends(CLIENT_SNS_EMAIL_PHONEBOOK, 2, {});
    sns->processRequests();
    EXPECT_EQ(sns->getCurrentActiveRequestState()->m_status, SNSRequestState::kStatusDone);
    EXPECT_TRUE(sns->getCurrentActiveRequestState()->m_resultStrings.empty());
    EXPECT_EQ(sns->getCurrentActiveRequestState()->m_text, c.text);
  }
}

TEST_F(EmailPhonebookTest, LoggedInBeforeInitAndUnsupportedOperations) {
  // Built directly, without an interface or an init, to show that this network counts as signed in
  // from the start.
  EmailPhonebookSNSWrapper wrapper;
  EXPECT_TRUE(wrapper.isLoggedIn());
  ClientSNSInterface* sns = Initialised();
  // This network has no user id of its own to give, so the request ends with the shared refusal,
  // which names the request type.
  sns->getUid(CLIENT_SNS_EMAIL_PHONEBOOK);
  sns->processRequests();
  EXPECT_EQ(sns->getCurrentActiveRequestState()->m_status, SNSRequestState::kStatusFailed);
  EXPECT_EQ(sns->getCurrentActiveRequestState()->m_text,
            "ERROR:  does not support request or it hasn't been implemented yet: SNS_REQUEST_TYPE_UID!\n");
}

}  // namespace
}  // namespace sociallib
