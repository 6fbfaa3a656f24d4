#include <json/json.h>

#include "libs/zksociallib_development/client_sns_interface.h"
#include "libs/zksociallib_development/shared_routines.h"
#include "libs/zksociallib_development/sns_types.h"
#include "libs/zksociallib_development/vk_answer_reading.h"
#include "libs/zksociallib_development/vk_photo_upload.h"
#include "libs/zksociallib_development/vk_zk_social_lib.h"
#include "libs/zksociallib_development/zkwt_manager.h"

namespace sociallib {

using namespace vk;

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
                       {"Content-Type", std::string("multipart/form-data;  boundary=") + kVKMultipartBoundary}};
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


}  // namespace sociallib
