/*
 * Answers social requests for two networks from fixed texts and from texts built out of the ids a
 * request carries. Each operation fills the result fields of the request it is given and sets its
 * status to done before returning, so nothing here waits or fails. The Test and Ldap operations
 * share the helpers below and differ mainly in the id prefix of their friends, the account texts
 * and the sign-in state. The only state kept between calls is the Ldap sign-in flag and the
 * initialised mark held by the social-network interface.
 */
#include "libs/zksociallib_development/test_networks_wrapper.h"

#include "libs/zksociallib_development/client_sns_interface.h"
#include "libs/zksociallib_development/sns_types.h"

namespace sociallib {

// These strings are built during static initialisation, so a static object in another source file
// cannot count on them when its own constructor runs.
const std::string LdapAccountId = "<your account>@example.com";
const std::string LdapAccountPassword = "<your ldap passwd>";
const std::string LdapAccountName = "<your name>";

namespace {

constexpr const char* kTestUid = "TesterMan";
constexpr const char* kAvatar = "TesterMan.png";
constexpr const char* kAppId = "TestAppID";
constexpr uint32_t kFilterPlaying = 0;
constexpr uint32_t kFilterNotPlaying = 1;

void Finish(SNSRequestState* request) { request->m_status = SNSRequestState::kStatusDone; }

// The text goes in before the status, so a request that reads as done already carries its answer.
void FinishWithText(SNSRequestState* request, const std::string& text) {
  request->m_text = text;
  Finish(request);
}

// The made-up friends of a network whose ids start with the prefix: four who play, four who do
// not, chosen by the request's filter (anything but 0 and 1 means all, playing first).
void AnswerFriends(SNSRequestState* request, const std::string& prefix) {
  // Parameters are read in sequence, so the leading integer has to be consumed to reach the
  // filter. The integer and the id list after it are read and dropped: the ids a caller passes do
  // not change the answer.
  request->beginReadParams();
  request->readIntParam();
  const uint32_t filter = request->readUIntParam();
  request->readIntParam();
  request->readStringArrayParam();
  std::vector<std::string> ids;
  for (const char* letter : {"a", "b", "c", "d"}) {
    // Filter 0 gives only the four playing ids, 1 only the four others, and 2 all eight; with the
    // prefix "ldap_" the first is "ldap_playing_a".
    if (filter != kFilterNotPlaying) ids.push_back(prefix + "playing_" + letter);
  }
  for (const char* letter : {"a", "b", "c", "d"}) {
    if (filter != kFilterPlaying) ids.push_back(prefix + "not_playing_" + letter);
  }
  request->m_resultStrings = std::move(ids);
  Finish(request);
}

// Steps over one leading integer to reach the ids, so it fits only requests whose parameters start
// that way.
std::vector<std::string> ReadIdList(SNSRequestState* request) {
  request->beginReadParams();
  request->readIntParam();
  return request->readStringArrayParam();
}

// One made-up record per id; an id listed twice keeps its first record.
void AnswerUserData(SNSRequestState* request) {
  // Cleared first because emplace never replaces an entry: a record left from earlier would win
  // over the new one.
  request->m_resultUserData.clear();
  for (const std::string& id : ReadIdList(request)) {
    request->m_resultUserData.emplace(id, SNSUserData({{"id", id},
                                                       {"name", id + "_first_name"},
                                                       {"birthday", id + "_birthday"},
                                                       {"hometown", id + "_hometown"},
                                                       {"picture", id + "_picture"}}));
  }
  Finish(request);
}

void AnswerUserNames(SNSRequestState* request) {
  request->m_resultNames.clear();
  // An id listed twice is written twice with the same value, so "ann" still gives one entry,
  // "name_ann".
  for (const std::string& id : ReadIdList(request)) request->m_resultNames[id] = "name_" + id;
  Finish(request);
}

// The mark is set before the request is done, so whoever sees the request finished also finds the
// network initialised.
void MarkInitialized(SNSRequestState* request, int32_t network) {
  ClientSNSInterface::getInstance()->setSnsInitialized(network);
  Finish(request);
}

}  // namespace

void TestSNSWrapper::init(SNSRequestState* request) { MarkInitialized(request, CLIENT_SNS_TEST); }
void TestSNSWrapper::getUid(SNSRequestState* request) { FinishWithText(request, kTestUid); }
void TestSNSWrapper::getFriends(SNSRequestState* request) { AnswerFriends(request, ""); }
void TestSNSWrapper::getUserData(SNSRequestState* request) { AnswerUserData(request); }
void TestSNSWrapper::getUserNames(SNSRequestState* request) { AnswerUserNames(request); }
void TestSNSWrapper::getName(SNSRequestState* request) { FinishWithText(request, kTestUid); }
void TestSNSWrapper::getAvatar(SNSRequestState* request) { FinishWithText(request, kAvatar); }
void TestSNSWrapper::getAppid(SNSRequestState* request) { FinishWithText(request, kAppId); }
void TestSNSWrapper::likeApplication(SNSRequestState* request) { Finish(request); }
void TestSNSWrapper::postMessageToWall(SNSRequestState* request) { Finish(request); }
// Signing in or out changes nothing, since isLoggedIn below is constant.
void TestSNSWrapper::login(SNSRequestState* request) { Finish(request); }
void TestSNSWrapper::logout(SNSRequestState* request) { Finish(request); }
bool TestSNSWrapper::isLoggedIn() { return true; }

void LdapSNSWrapper::init(SNSRequestState* request) { MarkInitialized(request, CLIENT_SNS_LDAP); }
void LdapSNSWrapper::getUid(SNSRequestState* request) { FinishWithText(request, LdapAccountId); }
void LdapSNSWrapper::getFriends(SNSRequestState* request) { AnswerFriends(request, "ldap_"); }
void LdapSNSWrapper::getUserData(SNSRequestState* request) { AnswerUserData(request); }
void LdapSNSWrapper::getUserNames(SNSRequestState* request) { AnswerUserNames(request); }
void LdapSNSWrapper::getName(SNSRequestState* request) { FinishWithText(request, LdapAccountName); }
void LdapSNSWrapper::getAvatar(SNSRequestState* request) { FinishWithText(request, kAvatar); }
void LdapSNSWrapper::getAppid(SNSRequestState* request) { FinishWithText(request, kAppId); }
void LdapSNSWrapper::likeApplication(SNSRequestState* request) { Finish(request); }
void LdapSNSWrapper::postMessageToWall(SNSRequestState* request) { Finish(request); }

// The flag starts false and init leaves it alone, so the network reads as signed out until this
// runs. The other operations of this wrapper do not check it: friends and names are answered the
// same either way.
void LdapSNSWrapper::login(SNSRequestState* request) {
  m_isLoggedIn = true;
  Finish(request);
}

void LdapSNSWrapper::logout(SNSRequestState* request) {
  m_isLoggedIn = false;
  Finish(request);
}

bool LdapSNSWrapper::isLoggedIn() { return m_isLoggedIn; }
std::string LdapSNSWrapper::getLoginSecret() { return LdapAccountPassword; }

}  // namespace sociallib
