#include <json/json.h>

#include "libs/zksociallib_development/client_sns_interface.h"
#include "libs/zksociallib_development/sns_types.h"
#include "libs/zksociallib_development/vk_answer_reading.h"
#include "libs/zksociallib_development/vk_zk_social_lib.h"

namespace sociallib {

using namespace vk;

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


}  // namespace sociallib
