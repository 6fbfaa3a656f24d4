#include "libs/zksociallib_development/renren_answers.h"

#include "libs/zksociallib_development/shared_routines.h"
#include "libs/zksociallib_development/sns_types.h"

namespace sociallib {

namespace {

bool IsText(const Json::Value& object, const char* key) {
  return object.isObject() && object.isMember(key) && object[key].isString();
}

void Fail(SNSRequestState* request, const char* text) {
  request->m_text = text;
  request->m_resultType = SNSRequestState::kResultText;
  request->m_status = SNSRequestState::kStatusFailed;
}

bool IsRenren(const SNSRequestState* request) { return request != nullptr && request->m_sns == CLIENT_SNS_RENREN; }

// A user record: "id", "name", and "picture" when "head_url" is a text; the picture's bytes when
// the request asks for them and "head_url" is there.
void AddUser(SNSRequestState* request, const std::string& id, const Json::Value& user, PictureFetchBudget& budget) {
  std::map<std::string, std::string> fields{{"id", id}, {"name", user["user_name"].asString()}};
  if (IsText(user, "head_url")) fields["picture"] = user["head_url"].asString();
  if (request->m_withAvatarData && user.isMember("head_url")) {
    CDynamicMemoryStream image;
    if (IsText(user, "head_url")) downloadURLToBuffer(user["head_url"].asString(), image, budget);
    request->m_resultUserData[id] = SNSUserData(fields, image);
  } else {
    request->m_resultUserData[id] = SNSUserData(fields);
  }
}

void ReadFriends(SNSRequestState* request, const Json::Value& answer) {
  request->m_resultStrings.clear();
  if (!answer.isNull()) {
    const char* key = answer.isObject() && answer.isMember("friends_in_apps_list") ? "friends_in_apps_list"
                                                                                    : "friend_list";
    if (!answer.isObject() || !answer.isMember(key) || !answer[key].isArray()) return Fail(request, RenrenAnswers::kUsersField);
    for (const Json::Value& user : answer[key]) {
      if (!user.isObject()) continue;
      const Json::Value& idValue = user.isMember("user_id") ? user["user_id"] : user["id"];
      if (std::optional<std::string> id = RenrenAnswers::readId(idValue)) request->m_resultStrings.push_back(*id);
    }
  }
  request->m_status = SNSRequestState::kStatusDone;
}

void ReadFriendsData(SNSRequestState* request, const Json::Value& answer) {
  request->m_resultUserData.clear();
  if (answer.isNull()) return Fail(request, RenrenAnswers::kResponseNull);
  if (answer.isObject() && answer.empty()) {
    request->m_status = SNSRequestState::kStatusDone;
    return;
  }
  if (!answer.isObject() || !answer.isMember("friend_list") || !answer["friend_list"].isArray()) {
    return Fail(request, RenrenAnswers::kUsersField);
  }
  PictureFetchBudget budget;
  for (const Json::Value& user : answer["friend_list"]) {
    if (!user.isObject() || !IsText(user, "user_name") || !IsText(user, "head_url")) continue;
    const std::optional<std::string> id = RenrenAnswers::readId(user["user_id"]);
    if (id) AddUser(request, *id, user, budget);
  }
  request->m_status = SNSRequestState::kStatusDone;
}

// The answer of "profile.getInfo": one user record, or under USER_NAMES one name pair.
void ReadSingleUser(SNSRequestState* request, const Json::Value& answer, bool namesOnly) {
  if (answer.isNull() || (answer.isObject() && answer.empty())) {
    request->m_status = SNSRequestState::kStatusDone;
    return;
  }
  const std::optional<std::string> id = answer.isObject() ? RenrenAnswers::readId(answer["user_id"]) : std::nullopt;
  if (!id) return Fail(request, RenrenAnswers::kUidField);
  if (!IsText(answer, "user_name")) return Fail(request, RenrenAnswers::kNameField);
  if (namesOnly) {
    request->m_resultNames[*id] = answer["user_name"].asString();
  } else {
    PictureFetchBudget budget;
    AddUser(request, *id, answer, budget);
  }
  request->m_status = SNSRequestState::kStatusDone;
}

}  // namespace

std::optional<std::string> RenrenAnswers::readId(const Json::Value& value) {
  if (value.isUInt64()) return std::to_string(value.asUInt64());
  if (value.isString()) {
    const std::string text = value.asString();
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    const size_t first = text.find_first_not_of('0');
    return first == std::string::npos ? std::string("0") : text.substr(first);
  }
  return std::nullopt;
}

void RenrenAnswers::contextFinished(SNSRequestState* request, bool hasResponse, const Json::Value& answer) {
  if (!IsRenren(request)) return;
  if (!hasResponse) return Fail(request, kResponseNull);
  switch (request->m_requestType) {
    case SNS_REQUEST_TYPE_FRIENDS:
      return ReadFriends(request, answer);
    case SNS_REQUEST_TYPE_FRIENDS_DATA:
      return ReadFriendsData(request, answer);
    case SNS_REQUEST_TYPE_USER_DATA:
      request->m_resultUserData.clear();
      return ReadSingleUser(request, answer, false);
    case SNS_REQUEST_TYPE_USER_NAMES:
      request->m_resultNames.clear();
      return ReadSingleUser(request, answer, true);
    default:
      request->m_status = SNSRequestState::kStatusDone;
  }
}

void RenrenAnswers::contextFailed(SNSRequestState* request, const RenrenFailure& failure) {
  if (!IsRenren(request)) return;
  request->m_text = failure.localizedDescription.value_or(std::string());
  if (failure.errorMsg) request->m_text += " " + *failure.errorMsg;
  request->m_resultType = SNSRequestState::kResultText;
  request->m_status = SNSRequestState::kStatusFailed;
}

void RenrenAnswers::contextCancelled(SNSRequestState* request) {
  if (IsRenren(request)) Fail(request, kResponseNull);
}

void RenrenAnswers::shareSucceeded(SNSRequestState* request) {
  if (IsRenren(request)) request->m_status = SNSRequestState::kStatusDone;
}

void RenrenAnswers::shareCancelled(SNSRequestState* request) {
  if (!IsRenren(request)) return;
  request->m_text = kShareCancelled;
  request->m_discarded = true;
  request->m_cancelledByUser = true;
  request->m_status = SNSRequestState::kStatusFailed;
}

}  // namespace sociallib
