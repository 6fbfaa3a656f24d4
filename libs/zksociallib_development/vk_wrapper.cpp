/*
 * Maps each queued request to a call of the VK core or of the sign-in. A handler that starts a
 * call goes through Begin, which stores the request's id in the core so that the later answer can
 * find its request, then reads its parameters and starts the call. Such a handler returns before
 * the answer is there; update, run repeatedly, gives the core and the sign-in screen their turn.
 * Answers known locally, such as the uid or the application id, finish the request at once.
 */
#include "libs/zksociallib_development/vk_wrapper.h"

#include <cstdio>

#include "libs/zksociallib_development/client_sns_interface.h"
#include "libs/zksociallib_development/sns_types.h"
#include "libs/zksociallib_development/vk_sign_in.h"
#include "libs/zksociallib_development/vk_zk_social_lib.h"

namespace sociallib {

namespace {

VKZKSocialLib& Core() { return *VKZKSocialLib::getInstance(); }

// {"5", "7"} becomes "5,7"; an empty list gives an empty text.
std::string JoinIds(const std::vector<std::string>& ids) {
  std::string joined;
  for (size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) joined += ",";
    joined += ids[i];
  }
  return joined;
}

// The texts of a request's parameter stream, each after its tag.
std::vector<std::string> ReadTexts(SNSRequestState* request, int count) {
  std::vector<std::string> texts;
  request->beginReadParams();
  for (int i = 0; i < count; ++i) {
    // The tag's value is not used, but it has to be read to bring the stream to the text behind
    // it.
    request->readIntParam();
    texts.push_back(request->readStringParam());
  }
  return texts;
}

std::vector<std::string> ReadIdList(SNSRequestState* request) {
  request->beginReadParams();
  request->readIntParam();
  return request->readStringArrayParam();
}

}  // namespace

VkSNSWrapper::~VkSNSWrapper() = default;

// The id is stored only once the sign-in check has passed, so a refused request leaves the core
// tied to the request it served before.
bool VkSNSWrapper::Begin(SNSRequestState* request, bool needsSignIn) {
  if (needsSignIn && !Core().m_isLoggedIn) {
    reportNotLoggedIn(request);
    return false;
  }
  Core().m_requestId = request->m_id;
  return true;
}

void VkSNSWrapper::init(SNSRequestState* request) {
  // The core's calls fail their request while the components are missing, so they are created
  // before the network is reported as initialized.
  Core().CreateComponents();
  vk_createInstance();
  ClientSNSInterface::getInstance()->setSnsInitialized(CLIENT_SNS_VK);
  request->m_status = SNSRequestState::kStatusDone;
}

void VkSNSWrapper::getUid(SNSRequestState* request) {
  if (!Begin(request, true)) return;
  request->m_resultType = SNSRequestState::kResultText;
  request->m_text = Core().m_uid;
  request->m_status = SNSRequestState::kStatusDone;
}

void VkSNSWrapper::getFriends(SNSRequestState* request) {
  if (!Begin(request, true)) return;
  request->beginReadParams();
  request->readIntParam();
  // The parameters are read strictly in order. Only the second integer, the filter, is used; the
  // reads after it just pass over the rest.
  const int32_t filter = request->readIntParam();
  request->readIntParam();
  request->readStringArrayParam();
  request->m_intData = filter;
  Core().GetFriends(filter, 1);
}

void VkSNSWrapper::getFriendsData(SNSRequestState* request) {
  if (!Begin(request, true)) return;
  Core().GetFriendsData(request->m_intData, request->m_withAvatarData);
}

void VkSNSWrapper::getUserData(SNSRequestState* request) {
  if (!Begin(request, true)) return;
  Core().GetUserData(kVKCodeUserData, JoinIds(ReadIdList(request)), request->m_withAvatarData);
}

void VkSNSWrapper::getUserNames(SNSRequestState* request) {
  if (!Begin(request, true)) return;
  Core().GetUserNames(kVKCodeUserNames, JoinIds(ReadIdList(request)));
}

void VkSNSWrapper::getName(SNSRequestState* request) {
  if (!Begin(request, true)) return;
  // The same core call as getUserNames; the request code is what tells the two answers apart.
  Core().GetUserNames(kVKCodeOwnName, Core().m_uid);
}

void VkSNSWrapper::getCountry(SNSRequestState* request) {
  if (!Begin(request, true)) return;
  Core().GetCountry(Core().m_uid);
}

void VkSNSWrapper::getAvatar(SNSRequestState* request) {
  if (!Begin(request, true)) return;
  // m_intData carries the avatar size here, one of SNSAvatarSize.
  Core().GetAvatar(Core().m_uid, request->m_intData);
}

void VkSNSWrapper::getAppid(SNSRequestState* request) {
  request->m_text = Core().m_appId;
  request->m_status = SNSRequestState::kStatusDone;
}

void VkSNSWrapper::postMessageToWall(SNSRequestState* request) { reportNotImplemented(request); }
void VkSNSWrapper::postMessageToFriendsWall(SNSRequestState* request) { reportNotImplemented(request); }

void VkSNSWrapper::postMessageToWallWithoutDialog(SNSRequestState* request) {
  if (!Begin(request, true)) return;
  // message, link, title, picture, description
  const std::vector<std::string> texts = ReadTexts(request, 5);
  // PostToWall takes owner, message, attachment, link, so the picture (3) goes in as the
  // attachment and the link (1) comes last. Title and description are read but not sent.
  Core().PostToWall(Core().m_uid, texts[0], texts[3], texts[1]);
}

void VkSNSWrapper::postMessageToFriendsWallWithoutDialog(SNSRequestState* request) {
  if (!Begin(request, true)) return;
  const std::vector<std::string> texts = ReadTexts(request, 7);
  // Here the first text is the wall's owner, which moves the others up by one: message 1, link 2,
  // attachment 4.
  Core().PostToWall(texts[0], texts[1], texts[4], texts[2]);
}

void VkSNSWrapper::postPhotoToWall(SNSRequestState* request) {
  if (!Begin(request, true)) return;
  const std::vector<std::string> texts = ReadTexts(request, 2);
  Core().PostPhoto(texts[0], texts[1]);
}

void VkSNSWrapper::login(SNSRequestState* request) {
  std::printf("VkSNSWrapper::login()\n");
  // Without the sign-in check Begin cannot refuse, so its result is ignored; it is called to tie
  // the core to this request.
  Begin(request, false);
  vk_login(request->m_id);
}

void VkSNSWrapper::logout(SNSRequestState* request) {
  Begin(request, false);
  Core().Logout();
  vk_clearSession();
}

bool VkSNSWrapper::isLoggedIn() { return Core().m_isLoggedIn; }

void VkSNSWrapper::update() {
  Core().Update();
  // The screen is updated only while there is one.
  if (VkScreen* screen = GetVkScreen()) screen->Update(VkScreen::s_clock());
}

void VkSNSWrapper::didBecomeActive() {}

std::string VkSNSWrapper::getAccessToken() { return Core().m_accessToken; }

}  // namespace sociallib
