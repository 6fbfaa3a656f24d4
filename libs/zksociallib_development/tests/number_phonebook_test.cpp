/*
 * Drives the phone-number social network through the client interface while a scripted host stands
 * in for the address book and the text message composer. A request is queued, processRequests()
 * runs its step, and answers that come later are delivered when the test drains the main thread
 * queue. Book answers start on another thread, so a test joins that thread before the drain it
 * relies on. The layer and the host outlive a single table row, so looping tests reset the layer
 * per case, set the host up before making the interface, and compare counters as differences.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "libs/zksociallib_development/client_sns_interface.h"
#include "libs/zksociallib_development/number_phonebook_wrapper.h"
#include "libs/zksociallib_development/tests/sns_test_support.h"
#include "host/contacts.h"
#include "host/main_queue.h"

namespace sociallib {
namespace {

using kovo::host::AddressBookResult;
using kovo::host::Contact;
using kovo::host::TextMessageResult;
using Lib = NumberPhonebookiOSZKSocialLib;

class NumberPhonebookTest : public testing::SnsHostFixture {
 protected:
  // The test thread is declared the main thread because the tests themselves pump the main queue.
  // The three Anna Bergs are deliberately out of number order (333, 111, 222), so the expected
  // suffixes show whether numbering follows the book or the sorted numbers.
  void SetUp() override {
    SnsHostFixture::SetUp();
    kovo::host::SetMainThreadToCurrent();
    m_host->SetSocialServices(false, "7.0", false, true);
    m_host->GetScriptedAddressBook().SetContacts({
        {"Anna", "Berg", {}, {"333"}},
        {"Anna", "Berg", {}, {"111"}},
        {"Cy", "", {}, {}},  // no number: not listed
        {"Anna", "Berg", {}, {"222"}},
        {"", "", {}, {"12 34", "555"}},  // no name: named by its first number
        {"", "Dee", {}, {"555"}},        // a shared number keeps the later contact's name
    });
  }
  // The order matters: joining first means no book answer can be queued after the drain, and
  // draining before the resets means no leftover answer runs against a layer that has been reset.
  // The base fixture goes last because the first step still uses m_host.
  void TearDown() override {
    m_host->GetScriptedAddressBook().JoinAnswers();
    kovo::host::DrainMainThreadQueue();
    ResetLayer();
    ResetNumberPhonebookForTests();
    SnsHostFixture::TearDown();
  }

  // Initialising must finish within one processRequests() call. The finished request is popped so
  // that the next one a test queues becomes the current request.
  ClientSNSInterface* Initialised() {
    ClientSNSInterface* sns = MakeInterface({"NumberPhonebook"}, false);
    sns->initSNS(CLIENT_SNS_NUMBER_PHONEBOOK);
    sns->processRequests();
    EXPECT_EQ(sns->getCurrentActiveRequestState()->m_status, SNSRequestState::kStatusDone);
    sns->popFinishedRequest();
    return sns;
  }
  // Runs the head request until the book's answer (from its own thread) has ended it.
  SNSRequestState* Friends(ClientSNSInterface* sns, int32_t filter, const std::vector<std::string>& ids) {
    sns->getFriends(CLIENT_SNS_NUMBER_PHONEBOOK, filter, ids);
    sns->processRequests();
    // Joining before draining guarantees that the answer is already queued; the other way round,
    // the drain could find nothing and the request would still be running.
    m_host->GetScriptedAddressBook().JoinAnswers();
    kovo::host::DrainMainThreadQueue();
    // The request stays at the head so the caller can read its results. A test that goes on to
    // another request pops it first.
    return sns->getCurrentActiveRequestState();
  }
  // Builds a request by hand around the given handler and runs it at once. Nothing is joined or
  // drained here, so this suits only handlers that finish within their own step.
  SNSRequestState* Ids(ClientSNSInterface* sns, int32_t type, SNSRequestHandler handler,
                       const std::vector<std::string>& ids) {
    auto* request = new SNSRequestState(CLIENT_SNS_NUMBER_PHONEBOOK, handler, type, SNSRequestState::kResultNone,
                                        SNSRequestState::kStatusQueued);
    // The count given here matches the number of parameters written after it.
    request->beginWriteParams(1);
    request->writeStringArrayParam(ids);
    sns->pushRequestToFront(request);
    sns->processRequests();
    return request;
  }
};

TEST_F(NumberPhonebookTest, SupportedOnlyWithTextMessagesAndACarrier) {
  struct Case {
    const char* why;
    bool canSend;
    std::string carrier;
    bool supported;
  } cases[] = {
      {"composer and carrier", true, "Carrier", true},
      {"no carrier", true, "", false},
      {"the composer cannot send", false, "Carrier", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Support is checked on a fresh layer with the composer already set, so an outcome from the
    // previous row cannot carry over.
    ResetLayer();
    m_host->GetScriptedTextMessageComposer().SetCanSend(c.canSend);
    m_host->GetScriptedTextMessageComposer().SetCarrier(c.carrier);
    EXPECT_EQ(numberPhonebookiOSZKSocialLib_canSendSms(), c.supported);
    ClientSNSInterface* sns = MakeInterface({"NumberPhonebook"}, false);
    EXPECT_EQ(sns->isSnsSupported(CLIENT_SNS_NUMBER_PHONEBOOK), c.supported);
    // The cast gives null both for a missing wrapper and for one of another type, so the
    // unsupported rows accept either.
    EXPECT_EQ(dynamic_cast<NumberPhonebookSNSWrapper*>(sns->getWrapper(CLIENT_SNS_NUMBER_PHONEBOOK)) != nullptr,
              c.supported);
  }
}

TEST_F(NumberPhonebookTest, TheBookGivesNamedNumbers) {
  ClientSNSInterface* sns = Initialised();
  EXPECT_EQ(Friends(sns, 2, {})->m_status, SNSRequestState::kStatusDone);
  // In book order 333 comes first and keeps the plain name, 111 becomes "(2)" and 222 "(3)". 555
  // is first listed under the nameless contact, then taken over by Dee.
  const std::map<std::string, std::string> expected = {{"111", "Anna Berg(2)"}, {"12 34", "12 34"},
                                                       {"222", "Anna Berg(3)"}, {"333", "Anna Berg"},
                                                       {"555", "Dee"}};
  EXPECT_EQ(Lib::getInstance()->numberToNameMap(), expected);
  // The count covers initialising as well as the friends request, so the two together may ask for
  // access only once.
  EXPECT_EQ(m_host->GetScriptedAddressBook().GetAccessRequestCount(), 1);
}

// Filter 0 keeps the numbers in the list, 1 drops them, and other values ignore the list. That is
// why an empty list gives nothing under 0 and everything under 1. Matching is exact, so "1234"
// does not select "12 34". Results come in string order, not book order: "12 34" sorts between
// "111" and "222".
TEST_F(NumberPhonebookTest, FriendsByFilter) {
  struct Case {
    const char* why;
    int32_t filter;
    std::vector<std::string> ids;
    std::vector<std::string> expected;
  } cases[] = {
      {"0 with no ids: none", 0, {}, {}},
      {"1 with no ids: all", 1, {}, {"111", "12 34", "222", "333", "555"}},
      {"2 with no ids: all", 2, {}, {"111", "12 34", "222", "333", "555"}},
      {"0 keeps the listed numbers", 0, {"222", "1234", "9"}, {"222"}},
      {"1 keeps the others", 1, {"222", "12 34"}, {"111", "333", "555"}},
      {"another filter keeps all", 7, {"222"}, {"111", "12 34", "222", "333", "555"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ResetLayer();
    ClientSNSInterface* sns = Initialised();
    const SNSRequestState* request = Friends(sns, c.filter, c.ids);
    EXPECT_EQ(request->m_status, SNSRequestState::kStatusDone);
    EXPECT_EQ(request->m_resultStrings, c.expected);
  }
}

// Both lookups read what the last friends request left behind, so they need one to have finished
// first. An unknown number is left out of the result and does not fail the request.
TEST_F(NumberPhonebookTest, UserDataAndNamesFromTheLastFriendsList) {
  ClientSNSInterface* sns = Initialised();
  // Before any friends request the table is empty.
  SNSRequestState* early = Ids(sns, SNS_REQUEST_TYPE_USER_DATA, &SNSWrapperBase::getUserData, {"111"});
  EXPECT_EQ(early->m_status, SNSRequestState::kStatusDone);
  EXPECT_TRUE(early->m_resultUserData.empty());
  sns->popFinishedRequest();
  Friends(sns, 2, {});
  sns->popFinishedRequest();
  // The number is matched as the book holds it, blanks included.
  SNSRequestState* data = Ids(sns, SNS_REQUEST_TYPE_USER_DATA, &SNSWrapperBase::getUserData, {"12 34", "1234", "555"});
  EXPECT_EQ(data->m_status, SNSRequestState::kStatusDone);
  ASSERT_EQ(data->m_resultUserData.size(), 2u);
  EXPECT_EQ(data->m_resultUserData["12 34"].getField("name"), "12 34");
  EXPECT_EQ(data->m_resultUserData["555"].getField("id"), "555");
  EXPECT_EQ(data->m_resultUserData["555"].getField("name"), "Dee");
  sns->popFinishedRequest();
  SNSRequestState* names = Ids(sns, SNS_REQUEST_TYPE_USER_NAMES, &SNSWrapperBase::getUserNames, {"333", "4"});
  EXPECT_EQ(names->m_status, SNSRequestState::kStatusDone);
  EXPECT_EQ(names->m_resultNames, (std::map<std::string, std::string>{{"333", "Anna Berg"}}));
}

// The refused rows script a book that would open, so their failure can only come from the access
// answer. The 5.1 row also has access refused, yet ends with the empty-book text, which shows that
// the refusal is not consulted there.
TEST_F(NumberPhonebookTest, BookFailuresEndTheFriendsRequest) {
  struct Case {
    const char* why;
    std::string version;
    bool granted;
    std::optional<std::string> error;
    AddressBookResult result;
    int accessRequests;
    std::string text;
  } cases[] = {
      {"refused with an error text", "7.0", false, "denied by user", AddressBookResult::Opened, 1,
       std::string(Lib::kAccessRefused) + "denied by user"},
      {"refused without one", "6.0", false, std::nullopt, AddressBookResult::Opened, 1, Lib::kAccessRefused},
      {"empty book", "7.0", true, std::nullopt, AddressBookResult::Empty, 1, Lib::kBookEmpty},
      {"a book that cannot be opened", "7.0", true, std::nullopt, AddressBookResult::CannotOpen, 1,
       Lib::kBookNotLoaded},
      {"before 6.0 no access is asked", "5.1", false, std::nullopt, AddressBookResult::Empty, 0, Lib::kBookEmpty},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ResetLayer();
    m_host->SetSocialServices(false, c.version, false, true);
    m_host->GetScriptedAddressBook().SetAccess(c.granted, c.error);
    m_host->GetScriptedAddressBook().SetResult(c.result);
    // The host keeps counting across rows, so only the difference belongs to this case.
    const int before = m_host->GetScriptedAddressBook().GetAccessRequestCount();
    ClientSNSInterface* sns = Initialised();
    const SNSRequestState* request = Friends(sns, 2, {});
    EXPECT_EQ(request->m_status, SNSRequestState::kStatusFailed);
    EXPECT_EQ(request->m_resultType, SNSRequestState::kResultText);
    EXPECT_EQ(request->m_text, c.text);
    EXPECT_EQ(m_host->GetScriptedAddressBook().GetAccessRequestCount() - before, c.accessRequests);
  }
}

// The access answer comes from the book's thread while this thread keeps pumping the queue; it
// is read on this thread and reaches only the request that asked, even when another request is
// current by then.
TEST_F(NumberPhonebookTest, TheAccessAnswerReachesOnlyItsOwnRequest) {
  for (const bool granted : {true, false}) {
    SCOPED_TRACE(granted ? "granted" : "refused");
    ResetLayer();
    m_host->GetScriptedAddressBook().SetAccess(granted, "no");
    ClientSNSInterface* sns = Initialised();
    sns->getFriends(CLIENT_SNS_NUMBER_PHONEBOOK, 2, {});
    sns->processRequests();
    SNSRequestState* friends = sns->getCurrentActiveRequestState();
    // The asking request is marked as discarded while its answer is still outstanding, then
    // another one is put in front of it.
    friends->m_discarded = true;
    // The second request has the same network, type and parameters as the first, and it stays
    // running because its handler does nothing. An answer wrongly applied to the current request
    // would therefore show up in its status, results or text.
    auto* other = new SNSRequestState(CLIENT_SNS_NUMBER_PHONEBOOK, &SNSWrapperBase::doNothing,
                                      SNS_REQUEST_TYPE_FRIENDS, SNSRequestState::kResultNone,
                                      SNSRequestState::kStatusRunning);
    other->beginWriteParams(2);
    other->writeIntParam(2);
    other->writeStringArrayParam({});
    sns->pushRequestToFront(other);
    // The moment the answer arrives is not fixed, so the loop gives it many chances to land
    // between steps. The join and drain afterwards make sure it has been delivered before the
    // checks, even if the loop ended too early.
    for (int i = 0; i < 50; ++i) {
      sns->processRequests();
      kovo::host::DrainMainThreadQueue();
    }
    m_host->GetScriptedAddressBook().JoinAnswers();
    kovo::host::DrainMainThreadQueue();
    EXPECT_EQ(other->m_status, SNSRequestState::kStatusRunning);
    EXPECT_TRUE(other->m_resultStrings.empty());
    EXPECT_TRUE(other->m_text.empty());
  }
}

TEST_F(NumberPhonebookTest, InvitationsThroughTheComposer) {
  struct Case {
    const char* why;
    bool canSend;
    int result;
    int32_t status;
    std::string text;
  } cases[] = {
      {"sent", true, 1, SNSRequestState::kStatusDone, ""},
      {"cancelled", true, 0, SNSRequestState::kStatusFailed, Lib::kCancelled},
      {"failed", true, 2, SNSRequestState::kStatusFailed, Lib::kFailed},
      {"another result", true, 7, SNSRequestState::kStatusFailed, Lib::kUnhandled},
      {"unable to send", false, 1, SNSRequestState::kStatusFailed, Lib::kCannotSend},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ResetLayer();
    // The network is supported only while the composer can send, so sending is allowed during
    // initialisation and the row's own value is set afterwards. The "unable to send" row thus
    // reaches the send itself.
    m_host->GetScriptedTextMessageComposer().SetCanSend(true);
    ClientSNSInterface* sns = Initialised();
    m_host->GetScriptedTextMessageComposer().SetCanSend(c.canSend);
    m_host->GetScriptedTextMessageComposer().SetResult(static_cast<TextMessageResult>(c.result));
    const size_t before = m_host->GetScriptedTextMessageComposer().GetComposed().size();
    sns->sendMessageTo(CLIENT_SNS_NUMBER_PHONEBOOK, "Race me", {"(12) 34-56", " 7 8 "}, "S", false, 0);
    sns->processRequests();
    SNSRequestState* request = sns->getCurrentActiveRequestState();
    EXPECT_EQ(request->m_status, SNSRequestState::kStatusRunning);  // the composer opens after the step
    EXPECT_TRUE(request->m_isInteractive);
    kovo::host::DrainMainThreadQueue();  // shows the composer
    kovo::host::DrainMainThreadQueue();  // its answer
    EXPECT_EQ(request->m_status, c.status);
    EXPECT_EQ(request->m_text, c.text);
    // Even the cancelled row ends as an ordinary failure carrying the kCancelled text, without
    // this flag being set.
    EXPECT_FALSE(request->m_cancelledByUser);
    if (c.canSend) {
      ASSERT_EQ(m_host->GetScriptedTextMessageComposer().GetComposed().size(), before + 1);
      const kovo::host::TextMessage& message = m_host->GetScriptedTextMessageComposer().GetComposed().back();
      // Brackets and blanks are removed and the hyphen stays: "(12) 34-56" becomes "1234-56" and "
      // 7 8 " becomes "78".
      EXPECT_EQ(message.recipients, (std::vector<std::string>{"1234-56", "78"}));
      EXPECT_EQ(message.body, "Race me");
    }
  }

  // An HTML message fails at once, with nothing shown.
  ResetLayer();
  m_host->GetScriptedTextMessageComposer().SetCanSend(true);
  ClientSNSInterface* sns = Initialised();
  const size_t before = m_host->GetScriptedTextMessageComposer().GetComposed().size();
  sns->sendMessageTo(CLIENT_SNS_NUMBER_PHONEBOOK, "<b>x</b>", {"1"}, "", true, 0);
  sns->processRequests();
  kovo::host::DrainMainThreadQueue();
  SNSRequestState* html = sns->getCurrentActiveRequestState();
  // A scratch request is passed through the shared report function to obtain the expected text, so
  // the wording is not repeated here.
  SNSRequestState expected(CLIENT_SNS_NUMBER_PHONEBOOK, nullptr, SNS_REQUEST_TYPE_SEND_MESSAGE_TO,
                           SNSRequestState::kResultNone, SNSRequestState::kStatusRunning);
  SNSWrapperBase::reportHtmlNotSupported(&expected);
  EXPECT_EQ(html->m_status, SNSRequestState::kStatusFailed);
  EXPECT_EQ(html->m_text, expected.m_text);
  EXPECT_EQ(m_host->GetScriptedTextMessageComposer().GetComposed().size(), before);
}

// Only round brackets and blanks are dropped, wherever they stand. Plus signs, hyphens, dots and
// slashes are kept, and an empty number stays empty.
TEST_F(NumberPhonebookTest, ARecipientIsNormalised) {
  const std::pair<const char*, const char*> cases[] = {
      {"(12) 34-56", "1234-56"}, {" + 4 9 ", "+49"}, {"((1))", "1"}, {"", ""}, {"1.2/3", "1.2/3"}};
  for (const auto& [given, sent] : cases) EXPECT_EQ(NormalisePhoneNumber(given), sent) << given;
}

TEST_F(NumberPhonebookTest, UnsupportedOperations) {
  ClientSNSInterface* sns = Initialised();
  // The cast is unchecked and relies on the network being supported under the fixture's default
  // composer settings.
  NumberPhonebookSNSWrapper* wrapper =
      static_cast<NumberPhonebookSNSWrapper*>(sns->getWrapper(CLIENT_SNS_NUMBER_PHONEBOOK));
  // The network counts as logged in without any login step, while the login and logout handlers
  // below report that they are not implemented.
  EXPECT_TRUE(wrapper->isLoggedIn());
  // The handlers are called directly on local requests, bypassing the queue, so each must set the
  // failure before it returns.
  for (auto handler : {&SNSWrapperBase::getUid, &SNSWrapperBase::getName, &SNSWrapperBase::getAppid,
                       &SNSWrapperBase::likeApplication, &SNSWrapperBase::login, &SNSWrapperBase::logout,
                       &SNSWrapperBase::postMessageToWall}) {
    SNSRequestState request(CLIENT_SNS_NUMBER_PHONEBOOK, handler, SNS_REQUEST_TYPE_UID, SNSRequestState::kResultNone,
                            SNSRequestState::kStatusRunning);
    SNSRequestState expected(CLIENT_SNS_NUMBER_PHONEBOOK, handler, SNS_REQUEST_TYPE_UID,
                             SNSRequestState::kResultNone, SNSRequestState::kStatusRunning);
    (wrapper->*handler)(&request);
    SNSWrapperBase::reportNotImplemented(&expected);
    EXPECT_EQ(request.m_status, SNSRequestState::kStatusFailed);
    EXPECT_EQ(request.m_text, expected.m_text);
  }
}

}  // namespace
}  // namespace sociallib
