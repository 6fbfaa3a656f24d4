/*
 * Starts the VK calls and brings their outcome into the running request. VKZKSocialLib passes a
 * call to one of its three components, which queues a web request on the shared runner through
 * SendRequest. The runner later hands the text to the component's OnUpdateResponse, which sorts it
 * into OnSuccess or OnFailure. From there the core's OnRequest methods set the request's status,
 * looking it up through ServedRequest and doing nothing when it is no longer the running one.
 * CreateComponents has to come first: without its component a call fails the request.
 */
#include "libs/zksociallib_development/vk_zk_social_lib.h"

#include <cstdlib>
#include <utility>

#include "libs/zksociallib_development/client_sns_interface.h"
#include "libs/zksociallib_development/sns_types.h"
#include "libs/zksociallib_development/vk_answer_reading.h"
#include "libs/zksociallib_development/zkwt_manager.h"

namespace sociallib {

using namespace vk;

// The initializer runs on the first call only, so a variable changed after that has no effect. The
// reference is to the one shared object: a change made through it is seen by every later call.
VKSettings& GetVKSettings() {
  static VKSettings settings = [] {
    VKSettings made;
    for (auto [variable, field] : {std::pair{"KOVO_VK_API_HOST", &made.apiHost},
                                   std::pair{"KOVO_VK_OAUTH_HOST", &made.oauthHost},
                                   std::pair{"KOVO_VK_SITE_HOST", &made.siteHost},
                                   std::pair{"KOVO_VK_LOGIN_HOST", &made.loginHost},
                                   std::pair{"KOVO_VK_LOGIN_APP_ID", &made.loginAppId}}) {
      const char* value = std::getenv(variable);
      // A variable set to an empty text counts as unset: an empty KOVO_VK_API_HOST keeps
      // "api.vk.com".
      if (value != nullptr && value[0] != '\0') *field = value;
    }
    return made;
  }();
  return settings;
}

// Only a member "error" of the root counts. {"response":{"error":1}} passes the text search, but
// the parse finds no such member at the root and the result is false. A text that does not parse
// is not an error answer either.
bool IsVKErrorAnswer(const std::string& text) {
  // Without the quoted name no member can be called so: most answers need no second parse.
  if (text.find("\"error\"") == std::string::npos) return false;
  Json::Value root;
  return Parse(text, &root) && Member(root, "error") != nullptr;
}

// ---- VKWebComponent

void VKWebComponent::OnUpdateResponse(int32_t id, const std::string& response, bool success) {
  // The flag is tested first, so a failed transfer goes to OnFailure even when its text is empty;
  // an empty text counts as a network error only for a transfer that succeeded.
  if (!success) {
    OnFailure(id, response);
  } else if (response.empty()) {
    Core().OnNetworkError();
  } else if (response == "606" || response == "403") {
    // A 200 answer of only a cancel or refusal code is no answer: the request ends with it.
    Core().OnRequestFailure(id, response);
  } else if (IsVKErrorAnswer(response)) {
    OnFailure(id, response);
  } else {
    OnSuccess(id, response);
  }
}

// The defaults for components that do not override them: a success is ignored, a failure ends the
// served request.
int VKWebComponent::OnSuccess(int32_t, const std::string&) { return 0; }

int VKWebComponent::OnFailure(int32_t code, const std::string& text) {
  Core().OnRequestFailure(code, text);
  return 1;
}

// Returns 1 when the request was queued, which says nothing yet about its answer, and 0 when the
// runner was busy and the served request has been failed. The runner clears m_busy before it calls
// a component, so a component may send a follow-up from inside its own answer, provided it sends
// only one.
int VKWebComponent::SendRequest(int32_t code, VKWebComponent* component, const std::string& url,
                                const std::string& data) {
  ZKWTManager* runner = ZKWTManager::getInstance();
  if (runner->m_busy) {
    Core().OnNetworkError();
    return 0;
  }
  runner->sendRequest(code, component, url, data, true);
  return 1;
}

// For readers that find an answer unusable. The text is stored as given, without the prefix
// OnRequestFailure adds, and a later OnRequestSuccess leaves the failed status in place.
void VKWebComponent::SetRequestError(const std::string& text) {
  SNSRequestState* request = Core().ServedRequest();
  if (request == nullptr) return;
  request->m_text = text;
  request->m_resultType = SNSRequestState::kResultText;
  request->m_status = SNSRequestState::kStatusFailed;
}

// ---- VKLogin

void VKLogin::OnUpdateResponse(int32_t code, const std::string& text, bool) {
  // The success flag is ignored; the text alone decides. For a logout, each text but the cancel
  // code "606" counts as signed out.
  if (code == kVKCodeLogout) {
    if (text == "606") {
      OnFailure(code, text);
    } else {
      OnSuccess(code, text);
    }
  } else if (code == kVKCodeLogin) {
    if (text.empty()) {
      Core().OnNetworkError();
    } else if (text == "606") {
      // Cancelled: nothing more.
    } else if (text.find("access_token") != std::string::npos && text.find("expires_in") != std::string::npos &&
               text.find("user_id") != std::string::npos) {
      // This test has to come before the one for the blank page: a successful sign-in can end on
      // that same page, with the three values in its address.
      OnSuccess(code, text);
    } else if (text.rfind("https://" + GetVKSettings().oauthHost + "/blank.html", 0) == 0) {
      // rfind with position 0 is a prefix test: the page was reached without the values, so the
      // sign-in failed. An address that matches neither test leaves the request running.
      OnFailure(code, text);
    }
  }
}

int VKLogin::OnSuccess(int32_t code, const std::string& text) {
  if (code == kVKCodeLogout) {
    // The sign-in values are cleared before the request is reported as done, so whoever sees it
    // done also finds the player signed out.
    Core().m_isLoggedIn = false;
    Core().m_accessToken.clear();
    Core().m_uid.clear();
    Core().OnRequestSuccess(code, nullptr, 0);
  } else {
    if (code == kVKCodeLogin) Core().m_isLoggedIn = true;
    Core().OnRequestSuccess(code, text.data(), static_cast<uint32_t>(text.size()));
  }
  return 1;
}

int VKLogin::OnFailure(int32_t code, const std::string& text) {
  Core().OnRequestFailure(code, text);
  return 1;
}

int VKLogin::Login() {
  const VKSettings& settings = GetVKSettings();
  // The sign-in page may use an application id of its own; Logout uses m_appId in either case.
  const std::string appId = settings.loginAppId.empty() ? Core().m_appId : settings.loginAppId;
  // The redirect address has to stay the one OnUpdateResponse tests for, or a refused sign-in
  // would no longer be recognized. It is encoded because its colon and slashes stand inside a
  // query value.
  const std::string url = "https://" + settings.apiHost + "/oauth/authorize?client_id=" + Encode(appId) +
                          "&scope=friends,wall,photos&redirect_uri=" +
                          Encode("https://" + settings.oauthHost + "/blank.html") +
                          "&display=touch&response_type=token";
  return SendRequest(kVKCodeLogin, this, url, "");
}

int VKLogin::Logout() {
  return SendRequest(kVKCodeLogout, this,
                     "https://" + GetVKSettings().apiHost + "/oauth/logout?client_id=" + Encode(Core().m_appId), "");
}

// ---- VKZKSocialLib

VKZKSocialLib::~VKZKSocialLib() {
  // The core owns the components. They are null when CreateComponents never ran, which delete
  // accepts.
  delete m_pVKLogin;
  delete m_pVKUser;
  delete m_pVKUserFriend;
}

// Creates only what is missing, so a second init keeps the existing components and the state in
// them.
void VKZKSocialLib::CreateComponents() {
  if (m_pVKLogin == nullptr) m_pVKLogin = new VKLogin;
  if (m_pVKUser == nullptr) m_pVKUser = new VKUser;
  if (m_pVKUserFriend == nullptr) m_pVKUserFriend = new VKUserFriend;
}

// If the calls were started for request 7 and request 8 is running now, the result is null and the
// caller drops its answer.
SNSRequestState* VKZKSocialLib::ServedRequest() {
  SNSRequestState* request = ClientSNSInterface::getInstance()->getCurrentActiveRequestState();
  return request != nullptr && request->m_id == m_requestId && request->m_sns == CLIENT_SNS_VK ? request : nullptr;
}

SNSRequestState* VKZKSocialLib::ServedRequest(int32_t type) {
  SNSRequestState* request = ServedRequest();
  return request != nullptr && request->m_requestType == type ? request : nullptr;
}

void VKZKSocialLib::Update() {
  if (m_pVKLogin != nullptr) m_pVKLogin->OnUpdate();
  ZKWTManager* runner = CSingleton<ZKWTManager>::m_instance;
  // The runner clears the expired id at the start of its next update, so this has to run between
  // two updates of the runner to notice a time-out. The network test leaves the time-outs of other
  // senders alone.
  if (runner != nullptr && runner->m_expiredRequestId != -1 && runner->m_sns == CLIENT_SNS_VK) {
    OnRequestTimeout(runner->m_expiredRequestId);
  }
}

int VKZKSocialLib::Login() {
  if (m_pVKLogin == nullptr) {
    // The -1 stands for no request code; OnRequestFailure does not look at it.
    OnRequestFailure(-1, "m_pVKLogin NULL");
    return 0;
  }
  return m_pVKLogin->Login();
}

int VKZKSocialLib::Logout() {
  if (m_pVKLogin == nullptr) {
    OnRequestFailure(-1, "m_pVKLogin NULL");
    return 0;
  }
  return m_pVKLogin->Logout();
}

// A filter outside 0 to 2, such as 3, fails the request without a web call. The second parameter
// is not used.
int VKZKSocialLib::GetFriends(int32_t filter, int32_t) {
  if (m_pVKUserFriend == nullptr) {
    OnRequestFailure(-1, "m_pVKUserFriend NULL");
    return 0;
  }
  switch (filter) {
    case 0:
      return m_pVKUserFriend->GetAppUsers(false);
    case 1:
      return m_pVKUserFriend->GetFriendsNotPlaying(false);
    case 2:
      return m_pVKUserFriend->GetFriendsList(kVKCodeAllFriends, false, "", "", "", -1, -1, -1, "");
    default:
      OnRequestFailure(-1, "friendsType parameter is wrong");
      return 0;
  }
}

int VKZKSocialLib::GetFriendsData(int32_t, bool loadPictures) {
  if (m_pVKUserFriend == nullptr) {
    OnRequestFailure(-1, "m_pVKUserFriend NULL");
    return 0;
  }
  // Asks for the signed-in player's friends by m_uid, with the same fields GetUserData requests;
  // the first parameter is not used.
  return m_pVKUserFriend->GetFriendsList(kVKCodeFriendsData, loadPictures, m_uid, "uid,first_name,last_name,sex,photo",
                                         "", -1, -1, -1, "");
}

// A macro because it has to return from the method that uses it; that method must return int. The
// failure is already in the request when the caller sees 0.
#define VK_NEED_USER()                     \
  if (m_pVKUser == nullptr) {              \
    OnRequestFailure(-1, "m_pVKUser NULL"); \
    return 0;                              \
  }

int VKZKSocialLib::GetUserNames(int32_t code, const std::string& ids) {
  VK_NEED_USER();
  return m_pVKUser->GetUserNames(code, ids);
}

int VKZKSocialLib::GetCountry(const std::string& ids) {
  VK_NEED_USER();
  return m_pVKUser->GetCountry(ids);
}

int VKZKSocialLib::GetUserData(int32_t, const std::string& ids, bool loadPictures) {
  VK_NEED_USER();
  return m_pVKUser->GetUserData(ids, "uid,first_name,last_name,sex,photo", loadPictures);
}

int VKZKSocialLib::PostToWall(const std::string& ownerId, const std::string& message, const std::string& attachment,
                              const std::string& link) {
  VK_NEED_USER();
  return m_pVKUser->PostToWall(ownerId, message, attachment, link);
}

int VKZKSocialLib::GetAvatar(const std::string& id, int32_t size) {
  VK_NEED_USER();
  return m_pVKUser->GetAvatar(id, size);
}

int VKZKSocialLib::PostPhoto(const std::string& location, const std::string& ownerId) {
  VK_NEED_USER();
  return m_pVKUser->PostPhoto(location, ownerId);
}

int VKZKSocialLib::ProcessPhotoUploadAnswer(const std::string& text) {
  VK_NEED_USER();
  m_pVKUser->ProcessPostPhotoToServerJSON(text);
  // The 1 means that the answer was handed over, not that the photo was accepted.
  return 1;
}

#undef VK_NEED_USER

void VKZKSocialLib::OnNetworkError() {
  SNSRequestState* request = ServedRequest();
  if (request == nullptr) return;
  request->m_text = "VKSocialLib::OnNetworkError";
  request->m_resultType = SNSRequestState::kResultText;
  request->m_status = SNSRequestState::kStatusFailed;
}

// The argument is the web request's code, such as 225 for the friend list, and not the id of an
// SNSRequestState, so the request is found through m_requestId instead.
void VKZKSocialLib::OnRequestTimeout(int32_t) {
  SNSRequestState* request = ServedRequest();
  if (request == nullptr) return;
  request->m_text = "VKZKSocialLib::OnRequestTimeout\n";
  request->m_resultType = SNSRequestState::kResultText;
  request->m_status = SNSRequestState::kStatusFailed;
}

void VKZKSocialLib::OnRequestSuccess(int32_t code, const char*, uint32_t) {
  // The request types that the code may finish; -1 marks an unused slot. For kVKCodeWallPost and a
  // running request without dialog, types[0] finds nothing, types[1] matches, and the loop ends
  // there.
  int32_t types[4] = {-1, -1, -1, -1};
  switch (code) {
    case kVKCodeLogin:
      types[0] = SNS_REQUEST_TYPE_LOGIN;
      break;
    case kVKCodeLogout:
      types[0] = SNS_REQUEST_TYPE_LOGOUT;
      break;
    case kVKCodeAllFriends:
      types[0] = SNS_REQUEST_TYPE_FRIENDS;
      break;
    case kVKCodeWallPost:
      types[0] = SNS_REQUEST_TYPE_POST_TO_WALL;
      types[1] = SNS_REQUEST_TYPE_POST_TO_WALL_WITHOUT_DIALOG;
      types[2] = SNS_REQUEST_TYPE_POST_TO_FRIENDS_WALL;
      types[3] = SNS_REQUEST_TYPE_POST_TO_FRIENDS_WALL_WITHOUTDIALOG;
      break;
    // Other codes do not finish a request here; its status stays as it is.
    default:
      return;
  }
  for (const int32_t type : types) {
    if (type == -1) continue;
    if (SNSRequestState* request = ServedRequest(type)) {
      // A reader that failed the request keeps its failure.
      if (request->m_status != SNSRequestState::kStatusFailed) request->m_status = SNSRequestState::kStatusDone;
      return;
    }
  }
}

void VKZKSocialLib::OnRequestFailure(int32_t, const std::string& reason) {
  SNSRequestState* request = ServedRequest();
  if (request == nullptr) return;
  // A cancelled call with the reason "606" leaves a text that ends in "Reason:606".
  request->m_text = "VKZKSocialLib::OnRequestFailure\n Reason:" + reason;
  request->m_status = SNSRequestState::kStatusFailed;
}

}  // namespace sociallib

