#include "libs/zksociallib_development/vk_zk_social_lib.h"

#include <json/json.h>

#include <cstdlib>
#include <utility>

#include "libs/zksociallib_development/client_sns_interface.h"
#include "libs/zksociallib_development/shared_routines.h"
#include "libs/zksociallib_development/sns_types.h"
#include "libs/zksociallib_development/vk_photo_upload.h"
#include "libs/zksociallib_development/zkwt_manager.h"
#include "libs/zkwebtools/encoding.h"
#include "libs/zkwebtools/json.h"

namespace sociallib {

namespace {

constexpr int kMaxJsonNesting = 64;

VKZKSocialLib& Core() { return *VKZKSocialLib::getInstance(); }

std::string Encode(const std::string& text) {
  std::string out;
  zkwebtools::UrlEncode(text, out);
  return out;
}

std::string MethodUrl(const std::string& method) { return "https://" + GetVKSettings().apiHost + "/method/" + method; }

bool Parse(const std::string& text, Json::Value* root) {
  return zkwebtools::ParseJsonText(text.data(), text.data() + text.size(), root, kMaxJsonNesting);
}

// Integers of up to 64 bits as decimal text; false for anything else.
bool IntegerText(const Json::Value& value, std::string* out) {
  if (value.isInt64()) {
    *out = std::to_string(static_cast<long long>(value.asInt64()));
    return true;
  }
  if (value.isUInt64()) {
    *out = std::to_string(static_cast<unsigned long long>(value.asUInt64()));
    return true;
  }
  return false;
}

bool IsIntegerValue(const Json::Value& value) { return value.isIntegral() && !value.isBool(); }

const Json::Value* Member(const Json::Value& object, const char* name) {
  if (!object.isObject()) return nullptr;
  return object.find(name, name + std::char_traits<char>::length(name));
}

bool TextMember(const Json::Value& object, const char* name, std::string* out) {
  const Json::Value* value = Member(object, name);
  if (value == nullptr || !value->isString()) return false;
  *out = value->asString();
  return true;
}

// The user record of the Data model; false without an integer "uid".
bool ReadUserRecord(const Json::Value& element, std::map<std::string, std::string>* fields) {
  const Json::Value* uid = Member(element, "uid");
  std::string id;
  if (uid == nullptr || !IsIntegerValue(*uid) || !IntegerText(*uid, &id)) return false;
  (*fields)["id"] = id;
  std::string first;
  std::string last;
  const bool hasFirst = TextMember(element, "first_name", &first);
  const bool hasLast = TextMember(element, "last_name", &last);
  std::string name = first;
  if (hasFirst && hasLast) name += " " + last;
  if (!name.empty()) (*fields)["name"] = name;
  const Json::Value* sex = Member(element, "sex");
  if (sex != nullptr && IsIntegerValue(*sex)) {
    (*fields)["gender"] = sex->isInt64() && sex->asInt64() == 1 ? "female" : "male";
  }
  for (const char* key : {"photo", "photo_medium", "photo_big"}) {
    std::string picture;
    if (TextMember(element, key, &picture)) {
      (*fields)["picture"] = picture;
      break;
    }
  }
  return true;
}

void Finish(SNSRequestState* request) { request->m_status = SNSRequestState::kStatusDone; }

// The shared first steps of the readers: the answer parsed, with a usable "response" array.
// Fails the request and answers null otherwise.
const Json::Value* ReadResponseArray(SNSRequestState* request, const std::string& text, Json::Value* root,
                                     const char* errorText, const char* parseText, const char* responseText,
                                     void (*onParsed)(SNSRequestState*)) {
  const bool parsed = Parse(text, root);
  if (parsed && Member(*root, "error") != nullptr) {
    VKWebComponent::SetRequestError(errorText);
    return nullptr;
  }
  if (!parsed) {
    VKWebComponent::SetRequestError(parseText);
    return nullptr;
  }
  if (onParsed != nullptr) onParsed(request);
  const Json::Value* response = Member(*root, "response");
  if (response == nullptr || !response->isArray()) {
    VKWebComponent::SetRequestError(responseText);
    return nullptr;
  }
  return response;
}

void ReadUserRecords(SNSRequestState* request, const Json::Value& response, bool loadPictures) {
  PictureFetchBudget budget;
  for (const Json::Value& element : response) {
    std::map<std::string, std::string> fields;
    if (!ReadUserRecord(element, &fields)) continue;
    const std::string id = fields["id"];
    if (request->m_resultUserData.count(id) != 0) continue;
    auto picture = fields.find("picture");
    if (picture != fields.end() && loadPictures) {
      CDynamicMemoryStream bytes;
      downloadURLToBuffer(picture->second, bytes, budget);
      request->m_resultUserData.emplace(id, SNSUserData(fields, bytes));
    } else {
      request->m_resultUserData.emplace(id, SNSUserData(fields));
    }
  }
}

void ClearUserData(SNSRequestState* request) {
  request->m_resultStrings.clear();
  request->m_resultType = SNSRequestState::kResultTextList;
}

}  // namespace

VKSettings& GetVKSettings() {
  static VKSettings settings = [] {
    VKSettings made;
    for (auto [variable, field] : {std::pair{"KOVO_VK_API_HOST", &made.apiHost},
                                   std::pair{"KOVO_VK_OAUTH_HOST", &made.oauthHost},
                                   std::pair{"KOVO_VK_SITE_HOST", &made.siteHost},
                                   std::pair{"KOVO_VK_LOGIN_HOST", &made.loginHost},
                                   std::pair{"KOVO_VK_LOGIN_APP_ID", &made.loginAppId}}) {
      const char* value = std::getenv(variable);
      if (value != nullptr && value[0] != '\0') *field = value;
    }
    return made;
  }();
  return settings;
}

bool IsVKErrorAnswer(const std::string& text) {
  // Without the quoted name no member can be called so: most answers need no second parse.
  if (text.find("\"error\"") == std::string::npos) return false;
  Json::Value root;
  return Parse(text, &root) && Member(root, "error") != nullptr;
}

// ---- VKWebComponent

void VKWebComponent::OnUpdateResponse(int32_t id, const std::string& response, bool success) {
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

int VKWebComponent::OnSuccess(int32_t, const std::string&) { return 0; }

int VKWebComponent::OnFailure(int32_t code, const std::string& text) {
  Core().OnRequestFailure(code, text);
  return 1;
}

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

void VKWebComponent::SetRequestError(const std::string& text) {
  SNSRequestState* request = Core().ServedRequest();
  if (request == nullptr) return;
  request->m_text = text;
  request->m_resultType = SNSRequestState::kResultText;
  request->m_status = SNSRequestState::kStatusFailed;
}

// ---- VKLogin

void VKLogin::OnUpdateResponse(int32_t code, const std::string& text, bool) {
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
      OnSuccess(code, text);
    } else if (text.rfind("https://" + GetVKSettings().oauthHost + "/blank.html", 0) == 0) {
      OnFailure(code, text);
    }
  }
}

