/*
 * Supplies the fallback behaviour of a network wrapper, so that a network's own class overrides
 * just the operations it supports. An operation left alone finishes its request before returning:
 * most fail it with a readable message, and a few simple lookups complete it with an empty text.
 * The outcome is written into the request itself, through its status, result type and text, and no
 * call returns an error. The report methods build their messages from the request's network and
 * type numbers, so both must be set before a wrapper is called.
 */
#include "libs/zksociallib_development/sns_wrapper_base.h"

#include "libs/zksociallib_development/client_sns_interface.h"
#include "libs/zksociallib_development/sns_types.h"

namespace sociallib {

SNSWrapperBase::~SNSWrapperBase() = default;

// These operations share the signature of SNSRequestHandler, so a request can carry a pointer to
// one of them, and a call through that pointer still reaches the network's override. Without an
// override the request ends here as failed at once: the Sina Weibo wrapper declares none for
// `checkPermission`, for example, so such a request gets the message and no network traffic
// starts.
void SNSWrapperBase::init(SNSRequestState* request) { reportNotImplemented(request); }
void SNSWrapperBase::getUid(SNSRequestState* request) { reportNotImplemented(request); }
void SNSWrapperBase::getUserLocale(SNSRequestState* request) { reportNotImplemented(request); }
void SNSWrapperBase::getFriends(SNSRequestState* request) { reportNotImplemented(request); }
void SNSWrapperBase::getFriendsData(SNSRequestState* request) { reportNotImplemented(request); }
void SNSWrapperBase::getBilateralFriends(SNSRequestState* request) { reportNotImplemented(request); }
void SNSWrapperBase::getBilateralFriendsData(SNSRequestState* request) { reportNotImplemented(request); }
void SNSWrapperBase::checkPermission(SNSRequestState* request) { reportNotImplemented(request); }
void SNSWrapperBase::requestPermissions(SNSRequestState* request) { reportNotImplemented(request); }
void SNSWrapperBase::getUserData(SNSRequestState* request) { reportNotImplemented(request); }
void SNSWrapperBase::getUserNames(SNSRequestState* request) { reportNotImplemented(request); }
void SNSWrapperBase::likeApplication(SNSRequestState* request) { reportNotImplemented(request); }
void SNSWrapperBase::likeObject(SNSRequestState* request) { reportNotImplemented(request); }
void SNSWrapperBase::getUserLikes(SNSRequestState* request) { reportNotImplemented(request); }
void SNSWrapperBase::postMessageToWall(SNSRequestState* request) { reportNotImplemented(request); }
void SNSWrapperBase::postMessageToWallWithoutDialog(SNSRequestState* request) { reportNotImplemented(request); }
void SNSWrapperBase::postPhotoToWallWithoutDialog(SNSRequestState* request) { reportNotImplemented(request); }
void SNSWrapperBase::postMessageToFriendsWall(SNSRequestState* request) { reportNotImplemented(request); }
void SNSWrapperBase::postMessageToFriendsWallWithoutDialog(SNSRequestState* request) { reportNotImplemented(request); }
void SNSWrapperBase::postPhotoToWall(SNSRequestState* request) { reportNotImplemented(request); }
void SNSWrapperBase::uploadVideo(SNSRequestState* request) { reportNotImplemented(request); }
void SNSWrapperBase::postOpenGraphAction(SNSRequestState* request) { reportNotImplemented(request); }
void SNSWrapperBase::sendGameRequestToFriends(SNSRequestState* request) { reportNotImplemented(request); }
void SNSWrapperBase::login(SNSRequestState* request) { reportNotImplemented(request); }
void SNSWrapperBase::logout(SNSRequestState* request) { reportNotImplemented(request); }
void SNSWrapperBase::sendMessageTo(SNSRequestState* request) { reportNotImplemented(request); }
void SNSWrapperBase::issueAchievementChallenge(SNSRequestState* request) { reportNotImplemented(request); }
void SNSWrapperBase::selectAchievementChallengeablePlayers(SNSRequestState* request) { reportNotImplemented(request); }
void SNSWrapperBase::gotAchievement(SNSRequestState* request) { reportNotImplemented(request); }
void SNSWrapperBase::issueLeaderboardChallenge(SNSRequestState* request) { reportNotImplemented(request); }
void SNSWrapperBase::selectLeaderboardChallengeablePlayers(SNSRequestState* request) { reportNotImplemented(request); }
void SNSWrapperBase::postLeaderboardScore(SNSRequestState* request) { reportNotImplemented(request); }
void SNSWrapperBase::getLeaderboards(SNSRequestState* request) { reportNotImplemented(request); }
void SNSWrapperBase::getApp(SNSRequestState* request) { reportNotImplemented(request); }
void SNSWrapperBase::getUserScore(SNSRequestState* request) { reportNotImplemented(request); }
void SNSWrapperBase::getAppScores(SNSRequestState* request) { reportNotImplemented(request); }
void SNSWrapperBase::updateUserScore(SNSRequestState* request) { reportNotImplemented(request); }
void SNSWrapperBase::deleteUserScore(SNSRequestState* request) { reportNotImplemented(request); }
void SNSWrapperBase::getUserAchievements(SNSRequestState* request) { reportNotImplemented(request); }
void SNSWrapperBase::getNumberOfMatches(SNSRequestState* request) { reportNotImplemented(request); }
void SNSWrapperBase::showAchievements(SNSRequestState* request) { reportNotImplemented(request); }
void SNSWrapperBase::incrementAchievement(SNSRequestState* request) { reportNotImplemented(request); }
void SNSWrapperBase::resetAchievements(SNSRequestState* request) { reportNotImplemented(request); }
void SNSWrapperBase::resetAchievement(SNSRequestState* request) { reportNotImplemented(request); }
void SNSWrapperBase::showLeaderboardByID(SNSRequestState* request) { reportNotImplemented(request); }
// From here the fallback is success with an empty text, not failure. A caller therefore has to
// treat an empty name, country, avatar or application id as "not known", because the status alone
// does not tell it apart from a real answer. The Sina Weibo wrapper replaces `getName`,
// `getAvatar` and `getAppid` but keeps this answer for `getCountry` and `getUserAvatar`.
void SNSWrapperBase::getName(SNSRequestState* request) { finishWithEmptyText(request); }
void SNSWrapperBase::getCountry(SNSRequestState* request) { finishWithEmptyText(request); }
void SNSWrapperBase::getAvatar(SNSRequestState* request) { finishWithEmptyText(request); }
void SNSWrapperBase::getUserAvatar(SNSRequestState* request) { finishWithEmptyText(request); }
void SNSWrapperBase::getAppid(SNSRequestState* request) { finishWithEmptyText(request); }

// The queries and hooks from here on have no request to report into, so their fallbacks are plain
// neutral values: not logged in, no token, no work done.
bool SNSWrapperBase::isLoggedIn() { return false; }
void SNSWrapperBase::update() {}
void SNSWrapperBase::didBecomeActive() {}
// False says the address was not taken by this network; a wrapper with a sign-in redirect
// overrides this.
bool SNSWrapperBase::handleOpenURL(const std::string&) { return false; }
std::string SNSWrapperBase::getAccessToken() { return std::string(); }
std::string SNSWrapperBase::getLoginSecret() { return std::string(); }
void SNSWrapperBase::setLocale(const std::string&) {}
// Unlike the fallbacks above, this leaves the request untouched: a running one stays running until
// other code changes its status.
void SNSWrapperBase::doNothing(SNSRequestState*) {}

namespace {

// The common end of the four report methods. The request is written through without a check, so it
// must not be null.
void Fail(SNSRequestState* request, std::string text) {
  request->m_status = SNSRequestState::kStatusFailed;
  // The request may have been created for another kind of result, such as a text list (2) or user
  // data (3). Switching it to text (1) tells the reader that the message in `m_text` is what to
  // look at. Result containers already filled are not cleared.
  request->m_resultType = SNSRequestState::kResultText;
  request->m_text = std::move(text);
}

}  // namespace

// Starting from a std::string makes each following + a string concatenation, even where an operand
// is a plain character pointer. The message ends in a line break, as the other reports do.
void SNSWrapperBase::reportNotImplemented(SNSRequestState* request) {
  Fail(request, std::string("ERROR: ") + GetClientSNSName(request->m_sns) +
                    " does not support request or it hasn't been implemented yet: " +
                    GetRequestTypeName(request->m_requestType) + "!\n");
}

// For a network that is not enabled or not available on the device. The request type is left out
// of the message, since the refusal concerns the whole network and not one operation.
void SNSWrapperBase::reportNotConfigured(SNSRequestState* request) {
  Fail(request, std::string("ERROR: You didn't mark SNS ") + GetClientSNSName(request->m_sns) +
                    " in snsConfig.json as being supported or Device/OS Firmware doesn't currently support it!\n");
}

void SNSWrapperBase::reportHtmlNotSupported(SNSRequestState* request) {
  Fail(request, std::string("ERROR: ") + GetClientSNSName(request->m_sns) +
                    " SNS doesn't support the isHtml flag for request: " + GetRequestTypeName(request->m_requestType) +
                    "!\n");
}

// Sets the failure only; it does not test the sign-in itself, so a wrapper checks `isLoggedIn`
// first and must return after this call, or later code could overwrite the result.
void SNSWrapperBase::reportNotLoggedIn(SNSRequestState* request) {
  Fail(request, std::string("ERROR: User is not logged into ") + GetClientSNSName(request->m_sns) +
                    " SNS so they can't make request : " + GetRequestTypeName(request->m_requestType) + "!\n");
}

void SNSWrapperBase::finishWithEmptyText(SNSRequestState* request) {
  // Clearing removes a text left from earlier use of the record. The result type stays as the
  // request was created, whereas a failure forces it to text.
  request->m_text.clear();
  request->m_status = SNSRequestState::kStatusDone;
}

}  // namespace sociallib
