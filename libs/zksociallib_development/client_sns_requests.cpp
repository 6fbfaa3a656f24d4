#include <algorithm>

#include "libs/zksociallib_development/client_sns_interface.h"
#include "libs/zksociallib_development/zkwt_manager.h"

namespace sociallib {

namespace {

// Types that may stand in the queue more than once for one network.
constexpr int32_t kDuplicableTypes[] = {
    SNS_REQUEST_TYPE_FRIENDS,          SNS_REQUEST_TYPE_FRIENDS_DATA,
    SNS_REQUEST_TYPE_USER_DATA,        SNS_REQUEST_TYPE_USER_AVATAR,
    SNS_REQUEST_TYPE_POST_TO_WALL,     SNS_REQUEST_TYPE_HAS_PERMISSION,
    SNS_REQUEST_TYPE_POST_TO_FRIENDS_WALL, SNS_REQUEST_TYPE_SEND_MESSAGE_TO,
    SNS_REQUEST_TYPE_ISSUE_ACHIEVEMENT_CHALLENGE, SNS_REQUEST_TYPE_GOT_ACHIEVEMENT,
    SNS_REQUEST_TYPE_ISSUE_LEADERBOARD_CHALLENGE, SNS_REQUEST_TYPE_GAME_REQUEST,
    SNS_REQUEST_TYPE_GET_COUNTRY,      SNS_REQUEST_TYPE_INCREMENT_ACHIEVEMENT,
};

constexpr char kUserDataCapMessage[] =
    "ClientSNSInterface ERROR: Because getUserData returns raw image data it is currently capped to 100 requests at "
    "a time, consider splitting the number of friends data you load at a time into smaller sizes! If you only want "
    "Usernames then use getUserNames instead which isn't capped.";

std::string NotSupportedMessage(int32_t network) {
  return std::string("ERROR: You didn't mark SNS ") + GetClientSNSName(network) +
         " in snsconfig.json as being supported!\n";
}

std::string DuplicateMessage(int32_t network, int32_t type) {
  return std::string("ERROR: Duplicate request ") + GetRequestTypeName(type) + " for SNS " + GetClientSNSName(network);
}

bool IsFinished(const SNSRequestState* request) {
  return request->m_status == SNSRequestState::kStatusDone || request->m_status == SNSRequestState::kStatusFailed;
}

}  // namespace

SNSRequestState* ClientSNSInterface::makeRequest(int32_t network, SNSRequestHandler handler, int32_t type,
                                                 int32_t resultType) {
  return new SNSRequestState(network, handler, type, resultType, SNSRequestState::kStatusQueued);
}

void ClientSNSInterface::enqueue(SNSRequestState* request) {
  const int32_t priority = request->m_priority;
  auto position = m_requests.end();
  if (priority > 0) {
    position = std::find_if(m_requests.begin(), m_requests.end(), [priority](const SNSRequestState* queued) {
      return queued->m_status == SNSRequestState::kStatusQueued && queued->m_priority < priority;
    });
  }
  m_requests.insert(position, request);
}

bool ClientSNSInterface::validateRequest(int32_t network, int32_t type) {
  m_lastRefusal = nullptr;
  if (!isSnsSupported(network)) {
    m_lastRefusal = addErrorRequest(network, type, NotSupportedMessage(network));
    return false;
  }
  if (!isSnsInitialized(network)) {
    m_lastRefusal = addErrorRequest(network, type,
                    std::string("ERROR: SNS ") + GetClientSNSName(network) +
                        " was never initialized using initSNS() or initialization failed function!\n");
    return false;
  }
  const bool queued = std::any_of(m_requests.begin(), m_requests.end(), [&](const SNSRequestState* request) {
    return request->m_sns == network && request->m_requestType == type;
  });
  if (!queued) return true;
  if (std::find(std::begin(kDuplicableTypes), std::end(kDuplicableTypes), type) != std::end(kDuplicableTypes)) {
    return true;
  }
  m_lastRefusal = addErrorRequest(network, type, DuplicateMessage(network, type));
  return false;
}

SNSRequestState* ClientSNSInterface::addErrorRequest(int32_t network, int32_t type, const std::string& message) {
  if (!IsRequestTypeInTable(type)) return nullptr;
  SNSRequestState* request = new SNSRequestState(network, &SNSWrapperBase::doNothing, type,
                                                 SNSRequestState::kResultText, SNSRequestState::kStatusFailed);
  request->m_text = message;
  m_requests.push_back(request);
  return request;
}

void ClientSNSInterface::initSNS(int32_t network) {
  const bool queued = std::any_of(m_requests.begin(), m_requests.end(), [&](const SNSRequestState* request) {
    return request->m_sns == network && request->m_requestType == SNS_REQUEST_TYPE_INIT;
  });
  if (queued) {
    addErrorRequest(network, SNS_REQUEST_TYPE_INIT, DuplicateMessage(network, SNS_REQUEST_TYPE_INIT));
    return;
  }
  if (!isSnsSupported(network)) {
    addErrorRequest(network, SNS_REQUEST_TYPE_INIT, NotSupportedMessage(network));
    return;
  }
  enqueue(makeRequest(network, &SNSWrapperBase::init, SNS_REQUEST_TYPE_INIT, SNSRequestState::kResultNone));
}

void ClientSNSInterface::getUid(int32_t network) {
  if (!validateRequest(network, SNS_REQUEST_TYPE_UID)) return;
  enqueue(makeRequest(network, &SNSWrapperBase::getUid, SNS_REQUEST_TYPE_UID, SNSRequestState::kResultText));
}

void ClientSNSInterface::getFriends(int32_t network, int32_t filter, const std::vector<std::string>& ids) {
  const bool admitted = validateRequest(network, SNS_REQUEST_TYPE_FRIENDS);
  // A refusal keeps the filter too: its consumer tells the friends lists apart by it.
  SNSRequestState* request = admitted ? makeRequest(network, &SNSWrapperBase::getFriends, SNS_REQUEST_TYPE_FRIENDS,
                                                    SNSRequestState::kResultTextList)
                                      : m_lastRefusal;
  if (request == nullptr) return;
  request->beginWriteParams(2);
  request->writeIntParam(filter);
  request->writeStringArrayParam(ids);
  request->m_intData = filter;
  request->m_withAvatarData = false;
  if (admitted) enqueue(request);
}

void ClientSNSInterface::requestPermissions(int32_t network, const std::string& permissions, int32_t publish) {
  if (!validateRequest(network, SNS_REQUEST_TYPE_REQUEST_PERMISSIONS)) return;
  SNSRequestState* request = makeRequest(network, &SNSWrapperBase::requestPermissions,
                                         SNS_REQUEST_TYPE_REQUEST_PERMISSIONS, SNSRequestState::kResultNone);
  request->beginWriteParams(2);
  request->writeStringParam(permissions);
  request->writeIntParam(publish);
  enqueue(request);
}

void ClientSNSInterface::getUserData(int32_t network, const std::vector<std::string>& ids, bool withImages) {
  if (!validateRequest(network, SNS_REQUEST_TYPE_USER_DATA)) return;
  SNSRequestState* request = makeRequest(network, &SNSWrapperBase::getUserData, SNS_REQUEST_TYPE_USER_DATA,
                                         SNSRequestState::kResultUserData);
  request->beginWriteParams(1);
  request->writeStringArrayParam(ids);
  request->m_withAvatarData = withImages;
  if (ids.size() > kMaxUserDataIds) {
    request->m_status = SNSRequestState::kStatusFailed;
    request->m_resultType = SNSRequestState::kResultText;
    request->m_text = kUserDataCapMessage;
  }
  enqueue(request);
}

void ClientSNSInterface::getName(int32_t network) {
  if (!validateRequest(network, SNS_REQUEST_TYPE_NAME)) return;
  enqueue(makeRequest(network, &SNSWrapperBase::getName, SNS_REQUEST_TYPE_NAME, SNSRequestState::kResultText));
}

void ClientSNSInterface::postMessageToWall(int32_t network, const std::string& message, const std::string& link,
                                           const std::string& name, const std::string& picture,
                                           const std::string& description, const std::string& actionName,
                                           const std::string& caption) {
  if (!validateRequest(network, SNS_REQUEST_TYPE_POST_TO_WALL)) return;
  SNSRequestState* request = makeRequest(network, &SNSWrapperBase::postMessageToWall, SNS_REQUEST_TYPE_POST_TO_WALL,
                                         SNSRequestState::kResultNone);
  request->beginWriteParams(7);
  for (const std::string* text : {&message, &link, &name, &picture, &description, &actionName, &caption}) {
    request->writeStringParam(*text);
  }
  enqueue(request);
}

void ClientSNSInterface::postPhotoToWallWithoutDialog(int32_t network, const std::string& photo,
                                                      const std::string& message) {
  if (!validateRequest(network, SNS_REQUEST_TYPE_POST_PHOTO_TO_WALL_WITHOUT_DIALOG)) return;
  SNSRequestState* request =
      makeRequest(network, &SNSWrapperBase::postPhotoToWallWithoutDialog,
                  SNS_REQUEST_TYPE_POST_PHOTO_TO_WALL_WITHOUT_DIALOG, SNSRequestState::kResultNone);
  request->beginWriteParams(1);
  request->writeStringParam(message);
  request->m_text = photo;
  enqueue(request);
}

void ClientSNSInterface::postMessageToFriendsWall(int32_t network, const std::string& friendId,
                                                  const std::string& message, const std::string& link,
                                                  const std::string& name, const std::string& picture,
                                                  const std::string& description, const std::string& caption) {
  if (!validateRequest(network, SNS_REQUEST_TYPE_POST_TO_FRIENDS_WALL)) return;
  SNSRequestState* request = makeRequest(network, &SNSWrapperBase::postMessageToFriendsWall,
                                         SNS_REQUEST_TYPE_POST_TO_FRIENDS_WALL, SNSRequestState::kResultNone);
  request->beginWriteParams(7);
  for (const std::string* text : {&friendId, &message, &link, &name, &picture, &description, &caption}) {
    request->writeStringParam(*text);
  }
  enqueue(request);
}

void ClientSNSInterface::sendGameRequestToFriends(int32_t network, const std::vector<std::string>& ids,
                                                  const std::string& message, const std::string& title) {
  if (!validateRequest(network, SNS_REQUEST_TYPE_GAME_REQUEST)) return;
  SNSRequestState* request = makeRequest(network, &SNSWrapperBase::sendGameRequestToFriends,
                                         SNS_REQUEST_TYPE_GAME_REQUEST, SNSRequestState::kResultNone);
  request->beginWriteParams(3);
  request->writeStringArrayParam(ids);
  request->writeStringParam(message);
  request->writeStringParam(title);
  request->m_priority = 1;
  enqueue(request);
}

void ClientSNSInterface::login(int32_t network) {
  if (!validateRequest(network, SNS_REQUEST_TYPE_LOGIN)) return;
  SNSRequestState* request =
      makeRequest(network, &SNSWrapperBase::login, SNS_REQUEST_TYPE_LOGIN, SNSRequestState::kResultNone);
  request->m_priority = 2;
  enqueue(request);
}

void ClientSNSInterface::logout(int32_t network) {
  if (!validateRequest(network, SNS_REQUEST_TYPE_LOGOUT)) return;
  SNSRequestState* request =
      makeRequest(network, &SNSWrapperBase::logout, SNS_REQUEST_TYPE_LOGOUT, SNSRequestState::kResultNone);
  request->m_priority = 2;
  enqueue(request);
}

void ClientSNSInterface::sendMessageTo(int32_t network, const std::string& message,
                                       const std::vector<std::string>& recipients, const std::string& subject,
                                       bool html, int32_t option) {
  if (!validateRequest(network, SNS_REQUEST_TYPE_SEND_MESSAGE_TO)) return;
  SNSRequestState* request = makeRequest(network, &SNSWrapperBase::sendMessageTo, SNS_REQUEST_TYPE_SEND_MESSAGE_TO,
                                         SNSRequestState::kResultNone);
  request->beginWriteParams(5);
  request->writeStringParam(message);
  request->writeStringArrayParam(recipients);
  request->writeStringParam(subject);
  request->writeBoolParam(html);
  request->writeIntParam(option);
  request->m_priority = 1;
  enqueue(request);
}

void ClientSNSInterface::gotAchievement(int32_t network, const std::string& achievement) {
  if (!validateRequest(network, SNS_REQUEST_TYPE_GOT_ACHIEVEMENT)) return;
  SNSRequestState* request = makeRequest(network, &SNSWrapperBase::gotAchievement, SNS_REQUEST_TYPE_GOT_ACHIEVEMENT,
                                         SNSRequestState::kResultNone);
  request->beginWriteParams(1);
  request->writeStringParam(achievement);
  enqueue(request);
}

int ClientSNSInterface::processRequests() {
  update();
  auto it = m_requests.begin();
  while (it != m_requests.end() && (*it)->m_discarded) {
    if ((*it)->m_status == SNSRequestState::kStatusRunning) {
      ++it;
      continue;
    }
    delete *it;
    it = m_requests.erase(it);
  }
  if (it == m_requests.end()) return 0;
  SNSRequestState* request = *it;
  if (request->m_status == SNSRequestState::kStatusQueued) {
    if (CSingleton<ZKWTManager>::getInstance()->m_busy) return 0;
    request->m_status = SNSRequestState::kStatusRunning;
    SNSWrapperBase* wrapper = getWrapper(request->m_sns);
    if (wrapper == nullptr || request->m_handler == nullptr) {
      // Only supported networks pass admission, and each has a wrapper; a request that reaches
      // here anyway fails rather than holding the queue.
      SNSWrapperBase::reportNotConfigured(request);
      return 0;
    }
    (wrapper->*(request->m_handler))(request);
    return 0;
  }
  return IsFinished(request) ? 1 : 0;
}

SNSRequestState* ClientSNSInterface::getCurrentActiveRequestState() {
  for (SNSRequestState* request : m_requests) {
    if (!request->m_discarded) return request;
  }
  return nullptr;
}

bool ClientSNSInterface::isCurrentRequest(int32_t network, int32_t type) {
  const SNSRequestState* request = getCurrentActiveRequestState();
  return request != nullptr && request->m_sns == network && request->m_requestType == type;
}

SNSRequestState* ClientSNSInterface::findLoginRequestState(int32_t network) {
  for (SNSRequestState* request : m_requests) {
    if (!request->m_discarded && request->m_requestType == SNS_REQUEST_TYPE_LOGIN && request->m_sns == network) {
      return request;
    }
  }
  return nullptr;
}

SNSRequestState* ClientSNSInterface::findRunningRequest(int32_t id) {
  for (SNSRequestState* request : m_requests) {
    if (request->m_id == id) {
      return !request->m_discarded && request->m_status == SNSRequestState::kStatusRunning ? request : nullptr;
    }
  }
  return nullptr;
}

bool ClientSNSInterface::isRequestQueueEmpty() { return getCurrentActiveRequestState() == nullptr; }

std::string ClientSNSInterface::getErrorMessage() {
  const SNSRequestState* request = getCurrentActiveRequestState();
  return request != nullptr ? request->m_text : std::string();
}

std::string ClientSNSInterface::getUidResult() { return getErrorMessage(); }
std::string ClientSNSInterface::getNameResult() { return getErrorMessage(); }

bool ClientSNSInterface::getPermissionResult() {
  const SNSRequestState* request = getCurrentActiveRequestState();
  return request != nullptr && request->m_withAvatarData;
}

std::map<std::string, std::string> ClientSNSInterface::getUserNamesResult() {
  const SNSRequestState* request = getCurrentActiveRequestState();
  return request != nullptr ? request->m_resultNames : std::map<std::string, std::string>();
}

std::map<std::string, SNSUserData> ClientSNSInterface::getUserDataResult() {
  const SNSRequestState* request = getCurrentActiveRequestState();
  return request != nullptr ? request->m_resultUserData : std::map<std::string, SNSUserData>();
}

std::vector<SNSAchievementData> ClientSNSInterface::getAchievementsResult() {
  const SNSRequestState* request = getCurrentActiveRequestState();
  return request != nullptr ? request->m_achievements : std::vector<SNSAchievementData>();
}

int ClientSNSInterface::popFinishedRequest() {
  for (auto it = m_requests.begin(); it != m_requests.end(); ++it) {
    if ((*it)->m_discarded) continue;
    if (!IsFinished(*it)) return 0;
    delete *it;
    m_requests.erase(it);
    return 1;
  }
  return 0;
}

void ClientSNSInterface::pushRequestToFront(SNSRequestState* request) { m_requests.push_front(request); }

void ClientSNSInterface::insertRequestBehindCurrent(SNSRequestState* request) {
  if (m_requests.empty()) {
    m_requests.push_back(request);
    return;
  }
  m_requests.insert(std::next(m_requests.begin()), request);
}

}  // namespace sociallib
