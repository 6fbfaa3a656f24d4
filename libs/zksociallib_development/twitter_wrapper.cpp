#include "libs/zksociallib_development/twitter_wrapper.h"

#include <vector>

#include "libs/zksociallib_development/twitter_client.h"

namespace sociallib {

namespace {

// The client, or null before INIT; a request that reaches it then fails as not configured.
TwitteriOSZKSocialLib* Client(SNSRequestState* request) {
  TwitteriOSZKSocialLib* client = TwitteriOSZKSocialLib::shared();
  if (client == nullptr) SNSWrapperBase::reportNotConfigured(request);
  return client;
}

std::vector<std::string> ReadIds(SNSRequestState* request) {
  request->beginReadParams();
  request->readIntParam();
  return request->readStringArrayParam();
}

}  // namespace

TwitterSNSWrapper::~TwitterSNSWrapper() { twitter_destroyInstance(); }

void TwitterSNSWrapper::init(SNSRequestState* request) {
  twitter_createInstance();
  request->m_status = SNSRequestState::kStatusDone;
}

void TwitterSNSWrapper::getUid(SNSRequestState* request) {
  if (TwitteriOSZKSocialLib* client = Client(request)) client->queryProfile(request->m_id);
}

void TwitterSNSWrapper::getFriends(SNSRequestState* request) {
  request->beginReadParams();
  request->readIntParam();
  const int32_t filter = request->readIntParam();
  if (filter != 2) {
    reportNotConfigured(request);
    return;
  }
  if (TwitteriOSZKSocialLib* client = Client(request)) client->queryFriendIds(request->m_id);
}

void TwitterSNSWrapper::getUserData(SNSRequestState* request) {
  const std::vector<std::string> ids = ReadIds(request);
  if (TwitteriOSZKSocialLib* client = Client(request)) client->getUserData(request->m_id, ids);
}

void TwitterSNSWrapper::getUserNames(SNSRequestState* request) {
  const std::vector<std::string> ids = ReadIds(request);
  if (ids.size() > kMaxIds) {
    request->m_text =
        "TwitterSNSWrapper ERROR: All user data requests on Twitter are capped to 100, so even for getUserNames you "
        "will have to handle this.";
    request->m_resultType = SNSRequestState::kResultText;
    request->m_status = SNSRequestState::kStatusFailed;
    return;
  }
  if (TwitteriOSZKSocialLib* client = Client(request)) client->getUserData(request->m_id, ids);
}

void TwitterSNSWrapper::getName(SNSRequestState* request) {
  if (TwitteriOSZKSocialLib* client = Client(request)) client->queryProfile(request->m_id);
}

void TwitterSNSWrapper::getAvatar(SNSRequestState* request) {
  if (TwitteriOSZKSocialLib* client = Client(request)) client->queryProfile(request->m_id);
}

void TwitterSNSWrapper::getAppid(SNSRequestState* request) { reportNotImplemented(request); }
void TwitterSNSWrapper::likeApplication(SNSRequestState* request) { reportNotImplemented(request); }

void TwitterSNSWrapper::postMessageToWall(SNSRequestState* request) {
  request->beginReadParams();
  std::vector<std::string> texts;
  for (int i = 0; i < 5; ++i) {
    request->readIntParam();
    texts.push_back(request->readStringParam());
  }
  if (TwitteriOSZKSocialLib* client = Client(request)) client->postMessage(request->m_id, texts[0], texts[1]);
}

void TwitterSNSWrapper::postMessageToWallWithoutDialog(SNSRequestState* request) { postMessageToWall(request); }

void TwitterSNSWrapper::login(SNSRequestState* request) {
  request->m_isInteractive = true;
  if (TwitteriOSZKSocialLib* client = Client(request)) client->login(request->m_id);
}

void TwitterSNSWrapper::logout(SNSRequestState* request) {
  if (TwitteriOSZKSocialLib* client = Client(request)) client->logout(request->m_id);
}

bool TwitterSNSWrapper::isLoggedIn() { return twitter_isLoggedIn(); }

void TwitterSNSWrapper::update() {
  if (TwitteriOSZKSocialLib* client = TwitteriOSZKSocialLib::shared()) client->update();
}

}  // namespace sociallib
