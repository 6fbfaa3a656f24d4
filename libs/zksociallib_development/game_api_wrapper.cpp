/*
 * Ends requests to a game network that offers no service here, so that callers get a definite
 * refusal. General requests are reported as not implemented at once, while those about
 * achievements and leaderboards first ask isLoggedIn and are reported as not logged in when it
 * says no. Apart from that, didBecomeActive works on the shared ClientSNSInterface: it looks at
 * the current request there and may end a Facebook login that is still open.
 */
#include "libs/zksociallib_development/game_api_wrapper.h"

#include "libs/zksociallib_development/client_sns_interface.h"
#include "libs/zksociallib_development/sns_types.h"

namespace sociallib {

void GameAPISNSWrapper::init(SNSRequestState* request) { reportNotImplemented(request); }
void GameAPISNSWrapper::getUid(SNSRequestState* request) { reportNotImplemented(request); }
void GameAPISNSWrapper::getFriends(SNSRequestState* request) { reportNotImplemented(request); }
void GameAPISNSWrapper::getFriendsData(SNSRequestState* request) { reportNotImplemented(request); }
void GameAPISNSWrapper::getUserData(SNSRequestState* request) { reportNotImplemented(request); }
void GameAPISNSWrapper::getUserNames(SNSRequestState* request) { reportNotImplemented(request); }
void GameAPISNSWrapper::getName(SNSRequestState* request) { reportNotImplemented(request); }
void GameAPISNSWrapper::getAvatar(SNSRequestState* request) { reportNotImplemented(request); }
void GameAPISNSWrapper::getAppid(SNSRequestState* request) { reportNotImplemented(request); }
void GameAPISNSWrapper::likeApplication(SNSRequestState* request) { reportNotImplemented(request); }
void GameAPISNSWrapper::likeObject(SNSRequestState* request) { reportNotImplemented(request); }
void GameAPISNSWrapper::postMessageToWall(SNSRequestState* request) { reportNotImplemented(request); }
void GameAPISNSWrapper::postPhotoToWallWithoutDialog(SNSRequestState* request) { reportNotImplemented(request); }
void GameAPISNSWrapper::postMessageToFriendsWall(SNSRequestState* request) { reportNotImplemented(request); }
void GameAPISNSWrapper::postMessageToFriendsWallWithoutDialog(SNSRequestState* request) {
  reportNotImplemented(request);
}
void GameAPISNSWrapper::sendGameRequestToFriends(SNSRequestState* request) { reportNotImplemented(request); }
void GameAPISNSWrapper::login(SNSRequestState* request) { reportNotImplemented(request); }
void GameAPISNSWrapper::logout(SNSRequestState* request) { reportNotImplemented(request); }
void GameAPISNSWrapper::getApp(SNSRequestState* request) { reportNotImplemented(request); }

// The login test comes first, so a caller without a login learns that and not that the operation
// is missing. With isLoggedIn as defined below, the first branch is the one taken; the second
// matters once isLoggedIn can return true.
void GameAPISNSWrapper::refuseUnlessLoggedIn(SNSRequestState* request) {
  if (!isLoggedIn()) {
    reportNotLoggedIn(request);
    return;
  }
  reportNotImplemented(request);
}

void GameAPISNSWrapper::gotAchievement(SNSRequestState* request) { refuseUnlessLoggedIn(request); }
void GameAPISNSWrapper::postLeaderboardScore(SNSRequestState* request) { refuseUnlessLoggedIn(request); }
void GameAPISNSWrapper::incrementAchievement(SNSRequestState* request) { refuseUnlessLoggedIn(request); }
void GameAPISNSWrapper::resetAchievements(SNSRequestState* request) { refuseUnlessLoggedIn(request); }
void GameAPISNSWrapper::showLeaderboardByID(SNSRequestState* request) { refuseUnlessLoggedIn(request); }

// A signed-in player would be shown the network's own screen, which leaves the request as it is.
void GameAPISNSWrapper::showAchievements(SNSRequestState* request) {
  if (!isLoggedIn()) reportNotLoggedIn(request);
}

// A constant that decides the outcome of six requests: the five that go through
// refuseUnlessLoggedIn, and showAchievements. Returning true would turn the five into "not
// implemented" and leave a showAchievements request untouched.
bool GameAPISNSWrapper::isLoggedIn() { return false; }

// Returning to the application while a Facebook login is the current request is taken as a login
// that was left without an answer, so the request is ended as failed. Other networks and request
// types are left alone.
void GameAPISNSWrapper::didBecomeActive() {
  ClientSNSInterface* sns = ClientSNSInterface::getInstance();
  if (!sns->isCurrentRequest(CLIENT_SNS_FACEBOOK, SNS_REQUEST_TYPE_LOGIN)) return;
  SNSRequestState* login = sns->getCurrentActiveRequestState();
  // A login that finished before this call keeps its result; without this test a success would be
  // overwritten with a failure.
  if (login == nullptr || login->m_status == SNSRequestState::kStatusDone) return;
  login->m_text = kBypassedLoginText;
  login->m_resultType = SNSRequestState::kResultText;
  // Set after the text and the result type, so that both are in place when the request first
  // counts as ended.
  login->m_status = SNSRequestState::kStatusFailed;
}

// Empty texts match isLoggedIn: with no login there is neither a token nor a secret to give.
std::string GameAPISNSWrapper::getAccessToken() { return std::string(); }
std::string GameAPISNSWrapper::getLoginSecret() { return std::string(); }

}  // namespace sociallib