int VKLogin::OnSuccess(int32_t code, const std::string& text) {
  if (code == kVKCodeLogout) {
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
  const std::string appId = settings.loginAppId.empty() ? Core().m_appId : settings.loginAppId;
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

// ---- VKUser: profiles

int VKUser::GetProfiles(int32_t code, const std::string& ids, const std::string& fields, const std::string& domains,
                        const std::string& nameCase) {
  std::string query = !domains.empty() ? "domains=" + Encode(domains) : "uids=" + Encode(ids);
  if (!fields.empty()) query += "&fields=" + Encode(fields);
  if (!nameCase.empty()) query += "&name_case=" + Encode(nameCase);
  return SendRequest(code, this, MethodUrl("getProfiles") + "?" + query, "");
}

int VKUser::GetUserNames(int32_t code, const std::string& ids) {
  return GetProfiles(code, ids, "first_name,last_name", "", "");
}

int VKUser::GetCountry(const std::string& ids) { return GetProfiles(kVKCodeCountry, ids, "country", "", ""); }

int VKUser::GetUserData(const std::string& ids, const std::string& fields, bool loadPictures) {
  m_loadPictures = loadPictures;
  return GetProfiles(kVKCodeUserData, ids, fields, "", "");
}

int VKUser::GetAvatar(const std::string& ids, int32_t size) {
  const char* field = nullptr;
  switch (size) {
    case SNS_AVATAR_SMALL:
      field = "photo";
      break;
    case SNS_AVATAR_MEDIUM:
      field = "photo_medium";
      break;
    case SNS_AVATAR_LARGE:
      field = "photo_big";
      break;
    default:
      Core().OnRequestFailure(-1, "PhotoSizeError");
      return 0;
  }
  return GetProfiles(kVKCodeAvatar, ids, field, "", "");
}

int VKUser::OnSuccess(int32_t code, const std::string& text) {
  switch (code) {
    case kVKCodeOwnName:
      ProcessNameFromJSON(text);
      break;
    case kVKCodeCountry:
      ProcessCountryFromJSON(text);
      break;
    case kVKCodeAvatar:
      ProcessAvatarUrlFromJSON(text);
      break;
    case kVKCodeUserNames:
      ProcessUserNamesFromJSON(text);
      break;
    case kVKCodeUserData:
      ProcessUserDataFromJSON(text);
      break;
    case kVKCodeUploadServer:
      if (ProcessUploadServerFromJSON(text) && !PostPhotoToServer()) {
        // Refused before anything was sent: the reason is already written.
      }
      break;
    case kVKCodePhotoUpload:
      ProcessPostPhotoToServerJSON(text);
      break;
    case kVKCodeSaveWallPhoto:
      ProcessSaveWallPhotoJSON(text);
      break;
    default:
      break;
  }
  Core().OnRequestSuccess(code, nullptr, 0);
  return 1;
}

int VKUser::OnFailure(int32_t code, const std::string& text) {
  Core().OnRequestFailure(code, text);
  return 1;
}

void VKUser::ProcessNameFromJSON(const std::string& text) {
  SNSRequestState* request = Core().ServedRequest(SNS_REQUEST_TYPE_NAME);
  if (request == nullptr) return;
  Json::Value root;
  const Json::Value* response = ReadResponseArray(
      request, text, &root, "VKUser::ProcessAvatarUrlFromJSON : Error parsing JSON",
      "VKUser::ProcessNameFromJSON : Error parsing JSON", "VKUser::ProcessNameFromJSON : Error parsing JSON",
      [](SNSRequestState* r) {
        r->m_resultType = SNSRequestState::kResultText;
        r->m_text.clear();
      });
  if (response == nullptr) return;
  if (!response->empty()) {
    const Json::Value& first = (*response)[0u];
    std::string firstName;
    std::string lastName;
    TextMember(first, "first_name", &firstName);
    TextMember(first, "last_name", &lastName);
    request->m_text = firstName + " " + lastName;
  }
  Finish(request);
}

void VKUser::ProcessUserNamesFromJSON(const std::string& text) {
  SNSRequestState* request = Core().ServedRequest(SNS_REQUEST_TYPE_USER_NAMES);
  if (request == nullptr) return;
  Json::Value root;
  const char* failure = "VKUser::ProcessUserNamesFromJSON : Error parsing JSON";
  const Json::Value* response = ReadResponseArray(request, text, &root, failure, failure, failure,
                                                  [](SNSRequestState* r) { r->m_resultNames.clear(); });
  if (response == nullptr) return;
  for (const Json::Value& element : *response) {
    const Json::Value* uid = Member(element, "uid");
    std::string id;
    if (uid == nullptr || !IsIntegerValue(*uid) || !IntegerText(*uid, &id)) continue;
    std::string name;
    TextMember(element, "first_name", &name);
    std::string last;
    if (TextMember(element, "last_name", &last)) name += " " + last;
    request->m_resultNames.emplace(id, name);
  }
  Finish(request);
}

void VKUser::ProcessUserDataFromJSON(const std::string& text) {
  SNSRequestState* request = Core().ServedRequest(SNS_REQUEST_TYPE_USER_DATA);
  if (request == nullptr) return;
  Json::Value root;
  const char* failure = "VKUser::ProcessUserDataFromJSON : Error parsing JSON";
  const Json::Value* response = ReadResponseArray(request, text, &root, failure, failure,
                                                  "VKUser::ProcessNameFromJSON -> Error parsing JSON", ClearUserData);
  if (response == nullptr) return;
  ReadUserRecords(request, *response, m_loadPictures);
  Finish(request);
}

void VKUser::ProcessAvatarUrlFromJSON(const std::string& text) {
  SNSRequestState* request = Core().ServedRequest(SNS_REQUEST_TYPE_AVATAR);
  if (request == nullptr) return;
  Json::Value root;
  const char* failure = "VKUser::ProcessAvatarUrlFromJSON : Error parsing JSON";
  const Json::Value* response = ReadResponseArray(request, text, &root, failure, failure,
                                                  "VKUser::ProcessAvatarUrlFromJSON -> Error parsing JSON", nullptr);
  if (response == nullptr) return;
  if (response->empty()) {
    SetRequestError("VKUser::ProcessAvatarUrlFromJSON : Error parsing JSON json_root['response'].size()<=0");
    return;
  }
  const Json::Value& first = (*response)[0u];
  struct Size {
    const char* member;
    int32_t size;
    const char* mismatch;
  };
  static const Size kSizes[] = {
      {"photo", SNS_AVATAR_SMALL,
       "VKUser::ProcessAvatarUrlFromJSON -> ELSE currentSnsRequest->m_intData == SNS_AVATAR_SMALL \n requested "
       "different size of photo"},
      {"photo_medium", SNS_AVATAR_MEDIUM,
       "VKUser::ProcessAvatarUrlFromJSON -> ELSE currentSnsRequest->m_intData == SNS_AVATAR_MEDIUM \n requested "
       "different size of photo"},
      {"photo_big", SNS_AVATAR_LARGE,
       "VKUser::ProcessAvatarUrlFromJSON -> currentSnsRequest->m_intData == SNS_AVATAR_LARGE \n requested "
       "different size of photo"},
  };
  for (const Size& size : kSizes) {
    std::string url;
    if (!TextMember(first, size.member, &url)) continue;
    if (request->m_intData != size.size) {
      SetRequestError(size.mismatch);
      return;
    }
    downloadURLToBuffer(url, request->m_resultData);
    Finish(request);
    return;
  }
  SetRequestError("VKUser::ProcessAvatarUrlFromJSON -> ELSE currentSnsRequest->m_intData == SNS_AVATAR_LARGE");
}

void VKUser::ProcessCountryFromJSON(const std::string& text) {
  SNSRequestState* request = Core().ServedRequest(SNS_REQUEST_TYPE_GET_COUNTRY);
  if (request == nullptr) return;
  Json::Value root;
  const char* failure = "VKUser::ProcessCountryFromJSON : Error parsing JSON";
  const Json::Value* response = ReadResponseArray(request, text, &root, failure, failure, failure, nullptr);
  if (response == nullptr) return;
  request->m_resultType = SNSRequestState::kResultText;
  request->m_text.clear();
  if (!response->empty()) {
    const Json::Value* country = Member((*response)[0u], "country");
    if (country != nullptr && IsIntegerValue(*country)) IntegerText(*country, &request->m_text);
  }
  Finish(request);
}

// ---- VKUser: wall post and photo upload

int VKUser::PostToWall(const std::string& ownerId, const std::string& message, const std::string& attachment,
                       const std::string& link) {
  std::string data = "owner_id=" + Encode(ownerId) + "&access_token=" + Encode(Core().m_accessToken);
  if (!attachment.empty()) {
    data += "&attachments=" + Encode(attachment);
    if (!link.empty()) data += "," + Encode(link);
  } else if (!link.empty()) {
    data += "&attachments=" + Encode(link);
  }
  data += "&message=" + Encode(message);
  return SendRequest(kVKCodeWallPost, this, MethodUrl("wall.post"), data);
}

int VKUser::PostPhoto(const std::string& location, const std::string& ownerId) {
  m_photoLocation = location;
  m_photoOwnerId = ownerId;
  return GetWallUploadServer();
}

int VKUser::GetWallUploadServer() {
  return SendRequest(kVKCodeUploadServer, this, MethodUrl("photos.getWallUploadServer"),
                     "access_token=" + Encode(Core().m_accessToken));
}

bool VKUser::PostPhotoToServer() {
  std::string body;
  const char* refusal = BuildVKPhotoUpload(m_photoLocation, m_uploadUrl, &body);
  if (refusal != nullptr) {
    SetRequestError(refusal);
    return false;
  }
  ZKWTManager* runner = ZKWTManager::getInstance();
  if (runner->m_busy) {
    Core().OnNetworkError();
    return false;
  }
  ZKWTManager::ServiceRequest request(kVKCodePhotoUpload, this, m_uploadUrl, body, false);
  request.m_headers = {{"Content-Transfer-Encoding", "8bit"},
                       {"Content-Type", std::string("multipart/form-data; boundary=") + kVKMultipartBoundary}};
  request.m_timeoutMs = GetVKSettings().uploadTimeoutMs;
  request.m_binaryData = true;
  runner->sendRequest(request);
  return true;
}

bool VKUser::SaveWallPhoto(const std::string& server, const std::string& photo, const std::string& hash) {
  if (server.empty() || photo.empty() || hash.empty()) return false;
  const std::string data = "server=" + Encode(server) + "&photo=" + Encode(photo) + "&hash=" + Encode(hash) +
                           "&uid=" + Encode(m_photoOwnerId) + "&access_token=" + Encode(Core().m_accessToken);
  return SendRequest(kVKCodeSaveWallPhoto, this, MethodUrl("photos.saveWallPhoto"), data) == 1;
}

bool VKUser::ProcessUploadServerFromJSON(const std::string& text) {
  if (IsVKErrorAnswer(text)) {
    SetRequestError("VKUser::ProcessAvatarUrlFromJSON : Error parsing JSON");
    return false;
  }
  Json::Value root;
  if (!Parse(text, &root)) {
    SetRequestError("VKUser::ProcessUploadServerFromJSON : Error parsing JSON");
    return false;
  }
  const Json::Value* response = Member(root, "response");
  if (response == nullptr || !response->isObject()) {
    SetRequestError("VKUser::ProcessUploadServerFromJSON -> Error parsing JSON");
    return false;
  }
  std::string url;
  if (!TextMember(*response, "upload_url", &url)) {
    SetRequestError("VKUser::ProcessUploadServerFromJSON -> Error parsing upload_url field from JSON");
    return false;
  }
  m_uploadUrl = url;
  return true;
}

void VKUser::ProcessPostPhotoToServerJSON(const std::string& text) {
  Json::Value root;
  if (IsVKErrorAnswer(text) || !Parse(text, &root)) {
    SetRequestError("VKUser::ProcessPostPhotoToServerJSON : Error parsing JSON");
    return;
  }
  const Json::Value* server = Member(root, "server");
  std::string serverText;
  if (server == nullptr || !IsIntegerValue(*server) || !IntegerText(*server, &serverText)) {
    SetRequestError("VKUser::ProcessPostPhotoToServerJSON : Error No \"server\" param");
    return;
  }
  std::string photo;
  if (!TextMember(root, "photo", &photo) || photo.empty()) {
    SetRequestError("VKUser::ProcessPostPhotoToServerJSON : Error No \"photo\" param");
    return;
  }
  std::string hash;
  if (!TextMember(root, "hash", &hash) || hash.empty()) {
    SetRequestError("VKUser::ProcessPostPhotoToServerJSON : Error No \"hash\" param");
    return;
  }
  SaveWallPhoto(serverText, photo, hash);
}

void VKUser::ProcessSaveWallPhotoJSON(const std::string& text) {
  const char* failure = "VKUser::ProcessSaveWallPhotoJSON : Error parsing JSON";
  Json::Value root;
  if (IsVKErrorAnswer(text) || !Parse(text, &root)) {
    SetRequestError(failure);
    return;
  }
  const Json::Value* response = Member(root, "response");
  if (response == nullptr || !response->isArray()) {
    SetRequestError(failure);
    return;
  }
  if (response->empty() || !(*response)[0u].isObject()) {
    SetRequestError("VKUser::ProcessSaveWallPhotoJSON : Error array member does not contain an object");
    return;
  }
  std::string id;
  if (!TextMember((*response)[0u], "id", &id)) {
    SetRequestError("VKUser::ProcessSaveWallPhotoJSON : Error No \"id\" param inside array");
    return;
  }
  SNSRequestState* request = Core().ServedRequest();
  if (request == nullptr) return;
  request->m_text = id;
  Finish(request);
}

// ---- VKUserFriend

int VKUserFriend::GetFriendsList(int32_t code, bool loadPictures, const std::string& userId, const std::string& fields,
                                 const std::string& nameCase, int32_t count, int32_t offset, int32_t listId,
                                 const std::string& order) {
  m_loadPictures = loadPictures ? 1 : 0;
  std::string query = "uid=" + Encode(userId.empty() ? Core().m_uid : userId);
  if (!fields.empty()) query += "&fields=" + Encode(fields);
  if (!nameCase.empty()) query += "&name_case=" + Encode(nameCase);
  if (count != -1) query += "&count=" + std::to_string(count);
  if (offset != -1) query += "&offset=" + std::to_string(offset);
  if (listId != -1) query += "&lid=" + std::to_string(listId);
  if (!order.empty()) query += "&order=" + Encode(order);
  query += "&access_token=" + Encode(Core().m_accessToken);
  return SendRequest(code, this, MethodUrl("friends.get") + "?" + query, "");
}

int VKUserFriend::GetFriendsNotPlaying(bool loadPictures) {
  return GetFriendsList(kVKCodeFriendsNotPlaying, loadPictures, "", "", "", -1, -1, -1, "");
}

int VKUserFriend::GetAppUsers(bool loadPictures) {
  m_loadPictures = loadPictures ? 1 : 0;
  return SendRequest(kVKCodeAppUsers, this,
                     MethodUrl("friends.getAppUsers") + "?access_token=" + Encode(Core().m_accessToken), "");
}

int VKUserFriend::OnSuccess(int32_t code, const std::string& text) {
  switch (code) {
    case kVKCodeAllFriends:
    case kVKCodeAppUsers:
      ProcessFriendsList(text);
      break;
    case kVKCodeFriendsNotPlaying:
      if (SaveFriendsList(text)) GetAppUsers(m_loadPictures != 0);
      break;
    case kVKCodeFriendsData:
      ProcessFriendsData(text);
      break;
    default:
      break;
  }
  Core().OnRequestSuccess(code, nullptr, 0);
  return 1;
}

int VKUserFriend::OnFailure(int32_t code, const std::string& text) {
  Core().OnRequestFailure(code, text);
  return 1;
}

void VKUserFriend::ProcessFriendsList(const std::string& text) {
  SNSRequestState* request = Core().ServedRequest(SNS_REQUEST_TYPE_FRIENDS);
  if (request == nullptr) return;
  Json::Value root;
  const char* failure = "VKUserFriend::ProcessFriendsList : Error parsing JSON";
  const Json::Value* response = ReadResponseArray(request, text, &root, failure, failure,
                                                  "VKUser::ProcessNameFromJSON -> Error parsing JSON", ClearUserData);
  if (response == nullptr) return;
  std::vector<std::string> ids;
  for (const Json::Value& element : *response) {
    std::string id;
    if (IsIntegerValue(element) && IntegerText(element, &id)) ids.push_back(id);
  }
  if (request->m_intData == 1) {
    for (const std::string& id : m_friendIds) {
      bool playing = false;
      for (const std::string& appUser : ids) playing = playing || appUser == id;
      if (!playing) request->m_resultStrings.push_back(id);
    }
  } else {
    request->m_resultStrings = ids;
  }
  Finish(request);
}

bool VKUserFriend::SaveFriendsList(const std::string& text) {
  SNSRequestState* request = Core().ServedRequest(SNS_REQUEST_TYPE_FRIENDS);
  if (request == nullptr) return true;
  m_friendIds.clear();
  Json::Value root;
  if (!Parse(text, &root)) {
    SetRequestError("VKUserFriend::SaveFriendsList : Error parsing JSON");
    return false;
  }
  const Json::Value* response = Member(root, "response");
  if (response == nullptr || !response->isArray()) {
    SetRequestError("VKUserFriend::SaveFriendsList -> Error parsing JSON");
    return false;
  }
  for (const Json::Value& element : *response) {
    std::string id;
    if (IsIntegerValue(element) && IntegerText(element, &id)) m_friendIds.push_back(id);
  }
  return true;
}

void VKUserFriend::ProcessFriendsData(const std::string& text) {
  SNSRequestState* request = Core().ServedRequest(SNS_REQUEST_TYPE_FRIENDS_DATA);
  if (request == nullptr) return;
  Json::Value root;
  const char* failure = "VKUserFriend::ProcessFriendsData : Error parsing JSON";
  const Json::Value* response = ReadResponseArray(request, text, &root, failure, failure,
                                                  "VKUserFriend::ProcessFriendsData -> Error parsing JSON",
                                                  ClearUserData);
  if (response == nullptr) return;
  ReadUserRecords(request, *response, m_loadPictures != 0);
  Finish(request);
}

// ---- VKZKSocialLib

VKZKSocialLib::~VKZKSocialLib() {
  delete m_pVKLogin;
  delete m_pVKUser;
  delete m_pVKUserFriend;
}

void VKZKSocialLib::CreateComponents() {
  if (m_pVKLogin == nullptr) m_pVKLogin = new VKLogin;
  if (m_pVKUser == nullptr) m_pVKUser = new VKUser;
  if (m_pVKUserFriend == nullptr) m_pVKUserFriend = new VKUserFriend;
}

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
  if (runner != nullptr && runner->m_expiredRequestId != -1 && runner->m_sns == CLIENT_SNS_VK) {
    OnRequestTimeout(runner->m_expiredRequestId);
  }
}

int VKZKSocialLib::Login() {
  if (m_pVKLogin == nullptr) {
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
  return m_pVKUserFriend->GetFriendsList(kVKCodeFriendsData, loadPictures, m_uid, "uid,first_name,last_name,sex,photo",
                                         "", -1, -1, -1, "");
}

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

void VKZKSocialLib::OnRequestTimeout(int32_t) {
  SNSRequestState* request = ServedRequest();
  if (request == nullptr) return;
  request->m_text = "VKZKSocialLib::OnRequestTimeout\n";
  request->m_resultType = SNSRequestState::kResultText;
  request->m_status = SNSRequestState::kStatusFailed;
}

void VKZKSocialLib::OnRequestSuccess(int32_t code, const char*, uint32_t) {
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
  request->m_text = "VKZKSocialLib::OnRequestFailure\n Reason:" + reason;
  request->m_status = SNSRequestState::kStatusFailed;
}

}  // namespace sociallib
